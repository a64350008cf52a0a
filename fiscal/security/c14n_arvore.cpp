// fiscal/security/c14n_arvore.cpp
// Canonical XML 1.0 without comments, and the saved text of a document: written directly over
// the tree for the documents that fiscal systems exchange, by libxml2 for every other.
#include "fiscal/security/c14n_arvore.hpp"

#include <libxml/c14n.h>
#include <libxml/uri.h>
#include <libxml/xmlsave.h>
#include <libxml/xmlIO.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "fiscal/security/dfe_excecoes.hpp"

namespace zelt {

namespace {

constexpr std::string_view kErroC14N = "Erro ao aplicar transformação C14N";

std::string_view Texto(const xmlChar* s) {
  return s ? std::string_view(reinterpret_cast<const char*>(s)) : std::string_view();
}

// ---- written directly ----

// The references of a way of escaping, by byte; null for a byte written as it is.
using TReferencias = std::array<const char*, 256>;

constexpr TReferencias Referencias(std::initializer_list<std::pair<char, const char*>> pares) {
  TReferencias r{};
  for (const auto& [c, ref] : pares) r[static_cast<unsigned char>(c)] = ref;
  return r;
}

// Appends t to saida with every byte that refs names replaced by its reference.
void Escapar(std::string& saida, std::string_view t, const TReferencias& refs) {
  std::size_t inicio = 0;
  for (std::size_t i = 0; i < t.size(); ++i) {
    const char* ref = refs[static_cast<unsigned char>(t[i])];
    if (ref == nullptr) continue;
    saida.append(t.data() + inicio, i - inicio);
    saida += ref;
    inicio = i + 1;
  }
  saida.append(t.data() + inicio, t.size() - inicio);
}

// Canonical character content: &, <, > and carriage returns as references.
constexpr TReferencias kTextoC14N =
    Referencias({{'&', "&amp;"}, {'<', "&lt;"}, {'>', "&gt;"}, {'\r', "&#xD;"}});
// A canonical attribute value: &, <, the double quote, tabs and line ends as references.
constexpr TReferencias kValorC14N =
    Referencias({{'&', "&amp;"}, {'<', "&lt;"}, {'"', "&quot;"}, {'\t', "&#x9;"}, {'\n', "&#xA;"},
                 {'\r', "&#xD;"}});
// Character content as libxml2 saves it in UTF-8: &, <, > and carriage returns as references.
constexpr TReferencias kTextoSalvo =
    Referencias({{'&', "&amp;"}, {'<', "&lt;"}, {'>', "&gt;"}, {'\r', "&#13;"}});
// An attribute value as libxml2 saves it in a document of declared encoding: line ends, tabs,
// the double quote, &, < and > as references, other characters as they are.
constexpr TReferencias kValorSalvo =
    Referencias({{'\n', "&#10;"}, {'\r', "&#13;"}, {'\t', "&#9;"}, {'"', "&quot;"},
                 {'<', "&lt;"}, {'>', "&gt;"}, {'&', "&amp;"}});

// The text of an attribute held as one text node (or none): anything else, such as an
// entity reference, is not written here.
bool ValorSimples(const xmlAttr* a, std::string_view& valor) {
  const xmlNode* c = a->children;
  if (c == nullptr) {
    valor = {};
    return true;
  }
  if (c->type != XML_TEXT_NODE || c->next != nullptr) return false;
  valor = Texto(c->content);
  return true;
}

// A namespace name libxml2 writes as it stands, between double quotes: one that would need a
// reference or other quotes is left to libxml2.
bool NomeDeNamespaceSimples(std::string_view uri) {
  return uri.find_first_of("\"'&<>\t\n\r") == std::string_view::npos;
}

// libxml2 walks the whole document whatever the subset, and refuses a document in which any
// element declares a relative namespace name (or one it cannot read as a URI). The direct
// writer takes only documents whose every node is an element, text, CDATA or a comment, whose
// declarations are of default namespaces with absolute names, and whose attributes are in no
// namespace; the one name most documents repeat is read as a URI once.
bool DocumentoSimples(const xmlDoc* doc) {
  std::string_view aceito;
  for (const xmlNode* n = doc->children; n != nullptr;) {
    switch (n->type) {
      case XML_ELEMENT_NODE:
        for (const xmlNs* ns = n->nsDef; ns != nullptr; ns = ns->next) {
          const std::string_view uri = Texto(ns->href);
          if (ns->prefix != nullptr) return false;
          if (uri.empty() || uri == aceito) continue;
          std::unique_ptr<xmlURI, void (*)(xmlURIPtr)> lido(
              xmlParseURI(reinterpret_cast<const char*>(ns->href)), xmlFreeURI);
          if (!lido || lido->scheme == nullptr || *lido->scheme == '\0') return false;
          aceito = uri;
        }
        for (const xmlAttr* a = n->properties; a != nullptr; a = a->next)
          if (a->ns != nullptr) return false;
        break;
      case XML_TEXT_NODE:
      case XML_CDATA_SECTION_NODE:
      case XML_COMMENT_NODE:
        break;
      default:
        return false;
    }
    if (n->type == XML_ELEMENT_NODE && n->children != nullptr) {
      n = n->children;
      continue;
    }
    while (n->next == nullptr) {
      n = n->parent;
      if (n == nullptr || n->type == XML_DOCUMENT_NODE) return true;
    }
    n = n->next;
  }
  return true;
}

class TEscritorC14N {
 public:
  TEscritorC14N(std::string& saida, xmlNodePtr excluido) : FSaida(saida), FExcluido(excluido) {}

  // The element and what is below it; padrao is the default namespace in scope at its parent,
  // escrito the one the nearest written ancestor declared ("" for none).
  bool Elemento(const xmlNode* e, std::string_view padrao, std::string_view escrito) {
    for (const xmlNs* ns = e->nsDef; ns != nullptr; ns = ns->next) {
      if (ns->prefix != nullptr) return false;
      padrao = Texto(ns->href);
    }
    if (e->ns == nullptr ? !padrao.empty()
                         : e->ns->prefix != nullptr || Texto(e->ns->href) != padrao)
      return false;
    const std::string_view nome = Texto(e->name);
    FSaida += '<';
    FSaida += nome;
    if (padrao != escrito) {
      if (!NomeDeNamespaceSimples(padrao)) return false;
      FSaida += " xmlns=\"";
      FSaida += padrao;
      FSaida += '"';
      escrito = padrao;
    }
    if (e->properties != nullptr && !Atributos(e)) return false;
    FSaida += '>';
    for (const xmlNode* c = e->children; c != nullptr; c = c->next) {
      switch (c->type) {
        case XML_ELEMENT_NODE:
          if (c != FExcluido && !Elemento(c, padrao, escrito)) return false;
          break;
        case XML_TEXT_NODE:
        case XML_CDATA_SECTION_NODE:
          if (c != FExcluido) Escapar(FSaida, Texto(c->content), kTextoC14N);
          break;
        case XML_COMMENT_NODE:
          break;
        default:
          return false;
      }
    }
    FSaida += "</";
    FSaida += nome;
    FSaida += '>';
    return true;
  }

 private:
  // Attributes in no namespace, ordered by name as canonical XML orders them.
  bool Atributos(const xmlNode* e) {
    FAtributos.clear();
    for (const xmlAttr* a = e->properties; a != nullptr; a = a->next) {
      std::string_view valor;
      if (a->ns != nullptr || !ValorSimples(a, valor)) return false;
      FAtributos.push_back({Texto(a->name), valor});
    }
    if (FAtributos.size() > 1)
      std::sort(FAtributos.begin(), FAtributos.end(),
                [](const TAtributo& x, const TAtributo& y) { return x.Nome < y.Nome; });
    for (const TAtributo& a : FAtributos) {
      FSaida += ' ';
      FSaida += a.Nome;
      FSaida += "=\"";
      Escapar(FSaida, a.Valor, kValorC14N);
      FSaida += '"';
    }
    return true;
  }

  struct TAtributo {
    std::string_view Nome, Valor;
  };
  std::string& FSaida;
  xmlNodePtr FExcluido;
  std::vector<TAtributo> FAtributos;
};

// ---- by libxml2 ----

// The node set of a reference: the subtree of apice (the whole document when null) less the
// subtree of excluido (the enveloped signature). libxml2 asks the visibility of every node of
// the document, and of every namespace and attribute node once per element in scope; the
// answer is one look at a mark that the nodes of the set carry for the length of one
// canonicalisation, never a walk up the tree.
class TConjuntoC14N {
 public:
  TConjuntoC14N(xmlDocPtr doc, xmlNodePtr apice, xmlNodePtr excluido) {
    if (apice != nullptr) {
      Marcar(apice, this);
    } else {
      for (xmlNodePtr n = doc->children; n != nullptr; n = n->next) Marcar(n, this);
    }
    if (excluido != nullptr) Marcar(excluido, nullptr);
    FApice = apice;
    FDoc = doc;
  }
  ~TConjuntoC14N() {
    if (FApice != nullptr) {
      Marcar(FApice, nullptr);
    } else {
      for (xmlNodePtr n = FDoc->children; n != nullptr; n = n->next) Marcar(n, nullptr);
    }
  }
  TConjuntoC14N(const TConjuntoC14N&) = delete;
  TConjuntoC14N& operator=(const TConjuntoC14N&) = delete;

  static int Visivel(void* dados, xmlNodePtr no, xmlNodePtr pai) {
    if (no == nullptr) return 0;
    // Namespace and attribute nodes belong to the element libxml2 hands as the parent. (A
    // namespace node is an xmlNs, whose only fields shared with xmlNode are next and type.)
    const xmlNode* dono =
        (no->type == XML_NAMESPACE_DECL || no->type == XML_ATTRIBUTE_NODE) ? pai : no;
    return dono != nullptr && dono->_private == dados ? 1 : 0;
  }

 private:
  // Sets the mark of n and of every node below it (attributes are judged by their element).
  static void Marcar(xmlNodePtr n, void* marca) {
    const xmlNode* topo = n;
    for (xmlNodePtr c = n; c != nullptr;) {
      c->_private = marca;
      if (c->type != XML_ENTITY_REF_NODE && c->children != nullptr) {
        c = c->children;
        continue;
      }
      while (c != topo && c->next == nullptr) c = c->parent;
      if (c == topo) break;
      c = c->next;
    }
  }

  xmlNodePtr FApice = nullptr;
  xmlDocPtr FDoc = nullptr;
};

std::string C14NDe(xmlDocPtr doc, xmlC14NIsVisibleCallback visivel, void* dados) {
  std::unique_ptr<xmlOutputBuffer, int (*)(xmlOutputBufferPtr)> buf(xmlAllocOutputBuffer(nullptr),
                                                                    xmlOutputBufferClose);
  if (!buf) throw EZeltDFeException(std::string(kErroC14N));
  const int r = xmlC14NExecute(doc, visivel, dados, XML_C14N_1_0, nullptr, 0, buf.get());
  std::string saida;
  if (r >= 0)
    saida.assign(reinterpret_cast<const char*>(xmlOutputBufferGetContent(buf.get())),
                 xmlOutputBufferGetSize(buf.get()));
  if (saida.empty()) throw EZeltDFeException(std::string(kErroC14N));
  return saida;
}

// ---- the saved text ----

// One node and what is below it, as xmlSaveTree writes it without formatting and with empty
// elements as a start and an end tag; false for what is not written here.
bool SalvarNo(std::string& saida, const xmlNode* n) {
  switch (n->type) {
    case XML_TEXT_NODE:
      if (Texto(n->name) == "textnoenc")  // a text libxml2 was told not to escape
        saida += Texto(n->content);
      else
        Escapar(saida, Texto(n->content), kTextoSalvo);
      return true;
    case XML_COMMENT_NODE:
      saida += "<!--";
      saida += Texto(n->content);
      saida += "-->";
      return true;
    case XML_CDATA_SECTION_NODE: {
      const std::string_view t = Texto(n->content);
      if (t.find("]]>") != std::string_view::npos) return false;
      saida += "<![CDATA[";
      saida += t;
      saida += "]]>";
      return true;
    }
    case XML_ELEMENT_NODE:
      break;
    default:
      return false;
  }
  if (n->ns != nullptr && n->ns->prefix != nullptr) return false;
  const std::string_view nome = Texto(n->name);
  saida += '<';
  saida += nome;
  for (const xmlNs* ns = n->nsDef; ns != nullptr; ns = ns->next) {
    const std::string_view uri = Texto(ns->href);
    if (ns->prefix != nullptr || uri.find('"') != std::string_view::npos) return false;
    saida += " xmlns=\"";
    saida += uri;
    saida += '"';
  }
  for (const xmlAttr* a = n->properties; a != nullptr; a = a->next) {
    std::string_view valor;
    if (a->ns != nullptr || !ValorSimples(a, valor)) return false;
    saida += ' ';
    saida += Texto(a->name);
    saida += "=\"";
    Escapar(saida, valor, kValorSalvo);
    saida += '"';
  }
  saida += '>';
  for (const xmlNode* c = n->children; c != nullptr; c = c->next)
    if (!SalvarNo(saida, c)) return false;
  saida += "</";
  saida += nome;
  saida += '>';
  return true;
}

}  // namespace

bool SalvarDireto(xmlDocPtr doc, std::string& saida) {
  // Attribute values keep their characters only in a document that declares its encoding.
  if (doc->encoding == nullptr) return false;
  std::string bytes;
  bytes.reserve(saida.size() + 8192);
  bytes = saida;
  for (const xmlNode* n = doc->children; n != nullptr; n = n->next)
    if (!SalvarNo(bytes, n)) return false;
  saida = std::move(bytes);
  return true;
}

std::string SalvoPelaLibXml2(xmlDocPtr doc) {
  std::unique_ptr<xmlBuffer, void (*)(xmlBufferPtr)> buf(xmlBufferCreate(), xmlBufferFree);
  if (!buf) throw EZeltDFeException("Erro ao salvar o XML assinado");
  xmlSaveCtxtPtr ctx = xmlSaveToBuffer(buf.get(), "UTF-8", XML_SAVE_NO_EMPTY | XML_SAVE_NO_DECL);
  if (ctx == nullptr) throw EZeltDFeException("Erro ao salvar o XML assinado");
  bool ok = true;
  for (xmlNodePtr n = doc->children; n != nullptr && ok; n = n->next) ok = xmlSaveTree(ctx, n) >= 0;
  if (xmlSaveClose(ctx) < 0) ok = false;
  if (!ok) throw EZeltDFeException("Erro ao salvar o XML assinado");
  return std::string(reinterpret_cast<const char*>(xmlBufferContent(buf.get())),
                     static_cast<std::size_t>(xmlBufferLength(buf.get())));
}

bool EscreverC14NDireto(xmlDocPtr doc, xmlNodePtr apice, xmlNodePtr excluido, std::string& saida) {
  if (apice == nullptr) {
    // The whole document: its root alone, since what lies beside it is written with line
    // breaks of its own.
    apice = xmlDocGetRootElement(doc);
    if (apice == nullptr || doc->children != apice || apice->next != nullptr) return false;
  }
  if (apice->type != XML_ELEMENT_NODE || apice == excluido || !DocumentoSimples(doc)) return false;
  // What the apex inherits: only a default namespace. Prefixes in scope would be declared on
  // it, and xml: attributes of its ancestors copied onto it.
  std::string_view padrao;
  bool achado = false;
  for (const xmlNode* a = apice->parent; a != nullptr && a->type == XML_ELEMENT_NODE;
       a = a->parent) {
    for (const xmlNs* ns = a->nsDef; ns != nullptr; ns = ns->next) {
      if (ns->prefix != nullptr) return false;
      if (!achado) padrao = Texto(ns->href);
      achado = true;
    }
    for (const xmlAttr* at = a->properties; at != nullptr; at = at->next)
      if (at->ns != nullptr) return false;
  }
  std::string bytes;
  bytes.reserve(4096);
  TEscritorC14N escritor(bytes, excluido);
  if (!escritor.Elemento(apice, padrao, {})) return false;
  saida = std::move(bytes);
  return true;
}

std::string C14NPelaLibXml2(xmlDocPtr doc, xmlNodePtr apice, xmlNodePtr excluido) {
  const bool todos =
      excluido == nullptr && (apice == nullptr || apice == xmlDocGetRootElement(doc));
  if (todos) return C14NDe(doc, nullptr, nullptr);
  TConjuntoC14N conjunto(doc, apice, excluido);
  return C14NDe(doc, TConjuntoC14N::Visivel, &conjunto);
}

}  // namespace zelt
