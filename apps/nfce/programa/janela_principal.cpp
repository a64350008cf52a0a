// apps/nfce/programa/janela_principal.cpp
#include "apps/nfce/programa/janela_principal.hpp"

#include "apps/nfce/programa/dialogos_configuracao.hpp"
#include "apps/nfce/programa/janela_status.hpp"
#include "apps/nfce/programa/painel_nfce.hpp"
#include "apps/nfce/programa/paginas_configuracao.hpp"
#include "apps/nfce/programa/paginas_operacoes.hpp"
#include "apps/nfce/reemissao.hpp"
#include "apps/nfce/regularizacao.hpp"
#include "apps/nfce/seletor_certificado.hpp"
#include "fiscal/services/zelt_nfe.hpp"
#include "platform/core/arquivos.hpp"
#include "platform/core/exceptions.hpp"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFile>
#include <QFocusEvent>
#include <QFormLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>

namespace zelt::nfce {

namespace {
QString Q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
}  // namespace

TJanelaPrincipal::TJanelaPrincipal(TConfiguracaoIniNFCe& configuracao, bool paginas) : FConfiguracao(configuracao) {
  setWindowTitle(QString::fromUtf8(TControladorNFCe::kTitulo));
  if (paginas) Montar();
}

void TJanelaPrincipal::Montar() {
  if (FMontada) return;
  FMontada = true;
  TConfiguracaoIniNFCe& configuracao = FConfiguracao;
  TConfiguracaoNFCe& valores = configuracao.Valores();
  auto* metades = new QSplitter(Qt::Horizontal, this);

  // Left: the settings pages above their save button.
  auto* configuracoes = new QWidget(metades);
  auto* coluna = new QVBoxLayout(configuracoes);
  FPaginas = new TPaginasConfiguracao(valores, configuracoes);
  coluna->addWidget(FPaginas);
  auto* salvar = new QPushButton(QString::fromUtf8("Salvar Configurações"), configuracoes);
  salvar->setObjectName("btnSalvarConfig");
  coluna->addWidget(salvar);
  connect(salvar, &QPushButton::clicked, this, [this] { SalvarConfiguracoes(); });

  // Right: the operation pages above the answer pages.
  auto* divisao = new QSplitter(Qt::Vertical, metades);
  pgcBotoes = new QTabWidget(divisao);
  pgcBotoes->setObjectName("pgcBotoes");
  auto* principal = new QWidget(pgcBotoes);
  auto* formulario = new QFormLayout(principal);
  FPaginas->VincularTexto(formulario, "Pasta de dados do Gorvel", "edtPathGorvel",
                          valores.Alias.pathgorvel);
  FPaginas->VincularTexto(formulario, "Pasta de dados do Quesno", "edtPathQuesno",
                          valores.Alias.pathquesno);
  edtUltimaNFCeEmitita = FPaginas->VincularTexto(formulario, "Última NFCe Emitida", "edtUltimaNFCeEmitita",
                                                 valores.NFCe.ultNFCeEmitida);
  FPaginas->VincularTexto(formulario, "Base de teste", "edtBaseTeste", valores.Principal.BaseTeste);
  FPaginas->VincularEscolha(formulario, "Sistema", "cbSistema", valores.Principal.SistemaTeste,
                            {"Gorvel", "Quesno"});
  pgcBotoes->addTab(principal, "Principal");
  pgcBotoes->addTab(new QWidget(pgcBotoes), "Eventos");
  pgcBotoes->addTab(new QWidget(pgcBotoes), QString::fromUtf8("Distribuição DF-e"));
  pgcBotoes->addTab(new QWidget(pgcBotoes), "Outros");

  pgRespostas = new QTabWidget(divisao);
  pgRespostas->setObjectName("pgRespostas");
  MemoResp = new QPlainTextEdit(pgRespostas);
  MemoResp->setObjectName("MemoResp");
  MemoResp->setReadOnly(true);
  pgRespostas->addTab(MemoResp, "Respostas");
  WBResposta = new QTextBrowser(pgRespostas);
  WBResposta->setObjectName("WBResposta");
  pgRespostas->addTab(WBResposta, "XML Resposta");

  setCentralWidget(metades);
  resize(1200, 700);
  // Hidden from the start, not only at the end of the first showing's run: a run that fails
  // (a wrong certificate password) must not leave the NF-e pages on screen.
  OcultarAbasAvancadas();
  // Made after FormCreate and Ligar: what they would have done to the pages.
  if (FControlador != nullptr) LigarPaginas();
  if (FImpressora != nullptr) {
    FPaginas->PreencherPortas(*FImpressora);
    PrepararPaginas();
  }
}

TJanelaPrincipal::~TJanelaPrincipal() {
  if (FStatus != nullptr) FConfiguracao.Componentes().NFe.OnStatusChange = nullptr;
}

void TJanelaPrincipal::FormCreate(TZeltPosPrinter& impressora) {
  FImpressora = &impressora;
  // The pick lists were filled when the pages were made.
  if (FMontada) FPaginas->PreencherPortas(impressora);
  FConfiguracao.pCarregaConfiguracaoIni();
  if (FMontada) PrepararPaginas();
}

void TJanelaPrincipal::PrepararPaginas() {
  MostrarConfiguracao();
  pgRespostas->setCurrentIndex(0);
  FPaginas->SelecionarPaginasIniciais();
  pgcBotoes->setCurrentIndex(0);
}

void TJanelaPrincipal::MostrarConfiguracao() {
  if (!FMontada) return;
  FPaginas->Mostrar();
  // The test buttons follow the environment each time the settings are shown again after
  // being read or applied.
  if (FOperacoes != nullptr) FOperacoes->MostrarBotoesTeste(FConfiguracao.Homologacao());
}

void TJanelaPrincipal::SalvarConfiguracoes() {
  if (FControlador == nullptr) return;
  FControlador->GravarLog("Ação na janela: Salvar Configurações");
  FControlador->Executar([this] {
    const TConfiguracaoNFCe& valores = FConfiguracao.Valores();
    FControlador->ValidarCamposObrigatorios(
        [&valores](std::string_view controle) { return valores.ValorDoControle(controle); });
    // A form of emission the model does not have is never saved in silence: nothing is written.
    if (const std::string recusa = MensagemTipoEmissaoInaplicavel(valores.Geral); !recusa.empty()) {
      MostrarControle("cbFormaEmissao");
      FControlador->Dialogos().Aviso("settings.emission-form", recusa);
      return;
    }
    FConfiguracao.pSalvaConfiguracaoIni();
    FControlador->Dialogos().Informacao(
        "settings.saved", "Configurações salvas em " + FConfiguracao.Arquivo().string() + ".");
  });
}

void TJanelaPrincipal::Ligar(TControladorNFCe& controlador, std::vector<std::string> parametros) {
  FControlador = &controlador;
  FParametros = std::move(parametros);
  TZeltNFe& nfe = FConfiguracao.Componentes().NFe;
  nfe.SSL().OnPedirPIN = [this](const TDadosCertificado& certificado) {
    return FControlador->PedirPIN(certificado);
  };
  if (FMontada) {
    LigarPaginas();
  } else if (FStatus == nullptr) {
    // Without the pages, the status window is still what a person at the till may watch.
    FStatus = std::make_unique<TJanelaStatus>(*this, FConfiguracao);
    nfe.OnStatusChange = [this] { FStatus->AoMudarStatus(); };
  }
}

void TJanelaPrincipal::LigarPaginas() {
  TControladorNFCe& controlador = *FControlador;
  if (FStatus != nullptr) {  // the operation pages bring their own
    FConfiguracao.Componentes().NFe.OnStatusChange = nullptr;
    FStatus.reset();
  }
  if (FOperacoes == nullptr) {
    FOperacoes = new TPaginasOperacoes(*this, *FPaginas, controlador, FConfiguracao);
    FOperacoes->AbrirPainel = [this] { AbrirPainelNFCe(); };
    OcultarAbasAvancadas();  // the operation side may have added pages
  }
  edtUltimaNFCeEmitita->installEventFilter(this);

  // The pickers of the settings pages; the certificate facade's own selection shows the same
  // picker over the store it read.
  TZeltNFe& nfe = FConfiguracao.Componentes().NFe;
  FPaginas->DefinirSeletores(
      {&controlador.Dialogos(), controlador.PastaPrograma(),
       [this, &nfe] {
         // The tokens of the library the page names, saved or not.
         return LinhasDoSeletor(LerCertificadosDoRepositorio(
             nfe.SSL(), CaminhoDaPlataforma(FConfiguracao.Valores().Certificado.ModuloPKCS11)));
       },
       [&nfe] { return nfe.SSL().SelecionarCertificado(); },
       [this](const std::function<void()>& acao) { FControlador->Executar(acao); }});
  nfe.SSL().OnSelecionarCertificado = [this](const TListaCertificados& lista) {
    return FPaginas->SeletorCertificado().Selecionar(LinhasDoSeletor(lista)).value_or("");
  };
}

void TJanelaPrincipal::AbrirPainelNFCe() {
  if (FControlador == nullptr) return;
  TControladorNFCe& c = *FControlador;
  // What reaches the authority for the store's notes runs under the program folder's lock, as
  // sales do: a sale, another panel or the opening's settlements never send the same thing at
  // once. The panel waits a little for it, then says the folder is in use.
  const std::filesystem::path pasta = c.PastaPrograma();
  const auto naPasta = [pasta](const std::function<void()>& acao) {
    if (!ExecutarNaPasta(pasta, std::chrono::seconds(10), acao)) throw EZeltException(kPastaEmUso);
  };
  TfrmPainelNfce painel(
      {c,
       [this, &c, naPasta](const TNotaPainel& nota) {
         naPasta([&] { pEmiteNFCeOffline(c, FConfiguracao, nota.ID, nota.NUMNF); });
       },
       [&c, naPasta](const std::string& xml, const std::string& justificativa) {
         if (c.Execucoes() == nullptr) throw EZeltException("Cancelamento indisponível.");
         bool cancelada = false;
         naPasta([&] { cancelada = c.Execucoes()->fCancelaUltimaNFCe(xml, justificativa); });
         return cancelada;
       },
       FConfiguracao.Valores().Emitente.CRT,
       // The store caught up (notes left awaiting their outcome, proofs not yet written) and
       // the online numbers still open settled, beside the open panel, on a stack of their own.
       [pasta, banco = c.vPathBD, &relogio = c.Relogio()](
           const std::function<void(const TProgressoRegularizacao&)>& progresso,
           const std::atomic<bool>& parar) {
         TRegularizacaoDoPainel regularizacao(pasta, banco, relogio);
         return regularizacao.Executar(progresso, parar, std::chrono::seconds(30));
       }},
      this);
  painel.exec();
}

bool TJanelaPrincipal::eventFilter(QObject* objeto, QEvent* evento) {
  if (objeto == edtUltimaNFCeEmitita && evento->type() == QEvent::FocusOut && FControlador != nullptr) {
    const Qt::FocusReason motivo = static_cast<QFocusEvent*>(evento)->reason();
    if (motivo != Qt::ActiveWindowFocusReason && motivo != Qt::PopupFocusReason) {
      const std::string texto = edtUltimaNFCeEmitita->text().toUtf8().toStdString();
      FControlador->Executar([&] { FControlador->AoSairUltimaNFCeEmitida(texto); });
    }
  }
  return QMainWindow::eventFilter(objeto, evento);
}

void TJanelaPrincipal::showEvent(QShowEvent* evento) {
  Montar();
  QMainWindow::showEvent(evento);
  // After the window is on screen, as its first showing is: the run's boxes have a parent.
  PrimeiraExecucao();
}

void TJanelaPrincipal::ExecutarSemMostrar() { PrimeiraExecucao(); }

void TJanelaPrincipal::PrimeiraExecucao() {
  if (FMostrada || FControlador == nullptr) return;
  FMostrada = true;
  QTimer::singleShot(0, this, [this] {
    FControlador->Executar([this] { FControlador->FormShow(FParametros); });
  });
}

void TJanelaPrincipal::closeEvent(QCloseEvent* evento) {
  if (FControlador != nullptr) FControlador->Executar([this] { FControlador->FormClose(); });
  evento->accept();
}

void TJanelaPrincipal::DefinirTitulo(const std::string& titulo) { setWindowTitle(Q(titulo)); }
void TJanelaPrincipal::Minimizar() { setWindowState(windowState() | Qt::WindowMinimized); }
void TJanelaPrincipal::Fechar() { close(); }
void TJanelaPrincipal::EncerrarAplicacao() { QApplication::quit(); }

void TJanelaPrincipal::DesabilitarOperacoes() {
  if (!FMontada) return;
  pgcBotoes->setEnabled(false);
  pgRespostas->setEnabled(false);
}

void TJanelaPrincipal::OcultarAbasAvancadas() {
  if (!FMontada) return;
  for (int i = 0; i < pgcBotoes->count(); ++i) {
    const QString aba = pgcBotoes->tabText(i);
    if (aba == "Eventos" || aba == QString::fromUtf8("Distribuição DF-e") || aba == "Outros")
      pgcBotoes->setTabVisible(i, false);
  }
}

void TJanelaPrincipal::MostrarBotoesTeste(bool visiveis) {
  if (FOperacoes != nullptr) FOperacoes->MostrarBotoesTeste(visiveis);
}

void TJanelaPrincipal::MostrarControle(std::string_view controle) {
  if (!FMontada) return;
  auto* alvo = findChild<QWidget*>(QString::fromUtf8(controle.data(), static_cast<qsizetype>(controle.size())));
  if (alvo == nullptr) return;
  for (QWidget* w = alvo->parentWidget(); w != nullptr; w = w->parentWidget()) {
    if (auto* abas = qobject_cast<QTabWidget*>(w->parentWidget() ? w->parentWidget()->parentWidget() : nullptr)) {
      const int i = abas->indexOf(w);
      if (i >= 0) abas->setCurrentIndex(i);
    }
  }
  alvo->setFocus();
}

void TJanelaPrincipal::MostrarXml(const std::filesystem::path& arquivo) {
  if (!FMontada) return;
  // As text: a browser page would render the markup away and show only the values.
  QFile xml(QString::fromStdString(arquivo.string()));
  WBResposta->setPlainText(xml.open(QIODevice::ReadOnly) ? QString::fromUtf8(xml.readAll()) : QString());
}

void TJanelaPrincipal::AcrescentarResposta(const std::string& linha) {
  if (!FMontada) return;
  MemoResp->appendPlainText(Q(linha));
}

void TJanelaPrincipal::MostrarProgresso(const std::string& linha) {
  // In the title, seen even minimised; painted now, while the step keeps the event loop. No
  // input is taken meanwhile: no operation may start inside the step.
  setWindowTitle(Q(TControladorNFCe::TituloJanela() + (linha.empty() ? "" : " - " + linha)));
  if (FMontada && !linha.empty()) MemoResp->appendPlainText(Q(linha));
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace zelt::nfce
