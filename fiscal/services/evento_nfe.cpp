// fiscal/services/evento_nfe.cpp
// The event model's few rules: the authority code taken from the key, the conditions of use
// of a correction letter, and the descriptions of each kind.
#include "fiscal/services/evento_nfe.hpp"

#include <array>

#include "platform/core/numbers.hpp"

namespace zelt {

namespace {

using E = TpcnTpEvento;

// The short description (the descEvento the authority expects) and the printed one. Kinds
// without a row have no short description and print as "Não Definido".
struct TDescricaoEvento {
  // The lookup key. Descricao stops at the first row whose tipo matches, so a second row for the
  // same kind would never be reached.
  E tipo;
  std::string_view curta;
  std::string_view impressa;
};

// The declared size has to match the number of rows. One row too many does not compile. One too
// few compiles, but leaves a last row with the enumeration's zero value and two empty texts, and
// Descricao would return that row for the kind with that value instead of nullptr.
constexpr std::array<TDescricaoEvento, 42> kDescricoes{{
    {E::teCCe, "Carta de Correcao", "CARTA DE CORREÇÃO ELETRÔNICA"},
    {E::teCancelamento, "Cancelamento", "CANCELAMENTO DE NF-e"},
    {E::teManifDestConfirmacao, "Confirmacao da Operacao", "CONFIRMAÇÃO DA OPERAÇÃO"},
    {E::teManifDestCiencia, "Ciencia da Operacao", "CIÊNCIA DA OPERAÇÃO"},
    {E::teManifDestDesconhecimento, "Desconhecimento da Operacao", "DESCONHECIMENTO DA OPERAÇÃO"},
    {E::teManifDestOperNaoRealizada, "Operacao nao Realizada", "OPERAÇÃO NÃO REALIZADA"},
    {E::teEncerramento, "Encerramento", "ENCERRAMENTO"},
    {E::teEPEC, "EPEC", "EPEC"},
    {E::teInclusaoCondutor, "Inclusao Condutor", "INCLUSAO CONDUTOR"},
    {E::teMultiModal, "Registro Multimodal", "REGISTRO MULTIMODAL"},
    {E::teRegistroPassagem, "Registro de Passagem", "REGISTRO DE PASSAGEM"},
    {E::teRegistroPassagemBRId, "Registro de Passagem BRId", "REGISTRO DE PASSAGEM BRId"},
    {E::teEPECNFe, "EPEC", "EPEC"},
    {E::teRegistroCTe, "CT-e Autorizado para NF-e", "CT-e Autorizado para NF-e"},
    {E::teRegistroPassagemNFeCancelado, "Registro de Passagem para NF-e Cancelado",
     "Registro de Passagem para NF-e Cancelado"},
    {E::teRegistroPassagemNFeRFID, "Registro de Passagem para NF-e RFID",
     "Registro de Passagem para NF-e RFID"},
    {E::teCTeCancelado, "CT-e Cancelado", "CT-e Cancelado"},
    {E::teMDFeCancelado, "MDF-e Cancelado", "MDF-e Cancelado"},
    {E::teMDFeCancelado2, "MDF-e Cancelado", "MDF-e Cancelado"},
    {E::teVistoriaSuframa, "Vistoria SUFRAMA", "Vistoria SUFRAMA"},
    {E::tePedProrrog1, "Pedido de Prorrogacao", "Pedido de Prorrogacao"},
    {E::tePedProrrog2, "Pedido de Prorrogacao", "Pedido de Prorrogacao"},
    {E::teCanPedProrrog1, "Cancelamento de Pedido de Prorrogacao", "Cancelamento de Pedido de Prorrogacao"},
    {E::teCanPedProrrog2, "Cancelamento de Pedido de Prorrogacao", "Cancelamento de Pedido de Prorrogacao"},
    {E::teEventoFiscoPP1, "Evento Fisco", "Evento Fisco"},
    {E::teEventoFiscoPP2, "Evento Fisco", "Evento Fisco"},
    {E::teEventoFiscoCPP1, "Evento Fisco", "Evento Fisco"},
    {E::teEventoFiscoCPP2, "Evento Fisco", "Evento Fisco"},
    {E::teRegistroPassagemNFe, "Registro de Passagem NF-e", "REGISTRO DE PASSAGEM NF-e"},
    {E::teConfInternalizacao, "Confirmacao de Internalizacao da Mercadoria na SUFRAMA",
     "Confirmacao de Internalizacao da Mercadoria na SUFRAMA"},
    {E::teCTeAutorizado, "CT-e Autorizado", "CT-e Autorizado"},
    {E::teMDFeAutorizado, "MDF-e Autorizado", "MDF-e Autorizado"},
    {E::teMDFeAutorizado2, "MDF-e Autorizado", "MDF-e Autorizado"},
    {E::teCancSubst, "Cancelamento por substituicao", "Cancelamento por substituicao"},
    {E::teComprEntrega, "Comprovante de Entrega do CT-e", "Comprovante de Entrega do CT-e"},
    {E::teComprEntregaNFe, "Comprovante de Entrega da NF-e", "Comprovante de Entrega da NF-e"},
    {E::teCancComprEntregaNFe, "Cancelamento Comprovante de Entrega da NF-e",
     "Cancelamento Comprovante de Entrega da NF-e"},
    {E::teAtorInteressadoNFe, "Ator interessado na NF-e", "Ator interessado na NF-e"},
    {E::teInsucessoEntregaNFe, "Insucesso na Entrega da NF-e", "Insucesso na Entrega da NF-e"},
    {E::teCancInsucessoEntregaNFe, "Cancelamento Insucesso na Entrega da NF-e",
     "Cancelamento Insucesso na Entrega da NF-e"},
    {E::teConcFinanceira, "ECONF", "ECONF"},
    {E::teCancConcFinanceira, "Cancelamento Conciliação Financeira", "Cancelamento Conciliação Financeira"},
}};

// Both description methods go through this lookup. The pointer refers to the constant table, so it
// stays valid for the whole run and nobody frees it. A kind without a row gives nullptr, which
// each caller has to test before reading a text.
const TDescricaoEvento* Descricao(E tipo) {
  for (const auto& d : kDescricoes)
    if (d.tipo == tipo) return &d;
  // Reached by teNaoMapeado, for example, which has no row: DescEvento turns this into an empty
  // text and DescricaoTipoEvento into "Não Definido".
  return nullptr;
}

// The conditions of use, as the correction letter's schema fixes them, character for
// character.
constexpr std::string_view kXCondUso =
    "A Carta de Correcao e disciplinada pelo paragrafo 1o-A do art. 7o do Convenio S/N, de 15 de "
    "dezembro de 1970 e pode ser utilizada para regularizacao de erro ocorrido na emissao de "
    "documento fiscal, desde que o erro nao esteja relacionado com: I - as variaveis que "
    "determinam o valor do imposto tais como: base de calculo, aliquota, diferenca de preco, "
    "quantidade, valor da operacao ou da prestacao; II - a correcao de dados cadastrais que "
    "implique mudanca do remetente ou do destinatario; III - a data de emissao ou de saida.";

}  // namespace

// The view points at a string literal, so it outlives any event and can be kept without copying.
std::string_view XCondUsoPadrao() { return kXCondUso; }

// The text is copied into FxCondUso, so the caller's buffer may go away afterwards.
void TDetEvento::SetxCondUso(std::string_view texto) {
  // Only a text of length zero selects the standard one: a single space is not empty and is stored
  // as it is.
  FxCondUso = texto.empty() ? kXCondUso : texto;
}

// Zero serves as "nothing stored", so SetcOrgao(0) brings back the code taken from the key. The
// result is worked out at each call and not kept, so a later change of chNFe shows at once while
// no code is stored.
int TInfEvento::cOrgao() const {
  if (FcOrgao != 0) return FcOrgao;
  int codigo = 0;
  // Taking substr from position 0 cannot raise, even for an empty key; it just yields fewer
  // characters. A key starting "3524" gives "35" and so 35. When the two characters do not read as
  // a number the answer is 0, whatever LerInteiro left in codigo.
  return LerInteiro(std::string_view(chNFe).substr(0, 2), codigo) ? codigo : 0;
}

// Different kinds can share one text: teEPEC and teEPECNFe both give "EPEC". The description
// therefore cannot be used to find the kind again; TipoEvento gives the code for that.
std::string TInfEvento::DescEvento() const {
  const TDescricaoEvento* d = Descricao(tpEvento);
  return d != nullptr ? std::string(d->curta) : std::string();
}

// The code comes from the conversion and not from kDescricoes, so a kind missing from the table
// still has one.
std::string TInfEvento::TipoEvento() const { return CodigoTpEvento(tpEvento); }

// Static, so a kind can be described without an event at hand. It never returns an empty text for
// a missing row, unlike DescEvento, because the result is meant for print.
std::string TInfEvento::DescricaoTipoEvento(TpcnTpEvento tipoEvento) {
  const TDescricaoEvento* d = Descricao(tipoEvento);
  return d != nullptr ? std::string(d->impressa) : std::string("Não Definido");
}

}  // namespace zelt
