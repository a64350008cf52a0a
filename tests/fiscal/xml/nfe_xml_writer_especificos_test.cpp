// tests/fiscal/xml/nfe_xml_writer_especificos_test.cpp
// The special product groups: vehicle fields by layout version, medicines before and from
// 4.00 with their limit, weapons, and the fuel group (the LPG blend and its number formats,
// the optional parts, the state check, and the older layouts' own fuel ICMS groups).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "escritor_itens_teste.hpp"
#include "grupos_do_item_teste.hpp"

namespace zelt {
namespace {

using escritor_teste::Alertas;
using escritor_teste::EscritorDeItens;
using escritor_teste::NomesDosFilhos;
using escritor_teste::NotaDeUmItem;
using escritor_teste::V;
using escritor_teste::Xml;

// The filled sample vehicle has to come out whole, in layout order and with no alert. The text
// comparison fixes the number formats too: CMT carries four decimals, while pot, cilin and the
// weights are written as they stand.
TEST(NFeXmlWriterEspecificos, VeiculoCompleto) {
  TNFe nfe = NotaDeUmItem(4.00);
  grupos_teste::PreencherVeiculo(nfe.Det[0].Prod.veicProd);
  EscritorDeItens w(nfe);
  // In this file PrepararRodada runs on each writer once the note has been filled and before the
  // first Gerar call; keep that order in new cases.
  w.PrepararRodada();
  EXPECT_EQ(Xml(w.GerarVeicProd(0)),
            "<veicProd><tpOp>1</tpOp><chassi>9BWZZZ377VT004251</chassi><cCor>1</cCor><xCor>BRANCO</xCor>"
            "<pot>110</pot><cilin>1598</cilin><pesoL>1100</pesoL><pesoB>1500</pesoB><nSerie>004251</nSerie>"
            "<tpComb>16</tpComb><nMotor>CFZ123456</nMotor><CMT>1500.0000</CMT><dist>2470</dist>"
            "<anoMod>2024</anoMod><anoFab>2024</anoFab><tpPint>S</tpPint><tpVeic>6</tpVeic><espVeic>1</espVeic>"
            "<VIN>N</VIN><condVeic>1</condVeic><cMod>123456</cMod><cCorDENATRAN>11</cCorDENATRAN>"
            "<lota>5</lota><tpRest>0</tpRest></veicProd>");
  EXPECT_EQ(Alertas(w), "");

  // Two spaces, not an empty string, so a blank chassis has to count as missing and suppress the
  // whole group although the other fields are still filled. The same writer is used again, so it
  // must read the note at the time of the call.
  nfe.Det[0].Prod.veicProd.chassi = "  ";
  EXPECT_FALSE(w.GerarVeicProd(0));
}

// Two names change between the layouts, cilin for CM3 and CMT for CMKG, and 1.10 ends at cMod,
// without cCorDENATRAN, lota and tpRest. Only the names and their order are compared here; the
// texts are covered by the test above.
TEST(NFeXmlWriterEspecificos, CamposDoVeiculoPorVersao) {
  const struct {
    double versao;
    const char* filhos;
  } casos[] = {
      {2.00,
       "tpOp,chassi,cCor,xCor,pot,cilin,pesoL,pesoB,nSerie,tpComb,nMotor,CMT,dist,anoMod,anoFab,tpPint,tpVeic,"
       "espVeic,VIN,condVeic,cMod,cCorDENATRAN,lota,tpRest"},
      {1.10,
       "tpOp,chassi,cCor,xCor,pot,CM3,pesoL,pesoB,nSerie,tpComb,nMotor,CMKG,dist,anoMod,anoFab,tpPint,tpVeic,"
       "espVeic,VIN,condVeic,cMod"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.versao);
    TNFe nfe = NotaDeUmItem(c.versao);
    grupos_teste::PreencherVeiculo(nfe.Det[0].Prod.veicProd);
    nfe.Det[0].Prod.veicProd.anoMod = 0;  // mandatory with no minimum length: a single zero
    EscritorDeItens w(nfe);
    w.PrepararRodada();
    // The node is kept because both the list of names and the single anoMod value are read from
    // it. Alerts are collected while the group is being built, so they are read last.
    TZeltXmlNodePtr e = w.GerarVeicProd(0);
    EXPECT_EQ(NomesDosFilhos(e), c.filhos);
    EXPECT_EQ(e->Find("anoMod").Content(), "0");
    EXPECT_EQ(Alertas(w), "");
  }
}

// The version decides which fields of a medicine are written and how many medicines are allowed.
// Each block builds its own note and writer, so the alerts of one never mix with those of the
// other.
TEST(NFeXmlWriterEspecificos, MedicamentosAntesEDesde400) {
  {
    TNFe nfe = NotaDeUmItem(4.00);
    grupos_teste::PreencherMedicamento(nfe.Det[0].Prod.med.New());
    // This entry has no vPMC, yet the element is still expected as 0.00. ISENTO has only six
    // characters, so it raises the length alert but is written all the same.
    TMedCollectionItem& isento = nfe.Det[0].Prod.med.New();
    isento.cProdANVISA = "ISENTO";
    isento.xMotivoIsencao = "PRODUTO ISENTO DE REGISTRO";
    EscritorDeItens w(nfe);
    w.PrepararRodada();
    // Both are written; the limit of one is reported after them.
    EXPECT_EQ(Xml(w.GerarMed(0)),
              "<med><cProdANVISA>1234567890123</cProdANVISA><vPMC>35.90</vPMC></med>"
              "<med><cProdANVISA>ISENTO</cProdANVISA><xMotivoIsencao>PRODUTO ISENTO DE REGISTRO</xMotivoIsencao>"
              "<vPMC>0.00</vPMC></med>");
    EXPECT_EQ(Alertas(w),
              "K01a|cProdANVISA|Código de Produto da ANVISA|Tamanho menor que o mínimo permitido [ISENTO]\n"
              "K01|med|Numero do item|Número de ocorrências maior que o máximo permitido - Máximo 1");
  }
  {
    TNFe nfe = NotaDeUmItem(3.10);
    TMedCollectionItem& m = nfe.Det[0].Prod.med.New();
    // The helper also fills cProdANVISA, as the 4.00 block shows, and at 3.10 it must not appear.
    // The lot fields set next take its place, with qLote at three decimals: 120.5 becomes 120.500.
    grupos_teste::PreencherMedicamento(m);
    m.nLote = "L2024-05";
    m.qLote = V("120.5");
    m.dFab = TDateTime::EncodeDate(2024, 1, 15);
    m.dVal = TDateTime::EncodeDate(2026, 1, 15);
    nfe.Det[0].Prod.med.New();  // a second one is within the older limit of 500
    EscritorDeItens w(nfe);
    w.PrepararRodada();
    const std::vector<TZeltXmlNodePtr> lista = w.GerarMed(0);
    // Stops the test here if the count is wrong, since lista[0] would otherwise read past the end
    // of an empty list.
    ASSERT_EQ(lista.size(), 2u);
    EXPECT_EQ(Xml(lista[0]),
              "<med><nLote>L2024-05</nLote><qLote>120.500</qLote><dFab>2024-01-15</dFab><dVal>2026-01-15</dVal>"
              "<vPMC>35.90</vPMC></med>");
    // All three alerts come from the second, empty medicine, as the first has its lot and dates. A
    // missing qLote raises none, and neither does the count of two.
    EXPECT_EQ(Alertas(w),
              "K02|nLote|Número do Lote do medicamento|Nenhum valor informado\n"
              "K04|dFab|Data de fabricação|Nenhum valor informado\n"
              "K05|dVal|Data de validade|Nenhum valor informado");
  }
}

TEST(NFeXmlWriterEspecificos, ArmasComLimiteDeQuinhentas) {
  TNFe nfe = NotaDeUmItem(4.00);
  // 501 is one more than the limit. Every weapon must still be returned, and the excess gives a
  // single alert for the list, not one for each extra item.
  for (int n = 0; n < 501; ++n) grupos_teste::PreencherArma(nfe.Det[0].Prod.arma.New());
  // Only the first weapon is changed, because it is the one whose text is compared; its type is
  // expected as 1.
  nfe.Det[0].Prod.arma[0].tpArma = TpcnTipoArma::taUsoRestrito;
  EscritorDeItens w(nfe);
  w.PrepararRodada();
  const std::vector<TZeltXmlNodePtr> lista = w.GerarArma(0);
  ASSERT_EQ(lista.size(), 501u);
  EXPECT_EQ(Xml(lista[0]),
            "<arma><tpArma>1</tpArma><nSerie>SN123456</nSerie><nCano>CN654321</nCano>"
            "<descr>PISTOLA CALIBRE .380 ACABAMENTO OXIDADO</descr></arma>");
  EXPECT_EQ(Alertas(w), "L01|arma|Numero do item|Número de ocorrências maior que o máximo permitido - Máximo 500");
}

// The sample figures agree with each other, so change them together: 60 + 25.5 + 14.5 and 70 + 30
// both make 100 percent, 13 x 0.10 gives the vCIDE of 1.30, and the pump readings differ by the 13
// of qTemp.
TEST(NFeXmlWriterEspecificos, GasLiquefeitoCompleto) {
  TNFe nfe = NotaDeUmItem(4.00);
  grupos_teste::PreencherGLP(nfe.Det[0].Prod.comb);
  EscritorDeItens w(nfe);
  w.PrepararRodada();
  EXPECT_EQ(Xml(w.GerarComb(0)),
            "<comb><cProdANP>210203001</cProdANP><descANP>GLP</descANP><pGLP>60.0000</pGLP><pGNn>25.5000</pGNn>"
            "<pGNi>14.5000</pGNi><vPart>4.20</vPart><CODIF>1234567</CODIF><qTemp>13.0000</qTemp>"
            "<UFCons>SP</UFCons><CIDE><qBCProd>13.0000</qBCProd><vAliqProd>0.1000</vAliqProd><vCIDE>1.30</vCIDE>"
            "</CIDE><encerrante><nBico>1</nBico><nBomba>2</nBomba><nTanque>3</nTanque>"
            "<vEncIni>1000.000</vEncIni><vEncFin>1013.000</vEncFin></encerrante><pBio>12.0000</pBio>"
            "<origComb><indImport>0</indImport><cUFOrig>35</cUFOrig><pOrig>70.0000</pOrig></origComb>"
            "<origComb><indImport>1</indImport><cUFOrig>33</cUFOrig><pOrig>30.0000</pOrig></origComb></comb>");
  EXPECT_EQ(Alertas(w), "");
}

// The children of comb by name; the LPG shares and pMixGN with their text.
std::string FilhosDoComb(const TZeltXmlNodePtr& e) {
  // A missing group gives "-", so it can't be confused with a group that exists but has no
  // children, which gives an empty string.
  if (!e) return "-";
  std::string r;
  for (TZeltXmlNode f : e->Children()) {
    std::string n = f.Name();
    if (n == "pGLP" || n == "pGNn" || n == "pGNi" || n == "pMixGN") n += "=" + f.Content();
    r += (r.empty() ? "" : ",") + n;
  }
  return r;
}

// Each name is preceded by its comma, so the result can be appended straight to a list that
// already has entries: two repeats of origComb give ",origComb,origComb", and zero gives nothing.
std::string Repetido(const std::string& nome, int vezes) {
  std::string r;
  for (int n = 0; n < vezes; ++n) r += "," + nome;
  return r;
}

// Every row starts from the complete LPG sample and changes only what it is about, so a child
// missing from the expected list was dropped because of that change or the version.
TEST(NFeXmlWriterEspecificos, VariantesDoCombustivel) {
  const struct {
    const char* nome;
    double versao;
    // A plain function pointer is enough because the lambdas capture nothing; one that captures a
    // local would not convert.
    void (*preparar)(TComb&);
    // Held as std::string because one row builds its list by concatenation; a const char* into
    // that temporary would dangle.
    std::string filhos;  // "-" when no comb is written
    const char* alertas;
  } casos[] = {
      {"sem codigo ANP", 4.00, [](TComb& c) { c.cProdANP = 0; }, "-", ""},
      // A whole 100 % has two decimals; the other shares four, zero included.
      {"GLP puro", 4.00,
       [](TComb& c) {
         // Zero is treated in two ways here: the zero shares stay, while a zero vPart disappears.
         c.pGLP = V("100");
         c.pGNn = V("0");
         c.pGNi = V("0");
         c.vPart = V("0");
       },
       "cProdANP,descANP,pGLP=100.00,pGNn=0.0000,pGNi=0.0000,CODIF,qTemp,UFCons,CIDE,encerrante,pBio,origComb,"
       "origComb",
       ""},
      {"diesel sem partes opcionais", 4.00,
       [](TComb& c) {
         // The LPG shares are not cleared, yet they must vanish, so they depend on the product
         // code and not on being filled. For encerrante, setting nBico to zero is enough to drop
         // the group although its other fields keep their values.
         c.cProdANP = 820101034;
         c.descANP = "OLEO DIESEL B S10";
         c.CODIF = " ";
         c.qTemp = V("0");
         c.CIDE = TCIDE();
         c.encerrante.nBico = 0;
         c.pBio = V("0");
         c.origComb.Clear();
       },
       "cProdANP,descANP,UFCons", ""},
      {"UF de consumo invalida", 4.00,
       [](TComb& c) {
         // An unknown state is reported but UFCons is still written. The origins are cleared only
         // to shorten the expected list.
         c.UFcons = "XX";
         c.origComb.Clear();
       },
       "cProdANP,descANP,pGLP=60.0000,pGNn=25.5000,pGNi=14.5000,vPart,CODIF,qTemp,UFCons,CIDE,encerrante,pBio",
       "L120|UFcons|Sigla da UF de consumo|Conteúdo inválido"},
      {"31 origens", 4.00,
       [](TComb& c) {
         c.cProdANP = 320102001;
         c.origComb.Clear();
         for (int n = 0; n < 31; ++n) c.origComb.New().cUFOrig = 35;
       },
       "cProdANP,descANP,CODIF,qTemp,UFCons,CIDE,encerrante,pBio" + Repetido("origComb", 31),
       "LA18|origComb||Número de ocorrências maior que o máximo permitido - Máximo 30"},
      {"3.10 mistura de gas natural", 3.10, [](TComb& c) { c.pMixGN = V("12.5"); },
       "cProdANP,pMixGN=12.5000,CODIF,qTemp,UFCons,CIDE,encerrante,pBio,origComb,origComb", ""},
      // Before 2.00 a fuel with its own ICMS amounts carries the old ICMS groups instead of
      // UFCons, encerrante, pBio and origComb.
      {"1.10 com ICMS proprio", 1.10,
       [](TComb& c) {
         // One nonzero ICMS amount selects the old groups. ICMSCons appears with just its state
         // filled, whereas ICMSInter, left untouched, is omitted.
         c.CIDE = TCIDE();
         c.ICMS.vBCICMS = V("100");
         c.ICMSCons.UFcons = "RJ";
       },
       "cProdANP,CODIF,qTemp,ICMSComb,ICMSCons", ""},
      {"1.10 com todos os grupos antigos", 1.10,
       [](TComb& c) {
         // ICMSComb is written even though the ICMS amounts stay untouched, because amounts in the
         // other two groups are enough. The lowercase state is reported, so the check is
         // case-sensitive. The last row shows that a state without amounts does not select the old
         // groups.
         c.ICMSInter.vICMSSTDest = V("5");
         c.ICMSCons.vBCICMSSTCons = V("10");
         c.ICMSCons.UFcons = "rj";
       },
       "cProdANP,CODIF,qTemp,CIDE,ICMSComb,ICMSInter,ICMSCons", "L120|UFcons|Sigla da UF de consumo|Conteúdo inválido"},
      {"1.10 sem ICMS proprio", 1.10, [](TComb& c) { c.ICMSCons.UFcons = "RJ"; },
       "cProdANP,CODIF,qTemp,UFCons,CIDE,encerrante,pBio,origComb,origComb", ""},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    TNFe nfe = NotaDeUmItem(c.versao);
    grupos_teste::PreencherGLP(nfe.Det[0].Prod.comb);
    // The change has to follow the helper, which would otherwise fill the fields again.
    c.preparar(nfe.Det[0].Prod.comb);
    EscritorDeItens w(nfe);
    w.PrepararRodada();
    EXPECT_EQ(FilhosDoComb(w.GerarComb(0)), c.filhos);
    EXPECT_EQ(Alertas(w), c.alertas);
  }
}

}  // namespace
}  // namespace zelt
