// platform/report/medidor.hpp
// Text measuring for the layout: the abstract measurer the engine lays out with, a fixed-advance
// measurer whose results are exact (tests, layout-only runs), and word wrap over any measurer.
// The Qt measurer of the printed output lives in qt.hpp.
//   TRelMedidorFixo m(0.5, 1.5);         // each character 0.5 px per point, lines 1.5 px per point
//   m.Largura({"Arial", 8}, "abc");        // 12
//   m.AlturaLinha({"Arial", 8});           // 12
//   QuebrarLinhas(m, {"Arial", 8}, "um dois tres", 30);   // {"um", "dois", "tres"}
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/report/tipos.hpp"

namespace zelt {

class TRelMedidor {
 public:
  virtual ~TRelMedidor() = default;
  // Width in layout pixels of one line of text (no line breaks inside).
  virtual double Largura(const TRelFonte& fonte, std::string_view linha) const = 0;
  // Distance between the tops of two lines of a memo; also the height of a one-line label.
  virtual double AlturaLinha(const TRelFonte& fonte) const = 0;
};

// Every character (code point) is Tamanho x avanco pixels wide; a line is Tamanho x altura
// pixels high. Bold and family change nothing.
class TRelMedidorFixo final : public TRelMedidor {
 public:
  explicit TRelMedidorFixo(double avancoPorPonto = 0.5, double alturaPorPonto = 1.5)
      : FAvanco(avancoPorPonto), FAltura(alturaPorPonto) {}
  double Largura(const TRelFonte& fonte, std::string_view linha) const override;
  double AlturaLinha(const TRelFonte& fonte) const override { return fonte.Tamanho * FAltura; }

 private:
  double FAvanco, FAltura;
};

// The text as one printed line: composed (texto_composto.hpp), tabs and other control
// characters as blanks (a canvas draws no line break inside a line, and measuring must agree
// with drawing).
std::string LinhaImprimivel(std::string_view texto);

// The text broken into printed lines no wider than largura: CR LF, CR and LF end a line; a line
// breaks at the last blank that lets it fit (the blanks at the break are dropped, blanks inside
// a line are kept); a word wider than the whole width is cut between characters. An empty text
// gives no line, an empty paragraph an empty line, and a final line break no further line.
// Lines come out as LinhaImprimivel makes them.
std::vector<std::string> QuebrarLinhas(const TRelMedidor& medidor, const TRelFonte& fonte,
                                       std::string_view texto, double largura);

}  // namespace zelt
