// fiscal/formats/nfe_ini_reader_itens.hpp
// The items of the document INI (product, details, classic and tax-reform taxes), read by
// TNFeIniReader (internal to fiscal/formats).
#pragma once

#include "fiscal/formats/nfe_ini_entrada.hpp"
#include "fiscal/model/nfe_classes.hpp"

namespace zelt {

// Appends to nfe.Det one item per Produto (or det) section from 001 up to the first whose
// product code reads "FIM".
void LerItensIni(const TEntradaIni& e, TNFe& nfe);

}  // namespace zelt
