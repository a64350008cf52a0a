// tests/printing/device/tamanho_qrcode_test.cpp
// The size of the QR symbols the printer asks for: the versions a printer may pick for a text
// (at every version's byte-mode boundary, and against the project's own encoder, libzint through
// QRCodeToBitmap), the module width for a head, a version range and the room across, and the
// width the GS ( k command carries: the one someone chose, else the one sized to 25 mm within
// the paper or the page-mode region.
#include "printing/device/tamanho_qrcode.hpp"

#include <gtest/gtest.h>

#include <QImage>
#include <functional>
#include <string>

#include "printing/device/decodificador_escpos.hpp"
#include "printing/device/pos_printer.hpp"
#include "printing/device/zelt_image.hpp"

namespace zelt {
namespace {

// An NFC-e QR address of 135 bytes: version 7 in byte mode at level L, 6 with its
// 44 digits of access key in a numeric segment.
const std::string kUrlNFCe = "https://www.nfce.fazenda.sp.gov.br/"
                             "qrcode?p=35240512345678000195650010000001231482135794|2|1|1|"
                             "3d1c8e0a5b2f7c9d4e6a1b3c5d7e9f0a2b4c6d8e";

// Byte mode holds floor((8 x data codewords - 4 - count bits) / 8) bytes: 17 bytes in version
// 1 at L, 154 in 7, 230 in 9, 2953 in 40; the count field grows from 8 to 16 bits at version 10.
TEST(VersoesQRCode, LimitesEFaixas) {
  const struct {
    std::string dados;
    int nivel;
    TVersoesQRCode esperado;
  } casos[] = {
      {"", 0, {1, 1}},
      {std::string(17, 'a'), 0, {1, 1}},
      {std::string(18, 'a'), 0, {2, 2}},
      {std::string(14, 'a'), 1, {1, 1}},
      {std::string(15, 'a'), 1, {2, 2}},
      {std::string(11, 'a'), 2, {1, 1}},
      {std::string(12, 'a'), 2, {2, 2}},
      {std::string(7, 'a'), 3, {1, 1}},
      {std::string(8, 'a'), 3, {2, 2}},
      {std::string(154, 'a'), 0, {7, 7}},
      {std::string(155, 'a'), 0, {8, 8}},
      {std::string(230, 'a'), 0, {9, 9}},
      {std::string(231, 'a'), 0, {10, 10}},
      {std::string(2953, 'a'), 0, {40, 40}},
      {std::string(5000, 'a'), 0, {40, 40}},  // past the largest symbol: the printer refuses it
      {std::string(41, '7'), 0, {1, 3}},      // 41 digits: one numeric segment fills version 1
      {"HTTPS://X.BR/QR?P=" + std::string(30, '1'), 0, {2, 3}},
      {kUrlNFCe, 0, {6, 7}},
      {kUrlNFCe, 1, {7, 8}},
      {kUrlNFCe, 3, {10, 11}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.dados.substr(0, 40) + " (" + std::to_string(c.dados.size()) + " bytes) level " +
                 std::to_string(c.nivel));
    EXPECT_EQ(VersoesQRCode(c.dados, c.nivel), c.esperado);
  }
}

// libzint (level L) must land inside the range: on the exact version for texts that only byte
// mode can carry, at each version's boundary, and between the two bounds for mixed texts.
TEST(VersoesQRCode, ConfereComOCodificadorDoProjeto) {
  const auto modulosDoZint = [](const std::string& t) {
    QImage qr;
    QRCodeToBitmap(t, qr);
    return qr.width() - 2;  // one module of quiet zone on each side
  };
  // Data codewords at level L, version 1 to 40.
  const int palavras[] = {19,   34,   55,   80,   108,  136,  156,  194,  232,  274,
                          324,  370,  428,  461,  523,  589,  647,  721,  795,  861,
                          932,  1006, 1094, 1174, 1276, 1370, 1468, 1531, 1631, 1735,
                          1843, 1955, 2071, 2191, 2306, 2434, 2566, 2702, 2812, 2956};
  for (int v = 1; v <= 40; ++v) {
    const int cabe = (8 * palavras[v - 1] - 4 - (v < 10 ? 8 : 16)) / 8;
    SCOPED_TRACE("version " + std::to_string(v) + ", " + std::to_string(cabe) + " bytes");
    const std::string t(static_cast<std::size_t>(cabe), 'z');
    EXPECT_EQ(VersoesQRCode(t, 0), (TVersoesQRCode{v, v}));
    EXPECT_EQ(modulosDoZint(t), ModulosQRCode(v));
  }
  const std::string mistos[] = {
      kUrlNFCe, std::string(41, '7'), "HTTPS://X.BR/QR?P=" + std::string(30, '1'),
      "https://www.homologacao.nfce.fazenda.sp.gov.br/qrcode?p=35240512345678000195650010"
      "000001239482135790|2|2|06|72.03|4e7138723378317a543570576b4c306559633261566255643946"
      "673d|1|5a8c2e4f6b0d1a3c5e7f9b2d4a6c8e0f1b3d5a7c"};
  for (const std::string& t : mistos) {
    SCOPED_TRACE(t);
    const TVersoesQRCode v = VersoesQRCode(t, 0);
    EXPECT_GE(modulosDoZint(t), ModulosQRCode(v.Minima));
    EXPECT_LE(modulosDoZint(t), ModulosQRCode(v.Maxima));
  }
}

// (dots/mm, versions, room in dots) -> module width, and the symbol's side in mm at the lowest
// and the highest version. 576 dots: 48 columns, 72 mm of an 80 mm roll at 8 dots/mm; 384:
// 32 columns, 48 mm of a 58 mm roll; 504: 42 columns at 180 dpi; 237: the DANFE's lateral region.
TEST(LarguraModuloQRCode, TabelaPorResolucaoVersaoEPapel) {
  const struct {
    double pontosPorMm;
    TVersoesQRCode versoes;
    int largura;
    int modulo;
    double mmMenor, mmMaior;
  } casos[] = {
      {8, {7, 7}, 576, 5, 28.125, 28.125},    // the NFC-e receipt in byte mode: 4 gave 22.5 mm
      {8, {6, 7}, 576, 5, 25.625, 28.125},    // the same text as any encoder may split it
      {8, {6, 7}, 384, 5, 25.625, 28.125},    // 58 mm roll
      {8, {6, 7}, 237, 5, 25.625, 28.125},    // lateral region: 225 dots fit 237
      {8, {1, 1}, 576, 10, 26.25, 26.25},     // 10 digits
      {8, {5, 5}, 576, 6, 27.75, 27.75},      // 37 modules: 5 dots give 23.1 mm
      {8, {10, 10}, 384, 4, 28.5, 28.5},      // 57 modules
      {8, {25, 25}, 384, 2, 29.25, 29.25},    // 117 modules
      {8, {40, 40}, 384, 2, 44.25, 44.25},    // 354 dots of 384
      {8, {40, 40}, 300, 1, 22.125, 22.125},  // 25 mm does not fit: the largest that does
      {8, {7, 7}, 150, 3, 16.875, 16.875},    // a narrow region: the largest that fits
      {8, {8, 9}, 253, 4, 24.5, 26.5},   // 5 would reach 25 mm at 8 but 265 dots at 9 do not fit
      {8, {7, 7}, 10, 1, 5.625, 5.625},  // nothing fits: never below 1
      {7.09, {7, 7}, 504, 4, 25.388, 25.388},     // 180 dpi: 25 mm are 178 dots
      {11.81, {6, 7}, 864, 8, 27.773, 30.483},    // 300 dpi: 296 dots
      {23.62, {1, 1}, 1728, 16, 14.225, 14.225},  // 600 dpi: the command's largest module
  };
  for (const auto& c : casos) {
    const int modulo = LarguraModuloQRCode(c.pontosPorMm, c.versoes, c.largura);
    const double menor = modulo * ModulosQRCode(c.versoes.Minima) / c.pontosPorMm;
    const double maior = modulo * ModulosQRCode(c.versoes.Maxima) / c.pontosPorMm;
    SCOPED_TRACE(std::to_string(c.pontosPorMm) + " dots/mm, versions " +
                 std::to_string(c.versoes.Minima) + ".." + std::to_string(c.versoes.Maxima) + ", " +
                 std::to_string(c.largura) + " dots");
    EXPECT_EQ(modulo, c.modulo);
    EXPECT_NEAR(menor, c.mmMenor, 0.001);
    EXPECT_NEAR(maior, c.mmMaior, 0.001);
  }
}

struct ImpressoraQR {
  ImpressoraQR() { p.SetModelo(TZeltPosPrinterModelo::ppEscPosEpson); }
  // The module width of the only QR command of the tagged text ("[QR 43 n]"), or -1.
  int Modulo(const std::string& tags) {
    const teste::TEscPos d = teste::Decodificar(p.DecodificarTags(tags));
    int r = -1;
    for (const std::string& i : d.Itens)
      if (i.rfind("[QR 43 ", 0) == 0) r = std::stoi(i.substr(7));
    return r;
  }
  TZeltPosPrinter p;
};

// The width the command carries for the NFC-e address: sized by the printer's head, paper and
// page-mode region and the error level in force, unless someone chose one.
TEST(TZeltPosPrinter, LarguraDoModuloDoQRCode) {
  const std::string qr = "<qrcode>" + kUrlNFCe + "</qrcode>";
  const struct {
    const char* nome;
    std::function<void(TZeltPosPrinter&)> ajustar;
    std::string tags;
    int modulo;
  } casos[] = {
      {"80 mm, 203 dpi", [](TZeltPosPrinter&) {}, qr, 5},
      {"58 mm (32 columns)", [](TZeltPosPrinter& p) { p.SetColunasFonteNormal(32); }, qr, 5},
      {"300 dpi", [](TZeltPosPrinter& p) { p.SetPontosPorMm(11.81); }, qr, 8},
      {"resolution 0 ignored", [](TZeltPosPrinter& p) { p.SetPontosPorMm(0); }, qr, 5},
      {"level H: versions 10..11", [](TZeltPosPrinter&) {}, "<qrcode_error>3</qrcode_error>" + qr,
       4},
      {"page-mode region of 150 dots", [](TZeltPosPrinter&) {},
       "<mp><mp_largura>150</mp_largura>" + qr, 3},
      {"region kept after page mode: the paper again", [](TZeltPosPrinter&) {},
       "<mp><mp_largura>150</mp_largura></mp>" + qr, 5},
      {"chosen in the settings", [](TZeltPosPrinter& p) { p.ConfigQRCode().SetLarguraModulo(4); },
       qr, 4},
      {"chosen, in a region too narrow for it",
       [](TZeltPosPrinter& p) { p.ConfigQRCode().SetLarguraModulo(4); },
       "<mp><mp_largura>150</mp_largura>" + qr, 4},
      {"chosen by tag", [](TZeltPosPrinter&) {}, "<qrcode_largura>6</qrcode_largura>" + qr, 6},
      {"a tag that is no number keeps automatic", [](TZeltPosPrinter&) {},
       "<qrcode_largura>x</qrcode_largura>" + qr, 5},
      {"back to automatic",
       [](TZeltPosPrinter& p) {
         p.ConfigQRCode().SetLarguraModulo(4);
         p.ConfigQRCode().SetLarguraModuloAutomatica();
       },
       qr, 5},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    ImpressoraQR f;
    c.ajustar(f.p);
    EXPECT_EQ(f.Modulo(c.tags), c.modulo);
  }
  ImpressoraQR f;
  EXPECT_TRUE(f.p.ConfigQRCode().LarguraModuloAutomatica());
  EXPECT_EQ(f.p.LarguraImpressaoPontos(), 576);
  f.Modulo("<qrcode_largura>x</qrcode_largura>");
  EXPECT_TRUE(f.p.ConfigQRCode().LarguraModuloAutomatica());
  f.Modulo("<qrcode_largura>0</qrcode_largura>");  // a number: clamped, and chosen
  EXPECT_EQ(f.p.ConfigQRCode().LarguraModulo(), 1);
}

}  // namespace
}  // namespace zelt
