// fiscal/security/openssl_util.hpp
// What the two crypto providers share of OpenSSL 3 (EVP interfaces only): reading a certificate
// into TDadosCertificado, PKCS#12 parsing, digests, RSA signatures and their checks, the
// library's last error as text, and owning handles. Internal to fiscal/security.
// Failures raise EZeltDFeException with the messages the callers pass or the library's text.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <openssl/evp.h>
#include <openssl/x509.h>

#include "fiscal/security/dados_certificado.hpp"
#include "platform/core/hash.hpp"

namespace zelt::ossl {

struct LiberarX509 {
  void operator()(X509* p) const { X509_free(p); }
};
struct LiberarPKey {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
using X509Ptr = std::unique_ptr<X509, LiberarX509>;
using PKeyPtr = std::unique_ptr<EVP_PKEY, LiberarPKey>;

// Loads the default and legacy providers once per process, so that PFX files protected with
// the older algorithms (RC2, 3DES, as Windows exports them) and MD4 still open.
void IniciarOpenSSL();

// The library's last error as "code - text" (empty when there is none); the queue is cleared.
std::string UltimoErro();

// OpenSSL's name of a digest ("md5", "sha1", "sha256", "rmd160"...).
std::string NomeDigest(TSSLDgst digest);
// The digest, or nullptr when this OpenSSL does not offer it.
const EVP_MD* Digest(TSSLDgst digest);

// Raw digest of dados, or with chave the PKCS#1 v1.5 RSA signature of that digest (most
// significant byte first). Library failures raise with prefixo + the library's error.
std::string Calcular(std::string_view dados, const EVP_MD* md, EVP_PKEY* chave,
                     std::string_view prefixo);
// The RSA signature Calcular makes (PKCS#1 v1.5 of the digest of dados), with the signing
// context of the last key and digest kept for the next call: setting up a signature costs a
// tenth of the RSA operation itself. The context holds its own reference to the key, so a key
// freed meanwhile is never mistaken for a new one at the same address.
//   TAssinaturaRSA a;
//   std::string s;
//   if (!a.Assinar(dados, EVP_sha256(), chave, s)) s = Calcular(dados, EVP_sha256(), chave, "");
class TAssinaturaRSA {
 public:
  // False, with nothing signed and the error queue left empty, when the key is not an RSA key
  // or the library fails: the caller signs through Calcular, which reports what fails.
  bool Assinar(std::string_view dados, const EVP_MD* md, EVP_PKEY* chave, std::string& assinatura);

 private:
  struct LiberarCtx {
    void operator()(EVP_PKEY_CTX* p) const { EVP_PKEY_CTX_free(p); }
  };
  std::unique_ptr<EVP_PKEY_CTX, LiberarCtx> FCtx;
  const EVP_PKEY* FChave = nullptr;
  const EVP_MD* FMd = nullptr;
};

// assinado: whether hash is a valid signature of dados under the public key; otherwise whether
// hash equals the digest of dados (equality, never containment).
bool Conferir(std::string_view dados, const EVP_MD* md, std::string_view hash, bool assinado,
              EVP_PKEY* chavePublica, std::string_view prefixo);

// PKCS#12 bytes -> certificate and private key. false (nothing returned) when the bytes are no
// PKCS#12, the password is wrong or no certificate comes out; erro then holds the library's
// last error. senhaErrada tells the wrong-password case apart.
bool LerPFX(std::string_view pfx, const std::string& senha, X509Ptr& cert, PKeyPtr& chave,
            std::string& erro, bool* naoEhPFX = nullptr, bool* senhaErrada = nullptr);
// Why an A1 certificate's PFX did not load, in the words the shop reads in the window, the log
// and the sales system's answer: not a PFX, a wrong password, no private key, or the library's
// error code (erro as LerPFX gave it) for anything else.
std::string MensagemPFX(bool naoEhPFX, bool senhaErrada, bool semChave, const std::string& erro);

// DER of a certificate -> the certificate, or nullptr. The thread's last certificate read is
// kept: the same DER again (the shop's documents all carry the shop's certificate, and a check
// reads the one it carries twice) gives the same object, shared, without decoding it anew. A
// certificate read here is never changed by its users.
X509Ptr LerDER(std::string_view der);

// Every field of TDadosCertificado from the certificate: serial number and SHA-1 thumbprint as
// upper-case hexadecimal, subject and issuer as "C=BR, O=..., CN=..." (which set the holder's
// name and CNPJ, and the issuing authority), the ICP-Brasil CNPJ (2.16.76.1.3.3) or CPF
// (2.16.76.1.3.1) of the subject alternative name when the subject has none, validity in local
// time, DER in Base64. Tipo is left to the caller.
void LerDados(X509* cert, TDadosCertificado& dados);

// The holder's CNPJ or CPF (digits) as ICP-Brasil defines it: the subject alternative name's
// otherName 2.16.76.1.3.3 (the CNPJ) or 2.16.76.1.3.1 (the holder's data: the CPF in the 11
// positions after the birth date) when the certificate has one; otherwise the number after the
// last ':' of the subject's own common-name attribute ("NAME:12345678000195"). Text inside any
// other attribute is never read. Empty when none of these gives a valid number (check digits
// included), or when two fields of the alternative name give different ones.
std::string DocumentoDoTitular(X509* cert);

// The ICP-Brasil otherName fields of the subject alternative name: the holder's CNPJ, and a
// person's data (birth date, CPF, ...).
inline constexpr const char* kOidCNPJ = "2.16.76.1.3.3";
inline constexpr const char* kOidDadosPessoaFisica = "2.16.76.1.3.1";
// Every value of the otherName fields of that OID, trimmed, in the certificate's order.
std::vector<std::string> OutrosNomes(X509* cert, const char* oid);

// The PKCS#12 form of a certificate and key, protected with senha.
std::string ExportarPFX(X509* cert, EVP_PKEY* chave, const std::string& senha);

// The serial number as upper-case hexadecimal without leading zero bytes.
std::string NumeroSerie(X509* cert);

}  // namespace zelt::ossl
