// printing/device/escpos_marcas.hpp
// The brand dialects of the receipt printer's command sets. Seven follow ESC/POS and change a
// few strings or operations (Diebold, Custom, Star, ZJiang, GPrinter, Datecs, Sunmi); three
// speak commands of their own (Epson P2, Bematech, Daruma) and Elgin follows Bematech. Each
// class differs from the one it derives from only where named below; the printer component
// creates the one of its model (TZeltPosPrinter::SetModelo).
//   TZeltPosPrinter p;  p.SetModelo(TZeltPosPrinterModelo::ppEscBematech);
//   p.PosPrinter().ComandoCodBarras("<code128>", "ABC");   // ... 1D 6B 49 03 41 42 43: no "{B"
// Status reads turn a failed exchange into stErroLeitura; information reads skip failed
// queries; logo commands raise EPosPrinterException when the key codes do not fit the brand.
#pragma once

#include <string>
#include <string_view>

#include "printing/device/escpos_epson.hpp"
#include "printing/device/pos_printer_class.hpp"

namespace zelt {

// The ESC/POS barcode (GS k) without the Code128 code-set prefix: every Code128 tag is built
// as "<code128>", its "{B" taken out and the length byte set to the content's.
std::string ComandoCode128SemPrefixo(TZeltPosPrinter& p, std::string_view aTag, std::string_view aCodigo);

// Epson's older command set: its own strings, and no barcode, QR, drawer, cut or status.
class TZeltEscEpsonP2 : public TZeltPosPrinterClass {
 public:
  explicit TZeltEscEpsonP2(TZeltPosPrinter& p);
};

class TZeltEscBematech : public TZeltPosPrinterClass {
 public:
  explicit TZeltEscBematech(TZeltPosPrinter& p);
  std::string ComandoCodBarras(std::string_view aTag, std::string_view aCodigo) override;
  std::string ComandoQrCode(std::string_view aCodigo) override;
  std::string ComandoPaginaCodigo(TZeltPosPaginaCodigo aPagCodigo) override;
  std::string ComandoGaveta(int numGaveta) override;
  std::string ComandoInicializa() override;
  void LerStatus(TZeltPosPrinterStatus& aStatus) override;
  std::string LerInfo() override;
  std::string ComandoImprimirImagemRasterStr(std::string_view rasterStr, int aWidth, int aHeight) override;
  std::string ComandoLogo() override;
  std::string ComandoGravarLogoRasterStr(std::string_view rasterStr, int aWidth, int aHeight) override;
  std::string ComandoApagarLogo() override;

 private:
  void VerificarKeyCodesBematech() const;
};

class TZeltEscElgin : public TZeltEscBematech {
 public:
  explicit TZeltEscElgin(TZeltPosPrinter& p);
  std::string ComandoQrCode(std::string_view aCodigo) override;
  std::string ComandoGaveta(int numGaveta) override;
  void LerStatus(TZeltPosPrinterStatus& aStatus) override;
};

class TZeltEscDaruma : public TZeltPosPrinterClass {
 public:
  explicit TZeltEscDaruma(TZeltPosPrinter& p);
  std::string ComandoCodBarras(std::string_view aTag, std::string_view aCodigo) override;
  std::string ComandoQrCode(std::string_view aCodigo) override;
  std::string ComandoGaveta(int numGaveta) override;
  std::string ComandoInicializa() override;
  // At every activation on ports that answer (serial, TCP, vendor library): the printer's
  // columns and model are read, and the condensed font set up for the model (0.8421 of a
  // column below model 20001, else 0.75; a model that is no number counts as the newer).
  void Configurar() override;
  void LerStatus(TZeltPosPrinterStatus& aStatus) override;
  std::string LerInfo() override;
  std::string ComandoLogo() override;
  bool Configurado = false;

 private:
  std::string ComandoConfiguracao(char ajuste) const;
};

class TZeltEscDiebold : public TZeltEscPosEpson {
 public:
  explicit TZeltEscDiebold(TZeltPosPrinter& p);
  std::string ComandoCodBarras(std::string_view aTag, std::string_view aCodigo) override;
  std::string ComandoQrCode(std::string_view aCodigo) override;
  std::string LerInfo() override;
  std::string ComandoLogo() override;
};

class TZeltEscCustomPos : public TZeltEscPosEpson {
 public:
  explicit TZeltEscCustomPos(TZeltPosPrinter& p);
  std::string ComandoQrCode(std::string_view aCodigo) override;
  std::string ComandoFonte(TZeltPosTipoFonte tipoFonte, bool ligar) override;
  std::string ComandoConfiguraModoPagina() override { return {}; }
  std::string LerInfo() override;
  std::string ComandoImprimirImagemRasterStr(std::string_view rasterStr, int aWidth, int aHeight) override;
  std::string ComandoGravarLogoRasterStr(std::string_view rasterStr, int aWidth, int aHeight) override;
  std::string ComandoApagarLogo() override;
  void VerificarKeyCodes() override;
};

class TZeltEscPosStar : public TZeltEscPosEpson {
 public:
  explicit TZeltEscPosStar(TZeltPosPrinter& p);
  std::string ComandoPaginaCodigo(TZeltPosPaginaCodigo aPagCodigo) override;
  std::string ComandoGaveta(int numGaveta) override;
  void LerStatus(TZeltPosPrinterStatus& aStatus) override;
  std::string ComandoImprimirImagemRasterStr(std::string_view rasterStr, int aWidth, int aHeight) override;
};

class TZeltEscZJiang : public TZeltEscPosEpson {
 public:
  explicit TZeltEscZJiang(TZeltPosPrinter& p);
  std::string ComandoQrCode(std::string_view aCodigo) override;
  void VerificarKeyCodes() override;
};

class TZeltEscGPrinter : public TZeltEscPosEpson {
 public:
  explicit TZeltEscGPrinter(TZeltPosPrinter& p);
};

class TZeltEscDatecs : public TZeltEscPosEpson {
 public:
  explicit TZeltEscDatecs(TZeltPosPrinter& p);
  std::string ComandoQrCode(std::string_view aCodigo) override;
  std::string LerInfo() override;
  void VerificarKeyCodes() override;
};

class TZeltEscSunmi : public TZeltEscPosEpson {
 public:
  explicit TZeltEscSunmi(TZeltPosPrinter& p);
  std::string ComandoQrCode(std::string_view aCodigo) override;
  std::string ComandoPaginaCodigo(TZeltPosPaginaCodigo aPagCodigo) override;
  std::string ComandoFonte(TZeltPosTipoFonte tipoFonte, bool ligar) override;
  std::string LerInfo() override;
  std::string ComandoImprimirImagemRasterStr(std::string_view rasterStr, int aWidth, int aHeight) override;
  std::string ComandoLogo() override { return {}; }
  std::string ComandoGravarLogoRasterStr(std::string_view, int, int) override { return {}; }
  std::string ComandoApagarLogo() override { return {}; }
};

}  // namespace zelt
