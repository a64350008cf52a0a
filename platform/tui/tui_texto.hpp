// platform/tui/tui_texto.hpp
// Text helpers of the screen layer: UTF-8 to and from code points (one screen column per
// character: the tools' texts are Latin and box drawing), and the box and marker bytes of code
// page 437 in which the tools write their frames.
//   ParaU32("ção")                     // U"ção"
//   Cp437ParaUtf8("\xD5\xCD\xB8\x18")  // "╒═╕↑"
//   MolduraCp437("\xDA\xC4\xBF\xB3\xD9\xC4\xC0\xB3")  // kMolduraSimples
// Nothing here raises.
#pragma once

#include <string>
#include <string_view>

namespace zelt {

// Frames: eight characters, top-left, top, top-right, right, bottom-right, bottom, bottom-left,
// left.
inline constexpr std::string_view kMolduraSimples = "┌─┐│┘─└│";
inline constexpr std::string_view kMolduraDupla = "╔═╗║╝═╚║";

std::u32string ParaU32(std::string_view utf8);
std::string ParaUtf8(std::u32string_view texto);
// Bytes of code page 437 as UTF-8, the control bytes as the glyphs that page shows for them
// (0x10 ►, 0x18 ↑, 0x19 ↓, ...).
std::string Cp437ParaUtf8(std::string_view bytes);
inline std::string MolduraCp437(std::string_view oitoBytes) { return Cp437ParaUtf8(oitoBytes); }

}  // namespace zelt
