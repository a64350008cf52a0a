// fiscal/formats/nfe_ini_reader_itens.cpp
// The items of the document INI: product, details, taxes and tax-reform groups.
#include "fiscal/formats/nfe_ini_reader_itens.hpp"

#include "fiscal/model/dfe_conversao.hpp"

namespace zelt {

namespace {

// Fim treats an empty text and the literal "FIM" alike. Callers pass "FIM" as the default of a
// lookup, so a missing key, an empty text and an explicit end mark all stop a family at the same
// test.
bool Fim(const std::string& s) { return s.empty() || s == "FIM"; }

// The section of an indexed family under its first name when it exists, else its alias.
std::string SecaoOuAlias(const TEntradaIni& e, std::string nome, std::string alias) {
  // The alias is returned without checking that it exists. When neither section is there, the
  // later lookups simply miss, and that is what ends the indexed loops, so callers must still test
  // a key of the section they get back.
  return e.Existe(nome) ? nome : alias;
}

// Reads the product section s into det. Most fields land in det.Prod, but a few keys of the same
// section belong to the item itself or to its Imposto. The order of the reads matters, because
// some fields serve as defaults for later ones.
void LerProduto(const TEntradaIni& e, const std::string& s, int i, TDetCollectionItem& det) {
  TProd& p = det.Prod;
  // The number is the index of the section, not the position in nfe.Det. If the document already
  // held items, the numbering still starts again at 1.
  p.nItem = i;
  p.cProd = e.T(s, {"cProd", "Codigo"});
  // Assigned only when a text was found, so a missing or empty code keeps the value TProd already
  // holds instead of blanking it. cEANTrib below follows the same rule.
  if (std::string v = e.T(s, {"cEAN", "EAN"}); !v.empty()) p.cEAN = std::move(v);
  p.cBarra = e.T(s, {"cBarra"});
  p.xProd = e.T(s, {"xProd", "Descricao"});
  p.NCM = e.T(s, {"NCM"});
  p.CEST = e.T(s, {"CEST"});
  p.indEscala = e.Codigo(s, {"indEscala"}, "", IndEscalaDoCodigo);
  p.CNPJFab = e.T(s, {"CNPJFab"});
  p.cBenef = e.T(s, {"cBenef"});
  p.EXTIPI = e.T(s, {"EXTIPI"});
  p.CFOP = e.T(s, {"CFOP"});
  p.uCom = e.T(s, {"uCom", "Unidade"});
  p.qCom = e.D4(s, {"qCom", "Quantidade"});
  p.vUnCom = e.F(s, {"vUnCom", "ValorUnitario"});
  p.vProd = e.D4(s, {"vProd", "ValorTotal"});
  if (std::string v = e.T(s, {"cEANTrib"}); !v.empty()) p.cEANTrib = std::move(v);
  p.cBarraTrib = e.T(s, {"cBarraTrib"});
  // The taxable unit, quantity and unit price fall back to the commercial ones, so uCom, qCom and
  // vUnCom must be read before this point. With uCom=CX, qCom=10, vUnCom=5 and none of the three
  // taxable keys, the item gets uTrib=CX, qTrib=10 and vUnTrib=5.
  p.uTrib = e.T(s, {"uTrib"}, p.uCom);
  p.qTrib = e.D4(s, {"qTrib"}, p.qCom);
  p.vUnTrib = e.F(s, {"vUnTrib"}, p.vUnCom);
  p.vFrete = e.D4(s, {"vFrete"});
  p.vSeg = e.D4(s, {"vSeg"});
  p.vDesc = e.D4(s, {"vDesc", "ValorDesconto"});
  p.vOutro = e.D4(s, {"vOutro"});
  p.IndTot = e.Codigo(s, {"indTot"}, "1", IndicadorTotalDoCodigo);
  p.xPed = e.T(s, {"xPed"});
  p.nItemPed = e.T(s, {"nItemPed"});
  p.nFCI = e.T(s, {"nFCI"});
  p.nRECOPI = e.T(s, {"nRECOPI"});
  p.indBemMovelUsado = e.Codigo(s, {"indBemMovelUsado"}, "", IndicadorExDoCodigo);
  det.infAdProd = e.T(s, {"infAdProd"});
  // These two values are provisional: LerDetalhes runs later and replaces both when the item has
  // an impostoDevol section with a pDevol key.
  det.pDevol = e.D4(s, {"pDevol"});
  det.vIPIDevol = e.D4(s, {"vIPIDevol"});
  det.Imposto.vTotTrib = e.D4(s, {"vTotTrib"});
  det.vItem = e.D4(s, {"vItem"});
}

// Reads the optional groups of item i, each from sections of its own whose names carry the item
// number. Repeating groups add a second index and stop at the first gap, so an entry numbered 3 is
// not seen when number 2 is missing. Each loop tests its key before calling New, so the end of a
// family never appends a blank entry.
void LerDetalhes(const TEntradaIni& e, int i, TDetCollectionItem& det) {
  TProd& p = det.Prod;
  for (int n = 1; n <= 9; ++n) {
    // The last argument of Indice is the number of digits, three when omitted. Credits use a
    // single digit, hence the limit of 9: the first credit of item 2 is in gCred0021. Changing the
    // width means changing the loop limit with it.
    const std::string s = Indice(Indice("gCred", i), n, 1);
    std::string c = e.T(s, {"cCredPresumido"});
    if (c.empty()) break;
    TCredPresumidoCollectionItem& cred = p.CredPresumido.New();
    cred.cCredPresumido = std::move(c);
    cred.pCredPresumido = e.F(s, {"pCredPresumido"});
    cred.vCredPresumido = e.F(s, {"vCredPresumido"});
  }
  for (int n = 1; n <= 999; ++n) {
    // Each code has a whole section to itself, with one key of the same name: the second code of
    // item 1 is the NVE key of section NVE001002.
    std::string nve = e.T(Indice(Indice("NVE", i), n), {"NVE"});
    if (nve.empty()) break;
    p.NVE.New().NVE = std::move(nve);
  }
  for (int n = 1; n <= 999; ++n) {
    const std::string s = Indice(Indice("rastro", i), n);
    std::string lote = e.T(s, {"nLote"});
    // Only an empty text ends this family. A lot written as "FIM" would be stored as a lot number,
    // unlike in the families below that test with Fim.
    if (lote.empty()) break;
    TRastroCollectionItem& r = p.rastro.New();
    r.nLote = std::move(lote);
    r.qLote = e.D4(s, {"qLote"});
    // The entry is already in the list here, so a date that fails to convert raises and leaves
    // this lot behind with only the fields read so far.
    r.dFab = e.Dt(s, {"dFab"});
    r.dVal = e.Dt(s, {"dVal"});
    r.cAgreg = e.T(s, {"cAgreg"});
  }
  for (int d = 1; d <= 999; ++d) {
    const std::string s = Indice(Indice("DI", i), d);
    // The older NumeroDI wins over the tag name here.
    std::string nDi = e.T(s, {"NumeroDI"}, e.T(s, {"nDi"}));
    if (nDi.empty()) break;
    TDICollectionItem& di = p.DI.New();
    di.nDi = std::move(nDi);
    di.dDi = e.Dt(s, {"dDi", "DataRegistroDI"});
    di.xLocDesemb = e.T(s, {"xLocDesemb", "LocalDesembaraco"});
    di.UFDesemb = e.T(s, {"UFDesemb", "UFDesembaraco"});
    di.dDesemb = e.Dt(s, {"dDesemb", "DataDesembaraco"});
    di.cExportador = e.T(s, {"cExportador", "CodigoExportador"});
    di.tpViaTransp = e.Codigo(s, {"tpViaTransp"}, "", TipoViaTranspDoCodigo);
    di.vAFRMM = e.D4(s, {"vAFRMM"});
    di.tpIntermedio = e.Codigo(s, {"tpIntermedio"}, "", TipoIntermedioDoCodigo);
    di.CNPJ = e.T(s, {"CNPJ"});
    di.UFTerceiro = e.T(s, {"UFTerceiro"});
    // Additions are nested one level deeper, so their section names carry three indices: item 1,
    // declaration 2, addition 3 is LADI001002003, or adi001002003 under the alias. The name is
    // chosen again for each addition, so one declaration may mix both spellings.
    for (int a = 1; a <= 999; ++a) {
      const std::string ladi = Indice(Indice(Indice("LADI", i), d), a);
      const std::string sa = SecaoOuAlias(e, ladi, Indice(Indice(Indice("adi", i), d), a));
      // The number is tested as text first because the strict read on the next line raises on
      // anything that is not an integer. Without this test, the normal end of the list would reach
      // that read.
      if (Fim(e.T(sa, {"nAdicao", "NumeroAdicao"}, "FIM"))) break;
      // Read before New, so a bad number raises without leaving an empty addition in di.adi. The
      // declaration that owns it has already been appended and stays.
      const int nAdicao = e.IEstrito(sa, {"nAdicao", "NumeroAdicao"});
      TAdiCollectionItem& adi = di.adi.New();
      adi.nAdicao = nAdicao;
      // Without the key, the sequence is the position in the loop: the third addition gets 3.
      adi.nSeqAdi = e.I(sa, {"nSeqAdi"}, a);
      adi.cFabricante = e.T(sa, {"cFabricante", "CodigoFabricante"});
      adi.vDescDI = e.D4(sa, {"vDescDI", "DescontoADI"});
      adi.nDraw = e.T(sa, {"nDraw"});
    }
  }
  for (int n = 1; n <= 999; ++n) {
    const std::string s = Indice(Indice("detExport", i), n);
    // No single key is mandatory here, so the family ends only when all three are missing, empty
    // or "FIM". A section that holds nothing but nDraw still makes an entry.
    if (Fim(e.T(s, {"nRE"}, "FIM")) && Fim(e.T(s, {"chNFe"}, "FIM")) && Fim(e.T(s, {"nDraw"}, "FIM")))
      break;
    TdetExportCollectionItem& x = p.detExport.New();
    x.nDraw = e.T(s, {"nDraw"});
    x.nRE = e.T(s, {"nRE"});
    x.chNFe = e.T(s, {"chNFe"});
    x.qExport = e.D4(s, {"qExport"});
  }
  // This section wins over the pDevol and vIPIDevol of the product section. Both are replaced
  // together: if only pDevol is given here, vIPIDevol takes its default and not the value read
  // earlier by LerProduto.
  if (const std::string s = Indice("impostoDevol", i); e.Tem(s, {"pDevol"})) {
    det.pDevol = e.D4(s, {"pDevol"});
    det.vIPIDevol = e.D4(s, {"vIPIDevol"});
  }
  // There is one vehicle per item, and Chassi decides whether the group is read at all. Without it
  // the other keys of the section are ignored and p.veicProd stays as it was.
  if (const std::string s = SecaoOuAlias(e, Indice("Veiculo", i), Indice("veicProd", i)); e.Tem(s, {"Chassi"})) {
    TveicProd& v = p.veicProd;
    v.tpOP = e.Codigo(s, {"tpOP"}, "0", TipoOperacaoDoCodigo);
    v.chassi = e.T(s, {"Chassi"});
    v.cCor = e.T(s, {"cCor"});
    v.xCor = e.T(s, {"xCor"});
    v.pot = e.T(s, {"pot"});
    v.Cilin = e.T(s, {"Cilin", "CM3"});
    v.pesoL = e.T(s, {"pesoL"});
    v.pesoB = e.T(s, {"pesoB"});
    v.nSerie = e.T(s, {"nSerie"});
    v.tpComb = e.T(s, {"tpComb"});
    v.nMotor = e.T(s, {"nMotor"});
    v.CMT = e.T(s, {"CMT", "CMKG"});
    v.dist = e.T(s, {"dist"});
    v.anoMod = e.I(s, {"anoMod"});
    v.anoFab = e.I(s, {"anoFab"});
    v.tpPint = e.T(s, {"tpPint"});
    v.tpVeic = e.I(s, {"tpVeic"});
    v.espVeic = e.I(s, {"espVeic"});
    v.VIN = e.T(s, {"VIN"});
    v.condVeic = e.Codigo(s, {"condVeic"}, "1", CondicaoVeiculoDoCodigo);
    v.cMod = e.T(s, {"cMod"});
    v.cCorDENATRAN = e.T(s, {"cCorDENATRAN"});
    v.lota = e.I(s, {"lota"});
    v.tpRest = e.I(s, {"tpRest"});
  }
  for (int n = 1; n <= 999; ++n) {
    const std::string s = SecaoOuAlias(e, Indice(Indice("Medicamento", i), n), Indice(Indice("med", i), n));
    // One read serves as both the end test and the value: "FIM" is the default, and a real code is
    // moved into the new entry. After the move anvisa must not be used again.
    std::string anvisa = e.T(s, {"cProdANVISA"}, "FIM");
    if (Fim(anvisa)) break;
    TMedCollectionItem& m = p.med.New();
    m.cProdANVISA = std::move(anvisa);
    m.nLote = e.T(s, {"nLote"});
    m.xMotivoIsencao = e.T(s, {"xMotivoIsencao"});
    m.qLote = e.D4(s, {"qLote"});
    m.dFab = e.Dt(s, {"dFab"});
    m.dVal = e.Dt(s, {"dVal"});
    m.vPMC = e.D4(s, {"vPMC"});
  }
  for (int n = 1; n <= 999; ++n) {
    const std::string s = Indice(Indice("Arma", i), n);
    // The serial number plays the same double role here, so a weapon section without nSerie ends
    // the list even if its other keys are filled.
    std::string serie = e.T(s, {"nSerie"}, "FIM");
    if (Fim(serie)) break;
    TArmaCollectionItem& a = p.arma.New();
    a.tpArma = e.Codigo(s, {"tpArma"}, "0", TipoArmaDoCodigo);
    a.nSerie = std::move(serie);
    a.nCano = e.T(s, {"nCano"});
    a.descr = e.T(s, {"descr"});
  }
  // cProdANP opens the whole fuel group. The satellite sections below (origComb, CIDE, encerrante,
  // ICMSComb, ICMSInter, ICMSCons) are read only inside this block, so a CIDE001 section has no
  // effect when item 1 has no cProdANP.
  if (const std::string s = SecaoOuAlias(e, Indice("Combustivel", i), Indice("comb", i)); e.Tem(s, {"cProdANP"})) {
    TComb& c = p.comb;
    c.cProdANP = e.I(s, {"cProdANP"});
    c.pMixGN = e.D4(s, {"pMixGN"});
    c.descANP = e.T(s, {"descANP"});
    c.pGLP = e.D4(s, {"pGLP"});
    c.pGNn = e.D4(s, {"pGNn"});
    c.pGNi = e.D4(s, {"pGNi"});
    c.vPart = e.D4(s, {"vPart"});
    c.CODIF = e.T(s, {"CODIF"});
    c.qTemp = e.D4(s, {"qTemp"});
    c.UFcons = e.T(s, {"UFCons"});
    c.pBio = e.D4(s, {"pBio"});
    for (int n = 1; n <= 99; ++n) {
      // Origins use a two-digit index, which matches the limit of 99: the first origin of item 1
      // is in origComb00101.
      const std::string o = Indice(Indice("origComb", i), n, 2);
      // The key is tested as text but stored through the tolerant integer read, so a text that is
      // not a number still makes an entry, with the default code.
      if (Fim(e.T(o, {"cUFOrig"}, "FIM"))) break;
      TorigCombCollectionItem& orig = c.origComb.New();
      orig.indImport = e.Codigo(o, {"indImport"}, "0", IndImportDoCodigo);
      orig.cUFOrig = e.I(o, {"cUFOrig"});
      orig.pOrig = e.D4(o, {"pOrig"});
    }
    // CIDE, encerrante and ICMSComb are read without a presence test, so a missing section sets
    // their fields to the defaults. The two groups after them are touched only when their base key
    // is there.
    const std::string cide = Indice("CIDE", i);
    c.CIDE.qBCProd = e.D4(cide, {"qBCprod"});
    c.CIDE.vAliqProd = e.D4(cide, {"vAliqProd"});
    c.CIDE.vCIDE = e.D4(cide, {"vCIDE"});
    const std::string enc = Indice("encerrante", i);
    c.encerrante.nBico = e.I(enc, {"nBico"});
    c.encerrante.nBomba = e.I(enc, {"nBomba"});
    c.encerrante.nTanque = e.I(enc, {"nTanque"});
    c.encerrante.vEncIni = e.D4(enc, {"vEncIni"});
    c.encerrante.vEncFin = e.D4(enc, {"vEncFin"});
    const std::string icms = Indice("ICMSComb", i);
    c.ICMS.vBCICMS = e.D4(icms, {"vBCICMS"});
    c.ICMS.vICMS = e.D4(icms, {"vICMS"});
    c.ICMS.vBCICMSST = e.D4(icms, {"vBCICMSST"});
    c.ICMS.vICMSST = e.D4(icms, {"vICMSST"});
    if (const std::string inter = Indice("ICMSInter", i); e.Tem(inter, {"vBCICMSSTDest"})) {
      c.ICMSInter.vBCICMSSTDest = e.D4(inter, {"vBCICMSSTDest"});
      c.ICMSInter.vICMSSTDest = e.D4(inter, {"vICMSSTDest"});
    }
    if (const std::string cons = Indice("ICMSCons", i); e.Tem(cons, {"vBCICMSSTCons"})) {
      c.ICMSCons.vBCICMSSTCons = e.D4(cons, {"vBCICMSSTCons"});
      c.ICMSCons.vICMSSTCons = e.D4(cons, {"vICMSSTCons"});
      c.ICMSCons.UFcons = e.T(cons, {"UFCons"});
    }
  }
}

// Fills the single TICMS of the item from one flat section. It does not pick fields by tax
// situation: once the section qualifies, every key below is looked up, and the ones that are
// absent take their defaults.
void LerICMS(const TEntradaIni& e, int i, TImposto& imp) {
  const std::string s = Indice("ICMS", i);
  // Either code is enough to accept the section. With neither, the function leaves before touching
  // imp.ICMS, even if bases and values are present.
  if (!e.Tem(s, {"CST", "CSOSN"})) return;
  TICMS& c = imp.ICMS;
  c.orig = e.Codigo(s, {"orig", "Origem"}, "0", OrigemMercadoriaDoCodigo);
  // CST and CSOSN are both assigned whichever one was given. A section with only CSOSN therefore
  // also gets the CST that "00" stands for, so a CST in the document does not prove that the text
  // had one.
  c.CST = e.Codigo(s, {"CST"}, "00", CSTIcmsDoCodigo);
  c.CSOSN = e.Codigo(s, {"CSOSN"}, "", CSOSNIcmsDoCodigo);
  c.modBC = e.Codigo(s, {"modBC", "Modalidade"}, "0", DeterminacaoBaseIcmsDoCodigo);
  c.pRedBC = e.D4(s, {"pRedBC", "PercentualReducao"});
  c.cBenefRBC = e.T(s, {"cBenefRBC"});
  c.vBC = e.D4(s, {"vBC", "ValorBase"});
  c.pICMS = e.D4(s, {"pICMS", "Aliquota"});
  c.vICMS = e.D4(s, {"vICMS", "Valor"});
  c.vBCFCP = e.D4(s, {"vBCFCP", "ValorBaseFCP"});
  c.pFCP = e.D4(s, {"pFCP", "PercentualFCP"});
  c.vFCP = e.D4(s, {"vFCP", "ValorFCP"});
  c.modBCST = e.Codigo(s, {"modBCST", "ModalidadeST"}, "0", DeterminacaoBaseIcmsSTDoCodigo);
  c.pMVAST = e.D4(s, {"pMVAST", "PercentualMargemST"});
  c.pRedBCST = e.D4(s, {"pRedBCST", "PercentualReducaoST"});
  c.vBCST = e.D4(s, {"vBCST", "ValorBaseST"});
  c.pICMSST = e.D4(s, {"pICMSST", "AliquotaST"});
  c.vICMSST = e.D4(s, {"vICMSST", "ValorST"});
  c.vBCFCPST = e.D4(s, {"vBCFCPST", "ValorBaseFCPST"});
  c.pFCPST = e.D4(s, {"pFCPST", "PercentualFCPST"});
  c.vFCPST = e.D4(s, {"vFCPST", "ValorFCPST"});
  c.UFST = e.T(s, {"UFST"});
  c.pBCOp = e.D4(s, {"pBCOp"});
  c.vBCSTRet = e.D4(s, {"vBCSTRet"});
  c.pST = e.D4(s, {"pST"});
  c.vICMSSTRet = e.D4(s, {"vICMSSTRet"});
  c.vBCFCPSTRet = e.D4(s, {"vBCFCPSTRet", "ValorBaseFCPSTRes"});
  c.pFCPSTRet = e.D4(s, {"pFCPSTRet", "PercentualFCPSTRet"});
  c.vFCPSTRet = e.D4(s, {"vFCPSTRet", "ValorFCPSTRet"});
  c.motDesICMS = e.Codigo(s, {"motDesICMS"}, "0", MotivoDesoneracaoICMSDoCodigo);
  c.pCredSN = e.D4(s, {"pCredSN"});
  c.vCredICMSSN = e.D4(s, {"vCredICMSSN"});
  c.vBCSTDest = e.D4(s, {"vBCSTDest"});
  c.vICMSSTDest = e.D4(s, {"vICMSSTDest"});
  c.vICMSDeson = e.D4(s, {"vICMSDeson"});
  c.vICMSOp = e.D4(s, {"vICMSOp"});
  c.pDif = e.D4(s, {"pDif"});
  c.vICMSDif = e.D4(s, {"vICMSDif"});
  c.pRedBCEfet = e.D4(s, {"pRedBCEfet"});
  c.vBCEfet = e.D4(s, {"vBCEfet"});
  c.pICMSEfet = e.D4(s, {"pICMSEfet"});
  c.vICMSEfet = e.D4(s, {"vICMSEfet"});
  c.vICMSSubstituto = e.D4(s, {"vICMSSubstituto"});
  c.vICMSSTDeson = e.D4(s, {"vICMSSTDeson"});
  c.motDesICMSST = e.Codigo(s, {"motDesICMSST"}, "0", MotivoDesoneracaoICMSDoCodigo);
  c.pFCPDif = e.D4(s, {"pFCPDif"});
  c.vFCPDif = e.D4(s, {"vFCPDif"});
  c.vFCPEfet = e.D4(s, {"vFCPEfet"});
  c.adRemICMS = e.D4(s, {"adRemICMS"});
  c.vICMSMono = e.D4(s, {"vICMSMono"});
  c.adRemICMSReten = e.D4(s, {"adRemICMSReten"});
  c.vICMSMonoReten = e.D4(s, {"vICMSMonoReten"});
  c.vICMSMonoDif = e.D4(s, {"vICMSMonoDif"});
  c.adRemICMSRet = e.D4(s, {"adRemICMSRet"});
  c.vICMSMonoRet = e.D4(s, {"vICMSMonoRet"});
  c.qBCMono = e.D4(s, {"qBCMono"});
  c.qBCMonoReten = e.D4(s, {"qBCMonoReten"});
  c.pRedAdRem = e.D4(s, {"pRedAdRem"});
  c.motRedAdRem = e.Codigo(s, {"motRedAdRem"}, "0", MotRedAdRemDoCodigo);
  c.qBCMonoRet = e.D4(s, {"qBCMonoRet"});
  c.vICMSMonoOp = e.D4(s, {"vICMSMonoOp"});
  c.indDeduzDeson = e.Codigo(s, {"indDeduzDeson"}, "", IndicadorExDoCodigo);
}

// The CST of a section read when present; false (the CST set to the table's first member)
// for a code outside the table, whose section's other keys are then not read.
template <class E>
bool LerCST(const TEntradaIni& e, const std::string& s, E (*conversao)(bool&, std::string_view), E& cst) {
  bool ok = false;
  // The result is stored before ok is known, so an unknown code still overwrites the CST in the
  // document. Callers must test that the key exists first if an absent section is to leave it
  // alone.
  cst = conversao(ok, e.T(s, {"CST"}));
  return ok;
}

// The substitution sections are read when any of their base or quantity keys holds a text.
bool TemSubstituicao(const TEntradaIni& e, const std::string& s) {
  // The two defaults are halves of the end mark, so the joined text is "FIM" only when neither key
  // gives a text of its own. ValorBase=10 alone gives "10IM", which counts as present, and so does
  // a base of 0, which gives "0IM".
  std::string probe = e.T(s, {"ValorBase"}, "F") + e.T(s, {"Quantidade"}, "IM");
  // The newer names are tried only when both older ones are absent. With vBC=5 alone, the first
  // probe is "FIM" and this one becomes "5IM", so the section is read.
  if (probe == "FIM") probe = e.T(s, {"vBC"}, "F") + e.T(s, {"qBCProd"}, "IM");
  return !Fim(probe);
}

// Reads the taxes that existed before the reform groups. Each has its own section and its own
// entry test, so they are independent of each other, and a tax whose test fails keeps the state it
// had in imp.
void LerImpostosClassicos(const TEntradaIni& e, int i, TImposto& imp) {
  LerICMS(e, i, imp);
  if (const std::string s = Indice("ICMSUFDest", i); e.Tem(s, {"vBCUFDest"})) {
    TICMSUFDest& u = imp.ICMSUFDest;
    u.vBCUFDest = e.D4(s, {"vBCUFDest"});
    u.vBCFCPUFDest = e.D4(s, {"vBCFCPUFDest"});
    u.pICMSUFDest = e.D4(s, {"pICMSUFDest"});
    u.pICMSInter = e.D4(s, {"pICMSInter"});
    u.pICMSInterPart = e.D4(s, {"pICMSInterPart"});
    u.vICMSUFDest = e.D4(s, {"vICMSUFDest"});
    u.vICMSUFRemet = e.D4(s, {"vICMSUFRemet"});
    u.pFCPUFDest = e.D4(s, {"pFCPUFDest"});
    u.vFCPUFDest = e.D4(s, {"vFCPUFDest"});
  }
  // The order of the two conditions matters: Tem keeps an absent section from reaching LerCST,
  // which writes to imp.IPI.CST even when it returns false. PIS and COFINS below rely on the same
  // order.
  if (const std::string s = Indice("IPI", i); e.Tem(s, {"CST"}) && LerCST(e, s, CstIpiDoCodigo, imp.IPI.CST)) {
    TIPI& p = imp.IPI;
    p.cEnq = e.T(s, {"cEnq", "CodigoEnquadramento"});
    p.clEnq = e.T(s, {"clEnq", "ClasseEnquadramento"});
    p.CNPJProd = e.T(s, {"CNPJProd", "CNPJProdutor"});
    p.cSelo = e.T(s, {"cSelo", "CodigoSeloIPI"});
    p.qSelo = e.I(s, {"qSelo", "QuantidadeSelos"});
    p.vBC = e.D4(s, {"vBC", "ValorBase"});
    p.qUnid = e.D4(s, {"qUnid", "Quantidade"});
    p.vUnid = e.D4(s, {"vUnid", "ValorUnidade"});
    p.pIPI = e.D4(s, {"pIPI", "Aliquota"});
    p.vIPI = e.D4(s, {"vIPI", "Valor"});
  }
  if (const std::string s = Indice("II", i); e.Tem(s, {"vBC", "ValorBase"})) {
    imp.II.vBc = e.D4(s, {"vBC", "ValorBase"});
    imp.II.vDespAdu = e.D4(s, {"vDespAdu", "ValorDespAduaneiras"});
    imp.II.vII = e.D4(s, {"vII", "ValorII"});
    imp.II.vIOF = e.D4(s, {"vIOF", "ValorIOF"});
  }
  if (const std::string s = Indice("PIS", i); e.Tem(s, {"CST"}) && LerCST(e, s, CstPisDoCodigo, imp.PIS.CST)) {
    imp.PIS.vBC = e.D4(s, {"vBC", "ValorBase"});
    imp.PIS.pPIS = e.D4(s, {"pPIS", "Aliquota"});
    imp.PIS.qBCProd = e.D4(s, {"qBCProd", "Quantidade"});
    imp.PIS.vAliqProd = e.D4(s, {"vAliqProd", "ValorAliquota"});
    imp.PIS.vPIS = e.D4(s, {"vPIS", "Valor"});
  }
  // There is no CST to test here, so the base or the quantity decides. Rates and values without
  // either one are ignored, and the same goes for COFINSST.
  if (const std::string s = Indice("PISST", i); TemSubstituicao(e, s)) {
    TPISST& p = imp.PISST;
    p.vBc = e.D4(s, {"vBC", "ValorBase"});
    p.pPis = e.D4(s, {"pPis", "AliquotaPerc"});
    p.qBCProd = e.D4(s, {"qBCProd", "Quantidade"});
    p.vAliqProd = e.D4(s, {"vAliqProd", "AliquotaValor"});
    p.vPIS = e.D4(s, {"vPIS", "ValorPISST"});
    p.indSomaPISST = e.Codigo(s, {"indSomaPISST"}, "", IndSomaPISSTDoCodigo);
  }
  if (const std::string s = Indice("COFINS", i);
      e.Tem(s, {"CST"}) && LerCST(e, s, CstCofinsDoCodigo, imp.COFINS.CST)) {
    imp.COFINS.vBC = e.D4(s, {"vBC", "ValorBase"});
    imp.COFINS.pCOFINS = e.D4(s, {"pCOFINS", "Aliquota"});
    imp.COFINS.qBCProd = e.D4(s, {"qBCProd", "Quantidade"});
    imp.COFINS.vAliqProd = e.D4(s, {"vAliqProd", "ValorAliquota"});
    imp.COFINS.vCOFINS = e.D4(s, {"vCOFINS", "Valor"});
  }
  if (const std::string s = Indice("COFINSST", i); TemSubstituicao(e, s)) {
    TCOFINSST& c = imp.COFINSST;
    c.vBC = e.D4(s, {"vBC", "ValorBase"});
    c.pCOFINS = e.D4(s, {"pCOFINS", "AliquotaPerc"});
    c.qBCProd = e.D4(s, {"qBCProd", "Quantidade"});
    c.vAliqProd = e.D4(s, {"vAliqProd", "AliquotaValor"});
    c.vCOFINS = e.D4(s, {"vCOFINS", "ValorCOFINSST"});
    c.indSomaCOFINSST = e.Codigo(s, {"indSomaCOFINSST"}, "", IndSomaCOFINSSTDoCodigo);
  }
  const std::string s = Indice("ISSQN", i);
  // Here the older ValorBase wins over vBC.
  const TChaves base{"ValorBase", "vBC"};
  // The base must convert to a number above zero, not merely exist: "150,00" opens the group,
  // while "0,00" or a text that is not a number skips it. The local vBC serves only this test, and
  // the stored value is read again below.
  if (double vBC = 0; e.Tem(s, base) && LerNumeroTolerante(e.T(s, base), vBC) && vBC > 0) {
    TISSQN& q = imp.ISSQN;
    q.vBC = e.D4(s, base);
    q.vAliq = e.D4(s, {"vAliq", "Aliquota"});
    q.vISSQN = e.D4(s, {"vISSQN", "ValorISSQN"});
    // This is a strict read, so a missing or non-integer municipality raises once the base is
    // positive. With a zero base the line is not reached and a bad code goes unnoticed.
    q.cMunFG = e.IEstrito(s, {"cMunFG", "MunicipioFatoGerador"});
    q.cListServ = e.T(s, {"cListServ", "CodigoServico"});
    q.cSitTrib = e.Codigo(s, {"cSitTrib"}, "", ISSQNcSitTribDoCodigo);
    q.vDeducao = e.D4(s, {"vDeducao", "ValorDeducao"});
    q.vOutro = e.D4(s, {"vOutro", "ValorOutro"});
    q.vDescIncond = e.D4(s, {"vDescIncond", "ValorDescontoIncondicional"});
    q.vDescCond = e.D4(s, {"vDescCond", "vDescontoCondicional"});
    q.vISSRet = e.D4(s, {"vISSRet", "ValorISSRetido"});
    q.indISS = e.Codigo(s, {"indISS"}, "", IndISSDoCodigo);
    q.cServico = e.T(s, {"cServico"});
    q.cMun = e.I(s, {"cMun"});
    q.cPais = e.I(s, {"cPais"}, 1058);
    q.nProcesso = e.T(s, {"nProcesso"});
    q.indIncentivo = e.Codigo(s, {"indIncentivo"}, "", IndIncentivoDoCodigo);
  }
}

// The rate, value, deferral, returned tax and reduction keys of gIBSUF, gIBSMun and gCBS.
template <class G>
void LerGrupoIBSCBS(const TEntradaIni& e, const std::string& s, std::string_view p, std::string_view v,
                    double& aliquota, double& valor, G& g) {
  // The three groups share the nested members below but name their rate and value differently, so
  // the caller passes the key names and references to the matching fields. For the state group,
  // key pIBSUF fills gIBSUF.pIBSUF through aliquota.
  aliquota = e.F(s, {p});
  valor = e.F(s, {v});
  g.gDif.pDif = e.F(s, {"pDif"});
  g.gDif.vDif = e.F(s, {"vDif"});
  g.gDevTrib.vDevTrib = e.F(s, {"vDevTrib"});
  g.gRed.pRedAliq = e.F(s, {"pRedAliq"});
  g.gRed.pAliqEfet = e.F(s, {"pAliqEfet"});
}

void LerCredPres(const TEntradaIni& e, const std::string& s, TgIBSCBSCredPres& c) {
  // The presence test lives here, so callers can pass a section name without checking it first.
  if (!e.Existe(s)) return;
  c.cCredPres = e.Texto(s, {"cCredPres"}, "", CCredPresDoTexto);
  c.pCredPres = e.F(s, {"pCredPres"});
  c.vCredPres = e.F(s, {"vCredPres"});
  c.vCredPresCondSus = e.F(s, {"vCredPresCondSus"});
}

// Unlike most of the older taxes, these groups are opened by the existence of the section and not
// by a key. A section that exists but lacks keys is therefore still read, and its fields take
// their defaults.
void LerReforma(const TEntradaIni& e, int i, TImposto& imp) {
  if (const std::string s = Indice("IS", i); e.Existe(s)) {
    TgIS& is = imp.ISel;
    is.CSTIS = e.Texto(s, {"CSTIS"}, "", CSTISDoTexto);
    is.cClassTribIS = e.T(s, {"cClassTribIS"});
    is.vBCIS = e.F(s, {"vBCIS"});
    is.pIS = e.F(s, {"pIS"});
    is.pISEspec = e.F(s, {"pISEspec"});
    is.uTrib = e.T(s, {"uTrib"});
    is.qTrib = e.F(s, {"qTrib"});
    is.vIS = e.F(s, {"vIS"});
  }
  TIBSCBS& ib = imp.IBSCBS;
  if (const std::string s = Indice("IBSCBS", i); e.Existe(s)) {
    // An IBSCBS section that has neither key yields CST "000" and class "000001". When the section
    // itself is absent, neither default is applied.
    ib.CST = e.Texto(s, {"CST"}, "000", CSTIBSCBSDoTexto);
    ib.cClassTrib = e.T(s, {"cClassTrib"}, "000001");
    // The sections are flat in the text but nested in effect: gIBSUF, gIBSMun, gCBS, gTribRegular,
    // the two credit sections and gTribCompraGov count only when both IBSCBS and gIBSCBS exist for
    // the same item.
    if (const std::string g = Indice("gIBSCBS", i); e.Existe(g)) {
      TgIBSCBS& gg = ib.gIBSCBS;
      gg.vBC = e.F(g, {"vBC"});
      gg.vIBS = e.F(g, {"vIBS"});
      if (const std::string u = Indice("gIBSUF", i); e.Existe(u))
        LerGrupoIBSCBS(e, u, "pIBSUF", "vIBSUF", gg.gIBSUF.pIBSUF, gg.gIBSUF.vIBSUF, gg.gIBSUF);
      if (const std::string m = Indice("gIBSMun", i); e.Existe(m))
        LerGrupoIBSCBS(e, m, "pIBSMun", "vIBSMun", gg.gIBSMun.pIBSMun, gg.gIBSMun.vIBSMun, gg.gIBSMun);
      if (const std::string c = Indice("gCBS", i); e.Existe(c))
        LerGrupoIBSCBS(e, c, "pCBS", "vCBS", gg.gCBS.pCBS, gg.gCBS.vCBS, gg.gCBS);
      if (const std::string r = Indice("gTribRegular", i); e.Existe(r)) {
        TgTribRegular& t = gg.gTribRegular;
        t.CSTReg = e.Texto(r, {"CSTReg"}, "000", CSTIBSCBSDoTexto);
        t.cClassTribReg = e.T(r, {"cClassTribReg"}, "000001");
        t.pAliqEfetRegIBSUF = e.F(r, {"pAliqEfetRegIBSUF"});
        t.vTribRegIBSUF = e.F(r, {"vTribRegIBSUF"});
        t.pAliqEfetRegIBSMun = e.F(r, {"pAliqEfetRegIBSMun"});
        t.vTribRegIBSMun = e.F(r, {"vTribRegIBSMun"});
        t.pAliqEfetRegCBS = e.F(r, {"pAliqEfetRegCBS"});
        t.vTribRegCBS = e.F(r, {"vTribRegCBS"});
      }
      LerCredPres(e, Indice("gIBSCredPres", i), gg.gIBSCredPres);
      LerCredPres(e, Indice("gCBSCredPres", i), gg.gCBSCredPres);
      if (const std::string c = Indice("gTribCompraGov", i); e.Existe(c)) {
        TgTribCompraGov& t = gg.gTribCompraGov;
        t.pAliqIBSUF = e.F(c, {"pAliqIBSUF"});
        t.vTribIBSUF = e.F(c, {"vTribIBSUF"});
        t.pAliqIBSMun = e.F(c, {"pAliqIBSMun"});
        t.vTribIBSMun = e.F(c, {"vTribIBSMun"});
        t.pAliqCBS = e.F(c, {"pAliqCBS"});
        t.vTribCBS = e.F(c, {"vTribCBS"});
      }
    }
    // This group and gCredPresIBSZFM depend on IBSCBS but not on gIBSCBS, so an item may carry a
    // credit transfer without the regular calculation group.
    if (const std::string t = Indice("gTransfCred", i); e.Existe(t)) {
      ib.gTransfCred.vIBS = e.F(t, {"vIBS"});
      ib.gTransfCred.vCBS = e.F(t, {"vCBS"});
    }
    if (const std::string z = Indice("gCredPresIBSZFM", i); e.Existe(z)) {
      ib.gCredPresIBSZFM.tpCredPresIBSZFM = e.Texto(z, {"tpCredPresIBSZFM"}, "", TpCredPresIBSZFMDoTexto);
      ib.gCredPresIBSZFM.vCredPresIBSZFM = e.F(z, {"vCredPresIBSZFM"});
    }
  }
  // The single-phase group stands outside the IBSCBS test although it is stored in the same
  // TIBSCBS. An item with only gIBSCBSMono gets these values while ib.CST and ib.cClassTrib stay
  // untouched.
  if (const std::string s = Indice("gIBSCBSMono", i); e.Existe(s)) {
    TgIBSCBSMono& m = ib.gIBSCBSMono;
    m.vTotIBSMonoItem = e.F(s, {"vTotIBSMonoItem"});
    m.vTotCBSMonoItem = e.F(s, {"vTotCBSMonoItem"});
    // The four subgroups are independent of each other, but each is looked up only inside an
    // existing gIBSCBSMono section.
    if (const std::string g = Indice("gMonoPadrao", i); e.Existe(g)) {
      m.gMonoPadrao.qBCMono = e.F(g, {"qBCMono"});
      m.gMonoPadrao.adRemIBS = e.F(g, {"adRemIBS"});
      m.gMonoPadrao.adRemCBS = e.F(g, {"adRemCBS"});
      m.gMonoPadrao.vIBSMono = e.F(g, {"vIBSMono"});
      m.gMonoPadrao.vCBSMono = e.F(g, {"vCBSMono"});
    }
    if (const std::string g = Indice("gMonoReten", i); e.Existe(g)) {
      m.gMonoReten.qBCMonoReten = e.F(g, {"qBCMonoReten"});
      m.gMonoReten.adRemIBSReten = e.F(g, {"adRemIBSReten"});
      m.gMonoReten.vIBSMonoReten = e.F(g, {"vIBSMonoReten"});
      m.gMonoReten.adRemCBSReten = e.F(g, {"adRemCBSReten"});
      m.gMonoReten.vCBSMonoReten = e.F(g, {"vCBSMonoReten"});
    }
    if (const std::string g = Indice("gMonoRet", i); e.Existe(g)) {
      m.gMonoRet.qBCMonoRet = e.F(g, {"qBCMonoRet"});
      m.gMonoRet.adRemIBSRet = e.F(g, {"adRemIBSRet"});
      m.gMonoRet.vIBSMonoRet = e.F(g, {"vIBSMonoRet"});
      m.gMonoRet.adRemCBSRet = e.F(g, {"adRemCBSRet"});
      m.gMonoRet.vCBSMonoRet = e.F(g, {"vCBSMonoRet"});
    }
    if (const std::string g = Indice("gMonoDif", i); e.Existe(g)) {
      m.gMonoDif.pDifIBS = e.F(g, {"pDifIBS"});
      m.gMonoDif.vIBSMonoDif = e.F(g, {"vIBSMonoDif"});
      m.gMonoDif.pDifCBS = e.F(g, {"pDifCBS"});
      m.gMonoDif.vCBSMonoDif = e.F(g, {"vCBSMonoDif"});
    }
  }
}

}  // namespace

// Appends one entry to nfe.Det for each product section, from index 1 up to the first missing one
// or 999. Every other section of an item is found through the same index i, so a tax section
// numbered beyond the last product is never read.
void LerItensIni(const TEntradaIni& e, TNFe& nfe) {
  for (int i = 1; i <= 999; ++i) {
    const std::string s = SecaoOuAlias(e, Indice("Produto", i), Indice("det", i));
    // Only "FIM" ends the items: an empty product code still makes an item.
    if (e.T(s, {"Codigo"}, e.T(s, {"cProd"}, "FIM")) == "FIM") break;
    // The item joins the list before it is filled, and det refers to that entry for the rest of
    // the pass. If a date or strict integer raises in one of the readers, the partly filled item
    // stays in nfe.Det.
    TDetCollectionItem& det = nfe.Det.New();
    LerProduto(e, s, i, det);
    // Must follow LerProduto, whose pDevol and vIPIDevol it may replace.
    LerDetalhes(e, i, det);
    LerImpostosClassicos(e, i, det.Imposto);
    LerReforma(e, i, det.Imposto);
    // The two observation groups are assigned without a presence test, so a missing section gives
    // them the default texts. DFeReferenciado below is touched only when its section exists.
    const std::string cont = Indice("obsContItem", i);
    det.obsCont.xCampo = e.T(cont, {"xCampo"});
    det.obsCont.xTexto = e.T(cont, {"xTexto"});
    const std::string fisco = Indice("obsFiscoItem", i);
    det.obsFisco.xCampo = e.T(fisco, {"xCampo"});
    det.obsFisco.xTexto = e.T(fisco, {"xTexto"});
    if (const std::string ref = Indice("DFeReferenciado", i); e.Existe(ref)) {
      det.DFeReferenciado.chaveAcesso = e.T(ref, {"chaveAcesso"});
      det.DFeReferenciado.nItem = e.I(ref, {"nItem"});
    }
  }
}

}  // namespace zelt
