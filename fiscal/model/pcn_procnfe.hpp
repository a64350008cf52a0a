// fiscal/model/pcn_procnfe.hpp
// TProcNFe: the processing record of a document, i.e. the values of the authorizer's
// protocol, the files it can be taken from and, once known, the signed document's XML and
// the protocol's XML. The issuing engine fills it after authorization; the XML writer reads
// it (a set nProt makes the root nfeProc) and the XML reader fills it from a processed
// document. Each TNFe owns one by value. Plain values: nothing here raises.
#pragma once

#include <string>

#include "fiscal/model/pcn_conversao.hpp"
#include "fiscal/model/pcn_gerador.hpp"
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
  bool operator==(const TProcNFe&) const = default;

  // Building nfeProc as text (GerarXML) joins this class with the generator of the service
  // messages, which each object owns (exposed read-only as Gerador) and never copies: when
  // it arrives, keep Assign and operator== working on the values above only.
  // Builds nfeProc into Gerador().ArquivoFormatoXML from XML_NFe and XML_prot, or, when both
  // are empty, from PathNFe and a receipt answer, a situation answer or the protocol values;
  // true when no alert arose. pcn_procnfe_xml.cpp.
  bool GerarXML();
  const TGerador& Gerador() const { return *FGerador; }

  TGeradorProprio FGerador;  // never copied, never compared
};

}  // namespace zelt
