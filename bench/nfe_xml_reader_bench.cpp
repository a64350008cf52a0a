// bench/nfe_xml_reader_bench.cpp
// Reading documents with TNFeXmlReader, from the UTF-8 text to a fresh TNFe, as the document
// list does when it loads a file: the shop's everyday two-item NFC-e, the same NFC-e with ten
// items, and a 990-item NF-e (the most items a document may carry). The texts are written
// once by TNFeXmlWriter before timing. Each run parses, reads every group into a new model
// and frees it. BM_ParseNFe990Itens times the parse alone, so the share of the group readers
// shows. Counters: documents per second, the size of the XML read, and the process's peak
// resident memory (VmHWM) once the benchmark has run.
// Run a Release build: cmake -DCMAKE_BUILD_TYPE=Release -DZELT_BENCH=ON.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

#include "fiscal/xml/nfe_xml_reader.hpp"
#include "fiscal/xml/nfe_xml_writer.hpp"
#include "platform/geo/time_zone.hpp"
#include "platform/xml/xml_document.hpp"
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

// A sample document grown to n items by repeating its products.
TNFe ComItens(TNFe nfe, int n) {
  const TDetCollection modelos = nfe.Det;
  nfe.Det.Clear();
  for (int i = 0; i < n; ++i) {
    TDetCollectionItem& det = nfe.Det.New();
    det = modelos[i % modelos.Count()];
    det.Prod.nItem = i + 1;
  }
  return nfe;
}

std::string Texto(TNFe nfe) {
  TimeZoneConfDoProcesso().SetModoDeteccao(TTimeZoneModoDeteccao::tzPCN);
  TNFeXmlWriter w(nfe);
  w.GerarXml();
  return w.Document().SaveToXml();
}

void Ler(benchmark::State& state, const std::string& xml) {
  for (auto _ : state) {
    TNFe nfe;
    TNFeXmlReader leitor(nfe);
    leitor.Arquivo = xml;
    leitor.LerXml();
    benchmark::DoNotOptimize(nfe.Det.Count());
  }
  state.counters["docs/s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                benchmark::Counter::kIsRate);
  state.counters["xml_bytes"] = static_cast<double>(xml.size());
  state.counters["VmHWM_kB"] = PicoDeMemoriaKB();
}

void BM_LerNFCe2Itens(benchmark::State& state) {
  static const std::string xml = Texto(fixtures::NFCeExemplo());
  Ler(state, xml);
}
BENCHMARK(BM_LerNFCe2Itens);

void BM_LerNFCe10Itens(benchmark::State& state) {
  static const std::string xml = Texto(ComItens(fixtures::NFCeExemplo(), 10));
  Ler(state, xml);
}
BENCHMARK(BM_LerNFCe10Itens);

void BM_LerNFe990Itens(benchmark::State& state) {
  static const std::string xml = Texto(ComItens(fixtures::NFeExemplo(), 990));
  Ler(state, xml);
}
BENCHMARK(BM_LerNFe990Itens)->Unit(benchmark::kMillisecond);

void BM_ParseNFe990Itens(benchmark::State& state) {
  static const std::string xml = Texto(ComItens(fixtures::NFeExemplo(), 990));
  TZeltXmlDocument doc;
  for (auto _ : state) {
    doc.LoadFromXml(xml);
    benchmark::DoNotOptimize(doc.Root());
  }
}
BENCHMARK(BM_ParseNFe990Itens)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zelt
