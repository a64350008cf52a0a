// fiscal/xml/assinatura_xml.cpp
// The signature block: the one writer and its three callers' settings.
#include "fiscal/xml/assinatura_xml.hpp"

#include "platform/core/text.hpp"

namespace zelt {
namespace {

// Writes the XML-DSig Signature element as text through a TGerador; no digest or signature is
// computed here. ModeloDeAssinaturaXml and GerarXML each fill a TBlocoAssinatura and pass it to
// EscreverBlocoAssinatura, the first without digest, signature or certificate values, the second
// with those held in a TSignature. The standard fixes the order of the elements, so the order of
// the writer's calls is part of the format.
constexpr std::string_view kC14N = "http://www.w3.org/TR/2001/REC-xml-c14n-20010315";

// An attribute text goes after a blank, so "Id=\"x\"" and " Id=\"x\"" both make a sound tag.
std::string AposBranco(std::string_view atributos) {
  // Empty text stays empty, so no stray blank is left before the end of the tag.
  if (atributos.empty() || atributos.front() == ' ') return std::string(atributos);
  std::string r;
  r.reserve(atributos.size() + 1);
  r += ' ';
  r += atributos;
  return r;
}

}  // namespace

void EscreverBlocoAssinatura(TGerador& g, const TBlocoAssinatura& b) {
  // SHA-1 is the fallback for any digest other than the two tested below. Both names must change
  // together, and their prefixes differ: for SHA-256 the signature method lies under xmldsig-more,
  // the digest method under xmlenc.
  std::string_view metodoAssinatura = "http://www.w3.org/2000/09/xmldsig#rsa-sha1";
  std::string_view metodoDigest = "http://www.w3.org/2000/09/xmldsig#sha1";
  if (b.Digest == TSSLDgst::dgstSHA256) {
    metodoAssinatura = "http://www.w3.org/2001/04/xmldsig-more#rsa-sha256";
    metodoDigest = "http://www.w3.org/2001/04/xmlenc#sha256";
  } else if (b.Digest == TSSLDgst::dgstSHA512) {
    metodoAssinatura = "http://www.w3.org/2001/04/xmldsig-more#rsa-sha512";
    metodoDigest = "http://www.w3.org/2001/04/xmlenc#sha512";
  }
  // Starts with the quote that closes the Algorithm attribute, so metodo("Transform", "X") gives
  // Transform Algorithm="X"/ or the same with a blank before the bar.
  const std::string_view barra = b.BrancoAntesDaBarra ? "\" /" : "\"/";
  const auto metodo = [&](std::string_view elemento, std::string_view algoritmo) {
    std::string s(elemento);
    s += " Algorithm=\"";
    s += algoritmo;
    s += barra;
    return s;
  };
  const auto valor = [&](std::string_view id, std::string_view tag, const std::string& texto,
                         std::string_view descricao, std::string_view atributo = {}) {
    g.wCampo(b.TipoDosValores, id, tag, 0, 999, 1, texto, descricao, false, atributo);
  };

  // The method elements open groups that are never closed: the generator counts them as
  // levels, and the indentation exceptions set by GerarXML give the block its usual depths.
  g.wGrupo("Signature xmlns=\"" + std::string(kNamespaceXmlDSig) + "\"" +
               AposBranco(b.AtributosSignature),
           "XS01");
  g.wGrupo("SignedInfo", "XS02");
  g.wGrupo(metodo("CanonicalizationMethod", kC14N), "XS03");
  g.wGrupo(metodo("SignatureMethod", metodoAssinatura), "XS05");
  g.wGrupo("Reference URI=\"" + b.ReferenceURI + "\"", "XS07");
  g.wGrupo("Transforms", "XS10");
  // Transforms apply in the order written: the signature is taken out first, then the rest is
  // canonicalized. Otherwise the digest would cover the block that contains it.
  g.wGrupo(metodo("Transform", "http://www.w3.org/2000/09/xmldsig#enveloped-signature"), "SX12");
  g.wGrupo(metodo("Transform", kC14N), "SX12");
  g.wGrupo("/Transforms");
  g.wGrupo(metodo("DigestMethod", metodoDigest), "XS15");
  valor("XS17", "DigestValue", b.DigestValue, "Digest Value");
  g.wGrupo("/Reference");
  g.wGrupo("/SignedInfo");
  valor("XS18", "SignatureValue", b.SignatureValue, "Signature Value", b.AtributosSignatureValue);
  g.wGrupo("KeyInfo", "XS19");
  // Without the certificate, KeyInfo is still opened and closed, only with nothing inside.
  if (b.IncluirCertificado) {
    g.wGrupo("X509Data", "XS20");
    valor("XS21", "X509Certificate", b.X509Certificate, "X509 Certificate");
    g.wGrupo("/X509Data");
  }
  g.wGrupo("/KeyInfo");
  g.wGrupo("/Signature");
}

std::string ModeloDeAssinaturaXml(std::string_view uri, bool incluirCertificado,
                                  std::string_view atributoSignature, TSSLDgst digest,
                                  std::string_view atributoSignatureValue) {
  TBlocoAssinatura b;
  // An id of NFe35 becomes #NFe35. The test keeps an empty id from producing a bare # as the
  // reference.
  if (!uri.empty()) b.ReferenceURI = "#" + EscaparXml(uri);
  b.Digest = digest;
  b.AtributosSignature = std::string(atributoSignature);
  b.AtributosSignatureValue = std::string(atributoSignatureValue);
  b.IncluirCertificado = incluirCertificado;
  b.BrancoAntesDaBarra = true;
  TGerador g;
  g.Opcoes.TagVaziaNoFormatoResumido = false;
  EscreverBlocoAssinatura(g, b);
  // The move is explicit because a member of a local object is not moved automatically on return.
  return std::move(g.ArquivoFormatoXML);
}

bool GerarXML(const TSignature& assinatura, TGerador& g) {
  // The generator belongs to the caller: its text is discarded here, and the option and
  // indentation list set below stay in force after the call.
  g.ArquivoFormatoXML.clear();
  g.Opcoes.TagVaziaNoFormatoResumido = false;
  // Written one level less deep when indenting: the depths of the usual signature layout.
  g.SetIgnorarTagIdentacao(
      "|Reference URI|SignatureMethod|Transform Algorithm=\"http://www.w3.org/TR|/Transforms"
      "|/Reference|");
  TBlocoAssinatura b;
  b.ReferenceURI = assinatura.URI;
  b.DigestValue = assinatura.DigestValue;
  b.SignatureValue = assinatura.SignatureValue;
  b.X509Certificate = assinatura.X509Certificate;
  EscreverBlocoAssinatura(g, b);
  // The alert list is not emptied here, so the result speaks for this block alone only if the list
  // was empty on entry.
  return g.ListaDeAlertas.empty();
}

}  // namespace zelt
