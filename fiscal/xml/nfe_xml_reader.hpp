// fiscal/xml/nfe_xml_reader.hpp
// TNFeXmlReader: reads the XML of one NF-e or NFC-e (root NFe, signed or not) or of a
// processed document (root nfeProc: the document and its protocol protNFe), layouts 2.00 to
// 4.00 with the tax-reform groups, back into a TNFe. The inverse of TNFeXmlWriter.
//
// Ownership: the reader borrows its TNFe (the document of the engine owns both) and owns the
// XML tree of the last text read. It never clears the model: every value read overwrites its
// field, values not read keep what the model held, repeated groups are appended (a few lists
// are emptied first: DI, adi, detExport, rastro, med, arma of an item; Reboque, Vol, Lacres,
// Dup, pag from 3.00, obsCont, obsFisco, procRef, fordia and deduc). Read into a fresh TNFe.
//
// A processed document is read with the state of its last protocol, and only when every
// protocol is this document's: each protNFe must name the document's key (chNFe = the infNFe Id
// without "NFe") and its signature's digest (digVal = DigestValue). When one does not, no
// protocol is read (the document reads as not authorized) and DivergenciasDosProtocolos says
// why; the rest of the document is read as usual.
//
// Tolerance: no occurrence, length, pattern or order is checked; only the form of numbers, dates
// and the version is (see Failures). An absent element reads as empty text, 0 or a date that is
// not set; an absent group leaves its model group untouched (except dest: without it
// Dest.indIEDest becomes inNaoContribuinte); a code that a table does not hold gives the
// table's fallback member. Two absences keep their meaning: an NFC-e's dest
// without indIEDest reads inNaoContribuinte (the only value an NFC-e carries), and a vol
// without qVol leaves its quantity empty (not 0). Lookups take direct children by local name, so
// prefixed and unprefixed documents read alike.
//
// Failures (all propagate out of LerXml; the model keeps what was read before them):
//   no target document      EZeltException "Destino não informado, informe a classe [TNFe] de destino."
//   empty Arquivo           EZeltException "Arquivo xml da Nfe não carregado."
//   text that does not parse, or carries a DOCTYPE     EZeltXmlException (the parser's message)
//   text beyond the parse limits (Limites: size, attributes per element), a NUL character
//                           EZeltXmlException (the broken limit)
//   no infNFe               EZeltException "Arquivo xml incorreto."
//   infNFe without Id       EZeltException "Não encontrei o atributo: Id"
//   infNFe without versao   EZeltException "Não encontrei o atributo: versao"
//   versao that is no number or no layout this reader knows (2.00, 3.00, 3.10, 4.00), forDia
//   without an integer dia, a number that is not in the layout's form (an optional sign,
//   digits, one "." or ","), a date or hour that does not read
//                           EConvertError naming the field by its path: "'1e3' não é um valor
//                           numérico válido em /NFe/infNFe/det/prod/vProd"
//   a code unknown to a strict conversion (indPag, tpNFDebito, tpNFCredito, tpEnteGov,
//   tpOperGov, tpGuia, CSTIS, CST/CSTReg of IBS/CBS, cCredPres, tpCredPresIBSZFM)
//                           EZeltException "Valor string inválido para <Tipo>: <texto>"
//
//   TNFe nfe;
//   TNFeXmlReader leitor(nfe);
//   leitor.Arquivo = xml;        // or leitor.CarregarArquivo(caminho)
//   leitor.LerXml();             // nfe.Ide.nNF, nfe.Det[0].Prod.vProd, nfe.procNFe.nProt ...
//
// Where each group reader lives:
//   nfe_xml_reader.cpp            frame: LerXml, LerInfNFe, LerProtNFe, LerInfNFeSupl
//   nfe_xml_reader_cabecalho.cpp  LerIde, LerNFref, LerGCompraGov, LerGPagAntecipado, LerEmit,
//                                 LerEnderEmit, LerAvulsa, LerDest, LerEnderDest, LerRetirada,
//                                 LerEntrega, LerAgropecuario
//   nfe_xml_reader_itens.cpp      LerDet, LerProd, LerDI, LerDetExport, LerRastro, LerVeicProd,
//                                 LerMed, LerArma, LerComb, LerImposto, LerObsItem,
//                                 LerDFeReferenciado
//   nfe_xml_reader_totais.cpp     LerTotal, LerTransp, LerVol, LerCobrPag, LerInfIntermed,
//                                 LerInfAdic, LerExporta, LerCompra, LerCana, LerInfRespTec
//   nfe_xml_reader_reforma.cpp    LerIS, LerIBSCBS and their sub-groups, LerISTot, LerIBSCBSTot
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "fiscal/model/nfe_classes.hpp"
#include "fiscal/xml/xml_base.hpp"
#include "platform/xml/xml_document.hpp"

namespace zelt {

class TNFeXmlReader : public TZeltXmlReader {
 public:
  // The reader reads into nfe (borrowed, never freed); a null target makes LerXml raise.
  explicit TNFeXmlReader(TNFe* nfe) : FNFe(nfe) {}
  explicit TNFeXmlReader(TNFe& nfe) : FNFe(&nfe) {}

  TNFe* NFe() const { return FNFe; }

  // Reads Arquivo into NFe; true. Raises as listed at the top of this file. May be called
  // again with another text: the tree is rebuilt, the model is not reset.
  bool LerXml() override;

  // After LerXml of an nfeProc: one line per way a protocol is not the document's (see the
  // top of this file); empty when every protocol is, and for any other text.
  const std::vector<std::string>& DivergenciasDosProtocolos() const { return FDivergenciasDosProtocolos; }

 private:
  // ---- frame and header ----
  void LerProtNFe(TZeltXmlNode protNFe);
  void LerInfNFe(TZeltXmlNode infNFe);
  void LerInfNFeSupl(TZeltXmlNode infNFeSupl);
  void LerIde(TZeltXmlNode ide);
  void LerNFref(TZeltXmlNode NFref);
  void LerGCompraGov(TZeltXmlNode gCompraGov);
  void LerGPagAntecipado(TZeltXmlNode refNFe);
  void LerEmit(TZeltXmlNode emit);
  void LerEnderEmit(TZeltXmlNode enderEmit);
  void LerAvulsa(TZeltXmlNode avulsa);
  void LerDest(TZeltXmlNode dest);
  void LerEnderDest(TZeltXmlNode enderDest);
  void LerRetirada(TZeltXmlNode retirada);
  void LerEntrega(TZeltXmlNode entrega);
  void LerAgropecuario(TZeltXmlNode agropecuario);

  // ---- items ----
  void LerDet(TZeltXmlNode det);
  void LerProd(TDetCollectionItem& item, TZeltXmlNode prod);
  void LerDI(TDICollectionItem& di, TZeltXmlNode DI);
  void LerDetExport(TdetExportCollectionItem& exp, TZeltXmlNode detExport);
  void LerRastro(TRastroCollectionItem& rastro, TZeltXmlNode no);
  void LerVeicProd(TveicProd& veic, TZeltXmlNode veicProd);
  void LerMed(TMedCollectionItem& med, TZeltXmlNode no);
  void LerArma(TArmaCollectionItem& arma, TZeltXmlNode no);
  void LerComb(TComb& comb, TZeltXmlNode no);
  void LerImposto(TDetCollectionItem& item, TZeltXmlNode imposto);
  void LerObsItem(TDetCollectionItem& item, TZeltXmlNode obsItem);
  void LerDFeReferenciado(TDFeReferenciado& ref, TZeltXmlNode no);

  // ---- totals, transport, payment, closing ----
  void LerTotal(TZeltXmlNode total);
  void LerTransp(TZeltXmlNode transp);
  void LerVol(TZeltXmlNode vol);
  void LerCobrPag(TZeltXmlNode cobr, const std::vector<TZeltXmlNode>& pags);
  void LerInfIntermed(TZeltXmlNode infIntermed);
  void LerInfAdic(TZeltXmlNode infAdic);
  void LerExporta(TZeltXmlNode exporta);
  void LerCompra(TZeltXmlNode compra);
  void LerCana(TZeltXmlNode cana);
  void LerInfRespTec(TZeltXmlNode infRespTec);

  // ---- tax-reform groups ----
  void LerIS(TgIS& IS, TZeltXmlNode no);
  void LerIBSCBS(TIBSCBS& IBSCBS, TZeltXmlNode no);
  void LerISTot(TISTot& ISTot, TZeltXmlNode no);
  void LerIBSCBSTot(TIBSCBSTot& IBSCBSTot, TZeltXmlNode no);

  bool Versao3ouMais() const;  // infNFe.Versao 3.0 or more (3.10 counts)
  bool Versao4ouMais() const;  // infNFe.Versao 4.0 or more

  TNFe* FNFe;  // borrowed
  std::vector<std::string> FDivergenciasDosProtocolos;
};

// The protocols (protNFe) of a processed document (nfeProc) that are not its NFe's: one line
// per protocol whose chNFe is not the document's key ("Protocolo <nProt> não é deste documento:
// chave ...") and per protocol whose digVal is not the document's DigestValue (a missing one
// included). Empty when every protocol is the document's, or when nfeProc holds no NFe.
std::vector<std::string> ProtocolosQueNaoConferem(TZeltXmlNode nfeProc);

}  // namespace zelt
