// tests/fiscal/xml/nfe_xml_reader_ida_volta_test.cpp
// Writer and reader against each other: a model is written (X1), read into a fresh model and
// written again (X2). X1 and X2 must be the same text, and the model read must equal the
// model written except for these asymmetries, each a property of the layout or the reader:
//   - Ide.indPag of a 4.00 document reads ipNenhum (4.00 has no indPag in ide);
//   - a document without dest reads Dest.indIEDest = inNaoContribuinte;
//   - an ICMS sub-group sets every ICMS field: those it does not carry read as the empty
//     code (CST cstVazio under a CSOSN, modBC dbiNenhum, modBCST and motDesICMS/motDesICMSST
//     "not informed") or 0;
//   - RefNFP.modelo keeps no leading zeros ("04" -> "4");
//   - infRespTec is not written below 4.00, so it reads back empty;
//   - in homologation the writer puts its fixed texts in dest/xNome and, in an NFC-e, in the
//     first item's xProd: those texts are what reads back.
// The complete fixture below carries every group that the two shared fixtures leave out, so
// a tag spelt differently on the two sides shows up here.
#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "fiscal/xml/nfe_xml_reader.hpp"
#include "fiscal/xml/nfe_xml_writer.hpp"
#include "fixtures/documentos.hpp"
#include "leitor_teste.hpp"
#include "nfe_xml_writer_teste.hpp"
#include "platform/core/currency.hpp"

namespace zelt {
namespace {

// Runs a table of document models through write, read and write again, then checks the two texts
// and the two models against each other. Each row of kCasos pairs a function that builds a model
// with one that edits the expected copy for what cannot survive the trip. Escrever also changes
// the model it is given, so the expected copy is taken after the first writing and the second
// writing works on a copy of what was read. A separate test follows one numeric code of zero
// through several writings.
Currency MoedaIdaVolta(const char* t) { return Currency::FromString(t); }

// Takes the model by non-const reference because GerarXml stores results back into it. The
// writer's alerts are dropped here, so a fixture that raises one is still judged only by its text
// and its model.
std::string Escrever(TNFe& nfe) {
  TNFeXmlWriter w(nfe);
  w.GerarXml();
  return w.Document().SaveToXml();
}

// ---------------------------------------------------------------------------------------
// Fixtures
// ---------------------------------------------------------------------------------------

// The NFC-e as the authority returns it: signed, with QR code and protocol (root nfeProc).
TNFe NFCeAutorizada() {
  TNFe nfe = fixtures::NFCeExemplo();
  // The key in this address is the one in chNFe below: 352405, the emitter's 12345678000195, model
  // 65, series 001, number 000000123, emission type 1, code 48213579 and check digit 4. If the
  // shared fixture changes any of these, both literals must follow.
  nfe.infNFeSupl.qrCode =
      "https://www.homologacao.nfce.fazenda.sp.gov.br/qrcode?p=35240512345678000195650010000001231482135794|2|2|1|"
      "0123456789ABCDEF0123456789ABCDEF01234567";
  nfe.infNFeSupl.urlChave = "https://www.homologacao.nfce.fazenda.sp.gov.br/consulta";
  nfe.signature.DigestValue = "ZGlnZXN0ZGlnZXN0ZGlnZXN0ZGk=";
  nfe.signature.SignatureValue = "YXNzaW5hdHVyYQ==";
  nfe.signature.X509Certificate = "Y2VydGlmaWNhZG8=";
  TProcNFe& p = nfe.procNFe;
  p.tpAmb = TpcnTipoAmbiente::taHomologacao;
  p.verAplic = "SP_NFCE_PL_009_V400";
  p.chNFe = "35240512345678000195650010000001231482135794";
  p.dhRecbto = TDateTime::EncodeDateTime(2024, 5, 6, 10, 20, 35);
  p.nProt = "135240000012345";
  // Same text as the signature's DigestValue, since the protocol repeats the digest of the
  // document it authorizes.
  p.digVal = "ZGlnZXN0ZGlnZXN0ZGlnZXN0ZGk=";
  p.cStat = 100;
  p.xMotivo = "Autorizado o uso da NF-e";
  return nfe;
}

TNFe NFCe310() {
  TNFe nfe = fixtures::NFCeExemplo();
  nfe.infNFe.Versao = 3.10;
  // A change amount left in the model would stay in the expected copy but have no place in the
  // text, and the comparison of pag would fail.
  nfe.pag.vTroco = Currency();  // 3.10 has no change
  nfe.pag.New().tPag = TpcnFormaPagamento::fpCartaoCredito;
  // Index 1 is the payment just appended, which relies on the shared fixture holding exactly one.
  nfe.pag[1].vPag = MoedaIdaVolta("1.00");
  return nfe;
}

// Every group of the layout that the shared fixtures leave out, on top of the NF-e fixture.
TNFe NFeCompleta() {
  TNFe nfe = fixtures::NFeExemplo();

  TIde& ide = nfe.Ide;
  // The order of these references matters: this one lands at index 0 and the RefNFP entry at index
  // 1, where the asymmetry of the complete case looks for it.
  ide.NFref.New().refNFe = "35240434567890000130550010000045201739201451";
  {
    TRefNFP& r = ide.NFref.New().RefNFP;
    r.cUF = 35;
    r.AAMM = "2404";
    r.CNPJCPF = "52998224725";
    r.IE = "ISENTO";
    // The leading zero is deliberate: it reads back as "4", and the row in kCasos adjusts the
    // expected model for it. In RefNF below, modelo is a number, so the question does not arise
    // there.
    r.modelo = "04";
    r.nNF = 17;
  }
  {
    TNFrefCollectionItem& r = ide.NFref.New();
    r.RefNF.cUF = 35;
    r.RefNF.AAMM = "2312";
    r.RefNF.CNPJ = "34567890000130";
    r.RefNF.modelo = 1;
    r.RefNF.serie = 2;
    r.RefNF.nNF = 300;
  }
  {
    TRefECF& r = ide.NFref.New().RefECF;
    r.modelo = TpcnECFModRef::ECFModRef2D;
    r.nECF = "005";
    r.nCOO = "000123";
  }
  ide.cMunFGIBS = 3509502;
  // The purchase by a public body has a second half in item 2, where gTribCompraGov is filled.
  ide.gCompraGov.tpEnteGov = TtpEnteGov::tcgMunicipios;
  ide.gCompraGov.pRedutor = 10.5;
  ide.gCompraGov.tpOperGov = TtpOperGov::togFornecimento;
  ide.gPagAntecipado.New().refNFe = "35240434567890000130550010000045201739201451";
  // Announces an intermediary, whose identification is set near the end in infIntermed.
  ide.indIntermed = TindIntermed::iiOperacaoComIntermediador;

  nfe.Emit.IM = "12345";
  nfe.Emit.CNAE = "2599399";
  nfe.Emit.IEST = "123456789012";
  nfe.Dest.ISUF = "123456789";
  nfe.Dest.IM = "998877";

  TAvulsa& av = nfe.Avulsa;
  av.CNPJ = "46377222000129";
  av.xOrgao = "SECRETARIA DA FAZENDA";
  av.matr = "12345";
  av.xAgente = "FULANO";
  av.fone = "1133334444";
  av.UF = "SP";
  av.nDAR = "DAR-1";
  av.dEmi = TDateTime::EncodeDate(2024, 5, 6);
  av.vDAR = MoedaIdaVolta("12.34");
  av.repEmi = "CAMPINAS";
  av.dPag = TDateTime::EncodeDate(2024, 5, 7);

  TRetirada& ret = nfe.Retirada;
  ret.CNPJCPF = "34567890000130";
  ret.xNome = "FIXAFORTE CD";
  ret.xLgr = "RUA DO DEPOSITO";
  ret.nro = "100";
  ret.xCpl = "FUNDOS";
  ret.xBairro = "DISTRITO INDUSTRIAL";
  ret.cMun = 3509502;
  ret.xMun = "CAMPINAS";
  ret.UF = "SP";
  ret.CEP = 13054000;
  ret.cPais = 1058;
  ret.xPais = "BRASIL";
  ret.fone = "1932761100";
  ret.Email = "cd@fixaforte.com.br";
  ret.IE = "987654326104";
  // The delivery place has a CPF and leaves out xCpl, CEP, fone, Email and IE, while the pickup
  // place has a CNPJ and fills them all. Between them the optional tags are tested both present
  // and absent.
  TEntrega& ent = nfe.Entrega;
  ent.CNPJCPF = "52998224725";
  ent.xNome = "OBRA DO CLIENTE";
  ent.xLgr = "RUA DA OBRA";
  ent.nro = "S/N";
  ent.xBairro = "CENTRO";
  ent.cMun = 3550308;
  ent.xMun = "SAO PAULO";
  ent.UF = "SP";
  ent.cPais = 1058;
  ent.xPais = "BRASIL";

  // Item 1: imported goods with NVE, DI, export detail, batch, presumed credit, medicine,
  // import tax, returned tax and observations.
  {
    TDetCollectionItem& d = nfe.Det[0];
    TProd& p = d.Prod;
    p.CFOP = "5102";
    // Two entries, so that a reader that kept only the first, or changed their order, would be
    // noticed.
    p.NVE.New().NVE = "AA0001";
    p.NVE.New().NVE = "BB0002";
    p.cBenef = "SP000001";
    TCredPresumidoCollectionItem& cred = p.CredPresumido.New();
    cred.cCredPresumido = "SP000002";
    cred.pCredPresumido = 1.5;
    // 1.5% of 459.00, the base used by this item's taxes, is 6.885, kept as 6.89.
    cred.vCredPresumido = 6.89;
    p.EXTIPI = "01";
    p.vFrete = MoedaIdaVolta("10.00");
    p.vSeg = MoedaIdaVolta("1.00");
    p.vDesc = MoedaIdaVolta("2.00");
    p.vOutro = MoedaIdaVolta("3.00");
    p.nFCI = "12345678-1234-1234-1234-123456789012";
    TDICollectionItem& di = p.DI.New();
    di.nDi = "2412345678";
    di.dDi = TDateTime::EncodeDate(2024, 4, 20);
    di.xLocDesemb = "SANTOS";
    di.UFDesemb = "SP";
    di.dDesemb = TDateTime::EncodeDate(2024, 4, 22);
    di.tpViaTransp = TpcnTipoViaTransp::tvMaritima;
    di.vAFRMM = MoedaIdaVolta("12.34");
    di.tpIntermedio = TpcnTipoIntermedio::tiContaOrdem;
    di.CNPJ = "12345678000195";
    di.UFTerceiro = "RJ";
    di.cExportador = "EXP01";
    TAdiCollectionItem& adi = di.adi.New();
    adi.nAdicao = 1;
    adi.nSeqAdi = 1;
    adi.cFabricante = "FAB01";
    adi.vDescDI = MoedaIdaVolta("1.50");
    TdetExportCollectionItem& ex = p.detExport.New();
    ex.nDraw = "20240000001";
    ex.nRE = "240000000001";
    ex.chNFe = "35240434567890000130550010000045201739201451";
    ex.qExport = MoedaIdaVolta("2.5");
    TRastroCollectionItem& r = p.rastro.New();
    r.nLote = "L2024";
    r.qLote = MoedaIdaVolta("10.5");
    r.dFab = TDateTime::EncodeDate(2024, 1, 2);
    r.dVal = TDateTime::EncodeDate(2026, 1, 2);
    r.cAgreg = "AG1";
    TMedCollectionItem& med = p.med.New();
    med.cProdANVISA = "1234567890123";
    med.vPMC = MoedaIdaVolta("99.90");
    TImposto& imp = d.Imposto;
    imp.II.vBc = MoedaIdaVolta("459.00");
    imp.II.vDespAdu = MoedaIdaVolta("10.00");
    imp.II.vII = MoedaIdaVolta("45.90");
    imp.II.vIOF = MoedaIdaVolta("1.00");
    imp.PISST.vBc = MoedaIdaVolta("100.00");
    imp.PISST.pPis = MoedaIdaVolta("1.65");
    imp.PISST.vPIS = MoedaIdaVolta("1.65");
    // PISST and COFINSST get opposite answers on whether they count in the total, so swapping the
    // two indicators on either side would show.
    imp.PISST.indSomaPISST = TIndSomaPISST::ispPISSTCompoe;
    imp.COFINSST.vBC = MoedaIdaVolta("100.00");
    imp.COFINSST.pCOFINS = MoedaIdaVolta("7.6");
    imp.COFINSST.vCOFINS = MoedaIdaVolta("7.60");
    imp.COFINSST.indSomaCOFINSST = TIndSomaCOFINSST::iscCOFINSSTNaoCompoe;
    TICMSUFDest& uf = imp.ICMSUFDest;
    uf.vBCUFDest = MoedaIdaVolta("459.00");
    uf.vBCFCPUFDest = MoedaIdaVolta("459.00");
    uf.pFCPUFDest = MoedaIdaVolta("2");
    uf.pICMSUFDest = MoedaIdaVolta("18");
    uf.pICMSInter = MoedaIdaVolta("12");
    uf.pICMSInterPart = MoedaIdaVolta("100");
    uf.vFCPUFDest = MoedaIdaVolta("9.18");
    // The difference between the destination rate and the interstate rate, 18 - 12 = 6%, applied
    // to 459.00 gives 27.54, all of it due to the destination because pICMSInterPart is 100. The
    // FCP above is 2% of the same base, 9.18.
    uf.vICMSUFDest = MoedaIdaVolta("27.54");
    d.pDevol = MoedaIdaVolta("10");
    d.vIPIDevol = MoedaIdaVolta("2.30");
    d.infAdProd = "LOTE L2024";
    // The same tag names appear again under InfAdic with other contents, so a reader that mixed up
    // the two levels would fail the comparison.
    d.obsCont.xCampo = "Pedido";
    d.obsCont.xTexto = "8812";
    d.obsFisco.xCampo = "Regime";
    d.obsFisco.xTexto = "Especial";
    // 459.00 plus freight 10.00, insurance 1.00 and other charges 3.00, less the discount of 2.00.
    d.vItem = MoedaIdaVolta("471.00");
    d.DFeReferenciado.chaveAcesso = "35240434567890000130550010000045201739201451";
    d.DFeReferenciado.nItem = 1;
  }
  // Item 2 (CST 10): fuel group and the reform groups.
  {
    TDetCollectionItem& d = nfe.Det[1];
    TComb& c = d.Prod.comb;
    c.cProdANP = 320102001;
    c.descANP = "GASOLINA C COMUM";
    c.pBio = MoedaIdaVolta("27");
    c.CODIF = "123456";
    c.qTemp = MoedaIdaVolta("4.0000");
    c.UFcons = "SP";
    c.CIDE.qBCProd = MoedaIdaVolta("4");
    c.CIDE.vAliqProd = MoedaIdaVolta("0.1");
    c.CIDE.vCIDE = MoedaIdaVolta("0.40");
    c.encerrante.nBico = 1;
    c.encerrante.nBomba = 2;
    c.encerrante.nTanque = 3;
    c.encerrante.vEncIni = MoedaIdaVolta("1000.125");
    // The readings differ by 4, the quantity in qTemp and in the CIDE base, where 4 x 0.1 = 0.40.
    // The three decimals check that the fraction survives both directions.
    c.encerrante.vEncFin = MoedaIdaVolta("1004.125");
    TorigCombCollectionItem& o = c.origComb.New();
    o.indImport = TindImport::iiImportado;
    o.cUFOrig = 33;
    o.pOrig = MoedaIdaVolta("40");
    TImposto& imp = d.Imposto;
    // Because this item carries the ST exemption, the complete case passes cst10 for comDesonST
    // too, while the plain NF-e row passes false.
    imp.ICMS.vICMSSTDeson = MoedaIdaVolta("1.00");
    imp.ICMS.motDesICMSST = TpcnMotivoDesoneracaoICMS::mdiOutros;
    imp.ISel.CSTIS = TCSTIS::cstis000;
    imp.ISel.cClassTribIS = "000001";
    imp.ISel.vBCIS = 1158.0;
    imp.ISel.pIS = 1.5;
    // 1.5% of 1158.00; ISTot repeats it, as no other item sets this tax here.
    imp.ISel.vIS = 17.37;
    TIBSCBS& g = imp.IBSCBS;
    g.CST = TCSTIBSCBS::cst000;
    g.cClassTrib = "000001";
    g.gIBSCBS.vBC = 1158.0;
    g.gIBSCBS.gIBSUF.pIBSUF = 0.1;
    g.gIBSCBS.gIBSUF.gDif.pDif = 10;
    g.gIBSCBS.gIBSUF.gDif.vDif = 0.12;
    // 0.1% of 1158.00 is 1.158; the 10% deferral takes 0.12 and leaves 1.04. The city's share is
    // 0.579, kept as 0.58, and together they give the 1.62 in vIBS.
    g.gIBSCBS.gIBSUF.vIBSUF = 1.04;
    g.gIBSCBS.gIBSMun.pIBSMun = 0.05;
    // The state part carries gDif and the city part carries gDevTrib, so both subgroups are
    // covered without filling each one twice. The returned amount does not reduce vIBSMun.
    g.gIBSCBS.gIBSMun.gDevTrib.vDevTrib = 0.1;
    g.gIBSCBS.gIBSMun.vIBSMun = 0.58;
    g.gIBSCBS.vIBS = 1.62;
    g.gIBSCBS.gCBS.pCBS = 0.9;
    g.gIBSCBS.gCBS.vCBS = 10.42;
    g.gIBSCBS.gTribRegular.CSTReg = TCSTIBSCBS::cst000;
    g.gIBSCBS.gTribRegular.cClassTribReg = "000001";
    g.gIBSCBS.gTribRegular.pAliqEfetRegIBSUF = 0.1;
    g.gIBSCBS.gTribRegular.vTribRegIBSUF = 1.16;
    g.gIBSCBS.gTribRegular.pAliqEfetRegIBSMun = 0.05;
    g.gIBSCBS.gTribRegular.vTribRegIBSMun = 0.58;
    g.gIBSCBS.gTribRegular.pAliqEfetRegCBS = 0.9;
    g.gIBSCBS.gTribRegular.vTribRegCBS = 10.42;
    g.gIBSCBS.gIBSCredPres.cCredPres = TcCredPres::cp01;
    g.gIBSCBS.gIBSCredPres.pCredPres = 1;
    g.gIBSCBS.gIBSCredPres.vCredPres = 0.5;
    g.gIBSCBS.gCBSCredPres.cCredPres = TcCredPres::cp02;
    g.gIBSCBS.gCBSCredPres.pCredPres = 2;
    // The CBS credit uses the suspended-condition field while the IBS credit uses vCredPres, so
    // both alternatives are written. The totals repeat the two amounts, 0.5 and 0.7.
    g.gIBSCBS.gCBSCredPres.vCredPresCondSus = 0.7;
    g.gIBSCBS.gTribCompraGov.pAliqIBSUF = 0.1;
    g.gIBSCBS.gTribCompraGov.vTribIBSUF = 1.16;
    g.gIBSCBS.gTribCompraGov.pAliqIBSMun = 0.05;
    g.gIBSCBS.gTribCompraGov.vTribIBSMun = 0.58;
    g.gIBSCBS.gTribCompraGov.pAliqCBS = 0.9;
    g.gIBSCBS.gTribCompraGov.vTribCBS = 10.42;
  }
  // Item 3: vehicle and weapon.
  {
    // Nothing in this test validates against the schema, so one item may hold both groups; what
    // counts is that their tags and values come back.
    TProd& p = nfe.Det[2].Prod;
    TveicProd& v = p.veicProd;
    v.tpOP = TpcnTipoOperacao::toFaturamentoDireto;
    v.chassi = "9BWZZZ377VT004251";
    v.cCor = "1";
    v.xCor = "BRANCO";
    v.pot = "75";
    v.Cilin = "1000";
    v.pesoL = "900";
    v.pesoB = "1000";
    v.nSerie = "123";
    v.tpComb = "16";
    v.nMotor = "M123";
    v.CMT = "1400";
    v.dist = "2500";
    v.anoMod = 2024;
    v.anoFab = 2024;
    v.tpPint = "S";
    v.tpVeic = 6;
    v.espVeic = 1;
    v.VIN = "N";
    v.condVeic = TpcnCondicaoVeiculo::cvAcabado;
    v.cMod = "123456";
    v.cCorDENATRAN = "16";
    v.lota = 5;
    v.tpRest = 0;
    TArmaCollectionItem& a = p.arma.New();
    a.tpArma = TpcnTipoArma::taUsoRestrito;
    a.nSerie = "A1";
    a.nCano = "C1";
    a.descr = "PISTOLA";
  }
  // Item 4: a service under ISSQN.
  {
    TDetCollectionItem& d = nfe.Det.New();
    TProd& p = d.Prod;
    // The item is appended after the three the shared fixture brings, so its number has to be 4 to
    // match its position.
    p.nItem = 4;
    p.cProd = "SRV-01";
    p.cEAN = "SEM GTIN";
    p.cEANTrib = "SEM GTIN";
    p.xProd = "MONTAGEM";
    p.NCM = "00";
    p.CFOP = "5933";
    p.uCom = "UN";
    p.qCom = MoedaIdaVolta("1");
    p.vUnCom = 100;
    p.vProd = MoedaIdaVolta("100.00");
    p.uTrib = "UN";
    p.qTrib = MoedaIdaVolta("1");
    p.vUnTrib = 100;
    TISSQN& s = d.Imposto.ISSQN;
    s.vBC = MoedaIdaVolta("100.00");
    s.vAliq = MoedaIdaVolta("5.00");
    s.vISSQN = MoedaIdaVolta("5.00");
    s.cMunFG = 3509502;
    // Besides being data, a filled cListServ is how the complete case recognises a service item
    // and skips the ICMS adjustments for it. Clearing it would make that row expect ICMS values
    // this item does not have.
    s.cListServ = "14.01";
    s.vDeducao = MoedaIdaVolta("1.00");
    s.vISSRet = MoedaIdaVolta("5.00");
    s.indISS = TpcnindISS::iiExigivel;
    s.cServico = "1401";
    s.cMun = 3509502;
    s.cPais = 1058;
    s.nProcesso = "P1";
    s.indIncentivo = TpcnindIncentivo::iiNao;
    d.Imposto.PIS.CST = TpcnCstPis::pis07;
    d.Imposto.COFINS.CST = TpcnCstCofins::cof07;
  }

  TTotal& t = nfe.Total;
  // Repeats the figures of item 4, the one service in the document: 5% of 100.00 is 5.00, with
  // 1.00 of deduction and 5.00 withheld.
  t.ISSQNtot.vServ = MoedaIdaVolta("100.00");
  t.ISSQNtot.vBC = MoedaIdaVolta("100.00");
  t.ISSQNtot.vISS = MoedaIdaVolta("5.00");
  t.ISSQNtot.dCompet = TDateTime::EncodeDate(2024, 5, 6);
  t.ISSQNtot.vDeducao = MoedaIdaVolta("1.00");
  t.ISSQNtot.vISSRet = MoedaIdaVolta("5.00");
  t.ISSQNtot.cRegTrib = TpcnRegTribISSQN::RTISSMEEPP;
  t.retTrib.vRetPIS = MoedaIdaVolta("0.65");
  t.retTrib.vRetCOFINS = MoedaIdaVolta("3.00");
  t.retTrib.vRetCSLL = MoedaIdaVolta("1.00");
  t.retTrib.vBCIRRF = MoedaIdaVolta("100.00");
  t.retTrib.vIRRF = MoedaIdaVolta("1.50");
  t.retTrib.vBCRetPrev = MoedaIdaVolta("100.00");
  t.retTrib.vRetPrev = MoedaIdaVolta("11.00");
  t.ISTot.vIS = 17.37;
  // These totals copy item 2, the one item given reform groups here, so its amounts and these must
  // be changed together.
  TIBSCBSTot& r = t.IBSCBSTot;
  r.vBCIBSCBS = 1158.0;
  r.gIBS.gIBSUFTot.vDif = 0.12;
  r.gIBS.gIBSUFTot.vIBSUF = 1.04;
  r.gIBS.gIBSMunTot.vDevTrib = 0.1;
  r.gIBS.gIBSMunTot.vIBSMun = 0.58;
  r.gIBS.vIBS = 1.62;
  r.gIBS.vCredPres = 0.5;
  r.gCBS.vCBS = 10.42;
  r.gCBS.vCredPresCondSus = 0.7;
  t.vNFTot = 1879.65;

  TTransp& tr = nfe.Transp;
  tr.retTransp.vServ = MoedaIdaVolta("50.00");
  tr.retTransp.vBCRet = MoedaIdaVolta("50.00");
  tr.retTransp.pICMSRet = MoedaIdaVolta("12");
  // 12% of the 50.00 withheld base.
  tr.retTransp.vICMSRet = MoedaIdaVolta("6.00");
  tr.retTransp.CFOP = "5352";
  tr.retTransp.cMunFG = 3509502;
  TReboqueCollectionItem& reb = tr.Reboque.New();
  reb.placa = "REB1A23";
  reb.UF = "SP";
  reb.RNTC = "045123790";

  nfe.infIntermed.CNPJ = "23456789000195";
  nfe.infIntermed.idCadIntTran = "loja-virtual";
  TInfAdic& a = nfe.InfAdic;
  a.infAdFisco = "REGIME ESPECIAL";
  TobsContCollectionItem& oc = a.obsCont.New();
  oc.xCampo = "Vendedor";
  oc.xTexto = "12";
  TobsFiscoCollectionItem& of = a.obsFisco.New();
  of.xCampo = "Processo";
  of.xTexto = "123";
  TprocRefCollectionItem& pr = a.procRef.New();
  pr.nProc = "1234";
  pr.indProc = TpcnIndicadorProcesso::ipJusticaFederal;
  pr.tpAto = TtpAto::taTermoAcordo;
  nfe.exporta.UFSaidaPais = "SP";
  nfe.exporta.xLocExporta = "SANTOS";
  nfe.exporta.xLocDespacho = "PORTO";
  nfe.compra.xNEmp = "NE1";
  nfe.compra.xCont = "CT1";
  Tcana& cana = nfe.cana;
  cana.safra = "2024/2025";
  cana.ref = "05/2024";
  TForDiaCollectionItem& fd = cana.fordia.New();
  fd.dia = 5;
  fd.qtde = MoedaIdaVolta("1.2345");
  cana.qTotMes = 1.2345;
  cana.qTotAnt = 10;
  // Previous total plus the month's: 10 + 1.2345. The four decimals show whether a quantity is cut
  // on the way.
  cana.qTotGer = 11.2345;
  TDeducCollectionItem& dd = cana.deduc.New();
  dd.xDed = "FRETE";
  dd.vDed = MoedaIdaVolta("1.50");
  cana.vFor = MoedaIdaVolta("100.00");
  cana.vTotDed = MoedaIdaVolta("1.50");
  // Supply value less deductions: 100.00 - 1.50.
  cana.vLiqFor = MoedaIdaVolta("98.50");
  TdefensivoCollectionItem& def = nfe.agropecuario.defensivo.New();
  def.nReceituario = "R123";
  def.CPFRespTec = "52998224725";
  return nfe;
}

// ---------------------------------------------------------------------------------------
// Asymmetries
// ---------------------------------------------------------------------------------------

constexpr const char* kXProdHomologacao = "NOTA FISCAL EMITIDA EM AMBIENTE DE HOMOLOGACAO - SEM VALOR FISCAL";
// Both texts are spelt out here instead of being taken from the writer, so they must match its
// output letter for letter. The recipient's text starts differently from the product's, which
// keeps the two from being exchanged unnoticed.
constexpr const char* kXNomeHomologacao = "NF-E EMITIDA EM AMBIENTE DE HOMOLOGACAO - SEM VALOR FISCAL";

// What the reader gives for the ICMS fields that the written sub-group does not carry.
void ICMSSoComOQueOGrupoLeva(TICMS& icms, bool simples, bool comST, bool comDesonST) {
  // Under the simplified regime the sub-group is identified by a CSOSN, so the CST and the base
  // method held by the original model never reach the text.
  if (simples) {
    icms.CST = TpcnCSTIcms::cstVazio;
    icms.modBC = TpcnDeterminacaoBaseIcms::dbiNenhum;
  }
  // The ST base method survives only in a sub-group that has ST fields, which the caller decides
  // from the item's CST.
  if (!comST) icms.modBCST = dbisNaoInformado;
  // Cleared without a condition, as none of the cases expects a sub-group that carries this
  // reason. A new fixture with an exempted ICMS would need a parameter for it, as comDesonST does
  // for ST.
  icms.motDesICMS = mdiNaoInformado;
  if (!comDesonST) icms.motDesICMSST = mdiNaoInformado;
}

// One row of the table. The members are plain function pointers, which the lambdas below can
// convert to because they capture nothing.
struct CasoIdaVolta {
  const char* nome;
  // A function rather than a ready model, so each run starts from a fresh document; writing
  // changes the model, and a shared one would carry the key and codes over.
  TNFe (*modelo)();
  // Edits the expected copy after the first writing, so it states only what differs and need not
  // know the key or the codes.
  void (*assimetrias)(TNFe&);
  std::vector<std::string_view> grupos = {};  // elements X1 must hold, so that they are tested
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// CasoIdaVolta. Without it a failure would describe the row by its raw contents instead of its
// name.
void PrintTo(const CasoIdaVolta& c, std::ostream* os) { *os << c.nome; }

const CasoIdaVolta kCasos[] = {
    {"NFC-e autorizada", NFCeAutorizada,
     [](TNFe& n) {
       n.Ide.indPag = TpcnIndicadorPagamento::ipNenhum;
       n.Dest.indIEDest = TpcnindIEDest::inNaoContribuinte;
       // Only the first item changes; the others must keep their own descriptions.
       n.Det[0].Prod.xProd = kXProdHomologacao;
       for (TDetCollectionItem& d : n.Det) ICMSSoComOQueOGrupoLeva(d.Imposto.ICMS, true, false, false);
     }},
    {"NFC-e 3.10", NFCe310,
     [](TNFe& n) {
       // This row leaves Ide.indPag alone, unlike the 4.00 rows, because a 3.10 document carries
       // it in ide and it must come back as written.
       n.Dest.indIEDest = TpcnindIEDest::inNaoContribuinte;
       n.infRespTec = TinfRespTec{};
       n.Det[0].Prod.xProd = kXProdHomologacao;
       for (TDetCollectionItem& d : n.Det) ICMSSoComOQueOGrupoLeva(d.Imposto.ICMS, true, false, false);
     }},
    {"NF-e", fixtures::NFeExemplo,
     [](TNFe& n) {
       n.Ide.indPag = TpcnIndicadorPagamento::ipNenhum;
       n.Dest.xNome = kXNomeHomologacao;
       // The ST base method is expected back only for items with CST 10. The flag is worked out
       // from the expected model, whose CST stays untouched when simples is false.
       for (TDetCollectionItem& d : n.Det)
         ICMSSoComOQueOGrupoLeva(d.Imposto.ICMS, false, d.Imposto.ICMS.CST == TpcnCSTIcms::cst10, false);
     }},
    {"NF-e completa", NFeCompleta,
     [](TNFe& n) {
       n.Ide.indPag = TpcnIndicadorPagamento::ipNenhum;
       // Index 1 is the producer's invoice, the second reference NFeCompleta appends.
       n.Ide.NFref[1].RefNFP.modelo = "4";
       n.Dest.xNome = kXNomeHomologacao;
       for (TDetCollectionItem& d : n.Det) {
         if (!d.Imposto.ISSQN.cListServ.empty()) continue;  // a service item has no ICMS
         // One flag serves for both ST arguments, since the item with CST 10 is also the one given
         // an ST exemption.
         const bool cst10 = d.Imposto.ICMS.CST == TpcnCSTIcms::cst10;
         ICMSSoComOQueOGrupoLeva(d.Imposto.ICMS, false, cst10, cst10);
       }
     },
     {"refNFe", "refNFP", "refNF", "refECF", "cMunFGIBS", "indIntermed", "gCompraGov", "gPagAntecipado",
      "avulsa", "IEST", "IM", "CNAE", "ISUF", "retirada", "entrega", "NVE", "cBenef", "gCred", "EXTIPI", "DI",
      "adi", "detExport", "exportInd", "rastro", "med", "veicProd", "arma", "comb", "CIDE", "encerrante",
      "origComb", "ICMSUFDest", "II", "PISST", "COFINSST", "ISSQN", "impostoDevol", "obsItem", "obsCont",
      "obsFisco", "IS", "IBSCBS", "gIBSCBS", "gDif", "gDevTrib", "gRed", "gTribRegular", "gIBSCredPres",
      "gCBSCredPres", "gTribCompraGov", "DFeReferenciado", "vItem", "ISSQNtot", "retTrib", "ISTot",
      "IBSCBSTot", "gIBS", "gCBS", "vNFTot", "retTransp", "reboque", "infIntermed", "procRef", "exporta",
      "cana", "forDia", "deduc", "agropecuario", "defensivo"}},
};

class NFeIdaEVolta : public ::testing::TestWithParam<CasoIdaVolta> {
 protected:
  // Built before the test body and destroyed after it, so it is in force while the model is built,
  // for both writings and for the reading.
  teste::FusoPorEstado FFuso;
};

TEST_P(NFeIdaEVolta, EscreverLerEscreverDaOMesmoTextoEOMesmoModelo) {
  const CasoIdaVolta& c = GetParam();
  TNFe original = c.modelo();
  const std::string x1 = Escrever(original);  // also writes the key back into the model
  // The tag must be followed by ">" or a space; a bare prefix would let <refNFe> pass for refNF,
  // or <ISSQN> for IS. The search covers the whole text, so a name used at two levels, such as
  // obsCont, is satisfied by either.
  for (std::string_view g : c.grupos)
    EXPECT_TRUE(x1.find("<" + std::string(g) + ">") != std::string::npos ||
                x1.find("<" + std::string(g) + " ") != std::string::npos)
        << g << " not written";

  TNFe lida = teste::Ler(x1);
  // The second writing gets its own copy, because it stores values into the model and lida has to
  // stay exactly as the reader left it.
  TNFe copia = lida;
  const std::string x2 = Escrever(copia);
  // A failed text comparison does not stop the test, so the comparisons below still show which
  // group went wrong.
  EXPECT_EQ(x1, x2);

  // Copied after the first writing, so it already holds the key and codes that the writer stored
  // and the reader should find.
  TNFe esperada = original;
  c.assimetrias(esperada);
  EXPECT_EQ(lida.infNFe, esperada.infNFe);
  EXPECT_EQ(lida.Ide, esperada.Ide);
  EXPECT_EQ(lida.Emit, esperada.Emit);
  EXPECT_EQ(lida.Avulsa, esperada.Avulsa);
  EXPECT_EQ(lida.Dest, esperada.Dest);
  EXPECT_EQ(lida.Retirada, esperada.Retirada);
  EXPECT_EQ(lida.Entrega, esperada.Entrega);
  EXPECT_EQ(lida.autXML, esperada.autXML);
  // Stops here on a mismatch, as the loop indexes both lists by the same position and would run
  // past the shorter one.
  ASSERT_EQ(lida.Det.Count(), esperada.Det.Count());
  for (int i = 0; i < lida.Det.Count(); ++i) {
    SCOPED_TRACE("item " + std::to_string(i + 1));
    const TDetCollectionItem& l = lida.Det[i];
    const TDetCollectionItem& e = esperada.Det[i];
    EXPECT_EQ(l.Prod, e.Prod);
    EXPECT_EQ(l.Imposto.ICMS, e.Imposto.ICMS);
    EXPECT_EQ(l.Imposto.IPI, e.Imposto.IPI);
    EXPECT_EQ(l.Imposto.II, e.Imposto.II);
    EXPECT_EQ(l.Imposto.PIS, e.Imposto.PIS);
    EXPECT_EQ(l.Imposto.PISST, e.Imposto.PISST);
    EXPECT_EQ(l.Imposto.COFINS, e.Imposto.COFINS);
    EXPECT_EQ(l.Imposto.COFINSST, e.Imposto.COFINSST);
    EXPECT_EQ(l.Imposto.ISSQN, e.Imposto.ISSQN);
    EXPECT_EQ(l.Imposto.ICMSUFDest, e.Imposto.ICMSUFDest);
    EXPECT_EQ(l.Imposto.ISel, e.Imposto.ISel);
    EXPECT_EQ(l.Imposto.IBSCBS, e.Imposto.IBSCBS);
    // The separate tax comparisons point at the failing group; this one also covers the rest of
    // the item, such as the returned tax, the observations and the referenced document.
    EXPECT_EQ(l, e);
  }
  EXPECT_EQ(lida.Total.ICMSTot, esperada.Total.ICMSTot);
  EXPECT_EQ(lida.Total, esperada.Total);
  EXPECT_EQ(lida.Transp, esperada.Transp);
  EXPECT_EQ(lida.Cobr, esperada.Cobr);
  EXPECT_EQ(lida.pag, esperada.pag);
  EXPECT_EQ(lida.infIntermed, esperada.infIntermed);
  EXPECT_EQ(lida.InfAdic, esperada.InfAdic);
  EXPECT_EQ(lida.exporta, esperada.exporta);
  EXPECT_EQ(lida.compra, esperada.compra);
  EXPECT_EQ(lida.cana, esperada.cana);
  EXPECT_EQ(lida.infNFeSupl, esperada.infNFeSupl);
  EXPECT_EQ(lida.signature, esperada.signature);
  EXPECT_EQ(lida.procNFe, esperada.procNFe);
  EXPECT_EQ(lida.infRespTec, esperada.infRespTec);
  EXPECT_EQ(lida.agropecuario, esperada.agropecuario);
  // Catches a difference in a part that none of the comparisons above names. When this line alone
  // fails, the field sits outside those groups.
  EXPECT_EQ(lida, esperada);
}

// GoogleTest accepts only letters, digits and underscores in these names and needs them unique, so
// other characters are dropped: "NFC-e 3.10" becomes NFCe310. Two rows that differ only in
// punctuation would clash.
INSTANTIATE_TEST_SUITE_P(Fixtures, NFeIdaEVolta, ::testing::ValuesIn(kCasos),
                         [](const ::testing::TestParamInfo<CasoIdaVolta>& i) {
                           std::string n;
                           for (char ch : std::string(i.param.nome))
                             if (std::isalnum(static_cast<unsigned char>(ch))) n += ch;
                           return n;
                         });

// A code of 0 read as -2 makes the next writing keep 0 in the key instead of drawing one; the
// writer then stores 0, so the writing after that draws a new code (and a new key).
TEST(NFeIdaEVoltaCodigo, CodigoZeroSobreviveAUmaReescrita) {
  teste::FusoPorEstado fuso;
  TNFe original = fixtures::NFCeExemplo();
  const std::string x1 = Escrever(original);
  std::string comZero = x1;
  const std::string cnf = "<cNF>48213579</cNF>";
  // Only the cNF element changes; the Id still holds the key made with 48213579. If the fixture's
  // code changed, find would return npos and replace would throw, ending the test with a failure
  // instead of testing nothing.
  comZero.replace(comZero.find(cnf), cnf.size(), "<cNF>00000000</cNF>");

  TNFe lida = teste::Ler(comZero);
  ASSERT_EQ(lida.Ide.cNF, -2);
  // Saved before the next writing, which replaces the key in the model.
  const std::string id = lida.infNFe.ID;
  const std::string x2 = Escrever(lida);
  EXPECT_NE(x2.find("<cNF>00000000</cNF>"), std::string::npos);
  // The writing has turned the marker -2 into a plain 0, which the next writing treats as no code
  // chosen.
  EXPECT_EQ(lida.Ide.cNF, 0);
  // 38 characters are the "NFe" prefix plus the first 35 digits of the key: state 2, year and
  // month 4, emitter 14, model 2, series 3, number 9 and emission type 1. The 8-digit code and the
  // check digit come after them and may differ.
  EXPECT_EQ(lida.infNFe.ID.substr(0, 38), id.substr(0, 38));  // same key up to the code

  // A fixed source makes the draw repeatable and counts its calls. It is declared before the
  // writer that uses it, so it is destroyed after it.
  teste::FonteFixa fonte(16909060);
  TNFeXmlWriter w(lida);
  // Has to come before GerarXml, which is where the code is drawn.
  w.SetFonteAleatoria(fonte);
  w.GerarXml();
  // At least one call proves that a code was drawn; the exact number is left open, as the writer
  // may draw more than once.
  EXPECT_GE(fonte.Chamadas, 1);
  EXPECT_NE(lida.Ide.cNF, 0);
}

}  // namespace
}  // namespace zelt
