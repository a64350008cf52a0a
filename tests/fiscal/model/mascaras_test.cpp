// tests/fiscal/model/mascaras_test.cpp
// Display masks: each mask as a table of (input, expected print), with the padding, cutting
// and character-keeping rules of every mask and the telephone forms by digit count.
#include "fiscal/model/mascaras.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace zelt {
namespace {

// The views point at string literals, which live as long as the program.
struct Caso {
  std::string_view entrada;
  std::string_view esperado;
};

// Takes a plain function pointer, so it fits the masks with a single text argument.
// PreencherMascaraNumerica and MascararTelefone need two and keep their own loops. The trace names
// the input of a failed row.
void ConfereMascara(std::string (*mascarar)(std::string_view), std::initializer_list<Caso> casos) {
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.entrada));
    EXPECT_EQ(mascarar(c.entrada), c.esperado);
  }
}

TEST(PreencherMascaraNumerica, EnchePelaDireita) {
  struct C {
    std::string_view texto, mascara, esperado;
  };
  // Filling starts at the last "*" and walks left. For "123" in "**-**" the 3 and the 2 are
  // placed, the dash is copied, then comes the 1, and the place left over gets "0". An empty mask
  // has no places, so the result is empty whatever the text.
  constexpr C casos[] = {
      {"12", "****", "0012"},                     // missing places become "0"
      {"12345", "***", "345"},                    // surplus leading characters dropped
      {"  12  ", "****", "0012"},                 // the text is trimmed first
      {"123456", "***.***", "123.456"},
      {"123", "**-**", "01-23"},                  // separators do not consume characters
      {"1234567", "***.***", "234.567"},
      {"", "**/**", "00/00"},
      {"çãé", "*-***", "0-çãé"},                  // characters, not bytes
      {"ab", "", ""},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.texto) + " | " + std::string(c.mascara));
    EXPECT_EQ(PreencherMascaraNumerica(c.texto, c.mascara), c.esperado);
  }
}

TEST(Mascaras, CPFCNPJCAEPF) {
  // Surplus is cut at the end here, while PreencherMascaraNumerica drops it at the start. Filled
  // directly, "123456789012" would print as 234.567.890-12 instead of 123.456.789-01.
  ConfereMascara(&MascararCPF, {
                                   {"12345678909", "123.456.789-09"},
                                   {"123.456.789-09", "123.456.789-09"},
                                   {"123456789", "001.234.567-89"},     // padded on the left
                                   {"123456789012", "123.456.789-01"},  // first 11 kept
                                   {"", "000.000.000-00"},
                               });
  // Separators are dropped before counting, but letters count as characters. 13 of them get one
  // leading "0", and of 15 the last is lost.
  ConfereMascara(&MascararCNPJ, {
                                    {"11222333000181", "11.222.333/0001-81"},
                                    {"12.ABC.345/01DE-35", "12.ABC.345/01DE-35"},  // letters stay
                                    {"1222333000181", "01.222.333/0001-81"},
                                    {"112223330001810", "11.222.333/0001-81"},
                                });
  // Dropping the "A" leaves 13 digits, so a "0" is put in front and the digits before the letter
  // move one place to the right.
  ConfereMascara(&MascararCAEPF, {
                                     {"12345678901242", "123.456.789/012-42"},
                                     {"12A45678901242", "012.456.789/012-42"},  // letters dropped
                                 });
  // The form is chosen by the characters left after the separators go: 11 for CPF, 14 for CNPJ.
  // Any other count returns the text as it came, so nothing is padded: 13 digits stay bare and an
  // empty text stays empty, where MascararCPF would print zeros.
  ConfereMascara(&MascararCNPJouCPF, {
                                         {"123.456.789-09", "123.456.789-09"},
                                         {"11222333000181", "11.222.333/0001-81"},
                                         {"12ABC34501DE35", "12.ABC.345/01DE-35"},
                                         {"1234567890123", "1234567890123"},  // 13: unchanged
                                         {"", ""},
                                     });
}

TEST(Mascaras, CEP) {
  // Up to 5 digits are taken as the short code, padded on the left and completed with "000".
  // Longer ones are padded on the left to 8, so "1310100" gains its "0" in front, not at the end.
  ConfereMascara(&MascararCEP, {
                                   {"1234", "01234-000"},      // padded to 5, then "000"
                                   {"12345", "12345-000"},
                                   {"01310100", "01310-100"},
                                   {"01310-100", "01310-100"},
                                   {"1310100", "01310-100"},   // 7 digits: leading "0"
                                   {"013101009", "01310-100"}, // first 8 kept
                                   {"", "00000-000"},
                               });
  // A number cannot hold the leading zero of 01310100, so the mask has to restore it.
  EXPECT_EQ(MascararCEPNumerico(1310100), "01310-100");
  // Five digits follow the short-code rule, which gives 88000-000 and not 00088-000.
  EXPECT_EQ(MascararCEPNumerico(88000), "88000-000");
}

TEST(Mascaras, PISChequePlaca) {
  // The blanks are trimmed before the padding, so " 2056412545 " counts as 10 digits and gets a
  // single "0".
  ConfereMascara(&MascararPIS, {
                                   {"12056412545", "12.05641.254.5"},
                                   {" 2056412545 ", "02.05641.254.5"},
                                   {"120564125459", "12.05641.254.5"},
                               });
  // The last of the 7 places goes after the dash. "123" is padded to "0000123" and prints as
  // 000012-3.
  ConfereMascara(&MascararNumeroCheque, {
                                            {"1234560", "123456-0"},
                                            {"123", "000012-3"},
                                            {"12345678", "123456-7"},
                                        });
  // Letters are raised to capitals and the dash follows the first three characters. Nothing is
  // padded, so a short plate just ends with the dash.
  ConfereMascara(&MascararPlaca, {
                                     {"abc1d23", "ABC-1D23"},
                                     {" ABC1234 ", "ABC-1234"},
                                     {"ABC12345", "ABC-1234"},  // after the 7th dropped
                                     {"AB", "AB-"},
                                 });
}

TEST(Mascaras, TelefonePelaQuantidadeDeDigitos) {
  struct C {
    std::string_view telefone, ddd, esperado;
  };
  // The digits are counted after separators and trunk zeros are gone, and that count picks the
  // form. "(011) 3234-5678" has 11 digits, loses its "0" and is printed as a 10-digit number. The
  // area code is added just to numbers of 8 or 9 digits, so input without a usable digit stays
  // empty even when one is given.
  constexpr C casos[] = {
      {"987654321", "11", "(11)98765-4321"},       // 9 digits get the area code: 11
      {"987654321", "", "98765-4321"},             // 9 digits alone
      {"32345678", "", "3234-5678"},               // 8 or fewer
      {"32345678", "11", "(11)3234-5678"},         // 8 + area code: 10
      {"1132345678", "21", "(11)3234-5678"},       // 10: the area code is not added
      {"(011) 3234-5678", "", "(11)3234-5678"},    // leading 0, digits 2-3 not "00"
      {"0800 123 4567", "", "0800-123-4567"},      // toll-free keeps its "0"
      {"11987654321", "", "(11)98765-4321"},
      {"551132345678", "", "+55(11)3234-5678"},    // 12
      {"5511987654321", "", "+55(11)98765-4321"},  // 13
      {"55011987654321", "", "+55(11)98765-4321"}, // trunk zero after the country dropped
      {"000", "11", ""},
      {"", "11", ""},
      {"abc", "", ""},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.telefone) + " | " + std::string(c.ddd));
    EXPECT_EQ(MascararTelefone(c.telefone, c.ddd), c.esperado);
  }
}

}  // namespace
}  // namespace zelt
