// tests/apps/nfce/configuracao_nfce_test.cpp
// The settings values on their own: the e-mail body's stored form, the rule of seconds, the
// states and pick lists, and what the check of required settings reads.
#include "apps/nfce/configuracao_nfce.hpp"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/ini_file.hpp"
#include "support/arquivos_temporarios.hpp"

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

// The program's own folders named by the file as they stood when it was written (a first run
// writes the program folder's absolute PathSchemas and PathSalvar): a program folder moved, or
// copied beside the first, finds them again under itself; every other path stays as typed.
TEST(ConfiguracaoNFCe, PastasDoProgramaReencontradasNaPastaMovida) {
  namespace fs = std::filesystem;
  teste::PastaDescartavel pasta("zelt_pasta_movida");
  const fs::path programa = pasta / "nova" / "nfce";
  const fs::path original = pasta / "original" / "nfce";  // a program folder still there
  const fs::path compartilhada = pasta / "xsd";            // the shop's, no program's
  for (const fs::path& p : {programa, original, compartilhada})
    fs::create_directories(p / "Schemas" / "ve400");
  teste::GravarArquivo(original / "nfce.ini", "[Geral]\n");
  const std::string gone = (pasta / "sumiu" / "nfce").string();  // a folder moved away
  const std::string aqui = programa.string() + "/";
  const struct {
    const char* nome;
    std::string schemas, logs;  // as the file holds them
    std::string esperadoSchemas, esperadoLogs;
  } casos[] = {
      {"pasta movida", gone + "/Schemas/ve400/", gone + "/Logs", aqui + "Schemas/ve400/", aqui + "Logs"},
      {"pasta copiada ao lado da original", original.string() + "/Schemas/ve400", original.string() + "/Logs",
       aqui + "Schemas/ve400", aqui + "Logs"},
      {"as desta pasta", aqui + "Schemas/ve400", aqui + "Logs", aqui + "Schemas/ve400", aqui + "Logs"},
      {"pasta da loja, existente", (compartilhada / "Schemas" / "ve400").string(), "/var/log/nfce",
       (compartilhada / "Schemas" / "ve400").string(), "/var/log/nfce"},
      {"pasta da loja, fora do ar", "/mnt/servidor/xsd", "/mnt/servidor/Logs/caixa1", "/mnt/servidor/xsd",
       "/mnt/servidor/Logs/caixa1"},
      {"versão que esta pasta não tem", gone + "/Schemas/ve310", gone + "/Registro", gone + "/Schemas/ve310",
       gone + "/Registro"},
      {"caminho do Windows", "C:\\NFCe\\Schemas\\ve400\\", "C:\\NFCe\\Logs", "C:\\NFCe\\Schemas\\ve400\\",
       "C:\\NFCe\\Logs"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    TZeltIniFile ini;
    ini.WriteString("Geral", "PathSchemas", c.schemas);
    ini.WriteString("Geral", "PathSalvar", c.logs);
    TConfiguracaoNFCe lida = TConfiguracaoNFCe::Padrao(programa.string(), {});
    LerConfiguracao(ini, programa.string(), lida);
    EXPECT_EQ(lida.Geral.PathSchemas, c.esperadoSchemas);
    EXPECT_EQ(lida.Geral.PathSalvar, c.esperadoLogs);
    // Written back as found: the next run reads this folder's.
    TZeltIniFile gravado;
    GravarConfiguracao(lida, gravado);
    EXPECT_EQ(gravado.ReadString("Geral", "PathSchemas"), c.esperadoSchemas);
  }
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
