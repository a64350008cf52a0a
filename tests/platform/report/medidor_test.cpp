// tests/platform/report/medidor_test.cpp
// Word wrap over the fixed-advance measurer: 8 pt gives 4 pixels per character, so a width of
// 40 holds ten characters.
#include "platform/report/medidor.hpp"

#include <gtest/gtest.h>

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

TEST(TRelMedidorFixo, LarguraPorCaractereEAlturaPorPonto) {
  const TRelMedidorFixo m(0.5, 1.5);
  EXPECT_DOUBLE_EQ(m.Largura(kFonte, "Conceição"), 9 * 4);
  EXPECT_DOUBLE_EQ(m.AlturaLinha(kFonte), 12);
  EXPECT_DOUBLE_EQ(m.Largura({"Arial", 10, true}, "ab"), 10);
}

}  // namespace
}  // namespace zelt
