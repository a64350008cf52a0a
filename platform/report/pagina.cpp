// platform/report/pagina.cpp
// Playing prepared pages back onto a canvas.
#include "platform/report/pagina.hpp"

namespace zelt {

void Reproduzir(const TRelPaginas& paginas, TRelCanvas& canvas) {
  for (const TRelPagina& p : paginas) {
    canvas.IniciarPagina(p);
    for (const TRelOperacao& op : p.Operacoes) canvas.Desenhar(op);
    canvas.FinalizarPagina();
  }
}

}  // namespace zelt
