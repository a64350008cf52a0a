// tests/fiscal/services/eventos_teste.hpp
// What the event tests share: the keys and parties of the sample events, the process-wide zone
// fixed at -03:00 for a test's life, one sample lote per event kind with the official schemas
// that judge it, and signing each evento of a message on its own with the test PKI's A1
// certificate, as the event service does.
#pragma once

#include <string>
#include <vector>

#include "fiscal/services/env_evento.hpp"
#include "support/fuso_por_estado.hpp"

namespace zelt::teste {

inline constexpr const char* kNsNFe = "http://www.portalfiscal.inf.br/nfe";
inline constexpr const char* kChaveNFCe = "35240511222333000181650010000001231123456788";
inline constexpr const char* kChaveNFCe2 = "35240511222333000181650010000001241123456793";
inline constexpr const char* kChaveNFe = "35240511222333000181550010000004561234567817";
// An NF-e of series 920, issued by a person (CPF 123.456.789-09).
inline constexpr const char* kChaveSerie920 = "35240500012345678909559200000007891345678125";
inline constexpr const char* kCNPJEmitente = "11222333000181";
inline constexpr const char* kCNPJDestinatario = "12345678000195";

// The process-wide zone set to the fixed offset -03:00 while the object lives.
class FusoMenos3 : public FusoManual {
 public:
  FusoMenos3() : FusoManual("-03:00") {}
};

// One sample lote of one event kind.
struct TCasoEvento {
  const char* Nome;                  // stem of its golden file in tests/fixtures/eventos
  void (*Preencher)(TEventoNFe&);    // fills a new lote with the one event
  const char* SchemaMensagem;        // official schema of the whole signed message
  const char* SchemaDetalhe;         // official schema of its detEvento
  // Every field written is one the answer reader reads back, so reading the message and
  // writing it again gives the same text.
  bool IdaEVolta;
};

const std::vector<TCasoEvento>& CasosDeEvento();

// Fills a new lote with the case's event, Versao "1.00", idLote 1.
void PrepararLote(TEventoNFe& lote, const TCasoEvento& caso);

// The message with each evento signed on its own through TDFeSSL with the A1 certificate
// (SHA-1, as documents are signed), and the signed eventos one by one.
struct TMensagemAssinada {
  std::string Mensagem;
  std::vector<std::string> Eventos;
};
TMensagemAssinada AssinarEventos(const std::string& xmlEnvio);

// Each detEvento of the message as a standalone element in the NF-e namespace, as the event
// service validates details.
std::vector<std::string> DetalhesDaMensagem(const std::string& xmlEnvio);

// The text of a file under tests/fixtures.
std::string Fixture(const std::string& caminho);

}  // namespace zelt::teste
