// apps/nfce/documento_nfce.hpp
// The NFC-e document made from a sale: its filling from the sale model and the issuer settings
// (PreencherNFCe), the facts it carries of its till and its sale (FatoDoDocumento), and the
// texts of a signed or processed document the sale's road reads back. Nothing here talks to the
// authority, the store or the numbering: the sale's road (emissao.hpp) takes the number, signs,
// keeps and sends what is filled here.
#pragma once

#include <string>
#include <string_view>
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
// Whether a document holds the sale's basket: its total (vNF) is the sale's order total and its
// items are the sale's items not cancelled, in order, each with the sale's code (cProd) and
// quantity (qCom), codes compared as DocumentoNomeiaAVenda compares sale numbers. "" when they
// agree; otherwise what differs, for the log ("o total 11.00, a venda 12.00"). A sales system
// reinstalled or put back numbers its sales again from where its copy stood: the same sale
// number on another customer's basket is another sale, whatever its document says.
std::string DiferencaDoConteudo(const TNFe& documento, const TMovimento& venda);
// The same, for a note's stored items (codes and quantities as stored, in order) and total: they
// agree with every item of the sale (a note recorded from the sale keeps its cancelled items
// too) or with its items not cancelled (a note taken back from a document).
struct TItemGuardado {
  std::string Codigo;
  Currency Quantidade;
};
bool ItensGuardadosDaVenda(const std::vector<TItemGuardado>& itens, const TMovimento& venda);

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
