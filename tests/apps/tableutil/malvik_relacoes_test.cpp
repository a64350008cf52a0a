// tests/apps/tableutil/malvik_relacoes_test.cpp
// Malvik's relations and filters without the screen: the letter search, the choice of source
// and target areas key by key, the type a relation key must have (from the target's index
// file while the view's indexes wait to be applied, from the open index afterwards, a record
// number without one) and the filter box's Ok on real tables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apps/tableutil/malvik_relacoes.hpp"
#include "platform/dbf/dbf_areas.hpp"
#include "platform/dbf/dbf_operacoes.hpp"
#include "platform/dbf/dbf_tabela.hpp"
#include "platform/tui/tui_teclas.hpp"
#include "malvik_tabelas_visao.hpp"
#include "support/arquivos_temporarios.hpp"

namespace zelt {
namespace {

using malvik::TEscolhaDeAreas;
using teste::PastaDescartavel;
using TPasso = TEscolhaDeAreas::TPasso;

TEST(MalvikRelacoes, ProcuraPelaLetra) {
  const std::vector<std::string> nomes = {"SALES", "ITEMS", "stock", "CLIENTS", "", ""};
  const struct {
    char letra;
    int atual;
    int esperado;
  } casos[] = {
      {'S', 0, 1}, {'s', 1, 3}, {'S', 3, 1},  // after the current one, from the start again
      {'C', 2, 4}, {'X', 2, 2}, {'X', 0, 1},  // none: where it was, or the first
      {'I', 2, 2},                            // only itself
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(1, c.letra) + " from " + std::to_string(c.atual));
    EXPECT_EQ(malvik::C_SEARCH(c.letra, nomes, c.atual, 4), c.esperado);
  }
}

TEST(MalvikRelacoes, EscolhaDaOrigemEDoAlvo) {
  using namespace teclas;
  const std::vector<std::string> nomes = {"SALES", "ITEMS", "CLIENTS", "", "", ""};
  const struct {
    const char* caso;
    int origem, alvo, inicio;
    std::vector<int> teclas;
    TPasso passo;
    int origemFinal, alvoFinal;
  } casos[] = {
      {"new: Enter picks the next area, Enter again ends", 0, 0, Enter, {Enter, Enter}, TPasso::Pronta, 1, 2},
      {"the target never reaches area 1 or the source", 0, 0, Enter, {Enter, Esquerda, Esquerda}, TPasso::Segue, 1, 0},
      {"Left from the target back to the source", 0, 0, Enter, {Enter, Direita, Esquerda, Esquerda}, TPasso::Segue, 1, 0},
      {"Right on the last table does nothing", 0, 0, Enter, {Direita, Direita, Direita}, TPasso::Segue, 3, 0},
      {"no target right of the last table", 0, 0, Enter, {Direita, Direita, Enter, Enter}, TPasso::Segue, 3, 0},
      {"target Right stops at the last table", 0, 0, Enter, {Enter, Direita, Direita, Enter}, TPasso::Pronta, 1, 3},
      {"an existing relation keeps its target", 1, 3, Enter, {Enter, Enter}, TPasso::Pronta, 1, 3},
      {"the old target stays while right of the source", 2, 3, Enter, {Esquerda, Enter}, TPasso::Segue, 1, 3},
      {"else the next area", 1, 2, Enter, {Direita, Enter}, TPasso::Segue, 2, 3},
      {"a typed letter picks the source", 0, 0, 'i', {Enter}, TPasso::Pronta, 2, 3},
      {"a letter while choosing the target", 0, 0, Enter, {Enter, 'c'}, TPasso::Pronta, 1, 3},
      {"a letter left of the source makes it the source", 2, 3, Enter, {Enter, 's'}, TPasso::Segue, 1, 0},
      {"Esc leaves the relation as it was", 1, 2, Enter, {Direita, Esc}, TPasso::Cancelada, 2, 0},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    TEscolhaDeAreas escolha(nomes, c.origem, c.alvo, c.inicio);
    TPasso passo = TPasso::Segue;
    for (int t : c.teclas) passo = escolha.Tecla(t);
    EXPECT_EQ(passo, c.passo);
    EXPECT_EQ(escolha.Origem(), c.origemFinal);
    EXPECT_EQ(escolha.Alvo(), c.alvoFinal);
  }
}

// SALES (area 1) holds NUMERO, NOME and QTDE; ITEMS (area 2) has no index; CLIENTS (area 3) is
// listed with CLIENTS.CDX, whose first tag is UPPER(NOME).
class MalvikRelacoesEmTabelas : public ::testing::Test {
 protected:
  void SetUp() override {
    teste::CriarTabelasDaVisao(*pasta);
    int area = 1;
    for (const char* nome : {"SALES.DBF", "ITEMS.DBF", "CLIENTS.DBF"}) {
      areas.Usar(static_cast<std::size_t>(area), pasta / nome);
      e.DBF[static_cast<std::size_t>(area - 1)] = nome;
      ++area;
    }
    e.NTX[2][0] = (pasta / "CLIENTS.CDX").string();
    e.NEED_NTX = true;
  }

  std::uint32_t Visiveis(int area) {
    TDbfTabela& t = *areas.Tabela(static_cast<std::size_t>(area));
    std::uint32_t n = 0;
    for (t.IrPrimeiro(); !t.Eof(); t.Pular()) ++n;
    return n;
  }

  PastaDescartavel pasta{"zelt_malvik_rel"};
  TDbfAreas areas;
  malvik::TEstadoMalvik e;
};

TEST_F(MalvikRelacoesEmTabelas, TipoDaChaveDeRelacao) {
  // While the indexes wait to be applied, the target's key comes from its first index file.
  EXPECT_EQ(malvik::CTRL_KEY(e, areas, 3), "UPPER(NOME)");
  EXPECT_EQ(malvik::TipoEsperadoDaRelacao(e, areas, 3), 'C');
  // Without an index the relation goes by record number: only numeric keys are accepted.
  EXPECT_EQ(malvik::CTRL_KEY(e, areas, 2), "");
  EXPECT_EQ(malvik::TipoEsperadoDaRelacao(e, areas, 2), 'N');
  const struct {
    const char* chave;
    char tipo;
    bool valida;
  } casos[] = {
      {"NUMERO", 'N', true},  {"RECNO() + 1", 'N', true}, {"NOME", 'N', false},
      {"NOME", 'C', true},    {"UPPER(NOME)", 'C', true}, {"NUMERO", 'C', false},
      {"NUMERO +", 'N', false}, {"DESCR", 'C', false},  // not a field of the source
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.chave);
    EXPECT_EQ(malvik::ChaveDeRelacaoValida(areas, 1, c.chave, c.tipo), c.valida);
  }
  // Applied: the key of the index that controls the open table, none without one.
  e.NEED_NTX = false;
  EXPECT_EQ(malvik::TipoEsperadoDaRelacao(e, areas, 3), 'N');
  areas.Tabela(3)->AbrirIndice(pasta / "CLIENTS.CDX");
  EXPECT_EQ(malvik::CTRL_KEY(e, areas, 3), "UPPER(NOME)");
  // An index file that cannot be read offers no key.
  e.NEED_NTX = true;
  e.NTX[2][0] = (pasta / "MISSING.cdx").string();
  EXPECT_EQ(malvik::CTRL_KEY(e, areas, 3), "");
}

TEST_F(MalvikRelacoesEmTabelas, FiltroDaArea) {
  EXPECT_EQ(malvik::DO_FILTER(e, areas, 1, "QTDE"), "Filter must be a Logical expression");
  // A filter that cannot be computed says what is wrong with it, and where when the text shows it.
  const std::string aninhado = std::string(300, '(') + "QTDE > 1" + std::string(300, ')');
  const struct {
    std::string Filtro;
    std::string Mensagem;
  } hostis[] = {
      {"QTDE >", "Invalid expression: incomplete expression at position 7"},
      {aninhado, "Invalid expression: nested too deeply at position"},
      {"LEN(SPACE(40000) + SPACE(40000)) > 0", "Invalid expression: text too long"},
      {"STR(10^400) = \"1\"", "Invalid expression: numeric overflow"},
      {"QTDE > EXP(1000)", "Invalid expression: unknown name at position 8"},
      {"QTDE > SQRT(-1)", "Invalid expression: unknown name at position 8"},
  };
  areas.Tabela(1)->IrPrimeiro();  // the record a filter is tried on
  for (const auto& h : hostis) {
    const std::string m = malvik::DO_FILTER(e, areas, 1, h.Filtro);
    EXPECT_EQ(m.substr(0, h.Mensagem.size()), h.Mensagem) << h.Filtro.substr(0, 40) << ": " << m;
  }
  EXPECT_EQ(e.KF[0], "");
  EXPECT_FALSE(e.NEED_FILTR);

  // Set: kept for the view to apply, the table unchanged until then.
  EXPECT_EQ(malvik::DO_FILTER(e, areas, 1, "QTDE > 20 .AND. CLIENTS->LIMITE = 0"), "");
  EXPECT_EQ(e.KF[0], "QTDE > 20 .AND. CLIENTS->LIMITE = 0");
  EXPECT_TRUE(e.NEED_FILTR);
  EXPECT_EQ(Visiveis(1), 4U);
  DefinirFiltro(*areas.Tabela(1), e.KF[0], {.Tabela = areas.Tabela(1), .Areas = &areas});
  EXPECT_EQ(Visiveis(1), 2U);

  // The same text again changes nothing to apply.
  e.NEED_FILTR = false;
  EXPECT_EQ(malvik::DO_FILTER(e, areas, 1, "QTDE > 20 .AND. CLIENTS->LIMITE = 0"), "");
  EXPECT_FALSE(e.NEED_FILTR);

  // Cleared: the table shows every record at once.
  EXPECT_EQ(malvik::DO_FILTER(e, areas, 1, ""), "");
  EXPECT_EQ(e.KF[0], "");
  EXPECT_EQ(Visiveis(1), 4U);
}

}  // namespace
}  // namespace zelt
