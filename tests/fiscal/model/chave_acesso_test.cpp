// tests/fiscal/model/chave_acesso_test.cpp
// Building, checking, splitting and printing access keys, and the random numeric code.
#include "fiscal/model/chave_acesso.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "support/chave_de_referencia.hpp"

namespace zelt {
namespace {

// A random source that answers a script, then repeats its last value.
class TFonteRoteiro : public TFonteAleatoria {
 public:
  explicit TFonteRoteiro(std::vector<std::uint32_t> valores) : FValores(std::move(valores)) {}
  std::uint32_t Sortear() override {
    ++Chamadas;
    if (FProximo < FValores.size()) return FValores[FProximo++];
    return FValores.back();
  }
  int Chamadas = 0;
 private:
  std::vector<std::uint32_t> FValores;
  std::size_t FProximo = 0;
};

const TDateTime kEmissao = TDateTime::EncodeDateTime(2024, 5, 6, 7, 8, 9);
// UF 35, 2024-05, CNPJ 12.345.678/0001-95, model 65, series 1, number 123, type 1, code 12345678.
constexpr const char* kChave = "35240512345678000195650010000001231123456789";

TEST(MontarChaveDeAcesso, MontaCampoACampoComDigitoConferido) {
  const std::string chave = MontarChaveDeAcesso(35, "12.345.678/0001-95", 1, kEmissao, 123, 1, 12345678, 65);
  EXPECT_EQ(chave, kChave);
  int digito = -1;
  ASSERT_TRUE(DigitoDaChaveDeAcesso(chave.substr(0, 43), digito));
  EXPECT_EQ(digito, 9);
  EXPECT_TRUE(ConferirChaveDeAcesso(chave));

  // With a site code: one digit for it and seven for the numeric code.
  const std::string comSite = MontarChaveDeAcesso(35, "12345678000195", 1, kEmissao, 123, 1, 1234567, 65, 8);
  EXPECT_EQ(comSite.substr(34, 9), "181234567");
  // Numbers wider than their field keep their first digits; a CPF sits behind three zeros.
  const std::string cpf = MontarChaveDeAcesso(35, "123.456.789-09", 1234, kEmissao, 1234567890, 1, 7, 55);
  EXPECT_EQ(cpf.substr(6, 14), "00012345678909");
  EXPECT_EQ(cpf.substr(22, 3), "123");
  EXPECT_EQ(cpf.substr(25, 9), "123456789");
  EXPECT_EQ(cpf.substr(35, 8), "00000007");
}

TEST(MontarChaveDeAcesso, CodigoNumericoSorteadoOuZerado) {
  // -1 and 0 draw; the banned codes and the document number are drawn again.
  for (int cNF : {-1, 0}) {
    SCOPED_TRACE(cNF);
    TFonteRoteiro fonte({0, 11111111, 12345678, 1234567, 123, 42});
    const std::string chave = MontarChaveDeAcesso(35, "12345678000195", 1, kEmissao, 123, 1, cNF, 65, -1, fonte);
    EXPECT_EQ(chave.substr(35, 8), "00000042");
    EXPECT_EQ(fonte.Chamadas, 6);
    EXPECT_TRUE(ConferirChaveDeAcesso(chave));
  }
  TFonteRoteiro nenhuma({42});
  EXPECT_EQ(MontarChaveDeAcesso(35, "12345678000195", 1, kEmissao, 123, 1, -5, 65, -1, nenhuma).substr(35, 8),
            "00000000");
  EXPECT_EQ(nenhuma.Chamadas, 0);
}

TEST(SortearCodigoNumerico, FonteDoSistemaDaCodigosAceitosEDiferentes) {
  std::set<int> vistos;
  for (int i = 0; i < 50; ++i) {
    const int c = SortearCodigoNumerico(123, 8);
    EXPECT_GE(c, 0);
    EXPECT_LT(c, 99999999);
    EXPECT_TRUE(CodigoNumericoAceito(c, 123, 8));
    vistos.insert(c);
  }
  EXPECT_GT(vistos.size(), 45u);  // a clock-seeded or constant source would repeat
  // Draws above the last whole multiple of the range are drawn again (no modulo bias).
  TFonteRoteiro alto({0xFFFFFFFFu, 5});
  EXPECT_EQ(SortearCodigoNumerico(123, 8, alto), 5);
  EXPECT_EQ(alto.Chamadas, 2);
}

TEST(CodigoNumericoAceito, RecusaNumeroDoDocumentoECodigosProibidos) {
  struct Caso { int codigo, nNF, digitos; bool aceito; };
  const Caso casos[] = {
      {123, 123, 8, false},      {0, 5, 8, false},         {11111111, 5, 8, false},
      {99999999, 5, 8, false},   {12345678, 5, 8, false},  {90123456, 5, 8, false},
      {1234567, 5, 8, false},    {12345679, 5, 8, true},   {1234567, 5, 7, false},
      {123456, 5, 7, false},     {9012345, 5, 7, false},   {7777777, 5, 7, false},
      {11111111, 5, 7, true},    {654321, 5, 7, true},     {42, 5, 6, true},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::to_string(c.codigo) + "/" + std::to_string(c.digitos));
    EXPECT_EQ(CodigoNumericoAceito(c.codigo, c.nNF, c.digitos), c.aceito);
  }
}

TEST(ConferirChaveDeAcesso, AceitaSoChavesBemFormadas) {
  struct Caso { std::string chave; bool valida; };
  const Caso casos[] = {
      {kChave, true},
      {std::string("NFe") + kChave, true},
      {ChaveDeAcessoEmGrupos(kChave), true},
      {"35240512345678000195650010000001231123456788", false},  // wrong check digit
      {"3524051234567800019565001000000123112345678", false},   // 43 digits
      {"35241312345678000195650010000001231123456784", false},  // month 13 (digit recomputed)
      {"00240512345678000195650010000001231123456783", false},  // UF 00 (digit recomputed)
      {"35240512345678000196650010000001231123456780", false},  // CNPJ check digit wrong
      {"35240500012345678909559200000000011876543215", true},   // CPF emitter (series 920)
      {"", false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.chave);
    EXPECT_EQ(ConferirChaveDeAcesso(c.chave), c.valida);
  }
  int d = 0;
  EXPECT_FALSE(DigitoDaChaveDeAcesso("123", d));
}

// An alphanumeric CNPJ keeps its 14 characters in positions 7-20, and the check digit weighs
// every character by its code minus 48 (letters 17 to 42), as the CNPJ rule does. The key is
// rebuilt here from the layout, apart from the code under test.
using teste::ChaveComDigito;
using teste::kCNPJAlfanumerico;

const std::string kChaveAlfanumerica =
    ChaveComDigito(std::string("352405") + kCNPJAlfanumerico + "65" + "001" + "000000123" + "1" + "12345678");

TEST(ChaveAlfanumerica, MontadaComAsLetrasDoCNPJEConferida) {
  // A digit of 4 or 0 would mean the letters were dropped or weighed as base-36 values.
  ASSERT_EQ(kChaveAlfanumerica, "35240512ABC34501DE35650010000001231123456789");
  for (const char* cnpj : {"12ABC34501DE35", "12.ABC.345/01DE-35", "12abc34501de35"}) {
    SCOPED_TRACE(cnpj);
    EXPECT_EQ(MontarChaveDeAcesso(35, cnpj, 1, kEmissao, 123, 1, 12345678, 65), kChaveAlfanumerica);
  }
  int digito = -1;
  ASSERT_TRUE(DigitoDaChaveDeAcesso(kChaveAlfanumerica.substr(0, 43), digito));
  EXPECT_EQ(digito, 9);

  const std::string comPrefixo = "NFe" + kChaveAlfanumerica;
  EXPECT_EQ(CaracteresDaChave(comPrefixo), kChaveAlfanumerica);
  EXPECT_EQ(CaracteresDaChave(ChaveDeAcessoEmGrupos(comPrefixo)), kChaveAlfanumerica);
  EXPECT_EQ(ChaveDeAcessoEmGrupos(comPrefixo), "3524 0512 ABC3 4501 DE35 6500 1000 0001 2311 2345 6789");
  EXPECT_EQ(ParteEmitenteDaChave(kChaveAlfanumerica), kCNPJAlfanumerico);
  EXPECT_EQ(ParteEmitenteDaChave("35240512ABC34501DE35990010000001231123456789"), kCNPJAlfanumerico);
  // The parts behind the emitter stay where they are: the writer reads cNF and cDV this way.
  const int partes[] = {ParteUFDaChave(comPrefixo),    ParteModeloDaChave(kChaveAlfanumerica),
                        ParteSerieDaChave(comPrefixo), ParteTipoEmissaoDaChave(comPrefixo),
                        ParteCodigoDaChave(comPrefixo), ParteDigitoDaChave(comPrefixo)};
  EXPECT_THAT(partes, testing::ElementsAre(35, 65, 1, 1, 12345678, 9));
  // Letters count only where the emitter stands; a file name's ending is no part of the key.
  EXPECT_EQ(CaracteresDaChave(kChaveAlfanumerica + "-nfe.xml"), kChaveAlfanumerica);
  EXPECT_EQ(CaracteresDaChave("35AB0512"), "350512");
}

TEST(ConferirChaveDeAcesso, LetrasSoNaPosicaoDoEmitente) {
  struct Caso { std::string nome, chave; bool valida; };
  std::string letraNoNumero = kChaveAlfanumerica;
  letraNoNumero[30] = 'A';  // position 31, inside nNF
  std::string cnpjErrado = kChaveAlfanumerica;
  cnpjErrado[17] = 'F';  // the CNPJ's check digits no longer match (key digit recomputed)
  cnpjErrado = ChaveComDigito(cnpjErrado.substr(0, 43));
  std::string digitoDeOutraRegra = kChaveAlfanumerica;
  digitoDeOutraRegra[43] = '0';  // the digit of letters weighed as 10 to 35
  const Caso casos[] = {
      {"alfanumerica", kChaveAlfanumerica, true},
      {"com prefixo", "NFe" + kChaveAlfanumerica, true},
      {"em grupos", ChaveDeAcessoEmGrupos(kChaveAlfanumerica), true},
      {"minusculas", "35240512abc34501de35650010000001231123456789", true},
      {"letra fora do emitente", letraNoNumero, false},
      {"digito de outra regra", digitoDeOutraRegra, false},
      {"CNPJ com digito errado", cnpjErrado, false},
      {"numerica inalterada", kChave, true},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome + ": " + c.chave);
    EXPECT_EQ(ConferirChaveDeAcesso(c.chave), c.valida);
  }
}

TEST(ParteDaChave, LeCadaCampoPorModelo) {
  EXPECT_EQ(ParteUFDaChave(kChave), 35);
  EXPECT_EQ(ParteModeloDaChave(kChave), 65);
  EXPECT_EQ(ParteSerieDaChave(kChave), 1);
  EXPECT_EQ(ParteTipoEmissaoDaChave(kChave), 1);
  EXPECT_EQ(ParteCodigoDaChave(kChave), 12345678);
  EXPECT_EQ(ParteDigitoDaChave(kChave), 9);
  EXPECT_EQ(ParteEmitenteDaChave(kChave), "12345678000195");
  EXPECT_EQ(ParteCodigoDaChave(std::string("NFe ") + kChave), 12345678);  // digits of the text

  // Model 59: series in 23-31, code in 38-43, no emission type.
  const std::string sat = "35240512345678000195591234567890123456789015";
  EXPECT_EQ(ParteSerieDaChave(sat), 123456789);
  EXPECT_EQ(ParteTipoEmissaoDaChave(sat), 0);
  EXPECT_EQ(ParteCodigoDaChave(sat), 678901);
  // Models 62, 66 and 99: code in 37-43.
  EXPECT_EQ(ParteCodigoDaChave("35240512345678000195660010000001231123456789"), 2345678);
  EXPECT_EQ(ParteUFDaChave("xx"), 0);
  EXPECT_EQ(ParteDigitoDaChave(""), 0);

  struct Caso { const char* chave; const char* emitente; };
  const Caso casos[] = {
      // model 55, type 1, series 920: CPF
      {"35240500012345678909559200000000011876543215", "12345678909"},
      // model 55, type 1, series 001: CNPJ
      {"35240511222333000181550010000000011876543216", "11222333000181"},
      // model 55, type 3 and position 30 = 2: CPF; type 3 otherwise: CNPJ
      {"35240500012345678929550010000200013876543210", "12345678929"},
      {"35240511222333000181550010000000013876543210", "11222333000181"},
      // model 57: CPF with type 3
      {"35240500012345678909570010000000013876543210", "12345678909"},
      // model 58: CPF for series 920-969
      {"35240500012345678909589300000000011876543210", "12345678909"},
      {"35240511222333000181589700000000011876543210", "11222333000181"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.chave);
    EXPECT_EQ(ParteEmitenteDaChave(c.chave), c.emitente);
  }
}

TEST(ChaveDeAcessoEmGrupos, OnzeGruposDeQuatro) {
  EXPECT_EQ(ChaveDeAcessoEmGrupos(std::string("NFe") + kChave),
            "3524 0512 3456 7800 0195 6500 1000 0001 2311 2345 6789");
  EXPECT_EQ(ChaveDeAcessoEmGrupos("12345"), "1234 5");  // no digit is lost
  EXPECT_EQ(ChaveDeAcessoEmGrupos(""), "");
}

TEST(FormatacaoDeNumeros, DocumentoInteiroEEndereco) {
  EXPECT_EQ(MascararNumeroDocumento("123"), "000.000.123");
  EXPECT_EQ(MascararNumeroDocumento(" 123456789 "), "123.456.789");
  EXPECT_EQ(MascararNumeroDocumento("1234567890"), "123.456.789");
  EXPECT_EQ(InteiroComZeros(42, 5), "00042");
  EXPECT_EQ(InteiroComZeros(123456, 4), "3456");
  EXPECT_EQ(AjustarNumeroEndereco(true, "7"), "007");
  EXPECT_EQ(AjustarNumeroEndereco(true, " 12 "), "012");
  EXPECT_EQ(AjustarNumeroEndereco(true, "123"), "123");
  EXPECT_EQ(AjustarNumeroEndereco(true, "S/N"), "S/N");
  EXPECT_EQ(AjustarNumeroEndereco(false, " 7 "), "7");
}

}  // namespace
}  // namespace zelt
