// fiscal/security/autoridades_buscadas.hpp
// The authorities a signer's certificate names but the program does not ship, found as the
// browsers and operating systems find them: at the address of the certificate's own Authority
// Information Access (caIssuers), over plain HTTP, and kept in a folder for the next documents.
// Internal to fiscal/security; the judgement of what is fetched is confianca_assinatura.cpp's.
// The address comes from a document from outside, so a fetch reaches only what a repository of
// authorities can be: an http:// address without user or query, whose host name resolves (within
// the deadline, by a resolver that is abandoned when it does not answer) to public addresses
// only; the transfer goes to the address checked, never to a second resolution.
//   EnderecosDoEmissor(cert)                     // {"http://repositorio.ac.br/ac-x.p7c"}
//   TDownloadAutoridade d = BaixarAutoridade(url, limites);   // d.Erro empty: d.Conteudo read
//   LerCertificadosBaixados(d.Conteudo)          // DER, PEM, PKCS#7 (DER or PEM)
//   TPastaAutoridades pasta("/opt/nfce/autoridades-icp");
//   pasta.Certificados();  pasta.Guardar(cert);
//   pasta.LembrarFalha(url, "tempo esgotado (4000 ms)");  pasta.FalhaRecente(url);
// Nothing here raises.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <openssl/x509.h>

#include "fiscal/security/openssl_util.hpp"

namespace zelt {

// What one fetch may take: it ends by Fim whatever it waits for (the name's resolution, the
// connection, the transfer, redirects), and its body has at most TamanhoMaximo bytes.
struct TLimitesBusca {
  std::chrono::steady_clock::time_point Fim;
  int TempoLimiteMs = 4000;  // the time the deadline stands for, as the messages name it
  std::size_t TamanhoMaximo = 256 * 1024;
  // Loopback addresses (127.0.0.0/8, ::1) let through: only the tests' own repository lives
  // there; no setting of the program sets it. Private, link-local and multicast addresses stay
  // refused.
  bool PermitirLoopback = false;
};

// The limits of one of several addresses tried in turn, `restantes` of them left this one
// included: an equal share of the time left to Fim, so that a silent address leaves the next ones
// their turn, but never less than kParteMinima (a resolution and a connection need about that)
// nor past Fim. TempoLimiteMs stays the whole deadline's, as the messages name it.
//   ParteDoPrazo(limites, 2)   // 3 s left: Fim in 1.5 s; 0.6 s left: Fim in 0.5 s
inline constexpr std::chrono::milliseconds kParteMinima{500};
TLimitesBusca ParteDoPrazo(const TLimitesBusca& limites, std::size_t restantes);

// The caIssuers addresses of the certificate's Authority Information Access that are plain
// HTTP (the only kind fetched), in the certificate's order.
std::vector<std::string> EnderecosDoEmissor(X509* cert);

struct TDownloadAutoridade {
  std::string Conteudo;
  std::string Erro;  // empty: the body came whole with status 200
  // The address (or one it redirected to) is none a repository can have: nothing was sent to
  // it. Erro says why.
  bool Recusado = false;
};

// One GET of an http:// address, without proxy: a redirect is followed only to the same host
// over HTTP (at most 3), each address checked again; the body past TamanhoMaximo, or Fim
// reached, ends it. A host name outside ASCII, or in its ACE form ("xn--"), is refused: the
// name checked is the name connected to, and the connection goes only to the address checked.
TDownloadAutoridade BaixarAutoridade(const std::string& url, const TLimitesBusca& limites);

// Why an IP address (text, "10.0.0.1" or "::1") is not one to fetch from, or empty when it is
// a public one: loopback, private, shared (CGNAT), link-local, multicast, unspecified and
// reserved addresses, IPv6 ones that carry such an IPv4 address included; the IPv6 ranges that
// carry an IPv4 address not to be judged from them (local-use NAT64 64:ff9b:1::/48, Teredo
// 2001::/32) and the discard range 100::/64 whatever they carry.
std::string MotivoEnderecoIpRecusado(const std::string& ip, bool permitirLoopback);

// Every certificate of a body as the repositories publish them: one DER certificate, PEM text
// with one or more, or a PKCS#7 bundle (.p7c/.p7b) in DER or PEM.
std::vector<ossl::X509Ptr> LerCertificadosBaixados(std::string_view conteudo);

// The folder where fetched authorities are kept (owner-only: 0700, files 0600), one PEM file
// per certificate named by its SHA-256. What it holds only ever helps a chain be built: every
// signature on the way is still checked against the trusted roots. Beside them, the addresses
// that could not be fetched lately (kAnotacoesFalhas: the time, the address and the reason, a
// line each), so that every process of the shop waits for a silent address once in
// kFalhaLembrada, not once per document.
class TPastaAutoridades {
 public:
  static constexpr const char* kAnotacoesFalhas = "enderecos-sem-resposta.txt";
  static constexpr std::chrono::seconds kFalhaLembrada{300};

  explicit TPastaAutoridades(std::string pasta) : FPasta(std::move(pasta)) {}
  std::vector<ossl::X509Ptr> Certificados() const;
  // False when the folder cannot be made or the file written.
  bool Guardar(X509* cert) const;
  // The reason the address failed, when it failed less than kFalhaLembrada ago.
  std::optional<std::string> FalhaRecente(const std::string& url) const;
  // Notes that the address failed now (replacing its earlier note); false when it could not be
  // written.
  bool LembrarFalha(const std::string& url, const std::string& erro) const;

 private:
  bool CriarPasta() const;
  std::string FPasta;
};

}  // namespace zelt
