// tests/apps/nfce/janela_configuracao_test.cpp
// The main window's settings side in-process on Qt's offscreen platform: the window's creation
// shows the settings file in the controls (the libraries the component uses, those this build
// lacks marked, the state list, the environment, the receipt printer's ports) with the first
// pages in front; typing edits the working copy; "Salvar Configurações" refuses a missing
// required setting (its page in front, nothing written) and otherwise writes and applies the
// file and says so. The pickers beside the edits fill them and save nothing. Qt's standard
// dialogs speak Portuguese after the program's start-up, and the NF-e pages stay hidden after
// a start that failed.
#include "apps/nfce/programa/janela_principal.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QTranslator>

#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "apps/nfce/configuracao_arquivo.hpp"
#include "fiscal/dfe/configuracoes_nfe.hpp"
#include "fiscal/security/ssl_tipos.hpp"
#include "fiscal/services/zelt_nfe.hpp"
#include "platform/core/ini_file.hpp"
#include "platform/ui/dialogos_qt.hpp"
#include "platform/ui/dialogos_roteiro.hpp"
#include "printing/device/pos_printer.hpp"
#include "support/ambiente_qt.hpp"
#include "support/arquivos_temporarios.hpp"
#include "support/ferramentas_externas.hpp"
#include "support/pki_de_teste.hpp"
#include "support/aplicacao_qt.hpp"
#include "apoio_nfce.hpp"
#include "danfe_gravador.hpp"

namespace zelt::nfce {
namespace {

namespace fs = std::filesystem;

// Types the text into the control as a person would: one key press per character.
void Digitar(QWidget* w, const QString& texto) {
  for (QChar c : texto) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(w, &press);
  }
}

struct JanelaDeTeste {
  teste::PastaDescartavel Pasta{"zelt_janela"};
  TZeltNFe NFe;
  TZeltPosPrinter Impressora;
  teste::TDanfesGravadores Danfes;
  TCorreioNFCe Correio;
  TDialogosRoteiro Dialogos;
  teste::ConectividadeFalsa Rede;
  std::unique_ptr<TConfiguracaoIniNFCe> Conf;
  std::unique_ptr<TCertificadoDoComponente> Certificado;
  std::unique_ptr<TJanelaPrincipal> Janela;
  std::unique_ptr<TControladorNFCe> Controlador;

  explicit JanelaDeTeste(const std::string& arquivo, bool paginas = true) {
    teste::AplicacaoDeTeste();
    teste::GravarArquivo(Pasta / "nfce.ini", arquivo);
    PrepararImpressoraInicial(Impressora);
    Conf = std::make_unique<TConfiguracaoIniNFCe>(*Pasta, TComponentesNFCe{NFe, Impressora, Danfes, Correio});
    Certificado = std::make_unique<TCertificadoDoComponente>(NFe);
    Janela = std::make_unique<TJanelaPrincipal>(*Conf, paginas);
    Controlador = std::make_unique<TControladorNFCe>(TDependenciasNFCe{
        Dialogos, *Janela, *Conf, *Certificado, Rede, RelogioDoSistema(), *Pasta});
    Conf->AoMudar = [this] { Janela->MostrarConfiguracao(); };
    Janela->Ligar(*Controlador, {});
    Janela->FormCreate(Impressora);
  }
  template <class W>
  W* Controle(const char* nome) {
    W* w = Janela->findChild<W*>(nome);
    if (w == nullptr) ADD_FAILURE() << "sem o controle " << nome;
    return w;
  }
  std::string Texto(const char* nome) { return Controle<QLineEdit>(nome)->text().toStdString(); }
  std::string Escolha(const char* nome) { return Controle<QComboBox>(nome)->currentText().toStdString(); }
  // The current inner page of "Configurações" and of the settings side.
  std::string PaginaAtual() {
    auto* externas = Controle<QTabWidget>("pgcConfiguracoes");
    auto* internas = Controle<QTabWidget>("pgcConfiguracoesInternas");
    return externas->tabText(externas->currentIndex()).toStdString() + "/" +
           internas->tabText(internas->currentIndex()).toStdString();
  }
};

TEST(JanelaConfiguracao, CriacaoMostraOArquivo) {
  JanelaDeTeste j(
      "[Certificado]\nSSLLib=2\nNumSerie=8A1B\n[WebService]\nUF=RS\nAmbiente=1\nTimeOut=9000\n"
      "[Emitente]\nCNPJ=12345678000195\nCRT=0\n[DANFE]\nTipoDANFCE=2\n"
      "[Alias]\npathgorvel=/srv/gorvel\n[NFCe]\nultNFCeEmitida=120\n");
  EXPECT_EQ(j.Texto("edtEmitCNPJ"), "12345678000195");
  EXPECT_EQ(j.Texto("edtNumSerie"), "8A1B");
  EXPECT_EQ(j.Texto("edtPathGorvel"), "/srv/gorvel");
  EXPECT_EQ(j.Texto("edtUltimaNFCeEmitita"), "120");
  EXPECT_EQ(j.Texto("edtAguardar"), "0");
  EXPECT_EQ(j.Escolha("cbTipoEmpresa"), "Simples Nacional");
  EXPECT_EQ(j.Escolha("cbUF"), "RS");
  EXPECT_EQ(j.Escolha("cbVersaoDF"), "4.00");
  // the Capicom preset: what serves it here; HTTP is served as chosen
  EXPECT_EQ(j.Escolha("cbSSLLib"), "Escolha própria");
  EXPECT_EQ(j.Escolha("cbCryptLib"), "Repositório de certificados (PFX e tokens PKCS#11)");
  EXPECT_EQ(j.Escolha("cbHttpLib"), "libcurl (no lugar de WinINet)");
  EXPECT_EQ(j.Escolha("cbXmlSignLib"), "LibXml2");
  EXPECT_EQ(j.Controle<QComboBox>("cbSSLType")->currentIndex(), 5);
  EXPECT_FALSE(j.Controle<QComboBox>("cbSSLType")->isEnabled());  // httpWinINet has no choice
  // radio groups
  for (QRadioButton* b : j.Controle<QWidget>("rgTipoAmb")->findChildren<QRadioButton*>())
    EXPECT_EQ(b->isChecked(), b->text() == QString::fromUtf8("Homologação")) << b->text().toStdString();
  for (QRadioButton* b : j.Controle<QWidget>("rgDANFCE")->findChildren<QRadioButton*>())
    EXPECT_EQ(b->isChecked(), b->text() == "Folha A4") << b->text().toStdString();
  // the receipt printer's ports end with examples of this system's forms; none is chosen
  // until the shop chooses one
  QComboBox* porta = j.Controle<QComboBox>("cbxPorta");
  ASSERT_GE(porta->count(), 4);
  EXPECT_EQ(porta->itemText(porta->count() - 4).toStdString(), "USB");
  EXPECT_EQ(porta->itemText(porta->count() - 1).toStdString(), "TCP:192.168.0.31:9100");
  EXPECT_EQ(porta->currentText().toStdString(), "");
  EXPECT_EQ(j.PaginaAtual(), "Configurações/WebService");
  // applied at creation
  EXPECT_EQ(j.NFe.Configuracoes().WebServices().UF(), "RS");
  EXPECT_EQ(j.NFe.Configuracoes().WebServices().TimeOut(), 9000);
}

// The settings pages speak to a shop owner: no pick list item, caption, box title or button
// reads as a name from the program's code ("teNormal", "moNFCe", "ve400", "pc850",
// "libWinCrypt", "LT_TLSv1_2") or a Windows device ("COM9"), whatever the file stores; the
// stored positions stay as they were.
TEST(JanelaConfiguracao, PaginasMostramPalavras) {
  const std::string arquivo = "[Certificado]\nSSLLib=4\nCryptLib=3\nHttpLib=2\nXmlSignLib=4\n["
                              "Geral]\nFormaEmissao=8\nModeloDF=1\n"
                              "VersaoDF=3\nVersaoQRCode=2\n[WebService]\nSSLType=5\n[PosPrinter]"
                              "\nModelo=1\nPaginaDeCodigo=2\n"
                              "[DANFE]\nTipoDANFCE=0\n";
  JanelaDeTeste j(arquivo);
  const QRegularExpression identificador("^([a-z]{2,4}[A-Z0-9]|LT_|COM[0-9])");
  std::vector<std::string> textos;
  QWidget* paginas = j.Controle<QWidget>("pgcConfiguracoes");
  for (QComboBox* c : paginas->findChildren<QComboBox*>()) {
    for (int i = 0; i < c->count(); ++i) textos.push_back(c->itemText(i).toStdString());
    textos.push_back(c->currentText().toStdString());
  }
  for (QLabel* l : paginas->findChildren<QLabel*>()) textos.push_back(l->text().toStdString());
  for (QAbstractButton* b : paginas->findChildren<QAbstractButton*>()) textos.push_back(b->text().toStdString());
  for (QGroupBox* g : paginas->findChildren<QGroupBox*>()) textos.push_back(g->title().toStdString());
  for (QTabWidget* t : paginas->findChildren<QTabWidget*>())
    for (int i = 0; i < t->count(); ++i) textos.push_back(t->tabText(i).toStdString());
  ASSERT_GT(textos.size(), 100u);
  for (const std::string& t : textos)
    EXPECT_FALSE(identificador.match(QString::fromStdString(t)).hasMatch()) << t;
  // No Windows library is offered as if this system had it: one it lacks says so in words, and
  // a position served here names what serves it.
  const QRegularExpression windows("WinCrypt|WinHTTP|WinINet|Indy|Capicom|MSXML|XMLSec|Windows");
  for (const char* lista : {"cbSSLLib", "cbCryptLib", "cbHttpLib", "cbXmlSignLib"}) {
    QComboBox* c = j.Controle<QComboBox>(lista);
    for (int i = 0; i < c->count(); ++i) {
      const QString item = c->itemText(i);
      if (!windows.match(item).hasMatch()) continue;
      EXPECT_TRUE(item.endsWith(QString::fromUtf8(" (indisponível)")) || item.contains("no lugar de"))
          << lista << ": " << item.toStdString();
    }
  }
  // What the pick lists show for the file's positions.
  EXPECT_EQ(j.Escolha("cbFormaEmissao"), "Contingência off-line (NFC-e)");
  EXPECT_EQ(j.Escolha("cbModeloDF"), "NFC-e (modelo 65)");
  EXPECT_EQ(j.Escolha("cbVersaoQRCode"), "2");
  EXPECT_EQ(j.Escolha("cbSSLType"), "TLS 1.2");
  EXPECT_EQ(j.Escolha("cbxModeloPosPrinter"), "Epson (ESC/POS)");
  EXPECT_EQ(j.Escolha("cbxPagCodigo"), "850 (multilíngue)");
  EXPECT_EQ(j.Escolha("cbSSLLib"), "Repositório de certificados, libcurl e LibXml2");
  for (QRadioButton* b : j.Controle<QWidget>("rgDANFCE")->findChildren<QRadioButton*>())
    EXPECT_EQ(b->isChecked(), b->text() == "Bobina (impressora do sistema)")
        << b->text().toStdString();
  // Saved, the file keeps its positions.
  j.Conf->pSalvaConfiguracaoIni();
  const TZeltIniFile gravado(j.Pasta / "nfce.ini");
  EXPECT_EQ(gravado.ReadString("Geral", "FormaEmissao"), "8");
  EXPECT_EQ(gravado.ReadString("Geral", "ModeloDF"), "1");
  EXPECT_EQ(gravado.ReadString("Geral", "VersaoDF"), "3");
  EXPECT_EQ(gravado.ReadString("WebService", "SSLType"), "5");
  EXPECT_EQ(gravado.ReadString("PosPrinter", "PaginaDeCodigo"), "2");
  EXPECT_EQ(gravado.ReadString("Certificado", "SSLLib"), "4");
  EXPECT_EQ(gravado.ReadString("DANFE", "TipoDANFCE"), "0");
}

TEST(JanelaConfiguracao, SalvarConfiguracoes) {
  JanelaDeTeste j("[Certificado]\nCaminho=/opt/nfce/a1.pfx\nSenha=1234\nNumSerie=8A1B\n");
  QPushButton* salvar = j.Controle<QPushButton>("btnSalvarConfig");
  const std::string antes = teste::LerArquivo(j.Pasta / "nfce.ini");

  // a required setting missing: its page comes to the front, nothing is written
  j.Dialogos.Acrescentar("settings.required", "OK");
  salvar->click();
  ASSERT_EQ(j.Dialogos.Transcricao().size(), 1u);
  EXPECT_EQ(j.Dialogos.Transcricao()[0].Texto, "O campo \"CNPJ\" deve ser preenchido.");
  EXPECT_EQ(j.PaginaAtual(), "Configurações/Emitente");
  EXPECT_EQ(teste::LerArquivo(j.Pasta / "nfce.ini"), antes);

  const std::pair<const char*, const char*> campos[] = {
      {"edtEmitCNPJ", "12345678000195"}, {"edtEmitIE", "111222333444"}, {"edtEmitRazao", "EMPRESA TESTE"},
      {"edtEmitFantasia", "LOJA"},       {"edtEmitCEP", "01234567"},    {"edtEmitLogradouro", "RUA A"},
      {"edtEmitNumero", "10"},           {"edtEmitBairro", "CENTRO"},   {"edtEmitCodCidade", "3550308"},
      {"edtEmitCidade", "SÃO PAULO"},    {"edtEmitUF", "SP"},
  };
  for (const auto& [nome, valor] : campos) Digitar(j.Controle<QLineEdit>(nome), QString::fromUtf8(valor));
  // a letter in the CEP field is not taken
  Digitar(j.Controle<QLineEdit>("edtEmitCEP"), "x");
  EXPECT_EQ(j.Conf->Valores().Emitente.CEP, "01234567");
  j.Dialogos.Acrescentar("settings.saved", "OK");
  salvar->click();
  ASSERT_EQ(j.Dialogos.Transcricao().size(), 2u);
  EXPECT_EQ(j.Dialogos.Transcricao()[1].Texto,
            "Configurações salvas em " + (j.Pasta / "nfce.ini").string() + ".");
  TZeltIniFile gravado(j.Pasta / "nfce.ini");
  EXPECT_EQ(gravado.ReadString("Emitente", "CNPJ"), "12345678000195");
  EXPECT_EQ(gravado.ReadString("Emitente", "Cidade"), "SÃO PAULO");
  EXPECT_EQ(gravado.ReadString("WebService", "UF"), "SP");
  EXPECT_TRUE(j.Dialogos.Falhas().empty());
}


// A printer width no printer prints is said once the window opens, naming the setting and its
// value, and the page shows the default in its place; the width field takes no such value
// typed either (0 and Enter leave it as it was).
TEST(JanelaConfiguracao, ColunasQueAImpressoraNaoImprimeRecusadas) {
  JanelaDeTeste j("[PosPrinter]\nColunas=-1\n");
  j.Dialogos.Acrescentar("settings.invalid-value", "OK");
  j.Controlador->FormCreate();
  EXPECT_TRUE(j.Dialogos.Falhas().empty());
  ASSERT_EQ(j.Dialogos.Transcricao().size(), 1u);
  EXPECT_NE(j.Dialogos.Transcricao()[0].Texto.find("[PosPrinter] Colunas=-1 não é uma largura"), std::string::npos)
      << j.Dialogos.Transcricao()[0].Texto;
  auto* colunas = j.Controle<QSpinBox>("seColunas");
  EXPECT_EQ(colunas->value(), 48);
  for (const char* digitado : {"0", "-1", "1000"}) {
    SCOPED_TRACE(digitado);
    colunas->selectAll();
    Digitar(colunas, QString::fromUtf8(digitado));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(colunas, &enter);
    colunas->clearFocus();
    QApplication::processEvents();
    EXPECT_GE(j.Conf->Valores().PosPrinter.Colunas, kColunasMinimas);
    EXPECT_LE(j.Conf->Valores().PosPrinter.Colunas, kColunasMaximas);
  }
  colunas->selectAll();
  Digitar(colunas, "32");
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(colunas, &enter);
  EXPECT_EQ(j.Conf->Valores().PosPrinter.Colunas, 32);
}

// "Forma de Emissão" marks the forms the chosen model does not have, following the model as it
// changes; the stored position shows marked, and a save with it is refused with a message
// naming it and the forms that serve (the page in front, nothing written). Chosen for the
// model that has it, the same position saves as it is.
TEST(JanelaConfiguracao, FormaDeEmissaoQueNaoServeAoModelo) {
  JanelaDeTeste j(
      "[Certificado]\nCaminho=/opt/nfce/a1.pfx\nSenha=1234\nNumSerie=8A1B\n[Geral]\nFormaEmissao=2\nModeloDF=1\n"
      "[Emitente]\nCNPJ=12345678000195\nIE=111222333444\nRazaoSocial=EMPRESA\nFantasia=LOJA\nCEP=01234567\n"
      "Logradouro=RUA A\nNumero=10\nBairro=CENTRO\nCodCidade=3550308\nCidade=SAO PAULO\nUF=SP\nCRT=0\n");
  QComboBox* forma = j.Controle<QComboBox>("cbFormaEmissao");
  QComboBox* modelo = j.Controle<QComboBox>("cbModeloDF");
  const auto itens = [forma] {
    std::vector<std::string> r;
    for (int i = 0; i < forma->count(); ++i) r.push_back(forma->itemText(i).toStdString());
    return r;
  };
  const std::string naoNFCe = " (não se aplica à NFC-e)";
  EXPECT_EQ(itens(), (std::vector<std::string>{
                         "Normal", "Contingência FS-IA (formulário de segurança)" + naoNFCe,
                         "Contingência SCAN" + naoNFCe, "Contingência DPEC" + naoNFCe,
                         "Contingência FS-DA (formulário de segurança)" + naoNFCe,
                         "Contingência SVC-AN (Ambiente Nacional)" + naoNFCe,
                         "Contingência SVC-RS (Rio Grande do Sul)" + naoNFCe,
                         "Contingência SVC-SP (São Paulo)" + naoNFCe, "Contingência off-line (NFC-e)"}));
  EXPECT_EQ(j.Escolha("cbFormaEmissao"), "Contingência SCAN" + naoNFCe);

  QPushButton* salvar = j.Controle<QPushButton>("btnSalvarConfig");
  const std::string antes = teste::LerArquivo(j.Pasta / "nfce.ini");
  j.Controle<QTabWidget>("pgcConfiguracoesInternas")->setCurrentIndex(0);
  j.Dialogos.Acrescentar("settings.emission-form", "OK");
  salvar->click();
  ASSERT_EQ(j.Dialogos.Transcricao().size(), 1u);
  EXPECT_EQ(j.Dialogos.Transcricao()[0].Tipo, "Aviso");
  EXPECT_EQ(j.Dialogos.Transcricao()[0].Texto,
            "A forma de emissão \"Contingência SCAN\" não se aplica à NFC-e (modelo 65): escolha \"Normal\" ou "
            "\"Contingência off-line (NFC-e)\" em \"Forma de Emissão\".");
  EXPECT_EQ(j.PaginaAtual(), "Configurações/Geral");
  EXPECT_EQ(teste::LerArquivo(j.Pasta / "nfce.ini"), antes);

  // The NF-e has SCAN and not the NFC-e's offline contingency: the marks follow the model.
  modelo->setCurrentIndex(0);
  emit modelo->activated(0);
  EXPECT_EQ(itens()[2], "Contingência SCAN");
  EXPECT_EQ(itens()[8], "Contingência off-line (NFC-e) (somente NFC-e)");
  j.Dialogos.Acrescentar("settings.saved", "OK");
  salvar->click();
  ASSERT_EQ(j.Dialogos.Transcricao().size(), 2u);
  EXPECT_EQ(j.Dialogos.Transcricao()[1].Id, "settings.saved");
  const TZeltIniFile gravado(j.Pasta / "nfce.ini");
  EXPECT_EQ(gravado.ReadString("Geral", "FormaEmissao"), "2");
  EXPECT_EQ(gravado.ReadString("Geral", "ModeloDF"), "0");
  EXPECT_TRUE(j.Dialogos.Falhas().empty());
}

// The buttons beside the edits: file and folder pickers fill their edit (Cancel leaves it), the
// certificate picker lists the store and puts the chosen serial number into its edit, the
// facade's own selection shows the same picker, and the serial dialog beside the port box sets
// the printer's line. Nothing is written to the settings file.
TEST(JanelaConfiguracao, SeletoresAoLadoDosCampos) {
  teste::PastaDescartavel dados("zelt_xdg");
  fs::create_directories(dados / "zelt/certs/My");
  fs::copy_file(teste::PkiTeste() / "outra.pfx", dados / "zelt/certs/My/outra.pfx");
  const char* anterior = std::getenv("XDG_DATA_HOME");
  const std::string guardado = anterior != nullptr ? anterior : "";
  ::setenv("XDG_DATA_HOME", (*dados).c_str(), 1);
  JanelaDeTeste j("[Certificado]\nSenha=1234\nNumSerie=8A1B\n[PosPrinter]\nPorta=COM2\n");
  const std::string arquivo = teste::LerArquivo(j.Pasta / "nfce.ini");
  const auto clicar = [&](const char* botao) { j.Controle<QPushButton>(botao)->click(); };

  j.Dialogos.Acrescentar("settings.cert-file", "OK:/opt/nfce/loja.pfx");
  j.Dialogos.Acrescentar("settings.logo-file", "Cancelar");
  j.Dialogos.Acrescentar("settings.folder", "OK:/srv/nfce/logs");
  j.Dialogos.Acrescentar("settings.folder", "OK:/srv/nfce/pdf");
  j.Dialogos.Acrescentar("settings.pkcs11-module", "OK:/usr/lib/libeToken.so");
  clicar("sbtnCaminhoCert");
  clicar("sbtnLogoMarca");
  clicar("sbtnPathSalvar");
  clicar("sbPathPDF");
  clicar("sbtnModuloPKCS11");
  EXPECT_EQ(j.Texto("edtCaminho"), "/opt/nfce/loja.pfx");
  EXPECT_EQ(j.Conf->Valores().Certificado.Caminho, "/opt/nfce/loja.pfx");
  EXPECT_EQ(j.Texto("edtLogoMarca"), "");
  EXPECT_EQ(j.Texto("edtPathLogs"), "/srv/nfce/logs");
  EXPECT_EQ(j.Texto("edtPathPDF"), "/srv/nfce/pdf");
  EXPECT_EQ(j.Texto("edtModuloPKCS11"), "/usr/lib/libeToken.so");
  ASSERT_EQ(j.Dialogos.Transcricao().size(), 5u);
  EXPECT_NE(j.Dialogos.Transcricao()[0].Texto.find("Selecione o Certificado"), std::string::npos);
  EXPECT_NE(j.Dialogos.Transcricao()[1].Texto.find("Selecione o Logo"), std::string::npos);

  // the picker over the store: the PFX folder's certificate; OK takes its serial number
  std::string serie;
  const auto escolherNoSeletor = [&](bool ok) {
    QTimer::singleShot(0, [&, ok] {
      auto* seletor = j.Janela->findChild<QDialog*>("frmSelecionarCertificado");
      ASSERT_NE(seletor, nullptr);
      auto* grade = seletor->findChild<QTableWidget*>("StringGrid1");
      serie = grade->item(0, 0)->text().toStdString();
      EXPECT_EQ(grade->item(0, 2)->text().toStdString(), "11222333000181");
      seletor->findChild<QPushButton*>(ok ? "btnOK" : "btnCancelar")->click();
    });
  };
  escolherNoSeletor(false);
  clicar("sbtnNumSerie");
  EXPECT_EQ(j.Texto("edtNumSerie"), "8A1B");
  escolherNoSeletor(true);
  clicar("sbtnNumSerie");
  EXPECT_FALSE(serie.empty());
  EXPECT_EQ(j.Texto("edtNumSerie"), serie);
  // the facade's own selection, through the same picker
  j.Controle<QLineEdit>("edtNumSerie")->setText("");
  j.Conf->Valores().Certificado.NumSerie = "";
  escolherNoSeletor(true);
  clicar("sbtnGetCert");
  EXPECT_EQ(j.Texto("edtNumSerie"), serie);

  // the serial line of the receipt printer's port
  QTimer::singleShot(0, [&] {
    auto* serial = j.Janela->findChild<QDialog*>("frmConfiguraSerial");
    ASSERT_NE(serial, nullptr);
    auto* baud = serial->findChild<QComboBox*>("cmbBaudRate");
    baud->setCurrentIndex(baud->findText("19200"));
    emit baud->activated(baud->currentIndex());
    serial->findChild<QPushButton*>("btnOK")->click();
  });
  clicar("btnSerial");
  EXPECT_EQ(j.Impressora.Device().ParamsString(), "BAUD=19200");
  if (guardado.empty()) ::unsetenv("XDG_DATA_HOME");
  else ::setenv("XDG_DATA_HOME", guardado.c_str(), 1);
  EXPECT_EQ(teste::LerArquivo(j.Pasta / "nfce.ini"), arquivo);
  EXPECT_EQ(j.Dialogos.Transcricao().size(), 5u);
  EXPECT_TRUE(j.Dialogos.Falhas().empty());
}

// The library lists show what the component works with: a stored choice this build lacks
// reads as the Linux provider that serves it, and SSLLib as the preset the three make up.
TEST(JanelaConfiguracao, BibliotecasMostradasSaoAsDoComponente) {
  struct Caso {
    const char* nome;
    const char* arquivo;  // the [Certificado] keys
    const char *ssl, *crypt, *http, *sign;
  };
  const Caso casos[] = {
      {"primeiro início", "", "libWinCrypt", "cryWinCrypt", "httpWinHttp", "xsLibXml2"},
      {"Capicom", "SSLLib=2\n", "libCustom", "cryWinCrypt", "httpWinINet", "xsLibXml2"},
      {"Capicom Velmor", "SSLLib=3\n", "libCustom", "cryWinCrypt", "httpIndy", "xsLibXml2"},
      {"xmlsec com OpenSSL", "SSLLib=5\nCryptLib=1\nHttpLib=3\nXmlSignLib=1\n", "libOpenSSL",
       "cryOpenSSL", "httpOpenSSL", "xsLibXml2"},
      {"Capicom e MSXML à mão", "SSLLib=5\nCryptLib=2\nHttpLib=2\nXmlSignLib=2\n",
       "libWinCrypt", "cryWinCrypt", "httpWinHttp", "xsLibXml2"},
  };
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.nome);
    JanelaDeTeste j(std::string("[Certificado]\n") + k.arquivo);
    const TGeralConf& g = j.NFe.Configuracoes().Geral();
    // The lists show, in words, the member the component uses.
    EXPECT_EQ(j.Escolha("cbSSLLib"), RotulosSSLLib().at(static_cast<std::size_t>(g.SSLLib())));
    EXPECT_EQ(j.Escolha("cbCryptLib"), RotulosCryptLib().at(static_cast<std::size_t>(g.SSLCryptLib())));
    EXPECT_EQ(j.Escolha("cbHttpLib"), RotulosHttpLib().at(static_cast<std::size_t>(g.SSLHttpLib())));
    EXPECT_EQ(j.Escolha("cbXmlSignLib"), RotulosXmlSignLib().at(static_cast<std::size_t>(g.SSLXmlSignLib())));
    EXPECT_EQ(NomeSSLLib(g.SSLLib()), k.ssl);
    EXPECT_EQ(NomeSSLCryptLib(g.SSLCryptLib()), k.crypt);
    EXPECT_EQ(NomeSSLHttpLib(g.SSLHttpLib()), k.http);
    EXPECT_EQ(NomeSSLXmlSignLib(g.SSLXmlSignLib()), k.sign);
  }
}

// The program's start-up installs Qt's Portuguese texts: the buttons of an input box (a
// QDialogButtonBox) read as a shop owner in Brazil expects.
TEST(JanelaConfiguracao, DialogosPadraoEmPortugues) {
  QApplication& app = teste::AplicacaoDeTeste();
  const QString pasta = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  if (!QFile::exists(pasta + "/qtbase_pt_BR.qm") && !QFile::exists(pasta + "/qt_pt_BR.qm"))
    GTEST_SKIP() << "as traduções do Qt não estão instaladas em " << pasta.toStdString()
                 << " (pacote Debian qt6-translations-l10n)";
  // The other tests of this process read Qt's texts in English.
  struct TRemover {
    QApplication& app;
    ~TRemover() {
      for (QTranslator* t : app.findChildren<QTranslator*>()) {
        QCoreApplication::removeTranslator(t);
        delete t;
      }
    }
  } remover{app};
  ASSERT_TRUE(zelt::CarregarTraducoesDoQt(app));
  QDialogButtonBox botoes(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Yes |
                          QDialogButtonBox::No);
  EXPECT_EQ(botoes.button(QDialogButtonBox::Cancel)->text().toStdString(), "Cancelar");
  EXPECT_EQ(botoes.button(QDialogButtonBox::Yes)->text().toStdString(), "&Sim");
  EXPECT_EQ(botoes.button(QDialogButtonBox::No)->text().toStdString(), "&Não");
}

// A sales system's run ("E", "C" in any letter case) never shows the window: main makes it
// without its pages, which then never exist; the settings are still read, what the run tells
// the window is dropped, and the status window is there. Shown after all, the window makes
// its pages as FormCreate would have left them.
TEST(JanelaConfiguracao, ExecucaoDoSistemaDeVendasSemPaginas) {
  for (const auto& [parametros, vendas] : std::vector<std::pair<std::vector<std::string>, bool>>{
           {{"E", "1", "VENDA8.DBF"}, true}, {{"c"}, true}, {{" E"}, false}, {{"U"}, false}, {{}, false}})
    EXPECT_EQ(TControladorNFCe::ExecucaoDoSistemaDeVendas(parametros), vendas) << ::testing::PrintToString(parametros);

  JanelaDeTeste j("[Alias]\npathgorvel=/srv/gorvel\n[NFCe]\nultNFCeEmitida=120\n", false);
  EXPECT_EQ(j.Janela->findChild<QLineEdit*>("edtPathGorvel"), nullptr);
  EXPECT_EQ(j.Janela->findChild<QTabWidget*>("pgcBotoes"), nullptr);
  EXPECT_NE(j.Janela->findChild<QDialog*>("frmStatus"), nullptr);
  EXPECT_EQ(j.Conf->Valores().Alias.pathgorvel, "/srv/gorvel");
  j.Janela->AcrescentarResposta("linha");
  j.Janela->MostrarXml(j.Pasta / "nao_existe.xml");
  j.Janela->OcultarAbasAvancadas();
  j.Janela->DesabilitarOperacoes();
  j.Janela->MostrarControle("edtPathGorvel");
  j.Janela->MostrarConfiguracao();
  EXPECT_EQ(j.Janela->findChildren<QDialog*>("frmStatus").size(), 1);

  j.Janela->show();
  EXPECT_EQ(j.Texto("edtPathGorvel"), "/srv/gorvel");
  EXPECT_EQ(j.Texto("edtUltimaNFCeEmitita"), "120");
  EXPECT_EQ(j.Janela->findChildren<QDialog*>("frmStatus").size(), 1) << "one status window";
  EXPECT_GT(j.Controle<QComboBox>("cbxPorta")->count(), 0) << "the ports were listed";
  j.Janela->hide();
}

// A start that fails (the certificate cannot be read with the password given) still leaves
// the NF-e pages out of sight.
TEST(JanelaConfiguracao, PaginasDoNFeOcultasAposInicioQueFalhou) {
  JanelaDeTeste j("[Certificado]\nCaminho=" + (teste::PkiTeste() / "a1.pfx").string() +
                  "\nSenha=errada\nNumSerie=8A1B2C3D4E5F6071\n");
  j.Dialogos.Acrescentar("cert.load-failed", "OK");
  j.Janela->show();
  QApplication::processEvents();  // the first showing's run, queued after the window is up
  j.Janela->hide();
  ASSERT_EQ(j.Dialogos.Ids(), std::vector<std::string>{"cert.load-failed"});
  // Said in Portuguese, without the name of a Windows routine.
  EXPECT_NE(j.Dialogos.Transcricao()[0].Texto.find("A senha do certificado A1 está errada"), std::string::npos)
      << j.Dialogos.Transcricao()[0].Texto;
  EXPECT_EQ(j.Dialogos.Transcricao()[0].Texto.find("PFXDataToCertContextWinApi"), std::string::npos);
  auto* abas = j.Controle<QTabWidget>("pgcBotoes");
  std::vector<std::string> visiveis;
  for (int i = 0; i < abas->count(); ++i)
    if (abas->isTabVisible(i)) visiveis.push_back(abas->tabText(i).toStdString());
  EXPECT_EQ(visiveis,
            (std::vector<std::string>{"Principal", "Envios", "Consultas", "Inutilização"}));
  EXPECT_TRUE(j.Dialogos.Falhas().empty());
}

// An A3 token whose PIN the settings lack: the picker lists the tokens of the PKCS#11 library
// the page names (saved or not); when the window needs the key, a password box asks for the
// PIN once and the token signs with it. The PIN stays out of the transcript, the log and the
// settings file, also after saving them.
TEST(JanelaConfiguracao, PinDoTokenPedidoPelaJanela) {
  teste::TokenDoProcesso();
  JanelaDeTeste j("[Certificado]\nNumSerie=\n");
  Digitar(j.Controle<QLineEdit>("edtModuloPKCS11"), QString::fromStdString(teste::ModuloSoftHsm()));
  std::string serie;
  QTimer::singleShot(0, [&] {
    auto* seletor = j.Janela->findChild<QDialog*>("frmSelecionarCertificado");
    ASSERT_NE(seletor, nullptr);
    auto* grade = seletor->findChild<QTableWidget*>("StringGrid1");
    if (grade->item(0, 0) != nullptr) serie = grade->item(0, 0)->text().toStdString();
    seletor->findChild<QPushButton*>("btnOK")->click();
  });
  j.Controle<QPushButton>("sbtnNumSerie")->click();
  ASSERT_EQ(serie, "8A1B2C3D4E5F6071");  // the token's certificate
  j.Conf->pAplicaConfiguracaoNFe();

  j.Dialogos.Acrescentar("cert.pin", "OK:1234");
  const std::string dados = "venda 8001";
  const std::string assinatura =
      j.NFe.SSL().CalcHash(dados, TSSLDgst::dgstSHA256, TSSLHashOutput::outBinary, true);
  teste::GravarArquivo(j.Pasta / "dados", dados);
  teste::GravarArquivo(j.Pasta / "assinatura", assinatura);
  const teste::TSaidaComando conferida = teste::ExecutarComando(
      "openssl x509 -in " + teste::Aspas(teste::PkiTeste() / "a1.pem") + " -pubkey -noout > " +
      teste::Aspas(j.Pasta / "publica.pem") + " && openssl dgst -sha256 -verify " +
      teste::Aspas(j.Pasta / "publica.pem") + " -signature " + teste::Aspas(j.Pasta / "assinatura") +
      " " + teste::Aspas(j.Pasta / "dados") + " 2>&1");
  EXPECT_EQ(conferida.codigo, 0) << conferida.texto;
  // once per certificate: the next signature asks nothing
  j.NFe.SSL().CalcHash(dados, TSSLDgst::dgstSHA256, TSSLHashOutput::outBinary, true);

  ASSERT_EQ(j.Dialogos.Ids(), std::vector<std::string>{"cert.pin"});
  const TRegistroDialogo& caixa = j.Dialogos.Transcricao()[0];
  EXPECT_EQ(caixa.Resposta, "OK");
  EXPECT_NE(caixa.Texto.find("EMPRESA TESTE LTDA (série 8A1B2C3D4E5F6071)"), std::string::npos)
      << caixa.Texto;
  j.Conf->pSalvaConfiguracaoIni();
  const TZeltIniFile salvo(j.Pasta / "nfce.ini");
  EXPECT_EQ(salvo.ReadString("Certificado", "Senha"), "");
  EXPECT_EQ(salvo.ReadString("Certificado", "ModuloPKCS11"), teste::ModuloSoftHsm());
  std::error_code ec;
  if (fs::exists(j.Pasta / "log_operacoes.txt", ec)) {
    EXPECT_EQ(teste::LerArquivo(j.Pasta / "log_operacoes.txt").find("1234"), std::string::npos);
  }
  EXPECT_TRUE(j.Dialogos.Falhas().empty());
}

}  // namespace
}  // namespace zelt::nfce
