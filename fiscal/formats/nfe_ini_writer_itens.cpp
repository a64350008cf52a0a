// fiscal/formats/nfe_ini_writer_itens.cpp
// The sections of one item: product, details, classic taxes and tax-reform groups.
#include "fiscal/formats/nfe_ini_writer_itens.hpp"

#include "fiscal/formats/nfe_ini_entrada.hpp"
#include "fiscal/model/dfe_conversao.hpp"

namespace zelt {

namespace {

// Writes the sections of one item. GravarItemIni runs the helpers in a fixed order: product,
// details, classic taxes, tax reform, then the remarks and the referenced document. Each helper
// appends to the caller's TSaidaIni and builds section names from a prefix and the item number,
// with further numbers for the entries of inner lists, which keeps the names of different items
// apart. Some groups are written for every item, zeros included; others need a deciding field, and
// the main tax-reform group is chosen by CST and document model.
template <class Lista>
const auto& Item(const Lista& l, int n) {
  // Count() and the loop counters are int while the lists are indexed with std::size_t; the cast
  // is kept in this one place. The caller keeps n within the list.
  return l[static_cast<std::size_t>(n)];
}

// The section number is the item's position i, while the key nItem holds the number stored in the
// product; the two may differ.
void GravarProduto(TSaidaIni& o, int i, const TDetCollectionItem& det) {
  const TProd& p = det.Prod;
  o.Secao(Indice("Produto", i));
  o.I("nItem", p.nItem);
  o.T("cProd", p.cProd);
  o.T("cEAN", p.cEAN);
  o.T("cBarra", p.cBarra);
  o.T("xProd", p.xProd);
  o.T("NCM", p.NCM);
  o.T("CEST", p.CEST);
  o.T("indEscala", CodigoIndEscala(p.indEscala));
  o.T("CNPJFab", p.CNPJFab);
  o.T("cBenef", p.cBenef);
  o.T("EXTIPI", p.EXTIPI);
  o.T("CFOP", p.CFOP);
  o.T("uCom", p.uCom);
  o.D4("qCom", p.qCom);
  // Unit prices are doubles and keep up to 15 significant digits, so 0.123456 is written whole.
  // The Currency values written with D4 count ten-thousandths and have four decimals at most.
  o.F("vUnCom", p.vUnCom);
  o.D4("vProd", p.vProd);
  o.T("cEANTrib", p.cEANTrib);
  o.T("cBarraTrib", p.cBarraTrib);
  o.T("uTrib", p.uTrib);
  o.D4("qTrib", p.qTrib);
  o.F("vUnTrib", p.vUnTrib);
  o.D4("vFrete", p.vFrete);
  o.D4("vSeg", p.vSeg);
  o.D4("vDesc", p.vDesc);
  o.D4("vOutro", p.vOutro);
  o.T("IndTot", CodigoIndicadorTotal(p.IndTot));
  o.T("xPed", p.xPed);
  o.T("nItemPed", p.nItemPed);
  o.T("nFCI", p.nFCI);
  o.T("nRECOPI", p.nRECOPI);
  o.T("indBemMovelUsado", CodigoIndicadorEx(p.indBemMovelUsado));
  // From here on the values come from the item and its taxes and not from the product, but they
  // stay in the same section.
  o.T("infAdProd", det.infAdProd);
  // Written here even at 0; the section impostoDevol repeats this percentage and vIPIDevol when
  // the percentage is above 0.
  o.D4("pDevol", det.pDevol);
  o.D4("vIPIDevol", det.vIPIDevol);
  o.D4("vTotTrib", det.Imposto.vTotTrib);
  o.D4("vItem", det.vItem);
}

// The document is needed only for its layout version, which selects the medicine keys; all else
// comes from the item.
void GravarDetalhes(TSaidaIni& o, const TNFe& nfe, int i, const TDetCollectionItem& det) {
  const TProd& p = det.Prod;
  // The loop ends at the first entry with an empty code, so the numbers run without gaps. The lots
  // and the import declarations that follow work the same way, with nLote and nDi as the deciding
  // texts.
  for (int n = 0; n < p.NVE.Count() && !Item(p.NVE, n).NVE.empty(); ++n) {
    o.Secao(Indice(Indice("NVE", i), n + 1));
    o.T("NVE", Item(p.NVE, n).NVE);
  }
  for (int n = 0; n < p.rastro.Count() && !Item(p.rastro, n).nLote.empty(); ++n) {
    const TRastroCollectionItem& r = Item(p.rastro, n);
    o.Secao(Indice(Indice("Rastro", i), n + 1));
    o.T("nLote", r.nLote);
    o.D4("qLote", r.qLote);
    // Lot dates are written in the long form and keep a time other than midnight; the medicine
    // dates further down are written without one.
    o.DtH("dFab", r.dFab);
    o.DtH("dVal", r.dVal);
    o.T("cAgreg", r.cAgreg);
  }
  for (int d = 0; d < p.DI.Count() && !Item(p.DI, d).nDi.empty(); ++d) {
    const TDICollectionItem& di = Item(p.DI, d);
    o.Secao(Indice(Indice("DI", i), d + 1));
    o.T("nDi", di.nDi);
    o.Dt("dDi", di.dDi);
    o.T("xLocDesemb", di.xLocDesemb);
    o.T("UFDesemb", di.UFDesemb);
    o.Dt("dDesemb", di.dDesemb);
    o.T("cExportador", di.cExportador);
    // With an empty code the key is left out. vAFRMM is tied to code "1", so it is not written
    // with any other.
    if (const std::string via = CodigoTipoViaTransp(di.tpViaTransp); !via.empty()) {
      o.T("tpViaTransp", via);
      if (via == "1") o.D4("vAFRMM", di.vAFRMM);
    }
    if (const std::string inter = CodigoTipoIntermedio(di.tpIntermedio); !inter.empty()) {
      o.T("tpIntermedio", inter);
      // CNPJ and UFTerceiro go only with codes other than "1"; with "1" the code stands alone.
      if (inter != "1") {
        o.T("CNPJ", di.CNPJ);
        o.T("UFTerceiro", di.UFTerceiro);
      }
    }
    for (int a = 0; a < di.adi.Count(); ++a) {
      const TAdiCollectionItem& adi = Item(di.adi, a);
      // Three numbers make the name: item, declaration and addition. The second addition of the
      // first declaration of item 4 is built from 4, 1 and 2.
      o.Secao(Indice(Indice(Indice("LADI", i), d + 1), a + 1));
      o.I("nAdicao", adi.nAdicao);
      o.I("nSeqAdi", adi.nSeqAdi);
      o.T("cFabricante", adi.cFabricante);
      o.D4("vDescDI", adi.vDescDI);
      o.T("nDraw", adi.nDraw);
    }
  }
  // Every export entry that holds a value, numbered one after the other.
  for (int n = 0, numero = 0; n < p.detExport.Count(); ++n) {
    const TdetExportCollectionItem& x = Item(p.detExport, n);
    // Skipping before numero is raised closes the gap: if only the second entry is filled, it is
    // written as number 1. A qExport without any of the three texts does not count as a value.
    if (x.nDraw.empty() && x.nRE.empty() && x.chNFe.empty()) continue;
    o.Secao(Indice(Indice("detExport", i), ++numero));
    o.T("nDraw", x.nDraw);
    o.T("nRe", x.nRE);
    o.T("chNFe", x.chNFe);
    o.D4("qExport", x.qExport);
  }
  if (det.pDevol > Currency()) {
    o.Secao(Indice("impostoDevol", i));
    o.D4("pDevol", det.pDevol);
    o.D4("vIPIDevol", det.vIPIDevol);
  }
  // The chassis number decides for the whole vehicle; without it none of the other fields is
  // written.
  if (const TveicProd& v = p.veicProd; !v.chassi.empty()) {
    o.Secao(Indice("Veiculo", i));
    o.T("tpOP", CodigoTipoOperacao(v.tpOP));
    o.T("Chassi", v.chassi);
    o.T("cCor", v.cCor);
    o.T("xCor", v.xCor);
    o.T("pot", v.pot);
    o.T("Cilin", v.Cilin);
    o.T("pesoL", v.pesoL);
    o.T("pesoB", v.pesoB);
    o.T("nSerie", v.nSerie);
    o.T("tpComb", v.tpComb);
    o.T("nMotor", v.nMotor);
    o.T("CMT", v.CMT);
    o.T("dist", v.dist);
    o.I("anoMod", v.anoMod);
    o.I("anoFab", v.anoFab);
    o.T("tpPint", v.tpPint);
    o.I("tpVeic", v.tpVeic);
    o.I("espVeic", v.espVeic);
    o.T("VIN", v.VIN);
    o.T("condVeic", CodigoCondicaoVeiculo(v.condVeic));
    o.T("cMod", v.cMod);
    o.T("cCorDENATRAN", v.cCorDENATRAN);
    o.I("lota", v.lota);
    o.I("tpRest", v.tpRest);
  }
  for (int n = 0; n < p.med.Count(); ++n) {
    const TMedCollectionItem& m = Item(p.med, n);
    o.Secao(Indice(Indice("Medicamento", i), n + 1));
    // From layout 4 on, cProdANVISA and the exemption reason take the place of lot, quantity and
    // dates; a document of version 3.1 takes the other branch. vPMC is common to both.
    if (nfe.infNFe.Versao >= 4) {
      o.T("cProdANVISA", m.cProdANVISA);
      o.T("xMotivoIsencao", m.xMotivoIsencao);
    } else {
      o.T("nLote", m.nLote);
      o.D4("qLote", m.qLote);
      o.Dt("dFab", m.dFab);
      o.Dt("dVal", m.dVal);
    }
    o.D4("vPMC", m.vPMC);
  }
  for (int n = 0; n < p.arma.Count(); ++n) {
    const TArmaCollectionItem& a = Item(p.arma, n);
    o.Secao(Indice(Indice("Arma", i), n + 1));
    o.T("tpArma", CodigoTipoArma(a.tpArma));
    o.T("nSerie", a.nSerie);
    o.T("nCano", a.nCano);
    o.T("descr", a.descr);
  }
  const TComb& c = p.comb;
  // Only [Combustivel] and the origins depend on the product code. CIDE, encerrante and ICMSComb
  // stand outside this condition and are written for every item, fuel or not.
  if (c.cProdANP > 0) {
    o.Secao(Indice("Combustivel", i));
    o.I("cProdANP", c.cProdANP);
    o.D4("pMixGN", c.pMixGN);
    o.T("descANP", c.descANP);
    o.D4("pGLP", c.pGLP);
    o.D4("pGNn", c.pGNn);
    o.D4("pGNi", c.pGNi);
    o.D4("vPart", c.vPart);
    o.T("CODIF", c.CODIF);
    o.D4("qTemp", c.qTemp);
    o.T("UFCons", c.UFcons);
    o.D4("pBio", c.pBio);
    // The origins come after pBio, the last key of [Combustivel], because their headers end that
    // section.
    for (int n = 0; n < c.origComb.Count(); ++n) {
      const TorigCombCollectionItem& orig = Item(c.origComb, n);
      o.Secao(Indice(Indice("origComb", i), n + 1, 2));
      o.T("indImport", CodigoIndImport(orig.indImport));
      o.I("cUFOrig", orig.cUFOrig);
      o.D4("pOrig", orig.pOrig);
    }
  }
  o.Secao(Indice("CIDE", i));
  o.D4("qBCprod", c.CIDE.qBCProd);
  o.D4("vAliqProd", c.CIDE.vAliqProd);
  o.D4("vCIDE", c.CIDE.vCIDE);
  o.Secao(Indice("encerrante", i));
  o.I("nBico", c.encerrante.nBico);
  o.I("nBomba", c.encerrante.nBomba);
  o.I("nTanque", c.encerrante.nTanque);
  o.D4("vEncIni", c.encerrante.vEncIni);
  o.D4("vEncFin", c.encerrante.vEncFin);
  o.Secao(Indice("ICMSComb", i));
  o.D4("vBCICMS", c.ICMS.vBCICMS);
  o.D4("vICMS", c.ICMS.vICMS);
  o.D4("vBCICMSST", c.ICMS.vBCICMSST);
  o.D4("vICMSST", c.ICMS.vICMSST);
  // This group and ICMSCons each depend on their own base being above 0, and neither looks at
  // cProdANP.
  if (c.ICMSInter.vBCICMSSTDest > Currency()) {
    o.Secao(Indice("ICMSInter", i));
    o.D4("vBCICMSSTDest", c.ICMSInter.vBCICMSSTDest);
    o.D4("vICMSSTDest", c.ICMSInter.vICMSSTDest);
  }
  if (c.ICMSCons.vBCICMSSTCons > Currency()) {
    o.Secao(Indice("ICMSCons", i));
    o.D4("vBCICMSSTCons", c.ICMSCons.vBCICMSSTCons);
    o.D4("vICMSSTCons", c.ICMSCons.vICMSSTCons);
    // The same key name as in [Combustivel] but filled from ICMSCons; only the section tells the
    // two apart.
    o.T("UFCons", c.ICMSCons.UFcons);
  }
  // These credits belong to the product and not to the fuel group, and each entry is written
  // without a test for empty ones.
  for (int n = 0; n < p.CredPresumido.Count(); ++n) {
    const TCredPresumidoCollectionItem& cred = Item(p.CredPresumido, n);
    o.Secao(Indice(Indice("gCred", i), n + 1, 1));
    o.T("cCredPresumido", cred.cCredPresumido);
    o.F("pCredPresumido", cred.pCredPresumido);
    o.F("vCredPresumido", cred.vCredPresumido);
  }
}

// Writes the full set of keys whatever the tax code, so a simple case shows zeros in the fields it
// does not use. Nothing is filtered as it is for PIS and COFINS: an amount left in a field reaches
// the text.
void GravarICMS(TSaidaIni& o, int i, const TICMS& c) {
  o.Secao(Indice("ICMS", i));
  o.T("orig", CodigoOrigemMercadoria(c.orig));
  // CST and CSOSN are both written; no choice between them is made here.
  o.T("CST", CodigoCSTIcms(c.CST));
  o.T("CSOSN", CodigoCSOSNIcms(c.CSOSN));
  o.T("modBC", CodigoDeterminacaoBaseIcms(c.modBC));
  o.D4("pRedBC", c.pRedBC);
  o.T("cBenefRBC", c.cBenefRBC);
  o.D4("vBC", c.vBC);
  o.D4("pICMS", c.pICMS);
  o.D4("vICMS", c.vICMS);
  o.D4("vBCFCP", c.vBCFCP);
  o.D4("pFCP", c.pFCP);
  o.D4("vFCP", c.vFCP);
  o.T("modBCST", CodigoDeterminacaoBaseIcmsST(c.modBCST));
  o.D4("pMVAST", c.pMVAST);
  o.D4("pRedBCST", c.pRedBCST);
  o.D4("vBCST", c.vBCST);
  o.D4("pICMSST", c.pICMSST);
  o.D4("vICMSST", c.vICMSST);
  o.D4("vBCFCPST", c.vBCFCPST);
  o.D4("pFCPST", c.pFCPST);
  o.D4("vFCPST", c.vFCPST);
  o.T("UFST", c.UFST);
  o.D4("pBCOp", c.pBCOp);
  o.D4("vBCSTRet", c.vBCSTRet);
  o.D4("pST", c.pST);
  o.D4("vICMSSTRet", c.vICMSSTRet);
  o.D4("vBCFCPSTRet", c.vBCFCPSTRet);
  o.D4("pFCPSTRet", c.pFCPSTRet);
  o.D4("vFCPSTRet", c.vFCPSTRet);
  o.T("motDesICMS", CodigoMotivoDesoneracaoICMS(c.motDesICMS));
  o.D4("pCredSN", c.pCredSN);
  o.D4("vCredICMSSN", c.vCredICMSSN);
  o.D4("vBCSTDest", c.vBCSTDest);
  o.D4("vICMSSTDest", c.vICMSSTDest);
  o.D4("vICMSDeson", c.vICMSDeson);
  o.D4("vICMSOp", c.vICMSOp);
  o.D4("pDif", c.pDif);
  o.D4("vICMSDif", c.vICMSDif);
  o.D4("pRedBCEfet", c.pRedBCEfet);
  o.D4("vBCEfet", c.vBCEfet);
  o.D4("pICMSEfet", c.pICMSEfet);
  o.D4("vICMSEfet", c.vICMSEfet);
  o.D4("vICMSSubstituto", c.vICMSSubstituto);
  o.D4("vICMSSTDeson", c.vICMSSTDeson);
  // Uses the same converter as motDesICMS, so both keys share one set of codes.
  o.T("motDesICMSST", CodigoMotivoDesoneracaoICMS(c.motDesICMSST));
  o.D4("pFCPDif", c.pFCPDif);
  o.D4("vFCPDif", c.vFCPDif);
  o.D4("vFCPEfet", c.vFCPEfet);
  o.D4("adRemICMS", c.adRemICMS);
  o.D4("vICMSMono", c.vICMSMono);
  o.D4("adRemICMSReten", c.adRemICMSReten);
  o.D4("vICMSMonoReten", c.vICMSMonoReten);
  o.D4("vICMSMonoDif", c.vICMSMonoDif);
  o.D4("adRemICMSRet", c.adRemICMSRet);
  o.D4("vICMSMonoRet", c.vICMSMonoRet);
  o.D4("qBCMono", c.qBCMono);
  o.D4("qBCMonoReten", c.qBCMonoReten);
  o.D4("pRedAdRem", c.pRedAdRem);
  o.T("motRedAdRem", CodigoMotRedAdRem(c.motRedAdRem));
  o.D4("qBCMonoRet", c.qBCMonoRet);
  o.D4("vICMSMonoOp", c.vICMSMonoOp);
  o.T("indDeduzDeson", CodigoIndicadorEx(c.indDeduzDeson));
}

// PIS and COFINS: the keys their CST carries ("01"/"02": base, rate, value; "03": quantity,
// unit rate, value; "99": all; any other code the CST alone).
void GravarPisCofins(TSaidaIni& o, const std::string& cst, std::string_view aliquota, Currency vBC,
                     Currency p, Currency qBCProd, Currency vAliqProd, std::string_view valor,
                     Currency v) {
  // Goes into the section the caller has just opened. PIS and COFINS differ only in that header
  // and in the two key names passed as aliquota and valor.
  o.T("CST", cst);
  const bool base = cst == "01" || cst == "02" || cst == "99";
  const bool quantidade = cst == "03" || cst == "99";
  if (base) {
    o.D4("vBC", vBC);
    o.D4(aliquota, p);
  }
  if (quantidade) {
    o.D4("qBCProd", qBCProd);
    o.D4("vAliqProd", vAliqProd);
  }
  // One test after both blocks, so code "99", which sets both flags, still gets its value once.
  // For PIS with "01", base 100 and rate 1.65, the keys are CST=01, vBC=100, pPIS=1,65 and
  // vPIS=1,65.
  if (base || quantidade) o.D4(valor, v);
}

// ICMS, ICMSUFDEST, PIS and COFINS are written for every item. IPI depends on cEnq, and II, PISST,
// COFINSST and ISSQN on a base above 0.
void GravarImpostosClassicos(TSaidaIni& o, int i, const TImposto& imp) {
  GravarICMS(o, i, imp.ICMS);
  const TICMSUFDest& u = imp.ICMSUFDest;
  o.Secao(Indice("ICMSUFDEST", i));
  o.D4("vBCUFDest", u.vBCUFDest);
  o.D4("vBCFCPUFDest", u.vBCFCPUFDest);
  o.D4("pICMSUFDest", u.pICMSUFDest);
  o.D4("pICMSInter", u.pICMSInter);
  o.D4("pICMSInterPart", u.pICMSInterPart);
  o.D4("vICMSUFDest", u.vICMSUFDest);
  o.D4("vICMSUFRemet", u.vICMSUFRemet);
  o.D4("pFCPUFDest", u.pFCPUFDest);
  o.D4("vFCPUFDest", u.vFCPUFDest);
  // cEnq decides and not the amount: an item whose vIPI is 0 keeps its section as long as cEnq is
  // filled.
  if (const TIPI& p = imp.IPI; !p.cEnq.empty()) {
    o.Secao(Indice("IPI", i));
    o.T("CST", CodigoCstIpi(p.CST));
    o.T("cEnq", p.cEnq);
    o.T("clEnq", p.clEnq);
    o.T("CNPJProd", p.CNPJProd);
    o.T("cSelo", p.cSelo);
    o.I("qSelo", p.qSelo);
    o.D4("vBC", p.vBC);
    o.D4("qUnid", p.qUnid);
    o.D4("vUnid", p.vUnid);
    o.D4("pIPI", p.pIPI);
    o.D4("vIPI", p.vIPI);
  }
  if (imp.II.vBc > Currency()) {
    o.Secao(Indice("II", i));
    o.D4("vBc", imp.II.vBc);
    o.D4("vDespAdu", imp.II.vDespAdu);
    o.D4("vII", imp.II.vII);
    o.D4("vIOF", imp.II.vIOF);
  }
  const TPIS& pis = imp.PIS;
  o.Secao(Indice("PIS", i));
  // The CST is turned into text before the call, so the shared helper compares plain codes and
  // need not know the enumerations of PIS and COFINS.
  GravarPisCofins(o, CodigoCstPis(pis.CST), "pPIS", pis.vBC, pis.pPIS, pis.qBCProd, pis.vAliqProd,
                  "vPIS", pis.vPIS);
  if (const TPISST& p = imp.PISST; p.vBc > Currency()) {
    o.Secao(Indice("PISST", i));
    o.D4("vBc", p.vBc);
    o.D4("pPis", p.pPis);
    o.D4("qBCProd", p.qBCProd);
    o.D4("vAliqProd", p.vAliqProd);
    o.D4("vPIS", p.vPIS);
    o.T("indSomaPISST", CodigoIndSomaPISST(p.indSomaPISST));
  }
  const TCOFINS& cof = imp.COFINS;
  o.Secao(Indice("COFINS", i));
  GravarPisCofins(o, CodigoCstCofins(cof.CST), "pCOFINS", cof.vBC, cof.pCOFINS, cof.qBCProd,
                  cof.vAliqProd, "vCOFINS", cof.vCOFINS);
  if (const TCOFINSST& c = imp.COFINSST; c.vBC > Currency()) {
    o.Secao(Indice("COFINSST", i));
    o.D4("vBC", c.vBC);
    o.D4("pCOFINS", c.pCOFINS);
    o.D4("qBCProd", c.qBCProd);
    o.D4("vAliqProd", c.vAliqProd);
    o.D4("vCOFINS", c.vCOFINS);
    o.T("indSomaCOFINSST", CodigoIndSomaCOFINSST(c.indSomaCOFINSST));
  }
  // Does not take the place of ICMS: an item with a service base gets both sections.
  if (const TISSQN& q = imp.ISSQN; q.vBC > Currency()) {
    o.Secao(Indice("ISSQN", i));
    o.D4("vBC", q.vBC);
    o.D4("vAliq", q.vAliq);
    o.D4("vISSQN", q.vISSQN);
    o.I("cMunFG", q.cMunFG);
    o.T("cListServ", q.cListServ);
    o.T("cSitTrib", CodigoISSQNcSitTrib(q.cSitTrib));
    o.D4("vDeducao", q.vDeducao);
    o.D4("vOutro", q.vOutro);
    o.D4("vDescIncond", q.vDescIncond);
    o.D4("vDescCond", q.vDescCond);
    o.D4("vISSRet", q.vISSRet);
    o.T("indISS", CodigoIndISS(q.indISS));
    o.T("cServico", q.cServico);
    o.I("cMun", q.cMun);
    o.I("cPais", q.cPais);
    o.T("nProcesso", q.nProcesso);
    o.T("indIncentivo", CodigoIndIncentivo(q.indIncentivo));
  }
}

// A template because the groups passed in share gDif, gDevTrib and gRed but name their rate and
// value fields differently. Those two therefore come as a key and a number each, for CBS "pCBS"
// with its rate and "vCBS" with its value.
template <class G>
void GravarGrupoIBSCBS(TSaidaIni& o, std::string_view secao, std::string_view p, double aliquota,
                       std::string_view v, double valor, const G& g) {
  o.Secao(secao);
  o.F(p, aliquota);
  o.F(v, valor);
  // These five keys have no condition, so a group without deferral, refund or reduction shows them
  // as "0".
  o.F("pDif", g.gDif.pDif);
  o.F("vDif", g.gDif.vDif);
  o.F("vDevTrib", g.gDevTrib.vDevTrib);
  o.F("pRedAliq", g.gRed.pRedAliq);
  o.F("pAliqEfet", g.gRed.pAliqEfet);
}

// Serves the IBS and the CBS credit, told apart by the section name. A percentage of 0 or less
// means no section, even if an amount is filled.
void GravarCredPres(TSaidaIni& o, std::string_view secao, const TgIBSCBSCredPres& c) {
  if (c.pCredPres <= 0) return;
  o.Secao(secao);
  o.T("cCredPres", TextoCCredPres(c.cCredPres));
  o.F("pCredPres", c.pCredPres);
  // Exactly one of the two amounts is written, and vCredPres wins when it is above 0. With
  // vCredPres at 0 and vCredPresCondSus at 5 the section ends with "vCredPresCondSus=5".
  if (c.vCredPres <= 0)
    o.F("vCredPresCondSus", c.vCredPresCondSus);
  else
    o.F("vCredPres", c.vCredPres);
}

// The gIBSUF, gIBSMun and gCBS sections come with every call, zeros included; the four groups
// after them are optional, each with a condition of its own.
void GravarGIBSCBS(TSaidaIni& o, int i, const TgIBSCBS& g) {
  o.Secao(Indice("gIBSCBS", i));
  o.F("vBC", g.vBC);
  GravarGrupoIBSCBS(o, Indice("gIBSUF", i), "pIBSUF", g.gIBSUF.pIBSUF, "vIBSUF", g.gIBSUF.vIBSUF, g.gIBSUF);
  GravarGrupoIBSCBS(o, Indice("gIBSMun", i), "pIBSMun", g.gIBSMun.pIBSMun, "vIBSMun", g.gIBSMun.vIBSMun,
                    g.gIBSMun);
  GravarGrupoIBSCBS(o, Indice("gCBS", i), "pCBS", g.gCBS.pCBS, "vCBS", g.gCBS.vCBS, g.gCBS);
  // The IBS state rate decides for the group: when it is 0, the municipal and CBS figures are not
  // written either.
  if (const TgTribRegular& t = g.gTribRegular; t.pAliqEfetRegIBSUF > 0) {
    o.Secao(Indice("gTribRegular", i));
    o.T("CSTReg", TextoCSTIBSCBS(t.CSTReg));
    o.T("cClassTribReg", t.cClassTribReg);
    o.F("pAliqEfetRegIBSUF", t.pAliqEfetRegIBSUF);
    o.F("vTribRegIBSUF", t.vTribRegIBSUF);
    o.F("pAliqEfetRegIBSMun", t.pAliqEfetRegIBSMun);
    o.F("vTribRegIBSMun", t.vTribRegIBSMun);
    o.F("pAliqEfetRegCBS", t.pAliqEfetRegCBS);
    o.F("vTribRegCBS", t.vTribRegCBS);
  }
  GravarCredPres(o, Indice("gIBSCredPres", i), g.gIBSCredPres);
  GravarCredPres(o, Indice("gCBSCredPres", i), g.gCBSCredPres);
  // Depends on its own state rate and not on the government purchase keys of [Identificacao],
  // which follow pRedutor.
  if (const TgTribCompraGov& t = g.gTribCompraGov; t.pAliqIBSUF > 0) {
    o.Secao(Indice("gTribCompraGov", i));
    o.F("pAliqIBSUF", t.pAliqIBSUF);
    o.F("vTribIBSUF", t.vTribIBSUF);
    o.F("pAliqIBSMun", t.pAliqIBSMun);
    o.F("vTribIBSMun", t.vTribIBSMun);
    o.F("pAliqCBS", t.pAliqCBS);
    o.F("vTribCBS", t.vTribCBS);
  }
}

// The item totals and the four parts come out together, without a test of their amounts.
// gMonoReten and gMonoRet are separate groups whose names differ by two letters, as do their keys.
void GravarMono(TSaidaIni& o, int i, const TgIBSCBSMono& m) {
  o.Secao(Indice("gIBSCBSMono", i));
  o.F("vTotIBSMonoItem", m.vTotIBSMonoItem);
  o.F("vTotCBSMonoItem", m.vTotCBSMonoItem);
  o.Secao(Indice("gMonoPadrao", i));
  o.F("qBCMono", m.gMonoPadrao.qBCMono);
  o.F("adRemIBS", m.gMonoPadrao.adRemIBS);
  o.F("adRemCBS", m.gMonoPadrao.adRemCBS);
  o.F("vIBSMono", m.gMonoPadrao.vIBSMono);
  o.F("vCBSMono", m.gMonoPadrao.vCBSMono);
  o.Secao(Indice("gMonoReten", i));
  o.F("qBCMonoReten", m.gMonoReten.qBCMonoReten);
  o.F("adRemIBSReten", m.gMonoReten.adRemIBSReten);
  o.F("vIBSMonoReten", m.gMonoReten.vIBSMonoReten);
  o.F("adRemCBSReten", m.gMonoReten.adRemCBSReten);
  o.F("vCBSMonoReten", m.gMonoReten.vCBSMonoReten);
  o.Secao(Indice("gMonoRet", i));
  o.F("qBCMonoRet", m.gMonoRet.qBCMonoRet);
  o.F("adRemIBSRet", m.gMonoRet.adRemIBSRet);
  o.F("vIBSMonoRet", m.gMonoRet.vIBSMonoRet);
  o.F("adRemCBSRet", m.gMonoRet.adRemCBSRet);
  o.F("vCBSMonoRet", m.gMonoRet.vCBSMonoRet);
  o.Secao(Indice("gMonoDif", i));
  o.F("pDifIBS", m.gMonoDif.pDifIBS);
  o.F("vIBSMonoDif", m.gMonoDif.vIBSMonoDif);
  o.F("pDifCBS", m.gMonoDif.pDifCBS);
  o.F("vCBSMonoDif", m.gMonoDif.vCBSMonoDif);
}

// IS is handled before the early return that guards IBSCBS, so an item may have either of them,
// both or none.
void GravarReforma(TSaidaIni& o, const TNFe& nfe, int i, const TImposto& imp) {
  if (const TgIS& is = imp.ISel; is.vBCIS > 0) {
    o.Secao(Indice("IS", i));
    o.T("CSTIS", TextoCSTIS(is.CSTIS));
    o.T("cClassTribIS", is.cClassTribIS);
    o.F("vBCIS", is.vBCIS);
    o.F("pIS", is.pIS);
    o.F("pISEspec", is.pISEspec);
    o.T("uTrib", is.uTrib);
    o.F("qTrib", is.qTrib);
    o.F("vIS", is.vIS);
  }
  const TIBSCBS& ib = imp.IBSCBS;
  // CST and cClassTrib are both required; if one is missing, neither [IBSCBS] nor any group
  // belonging to it is written.
  if (ib.CST == TCSTIBSCBS::cstNenhum || ib.cClassTrib.empty()) return;
  o.Secao(Indice("IBSCBS", i));
  const std::string cst = TextoCSTIBSCBS(ib.CST);
  o.T("CST", cst);
  o.T("cClassTrib", ib.cClassTrib);
  const bool nfe55 = nfe.Ide.modelo == 55;
  // At most one kind of group follows the two keys above. Codes "550", "800" and "810" bring
  // theirs only in a model 55 document. With "800" in another model, or with a code not listed
  // here, [IBSCBS] holds CST and cClassTrib and nothing follows it.
  if (cst == "000" || cst == "200" || cst == "220" || cst == "510" || (cst == "550" && nfe55)) {
    GravarGIBSCBS(o, i, ib.gIBSCBS);
  } else if (cst == "620") {
    // Takes gIBSCBSMono in place of gIBSCBS, so an item does not get both groups.
    GravarMono(o, i, ib.gIBSCBSMono);
  } else if (cst == "800" && nfe55) {
    o.Secao(Indice("gTransfCred", i));
    o.F("vIBS", ib.gTransfCred.vIBS);
    o.F("vCBS", ib.gTransfCred.vCBS);
  } else if (cst == "810" && nfe55 && ib.gCredPresIBSZFM.tpCredPresIBSZFM != TTpCredPresIBSZFM::tcpNenhum) {
    o.Secao(Indice("gCredPresIBSZFM", i));
    o.T("tpCredPresIBSZFM", TextoTpCredPresIBSZFM(ib.gCredPresIBSZFM.tpCredPresIBSZFM));
    o.F("vCredPresIBSZFM", ib.gCredPresIBSZFM.vCredPresIBSZFM);
  }
}

}  // namespace

// i counts from 1 and goes into every section name. A second call with the same i would repeat the
// same headers, because TSaidaIni appends and does not merge sections.
void GravarItemIni(TSaidaIni& o, const TNFe& nfe, int i, const TDetCollectionItem& det) {
  GravarProduto(o, i, det);
  GravarDetalhes(o, nfe, i, det);
  GravarImpostosClassicos(o, i, det.Imposto);
  GravarReforma(o, nfe, i, det.Imposto);
  // The text decides: an xCampo without xTexto is not written, and the same goes for obsFisco. The
  // ending "Item" sets these names apart from the document's own remark sections.
  if (!det.obsCont.xTexto.empty()) {
    o.Secao(Indice("obsContItem", i));
    o.T("xCampo", det.obsCont.xCampo);
    o.T("xTexto", det.obsCont.xTexto);
  }
  if (!det.obsFisco.xTexto.empty()) {
    o.Secao(Indice("obsFiscoItem", i));
    o.T("xCampo", det.obsFisco.xCampo);
    o.T("xTexto", det.obsFisco.xTexto);
  }
  // Closes every item, also one that refers to no other document; chaveAcesso is then written with
  // an empty value.
  o.Secao(Indice("DFeReferenciado", i));
  o.T("chaveAcesso", det.DFeReferenciado.chaveAcesso);
  o.I("nItem", det.DFeReferenciado.nItem);
}

}  // namespace zelt
