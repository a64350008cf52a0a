// tests/apps/nfce/dialogos_configuracao_test.cpp
// The two dialogs of the settings pages on Qt's offscreen platform. The serial-port dialog:
// the ports it lists (by name, nothing opened), what it shows for the printer's line, the
// handshake and flow flags kept in step, refused rates, OK and Cancel. The certificate picker:
// its rows (only certificates with a CNPJ), the store it reads (PFX folder and the softhsm2
// token), OK, Cancel, an empty store and a second showing.
#include "apps/nfce/programa/dialogos_configuracao.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "apps/nfce/portas_seriais.hpp"
#include "apps/nfce/seletor_certificado.hpp"
#include "fiscal/security/dfe_ssl.hpp"
#include "platform/ui/dialogos_roteiro.hpp"
#include "support/arquivos_temporarios.hpp"
#include "support/pki_de_teste.hpp"
#include "support/aplicacao_qt.hpp"

namespace zelt::nfce {
namespace {

namespace fs = std::filesystem;

// Runs acao once the modal dialog is up (the dialog's own event loop runs it).
void QuandoAberto(const std::function<void()>& acao) { QTimer::singleShot(0, acao); }

TEST(PortasSeriais, SoOsNomesDosDispositivosEmOrdem) {
  teste::PastaDescartavel dev("zelt_dev");
  for (const char* nome : {"ttyS10", "ttyS2", "ttyS0", "ttyUSB1", "ttyUSB0", "ttyACM0", "tty0",
                           "ttySx", "ttyS", "ttyUSB0.lock", "console", "ttyAMA0"})
    teste::GravarArquivo(dev / nome, "");
  const std::string d = (*dev).string();
  EXPECT_EQ(PortasSeriaisDoSistema(*dev),
            (std::vector<std::string>{d + "/ttyS0", d + "/ttyS2", d + "/ttyS10", d + "/ttyUSB0",
                                      d + "/ttyUSB1", d + "/ttyACM0"}));
  EXPECT_TRUE(PortasSeriaisDoSistema(dev / "sumiu").empty());
}

struct DialogoSerial {
  TDialogosRoteiro Dialogos;
  TZeltDevice Impressora;
  std::unique_ptr<TfrmConfiguraSerial> Form;
  DialogoSerial() {
    teste::AplicacaoDeTeste();
    Impressora.SetPorta("COM1");
    Form = std::make_unique<TfrmConfiguraSerial>(Dialogos);
  }
  template <class W>
  W* Controle(const char* nome) {
    W* w = Form->findChild<W*>(nome);
    if (w == nullptr) ADD_FAILURE() << "sem o controle " << nome;
    return w;
  }
  std::string Texto(const char* combo) { return Controle<QComboBox>(combo)->currentText().toStdString(); }
  void Escolher(const char* combo, int i) {
    QComboBox* c = Controle<QComboBox>(combo);
    c->setCurrentIndex(i);
    emit c->activated(i);
  }
  void DigitarBaud(const char* texto) {
    QComboBox* c = Controle<QComboBox>("cmbBaudRate");
    c->setEditText(texto);
    emit c->lineEdit()->editingFinished();
  }
  bool Marcado(const char* nome) { return Controle<QCheckBox>(nome)->isChecked(); }
  // Opens the dialog for the printer with the port box's text, runs acao inside, then OK or
  // Cancel.
  bool Rodar(std::string& porta, const std::function<void()>& acao, bool ok) {
    QuandoAberto([&, acao, ok] {
      acao();
      Controle<QPushButton>(ok ? "btnOK" : "btnCancelar")->click();
    });
    return Form->ConfigurarSerial(Impressora, porta);
  }
};

// A line of 9600 baud, 8 data bits, no parity, 1 stop bit, no handshake is shown as such;
// confirmed unchanged, the parameter string stays empty and the port box gets the printer's
// port back (the dialog took its port from the printer, its box from the edited text).
TEST(DialogoSerial, MostraALinhaEConfirmaSemMudar) {
  DialogoSerial d;
  std::string porta = "COM7 (digitada)";
  std::vector<std::string> visto;
  EXPECT_TRUE(d.Rodar(porta, [&] {
    for (const char* c : {"cmbPortaSerial", "cmbBaudRate", "cmbDataBits", "cmbParity", "cmbStopBits", "cmbHandShaking"})
      visto.push_back(d.Texto(c));
    visto.push_back(d.Marcado("chHardFlow") ? "Hard" : "-");
    visto.push_back(d.Marcado("chSoftFlow") ? "Soft" : "-");
  }, true));
  EXPECT_EQ(visto, (std::vector<std::string>{"COM7 (digitada)", "9600", "8", "Nenhuma", "1", "Nenhum", "-", "-"}));
  EXPECT_EQ(d.Impressora.ParamsString(), "");
  EXPECT_EQ(porta, "COM1");
  EXPECT_EQ(d.Form->windowTitle().toStdString(), "Porta Serial");
  EXPECT_TRUE(d.Dialogos.Transcricao().empty());
}

// Handshake and flow flags follow one another; what is confirmed becomes the printer's line.
TEST(DialogoSerial, ControleDeFluxoEmPasso) {
  DialogoSerial d;
  std::string porta = "COM1";
  std::vector<std::string> passos;
  const auto estado = [&] {
    passos.push_back(d.Texto("cmbHandShaking") + (d.Marcado("chHardFlow") ? " H" : " -") +
                     (d.Marcado("chSoftFlow") ? "S" : "-"));
  };
  EXPECT_TRUE(d.Rodar(porta, [&] {
    d.Escolher("cmbHandShaking", 2);  // RTS/CTS
    estado();
    d.Controle<QCheckBox>("chHardFlow")->click();  // cleared
    estado();
    d.Controle<QCheckBox>("chSoftFlow")->click();  // checked
    estado();
    d.Controle<QCheckBox>("chHardFlow")->click();  // checked
    estado();
    d.Escolher("cmbHandShaking", 3);  // DTR/DSR
    estado();
    d.Escolher("cmbHandShaking", 1);
    d.Escolher("cmbParity", 2);
    d.Escolher("cmbStopBits", 2);
    d.Escolher("cmbDataBits", 2);
    d.Controle<QComboBox>("cmbPortaSerial")->setEditText("/dev/ttyUSB0");
  }, true));
  EXPECT_EQ(passos, (std::vector<std::string>{"RTS/CTS H-", "Nenhum --", "XON/XOFF -S",
                                              "RTS/CTS H-", "DTR/DSR --"}));
  EXPECT_EQ(porta, "/dev/ttyUSB0");
  const std::string params = d.Impressora.ParamsString();
  for (const char* parte : {"DATA=7", "PARITY=E", "STOP=2", "HANDSHAKE=XON/XOFF", "SOFTFLOW"})
    EXPECT_NE(params.find(parte), std::string::npos) << params;
  EXPECT_EQ(params.find("HARDFLOW"), std::string::npos) << params;
  EXPECT_EQ(params.find("BAUD"), std::string::npos) << params;
}

// Letters as a rate: a conversion error and the old rate; 49: the device's refusal; a rate of
// the list or typed is taken. Cancel afterwards changes nothing of the printer nor the port box.
TEST(DialogoSerial, VelocidadeRecusadaECancelar) {
  DialogoSerial d;
  d.Impressora.SetParamsString("BAUD=19200 HANDSHAKE=RTS/CTS");
  std::string porta = "COM3";
  std::vector<std::string> mostradas;
  d.Dialogos.Acrescentar("serial.invalid", "OK");
  d.Dialogos.Acrescentar("serial.invalid", "OK");
  EXPECT_FALSE(d.Rodar(porta, [&] {
    mostradas.push_back(d.Texto("cmbBaudRate") + " " + d.Texto("cmbHandShaking"));
    d.DigitarBaud("abc");
    mostradas.push_back(d.Texto("cmbBaudRate"));
    d.DigitarBaud("49");
    mostradas.push_back(d.Texto("cmbBaudRate"));
    d.DigitarBaud("115200");
    d.Escolher("cmbHandShaking", 0);
    mostradas.push_back(std::to_string(d.Form->Device().Baud()));
  }, false));
  EXPECT_EQ(mostradas, (std::vector<std::string>{"19200 RTS/CTS", "19200", "19200", "115200"}));
  ASSERT_EQ(d.Dialogos.Transcricao().size(), 2u);
  EXPECT_EQ(d.Dialogos.Transcricao()[0].Texto, "'abc' não é um valor inteiro válido");
  EXPECT_EQ(d.Dialogos.Transcricao()[1].Texto,
            "Valor deve estar na faixa de 50 a 4000000.\nNormalmente os equipamentos Seriais utilizam: 9600");
  EXPECT_EQ(porta, "COM3");
  EXPECT_EQ(d.Impressora.Baud(), 19200);
  EXPECT_EQ(d.Impressora.HandShake(), TZeltHandShake::hsRTS_CTS);
  EXPECT_TRUE(d.Dialogos.Falhas().empty());
}

// ---- certificate picker ----

TDadosCertificado Certificado(const char* serie, const char* subject, TDateTime vence) {
  TDadosCertificado c;
  c.NumeroSerie = serie;
  c.SetSubjectName(subject);
  c.SetIssuerName("CN=AC TESTE v5 RFB, O=ICP-Brasil");
  c.DataVenc = vence;
  return c;
}

TEST(SeletorCertificado, LinhasSoComCNPJ) {
  TListaCertificados lista;
  lista.Add(Certificado("8A1B", "CN=EMPRESA X LTDA:12345678000195, OU=AR", TDateTime::EncodeDate(2027, 3, 1)));
  lista.Add(Certificado("0C0D", "CN=FULANO DE TAL", TDateTime::EncodeDate(2027, 3, 1)));
  lista.Add(Certificado("11", "CN=OUTRA EMPRESA SA:11222333000181", TDateTime::EncodeDateTime(2026, 1, 9, 23, 0, 0)));
  const auto linhas = LinhasDoSeletor(lista);
  ASSERT_EQ(linhas.size(), 2u);
  EXPECT_EQ(linhas[0].NumeroSerie + "|" + linhas[0].RazaoSocial + "|" + linhas[0].CNPJ + "|" +
                linhas[0].Validade + "|" + linhas[0].Certificadora,
            "8A1B|EMPRESA X LTDA|12345678000195|01/03/2027|AC TESTE v5");
  EXPECT_EQ(linhas[1].Validade, "09/01/2026");
  EXPECT_TRUE(LinhasDoSeletor({}).empty());
}

// The picker kept between showings: an empty store shows one empty row and OK gives an empty
// serial; rows are only ever added, so a second showing starts on the last row of the first.
TEST(SeletorCertificado, JanelaOkCancelarEVoltas) {
  teste::AplicacaoDeTeste();
  TfrmSelecionarCertificado f;
  EXPECT_EQ(f.windowTitle().toStdString(), "Selecionar Certificado");
  QTableWidget* g = f.Grade();
  const auto rodar = [&](const std::vector<TLinhaCertificado>& linhas, int linha, bool ok) {
    QuandoAberto([&, linha, ok] {
      if (linha >= 0) g->setCurrentCell(linha, 2);
      f.findChild<QPushButton*>(ok ? "btnOK" : "btnCancelar")->click();
    });
    return f.Selecionar(linhas);
  };
  EXPECT_EQ(rodar({}, -1, true), std::optional<std::string>(""));
  EXPECT_EQ(g->rowCount(), 1);
  EXPECT_EQ(g->columnCount(), 5);
  EXPECT_EQ(g->horizontalHeaderItem(0)->text().toStdString(), "Num.Série");
  EXPECT_EQ(g->horizontalHeaderItem(4)->text().toStdString(), "Certificadora");
  EXPECT_EQ(g->columnWidth(1), 250);

  const std::vector<TLinhaCertificado> dois = {{"A1", "EMPRESA A", "1", "01/01/2027", "AC"},
                                               {"B2", "EMPRESA B", "2", "01/01/2027", "AC"}};
  EXPECT_EQ(rodar(dois, 1, true), std::optional<std::string>("B2"));
  EXPECT_EQ(rodar(dois, 0, false), std::nullopt);
  // the second and third showings each wrote into the last row and appended after it
  ASSERT_EQ(g->rowCount(), 3);
  const auto serie = [&](int r) { return g->item(r, 0)->text().toStdString(); };
  EXPECT_EQ(serie(0) + serie(1) + serie(2), "A1A1B2");
}

// The store as the picker reads it: the token's certificates, then the PFX files of the store
// folder, whatever crypto library the component uses. A person's certificate (e-CPF) carries
// its CPF where a company's has the CNPJ, and is offered too.
TEST(SeletorCertificado, LeOTokenEAPastaDoRepositorio) {
  teste::TokenDoProcesso();
  teste::PastaDescartavel dados("zelt_xdg");
  fs::create_directories(dados / "zelt/certs/My");
  fs::copy_file(teste::PkiTeste() / "outra.pfx", dados / "zelt/certs/My/outra.pfx");
  fs::copy_file(teste::PkiTeste() / "cpf.pfx", dados / "zelt/certs/My/cpf.pfx");
  const char* anterior = std::getenv("XDG_DATA_HOME");
  const std::string guardado = anterior != nullptr ? anterior : "";
  ::setenv("XDG_DATA_HOME", (*dados).c_str(), 1);

  TDFeSSL componente;
  componente.SetSSLCryptLib(TSSLCryptLib::cryOpenSSL);
  componente.SetSenha("1234");
  std::set<std::string> vistas;
  // the module the settings name, not yet the component's
  for (const TLinhaCertificado& l :
       LinhasDoSeletor(LerCertificadosDoRepositorio(componente, teste::ModuloSoftHsm())))
    vistas.insert(l.RazaoSocial + " " + l.CNPJ);
  if (guardado.empty()) ::unsetenv("XDG_DATA_HOME");
  else ::setenv("XDG_DATA_HOME", guardado.c_str(), 1);
  EXPECT_EQ(vistas, (std::set<std::string>{"EMPRESA TESTE LTDA 12345678000195",
                                           "FULANO DE TAL 12345678909",
                                           "OUTRA EMPRESA SA 11222333000181"}));
  EXPECT_EQ(componente.SSLCryptLib(), TSSLCryptLib::cryOpenSSL);
}

}  // namespace
}  // namespace zelt::nfce
