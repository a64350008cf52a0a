// bench/pdf_referencia_bench.cpp
// The PDFs of the DANFEs against the same PDFs made by a reference build (bench/referencia.hpp
// says how to build one and point ZELT_REFERENCIA at it; this file and bench/razoes.hpp must
// be in its bench/ folder). Each round runs this program with --pdfs <case> twice, from the
// reference build and from this one, in turn; each run makes its document, draws 3 PDFs to
// bring Qt and the fonts up, then times 15 more by its thread's CPU and prints the median, so
// a PDF's own time is compared, not the start of a process. Cases:
//   bobina1, bobina50   the NFC-e roll (80 mm) of a sale with 1 and 50 items
//                       (aims: 1 item <= 0.3 x the reference, 50 items <= 0.6 x)
//   a4                  the NFC-e on A4, two items
//   nfe10, nfe100       the NF-e DANFE, portrait, 10 and 100 items
// Counters per case: <case>/referencia (median of the rounds' ratios, with _min and _max) and
// the medians in ms of each build. Build with -DCMAKE_BUILD_TYPE=Release -DZELT_BENCH=ON.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "razoes.hpp"
#include "referencia.hpp"

#include "fiscal/model/chave_acesso.hpp"
#include "fixtures/documentos.hpp"
#include "fixtures/documentos_nfe_impressao.hpp"
#include "printing/documents/danfce_fortes.hpp"
#include "printing/documents/danfce_fortes_a4.hpp"
#include "printing/documents/danfe_nfe_rl.hpp"

namespace zelt {
namespace {

constexpr int kAquecimento = 3;
constexpr int kMedidos = 15;

// The shop's NFC-e with n items (copies of its own), authorized, with its QR text.
TNFe NFCeComItens(int n) {
  TNFe nfe = fixtures::NFCeExemplo();
  const TDetCollection modelos = nfe.Det;
  nfe.Det.Clear();
  for (int i = 0; i < n; ++i) {
    TDetCollectionItem& det = nfe.Det.New();
    det = modelos[i % modelos.Count()];
    det.Prod.nItem = i + 1;
  }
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

// Warms up, times kMedidos PDFs and returns the median in microseconds.
template <class Danfe>
double MedirPdfs(Danfe& danfe, const TNFe& nfe) {
  std::string pdf;
  for (int i = 0; i < kAquecimento; ++i) danfe.ImprimirDANFEPDF(pdf, &nfe);
  bench::TRodadas r;
  for (int i = 0; i < kMedidos; ++i) {
    r.Medir("pdf", [&] { danfe.ImprimirDANFEPDF(pdf, &nfe); });
    benchmark::DoNotOptimize(pdf.data());
  }
  return r.Mediana("pdf");
}

// The child's work: -1 for an unknown case.
double MedirCaso(const std::string& caso) {
  if (caso == "bobina1" || caso == "bobina50") {
    TZeltNFeDANFCeFortes danfe;
    danfe.FormularioContinuo = true;
    danfe.MargemEsquerda = danfe.MargemDireita = 2;
    danfe.MargemSuperior = danfe.MargemInferior = 3;
    return MedirPdfs(danfe, NFCeComItens(caso == "bobina1" ? 1 : 50));
  }
  if (caso == "a4") {
    TZeltNFeDANFCeFortesA4 danfe;
    return MedirPdfs(danfe, NFCeComItens(2));
  }
  if (caso == "nfe10" || caso == "nfe100") {
    TZeltNFeDANFeRL danfe;
    return MedirPdfs(danfe, fixtures::NFeMuitos(caso == "nfe10" ? 10 : 100));
  }
  return -1;
}

// One child's median for the case, from the program at exe; negative when it failed.
double Rodada(const std::string& exe, const std::string& caso) {
  const auto saida = bench::SaidaDoPrograma({exe, "--pdfs", caso});
  if (!saida) return -1;
  return std::strtod(saida->c_str(), nullptr);
}

void BM_PdfContraReferencia(benchmark::State& state, const std::string& caso) {
  const auto pasta = bench::PastaDeReferencia();
  if (!pasta) {
    state.SkipWithError("ZELT_REFERENCIA não definida (a pasta de compilação da referência)");
    return;
  }
  const std::string referencia = (*pasta / "pdf_referencia_bench").string();
  const std::string proprio = std::filesystem::read_symlink("/proc/self/exe").string();
  bench::TRodadas r;
  for (auto _ : state) {
    const double ref = Rodada(referencia, caso), nosso = Rodada(proprio, caso);
    if (ref <= 0 || nosso <= 0) {
      state.SkipWithError(("a rodada falhou: " + referencia + " ou " + proprio).c_str());
      return;
    }
    r.Registrar("referencia", ref);
    r.Registrar("nosso", nosso);
  }
  r.Contar(state, caso + "/referencia", "nosso", "referencia");
  state.counters["referencia_ms"] = r.Mediana("referencia") / 1000;
  state.counters["nosso_ms"] = r.Mediana("nosso") / 1000;
}

BENCHMARK_CAPTURE(BM_PdfContraReferencia, bobina1, std::string("bobina1"))->Iterations(15)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PdfContraReferencia, bobina50, std::string("bobina50"))->Iterations(15)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PdfContraReferencia, a4, std::string("a4"))->Iterations(9)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PdfContraReferencia, nfe10, std::string("nfe10"))->Iterations(9)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PdfContraReferencia, nfe100, std::string("nfe100"))->Iterations(9)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zelt

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  if (argc == 3 && std::strcmp(argv[1], "--pdfs") == 0) {  // one round's side: print the median, exit
    const double us = zelt::MedirCaso(argv[2]);
    if (us < 0) return 2;
    std::printf("%.1f\n", us);
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
