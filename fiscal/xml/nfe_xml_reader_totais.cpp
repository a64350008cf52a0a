// fiscal/xml/nfe_xml_reader_totais.cpp
// The NF-e reader's groups after the items: total (ICMSTot, ISSQNtot, retTrib, the reform
// totals, vNFTot), transp, cobr and pag (the 3.x form, one pag per payment, and the 4.00 form,
// one pag with detPag and vTroco), infIntermed, infAdic, exporta, compra, cana, infRespTec.
// Every list of these groups is emptied before it is filled. Raises for a payment indPag the
// strict conversion does not know and for a forDia whose dia is no integer (or is missing).
#include <string>
#include <vector>

#include "fiscal/model/pcn_conversao.hpp"
#include "fiscal/model/pcn_conversao_nfe.hpp"
#include "fiscal/xml/nfe_xml_reader.hpp"
#include "fiscal/xml/nfe_xml_reader_campos.hpp"
#include "platform/core/exceptions.hpp"
#include "platform/core/numbers.hpp"
#include "platform/core/text.hpp"

namespace zelt {

using namespace leitura_nfe;

namespace {

// Both payment layouts end here: LerCobrPag passes a detPag element from 4.00 and the pag element
// itself in 3.x, as the two hold the same field names. The caller has already appended the item,
// so an indPag that raises leaves that new item in the list with its other fields unread.
void LerPagamento(TpagCollectionItem& pag, TZeltXmlNode no) {
  pag.indPag = IndicadorPagamentoDoTexto(Texto(no, "indPag"));
  pag.tPag = PeloCodigo(FormaPagamentoDoCodigo, Texto(no, "tPag"));
  pag.xPag = Texto(no, "xPag");
  pag.vPag = Moeda(no, "vPag");
  pag.dPag = Data(no, "dPag");
  pag.CNPJPag = Texto(no, "CNPJPag");
  pag.UFPag = Texto(no, "UFPag");
  // The card group is optional: Find gives a node that tests false when the element is absent, and
  // the card fields of the fresh item then keep their start values.
  if (const TZeltXmlNode card = no.Find("card")) {
    pag.tpIntegra = PeloCodigo(TpIntegraDoCodigo, Texto(card, "tpIntegra"));
    pag.CNPJ = Texto(card, "CNPJ");
    pag.tBand = PeloCodigo(BandeiraCartaoDoCodigo, Texto(card, "tBand"));  // "" -> no brand
    pag.cAut = Texto(card, "cAut");
    pag.CNPJReceb = Texto(card, "CNPJReceb");
    pag.idTermPag = Texto(card, "idTermPag");
  }
}

// The day of a forDia: an attribute that is missing or no integer ends the read, as the
// layout has no supply without its day.
int DiaDoFornecimento(TZeltXmlNode forDia) {
  // Trimming comes first, so " 12 " is read as 12. A missing attribute and an empty one both
  // arrive at the conversion without digits and are refused there.
  const std::string dia = Trim(forDia.AttributeValue("dia"));
  int v = 0;
  if (!LerInteiro(dia, v))
    throw EConvertError("'" + dia + "' não é um valor inteiro válido em " + forDia.Path() + "/@dia");
  return v;
}

// The child names LerTotal reads from ICMSTot, given as a template argument to TZeltXmlCampos and
// therefore constexpr. List and reads go together: the 29 names here match the 29 assignments
// there, so a field added to one has to be added to the other.
constexpr auto kICMSTot = NomesXml(
    "vBC", "vICMS", "vICMSDeson", "vFCPUFDest", "vICMSUFDest", "vICMSUFRemet", "vFCP", "vBCST", "vST", "vFCPST",
    "vFCPSTRet", "qBCMono", "vICMSMono", "qBCMonoReten", "vICMSMonoReten", "qBCMonoRet", "vICMSMonoRet", "vProd",
    "vFrete", "vSeg", "vDesc", "vII", "vIPI", "vIPIDevol", "vPIS", "vCOFINS", "vOutro", "vNF", "vTotTrib");

}  // namespace

// Without a total element the model keeps what it had. The same holds one level down: ICMSTot,
// ISSQNtot and retTrib are each filled only when present, so an absent group does not reset its
// fields.
void TNFeXmlReader::LerTotal(TZeltXmlNode no) {
  if (!no) return;
  TTotal& total = FNFe->Total;
  // g wraps the ICMSTot node and tests false when the element is absent; it lives only inside this
  // if, so the later blocks can use the same short name for their own group.
  if (const TZeltXmlCampos<kICMSTot> g(no.Find("ICMSTot")); g) {
    TICMSTot& t = total.ICMSTot;
    t.vBC = Moeda(g, "vBC");
    t.vICMS = Moeda(g, "vICMS");
    t.vICMSDeson = Moeda(g, "vICMSDeson");
    t.vFCPUFDest = Moeda(g, "vFCPUFDest");
    t.vICMSUFDest = Moeda(g, "vICMSUFDest");
    t.vICMSUFRemet = Moeda(g, "vICMSUFRemet");
    t.vFCP = Moeda(g, "vFCP");
    t.vBCST = Moeda(g, "vBCST");
    t.vST = Moeda(g, "vST");
    t.vFCPST = Moeda(g, "vFCPST");
    t.vFCPSTRet = Moeda(g, "vFCPSTRet");
    t.qBCMono = Moeda(g, "qBCMono");
    t.vICMSMono = Moeda(g, "vICMSMono");
    t.qBCMonoReten = Moeda(g, "qBCMonoReten");
    t.vICMSMonoReten = Moeda(g, "vICMSMonoReten");
    t.qBCMonoRet = Moeda(g, "qBCMonoRet");
    t.vICMSMonoRet = Moeda(g, "vICMSMonoRet");
    t.vProd = Moeda(g, "vProd");
    t.vFrete = Moeda(g, "vFrete");
    t.vSeg = Moeda(g, "vSeg");
    t.vDesc = Moeda(g, "vDesc");
    t.vII = Moeda(g, "vII");
    t.vIPI = Moeda(g, "vIPI");
    t.vIPIDevol = Moeda(g, "vIPIDevol");
    t.vPIS = Moeda(g, "vPIS");
    t.vCOFINS = Moeda(g, "vCOFINS");
    t.vOutro = Moeda(g, "vOutro");
    t.vNF = Moeda(g, "vNF");
    t.vTotTrib = Moeda(g, "vTotTrib");
  }
  if (const TZeltXmlNode g = no.Find("ISSQNtot")) {
    TISSQNtot& t = total.ISSQNtot;
    t.vServ = Moeda(g, "vServ");
    t.vBC = Moeda(g, "vBC");
    t.vISS = Moeda(g, "vISS");
    t.vPIS = Moeda(g, "vPIS");
    t.vCOFINS = Moeda(g, "vCOFINS");
    // These seven fields are read only from layout 3.00; for an older document they are not
    // touched, even if the elements are there.
    if (Versao3ouMais()) {
      t.dCompet = Data(g, "dCompet");
      t.vDeducao = Moeda(g, "vDeducao");
      t.vOutro = Moeda(g, "vOutro");
      t.vDescIncond = Moeda(g, "vDescIncond");
      t.vDescCond = Moeda(g, "vDescCond");
      t.vISSRet = Moeda(g, "vISSRet");
      t.cRegTrib = PeloCodigo(RegTribISSQNDoCodigo, Texto(g, "cRegTrib"));
    }
  }
  if (const TZeltXmlNode g = no.Find("retTrib")) {
    TretTrib& t = total.retTrib;
    t.vRetPIS = Moeda(g, "vRetPIS");
    t.vRetCOFINS = Moeda(g, "vRetCOFINS");
    t.vRetCSLL = Moeda(g, "vRetCSLL");
    t.vBCIRRF = Moeda(g, "vBCIRRF");
    t.vIRRF = Moeda(g, "vIRRF");
    t.vBCRetPrev = Moeda(g, "vBCRetPrev");
    t.vRetPrev = Moeda(g, "vRetPrev");
  }
  // The reform groups are handed over without a test, so a null node can reach both methods when
  // the element is absent.
  LerISTot(total.ISTot, no.Find("ISTot"));
  LerIBSCBSTot(total.IBSCBSTot, no.Find("IBSCBSTot"));
  // vNFTot is a direct child of total, not of a group, so it is assigned on every read that gets
  // this far, even when the element is missing.
  total.vNFTot = Decimal(no, "vNFTot");
}

void TNFeXmlReader::LerTransp(TZeltXmlNode no) {
  if (!no) return;
  TTransp& t = FNFe->Transp;
  t.modFrete = PeloCodigo(ModalidadeFreteDoCodigo, Texto(no, "modFrete"));
  t.vagao = Texto(no, "vagao");
  t.balsa = Texto(no, "balsa");
  if (const TZeltXmlNode g = no.Find("transporta")) {
    // One model field serves two elements: the carrier is identified by either a CNPJ or a CPF.
    t.Transporta.CNPJCPF = CNPJouCPF(g);
    t.Transporta.xNome = Texto(g, "xNome");
    t.Transporta.IE = Texto(g, "IE");
    t.Transporta.xEnder = Texto(g, "xEnder");
    t.Transporta.xMun = Texto(g, "xMun");
    t.Transporta.UF = Texto(g, "UF");
  }
  if (const TZeltXmlNode g = no.Find("retTransp")) {
    t.retTransp.vServ = Moeda(g, "vServ");
    t.retTransp.vBCRet = Moeda(g, "vBCRet");
    t.retTransp.pICMSRet = Moeda(g, "pICMSRet");
    t.retTransp.vICMSRet = Moeda(g, "vICMSRet");
    t.retTransp.CFOP = Texto(g, "CFOP");
    t.retTransp.cMunFG = Inteiro(g, "cMunFG");
  }
  if (const TZeltXmlNode g = no.Find("veicTransp")) {
    t.veicTransp.placa = Texto(g, "placa");
    t.veicTransp.UF = Texto(g, "UF");
    t.veicTransp.RNTC = Texto(g, "RNTC");
  }
  t.Reboque.Clear();
  for (const TZeltXmlNode& g : no.FindAll("reboque")) {
    TReboqueCollectionItem& r = t.Reboque.New();
    r.placa = Texto(g, "placa");
    r.UF = Texto(g, "UF");
    r.RNTC = Texto(g, "RNTC");
  }
  // The list is emptied here and not in LerVol, which appends one item per call: three vol
  // elements give three items in document order, while a Clear inside LerVol would keep only the
  // last.
  t.Vol.Clear();
  for (const TZeltXmlNode& g : no.FindAll("vol")) LerVol(g);
}

// Appends to the model's list directly, so the caller must have emptied it first.
void TNFeXmlReader::LerVol(TZeltXmlNode no) {
  TVolCollectionItem& v = FNFe->Transp.Vol.New();
  // Absent (or empty) stays "not given", so that a rewrite does not invent a quantity.
  if (!Texto(no, "qVol").empty()) v.qVol = Inteiro(no, "qVol");
  v.esp = Texto(no, "esp");
  v.marca = Texto(no, "marca");
  v.nVol = Texto(no, "nVol");
  v.pesoL = Moeda(no, "pesoL");
  v.pesoB = Moeda(no, "pesoB");
  v.Lacres.Clear();
  for (const TZeltXmlNode& l : no.FindAll("lacres")) v.Lacres.New().nLacre = Texto(l, "nLacre");
}

// Billing, then payment by layout: from 4.00 one pag holding detPag and vTroco; from 3.00 one
// pag per payment; before 3.00 there is no payment group and the list is left as it is.
void TNFeXmlReader::LerCobrPag(TZeltXmlNode cobr, const std::vector<TZeltXmlNode>& pagsNo) {
  // With no cobr, both the invoice and the instalments stay as they were. With a cobr that lacks
  // fat, only the invoice stays: the instalment list is still emptied and refilled.
  if (cobr) {
    if (const TZeltXmlNode fat = cobr.Find("fat")) {
      TFat& f = FNFe->Cobr.Fat;
      f.nFat = Texto(fat, "nFat");
      f.vOrig = Moeda(fat, "vOrig");
      f.vDesc = Moeda(fat, "vDesc");
      f.vLiq = Moeda(fat, "vLiq");
    }
    TDupCollection& dups = FNFe->Cobr.Dup;
    dups.Clear();
    for (const TZeltXmlNode& g : cobr.FindAll("dup")) {
      TDupCollectionItem& d = dups.New();
      d.nDup = Texto(g, "nDup");
      d.dVenc = Data(g, "dVenc");
      d.vDup = Moeda(g, "vDup");
    }
  }

  TpagCollection& pags = FNFe->pag;
  // The higher version is tested first because a 4.00 document is also "3 or more" and would
  // otherwise be read as one payment per pag.
  if (Versao4ouMais()) {
    pags.Clear();
    if (!pagsNo.empty()) {
      // Only the first pag counts in this layout, and front() needs the check above it. The change
      // belongs to the whole group, so it is stored on the collection: two detPag of 60 and 50
      // with vTroco 10 give two items and one vTroco of 10.
      const TZeltXmlNode pag = pagsNo.front();
      pags.vTroco = Moeda(pag, "vTroco");
      for (const TZeltXmlNode& det : pag.FindAll("detPag")) LerPagamento(pags.New(), det);
    }
  } else if (Versao3ouMais()) {
    pags.Clear();
    // In 3.x each pag is a payment of its own, so three elements give three items, and no vTroco
    // is read.
    for (const TZeltXmlNode& pag : pagsNo) LerPagamento(pags.New(), pag);
  }
}

void TNFeXmlReader::LerInfIntermed(TZeltXmlNode no) {
  if (!no) return;
  FNFe->infIntermed.CNPJ = Texto(no, "CNPJ");
  FNFe->infIntermed.idCadIntTran = Texto(no, "idCadIntTran");
}

void TNFeXmlReader::LerInfAdic(TZeltXmlNode no) {
  if (!no) return;
  TInfAdic& a = FNFe->InfAdic;
  a.infAdFisco = Texto(no, "infAdFisco");
  a.infCpl = Texto(no, "infCpl");
  a.obsCont.Clear();
  for (const TZeltXmlNode& g : no.FindAll("obsCont")) {
    TobsContCollectionItem& o = a.obsCont.New();
    // The field name is an attribute of obsCont, the text a child element; obsFisco below has the
    // same shape.
    o.xCampo = g.AttributeValue("xCampo");
    o.xTexto = Texto(g, "xTexto");
  }
  a.obsFisco.Clear();
  for (const TZeltXmlNode& g : no.FindAll("obsFisco")) {
    TobsFiscoCollectionItem& o = a.obsFisco.New();
    o.xCampo = g.AttributeValue("xCampo");
    o.xTexto = Texto(g, "xTexto");
  }
  a.procRef.Clear();
  for (const TZeltXmlNode& g : no.FindAll("procRef")) {
    TprocRefCollectionItem& p = a.procRef.New();
    p.nProc = Texto(g, "nProc");
    p.indProc = PeloCodigo(IndicadorProcessoDoCodigo, Texto(g, "indProc"));
    p.tpAto = PeloCodigo(TpAtoDoCodigo, Texto(g, "tpAto"));
  }
}

// All five looked for in any version: the writer writes UFEmbarq and xLocEmbarq only before
// 3.10 and the other three only from it.
void TNFeXmlReader::LerExporta(TZeltXmlNode no) {
  if (!no) return;
  TExporta& e = FNFe->exporta;
  // The model spells the field UFembarq but the element is UFEmbarq; XML names are case-sensitive,
  // so the string must keep the capital E.
  e.UFembarq = Texto(no, "UFEmbarq");
  e.xLocEmbarq = Texto(no, "xLocEmbarq");
  e.UFSaidaPais = Texto(no, "UFSaidaPais");
  e.xLocExporta = Texto(no, "xLocExporta");
  e.xLocDespacho = Texto(no, "xLocDespacho");
}

void TNFeXmlReader::LerCompra(TZeltXmlNode no) {
  if (!no) return;
  FNFe->compra.xNEmp = Texto(no, "xNEmp");
  FNFe->compra.xPed = Texto(no, "xPed");
  FNFe->compra.xCont = Texto(no, "xCont");
}

void TNFeXmlReader::LerCana(TZeltXmlNode no) {
  if (!no) return;
  Tcana& c = FNFe->cana;
  c.safra = Texto(no, "safra");
  c.ref = Texto(no, "ref");
  // The three quantity totals go through Decimal, not through Moeda with its four decimals as the
  // daily qtde below does.
  c.qTotMes = Decimal(no, "qTotMes");
  c.qTotAnt = Decimal(no, "qTotAnt");
  c.qTotGer = Decimal(no, "qTotGer");
  c.vFor = Moeda(no, "vFor");
  c.vTotDed = Moeda(no, "vTotDed");
  c.vLiqFor = Moeda(no, "vLiqFor");
  c.fordia.Clear();
  for (const TZeltXmlNode& g : no.FindAll("forDia")) {
    TForDiaCollectionItem& d = c.fordia.New();
    // An unreadable day raises out of the whole method: the item just added stays in the list, and
    // the deductions further down are neither emptied nor read.
    d.dia = DiaDoFornecimento(g);
    d.qtde = Moeda(g, "qtde");  // ten decimals written, four kept
  }
  c.deduc.Clear();
  for (const TZeltXmlNode& g : no.FindAll("deduc")) {
    TDeducCollectionItem& d = c.deduc.New();
    d.xDed = Texto(g, "xDed");
    d.vDed = Moeda(g, "vDed");
  }
}

void TNFeXmlReader::LerInfRespTec(TZeltXmlNode no) {
  if (!no) return;
  TinfRespTec& r = FNFe->infRespTec;
  r.CNPJ = Texto(no, "CNPJ");
  r.xContato = Texto(no, "xContato");
  r.email = Texto(no, "email");
  r.fone = Texto(no, "fone");
  // Read as a number, so leading zeros are not kept: "01" becomes 1. The CNPJ and the phone stay
  // text and keep theirs.
  r.idCSRT = Inteiro(no, "idCSRT");
  r.hashCSRT = Texto(no, "hashCSRT");
}

}  // namespace zelt
