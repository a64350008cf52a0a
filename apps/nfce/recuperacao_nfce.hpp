// apps/nfce/recuperacao_nfce.hpp
// What the disk says of NFC-e numbers the store's ledger does not hold, taken back into the
// store before a number is taken.
//
// Every document the till signs is kept as "<key>-nfe.xml" in the save folder (its nfeProc once
// the authority answered), synced before its first byte leaves the machine, and names its till
// and its sale (obsCont "Caixa" and "Venda", FatoDoDocumento of emissao.hpp); a contingency
// document that replaced an online one has its "<key>-pendente.ini" beside it. The store's
// commits are synced too, so a store that lacks such a document lost it otherwise: a copy of
// the store put back, a store of an earlier version (a power cut lost its last rows), a store
// made new beside the documents of an old one.
//
// A sale sent again finds its own documents first, directly (pRecuperaVendaDoDisco, before its
// number is taken): the till's record of its sales beside the documents (vendas_do_caixa.hpp)
// names their keys, written before each document left; the newest is read (the store may hold
// it or not: a record is only a file, and may name any key) and becomes the sale's note when the
// document itself names this till and this sale and holds the sale's basket (its total and
// items, DiferencaDoConteudo of documento_nfce.hpp). A document naming the sale's number on
// another basket is another sale of a sales system that numbers again (reinstalled, put back):
// the sale sent now is a new one, and that document's note is never renamed or rewritten to fit.
// One file read and at most two consultations, whatever the store, the counts or the folder's
// size.
//
// A sale without a record of its own is a new sale, and its road reads nothing more, while the
// record could not have been lost. When a fact outside the store says it could (the till's
// folder "Caixa-<id>" missing from the save folder, put back from a copy of its XML files alone,
// or its count of documents missing or behind the store's or Caixa.ini's: an older copy of it;
// not a store behind or made new beside a folder in order, whose records are whole), the sale's
// documents are looked for by what they say, before its number is taken: the folder's documents the store lacks, newest number first,
// the text of each read for this till and this sale (obsCont "Caixa" and "Venda"), one that names
// them read through as a record's key is (the shop's document, this till's signature, the sale's
// basket) and answered as the record's road answers, its record written again. The look stops at
// kTempoDaProcuraDaVenda, saying so in the log; the sale then goes on as new.
//
// A file is this till's only when it is the shop's document of its key, signed with the
// certificate this till signs with, unchanged since, and names no other till; any other file
// (one another machine wrote into a shared folder, a document edited after signing, another
// issuer's, a key its content does not match) is left alone and logged, never recorded, sent or
// consulted. What a file says of the authority (an nfeProc's protocol) is never taken at its
// word: the authority is asked.
//
// When the whole folder is looked at: only when the store is not the one that wrote the till's
// documents, as a fact outside the store tells: the till's count of documents beside the
// documents (its home, vendas_do_caixa.hpp: a store put back and a program folder put back whole
// are both behind it) above the store's (NFCE_CAIXA), or a store without a count (made new, of
// an earlier version). Once: the look gives the store and the file the larger count. The numbering file being above the
// ledger says nothing (another till sold). The look runs after the sale's answer (the run's
// catch-up, the panel's opening), never inside a sale's deadline; in a sale's run the look and
// the step after it share one step's time (kTempoDaConferencia), which only the listing of the
// folder, once, may pass.
//
// What the look does (pRecuperaDoDisco): the folder is listed once; its documents of the shop's
// numbering the store lacks are read newest first, a few (kLidosNaProcura) while the step's time
// (kTempoDaConferencia) lasts: a document another till made (it names another till) is never
// this till's, whatever the folder; one that needs no consultation (a contingency document, an
// online one some contingency document replaced) is recorded now. Every other file is recorded
// to be settled later (table NFCE_DISCO) by pConfereDisco, after the answers of this run and the
// next ones, never listing the folder again. Each step is bounded by its time alone
// (kTempoDaConferencia, on the monotonic clock), checked before each file and each
// consultation, and a consultation's exchange is given only the time left, so the next run of
// the program folder never waits longer for it, however slow the authority or the disk. Within
// it, files that need no consultation (another till's, unreadable or not this till's, already in
// the store) are settled by the thousand, their marks written together, the first few logged
// one by one and the others counted (each reason stays in its row); documents that need the
// authority are asked about for as long as the time lasts. When the shop's certificate is a
// file the process holds (A1: a PFX given as a file or as its bytes), up to
// kConsultasSimultaneas of them at a time, side by side: each on a worker thread with an
// issuing component of its own (its settings copied from the program's before the thread
// begins, its certificate loaded from the file, its own connection and TLS session; the
// program's component carries one connection behind a send lock), its exchange given only the
// step's time left. While a batch is on the workers, the main thread applies the one before
// it and reads the next files (its own component, the store and the log, none of which a
// worker touches; a worker writes none of the folder's documents), and waits for a batch to
// end before the next one goes; each outcome is applied to the store, the file and the log
// one at a time, as its own consultation's, while the step's time lasts. When the certificate is a token (A3,
// PKCS#11), one after another on the program's component: a token signs every handshake on
// one device through one module session, asks for its PIN and may lock itself after refusals,
// and a second session beside the program's is nothing to risk at the till; a PFX fetched from
// an address likewise, not to fetch it once a worker. An outcome a step's end cut, or one not
// applied in its time, leaves its document a_conferir, asked again by the next step; nothing
// answered is recorded twice (each document is applied once, by the main thread). What the
// time leaves stays in NFCE_DISCO for the next step, and a cut loses nothing but the step's
// unwritten marks, whose files are looked at again. So the runs a folder needs grow only with
// the consultations its documents need, as many a run as the authority answers in a step's
// time over those connections:
//   - a document the authority holds authorized, denied or cancelled is the store's again (its
//     nfeProc saved), with its number in the ledger;
//   - a contingency document is pending again, to be transmitted by "Emitir Offline", and the
//     online document it replaced (its "-pendente.ini") a settlement still open;
//   - an online document the authority does not know never reached it: the sale's own goes now
//     (its sale's road sends it), any other's number is to be voided when the numbering file
//     had passed it, and free when it had not; below the ledger's last number (documents of
//     years: renumbered ones, test documents) it is recorded as unknown and never asked about
//     again;
//   - one the authority cannot tell of now (a consultation a step's end cut included) is asked
//     again by a later run.
// A document is given to a sale only by what it says: recorded, its note carries the sale
// number it names (NUMERO) and its own items and total, and that sale sent again with that
// basket finds it ("já emitida") and is never issued twice; the run's sale's own is its note. A document of an earlier version names no sale:
// its note has no sale number (NUMERO NULL), no sale ever takes it, however alike its basket,
// and the log asks the shop to cancel it if it is no sale's.
//
// Failures are logged, never raised: a store that cannot take a document leaves it for a later
// run.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

#include "apps/nfce/movimento.hpp"

namespace zelt {
struct TNFe;
class TZeltNFe;
}

namespace zelt::nfce {

class TControladorNFCe;
class TConfiguracaoIniNFCe;
struct TConfiguracaoNFCe;
struct TSerieNFCe;

inline constexpr const char* kTabelaDisco = "NFCE_DISCO";
// Documents the look reads at most (the newest), while its time lasts.
inline constexpr int kLidosNaProcura = 16;
// The time of a step: the look's reading, and each step of the settlement, files and
// consultations included (see the top of this file). The next run of the program folder waits
// no longer than that for it.
inline constexpr std::chrono::milliseconds kTempoDaConferencia{2000};
// The look for a sale's documents by what they say, before its number: well inside the sale's
// deadline (its exchanges with the authority alone may take 30 s).
inline constexpr std::chrono::milliseconds kTempoDaProcuraDaVenda{2000};
inline constexpr int kOutrosPorConferencia = 50000;  // files a step looks at, at most
// Consultations of a step side by side, the shop's certificate a file (see the top of this
// file): a few connections, not a burden on the authority.
inline constexpr int kConsultasSimultaneas = 4;

struct TRecuperacaoDoDisco {
  bool Procurou = false;           // the save folder was looked at
  int Registradas = 0;             // documents entered into the store and the ledger
  int AInutilizar = 0;             // of them, numbers taken and never sent, now to be voided
  int Consultas = 0;               // keys asked of the authority
  int AConferir = 0;               // files left to be settled by pConfereDisco
  std::int64_t IdNotaDaVenda = 0;  // the note the sale's own document went to
  std::string ChaveDaVenda;        // and that document's key
};

// Looks at the disk when the store is not the till's (see the top of this file) and records
// what it finds; venda, when given, is the sale of the run, whose own document is recorded as
// its note. The caller holds the program folder's lock.
TRecuperacaoDoDisco pRecuperaDoDisco(TControladorNFCe& controlador,
                                     TConfiguracaoIniNFCe& configuracao,
                                     const TMovimento* venda = nullptr);

// The sale's own documents by the till's record of its sales (see the top of this file): the
// newest one the store lacks becomes the sale's note (IdNotaDaVenda, ChaveDaVenda), one it holds
// is given the sale's number as the sales system wrote it. Inside the sale's deadline: one file
// read, two consultations at most. Without a record, and only when a fact outside the store says
// it may have been lost, the folder is looked through by what its documents say for at most
// `tempo` (see the top of this file). The caller holds the program folder's lock.
TRecuperacaoDoDisco pRecuperaVendaDoDisco(TControladorNFCe& controlador,
                                          TConfiguracaoIniNFCe& configuracao,
                                          const TMovimento& venda,
                                          std::chrono::milliseconds tempo = kTempoDaProcuraDaVenda);

// A step of the settlement of the files the look left (see the top of this file), ended by its
// time (tempo, on the monotonic clock), consultations included. The caller holds the program
// folder's lock.
TRecuperacaoDoDisco pConfereDisco(TControladorNFCe& controlador,
                                  TConfiguracaoIniNFCe& configuracao,
                                  std::chrono::milliseconds tempo = kTempoDaConferencia);

// A key the authority says holds a number (539) whose document is in the save folder and is
// not another till's: recorded in the store as the look would (one consultation at most).
// True when it was recorded.
bool pAprendeDoDisco(TControladorNFCe& controlador, TConfiguracaoIniNFCe& configuracao,
                     const std::string& chave);

// The upgrade's record of the sales the store knows (a version before the record wrote none):
// every note with a sale number and a key, not another till's by the ledger, has its key in its
// sale's record beside the documents (vendas_do_caixa.hpp), so that the sale sent again after
// its store is made new or put back finds its own document. Done once per store, after the run's
// operation: the notes above the store's mark (kTabelaVendasRegistradas, one row: the last note
// ID done) are written, synced once, and only then is the mark moved, so a cut leaves the step
// to the next run, which writes the same records again alike; notes a version before this one
// added since (the upgrade undone and done again) are above the mark too. Every other run reads
// the mark and the last note ID, and writes nothing; a till without an identity yet (it draws
// one at its first sale) waits. Up to minutes for 300,000 notes, once, said in the log. Failures
// are logged. Returns the records written.
inline constexpr const char* kTabelaVendasRegistradas = "NFCE_VENDAS_REGISTRADAS";
inline constexpr std::int64_t kNotasSemAvisoNoRegistro = 1000;
int pRegistraVendasDaLoja(TControladorNFCe& controlador, const std::filesystem::path& pastaDosXml);

// Why the document of chave, loaded as the component's only document, is not one the shop signed:
// "" when it is the shop's document of that key (the issuer, model, series, number, emission form
// and numeric code the key says, of that numbering), signed with the certificate this till signs
// with and unchanged since (its signature verified over its content). certificado holds that
// certificate (Base64 without blanks), read from the component into it when empty. A file any
// machine could write into a shared folder is taken on nothing less.
std::string MotivoDeNaoSerDaLoja(TZeltNFe& nfe, const std::string& chave, const TSerieNFCe& serie,
                                 std::string& certificado);

// The sale a document was made of, as the store records a sale (its items, payments and
// customer), without the sales system's number.
TMovimento VendaDoDocumento(const TNFe& documento);

}  // namespace zelt::nfce
