// bench/gravar_arquivo_bench.cpp
// A durable write (GravarArquivo: temporary file, fsync, rename, folder fsync) of a 6 KB
// document into a folder that already holds n other files, as a shop's XML folder does after
// years of sales. The cost must not grow with n: the "razao" counter of each row is its time
// over the empty folder's, measured in the same run (both rows interleave their rounds).
//   BM_GravarArquivoNaPasta/n    n files already in the folder: 0, 1k, 10k, 100k
// Build with -DZELT_BENCH=ON (Release for figures that mean something).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include <unistd.h>

#include "platform/core/arquivos.hpp"

namespace {

namespace fs = std::filesystem;

// One folder per size, filled once for the whole run.
const fs::path& PastaCom(int n) {
  static std::map<int, fs::path> pastas;
  auto it = pastas.find(n);
  if (it != pastas.end()) return it->second;
  const fs::path p = fs::temp_directory_path() / ("zelt_bench_gravar_" + std::to_string(::getpid()) + "_" + std::to_string(n));
  fs::create_directories(p);
  for (int i = 0; i < n; ++i) std::ofstream(p / ("352612123456780001956500100000" + std::to_string(100000 + i) + "-nfe.xml")) << "x";
  return pastas.emplace(n, p).first->second;
}

struct TLimpeza {
  ~TLimpeza() {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(fs::temp_directory_path(), ec))
      if (e.path().filename().string().rfind("zelt_bench_gravar_" + std::to_string(::getpid()) + "_", 0) == 0)
        fs::remove_all(e.path(), ec);
  }
} gLimpeza;

double MediaDeUmaGravacao(const fs::path& pasta, const std::string& dados, int vezes) {
  const auto inicio = std::chrono::steady_clock::now();
  for (int i = 0; i < vezes; ++i) zelt::GravarArquivo(pasta / "35261212345678000195650010000099991000000001-nfe.xml", dados);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count() / vezes;
}

void BM_GravarArquivoNaPasta(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::string dados(6 * 1024, 'x');
  const fs::path& vazia = PastaCom(0);
  const fs::path& cheia = PastaCom(n);
  double piso = 0, medida = 0;
  for (auto _ : state) {
    // The floor and the row's own write, interleaved: a disk busier now than later shows in both.
    piso += MediaDeUmaGravacao(vazia, dados, 1);
    medida += MediaDeUmaGravacao(cheia, dados, 1);
  }
  state.counters["razao"] = piso > 0 ? medida / piso : 0;
}
BENCHMARK(BM_GravarArquivoNaPasta)->Arg(0)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
