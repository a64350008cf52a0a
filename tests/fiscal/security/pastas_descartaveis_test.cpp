// tests/fiscal/security/pastas_descartaveis_test.cpp
// Scratch folders hold copies of the test PKI's keys (the softhsm2 token, PFX files of the
// certificate store): none may outlive its process. A process that ends normally removes its
// folders; one that dies without unwinding (abort, a signal, the sanitizers, the ctest
// time-out) leaves them with their lock released, and the next process's sweep removes them.
// That a whole test program and the signing benchmark leave nothing behind is checked by
// tests/support/sem_sobras.sh (registered in CMakeLists.txt).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/arquivos_temporarios.hpp"

namespace zelt::teste {
namespace {

namespace fs = std::filesystem;

enum class Fim { Normal, Exit, Abort, SigKill };

// A child process that makes a scratch folder under raiz, puts a key in it and ends as asked.
void FilhoComChave(const fs::path& raiz, Fim fim) {
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    {
      PastaDescartavel pasta("zelt-token", raiz);
      GravarArquivo(pasta / "a1.key", "-----BEGIN PRIVATE KEY-----\n");
      switch (fim) {
        case Fim::Normal: break;
        case Fim::Exit: ::_exit(3);  // no destructor runs
        case Fim::Abort: ::signal(SIGABRT, SIG_DFL); std::abort();
        case Fim::SigKill: ::kill(::getpid(), SIGKILL);
      }
    }
    ::_exit(0);
  }
  int estado = 0;
  ASSERT_EQ(::waitpid(pid, &estado, 0), pid);
}

std::size_t Entradas(const fs::path& pasta) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(pasta), fs::directory_iterator()));
}

TEST(PastaDescartavel, NenhumFimDeixaChavesParaTras) {
  const struct {
    const char* nome;
    Fim fim;
  } casos[] = {{"fim normal", Fim::Normal}, {"_exit", Fim::Exit}, {"abort", Fim::Abort}, {"SIGKILL", Fim::SigKill}};
  PastaDescartavel raiz("zelt-raiz");
  PastaDescartavel viva("zelt-viva", *raiz);  // this process's own, alive: never swept
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    FilhoComChave(*raiz, c.fim);
    if (c.fim == Fim::Normal) {
      EXPECT_EQ(Entradas(*raiz), 2u);  // only the live folder and its lock
    } else {
      EXPECT_EQ(Entradas(*raiz), 4u);  // the dead child's too, its lock released
    }
    pasta_detalhe::RemoverPastasAbandonadas(*raiz);
    EXPECT_EQ(Entradas(*raiz), 2u);
    EXPECT_TRUE(fs::is_directory(*viva));
  }
}

}  // namespace
}  // namespace zelt::teste
