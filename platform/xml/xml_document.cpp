// platform/xml/xml_document.cpp
// The XML tree over libxml2: building, namespaces, parsing with safe options, saving.
// Owns the libxml2 documents (shared with the detached elements made from them) and frees
// detached elements that are never appended. Fails with EZeltXmlException.
#include "platform/xml/xml_document.hpp"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlsave.h>
#include <libxml/xmlstring.h>

#include <climits>
#include <mutex>

#include "platform/core/exceptions.hpp"

namespace zelt {

namespace {

constexpr std::string_view kCDataAbre = "<![CDATA[";
constexpr std::string_view kCDataFecha = "]]>";

void IniciarLibXml() {
  // xmlInitParser is not safe to run twice at once; every later call is a no-op.
  static std::once_flag once;
  std::call_once(once, [] { xmlInitParser(); });
}

std::shared_ptr<xmlDoc> NovoDoc(xmlDocPtr doc) {
  if (doc == nullptr) throw EZeltXmlException("Não foi possível criar o documento XML");
  return std::shared_ptr<xmlDoc>(doc, [](xmlDocPtr d) { xmlFreeDoc(d); });
}

std::shared_ptr<xmlDoc> DocVazio() { return NovoDoc(xmlNewDoc(BAD_CAST "1.0")); }

// libxml2 wants NUL-terminated strings; string_view does not promise one.
std::string Z(std::string_view s) { return std::string(s); }
const xmlChar* X(const std::string& s) { return BAD_CAST s.c_str(); }

std::string Texto(const xmlChar* s) { return s ? std::string(reinterpret_cast<const char*>(s)) : std::string(); }

// Takes a libxml2-allocated string and frees it.
std::string TextoLivre(xmlChar* s) {
  std::string r = Texto(s);
  if (s) xmlFree(s);
  return r;
}

// The saved text must parse again: a value that is not UTF-8, or that holds a character XML
// 1.0 does not allow (control characters other than tab, LF and CR; U+FFFE, U+FFFF), is
// refused here, naming where it was going, instead of producing a broken document.
void ConferirTextoXml(std::string_view s, std::string_view onde) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const auto* fim = p + s.size();
  while (p < fim) {
    unsigned c = *p;
    int extra = 0;
    if (c < 0x80) {
      extra = 0;
    } else if ((c & 0xE0) == 0xC0) {
      c &= 0x1F;
      extra = 1;
    } else if ((c & 0xF0) == 0xE0) {
      c &= 0x0F;
      extra = 2;
    } else if ((c & 0xF8) == 0xF0) {
      c &= 0x07;
      extra = 3;
    } else {
      throw EZeltXmlException("Texto não está em UTF-8 válido em " + std::string(onde));
    }
    if (fim - p <= extra) throw EZeltXmlException("Texto não está em UTF-8 válido em " + std::string(onde));
    for (int i = 1; i <= extra; ++i) {
      if ((p[i] & 0xC0) != 0x80) throw EZeltXmlException("Texto não está em UTF-8 válido em " + std::string(onde));
      c = (c << 6) | (p[i] & 0x3F);
    }
    static constexpr unsigned kMinimo[] = {0, 0x80, 0x800, 0x10000};
    if (c < kMinimo[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
      throw EZeltXmlException("Texto não está em UTF-8 válido em " + std::string(onde));
    const bool permitido = c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c != 0xFFFE && c != 0xFFFF);
    if (!permitido)
      throw EZeltXmlException("Caractere inválido para XML (código " + std::to_string(c) + ") em " +
                              std::string(onde));
    p += extra + 1;
  }
}

bool Elemento(const xmlNode* n) { return n != nullptr && n->type == XML_ELEMENT_NODE; }

std::string NomeQualificado(const xmlNode* n) {
  std::string r;
  if (n->ns != nullptr && n->ns->prefix != nullptr) {
    r = Texto(n->ns->prefix);
    r += ':';
  }
  r += Texto(n->name);
  return r;
}

std::string NomeQualificado(const xmlAttr* a) {
  std::string r;
  if (a->ns != nullptr && a->ns->prefix != nullptr) {
    r = Texto(a->ns->prefix);
    r += ':';
  }
  r += Texto(a->name);
  return r;
}

std::string_view SemPrefixo(std::string_view nome) {
  const auto p = nome.find(':');
  return p == std::string_view::npos ? nome : nome.substr(p + 1);
}

// "p:local" -> {"p", "local"}; an explicit prefix wins over one written in the name.
void DividirNome(std::string_view nome, std::string_view prefixoDado, std::string& prefixo,
                 std::string& local) {
  const auto p = nome.find(':');
  if (p == std::string_view::npos) {
    prefixo = Z(prefixoDado);
    local = Z(nome);
  } else {
    prefixo = prefixoDado.empty() ? Z(nome.substr(0, p)) : Z(prefixoDado);
    local = Z(nome.substr(p + 1));
  }
}

void ConferirNome(const std::string& nome, const char* oque) {
  if (nome.empty() || xmlValidateNCName(X(nome), 0) != 0)
    throw EZeltXmlException(std::string("Nome de ") + oque + " inválido: \"" + nome + "\"");
}

// An element without a namespace of its own takes its parent's, and so on down the subtree
// for the elements that had none either. Elements already in a namespace keep theirs (and
// their children were given it when they were appended to them).
void HerdarNamespace(xmlNodePtr node, xmlNsPtr ns) {
  if (ns == nullptr || node->ns != nullptr) return;
  node->ns = ns;
  for (xmlNodePtr c = node->children; c != nullptr; c = c->next)
    if (Elemento(c)) HerdarNamespace(c, ns);
}

bool EhAncestralOuMesmo(const xmlNode* talvez, const xmlNode* n) {
  for (; n != nullptr; n = n->parent)
    if (n == talvez) return true;
  return false;
}

// Links `node` (already unlinked) under `parent`, bringing it over from another document
// when needed, and puts the namespaces of its subtree right.
void Ligar(xmlNodePtr parent, xmlNodePtr node, bool reconciliar) {
  if (node->doc != parent->doc) {
    // Moves the names into the new document's dictionary and re-declares in the new scope
    // every namespace the subtree used from its old ancestors.
    if (xmlDOMWrapAdoptNode(nullptr, node->doc, node, parent->doc, parent, 0) != 0)
      throw EZeltXmlException("Não foi possível mover o elemento para o outro documento XML");
    reconciliar = false;
  }
  xmlAddChild(parent, node);
  HerdarNamespace(node, parent->ns);
  if (reconciliar) xmlDOMWrapReconcileNamespaces(nullptr, node, 0);
}

std::string Salvar(xmlDocPtr doc, const TZeltXmlSaveOptions& o) {
  if (xmlDocGetRootElement(doc) == nullptr) return {};
  int opcoes = XML_SAVE_NO_EMPTY;
  if (!o.Declaration) opcoes |= XML_SAVE_NO_DECL;
  if (o.Indent) opcoes |= XML_SAVE_FORMAT;
  std::unique_ptr<xmlBuffer, void (*)(xmlBufferPtr)> buf(xmlBufferCreate(), xmlBufferFree);
  if (!buf) throw EZeltXmlException("Não foi possível salvar o documento XML");
  // The encoding must be named: without one libxml2 writes every non-ASCII character as &#x..;
  xmlSaveCtxtPtr ctx = xmlSaveToBuffer(buf.get(), "UTF-8", opcoes);
  if (ctx == nullptr) throw EZeltXmlException("Não foi possível salvar o documento XML");
  const long escrito = xmlSaveDoc(ctx, doc);
  xmlSaveClose(ctx);
  if (escrito < 0) throw EZeltXmlException("Não foi possível salvar o documento XML");
  std::string r(reinterpret_cast<const char*>(xmlBufferContent(buf.get())),
                static_cast<std::size_t>(xmlBufferLength(buf.get())));
  // libxml2 ends the document with a line break after the root; the text ends at the root.
  if (!r.empty() && r.back() == '\n') r.pop_back();
  return r;
}

// What one parse saw; reached from the callbacks through the context's _private.
struct EstadoLeitura {
  std::string primeiroErro;
  bool doctype = false;
};

void AoErro(void* userData, xmlErrorPtr erro) {
  auto* ctxt = static_cast<xmlParserCtxtPtr>(userData);
  auto* estado = ctxt ? static_cast<EstadoLeitura*>(ctxt->_private) : nullptr;
  if (estado == nullptr || erro == nullptr || erro->level < XML_ERR_ERROR) return;
  if (!estado->primeiroErro.empty()) return;
  std::string m = Texto(BAD_CAST erro->message);
  while (!m.empty() && (m.back() == '\n' || m.back() == '\r' || m.back() == ' ')) m.pop_back();
  estado->primeiroErro = m.empty() ? "Erro de sintaxe no XML" : m;
}

// Called at "<!DOCTYPE name ..." before the internal subset is read: stopping here means no
// entity or DTD declaration of the text is ever taken in.
void AoDoctype(void* userData, const xmlChar*, const xmlChar*, const xmlChar*) {
  auto* ctxt = static_cast<xmlParserCtxtPtr>(userData);
  if (auto* estado = static_cast<EstadoLeitura*>(ctxt->_private)) estado->doctype = true;
  xmlStopParser(ctxt);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TZeltXmlNode

_xmlNode* TZeltXmlNode::Checked() const {
  if (FNode == nullptr) throw EZeltXmlException("Elemento XML não informado");
  return FNode;
}

std::string TZeltXmlNode::Name() const { return FNode ? NomeQualificado(FNode) : std::string(); }
std::string TZeltXmlNode::LocalName() const { return FNode ? Texto(FNode->name) : std::string(); }

std::string TZeltXmlNode::Prefix() const {
  return FNode && FNode->ns ? Texto(FNode->ns->prefix) : std::string();
}

std::string TZeltXmlNode::NamespaceURI() const {
  return FNode && FNode->ns ? Texto(FNode->ns->href) : std::string();
}

std::string TZeltXmlNode::Content() const {
  return FNode ? TextoLivre(xmlNodeGetContent(FNode)) : std::string();
}

void TZeltXmlNode::SetText(std::string_view value) {
  xmlNodePtr n = Checked();
  ConferirTextoXml(value, NomeQualificado(n));
  xmlNodeSetContent(n, nullptr);  // frees every child
  if (value.empty()) return;
  if (value.size() > static_cast<std::size_t>(INT_MAX))
    throw EZeltXmlException("Texto grande demais para um elemento XML");
  // Only a value that is one CDATA section as a whole is taken as one; a marker elsewhere in
  // the text is just text, escaped like the rest.
  xmlNodePtr filho = nullptr;
  const bool cdata = value.size() >= kCDataAbre.size() + kCDataFecha.size() &&
                     value.substr(0, kCDataAbre.size()) == kCDataAbre &&
                     value.substr(value.size() - kCDataFecha.size()) == kCDataFecha &&
                     value.substr(kCDataAbre.size(), value.size() - kCDataAbre.size() - kCDataFecha.size())
                             .find(kCDataFecha) == std::string_view::npos;
  if (cdata) {
    const auto dentro = value.substr(kCDataAbre.size(), value.size() - kCDataAbre.size() - kCDataFecha.size());
    filho = xmlNewCDataBlock(n->doc, BAD_CAST dentro.data(), static_cast<int>(dentro.size()));
  } else {
    filho = xmlNewDocTextLen(n->doc, BAD_CAST value.data(), static_cast<int>(value.size()));
  }
  if (filho == nullptr) throw EZeltXmlException("Não foi possível definir o texto do elemento XML");
  xmlAddChild(n, filho);
}

void TZeltXmlNode::SetAttribute(std::string_view name, std::string_view value) {
  xmlNodePtr n = Checked();
  if (name == "xmlns") return DeclareNamespace(value);
  if (name.substr(0, 6) == "xmlns:") return DeclareNamespace(value, name.substr(6));
  std::string prefixo, local;
  DividirNome(name, {}, prefixo, local);
  ConferirNome(local, "atributo");
  xmlNsPtr ns = nullptr;
  if (!prefixo.empty()) {
    ns = xmlSearchNs(n->doc, n, X(prefixo));
    if (ns == nullptr)
      throw EZeltXmlException("Prefixo de namespace não declarado no atributo: " + Z(name));
  }
  ConferirTextoXml(value, NomeQualificado(n) + "/@" + Z(name));
  const std::string v = Z(value);
  if (xmlSetNsProp(n, ns, X(local), X(v)) == nullptr)
    throw EZeltXmlException("Não foi possível definir o atributo " + Z(name));
}

std::optional<std::string> TZeltXmlNode::Attribute(std::string_view name) const {
  if (FNode == nullptr) return std::nullopt;
  for (xmlAttrPtr a = FNode->properties; a != nullptr; a = a->next)
    if (NomeQualificado(a) == name)
      return TextoLivre(xmlNodeGetContent(reinterpret_cast<xmlNodePtr>(a)));
  return std::nullopt;
}

std::string TZeltXmlNode::AttributeValue(std::string_view name) const {
  return Attribute(name).value_or(std::string());
}

void TZeltXmlNode::DeclareNamespace(std::string_view uri, std::string_view prefix) {
  xmlNodePtr n = Checked();
  const std::string href = Z(uri), p = Z(prefix);
  if (href.empty()) throw EZeltXmlException("Namespace sem endereço");
  ConferirTextoXml(href, "xmlns");
  if (!p.empty()) ConferirNome(p, "prefixo");
  const xmlChar* pref = p.empty() ? nullptr : X(p);
  for (xmlNsPtr d = n->nsDef; d != nullptr; d = d->next) {
    if (xmlStrEqual(d->prefix, pref)) {
      if (!xmlStrEqual(d->href, X(href)))
        throw EZeltXmlException("Prefixo de namespace já declarado com outro endereço: " +
                                (p.empty() ? std::string("xmlns") : "xmlns:" + p));
      return;
    }
  }
  xmlNsPtr ns = xmlNewNs(n, X(href), pref);
  if (ns == nullptr) throw EZeltXmlException("Não foi possível declarar o namespace " + href);
  if (p.empty() && (n->ns == nullptr || n->ns->prefix == nullptr)) {
    // A default declaration says, in the text, that this element and its unprefixed
    // descendants are in that namespace: make the tree say the same.
    n->ns = nullptr;
    HerdarNamespace(n, ns);
    xmlDOMWrapReconcileNamespaces(nullptr, n, 0);
  }
}

TZeltXmlNode TZeltXmlNode::AddChild(std::string_view name, std::string_view namespaceUri,
                                    std::string_view prefix) {
  xmlNodePtr pai = Checked();
  std::string p, local;
  DividirNome(name, prefix, p, local);
  ConferirNome(local, "elemento");
  if (!p.empty()) ConferirNome(p, "prefixo");
  xmlNodePtr filho = xmlNewDocNode(pai->doc, nullptr, X(local), nullptr);
  if (filho == nullptr) throw EZeltXmlException("Não foi possível criar o elemento " + Z(name));
  if (!namespaceUri.empty()) {
    const std::string href = Z(namespaceUri);
    filho->ns = xmlNewNs(filho, X(href), p.empty() ? nullptr : X(p));
  } else if (!p.empty()) {
    filho->ns = xmlSearchNs(pai->doc, pai, X(p));
    if (filho->ns == nullptr) {
      xmlFreeNode(filho);
      throw EZeltXmlException("Prefixo de namespace não declarado: " + Z(name));
    }
  } else {
    filho->ns = pai->ns;
  }
  xmlAddChild(pai, filho);
  return TZeltXmlNode(filho);
}

TZeltXmlNode TZeltXmlNode::AppendChild(TZeltXmlNodePtr child) {
  if (!child) return {};
  xmlNodePtr pai = Checked();
  xmlNodePtr n = child.FNode.FNode;
  if (EhAncestralOuMesmo(n, pai))
    throw EZeltXmlException("Um elemento XML não pode ser filho de si mesmo");
  // The pointer gives the node up only once linking is certain; until then it still frees it.
  if (n->doc != pai->doc) {
    if (xmlDOMWrapAdoptNode(nullptr, n->doc, n, pai->doc, pai, 0) != 0)
      throw EZeltXmlException("Não foi possível mover o elemento para o outro documento XML");
  }
  child.Release();
  Ligar(pai, n, false);
  return TZeltXmlNode(n);
}

void TZeltXmlNode::AppendChildren(std::vector<TZeltXmlNodePtr> children) {
  for (auto& c : children) AppendChild(std::move(c));
}

TZeltXmlNode TZeltXmlNode::MoveChild(TZeltXmlNode node) {
  xmlNodePtr pai = Checked();
  xmlNodePtr n = node.Checked();
  if (!Elemento(n)) throw EZeltXmlException("Somente elementos podem ser movidos");
  // A detached element belongs to its TZeltXmlNodePtr, which must be appended instead.
  if (n->parent == nullptr)
    throw EZeltXmlException("Elemento XML avulso: acrescente-o pelo seu dono");
  if (EhAncestralOuMesmo(n, pai))
    throw EZeltXmlException("Um elemento XML não pode ser filho de si mesmo");
  xmlUnlinkNode(n);
  Ligar(pai, n, true);
  return TZeltXmlNode(n);
}

TZeltXmlNode TZeltXmlNode::Find(std::string_view name) const {
  if (FNode == nullptr) return {};
  const bool qualificado = name.find(':') != std::string_view::npos;
  for (xmlNodePtr c = FNode->children; c != nullptr; c = c->next) {
    if (!Elemento(c)) continue;
    if (qualificado ? NomeQualificado(c) == name : Texto(c->name) == name) return TZeltXmlNode(c);
  }
  return {};
}

std::vector<TZeltXmlNode> TZeltXmlNode::FindAll(std::string_view name) const {
  std::vector<TZeltXmlNode> r;
  if (FNode == nullptr) return r;
  const bool qualificado = name.find(':') != std::string_view::npos;
  for (xmlNodePtr c = FNode->children; c != nullptr; c = c->next) {
    if (!Elemento(c)) continue;
    if (qualificado ? NomeQualificado(c) == name : Texto(c->name) == name) r.push_back(TZeltXmlNode(c));
  }
  return r;
}

TZeltXmlNode TZeltXmlNode::FindAnyNs(std::string_view name) const {
  return Find(SemPrefixo(name));
}

std::vector<TZeltXmlNode> TZeltXmlNode::FindAllAnyNs(std::string_view name) const {
  return FindAll(SemPrefixo(name));
}

TZeltXmlNode TZeltXmlNode::FirstChild() const {
  if (FNode == nullptr) return {};
  for (xmlNodePtr c = FNode->children; c != nullptr; c = c->next)
    if (Elemento(c)) return TZeltXmlNode(c);
  return {};
}

TZeltXmlNode TZeltXmlNode::NextSibling() const {
  if (FNode == nullptr) return {};
  for (xmlNodePtr c = FNode->next; c != nullptr; c = c->next)
    if (Elemento(c)) return TZeltXmlNode(c);
  return {};
}

TZeltXmlNode TZeltXmlNode::Parent() const {
  if (FNode == nullptr || !Elemento(FNode->parent)) return {};
  return TZeltXmlNode(FNode->parent);
}

std::vector<TZeltXmlNode> TZeltXmlNode::Children() const {
  std::vector<TZeltXmlNode> r;
  for (auto c = FirstChild(); c; c = c.NextSibling()) r.push_back(c);
  return r;
}

std::string TZeltXmlNode::OuterXml(const TZeltXmlSaveOptions& options) const {
  xmlNodePtr n = Checked();
  // A copy as the root of a scratch document: copying declares, on the copy, the namespaces
  // the subtree takes from its ancestors, so the text stands alone.
  auto doc = DocVazio();
  xmlNodePtr copia = xmlDocCopyNode(n, doc.get(), 1);
  if (copia == nullptr) throw EZeltXmlException("Não foi possível copiar o elemento XML");
  xmlDocSetRootElement(doc.get(), copia);
  return Salvar(doc.get(), options);
}

// ---------------------------------------------------------------------------------------------
// TZeltXmlNodePtr

TZeltXmlNodePtr::TZeltXmlNodePtr(_xmlNode* node, std::shared_ptr<_xmlDoc> doc)
    : FNode(node), FDoc(std::move(doc)) {}

TZeltXmlNodePtr::TZeltXmlNodePtr(TZeltXmlNodePtr&& other) noexcept
    : FNode(other.FNode), FDoc(std::move(other.FDoc)) {
  other.FNode = TZeltXmlNode();
}

TZeltXmlNodePtr& TZeltXmlNodePtr::operator=(TZeltXmlNodePtr&& other) noexcept {
  if (this != &other) {
    Reset();
    FNode = other.FNode;
    FDoc = std::move(other.FDoc);
    other.FNode = TZeltXmlNode();
  }
  return *this;
}

TZeltXmlNodePtr::~TZeltXmlNodePtr() { Reset(); }

void TZeltXmlNodePtr::Reset() {
  if (FNode.FNode != nullptr) xmlFreeNode(FNode.FNode);  // before the document it names from
  FNode = TZeltXmlNode();
  FDoc.reset();
}

_xmlNode* TZeltXmlNodePtr::Release() {
  xmlNodePtr n = FNode.FNode;
  FNode = TZeltXmlNode();
  FDoc.reset();
  return n;
}

// ---------------------------------------------------------------------------------------------
// TZeltXmlDocument

TZeltXmlDocument::TZeltXmlDocument() {
  IniciarLibXml();
  FDoc = DocVazio();
}

TZeltXmlDocument::~TZeltXmlDocument() = default;

void TZeltXmlDocument::Clear() { FDoc = DocVazio(); }

TZeltXmlNodePtr TZeltXmlDocument::CreateElement(std::string_view name, std::string_view namespaceUri,
                                                std::string_view prefix) {
  std::string p, local;
  DividirNome(name, prefix, p, local);
  ConferirNome(local, "elemento");
  if (!p.empty()) {
    ConferirNome(p, "prefixo");
    // A detached element has no ancestors in which a prefix could be declared.
    if (namespaceUri.empty()) throw EZeltXmlException("Prefixo sem namespace no elemento " + Z(name));
  }
  xmlNodePtr n = xmlNewDocNode(FDoc.get(), nullptr, X(local), nullptr);
  if (n == nullptr) throw EZeltXmlException("Não foi possível criar o elemento " + Z(name));
  TZeltXmlNodePtr r(n, FDoc);
  if (!namespaceUri.empty()) {
    const std::string href = Z(namespaceUri);
    n->ns = xmlNewNs(n, X(href), p.empty() ? nullptr : X(p));
    if (n->ns == nullptr) throw EZeltXmlException("Não foi possível declarar o namespace " + href);
  }
  return r;
}

TZeltXmlNode TZeltXmlDocument::CreateRoot(std::string_view name, std::string_view namespaceUri,
                                          std::string_view prefix) {
  return SetRoot(CreateElement(name, namespaceUri, prefix));
}

TZeltXmlNode TZeltXmlDocument::SetRoot(TZeltXmlNodePtr root) {
  if (!root) throw EZeltXmlException("Elemento raiz não informado");
  xmlNodePtr n = root.FNode.FNode;
  if (n->doc != FDoc.get()) {
    if (xmlDOMWrapAdoptNode(nullptr, n->doc, n, FDoc.get(), nullptr, 0) != 0)
      throw EZeltXmlException("Não foi possível mover o elemento para o outro documento XML");
  }
  root.Release();
  xmlNodePtr antiga = xmlDocSetRootElement(FDoc.get(), n);
  if (antiga != nullptr) xmlFreeNode(antiga);
  return TZeltXmlNode(n);
}

TZeltXmlNode TZeltXmlDocument::Root() const { return TZeltXmlNode(xmlDocGetRootElement(FDoc.get())); }

void TZeltXmlDocument::LoadFromXml(std::string_view xml) {
  FDoc = DocVazio();
  if (xml.empty()) throw EZeltXmlException("Documento XML vazio");
  if (xml.size() > static_cast<std::size_t>(INT_MAX)) throw EZeltXmlException("Documento XML grande demais");

  std::unique_ptr<xmlParserCtxt, void (*)(xmlParserCtxtPtr)> ctxt(
      xmlCreateMemoryParserCtxt(xml.data(), static_cast<int>(xml.size())), xmlFreeParserCtxt);
  if (!ctxt) throw EZeltXmlException("Não foi possível iniciar a leitura do XML");

  EstadoLeitura estado;
  ctxt->_private = &estado;
  // Errors of this parse come to this context alone, never to a process-wide handler.
  ctxt->sax->serror = AoErro;
  ctxt->sax->internalSubset = AoDoctype;
  // No network, no entity substitution, no DTD loading or validation, whatever another part
  // of the process may have set as libxml2's defaults.
  xmlCtxtUseOptions(ctxt.get(), XML_PARSE_NONET);
  ctxt->replaceEntities = 0;
  ctxt->loadsubset = 0;
  ctxt->validate = 0;

  xmlParseDocument(ctxt.get());
  std::shared_ptr<xmlDoc> lido;
  if (ctxt->myDoc != nullptr) lido = NovoDoc(ctxt->myDoc);
  ctxt->myDoc = nullptr;

  if (estado.doctype) throw EZeltXmlException("Documento XML com DOCTYPE não é aceito");
  if (!ctxt->wellFormed || !ctxt->nsWellFormed || !lido) {
    throw EZeltXmlException(estado.primeiroErro.empty() ? std::string("Documento XML inválido")
                                                        : estado.primeiroErro);
  }
  if (xmlDocGetRootElement(lido.get()) == nullptr) throw EZeltXmlException("Documento XML sem elemento raiz");
  FDoc = std::move(lido);
}

std::string TZeltXmlDocument::SaveToXml(const TZeltXmlSaveOptions& options) const {
  return Salvar(FDoc.get(), options);
}

}  // namespace zelt
