// apps/nfce/trava_pasta.hpp
// The lock that keeps the runs of one program folder apart. The folder holds one answer file
// (Retorno.ini), one last-sale file and one settings file for whichever run writes them: two
// runs at once would hand one caller the other's answer, and a cancellation the other's sale.
// An "E", "C" or "U" run therefore holds the folder from its start until its answer is written,
// and a run that finds the folder held waits for it, up to a bound.
//   TTravaDaPasta trava;
//   if (!trava.Obter(pasta, std::chrono::seconds(120))) ... // another run kept it all that time
//   ... the run ...
//   trava.Liberar();                                        // or when trava goes
// The lock is an advisory lock (flock) on the file kArquivoTravaDaPasta of the folder, taken
// by this object's own opening of it: two objects exclude each other as two processes do, and
// a run that dies lets it go with its descriptors. The file itself holds nothing and stays.
//
// A run waiting for the folder says so on a second file (kArquivoVezDaPasta: a shared lock
// held while it waits), so that the holder of work that may wait (the save folder's
// settlement after a sale's answer) lets it go at its next step: the sale goes first.
//   while (!trava.OutraExecucaoEspera()) ... a step ...
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>

namespace zelt::nfce {

inline constexpr const char* kArquivoTravaDaPasta = "nfce.lock";
inline constexpr const char* kArquivoVezDaPasta = "nfce.vez";
// A waiting run's pause between two tries of the lock.
inline constexpr std::chrono::milliseconds kPausaDaEsperaPelaPasta{25};
// How long a holder that let the folder go to a waiting run stays away before it asks for it
// again: longer than that pause, so that the waiting run takes it (a free lock goes to whoever
// asks first).
inline constexpr std::chrono::milliseconds kVezDeOutraExecucao{150};

class TTravaDaPasta {
 public:
  TTravaDaPasta() = default;
  ~TTravaDaPasta() { Liberar(); }
  TTravaDaPasta(const TTravaDaPasta&) = delete;
  TTravaDaPasta& operator=(const TTravaDaPasta&) = delete;

  // Takes the folder's lock, trying again every few milliseconds for up to espera; false when
  // another holder kept it all that time. Raises EZeltException when the lock file cannot be
  // opened (a folder that is not writable). Another file of the folder (arquivo) keeps apart
  // the holders of something else than the whole folder, the same way. desistir, when given,
  // is asked every few hundred milliseconds of the wait: true ends it there, as a wait that ran
  // out (the holder is known to keep the lock for long).
  bool Obter(const std::filesystem::path& pasta, std::chrono::milliseconds espera,
             const char* arquivo = kArquivoTravaDaPasta,
             const std::function<bool()>& desistir = {});
  void Liberar();
  bool Obtida() const { return FFd >= 0; }
  // Whether another holder has the lock of that file of the folder now. Only looked at (a
  // shared lock for an instant): two runs looking at once never see each other as the holder,
  // and a holder taking it waits out a look. False where the file cannot be opened.
  static bool Ocupada(const std::filesystem::path& pasta, const char* arquivo);
  // Whether another run waits for the folder this object holds; false when it holds none.
  bool OutraExecucaoEspera() const;

 private:
  int FFd = -1;
  std::filesystem::path FPasta;
};

}  // namespace zelt::nfce
