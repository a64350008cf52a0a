// tests/platform/xml/xml_limites_test.cpp
// The limits of a parse: what is refused before the parser sees the text (size, attributes of
// one element, NUL characters, encodings the parser would switch to unseen), with the message
// that says why, and what still reads as before (markup-like characters in text, comments and
// attribute values; the other encodings). A refusal carries our message, never the parser's:
// the parser never ran, so a hostile text costs one scan.
#include <gtest/gtest.h>

#include <string>

#include "platform/core/exceptions.hpp"
#include "platform/xml/xml_document.hpp"

namespace zelt {
namespace {

// An element with n attributes a0="0" a1="1" ...
std::string ComAtributos(std::size_t n, std::string_view nome = "a") {
  std::string r = "<" + std::string(nome);
  for (std::size_t i = 0; i < n; ++i) r += " a" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
  return r + "/>";
}

// The text in UTF-16 (each byte of an ASCII text widened), with or without the byte-order mark.
std::string Utf16(std::string_view ascii, bool bigEndian, bool marca = true) {
  std::string r = marca ? (bigEndian ? "\xFE\xFF" : "\xFF\xFE") : "";
  for (const char c : ascii) {
    r += bigEndian ? '\0' : c;
    r += bigEndian ? c : '\0';
  }
  return r;
}

struct CasoRecusa {
  const char* nome;
  std::string xml;
  std::string mensagem;
  TZeltXmlLimites limites = {};
};

void ConfereRecusas(const std::vector<CasoRecusa>& casos) {
  for (const CasoRecusa& c : casos) {
    SCOPED_TRACE(c.nome);
    TZeltXmlDocument doc;
    doc.LoadFromXml("<anterior/>");
    try {
      doc.LoadFromXml(c.xml, c.limites);
      ADD_FAILURE() << "aceitou: " << doc.SaveToXml().substr(0, 200);
    } catch (const EZeltXmlException& e) {
      EXPECT_EQ(std::string(e.what()), c.mensagem);
    }
    EXPECT_TRUE(doc.Root().IsNull());
  }
}

TEST(LimitesXml, RecusadosAntesDoParser) {
  TZeltXmlLimites pequeno;
  pequeno.TamanhoMaximo = 20;
  TZeltXmlLimites poucos;
  poucos.AtributosPorElemento = 2;
  const std::string muitos = ComAtributos(100000);  // about 1.5 MB; the parser took ~20 s
  std::string poucosEmMuitos;  // more signs in all than one element may hold, none too many
  for (int i = 0; i < 300; ++i) poucosEmMuitos += ComAtributos(2, "e");
  ConfereRecusas({
      {"257 atributos depois de muitos elementos", "<r>" + poucosEmMuitos + ComAtributos(257, "z") + "</r>",
       "Elemento XML z com mais de 256 atributos"},
      {"100.000 atributos", "<r>" + muitos + "</r>", "Elemento XML a com mais de 256 atributos"},
      {"257 atributos", ComAtributos(257, "NFe"), "Elemento XML NFe com mais de 256 atributos"},
      {"declarações de namespace contam",
       "<p:a xmlns:p=\"urn:p\" xmlns:q=\"urn:q\" p:x=\"1\"/>", "Elemento XML p:a com mais de 2 atributos", poucos},
      {"um elemento depois de um erro também", "<r><x a=></x>" + ComAtributos(3, "b") + "</r>",
       "Elemento XML b com mais de 2 atributos", poucos},
      {"em UTF-16", Utf16(ComAtributos(300, "u"), false), "Elemento XML u com mais de 256 atributos"},
      {"em UTF-16 big-endian sem marca", Utf16("<?xml version=\"1.0\"?>" + ComAtributos(300, "u"), true, false),
       "Elemento XML u com mais de 256 atributos"},
      {"21 bytes", "<a>0123456789abcd</a>", "Documento XML com 21 bytes excede o limite de 20 bytes", pequeno},
      {"UTF-7 esconderia aspas e sinais de igual",
       "<?xml version=\"1.0\" encoding=\"UTF-7\"?><a b=+ACI-1+ACI-/>", "Codificação não aceita no documento XML: UTF-7"},
      {"EBCDIC declarado", "<?xml version='1.0' encoding='ibm037'?>", "Codificação não aceita no documento XML: IBM037"},
      {"EBCDIC pelos primeiros bytes", "\x4C\x6F\xA7\x94", "Codificação não aceita no documento XML: EBCDIC"},
      {"UTF-16LE declarado UTF-16BE", Utf16("<?xml version=\"1.0\" encoding=\"UTF-16BE\"?><a/>", false),
       "Codificação não aceita no documento XML: UTF-16BE"},
      {"UTF-16 declarado ISO-8859-1", Utf16("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a/>", true),
       "Codificação não aceita no documento XML: ISO-8859-1"},
      {"UTF-16 de tamanho ímpar", Utf16("<a/>", false) + "x", "Documento XML termina no meio de um caractere"},
  });
}

// A NUL ends the document for libxml2: what follows it was dropped unseen. Other trailing
// content the parser refuses itself; what XML allows after the root (blanks, comments,
// processing instructions) still reads.
TEST(LimitesXml, ConteudoAposARaiz) {
  ConfereRecusas({
      {"NUL e outra raiz", std::string("<a/>\0<b/>", 9), "Documento XML com caractere nulo (byte 5)"},
      {"NUL e texto", std::string("<a/>\0lixo", 9), "Documento XML com caractere nulo (byte 5)"},
      {"NUL no fim", std::string("<a>1</a>\0", 9), "Documento XML com caractere nulo (byte 9)"},
      {"NUL dentro de uma marca", std::string("<a b=\"\0\"/>", 10), "Documento XML com caractere nulo (byte 7)"},
      {"NUL em UTF-16", Utf16("<a/>", false) + std::string("\0\0<\0b\0/\0>\0", 10),
       "Documento XML com caractere nulo (byte 11)"},
      {"texto", "<a/>x", "Extra content at the end of the document"},
      {"outra raiz", "<a/><b/>", "Extra content at the end of the document"},
      {"marca de ordem de bytes no fim", "<a/>\xEF\xBB\xBF", "Extra content at the end of the document"},
  });
  for (const std::string xml : {"<a/>\r\n", "<a/>\n<!-- fim -->\n", "<a/><?proc x?>"}) {
    SCOPED_TRACE(xml);
    TZeltXmlDocument doc;
    doc.LoadFromXml(xml);
    EXPECT_EQ(doc.Root().Name(), "a");
  }
}

// What looks like markup outside a start tag, or inside an attribute value, counts for nothing;
// the encodings whose markup the scan reads are parsed as before.
TEST(LimitesXml, TextosQueParecemMarcacaoEOutrasCodificacoes) {
  const std::string iguais(1000, '=');
  const struct {
    const char* nome;
    std::string xml;
    std::string atributo;  // the value of b on the root, when it has one
  } casos[] = {
      {"256 atributos", ComAtributos(256), ""},
      {"muitos elementos de poucos atributos", "<a>" + [] {
         std::string r;
         for (int i = 0; i < 300; ++i) r += ComAtributos(2, "e");
         return r;
       }() + "</a>", ""},
      {"sinais de igual no texto", "<a>" + iguais + "</a>", ""},
      {"no comentário", "<a><!-- " + iguais + " x='1' --></a>", ""},
      {"em CDATA", "<a><![CDATA[" + iguais + "<b c=1>]]></a>", ""},
      {"na instrução de processamento", "<?p " + iguais + "?><a/>", ""},
      {"no valor de um atributo", "<a b=\"" + iguais + "\"/>", iguais},
      {"> e aspas no valor", "<a b='x > \"y\" = z'/>", "x > \"y\" = z"},
      {"ISO-8859-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a b=\"S\xE3o\"/>", "São"},
      {"windows-1252", "<?xml version=\"1.0\" encoding=\"windows-1252\"?><a b=\"\x80\"/>", "€"},
      {"UTF-8 com marca", "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?><a b=\"1\"/>", "1"},
      {"UTF-16LE", Utf16("<?xml version=\"1.0\" encoding=\"UTF-16\"?><a b=\"1\"/>", false), "1"},
      {"UTF-16BE", Utf16("<a b=\"2\"/>", true), "2"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    TZeltXmlDocument doc;
    doc.LoadFromXml(c.xml);
    EXPECT_EQ(doc.Root().AttributeValue("b"), c.atributo);
  }
  TZeltXmlLimites exato;
  exato.TamanhoMaximo = 4;
  TZeltXmlDocument doc;
  doc.LoadFromXml("<a/>", exato);  // the limit itself is allowed
  EXPECT_EQ(doc.Root().Name(), "a");
}

}  // namespace
}  // namespace zelt
