// fiscal/xml/nfe_xml_writer_totais.cpp
// The total group of an NF-e/NFC-e: classic totals (ICMSTot, ISSQNtot, retTrib), the
// tax-reform totals (ISTot, IBSCBSTot with gIBS, gCBS and gMono) and the document total vNFTot.
// The writer computes nothing here: every value comes unchanged from the model's TTotal, which
// the caller filled; what the layout version decides is only which fields exist.
// Owns nothing beyond the detached elements it returns. Never raises: rule breaches become
// alert lines of the writer.
#include "fiscal/xml/nfe_xml_writer.hpp"

#include "fiscal/model/pcn_conversao.hpp"
#include "fiscal/xml/nfe_xml_writer_comum.hpp"

namespace zelt {

using namespace escrita_nfe;

// Assembles the groups in the order they take in the XML. ICMSTot is always present; the other
// four builders return an empty pointer when their group does not apply, and that result goes
// straight to AppendChild. It must run after the items, because IBSCBSTot depends on the mark that
// GerarIBSCBS leaves in the writer.
TZeltXmlNodePtr TNFeXmlWriter::GerarTotal() {
  TZeltXmlNodePtr total = NovoElemento("total");
  total->AppendChild(GerarICMSTot());
  total->AppendChild(GerarISSQNtot());
  total->AppendChild(GerarRetTrib());
  total->AppendChild(GerarISTot(FNFe.Total.ISTot));
  total->AppendChild(GerarIBSCBSTot(FNFe.Total.IBSCBSTot));
  total->AppendChild(NovoCampo(tcDe2, "W60", "vNFTot", 1, 15, 0, FNFe.Total.vNFTot,
                               "Valor Total da NF considerando os impostos por fora IBS, CBS e IS"));
  return total;
}

// Writes one flat list of fields in which the layout version adds entries at fixed places. Under
// 3.10 the list has vICMSDeson and the three interstate amounts after vICMS, but no vFCP, no
// vFCPST and no vIPIDevol. New fields have to go in at their place in the sequence, not at the
// end.
TZeltXmlNodePtr TNFeXmlWriter::GerarICMSTot() {
  const TICMSTot& t = FNFe.Total.ICMSTot;
  const double versao = FNFe.infNFe.Versao;
  const bool v310 = APartirDe(versao, 3.10);
  const bool v400 = APartirDe(versao, 4.00);

  TZeltXmlNodePtr e = NovoElemento("ICMSTot");
  // Fixes type and size for the whole group and leaves the occurrence to the caller, since
  // required and optional fields are mixed here. It appends at once, so the order of the calls
  // below is the order in the XML.
  auto campo = [&](const char* id, const char* tag, int ocorrencia, Currency valor,
                   const char* descricao) {
    e->AppendChild(NovoCampo(tcDe2, id, tag, 1, 15, ocorrencia, valor, descricao));
  };
  campo("W03", "vBC", 1, t.vBC, "Valor da BC do ICMS");
  campo("W04", "vICMS", 1, t.vICMS, "Valor do ICMS");
  if (v310) {
    campo("W04a", "vICMSDeson", 1, t.vICMSDeson, "Valor do ICMS Desoneração");
    // The interstate amounts are declared with occurrence 0, while vICMSDeson just before them has
    // occurrence 1.
    campo("W04c", "vFCPUFDest", 0, t.vFCPUFDest, "Valor do ICMS");
    campo("W04e", "vICMSUFDest", 0, t.vICMSUFDest, "Valor do ICMS");
    campo("W04g", "vICMSUFRemet", 0, t.vICMSUFRemet, "Valor do ICMS");
  }
  if (v400)
    campo("W04h", "vFCP", 1, t.vFCP, "Valor do ICMS relativo ao Fundo de Combate à Pobreza (FCP)");
  campo("W05", "vBCST", 1, t.vBCST, "Valor da BC do ICMS ST");
  campo("W06", "vST", 1, t.vST, "Valor TOTAL Icms substituição Tributária");
  // The version test is repeated, not merged with the one for vFCP, because vBCST and vST belong
  // between the two blocks in every version.
  if (v400) {
    campo("W06a", "vFCPST", 1, t.vFCPST, "Valor do FCP retido por Substituição Tributária");
    campo("W06b", "vFCPSTRet", 1, t.vFCPSTRet, "Valor do FCP retido por Substituição Tributária");
    // The single-phase ICMS totals come as three pairs of quantity and amount, all declared with
    // occurrence 0. The quantities go through the same two-decimal helper as the amounts, whereas
    // the reform's item quantities have four decimals.
    campo("W06b1", "qBCMono", 0, t.qBCMono, "Quantidade tributada");
    campo("W06c", "vICMSMono", 0, t.vICMSMono, "Valor do ICMS próprio");
    campo("W06c1", "qBCMonoReten", 0, t.qBCMonoReten, "Quantidade tributada sujeita a retenção");
    campo("W06d", "vICMSMonoReten", 0, t.vICMSMonoReten, "Valor do ICMS com retenção");
    campo("W06d1", "qBCMonoRet", 0, t.qBCMonoRet, "Quantidade tributada retida anteriormente");
    campo("W06e", "vICMSMonoRet", 0, t.vICMSMonoRet, "Valor do ICMS retido anteriormente");
  }
  campo("W07", "vProd", 1, t.vProd, "Valor Total Bruto dos Produtos ou Serviços");
  campo("W08", "vFrete", 1, t.vFrete, "Valor Total do Frete");
  campo("W09", "vSeg", 1, t.vSeg, "Valor Total do Seguro");
  campo("W10", "vDesc", 1, t.vDesc, "Valor do desconto");
  campo("W11", "vII", 1, t.vII, "Valor do Imposto de Importação");
  campo("W12", "vIPI", 1, t.vIPI, "Valor do Imposto sobre Produtos Industrializados");
  if (v400) campo("W12a", "vIPIDevol", 1, t.vIPIDevol, "Valor do IPI Devolvido");
  campo("W13", "vPIS", 1, t.vPIS, "Valor do PIS");
  campo("W14", "vCOFINS", 1, t.vCOFINS, "Valor do COFINS");
  campo("W15", "vOutro", 1, t.vOutro, "Outras Despesas Acessórias");
  campo("W16", "vNF", 1, t.vNF, "Valor Total do DF-e");
  campo("W16a", "vTotTrib", 0, t.vTotTrib, "Valor Aproximado Total de Tributos");
  return e;
}

// Returns an empty pointer unless services were totalled. With vDeducao 50 and the first five
// values zero there is no group; with vServ 100 alone the group is written and every other amount
// is offered to NovoCampo with occurrence 0.
TZeltXmlNodePtr TNFeXmlWriter::GerarISSQNtot() {
  const TISSQNtot& t = FNFe.Total.ISSQNtot;
  // A default-constructed Currency serves as the zero that the amounts are compared with.
  const Currency zero;
  // Only the first five values open the group; the deductions alone never do.
  if (!(t.vServ > zero || t.vBC > zero || t.vISS > zero || t.vPIS > zero || t.vCOFINS > zero))
    return {};

  TZeltXmlNodePtr e = NovoElemento("ISSQNtot");
  auto campo = [&](const char* id, const char* tag, Currency valor, const char* descricao) {
    e->AppendChild(NovoCampo(tcDe2, id, tag, 1, 15, 0, valor, descricao));
  };
  campo("W18", "vServ", t.vServ,
        "Valor total dos Serviços sob não incidência ou não Tributados pelo ICMS  / Valor do Serviço");
  campo("W19", "vBC", t.vBC, "Valor da BC do ICMS");
  campo("W20", "vISS", t.vISS, "Valor do Imposto sobre Serviço");
  campo("W21", "vPIS", t.vPIS, "Valor do PIS");
  campo("W22", "vCOFINS", t.vCOFINS, "Valor do COFINS");
  if (APartirDe(FNFe.infNFe.Versao, 3.10)) {
    // The one field of this group with occurrence 1: once the group exists under 3.10 or later, a
    // service date is expected, so the model must have dCompet filled whenever there are service
    // totals.
    e->AppendChild(NovoCampo(TZeltTipoCampo::tcDat, "W22a", "dCompet", 10, 10, 1, t.dCompet,
                             "Data da Prestação do Serviço"));
    campo("W22b", "vDeducao", t.vDeducao, "Valor da Dedução");
    campo("W22c", "vOutro", t.vOutro, "Valor Outras Deduções");
    campo("W22d", "vDescIncond", t.vDescIncond, "Valor Desconto Incondicionado");
    campo("W22e", "vDescCond", t.vDescCond, "Valor Desconto Condicionado");
    campo("W22f", "vISSRet", t.vISSRet, "Valor Retenção ISS");
    // The regime is an enum with a member for "none", which has no place in the XML, so it is
    // filtered out before the conversion to its code.
    if (t.cRegTrib != TpcnRegTribISSQN::RTISSNenhum)
      e->AppendChild(NovoCampo(TZeltTipoCampo::tcStr, "W22g", "cRegTrib", 1, 1, 0,
                               CodigoRegTribISSQN(t.cRegTrib),
                               "Código do Regime Especial de Tributação"));
  }
  return e;
}

// Any of the seven values opens the group, including a base without its tax: vBCIRRF 1000 with
// vIRRF 0 is enough. All fields have occurrence 0, in contrast to ICMSTot.
TZeltXmlNodePtr TNFeXmlWriter::GerarRetTrib() {
  const TretTrib& t = FNFe.Total.retTrib;
  const Currency zero;
  if (!(t.vRetPIS > zero || t.vRetCOFINS > zero || t.vRetCSLL > zero || t.vBCIRRF > zero ||
        t.vIRRF > zero || t.vBCRetPrev > zero || t.vRetPrev > zero))
    return {};

  TZeltXmlNodePtr e = NovoElemento("retTrib");
  auto campo = [&](const char* id, const char* tag, Currency valor, const char* descricao) {
    e->AppendChild(NovoCampo(tcDe2, id, tag, 1, 15, 0, valor, descricao));
  };
  campo("W24", "vRetPIS", t.vRetPIS, "Valor Retido do PIS");
  campo("W25", "vRetCOFINS", t.vRetCOFINS, "Valor Retido do COFINS");
  campo("W26", "vRetCSLL", t.vRetCSLL, "Valor Retido da CONTRIBUIÇÃO SOCIAL SOBRE O LUCRO LÍQUIDO");
  campo("W27", "vBCIRRF", t.vBCIRRF, "Base de Cálculo do IRRF");
  campo("W28", "vIRRF", t.vIRRF, "Valor do Imposto de Renda Retido na Fonte");
  campo("W29", "vBCRetPrev", t.vBCRetPrev, "Base de Cálculo da Retenção da Previdência Social");
  campo("W30", "vRetPrev", t.vRetPrev, "Valor da Retenção da Previdência Social");
  return e;
}

// Depends on the total value alone, unlike IBSCBSTot. Items may carry an IS element with only its
// classification, and then no ISTot appears.
TZeltXmlNodePtr TNFeXmlWriter::GerarISTot(const TISTot& ISTot) {
  if (!(ISTot.vIS > 0)) return {};
  TZeltXmlNodePtr e = NovoElemento("ISTot");
  e->AppendChild(NovoCampo(tcDe2, "W35", "vIS", 1, 15, 1, ISTot.vIS, "Valor Total do Imposto Seletivo"));
  return e;
}

// Once the run is marked, vBCIBSCBS is always appended and the three inner groups are decided by
// their values. If the only marked item has CST 800 and all totals are zero, the element holds
// just a zero vBCIBSCBS.
TZeltXmlNodePtr TNFeXmlWriter::GerarIBSCBSTot(const TIBSCBSTot& IBSCBSTot) {
  // The group follows the items, not the values: it exists exactly when some item of this
  // run wrote its IBSCBS group.
  if (!FpGerarGrupoIBSCBSTot) return {};

  TZeltXmlNodePtr e = NovoElemento("IBSCBSTot");
  e->AppendChild(NovoCampo(tcDe2, "W35", "vBCIBSCBS", 1, 15, 1, IBSCBSTot.vBCIBSCBS,
                           "Valor total da BC do IBS e da CBS"));

  const TgIBSTot& gIBS = IBSCBSTot.gIBS;
  // The deferrals are tested beside the tax because full deferral can leave no tax to show: vIBS 0
  // with a state vDif of 50 still has to bring the group out.
  if (gIBS.vIBS > 0 || gIBS.gIBSUFTot.vDif > 0 || gIBS.gIBSMunTot.vDif > 0)
    e->AppendChild(GerarGIBSTot(gIBS));

  const TgCBSTot& gCBS = IBSCBSTot.gCBS;
  if (gCBS.vCBS > 0 || gCBS.vDif > 0) e->AppendChild(GerarGCBSTot(gCBS));

  const TgMono& gMono = IBSCBSTot.gMono;
  // Six amounts are tested, the normal, withheld and previously withheld ones for both taxes. One
  // positive value is enough, and GerarGMonoTot then appends all six.
  if (gMono.vIBSMono > 0 || gMono.vCBSMono > 0 || gMono.vIBSMonoReten > 0 ||
      gMono.vCBSMonoReten > 0 || gMono.vIBSMonoRet > 0 || gMono.vCBSMonoRet > 0)
    e->AppendChild(GerarGMonoTot(gMono));
  return e;
}

// State and municipality come first, each with its own subtotal, followed by the joint vIBS and
// the presumed credits. The credits are stated once for IBS as a whole, not per level of
// government.
TZeltXmlNodePtr TNFeXmlWriter::GerarGIBSTot(const TgIBSTot& gIBS) {
  TZeltXmlNodePtr e = NovoElemento("gIBS");
  e->AppendChild(GerarGIBSUFTot(gIBS.gIBSUFTot));
  e->AppendChild(GerarGIBSMunTot(gIBS.gIBSMunTot));
  e->AppendChild(NovoCampo(tcDe2, "W48", "vIBS", 1, 15, 1, gIBS.vIBS, "Valor da IBS"));
  e->AppendChild(NovoCampo(tcDe2, "W48", "vCredPres", 1, 15, 1, gIBS.vCredPres,
                           "Valor do Crédito Presumido"));
  e->AppendChild(NovoCampo(tcDe2, "W49", "vCredPresCondSus", 1, 15, 1, gIBS.vCredPresCondSus,
                           "Valor do Crédito Presumido em condição suspensiva."));
  return e;
}

// Shares the tag gIBSUF with the item's group but not its shape: here deferral and returned tax
// are plain amounts, without the gDif and gDevTrib elements and without a rate. That is why
// GerarGrupoDeAliquota is not used for the totals.
TZeltXmlNodePtr TNFeXmlWriter::GerarGIBSUFTot(const TgIBSUFTot& gIBSUF) {
  TZeltXmlNodePtr e = NovoElemento("gIBSUF");
  e->AppendChild(NovoCampo(tcDe2, "W38", "vDif", 1, 15, 1, gIBSUF.vDif, "Valor do Diferimento"));
  e->AppendChild(NovoCampo(tcDe2, "W39", "vDevTrib", 1, 15, 1, gIBSUF.vDevTrib,
                           "Valor do tributo devolvido"));
  e->AppendChild(NovoCampo(tcDe2, "W41", "vIBSUF", 1, 15, 1, gIBSUF.vIBSUF,
                           "Valor do IBS de competência da UF"));
  return e;
}

// Municipal counterpart of GerarGIBSUFTot. Both are appended whenever gIBS exists, so a deferral
// at one level also brings out the other with its zeros.
TZeltXmlNodePtr TNFeXmlWriter::GerarGIBSMunTot(const TgIBSMunTot& gIBSMun) {
  TZeltXmlNodePtr e = NovoElemento("gIBSMun");
  e->AppendChild(NovoCampo(tcDe2, "W43", "vDif", 1, 15, 1, gIBSMun.vDif, "Valor do Diferimento"));
  e->AppendChild(NovoCampo(tcDe2, "W44", "vDevTrib", 1, 15, 1, gIBSMun.vDevTrib,
                           "Valor do tributo devolvido"));
  e->AppendChild(NovoCampo(tcDe2, "W46", "vIBSMun", 1, 15, 1, gIBSMun.vIBSMun,
                           "Valor do IBS de competência do Município"));
  return e;
}

// CBS has no split by level of government, so deferral, returned tax, the amount and both presumed
// credits sit directly in one element.
TZeltXmlNodePtr TNFeXmlWriter::GerarGCBSTot(const TgCBSTot& gCBS) {
  TZeltXmlNodePtr e = NovoElemento("gCBS");
  e->AppendChild(NovoCampo(tcDe2, "W53", "vDif", 1, 15, 1, gCBS.vDif, "Valor do Diferimento"));
  e->AppendChild(NovoCampo(tcDe2, "W54", "vDevTrib", 1, 15, 1, gCBS.vDevTrib,
                           "Valor do tributo devolvido"));
  e->AppendChild(NovoCampo(tcDe2, "W56", "vCBS", 1, 15, 1, gCBS.vCBS, "Valor da CBS"));
  e->AppendChild(NovoCampo(tcDe2, "W56a", "vCredPres", 1, 15, 1, gCBS.vCredPres,
                           "Valor total do crédito presumido"));
  e->AppendChild(NovoCampo(tcDe2, "W56b", "vCredPresCondSus", 1, 15, 1, gCBS.vCredPresCondSus,
                           "Valor do Crédito Presumido em condição suspensiva."));
  return e;
}

// Takes the amounts in pairs, IBS before CBS, for each of the three situations. With vIBSMonoRet
// 10 as the only positive value, the other five are passed on as zeros with occurrence 1.
TZeltXmlNodePtr TNFeXmlWriter::GerarGMonoTot(const TgMono& gMono) {
  TZeltXmlNodePtr e = NovoElemento("gMono");
  e->AppendChild(NovoCampo(tcDe2, "W58", "vIBSMono", 1, 15, 1, gMono.vIBSMono, "Valor do IBS monofásico"));
  e->AppendChild(NovoCampo(tcDe2, "W59", "vCBSMono", 1, 15, 1, gMono.vCBSMono, "Valor da CBS monofásica"));
  e->AppendChild(NovoCampo(tcDe2, "W58", "vIBSMonoReten", 1, 15, 1, gMono.vIBSMonoReten,
                           "Valor do IBS monofásico sujeito a retenção"));
  e->AppendChild(NovoCampo(tcDe2, "W59", "vCBSMonoReten", 1, 15, 1, gMono.vCBSMonoReten,
                           "Valor total da CBS monofásica sujeita a retenção"));
  e->AppendChild(NovoCampo(tcDe2, "W58", "vIBSMonoRet", 1, 15, 1, gMono.vIBSMonoRet,
                           "Valor do IBS monofásico retido anteriormente"));
  e->AppendChild(NovoCampo(tcDe2, "W59", "vCBSMonoRet", 1, 15, 1, gMono.vCBSMonoRet,
                           "Valor da CBS monofásica retida anteriormente"));
  return e;
}

}  // namespace zelt
