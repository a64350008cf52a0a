// tests/fiscal/model/descricoes_test.cpp
// Printout texts of vehicle and weapon fields: every row of every table, and the fallbacks,
// which differ per field (number or stored text, gender of the word, empty for enumerations).
#include "fiscal/model/descricoes_impressao.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace zelt {
namespace {

// Compares the printed text of each field code with a literal written here, so a changed, missing
// or swapped label shows up. Number and text fields go through tables, each with its own loop; the
// marking letter and the enumerations are checked call by call. Known codes print as code, hyphen
// and label. An unknown number or stored text is printed as it came, with the fallback word joined
// straight on; the marking letter gives the fallback word alone, and an enumeration value without
// a label gives an empty text.
struct PorNumero {
  std::int32_t valor;
  std::string_view texto;
};

// The input is text because these fields are stored as text, and the fallback has to give back
// exactly what was stored.
struct PorTexto {
  std::string_view valor;
  std::string_view texto;
};

TEST(DescricoesImpressao, RestricaoEspecieTipoVeiculo) {
  // Codes jump from 4 to 9, so 5 tests the gap. Here 0 is a real code, unlike in the two tables
  // below, and known codes print without a leading zero.
  constexpr PorNumero restricoes[] = {
      {0, "0-NÃO HÁ"},           {1, "1-ALIENAÇÃO FIDUCIÁRIA"}, {2, "2-RESERVA DE DOMICÍLIO"},
      {3, "3-RESERVA DE DOMÍNIO"}, {4, "4-PENHOR DE VEÍCULOS"},  {9, "9-OUTRAS"},
      {5, "5NÃO DEFINIDO"},      {-1, "-1NÃO DEFINIDO"},
  };
  for (const auto& c : restricoes) {
    SCOPED_TRACE(c.valor);
    EXPECT_EQ(DescricaoRestricaoVeiculo(c.valor), c.texto);
  }
  // Known codes are padded to two digits but unknown ones are not: 7 prints as 07-COLEÇÃO, 8 as
  // 8NÃO DEFINIDA. 0 and 8 sit just outside the two ends.
  constexpr PorNumero especies[] = {
      {1, "01-PASSAGEIRO"}, {2, "02-CARGA"},    {3, "03-MISTO"},      {4, "04-CORRIDA"},
      {5, "05-TRAÇÃO"},     {6, "06-ESPECIAL"}, {7, "07-COLEÇÃO"},    {0, "0NÃO DEFINIDA"},
      {8, "8NÃO DEFINIDA"},
  };
  for (const auto& c : especies) {
    SCOPED_TRACE(c.valor);
    EXPECT_EQ(DescricaoEspecieVeiculo(c.valor), c.texto);
  }
  // The comparison is exact, accents included: ONIBUS and MICROONIBUS stand without one, so
  // correcting a label on one side only breaks the test. 27 is the first number past the end, and
  // -1 keeps its sign.
  constexpr PorNumero tipos[] = {
      {1, "01-BICICLETA"},         {2, "02-CICLOMOTOR"},       {3, "03-MOTONETA"},
      {4, "04-MOTOCICLETA"},       {5, "05-TRICICLO"},         {6, "06-AUTOMÓVEL"},
      {7, "07-MICROONIBUS"},       {8, "08-ONIBUS"},           {9, "09-BONDE"},
      {10, "10-REBOQUE"},          {11, "11-SEMI-REBOQUE"},    {12, "12-CHARRETE"},
      {13, "13-CAMIONETA"},        {14, "14-CAMINHÃO"},        {15, "15-CARROÇA"},
      {16, "16-CARRO DE MÃO"},     {17, "17-CAMINHÃO TRATOR"}, {18, "18-TRATOR DE RODAS"},
      {19, "19-TRATOR DE ESTEIRAS"}, {20, "20-TRATOR MISTO"},  {21, "21-QUADRICICLO"},
      {22, "22-CHASSI/PLATAFORMA"}, {23, "23-CAMINHONETE"},    {24, "24-SIDE-CAR"},
      {25, "25-UTILITÁRIO"},       {26, "26-MOTOR-CASA"},      {27, "27NÃO DEFINIDO"},
      {-1, "-1NÃO DEFINIDO"},      {0, "0NÃO DEFINIDO"},
  };
  for (const auto& c : tipos) {
    SCOPED_TRACE(c.valor);
    EXPECT_EQ(DescricaoTipoVeiculo(c.valor), c.texto);
  }
}

TEST(DescricoesImpressao, CorECombustivelLidosComoNumero) {
  // The text is turned into a number only to find the row, which is why 1 and 01 print alike. The
  // fallback uses the original text, so AZ comes out as AZ and not as 0, and an empty text leaves
  // just the word.
  constexpr PorTexto cores[] = {
      {"1", "01-AMARELO"},  {"01", "01-AMARELO"}, {"2", "02-AZUL"},      {"3", "03-BEGE"},
      {"4", "04-BRANCA"},   {"5", "05-CINZA"},    {"6", "06-DOURADA"},   {"7", "07-GRENÁ"},
      {"8", "08-LARANJA"},  {"9", "09-MARROM"},   {"10", "10-PRATA"},    {"11", "11-PRETA"},
      {"12", "12-ROSA"},    {"13", "13-ROXA"},    {"14", "14-VERDE"},    {"15", "15-VERMELHA"},
      {"16", "16-FANTASIA"},
      {"17", "17NÃO DEFINIDA"},   // unknown: the text as stored
      {"0", "0NÃO DEFINIDA"},
      {"AZ", "AZNÃO DEFINIDA"},   // not a number: counts as 0
      {"", "NÃO DEFINIDA"},
  };
  for (const auto& c : cores) {
    SCOPED_TRACE(std::string(c.valor));
    EXPECT_EQ(DescricaoCorDENATRAN(c.valor), c.texto);
  }
  // Same lookup as the colours, but the fallback is masculine here. Spacing counts as well: row 10
  // has blanks around its slash and its neighbours do not.
  constexpr PorTexto combustiveis[] = {
      {"1", "01-ÁLCOOL"},           {"2", "02-GASOLINA"},           {"3", "03-DIESEL"},
      {"4", "04-GASOGÊNIO"},        {"5", "05-GÁS METANO"},         {"6", "06-ELETRICO/F INTERNA"},
      {"7", "07-ELETRICO/F EXTERNA"}, {"8", "08-GASOLINA/GNC"},     {"9", "09-ÁLCOOL/GNC"},
      {"10", "10-DIESEL / GNC"},    {"11", "11-VIDE CAMPO OBSERVAÇÃO"}, {"12", "12-ÁLCOOL/GNV"},
      {"13", "13-GASOLINA/GNV"},    {"14", "14-DIESEL/GNV"},        {"15", "15-GÁS NATURAL VEICULAR"},
      {"16", "16-ÁLCOOL/GASOLINA"}, {"17", "17-GASOLINA/ÁLCOOL/GNV"}, {"18", "18-GASOLINA/ELÉTRICO"},
      {"03", "03-DIESEL"},
      {"99", "99NÃO DEFINIDO"},
      {"", "NÃO DEFINIDO"},
      {"gas", "gasNÃO DEFINIDO"},
  };
  for (const auto& c : combustiveis) {
    SCOPED_TRACE(std::string(c.valor));
    EXPECT_EQ(DescricaoTipoCombustivel(c.valor), c.texto);
  }
}

TEST(DescricoesImpressao, VINEEnumerados) {
  EXPECT_EQ(DescricaoVIN("R"), "R-REMARCADO");
  EXPECT_EQ(DescricaoVIN("N"), "N-NORMAL");
  // Unlike colour and fuel, the unknown letter is not repeated in front of the fallback word.
  EXPECT_EQ(DescricaoVIN("r"), "NÃO DEFINIDA");  // letter case counts
  EXPECT_EQ(DescricaoVIN(""), "NÃO DEFINIDA");

  EXPECT_EQ(DescricaoCondicaoVeiculo(TpcnCondicaoVeiculo::cvAcabado), "1-ACABADO");
  EXPECT_EQ(DescricaoCondicaoVeiculo(TpcnCondicaoVeiculo::cvInacabado), "2-INACABADO");
  EXPECT_EQ(DescricaoCondicaoVeiculo(TpcnCondicaoVeiculo::cvSemiAcabado), "3-SEMI-ACABADO");
  // The cast makes a value that none of the three labels covers; the result is empty rather than a
  // fallback word.
  EXPECT_EQ(DescricaoCondicaoVeiculo(static_cast<TpcnCondicaoVeiculo>(3)), "");

  EXPECT_EQ(DescricaoTipoOperacao(TpcnTipoOperacao::toVendaConcessionaria),
            "1-VENDA CONCESSIONÁRIA");
  EXPECT_EQ(DescricaoTipoOperacao(TpcnTipoOperacao::toFaturamentoDireto),
            "2-FAT. DIRETO CONS. FINAL");
  EXPECT_EQ(DescricaoTipoOperacao(TpcnTipoOperacao::toVendaDireta), "3-VENDA DIRETA");
  // 0 is a printed code of its own here, not a sign of a missing value.
  EXPECT_EQ(DescricaoTipoOperacao(TpcnTipoOperacao::toOutros), "0-OUTROS");
  // An unknown operation must not be folded into OUTROS, which would print a valid-looking code.
  EXPECT_EQ(DescricaoTipoOperacao(static_cast<TpcnTipoOperacao>(9)), "");

  EXPECT_EQ(DescricaoTipoArma(TpcnTipoArma::taUsoPermitido), "0-USO PERMITIDO");
  EXPECT_EQ(DescricaoTipoArma(TpcnTipoArma::taUsoRestrito), "1-USO RESTRITO");
  // Weapon codes start at 0, so 2 is already past the last label, while 2 is a valid code for
  // vehicle condition.
  EXPECT_EQ(DescricaoTipoArma(static_cast<TpcnTipoArma>(2)), "");
}

}  // namespace
}  // namespace zelt
