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
//   - DoEmitente: its CNPJ root (the first 8 digits) is the issuer's; an issuer identified by
//     a CPF needs a certificate of that CPF.
//   TConfiancaCertificado c = AvaliarCertificadoAssinante(x509Base64, dhEmiUTC,
//                                                         "12345678000195", "");
//   c.Confiavel();   // all three hold
//   c.Falhas;        // what failed, one line each: "certificado não emitido pela ICP-Brasil" ...
// No revocation list is consulted. Nothing here raises: a certificate that does not read, or an
// extra trust that cannot be loaded, is a failure line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/core/datetime.hpp"

namespace zelt {

struct TConfiancaCertificado {
  bool IcpBrasil = false;
  bool ValidoNaAssinatura = false;
  bool DoEmitente = false;
  // The failures in the order above, each a line of its own.
  std::vector<std::string> Falhas;

  bool Confiavel() const { return IcpBrasil && ValidoNaAssinatura && DoEmitente; }
};

// Judges the certificate (Base64 of its DER, as X509Certificate holds it) that signed at the
// instant momentoUTC a document of the issuer documentoEmitente (its CNPJ or CPF, digits).
// caminhoConfiancaAdicional: certificates trusted beside the ICP-Brasil chain (empty: none).
TConfiancaCertificado AvaliarCertificadoAssinante(std::string_view x509Base64, TDateTime momentoUTC,
                                                  std::string_view documentoEmitente,
                                                  const std::string& caminhoConfiancaAdicional);

}  // namespace zelt
