// fiscal/security/autoridades_buscadas.hpp
// The authorities a signer's certificate names but the program does not ship, found as the
// browsers and operating systems find them: at the address of the certificate's own Authority
// Information Access (caIssuers), over plain HTTP, and kept in a folder for the next documents.
// Internal to fiscal/security; the judgement of what is fetched is confianca_assinatura.cpp's.
//   EnderecosDoEmissor(cert)                     // {"http://repositorio.ac.br/ac-x.p7c"}
//   TDownloadAutoridade d = BaixarAutoridade(url, limites);   // d.Erro empty: d.Conteudo read
//   LerCertificadosBaixados(d.Conteudo)          // DER, PEM, PKCS#7 (DER or PEM)
//   TPastaAutoridades pasta("/opt/nfce/autoridades-icp");
//   pasta.Certificados();  pasta.Guardar(cert);
// Nothing here raises.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <openssl/x509.h>

#include "fiscal/security/openssl_util.hpp"

namespace zelt {

// What one fetch may take: the whole exchange, redirects included, and the body's bytes.
struct TLimitesBusca {
  int TempoLimiteMs = 4000;
  std::size_t TamanhoMaximo = 256 * 1024;
};

// The caIssuers addresses of the certificate's Authority Information Access that are plain
// HTTP (the only kind fetched), in the certificate's order.
std::vector<std::string> EnderecosDoEmissor(X509* cert);

struct TDownloadAutoridade {
  std::string Conteudo;
  std::string Erro;  // empty: the body came whole with status 200
};

// One GET of an http:// address, without proxy: a redirect is followed only to the same host
// over HTTP (at most 3); the body past TamanhoMaximo, or a transfer past TempoLimiteMs, ends it.
TDownloadAutoridade BaixarAutoridade(const std::string& url, const TLimitesBusca& limites);

// Every certificate of a body as the repositories publish them: one DER certificate, PEM text
// with one or more, or a PKCS#7 bundle (.p7c/.p7b) in DER or PEM.
std::vector<ossl::X509Ptr> LerCertificadosBaixados(std::string_view conteudo);

// The folder where fetched authorities are kept (owner-only: 0700, files 0600), one PEM file
// per certificate named by its SHA-256. What it holds only ever helps a chain be built: every
// signature on the way is still checked against the trusted roots.
class TPastaAutoridades {
 public:
  explicit TPastaAutoridades(std::string pasta) : FPasta(std::move(pasta)) {}
  std::vector<ossl::X509Ptr> Certificados() const;
  // False when the folder cannot be made or the file written.
  bool Guardar(X509* cert) const;

 private:
  std::string FPasta;
};

}  // namespace zelt
