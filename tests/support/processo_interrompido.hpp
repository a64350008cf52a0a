// tests/support/processo_interrompido.hpp
// MortoNoPonto: a program that dies at a chosen point, as a station switched off or killed in
// the middle of its work. The work runs in a child process (fork) and calls `aqui` where it
// must die: the child tells the parent and waits there, and the parent kills it with SIGKILL,
// so nothing of the child's own clean-up runs (no destructor, no close, no flush). True when
// the child got there and died of the kill; a work that throws or ends first answers false.
//   ASSERT_TRUE(MortoNoPonto([&](const auto& aqui) {
//     auto t = TDbfTabela::Abrir(...);
//     t->Acrescentar();
//     aqui();  // the table is never closed
//   }));
#pragma once

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <stdexcept>

namespace zelt::teste {

inline bool MortoNoPonto(const std::function<void(const std::function<void()>& aqui)>& trabalho) {
  int pronto[2];
  if (::pipe(pronto) != 0) throw std::runtime_error("pipe");
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    ::close(pronto[0]);
    try {
      trabalho([&] {
        (void)::write(pronto[1], "x", 1);
        for (;;) ::pause();
      });
    } catch (...) {
    }
    ::_exit(2);
  }
  ::close(pronto[1]);
  char c = 0;
  const bool chegou = ::read(pronto[0], &c, 1) == 1;
  ::close(pronto[0]);
  if (chegou) ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return chegou && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// MortoAoGravar: the same death at a point chosen by the bytes written, for work that has no
// point of its own to stop at (a pack, a structure change): the child may write no file
// past `limite` bytes (RLIMIT_FSIZE), and the kernel kills it (SIGXFSZ, no handler runs) at
// the first write that would. True when it died so; a work that ends or throws first answers
// false.
// The work in a child process, after preparar (also in the child): true when the child died
// of sinal; a work that ends or throws first answers false.
inline bool MortoPorSinal(int sinal, const std::function<void()>& preparar, const std::function<void()>& trabalho) {
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    try {
      preparar();
      trabalho();
    } catch (...) {
      ::_exit(2);
    }
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFSIGNALED(status) && WTERMSIG(status) == sinal;
}

inline bool MortoAoGravar(rlim_t limite, const std::function<void()>& trabalho) {
  return MortoPorSinal(
      SIGXFSZ,
      [limite] {
        const rlimit r{limite, limite};
        ::signal(SIGXFSZ, SIG_DFL);
        if (::setrlimit(RLIMIT_FSIZE, &r) != 0) ::_exit(3);
      },
      trabalho);
}

}  // namespace zelt::teste
