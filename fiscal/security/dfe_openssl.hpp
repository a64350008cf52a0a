// fiscal/security/dfe_openssl.hpp
// TDFeOpenSSL: the crypto provider of the OpenSSL preset (cryOpenSSL). It works with A1
// certificates given as PFX (PKCS#12) bytes, from the facade's DadosPFX, a PFX file or a URL
// (the base class turns the last two into bytes): parses them with the password, reads the
// certificate into TDadosCertificado (Tipo A1), and computes digests, RSA signatures and their
// checks through OpenSSL 3 EVP. Store certificates (serial numbers, picking, listing) are
// refused: those are the certificate store's (cryWinCrypt).
// Owns the parsed key and certificate until unloaded. Failures raise EZeltDFeException; a PFX
// that does not open says why in Portuguese (ossl::MensagemPFX: not a PFX, wrong password, or
// the library's error code).
#pragma once

#include "fiscal/security/dfe_ssl.hpp"
#include "fiscal/security/openssl_util.hpp"

namespace zelt {

class TDFeOpenSSL : public TDFeSSLCryptClass {
 public:
  explicit TDFeOpenSSL(TDFeSSL& ssl);
  ~TDFeOpenSSL() override;

  std::string NomeClasse() const override { return "TDFeOpenSSL"; }
  std::string Versao() override;
  void Clear() override;
  void DescarregarCertificado() override;
  std::string CalcHash(std::string_view dados, TSSLDgst digest, bool assina) override;
  bool ValidarHash(std::string_view dados, TSSLDgst digest, std::string_view hash,
                   bool assinado) override;
  bool CarregarCertificadoPublico(const std::string& dadosX509Base64) override;
  TCertContexto CertContextWinApi() override;

  // The library's version text ("OpenSSL 3.0.x ...").
  std::string OpenSSLVersion();
  // Always false: a current library makes its digest contexts itself.
  bool OpenSSLOldVersion() const { return false; }

 protected:
  void CarregarCertificadoDeDadosPFX() override;

 private:
  const EVP_MD* DigestOuErro(TSSLDgst digest) const;

  ossl::X509Ptr FCert;
  ossl::PKeyPtr FPrivKey;
  ossl::TAssinaturaRSA FAssinaturaRSA;  // the signing context of FPrivKey, kept between calls
};

}  // namespace zelt
