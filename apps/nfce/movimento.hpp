// apps/nfce/movimento.hpp
// The sale being issued, in memory, from the moment it is read (from the sales system's tables
// or from the local store) until it becomes an NFC-e and is recorded: a holder (TPrincipal), its
// operations (TOperacoesSistemas of TOperacaoSistema) and, for each, one sale (TMovimento) with
// its customer, payments and items. Plain values: every object owns what it holds and copying
// a sale copies all of it.
//
// Money, quantities and rates are Currency (four decimals); sums add exactly. Two calculations
// live here: the sale's totals (GetTotalItem) and the apportioning of an order-level discount or
// surcharge over the items (pRateioDesconto), which cuts decimals through their text as
// TruncaDecimais does:
//   TruncaDecimais(2, 12.3456)              // 12.34: cut, never rounded
//   TruncaDecimais(2, 29.0 / 100.0 * 100)   // 29: the product 28.999999999999996 is read to
//                                           // 15 significant digits ("29") before the cut
//   pRateioDesconto(mov, mov.SubTotalItem());  // discount 10.00 over 33.33/33.33/33.34 gives
//                                              // 3.33, 3.33, 3.34
// Failures: pRateioDesconto over an order total of zero raises EZeltException (a discount or
// surcharge cannot be spread over nothing); GetAliqAproxImposto over a zero subtotal raises too.
//
// Names that the document model also uses (TDestinatario, TDetCollection, TDetCollectionItem,
// TImposto, TICMS) live in the namespace cMovimento, as the sale's unit spells them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/currency.hpp"
#include "platform/core/datetime.hpp"
#include "platform/core/exceptions.hpp"
#include "platform/core/object_list.hpp"

namespace zelt::nfce {

// Enumerations; ordinals from 0 in the order declared.
enum class TSistema : std::uint8_t { opGORVEL, opQUESNO, opOFFLINE };
enum class TTipoCliente : std::uint8_t { comDadosInfParcial, comDadosInf, semDadosInf };
enum class TFormaPagamento : std::uint8_t {
  fDinheiro, fCheque, fCartaoCredito, fCartaoDebito, fCreditoLoja,
  fValeAlimentacao, fValeRefeicao, fValePresente, fValeCombustivel, fOutros
};
enum class TCSTIcms : std::uint8_t {
  cst00, cst10, cst20, cst30, cst40, cst41, cst45, cst50, cst51, cst60, cst70, cst80, cst81,
  cst90, cstPart10, cstPart90, cstRep41, cstVazio, cstICMSOutraUF, cstICMSSN
};
enum class TCSOSNIcms : std::uint8_t {
  csosnVazio, csosn101, csosn102, csosn103, csosn201, csosn202, csosn203, csosn300, csosn400,
  csosn500, csosn900
};

// Raised when the operations collection is made without its holder.
class SATException : public EZeltException {
 public:
  using EZeltException::EZeltException;
};

// The value cut (not rounded) to N decimals through its decimal text: the value is written
// with 15 significant digits, as the platform's general number format writes a double, and the
// text is cut N places after the point. Values that text would give in exponent form (below
// 0.0001, or of 15 digits and more) are cut from the same 15 digits written out in full, so
// TruncaDecimais(2, 0.00001234) is 0. NaN and infinities come back unchanged.
double TruncaDecimais(int N, double valor);

// The card-brand table: index 0 "visa" … 27 "outros" (the document model's card-brand ordinals).
// The index of a name (compared lower-cased, exactly), −1 when the table lacks it.
int BandeiraDoNome(std::string_view nome);
// The name of an index 0 to 27; "" otherwise.
std::string NomeDaBandeira(int bandeira);

class TMovimentoItens {
 public:
  std::string Descricao;
  int NItem = 0;
  std::string CodigoBarras, CodP, NCM, CFOP, UN, UNTrib;
  Currency QtdeReal, QtdeAtual, QtdeTrib, PrecoUn, ValorUnitTrib, PrecoTot, ValorDesconto,
      ValorAcrescimo;
  bool Cancelado = false;
  Currency QtdeCancelada;
  std::string IAT, IPPT;
  Currency ValorCancelado, ValorSubTotal;
  bool PedidoConfirmado = false;  // such items never take the apportioning remainder
  std::string Observacao, TotalParcial;
  int OrigemMercadoria = 0;
  Currency ValorDescontoSR, ValorAcrescimoSR, PrecoUnSR, PrecoTotSR;
  std::string CstPis;
  Currency AliqPis, BcPis, ValorPIS;
  std::string CstCofins;
  Currency AliqCofins, BcCofins, ValorCofins;
  std::string CstICMS;  // origin digit + two-digit CST
  Currency AliqIcms, BcIcms, ValorIcms;
  std::string ModIcmsSt;
  Currency AliqIcmsSt, BcIcmsSt, ValorIcmsSt, Mva, AliqReducaoIcmsSt;
  std::string CstIpi;
  Currency AliqIpi, BcIpi, ValorIpi;
  std::string Csosn;  // origin digit + three-digit CSOSN
  Currency AliqCredIcms, ValorCreditoIcms, ValorAproxImposto, OutrasDespesas;
  std::string Cest, EAN, EANTrib, CodBeneficio, MotDesICMS;
  Currency AliqRedBC, ValorIcmsDesonerado;
};

namespace cMovimento {

class TDestinatario {
 public:
  int IdCliente = 0;
  std::string Nome, CPFCNPJ, EnderecoCompleto, Logradouro, Numero, Complemento, Bairro,
      Municipio, CodMunicipio, UF, Cep, Email;
};

class TICMS {
 public:
  TCSTIcms CST = TCSTIcms::cst00;
  TCSOSNIcms CSOSN = TCSOSNIcms::csosnVazio;
  Currency pRedBC, vBC, pICMS, vICMS, pMVAST, pRedBCST, vBCST, pICMSST, vICMSST;
  std::string UFST;
  Currency pBCOp, vBCSTRet, vICMSSTRet, pCredSN, vCredICMSSN, vBCSTDest, vICMSSTDest,
      vICMSDeson, vICMSOp, pDif, vICMSDif;
};

class TImposto {
 public:
  Currency vTotTrib;
  TICMS ICMS;
};

class TDetCollectionItem {
 public:
  TMovimentoItens MovimentoItens;
  TImposto Imposto;
  std::string infAdProd;
};

class TDetCollection : public TZeltObjectList<TDetCollectionItem> {};

}  // namespace cMovimento

class TFormaPagto {
 public:
  TFormaPagamento FormaPagamento = TFormaPagamento::fDinheiro;
  int IdTransacao = 0;
  int IdPlanoPagto = 0;
  Currency ValorPagto;
  std::string SiglaForma;  // the sales system's two-letter payment code

  // The brand's index in the brand table, −1 when the brand is not in it; 0 until set.
  int Bandeira() const { return FBandeira; }
  void SetBandeiraFromString(std::string_view nome) { FBandeira = BandeiraDoNome(nome); }
  // The brand's name, "" for −1.
  std::string GetStringFromBandeira() const { return NomeDaBandeira(FBandeira); }

 private:
  int FBandeira = 0;
};

class TFormasPagtos : public TZeltObjectList<TFormaPagto> {
 public:
  Currency ValorSubTotalPedido;
  Currency ValorTotalPedido;  // the sale total the document carries
  Currency Troco;
  Currency Acrescimo;  // order-level surcharge
  Currency Desconto;   // order-level discount
};

class TMovimento {
 public:
  std::string NumNota;  // NFC-e number
  int cNota = 0;        // the document's cNF; 0 until the issue draws one
  TTipoCliente TipoCliente = TTipoCliente::comDadosInfParcial;
  cMovimento::TDestinatario Destinatario;
  // A sale read from FORPAG: its first row's CPFCGC, the consumer as a version that read that
  // row alone took it (FatosDaVenda); none for a sale rebuilt from a note or a document.
  std::optional<std::string> CPFCNPJDaPrimeiraLinha;
  int CodImp = 0;
  int IdMovimento = 0;
  std::string NumCaixa;
  std::string NumPedido;  // the sale's number in the sales system
  std::string XmlSAT;
  TFormasPagtos FormasPagtos;
  cMovimento::TDetCollection Det;
  bool PermiteFechamento = false;  // set by GetTotalItem: total above zero
  TDateTime DataVenda;             // also the contingency entry time of an offline issue
  TDateTime HoraVenda;
  Currency BcIcms, ValorICms, BcIcmsST, ValorIcmsSt, BcCofins, ValorCofins, BcPis, ValorPIS,
      BcIpi, ValorIPI, OutrasDespesas;
  Currency ValorCreditoIcms;
  Currency ValorIcmsDeson;
  std::string ChaveAcessoNFCE;
  std::string XmlNFCe;  // the authorized XML without its declaration
  std::string NumProtocoloNFCE;
  std::string NumProtocoloNFCECan;
  std::string Retorno;  // the outcome message stored with the sale
  std::string ProtocoloXml;    // the authorization's protNFe, kept so its proof can be rebuilt
  bool ProvaPendente = false;  // authorized, and its nfeProc could not be written yet
  bool Impressa = false;       // the printer took a receipt of the sale's document
  bool Offline = false;
  // The authority denied the document (110, 301, 302): the key and protocol are the denial's,
  // and the sale is never issued again.
  bool Denegada = false;

  // Sums over the items that are not cancelled.
  Currency GetSubTotalItem() const;
  Currency GetAcrescimoItem() const;
  Currency GetDescontoItem() const;
  Currency GetValorAproxImposto() const;
  // ValorAproxImposto ÷ SubTotalItem × 100, rounded half away from zero to 2 decimals;
  // raises over a zero subtotal.
  Currency GetAliqAproxImposto() const;
  // Recomputes the sale's tax totals from the items that are not cancelled (ValorCreditoIcms
  // goes to 0, ValorIcmsDeson is left alone), sets PermiteFechamento, and returns the total:
  // subtotal + surcharge − discount of those items.
  Currency GetTotalItem();
  // Numbers the items that are not cancelled 1, 2, 3 … in order; cancelled ones keep theirs.
  void OrdenarItens();

  Currency SubTotalItem() const { return GetSubTotalItem(); }
  Currency AcrescimoItem() const { return GetAcrescimoItem(); }
  Currency DescontoItem() const { return GetDescontoItem(); }
  Currency ValorAproxImposto() const { return GetValorAproxImposto(); }
  Currency AliqAproxImposto() const { return GetAliqAproxImposto(); }
  Currency TotalItem() { return GetTotalItem(); }
};

// Spreads the order discount of Movimento (or, when there is none, its surcharge) over its
// items that are not cancelled, in proportion to ValorSubTotal, with shares cut to cents; the
// cents lost by the cut go to the last item with a positive PrecoTot that is neither cancelled
// nor PedidoConfirmado (the first item when none is). Only one of the two is ever spread.
// ValorTotalPedido is the order's subtotal before discount; zero raises EZeltException when
// there is something to spread, and nothing changes.
void pRateioDesconto(TMovimento& Movimento, Currency ValorTotalPedido);

class TOperacaoSistema {
 public:
  TSistema Sistema = TSistema::opGORVEL;
  TMovimento Movimento;
};

class TPrincipal;

// The holder's operations; made only by its holder.
class TOperacoesSistemas : public TZeltObjectList<TOperacaoSistema> {
 public:
  // Raises SATException "AOwner deve ser do tipo TPrincipal" without a holder.
  explicit TOperacoesSistemas(TPrincipal* AOwner);
  TOperacoesSistemas(const TOperacoesSistemas&) = delete;
  TOperacoesSistemas& operator=(const TOperacoesSistemas&) = delete;

  TPrincipal* SatPDV() const { return FSatPDV; }
  bool OperacaoAtiva = false;

 private:
  TPrincipal* FSatPDV;
};

class TPrincipal {
 public:
  TPrincipal() : FOperacao(this) {}
  TPrincipal(const TPrincipal&) = delete;
  TPrincipal& operator=(const TPrincipal&) = delete;

  TOperacoesSistemas& Operacao() { return FOperacao; }
  const TOperacoesSistemas& Operacao() const { return FOperacao; }

 private:
  TOperacoesSistemas FOperacao;
};

}  // namespace zelt::nfce
