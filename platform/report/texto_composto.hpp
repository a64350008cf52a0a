// platform/report/texto_composto.hpp
// Text to print, composed: a letter typed with its accent as a character of its own (a letter
// followed by a combining mark, as some systems and keyboards store UTF-8) becomes the one
// accented letter (Unicode NFC), which the faces draw as one glyph and the printers' code pages
// hold. Composed before it is measured, wrapped, drawn or encoded, "FEIJA" + U+0303 + "O"
// prints, measures and fits as "FEIJÃO" does. The reports and the receipt printer's code pages
// both take their text through here.
//   ComporTexto("CAFE\u0301")       // "CAFÉ"
//   ComporTexto("A\xFF")            // "A\xFF": a byte that is no UTF-8 stays as it came
// The marks that compose with nothing stay on their letter, up to kMarcasPorLetra of them:
// no written word has more, and a longer run (thousands, in a hostile name) only spread over
// the next words and made shaping slow.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

class QString;  // no Qt header here: Qt's keyword macros ("emit") would reach the printouts

namespace zelt {

inline constexpr std::size_t kMarcasPorLetra = 30;

// Whether the UTF-8 text holds only characters below U+0300 (ASCII, the Latin letters with
// their accents: the everyday receipt's text), which are composed already and none a mark: a
// lead byte below 0xCC starts such a character (bytes that are no UTF-8 stay anyway).
inline bool JaComposto(std::string_view utf8) {
  for (const char c : utf8)
    if (static_cast<unsigned char>(c) >= 0xCC) return false;
  return true;
}

// A combining mark (of any of the three kinds): it sits on the letter before it.
bool MarcaCombinante(char32_t c);

// UTF-8 text composed; bytes that form no UTF-8 character are kept, in their place.
std::string ComporTexto(std::string_view utf8);
QString ComporTexto(const QString& texto);

// Composed, and the accents typed as marks that compose with nothing left out (the diacritic
// marks of the Latin, Greek and Cyrillic letters; the marks of other scripts stay): for a
// printer that gives each character a column of its own, whose code pages hold no such mark.
// Sent to it, such a mark took a column of its own, over the blank after its letter.
//   ComporSemMarcasSoltas("QW e\u0301\u0303 QX")   // "QW é QX"
std::string ComporSemMarcasSoltas(std::string_view utf8);

}  // namespace zelt
