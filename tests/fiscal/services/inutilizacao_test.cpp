// tests/fiscal/services/inutilizacao_test.cpp
// The inutilização: the request's Id and text, what the readers take from requests, answers
// and processed files, the justification rules, and the call itself, first on scripted answers
// (signed with the test certificate, no sockets) and then over HTTPS against the simulator,
// which verifies our signature with xmlsec1 and remembers the ranges it voided. xmllint judges
// the saved request and the processed file by the official schemas, xmlsec1 the signature
// inside the processed file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "apoio_servicos.hpp"
#include "apoio_tabela.hpp"
#include "fiscal/services/inut_nfe.hpp"
#include "fiscal/services/nfe_inutilizacao.hpp"
#include "fiscal/services/web_services.hpp"
#include "platform/core/text.hpp"
#include "platform/xml/xml_document.hpp"
#include "support/ferramentas_externas.hpp"
#include "support/pki_de_teste.hpp"
#include "support/simulador_autoridade.hpp"

namespace zelt {
namespace {

using teste::EnvelopeDeResposta;
using teste::MensagemDe;
using teste::TComponenteDeTeste;

// Has an ampersand, angle brackets and accented letters, so one text tests both the XML escaping
// and UTF-8, and it is long enough for the 15-character minimum.
constexpr const char* kJustificativa = "Falha no sistema & <numeração> pulada";

// xmlsec1's verdict on the inutNFe inside a processed file, with the test CA as the only
// trusted authority: "" when it verifies.
std::string ErrosDaAssinatura(const std::string& procInut) {
  // The request is taken out of ProcInutNFe and verified by itself, as it was when signed.
  // "infInut" names the element whose Id the signature refers to.
  TZeltXmlDocument doc;
  doc.LoadFromXml(procInut);
  return teste::ErrosDoXmlsec1(doc.Root().FindAnyNs("inutNFe").OuterXml(), "infInut",
                               teste::PkiTeste() / "ca.pem");
}

std::string RetInut(int cStat, const std::string& xMotivo, int cUF = 35,
                    const std::string& nProt = "") {
  // An empty nProt leaves out both the Id attribute and the nProt element, as for a refusal;
  // "135240000000123" gives Id="ID135240000000123". The range stays 10 to 12 whatever was asked
  // for. xMotivo goes in unescaped, so callers must pass text that is already valid in XML.
  return "<retInutNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><infInut" +
         (nProt.empty() ? std::string() : " Id=\"ID" + nProt + "\"") +
         "><tpAmb>2</tpAmb><verAplic>SP_NFE_PL009_V4</verAplic><cStat>" + std::to_string(cStat) +
         "</cStat><xMotivo>" + xMotivo + "</xMotivo><cUF>" + std::to_string(cUF) +
         "</cUF><ano>24</ano><CNPJ>12345678000195</CNPJ><mod>65</mod><serie>1</serie>"
         "<nNFIni>10</nNFIni><nNFFin>12</nNFFin><dhRecbto>2024-05-06T10:20:31-03:00</dhRecbto>" +
         (nProt.empty() ? std::string() : "<nProt>" + nProt + "</nProt>") +
         "</infInut></retInutNFe>";
}

// ---- the request ----

TEST(InutNFe, IdETextoDoPedido) {
  // The Id joins state (2 digits), year (2), number (14), model (2), series (3) and the two ends
  // of the range (9 each). For the first case that is 35, 24, 12345678000195, 65, 001, 000000010
  // and 000000012.
  struct Caso {
    const char* nome;
    int cUF, ano;
    const char* numero;
    int modelo, serie, ini, fin;
    const char* id;
    int anoDepois;
    const char* elemento;  // how the emitter's number is written
  };
  // Years above 2000 lose their century, so 2024 becomes 24. The year 2000 is the boundary: the
  // field and the element keep 2000, while the Id has 00. In state 51 a CPF gets its own element
  // and is filled with zeros to 14 digits in the Id.
  const Caso casos[] = {
      {"SP, quatro dígitos", 35, 2024, "12345678000195", 65, 1, 10, 12,
       "ID35241234567800019565001000000010000000012", 24, "<CNPJ>12345678000195</CNPJ>"},
      {"ano de dois dígitos", 35, 24, "12345678000195", 65, 1, 10, 12,
       "ID35241234567800019565001000000010000000012", 24, "<CNPJ>12345678000195</CNPJ>"},
      {"2000 não é reduzido", 35, 2000, "12.345.678/0001-95", 55, 123, 1, 999999999,
       "ID35001234567800019555123000000001999999999", 2000, "<CNPJ>12345678000195</CNPJ>"},
      {"CPF em MT", 51, 2024, "123.456.789-09", 55, 2, 1, 1,
       "ID51240001234567890955002000000001000000001", 24, "<CPF>12345678909</CPF>"},
      {"CPF fora de MT vai como CNPJ", 35, 2024, "12345678909", 55, 2, 1, 1,
       "ID35241234567890955002000000001000000001", 24, "<CNPJ>12345678909</CNPJ>"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    TinutNFe inut;
    inut.tpAmb = TpcnTipoAmbiente::taHomologacao;
    inut.cUF = c.cUF;
    inut.ano = c.ano;
    inut.CNPJ = c.numero;
    inut.modelo = c.modelo;
    inut.serie = c.serie;
    inut.nNFIni = c.ini;
    inut.nNFFin = c.fin;
    inut.xJust = kJustificativa;
    inut.Versao = "4.00";
    // Must run before the checks below: generating the text also fills ID and shortens ano in the
    // object itself.
    const std::string xml = inut.GerarXML();
    EXPECT_EQ(inut.ID, c.id);
    EXPECT_EQ(inut.ano, c.anoDepois);
    EXPECT_NE(xml.find(c.elemento), std::string::npos) << xml;
    EXPECT_NE(xml.find("<ano>" + std::to_string(c.anoDepois) + "</ano>"), std::string::npos) << xml;
  }

  // The whole text once: order, no blanks, the justification escaped.
  TinutNFe inut;
  inut.tpAmb = TpcnTipoAmbiente::taHomologacao;
  inut.cUF = 35;
  inut.ano = 2024;
  inut.CNPJ = "12345678000195";
  inut.modelo = 65;
  inut.serie = 1;
  inut.nNFIni = 10;
  inut.nNFFin = 12;
  inut.xJust = kJustificativa;
  inut.Versao = "4.00";
  EXPECT_EQ(inut.GerarXML(),
            "<inutNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\">"
            "<infInut Id=\"ID35241234567800019565001000000010000000012\"><tpAmb>2</tpAmb>"
            "<xServ>INUTILIZAR</xServ><cUF>35</cUF><ano>24</ano><CNPJ>12345678000195</CNPJ>"
            "<mod>65</mod><serie>1</serie><nNFIni>10</nNFIni><nNFFin>12</nNFFin>"
            "<xJust>Falha no sistema &amp; &lt;numeração&gt; pulada</xJust></infInut></inutNFe>");
  // The file name is the Id without its leading letters "ID", followed by the suffix for a
  // request.
  EXPECT_EQ(inut.ObterNomeArquivo(), "35241234567800019565001000000010000000012-ped-inu.xml");
}

// ---- reading requests, answers and processed files ----

const std::string kInutAssinado =
    "<inutNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><infInut "
    "Id=\"ID35241234567800019565001000000010000000012\"><tpAmb>2</tpAmb><xServ>INUTILIZAR</xServ>"
    "<cUF>35</cUF><ano>24</ano><CNPJ>12345678000195</CNPJ><mod>65</mod><serie>1</serie>"
    "<nNFIni>10</nNFIni><nNFFin>12</nNFFin><xJust>Falha no sistema &amp; numeração pulada</xJust>"
    "</infInut><Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo><Reference "
    "URI=\"#ID35241234567800019565001000000010000000012\"><DigestValue>ZGlnZXN0</DigestValue>"
    "</Reference></SignedInfo><SignatureValue>c2lnbmF0dXJh</SignatureValue><KeyInfo><X509Data>"
    "<X509Certificate>Y2VydA==</X509Certificate></X509Data></KeyInfo></Signature></inutNFe>";

TEST(InutNFe, Leitura) {
  // An answer: its own version and fields.
  TRetInutNFe ret;
  // The protocol argument also puts the Id into the answer, so both can be checked below.
  ret.XmlRetorno = RetInut(102, "Inutilização de número homologado", 35, "135240000000123");
  ASSERT_TRUE(ret.LerXml());
  EXPECT_EQ(ret.versao, "4.00");
  EXPECT_EQ(ret.Id, "ID135240000000123");
  EXPECT_EQ(ret.tpAmb, TpcnTipoAmbiente::taHomologacao);
  EXPECT_EQ(ret.cStat, 102);
  EXPECT_EQ(ret.xMotivo, "Inutilização de número homologado");
  EXPECT_EQ(ret.CNPJ, "12345678000195");
  EXPECT_EQ(ret.Modelo, 65);
  EXPECT_EQ(ret.nNFFin, 12);
  // The answer says 10:20:31-03:00, and the clock time is expected back just as written.
  EXPECT_EQ(ret.dhRecbto.Format("dd/mm/yyyy hh:nn:ss"), "06/05/2024 10:20:31");
  EXPECT_EQ(ret.nProt, "135240000000123");

  // A processed file: the version of ProcInutNFe, the answer's part.
  const std::string proc =
      "<ProcInutNFe versao=\"4.01\" xmlns=\"http://www.portalfiscal.inf.br/nfe\">" + kInutAssinado +
      RetInut(102, "Homologado", 35, "135240000000123") + "</ProcInutNFe>";
  TRetInutNFe doProc;
  doProc.XmlRetorno = proc;
  ASSERT_TRUE(doProc.LerXml());
  // The wrapper says 4.01 while the request and the answer inside it say 4.00, so this tells which
  // version was taken.
  EXPECT_EQ(doProc.versao, "4.01");
  EXPECT_EQ(doProc.cStat, 102);
  EXPECT_EQ(doProc.nProt, "135240000000123");

  TinutNFe inut;
  // One read fills both sides: the request's own fields with its signature, and RetInutNFe from
  // the answer. The original text is kept unchanged in XML.
  ASSERT_TRUE(inut.LerXMLFromString(proc));
  EXPECT_EQ(inut.XML, proc);
  EXPECT_EQ(inut.Versao, "4.01");
  EXPECT_EQ(inut.ID, "ID35241234567800019565001000000010000000012");
  EXPECT_EQ(inut.ano, 24);
  EXPECT_EQ(inut.CNPJ, "12345678000195");
  EXPECT_EQ(inut.xJust, "Falha no sistema & numeração pulada");
  EXPECT_EQ(inut.signature.URI, "#ID35241234567800019565001000000010000000012");
  EXPECT_EQ(inut.signature.SignatureValue, "c2lnbmF0dXJh");
  EXPECT_EQ(inut.RetInutNFe.cStat, 102);
  EXPECT_EQ(inut.RetInutNFe.nProt, "135240000000123");
  EXPECT_EQ(inut.RetInutNFe.xJust, "Falha no sistema & numeração pulada");  // the answer has none

  // A bare request: the version stays, the "answer" is the request's own infInut.
  TinutNFe bare;
  // A marker that no file contains. It must survive the read, although the request has a versao of
  // 4.00.
  bare.Versao = "x";
  ASSERT_TRUE(bare.LerXMLFromString(kInutAssinado));
  EXPECT_EQ(bare.Versao, "x");
  // A request has no cStat, so the field stays 0 and does not look like a status from the
  // authority.
  EXPECT_EQ(bare.RetInutNFe.cStat, 0);
  EXPECT_EQ(bare.RetInutNFe.nNFIni, 10);
  EXPECT_EQ(bare.RetInutNFe.Id, "ID35241234567800019565001000000010000000012");

  // The signed text read back writes the same request.
  bare.Versao = "4.00";
  // Versao had to be set first because it still held the marker, which would otherwise be written
  // into the attribute.
  const std::string regerado = bare.GerarXML();
  EXPECT_NE(regerado.find("<SignatureValue>c2lnbmF0dXJh</SignatureValue>"), std::string::npos)
      << regerado;
  // Compares up to the signature, so the layout of the Signature block is left out; the check
  // above covers its value.
  EXPECT_EQ(regerado.substr(0, regerado.find("<Signature")),
            kInutAssinado.substr(0, kInutAssinado.find("<Signature")));

  // What cannot be read is false, never an exception.
  TRetInutNFe vazio;
  EXPECT_FALSE(vazio.LerXml());
  TRetInutNFe quebrado;
  // The text is well formed, but cStat is not a number, and one bad field is enough to make the
  // whole read fail.
  quebrado.XmlRetorno = "<retInutNFe><infInut><cStat>abc</cStat></infInut></retInutNFe>";
  EXPECT_FALSE(quebrado.LerXml());
  TinutNFe naoXml;
  EXPECT_FALSE(naoXml.LerXMLFromString("isto não é XML"));
}

// ---- the call ----

TNFeInutilizacao& Inutilizacao(TComponenteDeTeste& c) { return c.NFe.WebServices().Inutilizacao(); }

// The default range with this emitter, model and series gives the digits that the tests below
// expect in file names. The justification goes through its setter, which checks it and may throw,
// so the text used here must be a valid one.
void PreencherFaixa(TNFeInutilizacao& inu, int ini = 10, int fin = 12) {
  inu.CNPJ = "12345678000195";
  inu.Modelo = 65;
  inu.Serie = 1;
  inu.Ano = 2024;
  inu.NumeroInicial = ini;
  inu.NumeroFinal = fin;
  inu.SetJustificativa(kJustificativa);
}

// Trimmed, counted in characters (not bytes), reported through the owner's funnel.
TEST(NFeInutilizacao, Justificativa) {
  const std::string vazia =
      "Informar uma Justificativa para Inutilização de numeração da Nota Fiscal Eletronica";
  const std::string curta = "A Justificativa para Inutilização de numeração da Nota Fiscal "
                            "Eletronica deve ter no minimo 15 caracteres";
  struct Caso {
    const char* texto;
    std::string erro;  // empty: accepted
    const char* guardada;
  };
  // The cases sit on both sides of the limit. "Numeração erra" would pass if bytes were counted,
  // as it has 16, and "  Curta demais!! " would pass if the blanks were.
  const Caso casos[] = {
      {"", vazia, ""},
      {"     ", vazia, ""},
      {"  Curta demais!! ", curta, ""},  // 14 characters
      {"Numeração erra", curta, ""},     // 14 characters, 16 bytes
      {"  Quinze letras15  ", "", "Quinze letras15"},
      {"Numeração errad", "", "Numeração errad"},  // 15 characters
  };
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.texto);
    // A new component for each case, so the last log line and the stored text cannot come from an
    // earlier one.
    TComponenteDeTeste c;
    TNFeInutilizacao& inu = Inutilizacao(c);
    if (k.erro.empty()) {
      inu.SetJustificativa(k.texto);
      EXPECT_EQ(inu.Justificativa(), k.guardada);
    } else {
      // The refusal must arrive twice with the same words: as the exception's message and, below,
      // as a log line with "ERRO: " before it.
      EXPECT_EQ(MensagemDe([&] { inu.SetJustificativa(k.texto); }), k.erro);
      // The stored text is not checked after a refusal, so guardada has a meaning only for
      // accepted cases.
      EXPECT_EQ(c.Linhas.back(), "ERRO: " + k.erro);
    }
  }
  // With the log handler marking errors handled the text is kept, as the funnel lets it go on.
  TComponenteDeTeste c;
  // Must be set before the setter runs, since it decides whether the funnel throws. The
  // 14-character text is then stored, trimmed, and the error is still logged.
  c.Tratar = true;
  Inutilizacao(c).SetJustificativa(" Curta demais!! ");
  EXPECT_EQ(Inutilizacao(c).Justificativa(), "Curta demais!!");
  EXPECT_EQ(c.Linhas.back(), "ERRO: " + curta);
}

TEST(NFeInutilizacao, ModeloInvalidoNadaEnvia) {
  TComponenteDeTeste c;
  c.NFe.Configuracoes().WebServices().SetParamsTexto(
      teste::TabelaDeServicos("https://autoridade.test/ws/"));
  // An answer is ready although none should be used, so a request sent by mistake shows up in
  // Enviados rather than failing for want of an answer.
  c.Responder(EnvelopeDeResposta("NFeInutilizacao4", RetInut(102, "Homologado")));
  TNFeInutilizacao& inu = Inutilizacao(c);
  PreencherFaixa(inu);
  // Comes after PreencherFaixa, which sets the model to 65.
  inu.Modelo = 57;
  try {
    inu.Executar();
    ADD_FAILURE() << "sem exceção";
  } catch (const EZeltNFeException& e) {
    EXPECT_STREQ(e.what(), "Modelo Inválido: 57");
  }
  // The model is checked before anything leaves or is written: no request was sent and no file was
  // saved.
  EXPECT_TRUE(c.Enviados.empty());
  EXPECT_TRUE(c.ArquivosSalvos().empty());
}

// On scripted answers: what each status gives, the files, the processed text.
TEST(NFeInutilizacao, RespostasEArquivos) {
  struct Caso {
    const char* nome;
    std::string resposta;
    bool resultado;
    int cStat;
    bool processado;  // the processed text and file exist
  };
  // Success and having a processed text are separate results. 102 gives both and 241 and 256 give
  // neither, while 563 returns false and still produces the processed text and file.
  const Caso casos[] = {
      {"102", RetInut(102, "Inutilização de número homologado", 35, "135240000000123"), true, 102,
       true},
      {"563",
       RetInut(563, "Rejeição: Já existe pedido de Inutilização com a mesma faixa de inutilização"),
       false, 563, true},
      {"241", RetInut(241, "Rejeição: Um número da faixa já foi utilizado"), false, 241, false},
      {"256",
       RetInut(256, "Rejeição: Uma NF-e da faixa já está inutilizada na Base de dados da SEFAZ"),
       false, 256, false},
  };
  // The Id of the default range without "ID"; the names of the request, the answer and the
  // processed file are built from it.
  const std::string digitos = "35241234567800019565001000000010000000012";
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.nome);
    // Starting afresh matters for the refusals: they check that the processed file does not exist,
    // and a file left by the 102 case has the same name.
    TComponenteDeTeste c;
    teste::UsarCertificadoDeTeste(c);
    TConfiguracoesNFe& conf = c.NFe.Configuracoes();
    conf.WebServices().SetParamsTexto(teste::TabelaDeServicos("https://autoridade.test/ws/"));
    conf.Arquivos().SetPathInu((c.Pasta / "inu").string());
    // Adds a folder named after the emitter's CNPJ under the configured path, which is why proc
    // below has one more level than in the HTTPS test.
    conf.Arquivos().SetSepararPorCNPJ(true);
    c.Responder(EnvelopeDeResposta("NFeInutilizacao4", k.resposta));
    TNFeInutilizacao& inu = Inutilizacao(c);
    PreencherFaixa(inu);

    EXPECT_EQ(inu.Executar(), k.resultado);
    EXPECT_EQ(inu.cStat(), k.cStat);
    EXPECT_EQ(inu.Msg, inu.xMotivo());
    EXPECT_EQ(inu.ID, "ID" + digitos);
    EXPECT_EQ(inu.SoapAction,
              "http://www.portalfiscal.inf.br/nfe/wsdl/NFeInutilizacao4/nfeInutilizacaoNF");
    // Stops the case here if nothing was sent, because the next checks read Enviados[0].
    ASSERT_EQ(c.Enviados.size(), 1u);
    EXPECT_NE(c.Enviados[0].find(
                  "<soap12:Body><nfeDadosMsg xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/"
                  "NFeInutilizacao4\"><inutNFe xmlns="),
              std::string::npos);
    EXPECT_EQ(c.Enviados[0].find("soap12:Header"), std::string::npos);
    // The component must be idle again after a refusal as well as after a success.
    EXPECT_EQ(c.NFe.Status(), TStatusZeltNFe::stIdle);

    // The request and the answer, under the range's digits; the request is the signed one.
    const std::filesystem::path pedido = c.Salvos() / (digitos + "-ped-inu.xml");
    ASSERT_TRUE(std::filesystem::exists(pedido));
    EXPECT_TRUE(std::filesystem::exists(c.Salvos() / (digitos + "-inu.xml")));
    EXPECT_EQ(teste::ErrosDoXmllint(teste::LerArquivo(pedido),
                                    teste::Schema("PL_009_V4", "inutNFe_v4.00.xsd")),
              "");

    const std::filesystem::path proc =
        c.Pasta / "inu" / "12345678000195" / (digitos + "-procInutNFe.xml");
    if (!k.processado) {
      // For 241 and 256 there is neither a text in memory nor a file, so the remaining checks do
      // not apply.
      EXPECT_TRUE(inu.XML_ProcInutNFe().empty());
      EXPECT_FALSE(std::filesystem::exists(proc));
      continue;
    }
    EXPECT_EQ(inu.NomeArquivo, proc.string());
    ASSERT_TRUE(std::filesystem::exists(proc));
    // The file may be read and written by its owner and by nobody else.
    EXPECT_EQ(TComponenteDeTeste::Modo(proc), 0600u);
    const std::string texto = teste::LerArquivo(proc);
    EXPECT_EQ(texto, inu.XML_ProcInutNFe());
    // Searching backwards from position 0 can match at the start alone, so this is a prefix test.
    // It fixes the declaration, the order of the wrapper's attributes and the request as the first
    // part.
    EXPECT_EQ(texto.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?><ProcInutNFe versao=\"4.00\" "
                          "xmlns=\"http://www.portalfiscal.inf.br/nfe\"><inutNFe ",
                          0),
              0u);
    EXPECT_EQ(teste::ErrosDoXmllint(texto, teste::Schema("PL_009_V4", "procInutNFe_v4.00.xsd")),
              "");
    // The signature was made before the request was wrapped, so this fails if building the
    // processed text changes the signed content.
    EXPECT_EQ(ErrosDaAssinatura(texto), "");
    // The scripted 563 answer has no protocol, so there is none to compare in that case.
    if (k.cStat == 102) {
      EXPECT_EQ(inu.Protocolo(), "135240000000123");
    }
  }
}

TEST(NFeInutilizacao, Resumo) {
  TComponenteDeTeste c;
  teste::UsarCertificadoDeTeste(c);
  c.NFe.Configuracoes().WebServices().SetParamsTexto(
      teste::TabelaDeServicos("https://autoridade.test/ws/"));
  // A refusal is used here, which shows that the summary is logged for failed calls too.
  c.Responder(EnvelopeDeResposta(
      "NFeInutilizacao4", RetInut(241, "Rejeição: Um número da faixa já foi utilizado", 35)));
  TNFeInutilizacao& inu = Inutilizacao(c);
  PreencherFaixa(inu);
  EXPECT_FALSE(inu.Executar());
  // Compared character by character, including the blank before each line end. The authority code
  // 35 appears as SP and the reception time in day-first form.
  const std::string resumo =
      "Versão Layout: 4.00 \r\nAmbiente: 2 \r\nVersão Aplicativo: SP_NFE_PL009_V4 \r\nStatus "
      "Código: 241 \r\n"
      "Status Descrição: Rejeição: Um número da faixa já foi utilizado \r\nUF: SP \r\n"
      "Recebimento: 06/05/2024 10:20:31 \r\n";
  // Looks through the whole log, as the place of the summary among the other lines is not fixed by
  // this test.
  EXPECT_NE(std::find(c.Linhas.begin(), c.Linhas.end(), resumo), c.Linhas.end());
}

// Over HTTPS: the simulator checks our signature against the test CA and the schema, voids the
// range once, answers 563 for the same range and 256 for one that overlaps it. The 563 leaves
// the processed file of the voided range as it was.
TEST(NFeInutilizacaoHttps, SimuladorLembraAsFaixas) {
  teste::OpcoesSimulador opcoes;
  opcoes.Schemas = "PL_009_V4";
  // Must exist before the component is configured, because its address goes into the settings.
  // Declared first, it is also destroyed last and outlives the component that calls it.
  teste::SimuladorAutoridade sim(opcoes);
  TComponenteDeTeste c;
  teste::PrepararHttps(c, sim.Url("/ws/"));
  c.NFe.Configuracoes().Arquivos().SetPathInu((c.Pasta / "inu").string());
  TNFeInutilizacao& inu = Inutilizacao(c);

  struct Passo {
    const char* nome;
    const char* roteiro;
    int ini, fin;
    bool resultado;
    int cStat;
  };
  // The order matters, as each step relies on what the simulator remembers. 10 to 12 is voided,
  // the same range gets 563, and 12 to 20 shares the number 12 and gets 256. 30 to 31 is free, so
  // its 241 has to be scripted.
  const Passo passos[] = {
      {"homologada", "{}", 10, 12, true, 102},
      {"mesma faixa", "{}", 10, 12, false, 563},
      {"faixa sobreposta", "{}", 12, 20, false, 256},
      {"número já usado", R"({"NFeInutilizacao4": {"cStat": 241}})", 30, 31, false, 241},
  };
  const std::string digitos = "35241234567800019565001000000010000000012";
  // Without the separation by CNPJ the file lies directly in the configured folder.
  const std::filesystem::path proc = c.Pasta / "inu" / (digitos + "-procInutNFe.xml");
  std::string protocolo;
  for (const Passo& p : passos) {
    SCOPED_TRACE(p.nome);
    // Set at each step: "{}" scripts no answer and leaves the simulator to its own rules.
    sim.Roteiro(p.roteiro);
    // The same service object runs all four steps, so results left by one call must not show in
    // the next; the status and message are checked each time.
    PreencherFaixa(inu, p.ini, p.fin);
    EXPECT_EQ(inu.Executar(), p.resultado) << inu.Msg;
    EXPECT_EQ(inu.cStat(), p.cStat);
    EXPECT_EQ(inu.Msg, inu.xMotivo());
    if (p.cStat == 102) {
      EXPECT_EQ(inu.Protocolo().size(), 15u);
      ASSERT_TRUE(std::filesystem::exists(proc));
      EXPECT_EQ(teste::ErrosDoXmllint(teste::LerArquivo(proc),
                                      teste::Schema("PL_009_V4", "procInutNFe_v4.00.xsd")),
                "");
      EXPECT_EQ(ErrosDaAssinatura(teste::LerArquivo(proc)), "");
    }
    // Kept in a local variable because later calls reuse the same object, and the 563 step needs
    // the protocol of the first one.
    if (p.cStat == 102) protocolo = inu.Protocolo();
    if (p.cStat == 563) {
      // The processed text of the refusal is there, but the file stays the proof of the range
      // voided before, with its protocol.
      EXPECT_NE(inu.XML_ProcInutNFe().find("<cStat>563</cStat>"), std::string::npos);
      // The file name depends on the range alone, so a processed file written for the 563 would
      // replace the one from step one.
      const std::string texto = teste::LerArquivo(proc);
      EXPECT_NE(texto.find("<cStat>102</cStat>"), std::string::npos) << texto;
      EXPECT_NE(texto.find("<nProt>" + protocolo + "</nProt>"), std::string::npos) << texto;
    }
  }
  const auto reqs = sim.Requisicoes();
  // Four steps must make exactly four requests, so a repeated or skipped call is caught here.
  ASSERT_EQ(reqs.size(), std::size(passos));
  for (const auto& r : reqs) {
    EXPECT_EQ(r.Linha, "POST /ws/NFeInutilizacao4 HTTP/1.1");
    // The quotes are part of the header's value as sent, not just of this literal.
    EXPECT_EQ(r.Cabecalho("SOAPAction"),
              "\"http://www.portalfiscal.inf.br/nfe/wsdl/NFeInutilizacao4/nfeInutilizacaoNF\"");
    // The name comes from the client certificate the simulator saw, which shows that the test
    // certificate was presented on each connection.
    EXPECT_EQ(r.CampoResumo("cliente_cn"), "EMPRESA TESTE LTDA:12345678000195");
  }
}

}  // namespace
}  // namespace zelt
