// tests/support/filho_com_prazo.hpp
// EmFilhoComPrazo: work that might wait for ever (an open(2) of a FIFO blocks until a writer
// comes) run in a child process (fork), so that a hang fails the case instead of holding the
// test program: the text the work answers, or kPreso when it had not ended within the bound
// (the child is then killed). An exception in the child answers "exceção: <what()>".
//   EXPECT_EQ(EmFilhoComPrazo([&] { return Abrir(fifo); }), "recusado");
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <exception>
#include <functional>
#include <stdexcept>
#include <string>

namespace zelt::teste {

inline constexpr const char* kPreso = "PRESO: não terminou no prazo";

inline std::string EmFilhoComPrazo(const std::function<std::string()>& trabalho,
                                   std::chrono::seconds prazo = std::chrono::seconds(120)) {
  int canal[2];
  if (::pipe(canal) != 0) throw std::runtime_error("pipe");
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    ::close(canal[0]);
    std::string r;
    try {
      r = trabalho();
    } catch (const std::exception& e) {
      r = std::string("exceção: ") + e.what();
    } catch (...) {
      r = "exceção";
    }
    for (std::size_t feito = 0; feito < r.size();) {
      const ssize_t n = ::write(canal[1], r.data() + feito, r.size() - feito);
      if (n <= 0) break;
      feito += static_cast<std::size_t>(n);
    }
    ::_exit(0);  // no destructor of the parent's objects runs twice
  }
  ::close(canal[1]);
  std::string texto;
  bool terminou = false;
  const auto limite = std::chrono::steady_clock::now() + prazo;
  while (std::chrono::steady_clock::now() < limite) {
    pollfd p{canal[0], POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    char b[4096];
    const ssize_t n = ::read(canal[0], b, sizeof b);
    if (n <= 0) {
      terminou = true;
      break;
    }
    texto.append(b, static_cast<std::size_t>(n));
  }
  ::close(canal[0]);
  if (!terminou) ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return terminou ? texto : kPreso;
}

}  // namespace zelt::teste
