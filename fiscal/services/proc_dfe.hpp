// fiscal/services/proc_dfe.hpp
// TProcDFe: a fiscal document's authorization protocol as values, and the processed document
// (the document followed by its protocol, inside a group element) built from them. The
// construction values name the kind: for NF-e the document tag NFe, the group tag nfeProc, the
// NF-e namespace attribute; the protocol element is then protNFe and its key chNFe.
//   TProcDFe p("4.00", "xmlns=\"http://www.portalfiscal.inf.br/nfe\"", "nfeProc", "NFe");
//   p.PathDFe = "/x/3524...-nfe.xml";
//   p.PathRetConsSitDFe = "/x/3524...-sit.xml";   // or PathRetConsReciDFe, or the fields
//   p.GerarXML();   // "<nfeProc xmlns=\"...\" versao=\"4.00\"><NFe xmlns=...>...</NFe><protNFe ...>"
// The answers' protocols also land here (TRetConsSitNFe::protNFe).
// GerarXML raises EZeltException "Arquivo não encontrado" (a file named that does not exist,
// or neither a key nor a protocol number to write), "Numero da chave da DFe:Nenhum valor
// informado" (a document without its key) and "Nenhum valor informado"; any other failure
// (a receipt answer without this document's protocol, a protocol of another key, a text
// without the document element) gives an empty text. Values written from the fields are
// escaped.
#pragma once

#include <string>

#include "fiscal/model/campo_tipado.hpp"
#include "platform/core/datetime.hpp"

namespace zelt {

class TProcDFe {
 public:
  // AVersao "4.00"; ANameSpace the attribute text of the group's start tag (xmlns="...");
  // AtagGrupo the group element (nfeProc); AtagDFe the document element (NFe).
  TProcDFe(std::string AVersao, std::string ANameSpace, std::string AtagGrupo,
           std::string AtagDFe);

  std::string PathDFe;             // file of the signed document
  std::string PathRetConsReciDFe;  // file of a receipt answer holding protocol elements
  std::string PathRetConsSitDFe;   // file of a situation answer
  std::string Id;
  TZeltTipoAmbiente tpAmb = TZeltTipoAmbiente::taProducao;
  std::string verAplic;
  std::string chDFe;
  TDateTime dhRecbto;
  std::string nProt;
  std::string digVal;
  int cStat = 0;
  std::string xMotivo;
  int cMsg = 0;
  std::string xMsg;
  std::string XML_DFe;   // the signed document's text
  std::string XML_prot;  // the protocol element's text

  // The processed document. When XML_DFe and XML_prot are both empty they are first taken
  // from PathDFe and from PathRetConsReciDFe, else PathRetConsSitDFe, else the fields (and
  // keep what was built). Empty when either text is missing, or the protocol's key is not the
  // document's.
  std::string GerarXML();

  // Copies the paths and values (not the construction values).
  void Assign(const TProcDFe& Source);

  const std::string& Versao() const { return FpVersao; }

 private:
  std::string ProtocoloDoRecibo();
  std::string ProtocoloDaSituacao();
  std::string ProtocoloDosCampos() const;

  std::string FpVersao;
  std::string FpNameSpace;
  std::string FptagGrupo;
  std::string FptagDFe;
};

}  // namespace zelt
