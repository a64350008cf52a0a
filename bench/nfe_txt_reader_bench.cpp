// bench/nfe_txt_reader_bench.cpp
// Reading a 990-item NF-e (the most items a document may carry) from a 4.00 TXT file with
// TNFeRTXT, as "Importar TXT/XML" does: load the file (Windows-1252 to UTF-8, lines), check the
// header, build the layout, read every record into a fresh TNFe. The file is the shared sample
// NF-e of the tests with its three item blocks repeated up to 990 items, written once to a
// temporary folder before timing. Aim: under 50 ms per file. Counters: documents per second
// and the file's size.
// Run a Release build: cmake -DCMAKE_BUILD_TYPE=Release -DZELT_BENCH=ON.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fiscal/formats/nfe_txt_reader.hpp"

namespace zelt {
namespace {

namespace fs = std::filesystem;

// The sample file with its item blocks (from the first "H" record to the totals' "W")
// repeated until the document holds n items.
std::string ArquivoComItens(int n) {
  std::ifstream in(fs::path(ZELT_SOURCE_DIR) / "tests/fixtures/nfe_txt/nfe_exemplo_4.00.txt", std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string texto = ss.str();
  const std::size_t inicio = texto.find("\r\nH|") + 2;
  const std::size_t fim = texto.find("\r\nW|") + 2;
  const std::string itens = texto.substr(inicio, fim - inicio);
  std::vector<std::string> blocos;
  for (std::size_t p = 0; p < itens.size();) {
    const std::size_t proximo = itens.find("\r\nH|", p);
    const std::size_t f = proximo == std::string::npos ? itens.size() : proximo + 2;
    blocos.push_back(itens.substr(p, f - p));
    p = f;
  }
  std::string r = texto.substr(0, inicio);
  for (int i = 0; i < n; ++i) r += blocos[static_cast<std::size_t>(i) % blocos.size()];
  return r + texto.substr(fim);
}

void BM_LerTxt990Itens(benchmark::State& state) {
  const fs::path arquivo = fs::temp_directory_path() / ("zelt_txt_bench_" + std::to_string(::getpid()) + ".txt");
  const std::string texto = ArquivoComItens(990);
  std::ofstream(arquivo, std::ios::binary) << texto;
  for (auto _ : state) {
    TNFe nfe;
    TNFeRTXT txt(nfe);
    if (!txt.CarregarArquivo(arquivo) || !txt.LerTxt() || nfe.Det.Count() != 990) {
      state.SkipWithError("the file did not read");
      break;
    }
    benchmark::DoNotOptimize(nfe.Det);
  }
  fs::remove(arquivo);
  state.counters["docs/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["bytes"] = static_cast<double>(texto.size());
}
BENCHMARK(BM_LerTxt990Itens)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zelt
