// apps/nfce/programa/paginas_operacoes.cpp
#include "apps/nfce/programa/paginas_operacoes.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <exception>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "apps/nfce/configuracao_arquivo.hpp"
#include "apps/nfce/controlador.hpp"
#include "apps/nfce/programa/paginas_configuracao.hpp"
#include "fiscal/services/zelt_nfe.hpp"

namespace zelt::nfce {

namespace {

// The explicit size keeps text whole even when it holds a zero byte, where a plain C string
// conversion would stop. Bytes that are not valid UTF-8 become replacement characters, so passing
// such text through Q and then S does not give the same bytes back.
QString Q(const std::string& s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}
std::string S(const QString& s) { return s.toUtf8().toStdString(); }

// Read-only is the default here; a page the user may type into has to switch it off again after
// the call, as MemoDados does.
QPlainTextEdit* Memo(QWidget* pai, const char* nome) {
  auto* m = new QPlainTextEdit(pai);
  m->setObjectName(nome);
  m->setReadOnly(true);
  m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  return m;
}

// The component starts each exchange with "Inicio " and its class name; the Log page is read
// at the counter, so it names the exchange in words instead.
std::string PalavrasDoLog(const std::string& linha) {
  // Names are compared whole, so the order of the entries does not matter and "TNFeConsulta" does
  // not catch "TNFeConsultaCadastro". A class added here needs its exact spelling.
  static const std::pair<const char*, const char*> kServicos[] = {
      {"TNFeStatusServico", "consulta do status do serviço"},
      {"TNFeRecepcao", "envio para autorização"},
      {"TNFeRetRecepcao", "consulta do recibo"},
      {"TNFeRecibo", "consulta do recibo"},
      {"TNFeConsulta", "consulta pela chave de acesso"},
      {"TNFeInutilizacao", "inutilização de numeração"},
      {"TNFeEnvEvento", "envio de evento"},
      {"TNFeConsultaCadastro", "consulta de cadastro"},
      {"TDistribuicaoDFe", "distribuição de documentos"},
      {"TAdministrarCSCNFCe", "administração do CSC"},
  };
  constexpr std::string_view kInicio = "Inicio ";
  // rfind with position 0 only tests the start of the line, so "Inicio " further along leaves it
  // untouched. "Inicio TNFeRecepcao" passes, classe becomes "TNFeRecepcao" and the result is
  // "Início: envio para autorização".
  if (linha.rfind(kInicio, 0) != 0) return linha;
  const std::string classe = linha.substr(kInicio.size());
  for (const auto& [nome, palavras] : kServicos)
    if (classe == nome) return std::string("Início: ") + palavras;
  // A name the table lacks still gets general words if it looks like a class: a capital T and at
  // least one more character. "Inicio do lote" leaves "do lote", which fails the test, so the line
  // is shown as it came.
  if (classe.size() > 1 && classe[0] == 'T') return "Início: troca com o servidor";
  return linha;
}

}  // namespace

// Builds the operation side of a window that already exists: "pgcBotoes" with at least one page,
// "pgRespostas" and "MemoResp" must be there, since they are used later without a null test. The
// two tab widgets are looked up before the Montar... methods that fill them. Clicks go through
// Rodar to FOperacoes, which receives this object so that it can write to the answer pages. As a
// QObject child of the window, this object is deleted with it.
TPaginasOperacoes::TPaginasOperacoes(QMainWindow& janela, TPaginasConfiguracao& paginasConfiguracao,
                                     TControladorNFCe& controlador,
                                     TConfiguracaoIniNFCe& configuracao)
    : QObject(&janela), FJanela(janela), FControlador(controlador), FConfiguracao(configuracao) {
  FOperacoes = std::make_unique<TOperacoesNFCe>(controlador, configuracao, *this);
  FBotoes = janela.findChild<QTabWidget*>("pgcBotoes");
  FRespostas = janela.findChild<QTabWidget*>("pgRespostas");
  MemoResp = janela.findChild<QPlainTextEdit*>("MemoResp");
  MontarPaginasOperacao();
  MontarPaginasResposta();
  MontarFerramentasCertificado(paginasConfiguracao);
  // Filled after MontarFerramentasCertificado, which creates FFerramentas. These are the controls
  // Rodar disables during an operation; an entry may be null, and Rodar skips it.
  FControlesDeOperacao = {FBotoes, FFerramentas, janela.findChild<QWidget*>("btnSalvarConfig")};

  FStatus = std::make_unique<TJanelaStatus>(janela, configuracao);

  // The component's callbacks are set last because they use what was built above: a log line needs
  // memoLog.
  TZeltNFe& nfe = configuracao.Componentes().NFe;
  // Every line the component logs reaches "Log"; an error stays unhandled, so it is still
  // raised after the line was shown.
  nfe.OnGerarLog = [this](const std::string& l, bool&) { AcrescentarLog(PalavrasDoLog(l)); };
  // AoMudarStatus uses FStatus without a test, so the status window has to be created before this
  // assignment.
  nfe.OnStatusChange = [this] { AoMudarStatus(); };
}

// Both callbacks hold this object's pointer, while the component belongs to the configuration.
// Clearing them keeps a later log line or status change from reaching a destroyed object; the
// configuration must therefore still be alive here.
TPaginasOperacoes::~TPaginasOperacoes() {
  TZeltNFe& nfe = FConfiguracao.Componentes().NFe;
  nfe.OnGerarLog = nullptr;
  nfe.OnStatusChange = nullptr;
}

// Returns the page with this exact title, or makes one at posicao. For a page that is found,
// posicao is ignored and its layout is kept; a grid is added only when it has none. Because the
// title is the key, renaming a tab elsewhere makes a second page appear here.
QWidget* TPaginasOperacoes::Pagina(const char* titulo, int posicao) {
  const QString texto = QString::fromUtf8(titulo);
  for (int i = 0; i < FBotoes->count(); ++i)
    if (FBotoes->tabText(i) == texto) {
      QWidget* w = FBotoes->widget(i);
      if (w->layout() == nullptr) new QGridLayout(w);
      return w;
    }
  auto* w = new QWidget(FBotoes);
  new QGridLayout(w);
  FBotoes->insertTab(posicao, w, texto);
  return w;
}

// Creates a button that runs one parameterless method of TOperacoesNFCe through Rodar. The caption
// is read at the click, so the log shows the text the button has at that moment.
QPushButton* TPaginasOperacoes::Botao(QWidget* pagina, const char* nome, const char* texto,
                                      void (TOperacoesNFCe::*acao)(), bool visivel) {
  auto* b = new QPushButton(QString::fromUtf8(texto), pagina);
  b->setObjectName(nome);
  if (auto* grade = qobject_cast<QGridLayout*>(pagina->layout())) {
    // The count before adding gives the next free cell, two per row: with four items present, n is
    // 4 and the button goes to row 2, column 0. Hidden buttons count too and keep their cell,
    // which is why the hidden ones are added after the visible ones.
    const int n = grade->count();
    grade->addWidget(b, n / 2, n % 2);
  } else if (pagina->layout() != nullptr) {
    pagina->layout()->addWidget(b);
  }
  if (!visivel) b->setVisible(false);
  connect(b, &QPushButton::clicked, this,
          [this, b, acao] { Rodar(b->text(), [this, acao] { (FOperacoes.get()->*acao)(); }); });
  return b;
}

void TPaginasOperacoes::MontarPaginasOperacao() {
  // "Principal": the panel and the test buttons below the settings edits of the page.
  QWidget* principal = FBotoes->widget(0);
  // The cast gives null when the first page has no form layout; the three buttons then still exist
  // as children of the page, but get no row.
  auto* form = qobject_cast<QFormLayout*>(principal->layout());
  auto* painel = new QPushButton("Painel NFCe", principal);
  painel->setObjectName("Button3");
  // AbrirPainel is tested at the click, not here, so it may be assigned after construction. Until
  // then a click is logged and does nothing more.
  connect(painel, &QPushButton::clicked, this, [this, painel] {
    Rodar(painel->text(), [this] {
      if (AbrirPainel) AbrirPainel();
    });
  });
  auto* teste = new QPushButton(QString::fromUtf8("Teste emissão"), principal);
  teste->setObjectName("Button1");
  connect(teste, &QPushButton::clicked, this,
          [this, teste] { Rodar(teste->text(), [this] { FOperacoes->Button1Click(); }); });
  auto* cancelar = new QPushButton(QString::fromUtf8("Cancelar última venda"), principal);
  cancelar->setObjectName("Button2");
  connect(cancelar, &QPushButton::clicked, this,
          [this, cancelar] { Rodar(cancelar->text(), [this] { FOperacoes->Button2Click(); }); });
  if (form != nullptr) {
    form->addRow(painel);
    form->addRow(teste, cancelar);
  }
  // Both test buttons start hidden; MostrarBotoesTeste finds them by their object names and shows
  // them, so "Button1" and "Button2" must match there.
  teste->setVisible(false);
  cancelar->setVisible(false);

  using O = TOperacoesNFCe;
  // Pages are requested in rising position, so each new tab is inserted after those already
  // placed. Changing the order of these calls can change the order of the tabs.
  QWidget* envios = Pagina("Envios", 1);
  Botao(envios, "btnEnviarEmail", "Enviar XML Email", &O::btnEnviarEmailClick);
  Botao(envios, "btnImprimirDANFCE", "Imprimir DANFCE", &O::btnImprimirDANFCEClick);
  Botao(envios, "btnGerarPDF", "Gerar PDF", &O::btnGerarPDFClick);
  Botao(envios, "btnImprimirDANFCEOffline", "Imprimir DANFCE Offline",
        &O::btnImprimirDANFCEOfflineClick);
  Botao(envios, "btnValidarRegrasNegocio", "Validar Regras de Negócio",
        &O::btnValidarRegrasNegocioClick, false);
  Botao(envios, "btnImportarXML", "Importar TXT/XML", &O::btnImportarXMLClick, false);
  Botao(envios, "btnValidarXML", "Validar XML", &O::btnValidarXMLClick, false);
  Botao(envios, "btnImprimir", "Imprimir DANFE", &O::btnImprimirClick, false);
  Botao(envios, "btnAdicionarProtocolo", "Adicionar Protocolo ao XML",
        &O::btnAdicionarProtocoloClick, false);
  Botao(envios, "btnCarregarXMLEnviar", "Carregar XML e Enviar", &O::btnCarregarXMLEnviarClick,
        false);
  Botao(envios, "btnValidarAssinatura", "Validar Assinatura", &O::btnValidarAssinaturaClick, false);
  Botao(envios, "btnCriarEnviar", "Criar e Enviar", &O::btnCriarEnviarClick, false);
  Botao(envios, "btnGerarTXT", "Gerar TXT", &O::btnGerarTXTClick, false);
  Botao(envios, "btnGerarXML", "Gerar NFe", &O::btnGerarXMLClick, false);

  QWidget* consultas = Pagina("Consultas", 2);
  Botao(consultas, "btnStatusServ", "Status de Serviço", &O::btnStatusServClick);
  Botao(consultas, "btnConsultarChave", "Consultar pela Chave", &O::btnConsultarChaveClick);
  Botao(consultas, "btnConsCad", "Consulta Cadastro", &O::btnConsCadClick);
  Botao(consultas, "btnAdministrarCSC", "Administrar CSC", &O::btnAdministrarCSCClick);
  Botao(consultas, "btnConsultar", "Consultar carregando XML", &O::btnConsultarClick, false);
  Botao(consultas, "btnConsultarRecibo", "Consultar Recibo Lote", &O::btnConsultarReciboClick,
        false);

  QWidget* eventos = Pagina("Eventos", 3);
  Botao(eventos, "btnCancelarXML", "Cancelamento com XML", &O::btnCancelarXMLClick);
  Botao(eventos, "btnCancelarChave", "Cancelamento pela Chave", &O::btnCancelarChaveClick);
  Botao(eventos, "btnCartadeCorrecao", "Carta de Correção", &O::btnCartadeCorrecaoClick);
  Botao(eventos, "btnAtorInterNFeTransp", "Ator Interessado na NF-e Transp.",
        &O::btnAtorInterNFeTranspClick);
  Botao(eventos, "btnEventoEPEC", "EPEC", &O::btnEventoEPECClick);
  Botao(eventos, "btnInsucessoEntrega", "Insucesso na Entrega", &O::btnInsucessoEntregaClick);
  Botao(eventos, "btnCancInsucessoEntrega", "Canc. Insucesso na Entrega",
        &O::btnCancInsucessoEntregaClick);
  Botao(eventos, "btnEventoECONF", "ECONF", &O::btnEventoECONFClick);
  Botao(eventos, "btnEventoCancECONF", "Cancelar ECONF", &O::btnEventoCancECONFClick);
  Botao(eventos, "btnImprimirEvento", "Imprimir Evento", &O::btnImprimirEventoClick);
  Botao(eventos, "btnEnviarEventoEmail", "Enviar Evento Email", &O::btnEnviarEventoEmailClick);
  QWidget* inutilizacao = Pagina("Inutilização", 4);
  Botao(inutilizacao, "btnInutilizar", "Inutilizar Numeração", &O::btnInutilizarClick);
  Botao(inutilizacao, "btnInutilizarImprimir", "Imprimir Inutilização",
        &O::btnInutilizarImprimirClick);
  QWidget* distribuicao = Pagina("Distribuição DF-e", 5);
  Botao(distribuicao, "btnDistrDFePorUltNSU", "Distribuição DF-e por último NSU",
        &O::btnDistrDFePorUltNSUClick);
  Botao(distribuicao, "btnDistrDFePorNSU", "Distribuição DF-e por NSU", &O::btnDistrDFePorNSUClick);
  Botao(distribuicao, "btnDistrDFePorChave", "Distribuição DF-e por Chave",
        &O::btnDistrDFePorChaveClick);
  // The four manifestations share one handler; the button chooses the kind.
  const struct {
    const char* nome;
    const char* texto;
    TpcnTpEvento tipo;
  } manifestacoes[] = {
      {"btnManifDestConfirmacao", "Manif. Dest. - Conf. Operação",
       TpcnTpEvento::teManifDestConfirmacao},
      {"btnManifDestDesconhecimento", "Manif. Dest. - Desconhecimento",
       TpcnTpEvento::teManifDestDesconhecimento},
      {"btnManifDestCiencia", "Manif. Dest. - Ciência", TpcnTpEvento::teManifDestCiencia},
      {"btnManifDestOperNaoRealizada", "Manif. Dest. - Oper. Não Realizada",
       TpcnTpEvento::teManifDestOperNaoRealizada}};
  // These buttons are wired by hand because Botao only accepts a method without parameters, and
  // this handler needs the event kind. The grid rule is the same: on a page that started empty the
  // three buttons above take cells 0 to 2, so the first one here has n = 3 and goes to row 1,
  // column 1.
  for (const auto& m : manifestacoes) {
    auto* b = new QPushButton(QString::fromUtf8(m.texto), distribuicao);
    b->setObjectName(m.nome);
    auto* grade = static_cast<QGridLayout*>(distribuicao->layout());
    const int n = grade->count();
    grade->addWidget(b, n / 2, n % 2);
    // The kind is copied for the lambda, since the table is local and is gone long before a click.
    const TpcnTpEvento tipo = m.tipo;
    connect(b, &QPushButton::clicked, this, [this, b, tipo] {
      Rodar(b->text(), [this, tipo] { FOperacoes->btnManifDestConfirmacaoClick(tipo); });
    });
  }
  QWidget* outros = Pagina("Outros", 6);
  Botao(outros, "btnLerArqINI", "Ler Arquivo INI/Gerar XML", &O::btnLerArqINIClick);
  Botao(outros, "btnGerarArqINI", "Gerar Arquivo INI", &O::btnGerarArqINIClick);
}

// Appends four tabs behind those the window already has. The pointers kept here are what the
// answer methods write to, so this must run before anything logs or answers.
void TPaginasOperacoes::MontarPaginasResposta() {
  memoLog = Memo(FRespostas, "memoLog");
  FRespostas->addTab(memoLog, "Log");
  // No member keeps the tree; Ativar finds it again by the name "trvwDocumento".
  auto* documento = new QTreeWidget(FRespostas);
  documento->setObjectName("trvwDocumento");
  documento->setHeaderHidden(true);
  FRespostas->addTab(documento, "Documento");
  memoRespWS = Memo(FRespostas, "memoRespWS");
  FRespostas->addTab(memoRespWS, "Retorno Completo WS");
  MemoDados = Memo(FRespostas, "MemoDados");
  // Editable: "Leitura de X509" reads a certificate pasted here.
  MemoDados->setReadOnly(false);
  // Without wrapping, a long line stays one line on the screen. The style hint below makes Qt pick
  // another fixed-width font where "Lucida Console" is not installed, so columns still line up.
  MemoDados->setLineWrapMode(QPlainTextEdit::NoWrap);
  QFont fonte("Lucida Console");
  fonte.setStyleHint(QFont::Monospace);
  MemoDados->setFont(fonte);
  FRespostas->addTab(MemoDados, "Dados");
}

// Connects the library lists of the settings pages to the operations and adds the certificate
// tools under them. The first list found decides which form receives the tools; a list that is not
// found is skipped.
void TPaginasOperacoes::MontarFerramentasCertificado(TPaginasConfiguracao& paginas) {
  using B = TOperacoesNFCe::TBibliotecaSSL;
  const std::pair<const char*, B> caixas[] = {{"cbSSLLib", B::SSLLib},
                                              {"cbCryptLib", B::CryptLib},
                                              {"cbHttpLib", B::HttpLib},
                                              {"cbXmlSignLib", B::XmlSignLib}};
  QFormLayout* form = nullptr;
  for (const auto& [nome, qual] : caixas) {
    auto* caixa = paginas.findChild<QComboBox*>(nome);
    if (caixa == nullptr) continue;
    if (form == nullptr) form = qobject_cast<QFormLayout*>(caixa->parentWidget()->layout());
    // A C++17 lambda cannot capture a structured binding, so the value is copied into a plain
    // local first.
    const B b = qual;
    // The activated signal comes only from a choice made by the user, not from code setting the
    // index, so Mostrar refilling the list does not change the library. The choice goes straight
    // to the controller's Executar, without Rodar's log line.
    connect(caixa, &QComboBox::activated, this, [this, b](int i) {
      FControlador.Executar([&] { FOperacoes->AoMudarBiblioteca(b, i); });
    });
  }
  if (auto* tipo = paginas.findChild<QComboBox*>("cbSSLType"))
    connect(tipo, &QComboBox::activated, this,
            [this](int i) { FControlador.Executar([&] { FOperacoes->AoMudarSSLType(i); }); });
  // With none of the four lists found there is no form to add to, so the tools are not created;
  // the connection of "cbSSLType" above has already been made.
  if (form == nullptr) return;

  FFerramentas = new QGroupBox("Ferramentas", form->parentWidget());
  FFerramentas->setObjectName("gbFerramentasCertificado");
  auto* f = new QFormLayout(FFerramentas);
  auto* grade = new QGridLayout;
  using O = TOperacoesNFCe;
  const struct {
    const char* nome;
    const char* texto;
    void (O::*acao)();
  } botoes[] = {{"btnDataValidade", "Data de Validade", &O::btnDataValidadeClick},
                {"btnNumSerie", "Num.Série", &O::btnNumSerieClick},
                {"btnSubName", "Nome do Titular", &O::btnSubNameClick},
                {"btnCNPJ", "CNPJ", &O::btnCNPJClick},
                {"btnIssuerName", "Nome do Emissor", &O::btnIssuerNameClick},
                {"btVersao", "Versão da Biblioteca SSL", &O::btVersaoClick},
                {"btnHTTPS", "HTTPS sem Certificado", &O::btnHTTPSClick},
                {"btnLeituraX509", "Leitura de X509", &O::btnLeituraX509Click}};
  int n = 0;
  for (const auto& b : botoes) {
    auto* botao = new QPushButton(QString::fromUtf8(b.texto), FFerramentas);
    botao->setObjectName(b.nome);
    // Three buttons per row: the eighth has n = 7 and goes to row 2, column 1.
    grade->addWidget(botao, n / 3, n % 3);
    ++n;
    const auto acao = b.acao;
    connect(botao, &QPushButton::clicked, this,
            [this, botao, acao] { Rodar(botao->text(), [this, acao] { (FOperacoes.get()->*acao)(); }); });
  }
  // The grid was created without a parent; adding it as a row hands it to the form layout, which
  // then owns it.
  f->addRow(grade);
  // The edit stays bound to this string by reference, so the configuration's value must live as
  // long as the page. Using the settings pages' helper also lets Mostrar refresh it with the
  // others.
  paginas.VincularTexto(f, "URL Consulta CEP", "edtURLConsultaCEP",
                        FConfiguracao.Valores().WebService.URLConsultaCEP);

  auto* hash = new QGroupBox(QString::fromUtf8("Cálculo de Hash e Assinatura"), FFerramentas);
  auto* h = new QGridLayout(hash);
  auto* texto = new QLineEdit("0123456789012345678901234567", hash);
  texto->setObjectName("Edit1");
  auto* sha = new QPushButton("SHA256+RSA", hash);
  sha->setObjectName("btnSha256");
  auto* assinar = new QCheckBox("Assinar", hash);
  assinar->setObjectName("cbAssinar");
  assinar->setChecked(true);
  h->addWidget(texto, 0, 0, 1, 2);
  h->addWidget(sha, 1, 0);
  h->addWidget(assinar, 1, 1);
  connect(sha, &QPushButton::clicked, this, [this, sha, texto, assinar] {
    // Text and tick are read before Rodar and passed on by copy, so the operation works with what
    // was on the screen at the click.
    const std::string t = S(texto->text());
    const bool a = assinar->isChecked();
    Rodar(sha->text(), [this, t, a] { FOperacoes->btnSha256Click(t, a); });
  });
  f->addRow(hash);
  form->addRow(FFerramentas);
}

void TPaginasOperacoes::MostrarBotoesTeste(bool visiveis) {
  for (const char* nome : {"Button1", "Button2"})
    if (auto* b = FBotoes->findChild<QPushButton*>(nome)) b->setVisible(visiveis);
}

// Runs one user action at a time. A click that arrives while another action is running, possible
// because RodarAoLado keeps processing events, is dropped, not queued, and leaves no log line.
void TPaginasOperacoes::Rodar(const QString& nome, const std::function<void()>& acao) {
  if (FOcupado) return;
  FOcupado = true;
  // What was done at the till, in the log beside what the sales system's runs did.
  FControlador.GravarLog("Ação na janela: " + S(nome.trimmed()));
  std::vector<std::pair<QWidget*, bool>> estados;
  for (QWidget* w : FControlesDeOperacao)
    if (w != nullptr) {
      // The earlier state is remembered so that a control already disabled before the action is
      // not enabled by it.
      estados.emplace_back(w, w->isEnabled());
      w->setEnabled(false);
    }
  // The action runs inside the controller's Executar; the states and the flag are put back only
  // after it returns.
  FControlador.Executar(acao);
  for (const auto& [w, habilitado] : estados) w->setEnabled(habilitado);
  FOcupado = false;
}

void TPaginasOperacoes::AoMudarStatus() { FStatus->AoMudarStatus(); }

// ---- answer pages ----

void TPaginasOperacoes::DefinirRespostas(const std::string& texto) {
  MemoResp->setPlainText(Q(texto));
}
void TPaginasOperacoes::AcrescentarRespostas(const std::string& linha) {
  MemoResp->appendPlainText(Q(linha));
}
void TPaginasOperacoes::DefinirRetornoWS(const std::string& texto) {
  memoRespWS->setPlainText(Q(texto));
}
void TPaginasOperacoes::AcrescentarDados(const std::string& linha) {
  MemoDados->appendPlainText(Q(linha));
}
// Returns the whole page as it stands: what the user pasted together with anything
// AcrescentarDados added before.
std::string TPaginasOperacoes::TextoDados() const { return S(MemoDados->toPlainText()); }
void TPaginasOperacoes::AcrescentarLog(const std::string& linha) {
  memoLog->appendPlainText(Q(linha));
}

// Runs trabalho on a second thread and returns only when it has ended, while a local event loop
// keeps the window drawing and responding. The notice is shown first, so the user sees it during
// the wait. For the caller it behaves like a direct call, including the exception.
void TPaginasOperacoes::RodarAoLado(const std::string& aviso, const std::function<void()>& trabalho) {
  AcrescentarRespostas(aviso);
  Ativar(TPaginaResposta::Respostas);
  QApplication::setOverrideCursor(Qt::BusyCursor);
  QEventLoop laco;
  std::exception_ptr falha;
  // The loop ends by an event the thread posts to it as it ends: posted before exec() starts,
  // it still ends it.
  std::thread lado([&] {
    // An exception leaving a thread's function would end the program, so whatever trabalho throws
    // is stored here and raised again on the calling thread. The loop is told to quit in both
    // cases; otherwise a failure would leave exec waiting forever.
    try {
      trabalho();
    } catch (...) {
      falha = std::current_exception();
    }
    QMetaObject::invokeMethod(&laco, &QEventLoop::quit, Qt::QueuedConnection);
  });
  laco.exec();
  // The quit event may arrive while the thread is still finishing. Joining before going on keeps
  // laco and falha, which the thread uses by reference, alive until it is done, and makes reading
  // falha below valid.
  lado.join();
  // Restored before the rethrow, so the busy cursor also goes away when the work failed.
  QApplication::restoreOverrideCursor();
  if (falha) std::rethrow_exception(falha);
}

void TPaginasOperacoes::Ativar(TPaginaResposta pagina) {
  // Stays null when a page looked up by name does not exist.
  QWidget* alvo = nullptr;
  switch (pagina) {
    case TPaginaResposta::Respostas: alvo = MemoResp; break;
    case TPaginaResposta::XmlResposta:
      alvo = FRespostas->findChild<QTextBrowser*>("WBResposta");
      break;
    case TPaginaResposta::Log: alvo = memoLog; break;
    case TPaginaResposta::Documento: alvo = FRespostas->findChild<QWidget*>("trvwDocumento"); break;
    case TPaginaResposta::RetornoWS: alvo = memoRespWS; break;
    case TPaginaResposta::Dados: alvo = MemoDados; break;
  }
  // indexOf gives -1 for a widget that is not itself a tab of FRespostas; in that case, as with a
  // null target, the current page stays in front.
  const int i = alvo != nullptr ? FRespostas->indexOf(alvo) : -1;
  if (i >= 0) FRespostas->setCurrentIndex(i);
}

}  // namespace zelt::nfce
