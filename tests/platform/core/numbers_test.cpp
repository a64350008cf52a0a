// tests/platform/core/numbers_test.cpp
// Number text: rounding on the shortest decimal form (the cases a naive double rounding
// gets wrong), plain digits at any magnitude, strict readers, and the same answers under
// the pt_BR locale.
#include "platform/core/numbers.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "locale_brasil.hpp"
#include "platform/core/exceptions.hpp"

namespace zelt {
namespace {

// The shortest digits of the double 1e300 are a lone 1, so its plain text is that 1 and 300 zeros,
// though the stored binary value is not exactly that power of ten. It must stay above kFormatos,
// whose rows copy it while they are being initialized.
const std::string kUmE300 = "1" + std::string(300, '0');

struct CasoFormato {
  double valor;
  // May be negative: 1.5 with -1 decimals gives "2", the same as with 0.
  int casas;
  char sep;
  std::string esperado;
};

// Shared by the test under "C" and the one under pt_BR, so a row added here is checked in both.
// Rounding works on the decimal digits: 1.005 has the short form "1.005", whose third decimal is a
// 5, so it goes up to 1.01 even though the stored binary value is slightly less. In the last row
// doubles lie 16 apart, so the literal ending in 678 is already stored as 680.
const CasoFormato kFormatos[] = {
    // Binary doubles lie just below these ties: naive rounding writes 0.28, 1.00, 2.67.
    {0.285, 2, '.', "0.29"},
    {1.005, 2, '.', "1.01"},
    {2.675, 2, '.', "2.68"},
    {-1.005, 2, '.', "-1.01"},
    {1.125, 2, '.', "1.13"},
    {1.125, 2, ',', "1,13"},
    {-1.5, 2, '.', "-1.50"},
    {3.25, 4, '.', "3.2500"},
    {2.5, 0, '.', "3"},
    {-2.5, 0, '.', "-3"},
    {3, 0, ',', "3"},
    {9.995, 2, '.', "10.00"},        // the carry runs into the integer part
    {99.5, 0, '.', "100"},
    {-0.001, 2, '.', "0.00"},        // no "-0.00"
    {-0.0, 2, '.', "0.00"},
    {0.0, 0, '.', "0"},
    {0.004, 2, '.', "0.00"},
    {0.005, 2, '.', "0.01"},
    {1.23456789015, 10, '.', "1.2345678902"},  // unit prices carry ten decimals
    {0.00000000005, 10, '.', "0.0000000001"},
    {12.5, 10, '.', "12.5000000000"},
    {0.1 + 0.2, 2, '.', "0.30"},
    {1.5, -1, '.', "2"},             // negative decimals count as none
    {1e300, 2, '.', kUmE300 + ".00"},  // plain digits, no exponent, no UB
    {-1e300, 0, '.', "-" + kUmE300},
    {5e-324, 2, '.', "0.00"},
    {123456789012345678.0, 2, '.', "123456789012345680.00"},
};

void ConferirFormatos() {
  for (const auto& c : kFormatos) {
    // All rows fail at the same line; the expected text tells them apart.
    SCOPED_TRACE(c.esperado);
    EXPECT_EQ(FormatarDecimal(c.valor, c.casas, c.sep), c.esperado);
  }
}

TEST(FormatarDecimal, ArredondaMetadesParaLongeDoZeroNaFormaDecimalCurta) { ConferirFormatos(); }

TEST(FormatarDecimal, NaoFinitoLevantaEConvertError) {
  // The separator is left out here and takes its default.
  EXPECT_THROW(FormatarDecimal(std::nan(""), 2), EConvertError);
  EXPECT_THROW(FormatarDecimal(std::numeric_limits<double>::infinity(), 2), EConvertError);
  EXPECT_THROW(FormatarDoubleCurto(-std::numeric_limits<double>::infinity()), EConvertError);
}

// Results are compared exactly, with no tolerance: the rounded value must be the very double that
// the literal names, so 0.1 + 0.2 at four decimals has to equal 0.3. The comparison cannot tell
// -0.0 from 0.0, so the last row does not check the sign of zero.
TEST(ArredondarDecimal, Tabela) {
  const struct {
    double valor;
    int casas;
    double esperado;
  } casos[] = {
      {1.005, 2, 1.01},   {2.675, 2, 2.68},   {-1.005, 2, -1.01}, {0.285, 2, 0.29},
      {1.125, 2, 1.13},   {-2.5, 0, -3.0},    {0.1 + 0.2, 4, 0.3}, {1.23456789015, 10, 1.2345678902},
      {1e300, 2, 1e300},  {7.0, 3, 7.0},      {-0.0004, 3, 0.0},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(FormatarDoubleCurto(c.valor) + " casas " + std::to_string(c.casas));
    EXPECT_EQ(ArredondarDecimal(c.valor, c.casas), c.esperado);
  }
  // NaN differs from itself, so equality cannot test it. Unlike the text writers, which throw,
  // rounding hands NaN and infinity back.
  EXPECT_TRUE(std::isnan(ArredondarDecimal(std::nan(""), 2)));
  EXPECT_EQ(ArredondarDecimal(std::numeric_limits<double>::infinity(), 2), std::numeric_limits<double>::infinity());
}

TEST(FormatarDoubleCurto, TextoCurtoSemExpoente) {
  const struct {
    double valor;
    std::string esperado;
  } casos[] = {
      {0.1, "0.1"},
      {3, "3"},
      {-2.5, "-2.5"},
      {0.1 + 0.2, "0.30000000000000004"},
      {1e-7, "0.0000001"},
      {1e300, kUmE300},
      {-0.0, "0"},
      {4.35, "4.35"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.esperado);
    EXPECT_EQ(FormatarDoubleCurto(c.valor), c.esperado);
  }
}

// Every double, however large or small, reads back exactly from its short text.
TEST(FormatarDoubleCurto, VoltaExataPeloLeitor) {
  // Covers the smallest subnormal, the smallest normal and the largest double. 9007199254740993 is
  // 2^53 + 1, which no double holds; the value that makes the trip is the stored neighbour,
  // 9007199254740992.
  const double valores[] = {5e-324, 2.2250738585072014e-308, 1.7976931348623157e308, 0.1 + 0.2,
                            -123.456, 1e-10, 9007199254740993.0, 1.0 / 3.0};
  for (double v : valores) {
    const std::string texto = FormatarDoubleCurto(v);
    // Without an exponent the extreme values run to over 300 characters, so the trace shows only
    // the start.
    SCOPED_TRACE(texto.substr(0, 40));
    double lido = 0;
    ASSERT_TRUE(LerDouble(texto, lido));
    EXPECT_EQ(lido, v);
  }
}

TEST(FormatarInteiro, LimitesDe64Bits) {
  EXPECT_EQ(FormatarInteiro(0), "0");
  EXPECT_EQ(FormatarInteiro(-42), "-42");
  // The magnitude of this value is one more than the largest int64, so a writer that negates first
  // and prints the digits after would overflow.
  EXPECT_EQ(FormatarInteiro(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
}

TEST(LerDouble, AceitaPontoOuVirgulaSemBrancosNemExpoente) {
  const struct {
    std::string_view texto;
    bool ok;
    double valor;
  } casos[] = {
      {"1.5", true, 1.5},     {"1,5", true, 1.5},   {"-1,25", true, -1.25}, {"+2", true, 2.0},
      {".5", true, 0.5},      {"5.", true, 5.0},    {"007", true, 7.0},     {"-0", true, -0.0},
      {"", false, 0},         {"-", false, 0},      {".", false, 0},        {"1.2.3", false, 0},
      {"1,2.3", false, 0},    {" 1", false, 0},     {"1 ", false, 0},       {"1e5", false, 0},
      {"abc", false, 0},      {"0x10", false, 0},   {"+-1", false, 0},      {"--1", false, 0},
      {"1.000,50", false, 0},  // thousands separators are not a number here
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.texto);
    // No row expects 99, so a reader that stores 0 or a partial number before refusing is caught.
    double v = 99.0;
    EXPECT_EQ(LerDouble(c.texto, v), c.ok);
    EXPECT_EQ(v, c.ok ? c.valor : 99.0);  // a refused text leaves the value untouched
  }
  EXPECT_EQ(LerDoubleDef("1,25", 0), 1.25);
  EXPECT_EQ(LerDoubleDef("x", -1), -1.0);
}

// Typed thousands: only the last separator is the decimal one.
TEST(SoUltimoSeparadorDecimal, Tabela) {
  // In "1.234,56" the point is dropped and the comma becomes the point. The rule does not look at
  // group sizes, so "1.234.567" comes out as 1234.567 and not as a whole number of millions. Text
  // without separators passes unchanged, letters included.
  const std::pair<const char*, const char*> casos[] = {
      {"1.234,56", "1234.56"}, {"1,234.56", "1234.56"}, {"2,5", "2.5"}, {"1.234.567", "1234.567"},
      {"-3,5", "-3.5"}, {"12", "12"}, {"", ""}, {",", "."}, {"abc", "abc"},
  };
  for (const auto& [texto, esperado] : casos) EXPECT_EQ(SoUltimoSeparadorDecimal(texto), esperado) << texto;
}

TEST(LerInteiro, SinalDigitosELimites) {
  const struct {
    std::string_view texto;
    bool ok;
    std::int64_t valor;
  } casos[] = {
      {"123", true, 123},
      {"-123", true, -123},
      {"+7", true, 7},
      {"0042", true, 42},
      {"9223372036854775807", true, std::numeric_limits<std::int64_t>::max()},
      {"-9223372036854775808", true, std::numeric_limits<std::int64_t>::min()},
      {"9223372036854775808", false, 0},
      {"", false, 0},
      {"-", false, 0},
      {"+-5", false, 0},
      {"1.0", false, 0},
      {" 1", false, 0},
      {"12a", false, 0},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.texto);
    std::int64_t v = 99;
    EXPECT_EQ(LerInteiro(c.texto, v), c.ok);
    EXPECT_EQ(v, c.ok ? c.valor : 99);
  }
  // The limits follow the type of the variable passed: 2147483648 fits in 64 bits but is one past
  // the largest int, so it is refused and i keeps its 5.
  int i = 5;
  EXPECT_FALSE(LerInteiro("2147483648", i));
  EXPECT_EQ(i, 5);
  EXPECT_TRUE(LerInteiro("-2147483648", i));
  EXPECT_EQ(i, std::numeric_limits<int>::min());
  EXPECT_EQ(LerInteiroDef("12", 0), 12);
  EXPECT_EQ(LerInteiroDef("doze", -1), -1);
}

using NumerosSobLocaleBrasil = testes::LocaleBrasil;

// The fixture switches the locale before this body and skips the test when pt_BR is not installed.
// A reader built on the C library's strtod would stop at the point of "1.5" here and yield 1.
TEST_F(NumerosSobLocaleBrasil, EscreveELeIgualAoLocaleC) {
  ConferirFormatos();
  EXPECT_EQ(FormatarDoubleCurto(0.1 + 0.2), "0.30000000000000004");
  double v = 0;
  ASSERT_TRUE(LerDouble("1.5", v));
  EXPECT_EQ(v, 1.5);
  ASSERT_TRUE(LerDouble("2,25", v));
  EXPECT_EQ(v, 2.25);
}

}  // namespace
}  // namespace zelt
