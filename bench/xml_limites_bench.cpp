// bench/xml_limites_bench.cpp
// What a hostile document costs before the parser refuses or reads it.
//   BM_RecusarAtributos/n   an element with n attributes (100,000 make about 1.5 MB), refused
//                           by the scan before the parse, which stops at the 257th: the time
//                           does not grow with n. libxml2 2.9 took some 20 s to parse the
//                           100,000 when it was given them.
//   BM_LerTextoDoMesmoTamanho/n   a well-formed document of about the same size (n elements of
//                           one attribute each), scanned and parsed;
//   BM_ConferirLimites/n    the scan alone over that document: its share of a parse.
// Build with -DZELT_BENCH=ON (Release for figures that mean something).
#include <benchmark/benchmark.h>

#include <string>

#include "platform/core/exceptions.hpp"
#include "platform/xml/xml_document.hpp"

namespace {

using zelt::TZeltXmlDocument;

void BM_RecusarAtributos(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  std::string xml = "<a";
  for (std::size_t i = 0; i < n; ++i) xml += " a" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
  xml += "/>";
  for (auto _ : state) {
    TZeltXmlDocument doc;
    try {
      doc.LoadFromXml(xml);
      state.SkipWithError("aceitou");
    } catch (const zelt::EZeltXmlException&) {
    }
  }
  state.SetComplexityN(static_cast<std::int64_t>(n));
  state.counters["xml_bytes"] = static_cast<double>(xml.size());
}
BENCHMARK(BM_RecusarAtributos)->RangeMultiplier(10)->Range(1000, 100000)->Complexity()->Unit(benchmark::kMicrosecond);

// n elements of one attribute each under one root.
std::string TextoDeElementos(std::size_t n) {
  std::string xml = "<r>";
  for (std::size_t i = 0; i < n; ++i) xml += "<a v=\"" + std::to_string(i) + "\"/>";
  return xml + "</r>";
}

void BM_LerTextoDoMesmoTamanho(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const std::string xml = TextoDeElementos(n);
  for (auto _ : state) {
    TZeltXmlDocument doc;
    doc.LoadFromXml(xml);
    benchmark::DoNotOptimize(doc.Root());
  }
  state.SetComplexityN(static_cast<std::int64_t>(n));
  state.counters["xml_bytes"] = static_cast<double>(xml.size());
}
BENCHMARK(BM_LerTextoDoMesmoTamanho)->RangeMultiplier(10)->Range(1000, 100000)->Complexity()->Unit(benchmark::kMicrosecond);

void BM_ConferirLimites(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const std::string xml = TextoDeElementos(n);
  for (auto _ : state) zelt::ConferirLimitesXml(xml, {});
  state.SetComplexityN(static_cast<std::int64_t>(n));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * xml.size()));
}
BENCHMARK(BM_ConferirLimites)->RangeMultiplier(10)->Range(1000, 100000)->Complexity()->Unit(benchmark::kMicrosecond);

}  // namespace
