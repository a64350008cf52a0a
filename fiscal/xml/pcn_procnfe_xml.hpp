// fiscal/xml/pcn_procnfe_xml.hpp
// The processed document nfeProc as text: the signed NF-e followed by its authorization
// protocol, built from a TProcNFe (the model's processing record).
//   TProcNFe p;  p.XML_NFe = nfeAssinada;  p.XML_prot = protNFe;  p.Versao = "4.00";
//   TGerador g;
//   GerarXML(p, g);        // true; g.ArquivoFormatoXML = "<?xml ...?><nfeProc ...>...</nfeProc>"
// The document comes from XML_NFe or PathNFe; the protocol from XML_prot, from a saved receipt
// answer (the protNFe whose key is the document's), from a saved situation answer, or from the
// protocol values; XML_NFe and XML_prot keep what was built, so a second run loads nothing.
// Every failure is an alert line of g and a false result, and then g's text is left as it
// was; a protocol whose key is not the document's is never joined to it. Only a file that
// exists but cannot be read raises.
#pragma once

#include "fiscal/model/pcn_procnfe.hpp"
#include "fiscal/xml/pcn_gerador.hpp"

namespace zelt {

// Clears g's alert list, builds nfeProc into g.ArquivoFormatoXML; true when no alert arose.
bool GerarXML(TProcNFe& proc, TGerador& g);

}  // namespace zelt
