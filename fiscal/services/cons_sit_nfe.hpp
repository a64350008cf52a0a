// fiscal/services/cons_sit_nfe.hpp
// The situation of one document at the authority, as messages: TConsSitNFe writes the
// request consSitNFe; TRetConsSitNFe reads the answer retConsSitNFe (and, renamed to it, the
// answer of a synchronous authorization): the answer's own fields, the document's protocol
// (protNFe), an old-style cancellation (retCancNFe) and the processed events that came with it.
//   TConsSitNFe c;  c.tpAmb = taHomologacao;  c.chNFe = chave;  c.Versao = "4.00";
//   c.GerarXML();   // <consSitNFe xmlns="..." versao="4.00"><tpAmb>2</tpAmb>...
//   TRetConsSitNFe r("4.00");
//   r.XmlRetorno = resposta;
//   r.LerXml();                      // true
//   r.cStat;                         // 100, 101, 217 ...
//   r.protNFe.nProt;  r.XMLprotNFe;  // the protocol's values and its element's text
//   r.procEventoNFe[0].RetEventoNFe.retEvento[0].RetInfEvento.nProt;
// Elements are found by local name whatever their prefix; a missing one reads as empty text,
// 0 or an unset date. Never raises: an empty text, one that does not parse or a value that
// does not convert make LerXml false, and what was read before stays.
#pragma once

#include <string>

#include "fiscal/model/pcn_conversao.hpp"
#include "fiscal/services/proc_dfe.hpp"
#include "fiscal/services/ret_env_evento.hpp"
#include "platform/core/datetime.hpp"
#include "platform/core/object_list.hpp"

namespace zelt {

// The request, without blanks between elements; the key is written as given (44 digits).
class TConsSitNFe {
 public:
  TpcnTipoAmbiente tpAmb = TpcnTipoAmbiente::taHomologacao;
  std::string chNFe;
  std::string Versao;

  std::string GerarXML() const;
  // The key's characters + "-ped-sit.xml".
  std::string ObterNomeArquivo() const;
};

// The cancellation group (infCanc) of an answer of the layouts that cancelled by message.
struct TRetCancNFe {
  std::string versao;
  TpcnTipoAmbiente tpAmb = TpcnTipoAmbiente::taProducao;
  std::string verAplic;
  int cStat = 0;
  std::string xMotivo;
  int cUF = 0;
  std::string chNFE;
  TDateTime dhRecbto;
  std::string nProt;

  bool operator==(const TRetCancNFe&) const = default;
};

// The processed events of an answer, one reader each.
struct TRetEventoNFeCollectionItem {
  TRetEventoNFe RetEventoNFe;
};
struct TRetEventoNFeCollection : TZeltObjectList<TRetEventoNFeCollectionItem> {};

class TRetConsSitNFe {
 public:
  // Versao: the version of the protocol holder (protNFe), whose construction values are those
  // of NF-e (nfeProc, NFe, the NF-e namespace).
  explicit TRetConsSitNFe(const std::string& Versao = "4.00");

  std::string XmlRetorno;
  // False for an empty text, one that does not parse or has no root, or a value that does not
  // convert; true otherwise.
  bool LerXml();

  std::string versao;
  TpcnTipoAmbiente tpAmb = TpcnTipoAmbiente::taProducao;
  std::string verAplic;
  int cStat = 0;
  std::string xMotivo;
  int cUF = 0;
  TDateTime dhRecbto;
  std::string chNfe;
  std::string nRec;
  // The protocol element's whole text (standalone: it declares its namespace), read when the
  // answer's cStat is 100, 101, 104, 150, 151 or 155.
  std::string XMLprotNFe;
  TProcDFe protNFe;
  // Read for cStat 101, 151 and 155; its cStat stays 0 otherwise.
  TRetCancNFe retCancNFe;
  // Every procEventoNFe child of the answer, in order; emptied by each reading.
  TRetEventoNFeCollection procEventoNFe;
};

}  // namespace zelt
