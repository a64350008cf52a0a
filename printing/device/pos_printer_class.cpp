// printing/device/pos_printer_class.cpp
// The base command generator: plain-text answers and the image helpers every set shares.
#include "printing/device/pos_printer_class.hpp"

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
  // The header test picks the reader. A monochrome BMP is converted directly and the function
  // returns; the rest goes through the Qt conversion, and if that fails the caller's own text in
  // erro is raised, so the file and stream callers can word it differently.
  if (IsBMP(bytes, true)) {
    BMPMonoToRasterStr(bytes, true, w, h, raster);
    return;
  }
  if (!ImagemParaRasterStr(bytes, true, w, h, raster, 127)) throw EPosPrinterException(erro);
}

}  // namespace

std::string BytesDe(std::initializer_list<int> bytes) {
  std::string r;
  for (int b : bytes) r += static_cast<char>(b);
  return r;
}

std::string IntToLEStr(unsigned valor, int bytes) {
  std::string r;
  // Byte i is the value shifted right by 8 * i and masked: 384 (0x0180) in two bytes gives 0x80,
  // then 0x01. Bits above the requested bytes are dropped, so 65536 in two bytes becomes 0, 0.
  for (int i = 0; i < bytes; ++i) r += static_cast<char>((valor >> (8 * i)) & 0xFF);
  return r;
}

// '3' (0x33) becomes byte 3, while 'A' stays 65.
char KeyCodeNumero(std::uint8_t kc) { return static_cast<char>(kc >= '0' && kc <= '9' ? kc - '0' : kc); }

std::string TZeltPosPrinterClass::ComandoGravarLogoFSq(std::string_view rasterStr, int aWidth, int aHeight, int n) {
  if (n != 1)
    throw EPosPrinterException("ZeltPosPrinter gravando Logo em modo Legado (FS q), somente aceita a posição \"1\"");
  std::vector<std::string> colunas;
  RasterStrToColumnStr(rasterStr, aWidth, colunas, 0);
  std::string dados;
  for (const auto& c : colunas) dados += c;
  // Rounds up to whole bands of 8 dots: a height of 100 gives (100 + 7) / 8 = 13.
  const int bandas = (aHeight + 7) / 8;
  // FS q carries no separate length: the printer works out how much data follows from the two
  // sizes in the header. Padding with zero bytes, or cutting, to aWidth * bandas * 8 keeps both in
  // step; a shorter block would make the printer take later commands as picture data.
  dados.resize(static_cast<std::size_t>(aWidth * bandas * 8), '\0');
  return BytesDe({0x1C, 0x71, 0x01}) + IntToLEStr(static_cast<unsigned>(aWidth)) + IntToLEStr(static_cast<unsigned>(bandas)) +
         dados;
}

std::string TZeltPosPrinterClass::ComandoImagemColunas(std::string_view rasterStr, int aWidth, bool pularLinha) {
  // The spacing is set to 16 for the slices and put back at the end to the component's own value,
  // so text after the image keeps its spacing.
  std::string r = ComandoEspacoEntreLinhas(16);
  // ESC * 33 takes exactly 3 bytes a column: an image shorter than 24 dots is padded with
  // blank rows so every slice has its 24 (the column converter would otherwise shrink a
  // short image's band and the printer would read the next command as pixels).
  std::vector<std::string> linhas;
  RasterStrToAscII(rasterStr, aWidth, false, linhas);
  // 30 rows grow to (30 / 24 + 1) * 24 = 48. The remainder test keeps an exact 48 from growing to
  // 72, and the empty test protects linhas[0].
  if (!linhas.empty() && linhas.size() % 24 != 0)
    linhas.resize((linhas.size() / 24 + 1) * 24, std::string(linhas[0].size(), '0'));
  std::vector<std::string> fatias;
  int w = 0, h = 0;
  AscIIToColumnStr(linhas, w, h, 3, fatias);
  for (const auto& f : fatias) {
    // The header holds the column count, not the byte count: a slice of 1152 bytes is 1152 / 3 =
    // 384 columns, sent as 0x80 0x01.
    r += BytesDe({0x1B, 0x2A, 0x21}) + IntToLEStr(static_cast<unsigned>(f.size() / 3)) + f;
    if (pularLinha) r += '\n';
  }
  return r + ComandoEspacoEntreLinhas(fpPosPrinter.EspacoEntreLinhas());
}

TZeltPosPrinterClass::TZeltPosPrinterClass(TZeltPosPrinter& posPrinter) : fpPosPrinter(posPrinter) {}

bool TZeltPosPrinterClass::TagNaoSuportada(std::string_view tag) const {
  // The match is exact, letter case included, so tags must be stored in the spelling callers ask
  // with.
  return std::find(TagsNaoSuportadas.begin(), TagsNaoSuportadas.end(), tag) != TagsNaoSuportadas.end();
}

std::string TZeltPosPrinterClass::ComandoCodBarras(std::string_view, std::string_view aCodigo) {
  // The tag is ignored and the code itself is returned, so a set without barcodes still prints it
  // as readable text.
  return std::string(aCodigo);
}
std::string TZeltPosPrinterClass::ComandoQrCode(std::string_view aCodigo) { return std::string(aCodigo); }

std::string TZeltPosPrinterClass::ComandoEspacoEntreLinhas(std::uint8_t espacos) {
  if (espacos == 0) return Cmd.EspacoEntreLinhasPadrao;
  // Without a spacing command nothing is sent, since the count byte alone would reach the printer
  // as a stray character.
  if (Cmd.EspacoEntreLinhas.empty()) return {};
  return Cmd.EspacoEntreLinhas + static_cast<char>(espacos);
}

std::string TZeltPosPrinterClass::ComandoPaginaCodigo(TZeltPosPaginaCodigo) { return {}; }
std::string TZeltPosPrinterClass::ComandoGaveta(int) { return {}; }

std::string TZeltPosPrinterClass::ComandoInicializa() {
  // Both calls are virtual, so a derived set that overrides them gets its own bytes here without
  // overriding this method.
  return ComandoEspacoEntreLinhas(fpPosPrinter.EspacoEntreLinhas()) + ComandoPaginaCodigo(fpPosPrinter.PaginaDeCodigo());
}

std::string TZeltPosPrinterClass::ComandoPuloLinhas(int nLinhas) {
  std::string r;
  // A space goes before each break, so no line is empty: 2 with the default LF gives " \n \n".
  // Zero or a negative count gives an empty string.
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
    // Font B has no off command of its own: switching it off selects font A.
    case F::ftFonteB: return ligar ? Cmd.FonteB : Cmd.FonteA;
    default: return {};
  }
}

void TZeltPosPrinterClass::ArquivoImagemToRasterStr(std::string_view arquivoImagem, int& aWidth,
                                                    std::string& aRasterStr, int& aHeight) {
  // The outputs are cleared before any check, so an empty name leaves a 0 x 0 image and old values
  // cannot leak through.
  aWidth = 0;
  aHeight = 0;
  aRasterStr.clear();
  const std::string nome = Trim(arquivoImagem);
  if (nome.empty()) return;
  std::error_code ec;
  // With ec a file system error does not throw by itself; it ends in the same "não encontrado"
  // message, as does a folder.
  if (!std::filesystem::is_regular_file(nome, ec))
    throw EPosPrinterException("Arquivo: " + nome + " não encontrado");
  RasterDaImagem(LerArquivo(nome), aWidth, aHeight, aRasterStr, "Arquivo: " + nome + " não é uma imagem válida");
}

std::string TZeltPosPrinterClass::ComandoImprimirImagemArquivo(std::string_view arquivoBMP) {
  int w = 0, h = 0;
  std::string raster;
  ArquivoImagemToRasterStr(arquivoBMP, w, raster, h);
  // An empty name still gets here, with an empty raster and sizes 0, so overrides of the raster
  // operation must accept that.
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
  // This test comes before the prefix is dropped, so a value of just ":" still adds a line with
  // nothing after "=".
  if (v.empty()) return;
  // One character at most goes: "_EPSON" becomes "EPSON", but "__X" becomes "_X".
  if (v[0] == ':' || v[0] == '_') v.erase(0, 1);
  Info.push_back(std::string(nome) + "=" + v);
}

std::string TZeltPosPrinterClass::InfoTexto() const {
  std::string r;
  // The last line ends in CR LF too; an empty Info gives an empty string.
  for (const auto& l : Info) r += l + "\r\n";
  return r;
}

}  // namespace zelt
