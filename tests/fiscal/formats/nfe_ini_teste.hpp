// tests/fiscal/formats/nfe_ini_teste.hpp
// The documents of the INI tests: the shared samples with their Id, and a rich NF-e built on
// the sample NF-e whose two items carry every detail group and whose header and closing
// carry every group the format has (references of each kind, separate issue, pick-up and
// delivery, tax-reform groups and totals, several payments with change, sugar cane, ...).
#pragma once

#include <string>

#include "fiscal/model/chave_acesso.hpp"
#include "fiscal/model/nfe_classes.hpp"
#include "fiscal/xml/grupos_do_item_teste.hpp"
#include "fixtures/documentos.hpp"

namespace zelt::ini_teste {

// Amounts are given as text with a point and not as double literals, so no binary rounding enters
// the expected values.
inline Currency C(const char* t) { return Currency::FromString(t); }

// The Id the XML generation would give the document.
inline TNFe ComId(TNFe nfe) {
  // The key is derived from state, issuer, series, date, number, issue type, code and model. Call
  // this after those fields are final: changing one later leaves an Id that no longer matches the
  // document. The argument is a copy, so the caller's document isn't changed.
  const std::string chave =
      MontarChaveDeAcesso(nfe.Ide.cUF, nfe.Emit.CNPJCPF, nfe.Ide.serie, nfe.Ide.dEmi, nfe.Ide.nNF,
                          std::stoi(CodigoTipoEmissao(nfe.Ide.tpEmis)), nfe.Ide.cNF, nfe.Ide.modelo);
  nfe.infNFe.ID = "NFe" + chave;
  return nfe;
}

// n is the item number counted from 1. It goes into lot, declaration and note texts so that
// swapped items show up as a difference, and it chooses the tax-reform groups. Groups are added
// with New, so a second call on the same item would add the lists again. Vehicle, medicine,
// weapon, fuel and service all land on one item so that each section gets written; the schema test
// uses the plain sample instead.
inline void DetalhesCompletos(TDetCollectionItem& det, int n) {
  TProd& p = det.Prod;
  p.NVE.New().NVE = "AA0001";
  p.NVE.New().NVE = "AB0002";
  TRastroCollectionItem& r = p.rastro.New();
  r.nLote = "L" + std::to_string(n);
  r.qLote = C("2.5");
  // One date has a time and the next has none, so the round trip covers both forms.
  r.dFab = TDateTime::EncodeDateTime(2024, 1, 2, 3, 4, 5);
  r.dVal = TDateTime::EncodeDate(2026, 1, 2);
  r.cAgreg = "AGR1";
  TDICollectionItem& di = p.DI.New();
  di.nDi = "DI-" + std::to_string(n);
  di.dDi = TDateTime::EncodeDate(2024, 2, 3);
  di.xLocDesemb = "SANTOS";
  di.UFDesemb = "SP";
  di.dDesemb = TDateTime::EncodeDate(2024, 2, 4);
  di.tpViaTransp = TpcnTipoViaTransp::tvMaritima;
  di.vAFRMM = C("12.34");
  di.tpIntermedio = TpcnTipoIntermedio::tiContaOrdem;
  di.CNPJ = "11222333000181";
  di.UFTerceiro = "RJ";
  di.cExportador = "EXP1";
  // Two additions, so that the third index of the section name is seen to advance, from
  // [LADI001001001] to [LADI001001002].
  for (int a = 1; a <= 2; ++a) {
    TAdiCollectionItem& adi = di.adi.New();
    adi.nAdicao = a;
    adi.nSeqAdi = a;
    adi.cFabricante = "FAB" + std::to_string(a);
    adi.vDescDI = C("1.5");
    adi.nDraw = "20249999999";
  }
  TdetExportCollectionItem& x = p.detExport.New();
  x.nDraw = "20240000001";
  x.nRE = "123456789012";
  x.chNFe = "35240512345678000195550010000001231482135796";
  x.qExport = C("3");
  det.pDevol = C("10");
  det.vIPIDevol = C("0.5");
  grupos_teste::PreencherVeiculo(p.veicProd);
  grupos_teste::PreencherMedicamento(p.med.New());
  grupos_teste::PreencherArma(p.arma.New());
  grupos_teste::PreencherGLP(p.comb);
  p.comb.pMixGN = C("1.25");
  // Each of the three fuel tax groups has a section of its own and gets different amounts, so a
  // value read from the wrong section can't go unnoticed.
  p.comb.ICMS.vBCICMS = C("100");
  p.comb.ICMS.vICMS = C("18");
  p.comb.ICMSInter.vBCICMSSTDest = C("50");
  p.comb.ICMSInter.vICMSSTDest = C("6");
  p.comb.ICMSCons.vBCICMSSTCons = C("40");
  p.comb.ICMSCons.vICMSSTCons = C("4.8");
  p.comb.ICMSCons.UFcons = "MG";
  TCredPresumidoCollectionItem& cred = p.CredPresumido.New();
  cred.cCredPresumido = "SP000001";
  cred.pCredPresumido = 2.5;
  // These are doubles and not money: the nine decimals of 1.234567891 wouldn't fit in the four of
  // a Currency.
  cred.vCredPresumido = 1.234567891;
  // The two bar codes differ in the last digit, so exchanging the commercial and the taxable one
  // would be detected.
  p.cBarra = "ABC123";
  p.cBarraTrib = "ABC124";
  p.indEscala = TpcnIndEscala::ieRelevante;
  p.CNPJFab = "11222333000181";
  p.cBenef = "SP123456";
  p.nFCI = "B01F70AF-10BF-4B1F-848C-65FF57F616FE";
  p.vUnCom = 12.3456789012;  // more decimals than money has: a double keeps them

  TImposto& imp = det.Imposto;
  // The numbers agree with each other: 100 at 18% less 12% leaves 6%, which is 6, all of it for
  // the destination state.
  imp.ICMSUFDest.vBCUFDest = C("100");
  imp.ICMSUFDest.pICMSUFDest = C("18");
  imp.ICMSUFDest.pICMSInter = C("12");
  imp.ICMSUFDest.pICMSInterPart = C("100");
  imp.ICMSUFDest.vICMSUFDest = C("6");
  imp.II.vBc = C("200");
  imp.II.vDespAdu = C("10");
  imp.II.vII = C("20");
  imp.II.vIOF = C("1");
  imp.PISST.vBc = C("100");
  imp.PISST.pPis = C("1.65");
  imp.PISST.vPIS = C("1.65");
  // PIS and COFINS get opposite indicators, one adding to the total and the other not, so both
  // values of the choice are written and read.
  imp.PISST.indSomaPISST = TIndSomaPISST::ispPISSTCompoe;
  imp.COFINSST.vBC = C("100");
  imp.COFINSST.pCOFINS = C("7.6");
  imp.COFINSST.vCOFINS = C("7.6");
  imp.COFINSST.indSomaCOFINSST = TIndSomaCOFINSST::iscCOFINSSTNaoCompoe;
  grupos_teste::PreencherServico(imp.ISSQN);
  imp.ISel.CSTIS = TCSTIS::cstis000;
  imp.ISel.cClassTribIS = "000001";
  imp.ISel.vBCIS = 100;
  imp.ISel.pIS = 1.5;
  imp.ISel.uTrib = "UN";
  imp.ISel.qTrib = 2;
  imp.ISel.vIS = 1.5;
  // Item 1 gets code 000 with the ordinary groups and item 2 code 620 with the monophase ones. The
  // code and the branch below have to change together.
  imp.IBSCBS.CST = n == 1 ? TCSTIBSCBS::cst000 : TCSTIBSCBS::cst620;
  imp.IBSCBS.cClassTrib = "000001";
  if (n == 1) {
    grupos_teste::PreencherGIBSCBS(imp.IBSCBS.gIBSCBS);
    imp.IBSCBS.gIBSCBS.vIBS = 0;  // the format does not write it
    imp.IBSCBS.gIBSCBS.gTribCompraGov.pAliqIBSUF = 0.1;
    imp.IBSCBS.gIBSCBS.gTribCompraGov.vTribIBSUF = 1;
  } else {
    grupos_teste::PreencherGIBSCBSMono(imp.IBSCBS.gIBSCBSMono);
  }
  det.obsCont.xCampo = "Lote";
  det.obsCont.xTexto = "Obs contribuinte " + std::to_string(n);
  det.obsFisco.xCampo = "Fisco";
  det.obsFisco.xTexto = "Obs fisco " + std::to_string(n);
  det.DFeReferenciado.chaveAcesso = "35240512345678000195550010000001231482135796";
  det.DFeReferenciado.nItem = n;
  det.vItem = C("99.99");
}

// Starts from the shared sample and cuts it to two items, enough to see the sections of one end
// before the next begins. The sample must supply at least two, as nothing is added when there are
// fewer.
inline TNFe NFeRica() {
  TNFe nfe = fixtures::NFeExemplo();
  while (nfe.Det.Count() > 2) nfe.Det.Delete(nfe.Det.Count() - 1);
  // The index plus 1 becomes the item number, so the first item takes the ordinary tax groups and
  // the second the monophase ones.
  for (int i = 0; i < nfe.Det.Count(); ++i) DetalhesCompletos(nfe.Det[static_cast<std::size_t>(i)], i + 1);

  TIde& ide = nfe.Ide;
  ide.dSaiEnt = TDateTime::EncodeDateTime(2024, 5, 6, 14, 0, 0);
  ide.dhCont = TDateTime::EncodeDateTime(2024, 5, 6, 9, 0, 0);
  ide.xJust = "FALHA DE COMUNICACAO COM A SEFAZ DO ESTADO";
  ide.cMunFGIBS = 3550308;
  ide.tpNFDebito = TtpNFDebito::tdTransferenciaCreditoCooperativa;
  ide.gCompraGov.tpEnteGov = TtpEnteGov::tcgUniao;
  ide.gCompraGov.pRedutor = 10;
  ide.gCompraGov.tpOperGov = TtpOperGov::togFornecimento;
  ide.gPagAntecipado.New().refNFe = "35240512345678000195550010000001231482135796";
  // Five references, one of each kind, in the order NF-e, paper invoice, rural producer's invoice,
  // CT-e and fiscal coupon. The writer test expects the coupon at [NFRef005], so adding or moving
  // one here changes that test.
  ide.NFref.New().refNFe = "35240512345678000195550010000001231482135796";
  // Each reference returned by New is finished with before the next New on the same list, so
  // nothing depends on whether a growing list moves its items.
  TNFrefCollectionItem& nf = ide.NFref.New();
  nf.RefNF.cUF = 35;
  nf.RefNF.AAMM = "2401";
  nf.RefNF.CNPJ = "11222333000181";
  nf.RefNF.modelo = 1;
  nf.RefNF.serie = 2;
  nf.RefNF.nNF = 3;
  TNFrefCollectionItem& nfp = ide.NFref.New();
  nfp.RefNFP.cUF = 35;
  nfp.RefNFP.AAMM = "2402";
  nfp.RefNFP.CNPJCPF = "52998224725";
  nfp.RefNFP.IE = "110042490114";
  nfp.RefNFP.modelo = "04";
  nfp.RefNFP.serie = 1;
  nfp.RefNFP.nNF = 4;
  ide.NFref.New().refCTe = "35240512345678000195570010000001231482135796";
  TNFrefCollectionItem& ecf = ide.NFref.New();
  ecf.RefECF.modelo = TpcnECFModRef::ECFModRef2D;
  ecf.RefECF.nECF = "001";
  ecf.RefECF.nCOO = "000123";

  // This CNPJ is what makes the reader accept the group; without it the section is written but
  // skipped on reading, and the round trip fails.
  nfe.Avulsa.CNPJ = "11222333000181";
  nfe.Avulsa.xOrgao = "SEFAZ";
  nfe.Avulsa.matr = "123";
  nfe.Avulsa.xAgente = "AGENTE";
  nfe.Avulsa.UF = "SP";
  nfe.Avulsa.dEmi = TDateTime::EncodeDate(2024, 5, 1);
  nfe.Avulsa.vDAR = C("10.5");
  nfe.Avulsa.dPag = TDateTime::EncodeDate(2024, 5, 2);

  // Pick-up and delivery share one address and differ only in name. The street must be filled,
  // because the reader skips a pick-up section without xLgr.
  const auto local = [](TLocal& l, const char* nome) {
    l.CNPJCPF = "11222333000181";
    l.xNome = nome;
    l.xLgr = "RUA DAS FLORES";
    l.nro = "10";
    l.xCpl = "FUNDOS";
    l.xBairro = "CENTRO";
    l.cMun = 3550308;
    l.xMun = "SAO PAULO";
    l.UF = "SP";
    // The postal code is a number, so its leading zero isn't kept: 01001-000 is held as 1001000.
    l.CEP = 1001000;
    l.cPais = 1058;
    l.xPais = "BRASIL";
    l.fone = "1133334444";
    l.Email = "local@example.com";
    l.IE = "110042490114";
  };
  local(nfe.Retirada, "DEPOSITO");
  local(nfe.Entrega, "LOJA");
  nfe.autXML.New().CNPJCPF = "11222333000181";

  TIBSCBSTot& r = nfe.Total.IBSCBSTot;
  r.vBCIBSCBS = 1000;
  // The IBS total is the sum of the state part, 0.5, and the municipal part, 0.2, set below.
  r.gIBS.vIBS = 0.7;
  r.gIBS.vCredPres = 0.04;
  r.gIBS.gIBSUFTot.vDif = 0.5;
  r.gIBS.gIBSUFTot.vIBSUF = 0.5;
  r.gIBS.gIBSMunTot.vIBSMun = 0.2;
  r.gCBS.vCBS = 8.1;
  r.gCBS.vDif = 0.9;
  r.gCBS.vCredPresCondSus = 0.41;
  r.gMono.vIBSMono = 10;
  r.gMono.vCBSMono = 20;
  nfe.Total.ISTot.vIS = 3;
  nfe.Total.vNFTot = 1234.56;
  nfe.Total.ISSQNtot.vServ = C("100");
  nfe.Total.ISSQNtot.dCompet = TDateTime::EncodeDate(2024, 5, 6);
  nfe.Total.retTrib.vRetPIS = C("0.65");

  nfe.Transp.Reboque.New().placa = "ABC1D23";
  nfe.Transp.vagao = "V1";
  nfe.Transp.retTransp.vServ = C("50");
  nfe.Transp.retTransp.CFOP = "5353";
  nfe.Transp.retTransp.cMunFG = 3550308;

  TpagCollectionItem& cartao = nfe.pag.New();
  cartao.tPag = TpcnFormaPagamento::fpCartaoCredito;
  cartao.vPag = C("10");
  cartao.indPag = TpcnIndicadorPagamento::ipPrazo;
  cartao.tpIntegra = TtpIntegra::tiPagIntegrado;
  cartao.CNPJ = "11222333000181";
  cartao.tBand = TpcnBandeiraCartao::bcMasterCard;
  cartao.cAut = "AUT123";
  cartao.dPag = TDateTime::EncodeDate(2024, 5, 6);
  // The cash payment comes last and leaves the card fields empty. The writer test relies on that:
  // it looks for an empty idTermPag followed by the change.
  TpagCollectionItem& dinheiro = nfe.pag.New();
  dinheiro.tPag = TpcnFormaPagamento::fpDinheiro;
  dinheiro.vPag = C("20");
  // The change sits on the list and not on a payment. It has to be above 0, since the reader keeps
  // only such a value.
  nfe.pag.vTroco = C("5");
  nfe.infIntermed.CNPJ = "11222333000181";
  nfe.infIntermed.idCadIntTran = "LOJA1";

  nfe.InfAdic.infAdFisco = "FISCO";
  // Brace assignment fills the members in the order they are declared, so reordering them in the
  // model would swap field and text here.
  nfe.InfAdic.obsCont.New() = {"Pedido", "123"};
  nfe.InfAdic.obsFisco.New() = {"Regime", "Normal"};
  TprocRefCollectionItem& proc = nfe.InfAdic.procRef.New();
  proc.nProc = "PROC1";
  proc.indProc = TpcnIndicadorProcesso::ipJusticaFederal;
  proc.tpAto = TtpAto::taTermoAcordo;
  nfe.exporta.UFSaidaPais = "SP";
  nfe.exporta.xLocExporta = "PORTO DE SANTOS";
  nfe.compra.xNEmp = "EMP1";
  nfe.compra.xPed = "PED1";
  nfe.compra.xCont = "CONT1";
  nfe.cana.safra = "2023/2024";
  nfe.cana.ref = "05/2024";
  nfe.cana.qTotMes = 10.5;
  nfe.cana.qTotGer = 100.25;
  nfe.cana.vFor = C("1000");
  nfe.cana.vLiqFor = C("990");
  nfe.cana.fordia.New() = {1, C("10.5")};
  nfe.cana.deduc.New() = {"TAXA", C("10")};
  nfe.infNFeSupl.urlChave = "http://www.fazenda.sp.gov.br/nfce/consulta";
  TdefensivoCollectionItem& d = nfe.agropecuario.defensivo.New();
  d.nReceituario = "REC1";
  d.CPFRespTec = "52998224725";
  nfe.agropecuario.guiaTransito.UFGuia = "SP";
  nfe.agropecuario.guiaTransito.tpGuia = TtpGuia::tpgGTA;
  nfe.agropecuario.guiaTransito.serieGuia = "1";
  // The number of the transit guide is text, and the reader gives "0" when it is absent, so a
  // value other than that is needed to prove it was read.
  nfe.agropecuario.guiaTransito.nGuia = "123";
  // The Id comes last, when the fields it is built from are final. The local references into nfe
  // must not be used after this move.
  return ComId(std::move(nfe));
}

}  // namespace zelt::ini_teste
