// platform/report/qt_canvas.hpp
// The canvas that draws prepared pages with a QPainter: on a printer or the preview (PDFs are
// written by pdf.cpp, which takes only FonteQt from here). Layouts never need it.
// Layout pixels are 1/96 inch: the painter is scaled to the device's resolution and fonts are
// given in points compensated for that scale, so text lands where TRelMedidorQt measured it.
// Each page after the first takes its own paper size (a chained job may mix rolls and A4).
#pragma once

#include <memory>

#include "platform/report/pagina.hpp"

class QFont;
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

// The paper of the page for QPagedPaintDevice::setPageSize (exact size, no snapping to a
// standard one), with zero margins.
void DefinirPapel(QPagedPaintDevice& dispositivo, const TRelPagina& pagina);

// The Qt font of a layout font at 96 pixels per inch, sized for a device of dpi.
QFont FonteQt(const TRelFonte& fonte, double dpi);

}  // namespace zelt
