// fiscal/security/cert_contexto.hpp
// TCertContexto: the loaded certificate and its private key as the TLS layer takes them. The
// crypto provider that loaded them owns both; a context borrows them and is valid while the
// certificate stays loaded. The key may live on a token (OpenSSL then signs through it).
#pragma once

typedef struct x509_st X509;
typedef struct evp_pkey_st EVP_PKEY;

namespace zelt {

struct TCertContexto {
  X509* Certificado = nullptr;
  EVP_PKEY* ChavePrivada = nullptr;
};

}  // namespace zelt
