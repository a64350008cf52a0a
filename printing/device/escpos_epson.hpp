// printing/device/escpos_epson.hpp
// TZeltEscPosEpson: the ESC/POS command set (Epson and the many printers that follow it):
// ESC ! print modes rebuilt from the printer's font state, GS k barcodes, GS ( k QR codes,
// ESC t code pages, ESC p drawer pulses, page mode, logos stored under two key codes (GS ( L)
// or the legacy FS p / FS q, raster and 24-dot column images, DLE EOT status and GS I
// information. The brand dialects derive from it.
// Raises EPosPrinterException for key codes outside 32..126, a barcode longer than the one
// length byte of GS k can carry, and a legacy logo store at a position other than 1.
#pragma once

#include <string>
#include <string_view>

#include "printing/device/pos_printer_class.hpp"

namespace zelt {

class TZeltEscPosEpson : public TZeltPosPrinterClass {
 public:
  explicit TZeltEscPosEpson(TZeltPosPrinter& posPrinter);

  std::string ComandoCodBarras(std::string_view aTag, std::string_view aCodigo) override;
  std::string ComandoQrCode(std::string_view aCodigo) override;
  std::string ComandoPaginaCodigo(TZeltPosPaginaCodigo aPagCodigo) override;
  std::string ComandoGaveta(int numGaveta) override;
  std::string ComandoFonte(TZeltPosTipoFonte tipoFonte, bool ligar) override;
  std::string ComandoConfiguraModoPagina() override;
  std::string ComandoPosicionaModoPagina(TZeltPonto aPoint) override;
  void LerStatus(TZeltPosPrinterStatus& aStatus) override;
  std::string LerInfo() override;
  std::string ComandoImprimirImagemRasterStr(std::string_view rasterStr, int aWidth, int aHeight) override;
  std::string ComandoLogo() override;
  std::string ComandoGravarLogoRasterStr(std::string_view rasterStr, int aWidth, int aHeight) override;
  std::string ComandoApagarLogo() override;
  virtual void VerificarKeyCodes();

  // The GS k command for a barcode tag; tags without a symbol give the code as text.
  static std::string ComandoCodBarrasEscPos(std::string_view aTag, std::string_view aCodigo, bool mostrarCodigo,
                                            int larguraLinha, int altura);
  // FS q: stores one logo at position 1 from a raster.
  std::string ComandoGravarLogoFSq(std::string_view rasterStr, int aWidth, int aHeight, int n);
  // ESC * 33 slices of 24 dots, optionally each followed by LF.
  std::string ComandoImagemColunas(std::string_view rasterStr, int aWidth, bool pularLinha);
};

// Two bytes, low first; four bytes, low first.
std::string IntToLEStr(unsigned valor, int bytes = 2);

}  // namespace zelt
