// apps/email/ufuncoes.cpp
#include "apps/email/ufuncoes.hpp"

#include <algorithm>

namespace zelt::email {

bool TextoEmBranco(std::string_view texto) {
  return std::all_of(texto.begin(), texto.end(), [](char c) { return c == ' '; });
}

}  // namespace zelt::email
