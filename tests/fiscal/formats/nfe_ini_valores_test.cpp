// tests/fiscal/formats/nfe_ini_valores_test.cpp
// The value texts of the document INI: the general float text, the tolerant number and
// date-time parses and the dates written, each under "," and "." as decimal separator, and
// the loading from text or file name.
#include <gtest/gtest.h>

#include <string>

#include "fiscal/formats/nfe_ini_valores.hpp"
#include "platform/core/exceptions.hpp"
#include "platform/core/ini_file.hpp"
#include "support/arquivos_temporarios.hpp"

namespace zelt {
namespace {

// Checks the conversions between values and INI text through tables of cases, comparing exact
// texts, parsed values and error messages. Writers and readers are also tied together: what
// TextoGeral or TextoDataHora writes is fed back to LerNumeroTolerante or LerDataHoraTolerante. A
// default TFormatoIni writes a decimal comma and day/month/year dates; the second format states
// its separators and order in full. The last test loads an INI from its text and then from a file
// on disk, and pins the refusal given for each kind of bad input.
const TFormatoIni kVirgulaValores{};
const TFormatoIni kPontoValores{'.', '/', ':', TOrdemData::DMA};

TEST(TextoGeral, QuinzeDigitosSemZerosEExpoenteNosExtremos) {
  const struct {
    double valor;
    const char* virgula;
    const char* ponto;
  } casos[] = {
      {0, "0", "0"},
      {10, "10", "10"},
      {10.5, "10,5", "10.5"},
      {-1234.56, "-1234,56", "-1234.56"},
      {4.00, "4", "4"},
      {0.1 + 0.2, "0,3", "0.3"},  // 17 digits of noise cut to 15
      {12.3456789012, "12,3456789012", "12.3456789012"},
      {123456789012345.0, "123456789012345", "123456789012345"},
      {1e15, "1E15", "1E15"},
      {1.5e20, "1,5E20", "1.5E20"},
      {0.00001, "0,00001", "0.00001"},
      {0.000001, "1E-6", "1E-6"},
      {0.0001234, "0,0001234", "0.0001234"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.ponto);
    EXPECT_EQ(TextoGeral(c.valor, kVirgulaValores), c.virgula);
    EXPECT_EQ(TextoGeral(c.valor, kPontoValores), c.ponto);
  }
}

// The separator found last is the decimal one: in "1.234,56" the comma wins and the point is
// dropped as grouping. A lone separator is therefore decimal too, so "1.000" is 1 and not 1000.
// Blanks around the number are accepted, a blank inside it is not.
TEST(LerNumeroTolerante, OUltimoSeparadorEOPontoDecimal) {
  const struct {
    const char* texto;
    bool ok;
    double valor;
  } casos[] = {
      {"1.234,56", true, 1234.56}, {"1,234.56", true, 1234.56}, {"1234.56", true, 1234.56},
      {"1.000", true, 1},          {"10,5", true, 10.5},        {" -2,5 ", true, -2.5},
      {"+3", true, 3},             {"1E-6", true, 0.000001},    {"1,5E20", true, 1.5e20},
      {"abc", false, 0},           {"", false, 0},              {"1a", false, 0},
      {"--1", false, 0},           {"1 000", false, 0},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.texto);
    // No case expects -99, so finding it afterwards proves that a refused text leaves the output
    // variable untouched.
    double v = -99;
    EXPECT_EQ(LerNumeroTolerante(c.texto, v), c.ok);
    EXPECT_DOUBLE_EQ(v, c.ok ? c.valor : -99);
  }
  // Written under either separator, a number reads back the same.
  for (const double x : {123.45, 0.1 + 0.2, 1.5e20, 0.000001, -7.25}) {
    double v = 0;
    ASSERT_TRUE(LerNumeroTolerante(TextoGeral(x, kVirgulaValores), v));
    // The texts are compared, not the doubles: 0.1 + 0.2 is written as "0,3" and reads back as
    // 0.3, a slightly different double.
    EXPECT_EQ(TextoGeral(v, kPontoValores), TextoGeral(x, kPontoValores));
  }
}

// Units counts ten-thousandths, so 1234.56 gives 12345600. 0.50005 is 5000.5 units and goes to the
// even 5000, where rounding halves away from zero would give 5001. -1.23456 is -12345.6 units, no
// tie, and goes to the nearest.
TEST(MoedaDeNumero, QuatroCasasComMetadesParaOPar) {
  EXPECT_EQ(MoedaDeNumero(1234.56).Units(), 12345600);
  EXPECT_EQ(MoedaDeNumero(0.00005).Units(), 0);   // half of a unit, to the even 0
  EXPECT_EQ(MoedaDeNumero(0.00025).Units(), 2);   // half, to the even 2
  EXPECT_EQ(MoedaDeNumero(0.00035).Units(), 4);   // half, to the even 4
  EXPECT_EQ(MoedaDeNumero(0.50005).Units(), 5000);
  EXPECT_EQ(MoedaDeNumero(-1.23456).Units(), -12346);
}

// A UTC offset or "Z" is dropped without shifting the clock, so 10:20:30-03:00 stays 10:20:30. A
// text that starts with a four-digit year is read year first although both formats put the day
// first. Empty text and "0" give the default TDateTime.
TEST(LerDataHoraTolerante, SeparadoresOrdemEFusoDescartado) {
  const TDateTime t = TDateTime::EncodeDateTime(2024, 3, 15, 10, 20, 30);
  const TDateTime d = TDateTime::EncodeDate(2024, 3, 15);
  const struct {
    const char* texto;
    TDateTime esperado;
  } casos[] = {
      {"15/03/2024 10:20:30", t}, {"15-03-2024 10:20:30", t}, {"15.03.2024 10:20:30", t},
      {"15-03-2024", d},          {"15/03/24", d},            {"2024-03-15 10:20:30-03:00", t},
      {"15/03/2024 10:20:30Z", t}, {"2024-03-15", d},         {"15/03/2024 10:20", TDateTime::EncodeDateTime(2024, 3, 15, 10, 20, 0)},
      {"0", TDateTime()},         {"", TDateTime()},          {"30/12/1899", TDateTime()},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.texto);
    EXPECT_EQ(LerDataHoraTolerante(c.texto, kVirgulaValores), c.esperado);
    EXPECT_EQ(LerDataHoraTolerante(c.texto, kPontoValores), c.esperado);
  }
  // The order of the format decides: 15 can't be a month, so this text is valid just because the
  // month comes first here.
  const TFormatoIni americano{'.', '/', ':', TOrdemData::MDA};
  EXPECT_EQ(LerDataHoraTolerante("03/15/2024 10:20:30", americano), t);
  // A date needs its year and a time its minutes: "15/03/2024 10" is refused while "15/03/2024
  // 10:20" above is accepted.
  for (const char* ruim : {"32/01/2024", "15/13/2024", "ontem", "15/03", "15/03/2024 25:00:00", "15/03/2024 10"}) {
    SCOPED_TRACE(ruim);
    try {
      LerDataHoraTolerante(ruim, kVirgulaValores);
      // Reached only when nothing was thrown; the failure is not fatal, so the remaining texts
      // still run.
      ADD_FAILURE() << "aceitou";
    } catch (const EConvertError& e) {
      EXPECT_EQ(std::string(e.what()), "'" + std::string(ruim) + "' não é uma data e hora válida");
    }
  }
}

TEST(TextoDataHora, DataCurtaEHoraLongaSemAHoraNaMeiaNoite) {
  const TDateTime t = TDateTime::EncodeDateTime(2024, 3, 5, 7, 8, 9);
  EXPECT_EQ(TextoDataHora(t, kVirgulaValores), "05/03/2024 07:08:09");
  EXPECT_EQ(TextoDataHora(t.DateOf(), kVirgulaValores), "05/03/2024");
  EXPECT_EQ(TextoData(t, kVirgulaValores), "05/03/2024");
  // The default date is written as a real date, not as empty text, and reads back to the same
  // default value.
  EXPECT_EQ(TextoData(TDateTime(), kVirgulaValores), "30/12/1899");
  EXPECT_EQ(TextoDataHora(t, TFormatoIni{'.', '-', '.', TOrdemData::AMD}), "2024-03-05 07.08.09");
  EXPECT_EQ(LerDataHoraTolerante(TextoDataHora(t, TFormatoIni{'.', '-', '.', TOrdemData::AMD}),
                                 TFormatoIni{'.', '-', '.', TOrdemData::AMD}),
            t);
}

TEST(CarregarIniDeTextoOuArquivo, TextoArquivoEAsRecusas) {
  teste::PastaDescartavel pasta("zelt_ini");
  const std::filesystem::path arquivo = (*pasta) / "nota.ini";
  teste::GravarArquivo(arquivo, "[Identificacao]\nnNF=7\n");

  TZeltIniFile ini;
  CarregarIniDeTextoOuArquivo(ini, "[Identificacao]\r\nnNF=5\r\n");
  EXPECT_EQ(ini.ReadString("identificacao", "NNF"), "5");
  // Loading again into the same object replaces the earlier value: nNF goes from 5 to 7.
  CarregarIniDeTextoOuArquivo(ini, arquivo.string());
  EXPECT_EQ(ini.ReadString("Identificacao", "nNF"), "7");

  // Without "=" or a line break this could pass for a file name, as "nNF 62" does, but at 255
  // characters it is refused as INI text instead.
  const std::string longo(255, 'a');
  const struct {
    std::string texto;
    std::string mensagem;
  } recusas[] = {
      {"", "String INI informada não é válida."},
      {longo, "String INI informada não é válida."},
      {"<a>b", "String INI informada não é válida."},
      {"nNF 62", "Arquivo: nNF 62 não encontrado."},  // one line without "=": a file name
      {((*pasta) / "falta.ini").string(), "Arquivo: " + ((*pasta) / "falta.ini").string() + " não encontrado."},
  };
  for (const auto& r : recusas) {
    SCOPED_TRACE(r.texto.substr(0, 20));
    try {
      CarregarIniDeTextoOuArquivo(ini, r.texto);
      ADD_FAILURE() << "aceitou";
    } catch (const EZeltException& e) {
      EXPECT_EQ(e.what(), r.mensagem);
    }
  }
}

}  // namespace
}  // namespace zelt
