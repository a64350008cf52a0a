// fiscal/security/dfe_xmlsign_libxml2.cpp
// The libxml2 signer: locating elements and signatures, Canonical XML 1.0 of a document subset
// (as XML-Signature defines the reference: written directly over the tree of a fiscal document,
// by libxml2 for any other; see c14n_arvore.hpp), the signature template, the compiled-schema
// cache and the libxml2 error texts.
#include "fiscal/security/dfe_xmlsign_libxml2.hpp"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlschemas.h>
#include <libxml/xmlversion.h>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "fiscal/model/dfe_util.hpp"
#include "fiscal/xml/assinatura_xml.hpp"
#include "fiscal/security/c14n_arvore.hpp"
#include "fiscal/security/openssl_util.hpp"
#include "fiscal/security/xml_declaracao.hpp"
#include "platform/core/exceptions.hpp"
#include "platform/core/hash.hpp"
#include "platform/core/text.hpp"
#include "platform/xml/alocador_xml.hpp"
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

// libxml2 reports what goes wrong outside a parser context (canonicalisation, the files a schema
// reads, saving) to the thread's handler, or else prints it on the standard error output. For
// the length of one operation this thread's handler takes them (libxml2 keeps the last one for
// xmlGetLastError, which the messages quote); the handler found is given back afterwards.
class TCapturarErrosLibXml2 {
 public:
  TCapturarErrosLibXml2() : FAnterior(xmlStructuredError), FContexto(xmlStructuredErrorContext) {
    xmlSetStructuredErrorFunc(nullptr, Silenciar);
  }
  ~TCapturarErrosLibXml2() { xmlSetStructuredErrorFunc(FContexto, FAnterior); }
  TCapturarErrosLibXml2(const TCapturarErrosLibXml2&) = delete;
  TCapturarErrosLibXml2& operator=(const TCapturarErrosLibXml2&) = delete;

 private:
  xmlStructuredErrorFunc FAnterior;
  void* FContexto;
};

bool Elemento(const xmlNode* n) { return n != nullptr && n->type == XML_ELEMENT_NODE; }

// A name or namespace of the tree, read where it lies (the walks over a whole document make no
// copies).
std::string_view Vista(const xmlChar* s) {
  return s ? std::string_view(reinterpret_cast<const char*>(s)) : std::string_view();
}

// The element's local name is nome (case counts) and, when ns is given, its namespace is ns.
bool NoConfere(const xmlNode* n, std::string_view nome, std::string_view ns) {
  if (!Elemento(n) || Vista(n->name) != nome) return false;
  if (ns.empty()) return true;
  return n->ns != nullptr && Vista(n->ns->href) == ns;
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
    if (!Elemento(n) || (!nome.empty() && Vista(n->name) != nome)) return false;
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

// Canonical XML 1.0 without comments of the subtree of apice (the whole document when null),
// the subtree of excluido left out. An apex below the root is written as a standalone element
// with every namespace in scope declared on it, which is what a same-document reference digests.
// The tree of a fiscal document is written directly, in one pass; any other goes to libxml2.
std::string Canonizar(xmlDocPtr doc, xmlNodePtr apice, xmlNodePtr excluido = nullptr) {
  std::string bytes;
  if (EscreverC14NDireto(doc, apice, excluido, bytes)) return bytes;
  return C14NPelaLibXml2(doc, apice, excluido);
}

// The ancestors of apice declare no prefix and carry no xml: attribute, so that the one
// namespace in scope that canonicalisation declares on the apex is the default one its own
// element uses: a copy of the subtree standing alone as a document says the same.
bool PodeIsolar(const xmlNode* apice) {
  for (const xmlNode* a = apice->parent; a != nullptr && a->type == XML_ELEMENT_NODE; a = a->parent) {
    for (const xmlNs* ns = a->nsDef; ns != nullptr; ns = ns->next)
      if (ns->prefix != nullptr) return false;
    for (const xmlAttr* at = a->properties; at != nullptr; at = at->next)
      if (at->ns != nullptr) return false;
  }
  // The apex in no namespace under a default one would need the undeclaration kept.
  return apice->ns != nullptr && apice->ns->prefix == nullptr;
}

// The same bytes as Canonizar(doc, apice) for a small subtree (the SignedInfo), without
// a pass over the whole document: the subtree is canonicalised as a document of its own when
// the namespaces in scope allow it.
std::string CanonizarSubarvore(xmlDocPtr doc, xmlNodePtr apice) {
  std::string bytes;
  if (EscreverC14NDireto(doc, apice, nullptr, bytes)) return bytes;
  if (!PodeIsolar(apice)) return C14NPelaLibXml2(doc, apice, nullptr);
  std::unique_ptr<xmlDoc, void (*)(xmlDocPtr)> avulso(xmlNewDoc(BAD_CAST "1.0"), xmlFreeDoc);
  if (!avulso) throw EZeltDFeException(std::string(kErroC14N));
  xmlNodePtr copia = xmlDocCopyNode(apice, avulso.get(), 1);
  if (copia == nullptr) throw EZeltDFeException(std::string(kErroC14N));
  xmlDocSetRootElement(avulso.get(), copia);
  return C14NPelaLibXml2(avulso.get(), nullptr, nullptr);
}

// ---- parsing and saving ----

// Parses with the tree's safe options (no network, no entities, no DTD, DOCTYPE refused) and
// within the bounds of the settings. False with msgErro set when the text does not parse.
bool Interpretar(const std::string& xml, TZeltXmlDocument& doc, std::string& msgErro,
                 const TZeltXmlLimites& limites) {
  xmlResetLastError();
  try {
    doc.LoadFromXml(xml, limites);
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
        const char* conteudo = reinterpret_cast<const char*>(n->content);
        if (conteudo != nullptr && std::strpbrk(conteudo, "\r\n") != nullptr) {
          const std::string t = conteudo;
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
  std::string r = declaracao ? std::string(kDeclaracaoUTF8) : std::string();
  if (SalvarDireto(doc, r)) return r;
  return r + SalvoPelaLibXml2(doc);
}

// The template text parsed as the children of an element of its own.
void LerModeloAssinatura(TZeltXmlDocument& aux, const std::string& modelo) {
  try {
    aux.LoadFromXml("<a>" + modelo + "</a>");
  } catch (const EZeltXmlException& e) {
    throw EZeltDFeException(std::string("Modelo de assinatura inválido: ") + e.what());
  }
}

// Appends copies of the elements of the parsed template as the last children of docElement
// (the root when blank) and returns the last one appended: the Signature element.
xmlNodePtr InserirModeloAssinatura(xmlDocPtr doc, const TZeltXmlDocument& modelo,
                                   std::string_view docElement) {
  xmlNodePtr raiz = xmlDocGetRootElement(doc);
  const std::string_view nome = SemPrefixo(docElement);
  xmlNodePtr alvo = Trim(nome).empty() ? raiz : LocalizarNo(raiz, nome);
  if (alvo == nullptr) throw EZeltDFeException("Nenhum elemento encontrado");
  xmlNodePtr ultimo = nullptr;
  for (xmlNodePtr c = xmlDocGetRootElement(modelo.RawDoc())->children; c != nullptr; c = c->next) {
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
  struct timespec Modificado {};
  std::uintmax_t Tamanho = 0;
  TSchemaPtr Schema;
};

std::mutex& TravaSchemas() {
  static std::mutex m;
  return m;
}

std::map<std::string, TSchemaEmCache, std::less<>>& Schemas() {
  static std::map<std::string, TSchemaEmCache, std::less<>> m;
  return m;
}

// The compiled schema of the file, from the cache while the file's time and size are those it
// was compiled from; null with msgErro set when it does not compile (failures are not kept).
// A look-up costs one stat of the file: a schema is checked before every send.
TSchemaPtr SchemaCompilado(const std::string& arqSchema, std::string& msgErro) {
  std::string chave = arqSchema;
  if (arqSchema.empty() || arqSchema.front() != '/') {
    std::error_code ec;
    const std::filesystem::path caminho = std::filesystem::absolute(arqSchema, ec);
    if (!ec) chave = caminho.lexically_normal().string();
  }
  struct stat info {};
  const bool conhecido = ::stat(arqSchema.c_str(), &info) == 0;
  const auto mesmoArquivo = [&](const TSchemaEmCache& c) {
    return c.Modificado.tv_sec == info.st_mtim.tv_sec &&
           c.Modificado.tv_nsec == info.st_mtim.tv_nsec &&
           c.Tamanho == static_cast<std::uintmax_t>(info.st_size);
  };

  std::lock_guard<std::mutex> trava(TravaSchemas());
  auto& cache = Schemas();
  if (conhecido) {
    auto it = cache.find(chave);
    if (it != cache.end() && mesmoArquivo(it->second)) return it->second.Schema;
  }
  cache.erase(chave);

  xmlResetLastError();
  // The compiled schema stays for the whole run, and the schema documents are made and
  // freed around it: all of it from the process heap.
  const TMemoriaDuradouraXml duradoura;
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
    TCapturarErrosLibXml2 silencio;
    schema = TSchemaPtr(xmlSchemaParse(pctxt.get()), TSchemaLibXml2{});
  }
  if (!schema) {
    msgErro = DescricaoErroLibXml2("Erro: Schema inválido");
    return nullptr;
  }
  if (conhecido)
    cache[chave] = TSchemaEmCache{info.st_mtim, static_cast<std::uintmax_t>(info.st_size), schema};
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

std::string Base64OuVazio(std::string_view texto) {
  try {
    return DecodificarBase64(texto);
  } catch (const EZeltException&) {
    return {};
  }
}

// ---- the signature profile ----

constexpr std::string_view kAlgC14N = "http://www.w3.org/TR/2001/REC-xml-c14n-20010315";
constexpr std::string_view kAlgEnveloped = "http://www.w3.org/2000/09/xmldsig#enveloped-signature";

// The RSA signature methods and the digest method each goes with.
struct TMetodoAssinatura {
  std::string_view Assinatura;
  std::string_view Digest;
  TSSLDgst Dgst;
};
constexpr TMetodoAssinatura kMetodos[] = {
    {"http://www.w3.org/2000/09/xmldsig#rsa-sha1", "http://www.w3.org/2000/09/xmldsig#sha1",
     TSSLDgst::dgstSHA1},
    {"http://www.w3.org/2001/04/xmldsig-more#rsa-sha256",
     "http://www.w3.org/2001/04/xmlenc#sha256", TSSLDgst::dgstSHA256},
    {"http://www.w3.org/2001/04/xmldsig-more#rsa-sha512",
     "http://www.w3.org/2001/04/xmlenc#sha512", TSSLDgst::dgstSHA512},
};

// The check found the signature invalid: its message goes to the caller with a false answer.
struct TAssinaturaInvalida {
  std::string Mensagem;
};
[[noreturn]] void Invalida(std::string mensagem) { throw TAssinaturaInvalida{std::move(mensagem)}; }

bool EhDSig(const xmlNode* n, std::string_view nome) { return NoConfere(n, nome, kNsXmlDSig); }

// The element children of n, in order (text, comments and instructions between them are
// left out: canonicalisation without comments drops them, and blanks change nothing).
std::vector<xmlNodePtr> FilhosElementos(const xmlNode* n) {
  std::vector<xmlNodePtr> r;
  for (xmlNodePtr c = n != nullptr ? n->children : nullptr; c != nullptr; c = c->next)
    if (Elemento(c)) r.push_back(c);
  return r;
}

// The element children of pai must be exactly the XML-Signature elements named, in order.
std::vector<xmlNodePtr> ExigirFilhos(const xmlNode* pai, std::initializer_list<std::string_view> nomes) {
  std::vector<xmlNodePtr> filhos = FilhosElementos(pai);
  std::size_t i = 0;
  for (std::string_view nome : nomes) {
    if (i >= filhos.size())
      Invalida("Erro: estrutura da assinatura inválida: falta " + std::string(nome) + " em " +
               Texto(pai->name));
    if (!EhDSig(filhos[i], nome))
      Invalida("Erro: estrutura da assinatura inválida: " + Texto(filhos[i]->name) + " onde se "
               "esperava " + std::string(nome) + " em " + Texto(pai->name));
    ++i;
  }
  if (i < filhos.size())
    Invalida("Erro: estrutura da assinatura inválida: elemento " + Texto(filhos[i]->name) +
             " não esperado em " + Texto(pai->name));
  return filhos;
}

// The Algorithm of a method element that carries no parameters.
std::string AlgoritmoSemParametros(const xmlNode* metodo) {
  if (!FilhosElementos(metodo).empty())
    Invalida("Erro: parâmetros não suportados em " + Texto(metodo->name) + " da assinatura");
  return Atributo(metodo, "Algorithm");
}

// How many elements below inicio (inicio included) pass the test.
template <class Teste>
std::size_t Contar(xmlNodePtr inicio, Teste&& teste) {
  std::size_t n = 0;
  for (const xmlNode* e = inicio; e != nullptr; e = ProximoNaOrdem(e, inicio))
    if (teste(e)) ++n;
  return n;
}

// What the check verifies, found and judged by the rules of the document's signature.
struct TAssinaturaDoDocumento {
  xmlNodePtr Assinatura = nullptr;
  xmlNodePtr Referenciado = nullptr;  // null: the whole document less the signature
  xmlNodePtr SignedInfo = nullptr;
  TSSLDgst Digest = TSSLDgst::dgstSHA1;
  std::string DigestValue, SignatureValue, Certificado;
};

// The signature of the document and what it signs, as the readers of a signed document see
// them: the signed element is the one child of the root named infElement (the whole document
// when infElement is empty), the signature is the one Signature of the document and the root's
// last child, every Id is unique, and SignedInfo holds one reference, to that element, made
// with the profile of fiscal documents (Canonical XML 1.0 without comments; the enveloped-
// signature transform, then Canonical XML 1.0; RSA with SHA-1, SHA-256 or SHA-512 and the
// matching digest). Anything else: TAssinaturaInvalida.
TAssinaturaDoDocumento LerAssinaturaDoDocumento(xmlDocPtr doc, std::string_view infElement,
                                                std::string_view idAttr) {
  TAssinaturaDoDocumento r;
  xmlNodePtr raiz = xmlDocGetRootElement(doc);
  if (raiz == nullptr) Invalida(std::string(kErroRaiz));
  const std::string nomeRaiz = Texto(raiz->name);

  // Exactly one signature, in the XML-Signature namespace: a second one, or an element of that
  // name elsewhere, is where a forged document would hide the genuine one.
  const std::size_t assinaturas =
      Contar(raiz, [](const xmlNode* n) { return Elemento(n) && Vista(n->name) == "Signature"; });
  xmlNodePtr assinatura = Procurar(raiz, [](const xmlNode* n) { return EhSignature(n); });
  if (assinatura == nullptr) Invalida(std::string(kErroAssinatura));
  if (assinaturas > 1)
    Invalida("Erro: o documento tem " + std::to_string(assinaturas) +
             " elementos Signature; só uma assinatura é aceita");

  // Every identifier once: a reference names one element, never a choice of several.
  const std::string_view attrId = idAttr.empty() ? std::string_view("Id") : idAttr;
  {
    const std::string nomeId(attrId);
    std::vector<std::string> ids;
    for (const xmlNode* n = raiz; n != nullptr; n = ProximoNaOrdem(n, raiz))
      if (Elemento(n) && n->properties != nullptr &&
          xmlHasNsProp(n, BAD_CAST nomeId.c_str(), nullptr) != nullptr)
        ids.push_back(Atributo(n, attrId));
    std::sort(ids.begin(), ids.end());
    const auto repetido = std::adjacent_find(ids.begin(), ids.end());
    if (repetido != ids.end())
      Invalida("Erro: " + std::string(attrId) + " \"" + *repetido + "\" repetido no documento");
  }

  // The signed element: the root's one child of that name (what a reader of the document
  // reads), or the root itself.
  const std::string_view nome = SemPrefixo(infElement);
  xmlNodePtr assinado = raiz;
  if (!nome.empty()) {
    assinado = nullptr;
    for (xmlNodePtr c : FilhosElementos(raiz)) {
      if (Vista(c->name) != nome) continue;
      if (assinado != nullptr)
        Invalida("Erro: mais de um elemento \"" + std::string(nome) + "\" em \"" + nomeRaiz + "\"");
      assinado = c;
    }
    if (assinado == nullptr)
      Invalida("Erro: \"" + std::string(nome) + "\" não é filho do elemento raiz \"" + nomeRaiz + "\"");
  }

  // The signature closes the document: the root's last child, after the signed element.
  const std::vector<xmlNodePtr> filhosRaiz = FilhosElementos(raiz);
  if (assinatura->parent != raiz || filhosRaiz.back() != assinatura)
    Invalida("Erro: a assinatura deve ser o último elemento de \"" + nomeRaiz + "\"");

  // SignedInfo with one reference anywhere below it.
  const std::vector<xmlNodePtr> partes = FilhosElementos(assinatura);
  xmlNodePtr signedInfo = partes.empty() ? nullptr : partes.front();
  if (signedInfo != nullptr && EhDSig(signedInfo, "SignedInfo") &&
      Contar(signedInfo, [](const xmlNode* n) { return Elemento(n) && Vista(n->name) == "Reference"; }) > 1)
    Invalida("Assinatura com mais de uma referência não é suportada");
  ExigirFilhos(assinatura, {"SignedInfo", "SignatureValue", "KeyInfo"});
  const auto info = ExigirFilhos(signedInfo, {"CanonicalizationMethod", "SignatureMethod", "Reference"});
  r.SignedInfo = signedInfo;

  const std::string c14n = AlgoritmoSemParametros(info[0]);
  if (c14n != kAlgC14N) Invalida("Erro: canonicalização não suportada na assinatura: \"" + c14n + "\"");
  const std::string metodo = AlgoritmoSemParametros(info[1]);
  const TMetodoAssinatura* m = nullptr;
  for (const TMetodoAssinatura& k : kMetodos)
    if (k.Assinatura == metodo) m = &k;
  if (m == nullptr) Invalida("Erro: algoritmo de assinatura não suportado: \"" + metodo + "\"");
  r.Digest = m->Dgst;

  xmlNodePtr referencia = info[2];
  const auto ref = ExigirFilhos(referencia, {"Transforms", "DigestMethod", "DigestValue"});
  const auto transformacoes = FilhosElementos(ref[0]);
  std::vector<std::string> algoritmos;
  for (xmlNodePtr t : transformacoes) {
    if (!EhDSig(t, "Transform"))
      Invalida("Erro: estrutura da assinatura inválida: elemento " + Texto(t->name) +
               " não esperado em Transforms");
    algoritmos.push_back(AlgoritmoSemParametros(t));
  }
  if (algoritmos != std::vector<std::string>{std::string(kAlgEnveloped), std::string(kAlgC14N)})
    Invalida("Erro: transformações não suportadas na assinatura: esperadas enveloped-signature "
             "e Canonical XML 1.0, nesta ordem");
  const std::string digest = AlgoritmoSemParametros(ref[1]);
  if (digest != m->Digest)
    Invalida("Erro: DigestMethod \"" + digest + "\" não corresponde ao SignatureMethod \"" +
             metodo + "\"");

  // The reference: the signed element's own identifier (empty: the whole document).
  const std::string uri = Atributo(referencia, "URI");
  if (!uri.empty() && uri.front() != '#')
    Invalida("Referência da assinatura não suportada: \"" + uri + "\"");
  const std::string id = uri.empty() ? std::string() : uri.substr(1);
  const bool inteiro = assinado == raiz;
  const bool confere = uri.empty() ? inteiro
                                   : TemAtributo(assinado, attrId) && Atributo(assinado, attrId) == id;
  if (!confere) {
    if (!uri.empty() && ElementoReferenciado(raiz, id, attrId, {}) == nullptr)
      Invalida("Erro: Falha ao localizar o elemento referenciado pela assinatura: \"" + uri + "\"");
    Invalida("Erro: a assinatura não referencia \"" + (inteiro ? nomeRaiz : std::string(nome)) +
             "\", filho de \"" + nomeRaiz + "\" (referência \"" + uri + "\")");
  }
  r.Referenciado = inteiro ? nullptr : assinado;
  r.Assinatura = assinatura;

  // The certificate: KeyInfo / X509Data / X509Certificate, one of each.
  const auto chave = ExigirFilhos(partes[2], {"X509Data"});
  const auto dados = ExigirFilhos(chave[0], {"X509Certificate"});
  r.Certificado = Trim(Conteudo(dados[0]));
  r.DigestValue = Base64OuVazio(Trim(Conteudo(ref[2])));
  r.SignatureValue = Base64OuVazio(Trim(Conteudo(partes[1])));
  return r;
}

}  // namespace

// The template differs between documents only in the reference, whose text the parser reads
// back as it was written unless it holds a tab or a line end (made blanks); the template parsed
// for the last document serves the next, the reference set on its copy.
struct TModeloAssinaturaEmCache {
  std::string AtributoSignature, AtributoSignatureValue;
  TSSLDgst Digest = TSSLDgst::dgstSHA1;
  TZeltXmlDocument Doc;
};

namespace {

// Appends the signature template, reference uri, as the last child of docElement (the root when
// blank) and returns it; cache holds the template of the signer's last signature.
xmlNodePtr InserirAssinatura(std::unique_ptr<TModeloAssinaturaEmCache>& cache, xmlDocPtr doc,
                             const std::string& uri, const std::string& idSignature,
                             TSSLDgst digest, const std::string& idSignatureValue,
                             const std::string& docElement) {
  if (uri.empty() || uri.find_first_of("\t\n\r") != std::string::npos) {
    TZeltXmlDocument aux;
    LerModeloAssinatura(aux,
                        ModeloDeAssinaturaXml(uri, true, idSignature, digest, idSignatureValue));
    return InserirModeloAssinatura(doc, aux, docElement);
  }
  if (!cache || cache->AtributoSignature != idSignature ||
      cache->AtributoSignatureValue != idSignatureValue || cache->Digest != digest) {
    cache.reset();
    auto novo = std::make_unique<TModeloAssinaturaEmCache>();
    LerModeloAssinatura(novo->Doc,
                        ModeloDeAssinaturaXml("x", true, idSignature, digest, idSignatureValue));
    novo->AtributoSignature = idSignature;
    novo->AtributoSignatureValue = idSignatureValue;
    novo->Digest = digest;
    cache = std::move(novo);
  }
  xmlNodePtr assinatura = InserirModeloAssinatura(doc, cache->Doc, docElement);
  xmlNodePtr referencia = LocalizarNo(assinatura, "Reference");
  const std::string referenciaUri = "#" + uri;
  if (referencia == nullptr ||
      xmlSetProp(referencia, BAD_CAST "URI", BAD_CAST referenciaUri.c_str()) == nullptr)
    throw EZeltDFeException("Erro ao selecionar os elementos do XML.");
  return assinatura;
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

TDFeSSLXmlSignLibXml2::~TDFeSSLXmlSignLibXml2() = default;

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
  TCapturarErrosLibXml2 captura;
  std::string noAssinatura = signatureNode, nsAssinatura = selectionNamespaces;
  NormalizarAssinatura(noAssinatura, nsAssinatura);

  // A text that does not declare UTF-8 is read as UTF-8 all the same.
  const bool declaraUTF8 = DeclaraUTF8(conteudoXML);
  const std::string xml =
      declaraUTF8 ? conteudoXML : std::string(kDeclaracaoUTF8) + SemDeclaracao(conteudoXML);

  const std::string uri = IdDoElementoAssinado(xml, docElement, idAttr);

  TZeltXmlDocument doc;
  std::string erro;
  if (!Interpretar(xml, doc, erro, FpDFeSSL.LimitesXml())) throw EZeltDFeException(erro);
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
  xmlNodePtr assinatura =
      InserirAssinatura(FModelo, d, uri, idSignature, digest, idSignatureValue, docElement);

  xmlNodePtr digestValue = LocalizarNo(assinatura, "DigestValue");
  if (digestValue == nullptr) throw EZeltDFeException("Node DigestValue não encontrado");
  DefinirTexto(digestValue,
               FpDFeSSL.CalcHash(bytesReferencia, digest, TSSLHashOutput::outBase64, false));

  xmlNodePtr signedInfo = LocalizarNo(assinatura, "SignedInfo");
  if (signedInfo == nullptr) throw EZeltDFeException("Node SignedInfo não encontrado");
  const std::string bytesSignedInfo = CanonizarSubarvore(d, signedInfo);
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
  TCapturarErrosLibXml2 captura;
  msgErro.clear();
  TSchemaPtr schema = SchemaCompilado(arqSchema, msgErro);
  if (!schema) {
    // A text that does not parse is reported as such, whatever the schema.
    std::string erroLeitura;
    TZeltXmlDocument doc;
    if (!Interpretar(conteudoXML, doc, erroLeitura, FpDFeSSL.LimitesXml())) msgErro = erroLeitura;
    return false;
  }

  xmlResetLastError();
  std::unique_ptr<xmlSchemaValidCtxt, void (*)(xmlSchemaValidCtxtPtr)> vctxt(
      xmlSchemaNewValidCtxt(schema.get()), xmlSchemaFreeValidCtxt);
  if (!vctxt) {
    msgErro = DescricaoErroLibXml2("Erro: Não foi possivel criar um contexto para o Schema");
    return false;
  }
  // The message quotes the last validity error. The parser reports on the same thread while
  // the text is read, so the thread's last error may be one of its warnings: the validation
  // context's own errors are kept apart.
  struct TUltimoErro {
    int Codigo = 0;
    std::string Mensagem;
  } ultimo;
  xmlSchemaSetValidStructuredErrors(
      vctxt.get(),
      [](void* dados, TErroLibXml2 e) {
        if (e == nullptr || e->code == XML_ERR_OK) return;
        auto* u = static_cast<TUltimoErro*>(dados);
        u->Codigo = e->code;
        u->Mensagem = TrimDireita(Texto(BAD_CAST e->message));
      },
      &ultimo);
  // The text is checked as it is read: no tree is built for a check that keeps nothing.
  try {
    ValidarAoLer(conteudoXML, FpDFeSSL.LimitesXml(), vctxt.get());
  } catch (const EZeltXmlException& e) {
    // The message is the one a tree parse gives (the parser's last error): validation errors
    // raised on the way would otherwise stand in for it.
    TZeltXmlDocument doc;
    if (!Interpretar(conteudoXML, doc, msgErro, FpDFeSSL.LimitesXml())) return false;
    msgErro = std::string(kErroLeitura) + " --> " + e.what();
    return false;
  }
  if (xmlSchemaIsValid(vctxt.get()) == 1) return true;

  if (ultimo.Codigo != 0) {
    msgErro = " --> " + std::to_string(ultimo.Codigo);
    if (!ultimo.Mensagem.empty()) msgErro += " - " + ultimo.Mensagem;
  } else {
    msgErro = DescricaoErroLibXml2("");
  }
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
  if (Trim(conteudoXML).empty())
    throw EZeltDFeException("Nenhum XML informado para verificar a assinatura");
  TDescarregarAoSair descarregar(FpDFeSSL);
  TCapturarErrosLibXml2 captura;
  std::string noAssinatura = signatureNode, nsAssinatura = selectionNamespaces;
  NormalizarAssinatura(noAssinatura, nsAssinatura);

  TZeltXmlDocument doc;
  if (!Interpretar(conteudoXML, doc, msgErro, FpDFeSSL.LimitesXml())) return false;
  xmlDocPtr d = doc.RawDoc();
  // A key the crypto provider cannot use (OpenSSL refuses it, or its size) makes the signature
  // unverifiable: an answer of the check, not a failure of the system.
  const auto AssinaturaConfere = [this](std::string_view dados, TSSLDgst digest,
                                        std::string_view assinatura) {
    try {
      return FpDFeSSL.ValidarHash(dados, digest, assinatura, true);
    } catch (const EZeltDFeException& e) {
      Invalida(std::string("Erro ao conferir a assinatura: ") + e.what());
    }
  };
  try {
    const TAssinaturaDoDocumento a = LerAssinaturaDoDocumento(d, infElement, idAttr);

    // The enveloped-signature transform: the signature itself is never part of what it digests.
    std::string bytesReferencia;
    try {
      bytesReferencia = Canonizar(d, a.Referenciado, a.Assinatura);
    } catch (const EZeltDFeException&) {
      Invalida(DescricaoErroLibXml2(kErroC14N));
    }
    if (a.DigestValue.empty() ||
        !FpDFeSSL.ValidarHash(bytesReferencia, a.Digest, a.DigestValue, false))
      Invalida("DigestValue não confere. Conteúdo de \"" + infElement + "\" foi alterado");

    // The key is the RSA key of the certificate the signature carries. A certificate from a
    // document may read while its key does not (one changed byte is enough): OpenSSL then gives
    // no key at all.
    const ossl::X509Ptr x509 = ossl::LerDER(Base64OuVazio(a.Certificado));
    if (!x509) Invalida("Erro ao ler o certificado X509Certificate da assinatura");
    const EVP_PKEY* chave = X509_get0_pubkey(x509.get());
    ERR_clear_error();
    if (chave == nullptr)
      Invalida("Erro ao ler a chave pública do certificado X509Certificate da assinatura");
    if (EVP_PKEY_get_base_id(chave) != EVP_PKEY_RSA)
      Invalida("Erro: o certificado da assinatura não tem chave RSA");
    if (!FpDFeSSL.CarregarCertificadoPublico(a.Certificado))
      Invalida("Erro ao ler o certificado X509Certificate da assinatura");
    std::string bytesSignedInfo;
    try {
      bytesSignedInfo = CanonizarSubarvore(d, a.SignedInfo);
    } catch (const EZeltDFeException&) {
      Invalida(DescricaoErroLibXml2(kErroC14N));
    }
    if (a.SignatureValue.empty() ||
        !AssinaturaConfere(bytesSignedInfo, a.Digest, a.SignatureValue))
      Invalida("SignatureValue não confere. Conteúdo de \"SignedInfo\" foi alterado ou a "
               "assinatura não é do certificado informado");
    return true;
  } catch (TAssinaturaInvalida& e) {
    msgErro = std::move(e.Mensagem);
    return false;
  }
}

}  // namespace zelt
