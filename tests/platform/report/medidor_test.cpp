// tests/platform/report/medidor_test.cpp
// Word wrap over the fixed-advance measurer: 8 pt gives 4 pixels per character, so a width of
// 40 holds ten characters.
#include "platform/report/medidor.hpp"

#include <gtest/gtest.h>

#include "platform/report/texto_composto.hpp"

#include <string>
#include <vector>

namespace zelt {
namespace {

const TRelFonte kFonte{"Arial", 8};

struct Caso {
  const char* nome;
  std::string texto;
  double largura;
  std::vector<std::string> linhas;
};

TEST(QuebrarLinhas, Tabela) {
  const TRelMedidorFixo m;
  const Caso casos[] = {
      {"cabe inteiro", "um dois", 40, {"um dois"}},
      {"quebra no último branco que cabe", "um dois tres quatro", 40, {"um dois", "tres", "quatro"}},
      {"brancos internos ficam, os da quebra saem", "a  b   cccccccc", 40, {"a  b", "cccccccc"}},
      {"palavra maior que a linha é cortada", "abcdefghijklmnop", 40, {"abcdefghij", "klmnop"}},
      {"corte conta caracteres, não bytes", "çãçãçãçãçãçã", 40, {"çãçãçãçãçã", "çã"}},
      {"CR LF, CR e LF terminam linhas", "a\r\nb\rc\nd", 40, {"a", "b", "c", "d"}},
      {"parágrafo vazio é uma linha vazia", "a\n\nb", 40, {"a", "", "b"}},
      {"quebra final não abre linha", "a\r\n", 40, {"a"}},
      {"texto vazio não tem linha", "", 40, {}},
      {"largura nula: um caractere por linha, sem laço infinito", "abc", 0, {"a", "b", "c"}},
      {"brancos à esquerda do parágrafo ficam", "  ab", 40, {"  ab"}},
      {"tabulação vira branco", "a\tb", 40, {"a b"}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(QuebrarLinhas(m, kFonte, c.texto, c.largura), c.linhas);
  }
}

// Wrapping is linear in the text: the characters measured for a long text (a 1 MB company
// name, in words or in one piece) stay a small multiple of its length, whatever the line width.
// The work is counted, not timed: before, each line measured the whole rest of the text.
TEST(QuebrarLinhas, TrabalhoLinearNoTexto) {
  struct TMedidorQueConta : TRelMedidor {
    TRelMedidorFixo Fixo;
    mutable std::size_t Medidos = 0;
    double Largura(const TRelFonte& f, std::string_view linha) const override {
      Medidos += linha.size();
      return Fixo.Largura(f, linha);
    }
    double AlturaLinha(const TRelFonte& f) const override { return Fixo.AlturaLinha(f); }
  };
  std::string palavras;
  while (palavras.size() < 1'000'000) palavras += "MERCADINHO BOA VISTA LTDA ";
  const struct {
    const char* nome;
    std::string texto;
    double largura;
  } casos[] = {
      {"palavras, linha estreita", palavras, 40},
      {"palavras, linha larga", palavras, 4000},
      {"uma palavra só", std::string(1'000'000, 'A'), 400},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    const TMedidorQueConta m;
    const std::vector<std::string> linhas = QuebrarLinhas(m, kFonte, c.texto, c.largura);
    EXPECT_LT(m.Medidos, 40 * c.texto.size());
    std::size_t caracteres = 0;
    for (const std::string& l : linhas) {
      EXPECT_LE(m.Fixo.Largura(kFonte, l), c.largura);
      caracteres += l.size();
    }
    EXPECT_GT(caracteres, c.texto.size() * 4 / 5);  // only the blanks at the breaks go
  }
}

// Text to print composed: a letter and its combining accent as the accented letter, marks
// that compose with nothing kept on their letter up to 30, bytes that are no UTF-8 kept.
TEST(ComporTexto, Tabela) {
  const std::string trintaMarcas = [] {
    std::string r;
    for (int i = 0; i < 30; ++i) r += "\u0301";
    return r;
  }();
  const struct {
    const char* nome;
    std::string texto, composto;
  } casos[] = {
      {"ASCII como está", "CAFE 500g\t|<n>", "CAFE 500g\t|<n>"},
      {"já composto", "PÃO FRANCÊS", "PÃO FRANCÊS"},
      {"acento depois da letra", "CAFE\u0301", "CAFÉ"},
      {"dois acentos numa letra", "A\u0323\u0302", "\u1EAC"},
      {"cedilha e til", "MAC\u0327A\u0303", "MAÇÃ"},
      {"marca que não compõe fica", "X\u0301", "X\u0301"},
      {"quarenta marcas: trinta ficam", "X" + trintaMarcas + "\u0301\u0301\u0301\u0301\u0301\u0301\u0301\u0301\u0301\u0301 Y",
       "X" + trintaMarcas + " Y"},
      {"byte que não é UTF-8 fica no lugar", "A\xFF" "E\u0301\xC3", "A\xFF" "É\xC3"},
      {"hangul em jamos", "\u1100\u1161", "\uAC00"},
  };
  for (const auto& c : casos) EXPECT_EQ(ComporTexto(c.texto), c.composto) << c.nome;
  EXPECT_EQ(LinhaImprimivel("FEIJA\u0303O\tCARIOCA"), "FEIJÃO CARIOCA");
}

TEST(TRelMedidorFixo, LarguraPorCaractereEAlturaPorPonto) {
  const TRelMedidorFixo m(0.5, 1.5);
  EXPECT_DOUBLE_EQ(m.Largura(kFonte, "Conceição"), 9 * 4);
  EXPECT_DOUBLE_EQ(m.AlturaLinha(kFonte), 12);
  EXPECT_DOUBLE_EQ(m.Largura({"Arial", 10, true}, "ab"), 10);
}

}  // namespace
}  // namespace zelt
