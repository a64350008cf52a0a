// bench/nfe_ini_bench.cpp
// The document INI of a 990-item NF-e (the most items a document may carry), each item with
// every detail group of the rich test document (about 45 sections and 450 keys per item):
// GravarIni from the model to the text, and LerIni from the text into a fresh document (the
// reader probes aliases and families key by key, so its look-ups must stay hashed). Aim: each
// under 50 ms. Counter: the size of the text. Run a Release build: cmake
// -DCMAKE_BUILD_TYPE=Release -DZELT_BENCH=ON.
#include <benchmark/benchmark.h>

#include <string>

#include "fiscal/formats/nfe_ini_reader.hpp"
#include "fiscal/formats/nfe_ini_writer.hpp"
#include "tests/fiscal/formats/nfe_ini_teste.hpp"

namespace zelt {
namespace {

TNFe NFeCom990Itens() {
  TNFe nfe = ini_teste::NFeRica();
  const TDetCollection modelos = nfe.Det;
  nfe.Det.Clear();
  for (int i = 0; i < 990; ++i) {
    TDetCollectionItem& det = nfe.Det.New();
    det = modelos[static_cast<std::size_t>(i % modelos.Count())];
    det.Prod.nItem = i + 1;
  }
  return nfe;
}

void BM_GravarIni990Itens(benchmark::State& state) {
  TNFe nfe = NFeCom990Itens();
  TNFeIniWriter gravador(nfe);
  std::size_t tamanho = 0;
  for (auto _ : state) {
    const std::string texto = gravador.GravarIni();
    tamanho = texto.size();
    benchmark::DoNotOptimize(texto.data());
  }
  state.counters["bytes"] = static_cast<double>(tamanho);
}
BENCHMARK(BM_GravarIni990Itens)->Unit(benchmark::kMillisecond);

void BM_LerIni990Itens(benchmark::State& state) {
  TNFe origem = NFeCom990Itens();
  const std::string texto = TNFeIniWriter(origem).GravarIni();
  for (auto _ : state) {
    TNFe nfe;
    TNFeIniReader leitor(nfe);
    leitor.LerIni(texto);
    benchmark::DoNotOptimize(nfe.Det.Count());
  }
  state.counters["bytes"] = static_cast<double>(texto.size());
}
BENCHMARK(BM_LerIni990Itens)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zelt
