// apps/nfce/numeracao.hpp
// The NFC-e numbering file, NumUltimaNFCeEmitida.ini in the sales system's data folder:
//   [NFCe]
//   Numero=<the last NFC-e number issued, as decimal text; "0" when none>
// The one keeper of NFC-e numbers. Every read-increment-write holds a write lock on the file
// (an open-file-description lock, which network file systems pass on), so two programs
// sharing the folder never take the same number; the new text is written to a temporary file
// that replaces the old one, so a reader never sees half of it.
//   ControlarNumeroNFCe(pasta / kArquivoNumeracao, "", true)      // 1 on a first issue
//   ControlarNumeroNFCe(pasta / kArquivoNumeracao, "150", false)  // 150, stored
//   ControlarNumeroNFCe(pasta / kArquivoNumeracao, "", false)     // 150: read only
//   AvancarNumeroNFCe(pasta / kArquivoNumeracao, 149)             // 150: nothing written
//   TReservaNumeroNFCe r(pasta / kArquivoNumeracao);             // the file locked; r.Numero() 151
//   ... build, sign, check, record the document with r.Numero() ...
//   r.Confirmar();                                               // 151 stored, the lock let go
// The file is created (with "0", or the number given) when missing; it is written only when
// the stored text changes ("007" and "7" differ). Read with or without a byte-order mark;
// written in UTF-8 with CR LF line ends; other keys of the file are kept.
// Failures raise EZeltException: a given number that is not a whole number of digits
// (EConvertError, nothing written), an increment or an advance over a stored text that is no
// number (the file is left for someone to correct instead of numbering from 1 again), a lock
// not obtained within the wait, a file that cannot be read or written.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace zelt::nfce {

inline constexpr const char* kArquivoNumeracao = "NumUltimaNFCeEmitida.ini";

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
// number since), it stores anterior instead. False when the file holds anything else, or is
// missing: the number then stays used, as numbers taken after it must not be repeated.
// antes, when given, is told under the file's lock which of the two it is, before the file is
// written (the ledger records the number free or to be voided first); when it raises, the file
// is left as it was.
bool DevolverNumeroNFCe(const std::filesystem::path& arquivo, int numero, int anterior,
                        std::chrono::milliseconds esperaTrava = std::chrono::seconds(10),
                        const std::function<void(bool devolvido)>& antes = {});

// What the till knows of the numbers it used besides the file: given the file's stored number,
// the last number used (see fUltimoNumeroUsado of livro_nfce.hpp). Read under the file's lock.
using TUltimoNumeroUsado = std::function<int(int doArquivo)>;

// The next number held for one document while it is made: the file stays locked from the
// reservation on, so no other run takes that number meanwhile, and it is written only by
// Confirmar, once the document passed every check of its own. A reservation dropped without
// Confirmar (a document refused before anything was sent) leaves the file as it was: no number
// is used up. The next number is the stored one + 1, or acimaDe + 1 when that is more (a number
// found taken elsewhere), or the last number ultimoUsado says was used + 1 when that is more (a
// sale recorded by a run that died before it wrote the file); the stored number is read as the
// increment reads it (a text that is no number raises; a missing file is created empty and
// counts as "0").
class TReservaNumeroNFCe {
 public:
  explicit TReservaNumeroNFCe(const std::filesystem::path& arquivo,
                              std::chrono::milliseconds esperaTrava = std::chrono::seconds(10),
                              int acimaDe = 0, const TUltimoNumeroUsado& ultimoUsado = {});
  ~TReservaNumeroNFCe();
  TReservaNumeroNFCe(const TReservaNumeroNFCe&) = delete;
  TReservaNumeroNFCe& operator=(const TReservaNumeroNFCe&) = delete;

  int Numero() const { return FNumero; }
  // Stores the number and lets the file go; once only.
  void Confirmar();

 private:
  struct TTrava;
  std::filesystem::path FArquivo;
  std::unique_ptr<TTrava> FTrava;
  std::string FConteudo;
  int FNumero = 0;
};

}  // namespace zelt::nfce
