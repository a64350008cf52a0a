// fiscal/model/validador_texto.hpp
// Character-level helpers shared by the document-number validator, its masks and the
// state-registration rules. Internal to fiscal/model: callers outside use zelt_validador.hpp.
// Text is UTF-8; a character is one code point. Malformed bytes never fail: a stray byte is
// taken as one character of its own, so every input yields a result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zelt::validador {

// Byte length of the UTF-8 sequence that starts at s[i] (1 for a stray or truncated byte).
inline std::size_t TamanhoSequencia(std::string_view s, std::size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  std::size_t n = 1;
  if (c >= 0xF0 && c <= 0xF4) n = 4;
  else if (c >= 0xE0) n = (c <= 0xEF) ? 3 : 1;
  else if (c >= 0xC2) n = 2;
  if (i + n > s.size()) return 1;
  for (std::size_t k = 1; k < n; ++k)
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 1;
  return n;
}

// The characters of s, each as its own slice of s.
inline std::vector<std::string_view> Caracteres(std::string_view s) {
  std::vector<std::string_view> r;
  r.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t n = TamanhoSequencia(s, i);
    r.push_back(s.substr(i, n));
    i += n;
  }
  return r;
}

// The code point of one character slice (a stray byte stands for itself).
inline std::int32_t CodigoDoCaractere(std::string_view c) {
  const auto b0 = static_cast<unsigned char>(c[0]);
  if (c.size() == 1) return b0;
  std::int32_t cp = (c.size() == 2) ? (b0 & 0x1F) : (c.size() == 3) ? (b0 & 0x0F) : (b0 & 0x07);
  for (std::size_t k = 1; k < c.size(); ++k)
    cp = (cp << 6) | (static_cast<unsigned char>(c[k]) & 0x3F);
  return cp;
}

inline bool EhDigito(char c) { return c >= '0' && c <= '9'; }
inline bool EhLetraAscii(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Not empty and only "0" to "9".
inline bool TodosDigitos(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!EhDigito(c)) return false;
  return true;
}

// Only ASCII letters and digits (the empty text passes: callers test the length first).
inline bool LetrasEDigitos(std::string_view s) {
  for (char c : s)
    if (!EhDigito(c) && !EhLetraAscii(c)) return false;
  return true;
}

// The 27 state abbreviations and "EX" (abroad), exact and case-sensitive.
inline bool UFNaLista(std::string_view uf) {
  static constexpr std::string_view kUFs[] = {
      "AC", "AL", "AP", "AM", "BA", "CE", "DF", "ES", "GO", "MA", "MT", "MS", "MG", "PA",
      "PB", "PR", "PE", "PI", "RJ", "RN", "RS", "RO", "RR", "SC", "SP", "SE", "TO", "EX"};
  for (auto u : kUFs)
    if (u == uf) return true;
  return false;
}

}  // namespace zelt::validador
