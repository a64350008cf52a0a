// bench/relatorio_bench.cpp
// The report engine on a small two-band receipt on an 80 mm roll (a title band with the shop's
// lines, a detail band printed for two items, a QR code), as an NFC-e is printed.
//   BM_PdfDuasBandasQuente     prepare + PDF in memory, Qt and fonts already loaded (aim:
//                              under 50 ms)
//   BM_PdfDuasBandasArquivo    the same written to a file
//   BM_LayoutMedidorFixo       preparation alone with the fixed-advance measurer: the engine's
//                              own share
//   BM_LayoutMedidorQt         preparation alone with the Qt measurer: what measuring text costs
//   BM_PdfDescricaoLonga/n     prepare + PDF of the roll of one item whose description is n
//                              characters of symbols, letters under combining marks, words of
//                              other scripts and letters under long runs of marks: the time
//                              grows as n does, no faster
//   BM_ProcessoFrio            a fresh process per iteration (this program run with
//                              --um-pdf): Qt start-up, fontconfig, layout, PDF, file (aim:
//                              under 0.5 s)
// Build with -DZELT_BENCH=ON, Release for figures that mean something. Runs headless.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <QString>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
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

// n characters: half of them symbols, Latin letters under one or two combining marks, Greek,
// Devanagari, Arabic and Thai words, mostly without blanks, so a printed line is cut inside a
// word; the other half one Thai letter under a run of vowel and tone marks, then one Latin
// letter under a run of accents the line's face holds: clusters as long as the text allows.
std::string DescricaoDeMarcas(int n) {
  static const char* const kPedacos[] = {
      "∑≈♠☃★",         "a\u0301\u0308", "e\u0323", "o\u0308\u0301",
      "u\u0323\u0301", "ΩΔλ",           "नमस्ते",    "∫√∞",
      "مرحبا",         "ไทย",           " ",       "c\u0327",
      "n\u0303\u0323", "♣♥♦",           "ŵ\u0301", "☂☀",
  };
  static const char16_t kMarcasTailandesas[] =
      u"\u0E31\u0E34\u0E35\u0E36\u0E37\u0E38\u0E39\u0E48\u0E49";
  QString s;
  for (int i = 0; s.size() < n / 2; ++i) s += QString::fromUtf8(kPedacos[i % std::size(kPedacos)]);
  s.truncate(n / 2);
  s += QChar(0x0E01);
  for (int i = 0; s.size() < n * 3 / 4; ++i)
    s += QChar(kMarcasTailandesas[i % (std::size(kMarcasTailandesas) - 1)]);
  s += QChar('a');
  for (int i = 0; s.size() < n; ++i) s += QChar(i % 2 == 0 ? 0x0301 : 0x0308);
  return s.toStdString();
}

void MontarReciboDeDescricao(TRelatorio& rel, const std::string& descricao) {
  rel.PapelPersonalizado(80, 400);
  rel.AlturaIlimitada = true;
  rel.MargemEsquerda = rel.MargemDireita = 2;
  rel.Fonte = {"Arial", 7};
  TRelGrupo& itens = rel.NovoSubGrupo("itens");
  itens.DefinirQuantidadeRegistros(1);
  TRelBanda& det = itens.NovaBandaDetalhe("rlbItem", 12);
  det.AutoAltura = TRelAutoAltura::Ajustar;
  TRelMemo& desc = det.Adicionar<TRelMemo>("mmoDesc");
  desc.Alinhar = TRelAlinhar::Topo;
  desc.Texto = "001 7891234567895 " + descricao + " 1 UN X 21,50";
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

void BM_PdfDescricaoLonga(benchmark::State& state) {
  TRelMedidorQt medidor;
  TRelatorio rel;
  MontarReciboDeDescricao(rel, DescricaoDeMarcas(static_cast<int>(state.range(0))));
  for (auto _ : state) benchmark::DoNotOptimize(GerarPDF(rel.Preparar(medidor), kInfo));
}
BENCHMARK(BM_PdfDescricaoLonga)->Arg(800)->Arg(1600)->Arg(3200)->Unit(benchmark::kMillisecond);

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
