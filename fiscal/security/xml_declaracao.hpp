// fiscal/security/xml_declaracao.hpp
// The XML declaration rules the saving and signing code shares. Internal to fiscal/security.
//   DeclaraUTF8("<?xml version=\"1.0\" encoding=\"UTF-8\"?><a/>")   // true
//   Declaracao("<?xml version=\"1.0\"?><a/>")                       // "<?xml version=\"1.0\"?>"
#pragma once

#include <string>
#include <string_view>

namespace zelt {

inline constexpr std::string_view kDeclaracaoUTF8 = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

// "encoding" and, after it, "utf-8" within the first 50 characters, letter case ignored.
bool DeclaraUTF8(std::string_view xml);
// The first "<?" through the following "?>", when the text starts with it (blanks before it
// allowed); empty otherwise.
std::string Declaracao(std::string_view xml);
// The text without that declaration.
std::string SemDeclaracao(std::string_view xml);

}  // namespace zelt
