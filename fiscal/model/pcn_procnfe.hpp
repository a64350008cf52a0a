// fiscal/model/pcn_procnfe.hpp
// TProcNFe: the processing record of a document, i.e. the values of the authorizer's
// protocol, the files it can be taken from and, once known, the signed document's XML and
// the protocol's XML. The issuing engine fills it after authorization; the XML writer reads
// it (a set nProt makes the root nfeProc) and the XML reader fills it from a processed
// document. Each TNFe owns one by value. The processed document nfeProc is built from it by
// the serializers (fiscal/xml/pcn_procnfe_xml.hpp). Plain values: nothing here raises.
#pragma once

#include <string>

#include "fiscal/model/pcn_conversao.hpp"
#include "platform/core/datetime.hpp"

namespace zelt {

struct TProcNFe {
  std::string PathNFe;             // file of the signed document
  std::string PathRetConsReciNFe;  // file of a receipt-query answer holding protNFe groups
  std::string PathRetConsSitNFe;   // file of a situation-query answer
  TpcnTipoAmbiente tpAmb = TpcnTipoAmbiente::taProducao;
  std::string verAplic;
  std::string chNFe;
  TDateTime dhRecbto;
  std::string nProt;
  std::string digVal;
  int cStat = 0;
  std::string xMotivo;
  std::string Versao;  // layout version of protNFe and nfeProc, as text ("4.00")
  int cMsg = 0;
  std::string xMsg;
  std::string XML_NFe;   // the signed document's XML
  std::string XML_prot;  // the protocol's XML

  // Copies every value above; the two objects stay independent.
  void Assign(const TProcNFe& src) { *this = src; }
  bool operator==(const TProcNFe&) const;
};

}  // namespace zelt
