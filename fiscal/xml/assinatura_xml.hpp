// fiscal/xml/assinatura_xml.hpp
// The enveloped XML-Signature block. One routine, EscreverBlocoAssinatura, writes it through
// the text generator; every form the system needs comes from it:
//   - the empty template a signer fills (ModeloDeAssinaturaXml);
//   - the block of a document's signature values as text (GerarXML of a TSignature);
//   - the element the XML writer puts into a document (TZeltXmlWriter::NoAssinatura).
//   ModeloDeAssinaturaXml("NFe3524...", true)    // "<Signature xmlns=...>...</Signature>"
//   TGerador g;
//   GerarXML(nfe.signature, g);                    // g.ArquivoFormatoXML: the block, one line
// Algorithms: Canonical XML 1.0 and the enveloped-signature transform; RSA with SHA-1, or
// SHA-256/SHA-512 when asked. Nothing here raises; a value over 999 characters is an alert
// line of the generator, the block is still complete.
#pragma once

#include <string>
#include <string_view>

#include "fiscal/model/campo_tipado.hpp"
#include "fiscal/model/pcn_signature.hpp"
#include "fiscal/xml/pcn_gerador.hpp"
#include "platform/core/hash.hpp"

namespace zelt {

inline constexpr std::string_view kNamespaceXmlDSig = "http://www.w3.org/2000/09/xmldsig#";

// What varies between the forms of the block. Texts go in as they must stand in the XML:
// callers escape what needs escaping.
struct TBlocoAssinatura {
  std::string ReferenceURI;  // the Reference's URI attribute ("#NFe3524...", or empty)
  std::string DigestValue;   // element texts
  std::string SignatureValue;
  std::string X509Certificate;
  TSSLDgst Digest = TSSLDgst::dgstSHA1;  // dgstSHA256, dgstSHA512; any other value SHA-1
  std::string AtributosSignature;        // attribute text after the namespace ("Id=\"x\"")
  std::string AtributosSignatureValue;   // attribute text of SignatureValue
  bool IncluirCertificado = true;        // KeyInfo holds X509Data/X509Certificate
  bool BrancoAntesDaBarra = false;       // method elements as <X Algorithm="..." />
  // tcStr trims the three values; tcStrOrig writes them as they are.
  TpcnTipoCampo TipoDosValores = TpcnTipoCampo::tcStr;
};

// Writes the block into g at its current position: groups with wGrupo, the three values with
// wCampo (mandatory, 0 to 999 characters, without the text filter), so indentation and alerts
// follow the generator's options. With the default options the block is one line.
void EscreverBlocoAssinatura(TGerador& g, const TBlocoAssinatura& bloco);

// The empty template a signer fills: Signature (XML-Signature namespace, then
// atributoSignature) / SignedInfo (Canonical XML 1.0, RSA with the digest's SHA variant,
// Reference URI="#uri" with the enveloped and C14N transforms, the digest method and an empty
// DigestValue), an empty SignatureValue (with atributoSignatureValue) and KeyInfo, holding an
// empty X509Data/X509Certificate only with incluirCertificado. No blanks between elements; the
// method elements end with " />", the empty ones are a start and an end tag.
std::string ModeloDeAssinaturaXml(std::string_view uri, bool incluirCertificado,
                                  std::string_view atributoSignature = {},
                                  TSSLDgst digest = TSSLDgst::dgstSHA1,
                                  std::string_view atributoSignatureValue = {});

// The signature block of the four values into g.ArquivoFormatoXML (emptied first; the alert
// list is not): RSA-SHA1, the URI and the three values as they are, an empty value as a start
// and an end tag (TagVaziaNoFormatoResumido is turned off). With IdentarXML the usual depths of
// the block are kept. True when g's alert list is empty afterwards.
bool GerarXML(const TSignature& assinatura, TGerador& g);

}  // namespace zelt
