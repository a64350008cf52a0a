// tests/e2e/roteiros_test.cpp
// The engine's roads end to end, through the issuing component's own operations, against the
// authority simulator over HTTPS (client certificate, the official schema package judging our
// messages and its answers, xmlsec1 verifying every signature it receives):
//   1  status 107, an NFC-e sent and authorized, its nfeProc saved; consulted, the file stays
//      byte for byte;
//   2  the status twice 108, the sale issued offline (tpEmis 9, xJust, dhCont, the QR code's
//      offline fields), later sent and authorized;
//   3  the saved document loaded again and cancelled (128/135), the processed event saved;
//      consulted, the authority says 101;
//   4  a second cancellation meets 573, a failure;
// and the ways a send fails (time-out, HTTP 500, a wrong digVal, 539, 110 denial), none of
// which leaves a document marked authorized. Every file the runs saved passes xmllint with the
// official schema of its root, and every signature in them xmlsec1.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "fiscal/services/apoio_componente.hpp"
#include "fiscal/services/env_evento.hpp"
#include "fiscal/services/nfe_consulta.hpp"
#include "fiscal/services/nfe_env_evento.hpp"
#include "fiscal/services/nfe_recepcao.hpp"
#include "fiscal/services/nfe_status_servico.hpp"
#include "fiscal/services/web_services.hpp"
#include "platform/core/text.hpp"
#include "support/ferramentas_externas.hpp"
#include "support/simulador_autoridade.hpp"

namespace zelt {
namespace {

namespace fs = std::filesystem;
using teste::Entre;
using teste::MensagemDe;
using teste::TComponenteCompleto;

constexpr const char* kNs = "http://www.portalfiscal.inf.br/nfe";
constexpr const char* kJustificativa = "Cancelamento por erro de digitacao";

teste::OpcoesSimulador ComSchemas() {
  teste::OpcoesSimulador o;
  o.Schemas = "PL_009_V4";
  return o;
}

// xmlsec1's verdict on the first signature of a file, whose reference names an Id of that
// element; "" when it verifies against the test CA.
std::string ErroDoXmlsec1(const fs::path& arquivo, const std::string& elemento) {
  const teste::TSaidaComando r = teste::ExecutarComando(
      "xmlsec1 --verify --trusted-pem " + teste::Aspas(teste::PkiTeste() / "ca.pem") + " --id-attr:Id " +
      std::string(kNs) + ":" + elemento + " " + teste::Aspas(arquivo) + " 2>&1");
  return r.codigo == 0 ? std::string() : r.texto.empty() ? "xmlsec1 não rodou" : r.texto;
}

// The official schema of a saved message by its root element; empty for the envelopes and
// the answers without an official schema.
std::string SchemaDaRaiz(const std::string& xml) {
  static const std::map<std::string, std::string> schemas = {
      {"nfeProc", "procNFe_v4.00.xsd"},         {"enviNFe", "enviNFe_v4.00.xsd"},
      {"retEnviNFe", "retEnviNFe_v4.00.xsd"},   {"consStatServ", "consStatServ_v4.00.xsd"},
      {"retConsStatServ", "retConsStatServ_v4.00.xsd"}, {"consSitNFe", "consSitNFe_v4.00.xsd"},
      {"retConsSitNFe", "retConsSitNFe_v4.00.xsd"}, {"envEvento", "envEvento_v1.00.xsd"},
      {"retEnvEvento", "retEnvEvento_v1.00.xsd"}, {"procEventoNFe", "procEventoNFe_v1.00.xsd"},
      {"NFe", "nfe_v4.00.xsd"}};
  std::size_t p = 0;
  while ((p = xml.find('<', p)) != std::string::npos && (xml[p + 1] == '?' || xml[p + 1] == '!')) ++p;
  if (p == std::string::npos) return {};
  const std::size_t fim = xml.find_first_of(" >/", p + 1);
  const auto s = schemas.find(xml.substr(p + 1, fim - p - 1));
  return s == schemas.end() ? std::string() : s->second;
}

// Every XML file under the folder: valid for the schema of its root, and its signature (an
// NFe's, an event's) verified; the SOAP envelopes are left alone. The names checked, so that
// a test can see nothing was skipped.
std::vector<std::string> ConferirArquivosSalvos(const fs::path& pasta) {
  std::map<std::string, std::vector<std::pair<std::string, std::string>>> porSchema;
  std::vector<std::string> nomes;
  for (const auto& e : fs::recursive_directory_iterator(pasta)) {
    if (!e.is_regular_file() || e.path().extension() != ".xml") continue;
    const std::string xml = teste::LerArquivo(e.path());
    const std::string nome = e.path().filename().string();
    nomes.push_back(nome);
    // (an envelope is not verified: inclusive C14N would take the envelope's namespaces in)
    if (nome.ends_with("-soap.xml")) continue;
    const std::string schema = SchemaDaRaiz(xml);
    EXPECT_NE(schema, "") << nome << ": a file of no known message";
    if (!schema.empty()) porSchema[schema].emplace_back(nome, xml);
    if (xml.find("<infNFe ") != std::string::npos) {
      EXPECT_EQ(ErroDoXmlsec1(e.path(), "infNFe"), "") << nome;
    } else if (xml.find("<Signature") != std::string::npos && xml.find("<infEvento ") != std::string::npos) {
      EXPECT_EQ(ErroDoXmlsec1(e.path(), "infEvento"), "") << nome;
    }
  }
  for (const auto& [schema, documentos] : porSchema)
    for (const auto& [nome, erros] :
         teste::ErrosDoXmllintPorDocumento(documentos, teste::Schema("PL_009_V4", schema)))
      EXPECT_EQ(erros, "") << nome << " (" << schema << ")";
  return nomes;
}

// Roads 1, 3 and 4: authorized, consulted unchanged, loaded again, cancelled, consulted as
// cancelled, and cancelled again in vain.
TEST(Roteiros, AutorizadaConsultadaCanceladaEConsultadaDeNovo) {
  teste::SimuladorAutoridade sim(ComSchemas());
  std::string arquivo;
  std::string chave;
  teste::PastaDescartavel pasta("zelt-roteiro");
  {
    TComponenteCompleto c(sim);
    ASSERT_TRUE(c.NFe.WebServices().StatusServico().Executar());
    EXPECT_EQ(c.NFe.WebServices().StatusServico().cStat(), 107);

    NotaFiscal& nota = c.Nova();
    const std::string lote = std::to_string(nota.NFe().Ide.cNF);
    ASSERT_TRUE(c.NFe.Enviar(lote, false, true, false));
    ASSERT_TRUE(nota.Confirmada());
    EXPECT_EQ(nota.NFe().procNFe.cStat, 100);
    arquivo = nota.NomeArq();
    chave = nota.NumID();
    const std::string salvo = teste::LerArquivo(arquivo);
    EXPECT_EQ(fs::path(arquivo).filename(), chave + "-nfe.xml");
    EXPECT_NE(salvo.find("<nfeProc "), std::string::npos);
    EXPECT_EQ(Entre(salvo, "<digVal>", "</digVal>"), Entre(salvo, "<DigestValue>", "</DigestValue>"));

    // Consulted: authorized, and the processed file stays byte for byte.
    EXPECT_TRUE(c.NFe.Consultar());
    EXPECT_EQ(c.NFe.WebServices().Consulta().cStat(), 100);
    EXPECT_EQ(c.NFe.WebServices().Consulta().Protocolo(), nota.NFe().procNFe.nProt);
    EXPECT_EQ(teste::LerArquivo(arquivo), salvo);

    // What this run saved outlives it, as it would on the shop's disk.
    fs::copy(*c.Pasta, pasta / "envio", fs::copy_options::recursive);
    arquivo = (pasta / "envio" / fs::relative(arquivo, *c.Pasta)).string();
  }

  // Another run of the program: the saved document loaded and cancelled.
  TComponenteCompleto c(sim);
  ASSERT_TRUE(c.NFe.NotasFiscais().LoadFromFile(arquivo));
  ASSERT_EQ(c.NFe.NotasFiscais()[0].NumID(), chave);
  EXPECT_TRUE(c.NFe.Cancelamento(kJustificativa, 21));
  const TRetInfEvento& r = c.NFe.EventoNFe().Evento[0].RetInfEvento;
  EXPECT_EQ(c.NFe.WebServices().EnvEvento().cStat(), 128);
  EXPECT_EQ(r.cStat, 135);
  EXPECT_EQ(r.xMotivo, "Evento registrado e vinculado a NF-e");
  ASSERT_FALSE(r.NomeArquivo.empty());
  EXPECT_EQ(fs::path(r.NomeArquivo).filename().string(), "110111" + chave + "01-procEventoNFe.xml");
  const std::string proc = teste::LerArquivo(r.NomeArquivo);
  EXPECT_EQ(teste::ErrosDoXmllint(proc, teste::Schema("PL_009_V4", "procEventoCancNFe_v1.00.xsd")), "");
  EXPECT_EQ(Entre(proc, "<nProt>", "</nProt>"), c.NFe.NotasFiscais()[0].NFe().procNFe.nProt);  // the authorization's

  // Consulted now: cancelled.
  EXPECT_TRUE(c.NFe.Consultar(chave));
  EXPECT_EQ(c.NFe.WebServices().Consulta().cStat(), 101);
  EXPECT_EQ(c.NFe.WebServices().Consulta().Protocolo(), r.nProt);

  // A second cancellation: the authority refuses the event inside a processed lote, and the
  // call fails with its words.
  c.NFe.NotasFiscais().LoadFromFile(arquivo);
  EXPECT_EQ(MensagemDe([&] { c.NFe.Cancelamento(kJustificativa, 22); }), "Rejeição: Duplicidade de Evento");
  EXPECT_EQ(c.NFe.WebServices().EnvEvento().cStat(), 128);
  EXPECT_EQ(c.NFe.EventoNFe().Evento[0].RetInfEvento.cStat, 573);
  EXPECT_EQ(c.NFe.EventoNFe().Evento[0].RetInfEvento.XML, "");

  fs::copy(*c.Pasta, pasta / "cancelamento", fs::copy_options::recursive);
  const std::vector<std::string> nomes = ConferirArquivosSalvos(*pasta);
  for (const std::string& esperado : {chave + "-nfe.xml", "110111" + chave + "01-procEventoNFe.xml",
                                      std::string("21-ped-eve.xml"), std::string("21-eve.xml"),
                                      chave + "-ped-sit.xml", chave + "-sit.xml"})
    EXPECT_NE(std::find(nomes.begin(), nomes.end(), esperado), nomes.end()) << esperado;

  const auto reqs = sim.Requisicoes();
  std::vector<std::string> caminhos;
  for (const auto& q : reqs) caminhos.push_back(q.Caminho());
  EXPECT_EQ(caminhos, (std::vector<std::string>{"/ws/NFeStatusServico4", "/ws/NFeAutorizacao4",
                                                "/ws/NFeConsultaProtocolo4", "/ws/NFeConsultaProtocolo4",
                                                "/ws/NFeRecepcaoEvento4", "/ws/NFeConsultaProtocolo4",
                                                "/ws/NFeConsultaProtocolo4", "/ws/NFeRecepcaoEvento4"}));
}

// Road 2: the authority paused twice, the sale issued offline and sent when it is back.
TEST(Roteiros, ContingenciaOffLineDepoisAutorizada) {
  teste::SimuladorAutoridade sim(ComSchemas());
  sim.Roteiro(R"({"NFeStatusServico4": [{"cStat": 108, "times": 2}]})");
  TComponenteCompleto c(sim);
  TNFeStatusServico& status = c.NFe.WebServices().StatusServico();
  for (int tentativa = 0; tentativa < 2; ++tentativa) {
    EXPECT_FALSE(status.Executar());
    EXPECT_EQ(status.cStat(), 108);
  }

  // Offline: what the run recorded as the switch moment goes into dhCont.
  const TDateTime inicio = TDateTime::EncodeDateTime(2024, 5, 6, 10, 25, 0);
  TNFe doc = fixtures::NFCeExemplo();
  doc.Ide.tpEmis = TpcnTipoEmissao::teOffLine;
  doc.Ide.dhCont = inicio;
  doc.Ide.xJust = "Servico da SEFAZ paralisado momentaneamente";
  NotaFiscal& nota = c.Nova(doc);
  nota.Assinar();
  nota.Validar();
  ASSERT_TRUE(nota.GravarXML());
  const std::string chave = nota.NumID();
  EXPECT_EQ(chave[34], '9');  // the emission form in the key

  // The QR code's offline fields: day of issue, total, the digest in hex.
  const std::string qr = nota.NFe().infNFeSupl.qrCode;
  const std::string p = qr.substr(qr.find("?p=") + 3);
  std::vector<std::string> campos;
  for (std::size_t i = 0, j; i <= p.size(); i = j + 1) {
    j = p.find('|', i);
    if (j == std::string::npos) j = p.size();
    campos.push_back(p.substr(i, j - i));
  }
  ASSERT_EQ(campos.size(), 8u) << qr;
  EXPECT_EQ(campos[0], chave);
  EXPECT_EQ(campos[1], "2");
  EXPECT_EQ(campos[2], "2");
  int ano, mes, dia;
  nota.NFe().Ide.dEmi.DecodeDate(ano, mes, dia);
  EXPECT_EQ(campos[3], (dia < 10 ? "0" : "") + std::to_string(dia));
  EXPECT_EQ(campos[4], nota.NFe().Total.ICMSTot.vNF.Format(2));
  std::string hex;
  for (unsigned char ch : nota.NFe().signature.DigestValue) {
    static const char* d = "0123456789abcdef";
    hex += d[ch >> 4];
    hex += d[ch & 15];
  }
  EXPECT_EQ(campos[5], hex);  // UF 35: lower case
  EXPECT_EQ(campos[6], "1");
  EXPECT_EQ(campos[7].size(), 40u);

  // Back in operation: sent as it was signed, and authorized.
  ASSERT_TRUE(status.Executar());
  const std::string assinado = nota.XMLAssinado();
  ASSERT_TRUE(c.NFe.Enviar(std::to_string(nota.NFe().Ide.cNF), false, true, false));
  ASSERT_TRUE(nota.Confirmada());
  const std::string salvo = teste::LerArquivo(nota.NomeArq());
  EXPECT_EQ(Entre(salvo, "<tpEmis>", "</tpEmis>"), "9");
  EXPECT_EQ(Entre(salvo, "<dhCont>", "</dhCont>"), "2024-05-06T10:25:00-03:00");
  EXPECT_EQ(Entre(salvo, "<xJust>", "</xJust>"), "Servico da SEFAZ paralisado momentaneamente");
  EXPECT_NE(salvo.find(qr), std::string::npos);
  EXPECT_EQ(Entre(salvo, "<DigestValue>", "</DigestValue>"), Entre(assinado, "<DigestValue>", "</DigestValue>"));
  ConferirArquivosSalvos(*c.Pasta);
}

// The ways a send fails: each raises, no document is marked authorized, nothing is saved as
// processed, and the request stays on disk.
TEST(Roteiros, FalhasDoEnvio) {
  teste::SimuladorAutoridade sim(ComSchemas());
  std::string autorizadaChave;
  {
    TComponenteCompleto c(sim);
    TNFe doc = fixtures::NFCeExemplo();
    doc.Ide.nNF = 700;
    c.Nova(doc);
    ASSERT_TRUE(c.NFe.Enviar("700", false, true, false));
    autorizadaChave = c.NFe.NotasFiscais()[0].NumID();
  }
  struct Caso {
    const char* nome;
    int nNF;
    int cNF;  // 0: the sample's
    std::string roteiro;
    std::string erro;  // start of the message raised
  };
  const Caso casos[] = {
      {"tempo esgotado", 701, 0, R"({"NFeAutorizacao4": {"delay": 8}})", "O servidor da SEFAZ em https://"},
      {"HTTP 500", 702, 0, R"({"NFeAutorizacao4": {"http_status": 500}})", "Erro Interno: 0"},
      {"digVal errado", 703, 0, R"({"NFeAutorizacao4": {"protNFe": {"digVal": "AAAAAAAAAAAAAAAAAAAAAAAAAAA="}}})",
       "DigestValue do documento "},
      {"539 mesmo número, outra chave", 700, 31415926, "{}",
       "Rejeição: Duplicidade de NF-e com diferença na Chave de Acesso [chNFe:" + autorizadaChave + "]"},
      {"110 denegada", 704, 0, R"({"NFeAutorizacao4": {"protNFe": {"cStat": 110}}})", "Uso Denegado"},
  };
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.nome);
    sim.Roteiro(k.roteiro);
    TComponenteCompleto c(sim);
    // Room for the simulator on a busy machine; the delay above still runs it out.
    c.NFe.Configuracoes().WebServices().SetTimeOut(3000);
    TNFe doc = fixtures::NFCeExemplo();
    doc.Ide.nNF = k.nNF;
    if (k.cNF != 0) doc.Ide.cNF = k.cNF;
    NotaFiscal& nota = c.Nova(doc);
    const std::string lote = std::to_string(k.nNF);
    const std::string msg = MensagemDe([&] { c.NFe.Enviar(lote, false, true, false); });
    EXPECT_FALSE(msg.empty());
    if (!k.erro.empty()) {
      EXPECT_EQ(msg.rfind(c.NFe.MascararSegredos(k.erro), 0), 0u) << msg;
    }
    EXPECT_FALSE(nota.Confirmada());
    EXPECT_EQ(nota.NFe().procNFe.nProt, "");
    EXPECT_EQ(teste::LerArquivo(nota.CalcularNomeArquivoCompleto()).find("<nfeProc"), std::string::npos);
    EXPECT_TRUE(fs::exists(c.Salvos() / (lote + "-env-lot.xml")));
    ConferirArquivosSalvos(*c.Pasta);
  }
}

}  // namespace
}  // namespace zelt
