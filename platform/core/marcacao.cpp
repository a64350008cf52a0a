// platform/core/marcacao.cpp
#include "platform/core/marcacao.hpp"

namespace zelt {

// One pass that remembers which quote mark is open, so a '>' counts only while none is.
std::size_t FimDaTag(std::string_view texto, std::size_t de) {
  char aspas = 0;
  for (std::size_t i = de; i < texto.size(); ++i) {
    const char c = texto[i];
    if (aspas != 0) {
      // Only the same mark closes: the apostrophe in "d'agua" changes nothing.
      if (c == aspas) aspas = 0;
    } else if (c == '"' || c == '\'') {
      aspas = c;
    } else if (c == '>') {
      return i;
    }
  }
  return std::string_view::npos;
}

}  // namespace zelt
