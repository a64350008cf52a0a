// tests/platform/xml/xml_document_test.cpp
// The XML tree: building with namespaces, saving, escaping and CDATA, parsing with safe
// options, look-ups, moving between documents and the freeing of detached elements.
#include "platform/xml/xml_document.hpp"

#include <gtest/gtest.h>
#include <libxml/c14n.h>
#include <libxml/dict.h>
#include <libxml/tree.h>
#include <libxml/xmlschemas.h>

#include <memory>
#include <string>

#include "platform/core/exceptions.hpp"
#include "support/ferramentas_externas.hpp"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace zelt {
namespace {

constexpr const char* kNFe = "http://www.portalfiscal.inf.br/nfe";
constexpr const char* kDsig = "http://www.w3.org/2000/09/xmldsig#";
constexpr const char* kC14N = "http://www.w3.org/TR/2001/REC-xml-c14n-20010315";

// Canonical XML 1.0 of a whole document: what a signature digests.
std::string Canonico(const TZeltXmlDocument& doc) {
  xmlChar* out = nullptr;
  const int n = xmlC14NDocDumpMemory(doc.RawDoc(), nullptr, XML_C14N_1_0, nullptr, 0, &out);
  EXPECT_GE(n, 0);
  std::string r = out ? std::string(reinterpret_cast<char*>(out), static_cast<std::size_t>(n)) : "";
  xmlFree(out);
  return r;
}

// The tree in memory must mean what its saved text means once parsed again.
void ExpectIgualAoReparse(const TZeltXmlDocument& doc) {
  TZeltXmlDocument relido;
  relido.LoadFromXml(doc.SaveToXml());
  EXPECT_EQ(Canonico(doc), Canonico(relido));
}

// A writer builds groups detached and appends them, as the document writer does.
TEST(TZeltXmlDocument, BuildsAnNFeLikeTreeWithItsNamespaces) {
  TZeltXmlDocument doc;
  auto nfe = doc.CreateRoot("NFe", kNFe);

  auto inf = doc.CreateElement("infNFe");
  inf->SetAttribute("Id", "NFe35240512345678000195650010000001231123456786");
  inf->SetAttribute("versao", "4.00");
  auto ide = doc.CreateElement("ide");
  ide->AddChild("cUF").SetText("35");
  ide->AddChild("natOp").SetText("VENDA");
  ide->AddChild("xJust");
  inf->AppendChild(std::move(ide));
  EXPECT_TRUE(inf->AppendChild(TZeltXmlNodePtr()).IsNull());  // a left-out group adds nothing
  nfe.AppendChild(std::move(inf));
  EXPECT_FALSE(inf);

  auto sig = doc.CreateElement("Signature", kDsig);
  sig->AddChild("SignedInfo").AddChild("CanonicalizationMethod").SetAttribute("Algorithm", kC14N);
  sig->AddChild("SignatureValue").SetText("YWJj");
  nfe.AppendChild(std::move(sig));

  const std::string xml = doc.SaveToXml();
  EXPECT_EQ(xml,
            "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\">"
            "<infNFe Id=\"NFe35240512345678000195650010000001231123456786\" versao=\"4.00\">"
            "<ide><cUF>35</cUF><natOp>VENDA</natOp><xJust></xJust></ide></infNFe>"
            "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo>"
            "<CanonicalizationMethod Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\">"
            "</CanonicalizationMethod></SignedInfo><SignatureValue>YWJj</SignatureValue></Signature>"
            "</NFe>");
  EXPECT_TRUE(teste::ErrosDoXmllint(xml).empty());

  // Children are in their parent's namespace in memory, not only in the text.
  const auto cUF = nfe.Find("infNFe").Find("ide").Find("cUF");
  EXPECT_EQ(cUF.NamespaceURI(), kNFe);
  EXPECT_EQ(nfe.Find("Signature").Find("SignedInfo").Find("CanonicalizationMethod").NamespaceURI(), kDsig);
  ExpectIgualAoReparse(doc);
}

// Both wrappers of a processed document are created in the NF-e namespace; each declares it.
TEST(TZeltXmlDocument, ElementWithItsOwnNamespaceDeclaresIt) {
  TZeltXmlDocument doc;
  auto nfe = doc.CreateElement("NFe", kNFe);
  nfe->AddChild("infNFe");
  auto proc = doc.CreateRoot("nfeProc", kNFe);
  proc.SetAttribute("versao", "4.00");
  proc.AppendChild(std::move(nfe));
  proc.AddChild("protNFe").SetAttribute("versao", "4.00");
  EXPECT_EQ(doc.SaveToXml(),
            "<nfeProc xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\">"
            "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe></infNFe></NFe>"
            "<protNFe versao=\"4.00\"></protNFe></nfeProc>");
  EXPECT_EQ(proc.Find("protNFe").NamespaceURI(), kNFe);
  ExpectIgualAoReparse(doc);
}

// Declaring a default namespace afterwards (also as an xmlns attribute) moves the element and
// its children without a namespace into it; a prefixed element puts its children under its prefix.
TEST(TZeltXmlDocument, LateAndPrefixedNamespaceDeclarations) {
  TZeltXmlDocument doc;
  auto raiz = doc.CreateRoot("raiz");
  auto sig = raiz.AddChild("Signature");
  sig.AddChild("SignedInfo");
  sig.SetAttribute("xmlns", kDsig);
  auto ds = raiz.AddChild("ds:KeyInfo", "urn:ds");
  ds.AddChild("X509Data");
  EXPECT_EQ(doc.SaveToXml(),
            "<raiz><Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo></SignedInfo></Signature>"
            "<ds:KeyInfo xmlns:ds=\"urn:ds\"><ds:X509Data></ds:X509Data></ds:KeyInfo></raiz>");
  EXPECT_EQ(sig.NamespaceURI(), kDsig);
  EXPECT_EQ(sig.Find("SignedInfo").NamespaceURI(), kDsig);
  EXPECT_EQ(ds.Find("X509Data").Name(), "ds:X509Data");
  EXPECT_EQ(raiz.NamespaceURI(), "");
  ExpectIgualAoReparse(doc);
}

TEST(TZeltXmlDocument, SaveOptions) {
  TZeltXmlDocument doc;
  EXPECT_EQ(doc.SaveToXml(), "");  // no root yet
  auto a = doc.CreateRoot("a");
  EXPECT_EQ(doc.SaveToXml(), "<a></a>");
  a.AddChild("b");
  a.AddChild("c").SetText("");
  EXPECT_EQ(doc.SaveToXml(), "<a><b></b><c></c></a>");
  EXPECT_EQ(doc.SaveToXml({.Indent = false, .Declaration = true}),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a><b></b><c></c></a>");
  EXPECT_EQ(doc.SaveToXml({.Indent = true}), "<a>\n  <b></b>\n  <c></c>\n</a>");
}

// Saving reserves its result from the sizes in the tree; escaping can make the text several
// times longer than that (every "&" five bytes), and the text must still come out whole.
TEST(TZeltXmlDocument, SavesTextsFarLongerThanTheTreeSuggests) {
  TZeltXmlDocument doc;
  auto a = doc.CreateRoot("a");
  std::string texto, atributo, esperadoTexto, esperadoAtributo;
  for (int i = 0; i < 50000; ++i) {
    texto += "&<\r";
    esperadoTexto += "&amp;&lt;&#13;";
  }
  for (int i = 0; i < 5000; ++i) {
    atributo += "\"&\n";
    esperadoAtributo += "&quot;&amp;&#10;";
  }
  a.SetAttribute("v", atributo);
  a.AddChild("b").SetText(texto);
  a.AddChild("c");
  const std::string salvo = doc.SaveToXml();
  EXPECT_EQ(salvo, "<a v=\"" + esperadoAtributo + "\"><b>" + esperadoTexto + "</b><c></c></a>");
  TZeltXmlDocument relido;
  relido.LoadFromXml(salvo);
  EXPECT_EQ(relido.Root().Find("b").Content(), texto);
  EXPECT_EQ(relido.Root().AttributeValue("v"), atributo);
}

// A subtree saved alone carries the namespaces it takes from its ancestors.
TEST(TZeltXmlNode, OuterXmlStandsAlone) {
  TZeltXmlDocument doc;
  doc.LoadFromXml("<NFe xmlns=\"urn:nfe\"><infNFe Id=\"NFe1\"><ide><cUF>35</cUF></ide><x/></infNFe></NFe>");
  EXPECT_EQ(doc.Root().Find("infNFe").OuterXml(),
            "<infNFe xmlns=\"urn:nfe\" Id=\"NFe1\"><ide><cUF>35</cUF></ide><x></x></infNFe>");
  EXPECT_EQ(doc.Root().Find("infNFe").Find("ide").OuterXml({.Indent = true}),
            "<ide xmlns=\"urn:nfe\">\n  <cUF>35</cUF>\n</ide>");
}

TEST(TZeltXmlNode, EscapesTextAndAttributes) {
  struct Caso {
    std::string valor, texto, atributo;
  };
  const Caso casos[] = {
      {"a & b < c > d \"e\" 'f'", "a &amp; b &lt; c &gt; d \"e\" 'f'",
       "a &amp; b &lt; c &gt; d &quot;e&quot; 'f'"},
      {"&amp;", "&amp;amp;", "&amp;amp;"},  // already escaped text is text, escaped again
      {"Conceição São João – ÁÉÍÓÚ ñ €", "Conceição São João – ÁÉÍÓÚ ñ €", "Conceição São João – ÁÉÍÓÚ ñ €"},
      {"l1\r\nl2\tx", "l1&#13;\nl2\tx", "l1&#13;&#10;l2&#9;x"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.valor);
    TZeltXmlDocument doc;
    auto a = doc.CreateRoot("a");
    a.SetText(c.valor);
    a.SetAttribute("v", c.valor);
    const std::string xml = doc.SaveToXml();
    EXPECT_EQ(xml, "<a v=\"" + c.atributo + "\">" + c.texto + "</a>");
    TZeltXmlDocument relido;
    relido.LoadFromXml(xml);
    EXPECT_EQ(relido.Root().Content(), c.valor);
    EXPECT_EQ(relido.Root().AttributeValue("v"), c.valor);
  }
}

// A value that would make the saved text unreadable is refused where it is set.
TEST(TZeltXmlNode, RefusesTextsAndNamesThatWouldBreakTheDocument) {
  TZeltXmlDocument doc;
  auto a = doc.CreateRoot("a");
  const std::string ruins[] = {
      std::string("x\x01y"),   // control character
      std::string("x\by"),     // backspace, which the accent filter keeps
      std::string("\xE7"),     // Latin-1 byte, not UTF-8
      std::string("a\xC3"),    // cut sequence
      std::string("\xC0\xAF"), // overlong
      std::string("\xED\xA0\x80"),  // surrogate
      std::string("\xEF\xBF\xBF"),  // U+FFFF
  };
  for (const auto& r : ruins) {
    SCOPED_TRACE(testing::PrintToString(r));
    EXPECT_THROW(a.SetText(r), EZeltXmlException);
    EXPECT_THROW(a.SetAttribute("v", r), EZeltXmlException);
  }
  EXPECT_EQ(doc.SaveToXml(), "<a></a>");
  EXPECT_THROW(doc.CreateElement("a b"), EZeltXmlException);
  EXPECT_THROW(doc.CreateElement(""), EZeltXmlException);
  EXPECT_THROW(doc.CreateElement("ds:Signature"), EZeltXmlException);  // prefix without namespace
  EXPECT_THROW(a.SetAttribute("q:x", "1"), EZeltXmlException);         // undeclared prefix
  EXPECT_THROW(a.AddChild("q:x"), EZeltXmlException);
  EXPECT_THROW(TZeltXmlNode().SetText("x"), EZeltXmlException);
}

// What the tree refuses, TextoParaXml mends: each character XML cannot carry becomes one
// blank, each byte of a broken UTF-8 sequence too, and everything else is kept byte for byte.
TEST(TextoParaXml, BlanksWhatXmlCannotCarryAndKeepsTheRest) {
  struct Caso {
    const char* nome;
    std::string entrada, saida;
    std::size_t primeira;  // PosicaoInvalidaXml of the entrada
  };
  constexpr auto npos = std::string_view::npos;
  const Caso casos[] = {
      {"nothing to mend", "Café com pão\t\r\n<&>", "Café com pão\t\r\n<&>", npos},
      {"allowed beyond ASCII", "\xC2\x85 \xF0\x9F\x98\x80 \xEF\xBF\xBD", "\xC2\x85 \xF0\x9F\x98\x80 \xEF\xBF\xBD", npos},
      {"backspace", "CAFE\bTORRADO", "CAFE TORRADO", 4},
      {"DBF end-of-file mark", "ARROZ\x1A", "ARROZ ", 5},
      {"escape sequence", "\x1B[1mNEGRITO", " [1mNEGRITO", 0},
      {"NUL and other C0", std::string("a\0b\x01\x1F", 5), "a b  ", 1},
      {"Latin-1 bytes", "Ma\xE7\xE3 doce", "Ma   doce", 2},
      {"lone lead byte at the end", "PAO\xC3", "PAO ", 3},
      {"lead byte without continuation", "P\xC3O", "P O", 1},
      {"overlong", "/\xC0\xAF", "/  ", 1},
      {"surrogate", "\xED\xA0\x80x", "   x", 0},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", "    ", 0},
      {"U+FFFE and U+FFFF", "a\xEF\xBF\xBE\xEF\xBF\xBF" "b", "a  b", 1},
      {"faults after good multibyte text", "ação\x02ç\x7F\xC3", "ação ç\x7F ", 6},
  };
  TZeltXmlDocument doc;
  auto a = doc.CreateRoot("a");
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(PosicaoInvalidaXml(c.entrada), c.primeira);
    const std::string mendado = TextoParaXml(c.entrada);
    EXPECT_EQ(mendado, c.saida);
    EXPECT_EQ(PosicaoInvalidaXml(mendado), npos);
    EXPECT_NO_THROW(a.SetText(mendado));
    EXPECT_NO_THROW(a.SetAttribute("v", mendado));
  }
  // A text that needs nothing is handed back, not copied.
  std::string longo(1000, 'x');
  const char* dados = longo.data();
  EXPECT_EQ(TextoParaXml(std::move(longo)).data(), dados);
}

// Only a value that is one CDATA section as a whole is written as one (the QR-code case).
TEST(TZeltXmlNode, CDataOnlyForAWholeCDataValue) {
  struct Caso {
    std::string valor, salvo, conteudo;
  };
  const Caso casos[] = {
      {"<![CDATA[https://h.sefaz/qr?chNFe=35&nVersao=100]]>",
       "<q><![CDATA[https://h.sefaz/qr?chNFe=35&nVersao=100]]></q>", "https://h.sefaz/qr?chNFe=35&nVersao=100"},
      {"<![CDATA[]]>", "<q><![CDATA[]]></q>", ""},
      {"texto <![CDATA[x]]>", "<q>texto &lt;![CDATA[x]]&gt;</q>", "texto <![CDATA[x]]>"},
      {"<![CDATA[x]]> fim", "<q>&lt;![CDATA[x]]&gt; fim</q>", "<![CDATA[x]]> fim"},
      {"<![CDATA[a]]>b<![CDATA[c]]>", "<q>&lt;![CDATA[a]]&gt;b&lt;![CDATA[c]]&gt;</q>", "<![CDATA[a]]>b<![CDATA[c]]>"},
      {"<![CDATA[x", "<q>&lt;![CDATA[x</q>", "<![CDATA[x"},
      {"https://h.sefaz/qr?p=35|2|1", "<q>https://h.sefaz/qr?p=35|2|1</q>", "https://h.sefaz/qr?p=35|2|1"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.valor);
    TZeltXmlDocument doc;
    auto q = doc.CreateRoot("q");
    q.SetText(c.valor);
    EXPECT_EQ(q.Content(), c.conteudo);
    EXPECT_EQ(doc.SaveToXml(), c.salvo);
    TZeltXmlDocument relido;
    relido.LoadFromXml(c.salvo);
    EXPECT_EQ(relido.Root().Content(), c.conteudo);
    EXPECT_EQ(relido.SaveToXml(), c.salvo);  // a parsed CDATA section stays one
  }
}

TEST(TZeltXmlDocument, ParseErrorsCarryTheParserMessage) {
  struct Caso {
    std::string xml, mensagem;
  };
  const Caso casos[] = {
      {"<a><b></a>", "Opening and ending tag mismatch: b line 1 and a"},
      {"<a>&e;</a>", "Entity 'e' not defined"},
      {"<p:a/>", "Namespace prefix p on a is not defined"},
      {"<a", "Couldn't find end of Start Tag a line 1"},
      {"<a/><b/>", "Extra content at the end of the document"},
      {"   ", "Start tag expected, '<' not found"},
      {"", "Documento XML vazio"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.xml);
    TZeltXmlDocument doc;
    doc.LoadFromXml("<anterior/>");
    try {
      doc.LoadFromXml(c.xml);
      ADD_FAILURE() << "aceitou";
    } catch (const EZeltXmlException& e) {
      EXPECT_EQ(std::string(e.what()), c.mensagem);
    }
    EXPECT_TRUE(doc.Root().IsNull());  // a failed load leaves no tree behind
  }
}

// Documents come from outside: nothing they declare may reach the file system or network.
TEST(TZeltXmlDocument, RefusesAnyDoctype) {
  const std::string casos[] = {
      "<!DOCTYPE x [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><x>&e;</x>",
      "<?xml version=\"1.0\"?>\n<!DOCTYPE x [<!ENTITY % p SYSTEM \"file:///etc/passwd\"> %p;]><x/>",
      "<!DOCTYPE x SYSTEM \"file:///etc/passwd\"><x/>",
      "<!DOCTYPE x SYSTEM \"http://127.0.0.1:9/x.dtd\"><x/>",
      "<!DOCTYPE x [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
      "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">]><x>&d;&d;&d;</x>",
      "<!DOCTYPE x><x/>",
  };
  for (const auto& xml : casos) {
    SCOPED_TRACE(xml);
    TZeltXmlDocument doc;
    try {
      doc.LoadFromXml(xml);
      ADD_FAILURE() << "aceitou: " << doc.SaveToXml();
    } catch (const EZeltXmlException& e) {
      EXPECT_EQ(std::string(e.what()), "Documento XML com DOCTYPE não é aceito");
    }
    EXPECT_TRUE(doc.Root().IsNull());
    EXPECT_EQ(doc.SaveToXml().find("root:"), std::string::npos);
  }
}

// A refusal carries where it was found and why in Portuguese, for a caller that tells its user
// (the importers' message names the line, the element open there and the note's item); the
// message stays the parser's. The first error counts, not the last.
TEST(TZeltXmlDocument, RefusalSaysWhereAndWhyInPortuguese) {
  using TMotivo = TFalhaLeituraXml::TMotivo;
  const struct {
    std::string xml;
    TMotivo motivo;
    int linha;
    std::string descricao;
    std::string abertos;  // name@line[nItem] of each open element, outermost first
  } casos[] = {
      {"<a>\n<det nItem=\"7\">\n<b>x</c></det></a>", TMotivo::Sintaxe, 3,
       "a tag de fechamento </c> não fecha a tag <b> aberta na linha 3", "a@1 det@2[7] b@3"},
      // Errors inside a start tag: its element, not yet opened by the parser, is the one at fault.
      {"<a><p:b>P\xE9</p:b></a>", TMotivo::Sintaxe, 1,
       "o prefixo p da tag b não foi declarado (xmlns:p)", "a@1 p:b@1"},
      {"<a>\n<det nItem=\"7\" p:x=\"1\"/></a>", TMotivo::Sintaxe, 2,
       "o prefixo p do atributo p:x da tag det não foi declarado (xmlns:p)", "a@1 det@2[7]"},
      {"<a>\n<!-- <c> -->\n<b\n  y='>' z>", TMotivo::Sintaxe, 4, "o atributo z não tem valor", "a@1 b@3"},
      {"<a xmlns:p=\"\"/>", TMotivo::Sintaxe, 1,
       "a declaração xmlns:p está vazia: um prefixo precisa do endereço de um namespace", "a@1"},
      {"<a xmlns:xml=\"urn:x\"/>", TMotivo::Sintaxe, 1,
       "o prefixo xml só pode ser o do namespace http://www.w3.org/XML/1998/namespace", "a@1"},
      {"<?xml version=\"2.0\"?><a/>", TMotivo::Sintaxe, 1, "a declaração <?xml ...?> traz a versão 2.0 do XML; uma NF-e é XML 1.0", ""},
      {"<a>\n<b/></a", TMotivo::Sintaxe, 2, "a tag de fechamento </a> não termina com '>'", "a@1"},
      {"<a><b>P\xE9z</b></a>", TMotivo::Sintaxe, 1,
       "texto que não é UTF-8 válido (byte 0xE9): o arquivo foi gravado em outra codificação (como "
       "Windows-1252) e declara UTF-8, ou não declara nenhuma",
       "a@1 b@1"},
      {"<a x='1' x='2'/>", TMotivo::Sintaxe, 1, "o atributo x aparece duas vezes na mesma tag", "a@1"},
      {"<a>&#1;</a>", TMotivo::Sintaxe, 1, "caractere que o XML não admite (U+0001)", "a@1"},
      {"<a>\n<b>", TMotivo::Sintaxe, 2, "o arquivo termina antes de </b>, que fecha a tag aberta na linha 2",
       "a@1 b@2"},
      {"<a/>\n<b/>", TMotivo::Sintaxe, 2, "há texto ou outra tag depois do fim do elemento raiz", "b@2"},
      {"<?xml version=\"1.0\"?>\n\n<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>", TMotivo::Doctype, 3,
       "o documento traz uma declaração <!DOCTYPE>, que não é aceita num documento recebido", ""},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.xml);
    TZeltXmlDocument doc;
    try {
      doc.LoadFromXml(c.xml);
      ADD_FAILURE() << "aceitou";
    } catch (const EZeltXmlLeitura& e) {
      const TFalhaLeituraXml& f = e.Falha();
      EXPECT_EQ(f.Motivo, c.motivo);
      EXPECT_EQ(f.Linha, c.linha);
      EXPECT_EQ(f.Descricao, c.descricao);
      std::string abertos;
      for (const auto& a : f.Abertos) {
        abertos += (abertos.empty() ? "" : " ") + a.Nome + "@" + std::to_string(a.Linha);
        if (!a.Atributo("nItem").empty()) abertos += "[" + a.Atributo("nItem") + "]";
      }
      EXPECT_EQ(abertos, c.abertos);
    }
    EXPECT_TRUE(doc.Root().IsNull());
  }
}

// Reading for a schema check builds no tree but refuses exactly what LoadFromXml refuses,
// with the same messages, and leaves the verdict to the validation context.
TEST(ValidarAoLer, RefusesWhatTheTreeReaderRefusesAndValidatesTheRest) {
  const std::string xsd =
      "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\">"
      "<xs:element name=\"a\"><xs:complexType><xs:sequence>"
      "<xs:element name=\"n\" type=\"xs:int\" maxOccurs=\"unbounded\"/>"
      "</xs:sequence></xs:complexType></xs:element></xs:schema>";
  std::unique_ptr<xmlSchemaParserCtxt, void (*)(xmlSchemaParserCtxtPtr)> pctxt(
      xmlSchemaNewMemParserCtxt(xsd.data(), static_cast<int>(xsd.size())), xmlSchemaFreeParserCtxt);
  std::unique_ptr<xmlSchema, void (*)(xmlSchemaPtr)> schema(xmlSchemaParse(pctxt.get()), xmlSchemaFree);
  ASSERT_TRUE(schema);
  // The verdict of one reading; the message when the text is refused.
  const auto ler = [&](const std::string& xml, std::string& recusa) {
    std::unique_ptr<xmlSchemaValidCtxt, void (*)(xmlSchemaValidCtxtPtr)> v(
        xmlSchemaNewValidCtxt(schema.get()), xmlSchemaFreeValidCtxt);
    xmlSchemaSetValidStructuredErrors(v.get(), [](void*, auto) {}, nullptr);
    recusa.clear();
    try {
      ValidarAoLer(xml, {}, v.get());
    } catch (const EZeltXmlException& e) {
      recusa = e.what();
      return false;
    }
    return xmlSchemaIsValid(v.get()) == 1;
  };
  struct Caso {
    std::string xml;
    bool valido;
    std::string recusa;  // empty: read to the end
  };
  const Caso casos[] = {
      {"<a><n>1</n><n>2</n></a>", true, ""},
      {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a><n>1</n></a>", true, ""},
      {"<a><n>x</n></a>", false, ""},
      {"<a><m>1</m></a>", false, ""},
      {"<b/>", false, ""},
      {"<a><n>1</n></b>", false, "Opening and ending tag mismatch: a line 1 and b"},
      {"<a>&e;</a>", false, "Entity 'e' not defined"},
      {"<a><n>1</n></a><a/>", false, "Extra content at the end of the document"},
      {"<p:a/>", false, "Namespace prefix p on a is not defined"},
      {"", false, "Documento XML vazio"},
      {std::string("<a>\0</a>", 8), false, "Documento XML com caractere nulo (byte 4)"},
      {"<!DOCTYPE a [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><a>&e;</a>", false,
       "Documento XML com DOCTYPE não é aceito"},
      {"<!DOCTYPE a SYSTEM \"http://127.0.0.1:9/a.dtd\"><a/>", false, "Documento XML com DOCTYPE não é aceito"},
  };
  for (int volta = 0; volta < 2; ++volta) {  // each reading leaves the next one as it found it
    for (const auto& c : casos) {
      SCOPED_TRACE(c.xml);
      std::string recusa;
      EXPECT_EQ(ler(c.xml, recusa), c.valido);
      EXPECT_EQ(recusa, c.recusa);
      if (!c.recusa.empty()) {  // the same message as the tree reader's
        TZeltXmlDocument doc;
        try {
          doc.LoadFromXml(c.xml);
          ADD_FAILURE() << "o leitor da árvore aceitou";
        } catch (const EZeltXmlException& e) {
          EXPECT_EQ(std::string(e.what()), c.recusa);
        }
      }
    }
  }
}

// Readings on one thread share a parser, and every document read shares its dictionary of
// names. Documents with ever new names (an outside sender can make them) must not make each
// new document carry, and keep alive, the names of all the others.
TEST(TZeltXmlDocument, ADocumentDoesNotCarryTheNamesOfEveryDocumentReadBefore) {
  const auto comNomes = [](int d) {
    std::string xml = "<r>";
    for (int i = 0; i < 1000; ++i) xml += "<n" + std::to_string(d) + "_" + std::to_string(i) + "/>";
    return xml + "</r>";
  };
  for (int d = 0; d < 100; ++d) {
    TZeltXmlDocument doc;
    ASSERT_NO_THROW(doc.LoadFromXml(comNomes(d))) << "documento " << d;
    ASSERT_NE(doc.RawDoc()->dict, nullptr);
    EXPECT_LT(xmlDictSize(doc.RawDoc()->dict), 20000) << "documento " << d;
  }
}

TEST(TZeltXmlDocument, ParsesOtherEncodingsIntoUtf8) {
  TZeltXmlDocument doc;
  doc.LoadFromXml("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a v=\"S\xE3o\">Concei\xE7\xE3o</a>");
  EXPECT_EQ(doc.Root().Content(), "Conceição");
  EXPECT_EQ(doc.Root().AttributeValue("v"), "São");
  EXPECT_EQ(doc.SaveToXml(), "<a v=\"São\">Conceição</a>");
  doc.LoadFromXml("\xEF\xBB\xBF<a>ç</a>");  // UTF-8 with byte-order mark
  EXPECT_EQ(doc.Root().Content(), "ç");
}

// Where an element stands, for error messages: names as written, a position only among
// siblings of the same name.
TEST(TZeltXmlNode, PathNamesTheElementInItsDocument) {
  TZeltXmlDocument doc;
  doc.LoadFromXml("<a xmlns:p=\"urn:p\"><p:b/><p:b><c/></p:b><b/><d/><d><e/></d></a>");
  const TZeltXmlNode a = doc.Root();
  EXPECT_EQ(a.Path(), "/a");
  EXPECT_EQ(a.FindAll("p:b")[1].Find("c").Path(), "/a/p:b[2]/c");
  EXPECT_EQ(a.Children()[2].Path(), "/a/b");  // p:b is another name
  EXPECT_EQ(a.FindAll("d")[1].Find("e").Path(), "/a/d[2]/e");
  EXPECT_EQ(TZeltXmlNode().Path(), "");
}

// Readers match direct children by local name, so prefixed and unprefixed documents read alike.
TEST(TZeltXmlNode, FindsDirectChildrenByNameOrLocalName) {
  TZeltXmlDocument doc;
  doc.LoadFromXml(
      "<nfe:NFe xmlns:nfe=\"urn:nfe\" xmlns:ds=\"urn:ds\"><!-- c --><nfe:infNFe Id=\"NFe1\" ds:a=\"p\">"
      "<nfe:det nItem=\"1\"></nfe:det><det nItem=\"2\"/><nfe:total><nfe:det nItem=\"9\"/></nfe:total>"
      "</nfe:infNFe> texto <ds:Signature/></nfe:NFe>");
  const auto raiz = doc.Root();
  struct Caso {
    std::string nome;
    bool anyNs;
    const char* achado;  // Name() of what is found, "" for nothing
  };
  const Caso casos[] = {
      {"infNFe", false, "nfe:infNFe"},   {"nfe:infNFe", false, "nfe:infNFe"},
      {"ds:infNFe", false, ""},          {"ds:infNFe", true, "nfe:infNFe"},
      {"Signature", false, "ds:Signature"}, {"Signature", true, "ds:Signature"},
      {"det", false, ""},                {"INFNFE", false, ""},  // direct children only; case counts
      // Names are compared in place: a wanted name that is only a start or an extension of the
      // real one, or that runs past its end, finds nothing.
      {"infNF", false, ""},              {"infNFeX", false, ""},
      {"nfe:infNF", false, ""},          {"nf:infNFe", false, ""},
      {"nfe:", false, ""},               {"", false, ""},
      {std::string("infNFe\0", 7), false, ""},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(testing::PrintToString(c.nome) + (c.anyNs ? " AnyNs" : ""));
    const auto n = c.anyNs ? raiz.FindAnyNs(c.nome) : raiz.Find(c.nome);
    EXPECT_EQ(n.Name(), c.achado);
  }

  const auto inf = raiz.Find("infNFe");
  EXPECT_EQ(inf.LocalName(), "infNFe");
  EXPECT_EQ(inf.Prefix(), "nfe");
  EXPECT_EQ(inf.NamespaceURI(), "urn:nfe");
  EXPECT_EQ(inf.AttributeValue("Id"), "NFe1");
  EXPECT_FALSE(inf.Attribute("versao").has_value());
  EXPECT_EQ(inf.AttributeValue("versao"), "");
  EXPECT_EQ(inf.AttributeValue("ds:a"), "p");  // attributes by the name as written
  EXPECT_FALSE(inf.Attribute("a").has_value());
  EXPECT_FALSE(inf.Attribute("I").has_value());
  EXPECT_FALSE(inf.Attribute("Id2").has_value());

  std::string itens;
  for (const auto& d : inf.FindAll("det")) itens += d.AttributeValue("nItem");
  EXPECT_EQ(itens, "12");  // the det inside total is not a child of infNFe
  EXPECT_EQ(inf.FindAll("nfe:det").size(), 1u);
  EXPECT_EQ(inf.FindAllAnyNs("x:det").size(), 2u);

  // Navigation skips comments and text.
  EXPECT_EQ(raiz.FirstChild(), inf);
  EXPECT_EQ(inf.NextSibling().Name(), "ds:Signature");
  EXPECT_TRUE(inf.NextSibling().NextSibling().IsNull());
  EXPECT_EQ(inf.Parent(), raiz);
  EXPECT_TRUE(raiz.Parent().IsNull());
  EXPECT_EQ(raiz.Children().size(), 2u);
  EXPECT_EQ(raiz.Content(), " texto ");
  EXPECT_TRUE(raiz.Find("nada").Find("outro").IsNull());  // look-ups chain through nothing
  EXPECT_EQ(raiz.Find("nada").Content(), "");

  // The text of a leaf is viewed in the tree; any other content is joined into the buffer.
  std::string buffer;
  EXPECT_EQ(raiz.Content(buffer), " texto ");
  EXPECT_EQ(buffer, " texto ");
  TZeltXmlDocument folhas;
  folhas.LoadFromXml("<a><b>x &amp; y</b><c><![CDATA[<q>]]></c><d/><e>1<f>2</f>3</e></a>");
  for (const auto& [nome, texto] : {std::pair{"b", "x & y"}, {"c", "<q>"}, {"d", ""}, {"nada", ""}}) {
    std::string vazio;
    EXPECT_EQ(folhas.Root().Find(nome).Content(vazio), texto) << nome;
    EXPECT_EQ(vazio, "") << nome;
  }
  EXPECT_EQ(folhas.Root().Find("e").Content(buffer), "123");
}

// The children taken by a list find, for every name of the list, what the element's own
// look-ups find: duplicates in order, prefixed children by their local name, names that share
// a beginning or an end, children that are not elements, a name the list has and the element
// does not, and elements of many children.
constexpr auto kNomesDeTeste = NomesXml("vBC", "vICMS", "abXd", "abYd", "abZd", "CST", "x", "c0", "c22", "c23",
                                        "fim", "r", "nada", "vBCST", "vBCSTRet");

TEST(TZeltXmlCampos, FindsWhatTheElementFinds) {
  std::string muitos = "<r>";
  for (int i = 0; i < 700; ++i) muitos += "<c" + std::to_string(i % 23) + ">" + std::to_string(i) + "</c" + std::to_string(i % 23) + ">";
  muitos += "<fim/></r>";
  const std::string documentos[] = {
      "<r xmlns:p=\"urn:p\"><vBC>1</vBC> texto <vICMS/><!-- c --><abXd/><abYd/><vBC>2</vBC>"
      "<p:vBC>3</p:vBC><CST/><x/><vBC>4</vBC><vBCSTRet/><vBCST/><vbc/><?pi x?><r><vBC/></r></r>",
      "<p:r xmlns:p=\"urn:p\"><p:x>1</p:x><x>2</x><p:vBCST/></p:r>",
      muitos,
      "<r/>",
  };
  for (const std::string& xml : documentos) {
    SCOPED_TRACE(xml.substr(0, 60));
    TZeltXmlDocument doc;
    doc.LoadFromXml(xml);
    const TZeltXmlNode raiz = doc.Root();
    const TZeltXmlCampos<kNomesDeTeste> campos(raiz);
    EXPECT_EQ(campos.Node(), raiz);
    EXPECT_TRUE(campos);
    for (std::size_t k = 0; k < kNomesDeTeste.Tamanho(); ++k) {
      const std::string nome(kNomesDeTeste.Nomes()[k]);
      SCOPED_TRACE(nome);
      EXPECT_EQ(campos.NaPosicao(k), raiz.Find(nome));
    }
    EXPECT_EQ(campos.Find("vBC"), raiz.Find("vBC"));
    EXPECT_EQ(campos.FindAll("vBC"), raiz.FindAll("vBC"));
    EXPECT_EQ(campos.FindAll("c22"), raiz.FindAll("c22"));
    EXPECT_EQ(campos.FindAll("x"), raiz.FindAll("x"));
    EXPECT_EQ(campos.FindAll("nada"), raiz.FindAll("nada"));
  }
  const TZeltXmlCampos<kNomesDeTeste> nenhum{TZeltXmlNode()};
  EXPECT_FALSE(nenhum);
  EXPECT_EQ(nenhum.Find("vBC"), TZeltXmlNode());
  EXPECT_TRUE(nenhum.FindAll("vBC").empty());
  // A name that is not in the list (campos.Find("vIPI")), an empty name or a prefixed one in a
  // list, or a name listed twice, do not compile.
}

TEST(TZeltXmlNode, MovesSubtreesBetweenDocumentsKeepingNamespaces) {
  TZeltXmlDocument destino;
  auto s = destino.CreateRoot("s", "urn:b");
  {
    TZeltXmlDocument origem;
    origem.LoadFromXml(
        "<r xmlns=\"urn:a\" xmlns:p=\"urn:p\"><x p:at=\"1\"><p:y>t</p:y><z/></x><w/></r>");
    s.MoveChild(origem.Root().Find("x"));
    auto solto = origem.CreateElement("grupo");  // detached, from a parsed document
    solto->AddChild("campo").SetText("v");
    s.AppendChild(std::move(solto));
    EXPECT_EQ(origem.SaveToXml(), "<r xmlns=\"urn:a\" xmlns:p=\"urn:p\"><w></w></r>");
  }  // the source document is gone before the destination is used

  auto x = s.Find("x");
  EXPECT_EQ(x.NamespaceURI(), "urn:a");
  EXPECT_EQ(x.Find("y").NamespaceURI(), "urn:p");
  EXPECT_EQ(x.Find("z").NamespaceURI(), "urn:a");
  EXPECT_EQ(x.AttributeValue("p:at"), "1");
  EXPECT_EQ(s.Find("grupo").Find("campo").NamespaceURI(), "urn:b");  // takes its new parent's
  const std::string xml = destino.SaveToXml();
  EXPECT_TRUE(teste::ErrosDoXmllint(xml).empty()) << xml;
  EXPECT_EQ(xml,
            "<s xmlns=\"urn:b\"><x xmlns=\"urn:a\" xmlns:p=\"urn:p\" p:at=\"1\"><p:y>t</p:y><z></z></x>"
            "<grupo><campo>v</campo></grupo></s>");
  ExpectIgualAoReparse(destino);

  // Moving within one document; an element cannot go under itself.
  auto w = s.AddChild("w");
  w.MoveChild(x);
  EXPECT_EQ(s.Find("w").Find("x").Find("y").Content(), "t");
  EXPECT_THROW(x.MoveChild(w), EZeltXmlException);
  ExpectIgualAoReparse(destino);

  // Out of the element that declares its prefix: the declaration must come along.
  TZeltXmlDocument doc;
  doc.LoadFromXml("<r><a xmlns:p=\"urn:p\"><p:b p:v=\"1\"/></a><c/></r>");
  auto b = doc.Root().Find("c").MoveChild(doc.Root().Find("a").Find("b"));
  EXPECT_EQ(b.NamespaceURI(), "urn:p");
  EXPECT_TRUE(teste::ErrosDoXmllint(doc.SaveToXml()).empty()) << doc.SaveToXml();
  ExpectIgualAoReparse(doc);
}

// Short texts of a parsed document live inside their nodes. Changing, growing, copying and
// moving them, and freeing their document afterwards, must behave as for any other text (the
// sanitizer build sees a bad free or a read of freed memory).
TEST(TZeltXmlDocument, ParsedShortTextsChangeLikeAnyOther) {
  TZeltXmlDocument doc;
  doc.LoadFromXml("<r><a>curto</a><b>um texto mais longo que dezesseis bytes</b><c>x<d>y</d>z</c></r>");
  auto r = doc.Root();
  r.Find("a").SetText("outro");
  r.Find("b").SetText("");
  auto c = r.Find("c");
  xmlNodeAddContent(c.RawNode()->children, BAD_CAST " e mais um bom pedaço");
  xmlNodeSetContent(c.Find("d").RawNode()->children, BAD_CAST "um texto novo, longo");
  EXPECT_EQ(c.OuterXml(), "<c>x e mais um bom pedaço<d>um texto novo, longo</d>z</c>");
  EXPECT_EQ(doc.SaveToXml(), "<r><a>outro</a><b></b><c>x e mais um bom pedaço<d>um texto novo, longo</d>z</c></r>");

  TZeltXmlDocument outro;
  doc.LoadFromXml("<r><c>x<d>y</d>z</c></r>");
  outro.CreateRoot("s").MoveChild(doc.Root().Find("c"));
  doc.Clear();
  EXPECT_EQ(outro.SaveToXml(), "<s><c>x<d>y</d>z</c></s>");
  outro.Root().Find("c").Find("d").SetText("w");
  EXPECT_EQ(outro.Root().Find("c").Content(), "xwz");
}

// A group that builds an element and returns nothing must not leak it, also when the element
// outlives the tree of its document.
TEST(TZeltXmlNodePtr, FreesWhatIsNeverAppended) {
  TZeltXmlDocument doc;
  {
    auto g = doc.CreateElement("grupo", kNFe);
    g->AddChild("campo").SetText("x");
    g->SetAttribute("a", "b");
  }
  auto guardado = doc.CreateElement("solto");
  guardado->AddChild("x");
  doc.LoadFromXml("<a><b/></a>");  // a parsed document names its nodes from a dictionary
  auto doParsed = doc.CreateElement("y");
  doParsed->AddChild("z").SetText("w");
  doc.LoadFromXml("<c/>");
  doc.Clear();
  EXPECT_EQ(doParsed->OuterXml(), "<y><z>w</z></y>");
  guardado = std::move(doParsed);  // frees the former "solto"
  EXPECT_EQ(guardado->Name(), "y");
  std::vector<TZeltXmlNodePtr> grupos;
  grupos.push_back(doc.CreateElement("g1"));
  grupos.push_back(doc.CreateElement("g2"));
  auto raiz = doc.CreateRoot("r");
  raiz.AppendChildren(std::move(grupos));
  EXPECT_EQ(doc.SaveToXml(), "<r><g1></g1><g2></g2></r>");
  auto semRaiz = doc.CreateElement("outra");
  doc.SetRoot(std::move(semRaiz));  // the former root is freed
  EXPECT_EQ(doc.SaveToXml(), "<outra></outra>");
  guardado.Reset();
  EXPECT_FALSE(guardado);
#if defined(__SANITIZE_ADDRESS__)
  EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
#endif
}

}  // namespace
}  // namespace zelt
