// tests/fiscal/security/c14n_arvore_test.cpp
// The canonical bytes written directly over the tree are libxml2's, byte for byte, for every
// tree it takes (the subtree of an element, the whole document less the signature, a small
// subtree such as SignedInfo); every other tree is left to libxml2 with the output untouched.
// The same for the saved text of a document.
#include "fiscal/security/c14n_arvore.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "documentos_assinatura.hpp"
#include "fiscal/security/dfe_excecoes.hpp"
#include "platform/xml/xml_document.hpp"

namespace zelt {
namespace {

// The first element named nome in document order (null for an empty name).
xmlNodePtr Achar(xmlNodePtr n, const std::string& nome) {
  if (nome.empty()) return nullptr;
  for (; n != nullptr; n = n->next) {
    if (n->type != XML_ELEMENT_NODE) continue;
    if (reinterpret_cast<const char*>(n->name) == nome) return n;
    if (xmlNodePtr achado = Achar(n->children, nome)) return achado;
  }
  return nullptr;
}

struct Caso {
  const char* nome;
  std::string xml;
  std::string apice;     // empty: the whole document
  std::string excluido;  // empty: nothing left out
  bool direto;           // written directly (else left to libxml2)
};

const std::string kNs = "http://www.portalfiscal.inf.br/nfe";
const std::string kDSig = "http://www.w3.org/2000/09/xmldsig#";
const std::string kNFe =
    "<NFe xmlns=\"" + kNs + "\"><infNFe versao=\"4.00\" Id=\"NFe1\" b='1&amp;2&lt;3\"&quot;>' "
    "a=\"&#9;x&#10;y&#13;z\" z=\"\" \xC3\xA9=\"\xC3\xA7\"><t>a&amp;b&lt;c&gt;d&#13;e \xC3\xA7 "
    "&#x1F600;</t><vazio/><c><![CDATA[<x>&]]></c><!-- nota --><n xmlns=\"" + kNs + "\">1</n>"
    "<u xmlns=\"\"><w xmlns=\"urn:w\"/><s/></u></infNFe><Signature xmlns=\"" + kDSig +
    "\"><SignedInfo><Reference URI=\"#NFe1\"><DigestValue>AA==</DigestValue></Reference>"
    "</SignedInfo></Signature></NFe>";

const Caso kCasos[] = {
    {"referencia", kNFe, "infNFe", "", true},
    {"documento sem a assinatura", kNFe, "", "Signature", true},
    {"documento inteiro", kNFe, "", "", true},
    {"SignedInfo", kNFe, "SignedInfo", "", true},
    {"sem namespace sob um padrao", kNFe, "u", "", true},
    {"namespace proprio sob um vazio", kNFe, "w", "", true},
    {"redeclarado igual", kNFe, "n", "", true},
    {"nfeProc",
     "<nfeProc xmlns=\"" + kNs + "\" versao=\"4.00\">" + kNFe +
         "<protNFe versao=\"4.00\"><infProt><cStat>100</cStat></infProt></protNFe></nfeProc>",
     "infNFe", "", true},
    {"sem namespace algum", "<a z=\"1\" a=\"2\" M=\"3\"><b x=\"1\"/>t</a>", "", "", true},
    {"NF-e de teste", teste::NFeParaAssinar(3), "infNFe", "", true},
    // Left to libxml2.
    {"prefixo no apice", "<p:a xmlns:p=\"urn:p\"><p:b/></p:a>", "b", "", false},
    {"prefixo declarado abaixo", "<a><b xmlns:q=\"urn:q\"/></a>", "", "", false},
    {"xml:lang no ancestral", "<a xml:lang=\"pt\"><b/></a>", "b", "", false},
    {"atributo com namespace", "<a xmlns:p=\"urn:p\"><b p:x=\"1\"/></a>", "", "", false},
    {"instrucao no conjunto", "<a><?pi dados?></a>", "", "", false},
    {"comentario ao lado da raiz", "<!--c--><a/>", "", "", false},
    {"namespace com caractere a escapar", "<a xmlns=\"urn:a&amp;b\"/>", "", "", false},
};

TEST(C14NDireto, BytesDaLibXml2) {
  for (const Caso& c : kCasos) {
    SCOPED_TRACE(c.nome);
    TZeltXmlDocument doc;
    doc.LoadFromXml(c.xml);
    xmlDocPtr d = doc.RawDoc();
    xmlNodePtr apice = Achar(d->children, c.apice);
    xmlNodePtr excluido = Achar(d->children, c.excluido);
    ASSERT_EQ(apice == nullptr, c.apice.empty());
    ASSERT_EQ(excluido == nullptr, c.excluido.empty());
    const std::string esperado = C14NPelaLibXml2(d, apice, excluido);
    std::string saida = "intocada";
    EXPECT_EQ(EscreverC14NDireto(d, apice, excluido, saida), c.direto);
    EXPECT_EQ(saida, c.direto ? esperado : "intocada");
    // libxml2 is asked afterwards too: the direct pass leaves no mark in the tree.
    EXPECT_EQ(C14NPelaLibXml2(d, apice, excluido), esperado);
  }
}

TEST(SalvarDireto, TextoDaLibXml2) {
  const std::string decl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
  struct CasoSalvo {
    const char* nome;
    std::string xml;
    bool direto;
  };
  const CasoSalvo casos[] = {
      {"NF-e", decl + kNFe, true},
      {"NF-e de teste", decl + teste::NFeParaAssinar(3), true},
      {"comentario ao lado da raiz", decl + "<!--c--><a x='1'>t<![CDATA[]]></a><!--d-->", true},
      {"namespace com &", decl + "<a xmlns=\"urn:a&amp;b\"/>", true},
      {"sem declaracao de codificacao", "<a x=\"\xC3\xA7\"/>", false},
      {"prefixo", decl + "<p:a xmlns:p=\"urn:p\"/>", false},
      {"xml:lang", decl + "<a xml:lang=\"pt\"/>", false},
      {"instrucao", decl + "<a><?pi dados?></a>", false},
  };
  for (const CasoSalvo& c : casos) {
    SCOPED_TRACE(c.nome);
    TZeltXmlDocument doc;
    doc.LoadFromXml(c.xml);
    const std::string esperado = "antes|" + SalvoPelaLibXml2(doc.RawDoc());
    std::string saida = "antes|";
    EXPECT_EQ(SalvarDireto(doc.RawDoc(), saida), c.direto);
    EXPECT_EQ(saida, c.direto ? esperado : "antes|");
  }
}

// libxml2 refuses a relative namespace name anywhere in the document, in the subset or not;
// the direct pass leaves those documents to it, so the refusal stays.
TEST(C14NDireto, NamespaceRelativoFicaComALibXml2) {
  const std::pair<std::string, std::string> casos[] = {
      {"<evento xmlns=\"nfe\"><infEvento Id=\"ID1\"/></evento>", "infEvento"},
      {"<r><a/><b xmlns=\"relativo\"/></r>", "a"},
      {"<r xmlns=\"urn:r\"><a/><b xmlns=\"../x\"/></r>", "a"},
  };
  for (const auto& [xml, nome] : casos) {
    SCOPED_TRACE(xml);
    TZeltXmlDocument doc;
    doc.LoadFromXml(xml);
    xmlNodePtr apice = Achar(doc.RawDoc()->children, nome);
    std::string saida;
    EXPECT_FALSE(EscreverC14NDireto(doc.RawDoc(), apice, nullptr, saida));
    ::testing::internal::CaptureStderr();  // what libxml2 prints about it
    EXPECT_THROW(C14NPelaLibXml2(doc.RawDoc(), apice, nullptr), EZeltDFeException);
    ::testing::internal::GetCapturedStderr();
  }
}

}  // namespace
}  // namespace zelt
