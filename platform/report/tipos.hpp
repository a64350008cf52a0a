// platform/report/tipos.hpp
// The value types of the report engine: colours, fonts, rectangles, alignments and the unit
// conversions. Layout units are "screen pixels" of 96 per inch (a 80 mm roll is 302 pixels
// wide, an A4 page 794 x 1123); font sizes are points (72 per inch); paper is in millimetres.
//   MmParaPixels(80)      // 302.36...
//   PixelsParaMm(302)     // 79.90...
//   TRelFonte{"Arial", 7, true}   // Arial 7 pt bold; the canvas maps Arial to Liberation Sans
#pragma once

#include <cstdint>
#include <string>

namespace zelt {

inline constexpr double kPixelsPorPolegada = 96.0;
inline constexpr double kMmPorPolegada = 25.4;

constexpr double MmParaPixels(double mm) { return mm / kMmPorPolegada * kPixelsPorPolegada; }
constexpr double PixelsParaMm(double px) { return px * kMmPorPolegada / kPixelsPorPolegada; }
constexpr double PontosParaPixels(double pt) { return pt * kPixelsPorPolegada / 72.0; }

// 0xRRGGBB; opaque always (the printouts know no transparency).
struct TRelCor {
  std::uint32_t Rgb = 0;
  static constexpr TRelCor Preto() { return {0x000000}; }
  static constexpr TRelCor Branco() { return {0xFFFFFF}; }
  static constexpr TRelCor Vermelho() { return {0xFF0000}; }
  static constexpr TRelCor Prata() { return {0xC0C0C0}; }  // the silver of highlighted bands
  friend constexpr bool operator==(TRelCor, TRelCor) = default;
};

// A font as the layouts name it: the family name of the layout ("Arial", "Times New Roman",
// "Courier New", "Lucida Console" or any installed family) and a size in points.
struct TRelFonte {
  std::string Nome = "Arial";
  double Tamanho = 10;
  bool Negrito = false;
  bool Italico = false;
  bool Sublinhado = false;
  TRelCor Cor = TRelCor::Preto();
  friend bool operator==(const TRelFonte&, const TRelFonte&) = default;
};

struct TRelRetangulo {
  double X = 0, Y = 0, Largura = 0, Altura = 0;
  double Direita() const { return X + Largura; }
  double Base() const { return Y + Altura; }
  friend bool operator==(const TRelRetangulo&, const TRelRetangulo&) = default;
};

// Horizontal alignment of a text inside its box (along the text for rotated labels).
enum class TRelAlinhamento { Esquerda, Direita, Centro };

// How a control takes its place in its band or panel, in the order the container serves them:
// Topo controls stack downwards from the top, Base controls upwards from the bottom, both across
// the whole width; in what is left Esquerda and Direita controls stack from the sides over the
// remaining height and Cliente takes the rest. Nenhum keeps the control's own position.
enum class TRelAlinhar { Nenhum, Topo, Base, Esquerda, Direita, Cliente };

enum class TRelEstiloCaneta { Solido, Pontilhado, Tracejado };

// Lines drawn on the edges of a control, band or panel.
struct TRelBordas {
  bool Topo = false, Base = false, Esquerda = false, Direita = false;
  double Espessura = 1;
  TRelCor Cor = TRelCor::Preto();
  void Todas(bool v) { Topo = Base = Esquerda = Direita = v; }
  bool Alguma() const { return Topo || Base || Esquerda || Direita; }
};

}  // namespace zelt
