// bench/danfe_nfe_bench.cpp
// The NF-e DANFE in the portrait layout, from the document to the PDF's bytes, warm (Qt, the
// fonts and the component ready; each iteration makes the layout afresh, measures, paginates
// and draws). Documents: nfe_many with 10, 50, 100 and 990 items (61 duplicates, 3 volumes, an
// additional-data text that continues after the items).
//   BM_DanfePdf/n        PDF into a buffer (aims: 50 items under 100 ms, 990 under 1 s,
//                        growing linearly with the items); counters: pages, bytes, peak_MB
//                        (the process's peak resident memory so far: run one size alone,
//                        --benchmark_filter=BM_DanfePdf/990, to read the 990-item peak)
//   BM_DanfeLayout/n     the pages only (layout and pagination with the Qt measurer, no PDF),
//                        to tell layout from drawing
//   BM_DanfePaisagemPdf/990   the same document in the landscape layout
// Build with -DZELT_BENCH=ON, Release for figures that mean something. Runs headless.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <string>

#include "fixtures/documentos_nfe_impressao.hpp"
#include "printing/documents/danfe_nfe_rl.hpp"
// Qt on the offscreen platform; fontconfig's caches, kept until exit by design, are no leak.
#include "support/ambiente_qt.hpp"

namespace zelt {
namespace {

double PicoMB() {
  rusage uso{};
  getrusage(RUSAGE_SELF, &uso);
  return static_cast<double>(uso.ru_maxrss) / 1024.0;
}

// Keeps the page count and drops the pages: the printer's place in a layout-only run.
class TSaidaContada final : public TSaidaRelatorio {
 public:
  std::size_t Paginas = 0;
  void Imprimir(const TRelPaginas& paginas, const TRelOpcoesImpressao&) override { Paginas = paginas.size(); }
  void Visualizar(const TRelPaginas& paginas, const TRelOpcoesPreview&) override { Paginas = paginas.size(); }
};

void Pdf(benchmark::State& state, TpcnTipoImpressao tipo) {
  TZeltNFeDANFeRL danfe;
  danfe.SetTipoDANFE(tipo);
  const TNFe nfe = fixtures::NFeMuitos(static_cast<int>(state.range(0)));
  std::string pdf;
  danfe.ImprimirDANFEPDF(pdf, &nfe);  // Qt and the fonts come up once, before the clock
  for (auto _ : state) {
    danfe.ImprimirDANFEPDF(pdf, &nfe);
    benchmark::DoNotOptimize(pdf.data());
  }
  TSaidaContada saida;
  danfe.Recursos().SetSaida(&saida);
  danfe.SetMostraPreview(false);
  danfe.ImprimirDANFE(&nfe);
  state.counters["pages"] = static_cast<double>(saida.Paginas);
  state.counters["bytes"] = static_cast<double>(pdf.size());
  state.counters["peak_MB"] = PicoMB();
  state.SetComplexityN(state.range(0));
}

void BM_DanfePdf(benchmark::State& state) { Pdf(state, TpcnTipoImpressao::tiRetrato); }
BENCHMARK(BM_DanfePdf)->Arg(10)->Arg(50)->Arg(100)->Arg(990)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

void BM_DanfePaisagemPdf(benchmark::State& state) { Pdf(state, TpcnTipoImpressao::tiPaisagem); }
BENCHMARK(BM_DanfePaisagemPdf)->Arg(990)->Unit(benchmark::kMillisecond);

void BM_DanfeLayout(benchmark::State& state) {
  TZeltNFeDANFeRL danfe;
  TSaidaContada saida;
  danfe.Recursos().SetSaida(&saida);
  danfe.SetMostraPreview(false);
  const TNFe nfe = fixtures::NFeMuitos(static_cast<int>(state.range(0)));
  danfe.ImprimirDANFE(&nfe);
  for (auto _ : state) danfe.ImprimirDANFE(&nfe);
  state.counters["pages"] = static_cast<double>(saida.Paginas);
}
BENCHMARK(BM_DanfeLayout)->Arg(100)->Arg(990)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zelt
