// fiscal/model/nfe_classes_itens.hpp
// The items of a document (TNFe.Det): each TDetCollectionItem owns its product (TProd, with
// import declarations, exports, batches, vehicle, medicines, weapons and fuel) and its taxes
// (TImposto: ICMS, IPI, II, PIS, COFINS and their ST groups, ISSQN, the destination-state
// ICMS share, and the tax-reform groups IS and IBS/CBS).
// Money, quantities and rates of the classic groups are Currency; the unit prices vUnCom and
// vUnTrib and every amount of the tax-reform groups are double. Every group is owned by value
// by the group above it and copied with it; lists own their items. Nothing here raises except
// the lists' EListError for an index outside the list.
#pragma once

#include <string>

#include "fiscal/model/nfe_classes_comum.hpp"

namespace zelt {

// ---------------------------------------------------------------------------------------
// Item, observations and referenced document
// ---------------------------------------------------------------------------------------

// One observation of an item (obsItem holds one for the taxpayer and one for the tax office).
struct TobsItem {
  std::string xCampo;
  std::string xTexto;

  void Assign(const TobsItem& src) { *this = src; }
  bool operator==(const TobsItem&) const;
};

// A document referenced by the item: its access key and item number.
struct TDFeReferenciado {
  std::string chaveAcesso;
  int nItem = 0;

  void Assign(const TDFeReferenciado& src) { *this = src; }
  bool operator==(const TDFeReferenciado&) const;
};

// ---------------------------------------------------------------------------------------
// Product lists
// ---------------------------------------------------------------------------------------

struct TNVECollectionItem {
  std::string NVE;

  void Assign(const TNVECollectionItem& src) { *this = src; }
  bool operator==(const TNVECollectionItem&) const;
};
struct TNVECollection : TZeltObjectList<TNVECollectionItem> {};

// One addition of an import declaration.
struct TAdiCollectionItem {
  int nAdicao = 0;
  int nSeqAdi = 0;
  std::string cFabricante;
  Currency vDescDI;
  std::string nDraw;

  void Assign(const TAdiCollectionItem& src) { *this = src; }
  bool operator==(const TAdiCollectionItem&) const;
};
struct TAdiCollection : TZeltObjectList<TAdiCollectionItem> {};

// One import declaration with its additions.
struct TDICollectionItem {
  std::string nDi;
  TDateTime dDi;
  std::string xLocDesemb;
  std::string UFDesemb;
  TDateTime dDesemb;
  TpcnTipoViaTransp tpViaTransp = TpcnTipoViaTransp::tvMaritima;
  Currency vAFRMM;
  TpcnTipoIntermedio tpIntermedio = TpcnTipoIntermedio::tiContaPropria;
  std::string CNPJ;
  std::string UFTerceiro;
  std::string cExportador;
  TAdiCollection adi;

  void Assign(const TDICollectionItem& src) { *this = src; }
  bool operator==(const TDICollectionItem&) const;
};
struct TDICollection : TZeltObjectList<TDICollectionItem> {};

// One export detail: drawback act, export registration, key of the export document, quantity.
struct TdetExportCollectionItem {
  std::string nDraw;
  std::string nRE;
  std::string chNFe;
  Currency qExport;

  void Assign(const TdetExportCollectionItem& src) { *this = src; }
  bool operator==(const TdetExportCollectionItem&) const;
};
struct TdetExportCollection : TZeltObjectList<TdetExportCollectionItem> {};

// One traced batch.
struct TRastroCollectionItem {
  std::string nLote;
  Currency qLote;
  TDateTime dFab;
  TDateTime dVal;
  std::string cAgreg;

  void Assign(const TRastroCollectionItem& src) { *this = src; }
  bool operator==(const TRastroCollectionItem&) const;
};
struct TRastroCollection : TZeltObjectList<TRastroCollectionItem> {};

// A new vehicle.
struct TveicProd {
  TpcnTipoOperacao tpOP = TpcnTipoOperacao::toVendaConcessionaria;
  std::string chassi;
  std::string cCor;
  std::string xCor;
  std::string pot;
  std::string Cilin;
  std::string pesoL;
  std::string pesoB;
  std::string nSerie;
  std::string tpComb;
  std::string nMotor;
  std::string CMT;
  std::string dist;
  int anoMod = 0;
  int anoFab = 0;
  std::string tpPint;
  int tpVeic = 0;
  int espVeic = 0;
  std::string VIN;
  TpcnCondicaoVeiculo condVeic = TpcnCondicaoVeiculo::cvAcabado;
  std::string cMod;
  std::string cCorDENATRAN;
  int lota = 0;
  int tpRest = 0;

  // Printed description of the fuel type: tpComb read as a whole number (0 when it is not
  // one) picks "01 - ALCOOL" .. "18 - GASOLINA/ELETRICO"; any other value gives tpComb as
  // it stands ("3" and "03" -> "03 - DIESEL"; "99", "X", "" -> themselves).
  std::string CombDescricao() const;

  void Assign(const TveicProd& src) { *this = src; }
  bool operator==(const TveicProd&) const;
};

// One medicine.
struct TMedCollectionItem {
  std::string cProdANVISA;
  std::string xMotivoIsencao;
  std::string nLote;
  Currency qLote;
  TDateTime dFab;
  TDateTime dVal;
  Currency vPMC;

  void Assign(const TMedCollectionItem& src) { *this = src; }
  bool operator==(const TMedCollectionItem&) const;
};
struct TMedCollection : TZeltObjectList<TMedCollectionItem> {};

// One weapon.
struct TArmaCollectionItem {
  TpcnTipoArma tpArma = TpcnTipoArma::taUsoPermitido;
  std::string nSerie;
  std::string nCano;
  std::string descr;

  void Assign(const TArmaCollectionItem& src) { *this = src; }
  bool operator==(const TArmaCollectionItem&) const;
};
struct TArmaCollection : TZeltObjectList<TArmaCollectionItem> {};

// ---------------------------------------------------------------------------------------
// Fuel
// ---------------------------------------------------------------------------------------

struct TCIDE {
  Currency qBCProd;
  Currency vAliqProd;
  Currency vCIDE;

  void Assign(const TCIDE& src) { *this = src; }
  bool operator==(const TCIDE&) const;
};

// The fuel's ICMS.
struct TICMSComb {
  Currency vBCICMS;
  Currency vICMS;
  Currency vBCICMSST;
  Currency vICMSST;

  void Assign(const TICMSComb& src) { *this = src; }
  bool operator==(const TICMSComb&) const;
};

// The interstate fuel ICMS.
struct TICMSInter {
  Currency vBCICMSSTDest;
  Currency vICMSSTDest;

  void Assign(const TICMSInter& src) { *this = src; }
  bool operator==(const TICMSInter&) const;
};

// The ICMS of the consuming state.
struct TICMSCons {
  Currency vBCICMSSTCons;
  Currency vICMSSTCons;
  std::string UFcons;

  void Assign(const TICMSCons& src) { *this = src; }
  bool operator==(const TICMSCons&) const;
};

// The pump's meter readings.
struct Tencerrante {
  int nBico = 0;
  int nBomba = 0;
  int nTanque = 0;
  Currency vEncIni;
  Currency vEncFin;

  void Assign(const Tencerrante& src) { *this = src; }
  bool operator==(const Tencerrante&) const;
};

// One origin of the fuel.
struct TorigCombCollectionItem {
  TindImport indImport = TindImport::iiNacional;
  int cUFOrig = 0;
  Currency pOrig;

  void Assign(const TorigCombCollectionItem& src) { *this = src; }
  bool operator==(const TorigCombCollectionItem&) const;
};
struct TorigCombCollection : TZeltObjectList<TorigCombCollectionItem> {};

struct TComb {
  int cProdANP = 0;
  Currency pMixGN;
  std::string descANP;
  Currency pGLP;
  Currency pGNn;
  Currency pGNi;
  Currency vPart;
  std::string CODIF;
  Currency qTemp;
  std::string UFcons;
  TCIDE CIDE;
  TICMSComb ICMS;
  TICMSInter ICMSInter;
  TICMSCons ICMSCons;
  Tencerrante encerrante;
  Currency pBio;
  TorigCombCollection origComb;

  void Assign(const TComb& src) { *this = src; }
  bool operator==(const TComb&) const;
};

// One presumed credit of the product (gCred).
struct TCredPresumidoCollectionItem {
  std::string cCredPresumido;
  double pCredPresumido = 0;
  double vCredPresumido = 0;

  void Assign(const TCredPresumidoCollectionItem& src) { *this = src; }
  bool operator==(const TCredPresumidoCollectionItem&) const;
};
struct TCredPresumidoCollection : TZeltObjectList<TCredPresumidoCollectionItem> {};

// ---------------------------------------------------------------------------------------
// Product
// ---------------------------------------------------------------------------------------

struct TProd {
  std::string cProd;
  int nItem = 0;
  std::string cEAN;
  std::string cBarra;
  std::string xProd;
  std::string NCM;
  TNVECollection NVE;
  std::string EXTIPI;
  std::string CFOP;  // a plain text: storing it checks nothing
  std::string uCom;
  Currency qCom;
  double vUnCom = 0;
  Currency vProd;
  std::string cEANTrib;
  std::string cBarraTrib;
  std::string uTrib;
  Currency qTrib;
  double vUnTrib = 0;
  Currency vFrete;
  Currency vSeg;
  Currency vDesc;
  Currency vOutro;
  TpcnIndicadorTotal IndTot = TpcnIndicadorTotal::itSomaTotalNFe;
  TDICollection DI;
  std::string xPed;
  std::string nItemPed;
  TdetExportCollection detExport;
  TRastroCollection rastro;
  TveicProd veicProd;
  TMedCollection med;
  TArmaCollection arma;
  TComb comb;
  std::string nRECOPI;
  std::string nFCI;
  std::string CEST;
  TpcnIndEscala indEscala = TpcnIndEscala::ieNenhum;
  std::string CNPJFab;
  std::string cBenef;
  TCredPresumidoCollection CredPresumido;
  TIndicadorEx indBemMovelUsado = TIndicadorEx::tieNenhum;

  void Assign(const TProd& src) { *this = src; }
  bool operator==(const TProd&) const;
};

// ---------------------------------------------------------------------------------------
// Classic taxes
// ---------------------------------------------------------------------------------------

// The item's ICMS for every tax situation at once: the writer picks the fields that CST (or
// CSOSN under the Simples Nacional) needs. modBCST and motDesICMS start at real codes ("0"
// and "1"), not at "not informed".
struct TICMS {
  TpcnOrigemMercadoria orig = TpcnOrigemMercadoria::oeNacional;
  TpcnCSTIcms CST = TpcnCSTIcms::cst00;
  TpcnCSOSNIcms CSOSN = TpcnCSOSNIcms::csosnVazio;
  TpcnDeterminacaoBaseIcms modBC = TpcnDeterminacaoBaseIcms::dbiMargemValorAgregado;
  Currency pRedBC;
  Currency vBC;
  Currency pICMS;
  Currency vICMS;
  TpcnDeterminacaoBaseIcmsST modBCST = TpcnDeterminacaoBaseIcmsST::dbisPrecoTabelado;
  Currency pMVAST;
  Currency pRedBCST;
  Currency vBCST;
  Currency pICMSST;
  Currency vICMSST;
  std::string UFST;
  Currency pBCOp;
  Currency vBCSTRet;
  Currency vICMSSTRet;
  TpcnMotivoDesoneracaoICMS motDesICMS = TpcnMotivoDesoneracaoICMS::mdiTaxi;
  Currency pCredSN;
  Currency vCredICMSSN;
  Currency vBCSTDest;
  Currency vICMSSTDest;
  Currency vICMSDeson;
  Currency vICMSOp;
  Currency pDif;
  Currency vICMSDif;
  Currency vBCFCP;
  Currency pFCP;
  Currency vFCP;
  Currency vBCFCPST;
  Currency pFCPST;
  Currency vFCPST;
  Currency vBCFCPSTRet;
  Currency pFCPSTRet;
  Currency vFCPSTRet;
  Currency pST;
  Currency pRedBCEfet;
  Currency vBCEfet;
  Currency pICMSEfet;
  Currency vICMSEfet;
  Currency vICMSSubstituto;
  Currency vICMSSTDeson;
  TpcnMotivoDesoneracaoICMS motDesICMSST = TpcnMotivoDesoneracaoICMS::mdiTaxi;
  Currency pFCPDif;
  Currency vFCPDif;
  Currency vFCPEfet;
  Currency adRemICMS;
  Currency vICMSMono;
  Currency qBCMono;
  Currency adRemICMSReten;
  Currency vICMSMonoReten;
  Currency qBCMonoReten;
  Currency pRedAdRem;
  TmotRedAdRem motRedAdRem = TmotRedAdRem::motTranspColetivo;
  Currency vICMSMonoOp;
  Currency vICMSMonoDif;
  Currency adRemICMSRet;
  Currency vICMSMonoRet;
  Currency qBCMonoRet;
  TIndicadorEx indDeduzDeson = TIndicadorEx::tieNenhum;
  std::string cBenefRBC;

  void Assign(const TICMS& src) { *this = src; }
  bool operator==(const TICMS&) const;
};

struct TIPI {
  std::string clEnq;
  std::string CNPJProd;
  std::string cSelo;
  int qSelo = 0;
  std::string cEnq;
  TpcnCstIpi CST = TpcnCstIpi::ipi00;
  Currency vBC;
  Currency qUnid;
  Currency vUnid;
  Currency pIPI;
  Currency vIPI;

  void Assign(const TIPI& src) { *this = src; }
  bool operator==(const TIPI&) const;
};

// Import tax.
struct TII {
  Currency vBc;
  Currency vDespAdu;
  Currency vII;
  Currency vIOF;

  void Assign(const TII& src) { *this = src; }
  bool operator==(const TII&) const;
};

struct TPIS {
  TpcnCstPis CST = TpcnCstPis::pis01;
  Currency vBC;
  Currency pPIS;
  Currency vPIS;
  Currency qBCProd;
  Currency vAliqProd;

  void Assign(const TPIS& src) { *this = src; }
  bool operator==(const TPIS&) const;
};

struct TPISST {
  Currency vBc;
  Currency pPis;
  Currency qBCProd;
  Currency vAliqProd;
  Currency vPIS;
  TIndSomaPISST indSomaPISST = TIndSomaPISST::ispNenhum;

  void Assign(const TPISST& src) { *this = src; }
  bool operator==(const TPISST&) const;
};

struct TCOFINS {
  TpcnCstCofins CST = TpcnCstCofins::cof01;
  Currency vBC;
  Currency pCOFINS;
  Currency vCOFINS;
  Currency vBCProd;
  Currency vAliqProd;
  Currency qBCProd;

  void Assign(const TCOFINS& src) { *this = src; }
  bool operator==(const TCOFINS&) const;
};

struct TCOFINSST {
  Currency vBC;
  Currency pCOFINS;
  Currency qBCProd;
  Currency vAliqProd;
  Currency vCOFINS;
  TIndSomaCOFINSST indSomaCOFINSST = TIndSomaCOFINSST::iscNenhum;

  void Assign(const TCOFINSST& src) { *this = src; }
  bool operator==(const TCOFINSST&) const;
};

// The municipal service tax of the item.
struct TISSQN {
  Currency vBC;
  Currency vAliq;
  Currency vISSQN;
  int cMunFG = 0;
  std::string cListServ;
  TpcnISSQNcSitTrib cSitTrib = TpcnISSQNcSitTrib::ISSQNcSitTribVazio;
  Currency vDeducao;
  Currency vOutro;
  Currency vDescIncond;
  Currency vDescCond;
  TpcnindISSRet indISSRet = TpcnindISSRet::iirSim;
  Currency vISSRet;
  TpcnindISS indISS = TpcnindISS::iiExigivel;
  std::string cServico;
  int cMun = 0;
  int cPais = 0;
  std::string nProcesso;
  TpcnindIncentivo indIncentivo = TpcnindIncentivo::iiSim;

  void Assign(const TISSQN& src) { *this = src; }
  bool operator==(const TISSQN&) const;
};

// The ICMS share of the destination state.
struct TICMSUFDest {
  Currency vBCUFDest;
  Currency vBCFCPUFDest;
  Currency pFCPUFDest;
  Currency pICMSUFDest;
  Currency pICMSInter;
  Currency pICMSInterPart;
  Currency vFCPUFDest;
  Currency vICMSUFDest;
  Currency vICMSUFRemet;

  void Assign(const TICMSUFDest& src) { *this = src; }
  bool operator==(const TICMSUFDest&) const;
};

// ---------------------------------------------------------------------------------------
// Tax-reform groups (amounts and rates are doubles)
// ---------------------------------------------------------------------------------------

// The selective tax (IS).
struct TgIS {
  TCSTIS CSTIS = TCSTIS::cstisNenhum;
  std::string cClassTribIS;
  double vBCIS = 0;
  double pIS = 0;
  double pISEspec = 0;
  std::string uTrib;
  double qTrib = 0;
  double vIS = 0;

  void Assign(const TgIS& src) { *this = src; }
  bool operator==(const TgIS&) const;
};

// Deferral.
struct TgDif {
  double pDif = 0;
  double vDif = 0;

  void Assign(const TgDif& src) { *this = src; }
  bool operator==(const TgDif&) const;
};

// Returned tax.
struct TgDevTrib {
  double vDevTrib = 0;

  void Assign(const TgDevTrib& src) { *this = src; }
  bool operator==(const TgDevTrib&) const;
};

// Rate reduction.
struct TgRed {
  double pRedAliq = 0;
  double pAliqEfet = 0;

  void Assign(const TgRed& src) { *this = src; }
  bool operator==(const TgRed&) const;
};

// The state IBS.
struct TgIBSUF {
  double pIBSUF = 0;
  TgDif gDif;
  TgDevTrib gDevTrib;
  TgRed gRed;
  double vIBSUF = 0;

  void Assign(const TgIBSUF& src) { *this = src; }
  bool operator==(const TgIBSUF&) const;
};

// The municipal IBS.
struct TgIBSMun {
  double pIBSMun = 0;
  TgDif gDif;
  TgDevTrib gDevTrib;
  TgRed gRed;
  double vIBSMun = 0;

  void Assign(const TgIBSMun& src) { *this = src; }
  bool operator==(const TgIBSMun&) const;
};

// The CBS.
struct TgCBS {
  double pCBS = 0;
  TgDif gDif;
  TgDevTrib gDevTrib;
  TgRed gRed;
  double vCBS = 0;

  void Assign(const TgCBS& src) { *this = src; }
  bool operator==(const TgCBS&) const;
};

// Presumed credit of IBS or of CBS.
struct TgIBSCBSCredPres {
  TcCredPres cCredPres = TcCredPres::cpNenhum;
  double pCredPres = 0;
  double vCredPres = 0;
  double vCredPresCondSus = 0;

  void Assign(const TgIBSCBSCredPres& src) { *this = src; }
  bool operator==(const TgIBSCBSCredPres&) const;
};

// The regular taxation.
struct TgTribRegular {
  TCSTIBSCBS CSTReg = TCSTIBSCBS::cstNenhum;
  std::string cClassTribReg;
  double pAliqEfetRegIBSUF = 0;
  double vTribRegIBSUF = 0;
  double pAliqEfetRegIBSMun = 0;
  double vTribRegIBSMun = 0;
  double pAliqEfetRegCBS = 0;
  double vTribRegCBS = 0;

  void Assign(const TgTribRegular& src) { *this = src; }
  bool operator==(const TgTribRegular&) const;
};

// The taxation of a government purchase.
struct TgTribCompraGov {
  double pAliqIBSUF = 0;
  double vTribIBSUF = 0;
  double pAliqIBSMun = 0;
  double vTribIBSMun = 0;
  double pAliqCBS = 0;
  double vTribCBS = 0;

  void Assign(const TgTribCompraGov& src) { *this = src; }
  bool operator==(const TgTribCompraGov&) const;
};

struct TgIBSCBS {
  double vBC = 0;
  double vIBS = 0;
  TgIBSUF gIBSUF;
  TgIBSMun gIBSMun;
  TgCBS gCBS;
  TgTribRegular gTribRegular;
  TgIBSCBSCredPres gIBSCredPres;
  TgIBSCBSCredPres gCBSCredPres;
  TgTribCompraGov gTribCompraGov;

  void Assign(const TgIBSCBS& src) { *this = src; }
  bool operator==(const TgIBSCBS&) const;
};

struct TgMonoPadrao {
  double qBCMono = 0;
  double adRemIBS = 0;
  double adRemCBS = 0;
  double vIBSMono = 0;
  double vCBSMono = 0;

  void Assign(const TgMonoPadrao& src) { *this = src; }
  bool operator==(const TgMonoPadrao&) const;
};

struct TgMonoReten {
  double qBCMonoReten = 0;
  double adRemIBSReten = 0;
  double vIBSMonoReten = 0;
  double adRemCBSReten = 0;
  double vCBSMonoReten = 0;

  void Assign(const TgMonoReten& src) { *this = src; }
  bool operator==(const TgMonoReten&) const;
};

struct TgMonoRet {
  double qBCMonoRet = 0;
  double adRemIBSRet = 0;
  double vIBSMonoRet = 0;
  double adRemCBSRet = 0;
  double vCBSMonoRet = 0;

  void Assign(const TgMonoRet& src) { *this = src; }
  bool operator==(const TgMonoRet&) const;
};

struct TgMonoDif {
  double pDifIBS = 0;
  double vIBSMonoDif = 0;
  double pDifCBS = 0;
  double vCBSMonoDif = 0;

  void Assign(const TgMonoDif& src) { *this = src; }
  bool operator==(const TgMonoDif&) const;
};

// Single-phase taxation.
struct TgIBSCBSMono {
  TgMonoPadrao gMonoPadrao;
  TgMonoReten gMonoReten;
  TgMonoRet gMonoRet;
  TgMonoDif gMonoDif;
  double vTotIBSMonoItem = 0;
  double vTotCBSMonoItem = 0;

  void Assign(const TgIBSCBSMono& src) { *this = src; }
  bool operator==(const TgIBSCBSMono&) const;
};

// Credit transfer.
struct TgTransfCred {
  double vIBS = 0;
  double vCBS = 0;

  void Assign(const TgTransfCred& src) { *this = src; }
  bool operator==(const TgTransfCred&) const;
};

// Presumed IBS credit of the Manaus free zone.
struct TCredPresIBSZFM {
  TTpCredPresIBSZFM tpCredPresIBSZFM = TTpCredPresIBSZFM::tcpNenhum;
  double vCredPresIBSZFM = 0;

  void Assign(const TCredPresIBSZFM& src) { *this = src; }
  bool operator==(const TCredPresIBSZFM&) const;
};

// The IBS/CBS of the item.
struct TIBSCBS {
  TCSTIBSCBS CST = TCSTIBSCBS::cstNenhum;
  std::string cClassTrib;
  TgIBSCBS gIBSCBS;
  TgIBSCBSMono gIBSCBSMono;
  TgTransfCred gTransfCred;
  TCredPresIBSZFM gCredPresIBSZFM;

  void Assign(const TIBSCBS& src) { *this = src; }
  bool operator==(const TIBSCBS&) const;
};

// ---------------------------------------------------------------------------------------
// Taxes of the item and the item itself
// ---------------------------------------------------------------------------------------

struct TImposto {
  Currency vTotTrib;
  TICMS ICMS;
  TIPI IPI;
  TII II;
  TPIS PIS;
  TPISST PISST;
  TCOFINS COFINS;
  TCOFINSST COFINSST;
  TISSQN ISSQN;
  TICMSUFDest ICMSUFDest;
  TgIS ISel;  // the layout's IS group
  TIBSCBS IBSCBS;

  void Assign(const TImposto& src) { *this = src; }
  bool operator==(const TImposto&) const;
};

// One item of the document; its position in TNFe.Det is its order in the document.
struct TDetCollectionItem {
  TProd Prod;
  TImposto Imposto;
  Currency pDevol;     // impostoDevol: percentage of goods returned
  Currency vIPIDevol;  // impostoDevol: IPI returned
  std::string infAdProd;
  TobsItem obsCont;
  TobsItem obsFisco;
  Currency vItem;
  TDFeReferenciado DFeReferenciado;

  void Assign(const TDetCollectionItem& src) { *this = src; }
  bool operator==(const TDetCollectionItem&) const;
};
struct TDetCollection : TZeltObjectList<TDetCollectionItem> {};

}  // namespace zelt
