// platform/core/compactar.cpp
// zlib's deflate behind one call, with a gzip header of our own making.
#include "platform/core/compactar.hpp"

#include <zlib.h>

#include <climits>

#include "platform/core/exceptions.hpp"

namespace zelt {

namespace {

// zlib's reason (or padrao when it gave none); the stream is ended before raising.
[[noreturn]] void Falhar(z_stream& z, const char* padrao, bool iniciado = true) {
  const std::string motivo = z.msg != nullptr ? z.msg : padrao;
  if (iniciado) (void)deflateEnd(&z);  // the failure reported is the one that brought us here
  throw EZeltException("Falha ao compactar: " + motivo);
}

// windowBits 15 + 16 asks deflate for the gzip wrapper instead of zlib's.
constexpr int kJanelaGzip = 15 + 16;
constexpr int kNivelMemoria = 8;  // zlib's default

}  // namespace

std::string CompactarGzip(std::string_view dados) {
  if (dados.size() > UINT_MAX) throw EZeltException("Falha ao compactar: dados grandes demais");
  z_stream z{};
  if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kJanelaGzip, kNivelMemoria,
                   Z_DEFAULT_STRATEGY) != Z_OK)
    Falhar(z, "zlib não iniciou", false);
  // The header: no name, no comment, time 0, system 255 (deflate fills in the rest).
  gz_header cabecalho{};
  cabecalho.os = 255;
  if (deflateSetHeader(&z, &cabecalho) != Z_OK) Falhar(z, "cabeçalho gzip recusado");

  std::string saida;
  saida.resize(deflateBound(&z, static_cast<uLong>(dados.size())) + 32);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(dados.data()));
  z.avail_in = static_cast<uInt>(dados.size());
  z.next_out = reinterpret_cast<Bytef*>(saida.data());
  z.avail_out = static_cast<uInt>(saida.size());
  const int r = deflate(&z, Z_FINISH);
  if (r != Z_STREAM_END) Falhar(z, "saída insuficiente");
  saida.resize(z.total_out);
  (void)deflateEnd(&z);  // the stream ended: nothing left for deflateEnd to report
  return saida;
}

}  // namespace zelt
