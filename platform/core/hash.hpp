// platform/core/hash.hpp
// Digests (through OpenSSL EVP) and Base64. Digests return raw bytes; Base64 has no line breaks.
//   CodificarBase64(Digest(TSSLDgst::dgstSHA1, "abc"))   // "qZk+NkcGgWq6PiVxeFDCbJzQ2J0="
#pragma once

#include <string>
#include <string_view>

namespace zelt {

// The digest algorithms of the crypto facade, in the facade's order.
enum class TSSLDgst { dgstMD2, dgstMD4, dgstMD5, dgstRMD160, dgstSHA, dgstSHA1, dgstSHA256, dgstSHA512 };

// Raw digest of data. An algorithm the crypto library does not offer raises EZeltException.
std::string Digest(TSSLDgst alg, std::string_view data);
std::string SHA1(std::string_view data);
std::string SHA256(std::string_view data);

// Incremental digest, for files and long texts.
class TDigestIncremental {
 public:
  explicit TDigestIncremental(TSSLDgst alg);
  ~TDigestIncremental();
  TDigestIncremental(const TDigestIncremental&) = delete;
  TDigestIncremental& operator=(const TDigestIncremental&) = delete;
  void Adicionar(std::string_view data);
  std::string Finalizar();  // raw digest; the object cannot be used afterwards
 private:
  void* FCtx;
};

std::string CodificarBase64(std::string_view bytes);
// Ignores line breaks and blanks; raises EConvertError for other characters outside Base64.
std::string DecodificarBase64(std::string_view text);
std::string ParaHex(std::string_view bytes, bool maiusculas = false);

}  // namespace zelt
