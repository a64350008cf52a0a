// fiscal/xml/nfe_xml_reader_reforma.cpp
// The NF-e reader's tax-reform groups: the item's IS and IBSCBS (gIBSCBS with its rate
// groups, gIBSCBSMono, gTransfCred, gCredPresIBSZFM) and the totals ISTot and IBSCBSTot.
// Read in any layout version; every amount lands in a double. Which sub-groups belong to
// which CST is not checked: all that are present are read. Raises through the strict
// conversions of CSTIS, CST/CSTReg, cCredPres and tpCredPresIBSZFM.
#include <string_view>

#include "fiscal/model/dfe_conversao.hpp"
#include "fiscal/model/pcn_conversao_nfe.hpp"
#include "fiscal/xml/nfe_xml_reader.hpp"
#include "fiscal/xml/nfe_xml_reader_campos.hpp"

namespace zelt {

using namespace leitura_nfe;

namespace {

// Like the other small readers below, it accepts a missing node and then changes nothing, which
// lets the callers pass the result of Find directly.
void LerGDif(TgDif& g, TZeltXmlNode no) {
  if (!no) return;
  g.pDif = Decimal(no, "pDif");
  g.vDif = Decimal(no, "vDif");
}

void LerGDevTrib(TgDevTrib& g, TZeltXmlNode no) {
  if (no) g.vDevTrib = Decimal(no, "vDevTrib");
}

void LerGRed(TgRed& g, TZeltXmlNode no) {
  if (!no) return;
  g.pRedAliq = Decimal(no, "pRedAliq");
  g.pAliqEfet = Decimal(no, "pAliqEfet");
}

// gIBSUF, gIBSMun and gCBS share one shape: a rate, the optional deferral, returned-tax and
// reduction groups, and an amount.
template <class G>
void LerGrupoAliquota(G& g, TZeltXmlNode no, double G::*aliquota, std::string_view tagAliquota,
                      double G::*valor, std::string_view tagValor) {
  // The optional sub-groups are independent, so a group with just a rate and an amount leaves
  // gDif, gDevTrib and gRed as they were. The amount is taken as written; it is not recomputed
  // from the rate, the deferral or the reduction.
  if (!no) return;
  g.*aliquota = Decimal(no, tagAliquota);
  LerGDif(g.gDif, no.Find("gDif"));
  LerGDevTrib(g.gDevTrib, no.Find("gDevTrib"));
  LerGRed(g.gRed, no.Find("gRed"));
  g.*valor = Decimal(no, tagValor);
}

void LerGTribRegular(TgTribRegular& g, TZeltXmlNode no) {
  if (!no) return;
  // The strict code is converted before the other fields are assigned, so an unknown CSTReg raises
  // with the rest of this group still unread. An absent tag reaches the conversion as empty text.
  g.CSTReg = CSTIBSCBSDoTexto(Texto(no, "CSTReg"));
  g.cClassTribReg = Texto(no, "cClassTribReg");
  g.pAliqEfetRegIBSUF = Decimal(no, "pAliqEfetRegIBSUF");
  g.vTribRegIBSUF = Decimal(no, "vTribRegIBSUF");
  g.pAliqEfetRegIBSMun = Decimal(no, "pAliqEfetRegIBSMun");
  g.vTribRegIBSMun = Decimal(no, "vTribRegIBSMun");
  g.pAliqEfetRegCBS = Decimal(no, "pAliqEfetRegCBS");
  g.vTribRegCBS = Decimal(no, "vTribRegCBS");
}

// Serves both gIBSCredPres and gCBSCredPres, which have the same fields. The code is strict, so an
// unknown cCredPres raises before the amounts are read.
void LerGCredPres(TgIBSCBSCredPres& g, TZeltXmlNode no) {
  if (!no) return;
  g.cCredPres = CCredPresDoTexto(Texto(no, "cCredPres"));
  g.pCredPres = Decimal(no, "pCredPres");
  g.vCredPres = Decimal(no, "vCredPres");
  g.vCredPresCondSus = Decimal(no, "vCredPresCondSus");
}

void LerGTribCompraGov(TgTribCompraGov& g, TZeltXmlNode no) {
  if (!no) return;
  g.pAliqIBSUF = Decimal(no, "pAliqIBSUF");
  g.vTribIBSUF = Decimal(no, "vTribIBSUF");
  g.pAliqIBSMun = Decimal(no, "pAliqIBSMun");
  g.vTribIBSMun = Decimal(no, "vTribIBSMun");
  g.pAliqCBS = Decimal(no, "pAliqCBS");
  g.vTribCBS = Decimal(no, "vTribCBS");
}

constexpr auto kGIBSCBS = NomesXml("vBC", "gIBSUF", "gIBSMun", "vIBS", "gCBS", "gTribRegular", "gIBSCredPres",
                                   "gCBSCredPres", "gTribCompraGov");

// The state, municipal and federal parts go through LerGrupoAliquota, the remaining groups through
// their own readers. A missing gIBSCBS leaves g untouched.
void LerGIBSCBS(TgIBSCBS& g, TZeltXmlNode grupo) {
  const TZeltXmlCampos<kGIBSCBS> no(grupo);
  if (!no) return;
  g.vBC = Decimal(no, "vBC");
  // Each call pairs a member with its tag twice, the rate first and the amount second. Both
  // pointers are to double, so swapping the pairs would compile and store the amount as the rate.
  LerGrupoAliquota(g.gIBSUF, no.Find("gIBSUF"), &TgIBSUF::pIBSUF, "pIBSUF", &TgIBSUF::vIBSUF, "vIBSUF");
  LerGrupoAliquota(g.gIBSMun, no.Find("gIBSMun"), &TgIBSMun::pIBSMun, "pIBSMun", &TgIBSMun::vIBSMun, "vIBSMun");
  // Taken from the document, not added up: with 1.00 in vIBSUF, 0.50 in vIBSMun and 1.60 in vIBS,
  // the model keeps 1.60.
  g.vIBS = Decimal(no, "vIBS");
  LerGrupoAliquota(g.gCBS, no.Find("gCBS"), &TgCBS::pCBS, "pCBS", &TgCBS::vCBS, "vCBS");
  LerGTribRegular(g.gTribRegular, no.Find("gTribRegular"));
  LerGCredPres(g.gIBSCredPres, no.Find("gIBSCredPres"));
  LerGCredPres(g.gCBSCredPres, no.Find("gCBSCredPres"));
  LerGTribCompraGov(g.gTribCompraGov, no.Find("gTribCompraGov"));
}

// Single-phase taxation by quantity. The four sub-groups are independent and may occur together;
// one that is absent keeps its members, while the two item totals at the end are read whichever
// sub-groups exist.
void LerGIBSCBSMono(TgIBSCBSMono& g, TZeltXmlNode no) {
  if (!no) return;
  if (const TZeltXmlNode p = no.Find("gMonoPadrao")) {
    g.gMonoPadrao.qBCMono = Decimal(p, "qBCMono");
    g.gMonoPadrao.adRemIBS = Decimal(p, "adRemIBS");
    g.gMonoPadrao.adRemCBS = Decimal(p, "adRemCBS");
    g.gMonoPadrao.vIBSMono = Decimal(p, "vIBSMono");
    g.gMonoPadrao.vCBSMono = Decimal(p, "vCBSMono");
  }
  if (const TZeltXmlNode r = no.Find("gMonoReten")) {
    g.gMonoReten.qBCMonoReten = Decimal(r, "qBCMonoReten");
    g.gMonoReten.adRemIBSReten = Decimal(r, "adRemIBSReten");
    g.gMonoReten.vIBSMonoReten = Decimal(r, "vIBSMonoReten");
    g.gMonoReten.adRemCBSReten = Decimal(r, "adRemCBSReten");
    g.gMonoReten.vCBSMonoReten = Decimal(r, "vCBSMonoReten");
  }
  // gMonoRet and gMonoReten differ by two letters, in the group name and in the fields inside.
  // They are separate groups with separate members, so a tag from one finds nothing in the other.
  if (const TZeltXmlNode r = no.Find("gMonoRet")) {
    g.gMonoRet.qBCMonoRet = Decimal(r, "qBCMonoRet");
    g.gMonoRet.adRemIBSRet = Decimal(r, "adRemIBSRet");
    g.gMonoRet.vIBSMonoRet = Decimal(r, "vIBSMonoRet");
    g.gMonoRet.adRemCBSRet = Decimal(r, "adRemCBSRet");
    g.gMonoRet.vCBSMonoRet = Decimal(r, "vCBSMonoRet");
  }
  // The deferral group holds percentages and amounts, without the quantity and per-unit rates of
  // the three groups above.
  if (const TZeltXmlNode d = no.Find("gMonoDif")) {
    g.gMonoDif.pDifIBS = Decimal(d, "pDifIBS");
    g.gMonoDif.vIBSMonoDif = Decimal(d, "vIBSMonoDif");
    g.gMonoDif.pDifCBS = Decimal(d, "pDifCBS");
    g.gMonoDif.vCBSMonoDif = Decimal(d, "vCBSMonoDif");
  }
  g.vTotIBSMonoItem = Decimal(no, "vTotIBSMonoItem");
  g.vTotCBSMonoItem = Decimal(no, "vTotCBSMonoItem");
}

constexpr auto kIS = NomesXml("CSTIS", "cClassTribIS", "vBCIS", "pIS", "pISEspec", "uTrib", "qTrib", "vIS");
constexpr auto kIBSCBS = NomesXml("CST", "cClassTrib", "gIBSCBS", "gIBSCBSMono", "gTransfCred", "gCredPresIBSZFM");

}  // namespace

// Reads the item's IS. The strict CSTIS comes first, so an unknown code raises before the other
// members change. Both the percentage pIS and the specific rate pISEspec, with its unit and
// quantity, are read without choosing between them.
void TNFeXmlReader::LerIS(TgIS& is, TZeltXmlNode grupo) {
  const TZeltXmlCampos<kIS> no(grupo);
  if (!no) return;
  is.CSTIS = CSTISDoTexto(Texto(no, "CSTIS"));
  is.cClassTribIS = Texto(no, "cClassTribIS");
  is.vBCIS = Decimal(no, "vBCIS");
  is.pIS = Decimal(no, "pIS");
  is.pISEspec = Decimal(no, "pISEspec");
  is.uTrib = Texto(no, "uTrib");
  is.qTrib = Decimal(no, "qTrib");
  is.vIS = Decimal(no, "vIS");
}

// The CST is converted first and raises if unknown, leaving the sub-groups unread. After that the
// normal and single-phase groups are both tried, whatever the CST is.
void TNFeXmlReader::LerIBSCBS(TIBSCBS& g, TZeltXmlNode grupo) {
  const TZeltXmlCampos<kIBSCBS> no(grupo);
  if (!no) return;
  g.CST = CSTIBSCBSDoTexto(Texto(no, "CST"));
  g.cClassTrib = Texto(no, "cClassTrib");
  LerGIBSCBS(g.gIBSCBS, no.Find("gIBSCBS"));
  LerGIBSCBSMono(g.gIBSCBSMono, no.Find("gIBSCBSMono"));
  if (const TZeltXmlNode t = no.Find("gTransfCred")) {
    g.gTransfCred.vIBS = Decimal(t, "vIBS");
    g.gTransfCred.vCBS = Decimal(t, "vCBS");
  }
  // The type code is strict here too, but by now the groups above have been stored, so an unknown
  // one raises with g partly filled.
  if (const TZeltXmlNode z = no.Find("gCredPresIBSZFM")) {
    g.gCredPresIBSZFM.tpCredPresIBSZFM = TpCredPresIBSZFMDoTexto(Texto(z, "tpCredPresIBSZFM"));
    g.gCredPresIBSZFM.vCredPresIBSZFM = Decimal(z, "vCredPresIBSZFM");
  }
}

void TNFeXmlReader::LerISTot(TISTot& t, TZeltXmlNode no) {
  if (no) t.vIS = Decimal(no, "vIS");
}

// Totals are copied as the document gives them and not checked against the items. A missing
// sub-group leaves its part of t unchanged.
void TNFeXmlReader::LerIBSCBSTot(TIBSCBSTot& t, TZeltXmlNode no) {
  if (!no) return;
  t.vBCIBSCBS = Decimal(no, "vBCIBSCBS");
  if (const TZeltXmlNode g = no.Find("gIBS")) {
    // The tag gIBSUF is also used in the items but has another shape here: vDif and vDevTrib are
    // direct children, not nested in gDif and gDevTrib, so LerGrupoAliquota cannot be reused. The
    // member is gIBSUFTot.
    if (const TZeltXmlNode uf = g.Find("gIBSUF")) {
      t.gIBS.gIBSUFTot.vDif = Decimal(uf, "vDif");
      t.gIBS.gIBSUFTot.vDevTrib = Decimal(uf, "vDevTrib");
      t.gIBS.gIBSUFTot.vIBSUF = Decimal(uf, "vIBSUF");
    }
    if (const TZeltXmlNode mun = g.Find("gIBSMun")) {
      t.gIBS.gIBSMunTot.vDif = Decimal(mun, "vDif");
      t.gIBS.gIBSMunTot.vDevTrib = Decimal(mun, "vDevTrib");
      t.gIBS.gIBSMunTot.vIBSMun = Decimal(mun, "vIBSMun");
    }
    t.gIBS.vIBS = Decimal(g, "vIBS");
    t.gIBS.vCredPres = Decimal(g, "vCredPres");
    t.gIBS.vCredPresCondSus = Decimal(g, "vCredPresCondSus");
  }
  // CBS has no state and municipal split, so the deferral, the returned tax and the credits sit at
  // one level.
  if (const TZeltXmlNode g = no.Find("gCBS")) {
    t.gCBS.vDif = Decimal(g, "vDif");
    t.gCBS.vDevTrib = Decimal(g, "vDevTrib");
    t.gCBS.vCBS = Decimal(g, "vCBS");
    t.gCBS.vCredPres = Decimal(g, "vCredPres");
    t.gCBS.vCredPresCondSus = Decimal(g, "vCredPresCondSus");
  }
  if (const TZeltXmlNode g = no.Find("gMono")) {
    t.gMono.vIBSMono = Decimal(g, "vIBSMono");
    t.gMono.vCBSMono = Decimal(g, "vCBSMono");
    t.gMono.vIBSMonoReten = Decimal(g, "vIBSMonoReten");
    t.gMono.vCBSMonoReten = Decimal(g, "vCBSMonoReten");
    t.gMono.vIBSMonoRet = Decimal(g, "vIBSMonoRet");
    t.gMono.vCBSMonoRet = Decimal(g, "vCBSMonoRet");
  }
}

}  // namespace zelt
