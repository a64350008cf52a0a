// fiscal/formats/nfe_txt_layout.hpp
// The layout tables of the NF-e TXT format: for each format version ("1.10", "2.00", "3.10",
// "4.00"), one line per record kind naming the tags of the record's values in order. A file
// line "I80|L-01|5|2024-01-02" means nLote = "L-01", qLote = "5", dFab = "2024-01-02" because
// the 4.00 layout holds the line "<I80>     I80|NLOTE¨|QLOTE¨|DFAB¨|DVAL¨|CAGREG¨".
//   MontarLayoutTXT("4.00")   // 130 lines, upper-cased, each ending in LF then CR
//   MontarLayoutTXT("4.0")    // "": only the four version texts, exactly, have a layout
// A line: "<" reference ">", blanks, the record id, then "|" tag "¨" per field (U+00A8); the
// reference is informative only. The first two lines describe the file's header lines.
// Pure functions: nothing is kept between calls, nothing raises.
#pragma once

#include <string>
#include <string_view>

namespace zelt {

// The layout text of the version, or "" for any other text.
std::string MontarLayoutTXT(std::string_view versao);

// Appends one layout line to the text under construction, upper-cased, then LF and CR.
void IncluirLinhaLayout(std::string& layout, std::string_view linha);

}  // namespace zelt
