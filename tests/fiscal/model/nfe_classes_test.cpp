// tests/fiscal/model/nfe_classes_test.cpp
// The document model: start values, owning lists, deep copies and computed texts.
#include "fiscal/model/nfe_classes.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "fixtures/documentos.hpp"
#include "platform/core/exceptions.hpp"

namespace zelt {
namespace {

using fixtures::NFeExemplo;
using fixtures::Valor;

// A field whose start value is wrong names itself in the failure.
struct ValorInicial {
  // Points at a string literal in every row, so the bare pointer stays valid for the whole loop.
  const char* campo;
  // Holds the result of a comparison already made while the table was being built. A failure can
  // therefore name the field but not show the value that was found.
  bool confere;
};

// Builds one untouched document plus one fresh item in each list it looks into, then compares
// start values with fixed expectations. Several starts are real codes and not blanks: an issuer
// address begins as 1058 and BRASIL, while Retirada and Entrega begin as 0 and empty. A changed
// default would reach the fields a caller leaves unset.
TEST(TNFe, ValoresIniciais) {
  TNFe nfe;
  // New() hands back a reference to the item held by the list, so det, and the prod and icms
  // references taken from it, all look into the document itself and see later additions such as
  // the DI entry.
  TDetCollectionItem& det = nfe.Det.New();
  const TProd& prod = det.Prod;
  const TICMS& icms = det.Imposto.ICMS;
  // The change, vTroco, is a field of the payment list, not of a payment. The table reads it
  // through nfe.pag and the per-payment fields through this reference.
  const TpagCollectionItem& pag = nfe.pag.New();
  const TNFrefCollectionItem& ref = nfe.Ide.NFref.New();
  const TVolCollectionItem& vol = nfe.Transp.Vol.New();
  const TDICollectionItem& di = det.Prod.DI.New();

  // All the comparisons run here, before the loop, on objects nobody has written to. Any new row
  // must keep to reading: a row that added an item would spoil the empty-list rows after it.
  const ValorInicial casos[] = {
      {"infNFe.Versao 0", nfe.infNFe.Versao == 0},
      {"Ide.indPag ipVista", nfe.Ide.indPag == TpcnIndicadorPagamento::ipVista},
      {"Ide.tpAmb taProducao", nfe.Ide.tpAmb == TpcnTipoAmbiente::taProducao},
      {"Ide.tpImp tiSemGeracao", nfe.Ide.tpImp == TpcnTipoImpressao::tiSemGeracao},
      {"Ide.indIntermed iiSemOperacao", nfe.Ide.indIntermed == TindIntermed::iiSemOperacao},
      {"Ide.tpNFDebito tdNenhum", nfe.Ide.tpNFDebito == TtpNFDebito::tdNenhum},
      {"Ide.dEmi unset", nfe.Ide.dEmi.IsUnset()},
      {"Ide.gPagAntecipado empty", nfe.Ide.gPagAntecipado.Count() == 0},
      {"Ide.gCompraGov.tpEnteGov tcgNenhum", nfe.Ide.gCompraGov.tpEnteGov == TtpEnteGov::tcgNenhum},
      {"Emit.CRT crtRegimeNormal", nfe.Emit.CRT == TpcnCRT::crtRegimeNormal},
      {"EnderEmit.cPais 1058", nfe.Emit.EnderEmit.cPais == 1058},
      {"EnderEmit.xPais BRASIL", nfe.Emit.EnderEmit.xPais == "BRASIL"},
      {"EnderDest.cPais 1058", nfe.Dest.EnderDest.cPais == 1058},
      {"EnderDest.xPais BRASIL", nfe.Dest.EnderDest.xPais == "BRASIL"},
      {"Dest.indIEDest inContribuinte", nfe.Dest.indIEDest == TpcnindIEDest::inContribuinte},
      {"Retirada.cPais 0", nfe.Retirada.cPais == 0},
      {"Retirada.xPais empty", nfe.Retirada.xPais.empty()},
      {"Entrega.cPais 0", nfe.Entrega.cPais == 0},
      {"Entrega.xPais empty", nfe.Entrega.xPais.empty()},
      {"autXML empty", nfe.autXML.Count() == 0},
      {"pag.vTroco 0", nfe.pag.vTroco.IsZero()},
      {"Transp.modFrete mfContaEmitente",
       nfe.Transp.modFrete == TpcnModalidadeFrete::mfContaEmitente},
      {"Cobr.Fat.nFat empty", nfe.Cobr.Fat.nFat.empty()},
      {"Cobr.Dup empty", nfe.Cobr.Dup.Count() == 0},
      {"ISSQNtot.cRegTrib RTISSMicroempresaMunicipal",
       nfe.Total.ISSQNtot.cRegTrib == TpcnRegTribISSQN::RTISSMicroempresaMunicipal},
      {"Total.vNFTot 0", nfe.Total.vNFTot == 0},
      {"guiaTransito.tpGuia tpgNenhum", nfe.agropecuario.guiaTransito.tpGuia == TtpGuia::tpgNenhum},
      {"procNFe.tpAmb taProducao", nfe.procNFe.tpAmb == TpcnTipoAmbiente::taProducao},
      {"procNFe.cStat 0", nfe.procNFe.cStat == 0},
      {"signature.URI empty", nfe.signature.URI.empty()},
      // A new item.
      {"Prod.indEscala ieNenhum", prod.indEscala == TpcnIndEscala::ieNenhum},
      {"Prod.IndTot itSomaTotalNFe", prod.IndTot == TpcnIndicadorTotal::itSomaTotalNFe},
      {"Prod.indBemMovelUsado tieNenhum", prod.indBemMovelUsado == TIndicadorEx::tieNenhum},
      {"Prod.vUnCom 0", prod.vUnCom == 0},
      {"Prod.NVE empty", prod.NVE.Count() == 0},
      {"Prod.detExport empty", prod.detExport.Count() == 0},
      {"Prod.rastro empty", prod.rastro.Count() == 0},
      {"Prod.med empty", prod.med.Count() == 0},
      {"Prod.arma empty", prod.arma.Count() == 0},
      {"Prod.CredPresumido empty", prod.CredPresumido.Count() == 0},
      {"Prod.comb.origComb empty", prod.comb.origComb.Count() == 0},
      {"veicProd.tpOP toVendaConcessionaria",
       prod.veicProd.tpOP == TpcnTipoOperacao::toVendaConcessionaria},
      {"ICMS.orig oeNacional", icms.orig == TpcnOrigemMercadoria::oeNacional},
      {"ICMS.CST cst00", icms.CST == TpcnCSTIcms::cst00},
      {"ICMS.CSOSN csosnVazio", icms.CSOSN == TpcnCSOSNIcms::csosnVazio},
      {"ICMS.modBC dbiMargemValorAgregado",
       icms.modBC == TpcnDeterminacaoBaseIcms::dbiMargemValorAgregado},
      // modBCST and motDesICMS start at real codes, not at "not informed" (255).
      {"ICMS.modBCST dbisPrecoTabelado",
       icms.modBCST == TpcnDeterminacaoBaseIcmsST::dbisPrecoTabelado},
      {"ICMS.motDesICMS mdiTaxi", icms.motDesICMS == TpcnMotivoDesoneracaoICMS::mdiTaxi},
      {"ICMS.motDesICMSST mdiTaxi", icms.motDesICMSST == TpcnMotivoDesoneracaoICMS::mdiTaxi},
      {"ICMS.motRedAdRem motTranspColetivo", icms.motRedAdRem == TmotRedAdRem::motTranspColetivo},
      {"ICMS.indDeduzDeson tieNenhum", icms.indDeduzDeson == TIndicadorEx::tieNenhum},
      {"ICMS.vBC 0", icms.vBC.IsZero()},
      {"IPI.CST ipi00", det.Imposto.IPI.CST == TpcnCstIpi::ipi00},
      {"PIS.CST pis01", det.Imposto.PIS.CST == TpcnCstPis::pis01},
      {"COFINS.CST cof01", det.Imposto.COFINS.CST == TpcnCstCofins::cof01},
      {"PISST.indSomaPISST ispNenhum", det.Imposto.PISST.indSomaPISST == TIndSomaPISST::ispNenhum},
      {"ISSQN.cSitTrib ISSQNcSitTribVazio",
       det.Imposto.ISSQN.cSitTrib == TpcnISSQNcSitTrib::ISSQNcSitTribVazio},
      {"ISSQN.indISSRet iirSim", det.Imposto.ISSQN.indISSRet == TpcnindISSRet::iirSim},
      {"ISSQN.indISS iiExigivel", det.Imposto.ISSQN.indISS == TpcnindISS::iiExigivel},
      {"ISSQN.indIncentivo iiSim", det.Imposto.ISSQN.indIncentivo == TpcnindIncentivo::iiSim},
      {"ISel.CSTIS cstisNenhum", det.Imposto.ISel.CSTIS == TCSTIS::cstisNenhum},
      {"IBSCBS.CST cstNenhum", det.Imposto.IBSCBS.CST == TCSTIBSCBS::cstNenhum},
      {"gIBSCredPres.cCredPres cpNenhum",
       det.Imposto.IBSCBS.gIBSCBS.gIBSCredPres.cCredPres == TcCredPres::cpNenhum},
      {"gCredPresIBSZFM tcpNenhum",
       det.Imposto.IBSCBS.gCredPresIBSZFM.tpCredPresIBSZFM == TTpCredPresIBSZFM::tcpNenhum},
      {"DI.tpViaTransp tvMaritima", di.tpViaTransp == TpcnTipoViaTransp::tvMaritima},
      {"DI.tpIntermedio tiContaPropria", di.tpIntermedio == TpcnTipoIntermedio::tiContaPropria},
      {"DI.adi empty", di.adi.Count() == 0},
      // A new payment: nothing informed but the cash form.
      {"pag.tPag fpDinheiro", pag.tPag == TpcnFormaPagamento::fpDinheiro},
      {"pag.indPag ipNenhum", pag.indPag == TpcnIndicadorPagamento::ipNenhum},
      {"pag.tpIntegra tiNaoInformado", pag.tpIntegra == TtpIntegra::tiNaoInformado},
      {"pag.tBand 255", static_cast<std::uint8_t>(pag.tBand) == 255},
      {"pag.tBand converts to empty", CodigoBandeiraCartao(pag.tBand).empty()},
      {"pag.indPag converts to empty", CodigoIndicadorPagamento(pag.indPag).empty()},
      // A new referenced document holds its paper-document groups already.
      {"NFref.RefECF.modelo ECFModRefVazio", ref.RefECF.modelo == TpcnECFModRef::ECFModRefVazio},
      {"NFref.RefNF.cUF 0", ref.RefNF.cUF == 0},
      {"NFref.RefNFP.modelo empty", ref.RefNFP.modelo.empty()},
      {"Vol.Lacres empty", vol.Lacres.Count() == 0},
  };
  // EXPECT and not ASSERT, so one run lists every wrong default instead of stopping at the first.
  for (const auto& c : casos) EXPECT_TRUE(c.confere) << c.campo;
}

// --- Owning lists -------------------------------------------------------------------------

TEST(ListasDoModelo, NewAddItemsCountClear) {
  // New() and Add() are checked as equals: each appends one item and returns a reference to it.
  // The count goes 1 then 2, and the order of the calls is the order of the indexes.
  TNFe nfe;
  TDetCollectionItem& primeiro = nfe.Det.New();
  EXPECT_EQ(nfe.Det.Count(), 1);
  TDetCollectionItem& segundo = nfe.Det.Add();
  EXPECT_EQ(nfe.Det.Count(), 2);
  // Addresses are compared, not contents: two fresh items hold the same values, so only identity
  // shows that Items() returns the stored object and not a copy or its neighbour.
  EXPECT_EQ(&nfe.Det.Items(0), &primeiro);
  EXPECT_EQ(&nfe.Det.Items(1), &segundo);
  EXPECT_NE(&primeiro.Prod, &segundo.Prod);  // each item owns its groups

  // Lists inside items of lists.
  TVolCollectionItem& vol = nfe.Transp.Vol.New();
  // Written through the reference and read back below through the document, which also shows that
  // vol is the item held by Transp.Vol.
  vol.Lacres.New().nLacre = "A1";
  vol.Lacres.Add().nLacre = "A2";
  // ASSERT, because the next line reads index 1 and has no meaning if the second seal was not
  // stored.
  ASSERT_EQ(nfe.Transp.Vol.Items(0).Lacres.Count(), 2);
  // The index operator must reach the same items as Items(), at both levels of nesting.
  EXPECT_EQ(nfe.Transp.Vol[0].Lacres[1].nLacre, "A2");

  // From here on primeiro and segundo must not be used, since the items they refer to have left
  // the list.
  nfe.Det.Clear();
  EXPECT_EQ(nfe.Det.Count(), 0);
  nfe.Transp.Vol.Clear();
  EXPECT_EQ(nfe.Transp.Vol.Count(), 0);
}

// Callers keep the reference from New() while they go on adding items, so growth must not move the
// items already stored. A list holding its items by value in one growing block would break this.
TEST(ListasDoModelo, ReferenciaDeNewSobreviveAMaisItens) {
  TNFe nfe;
  TDetCollectionItem& primeiro = nfe.Det.New();
  TpagCollectionItem& pag = nfe.pag.New();
  // 200 additions are enough to make a growing block reallocate several times. With the first item
  // the list ends at 201.
  for (int i = 0; i < 200; ++i) {
    // The first item is already there, so i = 0 numbers the second one 2 and i = 199 numbers the
    // last one 201.
    nfe.Det.New().Prod.nItem = i + 2;
    nfe.pag.New();
  }
  // Under ASan a list that moved its items would fault here.
  primeiro.Prod.xProd = "PRIMEIRO";
  // Writes through a reference taken before the 200 additions; the read by index below must find
  // the value in slot 0.
  pag.vPag = Valor("1.50");
  EXPECT_EQ(nfe.Det.Items(0).Prod.xProd, "PRIMEIRO");
  EXPECT_EQ(nfe.pag.Items(0).vPag, Valor("1.50"));
  EXPECT_EQ(nfe.Det.Count(), 201);
}

// An index outside the list has to raise EListError and leave the list as it was, for the const
// and non-const forms, for Items() and for the index operator.
TEST(ListasDoModelo, IndiceForaDaListaFalhaSemAcrescentar) {
  TNFe nfe;
  nfe.Ide.NFref.New();
  nfe.Det.New();
  // A const reference selects the const overload of Items(), which needs its own bounds check.
  const TNFe& constante = nfe;

  // With one item, index 1 equals Count() and is the first invalid one, the value an off-by-one
  // check would let through.
  EXPECT_THROW(nfe.Ide.NFref.Items(1), EListError);
  EXPECT_THROW(nfe.Det.Items(1), EListError);
  EXPECT_THROW(nfe.Det[5], EListError);
  EXPECT_THROW(constante.Det.Items(1), EListError);
  EXPECT_THROW(nfe.pag.Items(0), EListError);  // empty list
  // The cast gives the largest std::size_t. A check written as index + 1 > count would wrap to 0
  // and accept it.
  EXPECT_THROW(nfe.Det.Items(static_cast<std::size_t>(-1)), EListError);
  // The counts are still 1, 1 and 0 after six refused reads, so a failed access did not create the
  // missing item.
  EXPECT_EQ(nfe.Ide.NFref.Count(), 1);
  EXPECT_EQ(nfe.Det.Count(), 1);
  EXPECT_EQ(nfe.pag.Count(), 0);
}

// --- Deep copies -------------------------------------------------------------------------

// The NF-e fixture plus every kind of nested list: two referenced documents, two
// authorised parties, an import declaration with additions, traced batches, a second
// payment by card and the change.
TNFe DocumentoCompleto() {
  // The counts expected by the copy test rest on this fixture: it brings no NFref, one authorised
  // party, three items and one payment. The additions below raise these to 2, 2, 3 and 2. The
  // result must be the same on every call, because tests compare a copy with a newly built
  // document.
  TNFe nfe = NFeExemplo();
  TNFrefCollectionItem& r1 = nfe.Ide.NFref.New();
  // The first reference is given by key alone and the second by its RefNF group, so both ways of
  // filling an NFref item take part in the copy.
  r1.refNFe = "35240534567890000130550010000045001739201450";
  TNFrefCollectionItem& r2 = nfe.Ide.NFref.New();
  r2.RefNF.cUF = 35;
  r2.RefNF.AAMM = "2312";
  r2.RefNF.CNPJ = "34567890000130";
  r2.RefNF.modelo = 1;
  r2.RefNF.serie = 2;
  r2.RefNF.nNF = 991;
  nfe.Ide.gPagAntecipado.New().refNFe = "35240434567890000130550010000044001739201451";
  // Lands after the fixture's own party, hence index 1 in the copy test.
  nfe.autXML.New().CNPJCPF = "11144477735";

  // Items(0) throws on an empty list, so the fixture must supply the item. The same holds for
  // Items(1) further down.
  TProd& prod = nfe.Det.Items(0).Prod;
  TDICollectionItem& di = prod.DI.New();
  di.nDi = "2412345678";
  di.dDi = TDateTime::EncodeDate(2024, 4, 2);
  di.xLocDesemb = "SANTOS";
  di.UFDesemb = "SP";
  di.vAFRMM = Valor("123.45");
  // Gives two entries under addition 1, with sequence 1 and 2 and makers FAB1 and FAB2. The second
  // one sits three lists deep (item, DI, adi), and the tests change it there.
  for (int i = 1; i <= 2; ++i) {
    TAdiCollectionItem& adi = di.adi.New();
    adi.nAdicao = 1;
    adi.nSeqAdi = i;
    adi.cFabricante = "FAB" + std::to_string(i);
  }
  TRastroCollectionItem& lote = prod.rastro.New();
  lote.nLote = "L2024-05";
  lote.qLote = Valor("10");
  lote.dFab = TDateTime::EncodeDate(2024, 5, 1);
  lote.dVal = TDateTime::EncodeDate(2026, 5, 1);
  prod.NVE.New().NVE = "AA0001";
  prod.comb.origComb.New().pOrig = Valor("100");
  // Placed on the second item, deep inside nested groups, so that a copy handling only the first
  // item or only the outer groups is noticed.
  nfe.Det.Items(1).Imposto.IBSCBS.gIBSCBS.gCBS.gRed.pRedAliq = 60;

  // Becomes payment index 1, after the fixture's own. Its card brand differs from the 255 a new
  // payment starts with, so a lost copy cannot look right.
  TpagCollectionItem& cartao = nfe.pag.New();
  cartao.tPag = TpcnFormaPagamento::fpCartaoCredito;
  cartao.vPag = Valor("10.00");
  cartao.tpIntegra = TtpIntegra::tiPagNaoIntegrado;
  cartao.tBand = TpcnBandeiraCartao::bcMasterCard;
  // Stored beside the payments in the list object, so copying just the items would lose it.
  nfe.pag.vTroco = Valor("10.00");
  nfe.InfAdic.obsCont.New().xCampo = "PEDIDO";
  nfe.cana.fordia.New().dia = 3;
  nfe.agropecuario.defensivo.New().nReceituario = "R-1";
  nfe.signature.URI = "#NFe35240534567890000130550010000045211739201451";
  nfe.procNFe.nProt = "135240000012345";
  nfe.procNFe.XML_prot = "<protNFe/>";
  return nfe;
}

TEST(TNFeAssign, CopiaIndependenteSobreviveAoOriginal) {
  // Kept on the heap so that it can be destroyed while the copy lives on.
  auto origem = std::make_unique<TNFe>(DocumentoCompleto());
  TNFe copia;
  copia.Det.New();  // replaced, not appended to
  copia.Assign(*origem);

  // Changing the source and then freeing it must leave the copy whole (ASan: nothing shared).
  origem->Ide.NFref.Items(0).refNFe = "ALTERADO";
  // The deepest edit of the four: a copy sharing any of the lists on this path would show ALTERADO
  // instead of FAB2.
  origem->Det.Items(0).Prod.DI.Items(0).adi.Items(1).cFabricante = "ALTERADO";
  origem->pag.vTroco = Valor("0");
  origem->autXML.Clear();
  // Frees the whole source tree. Any later read through memory still shared with it becomes a use
  // after free.
  origem.reset();

  // The source was altered and is gone, so the reference is a document built anew.
  EXPECT_TRUE(copia == DocumentoCompleto());
  ASSERT_EQ(copia.Ide.NFref.Count(), 2);
  // The altered text begins with "AL", so "35" shows the copy kept its own key.
  EXPECT_EQ(copia.Ide.NFref.Items(0).refNFe.substr(0, 2), "35");
  EXPECT_EQ(copia.Ide.NFref.Items(1).RefNF.nNF, 991);
  ASSERT_EQ(copia.autXML.Count(), 2);
  EXPECT_EQ(copia.autXML.Items(1).CNPJCPF, "11144477735");
  // The copy held one item before Assign. Four here would mean that the old item stayed.
  ASSERT_EQ(copia.Det.Count(), 3);
  EXPECT_EQ(copia.Det.Items(0).Prod.DI.Items(0).adi.Count(), 2);
  EXPECT_EQ(copia.Det.Items(0).Prod.DI.Items(0).adi.Items(1).cFabricante, "FAB2");
  EXPECT_EQ(copia.Det.Items(0).Prod.rastro.Items(0).nLote, "L2024-05");
  ASSERT_EQ(copia.pag.Count(), 2);
  EXPECT_EQ(copia.pag.vTroco, Valor("10.00"));
  EXPECT_EQ(copia.pag.Items(1).tBand, TpcnBandeiraCartao::bcMasterCard);
  EXPECT_EQ(copia.procNFe.XML_prot, "<protNFe/>");
}

// The deep copy is only as good as the comparison that checks it: a difference anywhere in
// the tree, lists inside lists included, must make two documents unequal.
TEST(TNFeAssign, IgualdadeVeDiferencaEmQualquerNivel) {
  // Const, so the changes below can only be applied to copies of it.
  const TNFe base = DocumentoCompleto();
  struct Mudanca {
    const char* onde;
    // A plain function pointer, which accepts only lambdas without captures. Each change gets all
    // it needs from its argument.
    void (*mudar)(TNFe&);
  };
  // Each change must give a value other than the one in the base, such as serie 2 to 3, vTroco
  // 10.00 to 9.99 or pRedAliq 60 to 0. Indexes must exist in the base as well, since a read past
  // the end throws.
  const Mudanca mudancas[] = {
      {"infNFe.Versao", [](TNFe& n) { n.infNFe.Versao = 3.10; }},
      {"EnderEmit.xPais", [](TNFe& n) { n.Emit.EnderEmit.xPais = "BRAZIL"; }},
      {"Retirada.cPais", [](TNFe& n) { n.Retirada.cPais = 1058; }},
      {"NFref[1].RefNF.serie", [](TNFe& n) { n.Ide.NFref.Items(1).RefNF.serie = 3; }},
      {"NFref item more", [](TNFe& n) { n.Ide.NFref.New(); }},
      {"adi[1].nSeqAdi",
       [](TNFe& n) { n.Det.Items(0).Prod.DI.Items(0).adi.Items(1).nSeqAdi = 9; }},
      {"vUnCom", [](TNFe& n) { n.Det.Items(2).Prod.vUnCom = 0.1235; }},
      {"gRed.pRedAliq",
       [](TNFe& n) { n.Det.Items(1).Imposto.IBSCBS.gIBSCBS.gCBS.gRed.pRedAliq = 0; }},
      {"pag.vTroco", [](TNFe& n) { n.pag.vTroco = Valor("9.99"); }},
      {"pag[1].tBand", [](TNFe& n) { n.pag.Items(1).tBand = bcNaoInformado; }},
      {"Vol[0].Lacres[1]", [](TNFe& n) { n.Transp.Vol.Items(0).Lacres.Items(1).nLacre = "X"; }},
      {"Dup[1].dVenc", [](TNFe& n) { n.Cobr.Dup.Items(1).dVenc = TDateTime(); }},
      {"signature.URI", [](TNFe& n) { n.signature.URI.clear(); }},
      {"procNFe.cStat", [](TNFe& n) { n.procNFe.cStat = 100; }},
  };
  for (const auto& m : mudancas) {
    // A new copy per row, made by the copy constructor, so that changes do not add up and each row
    // tests its own field alone.
    TNFe outra = base;
    // Checked before the change: a comparison that always answered "different" would otherwise
    // pass every row.
    EXPECT_TRUE(outra == base) << m.onde;
    m.mudar(outra);
    EXPECT_FALSE(outra == base) << m.onde;
  }
}

TEST(TNFeAssign, AtribuirListaCopiaOsItens) {
  TNFe nfe;
  // Keeps the address of the document's own list, to show below that assignment fills this object
  // and does not swap it for another.
  TNFrefCollection& propria = nfe.Ide.NFref;
  propria.New().refNFe = "ANTIGO";

  TNFrefCollection outra;
  outra.New().refNFe = "A";
  outra.New().RefNFP.CNPJCPF = "52998224725";

  nfe.Ide.NFref = outra;
  EXPECT_EQ(&nfe.Ide.NFref, &propria);  // the owned list stays the same object
  ASSERT_EQ(nfe.Ide.NFref.Count(), 2);  // old items gone, copies in
  EXPECT_NE(&nfe.Ide.NFref.Items(0), &outra.Items(0));
  // Edits and then empties the source. The two reads that follow must still find "A" and the
  // RefNFP number in the document.
  outra.Items(0).refNFe = "MUDOU";
  outra.Clear();  // the given list stays the caller's
  EXPECT_EQ(nfe.Ide.NFref.Items(0).refNFe, "A");
  EXPECT_EQ(nfe.Ide.NFref.Items(1).RefNFP.CNPJCPF, "52998224725");

  // Payments carry the change with them, by Assign and by plain assignment alike.
  TpagCollection pagamentos;
  pagamentos.vTroco = Valor("4.47");
  pagamentos.New().vPag = Valor("50");
  // Two blank payments are put in first, so a replaced list counts 1 where an appended one would
  // count 3.
  nfe.pag.New();
  nfe.pag.New();
  nfe.pag.Assign(pagamentos);
  EXPECT_EQ(nfe.pag.vTroco, Valor("4.47"));
  ASSERT_EQ(nfe.pag.Count(), 1);
  EXPECT_EQ(nfe.pag.Items(0).vPag, Valor("50"));
  TNFe outraNota;
  // Takes the route of operator= and is compared with the result of Assign(), so the two cannot
  // drift apart.
  outraNota.pag = pagamentos;
  EXPECT_TRUE(outraNota.pag == nfe.pag);

  // A group's Assign copies its lists too.
  TDetCollectionItem item;
  // An item can live outside any list. It is filled here and copied into an item owned by the
  // document.
  item.Prod.rastro.New().nLote = "L1";
  nfe.Det.New().Assign(item);
  item.Prod.rastro.Items(0).nLote = "L2";
  EXPECT_EQ(nfe.Det.Items(0).Prod.rastro.Items(0).nLote, "L1");
}

// --- Computed texts ----------------------------------------------------------------------

TEST(TveicProd, CombDescricao) {
  struct Caso {
    const char* tpComb;
    const char* esperado;
  };
  // The text is read as a number and looked up in a table from 1 to 18. "3" and "03" both give 3
  // and so the same line, with the number padded to two digits. Where there is no entry, the
  // original text comes back unchanged, so "3X" is not cut down to 3.
  const Caso casos[] = {
      {"3", "03 - DIESEL"},
      {"03", "03 - DIESEL"},
      {"1", "01 - ALCOOL"},
      {"11", "11 - VIDE/CAMPO/OBSERVACAO"},
      {"16", "16 - ALCOOL/GASOLINA"},
      {"18", "18 - GASOLINA/ELETRICO"},
      {"19", "19"},   // past the table
      {"0", "0"},     // before it
      {"99", "99"},
      {"-3", "-3"},
      {"X", "X"},     // not a number reads as 0
      {"3X", "3X"},
      {"", ""},
  };
  // One object serves all rows, so the answer must follow the current tpComb and keep nothing from
  // the row before.
  TveicProd veic;
  // A vehicle with no fuel set gives an empty text, not "0".
  EXPECT_EQ(veic.CombDescricao(), "");
  for (const auto& c : casos) {
    veic.tpComb = c.tpComb;
    EXPECT_EQ(veic.CombDescricao(), c.esperado) << "tpComb \"" << c.tpComb << "\"";
  }
}

// --- Signature and protocol values ---------------------------------------------------------

TEST(TSignature, ClearEAssign) {
  TSignature s;
  s.URI = "#NFe352405";
  s.DigestValue = "ZGlnZXN0";
  s.SignatureValue = "c2lnbmF0dXJl";
  s.X509Certificate = "Y2VydA==";

  TSignature copia;
  copia.Assign(s);
  // Changed after the copy, so the old digest must still be found in copia.
  s.DigestValue = "b3V0cm8=";
  EXPECT_EQ(copia.URI, "#NFe352405");
  EXPECT_EQ(copia.DigestValue, "ZGlnZXN0");
  EXPECT_EQ(copia.SignatureValue, "c2lnbmF0dXJl");
  EXPECT_EQ(copia.X509Certificate, "Y2VydA==");

  copia.Clear();
  EXPECT_TRUE(copia == TSignature{});
  // The fields are also read one by one, because the equality above only says that Clear() matches
  // a new object, not that a new object is empty.
  EXPECT_TRUE(copia.URI.empty() && copia.DigestValue.empty() && copia.SignatureValue.empty() &&
              copia.X509Certificate.empty());
}

TEST(TProcNFe, AssignCopiaTodosOsValores) {
  // tpAmb and cStat get values other than their starting ones (taHomologacao against taProducao,
  // 100 against 0), so a field skipped by Assign() would show up as a difference.
  TProcNFe p;
  p.PathNFe = "/tmp/nfe.xml";
  p.PathRetConsReciNFe = "/tmp/rec.xml";
  p.PathRetConsSitNFe = "/tmp/sit.xml";
  p.tpAmb = TpcnTipoAmbiente::taHomologacao;
  p.verAplic = "SP_NFE_PL009_V4";
  p.chNFe = "35240512345678000195650010000001231482135799";
  p.dhRecbto = TDateTime::EncodeDateTime(2024, 5, 6, 10, 20, 35);
  p.nProt = "135240000012345";
  p.digVal = "ZGlnVmFs";
  p.cStat = 100;
  p.xMotivo = "Autorizado o uso da NF-e";
  p.Versao = "4.00";
  p.cMsg = 200;
  p.xMsg = "Mensagem";
  p.XML_NFe = "<NFe/>";
  p.XML_prot = "<protNFe/>";

  TProcNFe copia;
  copia.Assign(p);
  EXPECT_TRUE(copia == p);
  // Read directly as well, so these fields are covered even if operator== were to leave one out.
  EXPECT_EQ(copia.XML_NFe, "<NFe/>");
  EXPECT_EQ(copia.XML_prot, "<protNFe/>");
  EXPECT_EQ(copia.cStat, 100);
  EXPECT_EQ(copia.dhRecbto, TDateTime::EncodeDateTime(2024, 5, 6, 10, 20, 35));
  // Changes the source once more; the copy must hold its own text and status.
  p.XML_NFe.clear();
  p.cStat = 0;
  EXPECT_EQ(copia.XML_NFe, "<NFe/>");
  EXPECT_EQ(copia.cStat, 100);
}

}  // namespace
}  // namespace zelt
