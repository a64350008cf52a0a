// fiscal/model/pcn_signature.hpp
// TSignature: the four variable values of a document's enveloped XML-Signature (the
// Reference URI, the digest, the signature value and the certificate, all Base64 texts but
// the URI). The signing services fill them after signing; the XML writer reads them and the
// XML reader fills them from a signed document. Each TNFe owns one by value. Plain values:
// nothing here raises.
#pragma once

#include <string>

#include "fiscal/model/pcn_gerador.hpp"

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
  bool operator==(const TSignature&) const = default;

  // The signature block as text (GerarXML) joins this class with the generator of the
  // service messages. That generator is owned by each object and is never copied: when it
  // arrives, keep Clear, Assign and operator== working on the four values above only.
  // Writes the signature block (one line with the default options) into
  // Gerador().ArquivoFormatoXML; true when the generator's alert list is empty afterwards
  // (a value over 999 characters alerts, the block is still complete). pcn_signature_xml.cpp.
  bool GerarXML();
  TGerador& Gerador() { return *FGerador; }
  const TGerador& Gerador() const { return *FGerador; }

  TGeradorProprio FGerador;  // never copied, never compared
};

}  // namespace zelt
