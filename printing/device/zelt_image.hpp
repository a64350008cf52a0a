// printing/device/zelt_image.hpp
// Pictures to the bit formats of receipt printers and back, and a QR symbol painted as a
// picture.
// Raster string: rows top to bottom, ceil(width / 8) bytes a row, the most significant bit
// the leftmost dot, 1 = print. ASCII art: one line of "0"/"1" per row. Column format: bands
// of 8 x bytesPerColumn rows; per band each column gives its bytes top to bottom, the
// topmost dot in the most significant bit.
//   RasterStrToAscII(std::string("\xFF\x00", 2), 16, false, linhas);  // {"1111111100000000"}
//   QImage qr;  QRCodeToBitmap("https://x", qr);                     // 23 x 23 for version 1
// BMP headers are checked before use: width above 0, a row stride that holds the row, pixel
// data inside the file; anything else raises EZeltImage, never reads past the data.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/core/exceptions.hpp"

class QImage;

namespace zelt {

class EZeltImage : public EZeltException {
 public:
  using EZeltException::EZeltException;
};

// "BM" at the start; with checkMonochrome also 1 plane and 1 bit per pixel.
bool IsBMP(std::string_view bmp, bool checkMonochrome);
// A monochrome BMP file image to a raster; aWidth comes out a multiple of 8. The fill bits
// after the last pixel of a row are set before the optional inversion, so with inversion
// (what every caller passes) they are 0.
void BMPMonoToRasterStr(std::string_view bmp, bool invertImg, int& aWidth, int& aHeight, std::string& aRasterStr);
// Any picture to a raster: a dot where the grey (0.3 R + 0.59 G + 0.11 B, truncated) is above
// the threshold, the opposite with invertImg; a 1-bit picture goes through the BMP route.
void BitmapToRasterStr(const QImage& bitmap, bool invertImg, int& aWidth, int& aHeight, std::string& aRasterStr,
                       unsigned char limiarCinza = 127);
// A file image in any format Qt reads (PNG, JPEG, BMP of any depth...) to a raster as
// BitmapToRasterStr makes it; false when it is no picture Qt reads.
bool ImagemParaRasterStr(std::string_view imagem, bool invertImg, int& aWidth, int& aHeight,
                         std::string& aRasterStr, unsigned char limiarCinza = 127);
// Whether Qt recognises the file as a picture it can read.
bool ArquivoDeImagemLegivel(const std::string& arquivo);
void RasterStrToAscII(std::string_view aRasterStr, int aWidth, bool invertImg, std::vector<std::string>& linhas);
void AscIIToRasterStr(const std::vector<std::string>& linhas, int& aWidth, int& aHeight, std::string& aRasterStr);
void AscIIToColumnStr(const std::vector<std::string>& linhas, int& aWidth, int& aHeight, int aBytesPerColumn,
                      std::vector<std::string>& colunas);
void RasterStrToColumnStr(std::string_view aRasterStr, int aWidth, std::vector<std::string>& colunas,
                          int aBytesPerColumn);
void ColorToRGBBytes(unsigned cor, unsigned char& r, unsigned char& g, unsigned char& b);
// The symbol of the text (UTF-8 bytes as they are, error correction L, a quiet zone of one
// module), one pixel per module, black on white.
void QRCodeToBitmap(std::string_view texto, QImage& bitmap);

}  // namespace zelt
