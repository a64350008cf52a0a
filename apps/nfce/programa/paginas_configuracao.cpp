// apps/nfce/programa/paginas_configuracao.cpp
#include "apps/nfce/programa/paginas_configuracao.hpp"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include "apps/nfce/aplicacao_configuracao.hpp"
#include "apps/nfce/programa/dialogos_configuracao.hpp"
#include "platform/ui/dialogos.hpp"
#include "fiscal/security/ssl_tipos.hpp"
#include "platform/core/text.hpp"
#include "printing/device/pos_printer.hpp"

namespace zelt::nfce {

namespace {

// Builds the settings tabs and ties their fields to members of FValores. The Vincular helpers each
// make a control, write the user's edits straight into the value by reference, and add to FMostrar
// a function that copies the value back to the control; Mostrar runs that list. The constructor
// makes the pages but shows no values, so Mostrar has to follow it, and again whenever the values
// change outside the pages. The picker buttons change a value, not its control, and then call
// Mostrar; they do nothing until DefinirSeletores has supplied the dialogs.
QString Q(const std::string& s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}
// The inverse of Q: both go through UTF-8 whatever the locale, so a valid setting shown and read
// back compares equal byte for byte, which the text binding relies on to skip needless rewrites.
std::string S(const QString& s) { return s.toUtf8().toStdString(); }

// A page of one form, scrolling when the window is small: the page, and its form in f.
QWidget* NovaPagina(QWidget* pai, QFormLayout*& f) {
  auto* rolagem = new QScrollArea(pai);
  auto* pagina = new QWidget(rolagem);
  // Installing the layout on the page makes f->parentWidget() return that page, and the binding
  // helpers use it as the parent of the controls they make.
  f = new QFormLayout(pagina);
  rolagem->setWidget(pagina);
  // Lets the page follow the scroll area's width; otherwise it would keep its own size and the
  // fields would not stretch with the window.
  rolagem->setWidgetResizable(true);
  // The caller gets the scroll area, which is what goes into a tab, not the inner page that holds
  // the form.
  return rolagem;
}

// Digits and nothing else can be typed (pasting is not filtered).
void SomenteDigitos(QLineEdit* e) {
  // The star also accepts an empty text, so the field can be cleared. The edit is the validator's
  // parent and frees it.
  e->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), e));
}

}  // namespace

TPaginasConfiguracao::TPaginasConfiguracao(TConfiguracaoNFCe& valores, QWidget* pai)
    : QTabWidget(pai), FValores(valores) {
  setObjectName("pgcConfiguracoes");
  // The inner tabs take their positions from the order of these addTab calls: Certificado 0, Geral
  // 1, WebService 2, Emitente 3, Arquivos 4. SelecionarPaginasIniciais selects by position, so a
  // page inserted before WebService must change the index there too.
  FConfiguracoes = new QTabWidget(this);
  FConfiguracoes->setObjectName("pgcConfiguracoesInternas");
  FConfiguracoes->addTab(PaginaCertificado(), "Certificado");
  FConfiguracoes->addTab(PaginaGeral(), "Geral");
  FConfiguracoes->addTab(PaginaWebService(), "WebService");
  FConfiguracoes->addTab(PaginaEmitente(), "Emitente");
  FConfiguracoes->addTab(PaginaArquivos(), "Arquivos");
  addTab(FConfiguracoes, QString::fromUtf8("Configurações"));
  addTab(PaginaDocumentoAuxiliar(), "Documento Auxiliar");
  addTab(PaginaEmail(), "Email");
}

// Copies the current values into the controls, in the order the bindings were made. The controls
// do not watch FValores, so code that changes it elsewhere has to call this. Showing must never
// write back into the values: a binding either listens to a signal that only the user causes or
// blocks its control's signals while it is refreshed.
void TPaginasConfiguracao::Mostrar() {
  for (const auto& m : FMostrar) m();
}

void TPaginasConfiguracao::SelecionarPaginasIniciais() {
  setCurrentIndex(0);
  FConfiguracoes->setCurrentIndex(2);  // "WebService"
}

// Rebuilds the list of suggested ports from what the device finds, then the examples, and keeps
// the configured port in the edit whether or not it is listed. The printer's address is kept for
// the serial button, so the printer must remain alive while that button can be pressed.
void TPaginasConfiguracao::PreencherPortas(TZeltPosPrinter& impressora) {
  FImpressora = &impressora;
  std::vector<std::string> portas;
  impressora.Device().AcharPortasSeriais(portas, 64);
  // A serial port found by its Windows number is listed by the device it is here.
  for (std::string& p : portas)
    if (ComecaCom(p, "COM")) p = impressora.Device().CaminhoDaPorta(p);
  impressora.Device().AcharPortasRAW(portas);
  // Examples of the forms a port takes here (the Windows forms still work when typed).
  for (const char* exemplo : {"USB", "/dev/usb/lp0", "/dev/lp0", "TCP:192.168.0.31:9100"})
    portas.emplace_back(exemplo);
  // Emptying and refilling the combo changes its text, and FPorta's handler stores each new text
  // in PosPrinter.Porta. Without the blocker the configured port would be lost before the last
  // line of this method reads it.
  const QSignalBlocker bloqueio(FPorta);
  FPorta->clear();
  for (const std::string& p : portas) FPorta->addItem(Q(p));
  // The first item added to an empty combo becomes the current one, so the configured port has to
  // be put back after the items are in.
  FPorta->setEditText(Q(FValores.PosPrinter.Porta));
}

// ---- pickers ----

void TPaginasConfiguracao::DefinirSeletores(TSeletoresConfiguracao seletores) {
  // The pickers may be replaced by a later call, but the serial dialog is made once, with the
  // dialogs of the first call that brings them. Until then FSerial stays null and the serial
  // button does nothing.
  FSeletores = std::move(seletores);
  if (FSerial == nullptr && FSeletores.Dialogos != nullptr)
    FSerial = new TfrmConfiguraSerial(*FSeletores.Dialogos, this);
}

TfrmSelecionarCertificado& TPaginasConfiguracao::SeletorCertificado() {
  // Made at the first request and reused afterwards, so a run that never picks a certificate never
  // builds the dialog.
  if (FSeletorCertificado == nullptr) FSeletorCertificado = new TfrmSelecionarCertificado(this);
  return *FSeletorCertificado;
}

// The gate for the picker buttons. Its null check is what lets their actions use
// FSeletores.Dialogos without checking it again, so an action that opens a dialog should be
// reached through here. When the caller supplied an Executar of its own, the action runs inside
// that one.
void TPaginasConfiguracao::Executar(const std::function<void()>& acao) {
  if (FSeletores.Dialogos == nullptr) return;
  if (FSeletores.Executar) {
    FSeletores.Executar(acao);
  } else {
    acao();
  }
}

// Puts a button to the right of a field that already sits in a form: a new row widget takes the
// field's place in the layout, and then receives the field and the button. The field must already
// be in its parent's layout when this is called. Afterwards its parent is the row, no longer the
// page.
void TPaginasConfiguracao::BotaoAoLado(QWidget* campo, const char* nome, const char* texto,
                                       const std::function<void()>& acao) {
  auto* linha = new QWidget(campo->parentWidget());
  // replaceWidget gives back the layout item that held the field, and the caller owns it; deleting
  // it frees the item, not the field. This must come before h takes the field, because that
  // changes the field's parent and the old place could no longer be found through it.
  delete campo->parentWidget()->layout()->replaceWidget(campo, linha);  // the edit's old place
  auto* h = new QHBoxLayout(linha);
  h->setContentsMargins(0, 0, 0, 0);
  // The stretch of 1 gives the field the spare width, and the button keeps its own size.
  h->addWidget(campo, 1);
  auto* b = new QPushButton(QString::fromUtf8(texto), linha);
  b->setObjectName(nome);
  h->addWidget(b);
  QObject::connect(b, &QPushButton::clicked, b, [this, acao] {
    // Mostrar runs in the same call as the action, so the control shows what the action has just
    // stored. If the action throws, the refresh is skipped with it.
    Executar([this, acao] {
      acao();
      Mostrar();
    });
  });
}

void TPaginasConfiguracao::EscolherPasta(std::string& valor) {
  // The dialog starts from this copy and returns the choice in it, so a cancelled dialog leaves
  // the setting as it was. An empty setting starts in the program's folder.
  std::string pasta = valor;
  if (pasta.empty()) pasta = (FSeletores.PastaPrograma / "").string();
  if (FSeletores.Dialogos->EscolherPasta("settings.folder", "Selecione a pasta", pasta))
    valor = pasta;
}

// ---- binding ----

QLineEdit* TPaginasConfiguracao::VincularTexto(QFormLayout* f, const char* rotulo, const char* nome,
                                               std::string& valor, bool mascarado) {
  auto* e = new QLineEdit(f->parentWidget());
  e->setObjectName(nome);
  // Masking changes only what is drawn; the binding still stores the text as typed.
  if (mascarado) e->setEchoMode(QLineEdit::Password);
  f->addRow(QString::fromUtf8(rotulo), e);
  // textEdited comes from the user's editing and not from setText, so a refresh cannot write back.
  // The handler keeps a reference to the setting, which therefore has to outlive the edit.
  QObject::connect(e, &QLineEdit::textEdited, e, [&valor](const QString& t) { valor = S(t); });
  FMostrar.push_back([e, &valor] {
    // setText moves the cursor to the end and clears the undo history, so a text that already
    // matches is left alone when Mostrar runs on account of another field.
    if (S(e->text()) != valor) e->setText(Q(valor));
  });
  return e;
}

// The setting is the position in itens, so the order of the labels is part of the stored format:
// an item inserted in the middle would change the meaning of saved numbers. When mostrado is
// given, it decides what is displayed, while the user's choice still goes to valor.
QComboBox* TPaginasConfiguracao::VincularEscolha(QFormLayout* f, const char* rotulo,
                                                 const char* nome, int& valor,
                                                 const std::vector<std::string>& itens,
                                                 const std::function<bool(int)>& disponivel,
                                                 std::function<int()> mostrado) {
  auto* c = new QComboBox(f->parentWidget());
  c->setObjectName(nome);
  for (int i = 0; i < static_cast<int>(itens.size()); ++i) {
    std::string texto = itens[i];
    // An unavailable item is only marked. Leaving it out would shift the positions of those after
    // it.
    if (disponivel && !disponivel(i)) texto += " (indisponível)";
    c->addItem(Q(texto));
  }
  f->addRow(QString::fromUtf8(rotulo), c);
  // activated fires only for the user, and even when the item picked is the one already shown.
  // That matters with mostrado: if valor is 3 but 1 is displayed, picking 1 stores 1, although the
  // combo's index has not changed.
  QObject::connect(c, &QComboBox::activated, c, [&valor](int i) { valor = i; });
  FMostrar.push_back([c, &valor, mostrado = std::move(mostrado)] {
    const QSignalBlocker bloqueio(c);
    const int v = mostrado ? mostrado() : valor;
    // A value outside the list selects nothing: with three items, both 5 and -1 give index -1. The
    // setting keeps its number until the user picks an item.
    c->setCurrentIndex(v >= 0 && v < c->count() ? v : -1);
  });
  return c;
}

void TPaginasConfiguracao::VincularMarca(QFormLayout* f, const char* rotulo, const char* nome,
                                         bool& valor) {
  auto* m = new QCheckBox(QString::fromUtf8(rotulo), f->parentWidget());
  m->setObjectName(nome);
  f->addRow(m);
  // toggled also fires when setChecked changes the box, unlike the signals used for texts and
  // choices, so the refresh below has to block it.
  QObject::connect(m, &QCheckBox::toggled, m, [&valor](bool v) { valor = v; });
  FMostrar.push_back([m, &valor] {
    const QSignalBlocker bloqueio(m);
    m->setChecked(valor);
  });
}

void TPaginasConfiguracao::VincularNumero(QFormLayout* f, const char* rotulo, const char* nome,
                                          int& valor, int minimo, int maximo, int passo) {
  auto* n = new QSpinBox(f->parentWidget());
  n->setObjectName(nome);
  // The range is set before the signal is connected. A new spin box holds 0, and a minimum of
  // 1000, as for the time limit, moves it to 1000 at once; with the handler already connected,
  // that would overwrite the loaded setting.
  n->setRange(minimo, maximo);
  n->setSingleStep(passo);
  f->addRow(QString::fromUtf8(rotulo), n);
  QObject::connect(n, &QSpinBox::valueChanged, n, [&valor](int v) { valor = v; });
  FMostrar.push_back([n, &valor] {
    // setValue clamps to the range, and the blocker keeps the clamped number out of the setting: a
    // time limit of 500 is displayed as 1000 but stays 500 until the user changes it.
    const QSignalBlocker bloqueio(n);
    n->setValue(valor);
  });
}

void TPaginasConfiguracao::VincularRadio(QFormLayout* f, const char* rotulo, const char* nome,
                                         int& valor, const std::vector<std::string>& itens) {
  auto* caixa = new QGroupBox(QString::fromUtf8(rotulo), f->parentWidget());
  caixa->setObjectName(nome);
  auto* linha = new QHBoxLayout(caixa);
  auto* grupo = new QButtonGroup(caixa);
  for (int i = 0; i < static_cast<int>(itens.size()); ++i) {
    auto* b = new QRadioButton(Q(itens[i]), caixa);
    // The id is the position in itens and is what gets stored, so the first button means 0.
    // Without an explicit id the group would assign negative numbers of its own.
    grupo->addButton(b, i);
    linha->addWidget(b);
  }
  f->addRow(caixa);
  QObject::connect(grupo, &QButtonGroup::idClicked, caixa, [&valor](int i) { valor = i; });
  FMostrar.push_back([grupo, &valor] {
    // No selection needs the group open for a moment: an exclusive group keeps one checked.
    grupo->setExclusive(false);
    // A value that matches no id, such as 7 with three buttons, leaves them all unchecked.
    for (QAbstractButton* b : grupo->buttons()) b->setChecked(grupo->id(b) == valor);
    grupo->setExclusive(true);
  });
}

// ---- the pages ----

QWidget* TPaginasConfiguracao::PaginaCertificado() {
  QFormLayout* f = nullptr;
  QWidget* pagina = NovaPagina(this, f);
  TSecaoCertificado& c = FValores.Certificado;
  // What the component uses, not a Windows library it stands in for.
  const auto emUso = [&c](int TSecaoCertificado::*campo) {
    return [&c, campo] { return BibliotecasEmUso(c).*campo; };
  };
  VincularEscolha(f, "Biblioteca de segurança", "cbSSLLib", c.SSLLib, RotulosSSLLib(), SSLLibDisponivel,
                  emUso(&TSecaoCertificado::SSLLib));
  VincularEscolha(f, "Biblioteca do certificado", "cbCryptLib", c.CryptLib, RotulosCryptLib(),
                  CryptLibDisponivel, emUso(&TSecaoCertificado::CryptLib));
  VincularEscolha(f, "Biblioteca de comunicação (HTTPS)", "cbHttpLib", c.HttpLib, RotulosHttpLib(),
                  HttpLibDisponivel, emUso(&TSecaoCertificado::HttpLib));
  VincularEscolha(f, "Biblioteca de assinatura do XML", "cbXmlSignLib", c.XmlSignLib, RotulosXmlSignLib(),
                  XmlSignLibDisponivel, emUso(&TSecaoCertificado::XmlSignLib));
  VincularTexto(f, "URL para PFX", "edtURLPFX", c.URL);
  BotaoAoLado(VincularTexto(f, "Caminho", "edtCaminho", c.Caminho), "sbtnCaminhoCert", "...", [this, &c] {
    // Holds the starting folder on the way in and the chosen file on the way out; it is copied to
    // the setting only when the dialog is confirmed.
    std::string arquivo = FSeletores.PastaPrograma.string();
    if (FSeletores.Dialogos->AbrirArquivo("settings.cert-file", "Selecione o Certificado",
                                          "Arquivos PFX (*.pfx);;Todos os Arquivos (*)", arquivo))
      c.Caminho = arquivo;
  });
  VincularTexto(f, "Senha", "edtSenha", c.Senha, true);
  QLineEdit* numSerie = VincularTexto(f, "Número de Série", "edtNumSerie", c.NumSerie);
  BotaoAoLado(numSerie, "sbtnNumSerie", "...", [this, &c] {
    if (!FSeletores.Certificados) return;
    // The serial number is replaced only when the selection yields one; otherwise the present one
    // stays.
    if (auto serie = SeletorCertificado().Selecionar(FSeletores.Certificados())) c.NumSerie = *serie;
  });
  // The edit now sits in the row made by the previous call, so its parent is passed and that whole
  // row is wrapped in another: edit, "...", "Selecionar". Passing the edit itself would put this
  // button between the edit and the "..." button.
  BotaoAoLado(numSerie->parentWidget(), "sbtnGetCert", "Selecionar", [this, &c] {
    if (FSeletores.SelecaoDoSistema) c.NumSerie = FSeletores.SelecaoDoSistema();
  });
  SomenteDigitos(VincularTexto(f, "Alerta de vencimento (dias)", "edtAlertaVencimentoCer",
                               c.AlertaVencimento));
  // A3 tokens and cards come with their makers' PKCS#11 libraries.
  BotaoAoLado(VincularTexto(f, "Biblioteca PKCS#11 (A3)", "edtModuloPKCS11", c.ModuloPKCS11),
              "sbtnModuloPKCS11", "...", [this, &c] {
                // Browsing starts at the library already set, or in /usr/lib when there is none.
                std::string arquivo = c.ModuloPKCS11.empty() ? std::string("/usr/lib") : c.ModuloPKCS11;
                if (FSeletores.Dialogos->AbrirArquivo(
                        "settings.pkcs11-module", "Selecione a biblioteca PKCS#11 do token",
                        "Bibliotecas PKCS#11 (*.so *.so.*);;Todos os Arquivos (*)", arquivo))
                  c.ModuloPKCS11 = arquivo;
              });
  return pagina;
}

QWidget* TPaginasConfiguracao::PaginaGeral() {
  QFormLayout* f = nullptr;
  QWidget* pagina = NovaPagina(this, f);
  TSecaoGeral& g = FValores.Geral;
  VincularMarca(f, "Atualizar XML", "cbxAtualizarXML", g.AtualizarXML);
  VincularMarca(f, "Exibir Erro Schema", "cbxExibirErroSchema", g.ExibirErroSchema);
  VincularMarca(f, "Exibir Status da Emissão", "cbxStatus", g.StatusEmissao);
  VincularTexto(f, "Formato Alerta", "edtFormatoAlerta", g.FormatoAlerta);
  QComboBox* forma = VincularEscolha(f, "Forma de Emissão", "cbFormaEmissao", g.FormaEmissao, RotulosTipoEmissao());
  QComboBox* modelo = VincularEscolha(f, "Modelo Documento Fiscal", "cbModeloDF", g.ModeloDF, RotulosModeloDF());
  // The forms that do not serve the chosen model are marked (their positions stay), as the
  // model is shown or changed.
  const auto marcar = [forma, &g] {
    // Each label is rebuilt from the plain list instead of being added to the text on display, so
    // repeated runs do not pile up restrictions. An empty restriction restores the plain label,
    // and the item's index, which is what is stored, does not change.
    const std::vector<std::string> rotulos = RotulosTipoEmissao();
    for (int i = 0; i < forma->count() && i < static_cast<int>(rotulos.size()); ++i) {
      const std::string restricao = RestricaoTipoEmissao(g.ModeloDF, i);
      forma->setItemText(i, Q(restricao.empty() ? rotulos[static_cast<std::size_t>(i)]
                                                : rotulos[static_cast<std::size_t>(i)] + " (" + restricao + ")"));
    }
  };
  FMostrar.push_back(marcar);
  // Connected after VincularEscolha's own handler for the same signal. Qt calls handlers in the
  // order they were connected, so g.ModeloDF already holds the new model when marcar reads it.
  QObject::connect(modelo, &QComboBox::activated, forma, marcar);
  VincularEscolha(f, "Versão Documento Fiscal", "cbVersaoDF", g.VersaoDF, RotulosVersaoDF());
  VincularEscolha(f, "Versão QRCode", "cbVersaoQRCode", g.VersaoQRCode, RotulosVersaoQRCode());
  VincularTexto(f, "IdToken/IdCSC (Somente para NFC-e)", "edtIdToken", g.IdToken);
  VincularTexto(f, "Token/CSC (Somente para NFC-e)", "edtToken", g.Token, true);
  VincularMarca(f, "Salvar Arquivos de Envio e Resposta", "ckSalvar", g.Salvar);
  VincularMarca(f, "Retirar Acentos dos XMLs enviados", "cbxRetirarAcentos", g.RetirarAcentos);
  // The edit can be typed into as well as filled by the picker, so both ways lead to the same
  // setting.
  BotaoAoLado(VincularTexto(f, "Logs", "edtPathLogs", g.PathSalvar), "sbtnPathSalvar", "...",
              [this, &g] { EscolherPasta(g.PathSalvar); });
  BotaoAoLado(VincularTexto(f, "Schemas", "edtPathSchemas", g.PathSchemas), "spPathSchemas", "...",
              [this, &g] { EscolherPasta(g.PathSchemas); });
  return pagina;
}

QWidget* TPaginasConfiguracao::PaginaWebService() {
  QFormLayout* f = nullptr;
  QWidget* pagina = NovaPagina(this, f);
  TSecaoWebService& w = FValores.WebService;
  // Bound by hand because this setting keeps the state's letters, not its position as
  // VincularEscolha would. The items follow kUFs in order, so an index of the combo is also an
  // index of that table.
  auto* uf = new QComboBox(f->parentWidget());
  uf->setObjectName("cbUF");
  for (std::string_view sigla : kUFs) uf->addItem(Q(std::string(sigla)));
  f->addRow("UF", uf);
  QObject::connect(uf, &QComboBox::activated, uf, [&w](int i) {
    w.UF = i >= 0 ? std::string(kUFs[static_cast<std::size_t>(i)]) : "";
  });
  FMostrar.push_back([uf, &w] {
    const QSignalBlocker bloqueio(uf);
    // IndiceUF turns the stored letters back into the combo's position.
    uf->setCurrentIndex(IndiceUF(w.UF));
  });
  // Stored by position: 0 for "Produção", 1 for "Homologação".
  VincularRadio(f, "Selecione o Ambiente de Destino", "rgTipoAmb", w.Ambiente,
                {"Produção", "Homologação"});
  VincularMarca(f, "Visualizar Mensagem", "cbxVisualizar", w.Visualizar);
  VincularMarca(f, "Salvar envelope SOAP", "cbxSalvarSOAP", w.SalvarSOAP);
  VincularMarca(f, "Ajustar \"Aguardar\" automaticamente", "cbxAjustarAut", w.AjustarAut);
  VincularTexto(f, "Aguardar", "edtAguardar", w.Aguardar);
  VincularTexto(f, "Tentativas", "edtTentativas", w.Tentativas);
  VincularTexto(f, "Intervalo", "edtIntervalo", w.Intervalo);
  // The arrows move by 10 ms; any whole number from 1000 to 999999 can also be typed.
  VincularNumero(f, "Tempo limite (ms)", "seTimeOut", w.TimeOut, 1000, 999999, 10);
  QComboBox* tipoSSL = VincularEscolha(f, "Versão do TLS", "cbSSLType", w.SSLType, RotulosSSLType());
  tipoSSL->setToolTip(QString::fromUtf8("Depende da biblioteca de comunicação (HTTPS)"));
  // The TLS version is a choice of the WinHttp and OpenSSL transports only.
  FMostrar.push_back([tipoSSL, this] {
    // Decided from the configured library at each Mostrar, not from the one the certificate page
    // displays as in use. Disabling the combo does not touch w.SSLType, so the choice is still
    // there when it is enabled again.
    const int http = FValores.Certificado.HttpLib;
    tipoSSL->setEnabled(http == static_cast<int>(TSSLHttpLib::httpWinHttp) ||
                        http == static_cast<int>(TSSLHttpLib::httpOpenSSL));
  });
  auto* proxy = new QGroupBox("Proxy", f->parentWidget());
  // A form installed on the group box makes p->parentWidget() the box, so the same helpers place
  // their controls inside it.
  auto* p = new QFormLayout(proxy);
  VincularTexto(p, "Host", "edtProxyHost", FValores.Proxy.Host);
  VincularTexto(p, "Porta", "edtProxyPorta", FValores.Proxy.Porta);
  VincularTexto(p, "Usuário", "edtProxyUser", FValores.Proxy.User);
  VincularTexto(p, "Senha", "edtProxySenha", FValores.Proxy.Pass, true);
  f->addRow(proxy);
  return pagina;
}

QWidget* TPaginasConfiguracao::PaginaEmitente() {
  QFormLayout* f = nullptr;
  QWidget* pagina = NovaPagina(this, f);
  TSecaoEmitente& e = FValores.Emitente;
  VincularTexto(f, "CNPJ", "edtEmitCNPJ", e.CNPJ);
  VincularTexto(f, "Inscrição Estadual", "edtEmitIE", e.IE);
  VincularTexto(f, "Razão Social", "edtEmitRazao", e.RazaoSocial);
  VincularTexto(f, "Fantasia", "edtEmitFantasia", e.Fantasia);
  VincularTexto(f, "Fone", "edtEmitFone", e.Fone);
  SomenteDigitos(VincularTexto(f, "CEP", "edtEmitCEP", e.CEP));
  VincularTexto(f, "Logradouro", "edtEmitLogradouro", e.Logradouro);
  VincularTexto(f, "Número", "edtEmitNumero", e.Numero);
  VincularTexto(f, "Complemento", "edtEmitComp", e.Complemento);
  VincularTexto(f, "Bairro", "edtEmitBairro", e.Bairro);
  VincularTexto(f, "Cód. Cidade", "edtEmitCodCidade", e.CodCidade);
  VincularTexto(f, "Cidade", "edtEmitCidade", e.Cidade);
  // The issuer's own state, typed as free text and kept apart from the one chosen on the
  // WebService page.
  VincularTexto(f, "UF", "edtEmitUF", e.UF);
  // What is kept is the position: 0 for the first regime, 2 for "Regime Normal".
  VincularEscolha(f, "Tipo de Empresa", "cbTipoEmpresa", e.CRT,
                  {"Simples Nacional", "Simples Nacional, excesso sublimite de receita bruta",
                   "Regime Normal"});
  VincularTexto(f, "Autorizados a baixar o XML", "edtAutXML", e.AutXML);
  auto* resp = new QGroupBox(QString::fromUtf8("Responsável Técnico"), f->parentWidget());
  auto* r = new QFormLayout(resp);
  // These two fields belong to the RespTecnico section, although they are shown on the issuer's
  // page.
  VincularTexto(r, "IdCSRT", "edtIdCSRT", FValores.RespTecnico.IdCSRT);
  VincularTexto(r, "CSRT", "edtCSRT", FValores.RespTecnico.CSRT, true);
  f->addRow(resp);
  return pagina;
}

QWidget* TPaginasConfiguracao::PaginaArquivos() {
  QFormLayout* f = nullptr;
  QWidget* pagina = NovaPagina(this, f);
  TSecaoArquivos& a = FValores.Arquivos;
  VincularMarca(f, "Salvar Arquivos", "cbxSalvarArqs", a.Salvar);
  VincularMarca(f, "Criar Pastas Mensalmente", "cbxPastaMensal", a.PastaMensal);
  VincularMarca(f, "Adicionar Literal no nome das pastas", "cbxAdicionaLiteral", a.AddLiteral);
  VincularMarca(f, "Salvar Documento pelo campo Data de Emissão", "cbxEmissaoPathNFe",
                a.EmissaoPathNFe);
  VincularMarca(f, "Salvar Arquivos de Eventos", "cbxSalvaPathEvento", a.SalvarPathEvento);
  VincularMarca(f, "Separar Arqs pelo CNPJ do Certificado", "cbxSepararPorCNPJ", a.SepararPorCNPJ);
  VincularMarca(f, "Separar Arqs pelo Modelo do Documento", "cbxSepararPorModelo",
                a.SepararPorModelo);
  // Capturing a by reference reaches FValores.Arquivos itself, not the local name, so the action
  // remains valid after this method returns.
  BotaoAoLado(VincularTexto(f, "Pasta Arquivos NFCe", "edtPathNFe", a.PathNFe), "sbPathNFe", "...",
              [this, &a] { EscolherPasta(a.PathNFe); });
  BotaoAoLado(VincularTexto(f, "Pasta Arquivos Inutilização", "edtPathInu", a.PathInu), "sbPathInu", "...",
              [this, &a] { EscolherPasta(a.PathInu); });
  BotaoAoLado(VincularTexto(f, "Pasta Arquivos Evento", "edtPathEvento", a.PathEvento), "sbPathEvento", "...",
              [this, &a] { EscolherPasta(a.PathEvento); });
  BotaoAoLado(VincularTexto(f, "Pasta Arquivos PDF", "edtPathPDF", a.PathPDF), "sbPathPDF", "...",
              [this, &a] { EscolherPasta(a.PathPDF); });
  return pagina;
}

QWidget* TPaginasConfiguracao::PaginaDocumentoAuxiliar() {
  QFormLayout* f = nullptr;
  QWidget* pagina = NovaPagina(this, f);
  TSecaoDANFE& d = FValores.DANFE;
  // The position is the stored value, so new layouts belong at the end of the list.
  VincularRadio(f, "DANFE", "rgTipoDanfe", d.Tipo, {"Retrato", "Paisagem", "Simplificado"});
  BotaoAoLado(VincularTexto(f, "Logo Marca", "edtLogoMarca", d.LogoMarca), "sbtnLogoMarca", "...",
              [this, &d] {
                std::string arquivo = FSeletores.PastaPrograma.string();
                if (FSeletores.Dialogos->AbrirArquivo(
                        "settings.logo-file", "Selecione o Logo",
                        "Arquivos BMP (*.bmp);;Todos os Arquivos (*)", arquivo))
                  d.LogoMarca = arquivo;
              });
  // Named by what prints, not by the report engine a layout was once drawn in; the file keeps
  // the choice's position, as it always has.
  VincularRadio(f, "DANFCE", "rgDANFCE", d.TipoDANFCE,
                {"Bobina (impressora do sistema)", "Impressora de cupom (ESC/POS)", "Folha A4"});
  VincularMarca(f, "Mostrar Pré-visualização", "cbxMostrarPreview", d.MostraPreview);

  auto* escpos = new QGroupBox("Impressora de cupom (ESC/POS)", f->parentWidget());
  auto* e = new QFormLayout(escpos);
  TSecaoPosPrinter& p = FValores.PosPrinter;
  VincularEscolha(e, "Modelo", "cbxModeloPosPrinter", p.Modelo, RotulosModeloPosPrinter());
  // Bound by hand because the port is free text with suggestions, not a position in a list. The
  // list is still empty here; PreencherPortas fills it later.
  FPorta = new QComboBox(escpos);
  FPorta->setObjectName("cbxPorta");
  FPorta->setEditable(true);
  e->addRow("Porta", FPorta);
  // The serial line of the port: the receipt printer's device takes what the dialog confirms.
  BotaoAoLado(FPorta, "btnSerial", "...", [this, &p] {
    // Both must be there: FSerial comes from DefinirSeletores and FImpressora from
    // PreencherPortas. The dialog starts from the text now in the combo, and the port is stored
    // only when it is confirmed; Mostrar, run by BotaoAoLado, then displays it.
    if (FSerial == nullptr || FImpressora == nullptr) return;
    std::string porta = S(FPorta->currentText());
    if (FSerial->ConfigurarSerial(FImpressora->Device(), porta)) p.Porta = porta;
  });
  // Fires for typed text and for an item picked from the list, but also for changes made by code,
  // so the places that set this combo block its signals first.
  QObject::connect(FPorta, &QComboBox::currentTextChanged, FPorta,
                   [&p](const QString& t) { p.Porta = S(t); });
  FMostrar.push_back([this, &p] {
    const QSignalBlocker bloqueio(FPorta);
    FPorta->setEditText(Q(p.Porta));
  });
  VincularEscolha(e, "Página de Código", "cbxPagCodigo", p.PaginaDeCodigo, RotulosPaginaCodigo());
  // Only what a receipt printer prints: 0 dropped the receipt's labels, -1 its amounts.
  VincularNumero(e, "Colunas", "seColunas", p.Colunas, kColunasMinimas, kColunasMaximas);
  VincularNumero(e, "Espaço entre linhas", "seEspLinhas", p.EspacoLinhas, 0, 255);
  VincularNumero(e, "Linhas entre cupons", "seLinhasPular", p.LinhasEntreCupons, 0, 999);
  VincularMarca(e, "Cortar Papel", "cbCortarPapel", p.CortarPapel);
  f->addRow(escpos);

  auto* fortes = new QGroupBox("Bobina (impressora do sistema)", f->parentWidget());
  auto* r = new QFormLayout(fortes);
  TSecaoFortes& ft = FValores.Fortes;
  VincularNumero(r, "Largura", "seLargura", ft.Largura, 0, 9999);
  VincularNumero(r, "Margem Topo", "seMargemTopo", ft.MargemTopo, 0, 999);
  VincularNumero(r, "Margem Fundo", "seMargemFundo", ft.MargemFundo, 0, 999);
  VincularNumero(r, "Margem Esquerda", "seMargemEsquerda", ft.MargemEsquerda, 0, 999);
  VincularNumero(r, "Margem Direita", "seMargemDireita", ft.MargemDireita, 0, 999);
  auto* impressora = new QLabel(QString::fromUtf8("Impressora padrão"), fortes);
  impressora->setObjectName("lImpressora");
  auto* definir = new QPushButton("Definir Impressora", fortes);
  definir->setObjectName("bImpressora");
  r->addRow(definir, impressora);
  // Connected directly instead of through Executar, so it works without the pickers and no Mostrar
  // follows; that is why the handler updates the label itself.
  QObject::connect(definir, &QPushButton::clicked, definir, [this, impressora] {
    QPrinter printer;
    QPrintDialog dialogo(&printer, this);
    if (dialogo.exec() != QDialog::Accepted) return;
    // Only the printer's name is kept. Whatever else was chosen in the dialog, such as copies or
    // page range, ends with the local QPrinter.
    FValores.Printer.Name = S(printer.printerName());
    impressora->setText(printer.printerName());
  });
  FMostrar.push_back([impressora, this] {
    // An empty name means that no printer was chosen, and the label then names the default one.
    impressora->setText(FValores.Printer.Name.empty() ? QString::fromUtf8("Impressora padrão")
                                                      : Q(FValores.Printer.Name));
  });
  f->addRow(fortes);
  return pagina;
}

QWidget* TPaginasConfiguracao::PaginaEmail() {
  QFormLayout* f = nullptr;
  QWidget* pagina = NovaPagina(this, f);
  TSecaoEmail& m = FValores.Email;
  VincularTexto(f, "Servidor SMTP", "edtSmtpHost", m.Host);
  VincularTexto(f, "Porta", "edtSmtpPort", m.Port);
  VincularTexto(f, "Usuário", "edtSmtpUser", m.User);
  VincularTexto(f, "Senha", "edtSmtpPass", m.Pass, true);
  VincularTexto(f, "Assunto do email enviado", "edtEmailAssunto", m.Assunto);
  VincularMarca(f, "SMTP exige conexão segura", "cbEmailSSL", m.SSL);
  // Bound by hand because the setting is a list of lines while the control holds a single text.
  auto* corpo = new QPlainTextEdit(f->parentWidget());
  corpo->setObjectName("mmEmailMsg");
  f->addRow("Mensagem", corpo);
  QObject::connect(corpo, &QPlainTextEdit::textChanged, corpo, [corpo, &m] {
    m.Mensagem.clear();
    // Empty lines are kept, so the text survives the round trip: "A\n\nB" becomes "A", "" and "B",
    // and joining them gives the same text again.
    const QStringList linhas = corpo->toPlainText().split('\n');
    for (const QString& l : linhas) m.Mensagem.push_back(S(l));
    // Splitting an empty text yields one empty line; it is dropped so that an empty body is stored
    // as no lines at all.
    if (m.Mensagem.size() == 1 && m.Mensagem[0].empty()) m.Mensagem.clear();
  });
  FMostrar.push_back([corpo, &m] {
    QStringList linhas;
    for (const std::string& l : m.Mensagem) linhas << Q(l);
    const QString texto = linhas.join('\n');
    // As with the single-line texts, an unchanged body is not set again, which would lose the
    // cursor's place and the undo history.
    if (corpo->toPlainText() == texto) return;
    // textChanged also fires for setPlainText, and its handler would clear and rebuild the very
    // list being shown.
    const QSignalBlocker bloqueio(corpo);
    corpo->setPlainText(texto);
  });
  return pagina;
}

}  // namespace zelt::nfce
