// tests/fiscal/security/dfe_xmlsign_libxml2_test.cpp
// The libxml2 signer judged by outside tools: every signature it makes must pass
// `xmlsec1 --verify`, every signature that `xmlsec1 --sign` makes with the same key must pass
// its check, its schema verdicts must be xmllint's, and a one-byte change in any signed place
// must fail the check. Certificates come from the test PKI (A1 PFX and the softhsm2 token).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <thread>

#include "apoio_teste.hpp"
#include "documentos_assinatura.hpp"
#include "fiscal/model/dfe_util.hpp"
#include "fiscal/security/dfe_xmlsign_libxml2.hpp"
#include "pki_teste.hpp"
#include "platform/core/arquivos.hpp"
#include "platform/core/hash.hpp"
#include "platform/core/text.hpp"
#include "platform/xml/xml_document.hpp"
#include "support/ferramentas_externas.hpp"
#include "support/trechos.hpp"

namespace zelt {
namespace {

namespace fs = std::filesystem;
using teste::ErrosDoXmllint;
using teste::ErrosDoXmlsec1;
using teste::kNsNFe;
using teste::MensagemDe;
using teste::Ocorrencias;
using teste::PastaTemporaria;
using teste::Pki;

const fs::path kSchemas = fs::path(ZELT_SOURCE_DIR) / "schemas" / "PL_009_V4";
const std::string kXsdNFe = (kSchemas / "nfe_v4.00.xsd").string();
const std::string kXsdEvento = (kSchemas / "eventoCancNFe_v1.00.xsd").string();

std::string IdAttr(const std::string& elementoId) {
  return elementoId.empty() ? std::string() : " --id-attr:Id " + std::string(kNsNFe) + ":" + elementoId;
}

// The text signed by `xmlsec1 --sign` with the A1 key: an empty template (ours) goes in as the
// last child of the root and xmlsec1 fills it.
// editar, when given, changes the template first (other algorithms, other transforms).
std::string Xmlsec1Assina(const std::string& xml, const std::string& uri, const std::string& elementoId,
                          TSSLDgst digest,
                          const std::function<std::string(std::string)>& editar = {}) {
  const std::size_t fim = xml.rfind("</");
  std::string assinatura = ModeloDeAssinaturaXml(uri, true, {}, digest);
  if (editar) assinatura = editar(std::move(assinatura));
  std::string modelo = xml.substr(0, fim) + assinatura + xml.substr(fim);
  PastaTemporaria pasta;
  GravarArquivo(pasta / "modelo.xml", modelo);
  const teste::TSaidaComando r =
      teste::ExecutarComando("xmlsec1 --sign --privkey-pem '" + Pki() / "a1.key" + "','" +
                             Pki() / "a1.pem" + "'" + IdAttr(elementoId) + " --output '" +
                             (pasta / "assinado.xml") + "' '" + (pasta / "modelo.xml") + "' 2>&1");
  EXPECT_EQ(r.codigo, 0) << r.texto;
  return r.codigo == 0 ? LerArquivo(pasta / "assinado.xml") : std::string();
}

// The element of the signed text that holds the signature, found by local name (the root when
// empty), and its last child element.
std::string UltimoFilhoDe(const std::string& xml, const std::string& elemento) {
  TZeltXmlDocument doc;
  doc.LoadFromXml(xml);
  TZeltXmlNode pai = doc.Root();
  if (!elemento.empty() && pai.LocalName() != elemento) pai = pai.FindAnyNs(elemento);
  TZeltXmlNode ultimo;
  for (TZeltXmlNode n = pai.FirstChild(); n; n = n.NextSibling()) ultimo = n;
  return ultimo.Name() + " " + ultimo.NamespaceURI();
}

void UsarA1(TDFeSSL& ssl, const std::string& pfx = "a1.pfx") {
  ssl.SetSSLCryptLib(TSSLCryptLib::cryOpenSSL);
  ssl.SetArquivoPFX(Pki() / pfx);
  ssl.SetSenha(Pki().Senha);
  ssl.SetSSLXmlSignLib(TSSLXmlSignLib::xsLibXml2);
}

struct TDocumento {
  const char* Nome;
  std::function<std::string()> Xml;
  const char* DocElement;
  const char* InfElement;
  const char* Schema;  // official schema that judges the signed text (empty: none)
};

const std::vector<TDocumento>& Documentos() {
  static const std::vector<TDocumento> docs = {
      {"NFC-e do escritor", teste::NFCeParaAssinar, "NFe", "infNFe", "nfe_v4.00.xsd"},
      {"NF-e do escritor", [] { return teste::NFeParaAssinar(); }, "NFe", "infNFe", "nfe_v4.00.xsd"},
      // Already carries a (placeholder) signature, which signing replaces.
      {"NFC-e escrita à mão",
       [] { return LerArquivo(fs::path(ZELT_SOURCE_DIR) / "tests/fixtures/mensagens/nfce_assinada.xml"); },
       "NFe", "infNFe", "nfe_v4.00.xsd"},
      {"evento de cancelamento", teste::EventoParaAssinar, "evento", "infEvento", "eventoCancNFe_v1.00.xsd"},
      {"mensagem inteira", teste::MensagemParaAssinar, "", "", ""},
  };
  return docs;
}

class AssinaturaXml : public ::testing::Test {
 protected:
  void SetUp() override { UsarA1(FSSL); }
  TDFeSSL FSSL;
};

TEST_F(AssinaturaXml, FachadaUsaOAssinadorLibXml2) {
  EXPECT_EQ(FSSL.SSLXmlSignClass().NomeClasse(), "TDFeSSLXmlSignLibXml2");
}

// The signature of each kind of document, with each digest, is what xmlsec1 and the official
// schemas accept: one enveloped signature, last child of docElement, the methods of the digest,
// the reference on the signed element's Id (or "" for a whole message).
TEST_F(AssinaturaXml, DocumentosAssinadosPassamNoXmlsec1ENoSchema) {
  struct TDigest { TSSLDgst Digest; const char* Metodo; const char* Resumo; };
  const TDigest digests[] = {
      {TSSLDgst::dgstSHA1, "xmldsig#rsa-sha1\"", "xmldsig#sha1\""},
      {TSSLDgst::dgstSHA256, "xmldsig-more#rsa-sha256\"", "xmlenc#sha256\""},
      {TSSLDgst::dgstSHA512, "xmldsig-more#rsa-sha512\"", "xmlenc#sha512\""},
  };
  for (const TDocumento& d : Documentos()) {
    const std::string xml = d.Xml();
    const std::string id = IdDoElementoAssinado(xml, d.DocElement);
    for (const TDigest& g : digests) {
      SCOPED_TRACE(std::string(d.Nome) + " / " + g.Resumo);
      FSSL.SetSSLDgst(g.Digest);
      const std::string assinado = FSSL.Assinar(xml, d.DocElement, d.InfElement);

      EXPECT_EQ(ErrosDoXmlsec1(assinado, d.InfElement), "") << assinado;
      EXPECT_EQ(Ocorrencias(assinado, "</Signature>"), 1u);
      EXPECT_EQ(UltimoFilhoDe(assinado, d.DocElement), "Signature http://www.w3.org/2000/09/xmldsig#");
      EXPECT_NE(assinado.find(g.Metodo), std::string::npos);
      EXPECT_NE(assinado.find(g.Resumo), std::string::npos);
      EXPECT_NE(assinado.find("<Reference URI=\"" + (id.empty() ? "" : "#" + id) + "\">"), std::string::npos);
      EXPECT_EQ(assinado.find_first_of("\r\n"), std::string::npos);
      EXPECT_EQ(assinado.find("/>"), std::string::npos);  // no short empty-element tags

      std::string erro;
      EXPECT_TRUE(FSSL.VerificarAssinatura(assinado, erro, d.InfElement)) << erro;
      if (*d.Schema != '\0' && g.Digest == TSSLDgst::dgstSHA1) {
        const std::string xsd = (kSchemas / d.Schema).string();
        EXPECT_TRUE(FSSL.Validar(assinado, xsd, erro)) << erro;
        EXPECT_EQ(ErrosDoXmllint(assinado, xsd), "");
      }
    }
  }
}

// What the input declares decides only whether the declaration comes back; line breaks of the
// input (indentation, CR LF, a character reference) are gone from the result and the signature
// covers the text as returned.
TEST_F(AssinaturaXml, DeclaracaoEQuebrasDeLinha) {
  const std::string corpo = std::string("<NFe xmlns=\"") + kNsNFe +
                            "\"><infNFe Id=\"NFe1\" versao=\"4.00\"><xNome>Conceição</xNome><vazio/></infNFe></NFe>";
  const std::string declaracao = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
  const std::string minusculo = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";
  struct Caso { const char* Nome; std::string Entrada; std::string Declaracao; };
  const Caso casos[] = {
      {"UTF-8 declarado", declaracao + corpo, declaracao},
      {"utf-8 minúsculo", minusculo + corpo, minusculo},
      {"ISO-8859-1 declarado, lido como UTF-8", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + corpo, ""},
      {"sem declaração", corpo, ""},
      {"indentado com CR LF",
       declaracao + "\r\n<NFe xmlns=\"" + kNsNFe + "\">\r\n  <infNFe Id=\"NFe1\"\r\n versao=\"4.00\">\r\n    "
                    "<xNome>Conceição</xNome>\r\n    <vazio/>\r\n  </infNFe>\r\n</NFe>\r\n",
       declaracao},
      {"quebra por referência de caractere",
       std::string("<NFe xmlns=\"") + kNsNFe +
           "\"><infNFe Id=\"NFe1\" versao=\"4.00\"><xNome>Concei&#10;ção&#13;</xNome><vazio/></infNFe></NFe>",
       ""},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.Nome);
    const std::string assinado = FSSL.Assinar(c.Entrada, "NFe", "infNFe");
    EXPECT_EQ(assinado.substr(0, assinado.find("<NFe")), c.Declaracao) << assinado;
    EXPECT_EQ(assinado.find_first_of("\r\n"), std::string::npos);
    EXPECT_NE(assinado.find("<xNome>Conceição</xNome>"), std::string::npos) << assinado;
    EXPECT_NE(assinado.find("<vazio></vazio>"), std::string::npos) << assinado;
    EXPECT_EQ(ErrosDoXmlsec1(assinado, "infNFe"), "") << assinado;
  }
}

// Signing a signed text again leaves one signature, the new one, whatever names the caller
// gives the signature element and its namespace; the attribute texts go into the template.
TEST_F(AssinaturaXml, AssinarDeNovoSubstituiAAssinatura) {
  const std::string uma = FSSL.Assinar(teste::NFCeParaAssinar(), "NFe", "infNFe");
  FSSL.SetSSLDgst(TSSLDgst::dgstSHA256);
  const std::string duas = FSSL.Assinar(uma, "nfe:NFe", "nfe:infNFe", "ds:Assinatura", "urn:outro",
                                        "Id=\"Ass1\"", "", "Id=\"Valor1\"");
  EXPECT_EQ(Ocorrencias(duas, "</Signature>"), 1u);
  EXPECT_NE(duas.find("rsa-sha256"), std::string::npos);
  EXPECT_EQ(duas.find("rsa-sha1\""), std::string::npos);
  EXPECT_NE(duas.find("<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\" Id=\"Ass1\">"), std::string::npos);
  EXPECT_NE(duas.find("<SignatureValue Id=\"Valor1\">"), std::string::npos);
  EXPECT_EQ(ErrosDoXmlsec1(duas, "infNFe"), "");
}

// A signer that signed other documents before (with other Ids, other attribute texts) gives
// the very text a fresh one gives: nothing of an earlier signature carries over.
TEST_F(AssinaturaXml, AssinaturaNaoDependeDasAnteriores) {
  const std::string nfce = teste::NFCeParaAssinar();
  const std::string nfe = teste::NFeParaAssinar(3);
  TDFeSSL novo;
  UsarA1(novo);
  const std::string esperado = novo.Assinar(nfce, "NFe", "infNFe");
  FSSL.Assinar(nfe, "NFe", "infNFe", "", "", "Id=\"Ass1\"");
  FSSL.Assinar(nfe, "NFe", "infNFe");
  EXPECT_EQ(FSSL.Assinar(nfce, "NFe", "infNFe"), esperado);
  EXPECT_EQ(ErrosDoXmlsec1(esperado, "infNFe"), "");
}

// A3: the key stays on the token, which makes the signature.
TEST_F(AssinaturaXml, ChaveNoToken) {
  TDFeSSL ssl;
  ssl.SetSSLCryptLib(TSSLCryptLib::cryWinCrypt);
  ssl.SetModuloPKCS11(Pki().ModuloPKCS11);
  ssl.SetSenha(Pki().Senha);
  ssl.SetNumeroSerie(Pki().SerieA1);
  ssl.SetSSLXmlSignLib(TSSLXmlSignLib::xsLibXml2);
  ssl.SetSSLDgst(TSSLDgst::dgstSHA256);
  const std::string assinado = ssl.Assinar(teste::NFCeParaAssinar(), "NFe", "infNFe");
  EXPECT_EQ(ErrosDoXmlsec1(assinado, "infNFe"), "");
  EXPECT_NE(assinado.find(ssl.DadosCertificado().DERBase64), std::string::npos);
}

TEST_F(AssinaturaXml, Erros) {
  const std::string nfe = std::string("<NFe xmlns=\"") + kNsNFe + "\"><infNFe Id=\"NFe1\"><a>1</a></infNFe></NFe>";
  struct Caso { const char* Nome; std::string Xml; const char* DocElement; std::string Mensagem; };
  const Caso casos[] = {
      {"texto que não é XML", "<NFe><infNFe Id=\"NFe1\">", "NFe", "Erro: Falha ao interpretar o XML \"xmlParseDoc\" --> "},
      {"DOCTYPE com entidade",
       "<!DOCTYPE NFe [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><NFe><infNFe Id=\"NFe1\">&x;</infNFe></NFe>", "NFe",
       "Erro: Falha ao interpretar o XML \"xmlParseDoc\" --> Documento XML com DOCTYPE não é aceito"},
      {"docElement que não existe", nfe, "Nada", "Nenhum elemento encontrado"},
      {"Id sem aspas de fecho", "<NFe><infNFe Id=\"NFe1></infNFe></NFe>", "NFe", "Não encontrei inicio do URI: aspas final"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.Nome);
    EXPECT_EQ(MensagemDe([&] { FSSL.Assinar(c.Xml, c.DocElement, "infNFe"); }).substr(0, c.Mensagem.size()),
              c.Mensagem);
  }
  TDFeSSL semCertificado;
  semCertificado.SetSSLCryptLib(TSSLCryptLib::cryOpenSSL);
  semCertificado.SetSSLXmlSignLib(TSSLXmlSignLib::xsLibXml2);
  EXPECT_EQ(MensagemDe([&] { semCertificado.Assinar(nfe, "NFe", "infNFe"); }),
            "DadosPFX, ArquivoPFX, URLPFX ou NumeroSerie não especificados !");
}

// ---- schema validation ----

class ValidacaoSchema : public ::testing::Test {
 protected:
  void SetUp() override { FSSL.SetSSLXmlSignLib(TSSLXmlSignLib::xsLibXml2); }
  bool Validar(const std::string& xml, const std::string& xsd, std::string& erro) {
    return FSSL.SSLXmlSignClass().Validar(xml, xsd, erro);
  }
  TDFeSSL FSSL;
};

// The verdict is xmllint's; a refusal names the fault as libxml2's last error " --> code - text".
TEST_F(ValidacaoSchema, ConcordaComXmllint) {
  const std::string nfce = LerArquivo(fs::path(ZELT_SOURCE_DIR) / "tests/fixtures/mensagens/nfce_assinada.xml");
  struct Caso { const char* Nome; std::string Xml; const char* Citado; };
  const Caso casos[] = {
      {"NFC-e válida", nfce, ""},
      {"sem natOp", SubstituirTudo(nfce, "<natOp>VENDA</natOp>", ""), "natOp"},
      {"cUF fora da lista", SubstituirTudo(nfce, "<cUF>35</cUF>", "<cUF>99</cUF>"), "cUF"},
      {"elemento a mais", SubstituirTudo(nfce, "</transp>", "<extra>1</extra></transp>"), "extra"},
      {"valor com vírgula", SubstituirTudo(nfce, "<vNF>10.00</vNF>", "<vNF>10,00</vNF>"), "vNF"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.Nome);
    std::string erro;
    const bool nosso = Validar(c.Xml, kXsdNFe, erro);
    const std::string relato = ErrosDoXmllint(c.Xml, kXsdNFe);
    EXPECT_EQ(nosso, relato.empty()) << erro << "\n" << relato;
    if (nosso) {
      EXPECT_EQ(erro, "");
    } else {
      EXPECT_TRUE(ComecaCom(erro, " --> 18")) << erro;  // libxml2's schema validity codes are 18xx
      EXPECT_NE(erro.find(c.Citado), std::string::npos) << erro;
    }
  }
}

// The message quotes the last validity error even when the parser, reading on, warns later
// about something else (here a relative namespace name inside content the schema skips).
TEST_F(ValidacaoSchema, MensagemCitaOErroDeValidadeNaoUmAvisoDoLeitor) {
  PastaTemporaria pasta;
  GravarArquivo(pasta / "a.xsd",
                "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\"><xs:element name=\"a\">"
                "<xs:complexType><xs:sequence><xs:element name=\"b\" type=\"xs:int\"/>"
                "<xs:element name=\"c\"><xs:complexType><xs:sequence>"
                "<xs:any processContents=\"skip\" namespace=\"##any\"/></xs:sequence></xs:complexType>"
                "</xs:element></xs:sequence></xs:complexType></xs:element></xs:schema>");
  std::string erro;
  EXPECT_TRUE(Validar("<a><b>1</b><c><d xmlns=\"relativo\"/></c></a>", pasta / "a.xsd", erro)) << erro;
  EXPECT_FALSE(Validar("<a><b>x</b><c><d xmlns=\"relativo\"/></c></a>", pasta / "a.xsd", erro));
  EXPECT_TRUE(ComecaCom(erro, " --> 18")) << erro;
  EXPECT_NE(erro.find("'x'"), std::string::npos) << erro;
}

TEST_F(ValidacaoSchema, FalhasDeLeituraEDeSchema) {
  PastaTemporaria pasta;
  GravarArquivo(pasta / "quebrado.xsd", "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\"><xs:element");
  GravarArquivo(pasta / "errado.xsd",
                "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\"><xs:element name=\"a\" type=\"naoExiste\"/>"
                "</xs:schema>");
  struct Caso { const char* Nome; std::string Xml; std::string Xsd; std::string Mensagem; };
  const Caso casos[] = {
      {"texto que não é XML", "isto não é XML", kXsdNFe, "Erro: Falha ao interpretar o XML \"xmlParseDoc\" --> "},
      {"DOCTYPE", "<!DOCTYPE a><a/>", kXsdNFe, "Erro: Falha ao interpretar o XML \"xmlParseDoc\" --> "},
      {"schema mal formado", "<a/>", pasta / "quebrado.xsd", "Erro: Schema inválido --> "},
      {"schema com tipo inexistente", "<a/>", pasta / "errado.xsd", "Erro: Schema inválido --> "},
      {"schema que não existe", "<a/>", pasta / "nada.xsd", "Erro: Schema inválido --> "},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.Nome);
    std::string erro;
    EXPECT_FALSE(Validar(c.Xml, c.Xsd, erro));
    EXPECT_EQ(erro.substr(0, c.Mensagem.size()), c.Mensagem) << erro;
    EXPECT_GT(erro.size(), c.Mensagem.size()) << "sem o código da libxml2";
  }
}

// The compiled schema is reused while the file keeps its time and size: a file changed behind
// the cache's back (same time, same size) is not read again; once its time moves, it is.
TEST_F(ValidacaoSchema, SchemaCompiladoFicaEmCacheAteOArquivoMudar) {
  PastaTemporaria pasta;
  const std::string xsd = pasta / "a.xsd";
  // Same size: only the type differs, "xs:int" against "semTipo".
  const std::string bom =
      "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\"><xs:element name=\"a\" type=\"xs:int\" /></xs:schema>";
  const std::string ruim = SubstituirTudo(bom, "\"xs:int\" ", "\"semTipo\"");
  ASSERT_EQ(ruim.size(), bom.size());
  GravarArquivo(xsd, bom);
  const auto quando = fs::last_write_time(xsd);

  std::string erro;
  EXPECT_TRUE(Validar("<a>1</a>", xsd, erro)) << erro;
  GravarArquivo(xsd, ruim);
  fs::last_write_time(xsd, quando);
  EXPECT_TRUE(Validar("<a>1</a>", xsd, erro)) << erro;   // from the cache
  EXPECT_FALSE(Validar("<a>x</a>", xsd, erro));

  fs::last_write_time(xsd, quando + std::chrono::seconds(2));
  EXPECT_FALSE(Validar("<a>1</a>", xsd, erro));          // read again
  EXPECT_TRUE(ComecaCom(erro, "Erro: Schema inválido --> ")) << erro;
}

// Threads share the cached schemas; each validation has its own context.
TEST_F(ValidacaoSchema, VariasThreadsNoMesmoSchema) {
  const std::string nfce = LerArquivo(fs::path(ZELT_SOURCE_DIR) / "tests/fixtures/mensagens/nfce_assinada.xml");
  const std::string invalida = SubstituirTudo(nfce, "<cUF>35</cUF>", "<cUF>99</cUF>");
  std::vector<int> acertos(4, 0);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < acertos.size(); ++t) {
    threads.emplace_back([&, t] {
      TDFeSSL ssl;
      ssl.SetSSLXmlSignLib(TSSLXmlSignLib::xsLibXml2);
      for (int i = 0; i < 5; ++i) {
        std::string erro;
        if (ssl.Validar(nfce, kXsdNFe, erro) && !ssl.Validar(invalida, kXsdNFe, erro)) ++acertos[t];
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(acertos, std::vector<int>(4, 5));
}

// ---- signature check ----

const std::string kTransformacoes =
    "Erro: transformações não suportadas na assinatura: esperadas enveloped-signature e "
    "Canonical XML 1.0, nesta ordem";

class VerificacaoAssinatura : public ::testing::Test {
 protected:
  void SetUp() override { UsarA1(FSSL); }
  TDFeSSL FSSL;
};

// The text with the byte at `deslocamento` past the first `marcador` changed.
std::string TrocarByte(std::string xml, std::string_view marcador, std::size_t deslocamento = 0) {
  const std::size_t p = xml.find(marcador);
  EXPECT_NE(p, std::string::npos) << marcador;
  if (p == std::string::npos) return xml;
  char& c = xml[p + marcador.size() + deslocamento];
  c = c == 'A' ? 'B' : 'A';
  return xml;
}

// One changed byte anywhere the signature covers fails the check, with the reason; xmlsec1
// refuses the same texts.
TEST_F(VerificacaoAssinatura, AdulteracaoDeUmByte) {
  const std::string kDigest = "DigestValue não confere. Conteúdo de \"infNFe\" foi alterado";
  const std::string kSignature = "SignatureValue não confere";
  struct Caso { const char* Nome; const char* Marcador; std::size_t Deslocamento; std::string Mensagem; };
  const Caso casos[] = {
      {"texto do infNFe", "<xNome>", 0, kDigest},
      {"valor do infNFe", "<vNF>", 0, kDigest},
      {"DigestValue", "<DigestValue>", 0, kDigest},
      {"SignatureValue", "<SignatureValue>", 10, kSignature},
      {"transformação no SignedInfo", "#enveloped-", 0, kTransformacoes},
      {"canonicalização no SignedInfo", "REC-xml-c14n-", 0, "Erro: canonicalização não suportada"},
  };
  for (TSSLDgst digest : {TSSLDgst::dgstSHA1, TSSLDgst::dgstSHA256}) {
    FSSL.SetSSLDgst(digest);
    const std::string assinado = FSSL.Assinar(teste::NFCeParaAssinar(), "NFe", "infNFe");
    std::string erro;
    ASSERT_TRUE(FSSL.VerificarAssinatura(assinado, erro, "infNFe")) << erro;
    EXPECT_FALSE(FSSL.CertificadoLido());
    for (const Caso& c : casos) {
      SCOPED_TRACE(c.Nome);
      const std::string adulterado = TrocarByte(assinado, c.Marcador, c.Deslocamento);
      ASSERT_NE(adulterado, assinado);
      EXPECT_NE(ErrosDoXmlsec1(adulterado, "infNFe"), "");
      EXPECT_FALSE(FSSL.VerificarAssinatura(adulterado, erro, "infNFe"));
      EXPECT_EQ(erro.substr(0, c.Mensagem.size()), c.Mensagem);
      EXPECT_FALSE(FSSL.CertificadoLido());
    }
  }
}

// What xmlsec1 signs with the same key passes the check, and stops passing when changed.
TEST_F(VerificacaoAssinatura, AceitaOQueOXmlsec1Assina) {
  struct Caso { const char* Nome; std::string Xml; const char* InfElement; TSSLDgst Digest; const char* Trecho; };
  const Caso casos[] = {
      {"NF-e, SHA-256", teste::NFeParaAssinar(), "infNFe", TSSLDgst::dgstSHA256, "<xNome>"},
      {"NFC-e, SHA-1", teste::NFCeParaAssinar(), "infNFe", TSSLDgst::dgstSHA1, "<xProd>"},
      {"evento, SHA-512", teste::EventoParaAssinar(), "infEvento", TSSLDgst::dgstSHA512, "<xJust>"},
      {"mensagem inteira, SHA-1", teste::MensagemParaAssinar(), "", TSSLDgst::dgstSHA1, "<xServ>"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.Nome);
    const std::string id = IdDoElementoAssinado(c.Xml, c.InfElement);
    const std::string assinado = Xmlsec1Assina(c.Xml, id, c.InfElement, c.Digest);
    ASSERT_FALSE(assinado.empty());
    std::string erro;
    EXPECT_TRUE(FSSL.VerificarAssinatura(assinado, erro, c.InfElement)) << erro << assinado;
    const std::string adulterado = TrocarByte(assinado, c.Trecho);
    EXPECT_FALSE(FSSL.VerificarAssinatura(adulterado, erro, c.InfElement));
    EXPECT_TRUE(ComecaCom(erro, "DigestValue não confere")) << erro;
  }
}

// The check proves integrity only: a text signed by anybody's certificate passes, since the
// certificate used is the one the signature carries.
TEST_F(VerificacaoAssinatura, ProvaSoIntegridadeNaoQuemAssinou) {
  TDFeSSL outra;
  UsarA1(outra, "outra.pfx");
  const std::string assinado = outra.Assinar(teste::NFCeParaAssinar(), "NFe", "infNFe");
  std::string erro;
  EXPECT_TRUE(FSSL.VerificarAssinatura(assinado, erro, "infNFe")) << erro;
}

// The certificate (Base64 DER) with the RSAPublicKey SEQUENCE tag inside its key's BIT STRING
// turned into a SET: the certificate still parses, its key no longer does.
std::string CertificadoComChaveQuebrada(const std::string& base64) {
  std::string der = DecodificarBase64(base64);
  const std::string rsaEncryption("\x06\x09\x2a\x86\x48\x86\xf7\x0d\x01\x01\x01\x05\x00", 13);
  std::size_t p = der.find(rsaEncryption);
  EXPECT_NE(p, std::string::npos);
  p += rsaEncryption.size();                                     // BIT STRING: 03, length, 00 unused bits
  EXPECT_EQ(der[p], '\x03');
  p += 1 + ((der[p + 1] & 0x80) ? 1 + (der[p + 1] & 0x7f) : 1) + 1;
  EXPECT_EQ(der[p], '\x30');
  der[p] = '\x31';
  return CodificarBase64(der);
}

TEST_F(VerificacaoAssinatura, AssinaturasQueNaoSeVerificam) {
  const std::string assinado = FSSL.Assinar(teste::NFCeParaAssinar(), "NFe", "infNFe");
  const std::string certificado = FSSL.DadosCertificado().DERBase64;
  const std::string referencia = assinado.substr(assinado.find("<Reference"),
                                                 assinado.find("</Reference>") + 12 - assinado.find("<Reference"));
  struct Caso { const char* Nome; std::string Xml; std::string Mensagem; };
  const Caso casos[] = {
      {"sem assinatura", teste::NFCeParaAssinar(), "Erro: Falha ao localizar o nó de Assinatura"},
      {"não é XML", "<NFe>", "Erro: Falha ao interpretar o XML \"xmlParseDoc\" --> "},
      {"assinatura fora do namespace XML-Signature",
       SubstituirTudo(assinado, "xmlns=\"http://www.w3.org/2000/09/xmldsig#\"", ""),
       "Erro: Falha ao localizar o nó de Assinatura"},
      {"referência a outro Id", SubstituirTudo(assinado, "URI=\"#NFe", "URI=\"#XNFe"),
       "Erro: Falha ao localizar o elemento referenciado pela assinatura: \"#XNFe"},
      {"referência externa", SubstituirTudo(assinado, "URI=\"#", "URI=\"http://exemplo/"),
       "Referência da assinatura não suportada"},
      {"duas referências", SubstituirTudo(assinado, "</Reference>", "</Reference>" + referencia),
       "Assinatura com mais de uma referência não é suportada"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.Nome);
    std::string erro;
    EXPECT_FALSE(FSSL.VerificarAssinatura(c.Xml, erro, "infNFe"));
    EXPECT_EQ(erro.substr(0, c.Mensagem.size()), c.Mensagem) << erro;
  }

  // An algorithm the system does not sign with, or a certificate that does not read, is an
  // invalid signature like any other; no certificate stays loaded either way. A certificate may
  // read while its public key does not: one changed tag byte inside the key's BIT STRING.
  const Caso outros[] = {
      {"chave pública que não se lê", SubstituirTudo(assinado, certificado, CertificadoComChaveQuebrada(certificado)),
       "Erro ao ler a chave pública do certificado X509Certificate da assinatura"},
      {"algoritmo", SubstituirTudo(assinado, "#rsa-sha1", "#dsa-sha1"),
       "Erro: algoritmo de assinatura não suportado: \"http://www.w3.org/2000/09/xmldsig#dsa-sha1\""},
      {"certificado", SubstituirTudo(assinado, certificado, "MIIB"),
       "Erro ao ler o certificado X509Certificate da assinatura"},
      {"sem KeyInfo", assinado.substr(0, assinado.find("<KeyInfo>")) + "</Signature></NFe>",
       "Erro: estrutura da assinatura inválida: falta KeyInfo em Signature"},
  };
  for (const Caso& c : outros) {
    SCOPED_TRACE(c.Nome);
    FSSL.CarregarCertificado();
    std::string erro;
    EXPECT_FALSE(FSSL.VerificarAssinatura(c.Xml, erro, "infNFe"));
    EXPECT_EQ(erro, c.Mensagem);
    EXPECT_FALSE(FSSL.CertificadoLido());
  }

  // Raising is for misuse only: no text to check.
  std::string erro;
  EXPECT_EQ(MensagemDe([&] { FSSL.VerificarAssinatura("  ", erro, "infNFe"); }),
            "Nenhum XML informado para verificar a assinatura");
}

// The parts of a signed NFC-e, to rebuild it in other layouts.
struct TPartes {
  std::string Raiz, InfNFe, Supl, Assinatura, Fim;
  explicit TPartes(const std::string& xml) {
    const std::size_t i = xml.find("<infNFe "), s = xml.find("<infNFeSupl>"), a = xml.find("<Signature ");
    const std::size_t f = xml.rfind("</NFe>");
    Raiz = xml.substr(0, i);
    InfNFe = xml.substr(i, s - i);
    Supl = xml.substr(s, a - s);
    Assinatura = xml.substr(a, f - a);
    Fim = xml.substr(f);
  }
};

// Wrapping: a forged infNFe where the readers read it, the signed original somewhere else, and
// the genuine signature left as it was. Each layout, and the other ways to make a reference
// name more than one thing, is refused, whatever the digest of the original says.
TEST_F(VerificacaoAssinatura, DocumentosForjadosSaoRecusados) {
  const std::string assinado = FSSL.Assinar(teste::NFCeParaAssinar(), "NFe", "infNFe");
  std::string erro;
  ASSERT_TRUE(FSSL.VerificarAssinatura(assinado, erro, "infNFe")) << erro;
  const TPartes p(assinado);
  const std::string id = IdDoElementoAssinado(assinado, "NFe");
  // The forged document: another buyer's name, the same Id, or another one.
  const std::string forjado = SubstituirTudo(p.InfNFe, "<xNome>", "<xNome>FORJADO ");
  const std::string forjadoOutroId = SubstituirTudo(forjado, "Id=\"" + id + "\"", "Id=\"NFe" + std::string(44, '9') + "\"");
  ASSERT_NE(forjado, p.InfNFe);
  ASSERT_NE(forjadoOutroId, forjado);
  const std::string referencia =
      p.Assinatura.substr(p.Assinatura.find("<Reference"), p.Assinatura.find("</Reference>") + 12 - p.Assinatura.find("<Reference"));
  const std::string nfeProc = std::string("<nfeProc xmlns=\"") + kNsNFe + "\" versao=\"4.00\">";

  struct Caso { const char* Nome; std::string Xml; std::string Mensagem; };
  const Caso casos[] = {
      {"original embrulhado depois do forjado",
       p.Raiz + forjadoOutroId + "<Embrulho>" + p.InfNFe + "</Embrulho>" + p.Supl + p.Assinatura + p.Fim,
       "Erro: a assinatura não referencia \"infNFe\", filho de \"NFe\" (referência \"#" + id + "\")"},
      {"original depois da assinatura",
       p.Raiz + forjadoOutroId + p.Supl + p.Assinatura + p.InfNFe + p.Fim,
       "Erro: mais de um elemento \"infNFe\" em \"NFe\""},
      {"original dentro do infNFeSupl",
       p.Raiz + forjadoOutroId + SubstituirTudo(p.Supl, "</infNFeSupl>", p.InfNFe + "</infNFeSupl>") + p.Assinatura + p.Fim,
       "Erro: a assinatura não referencia \"infNFe\", filho de \"NFe\" (referência \"#" + id + "\")"},
      {"original escondido em outro filho do nfeProc",
       nfeProc + p.Raiz + forjadoOutroId + p.Supl + p.Assinatura + p.Fim + "<protNFe versao=\"4.00\">" +
           p.InfNFe + "</protNFe></nfeProc>",
       "Erro: \"infNFe\" não é filho do elemento raiz \"nfeProc\""},
      {"Id repetido, o original primeiro",
       p.Raiz + "<Embrulho>" + p.InfNFe + "</Embrulho>" + forjado + p.Supl + p.Assinatura + p.Fim,
       "Erro: Id \"" + id + "\" repetido no documento"},
      {"duas assinaturas", p.Raiz + p.InfNFe + p.Supl + p.Assinatura + p.Assinatura + p.Fim,
       "Erro: o documento tem 2 elementos Signature; só uma assinatura é aceita"},
      {"outro elemento Signature",
       p.Raiz + p.InfNFe + p.Supl + "<Signature>falsa</Signature>" + p.Assinatura + p.Fim,
       "Erro: o documento tem 2 elementos Signature; só uma assinatura é aceita"},
      {"assinatura fora do fim", p.Raiz + p.InfNFe + p.Assinatura + p.Supl + p.Fim,
       "Erro: a assinatura deve ser o último elemento de \"NFe\""},
      {"Reference aninhada nas transformações",
       SubstituirTudo(assinado, "</Transforms>", referencia + "</Transforms>"),
       "Assinatura com mais de uma referência não é suportada"},
      {"referência vazia: o documento inteiro",
       SubstituirTudo(assinado, "URI=\"#" + id + "\"", "URI=\"\""),
       "Erro: a assinatura não referencia \"infNFe\", filho de \"NFe\" (referência \"\")"},
      {"Object na assinatura", SubstituirTudo(assinado, "</KeyInfo>", "</KeyInfo><Object>x</Object>"),
       "Erro: estrutura da assinatura inválida: elemento Object não esperado em Signature"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.Nome);
    EXPECT_FALSE(FSSL.VerificarAssinatura(c.Xml, erro, "infNFe")) << c.Xml;
    EXPECT_EQ(erro, c.Mensagem);
  }
}

// Signatures that are sound as XML-Signature (xmlsec1 accepts them, made by xmlsec1 itself with
// the same key) but not in the profile of fiscal documents: each canonicalisation, transform,
// method and digest that is not the documents' own is refused by name.
TEST_F(VerificacaoAssinatura, SoOPerfilDosDocumentosFiscais) {
  const std::string c14n = "http://www.w3.org/TR/2001/REC-xml-c14n-20010315";
  const std::string enveloped = "http://www.w3.org/2000/09/xmldsig#enveloped-signature";
  const auto trocar = [](std::string de, std::string para) {
    return [de, para](std::string modelo) { return SubstituirTudo(modelo, de, para); };
  };
  const std::string canonicalizacao = "<CanonicalizationMethod Algorithm=\"" + c14n + "\"";
  const std::string transformacaoC14N = "<Transform Algorithm=\"" + c14n + "\"";
  const std::string transformacaoEnveloped = "<Transform Algorithm=\"" + enveloped + "\"";
  struct Caso {
    const char* Nome;
    TSSLDgst Digest;
    std::function<std::string(std::string)> Editar;
    std::string Mensagem;  // empty: a genuine signature, accepted
  };
  const Caso casos[] = {
      {"perfil das NF-e, SHA-1", TSSLDgst::dgstSHA1, {}, ""},
      {"perfil das NF-e, SHA-256", TSSLDgst::dgstSHA256, {}, ""},
      {"canonicalização exclusiva", TSSLDgst::dgstSHA1,
       trocar(canonicalizacao, "<CanonicalizationMethod Algorithm=\"http://www.w3.org/2001/10/xml-exc-c14n#\""),
       "Erro: canonicalização não suportada na assinatura: \"http://www.w3.org/2001/10/xml-exc-c14n#\""},
      {"canonicalização com comentários", TSSLDgst::dgstSHA1,
       trocar(canonicalizacao, "<CanonicalizationMethod Algorithm=\"" + c14n + "#WithComments\""),
       "Erro: canonicalização não suportada na assinatura: \"" + c14n + "#WithComments\""},
      {"canonicalização 1.1", TSSLDgst::dgstSHA1,
       trocar(canonicalizacao, "<CanonicalizationMethod Algorithm=\"http://www.w3.org/2006/12/xml-c14n11\""),
       "Erro: canonicalização não suportada na assinatura: \"http://www.w3.org/2006/12/xml-c14n11\""},
      {"transformação exclusiva", TSSLDgst::dgstSHA1,
       trocar(transformacaoC14N, "<Transform Algorithm=\"http://www.w3.org/2001/10/xml-exc-c14n#\""),
       kTransformacoes},
      {"transformação com comentários", TSSLDgst::dgstSHA1,
       trocar(transformacaoC14N, "<Transform Algorithm=\"" + c14n + "#WithComments\""), kTransformacoes},
      {"só enveloped-signature", TSSLDgst::dgstSHA1,
       [&](std::string m) {
         const std::size_t p = m.find(transformacaoC14N);
         return m.erase(p, m.find('>', p) + 1 - p);
       },
       kTransformacoes},
      {"XPath no lugar de enveloped-signature", TSSLDgst::dgstSHA1,
       [&](std::string m) {
         const std::size_t p = m.find(transformacaoEnveloped);
         return m.replace(p, m.find('>', p) + 1 - p,
                          "<Transform Algorithm=\"http://www.w3.org/TR/1999/REC-xpath-19991116\">"
                          "<XPath xmlns:dsig=\"http://www.w3.org/2000/09/xmldsig#\">"
                          "not(ancestor-or-self::dsig:Signature)</XPath></Transform>");
       },
       "Erro: parâmetros não suportados em Transform da assinatura"},
      {"digest que não é o do método", TSSLDgst::dgstSHA1,
       trocar("http://www.w3.org/2000/09/xmldsig#sha1\"", "http://www.w3.org/2001/04/xmlenc#sha256\""),
       "Erro: DigestMethod \"http://www.w3.org/2001/04/xmlenc#sha256\" não corresponde ao "
       "SignatureMethod \"http://www.w3.org/2000/09/xmldsig#rsa-sha1\""},
      {"RSA com SHA-384", TSSLDgst::dgstSHA512,
       [](std::string m) {
         return SubstituirTudo(SubstituirTudo(m, "rsa-sha512", "rsa-sha384"), "xmlenc#sha512", "xmldsig-more#sha384");
       },
       "Erro: algoritmo de assinatura não suportado: \"http://www.w3.org/2001/04/xmldsig-more#rsa-sha384\""},
  };
  const std::string xml = teste::NFCeParaAssinar();
  const std::string id = IdDoElementoAssinado(xml, "NFe");
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.Nome);
    const std::string assinado = Xmlsec1Assina(xml, id, "infNFe", c.Digest, c.Editar);
    ASSERT_FALSE(assinado.empty());
    std::string erro;
    EXPECT_EQ(ErrosDoXmlsec1(assinado, "infNFe"), "") << assinado;
    EXPECT_EQ(FSSL.VerificarAssinatura(assinado, erro, "infNFe"), c.Mensagem.empty()) << erro;
    EXPECT_EQ(erro, c.Mensagem);
  }
}

// What libxml2 reports while a check runs goes into the message, not to the standard error
// output: Canonical XML refuses a relative namespace name, and says so.
TEST_F(VerificacaoAssinatura, ErrosDaLibXml2NaoVaoParaASaidaDeErros) {
  const std::string xml = "<evento xmlns=\"nfe\" versao=\"1.00\"><infEvento Id=\"ID1\"><a>1</a></infEvento></evento>";
  const std::string modelo = ModeloDeAssinaturaXml("ID1", true);
  const std::string assinado = xml.substr(0, xml.rfind("</")) + modelo + "</evento>";
  std::string erro;
  ::testing::internal::CaptureStderr();
  const bool ok = FSSL.VerificarAssinatura(assinado, erro, "infEvento");
  const std::string saida = ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(ok);
  EXPECT_TRUE(ComecaCom(erro, "Erro ao aplicar transformação C14N --> ")) << erro;
  EXPECT_EQ(saida, "");
}

}  // namespace
}  // namespace zelt
