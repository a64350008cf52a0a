// apps/tableutil/malvik_rede.hpp
// TMalvikRede: how Malvik uses tables beside the other programs of the shop. Opens retry once
// a second, record locks and appends every half second, one second by default, then the user
// is asked "Abort" or "Retry" (Retry gives one more second). Pack and zap need the table alone:
// it is reopened exclusively for them and shared again afterwards. With shared use off (the
// "/E" switch) every table is opened exclusively and nothing needs a lock.
//
// Works on the current area of the TDbfAreas it borrows. The alert and the wait are given to
// it, so that the screen and the clock stay outside. Only a sharing conflict is retried: any
// other failure of an open (a missing or damaged file) answers false with its text in
// UltimoErro.
//   TMalvikRede rede(areas, [&](std::string_view m, auto& b) { return Alerta(tela, m, b); });
//   if (rede.NETUSE("SALES.DBF")) ...          // shared, one second, alias SALES
//   if (rede.NETRLOCK()) { ...; tabela.Commit(); tabela.Destravar(); }
#pragma once

#include <chrono>
#include <functional>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zelt {

class TDbfAreas;

class TMalvikRede {
 public:
  // The alert shows the message (";" starts a new line) with the buttons and returns the
  // number (1-based) of the one chosen, 0 when left without a choice.
  using TAlerta = std::function<int(std::string_view mensagem, const std::vector<std::string>& botoes)>;
  using TEspera = std::function<void(std::chrono::milliseconds)>;

  TMalvikRede(TDbfAreas& areas, TAlerta alerta, TEspera espera = {});

  bool NETMODE() const { return FRede; }
  bool NETMODE(bool rede) {
    FRede = rede;
    return FRede;
  }

  // Opens the file in the current area, replacing what is open there. segundos 0: keep trying.
  // exclusivo defaults to "not shared use"; alias to MAKEALIAS(arquivo). quiet gives up silently.
  // Unless quiet, a structure change killed in the table's folder is dealt with first
  // (malvik_sobras.hpp): finished when it was whole, else named with the offer to restore.
  struct TOpcoesUso {
    int Exclusivo = -1;  // -1: not NETMODE()
    int Segundos = 1;
    std::string Alias{};
    bool Quieto = false;
  };
  bool NETUSE(const std::string& arquivo, const TOpcoesUso& opcoes);
  bool NETUSE(const std::string& arquivo) { return NETUSE(arquivo, TOpcoesUso{}); }

  bool NETRLOCK(int segundos = 1);      // the current record of the current area
  bool NETAPPBLANK(int segundos = 1);   // a blank record, current and locked
  bool NETPACK();                       // the current area's table; false leaves it closed
  bool NETZAP();

  int ERRMSG(std::string_view mensagem, const std::vector<std::string>& botoes) const;
  const std::string& UltimoErro() const { return FUltimoErro; }

 private:
  bool Exclusivamente(bool zap);
  // A structure change killed in the table's folder: one that was whole loses its old files;
  // one that was not is named, with the offer to put the table back as it was.
  void ConferirSobraDeEstrutura(const std::string& arquivo);
  // Waits the step and counts it down from restante (in half seconds); when the time is used
  // up asks pergunta: Retry gives one more second, Abort ends. false: give up.
  bool Aguardar(int& restante, int passo, bool sempre, const std::string& pergunta, bool quieto);

  TDbfAreas& FAreas;
  TAlerta FAlerta;
  TEspera FEspera;
  bool FRede = true;
  std::string FUltimoErro;
};

// Removes the structure editor's work files that a killed session left in pasta (those that no
// running session holds) and answers them; the start calls it for its folder, the shared-use
// open after each exclusive open.
std::vector<std::filesystem::path> RemoverSobrasDoEditor(const std::filesystem::path& pasta);

}  // namespace zelt
