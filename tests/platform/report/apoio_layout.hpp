// tests/platform/report/apoio_layout.hpp
// Reading prepared pages in tests: the texts of a page with their tops ("item 1@60"), the
// operations of one control, and a small page whose sizes count in whole pixels (50.8 mm is
// 192 pixels, 76.2 mm is 288) with the fixed-advance measurer (8 pt: 4 px per character,
// lines of 12 px).
#pragma once

#include <cmath>
#include <cstdio>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/report/relatorio.hpp"

namespace zelt {
// Readable rectangles in failure messages.
inline void PrintTo(const TRelRetangulo& r, std::ostream* os) {
  *os << "{" << r.X << ", " << r.Y << ", " << r.Largura << ", " << r.Altura << "}";
}
}  // namespace zelt

namespace zelt::teste {

inline std::string Numero(double v) {
  char buf[32];
  if (std::fabs(v - std::round(v)) < 1e-6) std::snprintf(buf, sizeof buf, "%.0f", v);
  else std::snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}

// Every text operation of the page as "texto@topo", in drawing order.
inline std::vector<std::string> TextosComTopo(const TRelPagina& p) {
  std::vector<std::string> r;
  for (const TRelOperacao& op : p.Operacoes)
    if (op.Tipo == TRelTipoOperacao::Texto) r.push_back(op.Texto + "@" + Numero(op.Ret.Y));
  return r;
}

inline std::vector<std::string> Textos(const TRelPagina& p) {
  std::vector<std::string> r;
  for (const TRelOperacao& op : p.Operacoes)
    if (op.Tipo == TRelTipoOperacao::Texto) r.push_back(op.Texto);
  return r;
}

// The operations the control left on the page, in order.
inline std::vector<const TRelOperacao*> OpsDe(const TRelPagina& p, std::string_view controle) {
  std::vector<const TRelOperacao*> r;
  for (const TRelOperacao& op : p.Operacoes)
    if (op.Controle == controle) r.push_back(&op);
  return r;
}

// A one-line label across the band, at its top.
inline TRelRotulo& Rotulo(TRelBanda& b, std::string nome, std::string texto) {
  TRelRotulo& r = b.Adicionar<TRelRotulo>(std::move(nome));
  r.Texto = std::move(texto);
  r.DefinirLimites(0, 0, b.Largura(), 12);
  return r;
}

// Paper 192 x 288 pixels, no margins, font 8 pt.
inline void PaginaPequena(TRelatorio& rel) {
  rel.PapelPersonalizado(50.8, 76.2);
  rel.Fonte = {"Arial", 8};
}

}  // namespace zelt::teste
