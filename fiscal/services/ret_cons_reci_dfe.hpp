// fiscal/services/ret_cons_reci_dfe.hpp
// The receipt query of a lote sent for later processing, as messages: TConsReciDFe writes the
// request consReci<group> with the older generator; TRetConsReciDFe reads the answer
// retConsReci<group> with the older text reader, including one protocol per document once the
// lote was processed (cStat 104). The group suffix completes the element names ("NFe" here).
//   TConsReciDFe c("4.00", "xmlns=\"http://www.portalfiscal.inf.br/nfe\"", "NFe");
//   c.tpAmb = TpcnTipoAmbiente::taHomologacao;  c.nRec = "351000000012345";
//   c.GerarXML();   // true; c.Gerador().ArquivoFormatoXML: <consReciNFe ...><tpAmb>2</tpAmb>...
//   TRetConsReciDFe r("NFe");
//   r.Leitor.SetArquivo(resposta);
//   r.LerXML();     // true; r.cStat 104, r.ProtDFe[0].chDFe, r.ProtDFe[0].XMLprotDFe ...
// Nothing here raises: a breach of the request's rules is an alert of its generator (the text
// is still built); an answer without its group, or with a value that does not convert, reads
// as false.
#pragma once

#include <string>

#include "fiscal/model/pcn_conversao.hpp"
#include "fiscal/xml/pcn_gerador.hpp"
#include "fiscal/xml/pcn_leitor.hpp"
#include "platform/core/datetime.hpp"
#include "platform/core/object_list.hpp"

namespace zelt {

class TConsReciDFe {
 public:
  // AVersao "4.00"; ANameSpace the attribute text of the root (xmlns="..."); AtagGrupoMsg the
  // suffix of the root's name ("NFe": consReciNFe).
  TConsReciDFe(std::string AVersao, std::string ANameSpace, std::string AtagGrupoMsg);

  TpcnTipoAmbiente tpAmb = TpcnTipoAmbiente::taHomologacao;
  std::string nRec;

  TGerador& Gerador() { return FGerador; }
  // Writes the request into Gerador().ArquivoFormatoXML (replacing what was there); true
  // when no alert was collected. A receipt number that is not 15 digits is written as it is,
  // escaped, with its alert.
  bool GerarXML();
  // The receipt number's digits + "-ped-rec.xml".
  std::string ObterNomeArquivo() const;

 private:
  TGerador FGerador;
  std::string FVersao, FNameSpace, FtagGrupoMsg;
};

// One protocol of a processed lote: the authority's verdict on one document.
struct TProtDFeCollectionItem {
  std::string Id;
  TpcnTipoAmbiente tpAmb = TpcnTipoAmbiente::taProducao;
  std::string verAplic;
  std::string chDFe;
  TDateTime dhRecbto;
  std::string nProt;
  std::string digVal;
  int cStat = 0;
  std::string xMotivo;
  std::string XMLprotDFe;  // the protocol group's text as the answer wrote it
  int cMSg = 0;
  std::string xMsg;
};

struct TProtDFeCollection : TZeltObjectList<TProtDFeCollectionItem> {};

class TRetConsReciDFe {
 public:
  explicit TRetConsReciDFe(std::string AtagGrupoMsg) : FtagGrupoMsg(std::move(AtagGrupoMsg)) {}

  TLeitor Leitor;  // the caller puts the answer in Leitor's text before LerXML

  // Reads the group retConsReci<suffix> of the reader's text: its fields and, only for cStat
  // 104, every prot<suffix> group in order. False when the group is absent (nothing read) or
  // a value does not convert (what came before it stays).
  bool LerXML();

  std::string versao;
  TpcnTipoAmbiente tpAmb = TpcnTipoAmbiente::taProducao;
  std::string verAplic;
  std::string nRec;
  int cStat = 0;
  std::string xMotivo;
  int cUF = 0;
  int cMsg = 0;
  std::string xMsg;
  TProtDFeCollection ProtDFe;

 private:
  std::string FtagGrupoMsg;
};

}  // namespace zelt
