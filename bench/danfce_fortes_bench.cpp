// bench/danfce_fortes_bench.cpp
// The NFC-e DANFE as a report, from the document to the PDF's bytes: the shop's everyday
// two-item NFC-e (authorized, with its QR text), on the 80 mm roll and on A4.
//   BM_PdfBobinaQuente      roll PDF into a buffer, Qt, fonts and the component ready: layout
//                           made afresh, measured, drawn (aim: under 50 ms)
//   BM_PdfBobinaArquivo     the same written to the PDF folder as a file
//   BM_PdfA4Quente          the A4 sheet into a buffer
//   BM_PdfBobinaItens/n/l   roll PDF of n items, each printed on l lines (1: the one-line item
//                           whose description is fitted to the roll; 2: the description fitted
//                           on its own line, the values under it): the fit of each item measures
//                           a few lines of the roll's width, so the time follows the items
//   BM_ProcessoFrio         a fresh process per iteration (this program run with --um-pdf):
//                           Qt start-up, fontconfig, layout, PDF, file (aim: under 0.5 s)
// Build with -DZELT_BENCH=ON, Release for figures that mean something. Runs headless.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>

#include "processo_frio.hpp"
#include "fiscal/model/chave_acesso.hpp"
#include "fixtures/documentos.hpp"
#include "printing/documents/danfce_fortes.hpp"
#include "printing/documents/danfce_fortes_a4.hpp"
// Qt on the offscreen platform; fontconfig's caches, kept until exit by design, are no leak.
#include "support/ambiente_qt.hpp"

namespace zelt {
namespace {

TNFe DoisItens() {
  TNFe nfe = fixtures::NFCeExemplo();
  const std::string chave = MontarChaveDeAcesso(nfe.Ide.cUF, nfe.Emit.CNPJCPF, nfe.Ide.serie, nfe.Ide.dEmi,
                                                nfe.Ide.nNF, 1, nfe.Ide.cNF, nfe.Ide.modelo);
  nfe.infNFe.ID = "NFe" + chave;
  nfe.infNFeSupl.qrCode = "https://www.homologacao.nfce.fazenda.sp.gov.br/qrcode?p=" + chave +
                          "|2|2|1|3d1c8e0a5b2f7c9d4e6a1b3c5d7e9f0a2b4c6d8e";
  nfe.infNFeSupl.urlChave = "https://www.homologacao.nfce.fazenda.sp.gov.br/consulta";
  nfe.procNFe.nProt = "135240000012345";
  nfe.procNFe.cStat = 100;
  nfe.procNFe.dhRecbto = TDateTime::EncodeDateTime(2024, 5, 6, 10, 20, 35);
  return nfe;
}

void Configurar(TZeltNFeDANFCeFortes& danfe) {
  danfe.FormularioContinuo = true;
  danfe.MargemEsquerda = danfe.MargemDireita = 2;
  danfe.MargemSuperior = danfe.MargemInferior = 3;
}

void BM_PdfBobinaQuente(benchmark::State& state) {
  TZeltNFeDANFCeFortes danfe;
  Configurar(danfe);
  const TNFe nfe = DoisItens();
  std::string pdf;
  danfe.ImprimirDANFEPDF(pdf, &nfe);  // Qt and the fonts come up once, before the clock
  for (auto _ : state) {
    danfe.ImprimirDANFEPDF(pdf, &nfe);
    benchmark::DoNotOptimize(pdf.data());
  }
  state.counters["bytes"] = static_cast<double>(pdf.size());
}
BENCHMARK(BM_PdfBobinaQuente)->Unit(benchmark::kMillisecond);

void BM_PdfBobinaArquivo(benchmark::State& state) {
  const auto pasta = std::filesystem::temp_directory_path() / ("zelt_bench_danfce_" + std::to_string(::getpid()));
  TZeltNFeDANFCeFortes danfe;
  Configurar(danfe);
  danfe.SetPathPDF(pasta.string());
  const TNFe nfe = DoisItens();
  danfe.ImprimirDANFEPDF(&nfe);
  for (auto _ : state) danfe.ImprimirDANFEPDF(&nfe);
  std::filesystem::remove_all(pasta);
}
BENCHMARK(BM_PdfBobinaArquivo)->Unit(benchmark::kMillisecond);

void BM_PdfA4Quente(benchmark::State& state) {
  TZeltNFeDANFCeFortesA4 danfe;
  const TNFe nfe = DoisItens();
  std::string pdf;
  danfe.ImprimirDANFEPDF(pdf, &nfe);
  for (auto _ : state) {
    danfe.ImprimirDANFEPDF(pdf, &nfe);
    benchmark::DoNotOptimize(pdf.data());
  }
}
BENCHMARK(BM_PdfA4Quente)->Unit(benchmark::kMillisecond);

// n items of the sample's, descriptions of different lengths, one of them decomposed
// (letters followed by their combining accents).
TNFe ComItens(std::size_t n) {
  TNFe nfe = DoisItens();
  const TProd modelo = nfe.Det[0].Prod;
  static const char* const kDescricoes[] = {
      "CAFE", "PAO FRANCES KG", "FEIJA\xCC\x83O CARIOCA TIPO 1 PACOTE 1KG",
      "REFRIGERANTE COLA GARRAFA PET 2 LITROS SABOR ORIGINAL ZERO ACUCAR"};
  nfe.Det.Clear();
  for (std::size_t i = 0; i < n; ++i) {
    TProd& p = nfe.Det.New().Prod;
    p = modelo;
    p.nItem = static_cast<int>(i + 1);
    p.xProd = kDescricoes[i % std::size(kDescricoes)];
  }
  return nfe;
}

void BM_PdfBobinaItens(benchmark::State& state) {
  TZeltNFeDANFCeFortes danfe;
  Configurar(danfe);
  if (state.range(1) == 1) danfe.SetImprimeEmUmaLinha(true);
  else danfe.SetImprimeEmDuasLinhas(true);
  const TNFe nfe = ComItens(static_cast<std::size_t>(state.range(0)));
  std::string pdf;
  danfe.ImprimirDANFEPDF(pdf, &nfe);
  for (auto _ : state) {
    danfe.ImprimirDANFEPDF(pdf, &nfe);
    benchmark::DoNotOptimize(pdf.data());
  }
}
BENCHMARK(BM_PdfBobinaItens)->Args({50, 1})->Args({800, 1})->Args({800, 2})->Unit(benchmark::kMillisecond);

void BM_ProcessoFrio(benchmark::State& state) {
  const auto pasta = std::filesystem::temp_directory_path() / ("zelt_frio_danfce_" + std::to_string(::getpid()));
  MedirProcessoFrio(state, pasta.string());
  std::filesystem::remove_all(pasta);
}
BENCHMARK(BM_ProcessoFrio)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace
}  // namespace zelt

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  if (argc == 3 && std::strcmp(argv[1], "--um-pdf") == 0) {  // one cold roll PDF into a folder, then exit
    zelt::TZeltNFeDANFCeFortes danfe;
    zelt::Configurar(danfe);
    danfe.SetPathPDF(argv[2]);
    const zelt::TNFe nfe = zelt::DoisItens();
    danfe.ImprimirDANFEPDF(&nfe);
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
