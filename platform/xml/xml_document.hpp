// platform/xml/xml_document.hpp
// TZeltXmlDocument, TZeltXmlNode and TZeltXmlNodePtr: the XML tree of the system, over libxml2.
//
// Ownership. A TZeltXmlDocument owns its libxml2 document and every node linked into it.
// TZeltXmlNode is a borrowed handle (a pointer, cheap to copy, possibly null): it stays valid
// while its node is in a live tree. TZeltXmlNodePtr owns one detached element and its subtree:
// appending it hands the element to the tree, otherwise the destructor frees it, so a group
// that builds an element and then returns nothing leaks nothing. A detached element keeps its
// document's storage alive, so it may outlive a Clear or LoadFromXml of that document.
//
// Namespaces. An element created with a namespace declares it on itself (default xmlns when
// no prefix is given). An element created without one takes its parent's namespace, as the
// same object that libxml2 holds (not only as text), when it is created as a child or when it
// is appended: canonicalisation and in-memory validation then see what the saved text says.
//
// Parsed texts. Short texts of a parsed document live inside their libxml2 nodes (the parser's
// compact mode): a layer working on RawNode changes a text through libxml2's functions
// (xmlNodeSetContent, xmlNodeAddContent ...), never by writing or freeing node->content itself.
//
// Failures raise EZeltXmlException: a text that does not parse carries the parser's own
// message; a document with a DOCTYPE is refused before any declaration in it is read; a text
// beyond the parse limits is refused before the parser sees it.
//
//   TZeltXmlDocument doc;
//   auto nfe = doc.CreateRoot("NFe", "http://www.portalfiscal.inf.br/nfe");
//   nfe.AddChild("infNFe").SetAttribute("versao", "4.00");
//   doc.SaveToXml();  // <NFe xmlns="http://www.portalfiscal.inf.br/nfe"><infNFe versao="4.00"></infNFe></NFe>
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/core/exceptions.hpp"
#include "platform/xml/xml_limites.hpp"

// libxml2's own structures, so that includers need not see libxml2's headers.
struct _xmlDoc;
struct _xmlNode;
struct _xmlSchemaValidCtxt;

namespace zelt {

class TZeltXmlNodePtr;

// Text an element or an attribute can carry: UTF-8 of XML 1.0's characters (tab, LF, CR and
// everything from the blank up, but U+FFFE and U+FFFF). SetText and SetAttribute refuse any
// other text; a writer whose values come from outside passes them through TextoParaXml first.
// Where the first byte that cannot be carried begins; npos when there is none.
std::size_t PosicaoInvalidaXml(std::string_view texto);
// The text with every character XML cannot carry, and every byte of invalid UTF-8, replaced by
// one blank. A text that needs no change comes back as it went in, without being copied.
std::string TextoParaXml(std::string texto);

// How a document or a subtree is saved: UTF-8 always; empty elements always as start tag plus
// end tag; no XML declaration and no indentation unless asked.
struct TZeltXmlSaveOptions {
  bool Indent = false;       // line breaks and two-blank indentation between elements
  bool Declaration = false;  // <?xml version="1.0" encoding="UTF-8"?> first
};

// Borrowed handle to an element of a tree. Operations on a null handle raise, except the
// queries that answer "nothing" (IsNull, the Find family, navigation, Content, Attribute).
class TZeltXmlNode {
 public:
  TZeltXmlNode() = default;
  bool IsNull() const { return FNode == nullptr; }
  explicit operator bool() const { return FNode != nullptr; }
  friend bool operator==(const TZeltXmlNode&, const TZeltXmlNode&) = default;

  // Names. Name is as written in the text ("ds:Signature"); LocalName drops the prefix.
  std::string Name() const;
  std::string LocalName() const;
  std::string Prefix() const;
  std::string NamespaceURI() const;
  // Where the element stands, for messages: the names as written from the root down, each
  // with its position among siblings of the same name when it has any
  // ("/NFe/infNFe/det[2]/prod"). Empty for a null handle. Walks the siblings of every level:
  // meant for the error path, not for a loop over the tree.
  std::string Path() const;

  // Text of the element: every text and CDATA below it, joined, unescaped.
  std::string Content() const;
  // The same text without a copy for the common leaf that holds one text or CDATA node: the view
  // is into the tree and lasts while the element is unchanged. Any other content is joined into
  // buffer and viewed there.
  std::string_view Content(std::string& buffer) const;
  // Replaces the element's children by one text. A value that is exactly one CDATA-wrapped
  // text, "<![CDATA[" + x + "]]>" with no "]]>" inside x, becomes a CDATA section holding x;
  // any other value is plain text, escaped when saved.
  void SetText(std::string_view value);

  // Attributes, looked up by the name as written ("Id", "xsi:schemaLocation").
  // Setting "xmlns" or "xmlns:p" declares a namespace (DeclareNamespace).
  void SetAttribute(std::string_view name, std::string_view value);
  std::optional<std::string> Attribute(std::string_view name) const;
  std::string AttributeValue(std::string_view name) const;  // empty when absent
  bool HasAttribute(std::string_view name) const { return Attribute(name).has_value(); }

  // Declares a namespace on this element. A default declaration (empty prefix) also puts
  // this element, and its descendants that have no namespace of their own, into it.
  void DeclareNamespace(std::string_view uri, std::string_view prefix = {});

  // Children. AddChild creates an element appended last, in this element's namespace unless
  // one is given. AppendChild takes a detached element (of this or any other document) and
  // returns its handle; an empty pointer adds nothing and returns a null handle.
  TZeltXmlNode AddChild(std::string_view name, std::string_view namespaceUri = {},
                        std::string_view prefix = {});
  TZeltXmlNode AppendChild(TZeltXmlNodePtr child);
  void AppendChildren(std::vector<TZeltXmlNodePtr> children);
  // Moves an element that sits in a tree (this document's or another's) here, with its
  // subtree, keeping the namespaces of every element right.
  TZeltXmlNode MoveChild(TZeltXmlNode node);

  // Direct child elements only. Find/FindAll compare the name as the caller writes it: a
  // name with a prefix must match the written name exactly, a name without one matches the
  // local name (so <nfe:ide> and <ide> are both found by "ide"). FindAnyNs/FindAllAnyNs
  // drop the prefix of the wanted name as well and compare local names only.
  TZeltXmlNode Find(std::string_view name) const;
  std::vector<TZeltXmlNode> FindAll(std::string_view name) const;
  TZeltXmlNode FindAnyNs(std::string_view name) const;
  std::vector<TZeltXmlNode> FindAllAnyNs(std::string_view name) const;

  // Navigation over elements only (text, comments and processing instructions are skipped).
  TZeltXmlNode FirstChild() const;
  TZeltXmlNode NextSibling() const;
  TZeltXmlNode Parent() const;  // null for the root and for a detached element
  std::vector<TZeltXmlNode> Children() const;

  // The element and its subtree as text that stands alone: namespaces declared by its
  // ancestors are declared on it.
  std::string OuterXml(const TZeltXmlSaveOptions& options = {}) const;

  // For the layers that need libxml2 itself (signing, schema validation).
  _xmlNode* RawNode() const { return FNode; }
  static TZeltXmlNode FromRaw(_xmlNode* node) { return TZeltXmlNode(node); }

 private:
  friend class TZeltXmlDocument;
  friend class TZeltXmlNodePtr;
  explicit TZeltXmlNode(_xmlNode* node) : FNode(node) {}
  _xmlNode* Checked() const;
  _xmlNode* FNode = nullptr;
};

// Owns one detached element with its subtree until it is appended (then it is empty).
class TZeltXmlNodePtr {
 public:
  TZeltXmlNodePtr() = default;
  TZeltXmlNodePtr(TZeltXmlNodePtr&& other) noexcept;
  TZeltXmlNodePtr& operator=(TZeltXmlNodePtr&& other) noexcept;
  TZeltXmlNodePtr(const TZeltXmlNodePtr&) = delete;
  TZeltXmlNodePtr& operator=(const TZeltXmlNodePtr&) = delete;
  ~TZeltXmlNodePtr();

  explicit operator bool() const { return !FNode.IsNull(); }
  TZeltXmlNode* operator->() { return &FNode; }
  const TZeltXmlNode* operator->() const { return &FNode; }
  TZeltXmlNode Get() const { return FNode; }
  void Reset();  // frees the element now

 private:
  friend class TZeltXmlDocument;
  friend class TZeltXmlNode;
  TZeltXmlNodePtr(_xmlNode* node, std::shared_ptr<_xmlDoc> doc);
  _xmlNode* Release();

  TZeltXmlNode FNode;
  std::shared_ptr<_xmlDoc> FDoc;  // keeps the node's name dictionary alive until it is freed
};

// The children a reader takes from one element by name, found in one pass over them. A reader
// that asks an element for many children (an item of an NF-e asks its groups some 150 times,
// mostly for fields the item does not have) names them once, in a list fixed when compiling;
// the element's children are then walked once, each child whose local name is in the list
// kept at that name's place, and asking for a name is reading its place. Find and FindAll
// find what the element's own Find and FindAll find for that name (names in the list carry no
// prefix: a child written "p:vBC" is found by "vBC"), while the children stay as they were.
// Asking for a name that is not in the list does not compile.
//   constexpr auto kProd = NomesXml("cProd", "xProd", "NVE");
//   const TZeltXmlCampos<kProd> prod(det.Find("prod"));
//   prod.Find("xProd");      // the first such child, or a null node
//   prod.FindAll("NVE");     // every such child, in order
//   prod.Find("vProd");      // an error when compiling: vProd is not in kProd
namespace detalhe_xml {

// The hash of a child's name, the same when compiling the list and when reading the names
// in the tree (NUL-terminated there).
constexpr std::uint32_t kHashInicial = 2166136261u;
constexpr std::uint32_t MisturarNoHash(std::uint32_t h, unsigned char c) { return (h ^ c) * 16777619u; }
constexpr std::uint32_t HashDoNome(std::string_view nome) {
  std::uint32_t h = kHashInicial;
  for (const char c : nome) h = MisturarNoHash(h, static_cast<unsigned char>(c));
  return h;
}

// Not constexpr on purpose: reaching it while compiling is the error of a name that is not in
// the list (or of a list that is not well formed).
void NomeForaDaListaXml();

// Places each child of pai whose local name is nomes[k] (the first of each) at nos[k], using
// the list's table (lugares[h & mascara], 1 + k, probed onwards; 0 is a free place).
void IndexarFilhosXml(_xmlNode* pai, const std::string_view* nomes, const std::uint8_t* lugares,
                      std::size_t mascara, _xmlNode** nos);
// The element and every later sibling element of the same local name.
std::vector<TZeltXmlNode> MesmoNomeDaquiEmDiante(_xmlNode* primeiro);

}  // namespace detalhe_xml

template <std::size_t N>
class TZeltXmlNomes {
  static_assert(N > 0 && N < 255, "a list of 1 to 254 names");

 public:
  // Open addressing, a quarter full at most.
  static constexpr std::size_t kLugares = [] {
    std::size_t n = 16;
    while (n < 4 * N) n *= 2;
    return n;
  }();

  consteval explicit TZeltXmlNomes(const std::array<std::string_view, N>& nomes) : FNomes(nomes) {
    for (std::size_t k = 0; k < N; ++k) {
      const std::string_view nome = nomes[k];
      if (nome.empty() || nome.find(':') != std::string_view::npos) detalhe_xml::NomeForaDaListaXml();
      for (std::size_t j = 0; j < k; ++j)
        if (nomes[j] == nome) detalhe_xml::NomeForaDaListaXml();  // twice in the list
      std::size_t i = detalhe_xml::HashDoNome(nome) & (kLugares - 1);
      while (FLugares[i] != 0) i = (i + 1) & (kLugares - 1);
      FLugares[i] = static_cast<std::uint8_t>(k + 1);
    }
  }

  // The place of a name of the list.
  consteval std::size_t Posicao(std::string_view nome) const {
    for (std::size_t k = 0; k < N; ++k)
      if (FNomes[k] == nome) return k;
    detalhe_xml::NomeForaDaListaXml();
    return N;
  }

  static constexpr std::size_t Tamanho() { return N; }
  const std::array<std::string_view, N>& Nomes() const { return FNomes; }
  const std::array<std::uint8_t, kLugares>& Lugares() const { return FLugares; }

 private:
  std::array<std::string_view, N> FNomes;
  std::array<std::uint8_t, kLugares> FLugares{};
};

template <class... T>
consteval auto NomesXml(const T&... nomes) {
  return TZeltXmlNomes<sizeof...(T)>(std::array<std::string_view, sizeof...(T)>{std::string_view(nomes)...});
}

template <const auto& Nomes>
class TZeltXmlCampos {
 public:
  // A name of the list, turned into its place when compiling.
  class TNome {
   public:
    consteval TNome(const char* nome) : FPosicao(Nomes.Posicao(nome)) {}  // NOLINT: implicit on purpose
    std::size_t Posicao() const { return FPosicao; }

   private:
    std::size_t FPosicao;
  };

  // A null element has no children: every name finds nothing.
  explicit TZeltXmlCampos(TZeltXmlNode pai) : FPai(pai) {
    if (pai)
      detalhe_xml::IndexarFilhosXml(pai.RawNode(), Nomes.Nomes().data(), Nomes.Lugares().data(),
                                    Nomes.kLugares - 1, FNos.data());
  }
  TZeltXmlCampos(const TZeltXmlCampos&) = delete;
  TZeltXmlCampos& operator=(const TZeltXmlCampos&) = delete;

  TZeltXmlNode Node() const { return FPai; }
  explicit operator bool() const { return static_cast<bool>(FPai); }

  TZeltXmlNode Find(TNome nome) const { return TZeltXmlNode::FromRaw(FNos[nome.Posicao()]); }
  // The same by the name's place in the list, for a reader that goes through the list.
  TZeltXmlNode NaPosicao(std::size_t posicao) const { return TZeltXmlNode::FromRaw(FNos.at(posicao)); }
  std::vector<TZeltXmlNode> FindAll(TNome nome) const {
    _xmlNode* primeiro = FNos[nome.Posicao()];
    return primeiro == nullptr ? std::vector<TZeltXmlNode>() : detalhe_xml::MesmoNomeDaquiEmDiante(primeiro);
  }

 private:
  TZeltXmlNode FPai;
  std::array<_xmlNode*, std::remove_cvref_t<decltype(Nomes)>::Tamanho()> FNos{};
};

class TZeltXmlDocument {
 public:
  TZeltXmlDocument();
  ~TZeltXmlDocument();
  TZeltXmlDocument(const TZeltXmlDocument&) = delete;
  TZeltXmlDocument& operator=(const TZeltXmlDocument&) = delete;

  // Drops the tree: an empty document without root. Handles into the old tree dangle.
  void Clear();

  // A new detached element of this document. `name` may carry the prefix ("ds:Signature");
  // a prefix needs a namespace URI.
  TZeltXmlNodePtr CreateElement(std::string_view name, std::string_view namespaceUri = {},
                                std::string_view prefix = {});
  // A new detached element of this document: a deep copy of source, an element of this or any
  // other document, with the namespaces it uses declared on it.
  TZeltXmlNodePtr CopyElement(TZeltXmlNode source);
  // Makes a new element (or the given detached one) the root; any former root is freed.
  TZeltXmlNode CreateRoot(std::string_view name, std::string_view namespaceUri = {},
                          std::string_view prefix = {});
  TZeltXmlNode SetRoot(TZeltXmlNodePtr root);
  TZeltXmlNode Root() const;

  // Replaces the tree by the parsed text. Nothing from outside is ever loaded (no network,
  // no external entity, no DTD), and a DOCTYPE is refused. The text is first held to the
  // limits (size, attributes per element; see xml_limites.hpp), which also refuse a NUL
  // character and encodings the parser would switch to unseen. On failure the tree is emptied
  // and EZeltXmlException carries the broken limit, or EZeltXmlLeitura the parser's message,
  // or the DOCTYPE's refusal, with where it was found.
  void LoadFromXml(std::string_view xml, const TZeltXmlLimites& limites = {});

  // The whole document as UTF-8 text, ending with the root's end tag; empty without a root.
  std::string SaveToXml(const TZeltXmlSaveOptions& options = {}) const;

  // For the layers that need libxml2 itself (signing, schema validation).
  _xmlDoc* RawDoc() const { return FDoc.get(); }

 private:
  std::shared_ptr<_xmlDoc> FDoc;
};

// Why and where a text was refused: what EZeltXmlLeitura carries beside its message, for a
// caller that tells its user in Portuguese what is wrong and where (the message itself stays
// the parser's own words).
struct TFalhaLeituraXml {
  enum class TMotivo { Sintaxe, Doctype };
  TMotivo Motivo = TMotivo::Sintaxe;
  int Codigo = 0;  // libxml2's code of the first error (Sintaxe)
  int Linha = 0;   // where it was found, 1-based; 0 when not known
  int Coluna = 0;
  std::string Descricao;  // what is wrong, in Portuguese, lower-case start: "o atributo x ..."
  // The elements open where it was found, outermost first; an error inside a start tag (an
  // undeclared prefix, an attribute twice, one without a value ...) counts that tag's element
  // as the innermost, read from the text: it is the element at fault.
  struct TElementoAberto {
    std::string Nome;  // as written, prefix included
    int Linha = 0;     // of its start tag
    std::vector<std::pair<std::string, std::string>> Atributos;  // local name, value
    std::string Atributo(std::string_view nome) const;            // "" when absent
  };
  std::vector<TElementoAberto> Abertos;
};

// A text that is not well formed or carries a DOCTYPE; what() is the message LoadFromXml always
// gave ("Documento XML com DOCTYPE não é aceito", or the parser's own text).
class EZeltXmlLeitura : public EZeltXmlException {
 public:
  EZeltXmlLeitura(const std::string& mensagem, TFalhaLeituraXml falha)
      : EZeltXmlException(mensagem), FFalha(std::move(falha)) {}
  const TFalhaLeituraXml& Falha() const { return FFalha; }

 private:
  TFalhaLeituraXml FFalha;
};

// Reads the text as LoadFromXml does (the same limits, refusals and options) without building
// a tree: each element and text goes to the schema validation context as it is read, and the
// context keeps the verdict (xmlSchemaIsValid) and its errors. Raises EZeltXmlException with
// LoadFromXml's message when the text is not well formed, carries a DOCTYPE or breaks a limit.
void ValidarAoLer(std::string_view xml, const TZeltXmlLimites& limites,
                  _xmlSchemaValidCtxt* validacao);

}  // namespace zelt
