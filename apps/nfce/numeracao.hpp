// apps/nfce/numeracao.hpp
// The NFC-e numbering file, NumUltimaNFCeEmitida.ini in the sales system's data folder:
//   [NFCe]
//   Numero=<the last NFC-e number taken, as decimal text; "0" when none>
//   [Caixas]
//   <till>=<the number that till reserved last and still holds there>
//   [Reservas]
//   <till>=<the proof of that reservation: a token drawn for it, kept in the till's ledger too>
//   [Lugares]
//   <till>=<where the till stood when it wrote its mark: "<machine digest>;<host name>;<program
//          folder>" (LugarDoCaixa of identidade_caixa.hpp)>
// The one keeper of NFC-e numbers, shared by every till of the shop (each with its own program
// folder and store): the sales systems read [NFCe] Numero, which stays as they know it; the
// section [Caixas] is the tills' own. Every read-increment-write holds a write lock on the file
// (an open-file-description lock, which network file systems pass on), so two programs sharing
// the folder never take the same number; the new text is written to a temporary file that is
// synced and renamed over the old one (the folder synced after), so a reader never sees half
// of it and a power cut leaves the old text or the new one.
//   ControlarNumeroNFCe(pasta / kArquivoNumeracao, "", true)      // 1 on a first issue
//   ControlarNumeroNFCe(pasta / kArquivoNumeracao, "150", false)  // 150, stored
//   ControlarNumeroNFCe(pasta / kArquivoNumeracao, "", false)     // 150: read only
//   AvancarNumeroNFCe(pasta / kArquivoNumeracao, 149)             // 150: nothing written
//   TReservaNumeroNFCe r(pasta / kArquivoNumeracao, espera, 0, usado, caixa);  // locked; 151
//   ... the till's ledger records 151 reserved (synced) ...
//   r.Confirmar();              // Numero=151 and <caixa>=151 stored and synced, the lock let go
//   ... build, sign, check, record the document with 151, send or print it ...
//
// The order of writes of a number (the till's ledger is livro_nfce.hpp):
//   1. the file locked; the till settles its own reservations left open by a run that died
//      (below), and the next number n is the highest of the file's number, of the numbers its
//      ledger holds used, and of a number found taken elsewhere, plus 1;
//   2. the ledger records n reserved (ESTADO reservado, with the key the document will have and
//      a proof drawn for this reservation), its commit synced; then the till's record beside
//      its documents names the same reservation, open, with the till's place
//      (vendas_do_caixa.hpp), synced;
//   3. the file gets Numero=n, this till's mark <caixa>=n and the reservation's proof in one
//      synced rename; the lock is let go. The number is the till's from here on, whatever
//      happens to its run;
//   4. the document is built, signed and checked; the record beside the documents says its
//      number has a document (synced), and the document is kept on file;
//   5. the ledger records it (registrado, or contingencia) with the sale, synced, in the
//      transaction that records the sale;
//   6. only then does a byte of it go to the authority or to the printer.
// A run killed (or the machine's power cut) between these steps leaves:
//   after 2, before 3: a reserved row whose number the file never moved to for it; another
//     till may take n meanwhile, rightly. The file's mark and proof do not name this
//     reservation (a till's marks only grow between its give-backs, which drop the mark, and
//     another reservation has another proof), so at its next reservation the till frees the
//     row (devolvido: the number was never its own) and never voids it;
//   after 3, before 4's record is marked, with the store put back from a copy taken before 2
//     (or made new): the ledger has no row of n, but the file's mark and proof name the open
//     reservation the record beside the documents keeps; n is this till's and unused, and is
//     recorded to be voided so too;
//   after 3, before 5: a reserved row whose number and proof the file's mark names: n is this
//     till's and no document of it left the machine; the next reservation records it as a
//     number to void (a_inutilizar, with a note the panel shows) and removes the document file
//     the run may have kept (step 4);
//   after 5: the sale's own road carries on (livro_nfce.hpp).
// A run that refuses its own document after step 3 (a local refusal: nothing sent or printed)
// gives n back when the file still holds n with its mark (the file then holds n - 1 and no
// mark of this till), else records n to be voided. A number the authority refused is given
// back so too (DevolverNumeroNFCe). The file's number above the till's ledger is normal (another
// till sold) and never a sign of lost documents.
//
// The proof tells a till's own reservation from one made under the same name by another till
// (a till set up from a copy of another's disk): the mark alone says only which name moved the
// file, the proof which reservation of that name did. The place says which machine and program
// folder did: a mark of this till's name written elsewhere, with a proof this till's ledger does
// not hold, is another live till under the same identity (controlador.hpp, AcertarReservas).
// The proof is a fact of the shared folder, so it proves nothing alone: a number is voided as
// the till's own only when the till's own ledger (its store, which no other till writes) holds
// the reservation with that proof; what only shared files say is shown "A inutilizar" for the
// shop to confirm, and the voiding itself checks that no document in the save folder and no
// other till's mark holds the number (MotivoParaNaoInutilizar of controlador.hpp).
//
// The next number is above the file's number and above every till's mark (a file put back
// from a copy, or written back by a sales system, may hold a Numero below a number a till took).
// The file is created (with "0", or the number given) when missing; it is written only when
// the stored text changes ("007" and "7" differ). Read with or without a byte-order mark;
// written in UTF-8 with CR LF line ends. What is read and rewritten is bounded, whatever a
// broken writer put there: at most kLeituraMaxima bytes are read (a file longer than that
// without its Numero in them is refused), lines longer than kLinhaMaxima are skipped, and a
// rewrite keeps the section [NFCe] (Numero and up to kChavesDoNFCe short keys of the sales
// systems') and the kMarcasGuardadas highest marks with their proofs; anything else goes.
// Only a regular file is opened: a FIFO, a folder or a device under its name is refused at
// once. A number past an NFC-e's range (kMaiorNumeroNFCe), stored or as a mark, is refused, and
// so is a next number past it.
// Failures raise EZeltException: a given number that is not a whole number of digits
// (EConvertError, nothing written), an increment or an advance over a stored text that is no
// number (the file is left for someone to correct instead of numbering from 1 again), a lock
// not obtained within the wait, a file that cannot be read or written.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace zelt::nfce {

inline constexpr const char* kArquivoNumeracao = "NumUltimaNFCeEmitida.ini";
inline constexpr const char* kSecaoCaixas = "Caixas";
inline constexpr const char* kSecaoReservas = "Reservas";
inline constexpr const char* kSecaoLugares = "Lugares";
// An NFC-e's number (nNF) has at most 9 digits.
inline constexpr int kMaiorNumeroNFCe = 999999999;
inline constexpr std::size_t kLeituraMaxima = 1024 * 1024;
inline constexpr std::size_t kLinhaMaxima = 4096;
inline constexpr std::size_t kChavesDoNFCe = 32;
inline constexpr std::size_t kMarcasGuardadas = 256;

// With NumNFCe not blank: stores it (when it differs) and returns it. Otherwise, with
// Incrementar: stores the stored number + 1 and returns it. Otherwise returns the stored
// number (0 when the stored text is no number). The folder must exist.
int ControlarNumeroNFCe(const std::filesystem::path& arquivo, std::string_view NumNFCe,
                        bool Incrementar,
                        std::chrono::milliseconds esperaTrava = std::chrono::seconds(10));

// The issue's own number, stored only when it is above the stored one, the stored number read
// under the same lock: runs that share the folder end in any order, and one that ends last
// must not take the file back below the numbers others took meanwhile (the next issue would
// repeat one). Returns the stored number afterwards. A missing file is created with the
// number (0 when it is negative); a blank stored text counts as 0.
int AvancarNumeroNFCe(const std::filesystem::path& arquivo, int numero,
                      std::chrono::milliseconds esperaTrava = std::chrono::seconds(10));

// Gives back a number whose document the authority refused (a refused document is not
// registered, so the number is free): when the file still stores numero (no other run took a
// number since) and, with caixa given, that till's mark is numero (it was this till that moved
// the file there), it stores anterior instead and drops the till's mark, in one write. False
// when the file holds anything else, or is missing: the number then stays used, as numbers
// taken after it must not be repeated. antes, when given, is told under the file's lock which
// of the two it is, before the file is written (the ledger records the number free or to be
// voided first); when it raises, the file is left as it was.
// With prova given, a proof of that till's in the file that differs from it means the number
// was not this reservation's: it is not given back.
bool DevolverNumeroNFCe(const std::filesystem::path& arquivo, int numero, int anterior,
                        std::chrono::milliseconds esperaTrava = std::chrono::seconds(10),
                        const std::function<void(bool devolvido)>& antes = {},
                        std::string_view caixa = {}, std::string_view prova = {});

// Takes the place of that till name out of the file (under its lock, synced) when it is lugar:
// a till that left that identity (set up from another's disk) no longer stands behind its
// mark. False when the file holds another place or none (nothing written).
bool SoltarLugarDoCaixa(const std::filesystem::path& arquivo, const std::string& caixa,
                        const std::string& lugar,
                        std::chrono::milliseconds esperaTrava = std::chrono::seconds(10));

// The name of this till in the numbering file's section [Caixas] is its identity
// (IdentidadeDoCaixa of arquivos_nfce.hpp), the one its documents carry.

// What the till knows of the numbers it used besides the file: given the file's stored number
// and the number the file's mark says this till reserved last (0 when it has none), the last
// number used (see fUltimoNumeroUsado of livro_nfce.hpp). Called under the file's lock, where
// the till also settles its reservations left open (see the order of writes above); when it
// raises, nothing is reserved and the file is left as it was.
using TUltimoNumeroUsado = std::function<int(int doArquivo, int marcaDoCaixa)>;

// What the file says under its lock: its number (the highest of Numero and every till's
// mark), Numero itself, this till's mark and proof, and every till's.
struct TMarcasDaNumeracao {
  int Numero = 0;
  int Guardado = 0;
  int Marca = 0;
  std::string Prova;
  std::map<std::string, std::pair<int, std::string>> Caixas;  // till -> (mark, proof)
  std::map<std::string, std::string> Lugares;  // till -> where it wrote its mark ("" unknown)
  // Marks past an NFC-e's range (till -> the digits as written): no number is taken over them.
  // The acerto is told them first, so that it can refuse with what the till knows (the value
  // to write); when it does not raise, the reservation refuses with the file's words alone.
  std::map<std::string, std::string> ForaDaFaixa;
  // Numero itself past the range, as written ("" when it is within): so told too.
  std::string NumeroForaDaFaixa;
};
// The file's marks read as they stand, without the lock (a reader sees the old text or the new
// one); an empty answer for a missing file. Raises as the reservation does for a file that
// cannot be read.
TMarcasDaNumeracao LerMarcasDaNumeracao(const std::filesystem::path& arquivo);
// The same as TUltimoNumeroUsado, told all the file's marks.
using TAcertoDaNumeracao = std::function<int(const TMarcasDaNumeracao&)>;

// The next number reserved for one document (steps 1 and 3 of the order of writes above): the
// file stays locked from the construction until Confirmar writes the number, with this till's
// mark when caixa is given. Dropped without Confirmar, the file is as it was and nothing is
// reserved. The next number is the stored one + 1, or acimaDe + 1 when that is more (a number
// found taken elsewhere), or the last number ultimoUsado says was used + 1 when that is more
// (a sale recorded by a run that died before it wrote the file); the stored number is read as
// the increment reads it (a text that is no number raises; a missing file is created empty
// and counts as "0").
class TReservaNumeroNFCe {
 public:
  explicit TReservaNumeroNFCe(const std::filesystem::path& arquivo,
                              std::chrono::milliseconds esperaTrava = std::chrono::seconds(10),
                              int acimaDe = 0, const TUltimoNumeroUsado& ultimoUsado = {},
                              std::string caixa = {});
  TReservaNumeroNFCe(const std::filesystem::path& arquivo, std::chrono::milliseconds esperaTrava,
                     int acimaDe, const TAcertoDaNumeracao& acerto, std::string caixa);
  ~TReservaNumeroNFCe();
  TReservaNumeroNFCe(const TReservaNumeroNFCe&) = delete;
  TReservaNumeroNFCe& operator=(const TReservaNumeroNFCe&) = delete;

  int Numero() const { return FNumero; }
  // Stores the number (and the till's mark with the reservation's proof and the till's place,
  // when given), synced, and lets the file go; once only. soltarLugarDe: a till name this till
  // carried before (it was set up from another's disk and has drawn its own since) whose place
  // in the file is this till's: it goes, so that the till that keeps that name is no longer
  // taken for a copy of itself.
  void Confirmar(const std::string& prova = {}, const std::string& lugar = {},
                 const std::string& soltarLugarDe = {});

 private:
  struct TTrava;
  std::filesystem::path FArquivo;
  std::unique_ptr<TTrava> FTrava;
  std::string FCaixa;
  int FNumero = 0;
};

}  // namespace zelt::nfce
