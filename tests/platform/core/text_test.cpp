// tests/platform/core/text_test.cpp
// Text helpers: widths in characters (never bytes), the Windows-1252 accent filter, letter
// case of accented letters, and the code-page conversion with its '?' for the rest.
#include "platform/core/text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zelt {
namespace {

TEST(ComprimentoTexto, ContaCaracteresNaoBytes) {
  EXPECT_EQ(ComprimentoTexto("Conceição"), 9u);  // 11 bytes
  EXPECT_EQ(ComprimentoTexto(""), 0u);
  EXPECT_EQ(ComprimentoTexto("€"), 1u);
  EXPECT_EQ(ComprimentoTexto("a😀b"), 3u);
  EXPECT_EQ(ComprimentoTexto("a\xFF" "b"), 3u);  // a stray byte is one character
  EXPECT_EQ(ComprimentoTexto("\xC3"), 1u);       // a sequence cut by the end too
}

TEST(PadECorte, LarguraEmCaracteres) {
  using Pad = std::string (*)(std::string_view, std::size_t, char);
  const struct {
    const char* nome;
    Pad f;
    std::string_view texto;
    std::size_t largura;
    char fill;
    std::string esperado;
  } casos[] = {
      {"PadDireita", PadDireita, "Conceição", 12, ' ', "Conceição   "},
      {"PadDireita", PadDireita, "Conceição", 9, ' ', "Conceição"},
      {"PadDireita", PadDireita, "Conceição", 5, ' ', "Conce"},
      {"PadDireita", PadDireita, "Conceição", 7, ' ', "Conceiç"},  // the cut keeps ç whole
      {"PadDireita", PadDireita, "", 3, '.', "..."},
      {"PadDireita", PadDireita, "abc", 0, ' ', ""},
      {"PadEsquerda", PadEsquerda, "Conceição", 11, '*', "**Conceição"},
      {"PadEsquerda", PadEsquerda, "Conceição", 8, ' ', "Conceiçã"},  // cuts to the first 8
      {"PadEsquerda", PadEsquerda, "42", 5, '0', "00042"},
      {"PadCentro", PadCentro, "ab", 5, '-', "-ab--"},
      {"PadCentro", PadCentro, "São", 5, ' ', " São "},
      {"PadCentro", PadCentro, "Conceição", 4, ' ', "Conc"},
      {"CompletarEsquerda", CompletarEsquerda, "7", 3, '0', "007"},
      {"CompletarEsquerda", CompletarEsquerda, "1234", 3, '0', "1234"},  // never cuts
      {"CompletarEsquerda", CompletarEsquerda, "ção", 5, '0', "00ção"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.nome) + "(" + std::string(c.texto) + ", " + std::to_string(c.largura) + ")");
    EXPECT_EQ(c.f(c.texto, c.largura, c.fill), c.esperado);
  }
}

TEST(SubTexto, ContaCaracteres) {
  EXPECT_EQ(SubTexto("Conceição", 6, 2), "çã");
  EXPECT_EQ(SubTexto("Conceição", 6), "ção");
  EXPECT_EQ(SubTexto("abc", 5), "");
  EXPECT_EQ(SubTexto("abc", 1, 0), "");
}

TEST(FiltrosDeCaracteres, DigitosLetrasZerosETrim) {
  EXPECT_EQ(SomenteNumeros("12.345.678/0001-90"), "12345678000190");
  EXPECT_EQ(SomenteNumeros("٣ ½ ²"), "");  // digits of other scripts are not 0-9
  EXPECT_EQ(SomenteLetrasENumeros("Ação 12-b"), "Ao12b");
  EXPECT_TRUE(SaoSomenteNumeros("0123"));
  EXPECT_FALSE(SaoSomenteNumeros(""));
  EXPECT_FALSE(SaoSomenteNumeros("12 3"));
  EXPECT_FALSE(SaoSomenteNumeros("-1"));

  EXPECT_EQ(RemoverZerosEsquerda("000120"), "120");
  EXPECT_EQ(RemoverZerosEsquerda("000"), "");
  EXPECT_EQ(RemoverZerosEsquerda("0 1"), " 1");
  EXPECT_EQ(RemoverZerosEsquerda(""), "");

  EXPECT_EQ(Trim("  \t a b \r\n"), "a b");
  EXPECT_EQ(Trim("\x01x\x1f"), "x");  // control characters count as blanks
  EXPECT_EQ(Trim(" \t\n"), "");
  EXPECT_EQ(Trim(" ção "), "ção");   // bytes of UTF-8 sequences are never trimmed
  EXPECT_EQ(TrimEsquerda("  a  "), "a  ");
  EXPECT_EQ(TrimDireita("  a  "), "  a");
  const std::string_view texto = " \t a b \r\n";
  EXPECT_EQ(TrimView(texto), "a b");
  EXPECT_EQ(TrimView(texto).data(), texto.data() + 3);  // a view into the text, no copy
  EXPECT_EQ(TrimDireitaView(texto), " \t a b");
  EXPECT_EQ(TrimView("\x01 \x1f"), "");
}

TEST(TiraAcentos, ComportamentoDaPaginaWindows1252) {
  const struct {
    std::string_view texto;
    std::string esperado;
  } casos[] = {
      {"Conceição", "Conceicao"},
      {"ÀÁÂÃÄÅàáâãäå", "AAAAAAaaaaaa"},
      {"ÇçÈÉÊËèéêëÌÍÎÏìíîï", "CcEEEEeeeeIIIIiiii"},
      {"ÑñÒÓÔÕÖØòóôõöøÙÚÛÜùúûüÝýÿ", "NnOOOOOOooooooUUUUuuuuYyy"},
      {"ŠšŽžŸ", "SsZzY"},                        // accented letters of 0x80..0x9F
      {"a\tb", "a b"},                           // a tab becomes a blank
      {"a\r\nb\bc", "a\r\nb\bc"},                // LF, CR and BS stay
      {std::string_view("\x00\x01\x1b\x7f", 4), "    "},
      // In the code page but no accented letter: a blank each.
      {"€ “x” – ª º ß Æ × ¿ \xC2\xA0", std::string(3, ' ') + "x" + std::string(17, ' ')},
      {"日本", "??"},                             // outside the code page
      {"😀 Ő", "? ?"},
      {"a\xFF" "b\xC3", "a?b?"},                 // bytes that are no UTF-8
      {"Ação  \r\n  fim", "Acao  \r\n  fim"},
      {"", ""},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.texto);
    const std::string r = TiraAcentos(c.texto);
    EXPECT_EQ(r, c.esperado);
    EXPECT_EQ(ComprimentoTexto(r), ComprimentoTexto(c.texto));  // one character for one
  }
}

TEST(CaixaDasLetras, AsciiEAcentuadasDoLatin1) {
  EXPECT_EQ(Maiusculas("ação é lá, ü"), "AÇÃO É LÁ, Ü");
  EXPECT_EQ(Maiusculas("÷ ß ÿ ž 1a"), "÷ ß ÿ ž 1A");  // no capital in Latin-1: unchanged
  EXPECT_EQ(Minusculas("AÇÃO É LÁ, Ü"), "ação é lá, ü");
  EXPECT_EQ(Minusculas("× Ÿ Ž"), "× Ÿ Ž");
  EXPECT_EQ(Maiusculas("a\xFF" "b"), "A\xFF" "B");  // a stray byte passes through
  EXPECT_EQ(MaiusculasAscii("ação nfe é\xFF" "z"), "AçãO NFE é\xFF" "Z");  // ASCII letters only
  EXPECT_TRUE(IgualSemCaixa("São Paulo", "SÃO PAULO"));
  EXPECT_FALSE(IgualSemCaixa("SAO PAULO", "São Paulo"));  // the accent is no case
  EXPECT_FALSE(IgualSemCaixa("abc", "abcd"));
  EXPECT_TRUE(IgualSemCaixa("", ""));
  EXPECT_TRUE(ComecaCom("NFe35", "NFe"));
  EXPECT_FALSE(ComecaCom("NF", "NFe"));
  EXPECT_TRUE(TerminaCom("x-nfe.xml", "-nfe.xml"));
  EXPECT_FALSE(TerminaCom("xml", ".xml"));
}

TEST(Windows1252, ConversaoNosDoisSentidos) {
  EXPECT_EQ(Utf8ParaWindows1252("Conceição €"), "Concei\xE7\xE3o \x80");
  EXPECT_EQ(Utf8ParaWindows1252("“日”"), "\x93?\x94");
  EXPECT_EQ(Windows1252ParaUtf8("Concei\xE7\xE3o \x80\x9F"), "Conceição €Ÿ");
  // The five bytes the code page leaves undefined have no character.
  EXPECT_EQ(Windows1252ParaUtf8("\x81\x8D\x8F\x90\x9D"), "?????");

  // Every defined byte makes the round trip, the NUL byte included.
  std::string todos;
  for (int b = 0; b < 256; ++b)
    if (b != 0x81 && b != 0x8D && b != 0x8F && b != 0x90 && b != 0x9D) todos += static_cast<char>(b);
  const std::string utf8 = Windows1252ParaUtf8(todos);
  EXPECT_TRUE(Utf8Valido(utf8));
  EXPECT_EQ(ComprimentoTexto(utf8), todos.size());
  EXPECT_EQ(Utf8ParaWindows1252(utf8), todos);
}

TEST(DecodificarEscapesHex, CaractereDaPaginaWindows1252) {
  EXPECT_EQ(DecodificarEscapesHex("a\\x41\\xe7\\x80"), "aAç€");
  EXPECT_EQ(DecodificarEscapesHex("\\x4"), "\\x4");      // two digits needed
  EXPECT_EQ(DecodificarEscapesHex("\\xZZ1"), "\\xZZ1");  // hexadecimal digits only
  EXPECT_EQ(DecodificarEscapesHex("sem escape"), "sem escape");
}

TEST(Utf8Valido, RecusaSequenciasMalFormadas) {
  const struct {
    std::string_view texto;
    bool valido;
  } casos[] = {
      {"", true},
      {"ação", true},
      {"😀", true},
      {"\xEF\xBF\xBF", true},             // U+FFFF is well formed
      {"\xC3", false},                     // cut short
      {"\xC3(", false},                    // bad continuation
      {"\xC0\x80", false},                 // overlong NUL
      {"\xE0\x80\xAF", false},             // overlong '/'
      {"\xED\xA0\x80", false},             // surrogate
      {"\xF4\x90\x80\x80", false},         // past U+10FFFF
      {"\x80", false},                     // a lone continuation byte
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.texto)));
    EXPECT_EQ(Utf8Valido(c.texto), c.valido);
  }
}

TEST(SubstituirEDividir, CasosDeBorda) {
  EXPECT_EQ(SubstituirTudo("aaa", "a", "aa"), "aaaaaa");  // no rescan of what was put in
  EXPECT_EQ(SubstituirTudo("a.b.c", ".", ""), "abc");
  EXPECT_EQ(SubstituirTudo("abc", "", "x"), "abc");
  EXPECT_EQ(SubstituirTudo("&&", "&", "&amp;"), "&amp;&amp;");
  EXPECT_EQ(Dividir("a;;b;", ';'), (std::vector<std::string>{"a", "", "b", ""}));
  EXPECT_EQ(Dividir("abc", ';'), (std::vector<std::string>{"abc"}));
  EXPECT_TRUE(Dividir("", ';').empty());
}

TEST(AcrescentarUtf8, UmADoisTresEQuatroBytesNosLimites) {
  const struct {
    char32_t cp;
    std::string utf8;
  } casos[] = {
      {U'A', "A"},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {U'ç', "ç"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {U'€', "€"},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
  };
  std::string tudo = "x";
  std::string esperado = "x";
  for (const auto& c : casos) {
    SCOPED_TRACE(static_cast<unsigned>(c.cp));
    std::string s;
    AcrescentarUtf8(s, c.cp);
    EXPECT_EQ(s, c.utf8);
    AcrescentarUtf8(tudo, c.cp);  // appends, never replaces
    esperado += c.utf8;
  }
  EXPECT_EQ(tudo, esperado);
  EXPECT_TRUE(Utf8Valido(tudo));
}

TEST(EscaparXml, CincoCaracteresEspeciaisEONadaMais) {
  EXPECT_EQ(EscaparXml("<a href=\"x\">Tom & Jerry's</a>"),
            "&lt;a href=&quot;x&quot;&gt;Tom &amp; Jerry&#39;s&lt;/a&gt;");
  EXPECT_EQ(EscaparXml("&amp;"), "&amp;amp;");  // escaped text is text: escaped again
  EXPECT_EQ(EscaparXml("Conceição\t\r\n"), "Conceição\t\r\n");
  EXPECT_EQ(EscaparXml(""), "");
}

TEST(ContemSemCaixaAscii, LetrasAsciiEmQualquerCaixa) {
  const struct {
    const char* texto;
    const char* procurado;
    bool contem;
  } casos[] = {
      {"<NFe><Signature xmlns=\"x\">", "<signature", true},
      {"<ds:SIGNATURE>", "<ds:signature", true},
      {"<Signatur", "<signature", false},          // cut at the end
      {"<<signature", "<signature", true},         // a false start before it
      {"<SignatureValue>", "<signaturevalue>", true},
      {"", "<signature", false},
      {"abc", "", true},
  };
  for (const auto& k : casos) EXPECT_EQ(ContemSemCaixaAscii(k.texto, k.procurado), k.contem) << k.texto;
}

TEST(DesescaparXml, EntidadesEReferenciasValidasSo) {
  const struct {
    const char* entrada;
    const char* saida;
  } casos[] = {
      {"A &amp; B &lt;c&gt; &quot;d&quot; &apos;e&apos;", "A & B <c> \"d\" 'e'"},
      {"&#233;&#xE9;&#Xe9;", "ééé"},
      {"&#13;&#10;", "\r\n"},
      {"Tom & Jerry; &nbsp; &#; &#x; &#xD800; &#1114112;", "Tom & Jerry; &nbsp; &#; &#x; &#xD800; &#1114112;"},
      {"&amp;amp;", "&amp;"},  // decoded once
      {"", ""},
  };
  for (const auto& k : casos) EXPECT_EQ(DesescaparXml(k.entrada), k.saida) << k.entrada;
  EXPECT_EQ(DesescaparXml(EscaparXml("<a href=\"x\">Tom & Jerry's</a>")), "<a href=\"x\">Tom & Jerry's</a>");
}

TEST(EmUmaLinha, QuebrasViramSeparadorEControlesSaem) {
  EXPECT_EQ(EmUmaLinha("a\r\nb\nc\rd"), "a | b | c | d");
  EXPECT_EQ(EmUmaLinha("a\r\n\r\nb"), "a |  | b");
  EXPECT_EQ(EmUmaLinha("x\ty\x01z\x7F"), "xyz");
  EXPECT_EQ(EmUmaLinha("Conceição"), "Conceição");
  // The Unicode line breaks end a line too; C1 controls go; bytes that are not UTF-8 become
  // U+FFFD, so the line is always valid UTF-8.
  EXPECT_EQ(EmUmaLinha("a\u0085b\u2028c\u2029d"), "a | b | c | d");
  EXPECT_EQ(EmUmaLinha("x\u0080\u009Fy"), "xy");
  EXPECT_EQ(EmUmaLinha("S\xC3O \xFF\xFE!"), "S\uFFFDO \uFFFD\uFFFD!");
  EXPECT_TRUE(Utf8Valido(EmUmaLinha(std::string("\xE2\x80\xA8\xE2\x80\x00", 6))));
}

// Text from outside quoted in a message: nothing in it can act on the terminal, turn the line
// around or break it, and it is cut to the length asked.
TEST(CitarTextoDeFora, TrocaControlesDirecaoEBytesInvalidosECorta) {
  const std::string r = "\uFFFD";
  struct Caso {
    std::string texto;
    std::size_t maximo;
    std::string citado;
  };
  const Caso casos[] = {
      {"http://ac.teste/Conceição.crt", 80, "http://ac.teste/Conceição.crt"},
      {"a\tb\r\nc\x1b[2J\x7F", 80, "a" + r + "b" + r + r + "c" + r + "[2J" + r},
      {"x\u0085\u009By\u2028\u2029", 80, "x" + r + r + "y" + r + r},
      {"\u202AA\u202BB\u202CC\u202DD\u202EE", 80, r + "A" + r + "B" + r + "C" + r + "D" + r + "E"},
      {"\u2066F\u2067G\u2068H\u2069I\u200EJ\u200FK\u061CL", 80,
       r + "F" + r + "G" + r + "H" + r + "I" + r + "J" + r + "K" + r + "L"},
      {"S\xC3O \xFF\xFE\xE2\x80!", 80, "S" + r + "O " + r + r + r + r + "!"},
      {std::string(70000, 'A'), 5, "AAAAA\u2026"},
      {"ÁÉÍÓÚ", 5, "ÁÉÍÓÚ"},
      {"ÁÉÍÓÚç", 5, "ÁÉÍÓÚ\u2026"},
      {"", 5, ""},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.texto.substr(0, 40));
    const std::string citado = CitarTextoDeFora(c.texto, c.maximo);
    EXPECT_EQ(citado, c.citado);
    EXPECT_TRUE(Utf8Valido(citado));
    // Quoting again changes nothing: a cut quote stays the same quote.
    EXPECT_EQ(CitarTextoDeFora(citado, c.maximo), citado);
  }
}

}  // namespace
}  // namespace zelt
