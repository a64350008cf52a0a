// platform/report/impressao.cpp
// Printing through QPrinter (CUPS on Linux) and the preview window. The window is a thin shell
// over QPrintPreviewWidget: it owns a copy of the pages and calls the same painting as the
// printer; its buttons call Imprimir and GerarPDF and show their errors.
#include "platform/report/impressao.hpp"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPrintPreviewWidget>
#include <QProgressDialog>
#include <QToolBar>
#include <QVBoxLayout>

#include <functional>

#include "platform/core/exceptions.hpp"
#include "platform/report/qt.hpp"
#include "platform/report/qt_canvas.hpp"

namespace zelt {

namespace {

// Plays the pages onto the printer, telling progresso each page number before it goes.
void Pintar(const TRelPaginas& paginas, QPrinter& impressora, const std::function<bool(int)>& progresso) {
  // An empty list leaves here before front() is called on it and before any job is opened, so the
  // caller's printer keeps its settings.
  if (paginas.empty()) return;
  impressora.setFullPage(true);  // the pages carry their own margins
  // Full page and paper go in before begin(), which opens the first sheet with the geometry the
  // printer has at that moment.
  DefinirPapel(impressora, paginas.front());
  QPainter pintor;
  if (!pintor.begin(&impressora))
    throw EZeltException("Erro ao imprimir: a impressora " + impressora.printerName().toStdString() +
                         " não iniciou o trabalho");
  TRelCanvasQt canvas(pintor, impressora);
  for (std::size_t i = 0; i < paginas.size(); ++i) {
    // The callback gets the zero-based index, which equals the number of pages already painted,
    // and a false answer stops before that page. An empty callback means the job runs through.
    if (progresso && !progresso(static_cast<int>(i))) {
      (void)impressora.abort();  // cancelled by the user: whatever the spooler says, we stop
      // Leaving only the loop still reaches end() below, so the painter is closed on a cancelled
      // job too.
      break;
    }
    canvas.IniciarPagina(paginas[i]);
    for (const TRelOperacao& op : paginas[i].Operacoes) canvas.Desenhar(op);
    canvas.FinalizarPagina();
  }
  // A job can start well and fail later, so success is judged only after end() has closed it.
  if (!pintor.end() || impressora.printerState() == QPrinter::Error)
    throw EZeltException("Erro ao imprimir: a impressora " + impressora.printerName().toStdString() +
                         " recusou o trabalho");
}

// The cast gives null both when there is no application object and when it is a QCoreApplication
// or QGuiApplication, neither of which can show widgets.
bool TemJanelas() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

// Call this before constructing a widget: Qt aborts the process when one is created without a
// QApplication, whereas this exception can be caught.
void ExigirJanelas() {
  if (!TemJanelas())
    throw EZeltException("A impressão com diálogo e a visualização precisam de uma aplicação Qt com janelas");
}

// A window someone can see: not on the offscreen or minimal platforms of headless runs.
bool TemTela() {
  const QString p = QGuiApplication::platformName();
  return TemJanelas() && p != "offscreen" && p != "minimal";
}

class TJanelaPreview final : public QDialog {
 public:
  // Pages and options are copied because the window may outlive the caller's objects and repaints
  // from them later.
  TJanelaPreview(const TRelPaginas& paginas, const TRelOpcoesPreview& opcoes)
      : FPaginas(paginas), FOpcoes(opcoes), FImpressora(QPrinter::HighResolution) {
    setWindowTitle(QString::fromStdString(opcoes.Titulo));
    setWindowFlag(Qt::WindowStaysOnTopHint, opcoes.SempreVisivel);
    FImpressora.setOutputFormat(QPrinter::PdfFormat);  // page geometry only: nothing is sent
    FPreview = new QPrintPreviewWidget(&FImpressora, this);
    // The widget asks for painting whenever it needs its pages anew, so each request replays the
    // whole list.
    connect(FPreview, &QPrintPreviewWidget::paintRequested, this,
            [this](QPrinter* p) { Pintar(FPaginas, *p, nullptr); });

    auto* barra = new QToolBar(this);
    barra->addAction("Imprimir", this, [this] { ImprimirAgora(); });
    barra->addAction("Salvar PDF", this, [this] { SalvarPdf(); });
    barra->addSeparator();
    barra->addAction("Anterior", this, [this] { FPreview->setCurrentPage(FPreview->currentPage() - 1); });
    barra->addAction("Próxima", this, [this] { FPreview->setCurrentPage(FPreview->currentPage() + 1); });
    barra->addAction("Aumentar", this, [this] { FPreview->zoomIn(); });
    barra->addAction("Diminuir", this, [this] { FPreview->zoomOut(); });
    barra->addAction("Largura da página", this, [this] { FPreview->fitToWidth(); });
    barra->addSeparator();
    barra->addAction("Fechar", this, [this] { accept(); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(barra);
    layout->addWidget(FPreview);
    resize(900, 1000);
  }
  // The preview widget paints through the printer: it goes before the printer does.
  ~TJanelaPreview() override { delete FPreview; }

 private:
  TRelPaginas FPaginas;
  TRelOpcoesPreview FOpcoes;
  QPrinter FImpressora;
  // The dialog is its parent, and would delete it only in the base destructor, after FImpressora
  // is gone; hence the explicit delete in the destructor.
  QPrintPreviewWidget* FPreview = nullptr;

  void ImprimirAgora() {
    try {
      TRelOpcoesImpressao op = FOpcoes.Impressao;
      // Set on a copy, so the stored options stay as given and the dialog opens with their printer
      // and copies already filled in.
      op.MostrarDialogo = true;
      Imprimir(FPaginas, op);
    } catch (const std::exception& e) {
      QMessageBox::critical(this, windowTitle(), QString::fromUtf8(e.what()));
    }
  }

  void SalvarPdf() {
    // A title "DANFe" suggests "DANFe.pdf"; an empty one gives "documento.pdf".
    const QString sugestao = QString::fromStdString(FOpcoes.Titulo.empty() ? "documento" : FOpcoes.Titulo) + ".pdf";
    const QString arquivo = QFileDialog::getSaveFileName(this, "Salvar PDF", sugestao, "Documento PDF (*.pdf)");
    // An empty name means the user closed the file dialog without choosing.
    if (arquivo.isEmpty()) return;
    try {
      GerarPDF(FPaginas, std::filesystem::path(arquivo.toStdString()), FOpcoes.Pdf);
    } catch (const std::exception& e) {
      QMessageBox::critical(this, windowTitle(), QString::fromUtf8(e.what()));
    }
  }
};

}  // namespace

// The caller's full-page and paper settings are replaced by those Pintar makes for the pages.
void ImprimirEm(const TRelPaginas& paginas, QPrinter& impressora) { Pintar(paginas, impressora, nullptr); }

bool ImpressoraExiste(const std::string& nome) {
  return !QPrinterInfo::printerInfo(QString::fromStdString(nome)).isNull();
}

bool Imprimir(const TRelPaginas& paginas, const TRelOpcoesImpressao& opcoes) {
  // Counts as success even on a system with no printer, since none is looked up yet.
  if (paginas.empty()) return true;
  GarantirAplicacaoQt();
  QPrinter impressora(QPrinter::HighResolution);
  if (!opcoes.Impressora.empty()) {
    const QString nome = QString::fromStdString(opcoes.Impressora);
    // The name must match a listed one exactly.
    if (!QPrinterInfo::availablePrinterNames().contains(nome))
      throw EZeltException("Impressora não encontrada: " + opcoes.Impressora);
    impressora.setPrinterName(nome);
  } else if (QPrinterInfo::defaultPrinter().isNull()) {
    throw EZeltException("Nenhuma impressora disponível");
  }
  if (opcoes.DesligarDuplex) impressora.setDuplex(QPrinter::DuplexNone);
  // Zero or a negative number leaves the printer's own copy count.
  if (opcoes.Copias > 0) impressora.setCopyCount(opcoes.Copias);
  impressora.setDocName(QString::fromStdString(opcoes.Titulo));

  if (opcoes.MostrarDialogo) {
    ExigirJanelas();
    // The dialog edits impressora itself, so what the user picks there overrides the options
    // applied above.
    QPrintDialog dialogo(&impressora);
    if (dialogo.exec() != QDialog::Accepted) return false;
  }
  if (!opcoes.MostrarProgresso || !TemTela()) {
    Pintar(paginas, impressora, nullptr);
    return true;
  }
  QProgressDialog progresso("Imprimindo...", "Cancelar", 0, static_cast<int>(paginas.size()));
  progresso.setWindowModality(Qt::ApplicationModal);
  // Zero shows the dialog at once instead of after Qt's default delay.
  progresso.setMinimumDuration(0);
  Pintar(paginas, impressora, [&](int pagina) {
    progresso.setValue(pagina);
    // Painting keeps this thread busy, so pending events are handled between pages to let a click
    // on "Cancelar" arrive.
    QCoreApplication::processEvents();
    return !progresso.wasCanceled();
  });
  progresso.setValue(static_cast<int>(paginas.size()));
  return !progresso.wasCanceled();
}

std::unique_ptr<QDialog> CriarPreview(const TRelPaginas& paginas, const TRelOpcoesPreview& opcoes) {
  GarantirAplicacaoQt();
  ExigirJanelas();
  return std::make_unique<TJanelaPreview>(paginas, opcoes);
}

void MostrarPreview(const TRelPaginas& paginas, const TRelOpcoesPreview& opcoes) {
  // The window is destroyed when this function returns, after exec() has blocked until it closes.
  std::unique_ptr<QDialog> janela = CriarPreview(paginas, opcoes);
  janela->setModal(true);
  janela->exec();
}

}  // namespace zelt
