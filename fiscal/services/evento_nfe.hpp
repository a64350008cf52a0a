// fiscal/services/evento_nfe.hpp
// One NF-e event in memory (cancellation, correction letter, the recipient's manifestations,
// EPEC, deadline extensions, delivery proof and failure, interested party, financial
// reconciliation ...): the event's data (TInfEvento with its detail TDetEvento) and the
// authority's answer for it (TRetInfEvento). The lote that holds events, and writes them as
// envEvento, is TEventoNFe (env_evento.hpp); the answer reader is TRetEventoNFe
// (ret_env_evento.hpp).
//   TInfEvento e;
//   e.chNFe = "35240511222333000181650010000001231123456788";
//   e.cOrgao()                      // 35: nothing stored, so the key's state
//   e.tpEvento = TpcnTpEvento::teCancelamento;
//   e.TipoEvento()                  // "110111"
//   e.DescEvento()                  // "Cancelamento"
//   e.detEvento.SetxCondUso("");    // stores the correction letter's conditions of use
// Plain values: every group is held by value, lists own their items, copying copies deeply.
// Every field starts at its zero value (empty text, 0, the enumeration's first member, a date
// that is not set); nothing validates what is assigned. Nothing here raises.
#pragma once

#include <string>
#include <string_view>

#include "fiscal/model/nfe_classes_comum.hpp"
#include "fiscal/model/pcn_conversao.hpp"
#include "fiscal/model/pcn_conversao_eventos.hpp"
#include "fiscal/model/pcn_conversao_nfe.hpp"
#include "fiscal/model/pcn_conversao_servicos.hpp"
#include "platform/core/currency.hpp"
#include "platform/core/datetime.hpp"
#include "platform/core/exceptions.hpp"
#include "platform/core/object_list.hpp"

namespace zelt {

// Raised by the event lote's writer (TEventoNFe::ObterNomeArquivo).
class EventoException : public EZeltException {
 public:
  using EZeltException::EZeltException;
};

// The recipient of an EPEC event.
struct TDestinatario {
  std::string UF;
  std::string CNPJCPF;
  std::string idEstrangeiro;
  std::string IE;

  bool operator==(const TDestinatario&) const = default;
};

// One item of a deadline-extension request.
struct TitemPedidoCollectionItem {
  int numItem = 0;    // the item's number in the document
  Currency qtdeItem;  // quantity whose deadline is extended

  void Assign(const TitemPedidoCollectionItem& src) { *this = src; }
  bool operator==(const TitemPedidoCollectionItem&) const = default;
};
struct TitemPedidoCollection : TZeltObjectList<TitemPedidoCollectionItem> {};

// The parties allowed to download a document, as an interested-party event names them.
// Namesakes of the document's own autXML classes, kept apart in their own namespace.
namespace EventoClass {
struct TautXMLCollectionItem {
  std::string CNPJCPF;

  void Assign(const TautXMLCollectionItem& src) { CNPJCPF = src.CNPJCPF; }
  bool operator==(const TautXMLCollectionItem&) const = default;
};
struct TautXMLCollection : TZeltObjectList<TautXMLCollectionItem> {};
}  // namespace EventoClass

// One payment record of a financial reconciliation (ECONF).
struct TdetPagCollectionItem {
  TpcnIndicadorPagamento indPag = TpcnIndicadorPagamento::ipVista;
  TpcnFormaPagamento tPag = TpcnFormaPagamento::fpDinheiro;
  std::string xPag;
  Currency vPag;
  TDateTime dPag;
  std::string CNPJPag;
  std::string UFPag;
  std::string CNPJIF;
  // No brand until one is given, as in the document's own payment records: a record without
  // a card never carries one by accident.
  TpcnBandeiraCartao tBand = bcNaoInformado;
  std::string cAut;
  std::string CNPJReceb;
  std::string UFReceb;

  void Assign(const TdetPagCollectionItem& src) { *this = src; }
  bool operator==(const TdetPagCollectionItem&) const = default;
};
struct TdetPagCollection : TZeltObjectList<TdetPagCollectionItem> {};

// The fixed conditions-of-use text of a correction letter (525 characters, as its schema
// demands it).
std::string_view XCondUsoPadrao();

// The detEvento group: the fields of every event kind; which ones a kind uses is the writer's
// business (env_evento.hpp).
class TDetEvento {
 public:
  std::string versao;      // as a caller holds it; the writer writes the lote's version
  std::string descEvento;  // as read from XML; the writer writes TInfEvento::DescEvento
  std::string xCorrecao;
  // Conditions of use. Storing an empty text stores XCondUsoPadrao instead; any other text is
  // kept as it is (not trimmed). A new detail holds the empty text until something stores one.
  const std::string& xCondUso() const { return FxCondUso; }
  void SetxCondUso(std::string_view texto);
  std::string nProt;
  std::string xJust;
  int cOrgaoAutor = 0;
  TpcnTipoAutor tpAutor = TpcnTipoAutor::taEmpresaEmitente;
  std::string verAplic;
  std::string chNFeRef;  // the substitute document of a cancellation by substitution
  TDateTime dhEmi;       // EPEC
  TpcnTipoNFe tpNF = TpcnTipoNFe::tnEntrada;
  std::string IE;
  TDestinatario dest;
  Currency vNF;
  Currency vICMS;
  Currency vST;
  TitemPedidoCollection itemPedido;
  std::string idPedidoCancelado;
  TDateTime dhEntrega;
  std::string nDoc;
  std::string xNome;
  double latGPS = 0;
  double longGPS = 0;
  std::string hashComprovante;
  TDateTime dhHashComprovante;
  std::string nProtEvento;
  EventoClass::TautXMLCollection autXML;
  TAutorizacao tpAutorizacao = TAutorizacao::taNaoPermite;
  TDateTime dhTentativaEntrega;
  int nTentativa = 0;
  TtpMotivo tpMotivo = TtpMotivo::tmNaoEncontrado;
  std::string xJustMotivo;
  std::string hashTentativaEntrega;
  TDateTime dhHashTentativaEntrega;
  std::string UF;  // state whose zone the delivery-attempt date-times are written in
  TdetPagCollection detPag;

  bool operator==(const TDetEvento&) const = default;

 private:
  std::string FxCondUso;
};

// The infEvento group.
class TInfEvento {
 public:
  std::string id;  // the Id attribute; the writer stores the Id it builds here
  // The stored code of the receiving authority, or, while 0 is stored, the first two
  // characters of chNFe read as a number (0 when they are not one).
  int cOrgao() const;
  void SetcOrgao(int codigo) { FcOrgao = codigo; }
  TpcnTipoAmbiente tpAmb = TpcnTipoAmbiente::taProducao;
  std::string CNPJ;  // CNPJ or CPF of the event's author
  std::string chNFe;
  TDateTime dhEvento;
  TpcnTpEvento tpEvento = TpcnTpEvento::teNaoMapeado;
  int nSeqEvento = 0;
  std::string versaoEvento;
  TDetEvento detEvento;

  // Short description of tpEvento ("Cancelamento"); empty for kinds without one.
  std::string DescEvento() const;
  // The six-digit code of tpEvento ("110111"; "-99999" for teNaoMapeado).
  std::string TipoEvento() const;
  // Printed description of any kind ("CANCELAMENTO DE NF-e"); "Não Definido" for kinds the
  // table does not name.
  static std::string DescricaoTipoEvento(TpcnTpEvento tipoEvento);

  bool operator==(const TInfEvento&) const = default;

 private:
  int FcOrgao = 0;
};

struct TRetchNFePendCollectionItem {
  std::string ChavePend;

  bool operator==(const TRetchNFePendCollectionItem&) const = default;
};
struct TRetchNFePendCollection : TZeltObjectList<TRetchNFePendCollectionItem> {};

// The authority's answer for one event (the infEvento group of retEvento).
struct TRetInfEvento {
  std::string Id;
  TpcnTipoAmbiente tpAmb = TpcnTipoAmbiente::taProducao;
  std::string verAplic;
  int cOrgao = 0;
  int cStat = 0;
  std::string xMotivo;
  std::string chNFe;
  TpcnTpEvento tpEvento = TpcnTpEvento::teNaoMapeado;
  std::string xEvento;
  int nSeqEvento = 0;
  std::string CNPJDest;  // the recipient's CNPJ, or CPF when the answer gave CPFDest
  std::string emailDest;
  int cOrgaoAutor = 0;
  TDateTime dhRegEvento;
  std::string nProt;
  TRetchNFePendCollection chNFePend;
  // The stored text of this answer, UTF-8: the infEvento element as read, or the processed
  // event (procEventoNFe) built by the event service.
  std::string XML;
  std::string NomeArquivo;  // path of the saved procEventoNFe file

  bool operator==(const TRetInfEvento&) const = default;
};

}  // namespace zelt
