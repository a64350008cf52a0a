// fiscal/formats/nfe_ini_formatos.cpp
#include "fiscal/formats/nfe_ini_formatos.hpp"

#include "fiscal/formats/nfe_ini_reader.hpp"
#include "fiscal/formats/nfe_ini_writer.hpp"

namespace zelt {

// Installs the two INI factories in a document list's formats; each call builds a new reader or
// writer around the document given.
void OferecerFormatosIni(TFormatosNFe& formatos) {
  formatos.IniReader = [](TNFe& nfe) { return std::make_unique<TNFeIniReader>(nfe); };
  formatos.IniWriter = [](TNFe& nfe) { return std::make_unique<TNFeIniWriter>(nfe); };
}

}  // namespace zelt
