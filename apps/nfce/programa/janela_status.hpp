// apps/nfce/programa/janela_status.hpp
// TJanelaStatus: the status window ("Status") that shows what the issuing component is doing
// while an operation runs, when the settings ask for it ([Geral] StatusEmissao); the
// component's idle state hides it. It belongs to the main window (parented to it), whether or
// not the window's pages were made: a sales system's run shows it without the main window.
//   TJanelaStatus status(janela, configuracao);
//   nfe.OnStatusChange = [&status] { status.AoMudarStatus(); };
#pragma once

#include <QDialog>
#include <QPointer>

class QLabel;
class QWidget;

namespace zelt::nfce {

class TConfiguracaoIniNFCe;

class TJanelaStatus {
 public:
  TJanelaStatus(QWidget& dono, TConfiguracaoIniNFCe& configuracao);
  ~TJanelaStatus();  // the window goes with it (unless its owner took it along already)
  TJanelaStatus(const TJanelaStatus&) = delete;
  TJanelaStatus& operator=(const TJanelaStatus&) = delete;

  // Shows the component's current state, or hides the window when it is idle; then lets Qt
  // draw it (the operation runs on this thread).
  void AoMudarStatus();

 private:
  TConfiguracaoIniNFCe& FConfiguracao;
  QPointer<QDialog> frmStatus;
  QLabel* lblStatus;
};

}  // namespace zelt::nfce
