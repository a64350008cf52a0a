// tests/fiscal/security/pki_em_cache_test.cpp
// The cache that lets every test process of a build share one test PKI: made once however many
// processes ask at the same time, made again when its script changes or its making broke off,
// and old copies removed only once nobody holds them. A fault here shows up elsewhere as flaky
// certificate tests, so it is checked on a small script of its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/arquivos_temporarios.hpp"
#include "support/pki_de_teste.hpp"

namespace zelt::teste {
namespace {

namespace fs = std::filesystem;

// Each making adds a line to <root>/contagem; the folder gets the version it was made by.
class PastaEmCacheTeste : public ::testing::Test {
 protected:
  void Versao(const std::string& v) {
    GravarArquivo(FRoteiro, "echo gerou >> \"$1/../contagem\"\nsleep 0.2\necho " + v + " > \"$1/versao\"\n");
  }
  TPastaEmCache Obter() const { return PastaGeradaEmCache(FRaiz, {FRoteiro}); }
  std::string Contagem() const { return LerArquivo(FRaiz / "contagem"); }

  PastaDescartavel FPasta{"zelt-cache"};
  fs::path FRaiz = FPasta / "cache";
  fs::path FRoteiro = FPasta / "gerar.sh";
};

TEST_F(PastaEmCacheTeste, PedidosSimultaneosGeramUmaVez) {
  Versao("1");
  std::vector<fs::path> caminhos(4);
  std::vector<std::thread> pedidos;
  for (fs::path& c : caminhos) pedidos.emplace_back([&] { c = Obter().Caminho(); });
  for (std::thread& t : pedidos) t.join();
  for (const fs::path& c : caminhos) EXPECT_EQ(c, caminhos[0]);
  EXPECT_EQ(Contagem(), "gerou\n");
  EXPECT_EQ(LerArquivo(caminhos[0] / "versao"), "1\n");
}

TEST_F(PastaEmCacheTeste, RoteiroNovoTrocaAPastaERemoveSoAsLivres) {
  Versao("1");
  fs::path v1;
  std::optional<TPastaEmCache> v2;
  {
    const TPastaEmCache usada = Obter();
    v1 = usada.Caminho();
    Versao("2");
    v2.emplace(Obter());
    EXPECT_NE(v2->Caminho(), v1);
    EXPECT_EQ(LerArquivo(v2->Caminho() / "versao"), "2\n");
    EXPECT_TRUE(fs::exists(v1 / "completa"));  // still held
  }
  Versao("3");
  const TPastaEmCache v3 = Obter();
  EXPECT_FALSE(fs::exists(v1));                        // nobody held it any longer
  EXPECT_TRUE(fs::exists(v2->Caminho() / "completa"));  // held
  Versao("2");
  EXPECT_EQ(Obter().Caminho(), v2->Caminho());  // the same script finds its folder again
  EXPECT_EQ(Contagem(), "gerou\ngerou\ngerou\n");
}

TEST_F(PastaEmCacheTeste, GeracaoInterrompidaOuFalhaNaoEReaproveitada) {
  Versao("1");
  const fs::path pasta = Obter().Caminho();
  fs::remove(pasta / "completa");  // as if the making process died before the end
  EXPECT_EQ(Obter().Caminho(), pasta);
  EXPECT_EQ(Contagem(), "gerou\ngerou\n");

  GravarArquivo(FRoteiro, "echo chave ausente\nexit 3\n");
  for (int vez = 0; vez < 2; ++vez) {  // a failed folder is not taken for made
    try {
      Obter();
      ADD_FAILURE() << "o roteiro falhou sem exceção";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find("chave ausente"), std::string::npos) << e.what();
    }
  }
  Versao("1");
  EXPECT_EQ(Obter().Caminho(), pasta);
  EXPECT_EQ(Contagem(), "gerou\ngerou\n");
}

}  // namespace
}  // namespace zelt::teste
