// fiscal/model/nfe_classes.hpp
// TNFe: one NF-e (model 55) or NFC-e (model 65) of layout 4.00, tax-reform groups included,
// held in memory as a tree of plain groups whose names are the layout's tag names. This file
// holds the root and the header groups (identification with referenced documents,
// government purchase and advance payments, emitter, separate issue, recipient, pick-up and
// delivery places, authorised parties, intermediary, NFC-e supplement, technical
// responsible, agricultural inputs); the items are in nfe_classes_itens.hpp, the totals and
// closing groups in nfe_classes_totais.hpp, the signature and protocol values in
// pcn_signature.hpp and pcn_procnfe.hpp.
//
// Ownership: a strict tree. Every group is a member held by value, so it always exists and
// callers may chain through it (nfe.Emit.EnderEmit.UF) at any time; every repeated group is
// a list class derived from TZeltObjectList that owns its items, created only by New/Add.
// A reference returned by New stays valid while more items are added.
// Copying: Assign (or operator=) on the root, any group or any list makes an independent deep
// copy, lists refilled with new copies of the source's items; nothing is shared afterwards.
// Setting a list (nfe.Ide.NFref = outra) is the same deep copy into the list already owned.
// The model holds no rules beyond start values and copying; codes are converted by the
// enumeration functions, fields are written and read by the XML writer and reader.
#pragma once

#include <string>

#include "fiscal/model/nfe_classes_comum.hpp"
#include "fiscal/model/nfe_classes_itens.hpp"
#include "fiscal/model/nfe_classes_totais.hpp"
#include "fiscal/model/pcn_procnfe.hpp"
#include "fiscal/model/pcn_signature.hpp"

namespace zelt {

// ---------------------------------------------------------------------------------------
// infNFe and identification
// ---------------------------------------------------------------------------------------

struct TinfNFe {
  std::string ID;     // "NFe" followed by the 44-digit access key (filled by writer and reader)
  double Versao = 0;  // layout version as a number (4.00); 0 until set

  void Assign(const TinfNFe& src) { *this = src; }
  bool operator==(const TinfNFe&) const;
};

// A referenced paper invoice (models 1 and 2).
struct TRefNF {
  int cUF = 0;
  std::string AAMM;
  std::string CNPJ;
  int modelo = 0;
  int serie = 0;
  int nNF = 0;

  void Assign(const TRefNF& src) { *this = src; }
  bool operator==(const TRefNF&) const;
};

// A referenced producer's invoice.
struct TRefNFP {
  int cUF = 0;
  std::string AAMM;
  std::string CNPJCPF;
  std::string IE;
  std::string modelo;
  int serie = 0;
  int nNF = 0;

  void Assign(const TRefNFP& src) { *this = src; }
  bool operator==(const TRefNFP&) const;
};

// A referenced fiscal-printer coupon.
struct TRefECF {
  TpcnECFModRef modelo = TpcnECFModRef::ECFModRefVazio;
  std::string nECF;
  std::string nCOO;

  void Assign(const TRefECF& src) { *this = src; }
  bool operator==(const TRefECF&) const;
};

// One referenced document. It always holds all three paper-document groups; which one (if
// any) is written is the writer's choice.
struct TNFrefCollectionItem {
  std::string refNFe;
  std::string refNFeSig;
  std::string refCTe;
  TRefNF RefNF;
  TRefECF RefECF;
  TRefNFP RefNFP;

  void Assign(const TNFrefCollectionItem& src) { *this = src; }
  bool operator==(const TNFrefCollectionItem&) const;
};
struct TNFrefCollection : TZeltObjectList<TNFrefCollectionItem> {};

// Government purchase (tax reform).
struct TgCompraGov {
  TtpEnteGov tpEnteGov = TtpEnteGov::tcgNenhum;
  double pRedutor = 0;
  TtpOperGov tpOperGov = TtpOperGov::togNenhum;

  void Assign(const TgCompraGov& src) { *this = src; }
  bool operator==(const TgCompraGov&) const;
};

// The access key of a document whose payment was made in advance.
struct TgPagAntecipadoCollectionItem {
  std::string refNFe;

  void Assign(const TgPagAntecipadoCollectionItem& src) { *this = src; }
  bool operator==(const TgPagAntecipadoCollectionItem&) const;
};
struct TgPagAntecipadoCollection : TZeltObjectList<TgPagAntecipadoCollectionItem> {};

struct TIde {
  int cUF = 0;
  int cNF = 0;  // numeric code of the access key
  std::string natOp;
  TpcnIndicadorPagamento indPag = TpcnIndicadorPagamento::ipVista;
  int modelo = 0;
  int serie = 0;
  int nNF = 0;
  TDateTime dEmi;     // emission date-time; the key takes its year and month
  TDateTime dSaiEnt;
  TDateTime hSaiEnt;  // exit time of the layouts before 3.00
  TpcnTipoNFe tpNF = TpcnTipoNFe::tnEntrada;
  TpcnDestinoOperacao idDest = TpcnDestinoOperacao::doInterna;
  int cMunFG = 0;
  TNFrefCollection NFref;
  TpcnTipoImpressao tpImp = TpcnTipoImpressao::tiSemGeracao;
  TpcnTipoEmissao tpEmis = TpcnTipoEmissao::teNormal;
  int cDV = 0;  // check digit of the access key
  TpcnTipoAmbiente tpAmb = TpcnTipoAmbiente::taProducao;
  TpcnFinalidadeNFe finNFe = TpcnFinalidadeNFe::fnNormal;
  TpcnConsumidorFinal indFinal = TpcnConsumidorFinal::cfNao;
  TpcnPresencaComprador indPres = TpcnPresencaComprador::pcNao;
  TindIntermed indIntermed = TindIntermed::iiSemOperacao;
  TpcnProcessoEmissao procEmi = TpcnProcessoEmissao::peAplicativoContribuinte;
  std::string verProc;  // version text of the issuing application
  TDateTime dhCont;     // when contingency began
  std::string xJust;    // why contingency began
  int cMunFGIBS = 0;
  TtpNFDebito tpNFDebito = TtpNFDebito::tdNenhum;
  TtpNFCredito tpNFCredito = TtpNFCredito::tcNenhum;
  TgCompraGov gCompraGov;
  TgPagAntecipadoCollection gPagAntecipado;

  void Assign(const TIde& src) { *this = src; }
  bool operator==(const TIde&) const;
};

// ---------------------------------------------------------------------------------------
// Parties and places
// ---------------------------------------------------------------------------------------

// An address inside Brazil unless told otherwise: cPais and xPais start at 1058 / "BRASIL".
// The emitter's and the recipient's addresses are distinct types of this one shape.
struct TEnderecoBrasil {
  std::string xLgr;
  std::string nro;
  std::string xCpl;
  std::string xBairro;
  int cMun = 0;
  std::string xMun;
  std::string UF;
  int CEP = 0;
  int cPais = 1058;
  std::string xPais = "BRASIL";
  std::string fone;

  bool operator==(const TEnderecoBrasil&) const;
};

// The emitter's address.
struct TenderEmit : TEnderecoBrasil {
  void Assign(const TenderEmit& src) { *this = src; }
  bool operator==(const TenderEmit&) const;
};

// The recipient's address.
struct TEnderDest : TEnderecoBrasil {
  void Assign(const TEnderDest& src) { *this = src; }
  bool operator==(const TEnderDest&) const;
};

struct TEmit {
  std::string CNPJCPF;
  std::string xNome;
  std::string xFant;
  TenderEmit EnderEmit;
  std::string IE;
  std::string IEST;
  std::string IM;
  std::string CNAE;
  TpcnCRT CRT = TpcnCRT::crtRegimeNormal;

  void Assign(const TEmit& src) { *this = src; }
  bool operator==(const TEmit&) const;
};

// The tax office that issues a document on behalf of a non-registered party.
struct TAvulsa {
  std::string CNPJ;
  std::string xOrgao;
  std::string matr;
  std::string xAgente;
  std::string fone;
  std::string UF;
  std::string nDAR;
  TDateTime dEmi;
  Currency vDAR;
  std::string repEmi;
  TDateTime dPag;

  void Assign(const TAvulsa& src) { *this = src; }
  bool operator==(const TAvulsa&) const;
};

struct TDest {
  std::string CNPJCPF;
  std::string idEstrangeiro;
  std::string xNome;
  TEnderDest EnderDest;
  TpcnindIEDest indIEDest = TpcnindIEDest::inContribuinte;
  std::string IE;
  std::string ISUF;
  std::string IM;
  std::string Email;

  void Assign(const TDest& src) { *this = src; }
  bool operator==(const TDest&) const;
};

// A place of pick-up or delivery. Unlike the parties' addresses, its country starts empty
// (cPais 0, xPais "").
struct TLocal {
  std::string CNPJCPF;
  std::string xNome;
  std::string xLgr;
  std::string nro;
  std::string xCpl;
  std::string xBairro;
  int cMun = 0;
  std::string xMun;
  std::string UF;
  int CEP = 0;
  int cPais = 0;
  std::string xPais;
  std::string fone;
  std::string Email;
  std::string IE;

  bool operator==(const TLocal&) const;
};

// The place of pick-up.
struct TRetirada : TLocal {
  void Assign(const TRetirada& src) { *this = src; }
  bool operator==(const TRetirada&) const;
};

// The place of delivery.
struct TEntrega : TLocal {
  void Assign(const TEntrega& src) { *this = src; }
  bool operator==(const TEntrega&) const;
};

// One party authorised to obtain the XML.
struct TautXMLCollectionItem {
  std::string CNPJCPF;

  void Assign(const TautXMLCollectionItem& src) { *this = src; }
  bool operator==(const TautXMLCollectionItem&) const;
};
struct TautXMLCollection : TZeltObjectList<TautXMLCollectionItem> {};

// The intermediary of the transaction.
struct TinfIntermed {
  std::string CNPJ;
  std::string idCadIntTran;

  void Assign(const TinfIntermed& src) { *this = src; }
  bool operator==(const TinfIntermed&) const;
};

// Supplementary NFC-e information: the QR-code text and the consultation address printed
// under it.
struct TinfNFeSupl {
  std::string qrCode;
  std::string urlChave;

  void Assign(const TinfNFeSupl& src) { *this = src; }
  bool operator==(const TinfNFeSupl&) const;
};

// The technical responsible: the software maker's contact and its CSRT identifier and hash.
struct TinfRespTec {
  std::string CNPJ;
  std::string xContato;
  std::string email;
  std::string fone;
  int idCSRT = 0;
  std::string hashCSRT;

  void Assign(const TinfRespTec& src) { *this = src; }
  bool operator==(const TinfRespTec&) const;
};

// One pesticide prescription.
struct TdefensivoCollectionItem {
  std::string nReceituario;
  std::string CPFRespTec;

  void Assign(const TdefensivoCollectionItem& src) { *this = src; }
  bool operator==(const TdefensivoCollectionItem&) const;
};
struct TdefensivoCollection : TZeltObjectList<TdefensivoCollectionItem> {};

// An animal or plant transit guide.
struct TguiaTransito {
  std::string UFGuia;
  TtpGuia tpGuia = TtpGuia::tpgNenhum;
  std::string serieGuia;
  std::string nGuia;

  void Assign(const TguiaTransito& src) { *this = src; }
  bool operator==(const TguiaTransito&) const;
};

// Agricultural inputs.
struct Tagropecuario {
  TdefensivoCollection defensivo;
  TguiaTransito guiaTransito;

  void Assign(const Tagropecuario& src) { *this = src; }
  bool operator==(const Tagropecuario&) const;
};

// ---------------------------------------------------------------------------------------
// The document
// ---------------------------------------------------------------------------------------

struct TNFe {
  TinfNFe infNFe;
  TIde Ide;
  TEmit Emit;
  TAvulsa Avulsa;
  TDest Dest;
  TRetirada Retirada;
  TEntrega Entrega;
  TautXMLCollection autXML;
  TDetCollection Det;
  TTotal Total;
  TTransp Transp;
  TCobr Cobr;
  TpagCollection pag;
  TinfIntermed infIntermed;
  TInfAdic InfAdic;
  TExporta exporta;
  TCompra compra;
  Tcana cana;
  TinfNFeSupl infNFeSupl;
  TSignature signature;  // the document's XML-Signature values
  TProcNFe procNFe;      // the document's processing record (protocol)
  TinfRespTec infRespTec;
  Tagropecuario agropecuario;

  // Makes this document an independent copy of src, group by group in declaration order.
  void Assign(const TNFe& src) { *this = src; }
  bool operator==(const TNFe&) const;
};

// The model's lists and comparisons are compiled once, in nfe_classes_comparacao.cpp: every
// file that includes the model would otherwise compile its own copy of each (under the
// sanitizers, most of what such a file costs to build).
extern template class TZeltObjectList<TAdiCollectionItem>;
extern template class TZeltObjectList<TArmaCollectionItem>;
extern template class TZeltObjectList<TCredPresumidoCollectionItem>;
extern template class TZeltObjectList<TDICollectionItem>;
extern template class TZeltObjectList<TDeducCollectionItem>;
extern template class TZeltObjectList<TDetCollectionItem>;
extern template class TZeltObjectList<TDupCollectionItem>;
extern template class TZeltObjectList<TForDiaCollectionItem>;
extern template class TZeltObjectList<TLacresCollectionItem>;
extern template class TZeltObjectList<TMedCollectionItem>;
extern template class TZeltObjectList<TNFrefCollectionItem>;
extern template class TZeltObjectList<TNVECollectionItem>;
extern template class TZeltObjectList<TRastroCollectionItem>;
extern template class TZeltObjectList<TReboqueCollectionItem>;
extern template class TZeltObjectList<TVolCollectionItem>;
extern template class TZeltObjectList<TautXMLCollectionItem>;
extern template class TZeltObjectList<TdefensivoCollectionItem>;
extern template class TZeltObjectList<TdetExportCollectionItem>;
extern template class TZeltObjectList<TgPagAntecipadoCollectionItem>;
extern template class TZeltObjectList<TobsContCollectionItem>;
extern template class TZeltObjectList<TobsFiscoCollectionItem>;
extern template class TZeltObjectList<TorigCombCollectionItem>;
extern template class TZeltObjectList<TpagCollectionItem>;
extern template class TZeltObjectList<TprocRefCollectionItem>;
extern template bool operator==(const TZeltObjectList<TAdiCollectionItem>&, const TZeltObjectList<TAdiCollectionItem>&);
extern template bool operator==(const TZeltObjectList<TArmaCollectionItem>&, const TZeltObjectList<TArmaCollectionItem>&);
extern template bool operator==(const TZeltObjectList<TCredPresumidoCollectionItem>&, const TZeltObjectList<TCredPresumidoCollectionItem>&);
extern template bool operator==(const TZeltObjectList<TDICollectionItem>&, const TZeltObjectList<TDICollectionItem>&);
extern template bool operator==(const TZeltObjectList<TDeducCollectionItem>&, const TZeltObjectList<TDeducCollectionItem>&);
extern template bool operator==(const TZeltObjectList<TDetCollectionItem>&, const TZeltObjectList<TDetCollectionItem>&);
extern template bool operator==(const TZeltObjectList<TDupCollectionItem>&, const TZeltObjectList<TDupCollectionItem>&);
extern template bool operator==(const TZeltObjectList<TForDiaCollectionItem>&, const TZeltObjectList<TForDiaCollectionItem>&);
extern template bool operator==(const TZeltObjectList<TLacresCollectionItem>&, const TZeltObjectList<TLacresCollectionItem>&);
extern template bool operator==(const TZeltObjectList<TMedCollectionItem>&, const TZeltObjectList<TMedCollectionItem>&);
extern template bool operator==(const TZeltObjectList<TNFrefCollectionItem>&, const TZeltObjectList<TNFrefCollectionItem>&);
extern template bool operator==(const TZeltObjectList<TNVECollectionItem>&, const TZeltObjectList<TNVECollectionItem>&);
extern template bool operator==(const TZeltObjectList<TRastroCollectionItem>&, const TZeltObjectList<TRastroCollectionItem>&);
extern template bool operator==(const TZeltObjectList<TReboqueCollectionItem>&, const TZeltObjectList<TReboqueCollectionItem>&);
extern template bool operator==(const TZeltObjectList<TVolCollectionItem>&, const TZeltObjectList<TVolCollectionItem>&);
extern template bool operator==(const TZeltObjectList<TautXMLCollectionItem>&, const TZeltObjectList<TautXMLCollectionItem>&);
extern template bool operator==(const TZeltObjectList<TdefensivoCollectionItem>&, const TZeltObjectList<TdefensivoCollectionItem>&);
extern template bool operator==(const TZeltObjectList<TdetExportCollectionItem>&, const TZeltObjectList<TdetExportCollectionItem>&);
extern template bool operator==(const TZeltObjectList<TgPagAntecipadoCollectionItem>&, const TZeltObjectList<TgPagAntecipadoCollectionItem>&);
extern template bool operator==(const TZeltObjectList<TobsContCollectionItem>&, const TZeltObjectList<TobsContCollectionItem>&);
extern template bool operator==(const TZeltObjectList<TobsFiscoCollectionItem>&, const TZeltObjectList<TobsFiscoCollectionItem>&);
extern template bool operator==(const TZeltObjectList<TorigCombCollectionItem>&, const TZeltObjectList<TorigCombCollectionItem>&);
extern template bool operator==(const TZeltObjectList<TpagCollectionItem>&, const TZeltObjectList<TpagCollectionItem>&);
extern template bool operator==(const TZeltObjectList<TprocRefCollectionItem>&, const TZeltObjectList<TprocRefCollectionItem>&);

}  // namespace zelt
