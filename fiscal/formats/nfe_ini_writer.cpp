// fiscal/formats/nfe_ini_writer.cpp
// TNFeIniWriter: the frame, identification, parties, totals, transport, billing, payment and
// closing groups; the items are in nfe_ini_writer_itens.cpp. Referenced documents are
// numbered one after the other (an entry with nothing to write uses up no number), and the
// pick-up and delivery places carry every field, so that a text read back holds what was
// written.
#include "fiscal/formats/nfe_ini_writer.hpp"

#include "fiscal/formats/nfe_ini_entrada.hpp"
#include "fiscal/formats/nfe_ini_writer_itens.hpp"
#include "fiscal/model/chave_acesso.hpp"
#include "fiscal/model/dfe_conversao.hpp"
#include "fiscal/services/zelt_nfe.hpp"
#include "platform/core/text.hpp"

namespace zelt {

namespace {

// Writes a whole TNFe as INI text: GravarIni checks the access key, then lets one helper after
// another append its sections to a single TSaidaIni. A key belongs to the last header written, so
// the order of calls is part of the result, and a helper that writes keys alone, such as the
// address one, relies on its caller having opened the section. Some groups are written for every
// document, even when empty; others appear only when a deciding field is filled. The document
// itself is only read.
void GravarEndereco(TSaidaIni& o, const TEnderecoBrasil& e) {
  o.T("xLgr", e.xLgr);
  o.T("nro", e.nro);
  o.T("xCpl", e.xCpl);
  o.T("xBairro", e.xBairro);
  o.I("cMun", e.cMun);
  o.T("xMun", e.xMun);
  o.T("UF", e.UF);
  o.I("CEP", e.CEP);
  o.I("cPais", e.cPais);
  o.T("xPais", e.xPais);
  o.T("Fone", e.fone);
}

// The plain keys have to be written before the loop at the end, whose section headers would take
// over any key that came after them.
void GravarIdentificacao(TSaidaIni& o, const TNFe& nfe) {
  const TIde& ide = nfe.Ide;
  o.Secao("Identificacao");
  o.I("cUF", ide.cUF);
  o.I("cNF", ide.cNF);
  o.T("natOp", ide.natOp);
  o.T("indPag", TextoIndicadorPagamento(ide.indPag));
  o.I("Modelo", ide.modelo);
  o.I("Serie", ide.serie);
  o.I("nNF", ide.nNF);
  o.DtH("dhEmi", ide.dEmi);
  o.DtH("dhSaiEnt", ide.dSaiEnt);
  o.T("tpNF", CodigoTipoNFe(ide.tpNF));
  o.T("idDest", CodigoDestinoOperacao(ide.idDest));
  o.I("cMunFG", ide.cMunFG);
  o.T("tpAmb", CodigoTipoAmbiente(ide.tpAmb));
  o.T("tpImp", CodigoTipoImpressao(ide.tpImp));
  o.T("tpemis", CodigoTipoEmissao(ide.tpEmis));
  o.T("finNFe", CodigoFinalidadeNFe(ide.finNFe));
  o.T("indFinal", CodigoConsumidorFinal(ide.indFinal));
  o.T("indPres", CodigoPresencaComprador(ide.indPres));
  o.T("indIntermed", CodigoIndIntermed(ide.indIntermed));
  o.T("procEmi", CodigoProcessoEmissao(ide.procEmi));
  o.T("verProc", ide.verProc);
  // A fixed form, whatever the settings: the contingency moment as other programs expect it.
  o.T("dhCont", ide.dhCont.Format("dd/mm/yyyy hh:nn:ss"));
  o.T("xJust", ide.xJust);
  o.I("cMunFGIBS", ide.cMunFGIBS);
  o.T("tpNFDebito", TextoTpNFDebito(ide.tpNFDebito));
  o.T("tpNFCredito", TextoTpNFCredito(ide.tpNFCredito));
  // The reduction decides for all three keys: at 0 the other two are left out as well. They get no
  // header of their own and stay inside [Identificacao].
  if (ide.gCompraGov.pRedutor > 0) {
    o.T("tpEnteGov", TextoTpEnteGov(ide.gCompraGov.tpEnteGov));
    o.F("pRedutor", ide.gCompraGov.pRedutor);
    o.T("tpOperGov", TextoTpOperGov(ide.gCompraGov.tpOperGov));
  }
  for (int n = 0; n < ide.gPagAntecipado.Count(); ++n) {
    o.Secao(Indice("gPagAntecipado", n + 1, 2));
    o.T("refNFe", ide.gPagAntecipado[static_cast<std::size_t>(n)].refNFe);
  }
}

// An entry is written as one kind only, the first that matches in the order NFe, NF, NFP, CTe,
// ECF, even if fields of another kind are filled. The section name is the same for all five, so
// "Tipo" has to tell them apart.
void GravarReferencias(TSaidaIni& o, const TNFe& nfe) {
  // Counts the entries written, not the list positions: when the second of three entries is empty,
  // the first and third get the numbers 1 and 2.
  int numero = 0;
  for (int n = 0; n < nfe.Ide.NFref.Count(); ++n) {
    const TNFrefCollectionItem& r = nfe.Ide.NFref[static_cast<std::size_t>(n)];
    // Text made only of blanks counts as empty, so it neither selects a kind nor uses up a number.
    const auto tem = [](const std::string& s) { return !Trim(s).empty(); };
    if (tem(r.refNFe) || tem(r.refNFeSig)) {
      o.Secao(Indice("NFRef", ++numero));
      o.T("Tipo", "NFe");
      // refNFe wins when both are filled; refNFeSig is written only in its absence.
      if (tem(r.refNFe))
        o.T("refNFe", r.refNFe);
      else
        o.T("refNFeSig", r.refNFeSig);
    } else if (tem(r.RefNF.CNPJ)) {
      o.Secao(Indice("NFRef", ++numero));
      o.T("Tipo", "NF");
      o.I("cUF", r.RefNF.cUF);
      o.T("AAMM", r.RefNF.AAMM);
      o.T("CNPJ", r.RefNF.CNPJ);
      o.I("Modelo", r.RefNF.modelo);
      o.I("Serie", r.RefNF.serie);
      o.I("nNF", r.RefNF.nNF);
    } else if (tem(r.RefNFP.CNPJCPF)) {
      o.Secao(Indice("NFRef", ++numero));
      o.T("Tipo", "NFP");
      o.I("cUF", r.RefNFP.cUF);
      o.T("AAMM", r.RefNFP.AAMM);
      // The key is CNPJ, as in an NF reference, although the field behind it is CNPJCPF.
      o.T("CNPJ", r.RefNFP.CNPJCPF);
      o.T("IE", r.RefNFP.IE);
      o.T("Modelo", r.RefNFP.modelo);
      o.I("Serie", r.RefNFP.serie);
      o.I("nNF", r.RefNFP.nNF);
    } else if (tem(r.refCTe)) {
      o.Secao(Indice("NFRef", ++numero));
      o.T("Tipo", "CTe");
      o.T("refCTe", r.refCTe);
    } else if (tem(r.RefECF.nCOO)) {
      o.Secao(Indice("NFRef", ++numero));
      o.T("Tipo", "ECF");
      o.T("modelo", CodigoECFModRef(r.RefECF.modelo));
      o.T("nECF", r.RefECF.nECF);
      o.T("nCOO", r.RefECF.nCOO);
    }
  }
}

// [Emitente] and [Destinatario] are written even when their fields are empty; Avulsa, Retirada and
// Entrega each depend on their CNPJ or CNPJCPF.
void GravarPartes(TSaidaIni& o, const TNFe& nfe) {
  const TEmit& emit = nfe.Emit;
  o.Secao("Emitente");
  o.T("CNPJCPF", emit.CNPJCPF);
  o.T("xNome", emit.xNome);
  o.T("xFant", emit.xFant);
  o.T("IE", emit.IE);
  o.T("IEST", emit.IEST);
  o.T("IM", emit.IM);
  o.T("CNAE", emit.CNAE);
  o.T("CRT", CodigoCRT(emit.CRT));
  // These keys go into [Emitente], so the call has to come before the Avulsa header.
  GravarEndereco(o, emit.EnderEmit);

  if (const TAvulsa& a = nfe.Avulsa; !a.CNPJ.empty()) {
    o.Secao("Avulsa");
    o.T("CNPJ", a.CNPJ);
    o.T("xOrgao", a.xOrgao);
    o.T("matr", a.matr);
    o.T("xAgente", a.xAgente);
    o.T("fone", a.fone);
    o.T("UF", a.UF);
    o.T("nDAR", a.nDAR);
    o.Dt("dEmi", a.dEmi);
    o.D4("vDAR", a.vDAR);
    o.T("repEmi", a.repEmi);
    o.Dt("dPag", a.dPag);
  }

  const TDest& d = nfe.Dest;
  o.Secao("Destinatario");
  // The only key of this section that is left out when empty; CNPJCPF is written with or without a
  // value.
  if (!d.idEstrangeiro.empty()) o.T("idEstrangeiro", d.idEstrangeiro);
  o.T("CNPJCPF", d.CNPJCPF);
  o.T("xNome", d.xNome);
  o.T("indIEDest", CodigoIndIEDest(d.indIEDest));
  o.T("IE", d.IE);
  o.T("ISUF", d.ISUF);
  o.T("IM", d.IM);
  o.T("Email", d.Email);
  GravarEndereco(o, d.EnderDest);

  // Both places share one layout, and a place without CNPJCPF gets no section, whatever its other
  // fields hold.
  const auto local = [&o](std::string_view secao, const TLocal& l) {
    if (l.CNPJCPF.empty()) return;
    o.Secao(secao);
    o.T("CNPJCPF", l.CNPJCPF);
    o.T("xNome", l.xNome);
    o.T("xLgr", l.xLgr);
    o.T("nro", l.nro);
    o.T("xCpl", l.xCpl);
    o.T("xBairro", l.xBairro);
    o.I("cMun", l.cMun);
    o.T("xMun", l.xMun);
    o.T("UF", l.UF);
    o.I("CEP", l.CEP);
    o.I("cPais", l.cPais);
    o.T("xPais", l.xPais);
    o.T("Fone", l.fone);
    o.T("Email", l.Email);
    o.T("IE", l.IE);
  };
  local("Retirada", nfe.Retirada);
  local("Entrega", nfe.Entrega);
}

// Currency totals go through D4 and double ones through F. Both end in TextoGeral, so there is no
// fixed count of decimals: 10.50 appears as "10,5" under the default settings.
void GravarTotais(TSaidaIni& o, const TNFe& nfe) {
  const TTotal& t = nfe.Total;
  const TICMSTot& i = t.ICMSTot;
  o.Secao("Total");
  o.D4("vBC", i.vBC);
  o.D4("vICMS", i.vICMS);
  o.D4("vICMSDeson", i.vICMSDeson);
  o.D4("vFCP", i.vFCP);
  o.D4("vICMSUFDest", i.vICMSUFDest);
  o.D4("vICMSUFRemet", i.vICMSUFRemet);
  o.D4("vFCPUFDest", i.vFCPUFDest);
  o.D4("vBCST", i.vBCST);
  o.D4("vST", i.vST);
  o.D4("vFCPST", i.vFCPST);
  o.D4("vFCPSTRet", i.vFCPSTRet);
  o.D4("qBCMono", i.qBCMono);
  o.D4("vICMSMono", i.vICMSMono);
  o.D4("qBCMonoReten", i.qBCMonoReten);
  o.D4("vICMSMonoReten", i.vICMSMonoReten);
  o.D4("qBCMonoRet", i.qBCMonoRet);
  o.D4("vICMSMonoRet", i.vICMSMonoRet);
  o.D4("vProd", i.vProd);
  o.D4("vFrete", i.vFrete);
  o.D4("vSeg", i.vSeg);
  o.D4("vDesc", i.vDesc);
  o.D4("vII", i.vII);
  o.D4("vIPI", i.vIPI);
  o.D4("vIPIDevol", i.vIPIDevol);
  o.D4("vPIS", i.vPIS);
  o.D4("vCOFINS", i.vCOFINS);
  o.D4("vOutro", i.vOutro);
  o.D4("vNF", i.vNF);
  o.D4("vTotTrib", i.vTotTrib);
  // Taken from TTotal and not from ICMSTot, but still a key of [Total], so it has to precede the
  // next header.
  o.F("vNFTot", t.vNFTot);

  if (t.ISTot.vIS > 0) {
    o.Secao("ISTot");
    o.F("vIS", t.ISTot.vIS);
  }
  // The base decides for all the sections nested in this block: with vBCIBSCBS at 0, the gIBS,
  // gCBS and gMono amounts are not even looked at.
  if (const TIBSCBSTot& r = t.IBSCBSTot; r.vBCIBSCBS > 0) {
    o.Secao("IBSCBSTot");
    o.F("vBCIBSCBS", r.vBCIBSCBS);
    // A vIBS of 0 with a vDif above 0 still counts. The three sections that follow come together
    // or not at all: a state vDif of 12.5 alone also brings gIBSMunTot, with its zeros.
    if (r.gIBS.vIBS > 0 || r.gIBS.gIBSUFTot.vDif > 0 || r.gIBS.gIBSMunTot.vDif > 0) {
      o.Secao("gIBS");
      o.F("vIBS", r.gIBS.vIBS);
      o.F("vCredPres", r.gIBS.vCredPres);
      o.F("vCredPresCondSus", r.gIBS.vCredPresCondSus);
      // The text has no nesting, so a subgroup is a section of its own, and no key of gIBS may be
      // written after this header.
      o.Secao("gIBSUFTot");
      o.F("vDif", r.gIBS.gIBSUFTot.vDif);
      o.F("vDevTrib", r.gIBS.gIBSUFTot.vDevTrib);
      o.F("vIBSUF", r.gIBS.gIBSUFTot.vIBSUF);
      o.Secao("gIBSMunTot");
      o.F("vDif", r.gIBS.gIBSMunTot.vDif);
      o.F("vDevTrib", r.gIBS.gIBSMunTot.vDevTrib);
      o.F("vIBSMun", r.gIBS.gIBSMunTot.vIBSMun);
    }
    // Tested apart from the IBS amounts, so either of the two taxes can appear without the other.
    if (r.gCBS.vCBS > 0 || r.gCBS.vDif > 0) {
      o.Secao("gCBSTot");
      o.F("vDif", r.gCBS.vDif);
      o.F("vDevTrib", r.gCBS.vDevTrib);
      o.F("vCBS", r.gCBS.vCBS);
      o.F("vCredPres", r.gCBS.vCredPres);
      o.F("vCredPresCondSus", r.gCBS.vCredPresCondSus);
    }
    // One amount above 0 among the six brings the whole group; those at 0 are then written as "0".
    if (const TgMono& m = r.gMono; m.vIBSMono > 0 || m.vCBSMono > 0 || m.vIBSMonoReten > 0 ||
                                   m.vCBSMonoReten > 0 || m.vIBSMonoRet > 0 || m.vCBSMonoRet > 0) {
      o.Secao("gMono");
      o.F("vIBSMono", m.vIBSMono);
      o.F("vCBSMono", m.vCBSMono);
      o.F("vIBSMonoReten", m.vIBSMonoReten);
      o.F("vCBSMonoReten", m.vCBSMonoReten);
      o.F("vIBSMonoRet", m.vIBSMonoRet);
      o.F("vCBSMonoRet", m.vCBSMonoRet);
    }
  }

  const TISSQNtot& q = t.ISSQNtot;
  // This section and [retTrib] have no condition and are written even when all their amounts are
  // 0.
  o.Secao("ISSQNtot");
  o.D4("vServ", q.vServ);
  o.D4("vBC", q.vBC);
  o.D4("vISS", q.vISS);
  o.D4("vPIS", q.vPIS);
  o.D4("vCOFINS", q.vCOFINS);
  // Written in the long form, so a time other than midnight is kept, unlike the dates written with
  // Dt.
  o.DtH("dCompet", q.dCompet);
  o.D4("vDeducao", q.vDeducao);
  o.D4("vOutro", q.vOutro);
  o.D4("vDescIncond", q.vDescIncond);
  o.D4("vDescCond", q.vDescCond);
  o.D4("vISSRet", q.vISSRet);
  o.T("cRegTrib", CodigoRegTribISSQN(q.cRegTrib));

  const TretTrib& r = t.retTrib;
  o.Secao("retTrib");
  o.D4("vRetPIS", r.vRetPIS);
  o.D4("vRetCOFINS", r.vRetCOFINS);
  o.D4("vRetCSLL", r.vRetCSLL);
  o.D4("vBCIRRF", r.vBCIRRF);
  o.D4("vIRRF", r.vIRRF);
  o.D4("vBCRetPrev", r.vBCRetPrev);
  o.D4("vRetPrev", r.vRetPrev);

  for (int n = 0; n < nfe.autXML.Count(); ++n) {
    o.Secao(Indice("autXML", n + 1, 2));
    o.T("CNPJCPF", nfe.autXML[static_cast<std::size_t>(n)].CNPJCPF);
  }
}

// Carrier, retTransp and vehicle data share the one section [Transportador], so their keys must
// differ: UF is the carrier's and UFPlaca the vehicle's.
void GravarTransporte(TSaidaIni& o, const TTransp& t) {
  o.Secao("Transportador");
  o.T("modFrete", CodigoModalidadeFrete(t.modFrete));
  o.T("CNPJCPF", t.Transporta.CNPJCPF);
  o.T("xNome", t.Transporta.xNome);
  o.T("IE", t.Transporta.IE);
  o.T("xEnder", t.Transporta.xEnder);
  o.T("xMun", t.Transporta.xMun);
  o.T("UF", t.Transporta.UF);
  o.D4("vServ", t.retTransp.vServ);
  o.D4("vBCRet", t.retTransp.vBCRet);
  o.D4("pICMSRet", t.retTransp.pICMSRet);
  o.D4("vICMSRet", t.retTransp.vICMSRet);
  o.T("CFOP", t.retTransp.CFOP);
  o.I("cMunFG", t.retTransp.cMunFG);
  o.T("Placa", t.veicTransp.placa);
  o.T("UFPlaca", t.veicTransp.UF);
  o.T("RNTC", t.veicTransp.RNTC);
  o.T("vagao", t.vagao);
  o.T("balsa", t.balsa);

  for (int n = 0; n < t.Reboque.Count(); ++n) {
    const TReboqueCollectionItem& r = t.Reboque[static_cast<std::size_t>(n)];
    o.Secao(Indice("Reboque", n + 1));
    o.T("placa", r.placa);
    o.T("UF", r.UF);
    o.T("RNTC", r.RNTC);
  }
  for (int n = 0; n < t.Vol.Count(); ++n) {
    const TVolCollectionItem& v = t.Vol[static_cast<std::size_t>(n)];
    o.Secao(Indice("Volume", n + 1));
    // The test is for presence, not for value: a quantity given as 0 is still written.
    if (v.qVol) o.I("qVol", *v.qVol);  // a quantity not given is not written
    o.T("esp", v.esp);
    o.T("marca", v.marca);
    o.T("nVol", v.nVol);
    o.D4("pesoL", v.pesoL);
    o.D4("pesoB", v.pesoB);
    // The seals come after the last key of their volume, because the first Lacre header ends the
    // Volume section.
    for (int m = 0; m < v.Lacres.Count(); ++m) {
      // The name takes two numbers, volume and then seal, because seals count from 1 again in each
      // volume: the second seal of volume 3 is built from 3 and 2.
      o.Secao(Indice(Indice("Lacre", n + 1), m + 1));
      o.T("nLacre", v.Lacres[static_cast<std::size_t>(m)].nLacre);
    }
  }
}

// [Fatura] and [infIntermed] are written in any case; instalments and payments give one section
// per entry, so empty lists leave no trace.
void GravarCobrancaEPagamento(TSaidaIni& o, const TNFe& nfe) {
  const TFat& f = nfe.Cobr.Fat;
  o.Secao("Fatura");
  o.T("nFat", f.nFat);
  o.D4("vOrig", f.vOrig);
  o.D4("vDesc", f.vDesc);
  o.D4("vLiq", f.vLiq);
  for (int n = 0; n < nfe.Cobr.Dup.Count(); ++n) {
    const TDupCollectionItem& d = nfe.Cobr.Dup[static_cast<std::size_t>(n)];
    o.Secao(Indice("Duplicata", n + 1));
    o.T("nDup", d.nDup);
    o.Dt("dVenc", d.dVenc);
    o.D4("vDup", d.vDup);
  }
  for (int n = 0; n < nfe.pag.Count(); ++n) {
    const TpagCollectionItem& p = nfe.pag[static_cast<std::size_t>(n)];
    o.Secao(Indice("pag", n + 1));
    o.T("tPag", CodigoFormaPagamento(p.tPag));
    o.T("xPag", p.xPag);
    o.D4("vPag", p.vPag);
    o.Dt("dPag", p.dPag);
    o.T("CNPJPag", p.CNPJPag);
    o.T("UFPag", p.UFPag);
    // The indicator of this payment; the key of the same name in [Identificacao] is filled from
    // Ide.
    o.T("indPag", TextoIndicadorPagamento(p.indPag));
    o.T("tpIntegra", CodigoTpIntegra(p.tpIntegra));
    o.T("CNPJ", p.CNPJ);
    o.T("tBand", CodigoBandeiraCartao(p.tBand));
    o.T("cAut", p.cAut);
    o.T("CNPJReceb", p.CNPJReceb);
    o.T("idTermPag", p.idTermPag);
  }
  // The change belongs to the payments as a whole: once, in the last payment's section; a
  // document without payments keeps a change above 0 in a section of its own number 1.
  if (nfe.pag.Count() > 0) {
    // No header has been written since the loop ended, so the key falls into the last payment's
    // section. Opening another section before this line would move it there.
    o.D4("vTroco", nfe.pag.vTroco);
  } else if (nfe.pag.vTroco > Currency()) {
    // The number cannot clash with a payment's section, as this branch runs only when the list is
    // empty.
    o.Secao(Indice("pag", 1));
    o.D4("vTroco", nfe.pag.vTroco);
  }
  o.Secao("infIntermed");
  o.T("CNPJ", nfe.infIntermed.CNPJ);
  o.T("idCadIntTran", nfe.infIntermed.idCadIntTran);
}

// DadosAdicionais, cana, infNFeSupl and infRespTec come out for every document; the single groups
// in between and after them depend on a deciding field, and the lists on having entries.
void GravarDadosAdicionais(TSaidaIni& o, const TNFe& nfe) {
  const TInfAdic& a = nfe.InfAdic;
  o.Secao("DadosAdicionais");
  o.T("infAdFisco", a.infAdFisco);
  o.T("infCpl", a.infCpl);
  for (int n = 0; n < a.obsCont.Count(); ++n) {
    // The obsCont entries are named InfAdic here, while the remark of an item uses obsContItem, so
    // the two levels do not share a section name.
    o.Secao(Indice("InfAdic", n + 1));
    o.T("xCampo", a.obsCont[static_cast<std::size_t>(n)].xCampo);
    o.T("xTexto", a.obsCont[static_cast<std::size_t>(n)].xTexto);
  }
  for (int n = 0; n < a.obsFisco.Count(); ++n) {
    o.Secao(Indice("ObsFisco", n + 1));
    o.T("xCampo", a.obsFisco[static_cast<std::size_t>(n)].xCampo);
    o.T("xTexto", a.obsFisco[static_cast<std::size_t>(n)].xTexto);
  }
  for (int n = 0; n < a.procRef.Count(); ++n) {
    const TprocRefCollectionItem& p = a.procRef[static_cast<std::size_t>(n)];
    o.Secao(Indice("procRef", n + 1));
    o.T("nProc", p.nProc);
    o.T("indProc", CodigoIndicadorProcesso(p.indProc));
    o.T("tpAto", CodigoTpAto(p.tpAto));
  }
  // Either of the two UF fields is enough. A place name alone, such as xLocEmbarq, does not bring
  // the section.
  if (const TExporta& x = nfe.exporta; !x.UFembarq.empty() || !x.UFSaidaPais.empty()) {
    o.Secao("Exporta");
    o.T("UFembarq", x.UFembarq);
    o.T("xLocEmbarq", x.xLocEmbarq);
    o.T("UFSaidaPais", x.UFSaidaPais);
    o.T("xLocExporta", x.xLocExporta);
    o.T("xLocDespacho", x.xLocDespacho);
  }
  // Written when any of its texts is set, as it is read: a purchase with an order but no
  // commitment note is not lost.
  if (!nfe.compra.xNEmp.empty() || !nfe.compra.xPed.empty() || !nfe.compra.xCont.empty()) {
    o.Secao("Compra");
    o.T("xNEmp", nfe.compra.xNEmp);
    o.T("xPed", nfe.compra.xPed);
    o.T("xCont", nfe.compra.xCont);
  }
  const Tcana& c = nfe.cana;
  o.Secao("cana");
  o.T("safra", c.safra);
  o.T("ref", c.ref);
  o.F("qTotMes", c.qTotMes);
  o.F("qTotAnt", c.qTotAnt);
  o.F("qTotGer", c.qTotGer);
  o.D4("vFor", c.vFor);
  o.D4("vTotDed", c.vTotDed);
  o.D4("vLiqFor", c.vLiqFor);
  // Days and deductions are sections of their own, so the totals have to be written before them to
  // stay in [cana].
  for (int n = 0; n < c.fordia.Count(); ++n) {
    o.Secao(Indice("forDia", n + 1));
    o.I("dia", c.fordia[static_cast<std::size_t>(n)].dia);
    o.D4("qtde", c.fordia[static_cast<std::size_t>(n)].qtde);
  }
  for (int n = 0; n < c.deduc.Count(); ++n) {
    o.Secao(Indice("deduc", n + 1));
    o.T("xDed", c.deduc[static_cast<std::size_t>(n)].xDed);
    o.D4("vDed", c.deduc[static_cast<std::size_t>(n)].vDed);
  }
  o.Secao("infNFeSupl");
  o.T("qrCode", nfe.infNFeSupl.qrCode);
  o.T("urlChave", nfe.infNFeSupl.urlChave);
  o.Secao("infRespTec");
  o.T("CNPJ", nfe.infRespTec.CNPJ);
  o.T("xContato", nfe.infRespTec.xContato);
  o.T("email", nfe.infRespTec.email);
  o.T("fone", nfe.infRespTec.fone);
  for (int n = 0; n < nfe.agropecuario.defensivo.Count(); ++n) {
    const TdefensivoCollectionItem& d = nfe.agropecuario.defensivo[static_cast<std::size_t>(n)];
    o.Secao(Indice("defensivo", n + 1, 2));
    o.T("nReceituario", d.nReceituario);
    o.T("CPFRespTec", d.CPFRespTec);
  }
  // The type decides here, not a text: with tpgNenhum nothing is written, even if a series or
  // number is filled.
  if (const TguiaTransito& g = nfe.agropecuario.guiaTransito; g.tpGuia != TtpGuia::tpgNenhum) {
    o.Secao("guiaTransito");
    o.T("UFGuia", g.UFGuia);
    o.T("tpGuia", TextoTpGuia(g.tpGuia));
    o.T("serieGuia", g.serieGuia);
    o.T("nGuia", g.nGuia);
  }
  // Without a protocol number nothing of this group is written, not even cStat and xMotivo.
  if (const TProcNFe& p = nfe.procNFe; !p.nProt.empty()) {
    o.Secao("procNFe");
    o.T("tpAmb", CodigoTipoAmbiente(p.tpAmb));
    o.T("verAplic", p.verAplic);
    o.T("chNFe", p.chNFe);
    o.DtH("dhRecbto", p.dhRecbto);
    o.T("nProt", p.nProt);
    o.T("digVal", p.digVal);
    o.I("cStat", p.cStat);
    o.T("xMotivo", p.xMotivo);
  }
}

}  // namespace

// The key is checked before any text is built, so the caller gets the complete text or an
// exception. Each call starts with a fresh TSaidaIni that borrows Formato, so a change to Formato
// between two calls shows in the second.
std::string TNFeIniWriter::GravarIni() {
  const TNFe& nfe = FNFe;
  if (!ConferirChaveDeAcesso(nfe.infNFe.ID))
    throw EZeltNFeException("NFe Inconsistente para gerar INI. Chave Inválida.");

  TSaidaIni o(Formato);
  // Room for the frame plus a share per item, which spares repeated growth of the string: 10 items
  // reserve 4096 + 61440 = 65536 bytes. It is an estimate and not a limit; longer text still fits.
  o.Reservar(4096 + static_cast<std::size_t>(nfe.Det.Count()) * 6144);
  o.Secao("infNFe");
  o.T("ID", nfe.infNFe.ID);
  o.F("Versao", nfe.infNFe.Versao);
  GravarIdentificacao(o, nfe);
  GravarReferencias(o, nfe);
  GravarPartes(o, nfe);
  // Items are numbered by position from 1 and not by their own nItem, so the section names stay
  // unique even if an nItem repeats.
  for (int i = 0; i < nfe.Det.Count(); ++i)
    GravarItemIni(o, nfe, i + 1, nfe.Det[static_cast<std::size_t>(i)]);
  GravarTotais(o, nfe);
  GravarTransporte(o, nfe.Transp);
  GravarCobrancaEPagamento(o, nfe);
  GravarDadosAdicionais(o, nfe);
  // Texto gives a reference into the local o; returning by value copies the text before o is
  // destroyed.
  return o.Texto();
}

}  // namespace zelt
