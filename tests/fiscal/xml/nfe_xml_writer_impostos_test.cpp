// tests/fiscal/xml/nfe_xml_writer_impostos_test.cpp
// IPI (models, untaxed option, "999" written back into cEnq, percentage or unit form), II (by
// values or an import CFOP), PIS and COFINS (NFC-e omission rule, child by CST) and their ST
// groups. PIS and COFINS run over the same rows: the COFINS text is the PIS text with "PIS"
// read "COFINS", so any drift between the two groups fails a row.
#include <gtest/gtest.h>

#include <string>

#include "escritor_itens_teste.hpp"
#include "platform/core/text.hpp"

namespace zelt {
namespace {

using namespace escritor_teste;

// ---- IPI ---------------------------------------------------------------------------------

struct CasoIPI {
  const char* nome;
  int modelo;
  double versao;
  // Copied into the writer option before generation. With false, the row for CST 53 yields no
  // group, while the row for CST 50 comes out in full, so the option affects the untaxed case and
  // not the taxed one.
  bool gerarNaoTributado;
  // Plain function pointer, which the lambdas in the table can convert to because they capture
  // nothing. It receives the item's IPI in its default state, so a row sets just the fields that
  // matter to it.
  void (*preparar)(TIPI&);
  const char* xml;
  // Expected cEnq in the invoice itself after generation, not in the XML. GerarIPI stores the
  // "999" it had to supply, but a row whose group is omitted expects cEnq to stay empty.
  const char* cEnqDepois;
  // The default lets rows without a conflict leave this out and still assert that no alert was
  // raised.
  const char* alertas = "";
};

// Fills a consistent percentage form: 10% of 100 gives 10. CST and cEnq are left alone, so each
// caller chooses them, and a caller that leaves cEnq unset exercises the "999" fallback.
void Percentual(TIPI& i) {
  i.vBC = V("100");
  i.pIPI = V("10");
  i.vIPI = V("10");
}

// An empty xml means the group is not written. The two rows for CST 00 mark the boundary: with
// nothing filled there is no IPI, but vIPI = 1 alone is enough to write it, with vBC and pIPI as
// zeros. Since the first of them sets nothing, 00 is also the CST of an untouched item. The rate's
// decimals follow the layout: 10 prints as 10.00 in 2.00 and as 10.0000 in 3.10 and 4.00.
const CasoIPI kIPI[] = {
    {"NFC-e nunca tem IPI", 65, 4.00, true, [](TIPI& i) { i.CST = TpcnCstIpi::ipi50; Percentual(i); }, "", ""},
    {"53 nao tributado: cEnq 999 e IPINT", 55, 4.00, true, [](TIPI& i) { i.CST = TpcnCstIpi::ipi53; },
     "<IPI><cEnq>999</cEnq><IPINT><CST>53</CST></IPINT></IPI>", "999"},
    {"53 com a opcao desligada", 55, 4.00, false, [](TIPI& i) { i.CST = TpcnCstIpi::ipi53; }, "", ""},
    {"50 com a opcao desligada continua", 55, 4.00, false,
     [](TIPI& i) { i.CST = TpcnCstIpi::ipi50; i.cEnq = "101"; Percentual(i); },
     "<IPI><cEnq>101</cEnq><IPITrib><CST>50</CST><vBC>100.00</vBC><pIPI>10.0000</pIPI><vIPI>10.00</vIPI>"
     "</IPITrib></IPI>",
     "101"},
    {"00 sem enquadramento e sem valores", 55, 4.00, true, [](TIPI&) {}, "", ""},
    {"00 so com vIPI", 55, 4.00, true, [](TIPI& i) { i.vIPI = V("1"); },
     "<IPI><cEnq>999</cEnq><IPITrib><CST>00</CST><vBC>0.00</vBC><pIPI>0.0000</pIPI><vIPI>1.00</vIPI>"
     "</IPITrib></IPI>",
     "999"},
    {"3.10 escreve clEnq e os dados do selo", 55, 3.10, true,
     [](TIPI& i) {
       // Assignment order is irrelevant here; the expected text fixes the order of the tags, with
       // clEnq and the seal data ahead of cEnq and the tax group last.
       i.CST = TpcnCstIpi::ipi50;
       i.clEnq = "12345";
       i.CNPJProd = "12345678000195";
       i.cSelo = "SELO1";
       i.qSelo = 3;
       i.cEnq = "101";
       Percentual(i);
     },
     "<IPI><clEnq>12345</clEnq><CNPJProd>12345678000195</CNPJProd><cSelo>SELO1</cSelo><qSelo>3</qSelo>"
     "<cEnq>101</cEnq><IPITrib><CST>50</CST><vBC>100.00</vBC><pIPI>10.0000</pIPI><vIPI>10.00</vIPI>"
     "</IPITrib></IPI>",
     "101"},
    {"4.00 nunca escreve clEnq", 55, 4.00, true,
     [](TIPI& i) { i.CST = TpcnCstIpi::ipi50; i.clEnq = "12345"; i.cEnq = "101"; Percentual(i); },
     "<IPI><cEnq>101</cEnq><IPITrib><CST>50</CST><vBC>100.00</vBC><pIPI>10.0000</pIPI><vIPI>10.00</vIPI>"
     "</IPITrib></IPI>",
     "101"},
    {"2.00: aliquota com duas casas", 55, 2.00, true,
     [](TIPI& i) { i.CST = TpcnCstIpi::ipi99; Percentual(i); },
     "<IPI><cEnq>999</cEnq><IPITrib><CST>99</CST><vBC>100.00</vBC><pIPI>10.00</pIPI><vIPI>10.00</vIPI>"
     "</IPITrib></IPI>",
     "999"},
    {"formas em conflito: vence a por unidade", 55, 4.00, true,
     [](TIPI& i) {
       i.CST = TpcnCstIpi::ipi50;
       // Has to run before the unit fields are set, because it also stores vIPI = 10, which the
       // last assignment replaces with 2 (2 units at 1 each). The base and rate stay filled, and
       // that creates the conflict: the writer raises the alert, drops vBC and pIPI and still
       // writes the group in unit form.
       Percentual(i);
       i.qUnid = V("2");
       i.vUnid = V("1");
       i.vIPI = V("2");
     },
     "<IPI><cEnq>999</cEnq><IPITrib><CST>50</CST><qUnid>2.0000</qUnid><vUnid>1.0000</vUnid><vIPI>2.00</vIPI>"
     "</IPITrib></IPI>",
     "999",
     "O07|IPITrib|IPI Tributável|As TAG <vBC> e <pIPI> não podem ser informadas em conjunto com as TAG "
     "<qUnid> e <vUnid>"},
};

TEST(GerarIPI, GrupoFormaEEnquadramento) {
  for (const CasoIPI& c : kIPI) {
    SCOPED_TRACE(c.nome);
    // A fresh invoice for each row, since GerarIPI may change cEnq and a shared one would carry
    // that value into the next row.
    TNFe nfe = NotaDeUmItem(c.versao, c.modelo);
    c.preparar(nfe.Det[0].Imposto.IPI);
    EscritorDeItens w(nfe);
    w.Opcoes().GerarTagIPIparaNaoTributado = c.gerarNaoTributado;
    // Called once the item and the options are in place and before the first Gerar call, the order
    // the tests in this file keep.
    w.PrepararRodada();
    // Generation has to come before the two checks below: cEnq and the alerts get their final
    // values as side effects of this call.
    EXPECT_EQ(Xml(w.GerarIPI(0)), c.xml);
    EXPECT_EQ(nfe.Det[0].Imposto.IPI.cEnq, c.cEnqDepois);
    EXPECT_EQ(Alertas(w), c.alertas);
  }
}

// The "999" written back makes a regeneration (after signing) write the same bytes.
TEST(GerarIPI, SegundaGeracaoIgualAPrimeira) {
  TNFe nfe = NotaDeUmItem(4.00);
  nfe.Det[0].Imposto.IPI.CST = TpcnCstIpi::ipi99;
  nfe.Det[0].Imposto.IPI.vIPI = V("1");
  EscritorDeItens w(nfe);
  w.PrepararRodada();
  const std::string primeira = Xml(w.GerarIPI(0));
  // The two calls do not start from the same state: the first finds cEnq empty, the second finds
  // the "999" stored by the first. Equal text shows that a supplied code is treated like one the
  // user typed.
  EXPECT_EQ(Xml(w.GerarIPI(0)), primeira);
}

// ---- II ----------------------------------------------------------------------------------

TEST(GerarII, PorValoresOuCFOPDeImportacao) {
  struct Caso {
    const char* cfop;
    const char* vII;
    const char* xml;
  };
  // Either condition is enough. CFOP 3102 brings the group even when all its values are zero, 5102
  // with zeros brings nothing, and 5102 with vII = 10 brings it because of the value.
  const Caso casos[] = {
      {"3102", "0", "<II><vBC>0.00</vBC><vDespAdu>0.00</vDespAdu><vII>0.00</vII><vIOF>0.00</vIOF></II>"},
      {"5102", "0", ""},
      {"5102", "10", "<II><vBC>0.00</vBC><vDespAdu>0.00</vDespAdu><vII>10.00</vII><vIOF>0.00</vIOF></II>"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(std::string(c.cfop) + " " + c.vII);
    TNFe nfe = NotaDeUmItem(4.00);
    nfe.Det[0].Prod.CFOP = c.cfop;
    // Of the four amounts only vII is filled, so the other three are expected as 0.00: once the
    // group exists, its zeros are written too.
    nfe.Det[0].Imposto.II.vII = V(c.vII);
    EscritorDeItens w(nfe);
    w.PrepararRodada();
    EXPECT_EQ(Xml(w.GerarII(0)), c.xml);
  }
}

// ---- PIS and COFINS ------------------------------------------------------------------------

struct CasoContribuicao {
  const char* nome;
  int modelo;
  double versao;
  TpcnCstPis cst;  // COFINS gets the member at the same position
  const char* vBC;
  const char* aliquota;
  const char* valor;
  const char* qBCProd;
  const char* vAliqProd;
  // Expected text for PIS only. The test derives the COFINS text from it, so a new row covers both
  // contributions.
  const char* xmlPIS;
};

// With model 65 and all values zero, the CST decides: 01 and 50 are omitted, while 07, 49 and 99
// are still written. A single non-zero value, as in the 01 row with valor 1, brings the group
// back, and model 55 writes 01 even when zeroed. The child also follows the CST: 01 and 02 give
// PISAliq, 03 gives PISQtde, 04, 07 and 09 give PISNT, which ignores any values, and 49, 75 and 99
// give PISOutr, in percentage or quantity form depending on what is filled.
const CasoContribuicao kContribuicoes[] = {
    {"NFC-e 07 zerado: NT", 65, 4.00, TpcnCstPis::pis07, "0", "0", "0", "0", "0",
     "<PIS><PISNT><CST>07</CST></PISNT></PIS>"},
    {"NFC-e 01 zerado: omitido", 65, 4.00, TpcnCstPis::pis01, "0", "0", "0", "0", "0", ""},
    {"NFC-e 50 zerado: omitido", 65, 4.00, TpcnCstPis::pis50, "0", "0", "0", "0", "0", ""},
    {"NFC-e 49 zerado: Outr", 65, 4.00, TpcnCstPis::pis49, "0", "0", "0", "0", "0",
     "<PIS><PISOutr><CST>49</CST><vBC>0.00</vBC><pPIS>0.0000</pPIS><vPIS>0.00</vPIS></PISOutr></PIS>"},
    {"NFC-e 99 zerado: Outr", 65, 4.00, TpcnCstPis::pis99, "0", "0", "0", "0", "0",
     "<PIS><PISOutr><CST>99</CST><vBC>0.00</vBC><pPIS>0.0000</pPIS><vPIS>0.00</vPIS></PISOutr></PIS>"},
    {"NFC-e 01 com valor", 65, 4.00, TpcnCstPis::pis01, "0", "0", "1", "0", "0",
     "<PIS><PISAliq><CST>01</CST><vBC>0.00</vBC><pPIS>0.0000</pPIS><vPIS>1.00</vPIS></PISAliq></PIS>"},
    {"NF-e 01 zerado: sempre escrito", 55, 4.00, TpcnCstPis::pis01, "0", "0", "0", "0", "0",
     "<PIS><PISAliq><CST>01</CST><vBC>0.00</vBC><pPIS>0.0000</pPIS><vPIS>0.00</vPIS></PISAliq></PIS>"},
    {"NF-e 02 em 2.00", 55, 2.00, TpcnCstPis::pis02, "100", "1.65", "1.65", "0", "0",
     "<PIS><PISAliq><CST>02</CST><vBC>100.00</vBC><pPIS>1.65</pPIS><vPIS>1.65</vPIS></PISAliq></PIS>"},
    {"NF-e 03 por quantidade", 55, 4.00, TpcnCstPis::pis03, "0", "0", "5", "10", "0.5",
     "<PIS><PISQtde><CST>03</CST><qBCProd>10.0000</qBCProd><vAliqProd>0.5000</vAliqProd><vPIS>5.00</vPIS>"
     "</PISQtde></PIS>"},
    {"NF-e 04 com valores: so o CST", 55, 4.00, TpcnCstPis::pis04, "100", "1", "1", "0", "0",
     "<PIS><PISNT><CST>04</CST></PISNT></PIS>"},
    {"NF-e 09", 55, 4.00, TpcnCstPis::pis09, "0", "0", "0", "0", "0", "<PIS><PISNT><CST>09</CST></PISNT></PIS>"},
    {"NF-e 99 por quantidade", 55, 4.00, TpcnCstPis::pis99, "0", "0", "5", "10", "0.5",
     "<PIS><PISOutr><CST>99</CST><qBCProd>10.0000</qBCProd><vAliqProd>0.5000</vAliqProd><vPIS>5.00</vPIS>"
     "</PISOutr></PIS>"},
    {"NF-e 75 por percentual", 55, 4.00, TpcnCstPis::pis75, "100", "1.65", "1.65", "0", "0",
     "<PIS><PISOutr><CST>75</CST><vBC>100.00</vBC><pPIS>1.6500</pPIS><vPIS>1.65</vPIS></PISOutr></PIS>"},
};

TEST(GerarPISeCOFINS, FilhoPorCSTERegraDaNFCe) {
  for (const CasoContribuicao& c : kContribuicoes) {
    SCOPED_TRACE(c.nome);
    TNFe nfe = NotaDeUmItem(c.versao, c.modelo);
    TPIS& pis = nfe.Det[0].Imposto.PIS;
    pis.CST = c.cst;
    pis.vBC = V(c.vBC);
    pis.pPIS = V(c.aliquota);
    pis.vPIS = V(c.valor);
    pis.qBCProd = V(c.qBCProd);
    pis.vAliqProd = V(c.vAliqProd);
    TCOFINS& cofins = nfe.Det[0].Imposto.COFINS;
    // Converts by position, so both enums must list their members in the same order. If one of
    // them gained or moved a member, rows after that point would generate COFINS with another CST
    // and fail the text comparison.
    cofins.CST = static_cast<TpcnCstCofins>(c.cst);
    cofins.vBC = V(c.vBC);
    cofins.pCOFINS = V(c.aliquota);
    cofins.vCOFINS = V(c.valor);
    cofins.qBCProd = V(c.qBCProd);
    cofins.vAliqProd = V(c.vAliqProd);
    EscritorDeItens w(nfe);
    w.PrepararRodada();
    EXPECT_EQ(Xml(w.GerarPIS(0)), c.xmlPIS);
    // Every occurrence is replaced, inside longer names too: PISAliq becomes COFINSAliq and vPIS
    // becomes vCOFINS. The numbers stay the same because both structures were filled from the same
    // row.
    EXPECT_EQ(Xml(w.GerarCOFINS(0)), SubstituirTudo(c.xmlPIS, "PIS", "COFINS"));
    // Alerts from both calls collect in the same writer, so one check at the end covers PIS and
    // COFINS.
    EXPECT_EQ(Alertas(w), "");
  }
}

// A quantity of 10 next to a base and a rate is enough for a conflict, even with vAliqProd unset.
// The quantity form wins, as in IPI, and the missing vAliqProd and value print as zeros: the
// writer does not compute the amount from the other fields.
TEST(GerarPISeCOFINS, FormasEmConflitoNoOutr) {
  TNFe nfe = NotaDeUmItem(4.00);
  TPIS& pis = nfe.Det[0].Imposto.PIS;
  pis.CST = TpcnCstPis::pis99;
  pis.vBC = V("100");
  pis.pPIS = V("1.65");
  pis.qBCProd = V("10");
  TCOFINS& cofins = nfe.Det[0].Imposto.COFINS;
  cofins.CST = TpcnCstCofins::cof99;
  cofins.vBC = V("100");
  cofins.pCOFINS = V("7.6");
  cofins.qBCProd = V("10");
  EscritorDeItens w(nfe);
  w.PrepararRodada();
  EXPECT_EQ(Xml(w.GerarPIS(0)),
            "<PIS><PISOutr><CST>99</CST><qBCProd>10.0000</qBCProd><vAliqProd>0.0000</vAliqProd><vPIS>0.00</vPIS>"
            "</PISOutr></PIS>");
  EXPECT_EQ(Xml(w.GerarCOFINS(0)),
            "<COFINS><COFINSOutr><CST>99</CST><qBCProd>10.0000</qBCProd><vAliqProd>0.0000</vAliqProd>"
            "<vCOFINS>0.00</vCOFINS></COFINSOutr></COFINS>");
  // One alert per contribution, joined by a line break in the order of the calls above, so
  // swapping those calls would break this text.
  EXPECT_EQ(Alertas(w),
            "Q05|PISOutr|Grupo PIS outras operações|As TAG <vBC> e <pPIS> não podem ser informadas em conjunto "
            "com as TAG <qBCProd> e <vAliqProd>\n"
            "S05|COFINSOutr|Grupo PIS outras operações|As TAG <vBC> e <pCOFINS> não podem ser informadas em "
            "conjunto com as TAG <qBCProd> e <vAliqProd>");
}

// The ids of COFINS are not those of PIS shifted by a letter: they show in the field alerts.
TEST(GerarPISeCOFINS, IdsDosCampos) {
  TNFe nfe = NotaDeUmItem(4.00);
  nfe.Det[0].Imposto.PIS.vAliqProd = V("100000000000");  // 17 characters with decimals
  // CST 03 selects the quantity child, which holds vAliqProd. The oversized value has to be
  // written for its field id to appear in an alert.
  nfe.Det[0].Imposto.PIS.CST = TpcnCstPis::pis03;
  nfe.Det[0].Imposto.COFINS.vAliqProd = V("100000000000");
  nfe.Det[0].Imposto.COFINS.CST = TpcnCstCofins::cof03;
  EscritorDeItens w(nfe);
  w.PrepararRodada();
  // The returned nodes are dropped on purpose, since this test looks only at the alerts the calls
  // leave behind.
  w.GerarPIS(0);
  w.GerarCOFINS(0);
  EXPECT_EQ(Alertas(w),
            "Q11|vAliqProd|Valor da alíquota (em reais)|Tamanho maior que o máximo permitido [100000000000]\n"
            "S10|vAliqProd|Valor da alíquota (em reais)|Tamanho maior que o máximo permitido [100000000000]");
}

// ---- PIS ST and COFINS ST ----------------------------------------------------------------

struct CasoST {
  const char* nome;
  double versao;
  const char* vBC;
  const char* aliquota;
  const char* qBCProd;
  const char* vAliqProd;
  // Contribution amount. On its own it does not bring the group: the row with only 1.65 here
  // expects no XML, unlike IPI, where vIPI alone is enough.
  const char* valor;
  bool compoe;  // indSoma...: compõe (true) or not informed
  const char* xmlPIS;
};

// A form is chosen from the base and rate or from the quantity and unit value; with neither there
// is no group, whatever the indicator says. The indicator tag needs both layout 4.00 and an
// informed value, so the same percentage data in 3.10 comes out without it.
const CasoST kST[] = {
    {"tudo zero", 4.00, "0", "0", "0", "0", "0", true, ""},
    {"so o valor: nenhuma forma", 4.00, "0", "0", "0", "0", "1.65", true, ""},
    {"percentual com indicador em 4.00", 4.00, "100", "1.65", "0", "0", "1.65", true,
     "<PISST><vBC>100.00</vBC><pPIS>1.6500</pPIS><vPIS>1.65</vPIS><indSomaPISST>1</indSomaPISST></PISST>"},
    {"percentual sem indicador informado", 4.00, "100", "1.65", "0", "0", "1.65", false,
     "<PISST><vBC>100.00</vBC><pPIS>1.6500</pPIS><vPIS>1.65</vPIS></PISST>"},
    {"percentual em 3.10: sem indicador", 3.10, "100", "1.65", "0", "0", "1.65", true,
     "<PISST><vBC>100.00</vBC><pPIS>1.6500</pPIS><vPIS>1.65</vPIS></PISST>"},
    {"quantidade", 4.00, "0", "0", "10", "0.5", "5", false,
     "<PISST><qBCProd>10.0000</qBCProd><vAliqProd>0.5000</vAliqProd><vPIS>5.00</vPIS></PISST>"},
};

TEST(GerarPISSTeCOFINSST, FormaEIndicador) {
  for (const CasoST& c : kST) {
    SCOPED_TRACE(c.nome);
    TNFe nfe = NotaDeUmItem(c.versao);
    TPISST& p = nfe.Det[0].Imposto.PISST;
    // TPISST spells these members vBc and pPis, unlike TCOFINSST, but the tags written are still
    // vBC and pPIS.
    p.vBc = V(c.vBC);
    p.pPis = V(c.aliquota);
    p.qBCProd = V(c.qBCProd);
    p.vAliqProd = V(c.vAliqProd);
    p.vPIS = V(c.valor);
    // False maps to the "none" member, for which no indicator tag is expected, rather than to a
    // written value.
    p.indSomaPISST = c.compoe ? TIndSomaPISST::ispPISSTCompoe : TIndSomaPISST::ispNenhum;
    TCOFINSST& q = nfe.Det[0].Imposto.COFINSST;
    q.vBC = V(c.vBC);
    q.pCOFINS = V(c.aliquota);
    q.qBCProd = V(c.qBCProd);
    q.vAliqProd = V(c.vAliqProd);
    q.vCOFINS = V(c.valor);
    q.indSomaCOFINSST = c.compoe ? TIndSomaCOFINSST::iscCOFINSSTCompoe : TIndSomaCOFINSST::iscNenhum;
    EscritorDeItens w(nfe);
    w.PrepararRodada();
    EXPECT_EQ(Xml(w.GerarPISST(0)), c.xmlPIS);
    EXPECT_EQ(Xml(w.GerarCOFINSST(0)), SubstituirTudo(c.xmlPIS, "PIS", "COFINS"));
    EXPECT_EQ(Alertas(w), "");
  }
}

// Each side fills one field from each form, in opposite combinations: PIS ST has the base and the
// unit value, COFINS ST has the rate and the quantity. Together they show that any one field of a
// pair counts as that form being used. The unit form is written both times, with its missing half
// as 0.0000.
TEST(GerarPISSTeCOFINSST, FormasEmConflito) {
  TNFe nfe = NotaDeUmItem(4.00);
  TPISST& p = nfe.Det[0].Imposto.PISST;
  p.vBc = V("100");
  p.vAliqProd = V("0.5");
  p.vPIS = V("5");
  TCOFINSST& q = nfe.Det[0].Imposto.COFINSST;
  q.pCOFINS = V("7.6");
  q.qBCProd = V("10");
  EscritorDeItens w(nfe);
  w.PrepararRodada();
  EXPECT_EQ(Xml(w.GerarPISST(0)),
            "<PISST><qBCProd>0.0000</qBCProd><vAliqProd>0.5000</vAliqProd><vPIS>5.00</vPIS></PISST>");
  EXPECT_EQ(Xml(w.GerarCOFINSST(0)),
            "<COFINSST><qBCProd>10.0000</qBCProd><vAliqProd>0.0000</vAliqProd><vCOFINS>0.00</vCOFINS></COFINSST>");
  EXPECT_EQ(Alertas(w),
            "R01|PISST|Grupo PIS outras operações|As TAG <vBC> e <pPIS> não podem ser informadas em conjunto com "
            "as TAG <qBCProd> e <vAliqProd>\n"
            "T01|COFINSST|Grupo de COFINS Substituição Tributária|As TAG <vBC> e <pCOFINS> não podem ser "
            "informadas em conjunto com as TAG <qBCProd> e <vAliqProd>");
}

}  // namespace
}  // namespace zelt
