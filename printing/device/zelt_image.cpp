// printing/device/zelt_image.cpp
// Raster, ASCII-art and column conversions and the monochrome BMP reader with its header
// checks: no Qt here (zelt_image_qt.cpp holds what reads or paints pictures through Qt).
#include "printing/device/zelt_image.hpp"

#include <cstdint>
#include <memory>

namespace zelt {
namespace {

// Turns one-bit pictures into byte-packed rows, lines of '0' and '1' text, and vertical bands of
// column bytes. A BMP is decoded straight to packed rows; going from those to bands passes through
// the text form, where each dot can be addressed by row and column. No state is kept between
// calls, and each conversion clears its output before filling it. The little-endian readers do not
// check bounds, so the size of the input must be tested before they are called.
std::uint32_t U32(std::string_view s, std::size_t p) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(s[p])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(s[p + 1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(s[p + 2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(s[p + 3])) << 24;
}
// The casts to unsigned char matter: where plain char is signed, a byte such as 0xFF would become
// -1 and fill the upper bits.
std::uint16_t U16(std::string_view s, std::size_t p) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(s[p]) | static_cast<unsigned char>(s[p + 1]) << 8);
}

constexpr std::size_t kCabecalhoBMP = 54;  // file header + BITMAPINFOHEADER

}  // namespace

bool IsBMP(std::string_view bmp, bool checkMonochrome) {
  if (bmp.size() < 2 || bmp[0] != 'B' || bmp[1] != 'M') return false;
  if (!checkMonochrome) return true;
  // The field at 28 ends at byte 29, hence the minimum of 30.
  return bmp.size() >= 30 && U16(bmp, 26) == 1 && U16(bmp, 28) == 1;
}

void BMPMonoToRasterStr(std::string_view bmp, bool invertImg, int& aWidth, int& aHeight, std::string& aRasterStr) {
  aRasterStr.clear();
  if (!IsBMP(bmp, true)) throw EZeltImage("Imagem não é BMP Monocromática");
  if (bmp.size() < kCabecalhoBMP) throw EZeltImage("Cabeçalho do Bitmap incompleto");
  const std::uint32_t offset = U32(bmp, 10);
  std::uint64_t tamanho = U32(bmp, 34);
  // Read as signed, so a BMP with a negative height (rows stored top-down) is refused below
  // instead of becoming a huge count.
  const auto largura = static_cast<std::int32_t>(U32(bmp, 18));
  const auto altura = static_cast<std::int32_t>(U32(bmp, 22));
  aHeight = altura;
  if (altura < 1) throw EZeltImage("Altura do Bitmap [" + std::to_string(altura) + "] inválida");
  if (largura < 1) throw EZeltImage("Largura do Bitmap [" + std::to_string(largura) + "] inválida");
  if (offset < kCabecalhoBMP || offset >= bmp.size())
    throw EZeltImage("Posição dos pixels do Bitmap [" + std::to_string(offset) + "] inválida");
  const std::uint64_t bytesLinha = (static_cast<std::uint64_t>(largura) + 7) / 8;
  aWidth = static_cast<int>(bytesLinha * 8);
  // Ones for the fill bits of the last byte: a width of 10 gives 2 bytes, aWidth 16 and a mask of
  // 0x3F.
  const unsigned char mascara =
      largura % 8 == 0 ? 0 : static_cast<unsigned char>((1u << (aWidth - largura)) - 1);
  if (tamanho == 0) tamanho = bmp.size() - offset;
  const std::uint64_t bits = tamanho * 8;
  // The stride comes from the data size, not the width: 10 bytes over 3 rows is 26 bits a row, so
  // 4 bytes, and the size is then raised to 12.
  const std::uint64_t stride = (bits / static_cast<std::uint64_t>(altura) + 7) / 8;
  if (bits % static_cast<std::uint64_t>(altura) != 0) tamanho = stride * static_cast<std::uint64_t>(altura);
  // Keeps each row's copy inside its own stride, and the stride above 0, without which the loop
  // below would not end.
  if (stride < bytesLinha)
    throw EZeltImage("Linha do Bitmap [" + std::to_string(stride) + " bytes] menor que a largura");
  if (offset + tamanho > bmp.size()) tamanho = bmp.size() - offset;  // a short file: the rows it has

  aRasterStr.reserve(static_cast<std::size_t>(bytesLinha) * static_cast<std::size_t>(altura));
  // Rows are stored bottom-up: walk back from the end of the pixel data one stride at a time.
  std::uint64_t fim = offset + tamanho;  // one past the last byte of the current row's stride
  while (fim >= offset + stride) {
    const std::size_t inicio = static_cast<std::size_t>(fim - stride);
    std::string linha(bmp.substr(inicio, static_cast<std::size_t>(bytesLinha)));
    // With width 10, a last byte of 0x80 becomes 0xBF, and 0x40 once inverted.
    linha.back() = static_cast<char>(static_cast<unsigned char>(linha.back()) | mascara);
    if (invertImg)
      for (char& c : linha) c = static_cast<char>(~static_cast<unsigned char>(c));
    aRasterStr += linha;
    fim -= stride;
  }
}

void RasterStrToAscII(std::string_view aRasterStr, int aWidth, bool invertImg, std::vector<std::string>& linhas) {
  // Thrown before the clear, so linhas keeps its content; a row of 0 bytes would also stall the
  // loop.
  if (aWidth < 1) throw EZeltImage("RasterStrToAscII: AWidth é obrigatório");
  linhas.clear();
  const std::size_t b = (static_cast<std::size_t>(aWidth) + 7) / 8;
  // A trailing piece shorter than a row is dropped.
  for (std::size_t p = 0; p + b <= aRasterStr.size(); p += b) {
    std::string linha;
    linha.reserve(b * 8);
    for (std::size_t i = 0; i < b; ++i) {
      unsigned char c = static_cast<unsigned char>(aRasterStr[p + i]);
      if (invertImg) c ^= 0xFF;
      for (int k = 7; k >= 0; --k) linha += ((c >> k) & 1) != 0 ? '1' : '0';
    }
    linhas.push_back(std::move(linha));
  }
}

void AscIIToRasterStr(const std::vector<std::string>& linhas, int& aWidth, int& aHeight, std::string& aRasterStr) {
  aRasterStr.clear();
  aHeight = static_cast<int>(linhas.size());
  // The first line sets the width for all: longer lines are cut and shorter ones filled with '0',
  // at that width rounded up to 8.
  aWidth = linhas.empty() ? 0 : static_cast<int>(linhas[0].size());
  const std::size_t r = (static_cast<std::size_t>(aWidth) + 7) / 8 * 8;
  for (const std::string& l : linhas) {
    std::string linha = l;
    linha.resize(r, '0');
    for (std::size_t p = 0; p < r; p += 8) {
      unsigned char c = 0;
      for (std::size_t k = 0; k < 8; ++k) c = static_cast<unsigned char>(c << 1 | (linha[p + k] == '1' ? 1 : 0));
      aRasterStr += static_cast<char>(c);
    }
  }
}

void AscIIToColumnStr(const std::vector<std::string>& linhas, int& aWidth, int& aHeight, int aBytesPerColumn,
                      std::vector<std::string>& colunas) {
  colunas.clear();
  aHeight = static_cast<int>(linhas.size());
  if (aHeight == 0) {
    aWidth = 0;
    return;
  }
  aWidth = static_cast<int>(linhas[0].size());
  const int c = (aWidth + 7) / 8 * 8;
  // Falls back to a single band holding the whole picture: 20 rows give 3 bytes per column.
  if (aBytesPerColumn <= 0 || aBytesPerColumn > aHeight) aBytesPerColumn = (aHeight + 7) / 8;
  const int linhasBanda = 8 * aBytesPerColumn;
  // Rounded up: 50 rows in bands of 24 make 3 bands.
  const int bandas = (aHeight + linhasBanda - 1) / linhasBanda;
  for (int banda = 0; banda < bandas; ++banda) {
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(c * aBytesPerColumn));
    for (int col = 0; col < c; ++col) {
      unsigned char byte = 0;
      for (int k = 0; k < linhasBanda; ++k) {
        const int y = banda * linhasBanda + k;
        // Dots below the last row or past the end of a line are blank; both tests must precede the
        // indexing.
        const bool ponto = y < aHeight && col < static_cast<int>(linhas[static_cast<std::size_t>(y)].size()) &&
                           linhas[static_cast<std::size_t>(y)][static_cast<std::size_t>(col)] == '1';
        byte = static_cast<unsigned char>(byte << 1 | (ponto ? 1 : 0));
        if (k % 8 == 7) {
          bytes += static_cast<char>(byte);
          byte = 0;
        }
      }
    }
    colunas.push_back(std::move(bytes));
  }
}

void RasterStrToColumnStr(std::string_view aRasterStr, int aWidth, std::vector<std::string>& colunas,
                          int aBytesPerColumn) {
  std::vector<std::string> linhas;
  RasterStrToAscII(aRasterStr, aWidth, false, linhas);
  // The sizes are not passed on; the caller gets only the bands.
  int w = 0, h = 0;
  AscIIToColumnStr(linhas, w, h, aBytesPerColumn, colunas);
}

// Red is the low byte: 0x112233 gives r 0x33, g 0x22, b 0x11, and bits above 24 are ignored.
void ColorToRGBBytes(unsigned cor, unsigned char& r, unsigned char& g, unsigned char& b) {
  r = static_cast<unsigned char>(cor & 0xFF);
  g = static_cast<unsigned char>((cor >> 8) & 0xFF);
  b = static_cast<unsigned char>((cor >> 16) & 0xFF);
}

}  // namespace zelt
