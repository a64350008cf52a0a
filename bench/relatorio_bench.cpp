// bench/relatorio_bench.cpp
// The report engine on a small two-band receipt on an 80 mm roll (a title band with the shop's
// lines, a detail band printed for two items, a QR code), as an NFC-e is printed.
//   BM_PdfDuasBandasQuente     prepare + PDF in memory, Qt and fonts already loaded (aim:
//                              under 50 ms)
//   BM_PdfDuasBandasArquivo    the same written to a file
//   BM_LayoutMedidorFixo       preparation alone with the fixed-advance measurer: the engine's
//                              own share
//   BM_LayoutMedidorQt         preparation alone with the Qt measurer: what measuring text costs
//   BM_ProcessoFrio            a fresh process per iteration (this program run with
//                              --um-pdf): Qt start-up, fontconfig, layout, PDF, file (aim:
//                              under 0.5 s)
// Build with -DZELT_BENCH=ON, Release for figures that mean something. Runs headless.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "processo_frio.hpp"
#include "platform/report/pdf.hpp"
#include "platform/report/qt.hpp"
#include "platform/report/relatorio.hpp"
// Qt on the offscreen platform; fontconfig's caches, kept until exit by design, are no leak.
#include "support/ambiente_qt.hpp"

namespace zelt {
namespace {

void MontarRecibo(TRelatorio& rel) {
  rel.PapelPersonalizado(80, 400);
  rel.AlturaIlimitada = true;
  rel.MargemEsquerda = rel.MargemDireita = 2;
  rel.Fonte = {"Arial", 7};
  TRelBanda& cliche = rel.NovaBandaTitulo("rlbCliche", 0);
  cliche.AutoAltura = TRelAutoAltura::Ajustar;
  for (const char* texto : {"CNPJ: 12.345.678/0001-95 PADARIA CONCEIÇÃO LTDA",
                            "RUA DAS FLORES, 100 - CENTRO - SÃO PAULO - SP 01001-000",
                            "DOCUMENTO AUXILIAR DA NOTA FISCAL DE CONSUMIDOR ELETRÔNICA"}) {
    TRelMemo& m = cliche.Adicionar<TRelMemo>(texto);
    m.Alinhar = TRelAlinhar::Topo;
    m.Alinhamento = TRelAlinhamento::Centro;
    m.Texto = texto;
  }
  TRelGrupo& itens = rel.NovoSubGrupo("itens");
  itens.DefinirQuantidadeRegistros(2);
  TRelBanda& det = itens.NovaBandaDetalhe("rlbItem", 12);
  TRelRotulo& desc = det.Adicionar<TRelRotulo>("lblDesc");
  TRelRotulo& valor = det.Adicionar<TRelRotulo>("lblValor");
  valor.DefinirLimites(0, 0, det.Largura(), 12);
  valor.Alinhamento = TRelAlinhamento::Direita;
  det.AntesDeImprimir = [&itens, &desc, &valor](TRelBanda&, bool&) {
    desc.Texto = itens.Registro() == 1 ? "001 7891234567895 PÃO FRANCÊS 0,350 KG X 18,90" : "002 CAFÉ 1 UN X 21,50";
    valor.Texto = itens.Registro() == 1 ? "6,62" : "21,50";
  };
  TRelCodigoBarras& qr = rel.NovaBandaResumo("rlbQRCode", 140).Adicionar<TRelCodigoBarras>("imgQRCode");
  qr.Alinhar = TRelAlinhar::Cliente;
  qr.Texto =
      "https://www.homologacao.nfce.fazenda.sp.gov.br/qrcode?p=35240612345678000195650010000001231000001238|2|2|1|"
      "5A0B9C4D3E2F1A0B9C8D7E6F5A4B3C2D1E0F9A8B";
}

const TRelInfoPDF kInfo{"NFC-e nº 000000123", "Projeto Zelt", "Número:000000123"};

void BM_PdfDuasBandasQuente(benchmark::State& state) {
  TRelMedidorQt medidor;
  TRelatorio rel;
  MontarRecibo(rel);
  for (auto _ : state) benchmark::DoNotOptimize(GerarPDF(rel.Preparar(medidor), kInfo));
}
BENCHMARK(BM_PdfDuasBandasQuente)->Unit(benchmark::kMillisecond);

void BM_PdfDuasBandasArquivo(benchmark::State& state) {
  TRelMedidorQt medidor;
  TRelatorio rel;
  MontarRecibo(rel);
  const auto arquivo = std::filesystem::temp_directory_path() / ("zelt_bench_" + std::to_string(::getpid()) + ".pdf");
  for (auto _ : state) GerarPDF(rel.Preparar(medidor), arquivo, kInfo);
  std::filesystem::remove(arquivo);
}
BENCHMARK(BM_PdfDuasBandasArquivo)->Unit(benchmark::kMillisecond);

void BM_LayoutMedidorFixo(benchmark::State& state) {
  const TRelMedidorFixo medidor;
  TRelatorio rel;
  MontarRecibo(rel);
  for (auto _ : state) benchmark::DoNotOptimize(rel.Preparar(medidor));
}
BENCHMARK(BM_LayoutMedidorFixo)->Unit(benchmark::kMicrosecond);

void BM_LayoutMedidorQt(benchmark::State& state) {
  TRelMedidorQt medidor;
  TRelatorio rel;
  MontarRecibo(rel);
  for (auto _ : state) benchmark::DoNotOptimize(rel.Preparar(medidor));
}
BENCHMARK(BM_LayoutMedidorQt)->Unit(benchmark::kMicrosecond);

void BM_ProcessoFrio(benchmark::State& state) {
  const auto arquivo = std::filesystem::temp_directory_path() / ("zelt_frio_" + std::to_string(::getpid()) + ".pdf");
  MedirProcessoFrio(state, arquivo.string());
  std::filesystem::remove(arquivo);
}
BENCHMARK(BM_ProcessoFrio)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace
}  // namespace zelt

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--um-pdf") == 0) {  // one cold render, then exit
    zelt::TRelMedidorQt medidor;
    zelt::TRelatorio rel;
    zelt::MontarRecibo(rel);
    zelt::GerarPDF(rel.Preparar(medidor), std::filesystem::path(argv[2]), zelt::kInfo);
    return 0;
  }
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
