// bench/referencia.hpp
// Benchmarks that measure this build against a reference build of the system (main as it stood
// before a change), alternately in one run. ZELT_REFERENCIA names the reference's build folder
// (a Release build of a worktree at the reference commit); without it those benchmarks skip.
//   git worktree add ../base <commit>
//   cp bench/razoes.hpp bench/referencia.hpp bench/pdf_referencia_bench.cpp ../base/bench/
//   cmake -S ../base -B ../base/build/rel -DCMAKE_BUILD_TYPE=Release -DZELT_BENCH=ON -DZELT_TESTS=OFF
//   ZELT_REFERENCIA=../base/build/rel ./build/rel/pdf_referencia_bench
// Header-only, for the benchmarks.
#pragma once

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace zelt::bench {

// The reference's build folder, or nothing when ZELT_REFERENCIA is not set.
inline std::optional<std::filesystem::path> PastaDeReferencia() {
  const char* v = std::getenv("ZELT_REFERENCIA");
  if (v == nullptr || *v == '\0') return std::nullopt;
  return std::filesystem::path(v);
}

// Runs a program to its end and returns what it wrote on its standard output; nothing when it
// could not start or did not end with status 0.
inline std::optional<std::string> SaidaDoPrograma(std::vector<std::string> argv) {
  int tubo[2];
  if (::pipe(tubo) != 0) return std::nullopt;
  posix_spawn_file_actions_t acoes;
  posix_spawn_file_actions_init(&acoes);
  posix_spawn_file_actions_adddup2(&acoes, tubo[1], 1);
  posix_spawn_file_actions_addclose(&acoes, tubo[0]);
  std::vector<char*> args;
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  pid_t pid = 0;
  const int erro = ::posix_spawn(&pid, args[0], &acoes, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&acoes);
  ::close(tubo[1]);
  std::string saida;
  if (erro == 0) {
    char bloco[4096];
    for (ssize_t n; (n = ::read(tubo[0], bloco, sizeof bloco)) > 0;) saida.append(bloco, static_cast<std::size_t>(n));
  }
  ::close(tubo[0]);
  if (erro != 0) return std::nullopt;
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return saida;
}

// What a program run to its end took: its CPU time (user and system) and its peak resident
// memory; nothing when it could not start or did not end with status 0.
struct TUsoDoProcesso {
  double CpuUs = 0;
  double PicoMb = 0;
};
inline std::optional<TUsoDoProcesso> UsoDoPrograma(std::vector<std::string> argv) {
  std::vector<char*> args;
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  pid_t pid = 0;
  if (::posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return std::nullopt;
  int status = 0;
  rusage uso{};
  if (::wait4(pid, &status, 0, &uso) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  auto us = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_usec); };
  return TUsoDoProcesso{us(uso.ru_utime) + us(uso.ru_stime), static_cast<double>(uso.ru_maxrss) / 1024.0};
}

}  // namespace zelt::bench
