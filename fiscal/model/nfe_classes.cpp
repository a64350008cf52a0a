// fiscal/model/nfe_classes.cpp
// The computed properties of the document model. Pure functions of the fields; no state.
#include "fiscal/model/nfe_classes.hpp"

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/core/numbers.hpp"

namespace zelt {

namespace {

// Printed descriptions of the vehicle fuel codes 1 to 18 (index = code - 1).
constexpr std::array<std::string_view, 18> kDescricaoCombustivel = {
    "01 - ALCOOL",
    "02 - GASOLINA",
    "03 - DIESEL",
    "04 - GASOGENIO",
    "05 - GAS METANO",
    "06 - ELETRICO/FONTE INTERNA",
    "07 - ELETRICO/FONTE EXTERNA",
    "08 - GASOL/GAS NATURAL COMBUSTIVEL",
    "09 - ALCOOL/GAS NATURAL COMBUSTIVEL",
    "10 - DIESEL/GAS NATURAL COMBUSTIVEL",
    "11 - VIDE/CAMPO/OBSERVACAO",
    "12 - ALCOOL/GAS NATURAL VEICULAR",
    "13 - GASOLINA/GAS NATURAL VEICULAR",
    "14 - DIESEL/GAS NATURAL VEICULAR",
    "15 - GAS NATURAL VEICULAR",
    "16 - ALCOOL/GASOLINA",
    "17 - GASOLINA/ALCOOL/GAS NATURAL",
    "18 - GASOLINA/ELETRICO",
};

}  // namespace

std::string TveicProd::CombDescricao() const {
  // A code that is no number reads as 0, which has no description: the text stays as typed.
  const std::int64_t codigo = LerInteiroDef(tpComb, 0);
  if (codigo >= 1 && codigo <= static_cast<std::int64_t>(kDescricaoCombustivel.size()))
    return std::string(kDescricaoCombustivel[static_cast<std::size_t>(codigo - 1)]);
  return tpComb;
}

}  // namespace zelt
