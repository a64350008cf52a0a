// apps/email/ufuncoes.hpp
// TextoEmBranco: the test by which the e-mail sender refuses to send with a vital field empty.
//   TextoEmBranco("")      // true
//   TextoEmBranco("   ")   // true: blanks only
//   TextoEmBranco(" a ")   // false
// Only the blank (character 32) counts as blank: a tab or a line break is text. Never fails.
#pragma once

#include <string_view>

namespace zelt::email {

bool TextoEmBranco(std::string_view texto);

}  // namespace zelt::email
