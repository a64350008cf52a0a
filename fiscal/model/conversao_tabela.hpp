// fiscal/model/conversao_tabela.hpp
// The two conversion styles every enumeration of the standard goes through, written once.
//
// Table pairs: each row pairs a text code with a member; row order matters twice.
//   - member to text: the text of the LAST row holding the member; empty when none does;
//   - text to member: the member of the LAST row whose text equals the input ignoring letter
//     case (the empty text is an ordinary text); when none matches, ok is false and the
//     result is the member of the FIRST row (not the first declared member).
// Array-coded pairs: one entry per member in declaration order; text to member compares
// exactly and raises EZeltException("Valor string inválido para <Tipo>: <texto>").
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "platform/core/exceptions.hpp"
#include "platform/core/text.hpp"

namespace zelt {

template <class E>
struct TLinhaCodigo {
  E membro;
  std::string_view codigo;
};

template <class E>
std::string TextoDoEnumerado(E membro, std::span<const TLinhaCodigo<E>> tabela) {
  std::string_view resultado;
  for (const auto& linha : tabela)
    if (linha.membro == membro) resultado = linha.codigo;
  return std::string(resultado);
}

template <class E>
E EnumeradoDoTexto(bool& ok, std::string_view texto, std::span<const TLinhaCodigo<E>> tabela) {
  ok = false;
  // Most rows differ in length, and codes are ASCII: those rows are compared here, folding
  // ASCII letters as IgualSemCaixa does, which takes any row that is not.
  const auto dobra = [](unsigned char c) { return c >= 'a' && c <= 'z' ? c - 0x20 : c; };
  const auto igual = [&](std::string_view codigo) {
    for (std::size_t i = 0; i < codigo.size(); ++i) {
      const auto x = static_cast<unsigned char>(codigo[i]);
      const auto y = static_cast<unsigned char>(texto[i]);
      if ((x | y) >= 0x80) return IgualSemCaixa(codigo, texto);
      if (x != y && dobra(x) != dobra(y)) return false;
    }
    return true;
  };
  // The last row that matches wins: looked for from the end.
  for (auto linha = tabela.rbegin(); linha != tabela.rend(); ++linha) {
    if (linha->codigo.size() == texto.size() && igual(linha->codigo)) {
      ok = true;
      return linha->membro;
    }
  }
  return tabela.front().membro;
}

// The same over a fixed table, so callers need not spell the member type.
template <class E, std::size_t N>
std::string TextoDoEnumerado(E membro, const std::array<TLinhaCodigo<E>, N>& tabela) {
  return TextoDoEnumerado<E>(membro, std::span<const TLinhaCodigo<E>>(tabela));
}

template <class E, std::size_t N>
E EnumeradoDoTexto(bool& ok, std::string_view texto, const std::array<TLinhaCodigo<E>, N>& tabela) {
  static_assert(N > 0, "a conversion table needs a first row for its fallback");
  return EnumeradoDoTexto<E>(ok, texto, std::span<const TLinhaCodigo<E>>(tabela));
}

// Array-coded: textos[i] is the code of the member whose underlying value is i.
template <class E, std::size_t N>
std::string TextoDoArray(E membro, const std::array<std::string_view, N>& textos) {
  const auto i = static_cast<std::size_t>(membro);
  return i < N ? std::string(textos[i]) : std::string();
}

template <class E, std::size_t N>
E ArrayDoTexto(std::string_view texto, const std::array<std::string_view, N>& textos,
               std::string_view nomeTipo) {
  for (std::size_t i = 0; i < N; ++i)
    if (textos[i] == texto) return static_cast<E>(i);
  throw EZeltException("Valor string inválido para " + std::string(nomeTipo) + ": " +
                       std::string(texto));
}

}  // namespace zelt
