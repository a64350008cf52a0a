// apps/exporter/principal.cpp
#include "apps/exporter/principal.hpp"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFont>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QUrl>

#include <filesystem>
#include <system_error>

#include "platform/core/text.hpp"

#ifndef ZELT_VERSAO
#error "ZELT_VERSAO: the program's version, major.minor.revision, comes from the build"
#endif

namespace zelt::quintor {

namespace {

QString Q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
std::string S(const QString& s) { return s.toUtf8().toStdString(); }

QFont Negrito(const QFont& base, double pontos) {
  QFont f = base;
  f.setBold(true);
  f.setPointSizeF(pontos);
  return f;
}

}  // namespace

void TAbridorDoSistema::Abrir(const std::string& arquivo) {
  (void)QDesktopServices::openUrl(QUrl::fromLocalFile(Q(arquivo)));  // nothing is reported
}

std::string PastaEspecial(QStandardPaths::StandardLocation local) {
  const std::string pasta = S(QStandardPaths::writableLocation(local));
  if (pasta.empty()) return {};
  return pasta.back() == '/' ? pasta : pasta + "/";
}

std::string NomeBase(std::string_view nomeArquivo) {
  return S(Q(nomeArquivo).toLower().remove(QStringLiteral(".dbf")));
}

TfrmPrincipal::TfrmPrincipal(IDialogos& dialogos, IAbridorDeArquivo& abridor,
                             std::string pastaDoPrograma, std::string pastaDesktop, QWidget* pai)
    : QWidget(pai, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                       Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      FDialogos(dialogos), FAbridor(abridor), FPastaDoPrograma(std::move(pastaDoPrograma)),
      FPastaDesktop(std::move(pastaDesktop)) {
  setObjectName("frmPrincipal");
  setWindowTitle(QString::fromUtf8(kTitulo));

  Label1 = new QLabel(QStringLiteral("Caminho do arquivo :"), this);
  Label1->setObjectName("Label1");
  Label1->setFont(Negrito(font(), 9.75));
  txtCaminhoArquivo = new QPlainTextEdit(this);
  txtCaminhoArquivo->setObjectName("txtCaminhoArquivo");
  txtCaminhoArquivo->setReadOnly(true);  // filled by the open dialog only
  txtCaminhoArquivo->setFont(Negrito(font(), 9.75));
  txtCaminhoArquivo->setFixedHeight(2 * txtCaminhoArquivo->fontMetrics().lineSpacing() + 12);
  btBuscarArquivo = new QPushButton(QStringLiteral("..."), this);
  btBuscarArquivo->setObjectName("btBuscarArquivo");
  btBuscarArquivo->setFont(Negrito(font(), 13.5));
  btExportar = new QPushButton(QStringLiteral("Exportar"), this);
  btExportar->setObjectName("btExportar");
  lblLog = new QLabel(QStringLiteral("Escolha um arquivo para exportar"), this);
  lblLog->setObjectName("lblLog");
  lblVersao = new QLabel(QStringLiteral("v."), this);
  lblVersao->setObjectName("lblVersao");
  lblVersao->setFont(Negrito(font(), 8.25));

  auto* grade = new QGridLayout(this);
  grade->addWidget(Label1, 0, 0);
  grade->addWidget(lblVersao, 0, 2, Qt::AlignRight);
  grade->addWidget(txtCaminhoArquivo, 1, 0, 1, 2);
  grade->addWidget(btBuscarArquivo, 1, 2);
  grade->addWidget(lblLog, 2, 0, 1, 2);
  grade->addWidget(btExportar, 2, 2);
  grade->setColumnStretch(0, 1);
  setFixedSize(sizeHint().expandedTo(QSize(590, 94)));

  connect(btBuscarArquivo, &QPushButton::clicked, this, [this] { btBuscarArquivoClick(); });
  connect(btExportar, &QPushButton::clicked, this, [this] { btExportarClick(); });
  if (const QScreen* tela = QGuiApplication::primaryScreen())
    move(tela->availableGeometry().center() - rect().center());
  FormLoad();
}

void TfrmPrincipal::FormLoad() { lblVersao->setText(QStringLiteral(ZELT_VERSAO)); }

void TfrmPrincipal::Mostrar(const char* texto) {
  lblLog->setText(QString::fromUtf8(texto));
  QCoreApplication::processEvents();
}

void TfrmPrincipal::btBuscarArquivoClick() {
  // A bare name (the one the save dialog was given) starts in the program's folder.
  std::string arquivo = FArquivoDialogo;
  if (std::filesystem::path(arquivo).parent_path().empty()) arquivo = FPastaDoPrograma + arquivo;
  if (FDialogos.AbrirArquivo("quintor.abrir-tabela", "Selecione o arquivo para ser exportado",
                             "Apps (*.dbf)", arquivo))
    FArquivoDialogo = arquivo;
  txtCaminhoArquivo->setPlainText(Q(FArquivoDialogo));
  lblLog->setText(FArquivoDialogo.empty() ? QStringLiteral("Você não escolheu um arquivo")
                                          : QStringLiteral("Clique em exportar"));
}

bool TfrmPrincipal::ValidarCaminho() {
  if (!Trim(S(txtCaminhoArquivo->toPlainText())).empty()) return true;
  FDialogos.Mensagem("quintor.caminho-em-branco", TTipoDialogo::Erro,
                     "caminho do arquivo em branco!", TBotaoDialogo::OK, kTitulo);
  return false;
}

void TfrmPrincipal::btExportarClick() {
  Mostrar("Iniciando a Validação");
  if (!ValidarCaminho()) return;
  Mostrar("Validado");

  const std::string origem = S(txtCaminhoArquivo->toPlainText());
  std::error_code ec;
  FNomeArquivo = std::filesystem::is_regular_file(origem, ec)
                     ? std::filesystem::path(origem).filename().string()
                     : std::string();
  FNomeBase = NomeBase(FNomeArquivo);

  FArquivoDialogo = FNomeBase;
  std::string destino = FPastaDesktop + FNomeBase;
  if (!FDialogos.SalvarArquivo("quintor.salvar-planilha",
                               "Escolha um local para salvar o arquivo exportado",
                               "Documento de Excel (*.xls);;Documento de Excel (*.xlsx)", destino))
    return;  // cancelled: nothing to copy, nothing to say
  // A name typed without an extension takes the dialog's default one.
  if (std::filesystem::path(destino).extension().empty()) destino += ".xls";
  FArquivoDialogo = destino;

  std::filesystem::copy_file(origem, destino, std::filesystem::copy_options::overwrite_existing, ec);
  if (ec) {
    FDialogos.Mensagem("quintor.falha-copia", TTipoDialogo::Erro,
                       "Não foi possível copiar o arquivo para " + destino + ": " + ec.message(),
                       TBotaoDialogo::OK, kTitulo);
    return;
  }
  if (FDialogos.Mensagem("quintor.concluido", TTipoDialogo::Informacao,
                         "Concluído com sucesso!\n\nDeseja abrir o arquivo?",
                         TBotaoDialogo::Sim | TBotaoDialogo::Nao, kTitulo) == TBotaoDialogo::Sim)
    FAbridor.Abrir(destino);
  Mostrar("Finalizado com sucesso");
}

}  // namespace zelt::quintor
