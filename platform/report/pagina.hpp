// platform/report/pagina.hpp
// What a prepared report is: pages of draw operations in layout pixels from the page's top-left
// corner, each operation naming the band and control it came from, so tests can assert the
// layout without a PDF; and the canvas that plays the pages back (Qt for PDF, printer, preview
// and page images). Pages own their operations; images are shared, read-only.
//   for (const TRelOperacao& op : paginas[0].Operacoes)
//     if (op.Tipo == TRelTipoOperacao::Texto && op.Controle == "lblTotal") ...
// The pages of several reports appended one after another make one job (a chained print):
// each report numbered its own pages.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/report/tipos.hpp"

namespace zelt {

// A picture in memory: 32-bit ARGB pixels, rows top to bottom; one picture pixel is one layout
// pixel at natural size. Made by the Qt loaders (files, picture bytes) or by hand (bitmaps).
struct TRelFigura {
  int Largura = 0;
  int Altura = 0;
  std::vector<std::uint32_t> Pixels;  // Largura x Altura, 0xAARRGGBB
};

enum class TRelTipoOperacao {
  Texto,       // one line of text; Ret is the line's box, Rotacao its angle
  Retangulo,   // Preenchimento fills Ret; Espessura > 0 strokes its outline
  Linha,       // from (Ret.X, Ret.Y) to (Ret.Direita(), Ret.Base())
  Imagem,      // Figura drawn into Destino, cut at Ret
  Barras       // filled rectangles (Barras, page coordinates) of a barcode or QR code
};

struct TRelOperacao {
  TRelTipoOperacao Tipo = TRelTipoOperacao::Texto;
  std::string Banda;     // name of the band (or "" for the watermark)
  std::string Controle;  // name of the control ("" for the band's own background and borders)
  TRelRetangulo Ret;

  // Texto. Unrotated: Ret is the line box (top-left, measured width, line height). Rotated by
  // 90 (upwards) or 270 (downwards) degrees Ret is the box on the page the line covers.
  std::string Texto;
  TRelFonte Fonte;
  int Rotacao = 0;

  // Retangulo, Linha
  double Espessura = 0;
  TRelEstiloCaneta Estilo = TRelEstiloCaneta::Solido;
  TRelCor CorCaneta = TRelCor::Preto();
  bool Preenchido = false;
  TRelCor Preenchimento = TRelCor::Branco();

  // Imagem
  std::shared_ptr<const TRelFigura> Figura;
  TRelRetangulo Destino;

  // Barras: Texto holds the encoded data
  std::vector<TRelRetangulo> Barras;
};

struct TRelPagina {
  int Numero = 0;           // 1-based within its report
  double LarguraMm = 0;     // paper size
  double AlturaMm = 0;
  std::vector<TRelOperacao> Operacoes;  // in drawing order: later ones paint over earlier ones
};

using TRelPaginas = std::vector<TRelPagina>;

// Receives the pages one after another.
class TRelCanvas {
 public:
  virtual ~TRelCanvas() = default;
  virtual void IniciarPagina(const TRelPagina& pagina) = 0;
  virtual void Desenhar(const TRelOperacao& op) = 0;
  virtual void FinalizarPagina() = 0;
};

// Plays every page, every operation in order, onto the canvas.
void Reproduzir(const TRelPaginas& paginas, TRelCanvas& canvas);

}  // namespace zelt
