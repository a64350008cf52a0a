// tests/printing/device/zelt_image_test.cpp
// Picture conversions: monochrome BMP files (and the header checks that keep a bad file from
// being read past its end), the grey threshold, ASCII art and column bands, and a QR symbol
// painted one pixel per module, read back by zbarimg.
#include "printing/device/zelt_image.hpp"

#include <gtest/gtest.h>

#include <QImage>
#include <cstdint>
#include <string>

#include "support/arquivos_temporarios.hpp"
#include "support/ferramentas_externas.hpp"

namespace zelt {
namespace {

void Poe32(std::string& s, std::size_t p, std::int32_t v) {
  for (int i = 0; i < 4; ++i) s[p + static_cast<std::size_t>(i)] = static_cast<char>(static_cast<std::uint32_t>(v) >> (8 * i));
}

// A monochrome BMP of w x h whose rows (bottom-up in the file) are given top-down.
std::string BmpMono(int w, const std::vector<std::string>& linhasTopo, int alturaCabecalho = 0) {
  const int h = static_cast<int>(linhasTopo.size());
  const int stride = ((w + 31) / 32) * 4;
  std::string s(62, '\0');
  s[0] = 'B';
  s[1] = 'M';
  Poe32(s, 2, 62 + stride * h);
  Poe32(s, 10, 62);
  Poe32(s, 14, 40);
  Poe32(s, 18, w);
  Poe32(s, 22, alturaCabecalho != 0 ? alturaCabecalho : h);
  s[26] = 1;
  s[28] = 1;
  Poe32(s, 34, stride * h);
  for (int y = h - 1; y >= 0; --y) {
    std::string linha(static_cast<std::size_t>(stride), '\0');
    for (std::size_t i = 0; i < linhasTopo[static_cast<std::size_t>(y)].size(); ++i) linha[i] = linhasTopo[static_cast<std::size_t>(y)][i];
    s += linha;
  }
  return s;
}

TEST(BMPMonoToRasterStr, LarguraDe10Pontos) {
  // Rows: "1111111111" (index bits 0 = dot after inversion... as stored: 0 bits) and a pattern.
  const std::string bmp = BmpMono(10, {std::string("\x00\x00", 2), std::string("\xAA\xC0", 2)});
  int w = 0, h = 0;
  std::string raster;
  BMPMonoToRasterStr(bmp, true, w, h, raster);
  EXPECT_EQ(w, 16);
  EXPECT_EQ(h, 2);
  // Inverted; the six fill bits of each row are 0.
  EXPECT_EQ(raster, std::string("\xFF\xC0\x55\x00", 4));
  BMPMonoToRasterStr(bmp, false, w, h, raster);
  EXPECT_EQ(raster, std::string("\x00\x3F\xAA\xFF", 4));  // without inversion the fill bits stay 1
}

TEST(BMPMonoToRasterStr, CabecalhoValidadoAntesDeUsar) {
  const std::string bom = BmpMono(10, {std::string("\x00\x00", 2)});
  struct Caso {
    const char* nome;
    std::string bmp;
    std::string mensagem;
  };
  std::string topDown = bom;
  Poe32(topDown, 22, -2);
  std::string semLargura = bom;
  Poe32(semLargura, 18, 0);
  std::string largaDemais = bom;
  Poe32(largaDemais, 18, 100000);  // rows wider than the stride the data holds
  std::string offsetFora = bom;
  Poe32(offsetFora, 10, 5000);
  std::string colorida = bom;
  colorida[28] = 24;
  const Caso casos[] = {
      {"top-down", topDown, "Altura do Bitmap [-2] inválida"},
      {"largura 0", semLargura, "Largura do Bitmap [0] inválida"},
      {"linha maior que o passo", largaDemais, "Linha do Bitmap [4 bytes] menor que a largura"},
      {"pixels fora do arquivo", offsetFora, "Posição dos pixels do Bitmap [5000] inválida"},
      {"24 bits", colorida, "Imagem não é BMP Monocromática"},
      {"cortado", bom.substr(0, 40), "Cabeçalho do Bitmap incompleto"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    int w = 0, h = 0;
    std::string raster;
    try {
      BMPMonoToRasterStr(c.bmp, true, w, h, raster);
      FAIL();
    } catch (const EZeltImage& e) {
      EXPECT_EQ(std::string(e.what()), c.mensagem);
    }
  }
}

TEST(BitmapToRasterStr, LimiarDeCinza) {
  QImage img(3, 1, QImage::Format_RGB32);
  img.setPixel(0, 0, qRgb(255, 255, 255));
  img.setPixel(1, 0, qRgb(0, 0, 0));
  img.setPixel(2, 0, qRgb(127, 127, 127));  // a grey of 127 is not above the threshold
  int w = 0, h = 0;
  std::string raster;
  BitmapToRasterStr(img, false, w, h, raster, 127);
  EXPECT_EQ(w, 3);
  EXPECT_EQ(raster, std::string("\x80", 1));  // only white is above the threshold
  BitmapToRasterStr(img, true, w, h, raster, 127);
  EXPECT_EQ(raster, std::string("\x60", 1));  // inverted: black and the grey
  QImage cinza(1, 1, QImage::Format_RGB32);
  cinza.setPixel(0, 0, qRgb(128, 128, 128));  // grey 128 > 127
  BitmapToRasterStr(cinza, false, w, h, raster, 127);
  EXPECT_EQ(raster, std::string("\x80", 1));
  // A 1-bit picture goes through the BMP route: width a multiple of 8, dark pixels printed.
  QImage mono(10, 1, QImage::Format_Mono);
  mono.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
  mono.fill(1);
  mono.setPixel(0, 0, 0);
  BitmapToRasterStr(mono, false, w, h, raster, 127);
  EXPECT_EQ(w, 16);
  EXPECT_EQ(raster, std::string("\x80\x00", 2));
}

TEST(RasterEAscII, ConversoesEIdaEVolta) {
  std::vector<std::string> linhas;
  RasterStrToAscII(std::string("\xFF\x00", 2), 16, false, linhas);
  EXPECT_EQ(linhas, (std::vector<std::string>{"1111111100000000"}));
  RasterStrToAscII(std::string("\xFF\x00", 2), 16, true, linhas);
  EXPECT_EQ(linhas, (std::vector<std::string>{"0000000011111111"}));
  EXPECT_THROW(RasterStrToAscII("x", 0, false, linhas), EZeltImage);

  int w = 0, h = 0;
  std::string raster;
  AscIIToRasterStr({"111100001111"}, w, h, raster);
  EXPECT_EQ(w, 12);
  EXPECT_EQ(h, 1);
  EXPECT_EQ(raster, std::string("\xF0\xF0", 2));

  const std::string original("\x81\x42\x24\x18\xFF\x00", 6);  // 16 x 3
  RasterStrToAscII(original, 16, false, linhas);
  AscIIToRasterStr(linhas, w, h, raster);
  EXPECT_EQ(raster, original);
  EXPECT_EQ(h, 3);

  // Ten rows in one band of 24: rows 11 to 24 are no dot; 3 bytes per column.
  std::vector<std::string> arte(10, "10000000");
  std::vector<std::string> colunas;
  AscIIToColumnStr(arte, w, h, 3, colunas);
  ASSERT_EQ(colunas.size(), 1u);
  ASSERT_EQ(colunas[0].size(), 24u);
  EXPECT_EQ(colunas[0].substr(0, 3), std::string("\xFF\xC0\x00", 3));
  EXPECT_EQ(colunas[0].substr(3, 3), std::string("\x00\x00\x00", 3));
}

TEST(QRCodeToBitmap, Versao1LidaPeloZbarimg) {
  QImage qr;
  QRCodeToBitmap("ZELT NFC-e 123", qr);
  EXPECT_EQ(qr.width(), 23);  // 21 modules and one of quiet zone on each side
  EXPECT_EQ(qr.height(), 23);
  EXPECT_EQ(qr.pixel(0, 0), qRgb(255, 255, 255));
  EXPECT_EQ(qr.pixel(1, 1), qRgb(0, 0, 0));  // the finder pattern's corner
  // zbarimg needs room around the symbol: the same picture scaled up, on a white margin.
  teste::PastaDescartavel pasta("zelt_qr");
  QImage grande(23 * 8 + 64, 23 * 8 + 64, QImage::Format_RGB32);
  grande.fill(0xFFFFFFFFu);
  for (int y = 0; y < 23 * 8; ++y)
    for (int x = 0; x < 23 * 8; ++x) grande.setPixel(x + 32, y + 32, qr.pixel(x / 8, y / 8));
  const auto arq = pasta / "qr.png";
  ASSERT_TRUE(grande.save(QString::fromStdString(arq.string())));
  EXPECT_EQ(teste::SaidaDoComando("zbarimg --raw -q " + teste::Aspas(arq)), "ZELT NFC-e 123");

  const std::string url = "https://www.fazenda.pr.gov.br/nfce/qrcode?p=41241234567890123456650010000001231000001234|2|1|1|9F";
  QRCodeToBitmap(url, qr);
  EXPECT_GT(qr.width(), 23);
  QImage g2 = qr.scaled(qr.width() * 6, qr.height() * 6);
  QImage comMargem(g2.width() + 64, g2.height() + 64, QImage::Format_RGB32);
  comMargem.fill(0xFFFFFFFFu);
  for (int y = 0; y < g2.height(); ++y)
    for (int x = 0; x < g2.width(); ++x) comMargem.setPixel(x + 32, y + 32, g2.pixel(x, y));
  ASSERT_TRUE(comMargem.save(QString::fromStdString(arq.string())));
  EXPECT_EQ(teste::SaidaDoComando("zbarimg --raw -q " + teste::Aspas(arq)), url);
}

}  // namespace
}  // namespace zelt
