// fiscal/security/dfe_xmlsign_libxml2.cpp
// The libxml2 signer: locating elements and signatures, Canonical XML 1.0 of a document subset
// (libxml2's own C14N over a node set, as XML-Signature defines the reference), the signature
// template, the compiled-schema cache and the libxml2 error texts.
#include "fiscal/security/dfe_xmlsign_libxml2.hpp"

#include <libxml/c14n.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlsave.h>
#include <libxml/xmlschemas.h>
#include <libxml/xmlversion.h>

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "fiscal/model/dfe_util.hpp"
#include "fiscal/xml/assinatura_xml.hpp"
#include "fiscal/security/xml_declaracao.hpp"
#include "platform/core/exceptions.hpp"
#include "platform/core/hash.hpp"
#include "platform/core/text.hpp"
#include "platform/xml/xml_document.hpp"

namespace zelt {

namespace {

constexpr std::string_view kNsXmlDSig = "http://www.w3.org/2000/09/xmldsig#";
constexpr std::string_view kErroLeitura = "Erro: Falha ao interpretar o XML \"xmlParseDoc\"";
constexpr std::string_view kErroRaiz = "Erro: Falha ao localizar o nó Raiz";
constexpr std::string_view kErroAssinatura = "Erro: Falha ao localizar o nó de Assinatura";
constexpr std::string_view kErroC14N = "Erro ao aplicar transformação C14N";

std::string Texto(const xmlChar* s) {
  return s ? std::string(reinterpret_cast<const char*>(s)) : std::string();
}

// "nfe:infNFe" -> "infNFe": only the part after the first colon names the element.
std::string_view SemPrefixo(std::string_view nome) {
  const auto p = nome.find(':');
  return p == std::string_view::npos ? nome : nome.substr(p + 1);
}

// The text plus libxml2's last error of this thread as " --> <code> - <message>"; the text
// alone when libxml2 has none.
std::string DescricaoErroLibXml2(std::string_view texto) {
  std::string r(texto);
  const xmlError* e = xmlGetLastError();
  if (e == nullptr || e->code == XML_ERR_OK) return r;
  r += " --> " + std::to_string(e->code);
  std::string msg = TrimDireita(Texto(BAD_CAST e->message));
  if (!msg.empty()) r += " - " + msg;
  return r;
}

// The error a structured handler receives: libxml2 2.12 made it const.
#if LIBXML_VERSION >= 21200
using TErroLibXml2 = const xmlError*;
#else
using TErroLibXml2 = xmlError*;
#endif

// Errors of schema contexts are read through xmlGetLastError; this keeps libxml2 from also
// printing them on the standard error output.
void Silenciar(void*, TErroLibXml2) {}

// While a schema compiles, the files it reads are parsed by contexts of libxml2's own, whose
// errors would go to the standard error output: this thread's handler takes them for the
// duration (and gives back the one it found).
class TSilenciarThread {
 public:
  TSilenciarThread() : FAnterior(xmlStructuredError), FContexto(xmlStructuredErrorContext) {
    xmlSetStructuredErrorFunc(nullptr, Silenciar);
  }
  ~TSilenciarThread() { xmlSetStructuredErrorFunc(FContexto, FAnterior); }
  TSilenciarThread(const TSilenciarThread&) = delete;
  TSilenciarThread& operator=(const TSilenciarThread&) = delete;

 private:
  xmlStructuredErrorFunc FAnterior;
  void* FContexto;
};

bool Elemento(const xmlNode* n) { return n != nullptr && n->type == XML_ELEMENT_NODE; }

// The element's local name is nome (case counts) and, when ns is given, its namespace is ns.
bool NoConfere(const xmlNode* n, std::string_view nome, std::string_view ns) {
  if (!Elemento(n) || Texto(n->name) != nome) return false;
  if (ns.empty()) return true;
  return n->ns != nullptr && Texto(n->ns->href) == ns;
}

// The element after n in document order (parent before children), within inicio's subtree.
const xmlNode* ProximoNaOrdem(const xmlNode* n, const xmlNode* inicio) {
  for (const xmlNode* c = n->children; c != nullptr; c = c->next)
    if (Elemento(c)) return c;
  for (; n != nullptr && n != inicio; n = n->parent)
    for (const xmlNode* s = n->next; s != nullptr; s = s->next)
      if (Elemento(s)) return s;
  return nullptr;
}

// The first element from inicio on, in document order, that passes the test.
template <class Teste>
xmlNodePtr Procurar(xmlNodePtr inicio, Teste&& teste) {
  for (const xmlNode* n = inicio; n != nullptr; n = ProximoNaOrdem(n, inicio))
    if (teste(n)) return const_cast<xmlNodePtr>(n);
  return nullptr;
}

// inicio itself when the name is blank or inicio matches; else its first matching descendant.
xmlNodePtr LocalizarNo(xmlNodePtr inicio, std::string_view nome, std::string_view ns = {}) {
  if (inicio == nullptr) return nullptr;
  if (Trim(nome).empty()) return inicio;
  return Procurar(inicio, [&](const xmlNode* n) { return NoConfere(n, nome, ns); });
}

// The first element under inicio whose local name is nome, letter case ignored.
xmlNodePtr LocalizarSemCaixa(xmlNodePtr inicio, std::string_view nome) {
  if (inicio == nullptr) return nullptr;
  return Procurar(inicio,
                  [&](const xmlNode* n) { return Elemento(n) && IgualSemCaixa(Texto(n->name), nome); });
}

std::string Atributo(const xmlNode* n, std::string_view nome) {
  const std::string a(nome);
  xmlChar* v = xmlGetNoNsProp(n, BAD_CAST a.c_str());
  std::string r = Texto(v);
  if (v) xmlFree(v);
  return r;
}

bool TemAtributo(const xmlNode* n, std::string_view nome) {
  const std::string a(nome);
  return xmlHasNsProp(n, BAD_CAST a.c_str(), nullptr) != nullptr;
}

std::string Conteudo(const xmlNode* n) {
  if (n == nullptr) return {};
  xmlChar* v = xmlNodeGetContent(n);
  std::string r = Texto(v);
  if (v) xmlFree(v);
  return r;
}

// The element signed by reference "#id": the first whose attribute idAttr holds id and, when
// nome is given, whose local name is nome.
xmlNodePtr ElementoReferenciado(xmlNodePtr raiz, std::string_view id, std::string_view idAttr,
                                std::string_view nome) {
  const std::string_view attr = idAttr.empty() ? std::string_view("Id") : idAttr;
  return Procurar(raiz, [&](const xmlNode* n) {
    if (!Elemento(n) || (!nome.empty() && Texto(n->name) != nome)) return false;
    return TemAtributo(n, attr) && Atributo(n, attr) == id;
  });
}

bool EhSignature(const xmlNode* n) { return NoConfere(n, "Signature", kNsXmlDSig); }

// The signature of a document, sought near the signed element first: among the signed
// element's parent's children from the last back to the signed element, then among the
// signed element's following siblings, then the root's last child, then the root's
// following siblings.
xmlNodePtr LocalizarAssinatura(xmlDocPtr doc, std::string_view infElement) {
  xmlNodePtr raiz = xmlDocGetRootElement(doc);
  if (raiz == nullptr) return nullptr;
  const std::string_view nome = SemPrefixo(infElement);
  xmlNodePtr assinado = nome.empty() ? nullptr : LocalizarNo(raiz, nome);
  if (assinado != nullptr && Texto(assinado->name) != nome) assinado = nullptr;
  xmlNodePtr pai = assinado != nullptr && Elemento(assinado->parent) ? assinado->parent : nullptr;

  if (pai != nullptr)
    for (xmlNodePtr n = pai->last; n != nullptr && n != assinado; n = n->prev)
      if (EhSignature(n)) return n;
  if (assinado != nullptr)
    for (xmlNodePtr n = assinado->next; n != nullptr; n = n->next)
      if (EhSignature(n)) return n;
  xmlNodePtr ultimo = raiz->last;
  while (ultimo != nullptr && !Elemento(ultimo)) ultimo = ultimo->prev;
  if (EhSignature(ultimo)) return ultimo;
  for (xmlNodePtr n = raiz->next; n != nullptr; n = n->next)
    if (EhSignature(n)) return n;
  return nullptr;
}

// ---- Canonical XML 1.0 of a document subset ----

// The node set of a reference: the subtree of apice (the whole document when null) less the
// subtree of excluido (the enveloped signature).
struct TConjuntoC14N {
  xmlNodePtr Apice = nullptr;
  xmlNodePtr Excluido = nullptr;
};

int NoVisivel(void* dados, xmlNodePtr no, xmlNodePtr pai) {
  const auto* c = static_cast<const TConjuntoC14N*>(dados);
  if (no == nullptr) return 0;
  // Namespace and attribute nodes belong to the element libxml2 hands as the parent. (A
  // namespace node is an xmlNs, whose only fields shared with xmlNode are next and type.)
  const xmlNode* dono =
      (no->type == XML_NAMESPACE_DECL || no->type == XML_ATTRIBUTE_NODE) ? pai : no;
  bool dentro = c->Apice == nullptr;
  for (const xmlNode* n = dono; n != nullptr; n = n->parent) {
    if (n == c->Excluido) return 0;
    if (n == c->Apice) dentro = true;
  }
  return dentro ? 1 : 0;
}

// Canonical XML 1.0 without comments of the subtree of apice (the whole document when null),
// the subtree of excluido left out. An apex below the root is written as a standalone element
// with every namespace in scope declared on it, which is what a same-document reference digests.
std::string Canonizar(xmlDocPtr doc, xmlNodePtr apice, xmlNodePtr excluido = nullptr) {
  std::unique_ptr<xmlOutputBuffer, int (*)(xmlOutputBufferPtr)> buf(xmlAllocOutputBuffer(nullptr),
                                                                    xmlOutputBufferClose);
  if (!buf) throw EZeltDFeException(std::string(kErroC14N));
  TConjuntoC14N conjunto{apice, excluido};
  const bool todos =
      excluido == nullptr && (apice == nullptr || apice == xmlDocGetRootElement(doc));
  const int r = xmlC14NExecute(doc, todos ? nullptr : NoVisivel, &conjunto, XML_C14N_1_0,
                               nullptr, 0, buf.get());
  std::string saida;
  if (r >= 0)
    saida.assign(reinterpret_cast<const char*>(xmlOutputBufferGetContent(buf.get())),
                 xmlOutputBufferGetSize(buf.get()));
  if (saida.empty()) throw EZeltDFeException(std::string(kErroC14N));
  return saida;
}

// ---- parsing and saving ----

// Parses with the tree's safe options (no network, no entities, no DTD, DOCTYPE refused).
// False with msgErro set when the text does not parse.
bool Interpretar(const std::string& xml, TZeltXmlDocument& doc, std::string& msgErro) {
  xmlResetLastError();
  try {
    doc.LoadFromXml(xml);
    return true;
  } catch (const EZeltXmlException& e) {
    const xmlError* ultimo = xmlGetLastError();
    msgErro = (ultimo != nullptr && ultimo->code != XML_ERR_OK)
                  ? DescricaoErroLibXml2(kErroLeitura)
                  : std::string(kErroLeitura) + " --> " + e.what();
    return false;
  }
}

// Line breaks go out of every text, comment and instruction before signing, so that the text
// returned, which carries none, is the text the signature covers.
void RetirarQuebrasDeLinha(xmlNodePtr no) {
  for (xmlNodePtr n = no; n != nullptr; n = n->next) {
    switch (n->type) {
      case XML_TEXT_NODE:
      case XML_CDATA_SECTION_NODE:
      case XML_COMMENT_NODE:
      case XML_PI_NODE: {
        const std::string t = Texto(n->content);
        if (t.find_first_of("\r\n") != std::string::npos) {
          std::string limpo;
          limpo.reserve(t.size());
          for (char ch : t)
            if (ch != '\r' && ch != '\n') limpo += ch;
          xmlNodeSetContent(n, BAD_CAST limpo.c_str());
        }
        break;
      }
      case XML_ELEMENT_NODE:
        RetirarQuebrasDeLinha(n->children);
        break;
      default:
        break;
    }
  }
}

// The document's nodes as UTF-8 text, elements without content as a start and an end tag, with
// nothing between the top-level nodes (libxml2's whole-document save puts line breaks there).
std::string Salvar(xmlDocPtr doc, bool declaracao) {
  std::unique_ptr<xmlBuffer, void (*)(xmlBufferPtr)> buf(xmlBufferCreate(), xmlBufferFree);
  if (!buf) throw EZeltDFeException("Erro ao salvar o XML assinado");
  xmlSaveCtxtPtr ctx = xmlSaveToBuffer(buf.get(), "UTF-8", XML_SAVE_NO_EMPTY | XML_SAVE_NO_DECL);
  if (ctx == nullptr) throw EZeltDFeException("Erro ao salvar o XML assinado");
  bool ok = true;
  for (xmlNodePtr n = doc->children; n != nullptr && ok; n = n->next) ok = xmlSaveTree(ctx, n) >= 0;
  if (xmlSaveClose(ctx) < 0) ok = false;
  if (!ok) throw EZeltDFeException("Erro ao salvar o XML assinado");
  std::string r = declaracao ? std::string(kDeclaracaoUTF8) : std::string();
  r.append(reinterpret_cast<const char*>(xmlBufferContent(buf.get())),
           static_cast<std::size_t>(xmlBufferLength(buf.get())));
  return r;
}

// Appends the elements of the template text as the last children of docElement (the root when
// blank) and returns the last one appended: the Signature element.
xmlNodePtr InserirModeloAssinatura(xmlDocPtr doc, const std::string& modelo,
                                   std::string_view docElement) {
  TZeltXmlDocument aux;
  try {
    aux.LoadFromXml("<a>" + modelo + "</a>");
  } catch (const EZeltXmlException& e) {
    throw EZeltDFeException(std::string("Modelo de assinatura inválido: ") + e.what());
  }
  xmlNodePtr raiz = xmlDocGetRootElement(doc);
  const std::string_view nome = SemPrefixo(docElement);
  xmlNodePtr alvo = Trim(nome).empty() ? raiz : LocalizarNo(raiz, nome);
  if (alvo == nullptr) throw EZeltDFeException("Nenhum elemento encontrado");
  xmlNodePtr ultimo = nullptr;
  for (xmlNodePtr c = xmlDocGetRootElement(aux.RawDoc())->children; c != nullptr; c = c->next) {
    xmlNodePtr copia = xmlDocCopyNode(c, doc, 1);
    if (copia == nullptr) throw EZeltDFeException("Erro ao selecionar os elementos do XML.");
    ultimo = xmlAddChild(alvo, copia);
  }
  if (!Elemento(ultimo)) throw EZeltDFeException("Erro ao selecionar os elementos do XML.");
  return ultimo;
}

void DefinirTexto(xmlNodePtr no, std::string_view valor) { TZeltXmlNode::FromRaw(no).SetText(valor); }

// ---- compiled schemas ----

struct TSchemaLibXml2 {
  void operator()(xmlSchemaPtr s) const { xmlSchemaFree(s); }
};
using TSchemaPtr = std::shared_ptr<xmlSchema>;

struct TSchemaEmCache {
  std::filesystem::file_time_type Modificado;
  std::uintmax_t Tamanho = 0;
  TSchemaPtr Schema;
};

std::mutex& TravaSchemas() {
  static std::mutex m;
  return m;
}

std::map<std::string, TSchemaEmCache>& Schemas() {
  static std::map<std::string, TSchemaEmCache> m;
  return m;
}

// The compiled schema of the file, from the cache while the file's time and size are those it
// was compiled from; null with msgErro set when it does not compile (failures are not kept).
TSchemaPtr SchemaCompilado(const std::string& arqSchema, std::string& msgErro) {
  std::error_code ec;
  std::filesystem::path caminho = std::filesystem::absolute(arqSchema, ec);
  if (ec) caminho = arqSchema;
  const std::string chave = caminho.lexically_normal().string();
  const auto modificado = std::filesystem::last_write_time(caminho, ec);
  const bool conhecido = !ec;
  const std::uintmax_t tamanho = conhecido ? std::filesystem::file_size(caminho, ec) : 0;

  std::lock_guard<std::mutex> trava(TravaSchemas());
  auto& cache = Schemas();
  if (conhecido && !ec) {
    auto it = cache.find(chave);
    if (it != cache.end() && it->second.Modificado == modificado && it->second.Tamanho == tamanho)
      return it->second.Schema;
  }
  cache.erase(chave);

  xmlResetLastError();
  std::unique_ptr<xmlSchemaParserCtxt, void (*)(xmlSchemaParserCtxtPtr)> pctxt(
      xmlSchemaNewParserCtxt(arqSchema.c_str()), xmlSchemaFreeParserCtxt);
  if (!pctxt) {
    msgErro = DescricaoErroLibXml2(
        "Error: não foi possivel criar um contexto de validação para o Schema");
    return nullptr;
  }
  xmlSchemaSetParserStructuredErrors(pctxt.get(), Silenciar, nullptr);
  TSchemaPtr schema;
  {
    TSilenciarThread silencio;
    schema = TSchemaPtr(xmlSchemaParse(pctxt.get()), TSchemaLibXml2{});
  }
  if (!schema) {
    msgErro = DescricaoErroLibXml2("Erro: Schema inválido");
    return nullptr;
  }
  if (conhecido && !ec) cache[chave] = TSchemaEmCache{modificado, tamanho, schema};
  return schema;
}

// Unloads the facade's certificate when a check ends, however it ends.
class TDescarregarAoSair {
 public:
  explicit TDescarregarAoSair(TDFeSSL& ssl) : FSSL(ssl) {}
  ~TDescarregarAoSair() { FSSL.DescarregarCertificado(); }
  TDescarregarAoSair(const TDescarregarAoSair&) = delete;
  TDescarregarAoSair& operator=(const TDescarregarAoSair&) = delete;

 private:
  TDFeSSL& FSSL;
};

// The digest of a reference's DigestMethod; none for an algorithm this signer does not know.
std::optional<TSSLDgst> DigestDoMetodo(std::string_view algoritmo) {
  const std::string a = Minusculas(Trim(algoritmo));
  if (a == "http://www.w3.org/2000/09/xmldsig#sha1") return TSSLDgst::dgstSHA1;
  if (a == "http://www.w3.org/2001/04/xmlenc#sha256") return TSSLDgst::dgstSHA256;
  if (a == "http://www.w3.org/2001/04/xmlenc#sha512") return TSSLDgst::dgstSHA512;
  return std::nullopt;
}

std::string Base64OuVazio(std::string_view texto) {
  try {
    return DecodificarBase64(texto);
  } catch (const EZeltException&) {
    return {};
  }
}

std::string SalvarNo(xmlDocPtr doc, xmlNodePtr no) {
  std::unique_ptr<xmlBuffer, void (*)(xmlBufferPtr)> buf(xmlBufferCreate(), xmlBufferFree);
  if (!buf || xmlNodeDump(buf.get(), doc, no, 0, 0) < 0) return {};
  return std::string(reinterpret_cast<const char*>(xmlBufferContent(buf.get())),
                     static_cast<std::size_t>(xmlBufferLength(buf.get())));
}

}  // namespace

// ---------------------------------------------------------------------------------------------

TDFeSSLXmlSignLibXml2::TDFeSSLXmlSignLibXml2(TDFeSSL& ssl) : TDFeSSLXmlSignClass(ssl) {}

void TDFeSSLXmlSignLibXml2::IniciarLibXml2() {
  if (FLibXml2Inicializada) return;
  static std::mutex trava;
  static bool pronta = false;
  std::lock_guard<std::mutex> guarda(trava);
  if (!pronta) {
    xmlInitParser();
    if (!xmlHasFeature(XML_WITH_C14N) || !xmlHasFeature(XML_WITH_SCHEMAS) ||
        !xmlHasFeature(XML_WITH_OUTPUT) || !xmlHasFeature(XML_WITH_TREE))
      throw EZeltDFeException("Erro ao inicializar a Biblioteca LibXML2");
    pronta = true;
  }
  FLibXml2Inicializada = true;
}

void TDFeSSLXmlSignLibXml2::NormalizarAssinatura(std::string& signatureNode,
                                                 std::string& selectionNamespaces) {
  signatureNode = "Signature";
  selectionNamespaces = std::string(kNsXmlDSig);
}

std::string TDFeSSLXmlSignLibXml2::Assinar(const std::string& conteudoXML,
                                           const std::string& docElement,
                                           const std::string& infElement,
                                           const std::string& signatureNode,
                                           const std::string& selectionNamespaces,
                                           const std::string& idSignature,
                                           const std::string& idAttr,
                                           const std::string& idSignatureValue) {
  IniciarLibXml2();
  std::string noAssinatura = signatureNode, nsAssinatura = selectionNamespaces;
  NormalizarAssinatura(noAssinatura, nsAssinatura);

  // A text that does not declare UTF-8 is read as UTF-8 all the same.
  const bool declaraUTF8 = DeclaraUTF8(conteudoXML);
  const std::string xml =
      declaraUTF8 ? conteudoXML : std::string(kDeclaracaoUTF8) + SemDeclaracao(conteudoXML);

  const std::string uri = IdDoElementoAssinado(xml, docElement, idAttr);

  TZeltXmlDocument doc;
  std::string erro;
  if (!Interpretar(xml, doc, erro)) throw EZeltDFeException(erro);
  xmlDocPtr d = doc.RawDoc();
  xmlNodePtr raiz = xmlDocGetRootElement(d);
  if (raiz == nullptr) throw EZeltDFeException(std::string(kErroRaiz));

  if (xmlNodePtr antiga = LocalizarAssinatura(d, infElement)) {
    xmlUnlinkNode(antiga);
    xmlFreeNode(antiga);
  }
  RetirarQuebrasDeLinha(d->children);

  // The reference is digested before the new signature goes in.
  xmlNodePtr referenciado = nullptr;
  if (!uri.empty()) {
    referenciado = ElementoReferenciado(raiz, uri, idAttr, SemPrefixo(infElement));
    if (referenciado == nullptr) throw EZeltDFeException(std::string(kErroAssinatura));
  }
  const std::string bytesReferencia = Canonizar(d, referenciado);

  const TSSLDgst digest = FpDFeSSL.SSLDgst();
  xmlNodePtr assinatura = InserirModeloAssinatura(
      d, ModeloDeAssinaturaXml(uri, true, idSignature, digest, idSignatureValue), docElement);

  xmlNodePtr digestValue = LocalizarNo(assinatura, "DigestValue");
  if (digestValue == nullptr) throw EZeltDFeException("Node DigestValue não encontrado");
  DefinirTexto(digestValue,
               FpDFeSSL.CalcHash(bytesReferencia, digest, TSSLHashOutput::outBase64, false));

  xmlNodePtr signedInfo = LocalizarNo(assinatura, "SignedInfo");
  if (signedInfo == nullptr) throw EZeltDFeException("Node SignedInfo não encontrado");
  const std::string bytesSignedInfo = Canonizar(d, signedInfo);
  xmlNodePtr signatureValue = LocalizarNo(assinatura, "SignatureValue");
  if (signatureValue == nullptr) throw EZeltDFeException("Node SignatureValue não encontrado");
  DefinirTexto(signatureValue,
               FpDFeSSL.CalcHash(bytesSignedInfo, digest, TSSLHashOutput::outBase64, true));

  xmlNodePtr certificado = LocalizarNo(assinatura, "X509Certificate");
  if (certificado == nullptr) throw EZeltDFeException("Node X509Certificate não encontrado");
  FpDFeSSL.CarregarCertificadoSeNecessario();
  DefinirTexto(certificado, FpDFeSSL.DadosCertificado().DERBase64);

  return Salvar(d, declaraUTF8);
}

bool TDFeSSLXmlSignLibXml2::Validar(const std::string& conteudoXML, const std::string& arqSchema,
                                    std::string& msgErro) {
  IniciarLibXml2();
  msgErro.clear();
  TZeltXmlDocument doc;
  if (!Interpretar(conteudoXML, doc, msgErro)) return false;

  TSchemaPtr schema = SchemaCompilado(arqSchema, msgErro);
  if (!schema) return false;

  xmlResetLastError();
  std::unique_ptr<xmlSchemaValidCtxt, void (*)(xmlSchemaValidCtxtPtr)> vctxt(
      xmlSchemaNewValidCtxt(schema.get()), xmlSchemaFreeValidCtxt);
  if (!vctxt) {
    msgErro = DescricaoErroLibXml2("Erro: Não foi possivel criar um contexto para o Schema");
    return false;
  }
  xmlSchemaSetValidStructuredErrors(vctxt.get(), Silenciar, nullptr);
  if (xmlSchemaValidateDoc(vctxt.get(), doc.RawDoc()) == 0) return true;

  msgErro = DescricaoErroLibXml2("");
  if (msgErro.empty()) msgErro = "Erro indefinido, ao validar o Documento com o Schema";
  return false;
}

bool TDFeSSLXmlSignLibXml2::VerificarAssinatura(const std::string& conteudoXML,
                                                std::string& msgErro,
                                                const std::string& infElement,
                                                const std::string& signatureNode,
                                                const std::string& selectionNamespaces,
                                                const std::string&, const std::string& idAttr) {
  IniciarLibXml2();
  msgErro.clear();
  TDescarregarAoSair descarregar(FpDFeSSL);
  std::string noAssinatura = signatureNode, nsAssinatura = selectionNamespaces;
  NormalizarAssinatura(noAssinatura, nsAssinatura);

  TZeltXmlDocument doc;
  if (!Interpretar(conteudoXML, doc, msgErro)) return false;
  xmlDocPtr d = doc.RawDoc();
  xmlNodePtr raiz = xmlDocGetRootElement(d);
  if (raiz == nullptr) {
    msgErro = kErroRaiz;
    return false;
  }
  xmlNodePtr assinatura = LocalizarAssinatura(d, infElement);
  if (assinatura == nullptr) {
    msgErro = kErroAssinatura;
    return false;
  }

  // Raises for a signature method other than RSA with SHA-1, SHA-256 or SHA-512.
  const TSSLDgst digestAssinatura = ObterDigestDoXML(SalvarNo(d, assinatura));

  xmlNodePtr signedInfo = LocalizarSemCaixa(assinatura, "SignedInfo");
  xmlNodePtr referencia = LocalizarSemCaixa(signedInfo, "Reference");
  if (signedInfo == nullptr || referencia == nullptr) {
    msgErro = "Erro: Falha ao localizar a referência da assinatura";
    return false;
  }
  // Only one reference is checked, so a signature that covers more is not taken as checked.
  for (xmlNodePtr n = referencia->next; n != nullptr; n = n->next) {
    if (Elemento(n) && IgualSemCaixa(Texto(n->name), "Reference")) {
      msgErro = "Assinatura com mais de uma referência não é suportada";
      return false;
    }
  }
  const std::string uri = Atributo(referencia, "URI");
  const std::string algoritmoDigest = Atributo(LocalizarSemCaixa(referencia, "DigestMethod"), "Algorithm");
  const std::optional<TSSLDgst> digestReferencia = DigestDoMetodo(algoritmoDigest);
  if (!digestReferencia) {
    msgErro = "Digest Algorithm, \"" + algoritmoDigest + "\" não suportado";
    return false;
  }

  xmlNodePtr referenciado = nullptr;
  if (!uri.empty()) {
    if (uri.front() != '#') {
      msgErro = "Referência da assinatura não suportada: \"" + uri + "\"";
      return false;
    }
    referenciado = ElementoReferenciado(raiz, std::string_view(uri).substr(1), idAttr,
                                        SemPrefixo(infElement));
    if (referenciado == nullptr) {
      msgErro = "Erro: Falha ao localizar o elemento referenciado pela assinatura: \"" + uri + "\"";
      return false;
    }
  }
  // The enveloped-signature transform: the signature itself is never part of what it digests.
  const std::string bytesReferencia = Canonizar(d, referenciado, assinatura);
  const std::string digestValue =
      Base64OuVazio(Conteudo(LocalizarSemCaixa(referencia, "DigestValue")));
  if (digestValue.empty() ||
      !FpDFeSSL.ValidarHash(bytesReferencia, *digestReferencia, digestValue, false)) {
    msgErro = "DigestValue não confere. Conteúdo de \"" + infElement + "\" foi alterado";
    return false;
  }

  const std::string certificado = Trim(Conteudo(LocalizarSemCaixa(assinatura, "X509Certificate")));
  if (!FpDFeSSL.CarregarCertificadoPublico(certificado))
    throw EZeltDFeException("Erro ao ler o certificado X509Certificate da assinatura");
  const std::string bytesSignedInfo = Canonizar(d, signedInfo);
  const std::string signatureValue =
      Base64OuVazio(Conteudo(LocalizarSemCaixa(assinatura, "SignatureValue")));
  if (signatureValue.empty() ||
      !FpDFeSSL.ValidarHash(bytesSignedInfo, digestAssinatura, signatureValue, true)) {
    msgErro = "SignatureValue não confere. Conteúdo de \"SignedInfo\" foi alterado ou a "
              "assinatura não é do certificado informado";
    return false;
  }
  return true;
}

}  // namespace zelt
