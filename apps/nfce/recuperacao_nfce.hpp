// apps/nfce/recuperacao_nfce.hpp
// What the disk says of NFC-e numbers the store's ledger does not hold, taken back into the
// store before a number is taken.
//
// Every document the till signs is kept as "<key>-nfe.xml" in the save folder (its nfeProc once
// the authority answered), synced before its first byte leaves the machine, and the numbering
// file is written once it is recorded; a contingency document that replaced an online one has
// its "<key>-pendente.ini" beside it. The store's commits are synced too, so a store that lacks
// such a document lost it otherwise: a copy of the store put back, a store of a version that
// did not sync its commits (a power cut lost its last rows), a store made new beside the
// documents of an old one. The facts on the disk then tell what happened, and the authority is
// asked what it holds:
//   - a document the authority holds authorized, denied or cancelled is the store's again (its
//     nfeProc saved), with its number in the ledger;
//   - a contingency document is pending again, to be transmitted by "Emitir Offline", and the
//     online document it replaced (its "-pendente.ini") a settlement still open;
//   - an online document the authority does not know never reached it: the sale's own goes now
//     (its sale's road sends it), any other's number is to be voided when the numbering file
//     had passed it, and free when it had not;
//   - one the authority cannot tell of now holds its number, awaiting its outcome, as a sale
//     whose run was killed between its send and the answer (the catch-up settles it).
// A document that is the sale's (the same items, quantities, values, total and customer) is
// recorded as that sale's note, and its run then answers with it, never with a new number:
// authorized, it answers so and prints its receipt (once: the store records it); pending in
// contingency, it answers as one. Any other is recorded without its sale's number (NUMERO
// empty, its items and payments read from the document, its receipt taken as printed); the
// sale sent again by its sales system finds it while it is the store's newest note
// (fNotaDaVenda): a sales system sends the interrupted sale again before any other. The
// document the last run's answer named (Retorno.ini, TControladorNFCe::ChaveRespondida) is of a
// sale that has its answer: never taken for the run's sale, however alike, and recorded with
// no sale number to be found by (NUMERO NULL).
//
// When the look is made: when the numbering file is above the ledger's last number of the
// shop's numbering (the ledger lacks numbers the till took: only the save folder's documents
// above that number are looked at), and once per store in full (the store's version records
// it: a store of an earlier version, or made new beside an old save folder, may lack numbers
// below its last one too). Below the ledger's last number only what the authority holds is
// taken back: the folder keeps documents of years there (renumbered ones, numbers another till
// used), so one the authority does not know is no number to void; the full look is made again
// by the next run while a document there could not be asked about. A file of a number the
// ledger holds with another document is one that document replaced, and is left alone.
// Otherwise nothing is read: a sale's cost does not grow with the folder.
//
// The consultations are few per run (kConsultasDaRecuperacao), each within the run's own
// deadline; a document beyond them is recorded awaiting its outcome. Failures are logged,
// never raised: a store that cannot take a document leaves it for the next run (the numbering
// file still keeps its number from the next sale).
#pragma once

#include <cstdint>
#include <string>

#include "apps/nfce/movimento.hpp"

namespace zelt {
struct TNFe;
}

namespace zelt::nfce {

class TControladorNFCe;
class TConfiguracaoIniNFCe;
struct TConfiguracaoNFCe;

inline constexpr int kConsultasDaRecuperacao = 4;

struct TRecuperacaoDoDisco {
  bool Procurou = false;           // the save folder was looked at
  int Registradas = 0;             // documents entered into the store and the ledger
  int AInutilizar = 0;             // of them, numbers taken and never sent, now to be voided
  int Consultas = 0;               // keys asked of the authority
  std::int64_t IdNotaDaVenda = 0;  // the note the sale's own document went to
  std::string ChaveDaVenda;        // and that document's key
};

// Looks at the disk (see the top of this file) and records what it finds; venda, when given,
// is the sale of the run, whose own document is recorded as its note. The caller holds the
// program folder's lock.
TRecuperacaoDoDisco pRecuperaDoDisco(TControladorNFCe& controlador,
                                     TConfiguracaoIniNFCe& configuracao,
                                     const TMovimento* venda = nullptr);

// Whether the document is the one this sale makes: the same items (codes and quantities, in
// order, with their values), the same total and the same customer.
bool DocumentoDaVenda(const TNFe& documento, const TMovimento& venda,
                      const TConfiguracaoNFCe& valores);

// The sale a document was made of, as the store records a sale (its items, payments and
// customer), without the sales system's number.
TMovimento VendaDoDocumento(const TNFe& documento);

}  // namespace zelt::nfce
