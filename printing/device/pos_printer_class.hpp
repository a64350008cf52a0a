// printing/device/pos_printer_class.hpp
// TZeltPosPrinterClass: the command generator of one printer family. It holds the fixed
// command strings (TZeltPosComandos), the column ratios of condensed and expanded type, the
// tags the model cannot do and the information lines that LerInfo fills, and turns abstract
// operations (font, barcode, QR, drawer, logo, raster image, page mode, status) into bytes.
// The base produces nothing or plain text: it is the text-only model. Each command set
// derives from it (TZeltEscPosEpson; the brand dialects derive from that or from the base)
// and overrides the operations its printers speak; the printer component borrows the set's
// tables and calls its operations. All results are byte strings.
// Command builders raise EPosPrinterException (bad key codes, missing image file, data too
// long for a command's length field); reading operations never raise.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "printing/device/pos_tipos.hpp"

namespace zelt {

class TZeltPosPrinter;

// Bytes from their values: BytesDe({0x1B, 0x40}) is ESC @.
std::string BytesDe(std::initializer_list<int> bytes);
// Two bytes, low first; four bytes, low first.
std::string IntToLEStr(unsigned valor, int bytes = 2);
// Key-code numbers: "0".."9" stand for 0..9; any other byte stands for itself.
char KeyCodeNumero(std::uint8_t kc);

struct TZeltPosComandos {
  TZeltPosComandos() : PuloDeLinha("\n"), PuloDePagina("\f") {}
  // PuloDeLinha LF, PuloDePagina FF, everything else empty.
  void Clear() { *this = TZeltPosComandos(); }
  std::string Zera, EspacoEntreLinhas, EspacoEntreLinhasPadrao, LigaNegrito, DesligaNegrito,
      LigaExpandido, DesligaExpandido, LigaAlturaDupla, DesligaAlturaDupla, LigaSublinhado,
      DesligaSublinhado, LigaItalico, DesligaItalico, LigaCondensado, DesligaCondensado,
      LigaInvertido, DesligaInvertido, FonteNormal, FonteA, FonteB, AlinhadoEsquerda,
      AlinhadoDireita, AlinhadoCentro, Beep, CorteTotal, CorteParcial, PuloDeLinha, PuloDePagina,
      LigaModoPagina, DesligaModoPagina, ImprimePagina;
};

// How many normal columns one condensed or expanded column is worth.
struct TZeltPosRazaoColunaFonte {
  double Condensada = 0.75;
  double Expandida = 2.0;
};

struct TZeltPonto {
  int X = 0;
  int Y = 0;
};

class TZeltPosPrinterClass {
 public:
  explicit TZeltPosPrinterClass(TZeltPosPrinter& posPrinter);
  virtual ~TZeltPosPrinterClass() = default;
  TZeltPosPrinterClass(const TZeltPosPrinterClass&) = delete;
  TZeltPosPrinterClass& operator=(const TZeltPosPrinterClass&) = delete;

  virtual void AntesDecodificar(std::string& /*aBinaryString*/) {}
  virtual void AdicionarBlocoResposta(std::string_view /*conteudoBloco*/) {}
  virtual void DepoisDecodificar(std::string& /*aBinaryString*/) {}
  virtual bool TraduzirTag(std::string_view /*aTag*/, std::string& /*tagTraduzida*/) { return false; }
  virtual bool TraduzirTagBloco(std::string_view /*aTag*/, std::string_view /*conteudoBloco*/,
                                std::string& /*blocoTraduzido*/) {
    return false;
  }
  virtual std::string ComandoCodBarras(std::string_view aTag, std::string_view aCodigo);
  virtual std::string ComandoQrCode(std::string_view aCodigo);
  virtual std::string ComandoEspacoEntreLinhas(std::uint8_t espacos);
  virtual std::string ComandoPaginaCodigo(TZeltPosPaginaCodigo aPagCodigo);
  virtual std::string ComandoGaveta(int numGaveta);
  virtual std::string ComandoInicializa();
  virtual std::string ComandoPuloLinhas(int nLinhas);
  virtual std::string ComandoFonte(TZeltPosTipoFonte tipoFonte, bool ligar);
  virtual std::string ComandoConfiguraModoPagina() { return {}; }
  virtual std::string ComandoPosicionaModoPagina(TZeltPonto /*aPoint*/) { return {}; }
  virtual std::string ComandoCarregaCheque(bool /*lerCMC7*/, int /*segundosEspera*/) { return {}; }
  virtual std::string ComandoEjetarCheque() { return {}; }
  virtual void Configurar() {}
  virtual void LerStatus(TZeltPosPrinterStatus& /*aStatus*/) {}
  virtual std::string LerInfo() { return {}; }
  virtual std::string ComandoLerCMC7(int /*segundosEspera*/) { return {}; }
  virtual std::string LeituraCheque() { return {}; }
  virtual std::string ComandoImprimirImagemRasterStr(std::string_view /*rasterStr*/, int /*aWidth*/,
                                                     int /*aHeight*/) {
    return {};
  }
  virtual std::string ComandoLogo() { return {}; }
  virtual std::string ComandoGravarLogoRasterStr(std::string_view /*rasterStr*/, int /*aWidth*/,
                                                 int /*aHeight*/) {
    return {};
  }
  virtual std::string ComandoApagarLogo() { return {}; }

  // Image helpers over the raster operations.
  std::string ComandoImprimirImagemArquivo(std::string_view arquivoBMP);
  std::string ComandoGravarLogoArquivo(std::string_view arquivoBMP);
  std::string ComandoImprimirImagemStream(std::string_view bmp);
  std::string ComandoGravarLogoStream(std::string_view bmp);
  // A picture file (PNG, JPEG, BMP...) as a raster with threshold 127; an empty name gives
  // nothing; a missing file raises "Arquivo: %s não encontrado".
  void ArquivoImagemToRasterStr(std::string_view arquivoImagem, int& aWidth, std::string& aRasterStr,
                                int& aHeight);
  // Adds "name=value" to Info (trimmed; empty values skipped; a leading ":" or "_" dropped).
  void AdicionarInfo(std::string_view nome, std::string_view valor);
  void AdicionarInfoBooleana(std::string_view nome, bool valor) { AdicionarInfo(nome, valor ? "1" : "0"); }
  // Info as lines joined by CR LF.
  std::string InfoTexto() const;

  TZeltPosComandos Cmd;
  TZeltPosRazaoColunaFonte RazaoColunaFonte;
  std::vector<std::string> TagsNaoSuportadas;
  std::vector<std::string> Info;
  std::string ModeloStr = "Texto";

  bool TagNaoSuportada(std::string_view tag) const;

  // The ESC/POS forms several command sets share. FS q: stores one logo at position 1 from a
  // raster (n other than 1 refused). ESC * 33 slices of 24 dots, each optionally followed by LF.
  std::string ComandoGravarLogoFSq(std::string_view rasterStr, int aWidth, int aHeight, int n);
  std::string ComandoImagemColunas(std::string_view rasterStr, int aWidth, bool pularLinha);

 protected:
  TZeltPosPrinter& fpPosPrinter;
};

}  // namespace zelt
