// platform/ui/dialogos_qt.hpp
// TDialogosQt: IDialogos on real Qt Widgets boxes (QMessageBox, QInputDialog, QFileDialog),
// modal and waiting for a person; over their parent window unless it is minimised (a run's box
// must not hide with it). Texts cross into Qt as UTF-8; the buttons carry Portuguese captions
// whatever translations are loaded; Enter and Escape both give the answer that can be undone
// (BotaoSeguro). Needs a QApplication.
//   TDialogosQt dialogos(&janela, "Emissor NFC-e");
//   dialogos.Erro("app.unhandled", "Falha ...");
// CriarDialogosDoAmbiente picks the implementation a program runs with: the boxes answered
// from a script when the environment names one (ZELT_UI_ROTEIRO, transcript in
// ZELT_UI_TRANSCRICAO or beside the script with ".transcricao" added), otherwise Qt's.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/dialogos.hpp"

class QCoreApplication;
class QWidget;

namespace zelt {

class TDialogosQt : public IDialogos {
 public:
  // pai is borrowed and may be nullptr; tituloPadrao captions a box that gives none.
  TDialogosQt(QWidget* pai, std::string tituloPadrao);

  TBotaoDialogo Mensagem(std::string_view id, TTipoDialogo tipo, std::string_view texto,
                         TBotoesDialogo botoes, std::string_view titulo = {}) override;
  bool Entrada(std::string_view id, std::string_view titulo, std::string_view rotulo,
               std::string& valor, bool mascarado = false) override;
  bool AbrirArquivo(std::string_view id, std::string_view titulo, std::string_view filtro,
                    std::string& arquivo) override;
  bool AbrirArquivos(std::string_view id, std::string_view titulo, std::string_view filtro,
                     std::vector<std::string>& arquivos) override;
  bool SalvarArquivo(std::string_view id, std::string_view titulo, std::string_view filtro,
                     std::string& arquivo) override;
  bool EscolherPasta(std::string_view id, std::string_view titulo, std::string& pasta) override;

  // The answer of Enter and of Escape on a box with these buttons, unless the box names its
  // own (TBotoesDialogo::ComPadrao): the one that does nothing that cannot be undone
  // ("Cancelar", decide later; else "Não"; else "OK"). A box shown to a person differs here from
  // one answered unattended (TDialogosSemEspera::BotaoPadrao).
  //   BotaoSeguro(Sim | Nao | Cancelar)   // Cancelar
  //   BotaoSeguro(Sim | Nao)              // Nao
  static TBotaoDialogo BotaoSeguro(TBotoesDialogo botoes);

 private:
  QWidget* FPai;
  std::string FTituloPadrao;
};

// The script-answered boxes when ZELT_UI_ROTEIRO names a script, else TDialogosQt.
std::unique_ptr<IDialogos> CriarDialogosDoAmbiente(QWidget* pai, std::string tituloPadrao);

// Qt's own texts (the buttons of input boxes and file dialogs, the file dialogs themselves) in
// Brazilian Portuguese, from Qt's translation files (Debian: qt6-translations-l10n); installed
// on app, which owns them. False when none is installed: those texts stay in English.
bool CarregarTraducoesDoQt(QCoreApplication& app);

}  // namespace zelt
