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
//     (PorQueRefazerORegistro: the home missing while the till has documents, its count behind
//     the store's or Caixa.ini's, or no mark of whole records while the store is not the
//     till's: made new, put back, of a version that kept no records). Every document of the
//     shop's numbering in the folder is read for the till and the sale it names (obsCont "Caixa"
//     and "Venda"), in the order of their keys, and each of this till's goes into its sale's
//     record, a batch at a time: the batch synced, then the last key done (Refazendo) written,
//     so that a cut goes on from there. Done, the home's count is brought up to the till's and
//     the home marked whole. It has no deadline: it finishes, saying how far it is in the log
//     and the window; the sale's road then reads its record as any sale does. What the records
//     stand for is checked by that road (the document read through: this shop's, this till's
//     signature, this sale's basket).
// A sale whose run finds the rebuild needed while another run holds the lock, or that cannot
// finish it (a folder that cannot be read, a record that cannot be written), is held: no number
// taken, the sales system told why and to send it again.
//
// The till's identity drawn new marks its home whole at once: a new till has no document
// anywhere, and its first sale lists nothing.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace zelt::nfce {

class TControladorNFCe;
class TConfiguracaoIniNFCe;

inline constexpr const char* kArquivoTravaDoRegistro = "registro.lock";
// What the pass under way has done, one line, for another run's window and answer.
inline constexpr const char* kArquivoProgressoDoRegistro = "registro.progresso";
// The store's mark of the notes whose records are written (one row: the last note ID done).
inline constexpr const char* kTabelaVendasRegistradas = "NFCE_VENDAS_REGISTRADAS";
inline constexpr std::int64_t kNotasSemAvisoNoRegistro = 1000;
// Notes of the store, or documents of the folder, written and synced together.
inline constexpr std::int64_t kLoteDoRegistro = 20000;

// Why the till's records may lack documents of the save folder; "" when they are whole (a few
// small reads, no listing).
std::string PorQueRefazerORegistro(TControladorNFCe& controlador, TConfiguracaoIniNFCe& configuracao);

struct TRegistroDoCaixa {
  bool Pronto = true;          // the records are whole: the sale's road may go on
  bool Refeito = false;        // this run rebuilt them from the save folder
  std::int64_t Lidos = 0;      // documents this run read
  std::int64_t Vendas = 0;     // records written (or added to)
  std::string Motivo;          // why the sale is held, for the sales system and the log
};
// How the rebuild goes (tests cut it short and make its batches small).
struct TOpcoesDoRegistro {
  std::int64_t PararApos = -1;  // stop after reading that many documents, as a cut would
  std::int64_t Lote = kLoteDoRegistro;
};
// The rebuild from the save folder, when PorQueRefazerORegistro says so (see the top of this
// file). The caller holds the program folder's lock. Stopped by PararApos, what the batch had
// not synced is lost, as in a cut, and the sale is held.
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
