// tests/fiscal/xml/grupos_do_item_teste.hpp
// Complete, schema-valid contents of the special product groups, the service tax and the
// tax-reform groups of one item, shared by the group tests and the schema table. Each fills
// the group it names and nothing else.
#pragma once

#include "fiscal/model/nfe_classes.hpp"
#include "platform/core/currency.hpp"
#include "platform/core/datetime.hpp"

namespace zelt::grupos_teste {

// Loads groups of one item's model with fixed values that agree with one another, so the document
// written from them is arithmetically consistent. Each function assigns into a group the caller
// already holds and clears nothing first; PreencherGLP also appends two origins, so a second call
// on the same group leaves four. Amounts pass through C as decimal text, while the reform groups
// take plain number literals. Change a base or a rate and the values worked out from it must
// change too.
inline Currency C(const char* texto) { return Currency::FromString(texto); }

inline void PreencherVeiculo(TveicProd& v) {
  v.tpOP = TpcnTipoOperacao::toVendaConcessionaria;
  v.chassi = "9BWZZZ377VT004251";
  v.cCor = "1";
  v.xCor = "BRANCO";
  v.pot = "110";
  v.Cilin = "1598";
  v.pesoL = "1100";
  v.pesoB = "1500";
  v.nSerie = "004251";
  v.tpComb = "16";
  v.nMotor = "CFZ123456";
  v.CMT = "1500.0000";
  v.dist = "2470";
  v.anoMod = 2024;
  v.anoFab = 2024;
  v.tpPint = "S";
  v.tpVeic = 6;
  v.espVeic = 1;
  v.VIN = "N";
  v.condVeic = TpcnCondicaoVeiculo::cvAcabado;
  v.cMod = "123456";
  v.cCorDENATRAN = "11";
  v.lota = 5;
  v.tpRest = 0;
}

// Takes one element of the medicine list, so the caller appends it first and passes the reference
// that New returns.
inline void PreencherMedicamento(TMedCollectionItem& m) {
  m.cProdANVISA = "1234567890123";
  m.vPMC = C("35.90");
}

inline void PreencherArma(TArmaCollectionItem& a) {
  a.tpArma = TpcnTipoArma::taUsoPermitido;
  a.nSerie = "SN123456";
  a.nCano = "CN654321";
  a.descr = "PISTOLA CALIBRE .380 ACABAMENTO OXIDADO";
}

// Liquefied petroleum gas sold from a pump, with the tax on fuel and two origins.
inline void PreencherGLP(TComb& c) {
  c.cProdANP = 210203001;
  c.descANP = "GLP";
  // The three gas shares make up the whole mixture: 60 + 25.5 + 14.5 = 100.
  c.pGLP = C("60");
  c.pGNn = C("25.5");
  c.pGNi = C("14.5");
  c.vPart = C("4.20");
  c.CODIF = "1234567";
  c.qTemp = C("13.0000");
  c.UFcons = "SP";
  c.CIDE.qBCProd = C("13");
  c.CIDE.vAliqProd = C("0.1");
  c.CIDE.vCIDE = C("1.30");
  c.encerrante.nBico = 1;
  c.encerrante.nBomba = 2;
  c.encerrante.nTanque = 3;
  c.encerrante.vEncIni = C("1000.000");
  // The pump readings differ by the quantity sold: 1013.000 - 1000.000 = 13, the figure in qTemp
  // and in the CIDE base, where 13 x 0.1 = 1.30.
  c.encerrante.vEncFin = C("1013.000");
  c.pBio = C("12");
  // Two origins whose shares add up to 100: 70 domestic and 30 imported.
  TorigCombCollectionItem& nacional = c.origComb.New();
  nacional.indImport = TindImport::iiNacional;
  nacional.cUFOrig = 35;
  nacional.pOrig = C("70");
  TorigCombCollectionItem& importado = c.origComb.New();
  importado.indImport = TindImport::iiImportado;
  importado.cUFOrig = 33;
  importado.pOrig = C("30");
}

// A listed service (14.01) taxed in the city of São Paulo.
inline void PreencherServico(TISSQN& s) {
  s.vBC = C("100");
  s.vAliq = C("5");
  // 5% of the base of 100; the deduction and the discounts below do not reduce it.
  s.vISSQN = C("5");
  s.cMunFG = 3550308;
  s.cListServ = "14.01";
  s.vDeducao = C("1");
  s.vOutro = C("1");
  s.vDescIncond = C("1");
  s.vDescCond = C("1");
  s.vISSRet = C("1");
  s.indISS = TpcnindISS::iiExigivel;
  s.cServico = "1401-01";
  s.cMun = 3550308;
  s.cPais = 1058;
  s.nProcesso = "PROC-1";
  s.indIncentivo = TpcnindIncentivo::iiNao;
}

// gIBSCBS with every subgroup that the regular taxation can carry.
inline void PreencherGIBSCBS(TgIBSCBS& g) {
  g.vBC = 1000;
  g.gIBSUF.pIBSUF = 0.1;
  g.gIBSUF.gDif.pDif = 50;
  g.gIBSUF.gDif.vDif = 0.5;
  g.gIBSUF.gDevTrib.vDevTrib = 0.1;
  // 0.1% of 1000 is 1, and deferring 50% of it leaves 0.5. The returned 0.1 is not subtracted.
  g.gIBSUF.vIBSUF = 0.5;
  g.gIBSMun.pIBSMun = 0.05;
  g.gIBSMun.gRed.pRedAliq = 60;
  // A 60% reduction leaves 40% of 0.05, which is 0.02, and 0.02% of 1000 gives the 0.2 below. vIBS
  // is then 0.5 + 0.2 = 0.7.
  g.gIBSMun.gRed.pAliqEfet = 0.02;
  g.gIBSMun.vIBSMun = 0.2;
  g.vIBS = 0.7;
  g.gCBS.pCBS = 0.9;
  g.gCBS.gDif.pDif = 10;
  g.gCBS.gDif.vDif = 0.9;
  g.gCBS.vCBS = 8.1;
  g.gTribRegular.CSTReg = TCSTIBSCBS::cst000;
  g.gTribRegular.cClassTribReg = "000001";
  g.gTribRegular.pAliqEfetRegIBSUF = 0.1;
  g.gTribRegular.vTribRegIBSUF = 1;
  g.gTribRegular.pAliqEfetRegIBSMun = 0.05;
  g.gTribRegular.vTribRegIBSMun = 0.5;
  g.gTribRegular.pAliqEfetRegCBS = 0.9;
  g.gTribRegular.vTribRegCBS = 9;
  g.gIBSCredPres.cCredPres = TcCredPres::cp01;
  g.gIBSCredPres.pCredPres = 5;
  // 5% of vIBS, 0.035, rounded to cents; the CBS credit is likewise 5% of 8.1, 0.405, rounded to
  // 0.41.
  g.gIBSCredPres.vCredPres = 0.04;
  g.gCBSCredPres.cCredPres = TcCredPres::cp02;
  g.gCBSCredPres.pCredPres = 5;
  g.gCBSCredPres.vCredPresCondSus = 0.41;
}

// Single-phase fuel taxation with every subgroup.
inline void PreencherGIBSCBSMono(TgIBSCBSMono& m) {
  m.gMonoPadrao.qBCMono = 100;
  m.gMonoPadrao.adRemIBS = 0.1;
  m.gMonoPadrao.adRemCBS = 0.2;
  m.gMonoPadrao.vIBSMono = 10;
  m.gMonoPadrao.vCBSMono = 20;
  m.gMonoReten.qBCMonoReten = 50;
  m.gMonoReten.adRemIBSReten = 0.1;
  m.gMonoReten.vIBSMonoReten = 5;
  m.gMonoReten.adRemCBSReten = 0.2;
  m.gMonoReten.vCBSMonoReten = 10;
  m.gMonoRet.qBCMonoRet = 25;
  m.gMonoRet.adRemIBSRet = 0.1;
  m.gMonoRet.vIBSMonoRet = 2.5;
  m.gMonoRet.adRemCBSRet = 0.2;
  m.gMonoRet.vCBSMonoRet = 5;
  m.gMonoDif.pDifIBS = 12.5;
  m.gMonoDif.vIBSMonoDif = 1.25;
  m.gMonoDif.pDifCBS = 12.5;
  m.gMonoDif.vCBSMonoDif = 2.5;
  // Standard plus withheld minus deferred: 10 + 5 - 1.25 = 13.75 for IBS and 20 + 10 - 2.5 = 27.5
  // for CBS. The amounts in gMonoRet stay out of both totals.
  m.vTotIBSMonoItem = 13.75;
  m.vTotCBSMonoItem = 27.5;
}

}  // namespace zelt::grupos_teste
