// apps/nfce/documento_nfce.hpp
// The NFC-e document made from a sale: its filling from the sale model and the issuer settings
// (PreencherNFCe), the facts it carries of its till and its sale (FatoDoDocumento), and the
// texts of a signed or processed document the sale's road reads back. Nothing here talks to the
// authority, the store or the numbering: the sale's road (emissao.hpp) takes the number, signs,
// keeps and sends what is filled here.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "apps/nfce/configuracao_nfce.hpp"
#include "apps/nfce/movimento.hpp"
#include "platform/core/currency.hpp"
#include "platform/core/datetime.hpp"

namespace zelt {
struct TNFe;
}

namespace zelt::nfce {

// The model and series of every NFC-e the till issues.
inline constexpr int kModeloNFCe = 65;
inline constexpr int kSerieNFCe = 1;
inline constexpr const char* kJustificativaContingencia = "Falha no envio por questões técnicas";

// What a document generated again from a sale would change of the refused document it replaces,
// in the things that may not change: the values that set the tax (every item's quantity, unit
// price, value, discount, surcharge, ICMS base, rate and value, and the totals), the parties
// (the issuer's and the customer's CNPJ/CPF), the identification (number, series, cNF, model,
// emission and contingency date-time). One text naming each change ("o valor total (vNF):
// 10.00 → 12.00"), "; " between them; "" when nothing of that changed.
std::string DiferencasDaRegeracao(const TNFe& recusada, const TNFe& nova);

// What the document's identification takes besides the sale and the settings.
struct TDadosIdentificacao {
  int nNF = 0;
  int cNF = 0;
  bool Offline = false;  // tpEmis 9, with xJust and dhCont
  TDateTime dhCont;      // when offline
  TDateTime Agora;       // dEmi, dSaiEnt, hSaiEnt
  std::string verProc;
  int cMunFG = 0;  // the issuer's city code
  std::string Caixa;  // the till's identity (IdentidadeDoCaixa): with the sale's number, the
                      // document's obsCont "Caixa" and "Venda"
};

// Fills the document from the sale and the issuer settings: identification, issuer, customer,
// payments, items (renumbered in the sale), additional information (with the till and the
// sales system's sale number, FatoDoDocumento, when d.Caixa is given), totals, freight. The
// document comes preset by the document list (model, layout version, environment). The issuer's
// CEP that is no integer raises EConvertError.
void PreencherNFCe(TNFe& nfe, TMovimento& venda, const TConfiguracaoNFCe& c,
                   const TDadosIdentificacao& d);

// Which till and which sale a document is of, as it says in its obsCont "Caixa" and "Venda"
// (the fields the layout leaves to the issuer; they travel with the signed document and cannot
// be separated from it). Empty for a document of an earlier version.
struct TFatoDoDocumento {
  std::string Caixa;
  std::string Venda;
  bool Conhecido() const { return !Caixa.empty(); }
};
inline constexpr const char* kCampoCaixa = "Caixa";
inline constexpr const char* kCampoVenda = "Venda";
TFatoDoDocumento FatoDoDocumento(const TNFe& nfe);
// Whether a document's obsCont "Venda" (as read back) names that sale number (as the sales
// system wrote it, as the store and the till's record of its sales keep it). The document's text
// filter may have changed the number on its way in (a TAB or a control character to a blank,
// accents dropped under RetirarAcentos, blanks collapsed): both are compared in the form that
// filter cannot change any further; digits, letters and punctuation are compared as written.
bool DocumentoNomeiaAVenda(std::string_view vendaNoDocumento, std::string_view venda);
// The foreign id a consumer's FORPAG CPFCGC holds, "" when it holds a CPF or CNPJ (or nothing).
// The sales tables have no other mark of a foreigner than the id itself: a CPF or CNPJ is
// digits (punctuation aside), or 12 letters and digits and two check digits (an alphanumeric
// CNPJ); any other text with a letter, or more than 14 digits, is a passport or a foreign document, which
// the document writes as idEstrangeiro (its letters and digits, at most 20). A CPF with wrong
// check digits stays a CPF: the authority says so, and the shop corrects it.
//   IdEstrangeiroDoConsumidor("123.456.789-09");   // ""
//   IdEstrangeiroDoConsumidor("AB 123456");        // "AB123456"
std::string IdEstrangeiroDoConsumidor(std::string_view cpfCgc);
// A consumer's CPFCGC as the document's dest carries it, for comparing: letters and digits, zeros
// on the left up to 11 (a CPF) or 14 (a CNPJ); a foreign id as "estrangeiro <id>"; "" for none.
//   ConsumidorComoNoDocumento("123.456.789-09");   // "12345678909"
std::string ConsumidorComoNoDocumento(std::string_view cpfCgc);

// Every fact a sale carries that tells it from another sale of the same number: a sales system
// reinstalled or put back numbers its sales again, and its tables carry no date, so the same
// number with the same coffee and total may still be another customer's sale. The consumer
// (FORPAG's CPFCGC, from whichever row carries it; the document's dest), what was paid and how
// (form and amount of each payment), the total, and the basket (code, quantity and unit price of
// each item). Order counts for none of them: the same sale sent again with its items or payments
// in another order is the same sale. Amounts as the document carries them (cents); quantities,
// unit prices and codes as today's issue writes them (codes compared as DocumentoNomeiaAVenda
// compares sale numbers).
struct TFatosDaVenda {
  // The CPF or CNPJ as the document writes it (letters and digits, zeros on the left up to 11 or
  // 14), "estrangeiro <id>" for a foreign ID, "" for an unnamed consumer.
  std::string Consumidor;
  // The consumer as a version that read FORPAG's first row alone recorded the sale: that row's
  // CPFCGC. It differs from Consumidor only for a sale whose first row names nobody and a later
  // one does. A record of such a version holds that reading (a document without dest, a note
  // without CPFCGC), and the same sale sent again after the upgrade is still that record's: it
  // is taken as the sale's consumer too (a version's own records are never read otherwise than
  // it wrote them). Facts of a note or a document, and of a sale not read from FORPAG: Consumidor.
  std::string ConsumidorDaPrimeiraLinha;
  Currency Total;
  std::vector<std::pair<int, Currency>> Pagamentos;  // the document's tPag (ordinal), amount; sorted
  std::vector<std::pair<std::string, Currency>> Itens;           // sorted
  // Code, quantity and unit price of each item, sorted; PrecosConhecidos false when a record
  // does not hold an item's price (a row written without it): the prices are then not compared,
  // as a price nobody kept proves neither sameness nor difference, and the codes, quantities,
  // payments and total still have to agree.
  std::vector<std::tuple<std::string, Currency, Currency>> Precos;
  bool PrecosConhecidos = true;
};
// The sale's facts: its items not cancelled, or every item (comCancelados: as the sale's own note
// keeps them); its payments above zero (the order's discount and surcharge rows are in the total).
TFatosDaVenda FatosDaVenda(const TMovimento& venda, bool comCancelados = false);
TFatosDaVenda FatosDoDocumento(const TNFe& documento);
// A note's facts as the store keeps them: its total (VALOR_CONTABIL), its items, and its payment
// rows (FORMA as the sales system wrote it, PAGO, CPFCGC); the DE and AC rows hold the order's
// discount and surcharge, already in the total.
struct TItemGuardado {
  std::string Codigo;
  Currency Quantidade;
  std::optional<Currency> PrecoUnitario;  // PR_UNIT; none when the row holds no price
};
struct TPagamentoGuardado {
  std::string Forma;
  Currency Pago;
  std::string CpfCgc;
};
TFatosDaVenda FatosGuardados(Currency total, const std::vector<TItemGuardado>& itens,
                             const std::vector<TPagamentoGuardado>& pagamentos);
// "" when both are one sale's facts; otherwise the first that differs, for the log and the
// answer (no CPF or CNPJ in it): "o total da NFC-e é 11,00 e o da venda 12,00", "a venda
// identifica o consumidor e a NFC-e não", "os pagamentos da NFC-e são dinheiro 5,00 e os da venda
// cartão de débito 5,00", "a venda tem 7891000315507 × 1 que a NFC-e não tem", "a venda tem
// 7891000315507 × 1 a 12,00 e a NFC-e o tem a outro preço".
std::string DiferencaDosFatos(const TFatosDaVenda& documento, const TFatosDaVenda& venda);
// Whether a document is the sale's by every fact it carries (DiferencaDosFatos of the two): ""
// when it is; otherwise what differs.
std::string DiferencaDoConteudo(const TNFe& documento, const TMovimento& venda);
// The same for a note's stored items alone (the note's own total and payments are the caller's):
// the same codes, quantities and unit prices (where the note keeps them) in any order, with every item of the sale (a note recorded from
// the sale keeps its cancelled items too) or its items not cancelled (a note taken back from a
// document).
bool ItensGuardadosDaVenda(const std::vector<TItemGuardado>& itens, const TMovimento& venda);
// Whether a note's stored facts are the sale's (every item of the sale or those not cancelled,
// as ItensGuardadosDaVenda): "" when they are, otherwise what differs.
std::string DiferencaDaNota(Currency total, const std::vector<TItemGuardado>& itens,
                            const std::vector<TPagamentoGuardado>& pagamentos,
                            const TMovimento& venda);

// When a document was issued, as the shop reads it: its dhEmi (wall time and offset as written)
// moved to the issuer state's offset (minutosDoFuso east of UTC), "13/12 às 10:02", with the
// year when it is not agora's ("13/12/2025 às 10:02"). "" when the text has no dhEmi it reads.
std::string QuandoFoiEmitida(std::string_view xml, TDateTime agora, int minutosDoFuso);

// Why a sale number cannot go into a document, "" when it can: a control character (other than
// TAB) that the document's text cannot carry, named with its code.
std::string RecusaDoNumeroDaVenda(std::string_view venda);

// The document's XML text without its UTF-8 declaration (the first one, in any letter case).
std::string XmlSemDeclaracao(std::string_view xml);
// The protNFe element of a processed document (nfeProc), as it stands; "" when it has none.
std::string ProtocoloDoProcessado(std::string_view xml);
// The processed document (nfeProc) of a signed NFe and its protNFe; "" when either is missing
// or the protocol is of another key.
std::string MontarProcessado(std::string_view assinado, const std::string& protocolo);

}  // namespace zelt::nfce
