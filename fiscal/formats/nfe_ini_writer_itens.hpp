// fiscal/formats/nfe_ini_writer_itens.hpp
// The sections of one item of the document INI (internal to fiscal/formats).
#pragma once

#include "fiscal/formats/nfe_ini_saida.hpp"
#include "fiscal/model/nfe_classes.hpp"

namespace zelt {

// Every section of item i (1-based) of nfe, Produto to DFeReferenciado.
void GravarItemIni(TSaidaIni& o, const TNFe& nfe, int i, const TDetCollectionItem& det);

}  // namespace zelt
