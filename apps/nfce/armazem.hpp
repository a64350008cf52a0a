// apps/nfce/armazem.hpp
// The local store of issued NFC-e over platform/sql: every sale, authorized or not, becomes one
// `nota` row, one `notaItens` row per item and one `forpag` row per payment; children carry
// their note's ID (`ID_NF`, as text) and NFC-e number (`NUMNF`). The program never creates
// tables (apps/nfce/sql/nfce_base.sql makes an empty store); at every start it adds the columns
// an older store lacks and fills the totals such a store left at zero.
//   registrarNFCe(venda, conexao, hoje);            // one transaction, three tables
//   registraCancelamentoNFCe(chave, just, prot, conexao);
//   pAtualizaVersao(&conexao);                       // idempotent; never raises
// Rows are matched by their identity: a note by its ID, its children by ID_NF; only children
// without ID_NF (written before that column existed) fall back to the NFC-e number.
// Failures raise EZeltSqlException (platform/sql) with SQLite's reason, after rolling back
// whatever the call had written; pAtualizaVersao swallows its own.
#pragma once

#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "apps/nfce/movimento.hpp"
#include "platform/core/datetime.hpp"
#include "platform/sql/sql_conexao.hpp"

namespace zelt::nfce {

struct TItemGuardado;  // documento_nfce.hpp

// CANCELADA of a note whose document the authority denied (110, 301, 302): it counts in no
// total, is never issued again and cannot be cancelled.
inline constexpr int kNotaDenegada = 2;
// CANCELADA of the note of an online number whose sale went on in contingency with the next
// number, while its settlement at the authority is still open ("a regularizar"): OFF_LINE "0"
// (it is never sent again), no items, no total; CHAVE_CONTINGENCIA names the sale's document.
// It counts in no total. Settled, it becomes 1 (cancelled by substitution or voided) or
// kNotaDenegada.
inline constexpr int kNotaEmAcerto = 3;

// Columns later versions added to `nota` (pAtualizaVersao adds them to an older store; the
// calls that need them add them first): the contingency document's key on the note of the
// online number it replaced, and 1 once a pending sale's receipt went to the printer.
inline constexpr const char* kColunaChaveContingencia = "CHAVE_CONTINGENCIA";
inline constexpr const char* kTipoChaveContingencia = "VARCHAR(50)";
inline constexpr const char* kColunaImpressa = "IMPRESSA";
inline constexpr const char* kTipoImpressa = "INTEGER";

// What a note still owes, in its column PENDENCIA (bits): sent, and its outcome not yet
// recorded (the run ended, or the store refused, between the send and the outcome); authorized,
// and its proof (the nfeProc "<key>-nfe.xml" of the save folder) not yet written. XML_PROTOCOLO
// keeps the authorization's protNFe, from which that proof is rebuilt; IMPRESSA says whether a
// receipt of the note's document was printed (0 not yet, 1 once the printer took it, NULL not
// known: notes of earlier versions, taken as printed). The three columns come with the schema upgrade
// (pAdicionaColunasDaProva); a store without them is written as before.
inline constexpr const char* kRetornoAutorizada = "Operacao efetuada com sucesso";
inline constexpr const char* kRetornoProvaPendente =
    "Operação efetuada com sucesso! XML autorizado (nfeProc) ainda não gravado.";
// An authorized note whose proof was written after its run: the row says both.
inline constexpr const char* kRetornoProvaGravada = "Operação efetuada com sucesso! XML autorizado (nfeProc) gravado.";
inline constexpr int kAguardandoResultado = 1;
inline constexpr int kProvaPendente = 2;
// The PENDENCIA of a sale as it stands: awaiting when it is pending with its online document
// (tpEmis 1 in the key), proof owed when it is authorized and ProvaPendente.
int PendenciaDaVenda(const TMovimento& venda);
// Adds XML_PROTOCOLO, PENDENCIA and IMPRESSA to nota when missing, and the index of the notes
// that owe something. Raises EZeltSqlException.
void pAdicionaColunasDaProva(TSqlConexao& conexao);

// The catch-up's tries of a note that owes something (TENTATIVAS) and the moment, in seconds
// since 1970 of the shop's clock, before which it is not tried again (PROXIMA_TENTATIVA; NULL:
// at once). Each try that settles nothing pushes the next one further (EsperaDaTentativa), so
// a note the authority cannot settle now costs the sales that follow nothing, and never holds
// back the notes behind it. The columns come with the schema upgrade
// (pAdicionaColunasDaRegularizacao); a store without them is tried as before, every time.
inline constexpr const char* kColunaTentativas = "TENTATIVAS";
inline constexpr const char* kColunaProximaTentativa = "PROXIMA_TENTATIVA";
void pAdicionaColunasDaRegularizacao(TSqlConexao& conexao);
// Seconds from the tentativas-th failed try to the next: 2 minutes, doubled at each failed try,
// at most 6 hours.
//   EsperaDaTentativa(1)   // 120
//   EsperaDaTentativa(3)   // 480
//   EsperaDaTentativa(20)  // 21600
long long EsperaDaTentativa(int tentativas);
// The note's try settled nothing: TENTATIVAS becomes tentativas, PROXIMA_TENTATIVA agora +
// EsperaDaTentativa(tentativas). Nothing in a store without the columns. Returns the notes changed.
int pAdiaPendencia(std::int64_t idNota, int tentativas, long long agora, TSqlConexao& conexao);

// A note that owes something (PENDENCIA not 0).
struct TNotaPendente {
  std::int64_t ID = 0;
  std::string NUMNF, NUMERO, CHAVE_ACESSO, PROTOCOLO_EMISSAO, XML_PROTOCOLO;
  bool OffLine = false;
  int PENDENCIA = 0;
  int IMPRESSA = -1;  // -1: not known
  int TENTATIVAS = 0;
};
// At most limite of them whose next try is due at agora (seconds since 1970), those never
// tried first, then the longest waiting, each group oldest first; none in a store without the
// proof's columns. Without the catch-up's columns, the oldest, whatever agora.
std::vector<TNotaPendente> fNotasPendentes(TSqlConexao& conexao, int limite = 50,
                                           long long agora = std::numeric_limits<long long>::max());
// The note found authorized after all (a consultation, an adoption): OFF_LINE "0", RETORNO
// kRetornoAutorizada (kRetornoProvaPendente while its proof is missing), its key, protocol and protNFe, PENDENCIA kProvaPendente
// or 0 as provaGravada says. Returns the notes changed.
int pRegistraAutorizacaoPendente(std::int64_t idNota, const std::string& chave,
                                 const std::string& protocolo, const std::string& xmlProtocolo,
                                 bool provaGravada, TSqlConexao& conexao);
// The note found denied: OFF_LINE "0", CANCELADA kNotaDenegada, the denial's protocol.
int pRegistraDenegacaoPendente(std::int64_t idNota, const std::string& protocolo,
                               const std::string& motivo, TSqlConexao& conexao);
// The note's proof is on disk now: PENDENCIA loses kProvaPendente, RETORNO kRetornoProvaGravada.
int pRegistraProvaGravada(std::int64_t idNota, TSqlConexao& conexao);
// The printer took a receipt of the note's document: IMPRESSA 1 (nothing in a store without
// the column).
int pRegistraImpressao(std::int64_t idNota, TSqlConexao& conexao);

// Functions that write several rows do it in one transaction of their own, or in the caller's
// when the connection has one open (the sale's note and its ledger entry commit together).

// Records the sale in one transaction: its note (DATA_EMISSAO the date of hoje, OFF_LINE "1"
// for an offline or failed sale, VALOR_CONTABIL the order total, CANCELADA kNotaDenegada for a
// denied one), every item (cancelled ones too) and every payment ("DE" rows hold the order
// discount, "AC" rows the surcharge). Any failure rolls all three tables back and raises.
// Returns the note's ID.
std::int64_t registrarNFCe(const TMovimento& venda, TSqlConexao& conexao, TDateTime hoje);

// Marks the note of that access key cancelled, with the justification as RETORNO and the
// cancellation protocol; with the document's authorization protocol given, a note of it still
// pending or without that protocol (a run cut off while it recorded the authorization) gets it
// and is sent (OFF_LINE "0"). Returns the rows changed (0 for a key the store lacks); raises
// when the store refuses, so the caller can tell the user that the cancellation is not recorded.
int registraCancelamentoNFCe(std::string_view Chave, std::string_view Justificativa,
                             std::string_view NumProtCancelamento, TSqlConexao& conexao,
                             std::string_view ProtocoloAutorizacao = {});

// After the offline note of ID idNota was authorized: OFF_LINE "0", RETORNO "Operacao efetuada
// com sucesso", the sale's key and protocol. Returns the rows changed; raises on failure.
int pAtualizaNotaEmitida(const TMovimento& venda, std::int64_t idNota, TSqlConexao& conexao);

// Where the note of ID idNota stands after its sale's issue: authorized (OFF_LINE "0"), pending
// (the sale Offline: OFF_LINE "1", the key of its pending document) or denied (OFF_LINE "0",
// CANCELADA kNotaDenegada), with the sale's number, cNF, key, protocol and Retorno; its items
// and payments take the number too (a sale re-issued with another number). One transaction;
// returns the notes changed.
int pAtualizaSituacaoNota(const TMovimento& venda, std::int64_t idNota, TSqlConexao& conexao);

// The note of a number a sale went out with and then gave up for a contingency document with
// the next number, once that number is settled at the authority: OFF_LINE "0", no items, no
// payments, no total; CANCELADA 1 when it was cancelled by substitution or voided (its protocol
// in PROTOCOLO_CANCELAMENTO), kNotaDenegada when it was denied; RETORNO says what became of it
// and names the sale's document. The note of that key is brought up to date when the store has
// one; otherwise it is added (DATA_EMISSAO the date of hoje); either way CHAVE_CONTINGENCIA
// names the sale's document when it is given. Returns its ID.
struct TNotaSubstituida {
  std::string NUMNF, NUMERO, CHAVE_ACESSO, PROTOCOLO_EMISSAO, PROTOCOLO_CANCELAMENTO, RETORNO;
  std::string CHAVE_CONTINGENCIA;  // the sale's document that replaced it
  int CNOTA = 0;
  int CANCELADA = 0;
  // Cancelled at the authority by someone else (not by its substitution): the ledger says
  // cancelado, whatever the protocols.
  bool CanceladaPorOutro = false;
  // Never valid: the authority holds its number as another document's (539, 562, or a voiding
  // refused as the number is used). The ledger says outra_nfce; nothing of it is to settle.
  bool NumeroDeOutra = false;
};
std::int64_t registrarNotaSubstituida(const TNotaSubstituida& nota, TSqlConexao& conexao,
                                      TDateTime hoje);
// The store's note of an access key (one of them, when several hold it); 0 when it has none.
std::int64_t IdDaNotaDaChave(const std::string& chave, TSqlConexao& conexao);

// The note of the online number of that access key, for the sale numeroVenda: its number and
// cNF as the key carries them (0 for a text that is no key); nothing else set.
TNotaSubstituida NotaDoNumeroOnline(const std::string& chave, const std::string& numeroVenda);

// The note of an online number whose settlement is open (kNotaEmAcerto), with the key of the
// contingency document that replaced it and the reason it is still open (RETORNO): added, or
// brought up to date when the store has a note of that key (a settled one stays settled).
// Returns its ID.
std::int64_t registrarAcertoAberto(const TNotaSubstituida& nota,
                                   const std::string& chaveContingencia, TSqlConexao& conexao,
                                   TDateTime hoje);

// The notes whose settlement is open, oldest first (only the note of ID somenteId, when not 0).
struct TAcertoAberto {
  std::int64_t ID = 0;
  std::string NUMNF, NUMERO, CHAVE_ACESSO, CHAVE_CONTINGENCIA, RETORNO;
};
std::vector<TAcertoAberto> fAcertosAbertos(TSqlConexao& conexao, std::int64_t somenteId = 0);
// The online document whose open settlement names the contingency document chaveContingencia
// (the store's copy of its pending record beside the file); "" when none does.
std::string fChaveOnlineEmAcerto(TSqlConexao& conexao, const std::string& chaveContingencia);
int fContaAcertosAbertos(TSqlConexao& conexao);

// Whether the note's receipt was printed (a note whose IMPRESSA is NULL, not known, counts as
// printed).
bool fNotaImpressa(std::int64_t idNota, TSqlConexao& conexao);

// Adds CHAVE_CONTINGENCIA and IMPRESSA to `nota` when the store lacks them.
void pGaranteColunasAcerto(TSqlConexao& conexao);

// A pending note whose contingency document the authority refused at its transmission: the
// authority's code (RECUSA_CSTAT; NULL or 0 when none is recorded) and the DigestValue of the
// refused document (RECUSA_DIGEST). The digest tells the document on file apart: still the
// refused one (generated again, once the shop mended the cause, before it goes) or one generated
// since (sent as it is: it may be at the authority already). RETORNO holds the refusal's text:
// the code, the reason and what to mend. The columns come with the schema upgrade.
inline constexpr const char* kColunaRecusaCStat = "RECUSA_CSTAT";
inline constexpr const char* kColunaRecusaDigest = "RECUSA_DIGEST";
struct TRecusaNaTransmissao {
  int cStat = 0;
  std::string Digest;
  std::string Texto;  // RETORNO, as read
};
// Adds RECUSA_CSTAT and RECUSA_DIGEST to `nota` when the store lacks them.
void pGaranteColunasRecusa(TSqlConexao& conexao);
// Records the refusal on the pending note, RETORNO its Texto. Returns the notes changed.
int pRegistraRecusaNaTransmissao(std::int64_t idNota, const TRecusaNaTransmissao& recusa,
                                 TSqlConexao& conexao);
// Drops the refusal recorded on the note, when the store has the columns: its document was
// authorized, adopted or replaced since.
void pLimpaRecusaNaTransmissao(std::int64_t idNota, TSqlConexao& conexao);
// RECUSA_CSTAT of a pending note whose contingency document the authority refused as another
// document's number (539) while nothing here knows that document: it waits for the shop's answer
// at the panel ("Emitir Offline"), its RETORNO saying which document to look at. Recorded with
// no digest: the document on file is never generated again.
inline constexpr int kRecusaAguardaALoja = 539;
// The pending notes waiting so, said in one sentence for the panel's round, the window's start
// and whoever looks: which NFC-e and what to do; "" when there are none (or the store cannot
// say).
std::string AvisoDasNotasAguardandoALoja(TSqlConexao& conexao);
// Once per store, when it is opened: a pending note an earlier version left waiting after a 539
// that named a document nothing here knew (its RETORNO begins "A SEFAZ recusou a NFC-e em
// contingência" and names the 539, no RECUSA_CSTAT) waits for the shop's answer as this
// version's own do (RECUSA_CSTAT kRecusaAguardaALoja), its RETORNO saying where to answer:
// otherwise the sale sent again is told its NFC-e is pending transmission, and the panel's round
// that nothing is left, while the customer's receipt is never valid until the shop answers.
// Returns the notes changed.
int pAdotaRetencoesAnteriores(TSqlConexao& conexao);
// The refusal recorded on the pending note; none when it has none (or is no longer pending).
std::optional<TRecusaNaTransmissao> fRecusaNaTransmissao(std::int64_t idNota, TSqlConexao& conexao);
// The pending notes whose document was refused with that code, oldest first: ID and NUMNF.
struct TNotaRecusada {
  std::int64_t ID = 0;
  std::string NUMNF;
};
std::vector<TNotaRecusada> fNotasRecusadasNaTransmissao(int cStat, TSqlConexao& conexao);

// CANCELADA of the note of a number that no document of the shop's holds any more: a sale the
// authority refused after its number could no longer go back to the numbering file (another
// sale took the next one meanwhile, or the sale was resumed after a kill). OFF_LINE "0", no
// items, no payments, no total; CHAVE_ACESSO the refused document's key; RETORNO says the number
// is to be voided (inutilização). It counts in no total.
inline constexpr int kNotaAInutilizar = 4;
// The note of ID idNota becomes such a note, in one transaction (children deleted). Returns the
// notes changed.
int pRegistraNumeroAInutilizar(std::int64_t idNota, const std::string& retorno,
                               TSqlConexao& conexao);

// Numbers of the shop's numbering the authority voided (an inutilização, from the panel or the
// operations window): every note of them still open (a number to void, a pending document)
// becomes the note of a voided number (CANCELADA 1, OFF_LINE "0", the voiding's protocol in
// PROTOCOLO_CANCELAMENTO, RETORNO texto, nothing owed), and their ledger rows inutilizado. Numbers
// the ledger does not hold are left alone (the till never took them). cnpj as the access key
// carries it; ambiente 1 production, 2 homologation. One transaction; returns the notes changed.
int pRegistraNumerosInutilizados(TSqlConexao& conexao, const std::string& cnpj, int modelo,
                                 int serie, int ambiente, int inicial, int final,
                                 const std::string& protocolo, const std::string& texto);

// The authority's time the till last heard (the receipt time of a status answer) and the till's
// own clock at that moment, both wall times of the issuer state's zone, with the machine's boot
// (its boot id) and the seconds it had run then (CLOCK_BOOTTIME): within the same boot the time
// elapsed since is known, whatever was done to the wall clock meanwhile. One row of the table
// horario_sefaz, which the schema upgrade creates.
struct THorarioSefaz {
  TDateTime Sefaz, Computador;
  std::string Boot;
  double SegundosBoot = 0;
};
void pCriaTabelaHorarioSefaz(TSqlConexao& conexao);
// The authority's receipt time (dhRecbto, wall time of the issuer state's zone) of the newest
// authorization the store holds (its protNFe); none without one.
std::optional<TDateTime> fUltimaAutorizacaoDaLoja(TSqlConexao& conexao);
// Replaces the row; nothing in a store without the table.
void pRegistraHorarioSefaz(const THorarioSefaz& horario, TSqlConexao& conexao);
std::optional<THorarioSefaz> fHorarioSefaz(TSqlConexao& conexao);

// A note of this sale already in the store: the same sale number (NUMERO; a note without one
// is no sale's, however alike) and every other fact the sale carries (DiferencaDaNota of
// documento_nfce.hpp: the total, VALOR_CONTABIL; the consumer and the forms and amounts of its
// payments, its forpag rows; its items' codes, quantities and unit prices, every item as the sale's own note
// keeps them or those not cancelled as a note taken back from its document holds them; items and
// payments in any order), holding a document (authorized, pending with its contingency key, or
// denied) that was not cancelled. The newest such note, or none. The number alone never makes a
// note the sale's: a sales system put back numbers its sales again, and its sale of another
// basket, another customer or another payment under an old number is a new sale.
struct TNotaDaVenda {
  std::int64_t ID = 0;
  std::string NUMERO;  // empty: a note without its sale's number
  std::string NUMNF, CHAVE_ACESSO, PROTOCOLO_EMISSAO;
  int CNOTA = 0;
  bool Pendente = false;
  bool Denegada = false;
  int IMPRESSA = -1;  // as TNotaPendente
  int PENDENCIA = 0;
  std::string DATA_EMISSAO;  // as stored: "yyyy-mm-dd"
};
std::optional<TNotaDaVenda> fNotaDaVenda(const TMovimento& venda, TSqlConexao& conexao);
// What differs between the note of ID idNota (total as stored, its items and payment rows) and
// the sale, "" when it holds the sale's facts (DiferencaDaNota of documento_nfce.hpp).
std::string DiferencaDaNotaGuardada(std::int64_t idNota, Currency total, const TMovimento& venda,
                                    TSqlConexao& conexao);
// The note's items as stored (code, quantity, unit price; a row without PR_UNIT has none), in
// the order they were recorded.
std::vector<TItemGuardado> fItensDaNota(std::int64_t idNota, TSqlConexao& conexao);

// The sale number's notes whose online document left the machine and whose receipt the printer
// never took (IMPRESSA 0): authorized, or sent and still awaiting the outcome (Pendente); not
// cancelled, denied or settled otherwise. Newest first; none in a store without the proof's
// columns (IMPRESSA unknown). A sale sent again with other facts (an item added after a lost
// answer) is issued anew, and such a document of the same sale number stays live with no
// customer holding it: the shop is told which it is.
struct TNotaNaoEntregue {
  std::int64_t ID = 0;
  std::string NUMNF, CHAVE_ACESSO, DATA_EMISSAO;
  Currency VALOR_CONTABIL;
  bool Pendente = false;
};
std::vector<TNotaNaoEntregue> fNotasNaoEntreguesDaVenda(const TMovimento& venda,
                                                        TSqlConexao& conexao);
// The panel's text of a note the shop is told to cancel: RETORNO begins with it, and what later
// records the note's authorization or proof keeps that text.
inline constexpr const char* kRetornoACancelar = "A cancelar, se não foi entregue ao consumidor: ";
// RETORNO := texto (which begins with kRetornoACancelar) for a note still not cancelled.
int pAvisaNotaACancelar(std::int64_t idNota, const std::string& texto, TSqlConexao& conexao);
// The store's busy wait cut to a few seconds while a sale's number or pending record is
// written: a store that another program keeps locked refuses the sale at once, before its
// number is used, rather than holding the numbering file and the till for half a minute.
class TEsperaCurta {
 public:
  explicit TEsperaCurta(TSqlConexao& conexao) : FConexao(conexao) {
    FConexao.Executar("PRAGMA busy_timeout = 5000");
  }
  ~TEsperaCurta() {
    try {
      FConexao.Executar("PRAGMA busy_timeout = " + std::to_string(TSqlOpcoes{}.EsperaOcupadoMs));
    } catch (const std::exception&) {
    }
  }
  TEsperaCurta(const TEsperaCurta&) = delete;
  TEsperaCurta& operator=(const TEsperaCurta&) = delete;

 private:
  TSqlConexao& FConexao;
};

// Deletes the note of ID idNota with its items and payments, in one transaction: children by
// ID_NF, or by the note's NUMNF when they have no ID_NF. Returns the notes deleted (0 or 1).
int ExcluirNotaComFilhos(std::int64_t idNota, TSqlConexao& conexao);

// A number the authority refused, nothing of it there: the notes of that document (its key)
// leave the store with their items and payments, and the ledger (livro_nfce.hpp) holds the
// number given back (devolvido: the numbering file is given back next, and the next sale takes
// it) or, when later numbers were taken meanwhile, as a gap to be voided (a_inutilizar). One
// transaction; returns the notes deleted.
int pDescartaNumeroRecusado(TSqlConexao& conexao, const std::string& chave, bool devolvido,
                            const std::string& motivo);

// The store's version (SQLite's user_version): which once-only steps of the upgrade the store
// has had, one bit each, as they run at different moments of a run. The installation script
// makes a store that has had the ledger's and the totals' steps (it has no notes); the save
// folder is looked at once all the same (a new store beside the documents of an old one): not
// by this version, which tells by the till's count of documents (recuperacao_nfce.hpp).
inline constexpr int kVersaoLivroDasNotas = 1;   // the ledger filled from the notes
inline constexpr int kVersaoTotaisDasNotas = 2;  // the totals of older notes filled
inline constexpr int kVersaoDiscoConferido = 4;  // the save folder looked at (recorded only)
// The schema of this version whole (pAtualizaVersao's every step done): the upgrade of every
// later start is one look at the version. A later version that adds a step to the schema
// takes a bit of its own for it.
inline constexpr int kVersaoEsquema21 = 8;
// The contingency documents an earlier version held for a 539 it could not settle taken as this
// version's own held ones (pAdotaRetencoesAnteriores).
inline constexpr int kVersaoRetencoesAnteriores = 16;
int fVersaoDaLoja(TSqlConexao& conexao);
// Adds the step's bit, in the caller's transaction when one is open.
void pRegistraVersaoDaLoja(TSqlConexao& conexao, int passo);

// Before a run's operation (and before any number is taken): the ledger of a store of an
// earlier version gets every number its notes hold (pPreencheLivroDasNotas of livro_nfce.hpp,
// the environment from each note's document in pastaDosXml, else ambientePadrao), once; the
// store's version records it in the same transaction. Returns the numbers entered. A database
// without the store's tables is left alone. Raises EZeltSqlException.
int pAtualizaLivroDaLoja(TSqlConexao& conexao, int ambientePadrao,
                         const std::filesystem::path& pastaDosXml);

// The schema upgrade: adds notaItens/forpag NUMNF and ID_NF, nota.VALOR_CONTABIL,
// CHAVE_CONTINGENCIA, IMPRESSA, RECUSA_CSTAT, RECUSA_DIGEST, TENTATIVAS and PROXIMA_TENTATIVA
// when missing, the table horario_sefaz and the ledger NFCE_LIVRO, then pRecalculaValorContabil
// (once per store: the store's version records it), then pCriaIndices. Each step fails on its
// own, silently (a store without the tables simply stays as it is); nullptr is no store. Once
// every step has gone through on a store with its tables, the store's version records it
// (kVersaoEsquema21) and later calls only read the version: a store put back from a copy of
// an earlier version carries that version's number, and is upgraded again.
void pAtualizaVersao(TSqlConexao* conexao);

// The indexes of the installation script that the store lacks (by date, number, sale number,
// key and state of the notes, the refused ones; children by ID_NF and by sale and NFC-e
// number): every lookup a run makes goes through one. A store of 1,000,000 notes takes some
// seconds once; raises EZeltSqlException.
void pCriaIndices(TSqlConexao& conexao);

// True when the table has the column (names compared without regard to letter case).
bool fColunaExiste(std::string_view tabela, std::string_view coluna, TSqlConexao& conexao);

// "ALTER TABLE <tabela> ADD COLUMN <coluna> <tipo>;" unless the column exists; a blank type is
// "TEXT". The three are the program's own constants: a table or column that is not a plain
// name, or a type with other characters than letters, digits, blanks, "(", ")" and ",", is
// refused with EZeltException.
void pAdicionaColuna(std::string_view tabela, std::string_view coluna, std::string_view tipo,
                     TSqlConexao& conexao);

// Fills VALOR_CONTABIL of every note whose total is zero or NULL and that has item rows, with
// the sum of their PRECO rounded by SQLite to 2 decimals. nullptr raises "Conexão inválida.".
void pRecalculaValorContabil(TSqlConexao* conexao);

// The panel's name for the cut of decimals through their text (see TruncaDecimais).
inline double fTruncaDecimais(int N, double valor) { return TruncaDecimais(N, valor); }

}  // namespace zelt::nfce
