// tests/printing/documents/danfe_classes_test.cpp
// The NF-e and NFC-e DANFE classes: item details (vehicle, medicine, fuel, traceability,
// weapon, approximate taxes), referenced documents grouped under their own labels, the
// contingency and protocol texts, the additional-information block, payment descriptions,
// and the setters that depend on each other.
#include "printing/documents/danfe_classes.hpp"

#include <gtest/gtest.h>

#include <string>

#include "fixtures/documentos_impressao.hpp"

namespace zelt {
namespace {

// Supplies only the class name, so the results checked on it come from the base class.
class TDANFe : public TZeltNFeDANFEClass {
 public:
  std::string NomeClasse() const override { return "TDANFe"; }
};
class TDANFCe : public TZeltNFeDANFCEClass {
 public:
  std::string NomeClasse() const override { return "TDANFCe"; }
};

// Takes the amount as text with a decimal point, so a figure such as 19.9 does not pass through a
// double on its way into Currency.
Currency V(const char* t) { return Currency::FromString(t); }

TEST(TZeltNFeDANFEClass, Veiculo) {
  TDANFe d;
  TNFe nfe = fixtures::NFeExemplo();
  // A reference into the document: what is written to v below is what the next ManterVeiculos call
  // reads.
  TveicProd& v = nfe.Det[0].Prod.veicProd;
  EXPECT_EQ(d.ManterVeiculos(nfe, 0), "");  // no chassis: no vehicle text at all
  v.chassi = "9BWZZZ377VT004251";
  v.xCor = "PRATA";
  // cCor and pot are filled in but absent from the first expected text, which shows that the set
  // chooses the details, not the presence of a value.
  v.cCor = "05";
  v.nSerie = "123";
  v.tpComb = "02";
  v.nMotor = "M1";
  v.anoMod = 2024;
  v.anoFab = 2023;
  v.pot = "90";
  // A new component prints these seven details, in the order of the set, and nothing else.
  EXPECT_EQ(d.ManterVeiculos(nfe, 0),
            "\r\nCHASSI: 9BWZZZ377VT004251\r\nNOME DA COR: PRATA\r\nNÚMERO DE SÉRIE: 123\r\n"
            "COMBUSTÍVEL: " +
                DescricaoTipoCombustivel("02") +
                "\r\nNÚMERO DO MOTOR: M1\r\n"
                "ANO DO MODELO: 2024\r\nANO DE FABRICAÇÃO: 2023\r\n");
  // Assigning the set replaces the default choice. tpRest was never filled in, yet its line prints
  // with the description of 0, so a selected detail is not skipped for holding its default.
  d.DetVeiculos = {TDetVeiculo::dv_pot, TDetVeiculo::dv_tpRest};
  // With line breaks off, " - " takes the place of each CR LF, including the one that opens the
  // text and the one that closes it.
  d.QuebraLinhaEmDetalhamentos = false;
  EXPECT_EQ(d.ManterVeiculos(nfe, 0),
            " - POTÊNCIA DO MOTOR: 90 - RESTRIÇÃO: " + DescricaoRestricaoVeiculo(0) + " - ");
  // An index with no vehicle to print must give empty text, not an exception.
  EXPECT_EQ(d.ManterVeiculos(nfe, 7), "");
}

// The layout version of the document decides which medicine details can print; DetMedicamentos
// then narrows them. The same item is printed under two versions without changing its data.
TEST(TZeltNFeDANFEClass, MedicamentosPorVersao) {
  TDANFe d;
  TNFe nfe = fixtures::NFeExemplo();
  TMedCollectionItem& m = nfe.Det[0].Prod.med.New();
  m.cProdANVISA = "1234567890123";
  m.nLote = "L9";
  m.qLote = V("10");
  m.dFab = TDateTime::EncodeDate(2024, 1, 2);
  m.dVal = TDateTime::EncodeDate(2026, 3, 4);
  m.vPMC = V("19.9");
  // Under the fixture's own version only the ANVISA registration and the PMC print, although lot,
  // quantity and dates are filled in.
  EXPECT_EQ(d.ManterMedicamentos(nfe, 0), "\r\nRegistro ANVISA 1234567890123\r\nPMC: R$19,90\r\n");
  // Version 3.10 turns this round: lot, quantity and both dates appear and the ANVISA line goes,
  // while the PMC stays. The quantity 10 prints with three decimals, as 10,000.
  nfe.infNFe.Versao = 3.10;
  EXPECT_EQ(
      d.ManterMedicamentos(nfe, 0),
      "\r\nLOTE: L9\r\nQTD: 10,000\r\nFAB: 02/01/2024\r\nVAL: 04/03/2026\r\nPMC: R$19,90\r\n");
  d.DetMedicamentos = {TDetMedicamento::dm_nLote};
  EXPECT_EQ(d.ManterMedicamentos(nfe, 0), "\r\nLOTE: L9\r\n");
  // Item 1 received no medicine entry, so there is no text and no stray line break.
  EXPECT_EQ(d.ManterMedicamentos(nfe, 1), "");
}

TEST(TZeltNFeDANFEClass, CombustivelRastroEArma) {
  TDANFe d;
  TNFe nfe = fixtures::NFeExemplo();
  TComb& c = nfe.Det[0].Prod.comb;
  EXPECT_EQ(d.ManterCombustivel(nfe, 0), "");
  c.cProdANP = 320102001;
  c.UFcons = "SP";
  // The number of decimals depends on the field: 1.5 prints as 1,5000 here, the CIDE base and rate
  // also take four, the CIDE value two, and the pump meters three with a thousands point, so
  // 1040.5 becomes 1.040,500.
  c.qTemp = V("1.5");
  c.CIDE.qBCProd = V("100");
  c.CIDE.vAliqProd = V("0.1");
  c.CIDE.vCIDE = V("10");
  c.encerrante.nBico = 3;
  c.encerrante.nTanque = 1;
  c.encerrante.vEncIni = V("1000");
  c.encerrante.vEncFin = V("1040.5");
  EXPECT_EQ(
      d.ManterCombustivel(nfe, 0),
      "\r\nCÓD. PRODUTO ANP: 320102001\r\nQTD. FATURADA TEMP. AMBIENTE: 1,5000\r\nUF DE CONSUMO: "
      "SP\r\n"
      "BASE DE CÁLCULO CIDE: 100,0000\r\nALÍQUOTA CIDE: 0,1000\r\nVALOR CIDE: 10,00\r\n"
      "ENCERRANTE\r\nBICO: 3\r\nTANQUE: 1\r\nNO INÍCIO: 1.000,000\r\nNO FINAL: 1.040,500\r\n");
  // The pump meters print whatever the switches say.
  d.DetCombustiveis = {};
  EXPECT_EQ(
      d.ManterCombustivel(nfe, 0),
      "\r\nENCERRANTE\r\nBICO: 3\r\nTANQUE: 1\r\nNO INÍCIO: 1.000,000\r\nNO FINAL: 1.040,500\r\n");

  // Traceability goes on another item of the same document, so the fuel data of item 0 cannot mix
  // into its text.
  TRastroCollectionItem& r = nfe.Det[1].Prod.rastro.New();
  r.nLote = "A7";
  r.qLote = V("2");
  r.dFab = TDateTime::EncodeDate(2024, 5, 1);
  r.dVal = TDateTime::EncodeDate(2025, 5, 1);
  EXPECT_EQ(d.ManterRastro(nfe, 1),
            "\r\nLOTE: A7\r\nQTD: 2,000\r\nFAB: 01/05/2024\r\nVAL: 01/05/2025\r\n");
  r.cAgreg = "X1";
  d.DetRastros = {TDetRastro::dr_cAgreg};
  EXPECT_EQ(d.ManterRastro(nfe, 1), "\r\nC.AGREGAÇÃO: X1\r\n");
  // An empty set leaves nothing at all here, not even the opening line break, unlike the fuel
  // text, which keeps its pump meters.
  d.DetRastros = {};
  EXPECT_EQ(d.ManterRastro(nfe, 1), "");

  TArmaCollectionItem& a = nfe.Det[2].Prod.arma.New();
  a.nSerie = "S1";
  a.nCano = "C1";
  a.descr = "PISTOLA";
  // The expected text takes the weapon type from the entry itself, since the test leaves tpArma at
  // its default.
  EXPECT_EQ(d.ManterArma(nfe, 2),
            "\r\nTIPO DE ARMA: " + DescricaoTipoArma(a.tpArma) +
                "\r\nNo. SÉRIE ARMA: S1\r\nNo. SÉRIE CANO: C1\r\nDESCRIÇÃO ARMA: PISTOLA\r\n");
}

TEST(TZeltNFeDANFEClass, TributosAproximados) {
  TDANFe d;
  d.SetTributosPercentualPersonalizado(10);
  EXPECT_EQ(d.TributosPercentualPersonalizado(), 0);  // kept only with ptPersonalizado
  // The mode must be set before the percentage, because under the default mode the value was
  // dropped.
  d.SetTributosPercentual(TpcnPercentualTributos::ptPersonalizado);
  d.SetTributosPercentualPersonalizado(10);
  EXPECT_EQ(d.TributosPercentualPersonalizado(), 10);
  EXPECT_EQ(d.ManterVTribPerc(5, 50, 100), 10);
  // Leaving the custom mode also clears the stored percentage, so going back to it later means
  // setting the value again.
  d.SetTributosPercentual(TpcnPercentualTributos::ptValorNF);
  EXPECT_EQ(d.TributosPercentualPersonalizado(), 0);
  // The base is now the third argument: 5 of 100 is 5%. A zero base gives 0 instead of a division
  // by zero.
  EXPECT_EQ(d.ManterVTribPerc(5, 50, 100), 5);
  EXPECT_EQ(d.ManterVTribPerc(5, 50, 0), 0);
  d.SetTributosPercentual(TpcnPercentualTributos::ptValorProdutos);
  // The base is now the second argument: 5 of 50 is 10%, and the 100 plays no part.
  EXPECT_EQ(d.ManterVTribPerc(5, 50, 100), 10);
  EXPECT_EQ(d.ManterVTribPerc(5, 0, 100), 0);

  TNFe nfe = fixtures::NFCeBasica();  // item 3: product 25,00, freight 3,00, insurance 0,50
  // The line is off by default, even though this item carries approximate taxes.
  EXPECT_EQ(d.ManterValAprox(nfe, 2), "");
  d.ExibeTotalTributosItem = true;
  // The mode is still ptValorProdutos from above, so the base is the product value alone: 3,10 /
  // 25,00 = 12,40%.
  EXPECT_EQ(d.ManterValAprox(nfe, 2), "\r\nVal Aprox Tributos: 3,10 (12,40%)");
  // Freight and insurance now join the base: 25,00 + 3,00 + 0,50 = 28,50, and 3,10 / 28,50 =
  // 10,877%, rounded to 10,88%.
  d.SetTributosPercentual(TpcnPercentualTributos::ptValorNF);  // 3,10 of 28,50
  EXPECT_EQ(d.ManterValAprox(nfe, 2), "\r\nVal Aprox Tributos: 3,10 (10,88%)");
  // A zero tax amount drops the whole line instead of printing 0,00 (0,00%).
  nfe.Det[2].Imposto.vTotTrib = Currency();
  EXPECT_EQ(d.ManterValAprox(nfe, 2), "");

  // The item's description text: base text, approximate taxes, then the specific details.
  nfe = fixtures::NFCeBasica();
  // The tax switch and the ptValorNF mode set earlier on d still apply, which is why the 10,88%
  // line comes back with the fresh document.
  nfe.Det[2].infAdProd = "cor preta";
  nfe.Det[2].Prod.veicProd.chassi = "X";
  d.DetVeiculos = {TDetVeiculo::dv_chassi};
  EXPECT_EQ(d.ManterinfAdProd(nfe, 2),
            "\r\ncor preta\r\nVal Aprox Tributos: 3,10 (10,88%)\r\nCHASSI: X\r\n");
  // Turns off the specific details as a group, whatever DetVeiculos selects; the base text and the
  // taxes stay, and the closing line break goes with the details.
  d.ImprimeDetalhamentoEspecifico = false;
  EXPECT_EQ(d.ManterinfAdProd(nfe, 2), "\r\ncor preta\r\nVal Aprox Tributos: 3,10 (10,88%)");
}

// Every value stands under its own label: a key of an NF-e listed after a CT-e still reads as
// an NF-e key.
TEST(TZeltNFeDANFEClass, DocumentosReferenciados) {
  const std::string k1 = "35240512345678000195550010000001231482135794";
  const std::string k2 = "35240512345678000195550010000001241482135790";
  const std::string k3 = "35240512345678000195570010000000011482135791";
  // Differs from k1 only in the two model digits, 65 instead of 55.
  const std::string k65 = "35240512345678000195650010000001231482135794";
  // Builds the expected form of a key with the same grouping helper the program has, so these
  // checks cover labels and order, not the grouping itself.
  const auto g = [](const std::string& k) { return "(" + ChaveDeAcessoEmGrupos(k) + ")"; };
  TDANFe d;
  TNFe nfe;
  EXPECT_EQ(d.ManterDocreferenciados(nfe), "");
  nfe.Ide.NFref.New().refNFe = k1;
  nfe.Ide.NFref.New().refNFe = k2;
  nfe.Ide.NFref.New().refCTe = k3;
  EXPECT_EQ(d.ManterDocreferenciados(nfe),
            "NFe Ref.:" + g(k1) + ", " + g(k2) + ", CTe Ref.:" + g(k3) + "\r\n");

  // The entries alternate on purpose. k2 is listed after the CT-e but must print beside k1, and
  // k65, though stored in refNFe like them, gets the NFC-e label because of its model digits.
  TNFe misturado;
  misturado.Ide.NFref.New().refNFe = k1;
  misturado.Ide.NFref.New().refCTe = k3;
  misturado.Ide.NFref.New().refNFe = k2;
  misturado.Ide.NFref.New().refNFe = k65;
  EXPECT_EQ(d.ManterDocreferenciados(misturado), "NFe Ref.:" + g(k1) + ", " + g(k2) +
                                                     ", CTe Ref.:" + g(k3) +
                                                     ", NFCe Ref.:" + g(k65) + "\r\n");

  TNFe papel;
  // Each entry is filled in completely before the next New(), so no reference is used after the
  // list has grown.
  TNFrefCollectionItem& ecf = papel.Ide.NFref.New();
  ecf.RefECF.modelo = TpcnECFModRef::ECFModRef2D;
  ecf.RefECF.nECF = "001";
  ecf.RefECF.nCOO = "000123";
  TNFrefCollectionItem& nf = papel.Ide.NFref.New();
  nf.RefNF.CNPJ = "12345678000195";
  nf.RefNF.serie = 1;
  nf.RefNF.nNF = 55;
  nf.RefNF.modelo = 1;
  TNFrefCollectionItem& nfp = papel.Ide.NFref.New();
  nfp.RefNFP.nNF = 9;
  nfp.RefNFP.serie = 2;
  nfp.RefNFP.modelo = "04";
  // Eleven digits print with the CPF mask, while the fourteen of the NF entry above print with the
  // CNPJ mask. The state code 35 comes out as SP.
  nfp.RefNFP.CNPJCPF = "12345678909";
  nfp.RefNFP.IE = "ISENTO";
  nfp.RefNFP.cUF = 35;
  d.QuebraLinhaEmDetalhamentos = false;
  EXPECT_EQ(d.ManterDocreferenciados(papel), "ECF Ref.:(modelo: 2D ECF: 001 COO: 000123), NF "
                                             "Ref.:(série: 1 número: 55 emit: 12.345.678/0001-95 "
                                             "modelo: 1), NFP Ref.:(série: 2 número: 9 modelo: 04 "
                                             "emit: 123.456.789-09 IE: ISENTO UF: SP) - ");
  // The switch silences the text even though the document still holds three references.
  d.ExibeDadosDocReferenciados = false;
  EXPECT_EQ(d.ManterDocreferenciados(papel), "");
}

TEST(TZeltNFeDANFEClass, ContingenciaProtocoloSuframaPagamentos) {
  TDANFe d;
  TNFe nfe = fixtures::NFCeBasica();
  using E = TpcnTipoEmissao;
  // The bar marks a line break. ManterContingencia returns it as it is; the conversion to CR LF
  // happens when the whole additional block is put together.
  const std::string tecnico =
      "DANFE EM CONTINGÊNCIA, IMPRESSO EM DECORRÊNCIA DE PROBLEMAS TÉCNICOS|";
  // Normal emission has no text, DPEC has its own, and the other four share one. In the DPEC row
  // the start time and reason are still empty, and each prints as a single space after its label,
  // hence the two spaces before the bar.
  const struct {
    TpcnTipoEmissao tp;
    std::string texto;
  } casos[] = {
      {E::teNormal, ""},
      {E::teDPEC,
       "DANFE IMPRESSO EM CONTINGÊNCIA - DPEC REGULARMENTE RECEBIDA PELA RECEITA FEDERAL DO BRASIL|"
       "DATA/HORA INÍCIO:  |MOTIVO CONTINGÊNCIA:  |"},
      {E::teContingencia, tecnico},
      {E::teFSDA, tecnico},
      {E::teSVCAN, tecnico},
      {E::teOffLine, tecnico},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(static_cast<int>(c.tp));
    nfe.Ide.tpEmis = c.tp;
    EXPECT_EQ(d.ManterContingencia(nfe), c.texto);
  }
  nfe.Ide.tpEmis = E::teDPEC;
  nfe.Ide.dhCont = TDateTime::EncodeDateTime(2024, 5, 6, 10, 15, 0);
  nfe.Ide.xJust = "SEM REDE";
  EXPECT_EQ(
      d.ManterContingencia(nfe),
      "DANFE IMPRESSO EM CONTINGÊNCIA - DPEC REGULARMENTE RECEBIDA PELA RECEITA FEDERAL DO BRASIL|"
      "DATA/HORA INÍCIO: 06/05/2024 10:15:00|MOTIVO CONTINGÊNCIA: SEM REDE|");

  // The emission type is still DPEC here, and the protocol is left out for it; switching to FS-DA
  // alone makes it appear.
  EXPECT_EQ(d.ManterProtocolo(nfe), "");
  nfe.Ide.tpEmis = E::teFSDA;
  EXPECT_EQ(d.ManterProtocolo(nfe),
            "PROTOCOLO DE AUTORIZAÇÃO DE USO: 135240000012345 06/05/2024 10:20:35|");
  // The authorization data is unchanged; the status 150 alone is enough to suppress the text.
  nfe.procNFe.cStat = 150;
  EXPECT_EQ(d.ManterProtocolo(nfe), "");

  EXPECT_EQ(d.ManterSuframa(nfe), "");
  nfe.Dest.ISUF = "123456789";
  EXPECT_EQ(d.ManterSuframa(nfe), "INSCRIÇÃO SUFRAMA: 123456789|");
  d.ExibeDadosInscricaoSuframa = false;
  EXPECT_EQ(d.ManterSuframa(nfe), "");

  // Payments stay out of the additional information until eipAdicionais asks for them there.
  EXPECT_EQ(d.ManterPagamentos(nfe), "");
  d.ExibeCampoDePagamento = TpcnInformacoesDePagamento::eipAdicionais;
  EXPECT_EQ(d.ManterPagamentos(nfe),
            "Pagamento(s): (Dinheiro R$50,00, Cartão de Crédito R$30,00)\r\n");

  // By default the discount column shows even for a zero discount. idaiNunca hides it even for 5,
  // and idaiComValor lets the amount decide.
  EXPECT_TRUE(d.ManterColunaDesconto(0));
  d.ImprimeDescAcrescItem = TpcnImprimeDescAcrescItem::idaiNunca;
  EXPECT_FALSE(d.ManterColunaDesconto(5));
  d.ImprimeDescAcrescItem = TpcnImprimeDescAcrescItem::idaiComValor;
  EXPECT_FALSE(d.ManterColunaDesconto(0));
  EXPECT_TRUE(d.ManterColunaDesconto(0.01));

  EXPECT_DOUBLE_EQ(d.ManterVDesc(V("2"), 25, 2), 2);
  d.ImprimeDescPorPercentual = true;
  // As a percentage, the discount is measured against price times quantity: 2 of 25 x 2 = 50 is
  // 4%. With quantity 0 the base is zero and the result is 0.
  EXPECT_DOUBLE_EQ(d.ManterVDesc(V("2"), 25, 2), 4);
  EXPECT_DOUBLE_EQ(d.ManterVDesc(V("2"), 25, 0), 0);
}

// The block in its order, every break mark turned into CR LF.
TEST(TZeltNFeDANFEClass, DadosAdicionais) {
  TDANFe d;
  d.ExibeCampoDePagamento = TpcnInformacoesDePagamento::eipAdicionais;
  TNFe nfe = fixtures::NFCeBasica();
  // Removes the card payment and leaves only the cash one in the payments line.
  nfe.pag.Delete(1);
  nfe.Ide.tpEmis = TpcnTipoEmissao::teContingencia;
  nfe.Dest.ISUF = "77";
  nfe.InfAdic.infAdFisco = "FISCO";
  // The bar inside the issuer's own text is a break mark too and comes out as CR LF.
  nfe.InfAdic.infCpl = "linha 1|linha 2";
  auto& obs = nfe.InfAdic.obsCont.New();
  obs.xCampo = "Pedido";
  obs.xTexto = "9";
  // The contingency text closes the block, after the complementary information, while the protocol
  // opens it. FISCO precedes the named observation, which prints as field and text joined by a
  // colon.
  EXPECT_EQ(d.ManterInformacoesDadosAdicionais(nfe),
            "PROTOCOLO DE AUTORIZAÇÃO DE USO: 135240000012345 06/05/2024 10:20:35\r\n"
            "INSCRIÇÃO SUFRAMA: 77\r\n"
            "Pagamento(s): (Dinheiro R$50,00)\r\n"
            "FISCO\r\n"
            "Pedido: 9\r\n linha 1\r\nlinha 2"
            "DANFE EM CONTINGÊNCIA, IMPRESSO EM DECORRÊNCIA DE PROBLEMAS TÉCNICOS\r\n");
}

TEST(TZeltNFeDANFCEClass, PadroesELinhasExclusivas) {
  TDANFCe d;
  EXPECT_EQ(d.LarguraBobina, 302);
  EXPECT_TRUE(d.ImprimeDescAcrescItem);
  EXPECT_TRUE(d.ImprimeItens);
  EXPECT_EQ(d.EspacoFinal, 38);
  EXPECT_TRUE(d.FormatarNumeroDocumento);
  EXPECT_FALSE(d.ImprimeEmUmaLinha());
  EXPECT_FALSE(d.ImprimeEmDuasLinhas());
  // Two lines first, then one line: turning one mode on must turn the other off, so both can never
  // be on together after these calls.
  d.SetImprimeEmDuasLinhas(true);
  d.SetImprimeEmUmaLinha(true);
  EXPECT_TRUE(d.ImprimeEmUmaLinha());
  EXPECT_FALSE(d.ImprimeEmDuasLinhas());
  d.SetImprimeEmUmaLinha(false);
  EXPECT_FALSE(d.ImprimeEmUmaLinha());
  EXPECT_FALSE(d.ImprimeEmDuasLinhas());  // switching one off leaves the other alone
  d.SetImprimeEmDuasLinhas(true);
  // One-line mode is already off at this point, and switching it off again must not disturb the
  // two-line mode.
  d.SetImprimeEmUmaLinha(false);
  EXPECT_TRUE(d.ImprimeEmDuasLinhas());
}

TEST(TZeltNFeDANFCEClass, DescricaoDoPagamento) {
  TDANFCe d;
  TpagCollectionItem cartao;
  cartao.tPag = TpcnFormaPagamento::fpCartaoCredito;
  cartao.tBand = TpcnBandeiraCartao::bcVisa;
  cartao.cAut = "A1B2";
  // Has neither card brand nor authorization code, to show what each flag prints when its value is
  // missing.
  TpagCollectionItem semBandeira;
  semBandeira.tPag = TpcnFormaPagamento::fpDinheiro;
  using D = TDescricaoPagamento;
  const struct {
    TDescricaoPagamentos flags;
    // Points at the two payments declared above, which outlive the table.
    const TpagCollectionItem* pag;
    std::string texto;
  } casos[] = {
      {{D::icaTipo, D::icaBandeira},
       &cartao,
       "Cartão de Crédito " + DescricaoBandeiraCartao(cartao.tBand) + " "},
      {{D::icaTipo, D::icaBandeira}, &semBandeira, "Dinheiro  "},
      {{D::icaTipo, D::icaBandeira, D::icaAutorizacao},
       &cartao,
       "Cartão de Crédito " + DescricaoBandeiraCartao(cartao.tBand) + " - Aut: A1B2"},
      {{D::icaAutorizacao}, &semBandeira, ""},
      {{}, &cartao, ""},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.texto);
    // Replaces the whole set for each case. Type and brand each add a trailing space, even when
    // the brand is empty, so cash gives "Dinheiro" and two spaces. The authorization adds its
    // label and code only when there is a code, and an empty set gives empty text.
    d.DescricaoPagamentos = c.flags;
    EXPECT_EQ(d.ManterDescricaoPagamentos(*c.pag), c.texto);
  }
}

}  // namespace
}  // namespace zelt
