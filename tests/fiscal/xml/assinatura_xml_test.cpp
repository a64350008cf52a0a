// tests/fiscal/xml/assinatura_xml_test.cpp
// The signature block in its three forms, all written by the one routine: the signer's empty
// template (golden texts per digest), the block of a document's values as text (one line, or
// the usual depths when indented; the 999-character alert), and the XML writer's element,
// which saves as the very same text. Every block goes through the real xmllint.
#include "fiscal/xml/assinatura_xml.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "fiscal/xml/xml_base.hpp"
#include "support/ferramentas_externas.hpp"

namespace zelt {
namespace {

namespace fs = std::filesystem;

const std::string kChave = "35240511222333000181650010000001231123456788";
const fs::path kFixtures = fs::path(ZELT_SOURCE_DIR) / "tests" / "fixtures" / "mensagens";

using teste::ErrosDoXmllint;
using teste::LerArquivo;

// The smallest tree writer: its signature element is all these tests use.
class TEscritor : public TZeltXmlWriter {
 public:
  bool GerarXml() override { return true; }

 protected:
  std::unique_ptr<TZeltXmlWriterOptions> NovasOpcoes() override {
    return std::make_unique<TZeltXmlWriterOptions>();
  }
};

TEST(ModeloDeAssinaturaXml, ModelosPorDigest) {
  const std::string sha1 = ModeloDeAssinaturaXml("NFe123", true);
  EXPECT_EQ(
      sha1,
      "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo>"
      "<CanonicalizationMethod Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\" />"
      "<SignatureMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#rsa-sha1\" />"
      "<Reference URI=\"#NFe123\"><Transforms>"
      "<Transform Algorithm=\"http://www.w3.org/2000/09/xmldsig#enveloped-signature\" />"
      "<Transform Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\" /></Transforms>"
      "<DigestMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#sha1\" />"
      "<DigestValue></DigestValue></Reference></SignedInfo><SignatureValue></SignatureValue>"
      "<KeyInfo><X509Data><X509Certificate></X509Certificate></X509Data></KeyInfo></Signature>");

  const std::string sha256 =
      ModeloDeAssinaturaXml("", false, "Id=\"Sig\"", TSSLDgst::dgstSHA256, " Id=\"Val\"");
  EXPECT_EQ(
      sha256,
      "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\" Id=\"Sig\"><SignedInfo>"
      "<CanonicalizationMethod Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\" />"
      "<SignatureMethod Algorithm=\"http://www.w3.org/2001/04/xmldsig-more#rsa-sha256\" />"
      "<Reference URI=\"\"><Transforms>"
      "<Transform Algorithm=\"http://www.w3.org/2000/09/xmldsig#enveloped-signature\" />"
      "<Transform Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\" /></Transforms>"
      "<DigestMethod Algorithm=\"http://www.w3.org/2001/04/xmlenc#sha256\" />"
      "<DigestValue></DigestValue></Reference></SignedInfo><SignatureValue "
      "Id=\"Val\"></SignatureValue>"
      "<KeyInfo></KeyInfo></Signature>");
  const std::string sha512 = ModeloDeAssinaturaXml("X", true, "", TSSLDgst::dgstSHA512);
  EXPECT_NE(sha512.find("\"http://www.w3.org/2001/04/xmldsig-more#rsa-sha512\""),
            std::string::npos);
  EXPECT_NE(sha512.find("\"http://www.w3.org/2001/04/xmlenc#sha512\""), std::string::npos);
  EXPECT_NE(ModeloDeAssinaturaXml("X", true, "", TSSLDgst::dgstMD5).find("#rsa-sha1\""),
            std::string::npos);
  EXPECT_NE(ModeloDeAssinaturaXml("a&b", true).find("URI=\"#a&amp;b\""), std::string::npos);
  EXPECT_EQ(ErrosDoXmllint(sha256), "");
}

TSignature AssinaturaDeExemplo() {
  TSignature s;
  s.URI = "#NFe" + kChave;
  s.DigestValue = "ZGlnZXN0LXBsYWNlaG9sZGVyLTIw";
  s.SignatureValue = "c2lnbmF0dXJlLXBsYWNlaG9sZGVy";
  s.X509Certificate = "Y2VydGlmaWNhdGUtcGxhY2Vob2xkZXI=";
  return s;
}

TEST(TSignatureGerarXML, BlocoEmUmaLinhaIgualAoDoDocumentoAssinado) {
  TSignature s = AssinaturaDeExemplo();
  TGerador g;
  ASSERT_TRUE(GerarXML(s, g));
  const std::string& bloco = g.ArquivoFormatoXML;
  EXPECT_TRUE(bloco.starts_with("<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\">"));
  EXPECT_TRUE(bloco.ends_with("</Signature>"));
  EXPECT_EQ(bloco.find_first_of("\r\n"), std::string::npos);
  // The fixture's placeholder signature, which the NF-e schema accepts, is this very block.
  const std::string nfe = LerArquivo(kFixtures / "nfce_assinada.xml");
  EXPECT_NE(nfe.find(bloco), std::string::npos) << bloco;
  EXPECT_EQ(ErrosDoXmllint(bloco), "");

  // The writer's element is the same block: the same tree as the text's.
  TEscritor w;
  TZeltXmlDocument lido;
  lido.LoadFromXml(bloco);
  EXPECT_EQ(w.NoAssinatura(s)->OuterXml(), lido.SaveToXml());
}

TEST(TSignatureGerarXML, ValoresVaziosEValorLongoDemais) {
  TSignature vazia;
  TGerador g;
  ASSERT_TRUE(GerarXML(vazia, g));
  const std::string& bloco = g.ArquivoFormatoXML;
  for (const char* tag : {"DigestValue", "SignatureValue", "X509Certificate"}) {
    SCOPED_TRACE(tag);
    EXPECT_NE(bloco.find("<" + std::string(tag) + "></" + tag + ">"), std::string::npos);
  }
  EXPECT_NE(bloco.find("<Reference URI=\"\">"), std::string::npos);
  EXPECT_EQ(ErrosDoXmllint(bloco), "");

  TSignature longa = AssinaturaDeExemplo();
  longa.X509Certificate = std::string(1500, 'A');
  TGerador gl;
  EXPECT_FALSE(GerarXML(longa, gl));
  EXPECT_TRUE(gl.ArquivoFormatoXML.ends_with("</X509Data></KeyInfo></Signature>"));
  ASSERT_EQ(gl.ListaDeAlertas.size(), 1u);
  EXPECT_TRUE(gl.ListaDeAlertas[0].ends_with("Tamanho maior que o máximo permitido [" +
                                             longa.X509Certificate + "]."));
  EXPECT_EQ(ErrosDoXmllint(gl.ArquivoFormatoXML), "");
}

TEST(TSignatureGerarXML, ProfundidadesComIdentacao) {
  TSignature s = AssinaturaDeExemplo();
  TGerador g;
  g.Opcoes.IdentarXML = true;
  ASSERT_TRUE(GerarXML(s, g));
  std::vector<std::size_t> recuos;
  std::vector<std::string> linhas;
  const std::string& t = g.ArquivoFormatoXML;
  for (std::size_t i = 0; i < t.size();) {
    const auto fim = t.find("\r\n", i);
    ASSERT_NE(fim, std::string::npos) << "every line ends with CR LF";
    const std::string linha = t.substr(i, fim - i);
    recuos.push_back(linha.find('<'));
    linhas.push_back(linha);
    i = fim + 2;
  }
  // Signature, SignedInfo, CanonicalizationMethod, SignatureMethod, Reference, Transforms,
  // Transform x2, /Transforms, DigestMethod, DigestValue, /Reference, /SignedInfo,
  // SignatureValue, KeyInfo, X509Data, X509Certificate, /X509Data, /KeyInfo, /Signature.
  const std::vector<std::size_t> niveis = {0, 1, 2, 2, 2, 3, 4, 4, 3, 3,
                                           4, 2, 1, 1, 1, 2, 3, 2, 1, 0};
  ASSERT_EQ(recuos.size(), niveis.size());
  for (std::size_t i = 0; i < niveis.size(); ++i) EXPECT_EQ(recuos[i], niveis[i] * 3) << linhas[i];
  EXPECT_EQ(ErrosDoXmllint(t), "");
}

// Values that XML cannot carry as they are: the writer's element holds them exactly (markup
// escaped, a CR kept), and a character XML cannot carry at all becomes a blank.
TEST(NoAssinatura, ValoresComMarcacaoEQuebras) {
  TEscritor w;
  TSignature s;
  s.URI = "#a\"b\tc";
  s.DigestValue = " <x>&y ";
  s.SignatureValue = "linha1\r\nlinha2";
  s.X509Certificate = "a\x01"
                      "b";
  const TZeltXmlNodePtr no = w.NoAssinatura(s);
  TSignature lida;
  LerAssinaturaDoNo(no.Get(), lida);
  EXPECT_EQ(lida.URI, "#a\"b\tc");
  EXPECT_EQ(no->FindAnyNs("SignedInfo").FindAnyNs("Reference").FindAnyNs("DigestValue").Content(),
            " <x>&y ");
  EXPECT_EQ(lida.SignatureValue, "linha1\r\nlinha2");
  EXPECT_EQ(lida.X509Certificate, "a b");
}

}  // namespace
}  // namespace zelt
