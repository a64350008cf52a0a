// tests/fiscal/model/inscricao_estadual_test.cpp
// State registrations. The samples were computed by hand from each state's weights, modulus
// and flags (not by the engine): one valid and one wrong-digit number per state and variant,
// the range- and prefix-dependent cases of AP, BA, GO, MT, PE and RO, the messages with their
// positions and element texts, "ISENTO", missing and unknown UF, and the display masks.
#include "fiscal/model/inscricao_estadual.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "fiscal/model/zelt_validador.hpp"

namespace zelt {
namespace {

std::string Prefixo(std::string_view uf) {
  return "Insc.Estadual inválida para " + std::string(uf) + " ";
}

struct Amostra {
  std::string_view uf;
  std::string_view valida;
  std::string_view digitoErrado;
};

// One row per state (and per form, where a state has two).
constexpr Amostra kAmostras[] = {
    {"AC", "012345679", "012345670"},
    {"AC", "0123456789001", "0123456789002"},    // 13 digits; second digit wrong
    {"AL", "240000048", "240000049"},            // sum x 10, remainder as the digit
    {"AP", "030123459", "030123458"},            // below 030170010: sum + 5
    {"AP", "030180009", "030180002"},            // 030170010-030190229: sum + 9 (2 with + 5)
    {"AP", "030170071", "030170070"},            // same range, a computed 11 becomes 1
    {"AP", "030500001", "030500007"},            // above: nothing added (7 with + 5)
    {"AM", "041234561", "041234562"},
    {"BA", "123456748", "123456749"},            // second digit 2: modulus 10
    {"BA", "061234557", "061234547"},            // second digit 6: modulus 11; DVY wrong
    {"CE", "060000015", "060000016"},
    {"DF", "0730000100109", "0730000100119"},
    {"ES", "082000000", "082000001"},
    {"GO", "109876547", "109876548"},
    {"GO", "101031051", "101031050"},            // in 101031050-101199979 a computed 10 is 1
    {"GO", "102000000", "102000001"},            // outside it a computed 10 is 0
    {"MA", "120000385", "120000386"},
    {"MT", "00130000019", "00130000018"},
    {"MS", "283123451", "283123452"},
    {"MG", "0620001020179", "0620001020189"},    // modulus 10 with the tens of the products
    {"PA", "159999995", "159999996"},
    {"PB", "160000017", "160000018"},
    {"PR", "1234567850", "1234567851"},
    {"PE", "18190010000019", "18190010000018"},  // 14-digit form
    {"PE", "18110000000011", "18110000000010"},  // 14-digit form, a computed 11 is 1
    {"PE", "032141840", "032141841"},            // 9-digit form
    {"PI", "193016567", "193016568"},
    {"RJ", "99999993", "99999994"},
    {"RN", "200400401", "200400402"},
    {"RN", "2004004010", "2004004011"},
    {"RS", "2243658792", "2243658793"},
    {"RO", "101345679", "101345670"},
    {"RO", "101346501", "101346500"},            // a computed 11 is 1
    {"RO", "00000000625213", "00000000625214"},
    {"RR", "240066281", "240066282"},            // modulus 9, remainder as the digit
    {"SC", "251040127", "251040128"},
    {"SE", "271234563", "271234564"},
    {"SP", "110042490011", "110042490012"},
    {"SP", "110042490011", "110042491011"},      // first digit wrong
    {"SP", "P011004243002", "P011004244002"},    // rural producer
    {"TO", "29030000041", "29030000042"},
    {"TO", "290227836", "290227837"},
};

TEST(InscricaoEstadual, UmaValidaEUmaComDigitoErradoPorUF) {
  for (const auto& a : kAmostras) {
    SCOPED_TRACE(std::string(a.uf) + " " + std::string(a.valida));
    EXPECT_EQ(ConferirInscricaoEstadual(a.valida, a.uf), "");
    EXPECT_EQ(ConferirInscricaoEstadual(a.digitoErrado, a.uf),
              Prefixo(a.uf) + "Dígito verificador inválido.");
  }
}

TEST(InscricaoEstadual, MensagensDeEntradaEDePadrao) {
  struct C {
    std::string_view ie, uf, msg;
  };
  const std::string tamanhoAC =
      Prefixo("AC") +
      "Tamanho inválido: Esperado 13 caracteres, mas foram digitados somente 11 caracteres.";
  const std::string tamanhoEX =
      Prefixo("EX") +
      "Tamanho inválido: Esperado 0 caracteres, mas foram digitados somente 6 caracteres.";
  const std::string tamanhoCE =
      Prefixo("CE") +
      "Tamanho inválido: Esperado 9 caracteres, mas foram digitados somente 10 caracteres.";
  const std::string tamanhoMT =
      Prefixo("MT") +
      "Tamanho inválido: Esperado 11 caracteres, mas foram digitados somente 10 caracteres.";
  const std::string go = Prefixo("GO") + "Prefixo IE Inválido 10 ou 11 / 20 a 29";
  const std::string ac2 = Prefixo("AC") + "Dígito 2 deveria ser 1 ";
  const std::string go1 = Prefixo("GO") + "Dígito 1 deveria ser 1,2 ";
  const std::string rj1 = Prefixo("RJ") + "Dígito 1 deveria ser 1,7,8,9 ";
  const std::string pe3 = Prefixo("PE") + "Dígito 3 deveria ser 1-9 ";
  const std::string to3 = Prefixo("TO") + "Dígito 3 deveria ser 0,9 ";
  const std::string df2 = Prefixo("DF") + "Dígito 2 deveria ser 7,8 ";
  const std::string sc1 = Prefixo("SC") + "Dígito 1 deveria ser 0-9 ";
  const std::string goDigito = Prefixo("GO") + "Dígito verificador inválido.";
  const std::string spDigito = Prefixo("SP") + "Dígito verificador inválido.";
  const C casos[] = {
      {"ISENTO", "SP", ""},
      {"isento", "", ""},                 // exemption comes before the UF checks
      {"  Isento ", "XX", ""},
      {"110042490011", "", "Informe a UF no campo Complemento"},
      {"110042490011", "XX", "UF inválido: XX"},
      {"110042490011", "sp", "UF inválido: sp"},
      {"1100A2490011", "SP", "Caracteres inválidos na Inscrição Estadual"},
      {"110 042490011", "SP", "Caracteres inválidos na Inscrição Estadual"},
      {"1", "SP", "Caracteres inválidos na Inscrição Estadual"},
      {"", "SP", "Inscrição Estadual não pode ser vazio."},
      {"110.042.490-011", "SP", ""},      // separators of IgnorarChar are dropped
      {"021234567", "AC", ac2},
      {"01234567890", "AC", tamanhoAC},
      {"123456", "EX", tamanhoEX},
      {"0600000150", "CE", tamanhoCE},    // too many characters: the same words
      {"0130000019", "MT", tamanhoMT},    // only 9 digits are padded to 11
      {"130000019", "MT", ""},
      {"12345663", "BA", ""},             // 8 digits: checked with a leading "0"
      {"159876540", "GO", go},            // right digit, prefix 15
      {"159876541", "GO", goDigito},      // a later failure replaces the prefix message
      {"309876547", "GO", go1},
      {"29999993", "RJ", rj1},
      {"18090010000019", "PE", pe3},
      {"29130000041", "TO", to3},
      {"0930000100109", "DF", df2},
      {"P25104012", "SC", sc1},           // "P" passes the character test, not the pattern
      {"011004243002", "SP", spDigito},   // the rural digits without "P": the common rule
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.ie) + " " + std::string(c.uf));
    EXPECT_EQ(ConferirInscricaoEstadual(c.ie, c.uf), c.msg);
  }
}

TEST(InscricaoEstadual, ValidadorGuardaPreenchimentoEDigitoCalculado) {
  TZeltValidador v;
  v.TipoDocto = TZeltValTipoDocto::docInscEst;

  v.Complemento = "BA";
  v.SetDocumento("12345663");
  EXPECT_TRUE(v.Validar());
  EXPECT_EQ(v.DoctoValidado(), "012345663");  // its modulus came from the padded text

  v.Complemento = "MT";
  v.SetDocumento("130000019");
  EXPECT_TRUE(v.Validar());
  EXPECT_EQ(v.DoctoValidado(), "00130000019");

  v.SetDocumento("0130000019");
  EXPECT_FALSE(v.Validar());
  v.AjustarTamanho = true;
  EXPECT_TRUE(v.Validar());
  EXPECT_EQ(v.DoctoValidado(), "00130000019");

  v.Complemento = "CE";
  v.SetDocumento("0600000150");  // cut to its first 9
  EXPECT_TRUE(v.Validar());
  EXPECT_EQ(v.DoctoValidado(), "060000015");

  v.Complemento = "EX";  // no length to adjust to: the value stays as typed
  v.SetDocumento("123456");
  EXPECT_FALSE(v.Validar());
  EXPECT_EQ(v.DoctoValidado(), "123456");
  v.AjustarTamanho = false;

  // With two check digits DigitoCalculado ends with the second.
  v.Complemento = "MG";
  v.SetDocumento("0620001020179");
  EXPECT_TRUE(v.Validar());
  EXPECT_EQ(v.DigitoCalculado(), "9");

  v.ExibeDigitoCorreto = true;
  struct C {
    std::string_view uf, ie, calculado;
  };
  constexpr C errados[] = {
      {"MG", "0620001020189", "7"},  // first wrong: the first is reported
      {"PR", "1234567851", "0"},     // only the second wrong: the second
      {"SP", "011004243002", "7"},
      {"SC", "251040128", "7"},
  };
  for (const auto& c : errados) {
    SCOPED_TRACE(std::string(c.uf) + " " + std::string(c.ie));
    v.Complemento = c.uf;
    v.SetDocumento(c.ie);
    EXPECT_FALSE(v.Validar());
    EXPECT_EQ(v.MsgErro(), Prefixo(c.uf) + "Dígito verificador inválido... Calculado: " +
                               std::string(c.calculado));
    EXPECT_EQ(v.DigitoCalculado(), c.calculado);
  }
}

TEST(InscricaoEstadual, MascarasPorUF) {
  struct C {
    std::string_view ie, uf, esperado;
  };
  constexpr C casos[] = {
      {"0123456789001", "AC", "01.234.567/890-01"},
      {"012345679", "AC", "00.000.123/456-79"},  // 9 digits in the 13-place mask
      {"240000048", "AL", "240000048"},
      {"030123459", "AP", "030123459"},
      {"082000000", "ES", "082000000"},
      {"120000385", "MA", "120000385"},
      {"193016567", "PI", "193016567"},
      {"041234561", "AM", "04.123.456-1"},
      {"109876547", "GO", "10.987.654-7"},
      {"283123451", "MS", "28.312.345-1"},
      {"271234563", "SE", "27.123.456-3"},
      {"123456748", "BA", "1234567-48"},
      {"060000015", "CE", "06000001-5"},
      {"160000017", "PB", "16000001-7"},
      {"240066281", "RR", "24006628-1"},
      {"0730000100109", "DF", "07300001001-09"},
      {"00130000019", "MT", "0013000001-9"},
      {"0620001020179", "MG", "062.000.102/0179"},
      {"159999995", "PA", "15-999999-5"},
      {"1234567850", "PR", "123.45678-50"},
      {"032141840", "PE", "0321418-40"},
      {"0321418-40", "PE", "00.0.000.3214184-0"},  // 10 characters as typed: long mask
      {"18190010000019", "PE", "18.1.900.1000001-9"},
      {"99999993", "RJ", "99.999.99-3"},
      {"200400401", "RN", "20.040.040-1"},
      {"2004004010", "RN", "20.0.400.401-0"},
      {"2243658792", "RS", "224/3658792"},
      {"00000000625213", "RO", "0000000062521-3"},
      {"251040127", "SC", "251.040.127"},
      {"110042490114", "SP", "110.042.490.114"},
      {"110042490114", "sp", "110.042.490.114"},  // the UF is upper-cased
      {"P011004243002", "SP", "P-01100424.3/002"},
      {"29030000041", "TO", "29.03.000004-1"},
      {"290227836", "TO", "29.022.783-6"},
      {"12.34", "XX", "01234"},                  // no mask of its own: one place per character
      {"1234", "EX", "1234"},
      {" isento ", "SP", " isento "},            // returned as given
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.ie) + " " + std::string(c.uf));
    EXPECT_EQ(MascararInscricaoEstadual(c.ie, c.uf), c.esperado);
  }
  EXPECT_EQ(MascaraDaInscricaoEstadual("P1", "SP"), "*-********.*/***");
  EXPECT_EQ(MascaraDaInscricaoEstadual("P", "SP"), "***.***.***.***");  // length 1 only
  EXPECT_EQ(MascaraDaInscricaoEstadual("p1", "SP"), "***.***.***.***");  // capital P only
}

}  // namespace
}  // namespace zelt
