// tests/fiscal/services/evento_nfe_test.cpp
// The event model's rules: the authority code from the key while none is stored, the
// descriptions and codes of the kinds, and the conditions of use of a correction letter.
#include "fiscal/services/evento_nfe.hpp"

#include <gtest/gtest.h>

#include <string>

namespace zelt {
namespace {

using E = TpcnTpEvento;

TEST(InfEvento, OrgaoDaChaveEnquantoNenhumGuardado) {
  struct Caso {
    const char* chave;
    int guardado;
    int lido;
  };
  const Caso casos[] = {
      {"35240511222333000181650010000001231123456788", 0, 35},
      {"", 0, 0},
      {"AB240511222333000181650010000001231123456788", 0, 0},
      {"3", 0, 3},
      {"35240511222333000181650010000001231123456788", 43, 43},  // the stored value wins
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.chave);
    TInfEvento e;
    e.chNFe = c.chave;
    e.SetcOrgao(c.guardado);
    EXPECT_EQ(e.cOrgao(), c.lido);
  }
}

TEST(InfEvento, DescricoesECodigosDosTipos) {
  struct Caso {
    E tipo;
    const char* codigo;
    const char* curta;
    const char* impressa;
  };
  const Caso casos[] = {
      {E::teNaoMapeado, "-99999", "", "Não Definido"},
      {E::teCCe, "110110", "Carta de Correcao", "CARTA DE CORREÇÃO ELETRÔNICA"},
      {E::teCancelamento, "110111", "Cancelamento", "CANCELAMENTO DE NF-e"},
      {E::teManifDestCiencia, "210210", "Ciencia da Operacao", "CIÊNCIA DA OPERAÇÃO"},
      {E::teManifDestOperNaoRealizada, "210240", "Operacao nao Realizada", "OPERAÇÃO NÃO REALIZADA"},
      {E::teEPEC, "110113", "EPEC", "EPEC"},
      {E::teEPECNFe, "110140", "EPEC", "EPEC"},
      {E::teRegistroPassagemNFe, "610500", "Registro de Passagem NF-e", "REGISTRO DE PASSAGEM NF-e"},
      {E::tePedProrrog2, "111501", "Pedido de Prorrogacao", "Pedido de Prorrogacao"},
      {E::teAtorInteressadoNFe, "110150", "Ator interessado na NF-e", "Ator interessado na NF-e"},
      {E::teCancConcFinanceira, "110751", "Cancelamento Conciliação Financeira", "Cancelamento Conciliação Financeira"},
      {E::teGTV, "110170", "", "Não Definido"},  // a CT-e kind the NF-e tables do not describe
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.codigo);
    TInfEvento e;
    e.tpEvento = c.tipo;
    EXPECT_EQ(e.TipoEvento(), c.codigo);
    EXPECT_EQ(e.DescEvento(), c.curta);
    EXPECT_EQ(TInfEvento::DescricaoTipoEvento(c.tipo), c.impressa);
  }
  // The printed description is of the kind asked for, not of the event's own.
  TInfEvento cce;
  cce.tpEvento = E::teCCe;
  EXPECT_EQ(cce.DescricaoTipoEvento(E::teCancelamento), "CANCELAMENTO DE NF-e");
}

TEST(DetEvento, CondicoesDeUsoDaCartaDeCorrecao) {
  TDetEvento d;
  EXPECT_EQ(d.xCondUso(), "");  // nothing stored yet
  ASSERT_EQ(XCondUsoPadrao().size(), 525u);
  EXPECT_EQ(XCondUsoPadrao().substr(0, 47), "A Carta de Correcao e disciplinada pelo paragra");
  const struct {
    std::string escrito;
    std::string guardado;
  } casos[] = {
      {"", std::string(XCondUsoPadrao())},
      {std::string(XCondUsoPadrao()), std::string(XCondUsoPadrao())},
      {"abc ", "abc "},  // not trimmed
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.escrito);
    d.SetxCondUso(c.escrito);
    EXPECT_EQ(d.xCondUso(), c.guardado);
  }
}

}  // namespace
}  // namespace zelt
