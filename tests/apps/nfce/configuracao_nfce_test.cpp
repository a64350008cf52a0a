// tests/apps/nfce/configuracao_nfce_test.cpp
// The settings values on their own: the e-mail body's stored form, the rule of seconds, the
// states and pick lists, and what the check of required settings reads.
#include "apps/nfce/configuracao_nfce.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/ini_file.hpp"

namespace zelt::nfce {
namespace {

TEST(ConfiguracaoNFCe, CorpoDoEmailEmHexadecimal) {
  struct Caso {
    const char* nome;
    std::vector<std::string> linhas;
    const char* hex;
  };
  const Caso casos[] = {
      {"vazio", {}, ""},
      {"acento em Windows-1252", {"Olá"}, "4F6CE10D0A"},
      {"duas linhas, uma vazia", {"A", ""}, "410D0A0D0A"},
      {"euro", {"€ ok"}, "80206F6B0D0A"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(LinhasParaHex(c.linhas), c.hex);
    EXPECT_EQ(HexParaLinhas(c.hex), c.linhas);
  }
  // Read as a memo reads a stream: any line end, lower-case digits, no line for the last end.
  EXPECT_EQ(HexParaLinhas("410a42"), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(HexParaLinhas("410D42"), (std::vector<std::string>{"A", "B"}));
  // Not hexadecimal digits in pairs: no body.
  EXPECT_EQ(HexParaLinhas("410"), std::vector<std::string>{});
  EXPECT_EQ(HexParaLinhas("4G"), std::vector<std::string>{});
}

TEST(ConfiguracaoNFCe, RegraDosSegundos) {
  const struct {
    long long valor;
    std::uint32_t ms;
  } casos[] = {{15, 15000}, {15000, 15000}, {999, 999000}, {1000, 1000}, {1, 1000},
               {0, 0},      {-5, 0},        {5000000000LL, UINT32_MAX}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.valor);
    EXPECT_EQ(RegraDosSegundos(c.valor), c.ms);
  }
}

TEST(ConfiguracaoNFCe, EstadosEListas) {
  EXPECT_EQ(IndiceUF("AC"), 0);
  EXPECT_EQ(IndiceUF("SP"), 24);
  EXPECT_EQ(IndiceUF("TO"), 26);
  EXPECT_EQ(IndiceUF("sp"), -1);
  EXPECT_EQ(IndiceUF("XX"), -1);
  EXPECT_EQ(NomeDoIndice(NomesVersaoDF(), 3), "ve400");
  EXPECT_EQ(NomeDoIndice(NomesTipoEmissao(), 8), "teOffLine");
  EXPECT_EQ(NomeDoIndice(NomesModeloPosPrinter(), 13), "ppExterno");
  EXPECT_EQ(NomeDoIndice(NomesSSLType(), 5), "LT_TLSv1_2");
  EXPECT_EQ(NomeDoIndice(NomesPaginaCodigo(), 2), "pc850");
  EXPECT_EQ(NomeDoIndice(NomesVersaoQRCode(), -1), "");
  EXPECT_EQ(NomeDoIndice(NomesModeloDF(), 2), "");
}

TEST(ConfiguracaoNFCe, ValorDosCamposObrigatorios) {
  TConfiguracaoNFCe c;
  c.Emitente.CNPJ = "12345678000195";
  c.Certificado.NumSerie = "8A1B";
  EXPECT_EQ(c.ValorDoControle("edtEmitCNPJ"), "12345678000195");
  EXPECT_EQ(c.ValorDoControle("edtNumSerie"), "8A1B");
  EXPECT_EQ(c.ValorDoControle("cbTipoEmpresa"), "Regime Normal");
  c.Emitente.CRT = -1;
  EXPECT_EQ(c.ValorDoControle("cbTipoEmpresa"), "");
  EXPECT_EQ(c.ValorDoControle("edtEmitIE"), "");
}

// The printer's settings stand in for the [PosPrinter] keys a file lacks; a list index outside
// its list is no selection; the time-out spin box keeps its range.
TEST(ConfiguracaoNFCe, LeituraDeValoresForaDaFaixa) {
  TPadroesImpressora impressora;
  impressora.Porta = "TCP:10.0.0.9:9100";
  impressora.Colunas = 42;
  TZeltIniFile ini;
  ini.SetText(
      "[Geral]\nFormaEmissao=9\nVersaoDF=abc\nModeloDF=1\n"
      "[WebService]\nTimeOut=50\nAmbiente=2\nUF=sp\n"
      "[PosPrinter]\nModelo=-1\n"
      "[Emitente]\nCRT=0\n");
  TConfiguracaoNFCe c = TConfiguracaoNFCe::Padrao("/opt/nfce", impressora);
  LerConfiguracao(ini, "/opt/nfce", c);
  EXPECT_EQ(c.Geral.FormaEmissao, -1);
  EXPECT_EQ(c.Geral.VersaoDF, 3);  // no number: the default
  EXPECT_EQ(c.Geral.ModeloDF, 1);
  EXPECT_EQ(c.Geral.PathSchemas, "/opt/nfce/Schemas/ve400");
  EXPECT_EQ(c.Geral.PathSalvar, "/opt/nfce/Logs");
  EXPECT_EQ(c.WebService.TimeOut, 1000);
  EXPECT_EQ(c.WebService.Ambiente, -1);
  EXPECT_EQ(c.WebService.UF, "");
  EXPECT_EQ(c.PosPrinter.Modelo, -1);
  EXPECT_EQ(c.PosPrinter.Porta, "TCP:10.0.0.9:9100");
  EXPECT_EQ(c.PosPrinter.Colunas, 42);
  EXPECT_EQ(c.Emitente.CRT, 0);

  // the schema folder follows the layout version read
  ini.SetText("[Geral]\nVersaoDF=2\n");
  c = TConfiguracaoNFCe::Padrao("/opt/nfce", impressora);
  LerConfiguracao(ini, "/opt/nfce", c);
  EXPECT_EQ(c.Geral.PathSchemas, "/opt/nfce/Schemas/ve310");
}

// A value is one line of the file, whatever was pasted into the field.
TEST(ConfiguracaoNFCe, QuebraDeLinhaNaoCriaChave) {
  TConfiguracaoNFCe c;
  c.Certificado.Senha = "1234\n[Certificado]\nCaminho=/tmp/outro.pfx";
  TZeltIniFile ini;
  GravarConfiguracao(c, ini);
  TZeltIniFile lido;
  lido.SetText(ini.Text());
  EXPECT_EQ(lido.ReadString("Certificado", "Caminho"), "");
  EXPECT_EQ(lido.ReadString("Certificado", "Senha"), "1234 [Certificado] Caminho=/tmp/outro.pfx");
}

}  // namespace
}  // namespace zelt::nfce
