// tests/support/cortado_na_sincronia.hpp
// CortadoNaSincronia: a power cut of work that keeps its facts in plain files and in an SQLite
// store, at a chosen sync, for a test program that links support/queda_de_energia.c in
// (CMakeLists.txt). The work runs in a forked child that counts the syncs of regular files
// under `pasta` and is killed (SIGKILL, no clean-up of its own) just before the one that would
// be its (n+1)-th: its first n syncs reached the disk, nothing after them did. The files of
// `acompanhados` (an SQLite store: QuedaDeEnergia::BaseSqlite) are then put back to what their
// last sync held, so a transaction whose commit had not reached the disk is lost. Every other
// file stays as the kill left it: for a file written under a work name, synced and renamed
// (GravarArquivo) that is what a power cut leaves too, the name holding the old bytes or the
// synced new ones (a work name whose sync was cut stays behind, as a real disk may keep it).
// Answers the path whose sync was cut off, or "" when the work ended first (n is then at least
// the number of its syncs; a work that throws ends too).
//   for (int n = 0; !(cortado = CortadoNaSincronia(n, pasta, QuedaDeEnergia::BaseSqlite(base),
//                                                  trabalho)).empty(); ++n) Conferir(n, cortado);
#pragma once

#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/queda_de_energia.hpp"

extern "C" void zelt_queda_acompanhar(const char* lista);
extern "C" void (*zelt_queda_antes_de_qualquer_sincronia)(int fd);

namespace zelt::teste {

namespace corte_detalhe {

// The child's count, its folder and the pipe that tells the parent where it was cut; set once
// in the child, before its work, and read only there (inside fsync: system calls only).
inline int GRestantes = 0;
inline char GPrefixo[PATH_MAX];
inline int GAviso = -1;

inline void AntesDaSincronia(int fd) {
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return;
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char alvo[PATH_MAX];
  const ssize_t t = ::readlink(link, alvo, sizeof alvo - 1);
  if (t <= 0) return;
  alvo[t] = '\0';
  if (std::strncmp(alvo, GPrefixo, std::strlen(GPrefixo)) != 0) return;
  if (GRestantes-- > 0) return;
  (void)!::write(GAviso, alvo, static_cast<std::size_t>(t));
  ::raise(SIGKILL);
}

}  // namespace corte_detalhe

inline std::string CortadoNaSincronia(int n, const std::filesystem::path& pasta,
                                      const std::vector<std::filesystem::path>& acompanhados,
                                      const std::function<void()>& trabalho) {
  QuedaDeEnergia queda(acompanhados, true);
  std::string lista;
  for (const auto& a : queda.Arquivos()) lista += (lista.empty() ? "" : ":") + a.string();
  const std::string prefixo = std::filesystem::canonical(pasta).string() + "/";
  int aviso[2];
  if (::pipe(aviso) != 0) throw std::runtime_error("pipe");
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    ::close(aviso[0]);
    corte_detalhe::GRestantes = n;
    std::snprintf(corte_detalhe::GPrefixo, sizeof corte_detalhe::GPrefixo, "%s", prefixo.c_str());
    corte_detalhe::GAviso = aviso[1];
    zelt_queda_acompanhar(lista.c_str());
    zelt_queda_antes_de_qualquer_sincronia = corte_detalhe::AntesDaSincronia;
    try {
      trabalho();
    } catch (...) {
      ::_exit(2);
    }
    ::_exit(0);
  }
  ::close(aviso[1]);
  std::string cortado;
  char buf[512];
  for (ssize_t lidos; (lidos = ::read(aviso[0], buf, sizeof buf)) > 0;) cortado.append(buf, static_cast<std::size_t>(lidos));
  ::close(aviso[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  queda.Cortar();
  if (!(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)) return {};
  return cortado.empty() ? std::string("?") : cortado;
}

}  // namespace zelt::teste
