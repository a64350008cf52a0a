// tests/apps/tableutil/malvik_ajuda_test.cpp
// malvik.hlp: the directory and texts as written and read back, and where the program
// finds the file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "apps/tableutil/malvik_ajuda.hpp"
#include "support/arquivos_temporarios.hpp"

namespace zelt::malvik {
namespace {

using teste::GravarArquivo;
using teste::LerArquivo;
using teste::PastaDescartavel;

TEST(MalvikAjuda, DiretorioETextos) {
  const std::string bytes = MontarArquivoAjuda(TextosDeAjuda());
  ASSERT_EQ(TextosDeAjuda().size(), 22u);
  // Topic 22's entry at bytes 84 to 87: offset then length, little-endian.
  const auto u16 = [&](std::size_t i) {
    return static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1]) << 8;
  };
  const std::size_t fim = bytes.size() - TextosDeAjuda()[21].size();
  EXPECT_EQ(static_cast<std::size_t>(u16(84)), fim);
  EXPECT_EQ(static_cast<std::size_t>(u16(86)), TextosDeAjuda()[21].size());
  EXPECT_EQ(u16(0), 512);
  EXPECT_EQ(bytes.substr(88, 512 - 88), std::string(512 - 88, '\0'));  // unused entries

  PastaDescartavel pasta("zelt_malvik");
  GravarArquivo(pasta / "malvik.hlp", bytes);
  for (int t = 1; t <= 22; ++t) {
    SCOPED_TRACE(t);
    EXPECT_EQ(HELPTEXT(pasta / "malvik.hlp", t), TextosDeAjuda()[static_cast<std::size_t>(t - 1)]);
  }
  EXPECT_EQ(HELPTEXT(pasta / "none.hlp", 1), "");
  GravarArquivo(pasta / "short.hlp", bytes.substr(0, 100));  // unreadable: empty window
  EXPECT_EQ(HELPTEXT(pasta / "short.hlp", 1), "");
  EXPECT_STREQ(TituloDaAjuda(22), "REPLACE");
  EXPECT_STREQ(TituloDaAjuda(20), "SKIP <n> RECORDS");
}

TEST(MalvikAjuda, ProcuraNaPastaENoCaminho) {
  PastaDescartavel pasta("zelt_malvik");
  const auto ferramentas = pasta / "tools";
  const auto outra = pasta / "other";
  std::filesystem::create_directories(ferramentas);
  std::filesystem::create_directories(outra);
  GravarArquivo(ferramentas / "malvik.hlp", "x");
  const std::string t = ferramentas.string();
  // With or without a trailing separator the same file is found; the first entry wins.
  EXPECT_EQ(GETHELPFILE(t), t + "/malvik.hlp");
  EXPECT_EQ(GETHELPFILE(t + "/"), t + "/malvik.hlp");
  EXPECT_EQ(GETHELPFILE(outra.string() + ":" + t), t + "/malvik.hlp");
  EXPECT_EQ(GETHELPFILE(outra.string()), "");

  // The current folder wins over the search path.
  const auto antes = std::filesystem::current_path();
  std::filesystem::current_path(outra);
  EXPECT_EQ(AcharArquivoAjuda(t), t + "/malvik.hlp");
  EXPECT_EQ(GETHELPFILE("::" + outra.string()), "");  // empty entries are this folder
  GravarArquivo(outra / "malvik.hlp", "y");
  EXPECT_EQ(AcharArquivoAjuda(t), "malvik.hlp");
  EXPECT_EQ(GETHELPFILE(":" + t), "./malvik.hlp");
  std::filesystem::current_path(antes);
}

}  // namespace
}  // namespace zelt::malvik
