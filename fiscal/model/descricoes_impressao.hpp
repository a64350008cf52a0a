// fiscal/model/descricoes_impressao.hpp
// Printout texts of the vehicle (veicProd) and weapon (arma) fields of a DANFE item, in the
// form code, hyphen, description in capitals, and the enumerations of the DANFE printing
// options. Pure functions over constant tables; nothing raises.
//   DescricaoCorDENATRAN("01")     // "01-AMARELO"
//   DescricaoCorDENATRAN("17")     // "17NÃO DEFINIDA": unknown codes keep the stored text
//   DescricaoRestricaoVeiculo(5)   // "5NÃO DEFINIDO"
// Enumeration values outside their members give the empty text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "fiscal/model/pcn_conversao_nfe.hpp"

namespace zelt {

// When the DANFE prints an item's discount and surcharge (ImprimeDescAcrescItem).
enum class TpcnImprimeDescAcrescItem : std::uint8_t { idaiSempre, idaiNunca, idaiComValor };
// Which unit, quantity and value the DANFE prints for an item (ImprimeValor).
enum class TImprimirUnidQtdeValor : std::uint8_t {
  iuComercial, iuTributavel, iuComercialETributavel
};
// Where the DANFE shows the payment forms (ExibeCampoDePagamento).
enum class TpcnInformacoesDePagamento : std::uint8_t { eipNunca, eipAdicionais, eipQuadro };
// Base of the approximate-tax percentage (TributosPercentual).
enum class TpcnPercentualTributos : std::uint8_t { ptValorProdutos, ptValorNF, ptPersonalizado };

// tpRest: 0-4, 9; other numbers print as the number followed by "NÃO DEFINIDO".
std::string DescricaoRestricaoVeiculo(std::int32_t tpRest);
// cCorDENATRAN read as an integer: 1-16; otherwise the stored text followed by "NÃO DEFINIDA".
std::string DescricaoCorDENATRAN(std::string_view cCorDENATRAN);
std::string DescricaoCondicaoVeiculo(TpcnCondicaoVeiculo condVeic);
// "R" and "N" exactly (letter case counts); anything else "NÃO DEFINIDA".
std::string DescricaoVIN(std::string_view VIN);
// espVeic: 1-7; other numbers print as the number followed by "NÃO DEFINIDA".
std::string DescricaoEspecieVeiculo(std::int32_t espVeic);
// tpVeic: 1-26; other numbers print as the number followed by "NÃO DEFINIDO".
std::string DescricaoTipoVeiculo(std::int32_t tpVeic);
// tpComb read as an integer: 1-18; otherwise the stored text followed by "NÃO DEFINIDO".
std::string DescricaoTipoCombustivel(std::string_view tpComb);
std::string DescricaoTipoOperacao(TpcnTipoOperacao tpOP);
std::string DescricaoTipoArma(TpcnTipoArma tpArma);

}  // namespace zelt
