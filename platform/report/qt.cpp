// platform/report/qt.cpp
// Qt application, fonts, measurer, pictures and the QPainter canvas.
#include "platform/report/qt.hpp"

#include <QApplication>
#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QImage>
#include <QImageReader>
#include <QPagedPaintDevice>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <tuple>

#include "platform/core/exceptions.hpp"
#include "platform/core/text.hpp"
#include "platform/report/composicao.hpp"
#include "platform/report/qt_canvas.hpp"
#include "platform/report/texto_composto.hpp"

namespace zelt {

// Turns layout fonts, pictures and drawing operations into their Qt equivalents. Text is measured
// through the same CompositorDe objects that Desenhar asks how to split a line, so measuring and
// drawing agree. Decoded pictures become plain 32-bit pixel arrays that Desenhar later wraps for
// the painter. For each page the caller runs IniciarPagina, which sets the scale and, after the
// first page, the paper, and then sends the operations to Desenhar. The measurer's constructor and
// the picture loaders create the application themselves before they use Qt.
void GarantirAplicacaoQt() {
  if (QCoreApplication::instance() != nullptr) return;
  // Qt keeps argc and argv by reference for the application's whole life.
  static int argc = 1;
  // Writable arrays, because Qt takes a char** and may rearrange argv while removing the options
  // it recognises.
  static char nome[] = "zelt";
  static char opcao[] = "-platform";
  static char plataforma[] = "offscreen";
  static char* argv[] = {nome, opcao, plataforma, nullptr};
  const bool semTela = std::getenv("QT_QPA_PLATFORM") == nullptr && std::getenv("DISPLAY") == nullptr &&
                       std::getenv("WAYLAND_DISPLAY") == nullptr;
  // argv holds the option pair in every case; the count decides whether Qt sees it: 1 shows the
  // program name alone, 3 adds "-platform offscreen".
  if (semTela) argc = 3;
  // Deliberately never destroyed: fonts, printers and windows of the whole run hang on it,
  // and tearing it down among the static destructors of the process is unsafe.
  new QApplication(argc, argv);
}

std::string FamiliaInstalada(std::string_view nome) {
  // The left column must stay in upper case, since the lookup key is upper-cased before it is
  // compared. A name that is not listed goes back trimmed, in its own case.
  static constexpr std::pair<std::string_view, std::string_view> kSubstitutas[] = {
      {"ARIAL", "Liberation Sans"},
      {"TIMES NEW ROMAN", "Liberation Serif"},
      {"COURIER NEW", "Liberation Mono"},
      {"LUCIDA CONSOLE", "DejaVu Sans Mono"},
  };
  const std::string chave = MaiusculasAscii(Trim(nome));
  for (const auto& [layout, instalada] : kSubstitutas)
    if (chave == layout) return std::string(instalada);
  return Trim(nome);
}

// At 1200 dpi a 10-point font is created at 10 * 96 / 1200 = 0.8 points, and the painter's scale
// of 12.5 brings it back to 10. A size of zero or less becomes 1, because Qt refuses point sizes
// that are not positive.
QFont FonteQt(const TRelFonte& fonte, double dpi) {
  QFont f;
  f.setFamilies({QString::fromStdString(FamiliaInstalada(fonte.Nome))});
  // A painter scaled by dpi / 96 enlarges the glyphs once more: the size is given back here.
  f.setPointSizeF(fonte.Tamanho > 0 ? fonte.Tamanho * kPixelsPorPolegada / dpi : 1);
  f.setBold(fonte.Negrito);
  f.setItalic(fonte.Italico);
  f.setUnderline(fonte.Sublinhado);
  // Unhinted outlines measure the same at every resolution, so the 96-dpi layout holds on a
  // 1200-dpi printer and in the PDF.
  f.setHintingPreference(QFont::PreferNoHinting);
  f.setStyleStrategy(QFont::PreferOutline);
  f.setKerning(false);
  return f;
}

// Colour is left out of the key, so fonts that differ only in colour share one cached entry;
// Desenhar sets the colour on the pen instead.
TChaveFonte ChaveDe(const TRelFonte& f) { return {f.Nome, f.Tamanho, f.Negrito, f.Italico, f.Sublinhado}; }

QImage Dispositivo96() {
  QImage img(1, 1, QImage::Format_ARGB32);
  img.setDotsPerMeterX(3780);  // 96 dpi, as Qt rounds it back
  img.setDotsPerMeterY(3780);
  return img;
}

namespace {

std::shared_ptr<const TRelFigura> FiguraDe(const QImage& origem) {
  // A single pixel format for every source, the same one Desenhar names when it wraps these pixels
  // again.
  const QImage img = origem.convertToFormat(QImage::Format_ARGB32);
  auto f = std::make_shared<TRelFigura>();
  f->Largura = img.width();
  f->Altura = img.height();
  f->Pixels.resize(static_cast<std::size_t>(f->Largura) * static_cast<std::size_t>(f->Altura));
  // Copied row by row because QImage addresses its data by scanline, while Pixels is packed at
  // exactly Largura values a row. Desenhar relies on that packing when it gives Largura * 4 as the
  // row stride.
  for (int y = 0; y < img.height(); ++y)
    std::memcpy(f->Pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(f->Largura),
                img.constScanLine(y), static_cast<std::size_t>(f->Largura) * 4);
  return f;
}

// QColor::fromRgb ignores the alpha bits, so the colours made here are opaque.
QColor CorQt(TRelCor c) { return QColor::fromRgb(c.Rgb); }

}  // namespace

// --- TRelMedidorQt --------------------------------------------------------------------------

// The fonts are the thread's compositors (composicao.hpp): what the PDF writer draws with.
TRelMedidorQt::TRelMedidorQt() { GarantirAplicacaoQt(); }

std::unique_ptr<TRelMedidor> CriarMedidorQt() { return std::make_unique<TRelMedidorQt>(); }

double TRelMedidorQt::Largura(const TRelFonte& fonte, std::string_view linha) const {
  // Composed as the line is drawn (LinhaImprimivel), whoever measures it.
  return CompositorDe(fonte).Largura(
      ComporTexto(QString::fromUtf8(linha.data(), static_cast<qsizetype>(linha.size()))));
}

double TRelMedidorQt::AlturaLinha(const TRelFonte& fonte) const { return CompositorDe(fonte).Metricas().height(); }

// --- pictures -------------------------------------------------------------------------------

std::shared_ptr<const TRelFigura> CarregarFigura(const std::filesystem::path& arquivo) {
  GarantirAplicacaoQt();
  QImageReader leitor(QString::fromStdString(arquivo.string()));
  QImage img = leitor.read();
  // A failed read shows only as a null image; the reason stays in the reader, which is why the
  // message takes it from there.
  if (img.isNull())
    throw EZeltException("Erro ao carregar imagem: " + arquivo.string() + " (" +
                         leitor.errorString().toStdString() + ")");
  return FiguraDe(img);
}

std::shared_ptr<const TRelFigura> FiguraDosBytes(std::string_view bytes) {
  GarantirAplicacaoQt();
  QImage img;
  // Checked before the cast below, which would turn a larger size into a wrong int.
  if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return nullptr;
  if (!img.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(bytes.size()))) return nullptr;
  return FiguraDe(img);
}

// --- TRelCanvasQt ---------------------------------------------------------------------------

namespace {

[[noreturn]] void PaginaInvalida(const TRelPagina& pagina) {
  char texto[96];
  std::snprintf(texto, sizeof texto, "Tamanho de página inválido: %g x %g mm", pagina.LarguraMm, pagina.AlturaMm);
  throw EZeltException(texto);
}

}  // namespace

QPageSize PapelDe(const TRelPagina& pagina) {
  const QPageSize papel(QSizeF(pagina.LarguraMm, pagina.AlturaMm), QPageSize::Millimeter, QString(),
                        QPageSize::ExactMatch);
  // Written as !(x > 0) rather than x <= 0 so that a NaN size is rejected too.
  if (!(pagina.LarguraMm > 0) || !(pagina.AlturaMm > 0) || !papel.isValid()) PaginaInvalida(pagina);
  return papel;
}

void DefinirPapel(QPagedPaintDevice& dispositivo, const TRelPagina& pagina) {
  const QPageLayout layout(PapelDe(pagina), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
  // A device that refuses the layout ends in the same error as an impossible size.
  if (!dispositivo.setPageLayout(layout)) PaginaInvalida(pagina);
}

struct TRelCanvasQt::TImpl {
  // Both are references: the painter and the device must outlive the canvas.
  QPainter& Pintor;
  QPagedPaintDevice& Dispositivo;
  double Dpi;
  bool Primeira = true;
  std::map<TChaveFonte, std::pair<QFont, double>> Fontes;  // font, ascent

  // The returned reference stays valid while more fonts are added, because std::map does not move
  // its elements.
  const std::pair<QFont, double>& De(const TRelFonte& f) {
    const TChaveFonte chave = ChaveDe(f);
    auto it = Fontes.find(chave);
    if (it == Fontes.end()) {
      QFont q = FonteQt(f, Dpi);
      // Measured on the device with the compensated font, so the result is already in layout
      // pixels: 0.8 points at 1200 dpi is 13.33 units, just as 10 points are at 96 dpi.
      const double ascendente = QFontMetricsF(q, &Dispositivo).ascent();
      it = Fontes.emplace(chave, std::make_pair(q, ascendente)).first;
    }
    return it->second;
  }
};

TRelCanvasQt::TRelCanvasQt(QPainter& pintor, QPagedPaintDevice& dispositivo)
    : F(std::make_unique<TImpl>(
          TImpl{pintor, dispositivo, static_cast<double>(dispositivo.logicalDpiY()), true, {}})) {}

TRelCanvasQt::~TRelCanvasQt() = default;

void TRelCanvasQt::IniciarPagina(const TRelPagina& pagina) {
  if (!F->Primeira) {
    // The paper has to be set before newPage(), since a new layout applies from the next page on.
    DefinirPapel(F->Dispositivo, pagina);
    if (!F->Dispositivo.newPage()) throw EZeltException("Erro ao iniciar a página " + std::to_string(pagina.Numero));
  }
  F->Primeira = false;
  const double escala = F->Dpi / kPixelsPorPolegada;
  // Without the reset the scales would multiply: at 1200 dpi the second page would be drawn at
  // 12.5 * 12.5.
  F->Pintor.resetTransform();
  F->Pintor.scale(escala, escala);
}

// Cases that change the pen, clip or transform do so between save and restore, and the fills pass
// their colour directly, so no operation leaves state behind for the next one.
void TRelCanvasQt::Desenhar(const TRelOperacao& op) {
  QPainter& p = F->Pintor;
  const QRectF r(op.Ret.X, op.Ret.Y, op.Ret.Largura, op.Ret.Altura);
  switch (op.Tipo) {
    case TRelTipoOperacao::Texto: {
      const auto& [fonte, ascendente] = F->De(op.Fonte);
      p.save();
      p.setFont(fonte);
      p.setPen(CorQt(op.Fonte.Cor));
      // 90 starts at the bottom left corner and reads upwards, 270 starts at the top right and
      // reads downwards; any other value is drawn unrotated. In each case the local origin becomes
      // the top left of the text as it is read.
      if (op.Rotacao == 90) {
        p.translate(r.left(), r.bottom());
        p.rotate(-90);
      } else if (op.Rotacao == 270) {
        p.translate(r.right(), r.top());
        p.rotate(90);
      } else {
        p.translate(r.left(), r.top());
      }
      const QString texto = QString::fromStdString(op.Texto);
      const TCompositor& compositor = CompositorDe(op.Fonte);
      if (compositor.TodaNaFace(texto)) {
        // drawText positions the baseline, so the ascent brings the line down from the top of its
        // box.
        p.drawText(QPointF(0, ascendente), texto);
      } else {
        // Stretch by stretch where the layout measured them, each shaped alone, left to right.
        p.setLayoutDirection(Qt::LeftToRight);
        for (const TTrecho& t : compositor.Trechos(texto)) {
          // Fim is exclusive: a stretch from 3 to 7 takes 4 UTF-16 units.
          const QString pedaco = texto.mid(t.Inicio, t.Fim - t.Inicio);
          if (!t.Empilhado) {
            p.drawText(QPointF(t.X, ascendente), pedaco);
            continue;
          }
          // The letter and its marks where the compositor stacks them, as the PDF has them.
          for (const TGlifoPosto& g : compositor.Empilhar(pedaco)) {
            QGlyphRun corrida;
            corrida.setRawFont(compositor.Bruta());
            corrida.setGlyphIndexes({g.Glifo});
            corrida.setPositions({QPointF(0, 0)});
            p.save();
            // Translating before scaling makes EscalaY stretch the glyph about its own origin; the
            // other order would scale its vertical position as well.
            p.translate(t.X + g.X, ascendente + g.Y);
            p.scale(1, g.EscalaY);
            p.drawGlyphRun(QPointF(0, 0), corrida);
            p.restore();
          }
        }
      }
      p.restore();
      break;
    }
    case TRelTipoOperacao::Retangulo:
      // The fill comes first so that the outline, drawn by the shared code below, lies over it.
      if (op.Preenchido) p.fillRect(r, CorQt(op.Preenchimento));
      [[fallthrough]];
    case TRelTipoOperacao::Linha: {
      // Qt draws a pen of width 0 as a one-pixel line, so a thickness of zero must stop here to
      // mean no line.
      if (op.Espessura <= 0) break;
      QPen caneta(CorQt(op.CorCaneta), op.Espessura);
      caneta.setStyle(op.Estilo == TRelEstiloCaneta::Pontilhado  ? Qt::DotLine
                      : op.Estilo == TRelEstiloCaneta::Tracejado ? Qt::DashLine
                                                                 : Qt::SolidLine);
      // Qt's default square cap would lengthen each end by half the thickness, 1 pixel at each end
      // of a 2-pixel line.
      caneta.setCapStyle(Qt::FlatCap);
      p.save();
      p.setPen(caneta);
      p.setBrush(Qt::NoBrush);
      if (op.Tipo == TRelTipoOperacao::Linha) p.drawLine(QLineF(r.topLeft(), r.bottomRight()));
      else p.drawRect(r);
      p.restore();
      break;
    }
    case TRelTipoOperacao::Imagem: {
      if (!op.Figura || op.Figura->Pixels.empty()) break;
      // This QImage borrows the pixels without copying them, so op.Figura has to stay alive until
      // drawImage returns.
      const QImage img(reinterpret_cast<const uchar*>(op.Figura->Pixels.data()), op.Figura->Largura,
                       op.Figura->Altura, op.Figura->Largura * 4, QImage::Format_ARGB32);
      p.save();
      // Ret is the visible box and Destino is where the whole picture is stretched to; whatever
      // part of Destino falls outside Ret is cut off.
      p.setClipRect(r, Qt::IntersectClip);
      p.drawImage(QRectF(op.Destino.X, op.Destino.Y, op.Destino.Largura, op.Destino.Altura), img);
      p.restore();
      break;
    }
    case TRelTipoOperacao::Barras: {
      // One path for all the modules: neighbouring modules fill as one shape, with no seams.
      QPainterPath caminho;
      // With the default odd-even rule, an area where two modules overlap would come out empty.
      caminho.setFillRule(Qt::WindingFill);
      for (const TRelRetangulo& b : op.Barras) caminho.addRect(b.X, b.Y, b.Largura, b.Altura);
      p.fillPath(caminho, CorQt(op.Preenchimento));
      break;
    }
  }
}

}  // namespace zelt
