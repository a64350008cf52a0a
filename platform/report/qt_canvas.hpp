// platform/report/qt_canvas.hpp
// The canvas that draws prepared pages with a QPainter: on a printer or the preview (PDFs are
// written by pdf.cpp, which shares the paper, fonts and 96-dpi device from here). Layouts never
// need it.
// Layout pixels are 1/96 inch: the painter is scaled to the device's resolution and fonts are
// given in points compensated for that scale, so text lands where TRelMedidorQt measured it.
// Each page after the first takes its own paper size (a chained job may mix rolls and A4).
#pragma once

#include <memory>
#include <string>
#include <tuple>

#include "platform/report/pagina.hpp"

class QFont;
class QImage;
class QPageSize;
class QPainter;
class QPagedPaintDevice;

namespace zelt {

class TRelCanvasQt final : public TRelCanvas {
 public:
  // The painter is active on dispositivo, begun with the first page's size already set.
  TRelCanvasQt(QPainter& pintor, QPagedPaintDevice& dispositivo);
  ~TRelCanvasQt() override;
  TRelCanvasQt(const TRelCanvasQt&) = delete;
  TRelCanvasQt& operator=(const TRelCanvasQt&) = delete;

  void IniciarPagina(const TRelPagina& pagina) override;
  void Desenhar(const TRelOperacao& op) override;
  void FinalizarPagina() override {}

 private:
  struct TImpl;
  std::unique_ptr<TImpl> F;
};

// The paper of the page (exact size, no snapping to a standard one). Raises EZeltException
// "Tamanho de página inválido: <largura> x <altura> mm" for a size no paper can have.
QPageSize PapelDe(const TRelPagina& pagina);

// The paper of the page for QPagedPaintDevice::setPageSize, with zero margins.
void DefinirPapel(QPagedPaintDevice& dispositivo, const TRelPagina& pagina);

// A one-pixel image at 96 dpi: the device fonts are measured and shaped on, in layout pixels.
QImage Dispositivo96();

// What tells layout fonts apart, for the caches of Qt fonts made from them.
using TChaveFonte = std::tuple<std::string, double, bool, bool, bool>;
TChaveFonte ChaveDe(const TRelFonte& f);

// The Qt font of a layout font at 96 pixels per inch, sized for a device of dpi.
QFont FonteQt(const TRelFonte& fonte, double dpi);

}  // namespace zelt
