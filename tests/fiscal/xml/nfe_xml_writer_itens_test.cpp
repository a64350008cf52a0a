// tests/fiscal/xml/nfe_xml_writer_itens_test.cpp
// The items: det and its order, prod field by field and by layout version, the "SEM GTIN" rule
// written back into the model, the homologation description of NFC-e, the import (DI, adi),
// export (detExport) and batch (rastro) groups with their checks, and the occurrence limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "escritor_itens_teste.hpp"
#include "fixtures/documentos.hpp"
#include "nfe_xml_writer_teste.hpp"

namespace zelt {
namespace {

using namespace escritor_teste;

// Middle part of the occurrence-limit alerts. The tests put the group's own code and tag in front
// and the limit behind, so the alert for 991 items ends in "Máximo 990".
constexpr const char* kLimite = "Número de ocorrências maior que o máximo permitido - Máximo ";

// A product that raises no alert of its own.
void ProdutoValido(TProd& p) {
  // The barcodes are left out here because they have a rule of their own; tests that care about
  // them set cEAN and cEANTrib after this call.
  p.cProd = "1001";
  p.xProd = "CAFE";
  p.NCM = "09012100";
  p.CFOP = "5102";
  p.uCom = "UN";
  p.uTrib = "UN";
}

// Gives the element with its tags, or an empty string when prod is null or has no such child. A
// missing element therefore shows up as a failed comparison and not as a null dereference.
std::string Campo(const TZeltXmlNodePtr& prod, const char* tag) {
  TZeltXmlNode e = prod ? prod->Find(tag) : TZeltXmlNode();
  return e ? e.OuterXml() : std::string();
}

// ---- the barcode rule ----------------------------------------------------------------------

struct CasoGTIN {
  const char* nome;
  double versao;
  TDateTime dEmi;
  // Goes into both cEAN and cEANTrib, so each row exercises the two fields at once.
  const char* codigo;
  const char* depois;  // cEAN and cEANTrib in the model and in the XML afterwards
  // Rows that leave this out expect no alert at all, since the test compares the whole alert text.
  const char* alertas = "";
};

// The first two rows pin the start of the rule to the minute: an emission at 2018-12-01 23:59
// keeps the empty code, one at 2018-12-02 00:00 gets "SEM GTIN". The last two differ only in the
// check digit. For 789100010010 the sum with weights 1 and 3 is 7+24+9+3+3+1 = 47, so the digit
// that completes 50 is 3, and the code ending in 4 is reported once per field.
const CasoGTIN kGTIN[] = {
    {"4.00 emitida em 2018-12-02: SEM GTIN", 4.00, TDateTime::EncodeDateTime(2018, 12, 2, 0, 0, 0), "",
     "SEM GTIN"},
    {"4.00 emitida em 2018-12-01 a noite: vazio", 4.00, TDateTime::EncodeDateTime(2018, 12, 1, 23, 59, 0), "", ""},
    {"codigo em branco conta como vazio", 4.00, TDateTime::EncodeDate(2024, 5, 6), "   ", "SEM GTIN"},
    {"3.10 nao aplica a regra", 3.10, TDateTime::EncodeDate(2024, 5, 6), "", ""},
    {"3.10 em branco nao passa pela conferencia", 3.10, TDateTime::EncodeDate(2024, 5, 6), "  ", ""},
    {"SEM GTIN nao passa pela conferencia", 4.00, TDateTime::EncodeDate(2024, 5, 6), "SEM GTIN", "SEM GTIN"},
    {"GTIN valido", 4.00, TDateTime::EncodeDate(2024, 5, 6), "7891000100103", "7891000100103"},
    {"GTIN com digito errado", 4.00, TDateTime::EncodeDate(2024, 5, 6), "7891000100104", "7891000100104",
     "I03|cEAN|Código de Barra do Item|Código GTIN inválido.\n"
     "I12|cEANTrib|Código de Barra do Item Tributação|Código GTIN inválido."},
};

TEST(GerarProd, RegraDoGTIN) {
  for (const CasoGTIN& c : kGTIN) {
    SCOPED_TRACE(c.nome);
    TNFe nfe = NotaDeUmItem(c.versao);
    nfe.Ide.dEmi = c.dEmi;
    // A reference into the document, not a copy: the expectations below read through it what
    // GerarProd has written back.
    TProd& p = nfe.Det[0].Prod;
    ProdutoValido(p);
    // Must come after ProdutoValido and before GerarProd, because the rule looks at the codes and
    // at dEmi while the product is generated.
    p.cEAN = c.codigo;
    p.cEANTrib = c.codigo;
    EscritorDeItens w(nfe);
    w.PrepararRodada();
    auto prod = w.GerarProd(0);
    // The element reads what the model holds afterwards (blank text is trimmed by the rule).
    EXPECT_EQ(Campo(prod, "cEAN"), "<cEAN>" + Trim(p.cEAN) + "</cEAN>");
    EXPECT_EQ(Campo(prod, "cEANTrib"), "<cEANTrib>" + Trim(p.cEANTrib) + "</cEANTrib>");
    // Trimmed on this side as well, so the 3.10 row with two blanks matches its empty expectation.
    // The test does not settle whether the model still holds those blanks.
    EXPECT_EQ(Trim(p.cEAN), c.depois);
    EXPECT_EQ(Trim(p.cEANTrib), c.depois);
    EXPECT_EQ(Alertas(w), c.alertas);
  }
}

// ---- prod as a whole ---------------------------------------------------------------------------

void ProdutoCompleto(TProd& p) {
  // Starts from the valid product and then overwrites part of it, so this call has to stay first.
  // CEST, CFOP and nItemPed carry punctuation on purpose: they must come out as 2803800, 5102 and
  // 0012.
  ProdutoValido(p);
  p.cEAN = "7891000100103";
  p.cEANTrib = "7891000100103";
  p.CEST = "28.038.00";
  p.indEscala = TpcnIndEscala::ieRelevante;
  p.CNPJFab = "12345678000195";
  p.cBenef = "SP123456";
  p.CFOP = "5.102";
  p.qCom = V("2");
  // Unit prices are plain doubles, while quantities and totals are built from text with V.
  p.vUnCom = 18.45;
  p.vProd = V("36.90");
  p.qTrib = V("2");
  p.vUnTrib = 18.45;
  p.vDesc = V("1.5");
  p.indBemMovelUsado = TIndicadorEx::tieSim;
  p.xPed = "PED-1";
  p.nItemPed = "00-12";
  p.nFCI = "B01F70AF-10BF-4B1F-848C-65FF57F616FE";
}

// One comparison of the full text fixes order, number of decimals and cleaning together: a
// quantity of 2 becomes 2.0000, a price of 18.45 gets ten decimals and a discount of 1.5 becomes
// 1.50. A new field in prod has to be placed in this string too. indTot appears as 1 although
// ProdutoCompleto does not set it.
TEST(GerarProd, CamposNaOrdemDoLeiaute) {
  TNFe nfe = NotaDeUmItem(4.00);
  ProdutoCompleto(nfe.Det[0].Prod);
  EscritorDeItens w(nfe);
  w.PrepararRodada();
  EXPECT_EQ(Xml(w.GerarProd(0)),
            "<prod><cProd>1001</cProd><cEAN>7891000100103</cEAN><xProd>CAFE</xProd><NCM>09012100</NCM>"
            "<CEST>2803800</CEST><indEscala>S</indEscala><CNPJFab>12345678000195</CNPJFab>"
            "<cBenef>SP123456</cBenef><CFOP>5102</CFOP><uCom>UN</uCom><qCom>2.0000</qCom>"
            "<vUnCom>18.4500000000</vUnCom><vProd>36.90</vProd><cEANTrib>7891000100103</cEANTrib>"
            "<uTrib>UN</uTrib><qTrib>2.0000</qTrib><vUnTrib>18.4500000000</vUnTrib><vDesc>1.50</vDesc>"
            "<indTot>1</indTot><indBemMovelUsado>1</indBemMovelUsado><xPed>PED-1</xPed>"
            "<nItemPed>0012</nItemPed><nFCI>B01F70AF-10BF-4B1F-848C-65FF57F616FE</nFCI></prod>");
  // The punctuated CEST, CFOP and nItemPed must be cleaned without raising an alert.
  EXPECT_EQ(Alertas(w), "");
}

// One row per layout variant: campos lists the children of prod in their written order, separated
// by commas, and vUnCom is the whole element, so its decimals are compared as well.
struct CasoVersao {
  const char* nome;
  double versao;
  const char* CEST;
  const char* campos;
  const char* vUnCom;
};

// The rows show what depends on what. At 4.00 a blank CEST takes indEscala and CNPJFab away with
// it but leaves cBenef. At 3.10 CEST is written alone, and cBenef, indBemMovelUsado and rastro
// disappear even though the model holds them. At 1.10 indTot goes too, and the price drops from
// ten decimals to four.
const CasoVersao kVersoes[] = {
    {"4.00", 4.00, "2803800",
     "cProd,cEAN,xProd,NCM,CEST,indEscala,CNPJFab,cBenef,CFOP,uCom,qCom,vUnCom,vProd,cEANTrib,uTrib,qTrib,"
     "vUnTrib,vDesc,indTot,indBemMovelUsado,xPed,nItemPed,nFCI,rastro",
     "<vUnCom>1.5000000000</vUnCom>"},
    {"4.00 sem CEST: cBenef fica", 4.00, " ",
     "cProd,cEAN,xProd,NCM,cBenef,CFOP,uCom,qCom,vUnCom,vProd,cEANTrib,uTrib,qTrib,vUnTrib,vDesc,indTot,"
     "indBemMovelUsado,xPed,nItemPed,nFCI,rastro",
     "<vUnCom>1.5000000000</vUnCom>"},
    {"3.10: CEST opcional, sem cBenef nem rastro", 3.10, "2803800",
     "cProd,cEAN,xProd,NCM,CEST,CFOP,uCom,qCom,vUnCom,vProd,cEANTrib,uTrib,qTrib,vUnTrib,vDesc,indTot,xPed,"
     "nItemPed,nFCI",
     "<vUnCom>1.5000000000</vUnCom>"},
    {"1.10: sem indTot, preco com quatro casas", 1.10, "",
     "cProd,cEAN,xProd,NCM,CFOP,uCom,qCom,vUnCom,vProd,cEANTrib,uTrib,qTrib,vUnTrib,vDesc,xPed,nItemPed,nFCI",
     "<vUnCom>1.5000</vUnCom>"},
};

TEST(GerarProd, CamposPorVersao) {
  for (const CasoVersao& c : kVersoes) {
    SCOPED_TRACE(c.nome);
    TNFe nfe = NotaDeUmItem(c.versao);
    TProd& p = nfe.Det[0].Prod;
    ProdutoCompleto(p);
    // Replaces the CEST that ProdutoCompleto has just set, so the two steps cannot be swapped.
    p.CEST = c.CEST;
    p.vUnCom = 1.5;
    // Added for every version, so a missing rastro at 3.10 and 1.10 comes from the layout and not
    // from a lack of data.
    TRastroCollectionItem& r = p.rastro.New();
    r.nLote = "L1";
    r.qLote = V("1.5");
    r.dFab = TDateTime::EncodeDate(2024, 1, 2);
    r.dVal = TDateTime::EncodeDate(2025, 1, 2);
    EscritorDeItens w(nfe);
    w.PrepararRodada();
    auto prod = w.GerarProd(0);
    EXPECT_EQ(NomesDosFilhos(prod), c.campos);
    EXPECT_EQ(Campo(prod, "vUnCom"), c.vUnCom);
    // Older versions need no check here: the list of names compared above already shows that they
    // have no rastro.
    if (c.versao >= 4.00) {
      EXPECT_EQ(Campo(prod, "rastro"),
                "<rastro><nLote>L1</nLote><qLote>1.500</qLote><dFab>2024-01-02</dFab><dVal>2025-01-02</dVal></rastro>");
    }
  }
}

// The fixed text needs three conditions together: model 65, homologation and item number 1. The
// first row meets them all, and each other row breaks exactly one, so a failure points to the
// condition concerned.
TEST(GerarProd, DescricaoDeHomologacaoSoNoPrimeiroItemDaNFCe) {
  struct Caso {
    int modelo;
    TpcnTipoAmbiente tpAmb;
    int nItem;
    const char* xProd;
  };
  const char* fixo = "NOTA FISCAL EMITIDA EM AMBIENTE DE HOMOLOGACAO - SEM VALOR FISCAL";
  const Caso casos[] = {
      {65, TpcnTipoAmbiente::taHomologacao, 1, fixo},
      {65, TpcnTipoAmbiente::taHomologacao, 2, "CAFE"},
      {65, TpcnTipoAmbiente::taProducao, 1, "CAFE"},
      {55, TpcnTipoAmbiente::taHomologacao, 1, "CAFE"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(std::to_string(c.modelo) + " item " + std::to_string(c.nItem));
    TNFe nfe = NotaDeUmItem(4.00, c.modelo);
    nfe.Ide.tpAmb = c.tpAmb;
    ProdutoValido(nfe.Det[0].Prod);
    // The item stays at index 0 in every row and only its number changes, which shows that the
    // rule follows nItem and not the position in the list.
    nfe.Det[0].Prod.nItem = c.nItem;
    EscritorDeItens w(nfe);
    w.PrepararRodada();
    EXPECT_EQ(Campo(w.GerarProd(0), "xProd"), std::string("<xProd>") + c.xProd + "</xProd>");
    EXPECT_EQ(nfe.Det[0].Prod.xProd, "CAFE");  // the model keeps its description
  }
}

// A failed check adds an alert but does not hold the value back: the twenty digits are still
// written as they stand.
TEST(GerarProd, NRECOPIConferido) {
  TNFe nfe = NotaDeUmItem(4.00);
  ProdutoValido(nfe.Det[0].Prod);
  nfe.Det[0].Prod.nRECOPI = "12345678901234567890";
  EscritorDeItens w(nfe);
  w.PrepararRodada();
  EXPECT_EQ(Campo(w.GerarProd(0), "nRECOPI"), "<nRECOPI>12345678901234567890</nRECOPI>");
  EXPECT_EQ(Alertas(w), "L109|nRECOPI|Número do RECOPI|Conteúdo inválido");
}

// ---- det ------------------------------------------------------------------------------------

TEST(GerarDet, OrdemDosFilhosEAtributo) {
  TNFe nfe = NotaDeUmItem(4.00);
  TDetCollectionItem& det = nfe.Det[0];
  ProdutoValido(det.Prod);
  // A number that differs from the position, so the attribute can only have come from the model.
  det.Prod.nItem = 7;
  // Two blanks between the words: the written text must have just one.
  det.infAdProd = "LOTE  A";
  det.vItem = V("10");
  EscritorDeItens w(nfe);
  w.PrepararRodada();
  auto dets = w.GerarDet();
  // Stops the test here if the list is empty, since the lines below index its first element.
  ASSERT_EQ(dets.size(), 1u);
  EXPECT_EQ(dets[0]->AttributeValue("nItem"), "7");
  EXPECT_EQ(NomesDosFilhos(dets[0]), "prod,imposto,infAdProd,vItem");  // no impostoDevol at pDevol 0
  // Cuts from infAdProd to the end of the text, so the closing det tag also proves that nothing
  // follows vItem. If infAdProd were missing, find would give npos and substr would throw, which
  // fails the test as well.
  EXPECT_EQ(Xml(dets[0]).substr(Xml(dets[0]).find("<infAdProd>")),
            "<infAdProd>LOTE A</infAdProd><vItem>10.00</vItem></det>");
}

// Checks both sides of the limit: 990 items give no alert, 991 give one. In both cases every item
// is returned, so the limit warns and does not cut the list.
TEST(GerarDet, LimiteDe990Itens) {
  for (int n : {990, 991}) {
    SCOPED_TRACE(n);
    TNFe nfe = NotaDeUmItem(4.00);
    // Removes the item that NotaDeUmItem brings, otherwise the document would hold n + 1 items.
    nfe.Det.Clear();
    for (int i = 1; i <= n; ++i) {
      TDetCollectionItem& det = nfe.Det.New();
      ProdutoValido(det.Prod);
      det.Prod.nItem = i;
      det.Imposto.ICMS.CSOSN = TpcnCSOSNIcms::csosn102;
    }
    EscritorDeItens w(nfe);
    w.PrepararRodada();
    EXPECT_EQ(w.GerarDet().size(), static_cast<std::size_t>(n));
    const std::string alerta = std::string("H02|nItem|Numero do item|") + kLimite + "990";
    // Counts this one alert instead of comparing the whole list, so other alerts about these
    // sparsely filled items do not disturb the test.
    EXPECT_EQ(std::count(w.ListaDeAlertas.begin(), w.ListaDeAlertas.end(), alerta), n > 990 ? 1 : 0);
  }
}

// ---- repeated groups of prod: limits ------------------------------------------------------------

struct CasoLimite {
  const char* grupo;
  int limite;  // the largest count without alert
  // Adds the given number of entries to the product. The lambdas in the table capture nothing,
  // which is what lets them convert to plain function pointers.
  void (*encher)(TProd&, int);
  // Calls the group's own method; the size of the list it returns is compared with the number of
  // entries added.
  std::vector<TZeltXmlNodePtr> (*gerar)(EscritorDeItens&);
  // Only the start of the alert; the test completes it with kLimite and the limit.
  const char* alerta;
};

// Each row calls its group method directly, without going through GerarProd. The adi row is
// nested: it creates a single DI, fills that one and asks for the additions of item 0, declaration
// 0. A new repeated group needs just another row here.
const CasoLimite kLimites[] = {
    {"NVE", 8, [](TProd& p, int n) { for (int i = 0; i < n; ++i) p.NVE.New().NVE = "AA0001"; },
     [](EscritorDeItens& w) { return w.GerarNVE(0); }, "I05a|NVE|Numero do item|"},
    {"DI", 100, [](TProd& p, int n) { for (int i = 0; i < n; ++i) p.DI.New(); },
     [](EscritorDeItens& w) { return w.GerarDI(0); }, "I18|DI|Numero do item|"},
    {"adi", 999, [](TProd& p, int n) { TDICollectionItem& di = p.DI.New(); for (int i = 0; i < n; ++i) di.adi.New(); },
     [](EscritorDeItens& w) { return w.GerarAdi(0, 0); }, "I25|adi|Numero do item|"},
    {"detExport", 500, [](TProd& p, int n) { for (int i = 0; i < n; ++i) p.detExport.New(); },
     [](EscritorDeItens& w) { return w.GerarDetExport(0); }, "I50|detExport|Numero do item|"},
    {"rastro", 500, [](TProd& p, int n) { for (int i = 0; i < n; ++i) p.rastro.New(); },
     [](EscritorDeItens& w) { return w.GerarRastro(0); }, "I80|rastro|Numero do item|"},
};

// Runs each group at its limit and one above. With NVE, 8 entries give no alert and 9 give one
// that ends in "Máximo 8", while all 9 are still returned.
TEST(GruposRepetidosDoProduto, AlertaAcimaDoLimiteETodosEscritos) {
  for (const CasoLimite& c : kLimites) {
    for (int n : {c.limite, c.limite + 1}) {
      SCOPED_TRACE(std::string(c.grupo) + " " + std::to_string(n));
      TNFe nfe = NotaDeUmItem(4.00);
      c.encher(nfe.Det[0].Prod, n);
      EscritorDeItens w(nfe);
      w.PrepararRodada();
      EXPECT_EQ(c.gerar(w).size(), static_cast<std::size_t>(n));
      // One operand has to be a std::string, because two character pointers cannot be added.
      const std::string alerta = c.alerta + std::string(kLimite) + std::to_string(c.limite);
      EXPECT_EQ(std::count(w.ListaDeAlertas.begin(), w.ListaDeAlertas.end(), alerta), n > c.limite ? 1 : 0);
    }
  }
}

// "A1" fails two checks, so it raises two alerts, the length first and then the content. The valid
// entry before it adds none, and both are written.
TEST(GerarNVE, ConferidoEEscritoMesmoInvalido) {
  TNFe nfe = NotaDeUmItem(4.00);
  nfe.Det[0].Prod.NVE.New().NVE = "AA0001";
  nfe.Det[0].Prod.NVE.New().NVE = "A1";
  EscritorDeItens w(nfe);
  w.PrepararRodada();
  EXPECT_EQ(Xml(w.GerarNVE(0)), "<NVE>AA0001</NVE><NVE>A1</NVE>");
  EXPECT_EQ(Alertas(w),
            "I05a|NVE|Nomenclatura de Valor Aduaneiro e Estatística|Tamanho menor que o mínimo permitido [A1]\n"
            "I05a|NVE|Nomenclatura de Valor Aduaneiro e Estatística|Conteúdo inválido");
}

// ---- import declarations ------------------------------------------------------------------------

// A DI number of this year (the check accepts a year within one of the clock's).
std::string NumeroDIDesteAno() {
  // Two digits of the year followed by ten fixed ones, twelve in all: in 2024 the result is
  // 241234567890. A constant year would pass now and begin to fail once the clock had moved far
  // enough.
  int a = 0, m = 0, d = 0;
  RelogioDoSistema().Agora().DecodeDate(a, m, d);
  std::string ano = std::to_string(a % 100);
  // Keeps the length at twelve when the year ends in a single digit: 2005 % 100 is 5, which must
  // become "05".
  if (ano.size() < 2) ano = "0" + ano;
  return ano + "1234567890";
}

// Fills a declaration that raises no alert, with one addition. The AFRMM value, CNPJ and
// UFTerceiro stay unset, so tests can add them or rely on their absence.
void DIMaritima(TDICollectionItem& di) {
  di.nDi = NumeroDIDesteAno();
  di.dDi = TDateTime::EncodeDate(2024, 5, 2);
  di.xLocDesemb = "SANTOS";
  di.UFDesemb = "SP";
  di.dDesemb = TDateTime::EncodeDate(2024, 5, 3);
  di.tpViaTransp = TpcnTipoViaTransp::tvMaritima;
  di.tpIntermedio = TpcnTipoIntermedio::tiContaPropria;
  di.cExportador = "EXP01";
  TAdiCollectionItem& adi = di.adi.New();
  adi.nAdicao = 1;
  adi.nSeqAdi = 1;
  adi.cFabricante = "FAB";
}

// No AFRMM value is set, yet vAFRMM is written as 0.00, because sea transport requires the element
// even at zero. The CNPJ, also unset, is simply left out. The model's nSeqAdi appears under the
// tag nSeqAdic.
TEST(GerarDI, MaritimaComAFRMMZeroEAdicao) {
  TNFe nfe = NotaDeUmItem(4.00);
  DIMaritima(nfe.Det[0].Prod.DI.New());
  EscritorDeItens w(nfe);
  w.PrepararRodada();
  EXPECT_EQ(Xml(w.GerarDI(0)),
            "<DI><nDI>" + NumeroDIDesteAno() +
                "</nDI><dDI>2024-05-02</dDI><xLocDesemb>SANTOS</xLocDesemb><UFDesemb>SP</UFDesemb>"
                "<dDesemb>2024-05-03</dDesemb><tpViaTransp>1</tpViaTransp><vAFRMM>0.00</vAFRMM>"
                "<tpIntermedio>1</tpIntermedio><cExportador>EXP01</cExportador><adi><nAdicao>1</nAdicao>"
                "<nSeqAdic>1</nSeqAdic><cFabricante>FAB</cFabricante></adi></DI>");
  EXPECT_EQ(Alertas(w), "");
}

// The first row changes only the means of transport, and vAFRMM goes. The second stays maritime
// but uses layout 2.00, where tpViaTransp, vAFRMM, tpIntermedio and CNPJ are all missing.
TEST(GerarDI, CamposPorVersaoETransporte) {
  struct Caso {
    const char* nome;
    double versao;
    TpcnTipoViaTransp via;
    const char* campos;
  };
  const Caso casos[] = {
      {"rodoviaria sem AFRMM", 4.00, TpcnTipoViaTransp::tvRodoviaria,
       "nDI,dDI,xLocDesemb,UFDesemb,dDesemb,tpViaTransp,tpIntermedio,CNPJ,cExportador,adi"},
      {"2.00 sem transporte nem intermediario", 2.00, TpcnTipoViaTransp::tvMaritima,
       "nDI,dDI,xLocDesemb,UFDesemb,dDesemb,cExportador,adi"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    TNFe nfe = NotaDeUmItem(c.versao);
    TDICollectionItem& di = nfe.Det[0].Prod.DI.New();
    DIMaritima(di);
    di.tpViaTransp = c.via;
    // Set in both rows, so its absence at 2.00 is due to the version.
    di.CNPJ = "12.345.678/0001-95";
    EscritorDeItens w(nfe);
    w.PrepararRodada();
    auto dis = w.GerarDI(0);
    ASSERT_EQ(dis.size(), 1u);
    EXPECT_EQ(NomesDosFilhos(dis[0]), c.campos);
  }
}

// Spoils four fields of an otherwise valid declaration and expects exactly four alerts, in the
// order in which the fields are written; the one for the addition comes last.
TEST(GerarDI, ConferenciasDeNumeroUFEDrawback) {
  TNFe nfe = NotaDeUmItem(4.00);
  TDICollectionItem& di = nfe.Det[0].Prod.DI.New();
  DIMaritima(di);
  di.nDi = "123";
  di.UFDesemb = "XX";
  di.UFTerceiro = "YY";
  // This entry exists because DIMaritima has created it. Nine digits bring only the content alert,
  // whereas the three digits used in the export test bring the length alert too.
  di.adi[0].nDraw = "123456789";
  EscritorDeItens w(nfe);
  w.PrepararRodada();
  // The returned elements are not needed; the call is made for the alerts it leaves in the writer.
  w.GerarDI(0);
  EXPECT_EQ(Alertas(w),
            "I19|nDI|Numero do Documento de Importação DI/DSI/DA|Conteúdo inválido\n"
            "I22|UFDesemb|Sigla da UF onde ocorreu o Desembaraço Aduaneiro|Conteúdo inválido\n"
            "I23e|UFTerceiro|Sigla da UF|Conteúdo inválido\n"
            "I29a|nDraw|Número do Drawback|Conteúdo inválido");
}

// ---- exports ------------------------------------------------------------------------------------

TEST(GerarDetExport, ExportIndSoComRegistroOuChave) {
  TNFe nfe = NotaDeUmItem(4.00);
  TdetExportCollectionItem& indireta = nfe.Det[0].Prod.detExport.New();
  indireta.nRE = "000000000000";
  // The "NFe" prefix must not reach the XML: chNFe is expected with the 44 digits alone.
  indireta.chNFe = "NFe35240512345678000195650010000001231482135794";
  indireta.qExport = V("5");
  // Has neither a registration nor a key, so its detExport must come out without exportInd. The
  // reference to the first entry is not used after this New(), so the test does not depend on
  // entries staying in place.
  nfe.Det[0].Prod.detExport.New().nDraw = "123";
  EscritorDeItens w(nfe);
  w.PrepararRodada();
  EXPECT_EQ(Xml(w.GerarDetExport(0)),
            "<detExport><exportInd><nRE>000000000000</nRE><chNFe>35240512345678000195650010000001231482135794"
            "</chNFe><qExport>5.0000</qExport></exportInd></detExport><detExport><nDraw>123</nDraw></detExport>");
  EXPECT_EQ(Alertas(w),
            "I51|nDraw|Número do Drawback|Tamanho menor que o mínimo permitido [123]\n"
            "I51|nDraw|Número do Drawback|Conteúdo inválido");
}

// Both checks of the exportInd group fail at once, and the alerts follow the order of the fields.
// The key is the one from the test above with its last digit changed from 4 to 5.
TEST(GerarDetExport, ConferenciasDoRegistroEDaChave) {
  TNFe nfe = NotaDeUmItem(4.00);
  TdetExportCollectionItem& d = nfe.Det[0].Prod.detExport.New();
  d.nRE = "991234567000";
  d.chNFe = "35240512345678000195650010000001231482135795";  // wrong check digit
  EscritorDeItens w(nfe);
  w.PrepararRodada();
  w.GerarDetExport(0);
  EXPECT_EQ(Alertas(w),
            "I53|nRE|Número do Registro de Exportação|Conteúdo inválido\n"
            "I54|chNFe|Chave de acesso das NF-e referenciadas|Conteúdo inválido");
}

// ---- through the whole generation -------------------------------------------------------------

TEST(GerarDet, NaGeracaoCompletaComSemGTINGravadoNoModelo) {
  teste::FusoPorEstado fuso;
  TNFe nfe = fixtures::NFCeExemplo();
  // By reference and not const, so the codes are cleared in the document itself and have to be
  // filled again by the generation.
  for (TDetCollectionItem& det : nfe.Det) {
    det.Prod.cEAN.clear();
    det.Prod.cEANTrib.clear();
  }
  TNFeXmlWriter w(nfe);
  // Everything below depends on this call: it builds the tree that is inspected and writes the
  // barcode text back into the model.
  w.GerarXml();
  for (const TDetCollectionItem& det : nfe.Det) {
    EXPECT_EQ(det.Prod.cEAN, "SEM GTIN");
    EXPECT_EQ(det.Prod.cEANTrib, "SEM GTIN");
  }
  const std::vector<std::string> nomes = teste::NomesDosFilhos(teste::ElementoInfNFe(w));
  const auto primeiro = std::find(nomes.begin(), nomes.end(), "det");
  ASSERT_NE(primeiro, nomes.end());
  // The two items must stand side by side with total right after them, so an element placed in
  // between would fail here.
  EXPECT_EQ(*(primeiro + 1), "det");
  EXPECT_EQ(*(primeiro + 2), "total");
  const std::string det = teste::Grupo(w, "det");
  // Looks for a fragment instead of the whole item, so other fields of the example can change
  // without touching this test. It joins two rules in one item: the barcode text and the
  // homologation description.
  EXPECT_NE(det.find("<det nItem=\"1\"><prod><cProd>1001</cProd><cEAN>SEM GTIN</cEAN><xProd>NOTA FISCAL "
                     "EMITIDA EM AMBIENTE DE HOMOLOGACAO - SEM VALOR FISCAL</xProd>"),
            std::string::npos);
  EXPECT_NE(det.find("<imposto><vTotTrib>4.96</vTotTrib><ICMS><ICMSSN102><orig>0</orig><CSOSN>102</CSOSN>"
                     "</ICMSSN102></ICMS><PIS><PISOutr><CST>99</CST>"),
            std::string::npos);
}

}  // namespace
}  // namespace zelt
