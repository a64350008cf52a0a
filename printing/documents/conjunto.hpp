// printing/documents/conjunto.hpp
// TConjunto<E>: a set of the members of a small enumeration (at most 32 members), one bit per
// member, the way the printouts hold their switch sets (which vehicle details print, which
// parts a net value counts).
//   TConjunto<TValorLiquido> f{TValorLiquido::TVLFrete};
//   f.Contem(TValorLiquido::TVLFrete)    // true
//   f.Incluir(TValorLiquido::TVLOutros);
#pragma once

#include <cstdint>
#include <initializer_list>

namespace zelt {

template <class E>
class TConjunto {
 public:
  constexpr TConjunto() = default;
  constexpr TConjunto(std::initializer_list<E> membros) {
    for (E m : membros) Incluir(m);
  }
  constexpr bool Contem(E m) const { return (FBits & Bit(m)) != 0; }
  constexpr void Incluir(E m) { FBits |= Bit(m); }
  constexpr void Excluir(E m) { FBits &= ~Bit(m); }
  constexpr bool Vazio() const { return FBits == 0; }
  friend constexpr bool operator==(TConjunto, TConjunto) = default;

 private:
  static constexpr std::uint32_t Bit(E m) { return std::uint32_t{1} << static_cast<unsigned>(m); }
  std::uint32_t FBits = 0;
};

}  // namespace zelt
