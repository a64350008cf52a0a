// apps/nfce/registro_do_caixa.hpp
// The till's record of its sales beside the documents (vendas_do_caixa.hpp: one <hex>.venda per
// sale, naming its documents' keys) made whole before the sale's road, once, so that the road
// reads one record and nothing else: a sale sent again finds its document by that record, a
// sale without one is new.
//
// Two passes write the records, one at a time across the runs of a program folder (the lock
// kArquivoTravaDoRegistro of the program folder, taken without waiting: a run that finds a pass
// under way neither repeats it nor waits for it; a holder that died lets it go with its
// descriptors, and the next run takes the pass over where it stood):
//   - from the store (pRegistraVendasDaLoja), after a run's answer: every note with a sale and a
//     key that the store's mark has not passed (a version that kept no records wrote none), a
//     batch at a time, each batch's records synced before the mark moves past it, so that a cut
//     adds nothing twice and reads nothing again. A store that is the till's (its count of the
//     till's documents not behind the home's) then marks the home whole (Registros).
//   - from the save folder (pRefazRegistroDoCaixa), at the start of a sale's run, before any
//     number is taken, when the records may lack documents that are in the folder
//     (PorQueRefazerORegistro: the home missing while the till has documents, its count missing
//     or behind the store's or Caixa.ini's whatever Registros says, or no mark of whole records
//     while the store is not the till's: made new, put back, of a version that kept no
//     records). The folder is listed once (kArquivoListaDoRegistro in the program folder: the
//     keys of the shop's numbering, newest first, which a restore is likeliest to have lost),
//     and every document listed is read for the till and the sale it names (obsCont "Caixa" and
//     "Venda"), each of this till's going into its sale's record. The place is kept by time:
//     every kMarcoDaRefacao the records read so far are synced, then the last key done
//     (Refazendo, sealed with the listing's secret) written, so that a run cut short, however
//     soon, goes on from there with the same listing and reads nothing twice. A listed document
//     gone at its turn leaves the listing (read at the end if it is back by then); one that is
//     there and cannot be read as far as the till and sale it names (a copy over it under way)
//     holds the sale, the next run reading it from the last mark. A mark whose seal
//     is not the listing's, or whose key is no document of this till in the folder, is not
//     taken: the rebuild starts over. A sale's run gives it kPrazoDaRefacaoNaVenda, then holds
//     the sale, saying how far it is and to send the sale again; the log says how far it is
//     every few seconds, and the window's title (while a window exists) at every mark. Once
//     every listed document is read (and, when the folder changed meanwhile, the names it got
//     since its listing), the home's count is brought up to the till's, the home marked whole
//     and the listing removed; the sale's road then reads its record as any sale does. What the
//     records stand for is checked by that road (the document read through: this shop's, this
//     till's signature, this sale's basket).
// A sale whose run finds the rebuild needed while another run holds the lock, or that cannot
// finish it (a folder that cannot be read, a record that cannot be written), is held: no number
// taken, the sales system told why and to send it again.
//
// The till's identity drawn new marks its home whole at once: a new till has no document
// anywhere, and its first sale lists nothing.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

namespace zelt::nfce {

class TControladorNFCe;
class TConfiguracaoIniNFCe;

inline constexpr const char* kArquivoTravaDoRegistro = "registro.lock";
// What the pass under way has done, one line, for another run's window and answer.
inline constexpr const char* kArquivoProgressoDoRegistro = "registro.progresso";
// The rebuild's listing of the save folder, in the program folder while the rebuild is under way.
inline constexpr const char* kArquivoListaDoRegistro = "registro.lista";
// The store's mark of the notes whose records are written (one row: the last note ID done).
inline constexpr const char* kTabelaVendasRegistradas = "NFCE_VENDAS_REGISTRADAS";
inline constexpr std::int64_t kNotasSemAvisoNoRegistro = 1000;
// Notes of the store written and synced together; the most documents of the folder kept
// unsynced between two marks of the rebuild.
inline constexpr std::int64_t kLoteDoRegistro = 20000;
// A sale's run spends at most this on the rebuild, then holds the sale (the sales systems give a
// run some 30 seconds); the rebuild keeps its place at least this often; the log says how far it
// is at least this often (the window's title at every mark).
inline constexpr std::chrono::milliseconds kPrazoDaRefacaoNaVenda{15000};
inline constexpr std::chrono::milliseconds kMarcoDaRefacao{2000};
inline constexpr std::chrono::milliseconds kIntervaloDoAvisoDoRegistro{5000};

// Why the till's records may lack documents of the save folder; "" when they are whole (a few
// small reads, no listing).
std::string PorQueRefazerORegistro(TControladorNFCe& controlador, TConfiguracaoIniNFCe& configuracao);

struct TRegistroDoCaixa {
  bool Pronto = true;          // the records are whole: the sale's road may go on
  bool Refeito = false;        // this run rebuilt them from the save folder
  bool EmAndamento = false;    // the run's share spent with the rebuild under way: the sale held
  std::int64_t Lidos = 0;      // documents this run read
  std::int64_t Vendas = 0;     // records written (or added to)
  std::string Motivo;          // why the sale is held, for the sales system and the log
};
// How the rebuild goes (tests cut it short, give it no time, or mark every document).
struct TOpcoesDoRegistro {
  std::int64_t PararApos = -1;  // stop after reading that many documents, as a cut would
  std::chrono::milliseconds Prazo = kPrazoDaRefacaoNaVenda;
  std::chrono::milliseconds Marco = kMarcoDaRefacao;
};
// The rebuild from the save folder, when PorQueRefazerORegistro says so (see the top of this
// file). The caller holds the program folder's lock. Stopped by PararApos, what had not been
// marked is lost, as in a cut, and the sale is held; past Prazo, the place is marked and the sale
// held (EmAndamento), its message saying how far the rebuild is and to send the sale again.
TRegistroDoCaixa pRefazRegistroDoCaixa(TControladorNFCe& controlador,
                                       TConfiguracaoIniNFCe& configuracao,
                                       const TOpcoesDoRegistro& opcoes = {});

// The records of the sales the store knows (see the top of this file). Every note with a sale
// number and a key, not another till's by the ledger, above the store's mark. Failures are
// logged. Returns the records written; 0 as well when another run holds the pass.
int pRegistraVendasDaLoja(TControladorNFCe& controlador, const std::filesystem::path& pastaDosXml);

// The progress of a pass another run holds in that program folder; "" when none is under way.
std::string RegistroEmAndamento(const std::filesystem::path& pastaPrograma);

}  // namespace zelt::nfce
