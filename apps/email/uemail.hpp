// apps/email/uemail.hpp
// TForm1: the e-mail sender's one window ("Aplicativo de Email - by Ostrel Software"). It sends
// one support message from the support account to the support team: fixed sender, recipient
// and subject, a body the user may edit, and file attachments, by default the first of the
// installation's log files that exists.
//   TConfiguracaoEmail conf = LerConfiguracaoEmail(pasta / "email.ini");
//   TZeltMail mail;
//   TForm1 form(conf, mail, dialogos);
//   form.show();
// The window borrows the settings, the mail component (which it sets up: host, account,
// password, authentication, sender) and the dialogs. Each activation of the window puts the
// fixed fields and the attachment list back (FormActivate) but keeps the message typed. A send
// builds a new message from what the window shows, so an attachment goes out once per send.
// A failed send (no server, a refused login, a missing attachment) shows the mail layer's
// message in an error box and keeps everything the window holds, the waiting text included,
// so the user can try again.
#pragma once

#include <QWidget>

#include <string>
#include <vector>

#include "apps/email/configuracao_email.hpp"
#include "platform/mail/zelt_mail.hpp"
#include "platform/ui/dialogos.hpp"

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace zelt::email {

class TForm1 : public QWidget {
 public:
  static constexpr const char* kTitulo = "Aplicativo de Email";
  static constexpr const char* kAssunto = "E-Mail Suporte Clientes VGM";
  static constexpr const char* kMensagem = "Este arquivo se refere-se a Contato de Cliente VGM.";
  static constexpr const char* kAguarde = "Aguarde, conectando ao destinatario..........";

  TForm1(const TConfiguracaoEmail& configuracao, TZeltMail& mail, IDialogos& dialogos,
         QWidget* pai = nullptr);

  // The event handlers; Qt's events and the controls' signals call them.
  void FormActivate();
  void CheckBox1Click();
  void BTANEXARClick();
  void BTENVIARClick();
  void BTFECHARClick();

  // The attachment paths as the list shows them.
  std::vector<std::string> Anexos() const;

 protected:
  bool event(QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;  // FormKeyDown

 private:
  const TConfiguracaoEmail& FConfiguracao;
  TZeltMail& FMail;
  IDialogos& FDialogos;

  QLineEdit* DBENVIADOPOR;
  QCheckBox* CheckBox1;
  QLineEdit* EDTPARA;
  QLineEdit* EDTASSUNTO;
  QListWidget* LBXANEXOS;
  QPlainTextEdit* MMMENSAGEM;
  QLineEdit* Edit1;
  QPushButton* BTANEXAR;
  QPushButton* BTENVIAR;
  QPushButton* BTFECHAR;
};

}  // namespace zelt::email
