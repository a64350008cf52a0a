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
// A sale without a record of its own is a new sale, and its road reads nothing more: the run
// made the records whole before the sale's road when a fact outside the store said they may
// lack documents (pRefazRegistroDoCaixa, registro_do_caixa.hpp), and held the sale when it could
// not, so no look of the sale's own, bounded or not, ever decides that a sale is new.

// A file is this till's only when it is the shop's document of its key, signed with the
// certificate this till signs with, unchanged since, names no other till, and is not among the
// documents a till that left this identity took along (its Levadas beside the records: set up
// from this one's disk, it issued them under this identity before drawing its own); any other file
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
// catch-up, the panel's opening), never inside a sale's deadline.
//
// What the look does (pRecuperaDoDisco): the folder is listed once; its documents of the shop's
// numbering the store lacks are read newest first, a few (kLidosNaProcura) while a step's time
// (kTempoDaConferencia) lasts: a document another till made (it names another till) is never
// this till's, whatever the folder; one that needs no consultation (a contingency document, an
// online one some contingency document replaced) is recorded now. Every other file is recorded
// to be settled later (table NFCE_DISCO) by pConfereDisco, never listing the folder again.
//
// The settlement (pConfereDisco): what a step begins is bounded, what it began is not. Files
// and consultations are begun while the step's time lasts and its caller does not say stop (the
// settlement a sale's answer starts in a process of its own, acerto_separado.hpp, settles until
// nothing is left or another run waits for the program folder: the sale goes first; the
// panel's round, a step of kTempoDaConferencia); a consultation begun is let finish to its
// exchange's own time-out and its answer recorded, the whole exchange bounded by the settings'
// TimeOut (LimitarTrocaAoTimeOut), so the next run waits at most TimeOut for the consultations
// already begun, however the authority trickles its answers. Files that need no consultation
// (another till's, unreadable or not this till's, already in the store, a contingency
// document) are settled apart, on the main thread, while the authority is asked about the
// others; their marks are written together, the first few logged one by one and the others
// counted (each reason stays in its row). A document read and found to need the authority is
// marked so (CONSULTAR), never read for that again. Those never asked go first; one the
// authority gave no answer of (a time-out, a failure) waits before it is asked again, each time
// longer (EsperaDaTentativa of armazem.hpp: TENTATIVAS, PROXIMA_TENTATIVA), so one key the
// authority never answers holds no other. When the shop's certificate is a file the process
// holds (A1: a PFX given as a file or as its bytes), up to kConsultasSimultaneas consultations
// go side by side, each on a worker thread with an issuing component of its own (its settings
// copied from the program's before the thread begins, its certificate loaded from the file,
// its own connection and TLS session; the program's component carries one connection behind a
// send lock); a worker touches no store, log or file of the folder: the main thread records
// each outcome, one at a time, as its own consultation's. When the certificate is a token (A3,
// PKCS#11), one after another on the program's component: a token signs every handshake on
// one device through one module session, asks for its PIN and may lock itself after refusals,
// and a second session beside the program's is nothing to risk at the till; a PFX fetched from
// an address likewise, not to fetch it once a worker. Each answer is recorded once: the
// document's note and ledger row in one transaction, then its mark; a cut between them leaves
// a row that the next step settles by the store, without asking. A cut anywhere else loses
// nothing but the step's unwritten marks, whose files are read again, and asks again only the
// consultations whose answers were not recorded. So the runs a folder needs do not follow its
// size: the settlement goes on while no other run waits, and after it.
//   - a document the authority holds authorized, denied or cancelled is the store's again (its
//     nfeProc saved), with its number in the ledger;
//   - a contingency document is pending again, to be transmitted by "Emitir Offline", and the
//     online document it replaced (its "-pendente.ini") a settlement still open;
//   - an online document the authority does not know never reached it: the sale's own goes now
//     (its sale's road sends it), any other's number is to be voided when the numbering file
//     had passed it, and free when it had not; below the ledger's last number (documents of
//     years: renumbered ones, test documents) it is recorded as unknown and never asked about
//     again;
//   - one the authority cannot tell of now is asked again later, as above.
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
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "apps/nfce/livro_nfce.hpp"
#include "apps/nfce/movimento.hpp"

namespace zelt {
class TWebServicesConf;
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
// The time of a step: the look's reading, and what a step of the panel's settlement begins
// (see the top of this file).
inline constexpr std::chrono::milliseconds kTempoDaConferencia{2000};
// A step without a time of its own: it ends when the folder is settled or its caller says so.
inline constexpr std::chrono::milliseconds kAteConferirTudo = std::chrono::hours(24 * 365);
inline constexpr int kOutrosPorConferencia = 50000;  // files a step reads from the store at once
// Consultations side by side, the shop's certificate a file (see the top of this file): a few
// connections, not a burden on the authority.
inline constexpr int kConsultasSimultaneas = 4;

struct TRecuperacaoDoDisco {
  bool Procurou = false;           // the save folder was looked at
  int Registradas = 0;             // documents entered into the store and the ledger
  int AInutilizar = 0;             // of them, numbers taken and never sent, now to be voided
  int Consultas = 0;               // keys asked of the authority
  int AConferir = 0;               // files left to be settled by pConfereDisco
  std::int64_t IdNotaDaVenda = 0;  // the note the sale's own document went to
  std::string ChaveDaVenda;        // and that document's key
  // The sale's document under this till's identity that a till which then left it took along
  // (vendas_do_caixa.hpp, Levadas): that till's, which answers the sale; this one holds it.
  std::string LevadaPor;           // the identity that till drew; "" none
  std::string ChaveLevada;
  int NumeroLevado = 0;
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
// read, two consultations at most; without a record, nothing at all. The caller holds the
// program folder's lock.
TRecuperacaoDoDisco pRecuperaVendaDoDisco(TControladorNFCe& controlador,
                                          TConfiguracaoIniNFCe& configuracao,
                                          const TMovimento& venda);

// The same, in the record of an identity this till left with the copy's line (it was set up from
// another till's disk and drew its own: identidade_caixa.hpp, LevadasDe), reading only the
// documents it took along (vendas_do_caixa.hpp, Levadas): they are this till's own, and a sale of
// theirs sent again is answered with its document, never issued a second time, whoever keeps
// that identity now.
TRecuperacaoDoDisco pRecuperaVendaLevadaDoDisco(TControladorNFCe& controlador,
                                                TConfiguracaoIniNFCe& configuracao,
                                                const TMovimento& venda,
                                                const std::string& deixada);

// A sale this till issued under an identity it left behind (it lost Caixa.ini and its store and
// drew its own: identidade_caixa.hpp, Deixadas) is not this till's record's, and would be issued
// again under the new identity: a second NFC-e for a sale whose customer may hold the first.
// Before a number is taken, each left identity's record of the sale is read directly (one file
// each, no folder listed) and the sale is that identity's when one of its documents names that
// till, this sale and its basket (the same look as at the till's own records): the sale is held
// until the shop takes that identity back. A record naming a missing document, or another sale's
// (a number used again for another basket), holds nothing. Without left identities, nothing is
// read. Raises when a file cannot be read (the caller holds the sale: it could not tell).
struct TVendaDeixada {
  std::string Deixada;  // the identity left behind
  std::string Chave;    // the sale's document under it
  int Numero = 0;       // and its number
};
std::optional<TVendaDeixada> VendaNumaIdentidadeDeixada(TControladorNFCe& controlador,
                                                        TConfiguracaoIniNFCe& configuracao,
                                                        const TMovimento& venda,
                                                        const std::vector<std::string>& deixadas);

// A step of the settlement of the files the look left (see the top of this file): files and
// consultations are begun while its time lasts (tempo, on the monotonic clock; kAteConferirTudo
// for none) and parar, when given, says no; a consultation begun is let finish and its answer
// recorded whatever the time. The caller holds the program folder's lock.
TRecuperacaoDoDisco pConfereDisco(TControladorNFCe& controlador,
                                  TConfiguracaoIniNFCe& configuracao,
                                  std::chrono::milliseconds tempo = kTempoDaConferencia,
                                  const std::function<bool()>& parar = {});

// A consultation of the settlement is what a sale that comes meanwhile waits for: its whole
// exchange ends within the settings' TimeOut (kTimeOutPadrao when none), however the authority
// trickles its answer, unless the settings bound it tighter already (TimeOutTotal). Returns the
// bound it replaced, to put back.
int LimitarTrocaAoTimeOut(TWebServicesConf& ws);

// Files of the save folder the look left that a settlement has still to settle (NFCE_DISCO,
// a_conferir): one look at the index. 0 for a store without that table.
std::int64_t ArquivosAConferir(TSqlConexao& conexao);
// Whether the one look at the save folder is still owed and may find documents: the till's count
// beside them above the store's (see the top of this file); false without a store, an identity
// or a folder.
bool ProcuraNaPastaDevida(TControladorNFCe& controlador, const std::filesystem::path& pasta);

// A key the authority says holds a number (539) whose document is in the save folder and is
// not another till's: recorded in the store as the look would (one consultation at most).
// True when it was recorded.
bool pAprendeDoDisco(TControladorNFCe& controlador, TConfiguracaoIniNFCe& configuracao,
                     const std::string& chave);

// Whether a key is a number of that numbering (its issuer, model and series), with the number.
bool ChaveDaNumeracao(const std::string& chave, const TSerieNFCe& serie, int& nNF);
// What a document's text says in its obsCont of that field, as written (XML escapes left),
// without parsing it; "" when it has none.
std::string ObsContDoDocumento(const std::string& texto, const char* campo);

// Why the document of chave, loaded as the component's only document, is not one the shop signed:
// "" when it is the shop's document of that key (the issuer, model, series, number, emission form
// and numeric code the key says, of that numbering), signed with the certificate this till signs
// with and unchanged since (its signature verified over its content). certificado holds that
// certificate (Base64 without blanks), read from the component into it when empty. A file any
// machine could write into a shared folder is taken on nothing less.
std::string MotivoDeNaoSerDaLoja(TZeltNFe& nfe, const std::string& chave, const TSerieNFCe& serie,
                                 std::string& certificado);

// The authority's authorization the file of chave carries, loaded as the component's only
// document: its protocol number when the file is the nfeProc of a document of the shop
// (MotivoDeNaoSerDaLoja: this till's signature over its unchanged content) whose protNFe
// authorizes this key (cStat 100 or 150) and is bound to this very document (its digVal is the
// digest the document's signature carries); "" otherwise, with why in motivo. Taken only where
// the authority cannot be asked: what it answers, when it answers, comes first.
std::string AutorizacaoNoArquivo(TZeltNFe& nfe, const std::string& chave, const TSerieNFCe& serie,
                                 std::string& certificado, std::string& motivo);

// The sale a document was made of, as the store records a sale (its items, payments and
// customer), without the sales system's number.
TMovimento VendaDoDocumento(const TNFe& documento);

}  // namespace zelt::nfce
