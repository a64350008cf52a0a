// tests/apps/tableutil/outro_programa.hpp
// TOutroPrograma: another program beside the one under test, a child process that takes a
// table (opens it exclusively, locks a record or the file) and holds it until told to let go.
//   TOutroPrograma outro([&] { mantida = TDbfTabela::Abrir(arquivo, {}); mantida->TravarArquivo(); });
//   ...                 // the table is held
//   outro.Soltar();     // returns once the child has ended and its locks are gone
// With an action, the child runs it each time Fazer is called, still holding what it took:
//   TOutroPrograma caixa([&] { mantida = TDbfTabela::Abrir(arquivo, {}); },
//                        [&] { mantida->Acrescentar(); mantida->GravarTexto("NOME", "ZE"); mantida->Commit(); });
//   caixa.Fazer();      // returns once the action is done (true) or threw (false)
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <stdexcept>

namespace zelt {

// The other program: holds what segurar took until Soltar (or the end of the test).
class TOutroPrograma {
 public:
  explicit TOutroPrograma(const std::function<void()>& segurar, const std::function<void()>& acao = {}) {
    int pronto[2], soltar[2];
    // Close-on-exec: a program the test starts meanwhile (a tmux server) must not keep the pipes open.
    if (::pipe2(pronto, O_CLOEXEC) != 0 || ::pipe2(soltar, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    FPid = ::fork();
    if (FPid < 0) throw std::runtime_error("fork");
    if (FPid == 0) {
      ::close(pronto[0]);
      ::close(soltar[1]);
      char c = 'r';
      try {
        segurar();
      } catch (...) {
        c = 'x';
      }
      (void)!::write(pronto[1], &c, 1);
      // Until told to let go, or the parent ends; each 'f' runs the action.
      while (::read(soltar[0], &c, 1) == 1 && c == 'f') {
        c = 'r';
        try {
          if (acao) acao();
        } catch (...) {
          c = 'x';
        }
        (void)!::write(pronto[1], &c, 1);
      }
      ::_exit(0);
    }
    ::close(pronto[1]);
    ::close(soltar[0]);
    FSoltar = soltar[1];
    FPronto = pronto[0];
    char c = 0;
    (void)!::read(FPronto, &c, 1);
    if (c != 'r') {
      Soltar();
      throw std::runtime_error("the other program could not take the table");
    }
  }
  // Runs the action in the other program; true once it is done, false when it threw.
  bool Fazer() {
    char c = 'f';
    if (FPid <= 0 || ::write(FSoltar, &c, 1) != 1) return false;
    return ::read(FPronto, &c, 1) == 1 && c == 'r';
  }
  ~TOutroPrograma() { Soltar(); }
  // Returns when the other program has ended, so its opens and locks are gone.
  void Soltar() {
    if (FPid <= 0) return;
    ::close(FSoltar);
    ::close(FPronto);
    int status = 0;
    ::waitpid(FPid, &status, 0);
    FPid = 0;
  }

 private:
  pid_t FPid = 0;
  int FSoltar = -1;
  int FPronto = -1;
};

}  // namespace zelt
