// apps/nfce/programa/janela_status.cpp
#include "apps/nfce/programa/janela_status.hpp"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QVBoxLayout>

#include "apps/nfce/configuracao_arquivo.hpp"
#include "apps/nfce/operacoes.hpp"
#include "fiscal/services/zelt_nfe.hpp"

namespace zelt::nfce {

// Mirrors the component's status in a small label dialog: each change reads the status again,
// hides the dialog on idle or writes the status text and raises it, then pumps Qt's events.
TJanelaStatus::TJanelaStatus(QWidget& dono, TConfiguracaoIniNFCe& configuracao)
    : FConfiguracao(configuracao), frmStatus(new QDialog(&dono)), lblStatus(new QLabel(frmStatus)) {
  // The status window lives as long as the program; stIdle only hides it.
  frmStatus->setObjectName("frmStatus");
  frmStatus->setWindowTitle("Status");
  auto* linha = new QVBoxLayout(frmStatus);
  lblStatus->setObjectName("lblStatus");
  linha->addWidget(lblStatus);
}

// The QPointer turns null when the owner deletes the dialog first, so this delete then does
// nothing; the label is the dialog's child and goes with it.
TJanelaStatus::~TJanelaStatus() { delete frmStatus; }

void TJanelaStatus::AoMudarStatus() {
  if (!FConfiguracao.Valores().Geral.StatusEmissao) return;
  const TStatusZeltNFe status = FConfiguracao.Componentes().NFe.Status();
  if (status == TStatusZeltNFe::stIdle) {
    frmStatus->hide();
  } else if (const auto texto = TextoDoStatus(status)) {
    // A state without a text skips this branch, leaving the last text as it was.
    lblStatus->setText(QString::fromUtf8(texto->data(), static_cast<qsizetype>(texto->size())));
    frmStatus->show();
    frmStatus->raise();
  }
  QApplication::processEvents();
}

}  // namespace zelt::nfce
