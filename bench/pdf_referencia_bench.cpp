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
//   escritas50          the roll of 50 items named in Devanagari, Arabic, Khmer, CJK and Latin
//                       in turn (aim: <= 2 x bobina50 of the same build)
// Counters per case: <case>/referencia (median of the rounds' ratios, with _min and _max) and
// the medians in ms of each build.
// BM_ProcessoContraReferencia runs this program with --processo <case> from each build in
// turn: a fresh process makes one PDF and ends; its CPU time (user and system, Qt and fontconfig
// starting included) and its peak resident memory are compared. Cases: bobina990 (the roll of
// 990 items), a4_990 (the NFC-e on A4, 990 items), nfe990 (the NF-e portrait, 990 items); aims:
// cpu/referencia <= 1 and nosso_mb <= referencia_mb.
// Build with -DCMAKE_BUILD_TYPE=Release -DZELT_BENCH=ON.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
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

// The roll's sale with its items named in scripts the line's face lacks, in turn.
TNFe NFCeComItensEmEscritas(int n) {
  static const char* const kNomes[] = {"नमस्ते दुनिया", "مرحبا بالعالم", "ភាសាខ្មែរ", "中文商品", "CAFE TORRADO"};
  TNFe nfe = NFCeComItens(n);
  for (int i = 0; i < n; ++i) nfe.Det[static_cast<std::size_t>(i)].Prod.xProd = kNomes[i % 5];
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

void ComoBobina(TZeltNFeDANFCeFortes& danfe) {
  danfe.FormularioContinuo = true;
  danfe.MargemEsquerda = danfe.MargemDireita = 2;
  danfe.MargemSuperior = danfe.MargemInferior = 3;
}

// The child's work: -1 for an unknown case.
double MedirCaso(const std::string& caso) {
  if (caso == "bobina1" || caso == "bobina50" || caso == "escritas50") {
    TZeltNFeDANFCeFortes danfe;
    ComoBobina(danfe);
    if (caso == "escritas50") return MedirPdfs(danfe, NFCeComItensEmEscritas(50));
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

// One PDF in a fresh process; false for an unknown case.
bool UmPdf(const std::string& caso) {
  std::string pdf;
  if (caso == "bobina990") {
    TZeltNFeDANFCeFortes danfe;
    ComoBobina(danfe);
    const TNFe nfe = NFCeComItens(990);
    danfe.ImprimirDANFEPDF(pdf, &nfe);
  } else if (caso == "a4_990") {
    TZeltNFeDANFCeFortesA4 danfe;
    const TNFe nfe = NFCeComItens(990);
    danfe.ImprimirDANFEPDF(pdf, &nfe);
  } else if (caso == "nfe990") {
    TZeltNFeDANFeRL danfe;
    const TNFe nfe = fixtures::NFeMuitos(990);
    danfe.ImprimirDANFEPDF(pdf, &nfe);
  } else {
    return false;
  }
  return !pdf.empty();
}

// This program in the reference build and this one; nothing (the benchmark skipped) when
// ZELT_REFERENCIA is not set.
struct TProgramas {
  std::string referencia, proprio;
};
std::optional<TProgramas> Programas(benchmark::State& state) {
  const auto pasta = bench::PastaDeReferencia();
  if (!pasta) {
    state.SkipWithError("ZELT_REFERENCIA não definida (a pasta de compilação da referência)");
    return std::nullopt;
  }
  return TProgramas{(*pasta / "pdf_referencia_bench").string(), std::filesystem::read_symlink("/proc/self/exe").string()};
}

void BM_ProcessoContraReferencia(benchmark::State& state, const std::string& caso) {
  const auto programas = Programas(state);
  if (!programas) return;
  const auto& [referencia, proprio] = *programas;
  bench::TRodadas cpu, memoria;
  for (auto _ : state) {
    const auto ref = bench::UsoDoPrograma({referencia, "--processo", caso});
    const auto nosso = bench::UsoDoPrograma({proprio, "--processo", caso});
    if (!ref || !nosso) {
      state.SkipWithError(("a rodada falhou: " + referencia + " ou " + proprio).c_str());
      return;
    }
    cpu.Registrar("referencia", ref->CpuUs);
    cpu.Registrar("nosso", nosso->CpuUs);
    memoria.Registrar("referencia", ref->PicoMb);
    memoria.Registrar("nosso", nosso->PicoMb);
  }
  cpu.Contar(state, caso + "/cpu/referencia", "nosso", "referencia");
  state.counters["referencia_cpu_ms"] = cpu.Mediana("referencia") / 1000;
  state.counters["nosso_cpu_ms"] = cpu.Mediana("nosso") / 1000;
  state.counters["referencia_mb"] = memoria.Mediana("referencia");
  state.counters["nosso_mb"] = memoria.Mediana("nosso");
}

// One child's median for the case, from the program at exe; negative when it failed.
double Rodada(const std::string& exe, const std::string& caso) {
  const auto saida = bench::SaidaDoPrograma({exe, "--pdfs", caso});
  if (!saida) return -1;
  return std::strtod(saida->c_str(), nullptr);
}

void BM_PdfContraReferencia(benchmark::State& state, const std::string& caso) {
  const auto programas = Programas(state);
  if (!programas) return;
  const auto& [referencia, proprio] = *programas;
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
BENCHMARK_CAPTURE(BM_PdfContraReferencia, escritas50, std::string("escritas50"))->Iterations(9)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ProcessoContraReferencia, bobina990, std::string("bobina990"))->Iterations(14)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ProcessoContraReferencia, a4_990, std::string("a4_990"))->Iterations(9)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ProcessoContraReferencia, nfe990, std::string("nfe990"))->Iterations(9)->Unit(benchmark::kMillisecond);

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
  if (argc == 3 && std::strcmp(argv[1], "--processo") == 0) return zelt::UmPdf(argv[2]) ? 0 : 2;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
