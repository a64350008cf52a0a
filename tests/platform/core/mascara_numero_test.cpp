// tests/platform/core/mascara_numero_test.cpp
// Numbers through pictures: grouping, required and optional digits, literal text around the
// number, halves away from zero, signs; and the same text under the pt_BR locale.
#include "platform/core/mascara_numero.hpp"

#include <gtest/gtest.h>

#include "locale_brasil.hpp"

namespace zelt {
namespace {

struct Caso {
  double valor;
  const char* mascara;
  const char* texto;
};
constexpr Caso kCasos[] = {
    {1234.5, ",0.00", "1.234,50"},
    {1234567.891, ",0.00", "1.234.567,89"},
    {0.5, "#,##0.000", "0,500"},
    {3, ",0.000", "3,000"},
    {1234.5, "0", "1235"},        // halves away from zero
    {1234.5, "0.00", "1234,50"},  // no "," before the point: no grouping
    {3, "", "3,00"},              // an empty picture counts as ",0.00"
    {1.005, ",0.00", "1,01"},     // the shortest decimal form of 1.005 is rounded
    {2.675, ",0.00", "2,68"},
    {-1234.5, ",0.00", "-1.234,50"},
    {-0.001, ",0.00", "0,00"},  // rounds to zero: no sign
    {-2.5, "0", "-3"},
    {1.5, "-,0.00", "-1,50"},  // literal text before the number
    {2, "+,0.00", "+2,00"},
    {12.5, "0.0 %", "12,5 %"},  // and after it
    {1.2, "0.0##", "1,2"},      // optional decimals are dropped when zero
    {1.23456, "0.0##", "1,235"},
    {0, "#,##0.00", "0,00"},
    {7, "00", "07"},
    {999.999, ",0.00", "1.000,00"},
};

TEST(FormatarComMascara, Tabela) {
  for (const Caso& c : kCasos) {
    SCOPED_TRACE(std::string(c.mascara) + " " + std::to_string(c.valor));
    EXPECT_EQ(FormatarComMascara(c.valor, c.mascara), c.texto);
  }
}

TEST(MascaraDeCasasDecimais, Tabela) {
  EXPECT_EQ(MascaraDeCasasDecimais(-1), "0");
  EXPECT_EQ(MascaraDeCasasDecimais(0), "0");
  EXPECT_EQ(MascaraDeCasasDecimais(2), ",0.00");
  EXPECT_EQ(MascaraDeCasasDecimais(3), ",0.000");
}

using MascaraSobLocaleBrasil = testes::LocaleBrasil;

TEST_F(MascaraSobLocaleBrasil, MesmoTexto) {
  for (const Caso& c : kCasos) {
    SCOPED_TRACE(c.mascara);
    EXPECT_EQ(FormatarComMascara(c.valor, c.mascara), c.texto);
  }
}

}  // namespace
}  // namespace zelt
