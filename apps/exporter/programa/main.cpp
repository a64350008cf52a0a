// apps/exporter/programa/main.cpp
// quintor: copies a chosen DBF table under a spreadsheet name on the desktop. No command line,
// no settings.
#include <QApplication>
#include <QStandardPaths>

#include <memory>

#include "apps/exporter/principal.hpp"
#include "platform/core/arquivos.hpp"
#include "platform/ui/dialogos_qt.hpp"

int main(int argc, char** argv) {
  using zelt::quintor::TfrmPrincipal;
  QApplication app(argc, argv);
  QApplication::setApplicationName(QString::fromUtf8(TfrmPrincipal::kTitulo));
  zelt::CarregarTraducoesDoQt(app);
  // The boxes are modal to the whole program, so they need no parent window.
  const std::unique_ptr<zelt::IDialogos> dialogos =
      zelt::CriarDialogosDoAmbiente(nullptr, TfrmPrincipal::kTitulo);
  zelt::quintor::TAbridorDoSistema abridor;
  TfrmPrincipal frm(*dialogos, abridor, zelt::PastaDoPrograma(),
                    zelt::quintor::PastaEspecial(QStandardPaths::DesktopLocation));
  frm.show();
  return QApplication::exec();
}
