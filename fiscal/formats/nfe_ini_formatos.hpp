// fiscal/formats/nfe_ini_formatos.hpp
// Hands the document INI reader and writer to a document list, which then reads documents
// from INI text (LoadFromIni) and gives a document's INI text (GerarNFeIni):
//   OferecerFormatosIni(nfe.NotasFiscais().Formatos());
#pragma once

#include "fiscal/services/nfe_formatos.hpp"

namespace zelt {

void OferecerFormatosIni(TFormatosNFe& formatos);

}  // namespace zelt
