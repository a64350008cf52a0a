// bench/impressora_bench.cpp
// The receipt printer's own work, without the port's transport time:
//   BM_Recibo100Itens        a 100-item NFC-e receipt in the tag language (header, items with
//                            condensed type and alignment blocks, totals, QR code, cut) through
//                            Imprimir: code page 850 conversion, tag decoding to ESC/POS and
//                            the send to the null port. Aim: under 2 ms.
//   BM_CodificarPagina10KB   CodificarPaginaDeCodigo of 10 KB of Portuguese text to code
//                            page 850 through iconv.
//   BM_LogoParaRaster        a 576 x 300 logo (24-bit picture) to a raster with the grey
//                            threshold, then to the 24-dot column bands of ESC * images.
//   BM_LogoBMPMono           the same logo as a monochrome BMP file image read by our reader.
// Build with -DZELT_BENCH=ON (Release for figures that mean something).
#include <benchmark/benchmark.h>

#include <QImage>
#include <string>
#include <vector>

#include "printing/device/pos_printer.hpp"
#include "printing/device/zelt_image.hpp"

namespace {

using namespace zelt;

std::vector<std::string> Recibo(int itens) {
  std::vector<std::string> l;
  l.push_back("</zera></ce><c><n>SUPERMERCADO EXEMPLO LTDA</n>");
  l.push_back("CNPJ: 12.345.678/0001-90 IE: 123456789");
  l.push_back("Rua das Flores, 123 - Centro - São Paulo - SP");
  l.push_back("</linha_simples>");
  l.push_back("<n>DANFE NFC-e - Documento Auxiliar da Nota Fiscal de Consumidor Eletrônica</n>");
  l.push_back("</ae></linha_simples>");
  for (int i = 1; i <= itens; ++i) {
    l.push_back("<c>" + std::to_string(1000 + i) + " " + EscaparTextoTags("Feijão carioca <tipo 1> pacote 1kg") + "</c>");
    l.push_back("<ad><c>2,000 UN x 8,49 = 16,98</c></ad>");
  }
  l.push_back("</linha_simples>");
  l.push_back("<ae><n>Valor a Pagar R$</n></ae><ad><n>1.698,00</n></ad>");
  l.push_back("</ce>Consulte pela Chave de Acesso em");
  l.push_back("3524 1234 5678 9012 3456 6500 1000 0000 0110 0000 0011");
  l.push_back("<qrcode>https://nfce.fazenda.sp.gov.br/qrcode?p=35241234567890123456650010000000011000000011|2|1|1|"
              "0123456789ABCDEF0123456789ABCDEF01234567</qrcode>");
  l.push_back("</corte_total>");
  return l;
}

void BM_Recibo100Itens(benchmark::State& state) {
  TZeltPosPrinter p;
  p.SetModelo(TZeltPosPrinterModelo::ppEscPosEpson);
  p.SetPorta("NULL");
  p.Ativar();
  const std::vector<std::string> linhas = Recibo(100);
  for (auto _ : state) {
    for (const auto& l : linhas) p.Buffer().Add(l);
    p.Imprimir();
  }
  state.counters["linhas"] = static_cast<double>(linhas.size());
}
BENCHMARK(BM_Recibo100Itens)->Unit(benchmark::kMicrosecond);

void BM_CodificarPagina10KB(benchmark::State& state) {
  TZeltPosPrinter p;
  std::string texto;
  while (texto.size() < 10240) texto += "Ação de promoção: pão, feijão e açúcar com preço baixo. ";
  texto.resize(10240);
  for (auto _ : state) benchmark::DoNotOptimize(p.CodificarPaginaDeCodigo(texto));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 10240);
}
BENCHMARK(BM_CodificarPagina10KB)->Unit(benchmark::kMicrosecond);

QImage Logo() {
  QImage img(576, 300, QImage::Format_RGB32);
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 576; ++x) img.setPixel(x, y, qRgb((x * 7) % 256, (y * 3) % 256, ((x + y) * 5) % 256));
  return img;
}

void BM_LogoParaRaster(benchmark::State& state) {
  const QImage logo = Logo();
  for (auto _ : state) {
    int w = 0, h = 0;
    std::string raster;
    BitmapToRasterStr(logo, true, w, h, raster, 127);
    std::vector<std::string> colunas;
    RasterStrToColumnStr(raster, w, colunas, 3);
    benchmark::DoNotOptimize(colunas);
  }
}
BENCHMARK(BM_LogoParaRaster)->Unit(benchmark::kMillisecond);

void BM_LogoBMPMono(benchmark::State& state) {
  const QImage mono = Logo().convertToFormat(QImage::Format_Mono);
  for (auto _ : state) {
    int w = 0, h = 0;
    std::string raster;
    BitmapToRasterStr(mono, true, w, h, raster, 127);
    benchmark::DoNotOptimize(raster);
  }
}
BENCHMARK(BM_LogoBMPMono)->Unit(benchmark::kMicrosecond);

}  // namespace
