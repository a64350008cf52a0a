// tests/fiscal/model/conferencias_test.cpp
// The code checks of the layout, each a table of accepted and refused inputs. The year windows
// are judged against a fixed clock (2024 unless a row says otherwise).
#include "fiscal/model/conferencias.hpp"

#include <gtest/gtest.h>

#include <string>

namespace zelt {
namespace {

// Feeds number and code checks with inputs whose answer is known, either from tables walked row by
// row or as single calls. Where several checks share a signature, each row carries a pointer to
// its check, so one loop serves them all. The checks that judge a year take a clock as second
// argument; the table rows get this constant, so their answers do not change as real years pass,
// while the century cases build their own clocks. The expectations are non-fatal, so a failing row
// is reported and the rows after it still run.
const TRelogioFixo k2024(TDateTime::EncodeDate(2024, 5, 6));

TEST(ConferirNumeros, DIREDrawbackComJanelaDeAno) {
  // Both arguments are in the pointer's signature because the year decides these answers; a check
  // without a clock cannot join this table.
  struct Caso { const char* nome; bool (*f)(std::string_view, const TRelogio&); const char* numero; bool ok; };
  // The check digits fit weights 2 to 9 from the right, modulo 11: 22412345678 sums to 178,
  // remainder 2, and 11 - 2 gives the final 9. Remainders 0 and 1 give 0, as in the rows for years
  // 23 and 25. A new row meant to fail for its year needs a correct digit, or it proves nothing
  // about the window: 226123456785 and 271234563 both have one. The window is one year either way
  // for DI and two for Drawback.
  const Caso casos[] = {
      {"DI com dígito", ConferirNumeroDIComDigito, "224123456789", true},
      {"DI com dígito", ConferirNumeroDIComDigito, "24/1234567-89", false},  // digits "241234567 89": first digit 2, year 41
      {"DI com dígito", ConferirNumeroDIComDigito, "2-24-1234567-8-9", true},  // punctuation dropped
      {"DI com dígito", ConferirNumeroDIComDigito, "22412345677", true},     // 11 digits
      {"DI com dígito", ConferirNumeroDIComDigito, "224123456788", false},   // wrong digit
      {"DI com dígito", ConferirNumeroDIComDigito, "223123456780", true},    // year - 1
      {"DI com dígito", ConferirNumeroDIComDigito, "425123456780", true},    // first 4, year + 1
      {"DI com dígito", ConferirNumeroDIComDigito, "226123456785", false},   // year + 2
      {"DI com dígito", ConferirNumeroDIComDigito, "324123456785", false},   // first digit 3
      {"DI com dígito", ConferirNumeroDIComDigito, "2241234567", false},     // 10 digits
      {"DI", ConferirNumeroDI, "241234567890", true},
      {"DI", ConferirNumeroDI, "251234567890", true},
      {"DI", ConferirNumeroDI, "221234567890", false},
      {"DI", ConferirNumeroDI, "24123456789", false},
      {"DI", ConferirNumeroDI, "24.123456789", false},
      {"RE", ConferirNumeroRE, "", true},
      {"RE", ConferirNumeroRE, "000000000000", true},
      {"RE", ConferirNumeroRE, "241234567001", true},
      {"RE", ConferirNumeroRE, "241234567999", true},
      {"RE", ConferirNumeroRE, "241234567000", false},  // sequence 000
      {"RE", ConferirNumeroRE, "261234567001", false},  // year
      {"RE", ConferirNumeroRE, "24123456700", false},
      {"RE", ConferirNumeroRE, "2412345670a1", false},
      {"Drawback", ConferirNumeroDrawback, "241234565", true},
      {"Drawback", ConferirNumeroDrawback, "20241234565", true},   // 11 digits keep the last 9
      {"Drawback", ConferirNumeroDrawback, "2024.1234-565", true},
      {"Drawback", ConferirNumeroDrawback, "221234560", true},     // year - 2
      {"Drawback", ConferirNumeroDrawback, "261234560", true},     // year + 2
      {"Drawback", ConferirNumeroDrawback, "271234563", false},    // year + 3
      {"Drawback", ConferirNumeroDrawback, "241234566", false},    // wrong digit
      {"Drawback", ConferirNumeroDrawback, "2412345650", false},   // 10 digits
  };
  for (const auto& c : casos) {
    // Many rows share a name, so the trace needs the number too. The std::string comes first
    // because two plain character pointers cannot be added.
    SCOPED_TRACE(std::string(c.nome) + " " + c.numero);
    EXPECT_EQ(c.f(c.numero, k2024), c.ok);
  }
  // The window crosses the turn of a century.
  EXPECT_TRUE(ConferirNumeroDI("001234567890", TRelogioFixo(TDateTime::EncodeDate(2099, 1, 1))));
  // The clock's year ends in 00, so 99 must count as one year back; subtracting the two-digit
  // years would put them 99 apart.
  EXPECT_TRUE(ConferirNumeroDI("991234567890", TRelogioFixo(TDateTime::EncodeDate(2100, 1, 1))));
  // Two years back across the century is still outside, so the wrap does not widen the window.
  EXPECT_FALSE(ConferirNumeroDI("981234567890", TRelogioFixo(TDateTime::EncodeDate(2100, 1, 1))));
}

TEST(ConferirCodigos, RecopiNveSuframaAnoMes) {
  struct Caso { const char* nome; bool (*f)(std::string_view); const char* texto; bool ok; };
  // RECOPI and SUFRAMA numbers may come with dots, while NVE needs exactly two capitals and four
  // digits. SUFRAMA's last digit fits the same modulo 11 weights: 20012345 sums to 68, remainder
  // 2, digit 9. AnoMes is year then month, so 2413 and 2400 fail on the month. EX passes as a UF
  // although it is not a state.
  const Caso casos[] = {
      {"RECOPI", ConferirNumeroRECOPI, "12345678901234567837", true},
      {"RECOPI", ConferirNumeroRECOPI, "1234.5678.9012.3456.7837", true},
      {"RECOPI", ConferirNumeroRECOPI, "12345678901234567838", false},  // second digit wrong
      {"RECOPI", ConferirNumeroRECOPI, "12345678901234567847", false},  // first digit wrong
      {"RECOPI", ConferirNumeroRECOPI, "1234567890123456783", false},
      {"NVE", ConferirNVE, "AA0001", true},
      {"NVE", ConferirNVE, "ZZ9999", true},
      {"NVE", ConferirNVE, "aa0001", false},  // the schema takes capitals only
      {"NVE", ConferirNVE, "A10001", false},
      {"NVE", ConferirNVE, "AA001", false},
      {"NVE", ConferirNVE, "AA00011", false},
      {"SUFRAMA", ConferirInscricaoSUFRAMA, "200123459", true},
      {"SUFRAMA", ConferirInscricaoSUFRAMA, "20.0123.459", true},
      {"SUFRAMA", ConferirInscricaoSUFRAMA, "200123458", false},
      {"SUFRAMA", ConferirInscricaoSUFRAMA, "20012345", false},
      {"AnoMes", ConferirAnoMes, "2405", true},
      {"AnoMes", ConferirAnoMes, "2412", true},
      {"AnoMes", ConferirAnoMes, "2413", false},
      {"AnoMes", ConferirAnoMes, "2400", false},
      {"AnoMes", ConferirAnoMes, "24a5", false},
      {"AnoMes", ConferirAnoMes, "240", false},
      {"UF", ConferirUF, "SP", true},
      {"UF", ConferirUF, "EX", true},
      {"UF", ConferirUF, "sp", false},
      {"UF", ConferirUF, "XX", false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.nome) + " " + c.texto);
    EXPECT_EQ(c.f(c.texto), c.ok);
  }
}

TEST(ConferirCodigos, UFMunicipioItemServicoModelo) {
  // 90 and 91 pass although no state has them.
  for (int c : {12, 35, 53, 90, 91}) EXPECT_TRUE(ConferirCodigoUF(c)) << c;
  // 34 lies between accepted codes, so a plain range test from 12 to 53 would not be enough.
  for (int c : {0, 10, 34, 99, 355}) EXPECT_FALSE(ConferirCodigoUF(c)) << c;

  struct Municipio { int codigo; bool ok; };
  // The seventh digit comes from weights 1 and 2 in turn, adding the digits of each product:
  // 355030 gives 3+1+5+0+3+0 = 12, and 20 - 12 = 8. By that rule 2201919 would end in 1, 5203962
  // in 3 and 9999999 in 6, so these three pass only as special cases. 3500006 has the right digit
  // and is still refused.
  const Municipio municipios[] = {
      {3550308, true},  {3304557, true},  {5300108, true},  {9999999, true},
      {2201919, true},  {5203962, true},  // exceptions to the check digit
      {2201918, false},                   // shares its first six digits with an exception
      {3550307, false},                   // wrong digit
      {3500006, false},                   // "0000" after the state
      {9900008, false},                   // no state 99
      {355030, false},  {0, false},
  };
  for (const auto& m : municipios) EXPECT_EQ(ConferirCodigoMunicipio(m.codigo), m.ok) << m.codigo;

  for (int i : {101, 1401, 1724, 4001}) EXPECT_TRUE(ConferirItemListaServicos(i)) << i;
  // 714 and 1707 are gaps between accepted items, so the check has to know the list and not just
  // its ends.
  for (int i : {0, 714, 1707, 4002}) EXPECT_FALSE(ConferirItemListaServicos(i)) << i;

  EXPECT_TRUE(ConferirModeloReferenciado(1, 4.0));
  EXPECT_TRUE(ConferirModeloReferenciado(2, 4.0));
  EXPECT_FALSE(ConferirModeloReferenciado(4, 4.0));
  EXPECT_TRUE(ConferirModeloReferenciado(1, 3.1));
  // Model 2 is the one whose answer depends on the second argument: accepted with 4.0, refused
  // with 3.1.
  EXPECT_FALSE(ConferirModeloReferenciado(2, 3.1));
}

// Three answers, not two: 1 for a listed code, 0 for an unlisted code whose check digit fits, -1
// for the rest. A caller that treats the result as a boolean would take -1 for true.
TEST(ConferirCodigoPais, ListadoDigitoCertoOuErrado) {
  struct Caso { int codigo; int resultado; };
  // Codes are read as four digits with leading zeros. For 60 the sum is 6*2 = 12, remainder 1,
  // which calls for a last digit of 0; for 10 it is 2, which calls for 9. -5 and 12345 do not fit
  // in four digits.
  const Caso casos[] = {
      {1058, 1}, {132, 1}, {8958, 1},  // listed
      {19, 0},                          // 0019: 11 - (0*4 + 0*3 + 1*2) % 11 = 9
      {60, 0},                          // remainder 1 and last digit 0
      {1, -1},                          // remainder 0 with a non-zero last digit
      {10, -1},                         // wrong digit
      {-5, -1}, {12345, -1},
  };
  for (const auto& c : casos) EXPECT_EQ(ConferirCodigoPais(c.codigo), c.resultado) << c.codigo;
}

TEST(Confere, GemeosBooleanosDoValidador) {
  EXPECT_TRUE(CNPJConfere("12.345.678/0001-95"));
  EXPECT_FALSE(CNPJConfere("12.345.678/0001-96"));
  EXPECT_TRUE(CPFConfere("123.456.789-09"));
  // The check digits of eleven equal ones do work out, so this needs a rule of its own against
  // repeated digits.
  EXPECT_FALSE(CPFConfere("111.111.111-11"));
  // Eleven digits are judged as a CPF, and the fourteen below as a CNPJ.
  EXPECT_TRUE(CNPJouCPFConfere("12345678909"));
  EXPECT_TRUE(CNPJouCPFConfere("11222333000181"));
  EXPECT_FALSE(CNPJouCPFConfere("11222333000182"));
  // The word ISENTO stands in for a number, but an empty text does not count as exempt.
  EXPECT_TRUE(InscricaoEstadualConfere("ISENTO", "SP"));
  EXPECT_FALSE(InscricaoEstadualConfere("", "SP"));
  EXPECT_TRUE(GTINConfere("7891234567895"));
  EXPECT_FALSE(GTINConfere("7891234567896"));
  EXPECT_TRUE(PrefixoGTINConfere("7891234567895"));
}

}  // namespace
}  // namespace zelt
