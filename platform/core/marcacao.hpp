// platform/core/marcacao.hpp
// Scanning markup in plain text, where no parser is wanted (a service's answer cut out of its
// envelope, a server's page carried in an error message).
//   FimDaTag("<a x='>'>texto", 1)   // 8: the '>' that closes <a ...>, the quoted one skipped
#pragma once

#include <cstddef>
#include <string_view>

namespace zelt {

// The '>' that closes a tag, scanning from de, quoted attribute values skipped; npos when the
// text ends first (a tag cut short).
std::size_t FimDaTag(std::string_view texto, std::size_t de);

}  // namespace zelt
