// tests/apps/email/email_test.cpp
// The e-mail sender's window in-process on Qt's offscreen platform, driven with QTest, its
// boxes answered by a script, sending to a real SMTP server on loopback (aiosmtpd: STARTTLS on
// the test PKI's certificate, AUTH LOGIN); what arrived is read back with Python's email parser.
#include "apps/email/uemail.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "apps/email/configuracao_email.hpp"
#include "apps/email/ufuncoes.hpp"
#include "platform/core/hash.hpp"
#include "platform/core/ini_file.hpp"
#include "platform/core/text.hpp"
#include "platform/ui/dialogos_roteiro.hpp"
#include "support/ambiente_qt.hpp"
#include "support/aplicacao_qt.hpp"
#include "support/processo_filho.hpp"
#include "support/servidor_smtp.hpp"
#include "support/textos_da_janela.hpp"

namespace zelt::email {
namespace {

namespace fs = std::filesystem;

constexpr const char* kConta = "suporte@ostrel.example";
constexpr const char* kDestino = "atendimento@ostrel.example";
constexpr const char* kRemetente = "produtos@ostrel.example";

std::string Linhas(const std::vector<std::string>& linhas) {
  std::string r;
  for (const std::string& l : linhas) r += l + "\n";
  return r;
}

// The script's boxes, each time one comes up with a look at the status line under it.
class DialogosSobreAJanela : public TDialogosRoteiro {
 public:
  std::function<std::string()> Status;
  std::vector<std::string> StatusSobAsCaixas;
  TBotaoDialogo Mensagem(std::string_view id, TTipoDialogo tipo, std::string_view texto,
                         TBotoesDialogo botoes, std::string_view titulo) override {
    if (Status) StatusSobAsCaixas.push_back(Status());
    return TDialogosRoteiro::Mensagem(id, tipo, texto, botoes, titulo);
  }
};

// A shop's installation: the settings file beside the program, the three log paths in its own
// folder (none of them present until a test writes one), and the window on top.
struct Janela {
  teste::PastaTemp Pasta{"zelt-email"};
  TConfiguracaoEmail Conf;
  TZeltMail Mail;
  DialogosSobreAJanela Dialogos;
  std::unique_ptr<TForm1> Form;

  // ajustes: "key=value" lines of [Email] over the test's own.
  explicit Janela(int porta, std::vector<std::pair<std::string, std::string>> ajustes = {}) {
    teste::AplicacaoDeTeste();
    TZeltIniFile ini;
    ini.WriteString("Email", "ContaSuporte", kConta);
    ini.WriteString("Email", "Destinatario", kDestino);
    ini.WriteString("Email", "Remetente", kRemetente);
    ini.WriteString("Email", "Servidor", "localhost");
    ini.WriteString("Email", "Porta", std::to_string(porta));
    ini.WriteString("Email", "CaminhoCA", (teste::PkiTeste() / "ca.pem").string());
    for (int i = 1; i <= 3; ++i)
      ini.WriteString("Email", "Log" + std::to_string(i), Log(i));
    for (const auto& [chave, valor] : ajustes) ini.WriteString("Email", chave, valor);
    ini.SaveToFile(Pasta / "email.ini");
    Conf = LerConfiguracaoEmail(Pasta / "email.ini");
    Form = std::make_unique<TForm1>(Conf, Mail, Dialogos);
    Dialogos.Status = [this] { return Texto("Edit1"); };
    Form->show();
    QApplication::processEvents();
    Ativar();
  }
  std::string Log(int i) const { return Pasta / ("log" + std::to_string(i) + "/ERROR.LOG"); }
  void CriarLog(int i, const std::string& conteudo) const {
    fs::create_directories(fs::path(Log(i)).parent_path());
    teste::GravarTexto(Log(i), conteudo);
  }

  // The window becoming the active one again (after a box, after another program).
  void Ativar() {
    QEvent e(QEvent::WindowActivate);
    QApplication::sendEvent(Form.get(), &e);
  }
  template <class T>
  T* Controle(const char* nome) const {
    T* c = Form->findChild<T*>(nome);
    EXPECT_NE(c, nullptr) << nome;
    return c;
  }
  void Clicar(const char* nome) const { QTest::mouseClick(Controle<QAbstractButton>(nome), Qt::LeftButton); }
  // "Enviar", and the window's events until the send (on its own thread) has ended.
  bool Enviar() const {
    Clicar("BTENVIAR");
    return QTest::qWaitFor([this] { return !Form->Enviando(); }, 120000);
  }
  void Digitar(const std::string& texto) const {
    auto* memo = Controle<QPlainTextEdit>("MMMENSAGEM");
    memo->clear();
    QTest::keyClicks(memo, QString::fromStdString(texto));
  }
  std::string Texto(const char* nome) const { return Controle<QLineEdit>(nome)->text().toStdString(); }
  std::string Mensagem() const { return Controle<QPlainTextEdit>("MMMENSAGEM")->toPlainText().toStdString(); }
  void Anexar(const std::string& arquivo) {
    Dialogos.Acrescentar("email.anexar", "OK:" + arquivo);
    Clicar("BTANEXAR");
  }
};

TEST(TextoEmBranco, SoBrancosContamComoBranco) {
  const struct {
    const char* texto;
    bool branco;
  } casos[] = {{"", true}, {"   ", true}, {" a ", false}, {"\t", false}, {"a", false}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.texto);
    EXPECT_EQ(TextoEmBranco(c.texto), c.branco);
  }
}

// A missing settings file is made owner-only with every key and the passwords the program
// always used; an existing file is read as it is, a key it lacks taking its default.
TEST(ConfiguracaoEmail, ArquivoNovoSomenteDonoComAsSenhasDeSempre) {
  teste::PastaTemp pasta("zelt-email");
  const fs::path arquivo = pasta / "email.ini";
  {
    const TConfiguracaoEmail c = LerConfiguracaoEmail(arquivo);
    EXPECT_EQ(c.Senha.Texto(), "tilo58");
    EXPECT_EQ(c.SenhaInicial.Texto(), "Verbas417");
    EXPECT_EQ(c.Porta, "587");
    EXPECT_EQ(c.Logs[2], "C:\\OSTREL\\EMAIL\\ERROR.LOG");
  }
  struct stat st {};
  ASSERT_EQ(::stat(arquivo.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  TZeltIniFile ini(arquivo);
  EXPECT_EQ(ini.ReadSection("Email").size(), 15u);
  EXPECT_EQ(ini.ReadString("Email", "TempoResposta"), "60");
  EXPECT_EQ(ini.ReadString("Email", "Senha"), "tilo58");

  TZeltIniFile proprio;
  proprio.WriteString("Email", "Senha", "outra");
  proprio.SaveToFile(arquivo);
  const TConfiguracaoEmail c = LerConfiguracaoEmail(arquivo);
  EXPECT_EQ(c.Senha.Texto(), "outra");
  EXPECT_EQ(c.SenhaInicial.Texto(), "Verbas417");
  EXPECT_EQ(TZeltIniFile(arquivo).ReadSection("Email").size(), 1u);  // only read
}

// Each activation puts back the fixed fields and makes the first log file that exists the
// whole attachment list (none: the list stays); the typed message and the authentication box
// stay as the user left them.
// The words of the window, its title and lists included, are Portuguese: no "by", no
// English label.
TEST(FormEmail, PalavrasDaJanelaEmPortugues) {
  Janela j(1);
  const std::vector<std::string> textos = teste::TextosDaJanela(*j.Form);
  EXPECT_NE(std::find(textos.begin(), textos.end(), j.Form->windowTitle().toStdString()),
            textos.end());
  const QRegularExpression errada(R"(\b(by|build|Send|Attach|Subject|Message|Cancel|Close)\b)");
  for (const std::string& t : textos) {
    EXPECT_FALSE(errada.match(QString::fromStdString(t)).hasMatch()) << t;
    EXPECT_EQ(t, Trim(t)) << "blank at an end: \"" << t << "\"";
  }
}

TEST(FormEmail, AtivacaoReporCamposEPrimeiroLogMasNaoAMensagem) {
  Janela j(9);
  EXPECT_TRUE(j.Controle<QCheckBox>("CheckBox1")->isChecked());
  EXPECT_EQ(j.Texto("DBENVIADOPOR"), kConta);
  EXPECT_EQ(j.Texto("EDTPARA"), kDestino);
  EXPECT_EQ(j.Texto("EDTASSUNTO"), "E-Mail Suporte Clientes VGM");
  EXPECT_EQ(j.Mensagem(), "Este arquivo refere-se a Contato de Cliente VGM.");
  EXPECT_TRUE(j.Form->Anexos().empty());  // no log file

  const std::string extra = j.Pasta / "extra.txt";
  teste::GravarTexto(extra, "x");
  j.Anexar(extra);
  j.Dialogos.Acrescentar("email.anexar", "Cancelar");
  j.Clicar("BTANEXAR");
  j.Ativar();
  EXPECT_EQ(j.Form->Anexos(), std::vector<std::string>{extra});  // still no log file

  j.CriarLog(3, "c");
  j.CriarLog(2, "b");
  j.Clicar("CheckBox1");
  j.Controle<QLineEdit>("EDTPARA")->setText("outro@example.com");
  j.Digitar("Minha mensagem");
  j.Ativar();
  // The first log present heads the list; the file the user added stays.
  EXPECT_EQ(j.Form->Anexos(), (std::vector<std::string>{j.Log(2), extra}));
  EXPECT_FALSE(j.Controle<QCheckBox>("CheckBox1")->isChecked());
  EXPECT_EQ(j.Texto("EDTPARA"), kDestino);
  EXPECT_EQ(j.Mensagem(), "Minha mensagem");

  j.CriarLog(1, "a");
  j.Ativar();
  EXPECT_EQ(j.Form->Anexos(), (std::vector<std::string>{j.Log(1), extra}));
  EXPECT_TRUE(j.Dialogos.Falhas().empty());
}

// With a log file present, as in every shop: each file added with "Anexar" stays through the
// activations that follow its dialog and goes out with the log; once sent, the list is the log
// again. Several files chosen at once all join the list, in the dialog's order; those that
// cannot (missing, a folder, one already listed, under its name or another) are named in one
// box, each with its reason, and the others go out.
TEST(FormEmail, AnexarComLogPresenteManteveOsArquivosAteOEnvio) {
  teste::ServidorSmtp smtp(true, kConta, "tilo58");
  Janela j(smtp.Porta());
  j.CriarLog(1, "log");
  j.Ativar();
  const std::string a = j.Pasta / "a.xml";
  const std::string b = j.Pasta / "b.pdf";
  const std::string c = j.Pasta / "c.txt";
  const std::string d = j.Pasta / "d.txt";
  teste::GravarTexto(a, "A");
  teste::GravarTexto(b, "B");
  teste::GravarTexto(c, "C");
  teste::GravarTexto(d, "D");
  for (const std::string& arquivo : {a, b}) {
    j.Anexar(arquivo);
    j.Ativar();  // the window comes back when the file dialog closes
  }
  EXPECT_EQ(j.Form->Anexos(), (std::vector<std::string>{j.Log(1), a, b}));

  const std::string pasta = j.Pasta / "pasta";
  fs::create_directory(pasta);
  const std::string ausente = j.Pasta / "ausente.log";
  const std::string outroNomeDoLog = j.Pasta / "log1/../log1/ERROR.LOG";
  j.Dialogos.Acrescentar("email.anexar",
                         "OK:" + c + "|" + ausente + "|" + pasta + "|" + outroNomeDoLog + "|" + a + "|" + d);
  j.Dialogos.Acrescentar("email.anexar-recusado", "OK");
  j.Clicar("BTANEXAR");
  j.Ativar();
  EXPECT_EQ(j.Form->Anexos(), (std::vector<std::string>{j.Log(1), a, b, c, d}));
  ASSERT_EQ(j.Dialogos.Transcricao().size(), 4u);
  EXPECT_EQ(j.Dialogos.Transcricao()[3].Tipo, "Aviso");
  EXPECT_EQ(j.Dialogos.Transcricao()[3].Texto,
            "Não foi possível anexar:\n" + ausente + ": o arquivo não existe\n" + pasta +
                ": é uma pasta, não um arquivo\n" + outroNomeDoLog + ": já está na lista de anexos\n" + a +
                ": já está na lista de anexos");

  j.Dialogos.Acrescentar("email.enviado", "OK");
  ASSERT_TRUE(j.Enviar());
  ASSERT_EQ(smtp.Mensagens().size(), 1u) << smtp.Saida();
  const std::string m = smtp.Mensagens()[0];
  for (const std::string& anexo : {"ERROR.LOG " + ParaHex("log"), "a.xml " + ParaHex("A"), "b.pdf " + ParaHex("B"),
                                   "c.txt " + ParaHex("C"), "d.txt " + ParaHex("D")})
    EXPECT_NE(m.find("attachment: " + anexo + "\n"), std::string::npos) << m;
  j.Ativar();
  EXPECT_EQ(j.Form->Anexos(), std::vector<std::string>{j.Log(1)});
  EXPECT_TRUE(j.Dialogos.Falhas().empty());
}

// The send runs apart from the window: while a silent server keeps it waiting, the window
// answers (the message can be typed) and "Enviar" is "Cancelar"; cancelling ends the send at
// once with no error box, and the window is as before.
TEST(FormEmail, EnvioNaoPrendeAJanelaEPodeSerCancelado) {
  teste::ServidorSmtpMudo mudo("ehlo");
  Janela j(mudo.Porta(), {{"TempoResposta", "3600"}, {"TempoTotal", "7200"}});
  j.Digitar("Escrito antes");
  j.Clicar("BTENVIAR");
  ASSERT_TRUE(QTest::qWaitFor([&] { return mudo.Calado(); }, 120000));
  EXPECT_TRUE(j.Form->Enviando());
  EXPECT_EQ(j.Texto("Edit1"), TForm1::kAguarde);
  EXPECT_EQ(j.Controle<QPushButton>("BTENVIAR")->text().toStdString(), "Cancelar");
  EXPECT_FALSE(j.Controle<QPushButton>("BTANEXAR")->isEnabled());
  j.Digitar("Escrito durante o envio");
  EXPECT_EQ(j.Mensagem(), "Escrito durante o envio");
  j.Clicar("BTENVIAR");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !j.Form->Enviando(); }, 120000));
  EXPECT_EQ(j.Texto("Edit1"), TForm1::kCancelado);
  EXPECT_EQ(j.Controle<QPushButton>("BTENVIAR")->text().toStdString(), "Enviar");
  EXPECT_TRUE(j.Controle<QPushButton>("BTANEXAR")->isEnabled());
  EXPECT_TRUE(j.Dialogos.Transcricao().empty());
}

// A server that accepts the connection and never greets, with the settings' limits in the
// defaults' shape (connection below answer below total): the answer limit ends the send, and
// the error box names it and the step.
TEST(FormEmail, ServidorCaladoTerminaNoLimiteComSuaMensagem) {
  teste::ServidorSmtpMudo mudo("conexao");
  Janela j(mudo.Porta(), {{"TempoConexao", "1"}, {"TempoResposta", "2"}, {"TempoTotal", "20"}});
  j.Dialogos.Acrescentar("email.falha", "OK");
  ASSERT_TRUE(j.Enviar());
  ASSERT_EQ(j.Dialogos.Transcricao().size(), 1u);
  EXPECT_EQ(j.Dialogos.Transcricao()[0].Texto,
            "O servidor de e-mail localhost:" + std::to_string(mudo.Porta()) +
                " parou de responder na saudação: nenhuma resposta no limite de tempo de resposta (2 segundos). "
                "O e-mail não foi enviado.");
  EXPECT_EQ(j.Dialogos.StatusSobAsCaixas, std::vector<std::string>{TForm1::kNaoEnviado});
  EXPECT_EQ(j.Texto("Edit1"), TForm1::kNaoEnviado);
  EXPECT_TRUE(j.Dialogos.Falhas().empty());
}

// Closing the window while a send waits cancels it: the window goes at once.
TEST(FormEmail, FecharDuranteOEnvioCancela) {
  teste::ServidorSmtpMudo mudo("ehlo");
  Janela j(mudo.Porta(), {{"TempoResposta", "3600"}, {"TempoTotal", "7200"}});
  j.Clicar("BTENVIAR");
  ASSERT_TRUE(QTest::qWaitFor([&] { return mudo.Calado(); }, 120000));
  j.Form.reset();  // waits for the send's thread, which the cancellation ends
  EXPECT_TRUE(j.Dialogos.Transcricao().empty());
}

// The message that arrives: from the product mailbox over STARTTLS, authenticated as the
// support account with the settings' password, to the support team, with the fixed subject, the
// typed body, the log file and an added file. A second send carries each file once.
TEST(FormEmail, EnviaComLogEAnexoUmaVezPorEnvio) {
  teste::ServidorSmtp smtp(true, kConta, "tilo58");
  Janela j(smtp.Porta());
  const std::string log("erro\x00\xff\r\n", 8);
  j.CriarLog(1, log);
  j.Ativar();
  const std::string extra = j.Pasta / "nota.xml";
  teste::GravarTexto(extra, "<NFe/>");
  j.Anexar(extra);
  j.Digitar("Segue o log de hoje.");
  j.Dialogos.Acrescentar("email.enviado", "OK");
  j.Dialogos.Acrescentar("email.enviado", "OK");
  ASSERT_TRUE(j.Enviar());
  ASSERT_TRUE(j.Enviar());

  const std::string comLog =
      Linhas({"auth: LOGIN " + std::string(kConta), "tls: yes",
              "mail_from: " + std::string(kRemetente), "rcpt: " + std::string(kDestino),
              "header From: Produtos Ostrel <" + std::string(kRemetente) + ">",
              "header To: " + std::string(kDestino), "header Subject: E-Mail Suporte Clientes VGM",
              "body text/plain: \"Segue o log de hoje.\\r\\n\"",
              "attachment: ERROR.LOG " + ParaHex(log)});
  const std::vector<std::string> recebidas = smtp.Mensagens();
  ASSERT_EQ(recebidas.size(), 2u) << smtp.Saida();
  EXPECT_EQ(recebidas[0], comLog + "attachment: nota.xml " + ParaHex("<NFe/>") + "\n");
  EXPECT_EQ(recebidas[1], comLog);  // the added file went with the first send
  EXPECT_EQ(j.Texto("Edit1"), "");
  EXPECT_EQ(j.Dialogos.StatusSobAsCaixas, (std::vector<std::string>{"", ""}))
      << "the wait is over under the box";
  ASSERT_EQ(j.Dialogos.Transcricao().size(), 3u);
  EXPECT_EQ(j.Dialogos.Transcricao()[2].Texto, "Email enviado com sucesso!");
  EXPECT_TRUE(j.Dialogos.Falhas().empty());
}

// The box shows what the send does: ticked at start and LOGIN, clear and no login (which a
// server that demands one refuses), ticked again and LOGIN again; an activation leaves it be.
TEST(FormEmail, CaixaDeAutenticacaoMostraOQueOEnvioFaz) {
  const struct {
    const char* nome;
    int cliques;
    bool ativar;
    bool chega;  // also: the box is ticked
  } casos[] = {
      {"início", 0, false, true},
      {"desmarcada", 1, false, false},
      {"desmarcada e marcada de novo", 2, false, true},
      {"desmarcada e a janela ativada", 1, true, false},
      {"início e a janela ativada", 0, true, true},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    teste::ServidorSmtp smtp(true, kConta, "tilo58");
    Janela j(smtp.Porta());
    for (int i = 0; i < c.cliques; ++i) j.Clicar("CheckBox1");
    if (c.ativar) j.Ativar();
    EXPECT_EQ(j.Controle<QCheckBox>("CheckBox1")->isChecked(), c.chega);
    j.Dialogos.Acrescentar(c.chega ? "email.enviado" : "email.falha", "OK");
    ASSERT_TRUE(j.Enviar());
    EXPECT_EQ(smtp.Mensagens().size(), c.chega ? 1u : 0u);
    ASSERT_EQ(j.Dialogos.Transcricao().size(), 1u);
    // Without the login the server demands, the box says so and what to do.
    EXPECT_EQ(j.Dialogos.Transcricao()[0].Texto,
              c.chega ? "Email enviado com sucesso!"
                      : "O servidor de e-mail exige autenticação (usuário e senha), e o envio foi feito sem ela. "
                        "Marque \"Servidor requer autenticação\" e envie de novo.");
    EXPECT_TRUE(j.Dialogos.Falhas().empty()) << j.Dialogos.Falhas()[0];
  }
}

// A send that fails shows the mail layer's message over a status line that says the mail did
// not go, and keeps the typed message and the attachments. A blank recipient sends nothing.
TEST(FormEmail, FalhaMostraAMensagemEGuardaOQueFoiDigitado) {
  teste::ServidorSmtp smtp(true, kConta, "tilo58");
  const std::string porta = std::to_string(smtp.Porta());
  const struct {
    const char* nome;
    std::vector<std::pair<std::string, std::string>> ajustes;
    bool anexoAusente;
    const char* id;
    std::string texto;
    const char* status;
  } casos[] = {
      {"servidor inalcançável",
       {{"Porta", "9"}},
       false,
       "email.falha",
       "Não foi possível conectar ao servidor de e-mail localhost:9",
       TForm1::kNaoEnviado},
      {"senha recusada",
       {{"Senha", "errada"}, {"Porta", porta}},
       false,
       "email.falha",
       "O servidor de e-mail recusou o usuário ou a senha",
       TForm1::kNaoEnviado},
      {"anexo ausente",
       {{"Porta", porta}},
       true,
       "email.falha",
       "Anexo não encontrado: ",
       TForm1::kNaoEnviado},
      {"destinatário em branco",
       {{"Destinatario", "  "}},
       false,
       "email.campos-vazios",
       "Existem campos vitais que estão vazios, verifique",
       ""},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    Janela j(smtp.Porta(), c.ajustes);
    std::string texto = c.texto;
    if (c.anexoAusente) {  // there when it was added, gone by the send
      teste::GravarTexto(j.Pasta / "sumiu.log", "x");
      j.Anexar(j.Pasta / "sumiu.log");
      fs::remove(j.Pasta / "sumiu.log");
      texto += j.Pasta / "sumiu.log";
    }
    j.Digitar("Nao apague isto");
    j.Dialogos.Acrescentar(c.id, "OK");
    ASSERT_TRUE(j.Enviar());
    ASSERT_EQ(j.Dialogos.Transcricao().size(), c.anexoAusente ? 2u : 1u);
    EXPECT_EQ(j.Dialogos.Transcricao().back().Texto, texto);
    EXPECT_EQ(j.Dialogos.StatusSobAsCaixas.back(), c.status);
    EXPECT_EQ(j.Texto("Edit1"), c.status);
    j.Ativar();  // the window comes back after the box
    EXPECT_EQ(j.Mensagem(), "Nao apague isto");
    EXPECT_EQ(j.Form->Anexos().size(), c.anexoAusente ? 1u : 0u);
    EXPECT_TRUE(j.Dialogos.Falhas().empty());
  }
  EXPECT_TRUE(smtp.Mensagens().empty());
}

}  // namespace
}  // namespace zelt::email
