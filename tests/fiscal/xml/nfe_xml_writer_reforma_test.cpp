// tests/fiscal/xml/nfe_xml_writer_reforma_test.cpp
// The item groups of the tax reform: which subgroup each IBS/CBS situation code brings out in
// an NF-e and in an NFC-e, the gates inside gIBSCBS and the single-phase group, the selective
// tax, the referenced document, and the run flag that makes the totals write IBSCBSTot.
// Where the official schema and the plain field rules disagree the schema wins: a zero vIBS is
// written, pDifCBS has two decimals, and the quantities the schema requires are always written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "escritor_itens_teste.hpp"
#include "fiscal/model/chave_acesso.hpp"
#include "fixtures/documentos.hpp"

namespace zelt {
namespace {

using escritor_teste::Alertas;
using escritor_teste::EscritorDeItens;
using escritor_teste::NomesDosFilhos;
using escritor_teste::NotaDeUmItem;
using escritor_teste::Xml;

// Each test fills a TNFe or a standalone group, puts a writer over the note, and compares what a
// generator returns with the expected child names or exact XML. The item-level tests use
// EscritorDeItens, which lets them call a single group's generator after PrepararRodada; the last
// one runs a full TNFeXmlWriter. Gates can depend on the group passed in, on the note's own fields
// such as its model or Ide.gCompraGov, or on both, so both are filled before generating. Alerts
// are compared apart from the XML, because a group can be written and still raise one.
TEST(NFeXmlWriterReforma, SubgrupoDoIBSCBSPorCSTEModelo) {
  using C = TCSTIBSCBS;
  // The first two rows show that CST and cClassTrib are both required: leaving out either one
  // suppresses the whole group. CSTs 550, 800 and 810 appear with both models because their
  // subgroup comes out in 55 only, while CST and cClassTrib stay in 65.
  const struct {
    C cst;
    int modelo;
    const char* cClassTrib;
    // Matters to the 810 rows only: with model 55, tcpBensCapital brings out gCredPresIBSZFM and
    // tcpNenhum leaves it out.
    TTpCredPresIBSZFM zfm;
    const char* filhos;  // "-" when no IBSCBS is written
  } casos[] = {
      {C::cst000, 55, "", TTpCredPresIBSZFM::tcpNenhum, "-"},
      {C::cstNenhum, 55, "000001", TTpCredPresIBSZFM::tcpNenhum, "-"},
      {C::cst000, 55, "000001", TTpCredPresIBSZFM::tcpNenhum, "CST,cClassTrib,gIBSCBS"},
      {C::cst200, 65, "200001", TTpCredPresIBSZFM::tcpNenhum, "CST,cClassTrib,gIBSCBS"},
      {C::cst220, 55, "220001", TTpCredPresIBSZFM::tcpNenhum, "CST,cClassTrib,gIBSCBS"},
      {C::cst510, 65, "510001", TTpCredPresIBSZFM::tcpNenhum, "CST,cClassTrib,gIBSCBS"},
      {C::cst550, 55, "550001", TTpCredPresIBSZFM::tcpNenhum, "CST,cClassTrib,gIBSCBS"},
      {C::cst550, 65, "550001", TTpCredPresIBSZFM::tcpNenhum, "CST,cClassTrib"},
      {C::cst620, 65, "620001", TTpCredPresIBSZFM::tcpNenhum, "CST,cClassTrib,gIBSCBSMono"},
      {C::cst800, 55, "800001", TTpCredPresIBSZFM::tcpNenhum, "CST,cClassTrib,gTransfCred"},
      {C::cst800, 65, "800001", TTpCredPresIBSZFM::tcpNenhum, "CST,cClassTrib"},
      {C::cst810, 55, "810001", TTpCredPresIBSZFM::tcpBensCapital, "CST,cClassTrib,gCredPresIBSZFM"},
      {C::cst810, 55, "810001", TTpCredPresIBSZFM::tcpNenhum, "CST,cClassTrib"},
      {C::cst810, 65, "810001", TTpCredPresIBSZFM::tcpBensCapital, "CST,cClassTrib"},
      {C::cst410, 55, "410001", TTpCredPresIBSZFM::tcpNenhum, "CST,cClassTrib"},
      {C::cst010, 55, "010001", TTpCredPresIBSZFM::tcpNenhum, "CST,cClassTrib"},
      {C::cst011, 55, "011001", TTpCredPresIBSZFM::tcpNenhum, "CST,cClassTrib"},
      {C::cst210, 55, "210001", TTpCredPresIBSZFM::tcpNenhum, "CST,cClassTrib"},
      {C::cst221, 55, "221001", TTpCredPresIBSZFM::tcpNenhum, "CST,cClassTrib"},
      {C::cst222, 55, "222001", TTpCredPresIBSZFM::tcpNenhum, "CST,cClassTrib"},
      {C::cst400, 55, "400001", TTpCredPresIBSZFM::tcpNenhum, "CST,cClassTrib"},
      {C::cst820, 55, "820001", TTpCredPresIBSZFM::tcpNenhum, "CST,cClassTrib"},
      {C::cst830, 55, "830001", TTpCredPresIBSZFM::tcpNenhum, "CST,cClassTrib"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(TextoCSTIBSCBS(c.cst) + " modelo " + std::to_string(c.modelo) + " [" + c.cClassTrib + "]");
    TNFe nfe = NotaDeUmItem(4.00, c.modelo);
    // A reference into the note, so the assignments below change the item that the writer is built
    // over.
    TIBSCBS& g = nfe.Det[0].Imposto.IBSCBS;
    g.CST = c.cst;
    g.cClassTrib = c.cClassTrib;
    g.gCredPresIBSZFM.tpCredPresIBSZFM = c.zfm;
    EscritorDeItens w(nfe);
    w.PrepararRodada();
    TZeltXmlNodePtr e = w.GerarIBSCBS(g);
    const bool escrito = std::string(c.filhos) != "-";
    // The returned pointer is null when nothing is written, which is why the child names are read
    // only under the check below.
    EXPECT_EQ(static_cast<bool>(e), escrito);
    EXPECT_EQ(w.FpGerarGrupoIBSCBSTot, escrito);  // even a group without subgroup marks the run
    if (escrito) {
      EXPECT_EQ(NomesDosFilhos(e), c.filhos);
    }
    // Holds for the "-" rows too: a group left out for lack of CST or cClassTrib raises no alert.
    EXPECT_EQ(Alertas(w), "");
  }
}

// Fills every optional subgroup at least once, so that one exact string fixes the order of the
// elements, the four decimals of the rates and the two of the amounts.
TEST(NFeXmlWriterReforma, GIBSCBSCompletoNaOrdemDoLeiaute) {
  TNFe nfe = NotaDeUmItem(4.00);
  // Needed for gTribCompraGov: the group's own rate is not enough unless the note names a
  // government entity.
  nfe.Ide.gCompraGov.tpEnteGov = TtpEnteGov::tcgMunicipios;
  TgIBSCBS g;
  g.vBC = 1000;
  g.gIBSUF.pIBSUF = 0.1;
  // The sample is coherent: 0.1% of 1000 is 1.00, and deferring 50% of it leaves 0.50 deferred and
  // 0.50 due.
  g.gIBSUF.gDif.pDif = 50;
  g.gIBSUF.gDif.vDif = 0.5;
  g.gIBSUF.vIBSUF = 0.5;
  g.gIBSMun.pIBSMun = 0.05;
  // Only the municipal group has a reduction, so gRed comes out there and not in gIBSUF or gCBS. A
  // 60% cut takes 0.05 to 0.02, and 0.02% of 1000 gives the 0.20 of vIBSMun.
  g.gIBSMun.gRed.pRedAliq = 60;
  g.gIBSMun.gRed.pAliqEfet = 0.02;
  g.gIBSMun.vIBSMun = 0.2;
  // The sum of the state and municipal amounts, 0.50 + 0.20.
  g.vIBS = 0.7;
  g.gCBS.pCBS = 0.9;
  g.gCBS.gDevTrib.vDevTrib = 1.25;
  g.gCBS.vCBS = 9;
  // Only the state pair of rate and amount is filled here; the municipal and CBS pairs must still
  // come out, as zeros.
  g.gTribRegular.CSTReg = TCSTIBSCBS::cst000;
  g.gTribRegular.cClassTribReg = "000001";
  g.gTribRegular.pAliqEfetRegIBSUF = 0.1;
  g.gTribRegular.vTribRegIBSUF = 1;
  g.gIBSCredPres.cCredPres = TcCredPres::cp01;
  g.gIBSCredPres.pCredPres = 5;
  // 5% of 0.70, given with three decimals to show the rounding: 0.035 is written as 0.04.
  g.gIBSCredPres.vCredPres = 0.035;
  g.gCBSCredPres.cCredPres = TcCredPres::cp12;
  g.gCBSCredPres.pCredPres = 5;  // no granted amount: the suspended one is written, zero or not
  g.gTribCompraGov.pAliqIBSUF = 0.1;
  g.gTribCompraGov.vTribIBSUF = 1;
  EscritorDeItens w(nfe);
  w.PrepararRodada();
  // The group is passed on its own and never stored in the note; the writer takes only the
  // government purchase data from nfe.
  EXPECT_EQ(Xml(w.GerarGIBSCBS(g)),
            "<gIBSCBS><vBC>1000.00</vBC>"
            "<gIBSUF><pIBSUF>0.1000</pIBSUF><gDif><pDif>50.0000</pDif><vDif>0.50</vDif></gDif>"
            "<vIBSUF>0.50</vIBSUF></gIBSUF>"
            "<gIBSMun><pIBSMun>0.0500</pIBSMun><gRed><pRedAliq>60.0000</pRedAliq><pAliqEfet>0.0200</pAliqEfet>"
            "</gRed><vIBSMun>0.20</vIBSMun></gIBSMun>"
            "<vIBS>0.70</vIBS>"
            "<gCBS><pCBS>0.9000</pCBS><gDevTrib><vDevTrib>1.25</vDevTrib></gDevTrib><vCBS>9.00</vCBS></gCBS>"
            "<gTribRegular><CSTReg>000</CSTReg><cClassTribReg>000001</cClassTribReg>"
            "<pAliqEfetRegIBSUF>0.1000</pAliqEfetRegIBSUF><vTribRegIBSUF>1.00</vTribRegIBSUF>"
            "<pAliqEfetRegIBSMun>0.0000</pAliqEfetRegIBSMun><vTribRegIBSMun>0.00</vTribRegIBSMun>"
            "<pAliqEfetRegCBS>0.0000</pAliqEfetRegCBS><vTribRegCBS>0.00</vTribRegCBS></gTribRegular>"
            "<gIBSCredPres><cCredPres>01</cCredPres><pCredPres>5.0000</pCredPres><vCredPres>0.04</vCredPres>"
            "</gIBSCredPres>"
            "<gCBSCredPres><cCredPres>12</cCredPres><pCredPres>5.0000</pCredPres>"
            "<vCredPresCondSus>0.00</vCredPresCondSus></gCBSCredPres>"
            "<gTribCompraGov><pAliqIBSUF>0.1000</pAliqIBSUF><vTribIBSUF>1.00</vTribIBSUF>"
            "<pAliqIBSMun>0.0000</pAliqIBSMun><vTribIBSMun>0.00</vTribIBSMun><pAliqCBS>0.0000</pAliqCBS>"
            "<vTribCBS>0.00</vTribCBS></gTribCompraGov></gIBSCBS>");
  EXPECT_EQ(Alertas(w), "");
}

// Each row sets just enough to open a subgroup, or a near miss that must not open it. For example,
// vDif without pDif gives no gDif, and a pAliqIBSUF without tpEnteGov gives no gTribCompraGov.
TEST(NFeXmlWriterReforma, GatilhosDosSubgruposDoGIBSCBS) {
  const struct {
    const char* nome;
    // Takes the note as well as the group because some gates are in Ide.gCompraGov. The lambdas
    // capture nothing, which is what lets them convert to this plain function pointer.
    void (*preparar)(TNFe&, TgIBSCBS&);
    const char* filhos;          // of gIBSCBS
    // One string serves all three groups, with the names that differ between them cut to their
    // first letter; see the loop below.
    const char* filhosDeGrupo;   // of gIBSUF, gIBSMun and gCBS, each
  } casos[] = {
      // A zero vIBS is still written: the schema requires it.
      {"sem valores", [](TNFe&, TgIBSCBS&) {}, "vBC,gIBSUF,gIBSMun,vIBS,gCBS", "p,v"},
      {"redutor de compra governamental leva gRed a cada grupo",
       [](TNFe& n, TgIBSCBS&) { n.Ide.gCompraGov.pRedutor = 10; }, "vBC,gIBSUF,gIBSMun,vIBS,gCBS", "p,gRed,v"},
      {"valor do diferimento sem percentual",
       [](TNFe&, TgIBSCBS& g) { g.gIBSUF.gDif.vDif = 1; g.gIBSMun.gDif.vDif = 1; g.gCBS.gDif.vDif = 1; },
       "vBC,gIBSUF,gIBSMun,vIBS,gCBS", "p,v"},
      {"diferimento e devolucao",
       [](TNFe&, TgIBSCBS& g) {
         // The percentage opens gDif while the amount opens gDevTrib. The pointers lead into g
         // itself, so the loops set all three groups of the caller's object.
         for (TgDif* d : {&g.gIBSUF.gDif, &g.gIBSMun.gDif, &g.gCBS.gDif}) d->pDif = 1;
         for (TgDevTrib* d : {&g.gIBSUF.gDevTrib, &g.gIBSMun.gDevTrib, &g.gCBS.gDevTrib}) d->vDevTrib = 1;
       },
       "vBC,gIBSUF,gIBSMun,vIBS,gCBS", "p,gDif,gDevTrib,v"},
      {"tributacao regular so pela aliquota do IBS UF",
       [](TNFe&, TgIBSCBS& g) { g.gTribRegular.vTribRegIBSUF = 5; g.gTribRegular.pAliqEfetRegCBS = 1; },
       "vBC,gIBSUF,gIBSMun,vIBS,gCBS", "p,v"},
      {"credito presumido sem percentual",
       [](TNFe&, TgIBSCBS& g) { g.gIBSCredPres.vCredPres = 5; g.gCBSCredPres.cCredPres = TcCredPres::cp01; },
       "vBC,gIBSUF,gIBSMun,vIBS,gCBS", "p,v"},
      {"compra governamental sem ente", [](TNFe&, TgIBSCBS& g) { g.gTribCompraGov.pAliqIBSUF = 1; },
       "vBC,gIBSUF,gIBSMun,vIBS,gCBS", "p,v"},
      {"ente sem aliquota de compra governamental",
       [](TNFe& n, TgIBSCBS& g) { n.Ide.gCompraGov.tpEnteGov = TtpEnteGov::tcgUniao; g.gTribCompraGov.pAliqCBS = 1; },
       "vBC,gIBSUF,gIBSMun,vIBS,gCBS", "p,v"},
      {"compra governamental completa",
       [](TNFe& n, TgIBSCBS& g) { n.Ide.gCompraGov.tpEnteGov = TtpEnteGov::tcgUniao; g.gTribCompraGov.pAliqIBSUF = 1; },
       "vBC,gIBSUF,gIBSMun,vIBS,gCBS,gTribCompraGov", "p,v"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    TNFe nfe = NotaDeUmItem(4.00);
    TgIBSCBS g;
    // Runs before the writer is built, so the note is already complete when the round is prepared.
    c.preparar(nfe, g);
    EscritorDeItens w(nfe);
    w.PrepararRodada();
    TZeltXmlNodePtr e = w.GerarGIBSCBS(g);
    EXPECT_EQ(NomesDosFilhos(e), c.filhos);
    // No row sets vIBS, so each one must show the written zero.
    EXPECT_EQ(e->Find("vIBS").Content(), "0.00");
    for (const char* grupo : {"gIBSUF", "gIBSMun", "gCBS"}) {
      std::string filhos;
      for (TZeltXmlNode f : e->Find(grupo).Children()) {
        const std::string n = f.Name();
        // Names starting with "g" stay whole and the others shrink to one letter, so
        // pCBS,gDif,gDevTrib,vCBS becomes "p,gDif,gDevTrib,v" and compares equal to its pIBSUF and
        // pIBSMun counterparts.
        filhos += (filhos.empty() ? "" : ",") + (n.starts_with("g") ? n : n.substr(0, 1));
      }
      EXPECT_EQ(filhos, c.filhosDeGrupo) << grupo;
    }
    EXPECT_EQ(Alertas(w), "");
  }
}

// The group's own gRed is left unset: the note's pRedutor alone forces it out, and both of its
// fields are then written as zero, not filled from the reducer.
TEST(NFeXmlWriterReforma, RedutorDaCompraGovernamentalEscreveReducaoZerada) {
  TNFe nfe = NotaDeUmItem(4.00);
  nfe.Ide.gCompraGov.pRedutor = 10;
  TgIBSUF g;
  g.pIBSUF = 0.1;
  g.vIBSUF = 0.1;
  EscritorDeItens w(nfe);
  w.PrepararRodada();
  EXPECT_EQ(Xml(w.GerarGIBSUF(g)),
            "<gIBSUF><pIBSUF>0.1000</pIBSUF><gRed><pRedAliq>0.0000</pRedAliq><pAliqEfet>0.0000</pAliqEfet>"
            "</gRed><vIBSUF>0.10</vIBSUF></gIBSUF>");
}

// A quantity alone opens no subgroup; a rate or an amount does. The two item totals are written in
// every row, and they are the values given: the retention row has 3.00 of CBS and still a total of
// 0.00.
TEST(NFeXmlWriterReforma, MonofasicoSoComValoresAlemDaQuantidade) {
  const struct {
    const char* nome;
    void (*preparar)(TgIBSCBSMono&);
    const char* esperado;
    const char* alertas;
  } casos[] = {
      {"so as quantidades", [](TgIBSCBSMono& m) {
         m.gMonoPadrao.qBCMono = 10;
         m.gMonoReten.qBCMonoReten = 10;
         m.gMonoRet.qBCMonoRet = 10;
       },
       "<gIBSCBSMono><vTotIBSMonoItem>0.00</vTotIBSMonoItem><vTotCBSMonoItem>0.00</vTotCBSMonoItem></gIBSCBSMono>",
       ""},
      {"padrao com quantidade de quatro decimais", [](TgIBSCBSMono& m) {
         // The fifth decimal rounds the quantity up to 1000.1235. The amounts below agree with it:
         // at 0.1234 it gives 123.42 and at 0.9 it gives 900.11.
         m.gMonoPadrao.qBCMono = 1000.12345;
         m.gMonoPadrao.adRemIBS = 0.1234;
         m.gMonoPadrao.adRemCBS = 0.9;
         m.gMonoPadrao.vIBSMono = 123.42;
         m.gMonoPadrao.vCBSMono = 900.11;
         m.vTotIBSMonoItem = 123.42;
         m.vTotCBSMonoItem = 900.11;
       },
       "<gIBSCBSMono><gMonoPadrao><qBCMono>1000.1235</qBCMono><adRemIBS>0.1234</adRemIBS>"
       "<adRemCBS>0.9000</adRemCBS><vIBSMono>123.42</vIBSMono><vCBSMono>900.11</vCBSMono></gMonoPadrao>"
       "<vTotIBSMonoItem>123.42</vTotIBSMonoItem><vTotCBSMonoItem>900.11</vTotCBSMonoItem></gIBSCBSMono>",
       ""},
      // The CBS deferral rate has two decimals in the schema, its IBS twin four.
      {"diferimento", [](TgIBSCBSMono& m) {
         m.gMonoDif.pDifIBS = 12.5;
         m.gMonoDif.pDifCBS = 12.5;
       },
       "<gIBSCBSMono><gMonoDif><pDifIBS>12.5000</pDifIBS><vIBSMonoDif>0.00</vIBSMonoDif>"
       "<pDifCBS>12.50</pDifCBS><vCBSMonoDif>0.00</vCBSMonoDif></gMonoDif>"
       "<vTotIBSMonoItem>0.00</vTotIBSMonoItem><vTotCBSMonoItem>0.00</vTotCBSMonoItem></gIBSCBSMono>",
       ""},
      // The group is written; the quantity it needs is missing, and the schema takes no zero.
      {"retencao sem quantidade", [](TgIBSCBSMono& m) { m.gMonoReten.vCBSMonoReten = 3; },
       "<gIBSCBSMono><gMonoReten><qBCMonoReten>0.0000</qBCMonoReten><adRemIBSReten>0.0000</adRemIBSReten>"
       "<vIBSMonoReten>0.00</vIBSMonoReten><adRemCBSReten>0.0000</adRemCBSReten>"
       "<vCBSMonoReten>3.00</vCBSMonoReten></gMonoReten>"
       "<vTotIBSMonoItem>0.00</vTotIBSMonoItem><vTotCBSMonoItem>0.00</vTotCBSMonoItem></gIBSCBSMono>",
       "UB91|qBCMonoReten|Quantidade tributada sujeita a retenção|Nenhum valor informado"},
      {"retido anteriormente", [](TgIBSCBSMono& m) {
         // The rate opens the group here. The amount stays 0.00 although 2 x 1 would be 2.00,
         // since the writer does not work amounts out.
         m.gMonoRet.qBCMonoRet = 2;
         m.gMonoRet.adRemIBSRet = 1;
       },
       "<gIBSCBSMono><gMonoRet><qBCMonoRet>2.0000</qBCMonoRet><adRemIBSRet>1.0000</adRemIBSRet>"
       "<vIBSMonoRet>0.00</vIBSMonoRet><adRemCBSRet>0.0000</adRemCBSRet><vCBSMonoRet>0.00</vCBSMonoRet>"
       "</gMonoRet><vTotIBSMonoItem>0.00</vTotIBSMonoItem><vTotCBSMonoItem>0.00</vTotCBSMonoItem></gIBSCBSMono>",
       ""},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    TNFe nfe = NotaDeUmItem(4.00);
    TgIBSCBSMono m;
    c.preparar(m);
    EscritorDeItens w(nfe);
    w.PrepararRodada();
    EXPECT_EQ(Xml(w.GerarGIBSCBSMono(m)), c.esperado);
    EXPECT_EQ(Alertas(w), c.alertas);
  }
}

TEST(NFeXmlWriterReforma, TransferenciaECreditoDaZonaFranca) {
  TNFe nfe = NotaDeUmItem(4.00);
  EscritorDeItens w(nfe);
  w.PrepararRodada();
  TgTransfCred t;
  // Only one of the two amounts is set; the other must still be written as zero.
  t.vIBS = 10;
  EXPECT_EQ(Xml(w.GerarGTransfCred(t)), "<gTransfCred><vIBS>10.00</vIBS><vCBS>0.00</vCBS></gTransfCred>");
  TCredPresIBSZFM z;
  z.tpCredPresIBSZFM = TTpCredPresIBSZFM::tcpSemCredito;  // "0" is a real code
  EXPECT_EQ(Xml(w.GerarGCredPresIBSZFM(z)), "<gCredPresIBSZFM><tpCredPresIBSZFM>0</tpCredPresIBSZFM></gCredPresIBSZFM>");
  // With a nonzero amount vCredPresIBSZFM joins the code; in the case above the amount was zero
  // and the element was left out.
  z.tpCredPresIBSZFM = TTpCredPresIBSZFM::tcpBensInformaticaOutros;
  z.vCredPresIBSZFM = 7.5;
  EXPECT_EQ(Xml(w.GerarGCredPresIBSZFM(z)),
            "<gCredPresIBSZFM><tpCredPresIBSZFM>4</tpCredPresIBSZFM><vCredPresIBSZFM>7.50</vCredPresIBSZFM>"
            "</gCredPresIBSZFM>");
  // Checked once, after all three calls on the same writer.
  EXPECT_EQ(Alertas(w), "");
}

// With no values set, only the two codes are written. Any row with a value or a unit gets vBCIS,
// pIS and vIS, zeros included, while pISEspec and the unit pair appear only when used.
TEST(NFeXmlWriterReforma, ImpostoSeletivo) {
  const struct {
    const char* nome;
    void (*preparar)(TgIS&);
    const char* esperado;
    const char* alertas;
  } casos[] = {
      {"sem valores", [](TgIS&) {}, "<IS><CSTIS>000</CSTIS><cClassTribIS>000001</cClassTribIS></IS>", ""},
      {"aliquota ad valorem", [](TgIS& s) {
         s.vBCIS = 100;
         s.pIS = 10;
         s.vIS = 10;
       },
       "<IS><CSTIS>000</CSTIS><cClassTribIS>000001</cClassTribIS><vBCIS>100.00</vBCIS><pIS>10.00</pIS>"
       "<vIS>10.00</vIS></IS>",
       ""},
      {"aliquota especifica por unidade", [](TgIS& s) {
         s.vBCIS = 100;
         s.pIS = 0;
         // 1.50 per unit times 2.5 units gives the 3.75 of vIS. The ad valorem rate is zero and is
         // written all the same.
         s.pISEspec = 1.5;
         s.uTrib = "LT";
         s.qTrib = 2.5;
         s.vIS = 3.75;
       },
       "<IS><CSTIS>000</CSTIS><cClassTribIS>000001</cClassTribIS><vBCIS>100.00</vBCIS><pIS>0.00</pIS>"
       "<pISEspec>1.50</pISEspec><uTrib>LT</uTrib><qTrib>2.5000</qTrib><vIS>3.75</vIS></IS>",
       ""},
      // Unit and quantity are one pair in the schema and a zero quantity is refused.
      {"unidade sem quantidade", [](TgIS& s) { s.uTrib = "UN"; },
       "<IS><CSTIS>000</CSTIS><cClassTribIS>000001</cClassTribIS><vBCIS>0.00</vBCIS><pIS>0.00</pIS>"
       "<uTrib>UN</uTrib><qTrib>0.0000</qTrib><vIS>0.00</vIS></IS>",
       "UB10|qTrib|Quantidade Tributável|Nenhum valor informado"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    TNFe nfe = NotaDeUmItem(4.00);
    TgIS s;
    // The codes are common to all rows and set before preparar, so a row only has to add its
    // values.
    s.CSTIS = TCSTIS::cstis000;
    s.cClassTribIS = "000001";
    c.preparar(s);
    EscritorDeItens w(nfe);
    w.PrepararRodada();
    EXPECT_EQ(Xml(w.GerarIS(s)), c.esperado);
    EXPECT_EQ(Alertas(w), c.alertas);
  }
}

TEST(NFeXmlWriterReforma, DocumentoReferenciadoPeloItem) {
  const std::string chave =
      MontarChaveDeAcesso(35, "34567890000130", 1, TDateTime::EncodeDate(2024, 5, 6), 4521, 1, 73920145, 55);
  std::string chaveErrada = chave;
  // Changes the check digit alone, wrapping 9 to 0, so the key keeps its length and its other
  // digits but can no longer verify.
  chaveErrada.back() = chave.back() == '9' ? '0' : static_cast<char>(chave.back() + 1);
  // A key of blanks counts as no reference and gives nothing, even with an item number. Item
  // number 0 drops only nItem, and a key that fails verification is written as given, with an
  // alert.
  const struct {
    std::string chave;
    int nItem;
    std::string esperado;
    std::string alertas;
  } casos[] = {
      {"   ", 3, "", ""},
      {chave, 3, "<DFeReferenciado><chaveAcesso>" + chave + "</chaveAcesso><nItem>3</nItem></DFeReferenciado>", ""},
      {chave, 0, "<DFeReferenciado><chaveAcesso>" + chave + "</chaveAcesso></DFeReferenciado>", ""},
      {chaveErrada, 0, "<DFeReferenciado><chaveAcesso>" + chaveErrada + "</chaveAcesso></DFeReferenciado>",
       "VB02|chaveAcesso|Chave de acesso do DF-e referenciado|Conteúdo inválido"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.chave + " " + std::to_string(c.nItem));
    TNFe nfe = NotaDeUmItem(4.00);
    EscritorDeItens w(nfe);
    w.PrepararRodada();
    TDFeReferenciado d;
    d.chaveAcesso = c.chave;
    d.nItem = c.nItem;
    EXPECT_EQ(Xml(w.GerarDFeReferenciado(d)), c.esperado);
    EXPECT_EQ(Alertas(w), c.alertas);
  }
}

// Goes through the whole document to show that an item's group reaches the totals, and that
// nothing of it is carried over when the same writer generates again.
TEST(NFeXmlWriterReforma, ItemComIBSCBSLevaOTotalAoIBSCBSTotEmCadaGeracao) {
  TNFe nfe = fixtures::NFeExemplo();
  TIBSCBS& g = nfe.Det[1].Imposto.IBSCBS;
  // A CST without subgroup is enough to bring out IBSCBSTot. It is set on the second item only, so
  // clearing it later leaves the note without any IBSCBS group.
  g.CST = TCSTIBSCBS::cst410;
  g.cClassTrib = "410001";
  TNFeXmlWriter w(nfe);
  w.GerarXml();
  TZeltXmlNode infNFe = w.Document().Root().Find("infNFe");
  EXPECT_TRUE(infNFe.Find("total").Find("IBSCBSTot"));
  EXPECT_EQ(infNFe.FindAll("det")[1].Find("imposto").Find("IBSCBS").Find("CST").Content(), "410");

  // The next generation starts afresh: without the item's group no reform total is written.
  g.CST = TCSTIBSCBS::cstNenhum;
  // The writer sees the change made through g because it reads the caller's note again. The nodes
  // are then looked up anew from Document(), not through the infNFe taken from the first
  // generation.
  w.GerarXml();
  EXPECT_FALSE(w.Document().Root().Find("infNFe").Find("total").Find("IBSCBSTot"));
}

}  // namespace
}  // namespace zelt
