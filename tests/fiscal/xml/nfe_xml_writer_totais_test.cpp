// tests/fiscal/xml/nfe_xml_writer_totais_test.cpp
// The total group: which fields each layout version has, mandatory zeros against optional
// ones, the gates of ISSQNtot, retTrib, ISTot and the reform totals (IBSCBSTot follows the
// items, not the values), and vNFTot.
#include <gtest/gtest.h>

#include "escritor_grupos.hpp"
#include "fiscal/model/nfe_classes.hpp"

namespace zelt {
namespace {

using escritor_teste::EscritorDeGrupos;
using escritor_teste::NomesDosFilhos;
using escritor_teste::V;
using escritor_teste::Xml;

TEST(NFeXmlWriterTotais, CamposDoICMSTotPorVersao) {
  TNFe nfe;
  TICMSTot& t = nfe.Total.ICMSTot;
  // Every value non-zero, so that only the version decides what is written.
  Currency* campos[] = {&t.vBC, &t.vICMS, &t.vICMSDeson, &t.vFCPUFDest, &t.vICMSUFDest,
                        &t.vICMSUFRemet, &t.vFCP, &t.vBCST, &t.vST, &t.vFCPST, &t.vFCPSTRet,
                        &t.vProd, &t.vFrete, &t.vSeg, &t.vDesc, &t.vII, &t.vIPI, &t.vIPIDevol,
                        &t.vPIS, &t.vCOFINS, &t.vOutro, &t.vNF, &t.vTotTrib, &t.vICMSMono,
                        &t.vICMSMonoReten, &t.vICMSMonoRet, &t.qBCMono, &t.qBCMonoReten,
                        &t.qBCMonoRet};
  // 1.005 lies exactly halfway between 1.00 and 1.01. It is passed as text because a double cannot
  // hold it exactly, and the rounding checked below would then depend on the binary error.
  for (Currency* c : campos) *c = V("1.005");

  // Each layout extends the one before: 3.10 adds vICMSDeson and the three values of the
  // interstate split, 4.00 adds the FCP fields, the single-phase quantities and amounts, and
  // vIPIDevol. The names are joined by commas in document order, so a misplaced field fails too.
  const struct {
    double versao;
    const char* filhos;
  } casos[] = {
      {2.00, "vBC,vICMS,vBCST,vST,vProd,vFrete,vSeg,vDesc,vII,vIPI,vPIS,vCOFINS,vOutro,vNF,vTotTrib"},
      {3.10,
       "vBC,vICMS,vICMSDeson,vFCPUFDest,vICMSUFDest,vICMSUFRemet,vBCST,vST,vProd,vFrete,vSeg,vDesc,"
       "vII,vIPI,vPIS,vCOFINS,vOutro,vNF,vTotTrib"},
      {4.00,
       "vBC,vICMS,vICMSDeson,vFCPUFDest,vICMSUFDest,vICMSUFRemet,vFCP,vBCST,vST,vFCPST,vFCPSTRet,"
       "qBCMono,vICMSMono,qBCMonoReten,vICMSMonoReten,qBCMonoRet,vICMSMonoRet,vProd,vFrete,vSeg,"
       "vDesc,vII,vIPI,vIPIDevol,vPIS,vCOFINS,vOutro,vNF,vTotTrib"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.versao);
    nfe.infNFe.Versao = c.versao;
    EscritorDeGrupos w(nfe);
    TZeltXmlNodePtr e = w.GerarICMSTot();
    EXPECT_EQ(NomesDosFilhos(e), c.filhos);
    // Quantities are written with two decimals like the amounts, halves away from zero.
    for (TZeltXmlNode f : e->Children()) EXPECT_EQ(f.Content(), "1.01") << f.Name();
    EXPECT_TRUE(w.ListaDeAlertas.empty());
  }
}

TEST(NFeXmlWriterTotais, DocumentoZeradoTemSoOICMSTotComZerosObrigatorios) {
  TNFe nfe;
  nfe.infNFe.Versao = 4.00;
  EscritorDeGrupos w(nfe);
  // Compared with the full 4.00 list above, the zero document lacks vFCPUFDest, vICMSUFDest,
  // vICMSUFRemet, the six single-phase fields and vTotTrib. Those are optional and vanish at zero;
  // the others are written as 0.00 without an alert.
  EXPECT_EQ(Xml(w.GerarTotal()),
            "<total><ICMSTot><vBC>0.00</vBC><vICMS>0.00</vICMS><vICMSDeson>0.00</vICMSDeson>"
            "<vFCP>0.00</vFCP><vBCST>0.00</vBCST><vST>0.00</vST><vFCPST>0.00</vFCPST>"
            "<vFCPSTRet>0.00</vFCPSTRet><vProd>0.00</vProd><vFrete>0.00</vFrete><vSeg>0.00</vSeg>"
            "<vDesc>0.00</vDesc><vII>0.00</vII><vIPI>0.00</vIPI><vIPIDevol>0.00</vIPIDevol>"
            "<vPIS>0.00</vPIS><vCOFINS>0.00</vCOFINS><vOutro>0.00</vOutro><vNF>0.00</vNF>"
            "</ICMSTot></total>");
  EXPECT_TRUE(w.ListaDeAlertas.empty());
}

TEST(NFeXmlWriterTotais, ISSQNtotSoComUmDosCincoPrimeirosValores) {
  const struct {
    const char* nome;
    double versao;
    // The lambdas capture nothing and so convert to a plain function pointer. Each one changes
    // just the fields its case is about, and the rest keep the defaults of TISSQNtot.
    void (*preparar)(TISSQNtot&);
    const char* esperado;
    std::vector<std::string> alertas;
  } casos[] = {
      {"so deducao", 4.00, [](TISSQNtot& t) { t.vDeducao = V("5"); }, "", {}},
      {"so retencao", 4.00, [](TISSQNtot& t) { t.vISSRet = V("5"); }, "", {}},
      {"servico sem data de competencia", 4.00,
       [](TISSQNtot& t) {
         // vServ opens the group, and vISSRet, which cannot open it alone, is then written with
         // it. The missing date still gives an empty dCompet plus an alert, and cRegTrib shows the
         // default, as the case does not set it.
         t.vServ = V("100");
         t.vISSRet = V("2");
       },
       "<ISSQNtot><vServ>100.00</vServ><dCompet></dCompet><vISSRet>2.00</vISSRet>"
       "<cRegTrib>1</cRegTrib></ISSQNtot>",
       {"W22a|dCompet|Data da Prestação do Serviço|Nenhum valor informado"}},
      {"regime nenhum nunca escrito", 3.10,
       [](TISSQNtot& t) {
         t.vISS = V("3");
         t.dCompet = TDateTime::EncodeDate(2024, 5, 6);
         // A regime of "none" leaves the element out altogether instead of writing a value for it.
         t.cRegTrib = TpcnRegTribISSQN::RTISSNenhum;
       },
       "<ISSQNtot><vISS>3.00</vISS><dCompet>2024-05-06</dCompet></ISSQNtot>", {}},
      {"layout 2.00 para em vCOFINS", 2.00,
       [](TISSQNtot& t) {
         // vCOFINS is enough to open the group. In layout 2.00 the fields after it are not written
         // although two of them are set, and the unset date raises no alert because dCompet is not
         // reached.
         t.vCOFINS = V("1");
         t.vDeducao = V("5");
         t.cRegTrib = TpcnRegTribISSQN::RTISSMEI;
       },
       "<ISSQNtot><vCOFINS>1.00</vCOFINS></ISSQNtot>", {}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    TNFe nfe;
    nfe.infNFe.Versao = c.versao;
    c.preparar(nfe.Total.ISSQNtot);
    EscritorDeGrupos w(nfe);
    EXPECT_EQ(Xml(w.GerarISSQNtot()), c.esperado);
    EXPECT_EQ(w.ListaDeAlertas, c.alertas);
  }
}

TEST(NFeXmlWriterTotais, RetTribSoComValoresPositivos) {
  TNFe nfe;
  nfe.infNFe.Versao = 4.00;
  // A negative value does not open retTrib. Once vIRRF is positive the group exists, and the same
  // -1 is then written in it: the gate looks for a positive value, the field itself merely for a
  // non-zero one.
  nfe.Total.retTrib.vRetCSLL = V("-1");
  EscritorDeGrupos w(nfe);
  EXPECT_EQ(Xml(w.GerarRetTrib()), "");
  nfe.Total.retTrib.vIRRF = V("15.5");
  EXPECT_EQ(Xml(w.GerarRetTrib()), "<retTrib><vRetCSLL>-1.00</vRetCSLL><vIRRF>15.50</vIRRF></retTrib>");
}

TEST(NFeXmlWriterTotais, ISTotEVNFTot) {
  TNFe nfe;
  nfe.infNFe.Versao = 3.10;
  // The negative vIS keeps ISTot out of the total. The version is not the reason, since 0.5 brings
  // the group out further down with the same 3.10.
  nfe.Total.ISTot.vIS = -2;
  nfe.Total.vNFTot = 123.455;
  EscritorDeGrupos w(nfe);
  TZeltXmlNodePtr total = w.GerarTotal();
  EXPECT_EQ(NomesDosFilhos(total), "ICMSTot,vNFTot");  // vNFTot whatever the version
  EXPECT_EQ(total->Find("vNFTot").Content(), "123.46");

  nfe.Total.ISTot.vIS = 0.5;
  EXPECT_EQ(Xml(w.GerarISTot(nfe.Total.ISTot)), "<ISTot><vIS>0.50</vIS></ISTot>");
}

TEST(NFeXmlWriterTotais, IBSCBSTotSegueOsItensNaoOsValores) {
  TNFe nfe;
  nfe.infNFe.Versao = 4.00;
  nfe.Total.IBSCBSTot.vBCIBSCBS = 100;
  nfe.Total.IBSCBSTot.gCBS.vCBS = 0.9;
  {
    // The flag starts lowered in a new writer, and no item group has raised it here, so the group
    // stays empty in spite of a base of 100 and a CBS of 0.9.
    EscritorDeGrupos w(nfe);
    EXPECT_EQ(Xml(w.GerarIBSCBSTot(nfe.Total.IBSCBSTot)), "");
  }
  TNFe zerada;
  zerada.infNFe.Versao = 4.00;
  EscritorDeGrupos w(zerada);
  // Raised by hand, this stands for what an item's IBSCBS group does during a run. With it the
  // group appears for a zero document, holding the mandatory base and none of the subgroups.
  w.FpGerarGrupoIBSCBSTot = true;
  EXPECT_EQ(Xml(w.GerarIBSCBSTot(zerada.Total.IBSCBSTot)),
            "<IBSCBSTot><vBCIBSCBS>0.00</vBCIBSCBS></IBSCBSTot>");
  // GerarTotal called directly leaves the flag as it is, so the group is also present in the whole
  // total, after ICMSTot.
  EXPECT_EQ(NomesDosFilhos(w.GerarTotal()), "ICMSTot,IBSCBSTot");
}

TEST(NFeXmlWriterTotais, GatilhosDosSubgruposDoIBSCBSTot) {
  // gIBS opens by a deferral of the state or of the municipality, while vIBSUF, a presumed credit
  // or a negative vIBS alone does not open it. gCBS likewise opens by its deferral but not by
  // vCredPres, and a single withheld amount is enough for gMono.
  const struct {
    const char* nome;
    void (*preparar)(TIBSCBSTot&);
    const char* filhos;
  } casos[] = {
      {"so vIBSUF", [](TIBSCBSTot& t) { t.gIBS.gIBSUFTot.vIBSUF = 1; }, "vBCIBSCBS"},
      {"so credito presumido", [](TIBSCBSTot& t) { t.gIBS.vCredPres = 1; }, "vBCIBSCBS"},
      {"diferimento da UF", [](TIBSCBSTot& t) { t.gIBS.gIBSUFTot.vDif = 1; }, "vBCIBSCBS,gIBS"},
      {"diferimento do municipio", [](TIBSCBSTot& t) { t.gIBS.gIBSMunTot.vDif = 1; }, "vBCIBSCBS,gIBS"},
      {"vIBS negativo", [](TIBSCBSTot& t) { t.gIBS.vIBS = -1; }, "vBCIBSCBS"},
      {"so vCredPres da CBS", [](TIBSCBSTot& t) { t.gCBS.vCredPres = 1; }, "vBCIBSCBS"},
      {"diferimento da CBS", [](TIBSCBSTot& t) { t.gCBS.vDif = 1; }, "vBCIBSCBS,gCBS"},
      {"monofasico retido", [](TIBSCBSTot& t) { t.gMono.vCBSMonoRet = 1; }, "vBCIBSCBS,gMono"},
      {"todos",
       [](TIBSCBSTot& t) {
         t.gIBS.vIBS = 1;
         t.gCBS.vCBS = 1;
         t.gMono.vIBSMono = 1;
       },
       "vBCIBSCBS,gIBS,gCBS,gMono"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    TNFe nfe;
    nfe.infNFe.Versao = 4.00;
    c.preparar(nfe.Total.IBSCBSTot);
    EscritorDeGrupos w(nfe);
    // Without the flag each case would give an empty result, and the gates of the subgroups would
    // never be reached.
    w.FpGerarGrupoIBSCBSTot = true;
    EXPECT_EQ(NomesDosFilhos(w.GerarIBSCBSTot(nfe.Total.IBSCBSTot)), c.filhos);
  }
}

TEST(NFeXmlWriterTotais, SubgruposDoIBSCBSTotCompletos) {
  TNFe nfe;
  nfe.infNFe.Versao = 4.00;
  TIBSCBSTot& t = nfe.Total.IBSCBSTot;
  t.vBCIBSCBS = 1000;
  // Either this deferral or the vIBS below would open gIBS. An opened subgroup is written in full,
  // so fields nobody set, such as vDevTrib, appear as 0.00.
  t.gIBS.gIBSUFTot.vDif = 1.5;
  t.gIBS.gIBSMunTot.vIBSMun = 2.25;
  t.gIBS.vIBS = 3;
  t.gCBS.vCBS = 9;
  // 0.125 is exact in binary and a true half, so the expected 0.13 shows rounding away from zero.
  t.gCBS.vCredPresCondSus = 0.125;
  // A single amount opens gMono, and its five other fields follow as zeros.
  t.gMono.vCBSMonoReten = 4;
  EscritorDeGrupos w(nfe);
  w.FpGerarGrupoIBSCBSTot = true;
  EXPECT_EQ(Xml(w.GerarIBSCBSTot(t)),
            "<IBSCBSTot><vBCIBSCBS>1000.00</vBCIBSCBS>"
            "<gIBS><gIBSUF><vDif>1.50</vDif><vDevTrib>0.00</vDevTrib><vIBSUF>0.00</vIBSUF></gIBSUF>"
            "<gIBSMun><vDif>0.00</vDif><vDevTrib>0.00</vDevTrib><vIBSMun>2.25</vIBSMun></gIBSMun>"
            "<vIBS>3.00</vIBS><vCredPres>0.00</vCredPres><vCredPresCondSus>0.00</vCredPresCondSus></gIBS>"
            "<gCBS><vDif>0.00</vDif><vDevTrib>0.00</vDevTrib><vCBS>9.00</vCBS><vCredPres>0.00</vCredPres>"
            "<vCredPresCondSus>0.13</vCredPresCondSus></gCBS>"
            "<gMono><vIBSMono>0.00</vIBSMono><vCBSMono>0.00</vCBSMono><vIBSMonoReten>0.00</vIBSMonoReten>"
            "<vCBSMonoReten>4.00</vCBSMonoReten><vIBSMonoRet>0.00</vIBSMonoRet><vCBSMonoRet>0.00</vCBSMonoRet>"
            "</gMono></IBSCBSTot>");
  EXPECT_TRUE(w.ListaDeAlertas.empty());
}

}  // namespace
}  // namespace zelt
