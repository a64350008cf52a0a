// fiscal/model/pcn_signature.hpp
// TSignature: the four variable values of a document's enveloped XML-Signature (the
// Reference URI, the digest, the signature value and the certificate, all Base64 texts but
// the URI). The signing services fill them after signing; the XML writer reads them and the
// XML reader fills them from a signed document. Each TNFe owns one by value. Its text, the
// signature block, is written by the serializers (fiscal/xml/assinatura_xml.hpp). Plain
// values: nothing here raises.
#pragma once

#include <string>

namespace zelt {

struct TSignature {
  std::string URI;              // "#" followed by the signed element's Id
  std::string DigestValue;      // Base64 digest of the signed element
  std::string SignatureValue;   // Base64 signature value
  std::string X509Certificate;  // Base64 certificate

  // Empties the four values.
  void Clear() { *this = TSignature{}; }
  // Copies the four values; the two objects stay independent.
  void Assign(const TSignature& src) { *this = src; }
  bool operator==(const TSignature&) const;
};

}  // namespace zelt
