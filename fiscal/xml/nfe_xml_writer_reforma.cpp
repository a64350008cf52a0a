// fiscal/xml/nfe_xml_writer_reforma.cpp
// The item groups of the consumption-tax reform: the selective tax IS, the goods-and-services
// taxes IBSCBS (state and municipal IBS, CBS, with deferral, returned tax and rate reduction;
// regular taxation, presumed credits, government purchase; the single-phase groups; the credit
// transfer; the presumed credit of the Manaus free zone) and the item's referenced document
// DFeReferenciado. An item that writes IBSCBS marks the run so that the totals write
// IBSCBSTot.
//
// The official schema of the reform layout is the last word on what each field may hold: a
// zero vIBS is written (the schema requires it), pDifCBS carries two decimals, and the
// quantities that open a single-phase group or follow a tax unit (qBCMono, qBCMonoReten,
// qBCMonoRet, qTrib) are always written, a zero one reported as missing, since the schema
// takes neither a zero nor an absent quantity there.
//
// Owns nothing beyond the detached elements it returns. Never raises: rule breaches and an
// invalid referenced access key become alert lines.
#include "fiscal/xml/nfe_xml_writer.hpp"

#include "fiscal/model/chave_acesso.hpp"
#include "fiscal/model/dfe_conversao.hpp"
#include "fiscal/model/pcn_conversao_nfe.hpp"
#include "fiscal/xml/nfe_xml_writer_comum.hpp"
#include "platform/core/text.hpp"

namespace zelt {

using namespace escrita_nfe;

namespace {

constexpr int kModeloNFe = 55;

}  // namespace

// Builds the item's IS element and never returns an empty pointer: the two classification fields
// are appended first, and with no base, rate, unit, quantity or amount the element goes back
// holding just those two. A caller that wants no IS for an item must therefore not call this
// method.
TZeltXmlNodePtr TNFeXmlWriter::GerarIS(const TgIS& IS) {
  TZeltXmlNodePtr e = NovoElemento("IS");
  e->AppendChild(NovoCampo(tcStr, "UB03", "CSTIS", 3, 3, 1, TextoCSTIS(IS.CSTIS), "Código da situação tributária "));
  e->AppendChild(NovoCampo(tcStr, "UB04", "cClassTribIS", 6, 6, 1, IS.cClassTribIS,
                           "Código de Classificação Tributária do IBS e CBS"));
  // Either half of the pair is enough to bring out both. With uTrib "KG" and qTrib 0 the flag is
  // true, so uTrib and qTrib are both appended and UB10 gets an alert; with a blank uTrib and
  // qTrib 5 the pair is appended as well. Trim serves the test alone, and the field receives uTrib
  // as the model holds it.
  const bool temUnidade = !Trim(IS.uTrib).empty() || IS.qTrib > 0;
  // The early return keeps the amounts together: vBCIS, pIS and vIS either all follow the
  // classification or are all left out. An item with vIS 10 and nothing else still gets vBCIS and
  // pIS, both zero.
  if (!(IS.vBCIS > 0 || IS.pIS > 0 || temUnidade || IS.vIS > 0)) return e;

  e->AppendChild(NovoCampo(tcDe2, "UB06", "vBCIS", 1, 15, 1, IS.vBCIS, "Valor da Base de Cálculo do Imposto Seletivo"));
  e->AppendChild(NovoCampo(tcDe2, "UB07", "pIS", 1, 5, 1, IS.pIS, "Alíquota do Imposto Seletivo"));
  e->AppendChild(NovoCampo(tcDe2, "UB08", "pISEspec", 1, 5, 0, IS.pISEspec,
                           "Alíquota específica por unidade de medida apropriada"));
  if (temUnidade) {
    // Unit and quantity travel as a pair, and the quantity must be positive.
    e->AppendChild(NovoCampo(tcStr, "UB09", "uTrib", 1, 6, 1, IS.uTrib, "Unidade Tributável"));
    e->AppendChild(NovoCampo(tcDe4, "UB10", "qTrib", 1, 15, 1, IS.qTrib, "Quantidade Tributável"));
    // The alert comes on top of the field already appended, so the element keeps its shape and the
    // breach is reported separately. A negative quantity is caught here too, because a filled unit
    // alone leads into this block.
    if (IS.qTrib <= 0) RegistrarAlerta("UB10", "qTrib", "Quantidade Tributável", kNenhumValor);
  }
  e->AppendChild(NovoCampo(tcDe2, "UB11", "vIS", 1, 15, 1, IS.vIS, "Valor do Imposto Seletivo"));
  return e;
}

// Writes the two classification fields and then lets the CST choose at most one inner group.
// Without a CST or a cClassTrib it returns an empty pointer and leaves the run unmarked, so such
// an item does not cause an IBSCBSTot.
TZeltXmlNodePtr TNFeXmlWriter::GerarIBSCBS(const TIBSCBS& IBSCBS) {
  if (IBSCBS.CST == TCSTIBSCBS::cstNenhum || IBSCBS.cClassTrib.empty()) return {};

  // GerarIBSCBSTot reads this flag, so the items have to be generated before the totals. It is set
  // ahead of the switch because the element itself is what counts: an item whose CST brings no
  // inner group still marks the run.
  FpGerarGrupoIBSCBSTot = true;
  TZeltXmlNodePtr e = NovoElemento("IBSCBS");
  e->AppendChild(NovoCampo(tcStr, "UB12", "CST", 3, 3, 1, TextoCSTIBSCBS(IBSCBS.CST), "Código da situação tributária "));
  e->AppendChild(NovoCampo(tcStr, "UB13", "cClassTrib", 6, 6, 1, IBSCBS.cClassTrib,
                           "Código de Classificação Tributária do IBS e CBS"));

  // The credit transfer, the Manaus presumed credit and CST 550 exist only in the NF-e.
  const bool nfe = FNFe.Ide.modelo == kModeloNFe;
  // An NF-e item with CST 800 gets CST, cClassTrib and gTransfCred. The same item in a document of
  // model 65 gets the first two fields and no group, and no alert is registered here for the
  // difference.
  switch (IBSCBS.CST) {
    case TCSTIBSCBS::cst000:
    case TCSTIBSCBS::cst200:
    case TCSTIBSCBS::cst220:
    case TCSTIBSCBS::cst510:
      e->AppendChild(GerarGIBSCBS(IBSCBS.gIBSCBS));
      break;
    case TCSTIBSCBS::cst550:
      if (nfe) e->AppendChild(GerarGIBSCBS(IBSCBS.gIBSCBS));
      break;
    case TCSTIBSCBS::cst620:
      e->AppendChild(GerarGIBSCBSMono(IBSCBS.gIBSCBSMono));
      break;
    case TCSTIBSCBS::cst800:
      if (nfe) e->AppendChild(GerarGTransfCred(IBSCBS.gTransfCred));
      break;
    case TCSTIBSCBS::cst810:
      // CST 810 has a second condition besides the model: without a tpCredPresIBSZFM the group
      // stays out and the element ends after cClassTrib.
      if (nfe && IBSCBS.gCredPresIBSZFM.tpCredPresIBSZFM != TTpCredPresIBSZFM::tcpNenhum)
        e->AppendChild(GerarGCredPresIBSZFM(IBSCBS.gCredPresIBSZFM));
      break;
    // Any other CST is written with its classification alone, so a new CST that needs an inner
    // group has to be given a case above.
    default:
      break;
  }
  return e;
}

// Holds the ordinary taxation of an item, used for CST 000, 200, 220, 510 and, in an NF-e, 550.
// The base, the state, municipal and CBS groups and vIBS are appended every time, even when zero;
// the groups after gCBS depend on their rates. The order of the appends is the order of the
// elements in the XML, so keep it when adding a group.
TZeltXmlNodePtr TNFeXmlWriter::GerarGIBSCBS(const TgIBSCBS& gIBSCBS) {
  TZeltXmlNodePtr e = NovoElemento("gIBSCBS");
  e->AppendChild(NovoCampo(tcDe2, "UB16", "vBC", 1, 15, 1, gIBSCBS.vBC, "Valor da BC do ICMS"));
  e->AppendChild(GerarGIBSUF(gIBSCBS.gIBSUF));
  e->AppendChild(GerarGIBSMun(gIBSCBS.gIBSMun));
  e->AppendChild(NovoCampo(tcDe2, "UB35", "vIBS", 1, 15, 1, gIBSCBS.vIBS, "Valor da IBS"));
  e->AppendChild(GerarGCBS(gIBSCBS.gCBS));
  // The state rate decides for the whole group: once it is positive, GerarGTribRegular writes the
  // municipal and CBS fields as well, whatever their values.
  if (gIBSCBS.gTribRegular.pAliqEfetRegIBSUF > 0) e->AppendChild(GerarGTribRegular(gIBSCBS.gTribRegular));
  // The two presumed credits are independent of each other, each opened by its own percentage.
  // They share one builder, and the tag passed in is what tells them apart.
  if (gIBSCBS.gIBSCredPres.pCredPres > 0) e->AppendChild(GerarGCredPres(gIBSCBS.gIBSCredPres, "gIBSCredPres"));
  if (gIBSCBS.gCBSCredPres.pCredPres > 0) e->AppendChild(GerarGCredPres(gIBSCBS.gCBSCredPres, "gCBSCredPres"));
  // Two sources have to agree: the item must carry a state rate and the document header must name
  // a government entity. Rates left in the item of an ordinary sale are therefore not written.
  if (gIBSCBS.gTribCompraGov.pAliqIBSUF > 0 && FNFe.Ide.gCompraGov.tpEnteGov != TtpEnteGov::tcgNenhum)
    e->AppendChild(GerarGTribCompraGov(gIBSCBS.gTribCompraGov));
  return e;
}

namespace {

// gIBSUF, gIBSMun and gCBS share one shape: a rate, the optional deferral, returned tax and
// rate reduction, an amount.
struct TGrupoDeAliquota {
  // The struct is filled by position, and most members are string_view, so swapping two of them
  // still compiles and yields a wrong tag or id. Note that each tag comes before its id here,
  // while NovoCampo takes the id first.
  std::string_view tag;
  std::string_view tagAliquota, idAliquota, descAliquota;
  double aliquota;
  // The groups are held by reference and not copied. Each instance is a temporary that lives for
  // one call of GerarGrupoDeAliquota, and the model objects it refers to outlast that call.
  const TgDif& gDif;
  const TgDevTrib& gDevTrib;
  const TgRed& gRed;
  std::string_view tagValor, idValor, descValor;
  double valor;
};

// Common builder behind GerarGIBSUF, GerarGIBSMun and GerarGCBS. The rate opens the group and the
// amount closes it, both appended even when zero, with the optional groups between them in the
// order gDif, gDevTrib, gRed. With pRedAliq 0, pAliqEfet 0 and pRedutor 10, gRed is still
// appended, carrying two zero percentages. As a free function it reaches the writer through w, so
// the methods it calls must stay accessible from outside the class.
TZeltXmlNodePtr GerarGrupoDeAliquota(TNFeXmlWriter& w, const TGrupoDeAliquota& g, double pRedutor) {
  TZeltXmlNodePtr e = w.NovoElemento(g.tag);
  e->AppendChild(w.NovoCampo(tcDe4, g.idAliquota, g.tagAliquota, 1, 7, 1, g.aliquota, g.descAliquota));
  if (g.gDif.pDif > 0) e->AppendChild(w.GerarGDif(g.gDif));
  if (g.gDevTrib.vDevTrib > 0) e->AppendChild(w.GerarGDevTrib(g.gDevTrib));
  // A government purchase reduces every rate, so its reducer brings gRed out in each group.
  if (g.gRed.pRedAliq > 0 || g.gRed.pAliqEfet > 0 || pRedutor > 0) e->AppendChild(w.GerarGRed(g.gRed));
  e->AppendChild(w.NovoCampo(tcDe2, g.idValor, g.tagValor, 1, 15, 1, g.valor, g.descValor));
  return e;
}

}  // namespace

// Supplies the state's tags, ids and values to the shared builder. The reducer comes from the
// document header, not from the item, so it is the same for the three tax groups of every item.
TZeltXmlNodePtr TNFeXmlWriter::GerarGIBSUF(const TgIBSUF& gIBSUF) {
  return GerarGrupoDeAliquota(
      *this,
      {"gIBSUF", "pIBSUF", "UB18", "Alíquota do IBS de competência das UF", gIBSUF.pIBSUF, gIBSUF.gDif,
       gIBSUF.gDevTrib, gIBSUF.gRed, "vIBSUF", "UB35", "Valor do IBS de competência da UF", gIBSUF.vIBSUF},
      FNFe.Ide.gCompraGov.pRedutor);
}

TZeltXmlNodePtr TNFeXmlWriter::GerarGIBSMun(const TgIBSMun& gIBSMun) {
  return GerarGrupoDeAliquota(
      *this,
      {"gIBSMun", "pIBSMun", "UB18", "Alíquota do IBS de competência do Município", gIBSMun.pIBSMun,
       gIBSMun.gDif, gIBSMun.gDevTrib, gIBSMun.gRed, "vIBSMun", "UB35", "Valor do IBS de competência do Município",
       gIBSMun.vIBSMun},
      FNFe.Ide.gCompraGov.pRedutor);
}

// Follows the same path as the two IBS groups, so a change to GerarGrupoDeAliquota affects CBS
// too.
TZeltXmlNodePtr TNFeXmlWriter::GerarGCBS(const TgCBS& gCBS) {
  return GerarGrupoDeAliquota(*this,
                              {"gCBS", "pCBS", "UB61", "Alíquota da CBS", gCBS.pCBS, gCBS.gDif, gCBS.gDevTrib,
                               gCBS.gRed, "vCBS", "UB83", "Valor da CBS", gCBS.vCBS},
                              FNFe.Ide.gCompraGov.pRedutor);
}

// Called once pDif is positive; vDif then goes along even if it is zero.
TZeltXmlNodePtr TNFeXmlWriter::GerarGDif(const TgDif& gDif) {
  TZeltXmlNodePtr e = NovoElemento("gDif");
  e->AppendChild(NovoCampo(tcDe4, "UB22", "pDif", 1, 7, 1, gDif.pDif, "Percentual do diferimento"));
  e->AppendChild(NovoCampo(tcDe2, "UB23", "vDif", 1, 15, 1, gDif.vDif, "Valor do Diferimento"));
  return e;
}

TZeltXmlNodePtr TNFeXmlWriter::GerarGDevTrib(const TgDevTrib& gDevTrib) {
  TZeltXmlNodePtr e = NovoElemento("gDevTrib");
  e->AppendChild(NovoCampo(tcDe2, "UB25", "vDevTrib", 1, 15, 1, gDevTrib.vDevTrib, "Valor do tributo devolvido"));
  return e;
}

// Both percentages are always appended, because any one of three conditions in
// GerarGrupoDeAliquota can lead here and the other values may then be zero.
TZeltXmlNodePtr TNFeXmlWriter::GerarGRed(const TgRed& gRed) {
  TZeltXmlNodePtr e = NovoElemento("gRed");
  e->AppendChild(NovoCampo(tcDe4, "UB27", "pRedAliq", 1, 7, 1, gRed.pRedAliq, "Percentual da redução de alíquota"));
  e->AppendChild(NovoCampo(tcDe4, "UB28", "pAliqEfet", 1, 7, 1, gRed.pAliqEfet,
                           "Aliquota Efetiva do IBS de competência das UF que será aplicada a Base de Cálculo"));
  return e;
}

// States the taxation under a second classification, CSTReg and cClassTribReg, with a rate and
// amount for each of the three taxes. CSTReg goes through the same text conversion as the item's
// main CST.
TZeltXmlNodePtr TNFeXmlWriter::GerarGTribRegular(const TgTribRegular& gTribRegular) {
  const TgTribRegular& t = gTribRegular;
  TZeltXmlNodePtr e = NovoElemento("gTribRegular");
  e->AppendChild(NovoCampo(tcStr, "#56", "CSTReg", 3, 3, 1, TextoCSTIBSCBS(t.CSTReg), "Código da situação tributária "));
  e->AppendChild(NovoCampo(tcStr, "#57", "cClassTribReg", 6, 6, 1, t.cClassTribReg,
                           "Código de Classificação Tributária do IBS e CBS"));
  e->AppendChild(NovoCampo(tcDe4, "#58", "pAliqEfetRegIBSUF", 1, 7, 1, t.pAliqEfetRegIBSUF, "Valor da alíquota"));
  e->AppendChild(NovoCampo(tcDe2, "#59", "vTribRegIBSUF", 1, 15, 1, t.vTribRegIBSUF, "Valor do Tributo"));
  e->AppendChild(NovoCampo(tcDe4, "#60", "pAliqEfetRegIBSMun", 1, 7, 1, t.pAliqEfetRegIBSMun, "Valor da alíquota"));
  e->AppendChild(NovoCampo(tcDe2, "#61", "vTribRegIBSMun", 1, 15, 1, t.vTribRegIBSMun, "Valor do Tributo"));
  e->AppendChild(NovoCampo(tcDe4, "#62", "pAliqEfetRegCBS", 1, 7, 1, t.pAliqEfetRegCBS, "Valor da alíquota"));
  e->AppendChild(NovoCampo(tcDe2, "#63", "vTribRegCBS", 1, 15, 1, t.vTribRegCBS, "Valor do Tributo"));
  return e;
}

// The parameter nome becomes the element's tag, gIBSCredPres or gCBSCredPres. With vCredPres 0 and
// vCredPresCondSus 50 the second amount is written; with both zero it is again the second, as a
// zero; with both positive only vCredPres appears.
TZeltXmlNodePtr TNFeXmlWriter::GerarGCredPres(const TgIBSCBSCredPres& credPres, std::string_view nome) {
  TZeltXmlNodePtr e = NovoElemento(nome);
  e->AppendChild(NovoCampo(tcStr, "UB56", "cCredPres", 2, 2, 1, TextoCCredPres(credPres.cCredPres),
                           "Código de Classificação do Crédito Presumido"));
  e->AppendChild(NovoCampo(tcDe4, "UB57", "pCredPres", 1, 7, 1, credPres.pCredPres, "Percentual do Crédito Presumido"));
  // A credit is either granted or held under a suspensive condition, never both.
  if (credPres.vCredPres > 0)
    e->AppendChild(NovoCampo(tcDe2, "UB58", "vCredPres", 1, 15, 1, credPres.vCredPres, "Valor do Crédito Presumido"));
  else
    e->AppendChild(NovoCampo(tcDe2, "UB59", "vCredPresCondSus", 1, 15, 1, credPres.vCredPresCondSus,
                             "Valor do Crédito Presumido em condição suspensiva."));
  return e;
}

// Pairs a rate of four decimals with an amount of two for state, municipality and CBS, all six
// fields appended whatever their values. The conditions for the group are checked in GerarGIBSCBS.
TZeltXmlNodePtr TNFeXmlWriter::GerarGTribCompraGov(const TgTribCompraGov& gTribCompraGov) {
  const TgTribCompraGov& t = gTribCompraGov;
  TZeltXmlNodePtr e = NovoElemento("gTribCompraGov");
  e->AppendChild(NovoCampo(tcDe4, "#1", "pAliqIBSUF", 1, 7, 1, t.pAliqIBSUF, "Aliquota do IBS UF"));
  e->AppendChild(NovoCampo(tcDe2, "#1", "vTribIBSUF", 1, 15, 1, t.vTribIBSUF, "Valor da Tributação do IBS UF"));
  e->AppendChild(NovoCampo(tcDe4, "#1", "pAliqIBSMun", 1, 7, 1, t.pAliqIBSMun, "Aliquota do IBS Municipal"));
  e->AppendChild(NovoCampo(tcDe2, "#1", "vTribIBSMun", 1, 15, 1, t.vTribIBSMun, "Valor da Tributação do IBS Municipal"));
  e->AppendChild(NovoCampo(tcDe4, "#1", "pAliqCBS", 1, 7, 1, t.pAliqCBS, "Aliquota do CBS"));
  e->AppendChild(NovoCampo(tcDe2, "#1", "vTribCBS", 1, 15, 1, t.vTribCBS, "Valor da Tributação do CBS"));
  return e;
}

// Each of the four inner groups is tested on its own, so an item may carry several or none; the
// two item totals close the element in either case. With qBCMono 100 and every rate and amount
// zero, gMonoPadrao is left out, and no quantity alert arises because its builder is never
// reached.
TZeltXmlNodePtr TNFeXmlWriter::GerarGIBSCBSMono(const TgIBSCBSMono& gIBSCBSMono) {
  const TgIBSCBSMono& m = gIBSCBSMono;
  TZeltXmlNodePtr e = NovoElemento("gIBSCBSMono");
  // A quantity alone does not bring a group out: one of the rates or amounts after it must.
  const TgMonoPadrao& p = m.gMonoPadrao;
  if (p.adRemIBS > 0 || p.adRemCBS > 0 || p.vIBSMono > 0 || p.vCBSMono > 0) e->AppendChild(GerarGMonoPadrao(p));
  const TgMonoReten& rn = m.gMonoReten;
  if (rn.adRemIBSReten > 0 || rn.vIBSMonoReten > 0 || rn.adRemCBSReten > 0 || rn.vCBSMonoReten > 0)
    e->AppendChild(GerarGMonoReten(rn));
  const TgMonoRet& rt = m.gMonoRet;
  if (rt.adRemIBSRet > 0 || rt.vIBSMonoRet > 0 || rt.adRemCBSRet > 0 || rt.vCBSMonoRet > 0)
    e->AppendChild(GerarGMonoRet(rt));
  const TgMonoDif& d = m.gMonoDif;
  if (d.pDifIBS > 0 || d.vIBSMonoDif > 0 || d.pDifCBS > 0 || d.vCBSMonoDif > 0) e->AppendChild(GerarGMonoDif(d));
  e->AppendChild(NovoCampo(tcDe2, "UB104", "vTotIBSMonoItem", 1, 15, 1, m.vTotIBSMonoItem, "Total de IBS Monofásico."));
  e->AppendChild(NovoCampo(tcDe2, "UB105", "vTotCBSMonoItem", 1, 15, 1, m.vTotCBSMonoItem, "Total da CBS Monofásica"));
  return e;
}

namespace {

// The taxed quantity that opens a single-phase group: always written, and reported when it is
// not positive, since the schema takes neither a zero nor a missing one.
TZeltXmlNodePtr QuantidadeMonofasica(TNFeXmlWriter& w, std::string_view id, std::string_view tag, double valor,
                                     std::string_view descricao) {
  TZeltXmlNodePtr e = w.NovoCampo(tcDe4, id, tag, 1, 15, 1, valor, descricao);
  // Reports under the same id, tag and description as the field, so the alert can be matched to
  // it. The test also covers a negative quantity.
  if (valor <= 0) w.RegistrarAlerta(id, tag, descricao, kNenhumValor);
  return e;
}

}  // namespace

// Here both rates come first and both amounts after them, unlike gMonoReten and gMonoRet, which
// finish IBS before starting CBS.
TZeltXmlNodePtr TNFeXmlWriter::GerarGMonoPadrao(const TgMonoPadrao& gMonoPadrao) {
  const TgMonoPadrao& p = gMonoPadrao;
  TZeltXmlNodePtr e = NovoElemento("gMonoPadrao");
  e->AppendChild(QuantidadeMonofasica(*this, "UB85", "qBCMono", p.qBCMono, "Quantidade tributada"));
  e->AppendChild(NovoCampo(tcDe4, "UB86", "adRemIBS", 1, 7, 1, p.adRemIBS, "Alíquota ad rem do IBS"));
  e->AppendChild(NovoCampo(tcDe4, "UB87", "adRemCBS", 1, 7, 1, p.adRemCBS, "Alíqutoa ad rem da CBS"));
  e->AppendChild(NovoCampo(tcDe2, "UB88", "vIBSMono", 1, 15, 1, p.vIBSMono, "Valor do IBS monofásico"));
  e->AppendChild(NovoCampo(tcDe2, "UB89", "vCBSMono", 1, 15, 1, p.vCBSMono, "Valor da CBS monofásica"));
  return e;
}

// Any one positive rate or amount opens this group, and all five fields are then appended. With
// vIBSMonoReten 10 and a zero quantity, the group is written and qBCMonoReten gets an alert.
TZeltXmlNodePtr TNFeXmlWriter::GerarGMonoReten(const TgMonoReten& gMonoReten) {
  const TgMonoReten& r = gMonoReten;
  TZeltXmlNodePtr e = NovoElemento("gMonoReten");
  e->AppendChild(QuantidadeMonofasica(*this, "UB91", "qBCMonoReten", r.qBCMonoReten,
                                      "Quantidade tributada sujeita a retenção"));
  e->AppendChild(NovoCampo(tcDe4, "UB92", "adRemIBSReten", 1, 7, 1, r.adRemIBSReten,
                           "Alíquota ad rem do imposto sujeito a retenção"));
  e->AppendChild(NovoCampo(tcDe2, "UB93", "vIBSMonoReten", 1, 15, 1, r.vIBSMonoReten,
                           "Valor do IBS monofásico sujeito a retenção"));
  e->AppendChild(NovoCampo(tcDe4, "UB92", "adRemCBSReten", 1, 7, 1, r.adRemCBSReten,
                           "Alíquota ad rem do imposto sujeito a retenção"));
  e->AppendChild(NovoCampo(tcDe2, "UB93", "vCBSMonoReten", 1, 15, 1, r.vCBSMonoReten,
                           "Valor da CBS monofásica sujeita a retenção"));
  return e;
}

// Mirrors GerarGMonoReten field by field, for tax already withheld earlier; a change of order or
// precision in one should be checked against the other.
TZeltXmlNodePtr TNFeXmlWriter::GerarGMonoRet(const TgMonoRet& gMonoRet) {
  const TgMonoRet& r = gMonoRet;
  TZeltXmlNodePtr e = NovoElemento("gMonoRet");
  e->AppendChild(QuantidadeMonofasica(*this, "UB91", "qBCMonoRet", r.qBCMonoRet,
                                      "Quantidade tributada retida anteriormente"));
  e->AppendChild(NovoCampo(tcDe4, "UB92", "adRemIBSRet", 1, 7, 1, r.adRemIBSRet,
                           "Alíquota ad rem do imposto retido anteriormente"));
  e->AppendChild(NovoCampo(tcDe2, "UB93", "vIBSMonoRet", 1, 15, 1, r.vIBSMonoRet,
                           "Valor do IBS monofásico retido anteriormente"));
  e->AppendChild(NovoCampo(tcDe4, "UB92", "adRemCBSRet", 1, 7, 1, r.adRemCBSRet,
                           "Alíquota ad rem do imposto retido anteriormente"));
  e->AppendChild(NovoCampo(tcDe2, "UB93", "vCBSMonoRet", 1, 15, 1, r.vCBSMonoRet,
                           "Valor da CBS monofásica retida anteriormente"));
  return e;
}

// Has no opening quantity, so unlike the other three single-phase groups it raises no quantity
// alert.
TZeltXmlNodePtr TNFeXmlWriter::GerarGMonoDif(const TgMonoDif& gMonoDif) {
  const TgMonoDif& d = gMonoDif;
  TZeltXmlNodePtr e = NovoElemento("gMonoDif");
  e->AppendChild(NovoCampo(tcDe4, "UB100", "pDifIBS", 1, 7, 1, d.pDifIBS,
                           "Percentual do diferimento do imposto monofásico"));
  e->AppendChild(NovoCampo(tcDe2, "UB101", "vIBSMonoDif", 1, 15, 1, d.vIBSMonoDif, "Valor do IBS mono diferido."));
  // Unlike its IBS twin, the CBS deferral rate has two decimals in the schema.
  e->AppendChild(NovoCampo(tcDe2, "UB102", "pDifCBS", 1, 7, 1, d.pDifCBS,
                           "Percentual do diferimento do imposto monofásico"));
  e->AppendChild(NovoCampo(tcDe2, "UB103", "vCBSMonoDif", 1, 15, 1, d.vCBSMonoDif, "Valor do CBS Mono diferido."));
  return e;
}

TZeltXmlNodePtr TNFeXmlWriter::GerarGTransfCred(const TgTransfCred& gTransfCred) {
  TZeltXmlNodePtr e = NovoElemento("gTransfCred");
  e->AppendChild(NovoCampo(tcDe2, "UB85", "vIBS", 1, 15, 1, gTransfCred.vIBS, "Valor da IBS"));
  e->AppendChild(NovoCampo(tcDe2, "UB86", "vCBS", 1, 15, 1, gTransfCred.vCBS, "Valor da CBS"));
  return e;
}

// The type is certain to be set here, since GerarIBSCBS tests it before calling. The amount is
// declared with occurrence 0, the type with occurrence 1.
TZeltXmlNodePtr TNFeXmlWriter::GerarGCredPresIBSZFM(const TCredPresIBSZFM& credPresIBSZFM) {
  TZeltXmlNodePtr e = NovoElemento("gCredPresIBSZFM");
  e->AppendChild(NovoCampo(tcStr, "UB85", "tpCredPresIBSZFM", 1, 15, 1,
                           TextoTpCredPresIBSZFM(credPresIBSZFM.tpCredPresIBSZFM),
                           "Classificação de acordo com o art. 450, § 1º, da LC 214/25 para o cálculo do "
                           "crédito presumido na ZFM"));
  e->AppendChild(NovoCampo(tcDe2, "UB86", "vCredPresIBSZFM", 1, 15, 0, credPresIBSZFM.vCredPresIBSZFM,
                           "Valor do crédito presumido calculado sobre o saldo devedor apurado"));
  return e;
}

// A blank key means the item refers to no document, and the result is an empty pointer. Any other
// key is written as it stands, even one that fails the check.
TZeltXmlNodePtr TNFeXmlWriter::GerarDFeReferenciado(const TDFeReferenciado& DFeReferenciado) {
  if (Trim(DFeReferenciado.chaveAcesso).empty()) return {};

  TZeltXmlNodePtr e = NovoElemento("DFeReferenciado");
  e->AppendChild(NovoCampo(tcStr, "VB02", "chaveAcesso", 44, 44, 1, DFeReferenciado.chaveAcesso,
                           "Chave de acesso do DF-e referenciado"));
  // Length is declared on the field, while this checks the key itself. The alert does not stop the
  // element: nItem is still appended and the caller gets the complete group.
  if (!ConferirChaveDeAcesso(DFeReferenciado.chaveAcesso))
    RegistrarAlerta("VB02", "chaveAcesso", "Chave de acesso do DF-e referenciado", kConteudoInvalido);
  e->AppendChild(NovoCampo(tcInt, "VB03", "nItem", 1, 3, 0, DFeReferenciado.nItem, "Numero do item"));
  return e;
}

}  // namespace zelt
