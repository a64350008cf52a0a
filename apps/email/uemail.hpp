// apps/email/uemail.hpp
// TForm1: the e-mail sender's one window ("Aplicativo de Email - Ostrel Software"). It sends
// one support message from the support account to the support team: fixed sender, recipient
// and subject, a body the user may edit, and file attachments, by default the first of the
// installation's log files that exists.
//   TConfiguracaoEmail conf = LerConfiguracaoEmail(pasta / "email.ini");
//   TZeltMail mail;
//   TForm1 form(conf, mail, dialogos);
//   form.show();
// The window borrows the settings, the mail component (which it sets up: host, account,
// password, authentication, sender, time limits) and the dialogs. Each activation of the window
// puts the fixed fields back and makes the first log file that exists the list's log entry
// (FormActivate), but keeps the message typed, the files added with "Anexar" until they are
// sent, and the authentication box as the user left it. The box shows what a send does: ticked
// (as it starts) the send logs in, clear it goes without a login. "Anexar" takes every file
// chosen at once; one that cannot go (missing, a folder, unreadable, already listed) is left
// out and named in one box with its reason. A send builds a new message from what the window
// shows, so an attachment goes out once per send.
// The send runs on a thread of its own: the window keeps answering, and "Enviar" becomes
// "Cancelar" until the send ends. The status line says "Aguarde..." only while the send runs:
// before any box about the result comes up it is cleared (sent) or says the mail did not go. A
// failed send (no server, a silent server, a refused login, a missing attachment) shows the mail
// layer's message in an error box and keeps the message and the attachments, so the user can
// try again; a cancelled one says so in the status line. Closing the window cancels a send in
// progress and waits for it.
#pragma once

#include <QWidget>

#include <memory>
#include <string>
#include <thread>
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
  static constexpr const char* kMensagem = "Este arquivo refere-se a Contato de Cliente VGM.";
  static constexpr const char* kAguarde = "Aguarde, conectando ao destinatário..........";

  static constexpr const char* kCancelado = "Envio cancelado.";
  static constexpr const char* kNaoEnviado = "E-mail não enviado.";

  TForm1(const TConfiguracaoEmail& configuracao, TZeltMail& mail, IDialogos& dialogos,
         QWidget* pai = nullptr);
  ~TForm1() override;
  TForm1(const TForm1&) = delete;
  TForm1& operator=(const TForm1&) = delete;

  // The event handlers; Qt's events and the controls' signals call them.
  void FormActivate();
  void CheckBox1Click();
  void BTANEXARClick();
  void BTENVIARClick();
  void BTFECHARClick();

  // The attachment paths as the list shows them.
  std::vector<std::string> Anexos() const;
  // A send is in progress.
  bool Enviando() const { return FCancelamento != nullptr; }

 protected:
  bool event(QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;  // FormKeyDown

 private:
  // The end of a send, back on the window's thread.
  void FimDoEnvio(const std::string& falha, TFalhaMail tipo, bool enviado);
  void MostrarEnvio(bool enviando);

  const TConfiguracaoEmail& FConfiguracao;
  TZeltMail& FMail;
  IDialogos& FDialogos;
  // What the check box shows, handed to the mail component when a send starts (the send's
  // thread reads the component; the window never writes it meanwhile).
  TAutenticacaoMail FAutenticacao = TAutenticacaoMail::amLogin;
  std::thread FEnvio;
  std::shared_ptr<TCancelamentoMail> FCancelamento;  // set while a send is in progress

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
