// tests/fiscal/services/administrar_csc_test.cpp
// CSC administration: the request text, the answer reader, the call with its SOAP header, the
// statuses that mean success, and the rule that a CSC never reaches a saved file or a log line
// in clear; then query, new code and revocation against the simulator.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "apoio_servicos.hpp"
#include "apoio_tabela.hpp"
#include "fiscal/services/adm_csc_nfce.hpp"
#include "fiscal/services/administrar_csc_nfce.hpp"
#include "fiscal/services/nfe_status_servico.hpp"
#include "fiscal/services/web_services.hpp"
#include "platform/core/text.hpp"
#include "support/simulador_autoridade.hpp"

namespace zelt {
namespace {

using teste::EnvelopeDeResposta;
using teste::TComponenteDeTeste;

// Both sample codes hold only letters and digits, so XML escaping leaves them unchanged and a
// plain text search finds them in raw and in escaped envelopes alike. They differ from each other,
// so each can be searched for on its own.
constexpr const char* kCodigo1 = "AB12CD34EF56GH78IJ90KL12MN34OP56QR78";
constexpr const char* kCodigo2 = "ZZ99YY88XX77WW66VV55UU44TT33SS22RR11";

// Builds the authority's answer by joining text. The reason goes in unescaped, so callers must
// pass text without markup characters, and indOp stays 1 whatever operation the test asked for.
std::string RetCsc(int cStat, const std::string& xMotivo, bool comCodigos) {
  std::string r =
      "<retAdmCscNFCe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.00\"><tpAmb>2</tpAmb>"
      "<indOp>1</indOp><cStat>" +
      std::to_string(cStat) + "</cStat><xMotivo>" + xMotivo + "</xMotivo>";
  // The explicit std::string starts the chain because a literal and a const char* cannot be added
  // to each other. The ids are written with six digits, and the reader is expected to give them
  // back as 1 and 2.
  if (comCodigos)
    r += std::string("<dadosCsc><idCsc>000001</idCsc><codigoCsc>") + kCodigo1 +
         "</codigoCsc></dadosCsc><dadosCsc><idCsc>000002</idCsc><codigoCsc>" + kCodigo2 +
         "</codigoCsc></dadosCsc>";
  return r + "</retAdmCscNFCe>";
}

// Compares the whole request text, so element order, namespace and padding are all fixed. The
// query case fills in an id and a code on purpose, to show that neither reaches the request.
TEST(AdmCSCNFCe, Pedido) {
  struct Caso {
    const char* nome;
    TpcnIndOperacao op;
    int id;
    const char* codigo;
    const char* raiz;
    const char* esperado;
  };
  // The id is padded with zeros to at least six digits: 1 becomes 000001, while 1234567 keeps its
  // seven. The blanks around " A1b2 " must survive, since the code is sent exactly as given.
  const Caso casos[] = {
      {"consulta: sem dadosCsc", TpcnIndOperacao::ioConsultaCSC, 1, "ignorado", "12345678",
       "<admCscNFCe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.00\"><tpAmb>2</tpAmb>"
       "<indOp>1</indOp><raizCNPJ>12345678</raizCNPJ></admCscNFCe>"},
      {"novo", TpcnIndOperacao::ioNovoCSC, 0, "", "12345678",
       "<admCscNFCe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.00\"><tpAmb>2</tpAmb>"
       "<indOp>2</indOp><raizCNPJ>12345678</raizCNPJ></admCscNFCe>"},
      {"revogação do id 1", TpcnIndOperacao::ioRevogaCSC, 1, " A1b2 ", "12345678",
       "<admCscNFCe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.00\"><tpAmb>2</tpAmb>"
       "<indOp>3</indOp><raizCNPJ>12345678</raizCNPJ><dadosCsc><idCsc>000001</idCsc>"
       "<codigoCsc> A1b2 </codigoCsc></dadosCsc></admCscNFCe>"},
      {"id longo não é cortado", TpcnIndOperacao::ioRevogaCSC, 1234567, "X", "12345678",
       "<admCscNFCe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.00\"><tpAmb>2</tpAmb>"
       "<indOp>3</indOp><raizCNPJ>12345678</raizCNPJ><dadosCsc><idCsc>1234567</idCsc>"
       "<codigoCsc>X</codigoCsc></dadosCsc></admCscNFCe>"},
      // A value can never add markup to the request.
      {"valores escapados", TpcnIndOperacao::ioRevogaCSC, 2, "a<b>&c", "1234</raizCNPJ><x>",
       "<admCscNFCe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.00\"><tpAmb>2</tpAmb>"
       "<indOp>3</indOp><raizCNPJ>1234&lt;/raizCNPJ&gt;&lt;x&gt;</"
       "raizCNPJ><dadosCsc><idCsc>000002</idCsc>"
       "<codigoCsc>a&lt;b&gt;&amp;c</codigoCsc></dadosCsc></admCscNFCe>"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    // A new object for each case keeps the id and code of one operation from leaking into the
    // next.
    TAdmCSCNFCe adm;
    adm.Versao = "1.00";
    adm.tpAmb = TpcnTipoAmbiente::taHomologacao;
    adm.indOP = c.op;
    adm.idCsc = c.id;
    adm.codigoCsc = c.codigo;
    adm.raizCNPJ = c.raiz;
    EXPECT_EQ(adm.GerarXML(), c.esperado);
  }
  // The name is the clock's date and time as fourteen digits plus a suffix: 2024-05-06 07:08:09
  // gives 20240506070809. The fixed clock is what makes an exact comparison possible.
  EXPECT_EQ(
      TAdmCSCNFCe::ObterNomeArquivo(TRelogioFixo(TDateTime::EncodeDateTime(2024, 5, 6, 7, 8, 9))),
      "20240506070809-ped-csc.xml");
}

TEST(AdmCSCNFCe, Resposta) {
  TRetAdmCSCNFCe ret;
  ret.XmlRetorno = RetCsc(150, "Consulta de CSC realizada com sucesso", true);
  ASSERT_TRUE(ret.LerXml());
  EXPECT_EQ(ret.versao, "1.00");
  EXPECT_EQ(ret.tpAmb, TpcnTipoAmbiente::taHomologacao);
  EXPECT_EQ(ret.indOP, TpcnIndOperacao::ioConsultaCSC);
  EXPECT_EQ(ret.cStat, 150);
  // The count is asserted, not just expected, because the lines below index the list and must not
  // run on a shorter one.
  ASSERT_EQ(ret.dadosCsc.Count(), 2);
  EXPECT_EQ(ret.dadosCsc[0].idCsc, 1);
  EXPECT_EQ(ret.dadosCsc[0].codigoCsc, kCodigo1);
  EXPECT_EQ(ret.dadosCsc[1].idCsc, 2);
  EXPECT_EQ(ret.dadosCsc[1].codigoCsc, kCodigo2);

  // Empty text, text that is not XML and a status that is not a number must each make LerXml
  // return false. An exception would fail the test too.
  for (const char* ruim : {"", "não é XML", "<retAdmCscNFCe><cStat>x</cStat></retAdmCscNFCe>"}) {
    SCOPED_TRACE(ruim);
    TRetAdmCSCNFCe r;
    r.XmlRetorno = ruim;
    EXPECT_FALSE(r.LerXml());
  }
}

TEST(AdmCSCNFCe, Mascara) {
  struct Caso {
    const char* texto;
    const char* esperado;
  };
  // The mask keeps the tags, prefix and attributes and replaces only the content, a CDATA section
  // included. An empty element, a longer name such as codigoCscX and the bare word stay as they
  // are. With the end tag missing, everything after the start tag is masked, so a truncated
  // message shows no code.
  const Caso casos[] = {
      {"<a><codigoCsc>SEGREDO</codigoCsc></a>", "<a><codigoCsc>****</codigoCsc></a>"},
      {"<x:codigoCsc a=\"1\">SEGREDO</x:codigoCsc>", "<x:codigoCsc a=\"1\">****</x:codigoCsc>"},
      {"&lt;codigoCsc&gt;SEGREDO&lt;/codigoCsc&gt;", "&lt;codigoCsc&gt;****&lt;/codigoCsc&gt;"},
      {"<codigoCsc><![CDATA[SEG<RE>DO]]></codigoCsc>", "<codigoCsc>****</codigoCsc>"},
      {"<codigoCsc/><codigoCscX>fica</codigoCscX>", "<codigoCsc/><codigoCscX>fica</codigoCscX>"},
      {"codigoCsc solto no texto", "codigoCsc solto no texto"},
      {"<codigoCsc>SEM FIM", "<codigoCsc>****"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.texto);
    EXPECT_EQ(MascararCodigosCsc(c.texto), c.esperado);
  }
}

// Returns a reference to the service the component owns, not a copy. Tests rely on this when they
// run Executar through one call and read Msg through another.
TAdministrarCSCNFCe& Csc(TComponenteDeTeste& c) { return c.NFe.WebServices().AdministrarCSCNFCe(); }

// Must run before Executar, because the service takes its URL from this table. The tests expect
// the base address followed by the service name.
void Preparar(TComponenteDeTeste& c) {
  c.NFe.Configuracoes().WebServices().SetParamsTexto(
      teste::TabelaDeServicos("https://autoridade.test/ws/"));
}

// The header this service alone still sends in layout 4.00, its namespace and action, and the
// header setting as it was afterwards.
TEST(AdministrarCSCNFCe, CabecalhoServicoEAcao) {
  TComponenteDeTeste c;
  Preparar(c);
  c.Responder(
      EnvelopeDeResposta("CscNFCe", RetCsc(150, "Consulta realizada", true), "admCscNFCeResult"));
  TAdministrarCSCNFCe& csc = Csc(c);
  // Kept before the call so that the comparison afterwards shows that the header needed for this
  // one request did not stay behind in the object's setting.
  const std::string antes = csc.HeaderElement;
  csc.RaizCNPJ = "12345678";
  csc.indOP = TpcnIndOperacao::ioConsultaCSC;
  EXPECT_TRUE(csc.Executar());
  EXPECT_EQ(csc.HeaderElement, antes);
  EXPECT_EQ(csc.Servico, "http://www.portalfiscal.inf.br/nfe/wsdl/CscNFCe");
  EXPECT_EQ(csc.SoapAction, "http://www.portalfiscal.inf.br/nfe/wsdl/CscNFCe/admCscNFCe");
  EXPECT_EQ(csc.URL, "https://autoridade.test/ws/CscNFCe");
  ASSERT_EQ(c.Enviados.size(), 1u);
  // One unbroken string covers the header, the start of the body and the start of the payload, so
  // their order and namespaces are checked together. The sent envelope is printed on failure.
  EXPECT_NE(
      c.Enviados[0].find(
          "<soap12:Header><nfeCabecMsg xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/CscNFCe\">"
          "<cUF>35</cUF><versaoDados>1.00</versaoDados></nfeCabecMsg></soap12:Header><soap12:Body>"
          "<nfeDadosMsg xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/CscNFCe\"><admCscNFCe "),
      std::string::npos)
      << c.Enviados[0];
  EXPECT_EQ(csc.retAdmCSCNFCe().dadosCsc.Count(), 2);
  EXPECT_EQ(c.NFe.Status(), TStatusZeltNFe::stIdle);

  // The status service of the same component still goes without a header.
  c.Responder(EnvelopeDeResposta("NFeStatusServico4", teste::RetStatus(107)));
  EXPECT_TRUE(c.NFe.WebServices().StatusServico().Executar());
  // Enviados accumulates over both calls, so the status request is the second entry; the size is
  // asserted before that entry is read.
  ASSERT_EQ(c.Enviados.size(), 2u);
  EXPECT_EQ(c.Enviados[1].find("soap12:Header"), std::string::npos);
}

TEST(AdministrarCSCNFCe, Situacoes) {
  struct Caso {
    int cStat;
    bool resultado;
  };
  // The values sit on both sides of each limit: 150 to 153 succeed, while 149 and 154, the nearest
  // neighbours, do not.
  const Caso casos[] = {{149, false}, {150, true}, {151, true},
                        {152, true},  {153, true}, {154, false}};
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.cStat);
    TComponenteDeTeste c;
    Preparar(c);
    c.Responder(EnvelopeDeResposta("CscNFCe",
                                   RetCsc(k.cStat, "Motivo " + std::to_string(k.cStat), false),
                                   "admCscNFCeResult"));
    EXPECT_EQ(Csc(c).Executar(), k.resultado);
    // The message comes from the answer's xMotivo whether the call succeeded or was refused.
    EXPECT_EQ(Csc(c).Msg, "Motivo " + std::to_string(k.cStat));
  }
  // An answer that cannot be read: false, nothing to say.
  TComponenteDeTeste c;
  Preparar(c);
  // The result element is there but its content is not XML, which gives a plain false. A missing
  // result element is another case: it ends in an error message, as the next test shows.
  c.Responder(EnvelopeDeResposta("CscNFCe", "sem xml", "admCscNFCeResult"));
  EXPECT_FALSE(Csc(c).Executar());
  EXPECT_EQ(Csc(c).Msg, "");
}

// The codes of a revocation request and of an answer, plain or escaped, never reach a saved
// file or a log line in clear; the answer object keeps them for the caller.
TEST(AdministrarCSCNFCe, CodigosNuncaEmClaro) {
  const std::string resposta = RetCsc(152, "Revogação realizada", true);
  // The ampersand has to be replaced first. Done last, it would escape the text twice, turning the
  // &lt; made from a < into &amp;lt;.
  const std::string escapado = SubstituirTudo(
      SubstituirTudo(SubstituirTudo(resposta, "&", "&amp;"), "<", "&lt;"), ">", "&gt;");
  for (const std::string& corpo : {resposta, escapado}) {
    SCOPED_TRACE(corpo == resposta ? "marcação" : "escapada");
    TComponenteDeTeste c;
    Preparar(c);
    c.NFe.Configuracoes().WebServices().SetSalvar(true);  // the envelopes too
    c.Responder(EnvelopeDeResposta("CscNFCe", corpo, "admCscNFCeResult"));
    TAdministrarCSCNFCe& csc = Csc(c);
    csc.RaizCNPJ = "12345678";
    csc.indOP = TpcnIndOperacao::ioRevogaCSC;
    csc.idCsc = 1;
    csc.codigoCsc = kCodigo1;
    EXPECT_TRUE(csc.Executar());
    // Reading the second code from the answer object shows that masking touches only what is
    // written out, and that an escaped body is still understood.
    EXPECT_EQ(csc.retAdmCSCNFCe().dadosCsc[1].codigoCsc, kCodigo2);

    const auto salvos = c.ArquivosSalvos();
    ASSERT_EQ(salvos.size(), 4u);  // request, answer and their envelopes
    for (const std::string& nome : salvos) {
      SCOPED_TRACE(nome);
      const std::string texto = teste::LerArquivo(c.Salvos() / nome);
      EXPECT_EQ(texto.find(kCodigo1), std::string::npos);
      EXPECT_EQ(texto.find(kCodigo2), std::string::npos);
      // Finding the mask in every file proves that the code's element was there and was hidden;
      // without this, a file that simply lacked the element would pass.
      EXPECT_NE(texto.find("****"), std::string::npos);
      // Mode 0600 lets only the owner read and write the file.
      EXPECT_EQ(TComponenteDeTeste::Modo(c.Salvos() / nome), 0600u);
    }
    for (const std::string& linha : c.Linhas) {
      EXPECT_EQ(linha.find(kCodigo1), std::string::npos) << linha;
      EXPECT_EQ(linha.find(kCodigo2), std::string::npos) << linha;
    }
  }

  // An answer without the result element: its text goes into the message, masked.
  TComponenteDeTeste c;
  Preparar(c);
  c.Responder(EnvelopeDeResposta("CscNFCe", RetCsc(150, "Consulta", true), "outroResult"));
  const std::string msg = teste::MensagemDe([&] { Csc(c).Executar(); });
  // Searching backwards from position 0 can match only at the start, so this checks that the
  // message begins with that text.
  EXPECT_EQ(msg.rfind("Erro ao obter resposta do webservice.\r\n", 0), 0u);
  EXPECT_EQ(msg.find(kCodigo1), std::string::npos) << msg;
  EXPECT_NE(msg.find("<codigoCsc>****</codigoCsc>"), std::string::npos) << msg;
  for (const std::string& linha : c.Linhas)
    EXPECT_EQ(linha.find(kCodigo1), std::string::npos) << linha;
}

// Against the simulator: the header is checked there (239 without it), the codes are the
// authority's.
TEST(AdministrarCSCNFCeHttps, ConsultaNovoERevogacao) {
  // The steps depend on each other: the simulator keeps its list of codes between calls, so each
  // expected count and id follows from the operations before it.
  teste::SimuladorAutoridade sim;
  TComponenteDeTeste c;
  teste::PrepararHttps(c, sim.Url("/ws/"));
  TAdministrarCSCNFCe& csc = Csc(c);
  csc.RaizCNPJ = "12345678";

  csc.indOP = TpcnIndOperacao::ioConsultaCSC;
  ASSERT_TRUE(csc.Executar()) << csc.Msg;
  EXPECT_EQ(csc.retAdmCSCNFCe().cStat, 150);
  ASSERT_EQ(csc.retAdmCSCNFCe().dadosCsc.Count(), 2);
  // Copied as a string because the next Executar fills the same answer object with a new answer.
  // The copy serves later for the revocation and for the search in the saved files.
  const std::string primeiro = csc.retAdmCSCNFCe().dadosCsc[0].codigoCsc;
  EXPECT_EQ(primeiro.size(), 36u);

  csc.indOP = TpcnIndOperacao::ioNovoCSC;
  ASSERT_TRUE(csc.Executar()) << csc.Msg;
  EXPECT_EQ(csc.retAdmCSCNFCe().cStat, 151);
  ASSERT_EQ(csc.retAdmCSCNFCe().dadosCsc.Count(), 1);
  EXPECT_EQ(csc.retAdmCSCNFCe().dadosCsc[0].idCsc, 3);

  csc.indOP = TpcnIndOperacao::ioRevogaCSC;
  csc.idCsc = 1;
  csc.codigoCsc = "CODIGO-ERRADO";
  EXPECT_FALSE(csc.Executar());
  EXPECT_EQ(csc.retAdmCSCNFCe().cStat, 154);
  // Only the code changes; the operation and id 1 stay set from the refused attempt, so the code
  // alone decides between 154 and 152.
  csc.codigoCsc = primeiro;
  ASSERT_TRUE(csc.Executar()) << csc.Msg;
  EXPECT_EQ(csc.retAdmCSCNFCe().cStat, 152);

  csc.indOP = TpcnIndOperacao::ioConsultaCSC;
  ASSERT_TRUE(csc.Executar());
  // Two codes at the start, one added and one revoked leave two, which also shows that the refused
  // revocation removed nothing.
  EXPECT_EQ(csc.retAdmCSCNFCe().dadosCsc.Count(), 2);  // ids 2 and 3

  // Scripts the simulator to answer this service with 149, a refusal that its own list, still
  // holding two codes, would not lead to.
  sim.Roteiro(R"({"CscNFCe": {"cStat": 149}})");
  EXPECT_FALSE(csc.Executar());
  EXPECT_EQ(csc.retAdmCSCNFCe().cStat, 149);
  EXPECT_EQ(csc.Msg, "Rejeição: Não existe CSC ativo para o contribuinte");

  // Checks all requests of the test at once: each operation goes to the same path with the same
  // action, and the action's value is sent inside double quotes.
  for (const auto& r : sim.Requisicoes()) {
    EXPECT_EQ(r.Linha, "POST /ws/CscNFCe HTTP/1.1");
    EXPECT_EQ(r.Cabecalho("SOAPAction"),
              "\"http://www.portalfiscal.inf.br/nfe/wsdl/CscNFCe/admCscNFCe\"");
  }
  for (const std::string& nome : c.ArquivosSalvos())
    EXPECT_EQ(teste::LerArquivo(c.Salvos() / nome).find(primeiro), std::string::npos) << nome;
}

}  // namespace
}  // namespace zelt
