// fiscal/security/dfe_openssl.cpp
#include "fiscal/security/dfe_openssl.hpp"

#include <openssl/crypto.h>

#include "platform/core/exceptions.hpp"
#include "platform/core/hash.hpp"

namespace zelt {

TDFeOpenSSL::TDFeOpenSSL(TDFeSSL& ssl) : TDFeSSLCryptClass(ssl) {
  ossl::IniciarOpenSSL();
  Clear();
}

// Inside a destructor the call resolves to this class's own method, which frees the key and
// certificate and then has the base drop the PFX bytes.
TDFeOpenSSL::~TDFeOpenSSL() { DescarregarCertificado(); }

std::string TDFeOpenSSL::OpenSSLVersion() { return OpenSSL_version(OPENSSL_VERSION); }

std::string TDFeOpenSSL::Versao() { return OpenSSLVersion(); }

void TDFeOpenSSL::Clear() { TDFeSSLCryptClass::Clear(); }

void TDFeOpenSSL::DescarregarCertificado() {
  FPrivKey.reset();
  FCert.reset();
  TDFeSSLCryptClass::DescarregarCertificado();
}

// Expects FpDadosPFX to be filled by the caller. The old key and certificate go first, so a PFX
// that does not open cannot leave the previous pair in use.
void TDFeOpenSSL::CarregarCertificadoDeDadosPFX() {
  FPrivKey.reset();
  FCert.reset();
  std::string erro;
  bool naoEhPFX = false, senhaErrada = false;
  const TSegredo senha = FpDFeSSL.Senha();
  if (!ossl::LerPFX(FpDadosPFX, senha.Texto(), FCert, FPrivKey, erro, &naoEhPFX, &senhaErrada))
    throw EZeltDFeException(ossl::MensagemPFX(naoEhPFX, senhaErrada, false, erro));
  ossl::LerDados(FCert.get(), FpDadosCertificado);
  FpDadosCertificado.Tipo = TSSLTipoCertificado::tpcA1;
}

const EVP_MD* TDFeOpenSSL::DigestOuErro(TSSLDgst digest) const {
  const EVP_MD* md = ossl::Digest(digest);
  if (md == nullptr)
    throw EZeltDFeException("Erro ao carregar Digest: " + ossl::NomeDigest(digest) + "\r\n" +
                            ossl::UltimoErro());
  return md;
}

std::string TDFeOpenSSL::CalcHash(std::string_view dados, TSSLDgst digest, bool assina) {
  // Just signing needs the key, so a plain digest never loads a certificate. After
  // CarregarCertificadoPublico there is no key either, and signing then loads the configured
  // certificate in its place.
  if (assina && !FPrivKey) CarregarCertificado();
  const EVP_MD* md = DigestOuErro(digest);
  if (assina && !FPrivKey)
    throw EZeltDFeException("Certificado sem chave privada: não é possível assinar");
  std::string assinatura;
  // The kept signing context is tried first; when it returns false, the general path below makes
  // the signature with the same key.
  if (assina && FAssinaturaRSA.Assinar(dados, md, FPrivKey.get(), assinatura)) return assinatura;
  return ossl::Calcular(dados, md, assina ? FPrivKey.get() : nullptr,
                        "Erro ao calcular o Hash: ");
}

bool TDFeOpenSSL::ValidarHash(std::string_view dados, TSSLDgst digest, std::string_view hash,
                              bool assinado) {
  // Checking a signature takes the public key alone, so a certificate from
  // CarregarCertificadoPublico is enough. The key handed on below is borrowed from FCert and must
  // not be freed.
  if (assinado && !FCert) CarregarCertificado();
  const EVP_MD* md = DigestOuErro(digest);
  return ossl::Conferir(dados, md, hash, assinado,
                        assinado ? X509_get0_pubkey(FCert.get()) : nullptr,
                        "Erro ao validar o Hash: ");
}

bool TDFeOpenSSL::CarregarCertificadoPublico(const std::string& dadosX509Base64) {
  // The loaded certificate is given up before the new text is looked at: bad Base64 or bad DER
  // returns false and leaves none loaded.
  DescarregarCertificado();
  std::string der;
  try {
    der = DecodificarBase64(dadosX509Base64);
  } catch (const EZeltException&) {
    return false;
  }
  FCert = ossl::LerDER(der);
  if (!FCert) return false;
  ossl::LerDados(FCert.get(), FpDadosCertificado);
  FpDadosCertificado.Tipo = TSSLTipoCertificado::tpcA1;
  return true;
}

TCertContexto TDFeOpenSSL::CertContextWinApi() {
  if (!FpCertificadoLido) CarregarCertificado();
  // Both pointers are borrowed and hold until the certificate is unloaded or replaced. The key is
  // null when the PFX carried none.
  return TCertContexto{FCert.get(), FPrivKey.get()};
}

}  // namespace zelt
