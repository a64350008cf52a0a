// tests/fiscal/xml/nfe_xml_writer_issqn_test.cpp
// The smaller item groups: ISSQN by layout version with its city and service-list checks, the
// destination state's ICMS share, the returned tax, the item observations and the presumed
// credits.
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

TEST(NFeXmlWriterISSQN, CamposPorVersao) {
  const struct {
    double versao;
    const char* cListServ;
    // Names of the child tags in writing order, joined by commas, so a missing, extra or misplaced
    // field fails the row.
    const char* filhos;
    const char* vAliq;
  } casos[] = {
      {2.00, "1401", "vBC,vAliq,vISSQN,cMunFG,cListServ,cSitTrib", "5.00"},
      {3.00, "1401", "vBC,vAliq,vISSQN,cMunFG,cListServ", "5.00"},
      {3.10, "14.01",
       "vBC,vAliq,vISSQN,cMunFG,cListServ,vDeducao,vOutro,vDescIncond,vDescCond,vISSRet,indISS,cServico,cMun,"
       "cPais,nProcesso,indIncentivo",
       "5.0000"},
      {4.00, "14.01",
       "vBC,vAliq,vISSQN,cMunFG,cListServ,vDeducao,vOutro,vDescIncond,vDescCond,vISSRet,indISS,cServico,cMun,"
       "cPais,nProcesso,indIncentivo",
       "5.0000"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.versao);
    TNFe nfe = NotaDeUmItem(c.versao);
    TISSQN& s = nfe.Det[0].Imposto.ISSQN;
    grupos_teste::PreencherServico(s);
    // Set after the helper has filled the service, so that the row's spelling of the list item is
    // the one tested: without punctuation up to 3.00, with the dot from 3.10 on.
    s.cListServ = c.cListServ;
    s.cSitTrib = TpcnISSQNcSitTrib::ISSQNcSitTribRETIDA;  // written by 2.00 only
    EscritorDeItens w(nfe);
    w.Opcoes().ValidarListaServicos = true;  // 1401 and 14.01 are both the listed item 1401
    w.PrepararRodada();
    TZeltXmlNodePtr e = w.GerarISSQN(0);
    EXPECT_EQ(NomesDosFilhos(e), c.filhos);
    // The same rate shows the change of precision between layouts: 5.00 in 2.00 and 3.00, 5.0000
    // in 3.10 and 4.00.
    EXPECT_EQ(e->Find("vAliq").Content(), c.vAliq);
    EXPECT_EQ(e->Find("cListServ").Content(), c.cListServ);
    EXPECT_EQ(Alertas(w), "");
  }
}

// The service-list code alone is enough to bring the group. Base, rate, value and city are then
// written even when zero, the optional amounts and texts are left out, and the two indicators come
// from the defaults of TISSQN.
TEST(NFeXmlWriterISSQN, OpcionaisZeradosFicamDeFora) {
  TNFe nfe = NotaDeUmItem(4.00);
  TISSQN& s = nfe.Det[0].Imposto.ISSQN;
  s.cListServ = "14.01";
  EscritorDeItens w(nfe);
  w.PrepararRodada();
  EXPECT_EQ(Xml(w.GerarISSQN(0)),
            "<ISSQN><vBC>0.00</vBC><vAliq>0.0000</vAliq><vISSQN>0.00</vISSQN><cMunFG>0000000</cMunFG>"
            "<cListServ>14.01</cListServ><indISS>1</indISS><indIncentivo>1</indIncentivo></ISSQN>");
  // A city of zero is padded to seven digits and written, but it does not pass the city check, so
  // the gap shows up as an alert and not as a missing tag.
  EXPECT_EQ(Alertas(w), "U05|cMunFG|Código do Município FG|Conteúdo inválido");

  // Nothing of a service at all: no group.
  nfe.Det[0].Imposto.ISSQN = TISSQN();
  // Same writer, with no new PrepararRodada: the decision is made from the item as it stands at
  // the time of the call.
  EXPECT_FALSE(w.GerarISSQN(0));
}

// City 3550308 is accepted, while 3550309, which differs in the last digit only, is reported. The
// list check depends on its option: 99.99 passes unnoticed until it is on. In 2.00 the dotted
// 14.01 is reported twice under the same id, once for its length and once for not being found in
// the list. That row also gets an alert for cSitTrib, which is required there and which this test
// leaves unset.
TEST(NFeXmlWriterISSQN, ConferenciasDoMunicipioEDaListaDeServicos) {
  const struct {
    const char* nome;
    double versao;
    int cMunFG;
    const char* cListServ;
    bool validarLista;
    const char* alertas;
  } casos[] = {
      {"municipio com digito errado", 4.00, 3550309, "14.01", false,
       "U05|cMunFG|Código do Município FG|Conteúdo inválido"},
      {"item fora da lista sem a opcao", 4.00, 3550308, "99.99", false, ""},
      {"item fora da lista", 4.00, 3550308, "99.99", true,
       "U06|cListServ|Lista Prestação de Serviços|Conteúdo inválido"},
      {"item com pontuacao antes de 3.10", 2.00, 3550308, "14.01", true,
       "U06|cListServ|Lista Prestação de Serviços|Tamanho maior que o máximo permitido [14.01]\n"
       "U06|cListServ|Lista Prestação de Serviços|Conteúdo inválido\n"
       "U07|cSitTrib|Código de Tributação do ISSQN|Nenhum valor informado"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    TNFe nfe = NotaDeUmItem(c.versao);
    TISSQN& s = nfe.Det[0].Imposto.ISSQN;
    s.cMunFG = c.cMunFG;
    s.cListServ = c.cListServ;
    EscritorDeItens w(nfe);
    w.Opcoes().ValidarListaServicos = c.validarLista;
    w.PrepararRodada();
    TZeltXmlNodePtr e = w.GerarISSQN(0);
    ASSERT_TRUE(e);  // written all the same
    EXPECT_EQ(Alertas(w), c.alertas);
  }
}

TEST(NFeXmlWriterISSQN, ICMSDaUFDeDestinoPorVersao) {
  for (double versao : {3.10, 4.00}) {
    SCOPED_TRACE(versao);
    TNFe nfe = NotaDeUmItem(versao);
    TICMSUFDest& d = nfe.Det[0].Imposto.ICMSUFDest;
    d.vBCUFDest = V("1000");
    // Filled in both rounds, though only 4.00 writes it; the 3.10 round checks that the value is
    // dropped without an alert.
    d.vBCFCPUFDest = V("1000");
    d.pFCPUFDest = V("2");
    d.pICMSUFDest = V("18");
    d.pICMSInter = V("12");
    d.pICMSInterPart = V("100");
    d.vFCPUFDest = V("20");
    // Consistent with the rates above: 18% less 12% leaves 6%, and 6% of 1000 is 60, all of it for
    // the destination state because the share is 100%. The origin state's part is left unset and
    // still comes out as 0.00.
    d.vICMSUFDest = V("60");
    EscritorDeItens w(nfe);
    w.PrepararRodada();
    // The interstate rate keeps two decimals where the other rates have four.
    EXPECT_EQ(Xml(w.GerarICMSUFDest(0)),
              std::string("<ICMSUFDest><vBCUFDest>1000.00</vBCUFDest>") +
                  (versao >= 4.00 ? "<vBCFCPUFDest>1000.00</vBCFCPUFDest>" : "") +
                  "<pFCPUFDest>2.0000</pFCPUFDest><pICMSUFDest>18.0000</pICMSUFDest>"
                  "<pICMSInter>12.00</pICMSInter><pICMSInterPart>100.0000</pICMSInterPart>"
                  "<vFCPUFDest>20.00</vFCPUFDest><vICMSUFDest>60.00</vICMSUFDest>"
                  "<vICMSUFRemet>0.00</vICMSUFRemet></ICMSUFDest>");
    EXPECT_EQ(Alertas(w), "");
  }
}

TEST(NFeXmlWriterISSQN, ImpostoDevolvido) {
  TNFe nfe = NotaDeUmItem(4.00);
  nfe.Det[0].pDevol = V("100");
  // Three decimals on purpose: the half cent rounds up, so 12.345 is written as 12.35.
  nfe.Det[0].vIPIDevol = V("12.345");
  EscritorDeItens w(nfe);
  w.PrepararRodada();
  EXPECT_EQ(Xml(w.GerarImpostoDevol(0)),
            "<impostoDevol><pDevol>100.00</pDevol><IPI><vIPIDevol>12.35</vIPIDevol></IPI></impostoDevol>");
  EXPECT_EQ(Alertas(w), "");
}

TEST(NFeXmlWriterISSQN, ObservacoesDoItem) {
  // The text decides whether an observation exists. A field name without text, or with a text of
  // blanks, writes nothing, and when both are like that obsItem itself is omitted. A bad name does
  // not suppress the observation: an empty name and one of 21 characters are both written as they
  // are, each with its own alert id.
  const struct {
    const char* nome;
    TobsItem cont, fisco;
    const char* esperado;
    const char* alertas;
  } casos[] = {
      {"sem textos", {"Campo", "  "}, {"Campo", ""}, "", ""},
      {"so do fisco", {"Campo", ""}, {"Regime", "TTD 409"},
       "<obsItem><obsFisco xCampo=\"Regime\"><xTexto>TTD 409</xTexto></obsFisco></obsItem>", ""},
      // The field name is written as stored; its length is judged without the blanks.
      {"as duas, nome com brancos", {" Lote ", "L-1"}, {"Regime", "TTD 409"},
       "<obsItem><obsCont xCampo=\" Lote \"><xTexto>L-1</xTexto></obsCont>"
       "<obsFisco xCampo=\"Regime\"><xTexto>TTD 409</xTexto></obsFisco></obsItem>",
       ""},
      {"nome longo e nome vazio", {"", "A"}, {"123456789012345678901", "B"},
       "<obsItem><obsCont xCampo=\"\"><xTexto>A</xTexto></obsCont>"
       "<obsFisco xCampo=\"123456789012345678901\"><xTexto>B</xTexto></obsFisco></obsItem>",
       "VA03|xCampo|Identificação do Campo|Nenhum valor informado\n"
       "VA06|xCampo|Identificação do Campo|Tamanho maior que o máximo permitido"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    TNFe nfe = NotaDeUmItem(4.00);
    nfe.Det[0].obsCont = c.cont;
    nfe.Det[0].obsFisco = c.fisco;
    EscritorDeItens w(nfe);
    w.PrepararRodada();
    EXPECT_EQ(Xml(w.GerarObsItem(0)), c.esperado);
    EXPECT_EQ(Alertas(w), c.alertas);
  }
}

// The limit is reported, not enforced: five credits give five nodes and a single alert for the
// group, so nothing the user entered is lost.
TEST(NFeXmlWriterISSQN, CreditosPresumidosComLimiteDeQuatro) {
  TNFe nfe = NotaDeUmItem(4.00);
  for (int n = 1; n <= 5; ++n) {
    TCredPresumidoCollectionItem& c = nfe.Det[0].Prod.CredPresumido.New();
    // The number at the end tells the entries apart, so the check on the last node proves that the
    // fifth one was written and that the order was kept.
    c.cCredPresumido = "SP00000" + std::to_string(n);
    c.pCredPresumido = 1.5;
    c.vCredPresumido = 10.005;
  }
  EscritorDeItens w(nfe);
  w.PrepararRodada();
  const std::vector<TZeltXmlNodePtr> lista = w.GerarGCred(0);
  // Must stop the test on failure, because the next check reads index 4 and a shorter list would
  // be read out of bounds.
  ASSERT_EQ(lista.size(), 5u);
  EXPECT_EQ(Xml(lista[4]),
            "<gCred><cCredPresumido>SP000005</cCredPresumido><pCredPresumido>1.5000</pCredPresumido>"
            "<vCredPresumido>10.01</vCredPresumido></gCred>");
  EXPECT_EQ(Alertas(w),
            "I05g|gCred|Quantidade de Documento Fiscal|Número de ocorrências maior que o máximo permitido - Máximo 4");

  nfe.Det[0].Prod.CredPresumido.Clear();
  // Without credits the result is an empty list, again from the same writer after the item has
  // changed.
  EXPECT_TRUE(w.GerarGCred(0).empty());
}

}  // namespace
}  // namespace zelt
