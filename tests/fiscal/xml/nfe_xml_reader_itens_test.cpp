// tests/fiscal/xml/nfe_xml_reader_itens_test.cpp
// The NF-e reader's items, totals, transport, payment, closing and tax-reform groups: item
// numbering, the ICMS sub-groups and their CST remapping, the IPI preset, exact decimals
// (ties to even, signs kept), the lists that are emptied or appended, the payment forms of
// each layout, and the reform groups.
#include <gtest/gtest.h>

#include <string>

#include "fiscal/xml/nfe_xml_reader.hpp"
#include "leitor_teste.hpp"
#include "platform/core/currency.hpp"

namespace zelt {
namespace {

using teste::Documento;
using teste::DocumentoComItem;
using teste::Ler;

// Expected amounts are written as text and parsed, not given as double literals, so a check on
// four decimals such as 1.2346 does not start from a binary approximation in the test.
Currency Moeda(const char* t) { return Currency::FromString(t); }

// Returns a reference into nfe and indexes without a count check, so the document must hold at
// least one item and nfe must outlive the reference. Keep the result of Ler in a named variable
// before calling this.
const TDetCollectionItem& Item(const TNFe& nfe) { return nfe.Det[0]; }

// ---------------------------------------------------------------------------------------
// Items and products
// ---------------------------------------------------------------------------------------

TEST(TNFeXmlReaderItens, NumeroDoItemEhAPosicao) {
  // The nItem attributes 5, 7 and 9 differ from the positions 1, 2 and 3, so a reader that copied
  // the attribute instead of counting would fail here. The last det has no prod, which shows that
  // numbering does not depend on that group.
  const TNFe nfe = Ler(Documento(
      "<det nItem=\"5\"><prod><cProd>A</cProd></prod></det><det nItem=\"7\"><prod><cProd>B</cProd></prod>"
      "</det><det nItem=\"9\"><infAdProd>sem prod</infAdProd></det>"));
  // An ASSERT, not an EXPECT, because the lines below index up to Det[2] and must not run on a
  // shorter list.
  ASSERT_EQ(nfe.Det.Count(), 3);
  EXPECT_EQ(nfe.Det[0].Prod.nItem, 1);
  EXPECT_EQ(nfe.Det[1].Prod.nItem, 2);
  EXPECT_EQ(nfe.Det[1].Prod.cProd, "B");
  EXPECT_EQ(nfe.Det[2].Prod.nItem, 3);
  EXPECT_EQ(nfe.Det[2].infAdProd, "sem prod");
  // Comparing with a whole default TProd catches any field that the reader might fill in by
  // mistake, which a check of nItem alone would miss.
  TProd vazio;
  vazio.nItem = 3;
  EXPECT_EQ(nfe.Det[2].Prod, vazio);  // without prod only nItem is set
}

// Decimal-4 fields are read exactly and rounded to four places with ties to even; doubles
// keep what they read; signs and decimal points are kept; "," reads as the separator.
TEST(TNFeXmlReaderItens, NumerosExatos) {
  const TNFe nfe = Ler(DocumentoComItem(
      "<prod><qCom>1.23455</qCom><qTrib>1.23445</qTrib><vUnCom>0.1234567891</vUnCom>"
      "<vUnTrib>2,5</vUnTrib><vProd>1234,56</vProd><vDesc>-1.50</vDesc><vFrete> </vFrete>"
      "<vSeg>0.00005</vSeg><vOutro>0.00015</vOutro></prod>"));
  const TProd& p = Item(nfe).Prod;
  EXPECT_EQ(p.qCom, Moeda("1.2346"));  // 1.2345|5: tie, odd neighbour below -> up
  EXPECT_EQ(p.qTrib, Moeda("1.2344"));  // 1.2344|5: tie, even neighbour kept
  // Ten decimals survive because this field is a double; at four places it would read 0.1235. The
  // exact comparison holds only if the reader arrives at the same double as the compiler does for
  // this literal.
  EXPECT_EQ(p.vUnCom, 0.1234567891);
  EXPECT_EQ(p.vUnTrib, 2.5);
  EXPECT_EQ(p.vProd, Moeda("1234.56"));
  EXPECT_EQ(p.vDesc, Moeda("-1.5"));
  EXPECT_EQ(p.vFrete, Currency());  // blank reads 0
  EXPECT_EQ(p.vSeg, Currency());     // 0.0000|5 -> even 0
  EXPECT_EQ(p.vOutro, Moeda("0.0002"));  // 0.0001|5 -> even 0.0002
}

// Repeated elements become list entries in document order. The checks that index past the first
// entry are preceded by an ASSERT on the count, so a short list stops the test instead of being
// read out of range.
TEST(TNFeXmlReaderItens, ListasDoProduto) {
  const TNFe nfe = Ler(DocumentoComItem(
      "<prod><NVE>AA0001</NVE><NVE>BB0002</NVE>"
      "<gCred><cCredPresumido>SP000001</cCredPresumido><pCredPresumido>1.5</pCredPresumido>"
      "<vCredPresumido>2.25</vCredPresumido></gCred>"
      "<DI><nDI>123</nDI><dDI>2024-04-01</dDI><tpViaTransp>01</tpViaTransp><tpIntermedio>3</tpIntermedio>"
      "<CPF>52998224725</CPF><adi><nAdicao>1</nAdicao><nSeqAdic>2</nSeqAdic><vDescDI>1.10</vDescDI></adi>"
      "<adi><nAdicao>3</nAdicao></adi></DI><DI><nDI>124</nDI><tpViaTransp>1</tpViaTransp></DI>"
      "<detExport><nDraw>D1</nDraw><exportInd><nRE>R1</nRE><qExport>1.5</qExport></exportInd></detExport>"
      "<rastro><nLote>L1</nLote><qLote>2.125</qLote><dFab>2024-01-02</dFab><dVal>2025-01-02</dVal></rastro>"
      "<med><cProdANVISA>123</cProdANVISA><vPMC>9.99</vPMC></med><arma><tpArma>1</tpArma><nSerie>S</nSerie></arma>"
      "</prod>"));
  const TProd& p = Item(nfe).Prod;
  ASSERT_EQ(p.NVE.Count(), 2);
  EXPECT_EQ(p.NVE[1].NVE, "BB0002");
  ASSERT_EQ(p.CredPresumido.Count(), 1);
  EXPECT_EQ(p.CredPresumido[0].pCredPresumido, 1.5);
  EXPECT_EQ(p.CredPresumido[0].vCredPresumido, 2.25);
  ASSERT_EQ(p.DI.Count(), 2);
  EXPECT_EQ(p.DI[0].tpViaTransp, TpcnTipoViaTransp::tvMaritima);  // "01" = "1"
  EXPECT_EQ(p.DI[1].tpViaTransp, TpcnTipoViaTransp::tvMaritima);
  EXPECT_EQ(p.DI[0].tpIntermedio, TpcnTipoIntermedio::tiEncomenda);
  // This DI carries a CPF and no CNPJ; the CPF lands in the field named CNPJ, so code that reads
  // the field must accept either kind of number.
  EXPECT_EQ(p.DI[0].CNPJ, "52998224725");
  EXPECT_EQ(p.DI[0].dDi, TDateTime::EncodeDate(2024, 4, 1));
  // The adi entries belong to their own DI: the first DI owns two and the second, checked below,
  // owns none. A lookup that was not limited to the parent element would mix them.
  ASSERT_EQ(p.DI[0].adi.Count(), 2);
  // The element is nSeqAdic but the model field is nSeqAdi, so the two names cannot be derived
  // from each other.
  EXPECT_EQ(p.DI[0].adi[0].nSeqAdi, 2);
  EXPECT_EQ(p.DI[0].adi[0].vDescDI, Moeda("1.10"));
  EXPECT_EQ(p.DI[1].adi.Count(), 0);
  // nRE and qExport sit inside exportInd in the XML but are fields of the detExport entry itself;
  // the model has that level flattened.
  EXPECT_EQ(p.detExport[0].nRE, "R1");
  EXPECT_EQ(p.detExport[0].qExport, Moeda("1.5"));
  EXPECT_EQ(p.rastro[0].qLote, Moeda("2.125"));
  EXPECT_EQ(p.rastro[0].dVal, TDateTime::EncodeDate(2025, 1, 2));
  EXPECT_EQ(p.med[0].vPMC, Moeda("9.99"));
  EXPECT_EQ(p.arma[0].tpArma, TpcnTipoArma::taUsoRestrito);

  // gCred belongs to 4.00: a 3.10 document's is not read.
  const TNFe v310 = Ler(DocumentoComItem("<prod><gCred><cCredPresumido>X</cCredPresumido></gCred></prod>", "3.10"));
  EXPECT_EQ(Item(v310).Prod.CredPresumido.Count(), 0);
}

// The vehicle and fuel groups hang from the same prod and are single objects, while origComb
// inside the fuel group is a list. Some model names differ from the XML only in case, such as tpOP
// for tpOp and UFcons for UFCons.
TEST(TNFeXmlReaderItens, VeiculoECombustivel) {
  const TNFe nfe = Ler(DocumentoComItem(
      "<prod><veicProd><tpOp>0</tpOp><chassi>9BWZZZ377VT004251</chassi><cilin>1000</cilin><pesoL>1.5</pesoL>"
      "<anoMod>2024</anoMod><condVeic>2</condVeic><tpRest>9</tpRest></veicProd>"
      "<comb><cProdANP>210203001</cProdANP><pGLP>100.0000</pGLP><UFCons>SP</UFCons>"
      "<encerrante><nBico>3</nBico><vEncIni>10.125</vEncIni></encerrante><origComb><indImport>1</indImport>"
      "<cUFOrig>35</cUFOrig><pOrig>40.5</pOrig></origComb><origComb><indImport>0</indImport></origComb>"
      "<ICMSCons><UFCons>RJ</UFCons><vICMSSTCons>1.00</vICMSSTCons></ICMSCons></comb></prod>"));
  const TProd& p = Item(nfe).Prod;
  EXPECT_EQ(p.veicProd.tpOP, TpcnTipoOperacao::toOutros);
  EXPECT_EQ(p.veicProd.Cilin, "1000");
  EXPECT_EQ(p.veicProd.pesoL, "1.5");  // a text field
  EXPECT_EQ(p.veicProd.anoMod, 2024);
  EXPECT_EQ(p.veicProd.condVeic, TpcnCondicaoVeiculo::cvInacabado);
  EXPECT_EQ(p.veicProd.tpRest, 9);
  EXPECT_EQ(p.comb.cProdANP, 210203001);
  EXPECT_EQ(p.comb.pGLP, Moeda("100"));
  EXPECT_EQ(p.comb.UFcons, "SP");
  EXPECT_EQ(p.comb.encerrante.nBico, 3);
  EXPECT_EQ(p.comb.encerrante.vEncIni, Moeda("10.125"));
  // The second origComb holds only indImport, so the count of two also shows that a nearly empty
  // element still gets its own entry.
  ASSERT_EQ(p.comb.origComb.Count(), 2);
  EXPECT_EQ(p.comb.origComb[0].indImport, TindImport::iiImportado);
  EXPECT_EQ(p.comb.origComb[0].pOrig, Moeda("40.5"));
  // UFCons occurs both directly under comb (SP) and inside ICMSCons (RJ). The two different values
  // show that each is read from its own level.
  EXPECT_EQ(p.comb.ICMSCons.UFcons, "RJ");
  EXPECT_EQ(p.comb.CIDE, TCIDE{});  // absent sub-groups untouched
}

// ---------------------------------------------------------------------------------------
// ICMS
// ---------------------------------------------------------------------------------------

TEST(TNFeXmlReaderICMS, SubgrupoECSTRemapeado) {
  // Each case states both codes, because a sub-group that carries one of them must leave the other
  // at its empty value.
  struct Caso {
    const char* icms;
    TpcnCSTIcms cst;
    TpcnCSOSNIcms csosn;
  };
  // The same CST text gives different values by sub-group: 41 is cstRep41 under ICMSST but cst41
  // under ICMS40, and 10 under ICMSPart is cstPart10. In the case with two sub-groups ICMS00 comes
  // last in the document, yet the result is cst90, so the reader's own list order decides and not
  // the document's.
  const Caso casos[] = {
      {"<ICMS00><CST>00</CST></ICMS00>", TpcnCSTIcms::cst00, TpcnCSOSNIcms::csosnVazio},
      {"<ICMSSN102><CSOSN>400</CSOSN></ICMSSN102>", TpcnCSTIcms::cstVazio, TpcnCSOSNIcms::csosn400},
      {"<ICMSPart><CST>10</CST></ICMSPart>", TpcnCSTIcms::cstPart10, TpcnCSOSNIcms::csosnVazio},
      {"<ICMSPart><CST>90</CST></ICMSPart>", TpcnCSTIcms::cstPart90, TpcnCSOSNIcms::csosnVazio},
      {"<ICMSST><CST>41</CST></ICMSST>", TpcnCSTIcms::cstRep41, TpcnCSOSNIcms::csosnVazio},
      {"<ICMSST><CST>60</CST></ICMSST>", TpcnCSTIcms::cstRep60, TpcnCSOSNIcms::csosnVazio},
      {"<ICMS60><CST>60</CST></ICMS60>", TpcnCSTIcms::cst60, TpcnCSOSNIcms::csosnVazio},
      {"<ICMS40><CST>41</CST></ICMS40>", TpcnCSTIcms::cst41, TpcnCSOSNIcms::csosnVazio},
      {"<ICMS40><CST>50</CST></ICMS40>", TpcnCSTIcms::cst50, TpcnCSOSNIcms::csosnVazio},
      // Two sub-groups: each is read in list order, the last one decides.
      {"<ICMS90><CST>90</CST></ICMS90><ICMS00><CST>00</CST></ICMS00>", TpcnCSTIcms::cst90,
       TpcnCSOSNIcms::csosnVazio},
      // A name outside the list leaves the group as it was.
      {"<ICMS99><CST>00</CST><CSOSN>101</CSOSN></ICMS99>", TICMS{}.CST, TICMS{}.CSOSN},
  };
  for (const Caso& c : casos) {
    // All cases fail on the same source lines, so the trace adds the XML fragment that tells which
    // one it was.
    SCOPED_TRACE(c.icms);
    const TNFe nfe = Ler(DocumentoComItem(std::string("<imposto><ICMS>") + c.icms + "</ICMS></imposto>"));
    EXPECT_EQ(Item(nfe).Imposto.ICMS.CST, c.cst);
    EXPECT_EQ(Item(nfe).Imposto.ICMS.CSOSN, c.csosn);
  }
  // The table checks only CST and CSOSN for the unknown name. This compares the whole group with a
  // default TICMS, so no other field may have been touched either.
  const TNFe fora = Ler(DocumentoComItem("<imposto><ICMS><ICMS99><CST>00</CST></ICMS99></ICMS></imposto>"));
  EXPECT_EQ(Item(fora).Imposto.ICMS, TICMS{});
}

// A sub-group sets every field: those it does not carry become empty, 0 or the fallback.
TEST(TNFeXmlReaderICMS, SubgrupoDefineTodosOsCampos) {
  // The expected amounts are the ones in the XML, and they agree with each other: 100.00 plus 35%
  // is 135.00, and 18% of that is 24.30, which less the 18.00 of vICMS leaves 6.30.
  const TNFe nfe = Ler(DocumentoComItem(
      "<imposto><ICMS><ICMS10><orig>2</orig><CST>10</CST><modBC>3</modBC><vBC>100.00</vBC><pICMS>18.0000</pICMS>"
      "<vICMS>18.00</vICMS><modBCST>4</modBCST><pMVAST>35.0000</pMVAST><vBCST>135.00</vBCST>"
      "<pICMSST>18.0000</pICMSST><vICMSST>6.30</vICMSST><vICMSSTDeson>1.00</vICMSSTDeson>"
      "<motDesICMSST>9</motDesICMSST></ICMS10></ICMS></imposto>"));
  // Starting from a default TICMS covers the fields that ICMS10 does not carry: unless assigned
  // below, they must match the default after reading. A new TICMS field whose fallback when read
  // differs from its default needs its own line here.
  TICMS esperado;
  esperado.orig = TpcnOrigemMercadoria::oeEstrangeiraAdquiridaBrasil;
  esperado.CST = TpcnCSTIcms::cst10;
  esperado.modBC = TpcnDeterminacaoBaseIcms::dbiValorOperacao;
  esperado.vBC = Moeda("100");
  esperado.pICMS = Moeda("18");
  esperado.vICMS = Moeda("18");
  esperado.modBCST = TpcnDeterminacaoBaseIcmsST::dbisMargemValorAgregado;
  esperado.pMVAST = Moeda("35");
  esperado.vBCST = Moeda("135");
  esperado.pICMSST = Moeda("18");
  esperado.vICMSST = Moeda("6.3");
  esperado.vICMSSTDeson = Moeda("1");
  esperado.motDesICMSST = TpcnMotivoDesoneracaoICMS::mdiOutros;
  // Assigned by hand so that the check states the value read for a missing element, whatever a
  // default TICMS holds in this field.
  esperado.motDesICMS = mdiNaoInformado;  // absent: the empty code
  EXPECT_EQ(Item(nfe).Imposto.ICMS, esperado);
}

TEST(TNFeXmlReaderICMS, MotivoDaReducaoEDeducaoDaDesoneracao) {
  struct Caso {
    const char* campos;
    TmotRedAdRem mot;
    TIndicadorEx deduz;
  };
  // motRedAdRem counts only when the reduction is not zero: code 9 gives motOutros with pRedAdRem
  // 10.5, but with 0 the field is motTranspColetivo, as it is when both elements are missing. For
  // indDeduzDeson, 1 is yes and 0 is no, while a missing element and an unknown text such as S
  // both give tieNenhum.
  const Caso casos[] = {
      {"<pRedAdRem>0</pRedAdRem><motRedAdRem>9</motRedAdRem>", TmotRedAdRem::motTranspColetivo,
       TIndicadorEx::tieNenhum},
      {"<pRedAdRem>10.5</pRedAdRem><motRedAdRem>9</motRedAdRem><indDeduzDeson>1</indDeduzDeson>",
       TmotRedAdRem::motOutros, TIndicadorEx::tieSim},
      {"<indDeduzDeson>0</indDeduzDeson>", TmotRedAdRem::motTranspColetivo, TIndicadorEx::tieNao},
      {"<indDeduzDeson>S</indDeduzDeson>", TmotRedAdRem::motTranspColetivo, TIndicadorEx::tieNenhum},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.campos);
    const TNFe nfe = Ler(DocumentoComItem(std::string("<imposto><ICMS><ICMS02><CST>02</CST>") + c.campos +
                                          "</ICMS02></ICMS></imposto>"));
    EXPECT_EQ(Item(nfe).Imposto.ICMS.motRedAdRem, c.mot);
    EXPECT_EQ(Item(nfe).Imposto.ICMS.indDeduzDeson, c.deduz);
  }
}

// ---------------------------------------------------------------------------------------
// IPI, II, PIS, COFINS, ISSQN, returned tax, observations
// ---------------------------------------------------------------------------------------

TEST(TNFeXmlReaderImpostos, CSTDoIPIPresetPeloTipoDaNota) {
  struct Caso {
    const char* tpNF;
    const char* ipi;
    TpcnCstIpi cst;
  };
  // With neither IPITrib nor IPINT the CST comes from the note's tpNF: 0 gives ipi53 and 1 gives
  // ipi03. A CST inside a sub-group replaces that preset, as 50 and 52 do in the last two cases.
  // The result for an item therefore depends on ide, so tpNF must be known by the time the item's
  // IPI is settled.
  const Caso casos[] = {
      {"0", "<cEnq>999</cEnq>", TpcnCstIpi::ipi53},
      {"1", "<cEnq>999</cEnq>", TpcnCstIpi::ipi03},
      {"1", "<cEnq>999</cEnq><IPITrib><CST>50</CST><vBC>10</vBC></IPITrib>", TpcnCstIpi::ipi50},
      {"0", "<cEnq>999</cEnq><IPINT><CST>52</CST></IPINT>", TpcnCstIpi::ipi52},
  };
  for (const Caso& c : casos) {
    // The first two cases share this text, since they differ only in tpNF; the expected CST in the
    // failure message tells them apart.
    SCOPED_TRACE(c.ipi);
    // The ide fragment is the third argument, after the version, which is why the version has to
    // be spelled out here.
    const TNFe nfe = Ler(DocumentoComItem(std::string("<imposto><IPI>") + c.ipi + "</IPI></imposto>", "4.00",
                                          std::string("<ide><tpNF>") + c.tpNF + "</tpNF></ide>"));
    EXPECT_EQ(Item(nfe).Imposto.IPI.CST, c.cst);
    EXPECT_EQ(Item(nfe).Imposto.IPI.cEnq, "999");
  }
}

TEST(TNFeXmlReaderImpostos, GruposClassicos) {
  // The model holds one item before the read, marked with the text antes. Reading into it shows
  // both that the new item is added after it and that the old one is kept, as the last check
  // confirms.
  TNFe nfe;
  nfe.Det.New().infAdProd = "antes";
  teste::LerEm(nfe, DocumentoComItem(
      "<imposto><vTotTrib>1.11</vTotTrib><II><vBC>10</vBC><vII>1</vII></II>"
      "<PIS><PISAliq><CST>01</CST><vPIS>1.00</vPIS></PISAliq><PISNT><CST>06</CST></PISNT></PIS><PISST><vBC>5</vBC><pPIS>1.65</pPIS><indSomaPISST>1</indSomaPISST>"
      "</PISST><COFINS><COFINSQtde><CST>03</CST><qBCProd>2.5</qBCProd><vAliqProd>0.1234</vAliqProd>"
      "<vCOFINS>0.31</vCOFINS></COFINSQtde></COFINS><COFINSST><vBC>5</vBC><indSomaCOFINSST>0</indSomaCOFINSST>"
      "</COFINSST><ICMSUFDest><vBCUFDest>100</vBCUFDest><pICMSInter>12.00</pICMSInter></ICMSUFDest>"
      "<ISSQN><vBC>50</vBC><cMunFG>3550308</cMunFG><cListServ>14.01</cListServ><indISS>2</indISS>"
      "<indIncentivo>2</indIncentivo></ISSQN></imposto>"
      "<impostoDevol><pDevol>100.00</pDevol><IPI><vIPIDevol>3.50</vIPIDevol></IPI></impostoDevol>"
      "<obsItem><obsCont><xTexto>sem campo</xTexto></obsCont><obsFisco xCampo=\"F\"><xTexto>t</xTexto></obsFisco>"
      "</obsItem><vItem>12.34</vItem><DFeReferenciado><chaveAcesso>35</chaveAcesso><nItem>2</nItem>"
      "</DFeReferenciado>"));
  ASSERT_EQ(nfe.Det.Count(), 2);  // appended after the item already there
  const TDetCollectionItem& d = nfe.Det[1];
  // The number is the position in the whole list, counting the item that was already there, so the
  // only det of this document becomes 2.
  EXPECT_EQ(d.Prod.nItem, 2);
  const TImposto& i = d.Imposto;
  EXPECT_EQ(i.vTotTrib, Moeda("1.11"));
  EXPECT_EQ(i.II.vBc, Moeda("10"));
  // PISAliq is read first with CST 01 and vPIS 1.00, then PISNT changes the CST to 06 and leaves
  // the amount alone. This differs from the ICMS sub-groups, where each one read resets every
  // field.
  EXPECT_EQ(i.PIS.CST, TpcnCstPis::pis06);  // PISNT sets only the CST
  EXPECT_EQ(i.PIS.vPIS, Moeda("1"));
  EXPECT_EQ(i.PISST.pPis, Moeda("1.65"));
  EXPECT_EQ(i.PISST.indSomaPISST, TIndSomaPISST::ispPISSTCompoe);
  EXPECT_EQ(i.COFINS.CST, TpcnCstCofins::cof03);
  EXPECT_EQ(i.COFINS.qBCProd, Moeda("2.5"));
  EXPECT_EQ(i.COFINS.vAliqProd, Moeda("0.1234"));
  EXPECT_EQ(i.COFINSST.indSomaCOFINSST, TIndSomaCOFINSST::iscCOFINSSTNaoCompoe);
  EXPECT_EQ(i.ICMSUFDest.pICMSInter, Moeda("12"));
  EXPECT_EQ(i.ISSQN.cMunFG, 3550308);
  EXPECT_EQ(i.ISSQN.cListServ, "14.01");
  // The XML has no cSitTrib, and a missing code reads as the empty member rather than as some
  // valid situation.
  EXPECT_EQ(i.ISSQN.cSitTrib, TpcnISSQNcSitTrib::ISSQNcSitTribVazio);
  EXPECT_EQ(i.ISSQN.indISS, TpcnindISS::iiNaoIncidencia);
  EXPECT_EQ(i.ISSQN.indIncentivo, TpcnindIncentivo::iiNao);
  EXPECT_EQ(d.pDevol, Moeda("100"));
  // In the XML this value is in an IPI element under impostoDevol. It goes to the item itself, not
  // to Imposto.IPI.
  EXPECT_EQ(d.vIPIDevol, Moeda("3.5"));
  // obsCont has no xCampo attribute: the name reads as an empty string and the text is still
  // taken, so one missing part does not drop the observation.
  EXPECT_EQ(d.obsCont.xCampo, "");
  EXPECT_EQ(d.obsCont.xTexto, "sem campo");
  EXPECT_EQ(d.obsFisco.xCampo, "F");
  EXPECT_EQ(d.vItem, Moeda("12.34"));
  EXPECT_EQ(d.DFeReferenciado.nItem, 2);
  EXPECT_EQ(nfe.Det[0].infAdProd, "antes");
}

// ---------------------------------------------------------------------------------------
// Totals, transport, payment, closing groups
// ---------------------------------------------------------------------------------------

TEST(TNFeXmlReaderTotais, TotaisPorVersao) {
  // Both versions read this same text, so any difference between the two results comes from the
  // version alone.
  const std::string total =
      "<total><ICMSTot><vProd>10.00</vProd><vNF>10.00</vNF><qBCMono>1.5</qBCMono></ICMSTot><ISSQNtot>"
      "<vServ>5</vServ><vISS>0.25</vISS><dCompet>2024-05-06</dCompet><vISSRet>1</vISSRet><cRegTrib>6</cRegTrib>"
      "</ISSQNtot><retTrib><vRetPIS>0.65</vRetPIS></retTrib></total>";
  // Total is held by value, so the checks do not depend on how long the document returned by Ler
  // lives.
  const TTotal t200 = Ler(Documento(total, "2.00")).Total;
  EXPECT_EQ(t200.ICMSTot.vNF, Moeda("10"));
  // Not every newer field depends on the version: qBCMono is read from a 2.00 document too, while
  // the three ISSQNtot fields below are skipped.
  EXPECT_EQ(t200.ICMSTot.qBCMono, Moeda("1.5"));
  EXPECT_EQ(t200.ISSQNtot.vServ, Moeda("5"));
  EXPECT_EQ(t200.ISSQNtot.vISS, Moeda("0.25"));
  EXPECT_EQ(t200.ISSQNtot.dCompet, TDateTime());  // 3.00+ only
  EXPECT_EQ(t200.ISSQNtot.vISSRet, Currency());
  // Compared with the default of the type, not with a named code, because a skipped field must
  // keep whatever its start value is.
  EXPECT_EQ(t200.ISSQNtot.cRegTrib, TISSQNtot{}.cRegTrib);
  EXPECT_EQ(t200.retTrib.vRetPIS, Moeda("0.65"));
  // The XML has no vNFTot; the field is not filled in from vNF, which is 10.00 here.
  EXPECT_EQ(t200.vNFTot, 0.0);

  const TTotal t400 = Ler(Documento(total, "4.00")).Total;
  EXPECT_EQ(t400.ISSQNtot.dCompet, TDateTime::EncodeDate(2024, 5, 6));
  EXPECT_EQ(t400.ISSQNtot.vISSRet, Moeda("1"));
  EXPECT_EQ(t400.ISSQNtot.cRegTrib, TpcnRegTribISSQN::RTISSMEEPP);
}

// The volume and trailer lists start with one old entry each. The counts after the read, 1 and 2,
// hold only if the old entries were removed first, unlike Det, which is appended to.
TEST(TNFeXmlReaderTotais, TransporteEsvaziaSuasListas) {
  TNFe nfe;
  nfe.Transp.Vol.New().esp = "antigo";
  nfe.Transp.Reboque.New().placa = "antiga";
  teste::LerEm(nfe, Documento(
      "<transp><modFrete>2</modFrete><transporta><CPF>52998224725</CPF><xNome>JOAO</xNome></transporta>"
      "<retTransp><vServ>100</vServ><CFOP>5352</CFOP><cMunFG>3550308</cMunFG></retTransp>"
      "<reboque><placa>AAA1234</placa></reboque><reboque><placa>BBB1234</placa></reboque>"
      "<vol><qVol>2</qVol><pesoL>1.2345</pesoL><lacres><nLacre>L1</nLacre></lacres><lacres><nLacre>L2</nLacre>"
      "</lacres></vol></transp>"));
  const TTransp& t = nfe.Transp;
  EXPECT_EQ(t.modFrete, TpcnModalidadeFrete::mfContaTerceiros);
  // The carrier's CPF goes into the single CNPJCPF field, which serves both kinds of number.
  EXPECT_EQ(t.Transporta.CNPJCPF, "52998224725");
  EXPECT_EQ(t.retTransp.CFOP, "5352");
  ASSERT_EQ(t.Reboque.Count(), 2);
  EXPECT_EQ(t.Reboque[0].placa, "AAA1234");
  ASSERT_EQ(t.Vol.Count(), 1);
  EXPECT_EQ(t.Vol[0].qVol, 2);
  EXPECT_EQ(t.Vol[0].pesoL, Moeda("1.2345"));
  // Seals belong to their volume, so both lacres elements must be found under the one vol entry.
  ASSERT_EQ(t.Vol[0].Lacres.Count(), 2);
  EXPECT_EQ(t.Vol[0].Lacres[1].nLacre, "L2");
  EXPECT_EQ(t.veicTransp, TveicTransp{});

  // No transp: the start values stay.
  EXPECT_EQ(Ler(Documento("")).Transp.modFrete, TpcnModalidadeFrete::mfContaEmitente);
}

TEST(TNFeXmlReaderTotais, PagamentoPorVersao) {
  const std::string cobr =
      "<cobr><fat><nFat>1</nFat><vLiq>20.00</vLiq></fat><dup><nDup>001</nDup><dVenc>2024-06-05</dVenc>"
      "<vDup>10</vDup></dup><dup><nDup>002</nDup></dup></cobr>";
  // In the 4.00 layout one pag holds a detPag for each payment, plus the change in vTroco. Each
  // card leaves out something different, the first tBand and the second tpIntegra, so both
  // fallbacks are tested.
  const std::string pag400 =
      "<pag><detPag><tPag>03</tPag><vPag>10.00</vPag><card><tpIntegra>2</tpIntegra><CNPJ>1</CNPJ></card></detPag>"
      "<detPag><indPag>1</indPag><tPag>99</tPag><xPag>PIX do vizinho</xPag><vPag>5.00</vPag><card><tBand>02"
      "</tBand><cAut>A1</cAut></card></detPag><vTroco>5.00</vTroco></pag>";
  // In the older layout pag itself is repeated and holds the payment fields directly, with no
  // detPag.
  const std::string pag310 = "<pag><tPag>01</tPag><vPag>1</vPag></pag><pag><tPag>04</tPag><vPag>2</vPag></pag>";

  // Each case starts from a model that already holds one payment.
  auto lerSobre = [](const std::string& xml) {
    TNFe nfe;
    // The text antigo marks the payment that was there before the read, so a case can tell a list
    // that was emptied from one that was left alone.
    nfe.pag.New().xPag = "antigo";
    // The lambda's return type is deduced as a plain value, so the caller gets its own TNFe even
    // if LerEm hands back a reference to the local one.
    return teste::LerEm(nfe, xml);
  };
  {
    SCOPED_TRACE("4.00 com pag");
    const TNFe nfe = lerSobre(Documento(cobr + pag400));
    ASSERT_EQ(nfe.Cobr.Dup.Count(), 2);
    EXPECT_EQ(nfe.Cobr.Dup[0].dVenc, TDateTime::EncodeDate(2024, 6, 5));
    EXPECT_EQ(nfe.Cobr.Fat.vLiq, Moeda("20"));
    // Two detPag give exactly two payments, so the old entry is gone; with appending the count
    // would be 3.
    ASSERT_EQ(nfe.pag.Count(), 2);
    // The change belongs to the payment list as a whole, so it is a member of the list object and
    // not of an entry.
    EXPECT_EQ(nfe.pag.vTroco, Moeda("5"));
    EXPECT_EQ(nfe.pag[0].tPag, TpcnFormaPagamento::fpCartaoCredito);
    // A missing indPag must stay distinct from a real choice, so it reads as ipNenhum; the second
    // payment does carry the element and gives ipPrazo.
    EXPECT_EQ(nfe.pag[0].indPag, TpcnIndicadorPagamento::ipNenhum);
    EXPECT_EQ(nfe.pag[0].tpIntegra, TtpIntegra::tiPagNaoIntegrado);
    EXPECT_EQ(nfe.pag[0].tBand, bcNaoInformado);  // card without tBand: no brand
    EXPECT_EQ(CodigoBandeiraCartao(nfe.pag[0].tBand), "");
    EXPECT_EQ(nfe.pag[1].indPag, TpcnIndicadorPagamento::ipPrazo);
    EXPECT_EQ(nfe.pag[1].tPag, TpcnFormaPagamento::fpOutro);
    EXPECT_EQ(nfe.pag[1].xPag, "PIX do vizinho");
    EXPECT_EQ(nfe.pag[1].tBand, TpcnBandeiraCartao::bcMasterCard);
    EXPECT_EQ(nfe.pag[1].tpIntegra, TtpIntegra::tiNaoInformado);
  }
  {
    SCOPED_TRACE("4.00 sem pag");
    EXPECT_EQ(lerSobre(Documento("")).pag.Count(), 0);  // emptied even without pag
  }
  {
    SCOPED_TRACE("3.10");
    // Three pag elements are read: the two plain ones and the 4.00 one. The last still makes an
    // entry, but its amounts are inside detPag, so vPag stays 0. The count is 3 and not 4 because
    // the old payment is removed here too.
    const TNFe nfe = lerSobre(Documento(pag310 + pag400, "3.10"));
    ASSERT_EQ(nfe.pag.Count(), 3);  // each pag of infNFe is a payment; detPag is not read
    EXPECT_EQ(nfe.pag[1].tPag, TpcnFormaPagamento::fpCartaoDebito);
    EXPECT_EQ(nfe.pag[2].vPag, Currency());
  }
  {
    SCOPED_TRACE("2.00");
    const TNFe nfe = lerSobre(Documento(pag310, "2.00"));
    // For 2.00 the payment list is not touched at all: the two pag elements are ignored and the
    // old entry remains, where 4.00 and 3.10 would have emptied the list.
    ASSERT_EQ(nfe.pag.Count(), 1);
    EXPECT_EQ(nfe.pag[0].xPag, "antigo");
  }
}

TEST(TNFeXmlReaderTotais, GruposDeFechamento) {
  std::string obs;
  // Builds twelve entries, C0 to C11, so that a cap at ten or fewer would show in the count and in
  // the name of the last one.
  for (int i = 0; i < 12; ++i) obs += "<obsCont xCampo=\"C" + std::to_string(i) + "\"><xTexto>T</xTexto></obsCont>";
  const TNFe nfe = Ler(Documento(
      "<infIntermed><CNPJ>12345678000195</CNPJ><idCadIntTran>loja</idCadIntTran></infIntermed>"
      "<infAdic><infCpl>cpl</infCpl>" + obs +
      "<obsFisco><xTexto>sem campo</xTexto></obsFisco><procRef><nProc>1</nProc><indProc>9</indProc>"
      "<tpAto>08</tpAto></procRef></infAdic><exporta><UFSaidaPais>SP</UFSaidaPais><xLocExporta>Santos"
      "</xLocExporta><UFEmbarq>RJ</UFEmbarq></exporta><compra><xPed>8812</xPed></compra>"
      "<cana><safra>2024/2025</safra><qTotMes>1.2345678901</qTotMes><forDia dia=\"5\"><qtde>1.2345678901</qtde>"
      "</forDia><forDia dia=\"6\"><qtde>2</qtde></forDia><deduc><xDed>FRETE</xDed><vDed>1.50</vDed></deduc></cana>"
      "<infRespTec><CNPJ>23456789000195</CNPJ><idCSRT>01</idCSRT><hashCSRT>aGFzaA==</hashCSRT></infRespTec>"));
  EXPECT_EQ(nfe.infIntermed.idCadIntTran, "loja");
  ASSERT_EQ(nfe.InfAdic.obsCont.Count(), 12);  // no limit when reading
  EXPECT_EQ(nfe.InfAdic.obsCont[11].xCampo, "C11");
  EXPECT_EQ(nfe.InfAdic.obsFisco[0].xCampo, "");
  EXPECT_EQ(nfe.InfAdic.procRef[0].indProc, TpcnIndicadorProcesso::ipOutros);
  EXPECT_EQ(nfe.InfAdic.procRef[0].tpAto, TtpAto::taTermoAcordo);
  // UFSaidaPais (SP) and UFEmbarq (RJ) are both present with different values, so mixing up the
  // two states would be caught.
  EXPECT_EQ(nfe.exporta.UFembarq, "RJ");
  EXPECT_EQ(nfe.exporta.xLocExporta, "Santos");
  EXPECT_EQ(nfe.compra.xPed, "8812");
  // The same text, 1.2345678901, is given for qTotMes and for the first qtde. The double keeps all
  // its digits, while the decimal-4 field below rounds to 1.2346.
  EXPECT_EQ(nfe.cana.qTotMes, 1.2345678901);  // a double
  ASSERT_EQ(nfe.cana.fordia.Count(), 2);
  EXPECT_EQ(nfe.cana.fordia[0].dia, 5);
  EXPECT_EQ(nfe.cana.fordia[0].qtde, Moeda("1.2346"));  // decimal-4
  EXPECT_EQ(nfe.cana.deduc[0].vDed, Moeda("1.5"));
  // The identifier is stored as a number, so 01 becomes 1 and the leading zero is lost; code that
  // needs two digits has to pad it again.
  EXPECT_EQ(nfe.infRespTec.idCSRT, 1);
  // The hash is kept as the text found in the XML, including the trailing equals signs; it is not
  // decoded on reading.
  EXPECT_EQ(nfe.infRespTec.hashCSRT, "aGFzaA==");
}

// ---------------------------------------------------------------------------------------
// Tax-reform groups
// ---------------------------------------------------------------------------------------

TEST(TNFeXmlReaderReforma, IBSCBSComSeusSubgrupos) {
  const TNFe nfe = Ler(DocumentoComItem(
      "<imposto><IBSCBS><CST>000</CST><cClassTrib>000001</cClassTrib><gIBSCBS><vBC>100.00</vBC>"
      "<gIBSUF><pIBSUF>0.1000</pIBSUF><gDif><pDif>10</pDif><vDif>0.01</vDif></gDif><vIBSUF>0.09</vIBSUF></gIBSUF>"
      "<gIBSMun><pIBSMun>0.0500</pIBSMun><gRed><pRedAliq>50</pRedAliq><pAliqEfet>0.025</pAliqEfet></gRed>"
      "<vIBSMun>0.03</vIBSMun></gIBSMun><vIBS>0.12</vIBS><gCBS><pCBS>0.9000</pCBS><gDevTrib><vDevTrib>0.5"
      "</vDevTrib></gDevTrib><vCBS>0.90</vCBS></gCBS><gTribRegular><CSTReg>200</CSTReg><cClassTribReg>200001"
      "</cClassTribReg><vTribRegCBS>0.4</vTribRegCBS></gTribRegular><gIBSCredPres><cCredPres>01</cCredPres>"
      "<pCredPres>1</pCredPres><vCredPres>1.1</vCredPres></gIBSCredPres><gCBSCredPres><cCredPres>02</cCredPres>"
      "<vCredPresCondSus>2.2</vCredPresCondSus></gCBSCredPres><gTribCompraGov><pAliqCBS>0.5</pAliqCBS>"
      "</gTribCompraGov></gIBSCBS><gIBSCBSMono><gMonoPadrao><qBCMono>10</qBCMono><adRemIBS>0.5</adRemIBS>"
      "</gMonoPadrao><gMonoDif><pDifCBS>3</pDifCBS></gMonoDif><vTotCBSMonoItem>7.5</vTotCBSMonoItem>"
      "</gIBSCBSMono><gTransfCred><vIBS>1</vIBS><vCBS>2</vCBS></gTransfCred><gCredPresIBSZFM>"
      "<tpCredPresIBSZFM>2</tpCredPresIBSZFM><vCredPresIBSZFM>4.4</vCredPresIBSZFM></gCredPresIBSZFM>"
      "</IBSCBS></imposto>"));
  // Several names recur at different depths: vIBS is 0.12 in gIBSCBS and 1 in gTransfCred, and
  // vCBS is 0.90 in gCBS and 2 in gTransfCred. Their values differ, so a lookup that reached into
  // the wrong group would fail one of the checks below.
  const TIBSCBS& g = Item(nfe).Imposto.IBSCBS;
  EXPECT_EQ(g.CST, TCSTIBSCBS::cst000);
  EXPECT_EQ(g.cClassTrib, "000001");
  const TgIBSCBS& b = g.gIBSCBS;
  EXPECT_EQ(b.vBC, 100.0);
  // These rates are doubles, unlike the decimal-4 amounts of the older groups. The text 0.1000 and
  // the literal 0.1 must give the same double, so trailing zeros make no difference.
  EXPECT_EQ(b.gIBSUF.pIBSUF, 0.1);
  EXPECT_EQ(b.gIBSUF.gDif.pDif, 10.0);
  EXPECT_EQ(b.gIBSUF.vIBSUF, 0.09);
  // The state group carries gDif without gRed and the municipal group gRed without gDif. Each
  // missing one must equal its default, so nothing may leak from one group into the other.
  EXPECT_EQ(b.gIBSUF.gRed, TgRed{});
  EXPECT_EQ(b.gIBSMun.gDif, TgDif{});  // absent gDif
  EXPECT_EQ(b.gIBSMun.gRed.pAliqEfet, 0.025);
  EXPECT_EQ(b.vIBS, 0.12);
  EXPECT_EQ(b.gCBS.gDevTrib.vDevTrib, 0.5);
  EXPECT_EQ(b.gCBS.vCBS, 0.9);
  EXPECT_EQ(b.gTribRegular.CSTReg, TCSTIBSCBS::cst200);
  EXPECT_EQ(b.gTribRegular.vTribRegCBS, 0.4);
  EXPECT_EQ(b.gIBSCredPres.cCredPres, TcCredPres::cp01);
  EXPECT_EQ(b.gIBSCredPres.vCredPres, 1.1);
  // The IBS and CBS credits use the same element names, so the codes 01 and 02 show that each was
  // read from its own parent. The CBS one has only the vCredPresCondSus amount, which must not
  // spill into vCredPres.
  EXPECT_EQ(b.gCBSCredPres.cCredPres, TcCredPres::cp02);
  EXPECT_EQ(b.gCBSCredPres.vCredPres, 0.0);
  EXPECT_EQ(b.gCBSCredPres.vCredPresCondSus, 2.2);
  EXPECT_EQ(b.gTribCompraGov.pAliqCBS, 0.5);
  EXPECT_EQ(g.gIBSCBSMono.gMonoPadrao.qBCMono, 10.0);
  EXPECT_EQ(g.gIBSCBSMono.gMonoPadrao.adRemIBS, 0.5);
  EXPECT_EQ(g.gIBSCBSMono.gMonoDif.pDifCBS, 3.0);
  EXPECT_EQ(g.gIBSCBSMono.gMonoReten, TgMonoReten{});
  EXPECT_EQ(g.gIBSCBSMono.vTotCBSMonoItem, 7.5);
  EXPECT_EQ(g.gTransfCred.vCBS, 2.0);
  EXPECT_EQ(g.gCredPresIBSZFM.tpCredPresIBSZFM, TTpCredPresIBSZFM::tcpBensCapital);
  EXPECT_EQ(g.gCredPresIBSZFM.vCredPresIBSZFM, 4.4);
}

TEST(TNFeXmlReaderReforma, SemCSTENaVersao310) {
  // These groups are read from a 3.10 document as well; unlike gCred, they do not depend on the
  // version being 4.00.
  const TNFe nfe = Ler(DocumentoComItem(
      "<imposto><IS><CSTIS>000</CSTIS><cClassTribIS>000001</cClassTribIS><vBCIS>10</vBCIS><pIS>1.5</pIS>"
      "<uTrib>UN</uTrib><qTrib>2.5</qTrib><vIS>0.15</vIS></IS><IBSCBS><cClassTrib>410001</cClassTrib></IBSCBS>"
      "</imposto>",
      "3.10"));
  const TImposto& i = Item(nfe).Imposto;
  EXPECT_EQ(i.ISel.CSTIS, TCSTIS::cstis000);
  EXPECT_EQ(i.ISel.pIS, 1.5);
  EXPECT_EQ(i.ISel.qTrib, 2.5);
  EXPECT_EQ(i.ISel.vIS, 0.15);
  // A missing CST gives cstNenhum, which is distinct from the real code 000, and it does not stop
  // cClassTrib from being read.
  EXPECT_EQ(i.IBSCBS.CST, TCSTIBSCBS::cstNenhum);
  EXPECT_EQ(i.IBSCBS.cClassTrib, "410001");
}

TEST(TNFeXmlReaderReforma, TotaisDaReforma) {
  const TNFe nfe = Ler(Documento(
      "<total><ISTot><vIS>0.15</vIS></ISTot><IBSCBSTot><vBCIBSCBS>100</vBCIBSCBS><gIBS><gIBSUF><vDif>0.01</vDif>"
      "<vIBSUF>0.09</vIBSUF></gIBSUF><vIBS>0.09</vIBS><vCredPres>1.1</vCredPres></gIBS><gCBS><vCBS>0.9</vCBS>"
      "</gCBS><gMono><vCBSMonoRet>3</vCBSMonoRet></gMono></IBSCBSTot><vNFTot>100.24</vNFTot></total>"));
  const TTotal& t = nfe.Total;
  EXPECT_EQ(t.ISTot.vIS, 0.15);
  EXPECT_EQ(t.IBSCBSTot.vBCIBSCBS, 100.0);
  // The totals have their own types and names: the XML element gIBSUF becomes gIBSUFTot here,
  // apart from the item's gIBSUF group.
  EXPECT_EQ(t.IBSCBSTot.gIBS.gIBSUFTot.vDif, 0.01);
  EXPECT_EQ(t.IBSCBSTot.gIBS.gIBSUFTot.vIBSUF, 0.09);
  EXPECT_EQ(t.IBSCBSTot.gIBS.gIBSMunTot, TgIBSMunTot{});  // no gIBSMun
  EXPECT_EQ(t.IBSCBSTot.gIBS.vCredPres, 1.1);
  EXPECT_EQ(t.IBSCBSTot.gCBS.vCBS, 0.9);
  EXPECT_EQ(t.IBSCBSTot.gMono.vCBSMonoRet, 3.0);
  // vNFTot stands directly under total, beside ISTot and IBSCBSTot, so it is read although this
  // document has no ICMSTot.
  EXPECT_EQ(t.vNFTot, 100.24);
}

}  // namespace
}  // namespace zelt
