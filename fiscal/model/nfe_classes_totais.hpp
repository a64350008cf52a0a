// fiscal/model/nfe_classes_totais.hpp
// The groups that follow the items of a document: totals (classic and tax-reform),
// transport, billing, payment, additional information, export, purchase and sugar-cane
// supply.
// Money, quantities and rates of the classic groups are Currency; the tax-reform totals,
// vNFTot and the cane month totals are double. Every group is owned by value by the group
// above it and copied with it; lists own their items. Nothing here raises except the lists'
// EListError for an index outside the list.
#pragma once

#include <optional>
#include <string>

#include "fiscal/model/nfe_classes_comum.hpp"

namespace zelt {

// ---------------------------------------------------------------------------------------
// Totals
// ---------------------------------------------------------------------------------------

// Totals of the classic taxes and values.
struct TICMSTot {
  Currency vBC;
  Currency vICMS;
  Currency vICMSDeson;
  Currency vFCPUFDest;
  Currency vICMSUFDest;
  Currency vICMSUFRemet;
  Currency vFCP;
  Currency vBCST;
  Currency vST;
  Currency vFCPST;
  Currency vFCPSTRet;
  Currency vProd;
  Currency vFrete;
  Currency vSeg;
  Currency vDesc;
  Currency vII;
  Currency vIPI;
  Currency vIPIDevol;
  Currency vPIS;
  Currency vCOFINS;
  Currency vOutro;
  Currency vNF;
  Currency vTotTrib;
  Currency vICMSMono;
  Currency vICMSMonoReten;
  Currency vICMSMonoRet;
  Currency qBCMono;
  Currency qBCMonoReten;
  Currency qBCMonoRet;

  void Assign(const TICMSTot& src) { *this = src; }
  bool operator==(const TICMSTot&) const;
};

// Totals of services under the municipal service tax. cRegTrib starts at a real regime
// ("microempresa municipal"), not at "none".
struct TISSQNtot {
  Currency vServ;
  Currency vBC;
  Currency vISS;
  Currency vPIS;
  Currency vCOFINS;
  TDateTime dCompet;
  Currency vDeducao;
  Currency vOutro;
  Currency vDescIncond;
  Currency vDescCond;
  Currency vISSRet;
  TpcnRegTribISSQN cRegTrib = TpcnRegTribISSQN::RTISSMicroempresaMunicipal;

  void Assign(const TISSQNtot& src) { *this = src; }
  bool operator==(const TISSQNtot&) const;
};

// Withheld taxes.
struct TretTrib {
  Currency vRetPIS;
  Currency vRetCOFINS;
  Currency vRetCSLL;
  Currency vBCIRRF;
  Currency vIRRF;
  Currency vBCRetPrev;
  Currency vRetPrev;

  void Assign(const TretTrib& src) { *this = src; }
  bool operator==(const TretTrib&) const;
};

// Total of the selective tax.
struct TISTot {
  double vIS = 0;

  void Assign(const TISTot& src) { *this = src; }
  bool operator==(const TISTot&) const;
};

struct TgIBSUFTot {
  double vDif = 0;
  double vDevTrib = 0;
  double vIBSUF = 0;

  void Assign(const TgIBSUFTot& src) { *this = src; }
  bool operator==(const TgIBSUFTot&) const;
};

struct TgIBSMunTot {
  double vDif = 0;
  double vDevTrib = 0;
  double vIBSMun = 0;

  void Assign(const TgIBSMunTot& src) { *this = src; }
  bool operator==(const TgIBSMunTot&) const;
};

struct TgIBSTot {
  TgIBSUFTot gIBSUFTot;
  TgIBSMunTot gIBSMunTot;
  double vIBS = 0;
  double vCredPres = 0;
  double vCredPresCondSus = 0;

  void Assign(const TgIBSTot& src) { *this = src; }
  bool operator==(const TgIBSTot&) const;
};

struct TgCBSTot {
  double vDif = 0;
  double vDevTrib = 0;
  double vCBS = 0;
  double vCredPres = 0;
  double vCredPresCondSus = 0;

  void Assign(const TgCBSTot& src) { *this = src; }
  bool operator==(const TgCBSTot&) const;
};

// Single-phase totals.
struct TgMono {
  double vIBSMono = 0;
  double vCBSMono = 0;
  double vIBSMonoReten = 0;
  double vCBSMonoReten = 0;
  double vIBSMonoRet = 0;
  double vCBSMonoRet = 0;

  void Assign(const TgMono& src) { *this = src; }
  bool operator==(const TgMono&) const;
};

// IBS/CBS totals.
struct TIBSCBSTot {
  double vBCIBSCBS = 0;
  TgIBSTot gIBS;
  TgCBSTot gCBS;
  TgMono gMono;

  void Assign(const TIBSCBSTot& src) { *this = src; }
  bool operator==(const TIBSCBSTot&) const;
};

struct TTotal {
  TICMSTot ICMSTot;
  TISSQNtot ISSQNtot;
  TretTrib retTrib;
  TISTot ISTot;
  TIBSCBSTot IBSCBSTot;
  double vNFTot = 0;  // document total of the tax-reform layout

  void Assign(const TTotal& src) { *this = src; }
  bool operator==(const TTotal&) const;
};

// ---------------------------------------------------------------------------------------
// Transport
// ---------------------------------------------------------------------------------------

// The carrier.
struct TTransporta {
  std::string CNPJCPF;
  std::string xNome;
  std::string IE;
  std::string xEnder;
  std::string xMun;
  std::string UF;

  void Assign(const TTransporta& src) { *this = src; }
  bool operator==(const TTransporta&) const;
};

// ICMS withheld on the transport service.
struct TretTransp {
  Currency vServ;
  Currency vBCRet;
  Currency pICMSRet;
  Currency vICMSRet;
  std::string CFOP;
  int cMunFG = 0;

  void Assign(const TretTransp& src) { *this = src; }
  bool operator==(const TretTransp&) const;
};

// The towing vehicle.
struct TveicTransp {
  std::string placa;
  std::string UF;
  std::string RNTC;

  void Assign(const TveicTransp& src) { *this = src; }
  bool operator==(const TveicTransp&) const;
};

// One trailer.
struct TReboqueCollectionItem {
  std::string placa;
  std::string UF;
  std::string RNTC;

  void Assign(const TReboqueCollectionItem& src) { *this = src; }
  bool operator==(const TReboqueCollectionItem&) const;
};
struct TReboqueCollection : TZeltObjectList<TReboqueCollectionItem> {};

// One seal.
struct TLacresCollectionItem {
  std::string nLacre;

  void Assign(const TLacresCollectionItem& src) { *this = src; }
  bool operator==(const TLacresCollectionItem&) const;
};
struct TLacresCollection : TZeltObjectList<TLacresCollectionItem> {};

// One set of volumes with its seals. The quantity is optional in the layout and 0 is a
// quantity of its own, so "none given" is no number: qVol is empty until it is set or read,
// and only then written.
struct TVolCollectionItem {
  std::optional<int> qVol;
  std::string esp;
  std::string marca;
  std::string nVol;
  Currency pesoL;
  Currency pesoB;
  TLacresCollection Lacres;

  void Assign(const TVolCollectionItem& src) { *this = src; }
  bool operator==(const TVolCollectionItem&) const;
};
struct TVolCollection : TZeltObjectList<TVolCollectionItem> {};

struct TTransp {
  TpcnModalidadeFrete modFrete = TpcnModalidadeFrete::mfContaEmitente;
  TTransporta Transporta;
  TretTransp retTransp;
  TveicTransp veicTransp;
  TVolCollection Vol;
  TReboqueCollection Reboque;
  std::string vagao;
  std::string balsa;

  void Assign(const TTransp& src) { *this = src; }
  bool operator==(const TTransp&) const;
};

// ---------------------------------------------------------------------------------------
// Billing
// ---------------------------------------------------------------------------------------

// The invoice.
struct TFat {
  std::string nFat;
  Currency vOrig;
  Currency vDesc;
  Currency vLiq;

  void Assign(const TFat& src) { *this = src; }
  bool operator==(const TFat&) const;
};

// One instalment.
struct TDupCollectionItem {
  std::string nDup;
  TDateTime dVenc;
  Currency vDup;

  void Assign(const TDupCollectionItem& src) { *this = src; }
  bool operator==(const TDupCollectionItem&) const;
};
struct TDupCollection : TZeltObjectList<TDupCollectionItem> {};

struct TCobr {
  TFat Fat;
  TDupCollection Dup;

  void Assign(const TCobr& src) { *this = src; }
  bool operator==(const TCobr&) const;
};

// ---------------------------------------------------------------------------------------
// Payment
// ---------------------------------------------------------------------------------------

// One payment. indPag and tBand start "not informed": both convert to the empty text, so a
// plain cash payment writes neither.
struct TpagCollectionItem {
  TpcnIndicadorPagamento indPag = TpcnIndicadorPagamento::ipNenhum;
  TpcnFormaPagamento tPag = TpcnFormaPagamento::fpDinheiro;
  std::string xPag;
  Currency vPag;
  TtpIntegra tpIntegra = TtpIntegra::tiNaoInformado;
  std::string CNPJ;
  TpcnBandeiraCartao tBand = bcNaoInformado;  // 255: no card brand
  std::string cAut;
  TDateTime dPag;
  std::string CNPJPag;
  std::string UFPag;
  std::string CNPJReceb;
  std::string idTermPag;

  void Assign(const TpagCollectionItem& src) { *this = src; }
  bool operator==(const TpagCollectionItem&) const;
};

// The payments, and the change given back to the buyer (vTroco), which belongs to the list
// as a whole rather than to any payment.
struct TpagCollection : TZeltObjectList<TpagCollectionItem> {
  Currency vTroco;

  // vTroco first, then the payments (each copied).
  void Assign(const TpagCollection& src) {
    vTroco = src.vTroco;
    TZeltObjectList<TpagCollectionItem>::Assign(src);
  }
  friend bool operator==(const TpagCollection& a, const TpagCollection& b) {
    return a.vTroco == b.vTroco && static_cast<const TZeltObjectList<TpagCollectionItem>&>(a) ==
                                       static_cast<const TZeltObjectList<TpagCollectionItem>&>(b);
  }
};

// ---------------------------------------------------------------------------------------
// Additional information, export, purchase, sugar cane
// ---------------------------------------------------------------------------------------

// One observation for the taxpayer.
struct TobsContCollectionItem {
  std::string xCampo;
  std::string xTexto;

  void Assign(const TobsContCollectionItem& src) { *this = src; }
  bool operator==(const TobsContCollectionItem&) const;
};
struct TobsContCollection : TZeltObjectList<TobsContCollectionItem> {};

// One observation for the tax office.
struct TobsFiscoCollectionItem {
  std::string xCampo;
  std::string xTexto;

  void Assign(const TobsFiscoCollectionItem& src) { *this = src; }
  bool operator==(const TobsFiscoCollectionItem&) const;
};
struct TobsFiscoCollection : TZeltObjectList<TobsFiscoCollectionItem> {};

// One referenced process.
struct TprocRefCollectionItem {
  std::string nProc;
  TpcnIndicadorProcesso indProc = TpcnIndicadorProcesso::ipSEFAZ;
  TtpAto tpAto = TtpAto::taNenhum;

  void Assign(const TprocRefCollectionItem& src) { *this = src; }
  bool operator==(const TprocRefCollectionItem&) const;
};
struct TprocRefCollection : TZeltObjectList<TprocRefCollectionItem> {};

struct TInfAdic {
  std::string infAdFisco;
  std::string infCpl;
  TobsContCollection obsCont;
  TobsFiscoCollection obsFisco;
  TprocRefCollection procRef;

  void Assign(const TInfAdic& src) { *this = src; }
  bool operator==(const TInfAdic&) const;
};

struct TExporta {
  std::string UFembarq;
  std::string xLocEmbarq;
  std::string UFSaidaPais;
  std::string xLocExporta;
  std::string xLocDespacho;

  void Assign(const TExporta& src) { *this = src; }
  bool operator==(const TExporta&) const;
};

struct TCompra {
  std::string xNEmp;
  std::string xPed;
  std::string xCont;

  void Assign(const TCompra& src) { *this = src; }
  bool operator==(const TCompra&) const;
};

// The supply of one day.
struct TForDiaCollectionItem {
  int dia = 0;
  Currency qtde;

  void Assign(const TForDiaCollectionItem& src) { *this = src; }
  bool operator==(const TForDiaCollectionItem&) const;
};
struct TForDiaCollection : TZeltObjectList<TForDiaCollectionItem> {};

// One deduction.
struct TDeducCollectionItem {
  std::string xDed;
  Currency vDed;

  void Assign(const TDeducCollectionItem& src) { *this = src; }
  bool operator==(const TDeducCollectionItem&) const;
};
struct TDeducCollection : TZeltObjectList<TDeducCollectionItem> {};

// Sugar-cane supply.
struct Tcana {
  std::string safra;
  std::string ref;
  TForDiaCollection fordia;
  double qTotMes = 0;
  double qTotAnt = 0;
  double qTotGer = 0;
  TDeducCollection deduc;
  Currency vFor;
  Currency vTotDed;
  Currency vLiqFor;

  void Assign(const Tcana& src) { *this = src; }
  bool operator==(const Tcana&) const;
};

}  // namespace zelt
