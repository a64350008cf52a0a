// tests/apps/nfce/movimento_test.cpp
// The sale model: sums skip cancelled items; the order discount (else the surcharge) is spread
// in shares cut to cents, the lost cents going to the last eligible item; decimals are cut
// through their 15-digit text.
#include "apps/nfce/movimento.hpp"

#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zelt::nfce {
namespace {

// Amounts are written as decimal text, so the expected cents are never first rounded through a
// double.
Currency MoedaMovimento(const char* s) { return Currency::FromString(s); }

// Filled by position: {"5.00", true} is a cancelled item and {"20.00", false, true} a confirmed
// one; with the text alone, both flags stay false.
struct ItemMovimento {
  const char* subtotal;
  bool cancelado = false;
  bool confirmado = false;
};

TMovimento Venda(std::initializer_list<ItemMovimento> itens) {
  TMovimento m;
  for (const ItemMovimento& i : itens) {
    // New() appends the item and returns it by reference, so the lines below fill the one inside
    // the sale, not a copy. The reference is used only until the next New().
    TMovimentoItens& it = m.Det.New().MovimentoItens;
    it.ValorSubTotal = MoedaMovimento(i.subtotal);
    it.PrecoTot = it.ValorSubTotal;
    it.Cancelado = i.cancelado;
    it.PedidoConfirmado = i.confirmado;
  }
  return m;
}

struct CasoRateio {
  const char* nome;
  std::vector<ItemMovimento> itens;
  const char* desconto;
  const char* acrescimo;
  // This list and the next need one entry for each item in itens, cancelled ones too: the test
  // indexes them by the item's position without checking their length.
  std::vector<const char*> descontos;   // per item, after
  std::vector<const char*> acrescimos;  // per item, after
};

const CasoRateio kRateios[] = {
    {"10.00 sobre 33.33, 33.33 e 33.34", {{"33.33"}, {"33.33"}, {"33.34"}}, "10.00", "0",
     {"3.33", "3.33", "3.34"}, {"0", "0", "0"}},
    {"1.00 sobre 10 e 20: 3.33%", {{"10.00"}, {"20.00"}}, "1.00", "0", {"0.33", "0.67"}, {"0", "0"}},
    {"acréscimo 5.00 sobre 50.00", {{"50.00"}}, "0", "5.00", {"0"}, {"5.00"}},
    {"desconto e acréscimo: só o desconto", {{"10.00"}, {"10.00"}}, "2.00", "3.00",
     {"1.00", "1.00"}, {"0", "0"}},
    {"último cancelado não leva a sobra", {{"10.00"}, {"20.00"}, {"5.00", true}}, "1.00", "0",
     {"0.33", "0.67", "0"}, {"0", "0", "0"}},
    {"pedido confirmado não leva a sobra", {{"10.00"}, {"20.00", false, true}}, "1.00", "0",
     {"0.34", "0.66"}, {"0", "0"}},
    {"todos cancelados: a sobra vai ao primeiro", {{"10.00", true}, {"20.00", true}}, "1.00", "0",
     {"1.00", "0"}, {"0", "0"}},
    {"sem desconto nem acréscimo", {{"10.00"}}, "0", "0", {"0"}, {"0"}},
};

TEST(pRateioDesconto, Tabela) {
  for (const CasoRateio& c : kRateios) {
    SCOPED_TRACE(c.nome);
    TMovimento m;
    // Built by hand because Venda takes an initializer_list, which cannot be made from the row's
    // vector.
    for (const ItemMovimento& i : c.itens) {
      TMovimentoItens& it = m.Det.New().MovimentoItens;
      it.ValorSubTotal = it.PrecoTot = MoedaMovimento(i.subtotal);
      it.Cancelado = i.cancelado;
      it.PedidoConfirmado = i.confirmado;
    }
    // Both amounts are set before the call, since pRateioDesconto takes only the total as an
    // argument and reads these from the sale.
    m.FormasPagtos.Desconto = MoedaMovimento(c.desconto);
    m.FormasPagtos.Acrescimo = MoedaMovimento(c.acrescimo);
    // the caller passes the subtotal before discount; with every item cancelled it is the
    // order's own figure
    const Currency total = m.GetSubTotalItem().IsZero() ? MoedaMovimento("30.00") : m.GetSubTotalItem();
    pRateioDesconto(m, total);
    for (int k = 0; k < m.Det.Count(); ++k) {
      SCOPED_TRACE(k);
      // Checked on every item, so a discount row also proves that no surcharge was written, and
      // the other way round.
      EXPECT_EQ(m.Det[k].MovimentoItens.ValorDesconto, MoedaMovimento(c.descontos[k]));
      EXPECT_EQ(m.Det[k].MovimentoItens.ValorAcrescimo, MoedaMovimento(c.acrescimos[k]));
      EXPECT_EQ(m.Det[k].MovimentoItens.PrecoTot, MoedaMovimento(c.itens[k].subtotal));  // untouched
    }
  }
}

TEST(pRateioDesconto, TotalZeroEhErroClaroENadaMuda) {
  TMovimento m = Venda({{"0"}});
  m.FormasPagtos.Desconto = MoedaMovimento("5.00");
  // Caught by hand rather than with EXPECT_THROW because the text matters too: it must quote the
  // amount that could not be spread.
  try {
    pRateioDesconto(m, Currency());
    FAIL() << "sem exceção";
  } catch (const EZeltException& e) {
    EXPECT_STREQ(e.what(), "Não foi possível ratear o desconto de 5.00: o total do pedido é zero.");
  }
  EXPECT_TRUE(m.Det[0].MovimentoItens.ValorDesconto.IsZero());
  // The discount has to be cleared first: while it is not zero it wins over the surcharge, and the
  // surcharge's own refusal would not be reached.
  m.FormasPagtos.Desconto = Currency();
  m.FormasPagtos.Acrescimo = MoedaMovimento("1.50");
  EXPECT_THROW(pRateioDesconto(m, Currency()), EZeltException);
  m.FormasPagtos.Acrescimo = Currency();
  // A zero total is an error only when there is an amount to divide by it; a free order without
  // discount or surcharge passes.
  EXPECT_NO_THROW(pRateioDesconto(m, Currency()));  // nothing to spread
}

TEST(TruncaDecimais, CortaOTextoDe15Digitos) {
  struct Caso {
    const char* nome;
    int n;
    double valor;
    double esperado;
  };
  // Cutting the raw double of the 29 row would give 28.99; going through the text gives 29. The
  // small values check a number whose usual text has an exponent: 0.00001234 is 0 at two places
  // and 0.000012 at six.
  const Caso casos[] = {
      {"corta sem arredondar", 2, 12.3456, 12.34},
      {"negativo corta para zero", 2, -1.239, -1.23},
      // 28.999999999999996 as a double; its 15-digit text is "29"
      {"29 / 100 * 100", 2, 29.0 / 100.0 * 100.0, 29.0},
      {"3.33 / 100 * 10", 2, 3.33 / 100 * 10, 0.33},
      {"sem decimais", 0, 7.99, 7.0},
      {"inteiro fica", 2, 42.0, 42.0},
      {"pequeno demais para o texto comum", 2, 0.00001234, 0.0},
      {"pequeno com 6 casas", 6, 0.00001234, 0.000012},
      {"grande fica inteiro", 2, 1e20, 1e20},
      {"zero", 2, 0.0, 0.0},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    // The comparison allows a few units in the last binary place, far less than the 0.01 that a
    // wrong cut would cost.
    EXPECT_DOUBLE_EQ(TruncaDecimais(c.n, c.valor), c.esperado);
  }
}

TEST(TMovimento, SomasIgnoramItensCancelados) {
  TMovimento m;
  auto item = [&](const char* sub, const char* acr, const char* desc, bool cancelado) {
    TMovimentoItens& i = m.Det.New().MovimentoItens;
    i.ValorSubTotal = MoedaMovimento(sub);
    i.ValorAcrescimo = MoedaMovimento(acr);
    i.ValorDesconto = MoedaMovimento(desc);
    i.BcIcms = MoedaMovimento(sub);
    i.ValorIcms = MoedaMovimento("1.80");
    i.ValorPIS = MoedaMovimento("0.13");
    i.ValorCofins = MoedaMovimento("0.60");
    i.ValorAproxImposto = MoedaMovimento("2.00");
    i.ValorCreditoIcms = MoedaMovimento("9.99");
    i.Cancelado = cancelado;
  };
  item("10.00", "1.00", "0.50", false);
  item("20.00", "0", "2.00", false);
  // The cancelled item carries large amounts, so a sum that let it in would be far off: 129.00
  // instead of 30.00 for the subtotal.
  item("99.00", "9.00", "9.00", true);
  // Set beforehand to a value no sum of the items gives, so that a reset, a sum and an untouched
  // field can be told apart below.
  m.ValorCreditoIcms = MoedaMovimento("7.00");
  m.ValorIcmsDeson = MoedaMovimento("3.00");
  EXPECT_EQ(m.SubTotalItem(), MoedaMovimento("30.00"));
  EXPECT_EQ(m.AcrescimoItem(), MoedaMovimento("1.00"));
  EXPECT_EQ(m.DescontoItem(), MoedaMovimento("2.50"));
  EXPECT_EQ(m.ValorAproxImposto(), MoedaMovimento("4.00"));
  // 30.00 + 1.00 - 2.50, from the two live items.
  EXPECT_EQ(m.GetTotalItem(), MoedaMovimento("28.50"));
  EXPECT_TRUE(m.PermiteFechamento);
  // The test never assigns these order fields: they are filled as a side effect of the calls
  // above, so they must be read after them. ValorICms is 1.80 twice.
  EXPECT_EQ(m.BcIcms, MoedaMovimento("30.00"));
  EXPECT_EQ(m.ValorICms, MoedaMovimento("3.60"));
  EXPECT_EQ(m.ValorPIS, MoedaMovimento("0.26"));
  EXPECT_EQ(m.ValorCofins, MoedaMovimento("1.20"));
  EXPECT_TRUE(m.ValorCreditoIcms.IsZero());   // reset, never summed
  EXPECT_EQ(m.ValorIcmsDeson, MoedaMovimento("3.00"));     // left alone

  TMovimento vazia;
  EXPECT_TRUE(vazia.GetTotalItem().IsZero());
  // A sale without items totals zero and may not be closed.
  EXPECT_FALSE(vazia.PermiteFechamento);
}

TEST(TMovimento, AliquotaAproximadaArredondaMetadesParaLonge) {
  struct Caso {
    const char* aprox;
    const char* subtotal;
    const char* esperado;
  };
  // The rate is tax / subtotal * 100, rounded to two places: 2.00 / 3.00 gives 66.666..., so
  // 66.67, where a cut would leave 66.66. The first row needs an amount that keeps its third
  // decimal.
  const Caso casos[] = {
      {"12.345", "100.00", "12.35"},  // exactly half a cent of a percent: up
      {"1.00", "3.00", "33.33"},
      {"2.00", "3.00", "66.67"},
      {"0", "10.00", "0"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.aprox);
    TMovimento m = Venda({{c.subtotal}});
    m.Det[0].MovimentoItens.ValorAproxImposto = MoedaMovimento(c.aprox);
    EXPECT_EQ(m.AliqAproxImposto(), MoedaMovimento(c.esperado));
  }
  TMovimento vazia;
  // With no items there is no subtotal to divide by, so the rate raises instead of returning zero.
  EXPECT_THROW(vazia.GetAliqAproxImposto(), EZeltException);
}

TEST(TMovimento, OrdenarItensPulaCancelados) {
  TMovimento m = Venda({{"1", true}, {"1"}, {"1"}});
  // Starts as 1, 2, 3. Afterwards the cancelled item and the first live one both hold 1, so NItem
  // alone does not identify an item in Det.
  for (int k = 0; k < 3; ++k) m.Det[k].MovimentoItens.NItem = k + 1;
  m.OrdenarItens();
  EXPECT_EQ(m.Det[0].MovimentoItens.NItem, 1);  // cancelled: unchanged
  EXPECT_EQ(m.Det[1].MovimentoItens.NItem, 1);
  EXPECT_EQ(m.Det[2].MovimentoItens.NItem, 2);
}

TEST(TFormaPagto, Bandeiras) {
  struct Caso {
    const char* nome;
    int indice;
  };
  // Letter case is ignored, but the rest must match whole: a leading space or a longer name gives
  // -1, the index for no match.
  const Caso casos[] = {{"VISA", 0},     {"visa", 0},    {"Master Card", 1}, {"ELO", 5},
                        {"outros", 27},  {"Visa Electron", -1}, {"", -1},   {" visa", -1}};
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    TFormaPagto p;
    p.SetBandeiraFromString(c.nome);
    EXPECT_EQ(p.Bandeira(), c.indice);
  }
  // Name and index must convert both ways for all 28 entries; two equal names would make one of
  // them come back with the other's index.
  for (int i = 0; i < 28; ++i) {
    TFormaPagto p;
    p.SetBandeiraFromString(NomeDaBandeira(i));
    EXPECT_EQ(p.Bandeira(), i);
  }
  TFormaPagto p;
  p.SetBandeiraFromString("nenhuma");
  // An unknown name leaves no index to look up, and the way back gives empty text instead of
  // failing; so does 28, one past the last index.
  EXPECT_EQ(p.GetStringFromBandeira(), "");
  EXPECT_EQ(NomeDaBandeira(28), "");
}

TEST(TPrincipal, OperacoesECopiaDaVenda) {
  TPrincipal principal;
  // The list keeps a pointer to the TPrincipal that holds it, not to a copy.
  EXPECT_EQ(principal.Operacao().SatPDV(), &principal);
  TOperacaoSistema& op = principal.Operacao().New();
  op.Sistema = TSistema::opQUESNO;
  op.Movimento.Det.New().MovimentoItens.Descricao = "ARROZ";
  op.Movimento.FormasPagtos.New().SiglaForma = "CD";
  op.Movimento.FormasPagtos.Desconto = MoedaMovimento("1.00");

  TMovimento copia = op.Movimento;  // a deep copy
  // Changed after the copy and compared on the original: storage shared between the two would show
  // up as FEIJAO or CC there.
  copia.Det[0].MovimentoItens.Descricao = "FEIJAO";
  copia.FormasPagtos[0].SiglaForma = "CC";
  EXPECT_EQ(op.Movimento.Det[0].MovimentoItens.Descricao, "ARROZ");
  EXPECT_EQ(op.Movimento.FormasPagtos[0].SiglaForma, "CD");
  // The payment list's own amounts travel with the copy, not just its entries.
  EXPECT_EQ(copia.FormasPagtos.Desconto, MoedaMovimento("1.00"));

  try {
    // The owner is required at construction, so a list without one never comes to exist.
    TOperacoesSistemas sem(nullptr);
    FAIL() << "sem exceção";
  } catch (const SATException& e) {
    EXPECT_STREQ(e.what(), "AOwner deve ser do tipo TPrincipal");
  }
}

}  // namespace
}  // namespace zelt::nfce
