// printing/device/zelt_image_qt.cpp
// What reads or paints pictures through Qt's image classes (any picture format, the QR painter
// over libzint). Apart from the rest of zelt_image: a program that prints no picture on a
// receipt then never needs Qt's graphics libraries for its receipt printer.
#include "printing/device/zelt_image.hpp"

#include <zint.h>

#include <QImage>
#include <QImageReader>
#include <cstdint>
#include <memory>

namespace zelt {

void BitmapToRasterStr(const QImage& bitmap, bool invertImg, int& aWidth, int& aHeight, std::string& aRasterStr,
                       unsigned char limiarCinza) {
  aRasterStr.clear();
  if (bitmap.depth() == 1) {
    QImage mono = bitmap.convertToFormat(QImage::Format_Mono);
    // The BMP route reads the file image the platform would write: bottom-up rows, 4-byte
    // strides, palette index 1 = the second colour. Build it here directly.
    const int w = mono.width(), h = mono.height();
    const int stride = ((w + 31) / 32) * 4;
    std::string arq(62, '\0');
    const auto poe32 = [&arq](std::size_t p, std::uint32_t v) {
      for (int i = 0; i < 4; ++i) arq[p + static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i));
    };
    arq[0] = 'B';
    arq[1] = 'M';
    poe32(2, static_cast<std::uint32_t>(62 + stride * h));
    poe32(10, 62);
    poe32(14, 40);
    poe32(18, static_cast<std::uint32_t>(w));
    poe32(22, static_cast<std::uint32_t>(h));
    arq[26] = 1;
    arq[28] = 1;
    poe32(34, static_cast<std::uint32_t>(stride * h));
    // Palette: index 0 black, index 1 white, as the platform writes a monochrome bitmap.
    poe32(54, 0x000000);
    poe32(58, 0xFFFFFF);
    const bool indice0Preto = mono.colorTable().size() < 1 || qGray(mono.colorTable()[0]) < 128;
    for (int y = h - 1; y >= 0; --y) {
      std::string linha(static_cast<std::size_t>(stride), '\0');
      const uchar* src = mono.constScanLine(y);
      for (int x = 0; x < (w + 7) / 8; ++x)
        linha[static_cast<std::size_t>(x)] = static_cast<char>(indice0Preto ? src[x] : ~src[x]);
      arq += linha;
    }
    BMPMonoToRasterStr(arq, true, aWidth, aHeight, aRasterStr);
    return;
  }
  const QImage rgb = bitmap.convertToFormat(QImage::Format_RGB32);
  aWidth = rgb.width();
  aHeight = rgb.height();
  const int bytesLinha = (aWidth + 7) / 8;
  aRasterStr.reserve(static_cast<std::size_t>(bytesLinha * aHeight));
  for (int y = 0; y < aHeight; ++y) {
    const auto* linha = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
    unsigned char byte = 0;
    int bit = 0;
    for (int x = 0; x < aWidth; ++x) {
      const QRgb c = linha[x];
      // In hundredths, so a grey of exactly 128 is 128 and not 127.99...
      const int cinza = (30 * qRed(c) + 59 * qGreen(c) + 11 * qBlue(c)) / 100;
      bool ponto = cinza > limiarCinza;
      if (invertImg) ponto = !ponto;
      byte = static_cast<unsigned char>(byte << 1 | (ponto ? 1 : 0));
      if (++bit == 8) {
        aRasterStr += static_cast<char>(byte);
        byte = 0;
        bit = 0;
      }
    }
    if (bit > 0) aRasterStr += static_cast<char>(byte << (8 - bit));
  }
}

bool ImagemParaRasterStr(std::string_view imagem, bool invertImg, int& aWidth, int& aHeight,
                         std::string& aRasterStr, unsigned char limiarCinza) {
  QImage img;
  if (!img.loadFromData(reinterpret_cast<const uchar*>(imagem.data()), static_cast<int>(imagem.size())))
    return false;
  BitmapToRasterStr(img, invertImg, aWidth, aHeight, aRasterStr, limiarCinza);
  return true;
}

bool ArquivoDeImagemLegivel(const std::string& arquivo) {
  return !QImageReader::imageFormat(QString::fromStdString(arquivo)).isEmpty();
}

void QRCodeToBitmap(std::string_view texto, QImage& bitmap) {
  std::unique_ptr<zint_symbol, void (*)(zint_symbol*)> s(ZBarcode_Create(), ZBarcode_Delete);
  if (!s) throw EZeltImage("Sem memória para o QRCode");
  s->symbology = BARCODE_QRCODE;
  s->input_mode = DATA_MODE;  // the UTF-8 bytes as they are, no byte-order mark
  s->option_1 = 1;            // error correction L
  const int r = ZBarcode_Encode(s.get(), reinterpret_cast<const unsigned char*>(texto.data()),
                                static_cast<int>(texto.size()));
  if (r >= ZINT_ERROR) throw EZeltImage(std::string("Erro ao gerar QRCode: ") + s->errtxt);
  const int lado = s->width + 2;  // one module of quiet zone on each side
  QImage img(lado, s->rows + 2, QImage::Format_RGB32);
  img.fill(0xFFFFFFu);
  for (int y = 0; y < s->rows; ++y)
    for (int x = 0; x < s->width; ++x)
      if ((s->encoded_data[y][x >> 3] >> (x & 7)) & 1) img.setPixel(x + 1, y + 1, 0xFF000000u);
  bitmap = img;
}

}  // namespace zelt
