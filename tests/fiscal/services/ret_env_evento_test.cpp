// tests/fiscal/services/ret_env_evento_test.cpp
// The reader of event texts over the answers and stored events of tests/fixtures/mensagens
// (each valid under its official schema): a lote answer with two events, an EPEC answer with
// pending keys, a processed event, a bare signed evento, the consultation's NFeDFe wrapper;
// then the texts it refuses, which leave what was read before the failure.
#include "fiscal/services/ret_env_evento.hpp"

#include <gtest/gtest.h>

#include <string>

#include "eventos_teste.hpp"

namespace zelt {
namespace {

using teste::Fixture;
using E = TpcnTpEvento;

TRetEventoNFe Ler(const std::string& xml, bool esperado = true) {
  TRetEventoNFe r;
  r.XmlRetorno = xml;
  EXPECT_EQ(r.LerXml(), esperado);
  return r;
}

TEST(RetEventoNFe, RespostaDoLoteComDoisEventos) {
  const TRetEventoNFe r = Ler(Fixture("mensagens/ret_env_evento_dois.xml"));
  EXPECT_EQ(r.versao, "1.00");
  EXPECT_EQ(r.idLote, 12);
  EXPECT_EQ(r.tpAmb, TpcnTipoAmbiente::taHomologacao);
  EXPECT_EQ(r.verAplic, "SP_EVENTOS_PL_100");
  EXPECT_EQ(r.cOrgao, 35);
  EXPECT_EQ(r.cStat, 128);
  EXPECT_EQ(r.xMotivo, "Lote de Evento Processado");
  EXPECT_EQ(r.InfEvento.chNFe, "");  // an answer carries no event
  ASSERT_EQ(r.retEvento.Count(), 2);

  const TRetInfEvento& a = r.retEvento[0].RetInfEvento;
  EXPECT_EQ(a.Id, "ID135240000000088");
  EXPECT_EQ(a.tpAmb, TpcnTipoAmbiente::taHomologacao);
  EXPECT_EQ(a.cOrgao, 35);
  EXPECT_EQ(a.cStat, 135);
  EXPECT_EQ(a.xMotivo, "Evento registrado e vinculado a NF-e");
  EXPECT_EQ(a.chNFe, teste::kChaveNFCe);
  EXPECT_EQ(a.tpEvento, E::teCancelamento);
  EXPECT_EQ(a.xEvento, "Cancelamento registrado");
  EXPECT_EQ(a.nSeqEvento, 1);
  EXPECT_EQ(a.CNPJDest, teste::kCNPJDestinatario);
  EXPECT_EQ(a.dhRegEvento, TDateTime::EncodeDateTime(2024, 5, 6, 10, 0, 5));
  EXPECT_EQ(a.nProt, "135240000000088");
  EXPECT_TRUE(a.XML.starts_with(
      "<infEvento xmlns=\"http://www.portalfiscal.inf.br/nfe\" Id=\"ID135240000000088\"><tpAmb>"))
      << a.XML;
  EXPECT_TRUE(a.XML.ends_with("<nProt>135240000000088</nProt></infEvento>")) << a.XML;

  const TRetInfEvento& b = r.retEvento[1].RetInfEvento;
  EXPECT_EQ(b.Id, "");
  EXPECT_EQ(b.cStat, 136);
  EXPECT_EQ(b.tpEvento, E::teCCe);
  EXPECT_EQ(b.nSeqEvento, 2);
  EXPECT_EQ(b.CNPJDest, "12345678909");  // from CPFDest
  EXPECT_EQ(b.emailDest, "cliente@example.com.br");
  EXPECT_NE(b.XML.find("<cStat>136</cStat>"), std::string::npos);
  EXPECT_EQ(b.XML.find("135240000000088"), std::string::npos);  // its own element only
}

TEST(RetEventoNFe, ChavesPendentesDoEPEC) {
  const TRetEventoNFe r = Ler(Fixture("mensagens/ret_env_epec.xml"));
  ASSERT_EQ(r.retEvento.Count(), 1);
  const TRetInfEvento& a = r.retEvento[0].RetInfEvento;
  EXPECT_EQ(a.tpEvento, E::teEPECNFe);
  EXPECT_EQ(a.cOrgaoAutor, 35);
  ASSERT_EQ(a.chNFePend.Count(), 2);
  EXPECT_EQ(a.chNFePend[0].ChavePend, "35240511222333000181550010000004551234567810");
  EXPECT_EQ(a.chNFePend[1].ChavePend, "35240511222333000181550010000004541234567812");
}

// A processed event: the event from its evento, the answer from its retEvento; it has no
// lote fields, and its signature belongs to the evento, not to the root.
TEST(RetEventoNFe, EventoProcessado) {
  const TRetEventoNFe r = Ler(Fixture("mensagens/proc_evento_cancelamento.xml"));
  EXPECT_EQ(r.versao, "1.00");
  EXPECT_EQ(r.idLote, 0);
  EXPECT_EQ(r.cStat, 0);
  EXPECT_EQ(r.xMotivo, "");
  const TInfEvento& e = r.InfEvento;
  EXPECT_EQ(e.id, "ID1101113524051122233300018165001000000123112345678801");
  EXPECT_EQ(e.cOrgao(), 35);
  EXPECT_EQ(e.tpAmb, TpcnTipoAmbiente::taHomologacao);
  EXPECT_EQ(e.CNPJ, teste::kCNPJEmitente);
  EXPECT_EQ(e.chNFe, teste::kChaveNFCe);
  EXPECT_EQ(e.dhEvento, TDateTime::EncodeDateTime(2024, 5, 6, 10, 0, 0));
  EXPECT_EQ(e.tpEvento, E::teCancelamento);
  EXPECT_EQ(e.nSeqEvento, 1);
  EXPECT_EQ(e.versaoEvento, "1.00");
  EXPECT_EQ(e.detEvento.descEvento, "Cancelamento");
  EXPECT_EQ(e.detEvento.nProt, "135240000000001");
  EXPECT_EQ(e.detEvento.xJust, "Erro na digitacao dos dados da venda");
  EXPECT_EQ(e.detEvento.xCondUso(), XCondUsoPadrao());  // read through its writer
  ASSERT_EQ(r.retEvento.Count(), 1);
  EXPECT_EQ(r.retEvento[0].RetInfEvento.nProt, "135240000000088");
  EXPECT_EQ(r.signature, TSignature{});
}

// A bare evento: the event and its own signature; a correction letter without conditions of
// use gets the default ones.
TEST(RetEventoNFe, EventoAssinadoSozinho) {
  const TRetEventoNFe r = Ler(Fixture("mensagens/evento_cce_assinado.xml"));
  EXPECT_EQ(r.InfEvento.tpEvento, E::teCCe);
  EXPECT_EQ(r.InfEvento.nSeqEvento, 2);
  EXPECT_EQ(r.InfEvento.detEvento.xCorrecao, "Numero do pedido do cliente: 4455");
  EXPECT_EQ(r.InfEvento.detEvento.xCondUso(), XCondUsoPadrao());
  EXPECT_EQ(r.retEvento.Count(), 0);
  EXPECT_EQ(r.signature.URI, "#ID1101103524051122233300018155001000000456123456781702");
  EXPECT_EQ(r.signature.DigestValue, "ZGlnZXN0LXBsYWNlaG9sZGVyLTIw");
  EXPECT_EQ(r.signature.SignatureValue, "c2lnbmF0dXJlLXBsYWNlaG9sZGVy");
  EXPECT_EQ(r.signature.X509Certificate, "Y2VydGlmaWNhdGUtcGxhY2Vob2xkZXI=");
}

// The consultation's wrapper holds the processed event one level further down; its answer
// comes with it.
TEST(RetEventoNFe, EventoDentroDoNFeDFe) {
  const TRetEventoNFe r = Ler(Fixture("mensagens/nfe_dfe_cancelada.xml"));
  EXPECT_EQ(r.versao, "1.00");
  EXPECT_EQ(r.InfEvento.chNFe, teste::kChaveNFCe);
  EXPECT_EQ(r.InfEvento.tpEvento, E::teCancelamento);
  ASSERT_EQ(r.retEvento.Count(), 1);
  EXPECT_EQ(r.retEvento[0].RetInfEvento.nProt, "135240000000088");
}

// A root of another kind is read as nothing, and that is no failure.
TEST(RetEventoNFe, OutraRaizNadaLe) {
  const TRetEventoNFe r =
      Ler("<retConsStatServ xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><cStat>107</cStat>"
          "</retConsStatServ>");
  EXPECT_EQ(r.cStat, 0);
  EXPECT_EQ(r.versao, "");
}

// Whatever cannot be read is false, never an exception; fields read before the failure stay.
TEST(RetEventoNFe, TextosRecusados) {
  struct Caso {
    const char* nome;
    std::string xml;
  };
  const std::string procSemEvento =
      "<procEventoNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.00\"><retEvento/></procEventoNFe>";
  const Caso casos[] = {
      {"vazio", ""},
      {"não é XML", "Serviço indisponível"},
      {"XML cortado", "<retEnvEvento><cStat>128</cStat>"},
      {"DOCTYPE", "<!DOCTYPE x [<!ENTITY e \"x\">]><retEnvEvento><xMotivo>&e;</xMotivo></retEnvEvento>"},
      {"número inválido", "<retEnvEvento><cStat>12a</cStat></retEnvEvento>"},
      {"data inválida", "<evento><infEvento><dhEvento>2024-13-45T10:00:00</dhEvento></infEvento></evento>"},
      {"procEventoNFe sem evento", procSemEvento},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    Ler(c.xml, false);
  }
  EXPECT_EQ(Ler(procSemEvento, false).versao, "1.00");

  // The second payment's indPag is outside its table: what came before it stays.
  const TRetEventoNFe r = Ler(Fixture("mensagens/evento_econf_indpag_invalido.xml"), false);
  EXPECT_EQ(r.InfEvento.chNFe, teste::kChaveNFe);
  EXPECT_EQ(r.InfEvento.tpEvento, E::teConcFinanceira);
  EXPECT_EQ(r.InfEvento.detEvento.verAplic, "NFCe 1.0");
  ASSERT_GE(r.InfEvento.detEvento.detPag.Count(), 1);
  EXPECT_EQ(r.InfEvento.detEvento.detPag[0].indPag, TpcnIndicadorPagamento::ipPrazo);
  EXPECT_EQ(r.InfEvento.detEvento.detPag[0].vPag, Currency::FromString("100"));
}

}  // namespace
}  // namespace zelt
