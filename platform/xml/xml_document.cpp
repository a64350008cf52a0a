// platform/xml/xml_document.cpp
// The XML tree over libxml2: building, namespaces, parsing with safe options, saving.
// Owns the libxml2 documents (shared with the detached elements made from them) and frees
// detached elements that are never appended. Fails with EZeltXmlException.
#include "platform/xml/xml_document.hpp"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/dict.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlsave.h>
#include <libxml/xmlschemas.h>
#include <libxml/xmlstring.h>
#include <libxml/xmlversion.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/core/exceptions.hpp"
#include "platform/xml/alocador_xml.hpp"

namespace zelt {

namespace {

constexpr std::string_view kCDataAbre = "<![CDATA[";
constexpr std::string_view kCDataFecha = "]]>";

// Before main: every tree of the process, whoever makes it, takes its memory from the
// allocator of libxml2's trees (alocador_xml.hpp).
[[maybe_unused]] const bool kAlocadorInstalado = (InstalarAlocadorXml(), true);

void IniciarLibXml() {
  // xmlInitParser is not safe to run twice at once; every later call is a no-op.
  static std::once_flag once;
  std::call_once(once, [] {
    InstalarAlocadorXml();
    xmlInitParser();
  });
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

// Reads the UTF-8 character at p: its length in bytes (1 to 4) and its code in c, or 0 when the
// bytes there are no valid UTF-8 (cut, overlong, surrogate, beyond U+10FFFF).
int LerUtf8(const unsigned char* p, const unsigned char* fim, unsigned& c) {
  c = *p;
  int extra = 0;
  if (c < 0x80) return 1;
  if ((c & 0xE0) == 0xC0) {
    c &= 0x1F;
    extra = 1;
  } else if ((c & 0xF0) == 0xE0) {
    c &= 0x0F;
    extra = 2;
  } else if ((c & 0xF8) == 0xF0) {
    c &= 0x07;
    extra = 3;
  } else {
    return 0;
  }
  if (fim - p <= extra) return 0;
  for (int i = 1; i <= extra; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    c = (c << 6) | (p[i] & 0x3F);
  }
  static constexpr unsigned kMinimo[] = {0, 0x80, 0x800, 0x10000};
  if (c < kMinimo[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  return extra + 1;
}

// XML 1.0's characters: tab, LF, CR and everything from the blank up, but for U+FFFE and U+FFFF.
bool CaractereXml(unsigned c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c != 0xFFFE && c != 0xFFFF);
}

// The saved text must parse again: a value that is not UTF-8, or that holds a character XML
// 1.0 does not allow, is refused here, naming where it was going, instead of producing a broken
// document. The name is built only for the message, so a good value costs one scan.
template <class Onde>
void ConferirTextoXml(std::string_view s, Onde&& onde) {
  const std::size_t pos = PosicaoInvalidaXml(s);
  if (pos == std::string_view::npos) return;
  const auto* p = reinterpret_cast<const unsigned char*>(s.data()) + pos;
  unsigned c = 0;
  if (LerUtf8(p, reinterpret_cast<const unsigned char*>(s.data()) + s.size(), c) == 0)
    throw EZeltXmlException("Texto não está em UTF-8 válido em " + std::string(onde()));
  throw EZeltXmlException("Caractere inválido para XML (código " + std::to_string(c) + ") em " +
                          std::string(onde()));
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

// A NUL-terminated libxml2 name against a wanted name, in place (names are short; this runs
// once per child looked at).
bool MesmoTexto(const xmlChar* nome, std::string_view quero) {
  if (nome == nullptr) return quero.empty();
  for (const char ch : quero) {
    if (*nome == 0 || static_cast<char>(*nome) != ch) return false;
    ++nome;
  }
  return *nome == 0;
}

// The name as written ("p:local", or "local" without a prefix) against a wanted name.
bool MesmoNomeQualificado(const xmlChar* local, const xmlNs* ns, std::string_view quero) {
  if (ns != nullptr && ns->prefix != nullptr) {
    const auto p = quero.find(':');
    return p != std::string_view::npos && MesmoTexto(ns->prefix, quero.substr(0, p)) &&
           MesmoTexto(local, quero.substr(p + 1));
  }
  return MesmoTexto(local, quero);
}

// Find's rule for one child: a wanted name without a prefix matches the local name, one with a
// prefix matches the name as written. No scan of the wanted name decides which: a local name
// holds no ":", so comparing it with a prefixed name fails by itself, and only a child that has
// a prefix is compared the second way. The first byte is compared before anything else: it
// tells most siblings apart, and a look-up runs past many of them.
bool NomeConfere(const xmlNode* c, std::string_view nome) {
  if (c->name[0] == static_cast<xmlChar>(nome[0]) && MesmoTexto(c->name + 1, nome.substr(1))) return true;
  return c->ns != nullptr && c->ns->prefix != nullptr && MesmoNomeQualificado(c->name, c->ns, nome);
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

// libxml2's output callback: appends to the std::string given as context. A failure to grow
// the string must not unwind through libxml2's C frames; it is reported as a write error.
int AcrescentarAoTexto(void* contexto, const char* dados, int tamanho) {
  try {
    static_cast<std::string*>(contexto)->append(dados, static_cast<std::size_t>(tamanho));
    return tamanho;
  } catch (...) {
    return -1;
  }
}

std::size_t Comprimento(const xmlChar* s) { return s ? std::char_traits<char>::length(reinterpret_cast<const char*>(s)) : 0; }

std::size_t ComprimentoDoNome(const xmlChar* nome, const xmlNs* ns) {
  std::size_t n = Comprimento(nome);
  if (ns != nullptr && ns->prefix != nullptr) n += Comprimento(ns->prefix) + 1;
  return n;
}

// About the size of the saved text, from one walk over the tree: names, declarations, attribute
// values and texts, plus a margin for escaping. Saving into a string reserved to this size
// writes the text once; letting the string grow from small would copy it several times over,
// and a large document would pay each time for freshly mapped memory.
std::size_t TamanhoPrevisto(const xmlNode* raiz, bool indentar) {
  std::size_t total = 64;  // declaration
  int nivel = 0;
  const xmlNode* n = raiz;
  while (n != nullptr) {
    switch (n->type) {
      case XML_ELEMENT_NODE:
        total += 2 * ComprimentoDoNome(n->name, n->ns) + 5;
        if (indentar) total += 2 * static_cast<std::size_t>(nivel) + 2;
        for (const xmlNs* d = n->nsDef; d != nullptr; d = d->next)
          total += Comprimento(d->prefix) + Comprimento(d->href) + 10;
        for (const xmlAttr* a = n->properties; a != nullptr; a = a->next) {
          total += ComprimentoDoNome(a->name, a->ns) + 4;
          for (const xmlNode* t = a->children; t != nullptr; t = t->next) total += Comprimento(t->content);
        }
        break;
      case XML_TEXT_NODE: total += Comprimento(n->content); break;
      case XML_COMMENT_NODE: total += Comprimento(n->content) + 7; break;
      case XML_CDATA_SECTION_NODE: total += Comprimento(n->content) + 12; break;
      case XML_PI_NODE: total += Comprimento(n->content) + Comprimento(n->name) + 5; break;
      default: total += 16; break;
    }
    // Depth first, without recursion: down, else across, else up until there is a sibling.
    if (n->type == XML_ELEMENT_NODE && n->children != nullptr) {
      n = n->children;
      ++nivel;
      continue;
    }
    while (n != raiz && n->next == nullptr) {
      n = n->parent;
      --nivel;
    }
    n = n == raiz ? nullptr : n->next;
  }
  return total + total / 8;
}

std::string Salvar(xmlDocPtr doc, const TZeltXmlSaveOptions& o) {
  if (xmlDocGetRootElement(doc) == nullptr) return {};
  int opcoes = XML_SAVE_NO_EMPTY;
  if (!o.Declaration) opcoes |= XML_SAVE_NO_DECL;
  if (o.Indent) opcoes |= XML_SAVE_FORMAT;
  // Written through a callback straight into the result, reserved ahead: libxml2's own memory
  // buffer grows by exact sizes, one reallocation per 4 KB flushed, which made saving a large
  // document cost more than building it.
  std::string r;
  r.reserve(TamanhoPrevisto(xmlDocGetRootElement(doc), o.Indent));
  // The encoding must be named: without one libxml2 writes every non-ASCII character as &#x..;
  xmlSaveCtxtPtr ctx = xmlSaveToIO(AcrescentarAoTexto, nullptr, &r, "UTF-8", opcoes);
  if (ctx == nullptr) throw EZeltXmlException("Não foi possível salvar o documento XML");
  const long escrito = xmlSaveDoc(ctx, doc);
  const int fechado = xmlSaveClose(ctx);  // flushes what is still buffered
  if (escrito < 0 || fechado < 0) throw EZeltXmlException("Não foi possível salvar o documento XML");
  // libxml2 ends the document with a line break after the root; the text ends at the root.
  if (!r.empty() && r.back() == '\n') r.pop_back();
  return r;
}

// What one parse saw. A parse runs whole on one thread, so its callbacks find it through a
// thread-local pointer rather than a field of the parser context.
struct EstadoLeitura {
  std::string primeiroErro;
  bool doctype = false;
  bool erroNamespace = false;  // the document is well formed but its prefixes are not
  TFalhaLeituraXml falha;      // where the first error (or the DOCTYPE) was found
};
thread_local EstadoLeitura* tLeituraAtual = nullptr;

// The error a structured handler receives: libxml2 2.12 made it const.
#if LIBXML_VERSION >= 21200
using TErroLibXml = const xmlError*;
#else
using TErroLibXml = xmlError*;
#endif

// libxml2's reason in the words of the shop's users: every code a document read here can meet
// (those of a DTD never come, a DOCTYPE stops the reading) has its own text; an unforeseen one
// gives the parser's own words rather than a number.
std::string DescricaoEmPortugues(const xmlError& e) {
  const std::string s1 = Texto(BAD_CAST e.str1);
  const std::string s2 = Texto(BAD_CAST e.str2);
  const std::string s3 = Texto(BAD_CAST e.str3);
  const std::string linha = std::to_string(e.int1);
  std::string mensagem = Texto(BAD_CAST e.message);
  while (!mensagem.empty() && (mensagem.back() == '\n' || mensagem.back() == ' ')) mensagem.pop_back();
  const auto diz = [&](std::string_view trecho) { return mensagem.find(trecho) != std::string::npos; };
  switch (e.code) {
    case XML_ERR_INTERNAL_ERROR:
      if (diz("Excessive depth"))
        return "elementos demais uns dentro dos outros (mais de " + linha + " níveis): nenhuma NF-e tem tantos";
      return "o leitor de XML parou com um erro interno (" + mensagem + ")";
    case XML_ERR_NO_MEMORY: return "memória insuficiente para ler o XML";
    case XML_ERR_DOCUMENT_START:
    case XML_ERR_DOCUMENT_EMPTY: return "não há nenhuma tag: o texto não começa com '<'";
    case XML_ERR_DOCUMENT_END:
    case XML_ERR_EXTRA_CONTENT: return "há texto ou outra tag depois do fim do elemento raiz";
    case XML_ERR_INVALID_CHAR: {
      if (s1.starts_with("Bytes:")) {
        // "Bytes: 0xE3 0x6F ...": the first is the one that does not begin a UTF-8 character.
        const auto inicio = s1.find("0x");
        const std::string byte = inicio == std::string::npos ? std::string() : s1.substr(inicio, 4);
        return "texto que não é UTF-8 válido" + (byte.empty() ? std::string() : " (byte " + byte + ")") +
               ": o arquivo foi gravado em outra codificação (como Windows-1252) e declara UTF-8, ou não "
               "declara nenhuma";
      }
      if (e.int1 > 0) {
        char codigo[16];
        std::snprintf(codigo, sizeof codigo, "U+%04X", static_cast<unsigned>(e.int1));
        return std::string("caractere que o XML não admite (") + codigo + ")";
      }
      return "caractere que o XML não admite";
    }
    case XML_ERR_INVALID_HEX_CHARREF:
    case XML_ERR_INVALID_DEC_CHARREF:
    case XML_ERR_INVALID_CHARREF: return "referência numérica de caractere (&#...;) inválida";
    case XML_ERR_CHARREF_AT_EOF:
    case XML_ERR_ENTITYREF_AT_EOF: return "o arquivo termina no meio de uma referência (&...;)";
    case XML_ERR_CHARREF_IN_PROLOG:
    case XML_ERR_ENTITYREF_IN_PROLOG: return "referência (&...;) antes do elemento raiz";
    case XML_ERR_CHARREF_IN_EPILOG:
    case XML_ERR_ENTITYREF_IN_EPILOG: return "referência (&...;) depois do fim do elemento raiz";
    case XML_ERR_ENTITYREF_NO_NAME:
    case XML_ERR_ENTITYREF_SEMICOL_MISSING:
      return "'&' sem uma referência completa (no texto, o caractere & se escreve &amp;)";
    case XML_ERR_UNDECLARED_ENTITY:
      return "a entidade &" + s1 + "; não existe (só &amp; &lt; &gt; &quot; &apos; e as referências numéricas)";
    case XML_ERR_UNKNOWN_ENCODING:
    case XML_ERR_UNSUPPORTED_ENCODING: return "a codificação " + s1 + " declarada não é conhecida";
    case XML_ERR_INVALID_ENCODING: return "o texto não está na codificação que declara";
    case XML_ERR_LT_IN_ATTRIBUTE: return "'<' dentro do valor de um atributo (escreve-se &lt;)";
    case XML_ERR_ATTRIBUTE_NOT_STARTED: return "valor de atributo sem aspas";
    case XML_ERR_ATTRIBUTE_NOT_FINISHED: return "valor de atributo sem a aspa que o fecha";
    case XML_ERR_ATTRIBUTE_WITHOUT_VALUE: return "o atributo " + s1 + " não tem valor";
    case XML_ERR_ATTRIBUTE_REDEFINED:
    case XML_NS_ERR_ATTRIBUTE_REDEFINED: return "o atributo " + s1 + " aparece duas vezes na mesma tag";
    case XML_ERR_LITERAL_NOT_STARTED:
    case XML_ERR_LITERAL_NOT_FINISHED: return "valor entre aspas sem a aspa que o abre ou fecha";
    case XML_ERR_COMMENT_NOT_FINISHED: return "comentário sem o '-->' que o fecha";
    case XML_ERR_PI_NOT_STARTED:
    case XML_ERR_PI_NOT_FINISHED: return "instrução <?...?> sem o '?>' que a fecha";
    case XML_ERR_CDATA_NOT_FINISHED: return "seção CDATA sem o ']]>' que a fecha";
    case XML_ERR_MISPLACED_CDATA_END: return "']]>' fora de uma seção CDATA";
    case XML_ERR_XMLDECL_NOT_STARTED:
    case XML_ERR_XMLDECL_NOT_FINISHED: return "a declaração <?xml ...?> está incompleta";
    case XML_ERR_VERSION_MISSING: return "a declaração <?xml ...?> não tem a versão";
    case XML_ERR_UNKNOWN_VERSION:
    case XML_ERR_VERSION_MISMATCH:
      return "a declaração <?xml ...?> traz a versão " + (s1.empty() ? std::string("?") : s1) +
             " do XML; uma NF-e é XML 1.0";
    case XML_ERR_STANDALONE_VALUE: return "o valor de standalone na declaração <?xml ...?> não é 'yes' nem 'no'";
    case XML_ERR_ENCODING_NAME:
    case XML_ERR_MISSING_ENCODING: return "o nome da codificação na declaração <?xml ...?> é inválido";
    case XML_ERR_VALUE_REQUIRED: return "falta um valor na declaração <?xml ...?>";
    case XML_ERR_RESERVED_XML_NAME: return "a declaração <?xml ...?> só pode estar no começo do arquivo";
    case XML_ERR_STRING_NOT_STARTED:
    case XML_ERR_STRING_NOT_CLOSED: return "valor sem aspas na declaração <?xml ...?>";
    case XML_ERR_SPACE_REQUIRED: return "falta um espaço entre o nome da tag e um atributo, ou entre dois atributos";
    case XML_ERR_NAME_REQUIRED:
      // An '&' with no name after it is reported as a missing name.
      if (Texto(BAD_CAST e.message).find("EntityRef") != std::string::npos)
        return "'&' sem uma referência completa (no texto, o caractere & se escreve &amp;)";
      return "falta o nome de uma tag ou de um atributo";
    case XML_ERR_NAME_TOO_LONG: return "nome de tag longo demais";
    case XML_ERR_EQUAL_REQUIRED: return "falta '=' entre o nome e o valor de um atributo";
    case XML_ERR_GT_REQUIRED:
      return s1.empty() ? std::string("uma tag não termina com '>'") : "a tag <" + s1 + "> não termina com '>'";
    case XML_ERR_LTSLASH_REQUIRED: return "falta a tag de fechamento";
    case XML_ERR_TAG_NAME_MISMATCH:
      return "a tag de fechamento </" + s2 + "> não fecha a tag <" + s1 + "> aberta na linha " + linha;
    case XML_ERR_TAG_NOT_FINISHED:
      return "o arquivo termina antes de </" + s1 + ">, que fecha a tag aberta na linha " + linha;
    case XML_ERR_HYPHEN_IN_COMMENT: return "'--' dentro de um comentário";
    case XML_ERR_NOT_WELL_BALANCED: return "as tags não se fecham na ordem em que se abrem";
    case XML_ERR_USER_STOP: return "a leitura foi interrompida";
    case XML_NS_ERR_XML_NAMESPACE:
      if (diz("Empty XML namespace"))
        return "a declaração xmlns:" + s1 + " está vazia: um prefixo precisa do endereço de um namespace";
      if (diz("xml namespace prefix"))
        return "o prefixo xml só pode ser o do namespace http://www.w3.org/XML/1998/namespace";
      if (diz("xml namespace URI")) return "o namespace http://www.w3.org/XML/1998/namespace é só do prefixo xml";
      if (diz("redefinition of the xmlns prefix")) return "o prefixo xmlns não pode ser declarado";
      if (diz("xmlns namespace")) return "o namespace http://www.w3.org/2000/xmlns/ não pode ser declarado";
      return "declaração de namespace inválida (" + mensagem + ")";
    case XML_NS_ERR_UNDEFINED_NAMESPACE:
      // An attribute's prefix comes with the attribute's name (s2) and its element's (s3).
      if (!s3.empty())
        return "o prefixo " + s1 + " do atributo " + s1 + ":" + s2 + " da tag " + s3 + " não foi declarado (xmlns:" +
               s1 + ")";
      return "o prefixo " + s1 + " da tag " + s2 + " não foi declarado (xmlns:" + s1 + ")";
    case XML_NS_ERR_QNAME: return "nome com prefixo inválido (" + s1 + ":" + s2 + "...)";
    case XML_NS_ERR_EMPTY: return "declaração de namespace vazia";
    case XML_NS_ERR_COLON: return "nome com mais de um ':'";
    default: return "o XML não está bem formado (o leitor diz: " + mensagem + ")";
  }
}

// The elements open in the parse, outermost first, as the tree builder holds them.
std::vector<TFalhaLeituraXml::TElementoAberto> ElementosAbertos(const xmlParserCtxt* ctxt) {
  std::vector<TFalhaLeituraXml::TElementoAberto> r;
  if (ctxt == nullptr || ctxt->nodeTab == nullptr) return r;
  for (int i = 0; i < ctxt->nodeNr; ++i) {
    const xmlNode* no = ctxt->nodeTab[i];
    if (no == nullptr || no->type != XML_ELEMENT_NODE) continue;
    TFalhaLeituraXml::TElementoAberto e;
    if (no->ns != nullptr && no->ns->prefix != nullptr) e.Nome = Texto(no->ns->prefix) + ":";
    e.Nome += Texto(no->name);
    e.Linha = static_cast<int>(xmlGetLineNo(no));
    for (const xmlAttr* a = no->properties; a != nullptr; a = a->next)
      e.Atributos.emplace_back(Texto(a->name), TextoLivre(xmlNodeGetContent(reinterpret_cast<const xmlNode*>(a))));
    r.push_back(std::move(e));
  }
  return r;
}

// The byte of the text at a line and column as libxml2 counts them (from 1; the column in
// characters).
std::size_t Deslocamento(std::string_view xml, int linha, int coluna) {
  std::size_t p = 0;
  for (int l = 1; l < linha; ++l) {
    p = xml.find('\n', p);
    if (p == std::string_view::npos) return xml.size();
    ++p;
  }
  for (int c = 1; c < coluna && p < xml.size() && xml[p] != '\n'; ++c) {
    ++p;
    while (p < xml.size() && (static_cast<unsigned char>(xml[p]) & 0xC0) == 0x80) ++p;
  }
  return p;
}

bool ComecoDeNome(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '_' || u == ':' || u >= 0x80;
}

// The tag of the text that holds byte p, read from the text itself: a start tag the parser was
// still reading when it met the error (its element is the one at fault, though the parser had
// not opened it yet), or an end tag. Comments, CDATA sections, instructions and quoted values
// are passed over as the parser passes over them.
struct TTagNoTexto {
  enum class TTipo { Nenhuma, Abertura, Fechamento } Tipo = TTipo::Nenhuma;
  TFalhaLeituraXml::TElementoAberto Elemento{};
};

TTagNoTexto TagNoTexto(std::string_view xml, std::size_t p) {
  std::size_t i = 0;
  while ((i = xml.find('<', i)) != std::string_view::npos && i <= p) {
    const std::string_view resto = xml.substr(i);
    std::string_view fim;
    if (resto.starts_with("<!--")) fim = "-->";
    else if (resto.starts_with("<![CDATA[")) fim = "]]>";
    else if (resto.starts_with("<?")) fim = "?>";
    else if (resto.starts_with("<!")) fim = ">";
    if (!fim.empty()) {
      const auto f = xml.find(fim, i + 2);
      if (f == std::string_view::npos || f + fim.size() > p) return {};
      i = f + fim.size();
      continue;
    }
    // A tag: up to its '>' outside quotes (or the '<' of the next one, when it lacks its '>').
    std::size_t k = i + 1;
    for (char aspa = 0; k < xml.size(); ++k) {
      const char c = xml[k];
      if (aspa != 0) {
        if (c == aspa) aspa = 0;
      } else if (c == '"' || c == '\'') {
        aspa = c;
      } else if (c == '>' || c == '<') {
        break;
      }
    }
    // A tag the text ends in holds the end of the text too.
    const std::size_t depois = k < xml.size() && xml[k] == '>' ? k + 1 : k;
    if (p >= depois && k < xml.size()) {
      i = depois;
      continue;
    }
    const bool fechamento = resto.starts_with("</");
    const std::string_view tag = xml.substr(i + (fechamento ? 2 : 1), k - i - (fechamento ? 2 : 1));
    if (tag.empty() || !ComecoDeNome(tag[0])) return {};
    TTagNoTexto r;
    r.Tipo = fechamento ? TTagNoTexto::TTipo::Fechamento : TTagNoTexto::TTipo::Abertura;
    const auto nome = tag.find_first_of(" \t\r\n/");
    r.Elemento.Nome = std::string(tag.substr(0, nome));
    r.Elemento.Linha = 1 + static_cast<int>(std::count(xml.begin(), xml.begin() + static_cast<std::ptrdiff_t>(i), '\n'));
    // Its attributes as far as they can be read: name = "value", or a value without quotes.
    constexpr std::string_view kEspacos = " \t\r\n";
    for (std::size_t a = nome; a < tag.size();) {
      a = tag.find_first_not_of(" \t\r\n/", a);
      if (a == std::string_view::npos) break;
      const auto fimDoNome = tag.find_first_of(" \t\r\n=/", a);
      std::string_view atributo = tag.substr(a, fimDoNome == std::string_view::npos ? tag.size() - a : fimDoNome - a);
      if (const auto dois = atributo.find(':'); dois != std::string_view::npos) atributo.remove_prefix(dois + 1);
      std::string_view valor;
      a = tag.find_first_not_of(kEspacos, fimDoNome);
      if (a != std::string_view::npos && tag[a] == '=') {
        a = tag.find_first_not_of(kEspacos, a + 1);
        if (a != std::string_view::npos && (tag[a] == '"' || tag[a] == '\'')) {
          const auto fecha = tag.find(tag[a], a + 1);
          valor = tag.substr(a + 1, (fecha == std::string_view::npos ? tag.size() : fecha) - a - 1);
          a = fecha == std::string_view::npos ? fecha : fecha + 1;
        } else if (a != std::string_view::npos) {
          const auto ate = tag.find_first_of(" \t\r\n/", a);
          valor = tag.substr(a, ate == std::string_view::npos ? tag.size() - a : ate - a);
          a = ate;
        }
      }
      r.Elemento.Atributos.emplace_back(std::string(atributo), std::string(valor));
    }
    return r;
  }
  return {};
}

void AoErro(void*, TErroLibXml erro) {
  EstadoLeitura* estado = tLeituraAtual;
  if (estado == nullptr || erro == nullptr || erro->level < XML_ERR_ERROR) return;
  if (erro->domain == XML_FROM_NAMESPACE) estado->erroNamespace = true;
  if (!estado->primeiroErro.empty()) return;
  std::string m = Texto(BAD_CAST erro->message);
  while (!m.empty() && (m.back() == '\n' || m.back() == '\r' || m.back() == ' ')) m.pop_back();
  estado->primeiroErro = m.empty() ? "Erro de sintaxe no XML" : m;
  TFalhaLeituraXml& f = estado->falha;
  f.Codigo = erro->code;
  f.Linha = erro->line;
  f.Coluna = erro->int2;
  f.Descricao = DescricaoEmPortugues(*erro);
  // Only the parser's own errors carry its context; the others' ctxt is something else.
  if (erro->domain == XML_FROM_PARSER || erro->domain == XML_FROM_NAMESPACE)
    f.Abertos = ElementosAbertos(static_cast<const xmlParserCtxt*>(erro->ctxt));
}

// Called at "<!DOCTYPE name ..." before the internal subset is read: stopping here means no
// entity or DTD declaration of the text is ever taken in. The callbacks' user data is the
// parser context itself.
void AoDoctype(void* userData, const xmlChar*, const xmlChar*, const xmlChar*) {
  auto* ctxt = static_cast<xmlParserCtxtPtr>(userData);
  if (EstadoLeitura* estado = tLeituraAtual; estado != nullptr && !estado->doctype) {
    estado->doctype = true;
    TFalhaLeituraXml& f = estado->falha;
    f = {};
    f.Motivo = TFalhaLeituraXml::TMotivo::Doctype;
    f.Linha = ctxt != nullptr && ctxt->input != nullptr ? ctxt->input->line : 0;
    f.Descricao = "o documento traz uma declaração <!DOCTYPE>, que não é aceita num documento recebido";
  }
  xmlStopParser(ctxt);
}

// A parser context whose errors come to AoErro alone, never to a process-wide handler, and
// which stops at a DOCTYPE.
xmlParserCtxtPtr NovoContextoDeLeitura() {
  xmlSAXHandler sax{};
  xmlSAXVersion(&sax, 2);
  sax.serror = AoErro;
  sax.internalSubset = AoDoctype;
#if LIBXML_VERSION >= 21100
  return xmlNewSAXParserCtxt(&sax, nullptr);
#else
  // Before 2.11 a context takes its handler only by having it set in place.
  xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
  if (ctxt != nullptr) *ctxt->sax = sax;
  return ctxt;
#endif
}

}  // namespace

std::string TFalhaLeituraXml::TElementoAberto::Atributo(std::string_view nome) const {
  for (const auto& [n, v] : Atributos)
    if (n == nome) return v;
  return {};
}

// ---------------------------------------------------------------------------------------------
// Text XML can carry

std::size_t PosicaoInvalidaXml(std::string_view texto) {
  const auto* inicio = reinterpret_cast<const unsigned char*>(texto.data());
  const auto* fim = inicio + texto.size();
  for (const auto* p = inicio; p < fim;) {
    const unsigned b = *p;
    if (b >= 0x20 && b < 0x80) {  // printable ASCII, nearly every byte of a fiscal document
      ++p;
      continue;
    }
    unsigned c = 0;
    const int n = LerUtf8(p, fim, c);
    if (n == 0 || !CaractereXml(c)) return static_cast<std::size_t>(p - inicio);
    p += n;
  }
  return std::string_view::npos;
}

std::string TextoParaXml(std::string texto) {
  const std::size_t pos = PosicaoInvalidaXml(texto);
  if (pos == std::string_view::npos) return texto;
  // Rewritten in place from the first fault on: what replaces a fault is never longer than it.
  const auto* fim = reinterpret_cast<const unsigned char*>(texto.data()) + texto.size();
  std::size_t escrito = pos;
  for (std::size_t i = pos; i < texto.size();) {
    const auto* p = reinterpret_cast<const unsigned char*>(texto.data()) + i;
    unsigned c = 0;
    const int n = LerUtf8(p, fim, c);
    if (n == 0) {  // each byte of a broken sequence on its own
      texto[escrito++] = ' ';
      ++i;
    } else if (!CaractereXml(c)) {
      texto[escrito++] = ' ';
      i += static_cast<std::size_t>(n);
    } else {
      for (int k = 0; k < n; ++k) texto[escrito++] = texto[i++];
    }
  }
  texto.resize(escrito);
  return texto;
}

// ---------------------------------------------------------------------------------------------
// TZeltXmlNode

_xmlNode* TZeltXmlNode::Checked() const {
  if (FNode == nullptr) throw EZeltXmlException("Elemento XML não informado");
  return FNode;
}

std::string TZeltXmlNode::Name() const { return FNode ? NomeQualificado(FNode) : std::string(); }
std::string TZeltXmlNode::LocalName() const { return FNode ? Texto(FNode->name) : std::string(); }

std::string TZeltXmlNode::Path() const {
  std::vector<std::string> partes;
  for (const xmlNode* n = FNode; Elemento(n); n = n->parent) {
    std::string parte = NomeQualificado(n);
    std::size_t posicao = 1, iguais = 1;
    bool passou = false;
    for (const xmlNode* i = n->parent ? n->parent->children : nullptr; i != nullptr; i = i->next) {
      if (i == n) {
        passou = true;
      } else if (Elemento(i) && NomeQualificado(i) == parte) {
        ++iguais;
        if (!passou) ++posicao;
      }
    }
    if (iguais > 1) parte += "[" + std::to_string(posicao) + "]";
    partes.push_back(std::move(parte));
  }
  std::string caminho;
  for (auto p = partes.rbegin(); p != partes.rend(); ++p) caminho += "/" + *p;
  return caminho;
}

std::string TZeltXmlNode::Prefix() const {
  return FNode && FNode->ns ? Texto(FNode->ns->prefix) : std::string();
}

std::string TZeltXmlNode::NamespaceURI() const {
  return FNode && FNode->ns ? Texto(FNode->ns->href) : std::string();
}

std::string TZeltXmlNode::Content() const {
  return FNode ? TextoLivre(xmlNodeGetContent(FNode)) : std::string();
}

std::string_view TZeltXmlNode::Content(std::string& buffer) const {
  if (FNode == nullptr || FNode->children == nullptr) return {};
  const xmlNode* c = FNode->children;
  if (c->next == nullptr && (c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE))
    return c->content ? std::string_view(reinterpret_cast<const char*>(c->content)) : std::string_view();
  buffer = Content();
  return buffer;
}

void TZeltXmlNode::SetText(std::string_view value) {
  xmlNodePtr n = Checked();
  ConferirTextoXml(value, [n] { return NomeQualificado(n); });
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
  ConferirTextoXml(value, [n, name] { return NomeQualificado(n) + "/@" + Z(name); });
  const std::string v = Z(value);
  if (xmlSetNsProp(n, ns, X(local), X(v)) == nullptr)
    throw EZeltXmlException("Não foi possível definir o atributo " + Z(name));
}

std::optional<std::string> TZeltXmlNode::Attribute(std::string_view name) const {
  if (FNode == nullptr) return std::nullopt;
  for (xmlAttrPtr a = FNode->properties; a != nullptr; a = a->next)
    if (MesmoNomeQualificado(a->name, a->ns, name))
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
  ConferirTextoXml(href, [] { return std::string("xmlns"); });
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
  if (FNode == nullptr || name.empty()) return {};
  for (xmlNodePtr c = FNode->children; c != nullptr; c = c->next)
    if (c->type == XML_ELEMENT_NODE && NomeConfere(c, name)) return TZeltXmlNode(c);
  return {};
}

std::vector<TZeltXmlNode> TZeltXmlNode::FindAll(std::string_view name) const {
  std::vector<TZeltXmlNode> r;
  if (FNode == nullptr || name.empty()) return r;
  for (xmlNodePtr c = FNode->children; c != nullptr; c = c->next)
    if (c->type == XML_ELEMENT_NODE && NomeConfere(c, name)) r.push_back(TZeltXmlNode(c));
  return r;
}

TZeltXmlNode TZeltXmlNode::FindAnyNs(std::string_view name) const {
  return Find(SemPrefixo(name));
}

std::vector<TZeltXmlNode> TZeltXmlNode::FindAllAnyNs(std::string_view name) const {
  return FindAll(SemPrefixo(name));
}

// ---------------------------------------------------------------------------------------------
// TZeltXmlCampos

namespace detalhe_xml {

void NomeForaDaListaXml() {}

void IndexarFilhosXml(_xmlNode* pai, const std::string_view* nomes, const std::uint8_t* lugares,
                      std::size_t mascara, _xmlNode** nos) {
  for (xmlNodePtr c = pai->children; c != nullptr; c = c->next) {
    if (c->type != XML_ELEMENT_NODE) continue;
    // The name's hash and length in one pass over it.
    std::uint32_t h = kHashInicial;
    const xmlChar* fim = c->name;
    for (; *fim != 0; ++fim) h = MisturarNoHash(h, *fim);
    const auto tamanho = static_cast<std::size_t>(fim - c->name);
    for (std::size_t i = h & mascara;; i = (i + 1) & mascara) {
      const std::size_t k = lugares[i];
      if (k == 0) break;  // no name of the list
      const std::string_view nome = nomes[k - 1];
      if (nome.size() == tamanho && std::equal(nome.begin(), nome.end(), c->name,
                                                [](char a, xmlChar b) { return static_cast<xmlChar>(a) == b; })) {
        if (nos[k - 1] == nullptr) nos[k - 1] = c;  // the first of that name, as Find finds it
        break;
      }
    }
  }
}

std::vector<TZeltXmlNode> MesmoNomeDaquiEmDiante(_xmlNode* primeiro) {
  std::vector<TZeltXmlNode> r{TZeltXmlNode::FromRaw(primeiro)};
  const auto* nome = reinterpret_cast<const char*>(primeiro->name);
  for (xmlNodePtr c = primeiro->next; c != nullptr; c = c->next)
    if (c->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char*>(c->name), nome) == 0)
      r.push_back(TZeltXmlNode::FromRaw(c));
  return r;
}

}  // namespace detalhe_xml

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

TZeltXmlNodePtr TZeltXmlDocument::CopyElement(TZeltXmlNode source) {
  xmlNodePtr origem = source.Checked();
  if (origem->type != XML_ELEMENT_NODE) throw EZeltXmlException("Só elementos podem ser copiados");
  // Recursive copy; a namespace the element takes from its ancestors is declared on the copy.
  xmlNodePtr n = xmlDocCopyNode(origem, FDoc.get(), 1);
  if (n == nullptr) throw EZeltXmlException("Não foi possível copiar o elemento " + source.Name());
  return TZeltXmlNodePtr(n, FDoc);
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

namespace {

// A parser context per thread, reset for every read: a new context (its name dictionary, its
// buffers) costs a sixth of reading a 6 KB document, and documents are read and checked
// several times per sale. Its dictionary keeps the names of every document read with it, so
// past kNomesPorContexto names a fresh context takes its place: a sender of ever new names
// would otherwise grow it without end, and libxml2's look-ups slow down as it grows (a fiscal
// document uses a few hundred names).
constexpr int kNomesPorContexto = 10000;

struct TContextoDaThread {
  xmlParserCtxtPtr Ctxt = nullptr;
  bool EmUso = false;
  TContextoDaThread() = default;
  TContextoDaThread(const TContextoDaThread&) = delete;
  TContextoDaThread& operator=(const TContextoDaThread&) = delete;
  ~TContextoDaThread() {
    if (Ctxt != nullptr) xmlFreeParserCtxt(Ctxt);
  }
};
thread_local TContextoDaThread tContexto;

// The parse both readers share: the text held to the limits, then read by a context whose
// errors come to AoErro and which stops at a DOCTYPE. Raises with the first error seen.
class TLeituraSegura {
 public:
  TLeituraSegura(std::string_view xml, const TZeltXmlLimites& limites) : FVigente(&FEstado) {
    if (xml.empty()) throw EZeltXmlException("Documento XML vazio");
    ConferirLimitesXml(xml, limites);
    if (xml.size() > static_cast<std::size_t>(INT_MAX))
      throw EZeltXmlException("Documento XML grande demais");
    if (!tContexto.EmUso) {
      if (tContexto.Ctxt != nullptr && xmlDictSize(tContexto.Ctxt->dict) > kNomesPorContexto) {
        xmlFreeParserCtxt(tContexto.Ctxt);
        tContexto.Ctxt = nullptr;
      }
      if (tContexto.Ctxt == nullptr) tContexto.Ctxt = NovoContextoDeLeitura();
      if (tContexto.Ctxt != nullptr) {
        FCtxt = tContexto.Ctxt;
        tContexto.EmUso = true;
        return;
      }
    }
    FCtxt = NovoContextoDeLeitura();  // a read inside a read: a context of its own
    FProprio = true;
    if (FCtxt == nullptr) throw EZeltXmlException("Não foi possível iniciar a leitura do XML");
  }
  ~TLeituraSegura() {
    if (FProprio) {
      xmlFreeParserCtxt(FCtxt);
    } else {
      xmlCtxtReset(FCtxt);  // lets go of the text and of whatever the read left behind
      tContexto.EmUso = false;
    }
  }
  TLeituraSegura(const TLeituraSegura&) = delete;
  TLeituraSegura& operator=(const TLeituraSegura&) = delete;

  xmlParserCtxtPtr Contexto() const { return FCtxt; }

  // Sets the context to read the text with these options. libxml2 takes the text piece by
  // piece as it parses: given it whole it would copy it first, and a 1 MB document became
  // 1 MB more to allocate and free, which is what makes glibc sweep its lists of small free
  // blocks (the nodes of the last document read).
  void Preparar(std::string_view xml, int opcoes) {
    xmlCtxtReset(FCtxt);
    FResto = xml;
    xmlParserInputBufferPtr buffer =
        xmlParserInputBufferCreateIO(LerPedaco, nullptr, this, XML_CHAR_ENCODING_NONE);
    if (buffer == nullptr) throw EZeltXmlException("Não foi possível iniciar a leitura do XML");
    xmlParserInputPtr entrada = xmlNewIOInputStream(FCtxt, buffer, XML_CHAR_ENCODING_NONE);
    if (entrada == nullptr) {
      xmlFreeParserInputBuffer(buffer);
      throw EZeltXmlException("Não foi possível iniciar a leitura do XML");
    }
    if (inputPush(FCtxt, entrada) < 0) {
      xmlFreeInputStream(entrada);
      throw EZeltXmlException("Não foi possível iniciar a leitura do XML");
    }
    xmlCtxtUseOptions(FCtxt, opcoes);
  }

  // Raises when the parse saw a DOCTYPE or an error; lido tells whether it got to the end.
  // The text read tells which tag the place of the error is in.
  void Conferir(bool lido, std::string_view xml) const {
    if (FEstado.doctype) throw EZeltXmlLeitura("Documento XML com DOCTYPE não é aceito", FEstado.falha);
    if (!lido || FEstado.erroNamespace) {
      TFalhaLeituraXml falha = FEstado.falha;
      if (falha.Descricao.empty()) falha.Descricao = "o XML não está bem formado";
      // Bytes this scan cannot read as markup (UTF-16 or UCS-4 text) leave the place as it is.
      if (falha.Linha > 0 && xml.find('\0') == std::string_view::npos) {
        TTagNoTexto tag = TagNoTexto(xml, Deslocamento(xml, falha.Linha, falha.Coluna));
        const bool jaAberto = !falha.Abertos.empty() && falha.Abertos.back().Nome == tag.Elemento.Nome &&
                              falha.Abertos.back().Linha == tag.Elemento.Linha;
        if (tag.Tipo == TTagNoTexto::TTipo::Abertura && !jaAberto) falha.Abertos.push_back(std::move(tag.Elemento));
        if (tag.Tipo == TTagNoTexto::TTipo::Fechamento && falha.Codigo == XML_ERR_GT_REQUIRED)
          falha.Descricao = "a tag de fechamento </" + tag.Elemento.Nome + "> não termina com '>'";
      }
      throw EZeltXmlLeitura(FEstado.primeiroErro.empty() ? std::string("Documento XML inválido")
                                                         : FEstado.primeiroErro,
                            std::move(falha));
    }
  }

 private:
  struct TEstadoDaThread {
    EstadoLeitura* anterior;
    explicit TEstadoDaThread(EstadoLeitura* e) : anterior(tLeituraAtual) { tLeituraAtual = e; }
    ~TEstadoDaThread() { tLeituraAtual = anterior; }
    TEstadoDaThread(const TEstadoDaThread&) = delete;
    TEstadoDaThread& operator=(const TEstadoDaThread&) = delete;
  };

  static int LerPedaco(void* leitura, char* destino, int tamanho) {
    std::string_view& resto = static_cast<TLeituraSegura*>(leitura)->FResto;
    const std::size_t n = std::min(resto.size(), static_cast<std::size_t>(std::max(tamanho, 0)));
    std::memcpy(destino, resto.data(), n);
    resto.remove_prefix(n);
    return static_cast<int>(n);
  }

  xmlParserCtxtPtr FCtxt = nullptr;
  bool FProprio = false;
  std::string_view FResto;  // what the parser has not taken yet
  EstadoLeitura FEstado;
  TEstadoDaThread FVigente;
};

// No network, no entity substitution, no DTD loading or validation, whatever another part of
// the process may have set as libxml2's defaults: the options given replace them all.
constexpr int kOpcoesDeLeitura = XML_PARSE_NONET;

}  // namespace

void TZeltXmlDocument::LoadFromXml(std::string_view xml, const TZeltXmlLimites& limites) {
  FDoc = DocVazio();
  TLeituraSegura leitura(xml, limites);
  // Texts shorter than 16 bytes (most leaves of a fiscal document) are kept inside their
  // nodes instead of in an allocation of their own: a large document parses about a quarter
  // faster. libxml2's own functions free, copy, move and change such texts like any other.
  // A document that is not well formed comes back as nothing.
  xmlParserCtxtPtr ctxt = leitura.Contexto();
  leitura.Preparar(xml, kOpcoesDeLeitura | XML_PARSE_COMPACT);
  xmlParseDocument(ctxt);
  xmlDocPtr doc = ctxt->myDoc;
  ctxt->myDoc = nullptr;
  std::shared_ptr<xmlDoc> lido;
  if (doc != nullptr) lido = NovoDoc(doc);
  if (ctxt->wellFormed == 0) lido.reset();
  leitura.Conferir(lido != nullptr, xml);
  if (xmlDocGetRootElement(lido.get()) == nullptr) throw EZeltXmlException("Documento XML sem elemento raiz");
  FDoc = std::move(lido);
}

void ValidarAoLer(std::string_view xml, const TZeltXmlLimites& limites,
                  _xmlSchemaValidCtxt* validacao) {
  TLeituraSegura leitura(xml, limites);
  xmlParserCtxtPtr ctxt = leitura.Contexto();
  leitura.Preparar(xml, kOpcoesDeLeitura);
  // Only the reader's own callbacks (errors, the DOCTYPE stop) stay in the handler: with no
  // element or text callbacks of its own, no tree is built, and the validation context put
  // in front of it takes every element and text. The handler is given back whole at the end.
  xmlSAXHandlerPtr sax = ctxt->sax;
  const xmlSAXHandler proprio = *sax;
  struct TDevolver {
    xmlSAXHandlerPtr sax;
    const xmlSAXHandler& proprio;
    ~TDevolver() { *sax = proprio; }
  } devolver{sax, proprio};
  *sax = xmlSAXHandler{};
  sax->initialized = XML_SAX2_MAGIC;
  sax->serror = proprio.serror;
  sax->internalSubset = proprio.internalSubset;
  ctxt->userData = ctxt;
  xmlSchemaSAXPlugPtr plugue = xmlSchemaSAXPlug(validacao, &ctxt->sax, &ctxt->userData);
  if (plugue == nullptr) throw EZeltXmlException("Não foi possível iniciar a leitura do XML");
  // The handler put in front passes the DOCTYPE on but not the parser's errors.
  ctxt->sax->serror = proprio.serror;
  xmlParseDocument(ctxt);
  const bool lido = ctxt->wellFormed != 0;
  xmlSchemaSAXUnplug(plugue);  // puts the context's handler back in place
  leitura.Conferir(lido, xml);
}

std::string TZeltXmlDocument::SaveToXml(const TZeltXmlSaveOptions& options) const {
  return Salvar(FDoc.get(), options);
}

}  // namespace zelt
