// tests/fiscal/model/documentos_test.cpp
// The shared fixture documents hold together: the later suites trust their numbers, so every
// total agrees with its items, every tax with its base and rate, and every document number
// with its check digits.
#include "fixtures/documentos.hpp"

#include <gtest/gtest.h>

#include <string>

#include "fiscal/model/zelt_validador.hpp"

namespace zelt {
namespace {

using fixtures::NFCeExemplo;
using fixtures::NFeExemplo;
using fixtures::Valor;

// Base x rate %, to cents, halves away from zero: the way the fixtures were computed.
Currency Aplicar(Currency base, Currency aliquota) {
  // The product is divided before the single rounding, so no cents are lost on the way: 10.25 at
  // 18% is 1.845, which gives 1.85.
  return (base * aliquota / Valor("100")).RoundTo(2);
}

// Checks each item on its own while adding it up, then holds the sums against the document's
// totals, and last the payments and instalments against vNF.
void ConferirTotais(const TNFe& nfe) {
  Currency vBC, vICMS, vBCST, vST, vProd, vDesc, vFrete, vSeg, vOutro, vIPI, vPIS, vCOFINS,
      vTotTrib;
  for (const TDetCollectionItem& det : nfe.Det) {
    const TProd& p = det.Prod;
    SCOPED_TRACE("item " + std::to_string(p.nItem));
    // Quantity and unit price are multiplied as doubles, and just the result is rounded to cents.
    EXPECT_EQ(Currency::FromDouble(p.qCom.ToDouble() * p.vUnCom).RoundTo(2), p.vProd);
    // The taxable unit may differ from the commercial one, but both must lead to the same product
    // value.
    EXPECT_EQ(Currency::FromDouble(p.qTrib.ToDouble() * p.vUnTrib).RoundTo(2), p.vProd);
    const TImposto& imp = det.Imposto;
    // An item without one of these taxes passes as well, since zero base or rate gives zero tax.
    EXPECT_EQ(Aplicar(imp.ICMS.vBC, imp.ICMS.pICMS), imp.ICMS.vICMS);
    EXPECT_EQ(Aplicar(imp.IPI.vBC, imp.IPI.pIPI), imp.IPI.vIPI);
    EXPECT_EQ(Aplicar(imp.PIS.vBC, imp.PIS.pPIS), imp.PIS.vPIS);
    EXPECT_EQ(Aplicar(imp.COFINS.vBC, imp.COFINS.pCOFINS), imp.COFINS.vCOFINS);
    // Without this test an item with no ST would fail, because its product value would be compared
    // with a zero vBCST.
    if (!imp.ICMS.vBCST.IsZero()) {
      // ST: base = (product + IPI) plus the MVA; tax = base x rate minus the own ICMS.
      const Currency base = p.vProd + imp.IPI.vIPI;
      EXPECT_EQ((base + Aplicar(base, imp.ICMS.pMVAST)), imp.ICMS.vBCST);
      // For a product of 100.00 with 10.00 of IPI and an MVA of 40%, the ST base is 154.00. At 18%
      // that is 27.72, and less an own ICMS of 18.00 the ST is 9.72.
      EXPECT_EQ(Aplicar(imp.ICMS.vBCST, imp.ICMS.pICMSST) - imp.ICMS.vICMS, imp.ICMS.vICMSST);
    }
    vBC += imp.ICMS.vBC;
    vICMS += imp.ICMS.vICMS;
    vBCST += imp.ICMS.vBCST;
    vST += imp.ICMS.vICMSST;
    vProd += p.vProd;
    vDesc += p.vDesc;
    vFrete += p.vFrete;
    vSeg += p.vSeg;
    vOutro += p.vOutro;
    vIPI += imp.IPI.vIPI;
    vPIS += imp.PIS.vPIS;
    vCOFINS += imp.COFINS.vCOFINS;
    vTotTrib += imp.vTotTrib;
  }
  const TICMSTot& t = nfe.Total.ICMSTot;
  EXPECT_EQ(t.vBC, vBC);
  EXPECT_EQ(t.vICMS, vICMS);
  EXPECT_EQ(t.vBCST, vBCST);
  EXPECT_EQ(t.vST, vST);
  EXPECT_EQ(t.vProd, vProd);
  EXPECT_EQ(t.vDesc, vDesc);
  EXPECT_EQ(t.vFrete, vFrete);
  EXPECT_EQ(t.vSeg, vSeg);
  EXPECT_EQ(t.vOutro, vOutro);
  EXPECT_EQ(t.vIPI, vIPI);
  EXPECT_EQ(t.vPIS, vPIS);
  EXPECT_EQ(t.vCOFINS, vCOFINS);
  EXPECT_EQ(t.vTotTrib, vTotTrib);
  // ICMS, PIS and COFINS are left out because the product price already contains them. vFCPST, vII
  // and vIPIDevol are taken from the totals as they stand, with no sum over the items behind them.
  EXPECT_EQ(t.vNF, t.vProd - t.vDesc + t.vST + t.vFCPST + t.vFrete + t.vSeg + t.vOutro + t.vII +
                       t.vIPI + t.vIPIDevol);

  // What was paid covers the document exactly once the change is given back.
  Currency pago;
  for (const TpagCollectionItem& pag : nfe.pag) pago += pag.vPag;
  // An ASSERT leaves just this function, so the calling test still goes on to ConferirNumeros.
  ASSERT_GT(nfe.pag.Count(), 0);
  EXPECT_GE(nfe.pag.vTroco, Currency());
  // For example, 50.00 paid with 7.50 of change must belong to a document of 42.50.
  EXPECT_EQ(pago - nfe.pag.vTroco, t.vNF);

  // A document without instalments skips the invoice checks altogether.
  if (nfe.Cobr.Dup.Count() > 0) {
    Currency duplicatas;
    for (const TDupCollectionItem& dup : nfe.Cobr.Dup) duplicatas += dup.vDup;
    EXPECT_EQ(duplicatas, nfe.Cobr.Fat.vLiq);
    EXPECT_EQ(nfe.Cobr.Fat.vOrig - nfe.Cobr.Fat.vDesc, nfe.Cobr.Fat.vLiq);
    EXPECT_EQ(nfe.Cobr.Fat.vLiq, t.vNF);
  }
}

// The checking functions return an empty text for a valid number and the message otherwise, so a
// failure prints its reason.
void ConferirNumeros(const TNFe& nfe) {
  EXPECT_EQ(ConferirCNPJouCPF(nfe.Emit.CNPJCPF), "");
  EXPECT_EQ(ConferirInscricaoEstadual(nfe.Emit.IE, nfe.Emit.EnderEmit.UF), "");
  // The recipient may be unidentified, so its numbers are checked just when filled. The issuer has
  // no such way out.
  if (!nfe.Dest.CNPJCPF.empty()) {
    EXPECT_EQ(ConferirCNPJouCPF(nfe.Dest.CNPJCPF), "");
  }
  if (!nfe.Dest.IE.empty()) {
    EXPECT_EQ(ConferirInscricaoEstadual(nfe.Dest.IE, nfe.Dest.EnderDest.UF), "");
  }
  // A carrier with a CNPJ or CPF must also have a valid state registration, because the IE is not
  // tested for being empty.
  if (!nfe.Transp.Transporta.CNPJCPF.empty()) {
    EXPECT_EQ(ConferirCNPJouCPF(nfe.Transp.Transporta.CNPJCPF), "");
    EXPECT_EQ(ConferirInscricaoEstadual(nfe.Transp.Transporta.IE, nfe.Transp.Transporta.UF), "");
  }
  for (const TautXMLCollectionItem& aut : nfe.autXML) EXPECT_EQ(ConferirCNPJouCPF(aut.CNPJCPF), "");
  EXPECT_EQ(ConferirCNPJ(nfe.infRespTec.CNPJ), "");
  for (const TDetCollectionItem& det : nfe.Det) {
    // "SEM GTIN" is the literal text for a product without a barcode, and it has no check digit to
    // verify.
    if (det.Prod.cEAN != "SEM GTIN") {
      EXPECT_EQ(ConferirGTIN(det.Prod.cEAN), "") << det.Prod.cEAN;
    }
    if (det.Prod.cEANTrib != "SEM GTIN") {
      EXPECT_EQ(ConferirGTIN(det.Prod.cEANTrib), "") << det.Prod.cEANTrib;
    }
  }
}

TEST(DocumentosDeExemplo, NFCeSimplesNacionalEmDinheiro) {
  const TNFe nfe = NFCeExemplo();
  // Model 65 is the consumer document (NFC-e) and 55, in the next test, the NF-e.
  EXPECT_EQ(nfe.Ide.modelo, 65);
  EXPECT_EQ(nfe.infNFe.Versao, 4.00);
  EXPECT_EQ(nfe.Ide.tpAmb, TpcnTipoAmbiente::taHomologacao);
  EXPECT_EQ(nfe.Emit.CRT, TpcnCRT::crtSimplesNacional);
  EXPECT_FALSE(nfe.Ide.dEmi.IsUnset());
  // The count comes first as an ASSERT, since the loop below would pass without checking a thing
  // on an empty list.
  ASSERT_EQ(nfe.Det.Count(), 2);
  for (const TDetCollectionItem& det : nfe.Det) {
    EXPECT_EQ(det.Imposto.ICMS.CSOSN, TpcnCSOSNIcms::csosn102);
    EXPECT_EQ(det.Prod.CFOP, "5102");
    EXPECT_EQ(det.Prod.cEAN, "SEM GTIN");
    EXPECT_EQ(det.Prod.NCM.size(), 8u);
  }
  ASSERT_EQ(nfe.pag.Count(), 1);
  EXPECT_EQ(nfe.pag.Items(0).tPag, TpcnFormaPagamento::fpDinheiro);
  // Change above zero makes the payment check in ConferirTotais really subtract something.
  EXPECT_GT(nfe.pag.vTroco, Currency());
  ConferirTotais(nfe);
  ConferirNumeros(nfe);
}

TEST(DocumentosDeExemplo, NFeEntreEmpresas) {
  const TNFe nfe = NFeExemplo();
  EXPECT_EQ(nfe.Ide.modelo, 55);
  EXPECT_EQ(nfe.Emit.CRT, TpcnCRT::crtRegimeNormal);
  EXPECT_FALSE(nfe.Dest.IE.empty());
  // Stops here if the count is off, because items 0 and 1 are read by index below.
  ASSERT_EQ(nfe.Det.Count(), 3);
  EXPECT_EQ(nfe.Det.Items(0).Imposto.ICMS.CST, TpcnCSTIcms::cst00);
  // CST 10 is ICMS with tax substitution, the case that the ST block of ConferirTotais is about.
  EXPECT_EQ(nfe.Det.Items(1).Imposto.ICMS.CST, TpcnCSTIcms::cst10);
  EXPECT_EQ(nfe.Transp.Vol.Count(), 2);
  // With two instalments the invoice block of ConferirTotais runs for this document.
  EXPECT_EQ(nfe.Cobr.Dup.Count(), 2);
  ConferirTotais(nfe);
  ConferirNumeros(nfe);
}

// Each call builds a new document: a test that changes its copy cannot disturb another.
TEST(DocumentosDeExemplo, CadaChamadaDevolveDocumentoNovo) {
  // Changes one field and empties one list, so both plain values and collections are shown to be
  // separate from the next call's.
  TNFe a = NFCeExemplo();
  a.Det.Items(0).Prod.xProd = "MUDADO";
  a.pag.Clear();
  const TNFe b = NFCeExemplo();
  EXPECT_EQ(b.Det.Items(0).Prod.xProd, "CAFE TORRADO E MOIDO 500G");
  EXPECT_EQ(b.pag.Count(), 1);
  EXPECT_TRUE(NFeExemplo() == NFeExemplo());
}

}  // namespace
}  // namespace zelt
