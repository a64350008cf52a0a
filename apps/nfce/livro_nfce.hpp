// apps/nfce/livro_nfce.hpp
// The till's ledger of NFC-e numbers: one row of the store's table NFCE_LIVRO for every number
// the till took, with the document it holds and what became of it. It is what decides which
// number is free: the numbering file (numeracao.hpp) is what the sales systems read, the
// ledger what the till knows for certain, because a number is entered in the ledger in the
// same store transaction that records its sale, before its document's first byte leaves the
// machine and before the numbering file is written.
//
// A number's states (ESTADO) and the roads between them:
//
//   (next)       --reserved, before the numbering file-->  reservado  (no document yet)
//   reservado    --record of the sale, before sending-->   registrado   (online document)
//   reservado    --record of a contingency sale-------->   contingencia (tpEmis 9, printed)
//   reservado    --the file never moved to it (a run killed in between)--> devolvido
//   reservado    --the file moved, no document recorded (killed, or refused locally after
//                  another run took the next number)--> a_inutilizar
//   reservado    --refused locally, the file given back--> devolvido
//   registrado   --authorized---------------------------> autorizado
//   registrado   --denied-------------------------------> denegado
//   registrado   --replaced by a contingency document---> a_regularizar (settlement open)
//   registrado   --refused, numbering file given back---> devolvido     (free again)
//   registrado   --refused, later numbers taken---------> a_inutilizar  (a gap to be voided)
//   registrado   --the authority holds the number as another NFC-e (539)--> outra_nfce
//   registrado   --the number was voided before (206)---> inutilizado
//   a_inutilizar --voided (the panel, the operations window)--> inutilizado
//   a_inutilizar --the voiding refused as the number is used (241), its document unknown:
//                  another document's number--> outra_nfce
//   registrado / contingencia --voided on the operations window--> inutilizado
//   contingencia --transmitted and authorized-----------> autorizado
//   contingencia --transmitted and denied---------------> denegado
//   contingencia --refused, and voided instead of generated again--> inutilizado
//   a_regularizar --settled: cancelled by substitution--> substituido
//   a_regularizar --settled: not at the authority, voided> inutilizado
//   a_regularizar --settled: denied, or cancelled by someone else--> denegado / cancelado
//   a_regularizar --settled: not at the authority, its number another document's (the
//                  consultation names that one, or the voiding is refused as used)--> outra_nfce
//   contingencia --refused at its transmission as another document's number (539) or a
//                  voided one (206); the sale goes on with a new number--> outra_nfce / inutilizado
//   a_regularizar --its substitute voided, itself authorized: the sale's document--> autorizado
//   autorizado   --cancellation event registered--------> cancelado
//   devolvido    --taken again by the next sale---------> registrado / contingencia
//
// End states: autorizado (a sale's document), denegado, substituido, inutilizado, cancelado,
// devolvido, outra_nfce. Open ones, which a later run must carry on: reservado (the next
// reservation settles it, see numeracao.hpp), registrado, contingencia, a_regularizar,
// a_inutilizar.
//
// A store of a version before the ledger, or one that lost rows (a copy put back, a power cut
// under a version that did not sync its commits), gets its numbers from what it still has: the
// notes (pPreencheLivroDasNotas, once per store) and the documents of the save folder
// (recuperacao_nfce.hpp).
//
// The next number (fUltimoNumeroUsado): the highest of the numbering file and of every number
// of the ledger that is not free, for the issuer, model, series and environment of the sale.
// The numbering file is shared by the shop's tills, so it is normally above this till's ledger.
// The number is reserved in the ledger and then in the file before any document holds it (the
// order of writes is in numeracao.hpp); a ledger of an earlier version whose run was killed
// between recording a sale and writing the file still never hands that number to the next
// sale; and a run killed between freeing a refused number and giving it back in the file gives
// it to the next sale all the same, as the file's mark shows the give-back was this till's.
//
// The table comes with the schema upgrade (pAtualizaVersao) and the installation script; a
// store that lacks it gets it from the first call that writes to it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/sql/sql_conexao.hpp"

namespace zelt::nfce {

inline constexpr const char* kTabelaLivro = "NFCE_LIVRO";

enum class TEstadoNumero {
  Registrado,
  Contingencia,
  Autorizado,
  Denegado,
  ARegularizar,
  Substituido,
  Inutilizado,
  Cancelado,
  Devolvido,
  AInutilizar,
  OutraNFCe,
  Reservado,
};

// The stored text of a state ("registrado", "a_regularizar" ...) and back (nullopt for an
// unknown text).
const char* TextoDoEstado(TEstadoNumero e);
std::optional<TEstadoNumero> EstadoDoTexto(std::string_view texto);

// Which numbering a number belongs to: the issuer's CNPJ as it stands in the access key, the
// model, the series and the environment (1 production, 2 homologation). Homologation and
// production, or two series, never share numbers.
struct TSerieNFCe {
  std::string CNPJ;
  int Modelo = 65;
  int Serie = 1;
  int Ambiente = 2;
};
// From an issuer CNPJ as typed in the settings: its digits and letters only, upper-cased, as
// the access key carries it.
TSerieNFCe SerieDoEmitente(std::string_view cnpj, int modelo, int serie, int ambiente);

// Creates the table and its indexes when the store lacks them. Raises EZeltSqlException.
void pGaranteLivro(TSqlConexao& conexao);

// Enters in the ledger every note of the store that holds an access key the ledger lacks (and
// whose number it lacks), with the state its columns say (CANCELADA 1: cancelado, or inutilizado for a
// note with a voiding's protocol and no authorization, substituido for one naming the
// document that replaced it; 2 denegado; 3 a_regularizar; 4 a_inutilizar; pending: contingencia
// or registrado by the key's emission form; otherwise autorizado), the newest note of a number
// first. The environment of a note is its document's (ambienteDoDocumento: 1 production, 2
// homologation, 0 not known), else ambientePadrao. Rows the ledger has are left as they are.
// One transaction; returns the rows entered. Raises EZeltSqlException.
int pPreencheLivroDasNotas(TSqlConexao& conexao, int ambientePadrao,
                           const std::function<int(const std::string& chave)>& ambienteDoDocumento);

// The environment (1, 2) a saved document says (its tpAmb), read from the first bytes of its
// file; 0 when the file is missing or says none.
int AmbienteDoArquivo(const std::filesystem::path& arquivo);

// The last number used in that numbering, given the numbering file's doArquivo: the highest of
// doArquivo and the ledger's numbers that are not free; when doArquivo itself is a number the
// ledger holds as given back above every used one and the file's mark of this till
// (marcaDoCaixa) is that number too, the give-back was not written to the file yet, and the
// last used number is the ledger's (without that mark another till took the number since the
// give-back: it is used). A store without the table: doArquivo.
int fUltimoNumeroUsado(TSqlConexao& conexao, const TSerieNFCe& serie, int doArquivo,
                       int marcaDoCaixa = 0);

// Records nNF reserved (reservado) in that numbering with the key its document will have, the
// till that reserved it and the reservation's proof (the token its mark in the numbering file
// carries, numeracao.hpp), replacing a free row of that number; in a transaction of its own,
// committed (synced) before it returns. Raises EZeltSqlException, or EZeltException for a key
// that is no access key. arquivoAtras, when above 0: the numbering file's number (the highest of
// its Numero and every till's mark) when it was found below the numbers this ledger had used
// already (column ARQUIVO_ATRAS): a file put back from a copy, from which the numbers other
// tills took since are lost, so that the number reserved may be one another till used.
void pLivroReserva(TSqlConexao& conexao, const TSerieNFCe& serie, int nNF,
                   const std::string& chave, const std::string& motivo,
                   const std::string& caixa = {}, const std::string& prova = {},
                   int arquivoAtras = 0);
// The numbering file's number recorded with the reservation of that key when the file was found
// behind this ledger (see pLivroReserva); 0 when it was not, or nothing is recorded.
int fArquivoAtrasNaReserva(TSqlConexao& conexao, const std::string& chave);

// The numbers of that numbering left reserved (a run killed before its document was
// recorded), with the key each was reserved with, the till that reserved it and the proof
// ("" for a row of an earlier version). Read on the index of the states: its cost does not grow
// with the ledger.
struct TReservaAberta {
  int NNF = 0;
  std::string CHAVE;
  std::string CAIXA;
  std::string PROVA;
};
std::vector<TReservaAberta> fNumerosReservados(TSqlConexao& conexao, const TSerieNFCe& serie);
// The proof of the reservation of that key; "" without one.
std::string fProvaDaReserva(TSqlConexao& conexao, const std::string& chave);

// Enters the number of that access key in the ledger with its document, its note and its
// state, or brings its row up to date (a number taken again after it was given back, or the
// same number's contingency document). Must run inside the transaction that records the
// sale. A text that is no access key is refused (EZeltException).
void pLivroRegistra(TSqlConexao& conexao, const std::string& chave, int ambiente,
                    TEstadoNumero estado, std::int64_t idNota, const std::string& motivo);

// The sales system's sale number and the till (IdentidadeDoCaixa) of the document of that key,
// in its row (the columns VENDA and CAIXA, added to a ledger of an earlier version). Inside the
// transaction that records the sale, before the document leaves the machine.
void pLivroIdentifica(TSqlConexao& conexao, const std::string& chave, const std::string& venda,
                      const std::string& caixa);

// The till's count of documents recorded in this store (table NFCE_CAIXA): -1 when the store
// has none for it (made new, of an earlier version). pContaDocumentoDoCaixa adds one, inside the
// caller's transaction, and returns the new count; pDefineDocumentosDoCaixa sets it.
std::int64_t fDocumentosDoCaixa(TSqlConexao& conexao, const std::string& caixa);
std::int64_t pContaDocumentoDoCaixa(TSqlConexao& conexao, const std::string& caixa);
void pDefineDocumentosDoCaixa(TSqlConexao& conexao, const std::string& caixa, std::int64_t n);

// The state of the number whose document is that access key, with why; rows of other keys are
// left alone, and a key the ledger lacks (a sale of an earlier version) changes nothing.
// Returns the rows changed.
int pLivroMuda(TSqlConexao& conexao, const std::string& chave, TEstadoNumero estado,
               const std::string& motivo);

// Whether the ledger holds that number of that numbering, whatever its state and document.
bool fNumeroNoLivro(TSqlConexao& conexao, const TSerieNFCe& serie, int nNF);
// The same, a number given back (devolvido: free) not counted.
bool fNumeroUsadoNoLivro(TSqlConexao& conexao, const TSerieNFCe& serie, int nNF);

// The row of an access key, when the ledger has one.
struct TNumeroDoLivro {
  std::int64_t ID = 0;
  int NNF = 0;
  std::string CHAVE;
  TEstadoNumero Estado = TEstadoNumero::Registrado;
  std::int64_t IdNota = 0;
  std::string Motivo;
  std::string Caixa;  // the till that reserved or issued it; "" for a row of an earlier version
};
std::optional<TNumeroDoLivro> fNumeroDaChave(TSqlConexao& conexao, const std::string& chave);

// Whether this store's ledger shows the number of key depois drawn after the number of key antes
// for the sale venda: both keys in it, depois's row entered after antes's (the ledger enters a
// number as the till draws it; a rebuild from the save folder enters the documents in the order
// of their keys, which is the order of their numbers), not given back, and naming no other sale
// than venda (a row reserved and not yet recorded names none). Nothing of the shared folders
// counts here: a mark or a record there can name any key in any order. False in a store without
// the ledger.
bool fDepoisNoLivro(TSqlConexao& conexao, const std::string& antes, const std::string& depois,
                    const std::string& venda);

// How many numbers are still open (registrado, contingencia, a_regularizar, a_inutilizar); 0 in
// a store without the table.
int fContaNumerosAbertos(TSqlConexao& conexao);

}  // namespace zelt::nfce
