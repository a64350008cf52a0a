// tests/fiscal/xml/leitor_teste.hpp
// Helpers of the NF-e reader's tests: read a text into a fresh TNFe, and wrap the children
// of infNFe into a minimal document of a given layout version.
#pragma once

#include <string>
#include <string_view>

#include "fiscal/model/nfe_classes.hpp"
#include "fiscal/xml/nfe_xml_reader.hpp"

namespace zelt::teste {

// Reads xml into nfe (not cleared first) and returns it.
inline TNFe& LerEm(TNFe& nfe, std::string_view xml) {
  TNFeXmlReader leitor(nfe);
  leitor.Arquivo = std::string(xml);
  leitor.LerXml();
  return nfe;
}

inline TNFe Ler(std::string_view xml) {
  TNFe nfe;
  LerEm(nfe, xml);
  return nfe;
}

// <NFe xmlns=...><infNFe Id="NFe..." versao="versao">corpo</infNFe>depois</NFe>
inline std::string Documento(std::string_view corpo, std::string_view versao = "4.00",
                             std::string_view depois = {}) {
  return std::string(R"(<NFe xmlns="http://www.portalfiscal.inf.br/nfe"><infNFe Id="NFe35240512345678000195650010000001231482135794" versao=")") +
         std::string(versao) + "\">" + std::string(corpo) + "</infNFe>" + std::string(depois) + "</NFe>";
}

// A document holding one item whose <det> content is given.
inline std::string DocumentoComItem(std::string_view det, std::string_view versao = "4.00",
                                    std::string_view ide = "<ide><tpNF>1</tpNF></ide>") {
  return Documento(std::string(ide) + "<det nItem=\"1\">" + std::string(det) + "</det>", versao);
}

}  // namespace zelt::teste
