// tests/printing/documents/texto_colunas_test.cpp
// Receipt columns: word wrap, the "|" spread and the lines of a text.
#include "printing/documents/texto_colunas.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zelt {
namespace {

TEST(QuebrarTexto, Tabela) {
  const struct {
    const char* texto;
    int n;
    const char* quebrado;
  } casos[] = {
      {"Rua das Flores 123", 10, "Rua das\r\nFlores 123"},
      {"abc def", 7, "abc def"},                     // fits: unchanged
      {"abcde fgh", 5, "abcde\r\nfgh"},              // the blank right after n characters
      {"ABCDEFGHIJKL", 5, "ABCDE\r\nFGHIJ\r\nKL"},   // a word longer than n is cut
      {"aaaa    bbbb", 4, "aaaa\r\nbbbb"},           // blanks at the break are dropped
      {"a b\r\nc d", 3, "a b\r\nc d"},               // breaks in the text stay
      {"um\ndois\rtres", 10, "um\r\ndois\r\ntres"},  // LF and CR alone too
      {"a\r\n\r\nb", 5, "a\r\n\r\nb"},               // an empty line stays
      {"Conceição Rua", 9, "Conceição\r\nRua"},      // characters, not bytes
      {"  recuo mantido", 20, "  recuo mantido"},    // only continuation lines lose blanks
      {"sem limite", 0, "sem limite"},
      {"sem limite", -3, "sem limite"},
      {"", 5, ""},
      // Tags take no column and are never split.
      {"<n>ABCDE</n> FG", 5, "<n>ABCDE</n>\r\nFG"},
      {"<n>ABCDEFG</n>", 5, "<n>ABCDE\r\nFG</n>"},
      {"NFC-e nº 1</n> Via Consumidor", 20, "NFC-e nº 1</n> Via\r\nConsumidor"},
      {"NFC-e nº 1</n> Via Consumidor", 25, "NFC-e nº 1</n> Via Consumidor"},
      {"Fone:<n>(11)3214-5678</n> I.E.:1", 18, "Fone:<n>(11)3214-5678</n>\r\nI.E.:1"},
      {"a<b c", 3, "a<b\r\nc"},  // a "<" with no ">" after it is a character
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.texto);
    EXPECT_EQ(QuebrarTexto(c.texto, c.n), c.quebrado);
  }
}

// A text full of "<" that no ">" closes is characters, found so once: 200,000 of them wrap
// into lines of 48 at once (each one used to look for a ">" to the end of the text).
TEST(QuebrarTexto, MenoresSemFechoSaoCaracteres) {
  const std::string r = QuebrarTexto(std::string(200'000, '<'), 48);
  EXPECT_EQ(r.substr(0, 50), std::string(48, '<') + "\r\n");
  EXPECT_EQ(r.size(), 200'000 + 2 * (200'000 / 48));
}

TEST(EspalharColunas, Tabela) {
  const struct {
    const char* texto;
    int n;
    std::string espalhado;
  } casos[] = {
      {"Troco R$|10,00", 48, "Troco R$" + std::string(35, ' ') + "10,00"},
      {"a|b|c", 6, "a b  c"},       // 3 blanks for 2 gaps: the extra one goes last
      {"a|b|c|d", 9, "a b  c  d"},  // 5 for 3: the last two gaps get one more
      {"abc", 5, "abc  "},          // no "|": padded on the right
      {" a|b ", 5, "a   b"},        // trimmed before the blanks are shared
      {"abcdefgh|1", 5, "abcde"},   // cut first: the "|" is gone
      {"Descrição|1,00", 14, "Descrição 1,00"},
      {"x|y", 0, ""},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.texto);
    EXPECT_EQ(EspalharColunas(c.texto, c.n), c.espalhado);
  }
}

TEST(LinhasDoTexto, Tabela) {
  using V = std::vector<std::string>;
  EXPECT_EQ(LinhasDoTexto(""), V{});
  EXPECT_EQ(LinhasDoTexto("a"), V{"a"});
  EXPECT_EQ(LinhasDoTexto("a\r\nb\r\n"), (V{"a", "b"}));
  EXPECT_EQ(LinhasDoTexto("\r\na\r\n\r\nb"), (V{"", "a", "", "b"}));
}

}  // namespace
}  // namespace zelt
