// apps/email/uemail.cpp
#include "apps/email/uemail.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

#include <exception>
#include <filesystem>
#include <string_view>

#include "apps/email/ufuncoes.hpp"
#include "platform/core/arquivos.hpp"
#include "platform/core/text.hpp"

namespace zelt::email {

namespace {

QString Q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
std::string S(const QString& s) { return s.toUtf8().toStdString(); }

// An address-list text: addresses separated by commas or semicolons.
std::vector<std::string> Enderecos(const std::string& texto) {
  std::vector<std::string> r;
  std::string atual;
  for (std::size_t i = 0; i <= texto.size(); ++i) {
    if (i == texto.size() || texto[i] == ',' || texto[i] == ';') {
      std::string e = Trim(atual);
      if (!e.empty()) r.push_back(std::move(e));
      atual.clear();
    } else {
      atual += texto[i];
    }
  }
  return r;
}

// The memo's lines as the message's body, each ended the way mail ends lines.
std::string Corpo(const QString& texto) {
  std::string r;
  for (const QString& linha : texto.split(QLatin1Char('\n'))) r += S(linha) + "\r\n";
  return r;
}

}  // namespace

TForm1::TForm1(const TConfiguracaoEmail& configuracao, TZeltMail& mail, IDialogos& dialogos,
               QWidget* pai)
    : QWidget(pai, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                       Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      FConfiguracao(configuracao), FMail(mail), FDialogos(dialogos) {
  setObjectName("Form1");
  setWindowTitle(QStringLiteral("Aplicativo de Email - Ostrel Software"));
  setFixedSize(736, 607);

  auto* grade = new QGridLayout;
  auto rotulo = [this](const char* texto) { return new QLabel(QString::fromUtf8(texto), this); };
  auto campo = [this](const char* nome) {
    auto* e = new QLineEdit(this);
    e->setObjectName(nome);
    return e;
  };
  DBENVIADOPOR = campo("DBENVIADOPOR");
  DBENVIADOPOR->setEnabled(false);
  DBENVIADOPOR->setReadOnly(true);
  CheckBox1 = new QCheckBox(QStringLiteral("Servidor requer autenticação"), this);
  CheckBox1->setObjectName("CheckBox1");
  CheckBox1->setChecked(FAutenticacao != TAutenticacaoMail::amNenhuma);
  EDTPARA = campo("EDTPARA");
  EDTPARA->setEnabled(false);
  EDTASSUNTO = campo("EDTASSUNTO");
  EDTASSUNTO->setEnabled(false);
  QFont maiusculas = EDTASSUNTO->font();
  maiusculas.setCapitalization(QFont::AllUppercase);  // shown in capitals, sent as it is
  EDTASSUNTO->setFont(maiusculas);
  LBXANEXOS = new QListWidget(this);
  LBXANEXOS->setObjectName("LBXANEXOS");
  MMMENSAGEM = new QPlainTextEdit(this);
  MMMENSAGEM->setObjectName("MMMENSAGEM");
  MMMENSAGEM->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  MMMENSAGEM->setPlainText(QString::fromUtf8(kMensagem));
  Edit1 = campo("Edit1");

  grade->addWidget(rotulo("Enviado por:"), 0, 0);
  grade->addWidget(DBENVIADOPOR, 0, 1);
  grade->addWidget(CheckBox1, 0, 2);
  grade->addWidget(rotulo("Enviar para:"), 1, 0);
  grade->addWidget(EDTPARA, 1, 1, 1, 2);
  grade->addWidget(rotulo("Assunto:"), 2, 0);
  grade->addWidget(EDTASSUNTO, 2, 1, 1, 2);
  grade->addWidget(rotulo("Anexos:"), 3, 0, Qt::AlignTop);
  grade->addWidget(LBXANEXOS, 3, 1, 1, 2);
  grade->addWidget(rotulo("Mensagem:"), 4, 0, Qt::AlignTop);
  grade->addWidget(MMMENSAGEM, 4, 1, 1, 2);
  grade->setRowStretch(4, 1);

  auto botao = [this](const char* nome, const char* texto, QStyle::StandardPixmap figura) {
    auto* b = new QPushButton(style()->standardIcon(figura), QString::fromUtf8(texto), this);
    b->setObjectName(nome);
    return b;
  };
  BTANEXAR = botao("BTANEXAR", "Anexar", QStyle::SP_FileDialogNewFolder);
  BTENVIAR = botao("BTENVIAR", "Enviar", QStyle::SP_DialogApplyButton);
  BTFECHAR = botao("BTFECHAR", "Fechar", QStyle::SP_DialogCloseButton);
  auto* botoes = new QHBoxLayout;
  botoes->addWidget(Edit1, 1);
  botoes->addWidget(BTANEXAR);
  botoes->addWidget(BTENVIAR);
  botoes->addWidget(BTFECHAR);

  auto* coluna = new QVBoxLayout(this);
  coluna->addLayout(grade);
  coluna->addLayout(botoes);

  // toggled comes only when the box changes, whether the user or the program changes it.
  connect(CheckBox1, &QCheckBox::toggled, this, [this] { CheckBox1Click(); });
  connect(BTANEXAR, &QPushButton::clicked, this, [this] { BTANEXARClick(); });
  connect(BTENVIAR, &QPushButton::clicked, this, [this] { BTENVIARClick(); });
  connect(BTFECHAR, &QPushButton::clicked, this, [this] { BTFECHARClick(); });

  // The SMTP client as the program was designed: every send replaces host, user and password.
  FMail.Host = FConfiguracao.ServidorInicial;
  FMail.Username = FConfiguracao.ContaSuporte;
  FMail.SetPassword(TSegredo(std::string_view(FConfiguracao.SenhaInicial.Texto())));
  FMail.Port = FConfiguracao.Porta;
  FMail.Seguranca = TSegurancaMail::smSTARTTLS;
  FMail.Autenticacao = FAutenticacao;
  FMail.CaminhoCA = FConfiguracao.CaminhoCA;
  FMail.From = FConfiguracao.Remetente;
  FMail.FromName = "Produtos Ostrel";
  FMail.TempoConexaoSegundos = FConfiguracao.TempoConexao;
  FMail.TempoRespostaSegundos = FConfiguracao.TempoResposta;
  FMail.TempoTotalSegundos = FConfiguracao.TempoTotal;

  if (const QScreen* tela = QGuiApplication::primaryScreen())
    move(tela->availableGeometry().center() - rect().center());
}

TForm1::~TForm1() {
  if (FCancelamento) FCancelamento->Cancelar();
  if (FEnvio.joinable()) FEnvio.join();
  FMail.Cancelamento = nullptr;
}

bool TForm1::event(QEvent* e) {
  if (e->type() == QEvent::WindowActivate) FormActivate();
  return QWidget::event(e);
}

void TForm1::FormActivate() {
  DBENVIADOPOR->setText(Q(FConfiguracao.ContaSuporte));
  EDTPARA->setText(Q(FConfiguracao.Destinatario));
  EDTASSUNTO->setText(QString::fromUtf8(kAssunto));
  // The message is left alone: what the user typed survives the window losing and regaining
  // the focus (a message box, another program, the file dialog of "Anexar"). So are the files
  // the user added: only the log entry follows the log files.
  for (const std::string& log : FConfiguracao.Logs) {
    if (log.empty()) continue;
    const std::string caminho = CaminhoDaPlataforma(log);
    std::error_code ec;
    if (std::filesystem::exists(caminho, ec)) {
      for (int i = LBXANEXOS->count() - 1; i >= 0; --i)
        if (!LBXANEXOS->item(i)->data(Qt::UserRole).toBool()) delete LBXANEXOS->takeItem(i);
      LBXANEXOS->insertItem(0, Q(caminho));
      break;
    }
  }
  if (!Enviando()) BTENVIAR->setFocus();
}

void TForm1::CheckBox1Click() {
  FAutenticacao = CheckBox1->isChecked() ? TAutenticacaoMail::amLogin : TAutenticacaoMail::amNenhuma;
}

void TForm1::BTANEXARClick() {
  std::vector<std::string> escolhidos;
  if (!FDialogos.AbrirArquivos("email.anexar", "Abrir", "", escolhidos)) return;
  // Every file chosen joins the list; those that cannot are named, each with its reason.
  std::string recusados;
  for (const std::string& arquivo : escolhidos) {
    if (arquivo.empty()) continue;
    const std::string motivo = MotivoParaNaoAnexar(arquivo, Anexos());
    if (!motivo.empty()) {
      recusados += "\n" + arquivo + ": " + motivo;
      continue;
    }
    auto* item = new QListWidgetItem(Q(arquivo));
    item->setData(Qt::UserRole, true);  // the user's: kept until sent
    LBXANEXOS->addItem(item);
  }
  if (!recusados.empty())
    FDialogos.Aviso("email.anexar-recusado", "Não foi possível anexar:" + recusados);
}

void TForm1::BTENVIARClick() {
  if (Enviando()) {
    // The button is "Cancelar" while a send runs.
    FCancelamento->Cancelar();
    BTENVIAR->setEnabled(false);
    return;
  }
  FMail.Host = FConfiguracao.Servidor;
  FMail.Username = FConfiguracao.ContaSuporte;
  FMail.SetPassword(TSegredo(std::string_view(FConfiguracao.Senha.Texto())));
  FMail.Autenticacao = FAutenticacao;
  EDTPARA->setText(Q(FConfiguracao.Destinatario));
  if (TextoEmBranco(S(EDTPARA->text())) || TextoEmBranco(S(EDTASSUNTO->text()))) {
    FDialogos.Informacao("email.campos-vazios",
                         "Existem campos vitais que estão vazios, verifique");
    return;
  }

  TMensagemMail mensagem;
  mensagem.Para = Enderecos(S(EDTPARA->text()));
  mensagem.Assunto = S(EDTASSUNTO->text());
  mensagem.Corpo = Corpo(MMMENSAGEM->toPlainText());
  for (const std::string& anexo : Anexos()) mensagem.Anexos.push_back(TAnexoMail::DoArquivo(anexo));

  Edit1->setText(QString::fromUtf8(kAguarde));
  FCancelamento = std::make_shared<TCancelamentoMail>();
  FMail.Cancelamento = FCancelamento.get();
  MostrarEnvio(true);
  repaint();
  // The send waits on the network, so it runs apart and reports back through the window's
  // event queue (a report for a window already gone is dropped with it).
  FEnvio = std::thread([this, mensagem = std::move(mensagem)] {
    std::string falha;
    TFalhaMail tipo = TFalhaMail::Outra;
    bool enviado = false;
    try {
      FMail.Enviar(mensagem);
      enviado = true;
    } catch (const EZeltMail& e) {
      falha = e.what();
      tipo = e.Falha();
    } catch (const std::exception& e) {
      falha = e.what();
    }
    QMetaObject::invokeMethod(
        this, [this, falha, tipo, enviado] { FimDoEnvio(falha, tipo, enviado); }, Qt::QueuedConnection);
  });
}

void TForm1::MostrarEnvio(bool enviando) {
  BTENVIAR->setText(enviando ? QStringLiteral("Cancelar") : QStringLiteral("Enviar"));
  BTENVIAR->setEnabled(true);
  BTANEXAR->setEnabled(!enviando);
  CheckBox1->setEnabled(!enviando);
}

void TForm1::FimDoEnvio(const std::string& falha, TFalhaMail tipo, bool enviado) {
  if (FEnvio.joinable()) FEnvio.join();
  FCancelamento.reset();
  FMail.Cancelamento = nullptr;
  MostrarEnvio(false);
  if (enviado) {
    Edit1->clear();
    // What the user added went out: the list keeps the log entry only.
    for (int i = LBXANEXOS->count() - 1; i >= 0; --i)
      if (LBXANEXOS->item(i)->data(Qt::UserRole).toBool()) delete LBXANEXOS->takeItem(i);
    FDialogos.Mensagem("email.enviado", TTipoDialogo::Informacao, "Email enviado com sucesso!",
                       TBotaoDialogo::OK, "Confirmação");
    return;
  }
  if (tipo == TFalhaMail::Cancelado) {
    Edit1->setText(QString::fromUtf8(kCancelado));
    return;
  }
  // Set before the box: the status line under it tells the result, not the wait that is over.
  Edit1->setText(QString::fromUtf8(kNaoEnviado));
  if (tipo == TFalhaMail::AutenticacaoExigida && FAutenticacao == TAutenticacaoMail::amNenhuma)
    FDialogos.Erro("email.falha", falha + ". Marque \"Servidor requer autenticação\" e envie de novo.");
  else
    FDialogos.Erro("email.falha", falha);
}

void TForm1::BTFECHARClick() {
  QCoreApplication::quit();
  close();
}

std::vector<std::string> TForm1::Anexos() const {
  std::vector<std::string> r;
  for (int i = 0; i < LBXANEXOS->count(); ++i) r.push_back(S(LBXANEXOS->item(i)->text()));
  return r;
}

void TForm1::keyPressEvent(QKeyEvent* e) {
  // Only while the window itself holds the focus; a control's keys are its own.
  if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && QApplication::focusWidget() == this) {
    focusNextChild();
    return;
  }
  QWidget::keyPressEvent(e);
}

}  // namespace zelt::email
