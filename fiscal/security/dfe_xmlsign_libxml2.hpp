// fiscal/security/dfe_xmlsign_libxml2.hpp
// TDFeSSLXmlSignLibXml2: the XML signer of the facade TDFeSSL (xsLibXml2). It signs an XML
// text as an enveloped XML-Signature (Canonical XML 1.0, RSA with SHA-1, SHA-256 or SHA-512),
// validates an XML text against an XSD file, and checks the integrity of a signed text. It does
// no cryptography itself: digests, RSA signatures and their checks and the certificate's DER
// text come from the owning facade, which it borrows.
//
//   TDFeSSL ssl;                       // with a certificate and cryOpenSSL
//   ssl.SetSSLXmlSignLib(TSSLXmlSignLib::xsLibXml2);
//   std::string assinado = ssl.Assinar(xmlNFe, "NFe", "infNFe");
//   std::string erro;
//   ssl.Validar(assinado, "/opt/nfce/Schemas/nfe_v4.00.xsd", erro);   // true
//   ssl.VerificarAssinatura(assinado, erro, "infNFe");                 // true: intact
//
// Every parse is safe whatever the rest of the process does with libxml2: no network, no
// entity substitution, no DTD loading, and a text with a DOCTYPE is refused. No libxml2 option
// is set process-wide; elements without content are saved with a start and an end tag by the
// save call itself.
//
// Compiled schemas are kept in one process-wide cache keyed by the schema file's path, its
// modification time and size, behind a lock: a second validation against the same file does
// not read it again, and an edited file is read anew. (A change to a file that the schema only
// includes is not seen until the main file changes or the process restarts.) Cached schemas
// are shared between threads; each validation has its own context.
//
// Failures: Assinar raises EZeltDFeException and never returns a partly signed text; Validar
// and VerificarAssinatura answer false with the reason in msgErro for every document they
// judge, and raise only when misused (no text to check; a libxml2 that cannot start; a crypto
// provider that cannot digest). What libxml2 reports while they run goes to the thread's error
// capture and into the messages, never to the standard error output. One signer object serves
// one thread at a time.
#pragma once

#include <memory>
#include <string>

#include "fiscal/security/dfe_ssl.hpp"

namespace zelt {

struct TModeloAssinaturaEmCache;

class TDFeSSLXmlSignLibXml2 : public TDFeSSLXmlSignClass {
 public:
  explicit TDFeSSLXmlSignLibXml2(TDFeSSL& ssl);
  ~TDFeSSLXmlSignLibXml2() override;

  std::string NomeClasse() const override { return "TDFeSSLXmlSignLibXml2"; }

  // The signed text: the element named infElement whose idAttr attribute (empty: "Id") holds
  // the reference is signed, and the Signature goes in as the last child of docElement (the
  // root when empty); a prefix "p:" of either name is ignored. A signature already there is
  // replaced. Without an identifying attribute after the start of docElement the whole
  // document is signed (reference URI ""). The digest is the facade's SSLDgst; the
  // certificate, the facade's. The result keeps the UTF-8 declaration only when the input had
  // one, and holds no line breaks: they are taken out of the input before signing, so the
  // signature covers exactly the text returned. signatureNode and selectionNamespaces are
  // ignored (see NormalizarAssinatura).
  std::string Assinar(const std::string& conteudoXML, const std::string& docElement,
                      const std::string& infElement, const std::string& signatureNode,
                      const std::string& selectionNamespaces, const std::string& idSignature,
                      const std::string& idAttr, const std::string& idSignatureValue) override;

  // True when the text is valid against the XSD file arqSchema; otherwise false with the
  // reason (libxml2's last error as " --> <code> - <message>") in msgErro.
  bool Validar(const std::string& conteudoXML, const std::string& arqSchema,
               std::string& msgErro) override;

  // INTEGRITY ONLY. True when the reference digest and the RSA signature of SignedInfo both
  // check out under the certificate embedded in the signature itself: the text was not
  // changed since someone signed it. It does NOT tell who signed: the embedded certificate's
  // chain, validity and owner are not checked, and a text re-signed by anybody passes. The
  // embedded certificate is not covered by the signature either. The facade's certificate is
  // unloaded afterwards, whatever the outcome (the next signing loads the shop's again).
  // What is verified is exactly what a reader of the document reads:
  //   - the signed element is the one child of the root named infElement ("infNFe" of an NFe,
  //     "infEvento" of an evento); with infElement empty, the whole document;
  //   - the document holds one Signature (XML-Signature namespace), the root's last child;
  //   - every idAttr attribute (empty: "Id") is unique, and the one Reference of SignedInfo
  //     points at the signed element's ("#" + Id; "" for the whole document);
  //   - the profile of fiscal documents: Canonical XML 1.0 without comments; Transforms exactly
  //     enveloped-signature then Canonical XML 1.0; RSA with SHA-1, SHA-256 or SHA-512 and the
  //     matching DigestMethod; KeyInfo/X509Data/X509Certificate, with an RSA key.
  // Anything else is false, with a message that names what broke the rule. An empty text
  // raises. idSignature is not used.
  bool VerificarAssinatura(const std::string& conteudoXML, std::string& msgErro,
                           const std::string& infElement, const std::string& signatureNode,
                           const std::string& selectionNamespaces,
                           const std::string& idSignature, const std::string& idAttr) override;

  // Sets signatureNode to "Signature" and selectionNamespaces to the XML-Signature namespace,
  // whatever they held: signatures are always sought under those names.
  virtual void NormalizarAssinatura(std::string& signatureNode, std::string& selectionNamespaces);

 private:
  // Starts libxml2 once per process under one lock; raises "Erro ao inicializar a Biblioteca
  // LibXML2" when the library lacks what signing and validation need.
  void IniciarLibXml2();

  bool FLibXml2Inicializada = false;
  std::unique_ptr<TModeloAssinaturaEmCache> FModelo;  // the template of the last signature made
};

}  // namespace zelt
