// platform/ui/dialogos_sem_espera.hpp
// TDialogosSemEspera: the boxes of a run that nobody watches (a program started by another
// program, which waits for its answer file): nothing is shown and nothing waits. Each box is
// answered as its default button would answer it (OK when it has one, else Yes, else the only
// button it has) and each input box or file dialog as cancelled; each goes to the log as one
// line and to the record of the boxes behind it (IDialogos::Anotar), so a test sees it came up.
//   TDialogosSemEspera semEspera(dialogos, [&](const std::string& l) { GravarLog(l); });
//   semEspera.Erro("issue.forpag-mismatch", "...");   // logged, answered OK at once
//   semEspera.UltimaMensagem();                       // "..." as one line
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/ui/dialogos.hpp"

namespace zelt {

class TDialogosSemEspera : public IDialogos {
 public:
  TDialogosSemEspera(IDialogos& registro, std::function<void(const std::string&)> log)
      : FRegistro(registro), FLog(std::move(log)) {}

  TBotaoDialogo Mensagem(std::string_view id, TTipoDialogo tipo, std::string_view texto,
                         TBotoesDialogo botoes, std::string_view titulo = {}) override;
  bool Entrada(std::string_view id, std::string_view titulo, std::string_view rotulo,
               std::string& valor, bool mascarado = false) override;
  bool AbrirArquivo(std::string_view id, std::string_view titulo, std::string_view filtro,
                    std::string& arquivo) override;
  bool SalvarArquivo(std::string_view id, std::string_view titulo, std::string_view filtro,
                     std::string& arquivo) override;
  bool EscolherPasta(std::string_view id, std::string_view titulo, std::string& pasta) override;

  // The text of the last message box answered, as one line ("" before the first): what a run
  // that stops after it has to say.
  const std::string& UltimaMensagem() const { return FUltimaMensagem; }

  // The default answer of a box with these buttons.
  static TBotaoDialogo BotaoPadrao(TBotoesDialogo botoes);

 private:
  void Dialogo(std::string_view id, std::string_view tipo, std::string_view texto);

  IDialogos& FRegistro;
  std::function<void(const std::string&)> FLog;
  std::string FUltimaMensagem;
};

// The record behind the boxes of a run whose boxes go only to its log: nothing kept (a round of
// the panel, a settlement in a process of its own, whose boxes no test's script may take).
class TSemRegistroDeDialogos : public IDialogos {
 public:
  TBotaoDialogo Mensagem(std::string_view, TTipoDialogo, std::string_view, TBotoesDialogo botoes,
                         std::string_view) override {
    return TDialogosSemEspera::BotaoPadrao(botoes);
  }
  bool Entrada(std::string_view, std::string_view, std::string_view, std::string&, bool) override {
    return false;
  }
  bool AbrirArquivo(std::string_view, std::string_view, std::string_view, std::string&) override {
    return false;
  }
  bool SalvarArquivo(std::string_view, std::string_view, std::string_view, std::string&) override {
    return false;
  }
  bool EscolherPasta(std::string_view, std::string_view, std::string&) override { return false; }
};

}  // namespace zelt
