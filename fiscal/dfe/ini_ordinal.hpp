// fiscal/dfe/ini_ordinal.hpp
// How the configuration stores its values in settings files: enumerations as their ordinals,
// texts on one line each. Internal to the configuration sources.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/exceptions.hpp"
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

// A text setting is one line of the settings file: a line break would end the value there and
// make what follows a key of its own (a folder holding "\nVerificarCertServidor=0" would turn
// the server check off at the next start). The setters refuse such a value as they refuse the
// other invalid values: the setting keeps what it held.
inline bool TextoDeUmaLinha(std::string_view v) {
  return v.find_first_of("\r\n") == std::string_view::npos;
}

// Writes a text setting. A line break can only come from a field set around its setter: the
// file is not written with it (EZeltDFeException naming the key).
inline void GravarTexto(TZeltIniFile& ini, std::string_view secao, std::string_view chave,
                        std::string_view valor) {
  if (!TextoDeUmaLinha(valor))
    throw EZeltDFeException("O valor de [" + std::string(secao) + "] " + std::string(chave) +
                            " tem quebra de linha e não pode ser gravado");
  ini.WriteString(secao, chave, valor);
}

}  // namespace zelt
