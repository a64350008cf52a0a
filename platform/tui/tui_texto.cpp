// platform/tui/tui_texto.cpp
// Text helpers of the screen layer (see tui_texto.hpp).
#include "platform/tui/tui_texto.hpp"

#include "platform/core/text.hpp"
#include "platform/dbf/pagina_codigo.hpp"

namespace zelt {

std::u32string ParaU32(std::string_view utf8) {
  std::u32string r;
  for (std::size_t pos = 0; pos < utf8.size();) {
    const char32_t c = LerCaractereUtf8(utf8, pos);
    r += c == kCaractereInvalido ? U'?' : c;
  }
  return r;
}

std::string ParaUtf8(std::u32string_view texto) {
  std::string r;
  for (char32_t c : texto) AcrescentarUtf8(r, c);
  return r;
}

std::string Cp437ParaUtf8(std::string_view bytes) {
  // What the page shows for the control bytes 0x00-0x1F.
  static constexpr std::u32string_view kControles =
      U" ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼";
  std::string r;
  for (unsigned char b : bytes) {
    if (b < 0x20) AcrescentarUtf8(r, kControles[b]);
    else r += BytesParaUtf8(std::string_view(reinterpret_cast<const char*>(&b), 1), 437);
  }
  return r;
}

}  // namespace zelt
