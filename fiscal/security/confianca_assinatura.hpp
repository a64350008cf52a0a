// fiscal/security/confianca_assinatura.hpp
// Who signed a fiscal document, judged apart from the signature's integrity
// (TDFeSSL::VerificarAssinatura proves only that the text is unchanged since someone signed it
// with the certificate it carries). The authorities accept a document signed by an ICP-Brasil
// certificate of the issuer's CNPJ root; the certificate a signature carries is judged for:
//   - IcpBrasil: it chains to the ICP-Brasil roots shipped with the program, through the shipped
//     intermediates (confianca_icp_brasil.hpp), or to a certificate of the extra trust named in
//     the settings (a PEM file or a folder of hashed PEM files: a test PKI's CA, or an
//     intermediate the shipped set lacks); every CA signature on the way checks out;
//   - ValidoNaAssinatura: it, and every authority above it that is known, was within its
//     validity at the signing time;
//   - DoEmitente: its holder's CNPJ root (the first 8 digits) is the issuer's; an issuer
//     identified by a CPF needs a certificate of that CPF. The holder is read as ICP-Brasil
//     defines it (ossl::DocumentoDoTitular): the subject alternative name's fields, else the
//     subject's own common name, never text inside another attribute;
//   - ParaAssinatura: it may sign documents: digitalSignature or nonRepudiation in its key
//     usage, no CA (neither CA:TRUE in its basic constraints nor a CA's key usage), and, when it
//     has an extended key usage, one that allows signing documents (clientAuth,
//     emailProtection, documentSigning, any); a TLS-server-only one does not.
// When the authority that issued it (or one above) is neither shipped nor configured, is named
// as an ICP-Brasil one (O=ICP-Brasil, or a key a trusted authority holds), and a folder for
// fetched authorities is given, the certificate's own caIssuers address (AIA, plain HTTP, the
// first two) is fetched (autoridades_buscadas.hpp), within one deadline for the whole verdict
// (TempoLimiteBuscaMs: every level, every address, name resolution included; 4 levels at most).
// What comes is only used to build the chain (every signature on the way is checked up to a
// trusted root) and, once the chain holds, kept in the folder for the next documents; an
// address that failed is noted there too and not tried again by any process for 5 minutes.
// The chain's line then tells what kind of failure it was:
//   - an ICP-Brasil authority that could not be had (no network, no answer in time, an answer
//     that is no certificate): "cadeia não verificada: AC … não disponível", CadeiaNaoVerificada,
//     which says nothing of forgery;
//   - an authority of another name, an address no repository can have (user and password, a
//     query, the shop's own network: nothing is sent to it), a repository that brought other
//     authorities, or a chain that leads elsewhere: "certificado não emitido pela ICP-Brasil (…)".
//   TOpcoesConfianca o;  o.PastaAutoridades = "/opt/nfce/autoridades-icp";
//   TConfiancaCertificado c = AvaliarCertificadoAssinante(x509Base64, dhEmiUTC, "12345678000195", o);
//   c.Confiavel();   // all four hold
//   c.Falhas;        // what failed, one line each: "certificado não emitido pela ICP-Brasil" ...
// No revocation list is consulted. Nothing here raises: a certificate that does not read, or an
// extra trust that cannot be loaded, is a failure line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/datetime.hpp"

namespace zelt {

struct TConfiancaCertificado {
  bool IcpBrasil = false;
  bool ValidoNaAssinatura = false;
  bool DoEmitente = false;
  bool ParaAssinatura = false;
  // The chain failed only because an authority could not be had (none shipped, configured,
  // kept or fetchable): unverified, not refused.
  bool CadeiaNaoVerificada = false;
  // The failures in the order above, each a line of its own.
  std::vector<std::string> Falhas;

  bool Confiavel() const { return IcpBrasil && ValidoNaAssinatura && DoEmitente && ParaAssinatura; }
};

struct TOpcoesConfianca {
  // Certificates trusted beside the ICP-Brasil chain: a PEM file or a folder of hashed PEM
  // files (empty: none). A root here also anchors what is fetched.
  std::string CaminhoConfiancaAdicional;
  // Where fetched authorities are kept (made owner-only when missing); empty: nothing is
  // fetched and nothing kept.
  std::string PastaAutoridades;
  // All the fetching of one verdict: every level, every address, name resolution included.
  int TempoLimiteBuscaMs = 4000;
  std::size_t TamanhoMaximoBusca = 256 * 1024;
  // Loopback addresses may be fetched from: the tests' own repository. No setting of the
  // program sets it; private, link-local and multicast addresses are refused all the same.
  bool PermitirLoopback = false;
};

// Judges the certificate (Base64 of its DER, as X509Certificate holds it) that signed at the
// instant momentoUTC a document of the issuer documentoEmitente (its CNPJ or CPF, digits).
TConfiancaCertificado AvaliarCertificadoAssinante(std::string_view x509Base64, TDateTime momentoUTC,
                                                  std::string_view documentoEmitente,
                                                  const TOpcoesConfianca& opcoes);
// The same without fetching: caminhoConfiancaAdicional as TOpcoesConfianca's.
TConfiancaCertificado AvaliarCertificadoAssinante(std::string_view x509Base64, TDateTime momentoUTC,
                                                  std::string_view documentoEmitente,
                                                  const std::string& caminhoConfiancaAdicional);

}  // namespace zelt
