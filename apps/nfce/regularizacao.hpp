// apps/nfce/regularizacao.hpp
// The settlements the panel of stored NFC-e starts when it opens, run beside the open window,
// and the program folder's lock that keeps every road that reaches the authority for the
// store's notes apart.
//
// What the panel's opening settles: the store's catch-up (notes left awaiting their outcome,
// proofs not yet written: pRegularizaPendencias) and then, one by one, every online number
// whose settlement is still open (pAcertaNotasEmAcerto of its note). With the authority silent
// that takes a few time-outs per number, so it runs on a thread of its own with a program stack
// of its own (components, settings read from the folder's nfce.ini, a controller whose boxes
// never wait, its own connection to the store): the window stays usable and shows each step.
// Nothing is printed and no box is shown; the log says what was done.
//
// The folder's lock (TTravaDaPasta, the one "E", "C" and "U" runs hold) is held for each step of
// the round (the catch-up, each settlement, each transmission) and let go between two steps, so
// that a sale that comes meanwhile waits for one step at most, and within the catch-up for the
// consultation begun; the panel's own actions that
// reach the authority take it too ("Emitir Offline", "Emitir Cancelamento"): two panels, or a
// panel and a sale, never send the same settlement twice, and never consult and record one note
// at once. After the settlements, the round transmits the contingency documents the authority
// refused for a clock that was ahead (703) whose time has passed, and asks the authority about
// the numbers an earlier version recorded here to confirm for another till
// (pAcertaNumeroDeOutroCaixa): closed once a document holds them, never voided.
//   TRegularizacaoDoPainel r(pasta, banco, relogio);
//   std::atomic<bool> parar{false};
//   std::string fim = r.Executar([](const TProgressoRegularizacao& p) { ... }, parar,
//                                std::chrono::seconds(30));
//   if (!ExecutarNaPasta(pasta, std::chrono::seconds(10), [&] { ... }))  // the folder in use
//     throw EZeltException(kPastaEmUso);
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/core/datetime.hpp"

namespace zelt {
class TSqlConexao;
}

namespace zelt::nfce {

// Said when the folder's lock stays with another holder.
inline constexpr const char* kPastaEmUso =
    "Outra operação está em andamento na pasta do programa (uma venda, um cancelamento ou a "
    "regularização de outro painel). Tente de novo em instantes.";

// Runs acao holding the program folder's lock, waiting up to espera for it; false (acao not
// run) when another holder kept it all that time. Raises EZeltException when the lock file
// cannot be opened, and whatever acao raises (the lock let go).
bool ExecutarNaPasta(const std::filesystem::path& pasta, std::chrono::milliseconds espera,
                     const std::function<void()>& acao);

// Where a round stands: Feitos of Total numbers to settle tried, what is being done now; once
// Concluida (said by whoever ran the round), what it came to. Completa: the round went to its
// end, so that its text is the store's state (TextoDaRegularizacaoCompleta), which whoever
// shows it reads again as the store changes.
struct TProgressoRegularizacao {
  int Feitos = 0;
  int Total = 0;
  std::string Texto;
  bool Concluida = false;
  bool Completa = false;
};

// The closing text of a round that went to its end, from the store as it is now: the online
// numbers still to settle and the notes waiting for the shop's answer, or that none is left.
// The panel reads it again with its list, so that its label and its rows say one thing.
std::string TextoDaRegularizacaoCompleta(TSqlConexao& conexao);

class TRegularizacaoDoPainel {
 public:
  // pasta: the program folder (nfce.ini, the lock, the log); banco: the store's file.
  TRegularizacaoDoPainel(std::filesystem::path pasta, std::string banco, const TRelogio& relogio);
  ~TRegularizacaoDoPainel();
  TRegularizacaoDoPainel(const TRegularizacaoDoPainel&) = delete;
  TRegularizacaoDoPainel& operator=(const TRegularizacaoDoPainel&) = delete;

  // The round (see the top of this file), under the folder's lock waited for up to espera;
  // progresso is told before each step, from the calling thread; parar, once true, ends the
  // round before its next step. Returns the closing text (logged). Never raises: a stack that
  // cannot be made, a store that cannot be opened or a folder in use end the round with the
  // reason.
  std::string Executar(const std::function<void(const TProgressoRegularizacao&)>& progresso,
                       const std::atomic<bool>& parar, std::chrono::milliseconds espera);

 private:
  struct TPilha;
  std::filesystem::path FPasta;
  std::string FBanco;
  const TRelogio& FRelogio;
  std::unique_ptr<TPilha> FPilha;
};

}  // namespace zelt::nfce
