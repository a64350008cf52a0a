// tests/platform/core/diario_test.cpp
// What every journal's reading shares (LerDiarioSelado): a journal is obeyed only when it is a
// regular file under its name, sealed and whole, and within its bound. A table of files under
// the journal's name: each gets its state, no link is followed, no FIFO waited on, and nothing
// past the bound is read (a sparse file of 1 GB costs no more than the bound).
#include "platform/core/diario.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "support/arquivos_temporarios.hpp"
#include "support/bytes_lidos.hpp"
#include "support/filho_com_prazo.hpp"

namespace zelt {
namespace {

namespace fs = std::filesystem;
using E = TEstadoDoDiario;

TEST(DiarioSelado, CadaArquivoComSeuEstado) {
  teste::PastaDescartavel pasta("zelt_diario");
  teste::PastaDescartavel fora("zelt_diario_fora");
  const fs::path p = *pasta / "T.JNL";
  constexpr std::size_t kLimite = 4096;
  const std::string linhas = "CAB\t1\nlinha\tA.DBF\n";
  const std::string selado = SelarDiario(linhas, "fim\t");
  std::string trocado = selado;
  trocado[7] ^= 1;  // one byte of a line under the seal
  const struct {
    const char* caso;
    std::function<void()> preparar;
    E estado;
    std::string texto;  // Inteiro, SemSelo
  } casos[] = {
      {"sealed and whole", [&] { teste::GravarArquivo(p, selado); }, E::Inteiro, linhas},
      {"no seal (an older layout)", [&] { teste::GravarArquivo(p, linhas); }, E::SemSelo, linhas},
      {"nothing there", [] {}, E::Ausente, ""},
      {"empty", [&] { teste::GravarArquivo(p, ""); }, E::Cortado, ""},
      {"cut in its seal", [&] { teste::GravarArquivo(p, selado.substr(0, selado.size() - 5)); },
       E::Cortado, ""},
      {"cut in a line", [&] { teste::GravarArquivo(p, linhas.substr(0, 9)); }, E::Cortado, ""},
      {"a byte changed", [&] { teste::GravarArquivo(p, trocado); }, E::SeloErrado, ""},
      {"the seal of another kind", [&] { teste::GravarArquivo(p, SelarDiario(linhas, "FIM ")); },
       E::SemSelo, SelarDiario(linhas, "FIM ")},
      {"a line after the seal", [&] { teste::GravarArquivo(p, selado + "mais\n"); }, E::SemSelo,
       selado + "mais\n"},
      {"as long as the bound",
       [&] { teste::GravarArquivo(p, SelarDiario(std::string(kLimite - 70, 'x') + "\n", "fim\t")); },
       E::Inteiro, std::string(kLimite - 70, 'x') + "\n"},
      {"one byte past the bound",
       [&] { teste::GravarArquivo(p, SelarDiario(std::string(kLimite - 69, 'x') + "\n", "fim\t")); },
       E::Grande, ""},
      {"a link to a whole journal",
       [&] {
         teste::GravarArquivo(*fora / "T.JNL", selado);
         fs::create_symlink(*fora / "T.JNL", p);
       },
       E::Ligacao, ""},
      {"a link to nothing", [&] { fs::create_symlink(*fora / "nada", p); }, E::Ligacao, ""},
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, E::NaoComum, ""},
      {"a folder", [&] { fs::create_directory(p); }, E::NaoComum, ""},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    c.preparar();
    const std::string dito = teste::EmFilhoComPrazo([&] {
      const TDiarioSelado d = LerDiarioSelado(p, kLimite, "fim\t");
      return std::to_string(static_cast<int>(d.Estado)) + "|" +
             (d.Estado == E::Inteiro || d.Estado == E::SemSelo ? d.Texto : "");
    });
    EXPECT_EQ(dito, std::to_string(static_cast<int>(c.estado)) + "|" + c.texto);
    fs::remove_all(p);
  }
}

// A journal of any size costs its bound at most: a sparse file of 1 GB under the name is refused
// with not a byte of it read.
TEST(DiarioSelado, NadaLidoAlemDoLimite) {
  teste::PastaDescartavel pasta("zelt_diario");
  const fs::path p = *pasta / "T.JNL";
  constexpr std::size_t kLimite = 64 * 1024;
  {
    const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, off_t{1} << 30), 0);
    ::close(fd);
  }
  const std::uint64_t antes = teste::BytesLidos();
  const TDiarioSelado d = LerDiarioSelado(p, kLimite, "fim\t");
  EXPECT_LT(teste::BytesLidos() - antes, 4096u);
  EXPECT_EQ(d.Estado, E::Grande);
  EXPECT_EQ(d.Tamanho, std::uint64_t{1} << 30);
  EXPECT_TRUE(d.Texto.empty());
}

}  // namespace
}  // namespace zelt
