// tests/platform/core/currency_test.cpp
// Currency: exact decimal text in and out, halves away from zero (half to even for the
// readers' variant), integer arithmetic with its rounding, and overflow as EConvertError.
#include "platform/core/currency.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "locale_brasil.hpp"
#include "platform/core/exceptions.hpp"

namespace zelt {
namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

// Text -> RoundTo(casas) -> Format(casas): the cases a double would round the wrong way.
struct CasoTexto {
  std::string_view texto;
  int casas;
  std::string esperado;
};

const CasoTexto kTextos[] = {
    {"0.285", 2, "0.29"},
    {"1.005", 2, "1.01"},
    {"2.675", 2, "2.68"},
    {"-1.005", 2, "-1.01"},
    {"-1.5", 2, "-1.50"},
    {"1,125", 2, "1.13"},
    {"0.5", 0, "1"},
    {"-0.5", 0, "-1"},
    {"-0.004", 2, "0.00"},             // rounds to zero: no "-0.00"
    {"9.995", 2, "10.00"},
    {"0.00005", 4, "0.0001"},          // the fifth decimal decides, away from zero
    {"-0.00005", 4, "-0.0001"},
    {"0.000049999", 4, "0.0000"},
    {"+12", 4, "12.0000"},
    {"00012.3", 1, "12.3"},
    {".5", 2, "0.50"},
    {"5.", 2, "5.00"},
    {"922337203685477.5807", 4, "922337203685477.5807"},
    {"-922337203685477.5808", 4, "-922337203685477.5808"},
};

void ConferirTextos() {
  for (const auto& c : kTextos) {
    SCOPED_TRACE(c.texto);
    EXPECT_EQ(Currency::FromString(c.texto).RoundTo(c.casas).Format(c.casas), c.esperado);
  }
}

// FromDouble rounds the shortest decimal form of the double, not its binary value.
struct CasoDouble {
  double valor;
  int casas;
  std::string esperado;
};

const CasoDouble kDoubles[] = {
    {0.285, 4, "0.2850"},
    {0.285, 2, "0.29"},
    {1.005, 2, "1.01"},
    {2.675, 2, "2.68"},
    {-1.5, 2, "-1.50"},
    {0.1 + 0.2, 4, "0.3000"},
    {1.00005, 4, "1.0001"},
    {-1.00005, 4, "-1.0001"},
    {123456.78, 2, "123456.78"},
    {-0.0, 2, "0.00"},
};

void ConferirDoubles() {
  for (const auto& c : kDoubles) {
    SCOPED_TRACE(c.esperado);
    EXPECT_EQ(Currency::FromDouble(c.valor).RoundTo(c.casas).Format(c.casas), c.esperado);
  }
}

TEST(Currency, TextoArredondaMetadesParaLongeDoZero) { ConferirTextos(); }
TEST(Currency, DoubleArredondaSuaFormaDecimalCurta) { ConferirDoubles(); }

TEST(Currency, FormatSeparadorECasas) {
  const Currency c = Currency::FromString("1234.5678");
  EXPECT_EQ(c.Format(4), "1234.5678");
  EXPECT_EQ(c.Format(2, ','), "1234,57");
  EXPECT_EQ(c.Format(0), "1235");   // no separator
  EXPECT_EQ(c.Format(6), "1234.567800");  // past the fourth place only zeros follow
  EXPECT_EQ(c.Format(-3), "1235");
  EXPECT_EQ(c.RoundTo(9), c);
  EXPECT_EQ(c.Units(), 12345678);
}

TEST(Currency, MeioParaOParNaLeituraDoLeitor) {
  const struct {
    std::string_view texto;
    std::int64_t unidades;
  } casos[] = {
      {"0.00005", 0},        // tie, 0 is even
      {"0.00015", 2},        // tie, 1 is odd: up
      {"0.000250", 2},       // tie with trailing zeros: still a tie
      {"0.000251", 3},       // past the tie
      {"-0.00015", -2},
      {"1.23456", 12346},
      {"1.23454", 12345},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.texto);
    EXPECT_EQ(Currency::FromStringHalfEven(c.texto).Units(), c.unidades);
  }
  EXPECT_EQ(Currency::FromString("0.00005").Units(), 1);  // the writers' rule for contrast
}

// Texts of up to 14 bytes are read in 64 bits, longer ones in 128: at the seam both give the
// exact value, with the same roundings.
TEST(Currency, TextosCurtosELongosNaFronteira) {
  const struct {
    std::string_view texto;
    std::int64_t unidades;
  } casos[] = {
      {"99999999999999", 999999999999990000},     // 14 digits, the largest short text
      {"-9999999999999", -99999999999990000},
      {"1.000050000000", 10000},                  // 14 bytes: a tie, to the even neighbour
      {"1.0000500000001", 10001},                 // 15 bytes: past the tie
      {"+0000000000001", 10000},
      {"00000000000001.5", 15000},
      {"9999999999.99995", 100000000000000},      // 16 bytes: a tie, 9999999999.9999 is odd
      {"9999999999.9999", 99999999999999},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.texto);
    EXPECT_EQ(Currency::FromStringHalfEven(c.texto).Units(), c.unidades);
  }
  EXPECT_THROW(Currency::FromStringHalfEven("999999999999999"), EConvertError);  // 15 digits: too large
}

TEST(Currency, TextoQueNaoEhNumeroLevantaEConvertError) {
  // Blank and decorated texts are refused, not read as zero.
  for (std::string_view t : {"", " ", "-", ".", "1.2.3", "1,2.3", " 1", "1 ", "1e3", "R$ 1", "abc", "+-1", "1_000"}) {
    SCOPED_TRACE(t);
    EXPECT_THROW(Currency::FromString(t), EConvertError);
    EXPECT_THROW(Currency::FromStringHalfEven(t), EConvertError);
  }
  try {
    Currency::FromString("12x");
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "'12x' não é um valor numérico válido");
  }
}

TEST(Currency, EstouroLevantaEConvertError) {
  EXPECT_THROW(Currency::FromString("922337203685477.5808"), EConvertError);
  EXPECT_THROW(Currency::FromString("922337203685477.58075"), EConvertError);  // rounds past the top
  EXPECT_THROW(Currency::FromString("99999999999999999999999999999999999999999999"), EConvertError);
  EXPECT_THROW(Currency::FromInt(922337203685478), EConvertError);
  EXPECT_EQ(Currency::FromInt(922337203685477).Units(), 9223372036854770000);
  EXPECT_THROW(Currency::FromDouble(1e300), EConvertError);
  EXPECT_THROW(Currency::FromDouble(std::nan("")), EConvertError);
  EXPECT_THROW(Currency::FromDouble(-std::numeric_limits<double>::infinity()), EConvertError);

  const Currency maior = Currency::FromUnits(kMax);
  const Currency menor = Currency::FromUnits(kMin);
  EXPECT_THROW(maior + Currency::FromUnits(1), EConvertError);
  EXPECT_THROW(menor - Currency::FromUnits(1), EConvertError);
  EXPECT_THROW(-menor, EConvertError);
  EXPECT_THROW(maior * 2, EConvertError);
  EXPECT_THROW(maior * Currency::FromInt(2), EConvertError);
  EXPECT_THROW(maior.RoundTo(0), EConvertError);  // ...5807 rounds up past the top
  EXPECT_EQ(menor.Format(4), "-922337203685477.5808");
}

TEST(Currency, AritmeticaArredondaEmInteiros) {
  const auto c = [](std::string_view t) { return Currency::FromString(t); };
  EXPECT_EQ((c("0.1") + c("0.2")).Format(4), "0.3000");
  EXPECT_EQ((c("1") - c("1.0001")).Format(4), "-0.0001");
  // 3 × 0.3333 = 0.9999; 1.5 × 0.0001 = 0.00015, a tie: away from zero on both sides.
  EXPECT_EQ((c("3") * c("0.3333")).Format(4), "0.9999");
  EXPECT_EQ((c("1.5") * c("0.0001")).Format(4), "0.0002");
  EXPECT_EQ((c("-1.5") * c("0.0001")).Format(4), "-0.0002");
  EXPECT_EQ((c("2.5") * 3).Format(2), "7.50");
  EXPECT_EQ((c("10") / c("3")).Format(4), "3.3333");
  EXPECT_EQ((c("20") / c("3")).Format(4), "6.6667");
  EXPECT_EQ((c("-20") / c("3")).Format(4), "-6.6667");
  EXPECT_EQ((c("0.0001") / c("2")).Format(4), "0.0001");  // the tie goes away from zero
  EXPECT_EQ((c("-0.0001") / c("2")).Format(4), "-0.0001");
  // Large products stay exact: 900 billion × 10 000 would overflow 64 bits before the scale.
  EXPECT_EQ((c("900000000") * c("1000")).Format(0), "900000000000");
  EXPECT_THROW(c("1") / Currency(), EConvertError);
  Currency soma;
  for (int i = 0; i < 10; ++i) soma += c("0.1");
  EXPECT_EQ(soma, Currency::FromInt(1));
  EXPECT_LT(c("-0.0001"), Currency());
  EXPECT_TRUE(Currency().IsZero());
}

TEST(Currency, ToDoubleEhODoubleMaisProximo) {
  EXPECT_EQ(Currency::FromString("0.285").ToDouble(), 0.285);
  EXPECT_EQ(Currency::FromString("-1234.5678").ToDouble(), -1234.5678);
  EXPECT_EQ(Currency::FromDouble(Currency::FromString("2.675").ToDouble()), Currency::FromString("2.675"));
}

using CurrencySobLocaleBrasil = testes::LocaleBrasil;

TEST_F(CurrencySobLocaleBrasil, MesmosResultadosQueNoLocaleC) {
  ConferirTextos();
  ConferirDoubles();
}

}  // namespace
}  // namespace zelt
