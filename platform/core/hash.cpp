// platform/core/hash.cpp
// Digests through OpenSSL's EVP interface and Base64 of our own on EVP_EncodeBlock (one
// line, no breaks). An algorithm the loaded providers do not offer (OpenSSL 3 keeps MD2,
// MD4 and often RIPEMD-160 in the legacy provider) raises EZeltException naming it; a
// failure inside OpenSSL raises EZeltException with OpenSSL's own text appended.
#include "platform/core/hash.hpp"

#include <openssl/err.h>
#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>

#include "platform/core/exceptions.hpp"

namespace zelt {

namespace {

struct TInfoDigest {
  const char* nome;     // the name users know, for messages
  const char* openssl;  // the name OpenSSL fetches by
};

TInfoDigest InfoDigest(TSSLDgst alg) {
  switch (alg) {
    case TSSLDgst::dgstMD2: return {"MD2", "MD2"};
    case TSSLDgst::dgstMD4: return {"MD4", "MD4"};
    case TSSLDgst::dgstMD5: return {"MD5", "MD5"};
    case TSSLDgst::dgstRMD160: return {"RMD160", "RIPEMD160"};
    case TSSLDgst::dgstSHA: return {"SHA", "SHA1"};  // the facade's SHA is SHA-1
    case TSSLDgst::dgstSHA1: return {"SHA1", "SHA1"};
    case TSSLDgst::dgstSHA256: return {"SHA256", "SHA256"};
    case TSSLDgst::dgstSHA512: return {"SHA512", "SHA512"};
  }
  throw EZeltException("Algoritmo de digest desconhecido");
}

[[noreturn]] void FalhaOpenSSL(const char* operacao) {
  std::string msg = std::string("Falha ao calcular o digest (") + operacao + ")";
  const unsigned long codigo = ERR_get_error();
  if (codigo != 0) {
    char texto[256];
    ERR_error_string_n(codigo, texto, sizeof texto);
    msg += ": ";
    msg += texto;
  }
  ERR_clear_error();
  throw EZeltException(msg);
}

struct TLiberaMd {
  void operator()(EVP_MD* md) const { EVP_MD_free(md); }
};
struct TLiberaCtx {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

std::unique_ptr<EVP_MD, TLiberaMd> Buscar(TSSLDgst alg) {
  const TInfoDigest info = InfoDigest(alg);
  std::unique_ptr<EVP_MD, TLiberaMd> md(EVP_MD_fetch(nullptr, info.openssl, nullptr));
  if (!md) {
    ERR_clear_error();  // the fetch failure is answered here, not left for a later caller
    throw EZeltException(std::string("Algoritmo de digest não suportado: ") + info.nome);
  }
  return md;
}

// A new context ready for data; the context keeps its own reference to the algorithm.
std::unique_ptr<EVP_MD_CTX, TLiberaCtx> Iniciar(TSSLDgst alg) {
  const auto md = Buscar(alg);
  std::unique_ptr<EVP_MD_CTX, TLiberaCtx> ctx(EVP_MD_CTX_new());
  if (!ctx) FalhaOpenSSL("EVP_MD_CTX_new");
  if (EVP_DigestInit_ex2(ctx.get(), md.get(), nullptr) != 1) FalhaOpenSSL("EVP_DigestInit_ex2");
  return ctx;
}

void Atualizar(EVP_MD_CTX* ctx, std::string_view data) {
  if (EVP_DigestUpdate(ctx, data.data(), data.size()) != 1) FalhaOpenSSL("EVP_DigestUpdate");
}

std::string Finalizar(EVP_MD_CTX* ctx) {
  unsigned char buf[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  if (EVP_DigestFinal_ex(ctx, buf, &n) != 1) FalhaOpenSSL("EVP_DigestFinal_ex");
  return std::string(reinterpret_cast<const char*>(buf), n);
}

// Value of a Base64 character, -1 for anything else.
constexpr std::array<std::int8_t, 256> kValorBase64 = [] {
  std::array<std::int8_t, 256> t{};
  t.fill(-1);
  constexpr std::string_view alfabeto = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::size_t i = 0; i < alfabeto.size(); ++i)
    t[static_cast<unsigned char>(alfabeto[i])] = static_cast<std::int8_t>(i);
  return t;
}();

bool EhQuebraOuBranco(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

[[noreturn]] void Base64Invalido(const std::string& motivo) {
  throw EConvertError("Texto Base64 inválido: " + motivo);
}

}  // namespace

std::string Digest(TSSLDgst alg, std::string_view data) {
  const auto ctx = Iniciar(alg);
  Atualizar(ctx.get(), data);
  return Finalizar(ctx.get());
}

std::string SHA1(std::string_view data) { return Digest(TSSLDgst::dgstSHA1, data); }
std::string SHA256(std::string_view data) { return Digest(TSSLDgst::dgstSHA256, data); }

TDigestIncremental::TDigestIncremental(TSSLDgst alg) : FCtx(Iniciar(alg).release()) {}

TDigestIncremental::~TDigestIncremental() { EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(FCtx)); }

void TDigestIncremental::Adicionar(std::string_view data) {
  if (FCtx == nullptr) throw EZeltException("Digest incremental já finalizado");
  Atualizar(static_cast<EVP_MD_CTX*>(FCtx), data);
}

std::string TDigestIncremental::Finalizar() {
  if (FCtx == nullptr) throw EZeltException("Digest incremental já finalizado");
  std::unique_ptr<EVP_MD_CTX, TLiberaCtx> ctx(static_cast<EVP_MD_CTX*>(FCtx));
  FCtx = nullptr;
  return zelt::Finalizar(ctx.get());
}

std::string CodificarBase64(std::string_view bytes) {
  // EVP_EncodeBlock takes an int length: feed it whole groups of three bytes at a time.
  constexpr std::size_t kBloco = 3 * (1u << 20);
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::string parte;
  for (std::size_t pos = 0; pos < bytes.size(); pos += kBloco) {
    const std::size_t n = std::min(kBloco, bytes.size() - pos);
    parte.resize((n + 2) / 3 * 4 + 1);
    const int escritos = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(parte.data()),
                                         reinterpret_cast<const unsigned char*>(bytes.data() + pos),
                                         static_cast<int>(n));
    out.append(parte.data(), static_cast<std::size_t>(escritos));
  }
  return out;
}

std::string DecodificarBase64(std::string_view text) {
  std::string out;
  out.reserve(text.size() / 4 * 3);
  std::uint32_t acumulado = 0;
  int bits = 0;
  std::size_t significativos = 0;  // Base64 characters read, padding excluded
  std::size_t preenchimento = 0;   // '=' read
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (EhQuebraOuBranco(c)) continue;
    if (c == '=') {
      ++preenchimento;
      continue;
    }
    const int v = kValorBase64[static_cast<unsigned char>(c)];
    if (v < 0) Base64Invalido("caractere não permitido na posição " + std::to_string(i + 1));
    if (preenchimento > 0) Base64Invalido("dados depois do '='");
    ++significativos;
    acumulado = (acumulado << 6) | static_cast<std::uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((acumulado >> bits) & 0xFF);
    }
  }
  // A lone character in the last group carries less than one byte; padding, when present,
  // must complete the last group of four exactly.
  if (significativos % 4 == 1) Base64Invalido("comprimento incompleto");
  if (preenchimento > 0 && (preenchimento > 2 || (significativos + preenchimento) % 4 != 0))
    Base64Invalido("preenchimento '=' incorreto");
  return out;
}

std::string ParaHex(std::string_view bytes, bool maiusculas) {
  const char* digitos = maiusculas ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    out += digitos[b >> 4];
    out += digitos[b & 0x0F];
  }
  return out;
}

}  // namespace zelt
