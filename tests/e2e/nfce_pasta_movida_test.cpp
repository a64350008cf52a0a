// tests/e2e/nfce_pasta_movida_test.cpp
// A program folder copied to another path, the old one removed, sells on (caixas_nfce.hpp: the
// real program, the authority simulator validating the documents). Its first run wrote the
// folder's absolute schema and log folders into nfce.ini; the copy finds them under itself.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "e2e/caixas_nfce.hpp"
#include "platform/core/ini_file.hpp"

namespace zelt::nfce {
namespace {

namespace fs = std::filesystem;

class PastaDoProgramaMovida : public CaixasDaLoja {};

TEST_F(PastaDoProgramaMovida, SchemasReencontradosNaPastaNova) {
  PrepararLoja(1, {{"501", "11.00"}, {"502", "12.00"}});
  Rodar(0, "501");
  ASSERT_EQ(Retorno(0).first, "true") << Retorno(0).second;
  // What the run wrote of its own folders, kept through the shop's runs (the test writes the
  // shop's settings anew before each run).
  const TZeltIniFile escrito(Caixa(0) / "nfce.ini");
  const std::string schemas = escrito.ReadString("Geral", "PathSchemas", "");
  const std::string logs = escrito.ReadString("Geral", "PathSalvar", "");
  ASSERT_EQ(schemas, (Caixa(0) / "Schemas" / "ve400").string());
  ASSERT_EQ(logs, (Caixa(0) / "Logs").string());

  const fs::path nova = FPasta / "caixa-na-pasta-nova";
  fs::copy(Caixa(0), nova, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  fs::remove_all(Caixa(0));
  FCaixas[0] = nova;
  ApontarBanco(0);
  FAjustesDoCaixa[0] = {{"Geral", "PathSchemas", schemas + "/"}, {"Geral", "PathSalvar", logs}};
  Rodar(0, "502");
  EXPECT_EQ(Retorno(0).first, "true") << Retorno(0).second << "\n" << Log(0);
  EXPECT_EQ(Log(0).find("Nenhum arquivo de Schema"), std::string::npos) << Log(0);
  const TZeltIniFile reescrito(nova / "nfce.ini");
  EXPECT_EQ(reescrito.ReadString("Geral", "PathSchemas", ""), (nova / "Schemas" / "ve400").string() + "/");
  EXPECT_EQ(reescrito.ReadString("Geral", "PathSalvar", ""), (nova / "Logs").string());
  EXPECT_FALSE(fs::exists(FPasta / "caixa1"));
  JulgarLoja([](const std::string&) { return 0; });
}

}  // namespace
}  // namespace zelt::nfce
