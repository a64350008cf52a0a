// tests/fiscal/xml/nfe_xml_writer_pag_test.cpp
// Billing and payment: when cobr and fat exist, the mandatory fields of fat and dup by version
// and option, the payment element of each layout version, vTroco, the card group, the
// transactional CNPJ/UF pair, and the count limits of dup, pag and gPagAntecipado.
#include <gtest/gtest.h>

#include "escritor_grupos.hpp"
#include "fiscal/model/nfe_classes.hpp"

namespace zelt {
namespace {

using escritor_teste::EscritorDeGrupos;
using escritor_teste::NomesDosFilhos;
using escritor_teste::V;
using escritor_teste::Xml;

// A std::string, so that literals can be joined on either side with +: the alert's own start
// before it and the limit after it.
const std::string kMaximoPag = "Número de ocorrências maior que o máximo permitido - Máximo ";

// With neither invoice data nor instalments cobr is not written at all. One instalment is enough
// to bring it in, and fat stays out because its fields are still empty. The same writer serves
// both calls, so it must read the document as it is at the time of each call.
TEST(NFeXmlWriterPag, CobrComDuplicataSemFatura) {
  TNFe nfe;
  nfe.infNFe.Versao = 4.00;
  EscritorDeGrupos w(nfe);
  EXPECT_EQ(Xml(w.GerarCobr()), "");
  TDupCollectionItem& d = nfe.Cobr.Dup.New();
  d.nDup = "001";
  d.dVenc = TDateTime::EncodeDate(2024, 6, 5);
  d.vDup = V("10");
  EXPECT_EQ(Xml(w.GerarCobr()),
            "<cobr><dup><nDup>001</nDup><dVenc>2024-06-05</dVenc><vDup>10.00</vDup></dup></cobr>");
  EXPECT_TRUE(w.ListaDeAlertas.empty());
}

// Only vLiq is filled. At 4.00 with the option on, vOrig and vDesc are forced out as 0.00; with it
// off the zeros are dropped. At 3.10 the option changes nothing.
TEST(NFeXmlWriterPag, CamposDaFaturaPorVersaoEOpcao) {
  const struct {
    double versao;
    bool obrigatorios;
    const char* esperado;
    std::vector<std::string> alertas;
  } casos[] = {
      // No schema takes an empty nFat: it is left out, and the alert still says it is missing.
      {4.00, true, "<fat><vOrig>0.00</vOrig><vDesc>0.00</vDesc><vLiq>9.90</vLiq></fat>",
       {"Y03|nFat|Número da fatura|Nenhum valor informado"}},
      {4.00, false, "<fat><vLiq>9.90</vLiq></fat>", {}},
      {3.10, true, "<fat><vLiq>9.90</vLiq></fat>", {}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(testing::Message() << c.versao << " " << c.obrigatorios);
    TNFe nfe;
    nfe.infNFe.Versao = c.versao;
    nfe.Cobr.Fat.vLiq = V("9.9");
    EscritorDeGrupos w(nfe);
    // Set on the writer before GerarFat, which consults it while it builds the group.
    w.Opcoes().CamposFatObrigatorios = c.obrigatorios;
    EXPECT_EQ(Xml(w.GerarFat()), c.esperado);
    EXPECT_EQ(w.ListaDeAlertas, c.alertas);
  }
}

// The same instalment under two layouts. At 3.10 the missing number and due date are left out in
// silence. At 4.00 both are written as empty elements, each with an alert, unlike the empty nFat
// of the invoice, which is omitted.
TEST(NFeXmlWriterPag, DuplicataPorVersao) {
  TNFe nfe;
  nfe.Cobr.Dup.New().vDup = V("5");
  nfe.infNFe.Versao = 3.10;
  {
    // The inner block ends this writer before the next one is created, so the 4.00 part starts
    // with an empty alert list.
    EscritorDeGrupos w(nfe);
    EXPECT_EQ(Xml(w.GerarDup()), "<dup><vDup>5.00</vDup></dup>");
    EXPECT_TRUE(w.ListaDeAlertas.empty());
  }
  nfe.infNFe.Versao = 4.00;
  EscritorDeGrupos w(nfe);
  EXPECT_EQ(Xml(w.GerarDup()), "<dup><nDup></nDup><dVenc></dVenc><vDup>5.00</vDup></dup>");
  EXPECT_EQ(w.ListaDeAlertas,
            (std::vector<std::string>{"Y08|nDup|Número da duplicata|Nenhum valor informado",
                                      "Y09|dVenc|Data de vencimento|Nenhum valor informado"}));
}

TEST(NFeXmlWriterPag, LimiteDe120DuplicatasAvisadoDepoisDaLista) {
  for (int quantas : {120, 121}) {
    SCOPED_TRACE(quantas);
    TNFe nfe;
    // At 3.10 a missing nDup or dVenc raises nothing, so the limit alert stands alone. At 4.00
    // every instalment would add two alerts of its own.
    nfe.infNFe.Versao = 3.10;
    for (int i = 0; i < quantas; ++i) nfe.Cobr.Dup.New().vDup = V("1");
    EscritorDeGrupos w(nfe);
    // The instalment above the limit is still written; the alert does not shorten the list.
    EXPECT_EQ(w.GerarDup().size(), static_cast<std::size_t>(quantas));
    EXPECT_EQ(w.ListaDeAlertas, quantas > 120 ? std::vector<std::string>{"Y07|dup|Numero do item|" + kMaximoPag + "120"}
                                              : std::vector<std::string>{});
  }
}

// Two payments: a card with brand and authorization, and cash; change 4.47.
TNFe DocumentoComDoisPagamentos(double versao, int modelo) {
  TNFe nfe;
  nfe.infNFe.Versao = versao;
  nfe.Ide.modelo = modelo;
  TpagCollectionItem& cartao = nfe.pag.New();
  cartao.indPag = TpcnIndicadorPagamento::ipVista;
  cartao.tPag = TpcnFormaPagamento::fpCartaoCredito;
  cartao.vPag = V("30");
  cartao.tpIntegra = TtpIntegra::tiPagNaoIntegrado;
  cartao.CNPJ = "01425787000104";
  cartao.tBand = TpcnBandeiraCartao::bcMasterCard;
  cartao.cAut = "A1B2C3";
  TpagCollectionItem& dinheiro = nfe.pag.New();
  // Sets nothing but the value. The tests expect tPag 01 and no indPag for this payment, so they
  // rely on the defaults of a new entry.
  dinheiro.vPag = V("20");
  // The change belongs to the list of payments and not to one of them, which is why it is written
  // once, after the last detPag.
  nfe.pag.vTroco = V("4.47");
  return nfe;
}

// The same two payments go through three layouts. At 4.00 a single pag holds one detPag for each,
// followed by vTroco; 3.10 and 3.00 must give identical text.
TEST(NFeXmlWriterPag, ElementoDePagamentoDeCadaVersao) {
  const struct {
    double versao;
    const char* esperado;
  } casos[] = {
      {4.00,
       "<pag><detPag><indPag>0</indPag><tPag>03</tPag><vPag>30.00</vPag><card><tpIntegra>2</tpIntegra>"
       "<CNPJ>01425787000104</CNPJ><tBand>02</tBand><cAut>A1B2C3</cAut></card></detPag>"
       "<detPag><tPag>01</tPag><vPag>20.00</vPag></detPag><vTroco>4.47</vTroco></pag>"},
      // Before 4.00: one pag per payment, no indPag and no change.
      {3.10,
       "<pag><tPag>03</tPag><vPag>30.00</vPag><card><tpIntegra>2</tpIntegra><CNPJ>01425787000104</CNPJ>"
       "<tBand>02</tBand><cAut>A1B2C3</cAut></card></pag><pag><tPag>01</tPag><vPag>20.00</vPag></pag>"},
      {3.00,
       "<pag><tPag>03</tPag><vPag>30.00</vPag><card><tpIntegra>2</tpIntegra><CNPJ>01425787000104</CNPJ>"
       "<tBand>02</tBand><cAut>A1B2C3</cAut></card></pag><pag><tPag>01</tPag><vPag>20.00</vPag></pag>"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.versao);
    TNFe nfe = DocumentoComDoisPagamentos(c.versao, 65);
    EscritorDeGrupos w(nfe);
    EXPECT_EQ(Xml(w.GerarPag()), c.esperado);
    EXPECT_TRUE(w.ListaDeAlertas.empty());
  }
}

// At 4.00 pag is written even without payments, as one empty element. Before that each payment is
// its own pag, so no payments means no elements.
TEST(NFeXmlWriterPag, ListaVaziaNa400DaUmPagSemDetPag) {
  TNFe nfe;
  nfe.infNFe.Versao = 4.00;
  EscritorDeGrupos w(nfe);
  EXPECT_EQ(Xml(w.GerarPag()), "<pag></pag>");
  nfe.infNFe.Versao = 3.10;
  EXPECT_TRUE(w.GerarPag().empty());
}

TEST(NFeXmlWriterPag, CamposOpcionaisDoPagamento) {
  const struct {
    const char* nome;
    // Receives a newly added payment and fills only what the case is about; the rest keeps its
    // defaults, which is why vPag shows 0.00 where it is not set.
    void (*preparar)(TpagCollectionItem&);
    const char* esperado;
    std::vector<std::string> alertas;
  } casos[] = {
      {"UF sem CNPJ transacional",
       [](TpagCollectionItem& p) { p.UFPag = "SP"; },
       "<detPag><tPag>01</tPag><vPag>0.00</vPag><CNPJPag></CNPJPag><UFPag>SP</UFPag></detPag>",
       {"YA03c|CNPJPag|CNPJ Transacional do Pagamento|Nenhum valor informado"}},
      {"cartao so com tipo de integracao",
       [](TpagCollectionItem& p) {
         // A card group needs no more than the integration type to be written.
         p.tPag = TpcnFormaPagamento::fpCartaoDebito;
         p.tpIntegra = TtpIntegra::tiPagIntegrado;
       },
       "<detPag><tPag>04</tPag><vPag>0.00</vPag><card><tpIntegra>1</tpIntegra></card></detPag>", {}},
      {"terminal curto sem alerta",
       [](TpagCollectionItem& p) {
         // The card group is not tied to card payments: here it accompanies form 17. A
         // one-character terminal is written and raises no alert.
         p.tPag = TpcnFormaPagamento::fpPagamentoInstantaneo;
         p.tpIntegra = TtpIntegra::tiPagNaoIntegrado;
         p.CNPJReceb = "01425787000104";
         p.idTermPag = "T";
       },
       "<detPag><tPag>17</tPag><vPag>0.00</vPag><card><tpIntegra>2</tpIntegra>"
       "<CNPJReceb>01425787000104</CNPJReceb><idTermPag>T</idTermPag></card></detPag>", {}},
      {"outro com descricao e data",
       [](TpagCollectionItem& p) {
         // Shows where the optional fields go: xPag between tPag and vPag, and dPag after the
         // value.
         p.indPag = TpcnIndicadorPagamento::ipOutras;
         p.tPag = TpcnFormaPagamento::fpOutro;
         p.xPag = "PERMUTA";
         p.dPag = TDateTime::EncodeDate(2024, 5, 6);
         p.vPag = V("1");
       },
       "<detPag><indPag>2</indPag><tPag>99</tPag><xPag>PERMUTA</xPag><vPag>1.00</vPag>"
       "<dPag>2024-05-06</dPag></detPag>", {}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    TNFe nfe;
    nfe.infNFe.Versao = 4.00;
    // The case must fill the payment before GerarPag runs, since the element is built from the
    // model at that moment.
    c.preparar(nfe.pag.New());
    EscritorDeGrupos w(nfe);
    std::vector<TZeltXmlNodePtr> pag = w.GerarPag();
    // Ends the case here if there is not exactly one pag, because the next line reads its first
    // element.
    ASSERT_EQ(pag.size(), 1u);
    EXPECT_EQ(pag[0]->Find("detPag").OuterXml(), c.esperado);
    EXPECT_EQ(w.ListaDeAlertas, c.alertas);
  }
}

// One payment above the limit: all 101 stay in the same pag, and a single alert names the maximum
// of 100. Its description field is empty, hence the two bars in a row.
TEST(NFeXmlWriterPag, LimiteDe100PagamentosAvisadoDepoisDaLista) {
  TNFe nfe;
  nfe.infNFe.Versao = 4.00;
  for (int i = 0; i < 101; ++i) nfe.pag.New().vPag = V("1");
  EscritorDeGrupos w(nfe);
  std::vector<TZeltXmlNodePtr> pag = w.GerarPag();
  ASSERT_EQ(pag.size(), 1u);
  EXPECT_EQ(pag[0]->FindAll("detPag").size(), 101u);
  EXPECT_EQ(w.ListaDeAlertas, std::vector<std::string>{"YA01|pag||" + kMaximoPag + "100"});
}

TEST(NFeXmlWriterPag, PagamentoAntecipado) {
  // The same key goes into every entry, and no alert about repetition is expected.
  const std::string chave = "35240512345678000195650010000001231482135790";
  // Covers the empty list, one entry, the limit of 99 and the first count above it.
  for (int quantas : {0, 1, 99, 100}) {
    SCOPED_TRACE(quantas);
    TNFe nfe;
    nfe.infNFe.Versao = 4.00;
    for (int i = 0; i < quantas; ++i) nfe.Ide.gPagAntecipado.New().refNFe = chave;
    EscritorDeGrupos w(nfe);
    TZeltXmlNodePtr e = w.GerarGPagAntecipado();
    if (quantas == 0) {
      // Without references the method returns a null element, so nothing may be read from it in
      // this case.
      EXPECT_FALSE(e);
    } else {
      EXPECT_EQ(e->FindAll("refNFe").size(), static_cast<std::size_t>(quantas));
      EXPECT_EQ(e->Find("refNFe").Content(), chave);
    }
    // Stays empty up to 99, so the final comparison also proves that no other alert was raised.
    std::vector<std::string> esperados;
    if (quantas > 99)
      esperados.push_back("BB02|refNFe|Chave de acesso das NF-e referenciadas|" + kMaximoPag + "99");
    EXPECT_EQ(w.ListaDeAlertas, esperados);
  }
}

// Only the brand is withdrawn from the complete card. tBand must vanish without an empty element,
// while its neighbours CNPJ and cAut keep their order.
TEST(NFeXmlWriterPag, BandeiraNaoInformadaNaoEscreveTBand) {
  TNFe nfe = DocumentoComDoisPagamentos(4.00, 65);
  nfe.pag[0].tBand = bcNaoInformado;
  EscritorDeGrupos w(nfe);
  std::vector<TZeltXmlNodePtr> pag = w.GerarPag();
  EXPECT_EQ(NomesDosFilhos(pag[0]->Find("detPag").Find("card")), "tpIntegra,CNPJ,cAut");
}

}  // namespace
}  // namespace zelt
