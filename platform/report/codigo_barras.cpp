// platform/report/codigo_barras.cpp
// libzint's vector output turned into module units. The symbol is freed on every path.
#include "platform/report/codigo_barras.hpp"

#include <zint.h>

#include <string>

#include "platform/core/exceptions.hpp"

namespace zelt {

namespace {

struct TSimboloZint {
  zint_symbol* s = ZBarcode_Create();
  ~TSimboloZint() {
    if (s != nullptr) ZBarcode_Delete(s);
  }
  TSimboloZint() = default;
  TSimboloZint(const TSimboloZint&) = delete;
  TSimboloZint& operator=(const TSimboloZint&) = delete;
};

std::shared_ptr<const TRelSimboloBarras> Codificar(int simbologia, std::string_view dados) {
  TSimboloZint z;
  if (z.s == nullptr) throw EZeltException("Erro ao gerar código de barras: memória insuficiente");
  z.s->symbology = simbologia;
  z.s->input_mode = DATA_MODE;  // the bytes as given, no conversion
  z.s->show_hrt = 0;
  z.s->whitespace_width = 0;
  z.s->border_width = 0;
  const int rc = ZBarcode_Encode_and_Buffer_Vector(z.s, reinterpret_cast<const unsigned char*>(dados.data()),
                                                   static_cast<int>(dados.size()), 0);
  if (rc >= ZINT_ERROR || z.s->vector == nullptr)
    throw EZeltException(std::string("Erro ao gerar código de barras: ") + z.s->errtxt);

  auto r = std::make_shared<TRelSimboloBarras>();
  r->Colunas = z.s->width;
  r->Linhas = z.s->rows;
  // The vector output measures in its own units (two per module at scale 1); the symbol's
  // module counts give the factor, so a change of libzint's scale changes nothing here.
  const double fx = z.s->vector->width / r->Colunas;
  const double fy = z.s->vector->height / r->Linhas;
  for (const zint_vector_rect* v = z.s->vector->rectangles; v != nullptr; v = v->next)
    r->Modulos.push_back({v->x / fx, v->y / fy, v->width / fx, v->height / fy});
  return r;
}

}  // namespace

std::shared_ptr<const TRelSimboloBarras> CodificarQRCode(std::string_view dados) {
  return Codificar(BARCODE_QRCODE, dados);
}

std::shared_ptr<const TRelSimboloBarras> CodificarCode128(std::string_view dados) {
  return Codificar(BARCODE_CODE128, dados);
}

}  // namespace zelt
