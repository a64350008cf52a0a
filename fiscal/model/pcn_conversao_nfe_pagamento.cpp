// fiscal/model/pcn_conversao_nfe_pagamento.cpp
// Payment, card brand and freight tables with their printout texts, and the array-coded
// (strict) enumerations of the NF-e family. Table pairs never raise; the strict ones raise
// EZeltException naming the type and the text exactly as received.
#include <array>
#include <cstddef>
#include <string_view>

#include "fiscal/model/conversao_tabela.hpp"
#include "fiscal/model/pcn_conversao_nfe.hpp"

namespace zelt {

namespace {

// Holds the payment, card brand, freight and strict-code tables as compile-time constants, with
// thin functions over them that pass a table and a value to the shared conversion helpers. Row
// tables pair a member with its text, so codes may have gaps and rows may cover values outside the
// enumeration; text arrays hold no member, so position alone links a text to its value. Codes and
// printout texts live in separate tables, and a new member needs an entry in each one that covers
// its type. No function keeps state, so calls may come in any order.
template <class E>
using L = TLinhaCodigo<E>;

using IP = TpcnIndicadorPagamento;
// ipVista stands first, so it is also what an unknown text yields: "7" gives ipVista with ok
// false. The empty text has its own row and reads as ipNenhum with ok true.
constexpr std::array<L<IP>, 4> kIndicadorPagamento{{
    {IP::ipVista, "0"},
    {IP::ipPrazo, "1"},
    {IP::ipOutras, "2"},
    {IP::ipNenhum, ""},
}};
// The same codes, one per member in declaration order, for the strict pair.
constexpr std::array<std::string_view, 4> kTextosIndicadorPagamento{"0", "1", "2", ""};

// Rows follow the declaration, so the three newest codes come after "99".
using FP = TpcnFormaPagamento;
// The code is not the member's numeric value: fpValeAlimentacao is 5 but writes "10". The first
// row doubles as the fallback, so "06" yields fpDinheiro with ok false, and a caller that ignores
// ok would take it for cash.
constexpr std::array<L<FP>, 21> kFormaPagamento{{
    {FP::fpDinheiro, "01"},
    {FP::fpCheque, "02"},
    {FP::fpCartaoCredito, "03"},
    {FP::fpCartaoDebito, "04"},
    {FP::fpCreditoLoja, "05"},
    {FP::fpValeAlimentacao, "10"},
    {FP::fpValeRefeicao, "11"},
    {FP::fpValePresente, "12"},
    {FP::fpValeCombustivel, "13"},
    {FP::fpDuplicataMercantil, "14"},
    {FP::fpBoletoBancario, "15"},
    {FP::fpDepositoBancario, "16"},
    {FP::fpPagamentoInstantaneo, "17"},
    {FP::fpTransfBancario, "18"},
    {FP::fpProgramaFidelidade, "19"},
    {FP::fpSemPagamento, "90"},
    {FP::fpRegimeEspecial, "98"},
    {FP::fpOutro, "99"},
    {FP::fpPagamentoInstantaneoEstatico, "20"},
    {FP::fpCreditoEmLojaPorDevolucao, "21"},
    {FP::fpFalhaHardware, "22"},
}};
// Used for output only; no function here reads these texts back. A new payment form needs a row
// here as well as in the code table.
constexpr std::array<L<FP>, 21> kDescricaoFormaPagamento{{
    {FP::fpDinheiro, "Dinheiro"},
    {FP::fpCheque, "Cheque"},
    {FP::fpCartaoCredito, "Cartão de Crédito"},
    {FP::fpCartaoDebito, "Cartão de Débito"},
    {FP::fpCreditoLoja, "Cartão da Loja (Private Label)"},
    {FP::fpValeAlimentacao, "Vale Alimentação"},
    {FP::fpValeRefeicao, "Vale Refeição"},
    {FP::fpValePresente, "Vale Presente"},
    {FP::fpValeCombustivel, "Vale Combustível"},
    {FP::fpDuplicataMercantil, "Duplicata Mercantil"},
    {FP::fpBoletoBancario, "Boleto Bancário"},
    {FP::fpDepositoBancario, "Deposito Bancário"},
    {FP::fpPagamentoInstantaneo, "PIX - Dinâmico"},
    {FP::fpTransfBancario, "Transferência Bancária"},
    {FP::fpProgramaFidelidade, "Programa Fidelidade"},
    {FP::fpSemPagamento, "Sem Pagamento"},
    {FP::fpRegimeEspecial, "Regime Especial NFF"},
    {FP::fpOutro, "Outro"},
    {FP::fpPagamentoInstantaneoEstatico, "PIX - Estático"},
    {FP::fpCreditoEmLojaPorDevolucao, "Crédito em Loja"},
    {FP::fpFalhaHardware, "Falha de hardware do sistema emissor"},
}};

using BC = TpcnBandeiraCartao;
// 28 members plus the row for bcNaoInformado make 29. That value (255) lies outside the
// enumeration, so it needs this explicit row to be written as the empty text and read back with ok
// true. Without it, an empty text would count as unknown and yield bcVisa.
constexpr std::array<L<BC>, 29> kBandeiraCartao{{
    {BC::bcVisa, "01"},        {BC::bcMasterCard, "02"},  {BC::bcAmericanExpress, "03"},
    {BC::bcSorocred, "04"},    {BC::bcDinersClub, "05"},  {BC::bcElo, "06"},
    {BC::bcHipercard, "07"},   {BC::bcAura, "08"},        {BC::bcCabal, "09"},
    {BC::bcAlelo, "10"},       {BC::bcBanesCard, "11"},   {BC::bcCalCard, "12"},
    {BC::bcCredz, "13"},       {BC::bcDiscover, "14"},    {BC::bcGoodCard, "15"},
    {BC::bcGreenCard, "16"},   {BC::bcHiper, "17"},       {BC::bcJcB, "18"},
    {BC::bcMais, "19"},        {BC::bcMaxVan, "20"},      {BC::bcPolicard, "21"},
    {BC::bcRedeCompras, "22"}, {BC::bcSodexo, "23"},      {BC::bcValeCard, "24"},
    {BC::bcVerocheque, "25"},  {BC::bcVR, "26"},          {BC::bcTicket, "27"},
    {BC::bcOutros, "99"},      {bcNaoInformado, ""},
}};
// Covers the same 29 values as the code table, including bcNaoInformado, whose text is
// deliberately empty so that a payment without a brand prints nothing.
constexpr std::array<L<BC>, 29> kDescricaoBandeiraCartao{{
    {BC::bcVisa, "Visa"},
    {BC::bcMasterCard, "MasterCard"},
    {BC::bcAmericanExpress, "AmericanExpress"},
    {BC::bcSorocred, "Sorocred"},
    {BC::bcDinersClub, "Diners Club"},
    {BC::bcElo, "Elo"},
    {BC::bcHipercard, "Hipercard"},
    {BC::bcAura, "Aura"},
    {BC::bcCabal, "Cabal"},
    {BC::bcAlelo, "Alelo"},
    {BC::bcBanesCard, "BanesCard"},
    {BC::bcCalCard, "CalCard"},
    {BC::bcCredz, "Credz"},
    {BC::bcDiscover, "Discover"},
    {BC::bcGoodCard, "GoodCard"},
    {BC::bcGreenCard, "GreenCard"},
    {BC::bcHiper, "Hiper"},
    {BC::bcJcB, "JcB"},
    {BC::bcMais, "Mais"},
    {BC::bcMaxVan, "MaxVan"},
    {BC::bcPolicard, "Policard"},
    {BC::bcRedeCompras, "RedeCompras"},
    {BC::bcSodexo, "Sodexo"},
    {BC::bcValeCard, "ValeCard"},
    {BC::bcVerocheque, "Verocheque"},
    {BC::bcVR, "VR"},
    {BC::bcTicket, "Ticket"},
    {BC::bcOutros, "Outros"},
    {bcNaoInformado, ""},
}};

using MF = TpcnModalidadeFrete;
// The codes jump from "4" to "9": mfSemFrete has the value 5, yet "5" is not a known code and
// yields mfContaEmitente with ok false.
constexpr std::array<L<MF>, 6> kModalidadeFrete{{
    {MF::mfContaEmitente, "0"},
    {MF::mfContaDestinatario, "1"},
    {MF::mfContaTerceiros, "2"},
    {MF::mfProprioRemetente, "3"},
    {MF::mfProprioDestinatario, "4"},
    {MF::mfSemFrete, "9"},
}};
// Layout 4.00 renamed the first two arrangements; older layouts keep their own wording.
constexpr std::array<L<MF>, 6> kDescricaoModalidadeFreteAntes400{{
    {MF::mfContaEmitente, "0 - EMITENTE"},
    {MF::mfContaDestinatario, "1 - DEST/REM"},
    {MF::mfContaTerceiros, "2 - TERCEIROS"},
    {MF::mfProprioRemetente, "3 - PROP/REMT"},
    {MF::mfProprioDestinatario, "4 - PROP/DEST"},
    {MF::mfSemFrete, "9 - SEM FRETE"},
}};
// Only the first two rows differ from the older table; the other four are repeated so that one
// lookup serves either version. The leading digits are typed by hand and must match the codes in
// kModalidadeFrete.
constexpr std::array<L<MF>, 6> kDescricaoModalidadeFrete400{{
    {MF::mfContaEmitente, "0 - REMETENTE"},
    {MF::mfContaDestinatario, "1 - DESTINATARIO"},
    {MF::mfContaTerceiros, "2 - TERCEIROS"},
    {MF::mfProprioRemetente, "3 - PROP/REMT"},
    {MF::mfProprioDestinatario, "4 - PROP/DEST"},
    {MF::mfSemFrete, "9 - SEM FRETE"},
}};

// ---- Array-coded: one text per member, in declaration order ----

constexpr std::array<std::string_view, 8> kTextosTpGuia{"", "1", "2", "3", "4", "5", "6", "7"};
// Ties the length to the last member: tpgGuiaFlorestal is 7, so 8 texts are needed. Only the
// declared length is compared; with fewer initialisers the trailing entries would be empty texts
// and the check would still pass.
static_assert(kTextosTpGuia.size() == static_cast<std::size_t>(TtpGuia::tpgGuiaFlorestal) + 1);

// Position carries the meaning: index 4 holds "04", which is tdMultaJuros. Reordering either the
// texts or the members would silently change the codes.
constexpr std::array<std::string_view, 8> kTextosTpNFDebito{"",   "01", "02", "03",
                                                            "04", "05", "06", "07"};
// Names the last member explicitly, so a member appended after tdPerdaEmEstoque must also replace
// it here; otherwise the check keeps passing with the old length.
static_assert(kTextosTpNFDebito.size() ==
              static_cast<std::size_t>(TtpNFDebito::tdPerdaEmEstoque) + 1);

constexpr std::array<std::string_view, 3> kTextosTpNFCredito{"", "01", "02"};
static_assert(kTextosTpNFCredito.size() ==
              static_cast<std::size_t>(TtpNFCredito::tcApropriacaoCreditoPresumido) + 1);

// The empty text and "000" are different states: the first means not informed, the second is a
// real code. A shortened "0" matches neither and raises.
constexpr std::array<std::string_view, 2> kTextosCSTIS{"", "000"};
static_assert(kTextosCSTIS.size() == static_cast<std::size_t>(TCSTIS::cstis000) + 1);

// The leading empty text shifts the codes by one: tcpSemCredito has the value 1 but writes "0",
// and tcpBensInformaticaOutros has 5 but writes "4". Casting the digit to the enumeration would
// therefore pick the wrong member.
constexpr std::array<std::string_view, 6> kTextosTpCredPresIBSZFM{"", "0", "1", "2", "3", "4"};
static_assert(kTextosTpCredPresIBSZFM.size() ==
              static_cast<std::size_t>(TTpCredPresIBSZFM::tcpBensInformaticaOutros) + 1);

}  // namespace

std::string CodigoIndicadorPagamento(TpcnIndicadorPagamento t) {
  return TextoDoEnumerado(t, kIndicadorPagamento);
}
// The lenient reader: the caller must test ok, because the returned member alone cannot tell a
// real "0" from an unknown text.
TpcnIndicadorPagamento IndicadorPagamentoDoCodigo(bool& ok, std::string_view s) {
  return EnumeradoDoTexto(ok, s, kIndicadorPagamento);
}

std::string TextoIndicadorPagamento(TpcnIndicadorPagamento t) {
  return TextoDoArray(t, kTextosIndicadorPagamento);
}
TpcnIndicadorPagamento IndicadorPagamentoDoTexto(std::string_view s) {
  // The enumeration is given as a template argument because neither the text nor the array
  // identifies it. The literal name goes into the exception message, so "3" raises "Valor string
  // inválido para TpcnIndicadorPagamento: 3"; keep it in step with the type.
  return ArrayDoTexto<TpcnIndicadorPagamento>(s, kTextosIndicadorPagamento,
                                              "TpcnIndicadorPagamento");
}

std::string CodigoFormaPagamento(TpcnFormaPagamento t) {
  return TextoDoEnumerado(t, kFormaPagamento);
}
TpcnFormaPagamento FormaPagamentoDoCodigo(bool& ok, std::string_view s) {
  return EnumeradoDoTexto(ok, s, kFormaPagamento);
}

std::string CodigoBandeiraCartao(TpcnBandeiraCartao t) {
  return TextoDoEnumerado(t, kBandeiraCartao);
}
// An empty text is valid here and gives bcNaoInformado, whereas an unlisted code such as "28"
// gives bcVisa with ok false.
TpcnBandeiraCartao BandeiraCartaoDoCodigo(bool& ok, std::string_view s) {
  return EnumeradoDoTexto(ok, s, kBandeiraCartao);
}

std::string CodigoModalidadeFrete(TpcnModalidadeFrete t) {
  return TextoDoEnumerado(t, kModalidadeFrete);
}
TpcnModalidadeFrete ModalidadeFreteDoCodigo(bool& ok, std::string_view s) {
  return EnumeradoDoTexto(ok, s, kModalidadeFrete);
}

std::string DescricaoFormaPagamento(TpcnFormaPagamento t, std::string_view xPag) {
  // The free text replaces the table entry only for fpOutro; with any other form xPag is ignored,
  // and an empty xPag falls through to "Outro". The view is copied into a string, so the result
  // does not depend on the caller's buffer.
  if (t == TpcnFormaPagamento::fpOutro && !xPag.empty()) return std::string(xPag);
  return TextoDoEnumerado(t, kDescricaoFormaPagamento);
}

std::string DescricaoBandeiraCartao(TpcnBandeiraCartao t) {
  return TextoDoEnumerado(t, kDescricaoBandeiraCartao);
}

std::string DescricaoModalidadeFrete(TpcnModalidadeFrete t, TpcnVersaoDF versao) {
  // Tests for exactly ve400, so mfContaEmitente prints "0 - REMETENTE" there and "0 - EMITENTE"
  // for ve310. A later version added to the enumeration would get the older wording until this
  // condition is extended.
  return versao == TpcnVersaoDF::ve400 ? TextoDoEnumerado(t, kDescricaoModalidadeFrete400)
                                       : TextoDoEnumerado(t, kDescricaoModalidadeFreteAntes400);
}

std::string TextoTpGuia(TtpGuia t) { return TextoDoArray(t, kTextosTpGuia); }
TtpGuia TpGuiaDoTexto(std::string_view s) {
  return ArrayDoTexto<TtpGuia>(s, kTextosTpGuia, "TtpGuia");
}

std::string TextoTpNFDebito(TtpNFDebito t) { return TextoDoArray(t, kTextosTpNFDebito); }
// Both digits are required: "04" gives tdMultaJuros, while "4" or " 04" raises.
TtpNFDebito TpNFDebitoDoTexto(std::string_view s) {
  return ArrayDoTexto<TtpNFDebito>(s, kTextosTpNFDebito, "TtpNFDebito");
}

std::string TextoTpNFCredito(TtpNFCredito t) { return TextoDoArray(t, kTextosTpNFCredito); }
TtpNFCredito TpNFCreditoDoTexto(std::string_view s) {
  return ArrayDoTexto<TtpNFCredito>(s, kTextosTpNFCredito, "TtpNFCredito");
}

std::string TextoCSTIS(TCSTIS t) { return TextoDoArray(t, kTextosCSTIS); }
TCSTIS CSTISDoTexto(std::string_view s) { return ArrayDoTexto<TCSTIS>(s, kTextosCSTIS, "TCSTIS"); }

std::string TextoTpCredPresIBSZFM(TTpCredPresIBSZFM t) {
  return TextoDoArray(t, kTextosTpCredPresIBSZFM);
}
// "0" gives tcpSemCredito and the empty text gives tcpNenhum, so a missing value stays distinct
// from an explicit zero; "5" raises.
TTpCredPresIBSZFM TpCredPresIBSZFMDoTexto(std::string_view s) {
  return ArrayDoTexto<TTpCredPresIBSZFM>(s, kTextosTpCredPresIBSZFM, "TTpCredPresIBSZFM");
}

}  // namespace zelt
