// tests/support/chave_de_referencia.hpp
// The access key's check digit as the layout defines it, computed here apart from the code
// under test, so that a test can hold the key builder and the key checks against it; and a
// valid alphanumeric CNPJ to build keys with.
//   ChaveComDigito("35240512ABC34501DE3565001000000123112345678")   // the same text + "9"
#pragma once

#include <string>

namespace zelt::teste {

// A CNPJ with letters and right check digits (each character weighs its code minus 48).
inline constexpr const char* kCNPJAlfanumerico = "12ABC34501DE35";

// The 43 characters followed by their modulo-11 digit: every character counts as its code minus
// 48 (a digit as itself, a capital letter 17 to 42), weights 2 to 9 from the right, cycling;
// the digit is 11 - r, or 0 when r is 0 or 1.
inline std::string ChaveComDigito(const std::string& chave43) {
  int soma = 0, peso = 2;
  for (auto it = chave43.rbegin(); it != chave43.rend(); ++it) {
    soma += (static_cast<unsigned char>(*it) - 48) * peso;
    peso = peso == 9 ? 2 : peso + 1;
  }
  const int r = soma % 11;
  return chave43 + static_cast<char>('0' + (r < 2 ? 0 : 11 - r));
}

}  // namespace zelt::teste
