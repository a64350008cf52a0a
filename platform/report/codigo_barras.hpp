// platform/report/codigo_barras.hpp
// QR codes and Code 128 barcodes through libzint, as rectangles in module units.
//   auto s = CodificarQRCode("https://exemplo");   // s->Colunas == s->Linhas == 25 (version 2)
//   auto b = CodificarCode128("3524...");          // digit pairs in code set C; Linhas == 1
// QR codes take error correction level L and the bytes as given. Rectangles cover the dark
// modules: x in [0, Colunas], y in [0, Linhas] (a barcode's bars span y 0 to 1).
// Failures (a text the symbology cannot carry, too long a text) raise EZeltException with
// "Erro ao gerar código de barras: " and libzint's own reason.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "platform/report/tipos.hpp"

namespace zelt {

struct TRelSimboloBarras {
  int Colunas = 0;
  int Linhas = 0;
  std::vector<TRelRetangulo> Modulos;
};

std::shared_ptr<const TRelSimboloBarras> CodificarQRCode(std::string_view dados);
std::shared_ptr<const TRelSimboloBarras> CodificarCode128(std::string_view dados);

}  // namespace zelt
