// tests/fiscal/services/consulta_test.cpp
// The situation query of one document, on the shop's sample NFC-e signed with the test PKI's
// A1 certificate:
//   - the request against the official schema, the key the call takes;
//   - the answer reader (protocol, old-style cancellation, processed events) and the
//     processed-document composer TProcDFe from fields, a receipt answer and a situation answer;
//   - the call on canned answers: an authorized document becomes its nfeProc (official schema,
//     xmlsec1) and a second query leaves its file byte for byte; a cancelled one with the
//     cancellation written in or not; the answers that touch nothing; the events saved one
//     file each next to the document with its events;
//   - the call over HTTPS against the authority simulator, seeded with the protocol and the
//     cancellation it remembers.
#include "fiscal/services/nfe_consulta.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "apoio_servicos.hpp"
#include "eventos_teste.hpp"
#include "fiscal/model/chave_acesso.hpp"
#include "fiscal/security/xml_declaracao.hpp"
#include "fiscal/services/apoio_documentos.hpp"
#include "fiscal/services/notas_fiscais.hpp"
#include "fiscal/services/web_services.hpp"
#include "platform/core/text.hpp"
#include "support/ferramentas_externas.hpp"
#include "support/simulador_autoridade.hpp"

namespace zelt {
namespace {

namespace fs = std::filesystem;
using teste::EnvelopeDeResposta;
using teste::ErrosDoXmlsec1;
using teste::MensagemDe;
using teste::TComponenteDeTeste;

constexpr const char* kProt = "135240000000001";
constexpr const char* kProtCancelamento = "135240000000077";
constexpr const char* kDhRecbto = "2024-05-06T10:20:31-03:00";

fs::path Schema(const char* arquivo) { return teste::Schema("PL_009_V4", arquivo); }

// Every file below a folder, by name.
std::vector<fs::path> ArquivosAbaixo(const fs::path& pasta) {
  std::vector<fs::path> r;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(pasta, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    if (it->is_regular_file()) r.push_back(it->path());
  std::sort(r.begin(), r.end(), [](const fs::path& a, const fs::path& b) { return a.filename() < b.filename(); });
  return r;
}

// ---- answer texts, as the authority writes them ----

std::string ProtNFe(const std::string& chave, const std::string& digVal, int cStat = 100,
                    const std::string& xMotivo = "Autorizado o uso da NF-e") {
  return "<protNFe versao=\"4.00\"><infProt Id=\"ID" + std::string(kProt) +
         "\"><tpAmb>2</tpAmb><verAplic>SP_NFE_PL009_V4</verAplic><chNFe>" + chave +
         "</chNFe><dhRecbto>" + kDhRecbto + "</dhRecbto><nProt>" + kProt + "</nProt><digVal>" +
         digVal + "</digVal><cStat>" + std::to_string(cStat) + "</cStat><xMotivo>" + xMotivo +
         "</xMotivo></infProt></protNFe>";
}

std::string RetSit(int cStat, const std::string& xMotivo, const std::string& chave,
                   const std::string& grupos = "") {
  return "<retConsSitNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><tpAmb>2</tpAmb>"
         "<verAplic>SP_NFE_PL009_V4</verAplic><cStat>" + std::to_string(cStat) + "</cStat><xMotivo>" +
         xMotivo + "</xMotivo><cUF>35</cUF><dhRecbto>2024-05-06T12:00:00-03:00</dhRecbto><chNFe>" +
         chave + "</chNFe>" + grupos + "</retConsSitNFe>";
}

// One signed event of the document (a cancellation or a correction letter) with the
// authority's retEvento, as a processed event.
struct TEventoProcessado {
  std::string Evento;  // the signed evento
  std::string Proc;    // procEventoNFe
  std::string Id;      // "ID" + 52 digits
};
TEventoProcessado ProcEvento(const std::string& chave, TpcnTpEvento tipo, int seq, const std::string& nProt) {
  teste::FusoMenos3 fuso;
  TEventoNFe lote;
  lote.Versao = "1.00";
  lote.idLote = 1;
  TInfEvento& e = lote.Evento.New().InfEvento;
  e.tpEvento = tipo;
  e.chNFe = chave;
  e.CNPJ = "12345678000195";
  e.tpAmb = TpcnTipoAmbiente::taHomologacao;
  e.dhEvento = TDateTime::EncodeDateTime(2024, 5, 6, 11, 0, 0);
  e.nSeqEvento = seq;
  e.versaoEvento = "1.00";
  if (tipo == TpcnTpEvento::teCancelamento) {
    e.detEvento.nProt = kProt;
    e.detEvento.xJust = "Erro na digitacao dos dados da venda";
  } else {
    e.detEvento.xCorrecao = "Correcao numero " + std::to_string(seq) + " do endereco";
    e.detEvento.SetxCondUso("");
  }
  lote.GerarXml();
  TEventoProcessado r;
  r.Evento = teste::AssinarEventos(lote.XmlEnvio).Eventos.at(0);
  r.Id = lote.Evento[0].InfEvento.id;
  const bool canc = tipo == TpcnTpEvento::teCancelamento;
  r.Proc = "<procEventoNFe versao=\"1.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\">" + r.Evento +
           "<retEvento versao=\"1.00\"><infEvento Id=\"ID" + nProt + "\"><tpAmb>2</tpAmb>"
           "<verAplic>SP_NFE_PL009_V4</verAplic><cOrgao>35</cOrgao><cStat>135</cStat>"
           "<xMotivo>Evento registrado e vinculado a NF-e</xMotivo><chNFe>" + chave +
           "</chNFe><tpEvento>" + (canc ? "110111" : "110110") + "</tpEvento><xEvento>" +
           (canc ? "Cancelamento registrado" : "Carta de Correção registrada") + "</xEvento><nSeqEvento>" +
           std::to_string(seq) + "</nSeqEvento><dhRegEvento>2024-05-06T11:00:05-03:00</dhRegEvento><nProt>" +
           nProt + "</nProt></infEvento></retEvento></procEventoNFe>";
  return r;
}

// ---- the component with one signed sample NFC-e in its list ----

class Consulta : public ::testing::Test {
 protected:
  Consulta() {
    TConfiguracoesNFe& conf = C.NFe.Configuracoes();
    teste::ConfigurarParaTeste(conf);
    conf.Arquivos().SetPathSchemas((teste::PastaDosSchemas() / "PL_009_V4").string());
    conf.Arquivos().SetPathNFe((C.Pasta / "nfe").string());
    conf.Arquivos().SetPathEvento((C.Pasta / "eventos").string());
    conf.Arquivos().SetSalvarEvento(true);
    Tabela("https://autoridade.test/ws/");
  }

  // The sample table with the consultation address of SP at base.
  void Tabela(const std::string& base) {
    C.NFe.Configuracoes().WebServices().SetParamsTexto(
        SubstituirTudo(teste::TabelaDeEnderecosNFCe(), "[NFCe_SP_H]\r\n",
                       "[NFCe_SP_H]\r\nNfeConsultaProtocolo_4.00=" + base + "NFeConsultaProtocolo4\r\n"));
  }

  NotaFiscal& NotaAssinada() {
    NotaFiscal& n = C.NFe.NotasFiscais().Add();
    n.NFe() = fixtures::NFCeExemplo();
    n.Assinar();
    return n;
  }

  TNFeConsulta& S() { return C.NFe.WebServices().Consulta(); }
  void Responder(const std::string& retConsSitNFe) {
    C.Responder(EnvelopeDeResposta("NFeConsultaProtocolo4", retConsSitNFe));
  }

  TComponenteDeTeste C;
};

// ---- messages ----

TEST(ConsSitNFe, Pedido) {
  TConsSitNFe c;
  c.tpAmb = TpcnTipoAmbiente::taHomologacao;
  c.chNFe = teste::kChaveNFCe;
  c.Versao = "4.00";
  const std::string xml = c.GerarXML();
  EXPECT_EQ(xml, std::string("<consSitNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\">"
                             "<tpAmb>2</tpAmb><xServ>CONSULTAR</xServ><chNFe>") +
                     teste::kChaveNFCe + "</chNFe></consSitNFe>");
  EXPECT_EQ(teste::ErrosDoXmllint(xml, Schema("consSitNFe_v4.00.xsd")), "");
  EXPECT_EQ(c.ObterNomeArquivo(), std::string(teste::kChaveNFCe) + "-ped-sit.xml");
}

TEST(RetConsSitNFe, GruposDaResposta) {
  const std::string chave = teste::kChaveNFCe;
  const std::string evento =
      "<procEventoNFe versao=\"1.00\"><evento versao=\"1.00\"><infEvento Id=\"ID110111" + chave +
      "01\"><cOrgao>35</cOrgao><tpAmb>2</tpAmb><CNPJ>11222333000181</CNPJ><chNFe>" + chave +
      "</chNFe><dhEvento>2024-05-06T11:00:00-03:00</dhEvento><tpEvento>110111</tpEvento>"
      "<nSeqEvento>1</nSeqEvento><verEvento>1.00</verEvento><detEvento versao=\"1.00\">"
      "<descEvento>Cancelamento</descEvento><nProt>135240000000001</nProt><xJust>Erro na venda</xJust>"
      "</detEvento></infEvento></evento><retEvento versao=\"1.00\"><infEvento><tpAmb>2</tpAmb>"
      "<verAplic>SP</verAplic><cOrgao>35</cOrgao><cStat>135</cStat><xMotivo>Evento registrado</xMotivo>"
      "<chNFe>" + chave + "</chNFe><tpEvento>110111</tpEvento><nSeqEvento>1</nSeqEvento>"
      "<dhRegEvento>2024-05-06T11:00:05-03:00</dhRegEvento><nProt>135240000000077</nProt>"
      "</infEvento></retEvento></procEventoNFe>";
  const std::string cancAntigo =
      "<retCancNFe versao=\"2.00\"><infCanc><tpAmb>2</tpAmb><verAplic>SP</verAplic><cStat>101</cStat>"
      "<xMotivo>Cancelamento homologado</xMotivo><cUF>35</cUF><chNFe>" + chave + "</chNFe>"
      "<dhRecbto>2010-02-03T04:05:06</dhRecbto><nProt>135100000000009</nProt></infCanc></retCancNFe>";

  TRetConsSitNFe r("4.00");
  r.XmlRetorno = RetSit(101, "Cancelamento de NF-e homologado", chave,
                        ProtNFe(chave, "AbC+/=") + cancAntigo + evento + evento);
  ASSERT_TRUE(r.LerXml());
  EXPECT_EQ(r.versao, "4.00");
  EXPECT_EQ(r.tpAmb, TpcnTipoAmbiente::taHomologacao);
  EXPECT_EQ(r.cStat, 101);
  EXPECT_EQ(r.cUF, 35);
  EXPECT_EQ(r.chNfe, chave);
  EXPECT_EQ(r.dhRecbto, TDateTime::EncodeDateTime(2024, 5, 6, 12, 0, 0));
  // The protocol as one standalone element, and its values.
  EXPECT_EQ(r.XMLprotNFe, "<protNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\">" +
                              ProtNFe(chave, "AbC+/=").substr(23));
  EXPECT_EQ(r.protNFe.chDFe, chave);
  EXPECT_EQ(r.protNFe.nProt, kProt);
  EXPECT_EQ(r.protNFe.digVal, "AbC+/=");
  EXPECT_EQ(r.protNFe.cStat, 100);
  EXPECT_EQ(r.protNFe.tpAmb, TZeltTipoAmbiente::taHomologacao);
  EXPECT_EQ(r.protNFe.dhRecbto, TDateTime::EncodeDateTime(2024, 5, 6, 10, 20, 31));
  EXPECT_EQ(r.protNFe.Versao(), "4.00");
  EXPECT_EQ(r.retCancNFe.cStat, 101);
  EXPECT_EQ(r.retCancNFe.nProt, "135100000000009");
  EXPECT_EQ(r.retCancNFe.chNFE, chave);
  EXPECT_EQ(r.retCancNFe.versao, "2.00");
  ASSERT_EQ(r.procEventoNFe.Count(), 2);
  const TRetEventoNFe& ev = r.procEventoNFe[1].RetEventoNFe;
  EXPECT_EQ(ev.InfEvento.tpEvento, TpcnTpEvento::teCancelamento);
  EXPECT_EQ(ev.InfEvento.detEvento.xJust, "Erro na venda");
  ASSERT_EQ(ev.retEvento.Count(), 1);
  EXPECT_EQ(ev.retEvento[0].RetInfEvento.nProt, "135240000000077");
  EXPECT_EQ(ev.XML, ev.XmlRetorno);
  EXPECT_EQ(ev.XML.rfind("<procEventoNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.00\">", 0), 0u);

  // A second reading starts its events over; an answer that is not one of the processed
  // codes carries no protocol, and no cancellation outside the cancelled codes.
  r.XmlRetorno = RetSit(217, "Rejeição: NF-e não consta na base de dados da SEFAZ", chave,
                        ProtNFe(chave, "x") + cancAntigo);
  r.XMLprotNFe.clear();
  ASSERT_TRUE(r.LerXml());
  EXPECT_EQ(r.procEventoNFe.Count(), 0);
  EXPECT_EQ(r.XMLprotNFe, "");
  EXPECT_EQ(r.retCancNFe.cStat, 0);

  for (const char* ruim : {"", "nada", "<retConsSitNFe><cStat>abc</cStat></retConsSitNFe>"}) {
    SCOPED_TRACE(ruim);
    TRetConsSitNFe x;
    x.XmlRetorno = ruim;
    EXPECT_FALSE(x.LerXml());
  }
}

// The key the query takes: its 44 characters out of any formatting; a wrong one raises and
// the key already set stays.
TEST_F(Consulta, ChaveDaConsulta) {
  const std::string chave = teste::kChaveNFCe;
  S().SetNFeChave(ChaveDeAcessoEmGrupos(chave));
  EXPECT_EQ(S().NFeChave(), chave);
  S().SetNFeChave("NFe" + chave);
  EXPECT_EQ(S().NFeChave(), chave);
  struct Caso { std::string valor; };
  std::string digitoErrado = chave;
  digitoErrado.back() = digitoErrado.back() == '0' ? '1' : '0';
  for (const std::string& ruim : {digitoErrado, chave.substr(0, 43), std::string("abc"), std::string()}) {
    SCOPED_TRACE(ruim);
    try {
      S().SetNFeChave(ruim);
      ADD_FAILURE() << "aceitou";
    } catch (const EZeltNFeException& e) {
      EXPECT_EQ(std::string(e.what()), "Chave \"" + ruim + "\" inválida.");
    }
    EXPECT_EQ(S().NFeChave(), chave);
  }
}

// ---- the processed-document composer ----

class ProcDFe : public ::testing::Test {
 protected:
  ProcDFe() {
    TZeltNFe nfe;
    teste::ConfigurarParaTeste(nfe.Configuracoes());
    nfe.Configuracoes().Arquivos().SetSalvar(false);
    nfe.SetRelogio(Relogio);
    NotaFiscal& n = nfe.NotasFiscais().Add();
    n.NFe() = fixtures::NFCeExemplo();
    n.Assinar();
    Chave = n.NumID();
    DigestValue = n.NFe().signature.DigestValue;
    Documento = n.XMLAssinado();
    teste::GravarArquivo(Pasta / "nfe.xml", Documento);
  }
  TProcDFe Novo() const {
    return TProcDFe("4.00", "xmlns=\"http://www.portalfiscal.inf.br/nfe\"", "nfeProc", "NFe");
  }
  std::string Valido(const std::string& proc) const {
    return teste::ErrosDoXmllint(proc, Schema("procNFe_v4.00.xsd"));
  }

  teste::FusoMenos3 Fuso;
  TRelogioFixo Relogio{TDateTime::EncodeDateTime(2024, 5, 6, 10, 21, 0), -180};
  teste::PastaDescartavel Pasta{"zelt-procdfe"};
  std::string Chave, DigestValue, Documento;
};

TEST_F(ProcDFe, DosCampos) {
  TProcDFe p = Novo();
  p.PathDFe = (Pasta / "nfe.xml").string();
  p.tpAmb = TZeltTipoAmbiente::taHomologacao;
  p.verAplic = "SP_NFE_PL009_V4";
  p.dhRecbto = TDateTime::EncodeDateTime(2024, 5, 6, 10, 20, 31);
  p.nProt = "1352-4000.0000001";  // only its digits count
  p.digVal = DigestValue;
  p.cStat = 100;
  p.xMotivo = "Autorizado o uso da NF-e <R&D>";
  const std::string proc = p.GerarXML();
  EXPECT_EQ(p.chDFe, Chave);
  EXPECT_EQ(p.XML_prot, "<protNFe versao=\"4.00\"><infProt Id=\"ID135240000000001\"><tpAmb>2</tpAmb>"
                        "<verAplic>SP_NFE_PL009_V4</verAplic><chNFe>" + Chave + "</chNFe>"
                        "<dhRecbto>2024-05-06T10:20:31-03:00</dhRecbto><nProt>135240000000001</nProt>"
                        "<digVal>" + DigestValue + "</digVal><cStat>100</cStat>"
                        "<xMotivo>Autorizado o uso da NF-e &lt;R&amp;D&gt;</xMotivo></infProt></protNFe>");
  EXPECT_EQ(proc.rfind("<nfeProc xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><NFe xmlns=", 0), 0u);
  EXPECT_EQ(Valido(proc), "");
  EXPECT_EQ(ErrosDoXmlsec1(proc, "infNFe"), "");
  // What was built stays: a second run reads no file.
  fs::remove(Pasta / "nfe.xml");
  EXPECT_EQ(p.GerarXML(), proc);

  TProcDFe copia = Novo();
  copia.Assign(p);
  EXPECT_EQ(copia.XML_prot, p.XML_prot);
  EXPECT_EQ(copia.GerarXML(), proc);
}

TEST_F(ProcDFe, DeUmaRespostaDeRecibo) {
  // Two protocols; this document's is the second, and its infProt has no Id.
  const std::string outra = "35240512345678000195650010000009991482135790";
  std::string meu = ProtNFe(Chave, DigestValue);
  meu = SubstituirTudo(meu, "<infProt Id=\"ID135240000000001\">", "<infProt>");
  teste::GravarArquivo(Pasta / "rec.xml",
                       "<retConsReciNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><tpAmb>2</tpAmb>"
                       "<verAplic>SP</verAplic><nRec>351000000000001</nRec><cStat>104</cStat>"
                       "<xMotivo>Lote processado</xMotivo><cUF>35</cUF><dhRecbto>" + std::string(kDhRecbto) +
                       "</dhRecbto>" + ProtNFe(outra, "x") + meu + "</retConsReciNFe>");
  TProcDFe p = Novo();
  p.PathDFe = (Pasta / "nfe.xml").string();
  p.PathRetConsReciDFe = (Pasta / "rec.xml").string();
  const std::string proc = p.GerarXML();
  EXPECT_EQ(p.nProt, kProt);
  EXPECT_NE(p.XML_prot.find("<infProt Id=\"ID135240000000001\">"), std::string::npos) << p.XML_prot;
  EXPECT_EQ(Valido(proc), "");

  // Without this document's protocol in it: nothing to join.
  teste::GravarArquivo(Pasta / "rec2.xml", "<retConsReciNFe versao=\"4.00\">" + ProtNFe(outra, "x") + "</retConsReciNFe>");
  TProcDFe q = Novo();
  q.PathDFe = (Pasta / "nfe.xml").string();
  q.PathRetConsReciDFe = (Pasta / "rec2.xml").string();
  EXPECT_EQ(q.GerarXML(), "");
}

TEST_F(ProcDFe, DeUmaRespostaDeSituacao) {
  const std::string canc =
      "<retCancNFe versao=\"2.00\"><infCanc><tpAmb>2</tpAmb><verAplic>SP</verAplic><cStat>101</cStat>"
      "<xMotivo>Cancelamento homologado</xMotivo><cUF>35</cUF><chNFe>" + Chave + "</chNFe>"
      "<dhRecbto>2024-05-07T08:00:00-03:00</dhRecbto><nProt>135240000000088</nProt></infCanc></retCancNFe>";
  struct Caso {
    const char* nome;
    std::string resposta;
    const char* nProt;
    const char* dhRecbto;
  };
  const Caso casos[] = {
      {"autorizada", RetSit(100, "Autorizado o uso da NF-e", Chave, ProtNFe(Chave, DigestValue)), kProt, kDhRecbto},
      {"cancelada", RetSit(101, "Cancelamento de NF-e homologado", Chave, canc), "135240000000088",
       "2024-05-07T08:00:00-03:00"},
  };
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.nome);
    teste::GravarArquivo(Pasta / "sit.xml", k.resposta);
    TProcDFe p = Novo();
    p.PathDFe = (Pasta / "nfe.xml").string();
    p.PathRetConsSitDFe = (Pasta / "sit.xml").string();
    const std::string proc = p.GerarXML();
    EXPECT_NE(p.XML_prot.find(std::string("<infProt Id=\"ID") + k.nProt + "\">"), std::string::npos);
    EXPECT_NE(p.XML_prot.find(std::string("<dhRecbto>") + k.dhRecbto + "</dhRecbto>"), std::string::npos);
    EXPECT_EQ(Valido(proc), "");
  }
  // A situation answer of another document is not joined to this one.
  teste::GravarArquivo(Pasta / "sit.xml", RetSit(100, "Autorizado", teste::kChaveNFCe, ProtNFe(teste::kChaveNFCe, "x")));
  TProcDFe p = Novo();
  p.PathDFe = (Pasta / "nfe.xml").string();
  p.PathRetConsSitDFe = (Pasta / "sit.xml").string();
  EXPECT_EQ(p.GerarXML(), "");
}

TEST_F(ProcDFe, Falhas) {
  const auto erro = [](TProcDFe& p) { return MensagemDe([&] { p.GerarXML(); }); };
  TProcDFe semArquivo = Novo();
  semArquivo.PathDFe = (Pasta / "nao-existe.xml").string();
  EXPECT_EQ(erro(semArquivo), "Arquivo não encontrado");

  teste::GravarArquivo(Pasta / "sem-id.xml", "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe/></NFe>");
  TProcDFe semChave = Novo();
  semChave.PathDFe = (Pasta / "sem-id.xml").string();
  EXPECT_EQ(erro(semChave), "Numero da chave da DFe:Nenhum valor informado");

  TProcDFe semSituacao = Novo();
  semSituacao.PathDFe = (Pasta / "nfe.xml").string();
  semSituacao.PathRetConsSitDFe = (Pasta / "nao-existe.xml").string();
  EXPECT_EQ(erro(semSituacao), "Arquivo não encontrado");

  // Texts given directly: one missing gives nothing; a protocol of another key gives nothing.
  TProcDFe soDocumento = Novo();
  soDocumento.XML_DFe = Documento;
  EXPECT_EQ(soDocumento.GerarXML(), "");
  TProcDFe outraChave = Novo();
  outraChave.XML_DFe = Documento;
  outraChave.XML_prot = ProtNFe(teste::kChaveNFCe, "x");
  EXPECT_EQ(outraChave.GerarXML(), "");
  TProcDFe certo = Novo();
  certo.XML_DFe = Documento;
  certo.XML_prot = ProtNFe(Chave, DigestValue);
  EXPECT_EQ(Valido(certo.GerarXML()), "");
}

// ---- the call on canned answers ----

// An authorized document becomes its processed document, saved over its file; the second
// query writes the very same bytes again.
TEST_F(Consulta, AutorizadaViraProcessadaEConsultaDeNovoNaoMudaOArquivo) {
  NotaFiscal& n = NotaAssinada();
  const std::string chave = n.NumID();
  const std::string digest = n.NFe().signature.DigestValue;
  Responder(RetSit(100, "Autorizado o uso da NF-e", chave, ProtNFe(chave, digest)));

  S().SetNFeChave(ChaveDeAcessoEmGrupos(chave));
  ASSERT_TRUE(S().Executar()) << S().Msg;
  EXPECT_EQ(S().cStat(), 100);
  EXPECT_EQ(S().Protocolo(), kProt);
  EXPECT_EQ(S().DhRecbto(), TDateTime::EncodeDateTime(2024, 5, 6, 10, 20, 31));
  EXPECT_EQ(S().Msg, "Autorizado o uso da NF-e");
  EXPECT_EQ(S().protNFe().digVal, digest);
  EXPECT_EQ(S().protNFe().Versao, "4.00");
  EXPECT_EQ(S().RetNFeDFe(), "");  // no events

  EXPECT_EQ(n.NFe().procNFe.nProt, kProt);
  EXPECT_EQ(n.NFe().procNFe.cStat, 100);
  EXPECT_TRUE(n.Confirmada());
  const std::string proc = n.XMLOriginal();
  EXPECT_EQ(proc.rfind(std::string(kDeclaracaoUTF8) + "<nfeProc versao=\"4.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\"><NFe xmlns=", 0), 0u);
  EXPECT_EQ(teste::ErrosDoXmllint(proc, Schema("procNFe_v4.00.xsd")), "");
  EXPECT_EQ(ErrosDoXmlsec1(proc, "infNFe"), "");

  const fs::path arquivo = n.NomeArq();
  EXPECT_EQ(arquivo.filename(), chave + "-nfe.xml");
  EXPECT_EQ(teste::LerTexto(arquivo), proc);
  EXPECT_EQ(TComponenteDeTeste::Modo(arquivo), 0600u);
  // The request and the answer, under the key.
  EXPECT_EQ(C.ArquivosSalvos(), (std::vector<std::string>{chave + "-ped-sit.xml", chave + "-sit.xml"}));
  EXPECT_EQ(teste::ErrosDoXmllint(teste::LerTexto(C.Salvos() / (chave + "-ped-sit.xml")),
                                  Schema("consSitNFe_v4.00.xsd")), "");
  // (The log masks the test certificate's password, "1234", wherever it appears.)
  EXPECT_EQ(C.Linhas.back(), C.NFe.MascararSegredos(
            "Versão Layout: 4.00 \r\nIdentificador: " + chave + " \r\nAmbiente: 2 \r\n"
            "Versão Aplicativo: SP_NFE_PL009_V4 \r\nStatus Código: 100 \r\n"
            "Status Descrição: Autorizado o uso da NF-e \r\nUF: SP \r\nChave Acesso: " + chave + " \r\n"
            "Recebimento: 06/05/2024 10:20:31 \r\nProtocolo: " + std::string(kProt) + " \r\n"
            "Digest Value: " + digest + " \r\n"));

  ASSERT_TRUE(S().Executar());
  EXPECT_EQ(teste::LerTexto(arquivo), proc);
  EXPECT_EQ(n.XMLOriginal(), proc);
}

// A cancelled document: the answer's protocol number, time and text are the cancellation's.
// Without AtualizarXMLCancelado it only takes status 101; with it, the cancellation becomes its
// protocol group and its XML is generated again (still valid, still verifiable) and saved.
TEST_F(Consulta, Cancelada) {
  for (const bool atualizar : {false, true}) {
    SCOPED_TRACE(atualizar ? "AtualizarXMLCancelado" : "sem AtualizarXMLCancelado");
    C.NFe.NotasFiscais().Clear();
    NotaFiscal& n = NotaAssinada();
    const std::string chave = n.NumID();
    const std::string antes = n.XMLOriginal();
    const std::string arquivo = n.CalcularNomeArquivoCompleto();
    const std::string noDisco = teste::LerTexto(arquivo);
    C.NFe.Configuracoes().Geral().SetAtualizarXMLCancelado(atualizar);
    Responder(RetSit(101, "Cancelamento de NF-e homologado", chave,
                     ProtNFe(chave, n.NFe().signature.DigestValue) +
                         ProcEvento(chave, TpcnTpEvento::teCancelamento, 1, kProtCancelamento).Proc));

    S().SetNFeChave(chave);
    ASSERT_TRUE(S().Executar()) << S().Msg;
    EXPECT_EQ(S().cStat(), 101);
    EXPECT_EQ(S().Protocolo(), kProtCancelamento);
    EXPECT_EQ(S().DhRecbto(), TDateTime::EncodeDateTime(2024, 5, 6, 11, 0, 5));
    EXPECT_EQ(S().Msg, "Evento registrado e vinculado a NF-e");
    ASSERT_EQ(S().procEventoNFe().Count(), 1);
    EXPECT_EQ(n.NFe().procNFe.cStat, 101);
    EXPECT_TRUE(n.Cancelada());
    if (!atualizar) {
      EXPECT_EQ(n.XMLOriginal(), antes);
      EXPECT_EQ(n.NFe().procNFe.nProt, "");
      EXPECT_EQ(teste::LerTexto(arquivo), noDisco);
      continue;
    }
    const TProcNFe& p = n.NFe().procNFe;
    EXPECT_EQ(p.nProt, kProtCancelamento);
    EXPECT_EQ(p.xMotivo, "Cancelamento de NF-e homologado");
    EXPECT_EQ(p.dhRecbto, TDateTime::EncodeDateTime(2024, 5, 6, 11, 0, 5));
    EXPECT_EQ(p.chNFe, chave);
    const std::string proc = n.XMLOriginal();
    EXPECT_NE(proc.find("<cStat>101</cStat>"), std::string::npos);
    EXPECT_EQ(teste::ErrosDoXmllint(proc, Schema("procNFe_v4.00.xsd")), "");
    EXPECT_EQ(ErrosDoXmlsec1(proc, "infNFe"), "");
    EXPECT_EQ(teste::LerTexto(arquivo), proc);
  }
}

// Answers that leave the document as it was.
TEST_F(Consulta, RespostasQueNaoMexemNoDocumento) {
  NotaFiscal& n = NotaAssinada();
  const std::string chave = n.NumID();
  const std::string digest = n.NFe().signature.DigestValue;
  const std::string antes = n.XMLOriginal();
  const std::string outraChave = teste::kChaveNFCe;
  struct Caso {
    const char* nome;
    std::string consultada;
    std::string resposta;
    bool resultado;
    std::string erro;  // the message raised, when it raises
  };
  const Caso casos[] = {
      {"217", chave, RetSit(217, "Rejeição: NF-e não consta na base de dados da SEFAZ", chave), false, ""},
      // Authorized, but not a document of the list.
      {"outra nota", outraChave, RetSit(100, "Autorizado o uso da NF-e", outraChave, ProtNFe(outraChave, "x")), true, ""},
      {"digest de outro conteúdo", chave, RetSit(100, "Autorizado o uso da NF-e", chave, ProtNFe(chave, "AAAA" + digest.substr(4))),
       false, "DigestValue do documento " + chave + " não confere."},
      // The authority's protocol names another key than the one asked.
      {"protocolo de outra chave", chave, RetSit(100, "Autorizado o uso da NF-e", chave, ProtNFe(outraChave, digest)),
       false, "Protocolo da NF-e " + chave + " não corresponde ao documento:"},
  };
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.nome);
    Responder(k.resposta);
    S().SetNFeChave(k.consultada);
    if (k.erro.empty()) {
      EXPECT_EQ(S().Executar(), k.resultado);
    } else {
      EXPECT_EQ(MensagemDe([&] { S().Executar(); }).rfind(k.erro, 0), 0u);
    }
    EXPECT_EQ(n.XMLOriginal(), antes);
    EXPECT_EQ(n.NFe().procNFe.nProt, "");
    EXPECT_EQ(n.NFe().procNFe.cStat, 0);
  }
  // With the digest check off, the authority's protocol is taken.
  C.NFe.Configuracoes().Geral().SetValidarDigest(false);
  Responder(casos[2].resposta);
  S().SetNFeChave(chave);
  EXPECT_TRUE(S().Executar());
  EXPECT_EQ(n.NFe().procNFe.nProt, kProt);
}

// With ExtrairEventos: one file per event, named after its Id, in the event folders (valid for
// the processed-event schema, signature intact), and the document with its events beside the
// document. Trailing blanks after the last event make no file of their own.
TEST_F(Consulta, EventosExtraidos) {
  NotaFiscal& n = NotaAssinada();
  const std::string chave = n.NumID();
  const TEventoProcessado cce1 = ProcEvento(chave, TpcnTpEvento::teCCe, 1, "135240000000081");
  const TEventoProcessado cce2 = ProcEvento(chave, TpcnTpEvento::teCCe, 2, "135240000000082");
  Responder(RetSit(100, "Autorizado o uso da NF-e", chave,
                   ProtNFe(chave, n.NFe().signature.DigestValue) + cce1.Proc + cce2.Proc + "  \r\n "));
  S().SetNFeChave(chave);
  S().ExtrairEventos = true;
  ASSERT_TRUE(S().Executar()) << S().Msg;

  const std::vector<fs::path> eventos = ArquivosAbaixo(C.Pasta / "eventos");
  ASSERT_EQ(eventos.size(), 2u);
  const TEventoProcessado* esperados[] = {&cce1, &cce2};
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(eventos[i].filename(), esperados[i]->Id.substr(2) + "-procEventoNFe.xml");
    const std::string texto = teste::LerTexto(eventos[i]);
    EXPECT_EQ(teste::ErrosDoXmllint(texto, Schema("procEventoNFe_v1.00.xsd")), "");
    EXPECT_EQ(teste::ErrosDoXmlsec1(texto, "infEvento"), "");
    EXPECT_NE(texto.find(esperados[i]->Evento), std::string::npos);
  }

  const fs::path nfeDFe = fs::path(n.NomeArq()).parent_path() / (chave + "-NFeDFe.xml");
  const std::string combinado = teste::LerTexto(nfeDFe);
  EXPECT_EQ(combinado, S().RetNFeDFe());
  EXPECT_EQ(combinado.rfind(std::string(kDeclaracaoUTF8) + "<NFeDFe><procNFe versao=\"4.00\"><NFe xmlns=", 0), 0u);
  EXPECT_NE(combinado.find("</protNFe></procNFe><procEventoNFe versao=\"4.00\">" + cce1.Proc), std::string::npos);
  TRetEventoNFe leitor;  // the wrapper reads as the first event
  leitor.XmlRetorno = combinado;
  ASSERT_TRUE(leitor.LerXml());
  EXPECT_EQ(leitor.InfEvento.id, cce1.Id);
  EXPECT_EQ(S().procEventoNFe().Count(), 2);
  EXPECT_EQ(S().Protocolo(), kProt);  // correction letters leave the authorization's number

  // Without documents in the list the events are still saved (the files are replaced).
  C.NFe.NotasFiscais().Clear();
  fs::remove_all(C.Pasta / "eventos");
  ASSERT_TRUE(S().Executar());
  EXPECT_EQ(ArquivosAbaixo(C.Pasta / "eventos").size(), 2u);
  // ... unless the events are not to be saved.
  fs::remove_all(C.Pasta / "eventos");
  C.NFe.Configuracoes().Arquivos().SetSalvarEvento(false);
  ASSERT_TRUE(S().Executar());
  EXPECT_EQ(ArquivosAbaixo(C.Pasta / "eventos").size(), 0u);
}

// An event file's name comes from its Id only when that is "ID" and 52 digits; any other
// text the answer calls an Id names no file (the time of the call does), so an answer cannot
// steer a file out of the event folder.
TEST_F(Consulta, NomeDoEventoSoDoId) {
  const std::string chave = teste::kChaveNFCe;
  std::string evento = ProcEvento(chave, TpcnTpEvento::teCCe, 1, "135240000000081").Proc;
  const std::size_t id = evento.find("Id=\"ID") + 4;
  evento.replace(id, 54, "../../../../x/" + std::string(40, '1'));
  Responder(RetSit(100, "Autorizado o uso da NF-e", chave, ProtNFe(chave, "x") + evento));
  S().SetNFeChave(chave);
  S().ExtrairEventos = true;
  ASSERT_TRUE(S().Executar());
  const std::vector<fs::path> eventos = ArquivosAbaixo(C.Pasta / "eventos");
  ASSERT_EQ(eventos.size(), 1u);
  EXPECT_EQ(eventos[0].filename(), "20240506102030-procEventoNFe.xml");
  EXPECT_FALSE(fs::exists(C.Pasta / "x"));
}

// ---- over HTTPS, against the authority simulator ----

std::string Json(const std::string& texto) {
  std::string r = "\"";
  for (char c : texto) {
    if (c == '"' || c == '\\') r += '\\';
    if (c == '\n') { r += "\\n"; continue; }
    if (c == '\r') { r += "\\r"; continue; }
    r += c;
  }
  return r + "\"";
}

TEST_F(Consulta, Simulador) {
  teste::OpcoesSimulador opcoes;
  opcoes.Schemas = "PL_009_V4";  // the simulator checks our request and its own answers
  teste::SimuladorAutoridade sim(opcoes);
  C.ParaHttps();
  Tabela(sim.Url("/ws/"));  // before the first look-up: the component reads its table once
  NotaFiscal& n = NotaAssinada();
  const std::string chave = n.NumID();

  // Unknown to the authority.
  S().SetNFeChave(chave);
  EXPECT_FALSE(S().Executar());
  EXPECT_EQ(S().cStat(), 217);
  EXPECT_EQ(n.NFe().procNFe.nProt, "");

  // Authorized: the protocol it remembers becomes the document's; a second query leaves the
  // saved nfeProc byte for byte.
  sim.Semear("{\"protocolos\": [{\"chave\": \"" + chave + "\", \"nProt\": \"" + kProt +
             "\", \"digVal\": \"" + n.NFe().signature.DigestValue + "\", \"dhRecbto\": \"" + kDhRecbto + "\"}]}");
  ASSERT_TRUE(S().Executar()) << S().Msg;
  EXPECT_EQ(S().cStat(), 100);
  const fs::path arquivo = n.NomeArq();
  const std::string proc = teste::LerTexto(arquivo);
  EXPECT_EQ(teste::ErrosDoXmllint(proc, Schema("procNFe_v4.00.xsd")), "");
  EXPECT_EQ(ErrosDoXmlsec1(proc, "infNFe"), "");
  ASSERT_TRUE(S().Executar());
  EXPECT_EQ(teste::LerTexto(arquivo), proc);
  EXPECT_EQ(teste::ErrosDoXmllint(teste::LerTexto(C.Salvos() / (chave + "-ped-sit.xml")),
                                  Schema("consSitNFe_v4.00.xsd")), "");

  // Cancelled: the cancellation it remembers is written into the document and extracted.
  const TEventoProcessado canc = ProcEvento(chave, TpcnTpEvento::teCancelamento, 1, kProtCancelamento);
  sim.Semear("{\"eventos\": [{\"chave\": \"" + chave + "\", \"evento\": " + Json(canc.Evento) +
             ", \"nProt\": \"" + kProtCancelamento + "\", \"dhRegEvento\": \"2024-05-06T11:00:05-03:00\"}]}");
  C.NFe.Configuracoes().Geral().SetAtualizarXMLCancelado(true);
  S().ExtrairEventos = true;
  ASSERT_TRUE(S().Executar()) << S().Msg;
  EXPECT_EQ(S().cStat(), 101);
  EXPECT_EQ(S().Protocolo(), kProtCancelamento);
  EXPECT_TRUE(n.Cancelada());
  const std::string cancelada = teste::LerTexto(arquivo);
  EXPECT_NE(cancelada, proc);
  EXPECT_EQ(teste::ErrosDoXmllint(cancelada, Schema("procNFe_v4.00.xsd")), "");
  EXPECT_EQ(ErrosDoXmlsec1(cancelada, "infNFe"), "");
  const std::vector<fs::path> eventos = ArquivosAbaixo(C.Pasta / "eventos");
  ASSERT_EQ(eventos.size(), 1u);
  EXPECT_EQ(eventos[0].filename(), canc.Id.substr(2) + "-procEventoNFe.xml");
  EXPECT_EQ(teste::ErrosDoXmllint(teste::LerTexto(eventos[0]), Schema("procEventoNFe_v1.00.xsd")), "");
  EXPECT_EQ(teste::ErrosDoXmlsec1(teste::LerTexto(eventos[0]), "infEvento"), "");
  EXPECT_TRUE(fs::exists(arquivo.parent_path() / (chave + "-NFeDFe.xml")));
}

}  // namespace
}  // namespace zelt
