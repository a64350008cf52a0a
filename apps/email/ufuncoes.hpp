// apps/email/ufuncoes.hpp
// Small rules of the e-mail sender, without its window.
// TextoEmBranco: the test by which the e-mail sender refuses to send with a vital field empty.
//   TextoEmBranco("")      // true
//   TextoEmBranco("   ")   // true: blanks only
//   TextoEmBranco(" a ")   // false
// Only the blank (character 32) counts as blank: a tab or a line break is text.
// MotivoParaNaoAnexar: why a file chosen in "Anexar" cannot join the attachment list.
//   MotivoParaNaoAnexar("/tmp/sumiu.log", {})               // "o arquivo não existe"
//   MotivoParaNaoAnexar("/tmp/a.txt", {"/tmp/a.txt"})        // "já está na lista de anexos"
//   MotivoParaNaoAnexar("/tmp/a.txt", {})                    // "": it can
// Neither fails.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zelt::email {

bool TextoEmBranco(std::string_view texto);

// "" when the file can be attached: a regular file (a link to one counts) that this process
// may read, not already in the list (the same file under another name counts as the same).
// Otherwise the reason, in words for the user.
std::string MotivoParaNaoAnexar(const std::string& arquivo, const std::vector<std::string>& lista);

}  // namespace zelt::email
