// fiscal/services/ret_env_evento.hpp
// TRetEventoNFe: the reader of every XML text that carries NF-e events: the authority's
// answer to a lote (retEnvEvento), a processed event (procEventoNFe: the signed event and its
// answer), a bare signed evento, a lote request (envEvento) and the NFeDFe wrapper in which a
// consultation keeps a document with its processed events.
//   TRetEventoNFe r;
//   r.XmlRetorno = resposta;   // <retEnvEvento ...><cStat>128</cStat>...<retEvento>...
//   r.LerXml();                // true
//   r.cStat                    // 128
//   r.retEvento[0].RetInfEvento.cStat   // 135: each answered event, in document order
// Elements are found by local name in any namespace. Reading adds to what the object holds
// (answer items, detail lists): use a fresh reader for each text.
// Never raises: an empty text, a text that does not parse, a missing evento where one is
// expected or a value that does not convert (a number, a date, an indPag outside its table)
// make LerXml false, and what was read before the failure stays.
#pragma once

#include <cstdint>
#include <string>

#include "fiscal/model/pcn_signature.hpp"
#include "fiscal/services/evento_nfe.hpp"
#include "platform/xml/xml_limites.hpp"

namespace zelt {

struct TRetInfEventoCollectionItem {
  TRetInfEvento RetInfEvento;
};
struct TRetInfEventoCollection : TZeltObjectList<TRetInfEventoCollectionItem> {};

class TRetEventoNFe {
 public:
  std::string XmlRetorno;  // the text to read
  // The bounds the text is held to before it is parsed.
  TZeltXmlLimites Limites;

  std::int64_t idLote = 0;
  std::string versao;  // of the root, or of the processed event inside an NFeDFe text
  TpcnTipoAmbiente tpAmb = TpcnTipoAmbiente::taProducao;
  std::string verAplic;
  int cOrgao = 0;
  int cStat = 0;  // of the lote
  std::string xMotivo;
  TInfEvento InfEvento;   // the event of an evento element
  TSignature signature;   // a Signature that is a child of the root (a bare evento's own)
  TRetInfEventoCollection retEvento;  // one item per answered event
  std::string XML;        // not filled by the reader

  // Reads XmlRetorno. False for an empty text and for any failure while reading; true
  // otherwise, also when the root is of a kind this reader does not know (nothing read).
  bool LerXml();
};

}  // namespace zelt
