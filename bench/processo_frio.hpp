// bench/processo_frio.hpp
// Timing a cold start: each iteration runs this same benchmark program afresh with
// "--um-pdf <destino>" (its main answers that by doing one job and exiting) and waits for it,
// so the time holds process start-up, Qt and fontconfig as a till sees them on its first print.
//   BENCHMARK(BM_ProcessoFrio)->Iterations(5)->UseRealTime();
//   void BM_ProcessoFrio(benchmark::State& s) { MedirProcessoFrio(s, "/tmp/x.pdf"); }
#pragma once

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>

extern char** environ;

namespace zelt {

inline void MedirProcessoFrio(benchmark::State& state, std::string destino) {
  std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
  std::string opcao = "--um-pdf";
  char* argv[] = {exe.data(), opcao.data(), destino.data(), nullptr};
  for (auto _ : state) {
    pid_t pid = 0;
    if (::posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, environ) != 0) {
      state.SkipWithError("posix_spawn");
      break;
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("the child process failed");
      break;
    }
  }
}

}  // namespace zelt
