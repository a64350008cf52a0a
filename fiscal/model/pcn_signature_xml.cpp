// fiscal/model/pcn_signature_xml.cpp
// TSignature::GerarXML: the enveloped XML-Signature block as text, written through the
// object's own generator. Algorithms are fixed: canonical XML 1.0, RSA-SHA1, SHA-1 (what the
// NF-e schema accepts). The three Base64 values and the URI go in as they are.
#include "fiscal/model/pcn_signature.hpp"

namespace zelt {
namespace {

constexpr std::string_view kC14N = "http://www.w3.org/TR/2001/REC-xml-c14n-20010315";

}  // namespace

bool TSignature::GerarXML() {
  TGerador& g = *FGerador;
  g.ArquivoFormatoXML.clear();
  g.Opcoes.TagVaziaNoFormatoResumido = false;
  // Written one level less deep when indenting: the depths of the usual signature layout.
  g.SetIgnorarTagIdentacao(
      "|Reference URI|SignatureMethod|Transform Algorithm=\"http://www.w3.org/TR|/Transforms"
      "|/Reference|");

  using T = TpcnTipoCampo;
  g.wGrupo("Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"", "XS01");
  g.wGrupo("SignedInfo", "XS02");
  g.wGrupo("CanonicalizationMethod Algorithm=\"" + std::string(kC14N) + "\"/", "XS03");
  g.wGrupo("SignatureMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#rsa-sha1\"/", "XS05");
  g.wGrupo("Reference URI=\"" + URI + "\"", "XS07");
  g.wGrupo("Transforms", "XS10");
  g.wGrupo("Transform Algorithm=\"http://www.w3.org/2000/09/xmldsig#enveloped-signature\"/",
           "SX12");
  g.wGrupo("Transform Algorithm=\"" + std::string(kC14N) + "\"/", "SX12");
  g.wGrupo("/Transforms");
  g.wGrupo("DigestMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#sha1\"/", "XS15");
  g.wCampo(T::tcStr, "XS17", "DigestValue", 0, 999, 1, DigestValue, "Digest Value", false);
  g.wGrupo("/Reference");
  g.wGrupo("/SignedInfo");
  g.wCampo(T::tcStr, "XS18", "SignatureValue", 0, 999, 1, SignatureValue, "Signature Value",
           false);
  g.wGrupo("KeyInfo", "XS19");
  g.wGrupo("X509Data", "XS20");
  g.wCampo(T::tcStr, "XS21", "X509Certificate", 0, 999, 1, X509Certificate, "X509 Certificate",
           false);
  g.wGrupo("/X509Data");
  g.wGrupo("/KeyInfo");
  g.wGrupo("/Signature");
  return g.ListaDeAlertas.empty();
}

}  // namespace zelt
