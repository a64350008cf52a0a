// fiscal/xml/nfe_xml_reader_itens.cpp
// The NF-e reader's items: det with its product (NVE, gCred, DI with adi, detExport,
// rastro, veicProd, med, arma, comb), its taxes (ICMS in every form, ICMSUFDest, IPI, II,
// PIS, PISST, COFINS, COFINSST, ISSQN, then the reform groups), impostoDevol, obsItem, vItem
// and DFeReferenciado. Every conversion here is lenient (unknown code -> fallback); only the
// date reads and the reform groups' strict codes raise.
#include <array>
#include <string>
#include <string_view>

#include "fiscal/model/pcn_conversao.hpp"
#include "fiscal/model/pcn_conversao_nfe.hpp"
#include "fiscal/xml/nfe_xml_reader.hpp"
#include "fiscal/xml/nfe_xml_reader_campos.hpp"

namespace zelt {

using namespace leitura_nfe;

namespace {

// The sub-groups of ICMS, in the order they are looked for. The name only picks the element:
// the tax situation comes from its CST or CSOSN.
constexpr auto kICMS = NomesXml("ICMS00", "ICMS02", "ICMS10", "ICMS15", "ICMS20", "ICMS30", "ICMS40",
                                "ICMS51", "ICMS53", "ICMS60", "ICMS61", "ICMS70", "ICMS90", "ICMSSN101",
                                "ICMSSN102", "ICMSSN201", "ICMSSN202", "ICMSSN500", "ICMSSN900", "ICMSPart",
                                "ICMSST");

// Every field of every ICMS sub-group, in the order they are read.
constexpr auto kGrupoICMS = NomesXml(
    "orig", "CST", "CSOSN", "modBC", "pRedBC", "vBC", "pICMS", "vICMSOp", "pDif", "vICMSDif", "vICMS",
    "vBCFCP", "pFCP", "vFCP", "modBCST", "pMVAST", "pRedBCST", "vBCST", "pICMSST", "vICMSST", "vBCFCPST",
    "pFCPST", "vFCPST", "UFST", "pBCOp", "vBCSTRet", "vICMSSTRet", "vICMSDeson", "vBCFCPSTRet", "pFCPSTRet",
    "vFCPSTRet", "pST", "motDesICMS", "pCredSN", "vCredICMSSN", "vBCSTDest", "vICMSSTDest", "pRedBCEfet",
    "vBCEfet", "pICMSEfet", "vICMSEfet", "vICMSSubstituto", "vICMSSTDeson", "motDesICMSST", "pFCPDif",
    "vFCPDif", "vFCPEfet", "adRemICMS", "vICMSMono", "adRemICMSReten", "vICMSMonoReten", "vICMSMonoDif",
    "adRemICMSRet", "vICMSMonoRet", "qBCMono", "qBCMonoReten", "pRedAdRem", "motRedAdRem", "qBCMonoRet",
    "vICMSMonoOp", "indDeduzDeson", "cBenefRBC");

// One ICMS sub-group, whichever it is, with the full list of fields: every field of the group
// is set (absent ones to empty, 0 or the fallback), except motRedAdRem, which only a non-zero
// pRedAdRem brings.
void LerGrupoICMS(TICMS& icms, TZeltXmlNode grupo) {
  // The list is bound to the group once, and the reads below ask for their fields by name. A new
  // ICMS field needs its name in kGrupoICMS as well as a line here.
  const TZeltXmlCampos<kGrupoICMS> no(grupo);
  icms.orig = PeloCodigo(OrigemMercadoriaDoCodigo, Texto(no, "orig"));
  // A group states its situation as CST or as CSOSN, and both are read whichever form it is. The
  // one that is absent reaches its conversion as empty text and ends at the fallback, so a filled
  // CST member does not by itself show that the document had a CST.
  icms.CST = PeloCodigo(CSTIcmsDoCodigo, Texto(no, "CST"));
  icms.CSOSN = PeloCodigo(CSOSNIcmsDoCodigo, Texto(no, "CSOSN"));
  icms.modBC = PeloCodigo(DeterminacaoBaseIcmsDoCodigo, Texto(no, "modBC"));
  icms.pRedBC = Moeda(no, "pRedBC");
  icms.vBC = Moeda(no, "vBC");
  icms.pICMS = Moeda(no, "pICMS");
  icms.vICMSOp = Moeda(no, "vICMSOp");
  icms.pDif = Moeda(no, "pDif");
  icms.vICMSDif = Moeda(no, "vICMSDif");
  icms.vICMS = Moeda(no, "vICMS");
  icms.vBCFCP = Moeda(no, "vBCFCP");
  icms.pFCP = Moeda(no, "pFCP");
  icms.vFCP = Moeda(no, "vFCP");
  icms.modBCST = PeloCodigo(DeterminacaoBaseIcmsSTDoCodigo, Texto(no, "modBCST"));
  icms.pMVAST = Moeda(no, "pMVAST");
  icms.pRedBCST = Moeda(no, "pRedBCST");
  icms.vBCST = Moeda(no, "vBCST");
  icms.pICMSST = Moeda(no, "pICMSST");
  icms.vICMSST = Moeda(no, "vICMSST");
  icms.vBCFCPST = Moeda(no, "vBCFCPST");
  icms.pFCPST = Moeda(no, "pFCPST");
  icms.vFCPST = Moeda(no, "vFCPST");
  icms.UFST = Texto(no, "UFST");
  icms.pBCOp = Moeda(no, "pBCOp");
  icms.vBCSTRet = Moeda(no, "vBCSTRet");
  icms.vICMSSTRet = Moeda(no, "vICMSSTRet");
  icms.vICMSDeson = Moeda(no, "vICMSDeson");
  icms.vBCFCPSTRet = Moeda(no, "vBCFCPSTRet");
  icms.pFCPSTRet = Moeda(no, "pFCPSTRet");
  icms.vFCPSTRet = Moeda(no, "vFCPSTRet");
  icms.pST = Moeda(no, "pST");
  icms.motDesICMS = PeloCodigo(MotivoDesoneracaoICMSDoCodigo, Texto(no, "motDesICMS"));
  icms.pCredSN = Moeda(no, "pCredSN");
  icms.vCredICMSSN = Moeda(no, "vCredICMSSN");
  icms.vBCSTDest = Moeda(no, "vBCSTDest");
  icms.vICMSSTDest = Moeda(no, "vICMSSTDest");
  icms.pRedBCEfet = Moeda(no, "pRedBCEfet");
  icms.vBCEfet = Moeda(no, "vBCEfet");
  icms.pICMSEfet = Moeda(no, "pICMSEfet");
  icms.vICMSEfet = Moeda(no, "vICMSEfet");
  icms.vICMSSubstituto = Moeda(no, "vICMSSubstituto");
  icms.vICMSSTDeson = Moeda(no, "vICMSSTDeson");
  icms.motDesICMSST = PeloCodigo(MotivoDesoneracaoICMSDoCodigo, Texto(no, "motDesICMSST"));
  icms.pFCPDif = Moeda(no, "pFCPDif");
  icms.vFCPDif = Moeda(no, "vFCPDif");
  icms.vFCPEfet = Moeda(no, "vFCPEfet");
  icms.adRemICMS = Moeda(no, "adRemICMS");
  icms.vICMSMono = Moeda(no, "vICMSMono");
  icms.adRemICMSReten = Moeda(no, "adRemICMSReten");
  icms.vICMSMonoReten = Moeda(no, "vICMSMonoReten");
  icms.vICMSMonoDif = Moeda(no, "vICMSMonoDif");
  icms.adRemICMSRet = Moeda(no, "adRemICMSRet");
  icms.vICMSMonoRet = Moeda(no, "vICMSMonoRet");
  icms.qBCMono = Moeda(no, "qBCMono");
  icms.qBCMonoReten = Moeda(no, "qBCMonoReten");
  icms.pRedAdRem = Moeda(no, "pRedAdRem");
  // The reduction must be read before this test. With pRedAdRem absent or 0 the reason is not even
  // looked for, and motRedAdRem keeps the value it had before the call.
  if (!icms.pRedAdRem.IsZero()) icms.motRedAdRem = PeloCodigo(MotRedAdRemDoCodigo, Texto(no, "motRedAdRem"));
  icms.qBCMonoRet = Moeda(no, "qBCMonoRet");
  icms.vICMSMonoOp = Moeda(no, "vICMSMonoOp");
  // Three outcomes, so that an absent tag stays distinct from an explicit no: "1" gives tieSim,
  // "0" gives tieNao, and empty or other text gives tieNenhum.
  const std::string deduz = Texto(no, "indDeduzDeson");
  icms.indDeduzDeson = deduz == "1"   ? TIndicadorEx::tieSim
                       : deduz == "0" ? TIndicadorEx::tieNao
                                      : TIndicadorEx::tieNenhum;
  icms.cBenefRBC = Texto(no, "cBenefRBC");
}

// Finds the sub-group by trying the names of kICMS, reads it through LerGrupoICMS, then corrects
// the CST for the two groups whose name carries part of the meaning. An ICMS element with none of
// the listed sub-groups leaves icms untouched.
void LerICMS(TICMS& icms, TZeltXmlNode icmsNo) {
  const TZeltXmlCampos<kICMS> no(icmsNo);
  // The walk follows the list and does not stop at the first match. If ICMS00 and ICMS20 were both
  // present, ICMS20 would be read last and its values would stand, since LerGrupoICMS sets absent
  // fields too.
  for (std::size_t k = 0; k < kICMS.Tamanho(); ++k)
    if (const TZeltXmlNode grupo = no.NaPosicao(k)) LerGrupoICMS(icms, grupo);
  // The shared-operation and ST-transfer groups write a plain CST; their name restores the
  // member that marks them.
  if (no.Find("ICMSPart")) {
    // This has to come after the loop, which writes the plain CST. An ICMSPart with CST "10"
    // arrives as cst10 and leaves as cstPart10; a CST other than 10 or 90 stays as read.
    if (icms.CST == TpcnCSTIcms::cst10) icms.CST = TpcnCSTIcms::cstPart10;
    else if (icms.CST == TpcnCSTIcms::cst90) icms.CST = TpcnCSTIcms::cstPart90;
  } else if (no.Find("ICMSST")) {
    // The same correction for ICMSST: "41" becomes cstRep41 and "60" becomes cstRep60. It is
    // looked at when there is no ICMSPart.
    if (icms.CST == TpcnCSTIcms::cst41) icms.CST = TpcnCSTIcms::cstRep41;
    else if (icms.CST == TpcnCSTIcms::cst60) icms.CST = TpcnCSTIcms::cstRep60;
  }
}

// IPITrib and IPINT are child groups, the other names plain fields. The situation code sits inside
// the child groups, not beside clEnq or cEnq.
constexpr auto kIPI = NomesXml("clEnq", "CNPJProd", "cSelo", "qSelo", "cEnq", "IPITrib", "IPINT");
constexpr auto kIPITrib = NomesXml("CST", "vBC", "qUnid", "vUnid", "pIPI", "vIPI");

// Reads the common fields, sets a default CST from the direction of the invoice, then lets IPITrib
// or IPINT replace it. tpNF comes from FNFe->Ide, so the identification must be filled before the
// items are read for the default to be right.
void LerIPI(TIPI& ipi, TZeltXmlNode ipiNo, TpcnTipoNFe tpNF) {
  const TZeltXmlCampos<kIPI> no(ipiNo);
  ipi.clEnq = Texto(no, "clEnq");
  ipi.CNPJProd = Texto(no, "CNPJProd");
  ipi.cSelo = Texto(no, "cSelo");
  ipi.qSelo = Inteiro(no, "qSelo");
  ipi.cEnq = Texto(no, "cEnq");
  // The default stands when the IPI element has neither child group: ipi53 for an inbound invoice,
  // ipi03 otherwise. It must be set before the two groups below, or it would overwrite the code
  // they read.
  ipi.CST = tpNF == TpcnTipoNFe::tnEntrada ? TpcnCstIpi::ipi53 : TpcnCstIpi::ipi03;
  // Without IPITrib the base, quantity, rate and amount keep the values they had; they are not
  // reset to 0.
  if (const TZeltXmlCampos<kIPITrib> trib(no.Find("IPITrib")); trib) {
    ipi.CST = PeloCodigo(CstIpiDoCodigo, Texto(trib, "CST"));
    ipi.vBC = Moeda(trib, "vBC");
    ipi.qUnid = Moeda(trib, "qUnid");
    ipi.vUnid = Moeda(trib, "vUnid");
    ipi.pIPI = Moeda(trib, "pIPI");
    ipi.vIPI = Moeda(trib, "vIPI");
  }
  // A non-taxed IPI brings nothing but its CST, so the node is read directly, without a list of
  // names. Should both groups be present, this code is the one that stays.
  if (const TZeltXmlNode nt = no.Find("IPINT")) ipi.CST = PeloCodigo(CstIpiDoCodigo, Texto(nt, "CST"));
}

// PIS and COFINS have the same four forms (Aliq, Qtde, NT, Outr) and differ only in their
// names and in the members that hold the rate and the value: one reader serves both.
constexpr auto kPIS = NomesXml("PISAliq", "PISQtde", "PISNT", "PISOutr");
// One list covers the fields of the Aliq, Qtde and Outr forms together. The NT form is read
// straight from its node, as just its CST matters.
constexpr auto kFormaPIS = NomesXml("CST", "vBC", "pPIS", "qBCProd", "vAliqProd", "vPIS");
constexpr auto kCOFINS = NomesXml("COFINSAliq", "COFINSQtde", "COFINSNT", "COFINSOutr");
constexpr auto kFormaCOFINS = NomesXml("CST", "vBC", "pCOFINS", "qBCProd", "vAliqProd", "vCOFINS");

// Grupo and Forma are the name lists; the tags and member pointers supply what differs between the
// two taxes. aliquota and valor have the same type, as do the two tags, so exchanging them would
// still compile and would put the rate in the amount. Fields that the form found does not bring
// keep their previous values.
template <const auto& Grupo, const auto& Forma, class G, class Conversao>
void LerPISouCOFINS(G& g, TZeltXmlNode grupo, const std::array<TNomeDe<Grupo>, 4>& formas,
                    TNomeDe<Forma> tagAliquota, TNomeDe<Forma> tagValor, Conversao cstDoCodigo,
                    Currency G::*aliquota, Currency G::*valor) {
  // formas is used by index: 0 is Aliq, 1 Qtde, 2 NT and 3 Outr. The callers must pass the names
  // in that order, because the index decides which fields are read.
  const TZeltXmlCampos<Grupo> no(grupo);
  // The four tests are independent, not an else chain. A document is expected to bring one form;
  // with more than one, the later test replaces the CST and the fields both forms share.
  if (const TZeltXmlCampos<Forma> x(no.Find(formas[0])); x) {  // Aliq
    g.CST = PeloCodigo(cstDoCodigo, Texto(x, "CST"));
    g.vBC = Moeda(x, "vBC");
    g.*aliquota = Moeda(x, tagAliquota);
    g.*valor = Moeda(x, tagValor);
  }
  // Taxed by quantity: qBCProd and vAliqProd take the place of base and percentage, so vBC and the
  // rate member are left alone.
  if (const TZeltXmlCampos<Forma> x(no.Find(formas[1])); x) {  // Qtde
    g.CST = PeloCodigo(cstDoCodigo, Texto(x, "CST"));
    g.qBCProd = Moeda(x, "qBCProd");
    g.vAliqProd = Moeda(x, "vAliqProd");
    g.*valor = Moeda(x, tagValor);
  }
  if (const TZeltXmlNode x = no.Find(formas[2])) g.CST = PeloCodigo(cstDoCodigo, Texto(x, "CST"));  // NT
  // Outr may be computed by percentage or by quantity, so both sets of fields are read. The set
  // that is absent comes out as 0, which is how a consumer can tell the two apart.
  if (const TZeltXmlCampos<Forma> x(no.Find(formas[3])); x) {  // Outr
    g.CST = PeloCodigo(cstDoCodigo, Texto(x, "CST"));
    g.vBC = Moeda(x, "vBC");
    g.*aliquota = Moeda(x, tagAliquota);
    g.qBCProd = Moeda(x, "qBCProd");
    g.vAliqProd = Moeda(x, "vAliqProd");
    g.*valor = Moeda(x, tagValor);
  }
}

// Binds the shared reader to PIS. The text "pPIS" and &TPIS::pPIS must name the same field, and
// likewise the pair for vPIS, since nothing in the shared reader relates a tag to its member.
void LerPIS(TPIS& pis, TZeltXmlNode no) {
  LerPISouCOFINS<kPIS, kFormaPIS>(pis, no, {"PISAliq", "PISQtde", "PISNT", "PISOutr"}, "pPIS", "vPIS",
                                  CstPisDoCodigo, &TPIS::pPIS, &TPIS::vPIS);
}

// The COFINS binding, with its own lists and conversion; vBC, qBCProd and vAliqProd have the same
// tags in both taxes and so are not passed.
void LerCOFINS(TCOFINS& cofins, TZeltXmlNode no) {
  LerPISouCOFINS<kCOFINS, kFormaCOFINS>(cofins, no, {"COFINSAliq", "COFINSQtde", "COFINSNT", "COFINSOutr"},
                                        "pCOFINS", "vCOFINS", CstCofinsDoCodigo, &TCOFINS::pCOFINS,
                                        &TCOFINS::vCOFINS);
}

// Expects a node that exists, which LerImposto checks. ISSQN has no sub-groups, so its fields are
// read directly from the node and assigned even when the tag is absent.
void LerISSQN(TISSQN& iss, TZeltXmlNode no) {
  iss.vBC = Moeda(no, "vBC");
  iss.vAliq = Moeda(no, "vAliq");
  iss.vISSQN = Moeda(no, "vISSQN");
  iss.cMunFG = Inteiro(no, "cMunFG");
  iss.cListServ = Texto(no, "cListServ");
  iss.cSitTrib = PeloCodigo(ISSQNcSitTribDoCodigo, Texto(no, "cSitTrib"));
  iss.vDeducao = Moeda(no, "vDeducao");
  iss.vOutro = Moeda(no, "vOutro");
  iss.vDescIncond = Moeda(no, "vDescIncond");
  iss.vDescCond = Moeda(no, "vDescCond");
  iss.vISSRet = Moeda(no, "vISSRet");
  iss.indISS = PeloCodigo(IndISSDoCodigo, Texto(no, "indISS"));
  iss.cServico = Texto(no, "cServico");
  iss.cMun = Inteiro(no, "cMun");
  iss.cPais = Inteiro(no, "cPais");
  iss.nProcesso = Texto(no, "nProcesso");
  iss.indIncentivo = PeloCodigo(IndIncentivoDoCodigo, Texto(no, "indIncentivo"));
}

// xCampo is an attribute of the element while xTexto is a child element, hence the two ways of
// reading. An absent xTexto does replace the old text, with an empty one.
void LerObs(TobsItem& obs, TZeltXmlNode no) {
  if (const auto campo = no.Attribute("xCampo")) obs.xCampo = *campo;
  obs.xTexto = Texto(no, "xTexto");
}

}  // namespace

// The direct children of det that LerDet looks up. A further child needs its name here before it
// can be read through det.
constexpr auto kDet = NomesXml("infAdProd", "prod", "imposto", "impostoDevol", "obsItem", "vItem", "DFeReferenciado");

// The item's number is its position in the document; the nItem attribute is not read.
void TNFeXmlReader::LerDet(TZeltXmlNode detNo) {
  const TZeltXmlCampos<kDet> det(detNo);
  // New() appends the item first, and the rest of the method fills it in place. If a date or a
  // strict reform code raises further down, nothing here removes it, so a partly filled item stays
  // in FNFe->Det.
  TDetCollectionItem& item = FNFe->Det.New();
  // Count() is taken after New(), which makes the numbering start at 1: the third det read gets
  // nItem 3. Taken before New(), it would give 2.
  item.Prod.nItem = FNFe->Det.Count();
  item.infAdProd = Texto(det, "infAdProd");
  // The nodes for prod and imposto go on unchecked because both methods return at once on a
  // missing one, leaving that part of the item as New() made it.
  LerProd(item, det.Find("prod"));
  LerImposto(item, det.Find("imposto"));
  // The returned IPI sits one level deeper, in an IPI element inside impostoDevol. It is a
  // different element from the IPI of imposto, which LerImposto reads.
  if (const TZeltXmlNode devol = det.Find("impostoDevol")) {
    item.pDevol = Moeda(devol, "pDevol");
    if (const TZeltXmlNode ipi = devol.Find("IPI")) item.vIPIDevol = Moeda(ipi, "vIPIDevol");
  }
  LerObsItem(item, det.Find("obsItem"));
  item.vItem = Moeda(det, "vItem");
  LerDFeReferenciado(item.DFeReferenciado, det.Find("DFeReferenciado"));
}

// Holds the plain fields and also the repeated and nested groups at the end, from NVE to comb,
// because those too are looked up through the same object.
constexpr auto kProd = NomesXml(
    "cProd", "cEAN", "cBarra", "xProd", "NCM", "CEST", "indEscala", "CNPJFab", "cBenef", "gCred", "EXTIPI",
    "CFOP", "uCom", "qCom", "vUnCom", "vProd", "cEANTrib", "cBarraTrib", "uTrib", "qTrib", "vUnTrib", "vFrete",
    "vSeg", "vDesc", "vOutro", "indTot", "xPed", "nItemPed", "nRECOPI", "nFCI", "indBemMovelUsado", "NVE", "DI",
    "detExport", "rastro", "veicProd", "med", "arma", "comb");

// Reads the plain fields, then hands each nested group to its own method. A missing prod ends the
// method before the lists are cleared.
void TNFeXmlReader::LerProd(TDetCollectionItem& item, TZeltXmlNode prod) {
  const TZeltXmlCampos<kProd> no(prod);
  if (!no) return;
  TProd& p = item.Prod;
  p.cProd = Texto(no, "cProd");
  p.cEAN = Texto(no, "cEAN");
  p.cBarra = Texto(no, "cBarra");
  p.xProd = Texto(no, "xProd");
  p.NCM = Texto(no, "NCM");
  p.CEST = Texto(no, "CEST");
  // Below version 4 these fields and gCred are skipped even if the document has them, and keep
  // their initial values. The layout version must therefore be known before the items are read.
  if (Versao4ouMais()) {
    p.indEscala = PeloCodigo(IndEscalaDoCodigo, Texto(no, "indEscala"));
    p.CNPJFab = Texto(no, "CNPJFab");
    p.cBenef = Texto(no, "cBenef");
    for (const TZeltXmlNode& g : no.FindAll("gCred")) {
      TCredPresumidoCollectionItem& cred = p.CredPresumido.New();
      cred.cCredPresumido = Texto(g, "cCredPresumido");
      cred.pCredPresumido = Decimal(g, "pCredPresumido");
      cred.vCredPresumido = Decimal(g, "vCredPresumido");
    }
  }
  p.EXTIPI = Texto(no, "EXTIPI");
  p.CFOP = Texto(no, "CFOP");
  p.uCom = Texto(no, "uCom");
  p.qCom = Moeda(no, "qCom");
  // The unit prices vUnCom and vUnTrib go through Decimal, while quantities and totals go through
  // Moeda. Keep that distinction when adding a field, as the two readers serve different number
  // types.
  p.vUnCom = Decimal(no, "vUnCom");
  p.vProd = Moeda(no, "vProd");
  p.cEANTrib = Texto(no, "cEANTrib");
  p.cBarraTrib = Texto(no, "cBarraTrib");
  p.uTrib = Texto(no, "uTrib");
  p.qTrib = Moeda(no, "qTrib");
  p.vUnTrib = Decimal(no, "vUnTrib");
  p.vFrete = Moeda(no, "vFrete");
  p.vSeg = Moeda(no, "vSeg");
  p.vDesc = Moeda(no, "vDesc");
  p.vOutro = Moeda(no, "vOutro");
  p.IndTot = PeloCodigo(IndicadorTotalDoCodigo, Texto(no, "indTot"));
  p.xPed = Texto(no, "xPed");
  p.nItemPed = Texto(no, "nItemPed");
  p.nRECOPI = Texto(no, "nRECOPI");
  p.nFCI = Texto(no, "nFCI");
  p.indBemMovelUsado = PeloCodigo(IndicadorExDoCodigo, Texto(no, "indBemMovelUsado"));

  // NVE is a repeated element with its text directly inside it, so the element's own text is taken
  // and no child is looked up.
  for (const TZeltXmlNode& nve : no.FindAll("NVE")) p.NVE.New().NVE = TextoDoElemento(nve);

  // These lists are emptied before they are filled.
  p.DI.Clear();
  for (const TZeltXmlNode& di : no.FindAll("DI")) LerDI(p.DI.New(), di);
  p.detExport.Clear();
  for (const TZeltXmlNode& e : no.FindAll("detExport")) LerDetExport(p.detExport.New(), e);
  p.rastro.Clear();
  for (const TZeltXmlNode& r : no.FindAll("rastro")) LerRastro(p.rastro.New(), r);
  // veicProd and comb occur once and are plain members, not lists. They are passed without a test
  // because their methods return on a missing node.
  LerVeicProd(p.veicProd, no.Find("veicProd"));
  p.med.Clear();
  for (const TZeltXmlNode& m : no.FindAll("med")) LerMed(p.med.New(), m);
  p.arma.Clear();
  for (const TZeltXmlNode& a : no.FindAll("arma")) LerArma(p.arma.New(), a);
  LerComb(p.comb, no.Find("comb"));
}

// Fills one import declaration and its additions. Tags follow the XML spelling, which is
// case-sensitive, and may differ from the member: nDI goes to nDi, dDI to dDi and nSeqAdic to
// nSeqAdi.
void TNFeXmlReader::LerDI(TDICollectionItem& di, TZeltXmlNode no) {
  di.nDi = Texto(no, "nDI");
  // A malformed date can raise here, unlike the lenient reads around it, and the exception ends
  // the reading of the whole item.
  di.dDi = Data(no, "dDI");
  di.xLocDesemb = Texto(no, "xLocDesemb");
  di.UFDesemb = Texto(no, "UFDesemb");
  di.dDesemb = Data(no, "dDesemb");
  di.tpViaTransp = PeloCodigo(TipoViaTranspDoCodigo, InteiroComoTexto(no, "tpViaTransp"));  // "01" = "1"
  di.vAFRMM = Moeda(no, "vAFRMM");
  // Goes through an integer as tpViaTransp does, so a leading zero does not stop the code from
  // matching.
  di.tpIntermedio = PeloCodigo(TipoIntermedioDoCodigo, InteiroComoTexto(no, "tpIntermedio"));
  // Takes the node and no tag, because the identification may come under either of two element
  // names.
  di.CNPJ = CNPJouCPF(no);
  di.UFTerceiro = Texto(no, "UFTerceiro");
  di.cExportador = Texto(no, "cExportador");
  di.adi.Clear();
  for (const TZeltXmlNode& a : no.FindAll("adi")) {
    TAdiCollectionItem& adi = di.adi.New();
    adi.nAdicao = Inteiro(a, "nAdicao");
    adi.nSeqAdi = Inteiro(a, "nSeqAdic");
    adi.cFabricante = Texto(a, "cFabricante");
    adi.vDescDI = Moeda(a, "vDescDI");
    adi.nDraw = Texto(a, "nDraw");
  }
}

void TNFeXmlReader::LerDetExport(TdetExportCollectionItem& exp, TZeltXmlNode no) {
  exp.nDraw = Texto(no, "nDraw");
  // The indirect-export data is nested in exportInd. When that is absent, nRE, chNFe and qExport
  // stay as New() left them.
  if (const TZeltXmlNode ind = no.Find("exportInd")) {
    exp.nRE = Texto(ind, "nRE");
    exp.chNFe = Texto(ind, "chNFe");
    exp.qExport = Moeda(ind, "qExport");
  }
}

void TNFeXmlReader::LerRastro(TRastroCollectionItem& rastro, TZeltXmlNode no) {
  rastro.nLote = Texto(no, "nLote");
  rastro.qLote = Moeda(no, "qLote");
  rastro.dFab = Data(no, "dFab");
  rastro.dVal = Data(no, "dVal");
  rastro.cAgreg = Texto(no, "cAgreg");
}

// Most of the vehicle data is kept as text exactly as written, including weights and power, so
// leading zeros and decimal places survive. The fields read with Inteiro lose them: "06" in tpVeic
// becomes 6.
void TNFeXmlReader::LerVeicProd(TveicProd& v, TZeltXmlNode no) {
  if (!no) return;
  v.tpOP = PeloCodigo(TipoOperacaoDoCodigo, Texto(no, "tpOp"));
  v.chassi = Texto(no, "chassi");
  v.cCor = Texto(no, "cCor");
  v.xCor = Texto(no, "xCor");
  v.pot = Texto(no, "pot");
  v.Cilin = Texto(no, "cilin");
  v.pesoL = Texto(no, "pesoL");
  v.pesoB = Texto(no, "pesoB");
  v.nSerie = Texto(no, "nSerie");
  v.tpComb = Texto(no, "tpComb");
  v.nMotor = Texto(no, "nMotor");
  v.CMT = Texto(no, "CMT");
  v.dist = Texto(no, "dist");
  v.anoMod = Inteiro(no, "anoMod");
  v.anoFab = Inteiro(no, "anoFab");
  v.tpPint = Texto(no, "tpPint");
  v.tpVeic = Inteiro(no, "tpVeic");
  v.espVeic = Inteiro(no, "espVeic");
  v.VIN = Texto(no, "VIN");
  v.condVeic = PeloCodigo(CondicaoVeiculoDoCodigo, Texto(no, "condVeic"));
  v.cMod = Texto(no, "cMod");
  v.cCorDENATRAN = Texto(no, "cCorDENATRAN");
  v.lota = Inteiro(no, "lota");
  v.tpRest = Inteiro(no, "tpRest");
}

// Every field is looked for in any version, although the writer writes the ANVISA fields
// only from 4.00 and the batch fields only before it.
void TNFeXmlReader::LerMed(TMedCollectionItem& med, TZeltXmlNode no) {
  med.cProdANVISA = Texto(no, "cProdANVISA");
  med.xMotivoIsencao = Texto(no, "xMotivoIsencao");
  med.nLote = Texto(no, "nLote");
  med.qLote = Moeda(no, "qLote");
  med.dFab = Data(no, "dFab");
  med.dVal = Data(no, "dVal");
  med.vPMC = Moeda(no, "vPMC");
}

// Called once for each arma element, on an entry just created by LerProd, so no test for a missing
// node is needed.
void TNFeXmlReader::LerArma(TArmaCollectionItem& arma, TZeltXmlNode no) {
  arma.tpArma = PeloCodigo(TipoArmaDoCodigo, Texto(no, "tpArma"));
  arma.nSerie = Texto(no, "nSerie");
  arma.nCano = Texto(no, "nCano");
  arma.descr = Texto(no, "descr");
}

// Fuel data. The plain fields are assigned whether or not their tags exist, whereas a missing
// sub-group such as CIDE or encerrante leaves its members untouched.
void TNFeXmlReader::LerComb(TComb& c, TZeltXmlNode no) {
  if (!no) return;
  c.cProdANP = Inteiro(no, "cProdANP");
  c.pMixGN = Moeda(no, "pMixGN");
  c.descANP = Texto(no, "descANP");
  c.pGLP = Moeda(no, "pGLP");
  c.pGNn = Moeda(no, "pGNn");
  c.pGNi = Moeda(no, "pGNi");
  c.vPart = Moeda(no, "vPart");
  c.CODIF = Texto(no, "CODIF");
  c.qTemp = Moeda(no, "qTemp");
  // The tag is UFCons and the member UFcons; the same difference appears in ICMSCons below.
  c.UFcons = Texto(no, "UFCons");
  if (const TZeltXmlNode g = no.Find("CIDE")) {
    c.CIDE.qBCProd = Moeda(g, "qBCProd");
    c.CIDE.vAliqProd = Moeda(g, "vAliqProd");
    c.CIDE.vCIDE = Moeda(g, "vCIDE");
  }
  if (const TZeltXmlNode g = no.Find("encerrante")) {
    c.encerrante.nBico = Inteiro(g, "nBico");
    c.encerrante.nBomba = Inteiro(g, "nBomba");
    c.encerrante.nTanque = Inteiro(g, "nTanque");
    c.encerrante.vEncIni = Moeda(g, "vEncIni");
    c.encerrante.vEncFin = Moeda(g, "vEncFin");
  }
  c.pBio = Moeda(no, "pBio");
  // A blend can have several origins, so one entry is added for each origComb found, with its own
  // state code and share.
  for (const TZeltXmlNode& g : no.FindAll("origComb")) {
    TorigCombCollectionItem& o = c.origComb.New();
    o.indImport = PeloCodigo(IndImportDoCodigo, Texto(g, "indImport"));
    o.cUFOrig = Inteiro(g, "cUFOrig");
    o.pOrig = Moeda(g, "pOrig");
  }
  // The tag ICMSComb fills the member called ICMS. This is the fuel group's own data, separate
  // from the item's ICMS in imposto.
  if (const TZeltXmlNode g = no.Find("ICMSComb")) {
    c.ICMS.vBCICMS = Moeda(g, "vBCICMS");
    c.ICMS.vICMS = Moeda(g, "vICMS");
    c.ICMS.vBCICMSST = Moeda(g, "vBCICMSST");
    c.ICMS.vICMSST = Moeda(g, "vICMSST");
  }
  if (const TZeltXmlNode g = no.Find("ICMSInter")) {
    c.ICMSInter.vBCICMSSTDest = Moeda(g, "vBCICMSSTDest");
    c.ICMSInter.vICMSSTDest = Moeda(g, "vICMSSTDest");
  }
  if (const TZeltXmlNode g = no.Find("ICMSCons")) {
    c.ICMSCons.vBCICMSSTCons = Moeda(g, "vBCICMSSTCons");
    c.ICMSCons.vICMSSTCons = Moeda(g, "vICMSSTCons");
    c.ICMSCons.UFcons = Texto(g, "UFCons");
  }
}

constexpr auto kImposto = NomesXml("vTotTrib", "ICMS", "ICMSUFDest", "IPI", "II", "PIS", "PISST", "COFINS",
                                   "COFINSST", "ISSQN", "IS", "IBSCBS");

// Dispatches each tax to its reader or reads it in place. A tax whose element is absent is not
// reset, while vTotTrib is assigned in any case. The taxes do not depend on one another, but IPI
// depends on the invoice direction in Ide.
void TNFeXmlReader::LerImposto(TDetCollectionItem& item, TZeltXmlNode imposto) {
  const TZeltXmlCampos<kImposto> no(imposto);
  if (!no) return;
  TImposto& imp = item.Imposto;
  imp.vTotTrib = Moeda(no, "vTotTrib");
  if (const TZeltXmlNode icms = no.Find("ICMS")) LerICMS(imp.ICMS, icms);
  if (const TZeltXmlNode g = no.Find("ICMSUFDest")) {
    TICMSUFDest& d = imp.ICMSUFDest;
    d.vBCUFDest = Moeda(g, "vBCUFDest");
    d.vBCFCPUFDest = Moeda(g, "vBCFCPUFDest");
    d.pFCPUFDest = Moeda(g, "pFCPUFDest");
    d.pICMSUFDest = Moeda(g, "pICMSUFDest");
    d.pICMSInter = Moeda(g, "pICMSInter");
    d.pICMSInterPart = Moeda(g, "pICMSInterPart");
    d.vFCPUFDest = Moeda(g, "vFCPUFDest");
    d.vICMSUFDest = Moeda(g, "vICMSUFDest");
    d.vICMSUFRemet = Moeda(g, "vICMSUFRemet");
  }
  if (const TZeltXmlNode g = no.Find("IPI")) LerIPI(imp.IPI, g, FNFe->Ide.tpNF);
  if (const TZeltXmlNode g = no.Find("II")) {
    imp.II.vBc = Moeda(g, "vBC");
    imp.II.vDespAdu = Moeda(g, "vDespAdu");
    imp.II.vII = Moeda(g, "vII");
    imp.II.vIOF = Moeda(g, "vIOF");
  }
  if (const TZeltXmlNode g = no.Find("PIS")) LerPIS(imp.PIS, g);
  // The substitution groups are flat, with no Aliq, Qtde or Outr below them, so LerPISouCOFINS
  // does not apply and the fields are read here. Percentage and quantity fields are both read.
  if (const TZeltXmlNode g = no.Find("PISST")) {
    TPISST& st = imp.PISST;
    st.vBc = Moeda(g, "vBC");
    st.pPis = Moeda(g, "pPIS");
    st.qBCProd = Moeda(g, "qBCProd");
    st.vAliqProd = Moeda(g, "vAliqProd");
    st.vPIS = Moeda(g, "vPIS");
    st.indSomaPISST = PeloCodigo(IndSomaPISSTDoCodigo, Texto(g, "indSomaPISST"));
  }
  if (const TZeltXmlNode g = no.Find("COFINS")) LerCOFINS(imp.COFINS, g);
  if (const TZeltXmlNode g = no.Find("COFINSST")) {
    TCOFINSST& st = imp.COFINSST;
    st.vBC = Moeda(g, "vBC");
    st.pCOFINS = Moeda(g, "pCOFINS");
    st.qBCProd = Moeda(g, "qBCProd");
    st.vAliqProd = Moeda(g, "vAliqProd");
    st.vCOFINS = Moeda(g, "vCOFINS");
    st.indSomaCOFINSST = PeloCodigo(IndSomaCOFINSSTDoCodigo, Texto(g, "indSomaCOFINSST"));
  }
  if (const TZeltXmlNode g = no.Find("ISSQN")) LerISSQN(imp.ISSQN, g);
  // The two reform readers test for a missing node themselves. They use strict codes, so an
  // unknown one raises from here, and LerDet then does not reach impostoDevol, obsItem, vItem or
  // DFeReferenciado for this item.
  LerIS(imp.ISel, no.Find("IS"));
  LerIBSCBS(imp.IBSCBS, no.Find("IBSCBS"));
}

// Only the first obsCont and the first obsFisco; an absent xCampo keeps the field's value.
void TNFeXmlReader::LerObsItem(TDetCollectionItem& item, TZeltXmlNode no) {
  if (!no) return;
  if (const TZeltXmlNode g = no.Find("obsCont")) LerObs(item.obsCont, g);
  if (const TZeltXmlNode g = no.Find("obsFisco")) LerObs(item.obsFisco, g);
}

// An absent group leaves ref as it was. The nItem here is the item number inside the referenced
// document, unrelated to the position that LerDet assigns.
void TNFeXmlReader::LerDFeReferenciado(TDFeReferenciado& ref, TZeltXmlNode no) {
  if (!no) return;
  ref.chaveAcesso = Texto(no, "chaveAcesso");
  ref.nItem = Inteiro(no, "nItem");
}

}  // namespace zelt
