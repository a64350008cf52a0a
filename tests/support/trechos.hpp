// tests/support/trechos.hpp
// How often a bit of text stands in what the code produced: the signatures of a document, a
// message that a receipt prints twice.
//   Ocorrencias("<a/><a/>", "<a/>")   // 2
#pragma once

#include <cstddef>
#include <string_view>

namespace zelt::teste {

// How many times trecho stands in texto, overlapping ones counted too.
inline std::size_t Ocorrencias(std::string_view texto, std::string_view trecho) {
  std::size_t n = 0;
  for (std::size_t p = texto.find(trecho); p != std::string_view::npos;
       p = texto.find(trecho, p + 1))
    ++n;
  return n;
}

}  // namespace zelt::teste
