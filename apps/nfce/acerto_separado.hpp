// apps/nfce/acerto_separado.hpp
// What a sales system's run ("E", "C") leaves after its answer goes on in a process of its own,
// so that the run's process ends at its answer: a sales system that waits for the process to
// end (as the program's original form required, which wrote its answer when its window closed)
// is never held by the store's upgrade, the record of the store's sales beside the documents or
// the save folder's settlement, however large the folder.
//
//   nfce E 1 VENDA8.DBF          the sale; Retorno.ini written, the folder's lock let go
//     └─ nfce --acerto ...       started then, detached; the run's process ends
//
// The settlement process is the program itself, executed again (never a copy of the running
// process: its threads, store and connections do not survive a fork), in a session of its own
// (setsid, after a double fork: no terminal, not in the caller's process group, so that a
// caller killing its group on a time-out does not kill it, and no zombie is left to a caller
// that does not reap), its standard input and output on /dev/null and no other descriptor of
// the run (a caller reading the run's output to its end sees it end with the run). It does what
// the run did after its answer (TControladorNFCe::AcertarDepoisDaResposta) under the same locks:
// the program folder's lock only for the catch-up and the settlement, waited for (a sale that
// holds it goes first), let go at the step where another run waits for it (nfce.vez), after the
// consultations already begun, each bounded by the settings' TimeOut, and waited for again: the
// settlement goes on in its turn after that run, which starts none of its own while this one
// lives. It never touches the folder's answer (Retorno.ini, Ultimavenda.ini), opens no window
// and never the receipt printer's port (a file port opened starts its file anew; a serial or
// network printer is the next sale's), and its boxes go to the log alone. A run refused for
// another till under its identity starts none.
//
// Never two at once: a settlement holds the lock of kArquivoTravaDoAcerto (flock) for its whole
// life. The run takes it before it starts the process and hands it over as the new process's
// descriptor kDescritorDoAcerto, so that from the run's end the lock is held for as long as the
// settlement lives, and free once it ended however it ended; a run that finds it held starts
// none (the one under way settles the folder). The file itself holds nothing: a copy of it, a
// forged one, one left by a process that died, or one on another machine holds no lock, and a
// command line written by hand only starts a settlement when none runs, which does what the
// panel's round does.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zelt::nfce {

inline constexpr const char* kArquivoTravaDoAcerto = "nfce.acerto";
// The settlement process's command line: the operation, then its tasks.
inline constexpr const char* kOperacaoAcerto = "--acerto";
inline constexpr const char* kTarefaRegularizar = "regularizar";
inline constexpr const char* kTarefaOlharPasta = "olhar-pasta";
inline constexpr const char* kTarefaNotaDaVenda = "nota=";
// How long the settlement waits for its turn at the program folder (a sale that took it first,
// or came meanwhile, goes first) before it ends, leaving the rest to the next run's settlement.
inline constexpr std::chrono::minutes kEsperaDoAcertoPelaPasta{10};
// Where the settlement process finds the lock its run took for it.
inline constexpr int kDescritorDoAcerto = 3;
// Where the settlement process's output goes instead of /dev/null, when set: the end-to-end
// tests read what the sanitizers say of it there.
inline constexpr const char* kVariavelSaidaDoAcerto = "ZELT_NFCE_SAIDA_DO_ACERTO";

// What a run leaves to its settlement: the upgrade and the sales' records always; the store's
// catch-up and the save folder's settlement after a sale (Regularizar: "E", its till not
// refused for another's identity), with the save folder's one look when that sale's run came to
// its sale (OlharPasta); the sale's own note, which that run has just tried to settle, is left
// to the next run's settlement (NotaDaVenda, the store's note id; 0: none).
struct TTarefasDoAcerto {
  bool Regularizar = false;
  bool OlharPasta = false;
  std::int64_t NotaDaVenda = 0;
};

// The tasks of a settlement's command line (the process's arguments after its name); none when
// it is not one.
std::optional<TTarefasDoAcerto> TarefasDoAcerto(const std::vector<std::string>& parametros);

// Starts the settlement of the program folder pasta in a process of its own (see the top of
// this file): the executable of this process, with the environment of this process less the
// tests' stop mark (ZELT_NFCE_PARAR_EM: a process nobody watches never stops itself). False,
// with why in motivo, when none was started: one runs already ("" then), or the lock file, the
// executable or the processes could not be had.
bool IniciarAcertoSeparado(const std::filesystem::path& pasta, const TTarefasDoAcerto& tarefas,
                           std::string& motivo);

// The settlement process's own hold of the lock: the descriptor its run handed over when it is
// that lock file's, else the file opened here; taken without waiting. False: another settlement
// holds it (or the file cannot be opened), and this process does nothing.
class TTravaDoAcerto {
 public:
  TTravaDoAcerto() = default;
  ~TTravaDoAcerto();
  TTravaDoAcerto(const TTravaDoAcerto&) = delete;
  TTravaDoAcerto& operator=(const TTravaDoAcerto&) = delete;
  bool Obter(const std::filesystem::path& pasta);

 private:
  int FFd = -1;
};

}  // namespace zelt::nfce
