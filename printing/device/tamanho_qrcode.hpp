// printing/device/tamanho_qrcode.hpp
// How big a QR symbol comes out of a receipt printer. With GS ( k the printer encodes the data
// itself: the driver sends the text, the error level and the module width in dots, and the
// firmware picks the version, by an encoder nobody documents. So the version is known as a
// range: never below what the best split of the text into numeric, alphanumeric and byte
// segments needs, never above the text in byte mode alone. The module width is chosen on that
// range: the smallest that makes the symbol at least 25 mm wide (the NFC-e DANFE manual's
// minimum) at the lowest version, unless the symbol at the highest version would then not fit
// the room it prints in; then the largest that fits.
//   VersoesQRCode(urlNFCe135Bytes, 0)        // {6, 7}: level L
//   LarguraModuloQRCode(8, {6, 7}, 576)      // 5: 205 to 225 dots, 25.6 to 28.1 mm
//   LarguraModuloQRCode(8, {7, 7}, 150)      // 3: 135 dots; 5 would need 225
#pragma once

#include <string_view>

namespace zelt {

// The NFC-e DANFE manual asks for a QR code of at least 25 mm a side.
inline constexpr double kLarguraMinimaQRCodeMm = 25.0;
// The module widths GS ( k function 167 accepts.
inline constexpr int kLarguraModuloQRCodeMinima = 1;
inline constexpr int kLarguraModuloQRCodeMaxima = 16;

struct TVersoesQRCode {
  int Minima = 1;
  int Maxima = 1;
  friend bool operator==(const TVersoesQRCode&, const TVersoesQRCode&) = default;
};

// Modules a side, quiet zone excluded.
constexpr int ModulosQRCode(int versao) { return 17 + 4 * versao; }

// The versions (1..40) a printer can pick for the data at error level 0..3 (L, M, Q, H, as in
// TZeltConfigQRCode). Data past version 40 gives 40: the printer refuses it, not the driver.
TVersoesQRCode VersoesQRCode(std::string_view dados, int errorLevel);

// The module width in dots for a symbol of those versions, on a head of pontosPorMm dots a
// millimetre, with larguraPontos dots of room across; always within 1..16.
int LarguraModuloQRCode(double pontosPorMm, TVersoesQRCode versoes, int larguraPontos);

}  // namespace zelt
