// printing/device/pos_printer_class.cpp
// The base command generator: plain-text answers and the image helpers every set shares.
#include "printing/device/pos_printer_class.hpp"

#include <QImage>
#include <algorithm>
#include <filesystem>

#include "platform/core/arquivos.hpp"
#include "platform/core/text.hpp"
#include "printing/device/pos_printer.hpp"
#include "printing/device/zelt_image.hpp"

namespace zelt {

namespace {

// A picture file image to a raster: a monochrome BMP through our own reader (its header
// checked first), anything else Qt reads through the grey threshold 127; dark dots print.
void RasterDaImagem(std::string_view bytes, int& w, int& h, std::string& raster, const std::string& erro) {
  if (IsBMP(bytes, true)) {
    BMPMonoToRasterStr(bytes, true, w, h, raster);
    return;
  }
  QImage img;
  if (!img.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(bytes.size())))
    throw EPosPrinterException(erro);
  BitmapToRasterStr(img, true, w, h, raster, 127);
}

}  // namespace

TZeltPosPrinterClass::TZeltPosPrinterClass(TZeltPosPrinter& posPrinter) : fpPosPrinter(posPrinter) {}

bool TZeltPosPrinterClass::TagNaoSuportada(std::string_view tag) const {
  return std::find(TagsNaoSuportadas.begin(), TagsNaoSuportadas.end(), tag) != TagsNaoSuportadas.end();
}

std::string TZeltPosPrinterClass::ComandoCodBarras(std::string_view, std::string_view aCodigo) {
  return std::string(aCodigo);
}
std::string TZeltPosPrinterClass::ComandoQrCode(std::string_view aCodigo) { return std::string(aCodigo); }

std::string TZeltPosPrinterClass::ComandoEspacoEntreLinhas(std::uint8_t espacos) {
  if (espacos == 0) return Cmd.EspacoEntreLinhasPadrao;
  if (Cmd.EspacoEntreLinhas.empty()) return {};
  return Cmd.EspacoEntreLinhas + static_cast<char>(espacos);
}

std::string TZeltPosPrinterClass::ComandoPaginaCodigo(TZeltPosPaginaCodigo) { return {}; }
std::string TZeltPosPrinterClass::ComandoGaveta(int) { return {}; }

std::string TZeltPosPrinterClass::ComandoInicializa() {
  return ComandoEspacoEntreLinhas(fpPosPrinter.EspacoEntreLinhas()) + ComandoPaginaCodigo(fpPosPrinter.PaginaDeCodigo());
}

std::string TZeltPosPrinterClass::ComandoPuloLinhas(int nLinhas) {
  std::string r;
  for (int i = 0; i < nLinhas; ++i) r += " " + Cmd.PuloDeLinha;
  return r;
}

std::string TZeltPosPrinterClass::ComandoFonte(TZeltPosTipoFonte tipoFonte, bool ligar) {
  using F = TZeltPosTipoFonte;
  switch (tipoFonte) {
    case F::ftCondensado: return ligar ? Cmd.LigaCondensado : Cmd.DesligaCondensado;
    case F::ftExpandido: return ligar ? Cmd.LigaExpandido : Cmd.DesligaExpandido;
    case F::ftNegrito: return ligar ? Cmd.LigaNegrito : Cmd.DesligaNegrito;
    case F::ftSublinhado: return ligar ? Cmd.LigaSublinhado : Cmd.DesligaSublinhado;
    case F::ftInvertido: return ligar ? Cmd.LigaInvertido : Cmd.DesligaInvertido;
    case F::ftItalico: return ligar ? Cmd.LigaItalico : Cmd.DesligaItalico;
    case F::ftAlturaDupla: return ligar ? Cmd.LigaAlturaDupla : Cmd.DesligaAlturaDupla;
    case F::ftFonteB: return ligar ? Cmd.FonteB : Cmd.FonteA;
    default: return {};
  }
}

void TZeltPosPrinterClass::ArquivoImagemToRasterStr(std::string_view arquivoImagem, int& aWidth,
                                                    std::string& aRasterStr, int& aHeight) {
  aWidth = 0;
  aHeight = 0;
  aRasterStr.clear();
  const std::string nome = Trim(arquivoImagem);
  if (nome.empty()) return;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(nome, ec))
    throw EPosPrinterException("Arquivo: " + nome + " não encontrado");
  RasterDaImagem(LerArquivo(nome), aWidth, aHeight, aRasterStr, "Arquivo: " + nome + " não é uma imagem válida");
}

std::string TZeltPosPrinterClass::ComandoImprimirImagemArquivo(std::string_view arquivoBMP) {
  int w = 0, h = 0;
  std::string raster;
  ArquivoImagemToRasterStr(arquivoBMP, w, raster, h);
  return ComandoImprimirImagemRasterStr(raster, w, h);
}

std::string TZeltPosPrinterClass::ComandoGravarLogoArquivo(std::string_view arquivoBMP) {
  int w = 0, h = 0;
  std::string raster;
  ArquivoImagemToRasterStr(arquivoBMP, w, raster, h);
  return ComandoGravarLogoRasterStr(raster, w, h);
}

std::string TZeltPosPrinterClass::ComandoImprimirImagemStream(std::string_view bmp) {
  int w = 0, h = 0;
  std::string raster;
  RasterDaImagem(bmp, w, h, raster, "Imagem não é BMP Monocromática");
  return ComandoImprimirImagemRasterStr(raster, w, h);
}

std::string TZeltPosPrinterClass::ComandoGravarLogoStream(std::string_view bmp) {
  int w = 0, h = 0;
  std::string raster;
  RasterDaImagem(bmp, w, h, raster, "Imagem não é BMP Monocromática");
  return ComandoGravarLogoRasterStr(raster, w, h);
}

void TZeltPosPrinterClass::AdicionarInfo(std::string_view nome, std::string_view valor) {
  std::string v = Trim(valor);
  if (v.empty()) return;
  if (v[0] == ':' || v[0] == '_') v.erase(0, 1);
  Info.push_back(std::string(nome) + "=" + v);
}

std::string TZeltPosPrinterClass::InfoTexto() const {
  std::string r;
  for (const auto& l : Info) r += l + "\r\n";
  return r;
}

}  // namespace zelt
