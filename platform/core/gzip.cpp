// platform/core/gzip.cpp
// zlib's inflate behind one call; the ZIP local header is read here (zlib only knows the
// deflate stream inside it).
#include "platform/core/gzip.hpp"

#include <zlib.h>

#include <climits>
#include <cstdint>

#include "platform/core/exceptions.hpp"
#include "platform/core/numbers.hpp"

namespace zelt {

namespace {

[[noreturn]] void Falhar(std::string_view motivo) {
  throw EZeltException("Falha ao descompactar: " + std::string(motivo));
}

// One inflate stream, ended whatever happens.
class Inflador {
 public:
  explicit Inflador(int janela) {
    if (inflateInit2(&FZ, janela) != Z_OK) Falhar(FZ.msg != nullptr ? FZ.msg : "zlib não iniciou");
  }
  ~Inflador() { (void)inflateEnd(&FZ); }  // nothing left to report once the stream is dropped
  Inflador(const Inflador&) = delete;
  Inflador& operator=(const Inflador&) = delete;

  // Inflates one stream from the start of entrada onto saida; returns how many input bytes
  // the stream took. A stream that ends before its end marker is a failure.
  std::size_t Inflar(std::string_view entrada, std::string& saida, std::size_t limite) {
    if (entrada.size() > UINT_MAX) Falhar("dados grandes demais");
    FZ.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(entrada.data()));
    FZ.avail_in = static_cast<uInt>(entrada.size());
    unsigned char bloco[64 * 1024];
    for (;;) {
      FZ.next_out = bloco;
      FZ.avail_out = sizeof bloco;
      const int r = inflate(&FZ, Z_NO_FLUSH);
      const std::size_t produzidos = sizeof bloco - FZ.avail_out;
      if (saida.size() + produzidos > limite)
        Falhar("conteúdo maior que o limite de " +
               FormatarInteiro(static_cast<std::int64_t>(limite)) + " bytes");
      saida.append(reinterpret_cast<const char*>(bloco), produzidos);
      if (r == Z_STREAM_END) return entrada.size() - FZ.avail_in;
      if (r == Z_OK) continue;
      if (r == Z_BUF_ERROR && FZ.avail_in == 0) Falhar("dados incompletos");
      Falhar(FZ.msg != nullptr ? FZ.msg : zError(r));
    }
  }

 private:
  z_stream FZ{};
};

std::uint32_t Le16(std::string_view d, std::size_t p) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(d[p])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(d[p + 1])) << 8;
}
std::uint32_t Le32(std::string_view d, std::size_t p) { return Le16(d, p) | Le16(d, p + 2) << 16; }

bool ComecaGzip(std::string_view d) {
  return d.size() >= 2 && static_cast<unsigned char>(d[0]) == 0x1F &&
         static_cast<unsigned char>(d[1]) == 0x8B;
}

// The first member of a ZIP archive, from its local header.
std::string PrimeiroMembroZip(std::string_view d, std::size_t limite) {
  constexpr std::size_t kCabecalho = 30;
  if (d.size() < kCabecalho) Falhar("cabeçalho ZIP incompleto");
  const std::uint32_t flags = Le16(d, 6);
  const std::uint32_t metodo = Le16(d, 8);
  const std::uint32_t compactado = Le32(d, 18);
  const std::uint32_t tamanho = Le32(d, 22);
  const std::size_t inicio = kCabecalho + Le16(d, 26) + Le16(d, 28);
  if (inicio > d.size()) Falhar("cabeçalho ZIP incompleto");
  if ((flags & 1u) != 0) Falhar("arquivo ZIP cifrado");
  const std::string_view resto = d.substr(inicio);
  std::string saida;
  if (metodo == 0) {
    // Stored: the sizes must be in the header (a trailing descriptor leaves them zero).
    if ((flags & 8u) != 0 || compactado != tamanho || compactado > resto.size())
      Falhar("membro ZIP armazenado incompleto");
    if (tamanho > limite) Falhar("conteúdo maior que o limite");
    saida.assign(resto.substr(0, tamanho));
    return saida;
  }
  if (metodo != 8) Falhar("método de compressão ZIP " + FormatarInteiro(metodo) + " não suportado");
  Inflador(-MAX_WBITS).Inflar(resto, saida, limite);
  return saida;
}

}  // namespace

std::string Descompactar(std::string_view dados, std::size_t limite) {
  if (dados.empty()) Falhar("nenhum dado");
  if (dados.size() >= 4 && dados.substr(0, 4) == std::string_view("PK\x03\x04", 4))
    return PrimeiroMembroZip(dados, limite);

  std::string saida;
  // A gzip file may hold several members, each inflated after the other (gzip -d does the same);
  // anything after the last member that is not another one is left alone.
  std::string_view resto = dados;
  do {
    resto.remove_prefix(Inflador(MAX_WBITS + 32).Inflar(resto, saida, limite));
  } while (ComecaGzip(resto) && ComecaGzip(dados));
  return saida;
}

}  // namespace zelt
