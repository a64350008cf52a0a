// printing/documents/texto_colunas.hpp
// Text laid into a fixed count of columns, as receipt lines need it. Widths count characters
// (UTF-8 code points), so "Descrição" is 9 wide. Pure functions; nothing raises.
//   QuebrarTexto("Rua das Flores 123", 10)      // "Rua das\r\nFlores 123"
//   EspalharColunas("Troco R$|10,00", 20)        // "Troco R$       10,00"
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zelt {

// Word wrap to lines of at most n printed columns: a line ends at the last blank that fits
// (the blanks there are dropped), a word longer than n is cut at n, line breaks already in the
// text (CR LF, LF or CR) stay, blanks at the start of a continuation line are dropped, and
// the lines are joined with CR LF. n of 0 or less leaves the text unchanged.
// Printer tags ("<" up to the next ">") take no column and are never split: a cut keeps the
// tags that follow it on its line, so "</n>" closes where the text ends. Document text that
// holds a "<" of its own must be marked before (the DANFE does), or its "<...>" counts as a tag.
//   QuebrarTexto("<n>ABCDE</n> FG", 5)   // "<n>ABCDE</n>\r\nFG"
std::string QuebrarTexto(std::string_view texto, int n);

// One line of columns separated by "|", exactly n wide: the text is cut to its first n
// characters; without "|" it is padded on the right with blanks to n; otherwise it is trimmed
// and each "|" becomes (n + k - length) div k blanks, k being the count of "|", the last
// ((n + k - length) mod k) gaps getting one blank more.
//   EspalharColunas("a|b|c", 6)   // "a b  c": 3 blanks to share, the extra one in the last gap
std::string EspalharColunas(std::string_view texto, int n);

// The lines of a text: its pieces between CR LF pairs; a text ending in CR LF has no empty
// last line, and the empty text has none.
std::vector<std::string> LinhasDoTexto(std::string_view texto);

}  // namespace zelt
