// bench/nfe_xml_writer_bench.cpp
// Writing documents with TNFeXmlWriter, from the model to the saved UTF-8 text: the shop's
// everyday two-item NFC-e and a 990-item NF-e (the most items a document may carry). Each run
// is GerarXml plus saving, as the issuing engine does before signing. Counters: documents per
// second, the size of the XML written, and the process's peak resident memory (VmHWM) once
// the benchmark has run, which for the large document is dominated by its tree and text.
// Run a Release build: cmake -DCMAKE_BUILD_TYPE=Release -DZELT_BENCH=ON.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

#include "fiscal/xml/nfe_xml_writer.hpp"
#include "platform/geo/time_zone.hpp"
#include "tests/fixtures/documentos.hpp"

namespace zelt {
namespace {

// Peak resident set of this process in kB, from /proc/self/status.
double PicoDeMemoriaKB() {
  std::ifstream in("/proc/self/status");
  for (std::string linha; std::getline(in, linha);)
    if (linha.rfind("VmHWM:", 0) == 0) return std::stod(linha.substr(6));
  return 0;
}

// The sample NF-e grown to 990 items by repeating its three products.
TNFe NFeCom990Itens() {
  TNFe nfe = fixtures::NFeExemplo();
  const TDetCollection modelos = nfe.Det;
  nfe.Det.Clear();
  for (int i = 0; i < 990; ++i) {
    TDetCollectionItem& det = nfe.Det.New();
    det = modelos[i % modelos.Count()];
    det.Prod.nItem = i + 1;
  }
  return nfe;
}

void Escrever(benchmark::State& state, TNFe nfe) {
  TimeZoneConfDoProcesso().SetModoDeteccao(TTimeZoneModoDeteccao::tzPCN);
  TNFeXmlWriter w(nfe);
  std::size_t tamanho = 0;
  for (auto _ : state) {
    w.GerarXml();
    std::string xml = w.Document().SaveToXml();
    tamanho = xml.size();
    benchmark::DoNotOptimize(xml);
  }
  state.counters["docs/s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                benchmark::Counter::kIsRate);
  state.counters["xml_bytes"] = static_cast<double>(tamanho);
  state.counters["VmHWM_kB"] = PicoDeMemoriaKB();
}

void BM_EscreverNFCe2Itens(benchmark::State& state) { Escrever(state, fixtures::NFCeExemplo()); }
BENCHMARK(BM_EscreverNFCe2Itens);

void BM_EscreverNFe990Itens(benchmark::State& state) { Escrever(state, NFeCom990Itens()); }
BENCHMARK(BM_EscreverNFe990Itens)->Unit(benchmark::kMillisecond);

// The two halves of the large document apart: building the tree, and saving it as text.
void BM_GerarArvoreNFe990Itens(benchmark::State& state) {
  TimeZoneConfDoProcesso().SetModoDeteccao(TTimeZoneModoDeteccao::tzPCN);
  TNFe nfe = NFeCom990Itens();
  TNFeXmlWriter w(nfe);
  for (auto _ : state) w.GerarXml();
}
BENCHMARK(BM_GerarArvoreNFe990Itens)->Unit(benchmark::kMillisecond);

void BM_SalvarNFe990Itens(benchmark::State& state) {
  TimeZoneConfDoProcesso().SetModoDeteccao(TTimeZoneModoDeteccao::tzPCN);
  TNFe nfe = NFeCom990Itens();
  TNFeXmlWriter w(nfe);
  w.GerarXml();
  for (auto _ : state) {
    std::string xml = w.Document().SaveToXml();
    benchmark::DoNotOptimize(xml);
  }
}
BENCHMARK(BM_SalvarNFe990Itens)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zelt
