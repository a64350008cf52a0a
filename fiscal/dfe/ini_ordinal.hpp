// fiscal/dfe/ini_ordinal.hpp
// Enumeration values in settings files, stored as their ordinals. Internal to the
// configuration sources.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/core/ini_file.hpp"

namespace zelt {

// A number outside the members keeps the current value: an edited or foreign file must not
// produce a value the enumeration lacks.
template <class E>
E LerOrdinal(const TZeltIniFile& ini, std::string_view secao, std::string_view chave, E atual,
             E ultimo) {
  const std::int64_t n = ini.ReadInteger(secao, chave, static_cast<std::int64_t>(atual));
  if (n < 0 || n > static_cast<std::int64_t>(ultimo)) return atual;
  return static_cast<E>(n);
}

template <class E>
void GravarOrdinal(TZeltIniFile& ini, std::string_view secao, std::string_view chave, E v) {
  ini.WriteInteger(secao, chave, static_cast<std::int64_t>(v));
}

}  // namespace zelt
