// apps/email/programa/main.cpp
// email: the support e-mail sender. No command line; its installation values are in
// "email.ini" beside the program (created owner-only with the defaults when missing).
#include <QApplication>

#include <cstdio>
#include <exception>
#include <memory>

#include "apps/email/configuracao_email.hpp"
#include "apps/email/uemail.hpp"
#include "platform/core/arquivos.hpp"
#include "platform/mail/zelt_mail.hpp"
#include "platform/ui/dialogos_qt.hpp"

int main(int argc, char** argv) {
  using zelt::email::TForm1;
  QApplication app(argc, argv);
  QApplication::setApplicationName(QString::fromUtf8(TForm1::kTitulo));
  zelt::CarregarTraducoesDoQt(app);
  try {
    const zelt::email::TConfiguracaoEmail configuracao =
        zelt::email::LerConfiguracaoEmail(zelt::PastaDoPrograma() + "email.ini");
    zelt::TZeltMail mail;
    // The boxes are modal to the whole program, so they need no parent window.
    const std::unique_ptr<zelt::IDialogos> dialogos =
        zelt::CriarDialogosDoAmbiente(nullptr, TForm1::kTitulo);
    TForm1 form(configuracao, mail, *dialogos);
    form.show();
    return QApplication::exec();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "email: %s\n", e.what());
    return 1;
  }
}
