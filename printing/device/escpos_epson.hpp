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

  // The cheque station: wait for a cheque (s seconds), load it (reading its CMC7 line or
  // not), read the CMC7 line, eject it, and the line read (after its header, without blanks,
  // from its first "=").
  std::string ComandoEsperaCheque(int segundos);
  std::string ComandoCarregaCheque(bool lerCMC7, int segundosEspera) override;
  std::string ComandoLerCMC7(int segundosEspera) override;
  std::string ComandoEjetarCheque() override;
  std::string LeituraCheque() override;

  // The GS k command for a barcode tag; tags without a symbol give the code as text.
  static std::string ComandoCodBarrasEscPos(std::string_view aTag, std::string_view aCodigo, bool mostrarCodigo,
                                            int larguraLinha, int altura);
};


}  // namespace zelt
