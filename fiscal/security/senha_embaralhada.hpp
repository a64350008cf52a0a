// fiscal/security/senha_embaralhada.hpp
// TSenhaEmbaralhada: a password kept scrambled in memory, so it never sits in plain in a
// settings object or the facade (a memory dump or a debugger view shows noise). Its plain
// value comes out as a TSegredo, wiped when the caller is done with it.
//   TSenhaEmbaralhada s;
//   s.Definir("1234");      // true: a new value, scrambled with a key from the time of day
//   s.Definir("1234");      // false: the same password, key and bytes kept
//   s.Valor().Texto();      // "1234"
// The key is the time of day when the value was set, as nine digits (hhnnsszzz). Never fails.
#pragma once

#include <string>
#include <string_view>

#include "platform/core/segredo.hpp"

namespace zelt {

class TRelogio;

class TSenhaEmbaralhada {
 public:
  // Returns false, changing nothing, when v is the password already held.
  bool Definir(std::string_view v);
  bool Definir(std::string_view v, const TRelogio& relogio);
  TSegredo Valor() const;
  bool Vazia() const { return FDados.empty(); }

 private:
  std::string FDados;  // the scrambled bytes
  std::string FChave;  // empty until a password is set
};

}  // namespace zelt
