// tests/fiscal/services/autorizacao_https_test.cpp
// The lote road over HTTPS against the authority simulator (tools/authority-sim), which
// checks each NFe it receives with xmlsec1 and the official schema, the CNPJ root against the
// client certificate, and remembers the keys it authorized:
//   - an NFC-e sent through the component's Enviar comes back authorized, its saved nfeProc
//     valid for procNFe_v4.00.xsd, its NFe still verified by xmlsec1, digVal its DigestValue;
//   - sent again, or another key with its number: duplicity, and nothing marked authorized;
//   - the scripted answers of the authority, each with the result and message of the call;
//   - an NF-e lote by receipt, plain and zipped, polled until processed;
//   - nothing lost: a lote that fails after sending leaves its request files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "apoio_lote.hpp"
#include "fiscal/security/dfe_excecoes.hpp"
#include "fiscal/services/nfe_consulta.hpp"
#include "fiscal/services/nfe_recepcao.hpp"
#include "fiscal/services/nfe_status_servico.hpp"
#include "fiscal/services/nfe_ret_recepcao.hpp"
#include "fiscal/services/web_services.hpp"
#include "platform/core/text.hpp"
#include "support/ferramentas_externas.hpp"
#include "support/pki_de_teste.hpp"
#include "support/simulador_autoridade.hpp"

namespace zelt {
namespace {

namespace fs = std::filesystem;
using teste::MensagemDe;
using teste::TLoteDeTeste;

teste::OpcoesSimulador ComSchemas() {
  teste::OpcoesSimulador o;
  o.Schemas = "PL_009_V4";  // the simulator judges our lote and its own answers with it
  return o;
}

// The component pointed at the simulator, with the authorities' CA and a short time-out.
void Preparar(TLoteDeTeste& c, const teste::SimuladorAutoridade& sim) {
  teste::SemProxyNoAmbiente();
  c.NFe.Configuracoes().WebServices().SetCaminhoCA((teste::PkiTeste() / "ca.pem").string());
  c.NFe.Configuracoes().WebServices().SetTimeOut(5000);
  c.Tabela(sim.Url("/ws/"));
}

// xmlsec1's verdict on the signature of infNFe in a text, signed under the test CA; "" when it
// verifies.
std::string ErroDoXmlsec1(const std::string& xml) {
  return teste::ErrosDoXmlsec1(xml, "infNFe", teste::PkiTeste() / "ca.pem");
}

// A document kept on file since it was signed goes out as the file holds it, not generated or
// signed again; a document without a signature is refused before anything is sent.
TEST(AutorizacaoHttps, AssinadaEnviadaComoEstaNoArquivo) {
  teste::SimuladorAutoridade sim(ComSchemas());
  TLoteDeTeste c;
  Preparar(c, sim);
  TNotasFiscais& notas = c.NFe.NotasFiscais();
  c.Nova();
  notas.Assinar();
  const std::string assinada = notas[0].XMLOriginal();
  const std::string nfe(TrechoEntre(assinada, "<NFe", "</NFe>"));
  ASSERT_FALSE(nfe.empty());

  notas.Clear();
  ASSERT_TRUE(notas.LoadFromString(assinada, false));
  // A changed model would give another document if it were generated again.
  notas[0].NFe().Ide.natOp = "OUTRA NATUREZA";
  ASSERT_TRUE(c.NFe.EnviarAssinadas(std::to_string(notas[0].NFe().Ide.cNF), true, false));
  EXPECT_TRUE(notas[0].Confirmada());
  const auto reqs = sim.Requisicoes();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(TrechoEntre(reqs[0].Corpo, "<NFe", "</NFe>"), nfe);

  notas.Clear();
  c.Nova();
  notas[0].GerarXML();
  EXPECT_EQ(MensagemDe([&] { c.NFe.EnviarAssinadas("2", true, false); }),
            "NFe não assinada: " + notas[0].NumID());
  EXPECT_EQ(sim.Requisicoes().size(), 1u);
}

TEST(AutorizacaoHttps, NFCeAutorizadaSalvaComoProcessada) {
  teste::SimuladorAutoridade sim(ComSchemas());
  TLoteDeTeste c;
  Preparar(c, sim);
  NotaFiscal& nota = c.Nova();
  const std::string lote = std::to_string(nota.NFe().Ide.cNF);

  ASSERT_TRUE(c.NFe.Enviar(lote, false, true, false));

  ASSERT_TRUE(nota.Confirmada());
  const TProcNFe& p = nota.NFe().procNFe;
  EXPECT_EQ(p.cStat, 100);
  EXPECT_EQ(p.xMotivo, "Autorizado o uso da NF-e");
  EXPECT_EQ(p.nProt.size(), 15u);
  EXPECT_TRUE(SaoSomenteNumeros(p.nProt));
  EXPECT_EQ(p.digVal, nota.NFe().signature.DigestValue);
  EXPECT_EQ(c.NFe.WebServices().Enviar().Protocolo(), p.nProt);

  // The processed document, as saved: valid, its signature intact, the digest its own.
  ASSERT_FALSE(nota.NomeArq().empty());
  const std::string salvo = teste::LerArquivo(nota.NomeArq());
  EXPECT_EQ(fs::path(nota.NomeArq()).filename(), nota.NumID() + "-nfe.xml");
  EXPECT_EQ(salvo, nota.XMLOriginal());
  EXPECT_EQ(teste::ErrosDoXmllint(salvo, teste::Schema("PL_009_V4", "procNFe_v4.00.xsd")), "");
  EXPECT_EQ(ErroDoXmlsec1(salvo), "");
  EXPECT_EQ(TrechoEntre(salvo, "<digVal>", "</digVal>"),
            TrechoEntre(salvo, "<DigestValue>", "</DigestValue>"));
  EXPECT_EQ(TrechoEntre(salvo, "<nProt>", "</nProt>"), p.nProt);

  // The request and the answer, named by the lote.
  EXPECT_TRUE(fs::exists(c.Salvos() / (lote + "-env-lot.xml")));
  EXPECT_TRUE(fs::exists(c.Salvos() / (lote + "-pro-lot.xml")));
  // One request: a synchronous lote is not polled.
  const auto reqs = sim.Requisicoes();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].Caminho(), "/ws/NFeAutorizacao4");
  EXPECT_EQ(reqs[0].CampoResumo("cliente_cn"), "EMPRESA TESTE LTDA:12345678000195");
}

// Sent again, the same key meets duplicity (204); another key with the same number meets 539.
// Neither document is marked authorized, and nothing is saved as processed.
TEST(AutorizacaoHttps, DuplicidadeNaoAutoriza) {
  teste::SimuladorAutoridade sim(ComSchemas());
  std::string nProt, chave;
  {
    TLoteDeTeste primeira;
    Preparar(primeira, sim);
    NotaFiscal& nota = primeira.Nova();
    ASSERT_TRUE(primeira.NFe.Enviar("1", false, true, false));
    nProt = nota.NFe().procNFe.nProt;
    chave = nota.NumID();
  }
  struct Caso {
    const char* nome;
    int cNF;
    int cStat;
    std::string inicio;
  };
  const Caso casos[] = {
      {"mesma chave", fixtures::NFCeExemplo().Ide.cNF, 204, "Rejeição: Duplicidade de NF-e [nProt:" + nProt + "]"},
      {"mesmo número, outra chave", 31415926, 539,
       "Rejeição: Duplicidade de NF-e com diferença na Chave de Acesso [chNFe:" + chave + "]"},
  };
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.nome);
    TLoteDeTeste c;
    Preparar(c, sim);
    TNFe doc = fixtures::NFCeExemplo();
    doc.Ide.cNF = k.cNF;
    NotaFiscal& nota = c.Nova(doc);
    const std::string msg = MensagemDe([&] { c.NFe.Enviar("2", false, true, false); });
    // (Texts raised through the funnel have the settings' secrets masked, the test PFX
    // password "1234" among them.)
    EXPECT_EQ(msg.rfind(c.NFe.MascararSegredos(k.inicio), 0), 0u) << msg;
    EXPECT_EQ(c.NFe.WebServices().Enviar().cStat(), k.cStat);
    EXPECT_FALSE(nota.Confirmada());
    EXPECT_EQ(nota.NFe().procNFe.nProt, "");
    // The signed document was saved when signed; it never became a processed one.
    EXPECT_EQ(teste::LerArquivo(nota.CalcularNomeArquivoCompleto()).find("<nfeProc"), std::string::npos);
  }
}

// What the authority may answer instead, as the simulator is told to, and what the call makes
// of it. Every refusal raises the service's message; the document is never marked authorized
// unless its own protocol says so, and the request files stay on disk whatever happened after
// the send.
TEST(AutorizacaoHttps, RespostasRoteirizadas) {
  teste::SimuladorAutoridade sim(ComSchemas());
  const std::string outraChave = teste::ChaveDoDocumento(
      [] { TNFe n = fixtures::NFCeExemplo(); n.Ide.nNF = 999; return n; }(), 1);
  struct Caso {
    const char* nome;
    std::string roteiro;    // the NFeAutorizacao4 item
    bool adulterar;         // the signed text changed after signing
    std::string erro;       // "": authorized; else the start of the message raised
    int cStat;
    bool respostaSalva;     // the answer file of the lote
  };
  const Caso casos[] = {
      {"autorizada", "{}", false, "", 100, true},
      {"resultado escapado", R"({"escape": true})", false, "", 100, true},
      {"110 denegada", R"({"protNFe": {"cStat": 110}})", false, "Uso Denegado", 110, true},
      {"225 lote fora do schema", R"({"cStat": 225})", false, "Rejeição: Falha no Schema XML da NFe", 225, true},
      {"297 roteirizada", R"({"protNFe": {"cStat": 297}})", false, "Rejeição: Assinatura difere do calculado", 297,
       true},
      {"297 documento adulterado", "{}", true, "Rejeição: Assinatura difere do calculado", 297, true},
      {"protocolo de outra chave", R"({"protNFe": {"chNFe": ")" + outraChave + R"("}})", false,
       "Protocolo sem NF-e correspondente no lote: " + outraChave, 100, true},
      {"digVal errado", R"({"protNFe": {"digVal": "AAAAAAAAAAAAAAAAAAAAAAAAAAA="}})", false,
       "DigestValue do documento ", 100, true},
      {"103 com recibo: consultado e autorizado", R"({"cStat": 103})", false, "", 103, true},
      {"HTTP 500 depois do envio", R"({"http_status": 500})", false, "Erro Interno: 0", 0, false},
  };
  int lote = 100;
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.nome);
    TLoteDeTeste c;
    Preparar(c, sim);
    TNFe doc = fixtures::NFCeExemplo();
    doc.Ide.nNF = ++lote;  // a number of its own: no duplicity between the rows
    NotaFiscal& nota = c.Nova(doc);
    c.NFe.NotasFiscais().Assinar();
    if (k.adulterar)
      nota.SetXMLAssinado(SubstituirTudo(nota.XMLAssinado(), "MERCADINHO BOA VISTA LTDA",
                                         "MERCADINHO BOA VISTA S.A."));
    const std::string original = nota.XMLOriginal();
    sim.Roteiro(R"({"NFeAutorizacao4": )" + k.roteiro + "}");

    TWebServices& ws = c.NFe.WebServices();
    const std::string nomeLote = std::to_string(lote);
    if (k.erro.empty()) {
      ASSERT_TRUE(ws.Envia(nomeLote, true, false));
      EXPECT_TRUE(nota.Confirmada());
      EXPECT_EQ(teste::ErrosDoXmllint(nota.XMLOriginal(), teste::Schema("PL_009_V4", "procNFe_v4.00.xsd")), "");
    } else {
      const std::string msg = MensagemDe([&] { ws.Envia(nomeLote, true, false); });
      EXPECT_EQ(msg.rfind(c.NFe.MascararSegredos(k.erro), 0), 0u) << msg;
      EXPECT_FALSE(nota.Confirmada());
      EXPECT_EQ(nota.NFe().procNFe.nProt, "");
      EXPECT_EQ(nota.XMLOriginal(), original);  // still the signed document
    }
    EXPECT_EQ(ws.Enviar().cStat(), k.cStat);
    // Nothing lost: the request as sent, whatever came back.
    EXPECT_TRUE(fs::exists(c.Salvos() / (nomeLote + "-env-lot.xml")));
    EXPECT_TRUE(fs::exists(c.Salvos() / (nomeLote + "-env-lot-soap.xml")));
    const std::string resposta = ws.Enviar().Recibo().empty() ? nomeLote + "-pro-lot.xml"
                                                              : ws.Enviar().Recibo() + "-pro-rec.xml";
    EXPECT_EQ(fs::exists(c.Salvos() / resposta), k.respostaSalva) << resposta;
  }
  // One request per row, and the receipt query of the lote kept for later.
  EXPECT_EQ(sim.Requisicoes().size(), std::size(casos) + 1);
}

// A synchronous NFC-e the authority answers 103 (received, processed later) is polled by its
// receipt until authorized: the document gets its protocol and its nfeProc, and every answer
// keeps its own file (the 103 under the receipt, each poll's pair numbered after it).
TEST(AutorizacaoHttps, SincronaRespondida103ConsultadaAteAutorizar) {
  teste::SimuladorAutoridade sim(ComSchemas());
  TLoteDeTeste c;
  Preparar(c, sim);
  NotaFiscal& nota = c.Nova();
  sim.Roteiro(R"({"NFeAutorizacao4": [{"cStat": 103}], "NFeRetAutorizacao4": [{"cStat": 105}]})");

  ASSERT_TRUE(c.NFe.Enviar("31", false, true, false));

  EXPECT_TRUE(nota.Confirmada());
  EXPECT_EQ(nota.NFe().procNFe.cStat, 100);
  EXPECT_EQ(nota.NFe().procNFe.nProt.size(), 15u);
  EXPECT_EQ(c.Espera.Pausas.size(), 1u);
  EXPECT_EQ(teste::LerArquivo(nota.NomeArq()), nota.XMLOriginal());
  EXPECT_EQ(fs::path(nota.NomeArq()).filename().string(), nota.NumID() + "-nfe.xml");
  EXPECT_EQ(teste::ErrosDoXmllint(nota.XMLOriginal(), teste::Schema("PL_009_V4", "procNFe_v4.00.xsd")), "");
  EXPECT_EQ(ErroDoXmlsec1(nota.XMLOriginal()), "");

  const std::string recibo = c.NFe.WebServices().Enviar().Recibo();
  ASSERT_EQ(recibo.size(), 15u);
  EXPECT_EQ(c.NFe.WebServices().Enviar().cStat(), 103);
  EXPECT_EQ(c.NFe.WebServices().Retorno().Protocolo(), nota.NFe().procNFe.nProt);
  const auto cStatDoArquivo = [&](const std::string& nome) {
    return std::string(TrechoEntre(teste::LerArquivo(c.Salvos() / nome), "<cStat>", "</cStat>"));
  };
  EXPECT_EQ(cStatDoArquivo(recibo + "-pro-rec.xml"), "103");
  EXPECT_EQ(cStatDoArquivo(recibo + "-2-pro-rec.xml"), "105");
  EXPECT_EQ(cStatDoArquivo(recibo + "-3-pro-rec.xml"), "104");
  for (const std::string& pedido : {recibo + "-2-ped-rec.xml", recibo + "-3-ped-rec.xml"})
    EXPECT_EQ(teste::ErrosDoXmllint(teste::LerArquivo(c.Salvos() / pedido),
                                    teste::Schema("PL_009_V4", "consReciNFe_v4.00.xsd")), "") << pedido;
  EXPECT_TRUE(fs::exists(c.Salvos() / "31-env-lot.xml"));

  const auto reqs = sim.Requisicoes();
  ASSERT_EQ(reqs.size(), 3u);
  EXPECT_EQ(reqs[0].Caminho(), "/ws/NFeAutorizacao4");
  EXPECT_NE(reqs[0].Corpo.find("<indSinc>1</indSinc>"), std::string::npos);
  for (std::size_t i = 1; i < reqs.size(); ++i) EXPECT_EQ(reqs[i].Caminho(), "/ws/NFeRetAutorizacao4");
}

// An NF-e lote by receipt, plain and zipped: 103 with the receipt, two polls answered 105
// after the pause the settings give, then 104 with the protocol, merged and saved.
TEST(AutorizacaoHttps, NFePorReciboConsultadaAteProcessar) {
  for (const bool zipado : {false, true}) {
    SCOPED_TRACE(zipado ? "zipado" : "texto");
    teste::SimuladorAutoridade sim(ComSchemas());
    TLoteDeTeste c;
    Preparar(c, sim);
    c.NFe.Configuracoes().WebServices().SetIntervaloTentativas(2500);
    NotaFiscal& nota = c.NovaNFe();
    sim.Roteiro(R"({"NFeRetAutorizacao4": [{"cStat": 105, "times": 2}]})");

    ASSERT_TRUE(c.NFe.Enviar("77", false, false, zipado));

    EXPECT_TRUE(nota.Confirmada());
    EXPECT_EQ(c.Espera.Pausas, (std::vector<std::uint32_t>{2500, 2500}));
    const TNFeRetRecepcao& ret = c.NFe.WebServices().Retorno();
    EXPECT_EQ(ret.cStat(), 100);
    EXPECT_EQ(ret.Protocolo(), nota.NFe().procNFe.nProt);
    EXPECT_EQ(ret.ChaveNFe(), nota.NumID());
    EXPECT_EQ(teste::ErrosDoXmllint(teste::LerArquivo(nota.NomeArq()),
                                    teste::Schema("PL_009_V4", "procNFe_v4.00.xsd")), "");
    EXPECT_EQ(ErroDoXmlsec1(nota.XMLOriginal()), "");

    const std::string recibo = c.NFe.WebServices().Enviar().Recibo();
    ASSERT_EQ(recibo.size(), 15u);
    for (const char* arquivo : {"77-env-lot.xml", "77-rec.xml"})
      EXPECT_TRUE(fs::exists(c.Salvos() / arquivo)) << arquivo;
    for (const char* nome : {"-ped-rec.xml", "-pro-rec.xml"})
      EXPECT_TRUE(fs::exists(c.Salvos() / (recibo + nome))) << nome;
    EXPECT_EQ(teste::ErrosDoXmllint(teste::LerArquivo(c.Salvos() / (recibo + "-ped-rec.xml")),
                                    teste::Schema("PL_009_V4", "consReciNFe_v4.00.xsd")), "");

    const auto reqs = sim.Requisicoes();
    ASSERT_EQ(reqs.size(), 4u);
    EXPECT_EQ(reqs[0].Caminho(), "/ws/NFeAutorizacao4");
    EXPECT_EQ(reqs[0].Corpo.find("<nfeDadosMsgZip") != std::string::npos, zipado);
    EXPECT_EQ(reqs[0].Cabecalho("SOAPAction"),
              std::string("\"http://www.portalfiscal.inf.br/nfe/wsdl/NFeAutorizacao4/nfeAutorizacaoLote") +
                  (zipado ? "ZIP" : "") + "\"");
    for (std::size_t i = 1; i < reqs.size(); ++i) EXPECT_EQ(reqs[i].Caminho(), "/ws/NFeRetAutorizacao4");
  }
}

// An answer that names another state (cUF) than the one the request went to answers nothing of
// ours: whatever it says (in operation, authorized, the key's protocol), the call fails before
// any of it is taken. The same services answered by the state itself are taken as before.
TEST(AutorizacaoHttps, RespostaDeOutraUFNaoServe) {
  teste::SimuladorAutoridade sim(ComSchemas());
  TLoteDeTeste c;
  Preparar(c, sim);
  std::string tabela = teste::TabelaDoLote(sim.Url("/ws/"));
  const std::string secao = "[NFCe_SP_H]\r\n";
  tabela.insert(tabela.find(secao) + secao.size(),
                "NfeConsultaProtocolo_4.00=" + sim.Url("/ws/NFeConsultaProtocolo4") + "\r\n");
  c.NFe.Configuracoes().WebServices().SetParamsTexto(tabela);
  const std::string erro =
      "Resposta do webservice inválida: a resposta é da UF 41 (PR), e o pedido foi para a UF 35 (SP)";
  TWebServices& ws = c.NFe.WebServices();

  sim.Roteiro(R"({"NFeStatusServico4": {"cUF": 41}})");
  EXPECT_NE(MensagemDe([&] { ws.StatusServico().Executar(); }).find(erro), std::string::npos);
  EXPECT_EQ(ws.StatusServico().cStat(), 0);

  // Authorized by the authority, said by another state: not authorized here.
  NotaFiscal& nota = c.Nova();
  sim.Roteiro(R"({"NFeAutorizacao4": {"cUF": 41}})");
  EXPECT_NE(MensagemDe([&] { c.NFe.Enviar("1", false, true, false); }).find(erro), std::string::npos);
  EXPECT_FALSE(nota.Confirmada());
  EXPECT_EQ(nota.NFe().procNFe.nProt, "");
  EXPECT_EQ(ws.Enviar().cStat(), 0);

  // Its consultation: another state's "100" is no protocol; the state's own is.
  TNFeConsulta& consulta = ws.Consulta();
  consulta.SetNFeChave(nota.NumID());
  sim.Roteiro(R"({"NFeConsultaProtocolo4": {"cUF": 41}})");
  EXPECT_NE(MensagemDe([&] { consulta.Executar(); }).find(erro), std::string::npos);
  EXPECT_EQ(consulta.cStat(), 0);
  EXPECT_EQ(consulta.Protocolo(), "");
  sim.Roteiro("{}");
  EXPECT_TRUE(consulta.Executar());
  EXPECT_EQ(consulta.cStat(), 100);

  // The receipt's answer, when the lote went by receipt.
  c.NFe.NotasFiscais().Clear();
  TNFe outro = fixtures::NFCeExemplo();
  outro.Ide.nNF = 2;
  NotaFiscal& segunda = c.Nova(outro);
  sim.Roteiro(R"({"NFeAutorizacao4": [{"cStat": 103}], "NFeRetAutorizacao4": [{"cUF": 41}]})");
  EXPECT_NE(MensagemDe([&] { c.NFe.Enviar("2", false, true, false); }).find(erro), std::string::npos);
  EXPECT_FALSE(segunda.Confirmada());
  EXPECT_EQ(segunda.NFe().procNFe.nProt, "");
}

}  // namespace
}  // namespace zelt
