// apps/nfce/movimento.cpp
#include "apps/nfce/movimento.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "platform/core/text.hpp"

namespace zelt::nfce {

namespace {

// An entry's position is its brand's index, so inserting or reordering names changes every number
// after that point. Entries stay in lower case because BandeiraDoNome lowers only the name it is
// given, and the match is exact: "Master Card" gives 1, "mastercard" gives −1.
constexpr std::array<std::string_view, 28> kBandeiras = {
    "visa",     "master card", "american express", "sorocred", "diners club", "elo",
    "hipercard", "aura",       "cabal",            "alelo",    "banescard",   "calcard",
    "credz",    "discover",    "goodcard",         "greencard", "hiper",      "jcb",
    "mais",     "maxvan",      "policard",         "redecompras", "sodexo",   "valecard",
    "verocheque", "vr",        "ticket",           "outros"};

__extension__ typedef __int128 i128;  // a Currency count times 10^4 fits

// num ÷ den rounded to the nearest whole number, halves away from zero (den ≠ 0).
std::int64_t DividirArredondando(i128 num, i128 den) {
  // With the sign moved to num, the test below on num alone gives the sign of the quotient.
  if (den < 0) {
    num = -num;
    den = -den;
  }
  const bool negativo = num < 0;
  if (negativo) num = -num;
  // Integer division truncates, so adding half the divisor first rounds to nearest: 5 ÷ 2 becomes
  // (5 + 1) / 2 = 3. The sign was taken off beforehand, so −5 ÷ 2 gives −3.
  const i128 q = (num + den / 2) / den;
  return static_cast<std::int64_t>(negativo ? -q : q);
}

}  // namespace

double TruncaDecimais(int N, double valor) {
  // NaN and infinities have no digits or exponent for the parsing below.
  if (!std::isfinite(valor)) return valor;
  // Fifteen significant digits, d.dddddddddddddde±x, as the general format rounds a double.
  char buf[40];
  // Fourteen places after the point make the fifteen digits: 28.999999999999996 becomes
  // "2.90000000000000e+01", whose cut is 29 and not 28.99.
  const auto r = std::to_chars(buf, buf + sizeof buf, valor, std::chars_format::scientific, 14);
  const std::string_view sci(buf, static_cast<std::size_t>(r.ptr - buf));
  const std::size_t e = sci.find('e');
  const bool negativo = sci.front() == '-';
  std::string digitos;
  for (char c : sci.substr(0, e))
    if (c >= '0' && c <= '9') digitos += c;
  // atoi takes the exponent's plus sign, as in "+01"; std::from_chars would refuse it.
  const int expoente = std::atoi(std::string(sci.substr(e + 1)).c_str());

  // Written out in full: the point falls after expoente + 1 digits.
  const int ponto = expoente + 1;
  std::string inteira, fracao;
  if (ponto <= 0) {
    inteira = "0";
    // 0.05 is written 5.00…e-02, so ponto is −1 and one zero goes before the digits: "0500…".
    fracao = std::string(static_cast<std::size_t>(-ponto), '0') + digitos;
  } else if (ponto >= static_cast<int>(digitos.size())) {
    inteira = digitos + std::string(static_cast<std::size_t>(ponto) - digitos.size(), '0');
  } else {
    inteira = digitos.substr(0, static_cast<std::size_t>(ponto));
    fracao = digitos.substr(static_cast<std::size_t>(ponto));
  }
  if (N < 0) N = 0;
  // Only ever shortens: resizing a shorter fraction would pad it with NUL characters. With N = 0
  // the fraction ends up empty and the point is left out below.
  if (fracao.size() > static_cast<std::size_t>(N)) fracao.resize(static_cast<std::size_t>(N));
  const std::string texto = (negativo ? "-" : "") + inteira + (fracao.empty() ? "" : "." + fracao);
  double cortado = 0;
  std::from_chars(texto.data(), texto.data() + texto.size(), cortado);
  return cortado;
}

int BandeiraDoNome(std::string_view nome) {
  const std::string minusculo = Minusculas(nome);
  for (std::size_t i = 0; i < kBandeiras.size(); ++i)
    if (kBandeiras[i] == minusculo) return static_cast<int>(i);
  return -1;
}

std::string NomeDaBandeira(int bandeira) {
  if (bandeira < 0 || bandeira >= static_cast<int>(kBandeiras.size())) return {};
  return std::string(kBandeiras[static_cast<std::size_t>(bandeira)]);
}

// ---- TMovimento ----

namespace {

// Campo is a pointer to a member of TMovimentoItens, so each of the sums below shares the same
// rule for cancelled items.
template <class Campo>
Currency SomarAtivos(const cMovimento::TDetCollection& det, Campo campo) {
  Currency soma;
  for (const cMovimento::TDetCollectionItem& d : det)
    if (!d.MovimentoItens.Cancelado) soma += d.MovimentoItens.*campo;
  return soma;
}

}  // namespace

Currency TMovimento::GetSubTotalItem() const { return SomarAtivos(Det, &TMovimentoItens::ValorSubTotal); }
Currency TMovimento::GetAcrescimoItem() const { return SomarAtivos(Det, &TMovimentoItens::ValorAcrescimo); }
Currency TMovimento::GetDescontoItem() const { return SomarAtivos(Det, &TMovimentoItens::ValorDesconto); }
Currency TMovimento::GetValorAproxImposto() const {
  return SomarAtivos(Det, &TMovimentoItens::ValorAproxImposto);
}

Currency TMovimento::GetAliqAproxImposto() const {
  const Currency subtotal = GetSubTotalItem();
  if (subtotal.IsZero())
    throw EZeltException("Alíquota aproximada de impostos: o subtotal da venda é zero.");
  // In hundredths of a percent: value ÷ subtotal × 100 × 100, computed exactly.
  const std::int64_t centesimos =
      DividirArredondando(static_cast<i128>(GetValorAproxImposto().Units()) * 10000,
                          subtotal.Units());
  // A Currency unit is a ten-thousandth, hence the last factor of 100. Tax of 1.00 over 3.00:
  // 10000 × 10000 ÷ 30000 rounds to 3333 hundredths, or 333300 units, 33.33.
  return Currency::FromUnits(centesimos * 100);
}

Currency TMovimento::GetTotalItem() {
  // The loop accumulates, so without this reset a second call would double the totals.
  BcIcms = ValorICms = BcIcmsST = ValorIcmsSt = BcCofins = ValorCofins = BcPis = ValorPIS =
      BcIpi = ValorIPI = OutrasDespesas = ValorCreditoIcms = Currency();
  Currency total;
  for (const cMovimento::TDetCollectionItem& d : Det) {
    const TMovimentoItens& i = d.MovimentoItens;
    if (i.Cancelado) continue;
    BcIcms += i.BcIcms;
    ValorICms += i.ValorIcms;
    BcIcmsST += i.BcIcmsSt;
    ValorIcmsSt += i.ValorIcmsSt;
    BcPis += i.BcPis;
    ValorPIS += i.ValorPIS;
    BcCofins += i.BcCofins;
    ValorCofins += i.ValorCofins;
    BcIpi += i.BcIpi;
    ValorIPI += i.ValorIpi;
    OutrasDespesas += i.OutrasDespesas;
    // Takes the items' discount and surcharge as they stand, so an order-level one counts only
    // once pRateioDesconto has spread it.
    total += i.ValorSubTotal + i.ValorAcrescimo - i.ValorDesconto;
  }
  PermiteFechamento = total > Currency();
  return total;
}

void TMovimento::OrdenarItens() {
  int n = 0;
  for (cMovimento::TDetCollectionItem& d : Det)
    if (!d.MovimentoItens.Cancelado) d.MovimentoItens.NItem = ++n;
}

// Shares are added to what the items already hold: an item's own discount survives, but a second
// call on the same sale would spread the amount again.
void pRateioDesconto(TMovimento& Movimento, Currency ValorTotalPedido) {
  TFormasPagtos& f = Movimento.FormasPagtos;
  const bool desconto = f.Desconto > Currency();
  if (!desconto && !(f.Acrescimo > Currency())) return;
  const Currency valor = desconto ? f.Desconto : f.Acrescimo;
  Currency TMovimentoItens::*campo =
      desconto ? &TMovimentoItens::ValorDesconto : &TMovimentoItens::ValorAcrescimo;

  if (ValorTotalPedido.IsZero())
    throw EZeltException(std::string(desconto ? "Não foi possível ratear o desconto"
                                              : "Não foi possível ratear o acréscimo") +
                         " de " + valor.Format(2) + ": o total do pedido é zero.");

  // The percentage is cut as well as the shares, so a small amount can vanish here: 1.00 over
  // 30000.00 is 0.0033 %, cut to 0.00, and the whole 1.00 is left for the remainder.
  const Currency percentual = Currency::FromDouble(
      TruncaDecimais(2, valor.ToDouble() / ValorTotalPedido.ToDouble() * 100));
  Currency rateado;
  for (cMovimento::TDetCollectionItem& d : Movimento.Det) {
    TMovimentoItens& i = d.MovimentoItens;
    if (i.Cancelado) continue;
    const Currency parte = Currency::FromDouble(
        TruncaDecimais(2, percentual.ToDouble() / 100 * i.ValorSubTotal.ToDouble()));
    i.*campo += parte;
    rateado += parte;
  }

  // The loop does not stop at a match, so the last suitable item wins.
  TMovimentoItens* alvo = nullptr;
  for (cMovimento::TDetCollectionItem& d : Movimento.Det) {
    TMovimentoItens& i = d.MovimentoItens;
    if (i.PrecoTot > Currency() && !i.Cancelado && !i.PedidoConfirmado) alvo = &i;
  }
  if (alvo == nullptr) alvo = &Movimento.Det.Items(0).MovimentoItens;
  // Makes the shares add up to exactly valor: 10.00 over three items of 10.00 is 33.33 %, 3.33
  // each, 9.99 in all, and 0.01 goes here.
  alvo->*campo += valor - rateado;
}

// TPrincipal passes its own this while still being constructed, so the pointer is only stored and
// compared here, never followed.
TOperacoesSistemas::TOperacoesSistemas(TPrincipal* AOwner) : FSatPDV(AOwner) {
  if (AOwner == nullptr) throw SATException("AOwner deve ser do tipo TPrincipal");
}

}  // namespace zelt::nfce
