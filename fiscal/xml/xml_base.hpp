// fiscal/xml/xml_base.hpp
// The bases of every XML document the system writes or reads through the XML tree:
// TZeltXmlWriter (options, alert list, document, the typed-field rule NovoCampo and the
// CNPJ/CPF and signature elements) and TZeltXmlReader (the text to read, its document, typed
// reading of elements), plus the node helpers both sides share.
//
// A writer subclass supplies NovasOpcoes (its own options class, derived from
// TZeltXmlWriterOptions; the base creates it on first use of Opcoes, since a constructor cannot
// call its subclass) and GerarXml, which builds Document() from the groups' detached elements:
//   auto e = NovoCampo(TZeltTipoCampo::tcStr, "C03", "xNome", 2, 60, 1, Emit.xNome, "Razão social");
//   raiz.AppendChild(std::move(e));   // an empty pointer appends nothing
// Writers never raise for a rule breach: every breach is one line of ListaDeAlertas, built from
// Opcoes().FormatoAlerta. The document is saved without an XML declaration and with empty
// elements as start tag plus end tag (SalvarXml).
// Readers raise only for text that does not parse or breaks the parse limits
// (EZeltXmlException), for numbers, hours or dates that do not read (EConvertError, naming the
// element) and for what a subclass decides.
#pragma once

#include <cstdint>
#include <filesystem>
#include <istream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fiscal/model/campo_tipado.hpp"
#include "fiscal/model/pcn_signature.hpp"
#include "fiscal/xml/assinatura_xml.hpp"
#include "platform/xml/xml_document.hpp"

namespace zelt {

// The writer's options. Subclasses of the writer add theirs by deriving from this class.
class TZeltXmlWriterOptions {
 public:
  virtual ~TZeltXmlWriterOptions() = default;

  char DecimalChar = '.';       // decimal separator of decimal fields
  bool SomenteValidar = false;  // check and report only: NovoCampo writes no element
  bool RetirarEspacos = true;   // text filter: collapse runs of blanks
  bool RetirarAcentos = true;   // text filter: remove accents
  bool IdentarXML = false;      // indent the saved XML (SalvarXml)
  bool SuprimirDecimais = false;  // integral decimal values without decimals
  // %TAG%, %ID%, %MSG% and %DESCRICAO% are filled; %TAGNIVEL% (the nesting level of the older
  // generator) is always empty here.
  std::string FormatoAlerta = "TAG:%TAGNIVEL% ID:%ID%/%TAG%(%DESCRICAO%) - %MSG%.";
  std::string QuebraLinha = ";";  // what a line break inside a text becomes
};

class TZeltXmlWriter {
 public:
  TZeltXmlWriter() = default;
  virtual ~TZeltXmlWriter() = default;
  TZeltXmlWriter(const TZeltXmlWriter&) = delete;
  TZeltXmlWriter& operator=(const TZeltXmlWriter&) = delete;

  // One line per rule breach, in the order met; subclasses clear it at the start of GerarXml.
  std::vector<std::string> ListaDeAlertas;
  // A namespace prefix put in front of every element name NovoElemento makes. The tree keeps
  // namespaces as real bindings, so the prefix stands for NamespacePadrao whenever NovoElemento
  // is given no namespace of its own.
  std::string PrefixoPadrao;
  std::string NamespacePadrao;

  TZeltXmlDocument& Document() { return FDocument; }
  const TZeltXmlDocument& Document() const { return FDocument; }
  // The options object, created by NovasOpcoes on first use and owned by the writer.
  TZeltXmlWriterOptions& Opcoes();
  const TZeltXmlWriterOptions& Opcoes() const;

  // A new detached element named PrefixoPadrao + ":" + nome (or nome when there is no prefix).
  virtual TZeltXmlNodePtr NovoElemento(std::string_view nome, std::string_view namespaceUri = {},
                                       std::string_view prefixo = {});

  // The typed-field rule. ocorrencia below 0: nothing, no check; 0: optional, left out when
  // empty; 1: mandatory, an empty element when empty. The value is formatted by its type, its
  // length checked against min and max, each breach reported through RegistrarAlerta; the result
  // is a detached element with the (filtered, when parseTextoXML) text, or an empty pointer.
  // Every character XML cannot carry (control characters, invalid UTF-8) is written as a blank:
  // a field never makes the document fail.
  // atributo "nome=valor" puts one attribute on the element.
  virtual TZeltXmlNodePtr NovoCampo(TZeltTipoCampo tipo, std::string_view id, std::string_view tag,
                                    int min, int max, int ocorrencia, const TValorCampo& valor,
                                    std::string_view descricao = {}, bool parseTextoXML = true,
                                    std::string_view atributo = {});
  // A literal is text, never bool.
  TZeltXmlNodePtr NovoCampo(TZeltTipoCampo tipo, std::string_view id, std::string_view tag, int min,
                            int max, int ocorrencia, const char* valor, std::string_view descricao = {},
                            bool parseTextoXML = true, std::string_view atributo = {});

  // The element CPF for 1 to 11 letters and digits, else CNPJ (zero-filled to 11 or 14 when
  // asked), with an alert for a number the validator refuses and one ("CNPJ-CPF") for a length
  // that is none of 0, 11 and 14.
  TZeltXmlNodePtr NoCNPJouCPF(std::string_view idCNPJ, std::string_view idCPF, std::string_view documento,
                              int ocorrencia, bool preencherZeros = true);
  // The element CNPJ of a party that may be abroad: empty for a country other than 1058.
  TZeltXmlNodePtr NoCNPJ(std::string_view id, std::string_view cnpj, int codigoPais, bool obrigatorio);
  // Text and attributes from the document's values, for groups that set them on the tree
  // themselves: what XML cannot carry becomes a blank (TextoParaXml), so a stray control
  // character from outside never stops the document being written.
  void DefinirTexto(TZeltXmlNode no, std::string_view texto);
  void DefinirAtributo(TZeltXmlNode no, std::string_view nome, std::string_view valor);
  // Adds one alert line from FormatoAlerta; an empty (blank) message adds nothing.
  void RegistrarAlerta(std::string_view id, std::string_view tag, std::string_view descricao,
                       std::string_view mensagem);
  // The XML-Signature element of a document (RSA-SHA1, enveloped, Canonical XML 1.0), as
  // EscreverBlocoAssinatura writes it; what XML cannot carry in the values becomes a blank.
  TZeltXmlNodePtr NoAssinatura(const TSignature& assinatura);

  // Builds the whole document; true on success.
  virtual bool GerarXml() = 0;
  // The document's file name; the base has none.
  virtual std::string ObterNomeArquivo() const { return {}; }

  // The document as UTF-8 text: no declaration, <a></a> for empty elements, indented when
  // Opcoes().IdentarXML.
  std::string SalvarXml() const;

 protected:
  virtual std::unique_ptr<TZeltXmlWriterOptions> NovasOpcoes() = 0;

 private:
  TZeltXmlDocument FDocument;
  mutable std::unique_ptr<TZeltXmlWriterOptions> FOpcoes;
};

class TZeltXmlReader {
 public:
  TZeltXmlReader() = default;
  virtual ~TZeltXmlReader() = default;
  TZeltXmlReader(const TZeltXmlReader&) = delete;
  TZeltXmlReader& operator=(const TZeltXmlReader&) = delete;

  // The XML text to read. Loaded bytes are kept as they are: the parser decodes them by their
  // byte-order mark or declaration.
  std::string Arquivo;
  // The bounds LerXml holds Arquivo to before parsing it (size, attributes per element); the
  // owner sets them from its configuration.
  TZeltXmlLimites Limites;

  TZeltXmlDocument& Document() { return FDocument; }
  const TZeltXmlDocument& Document() const { return FDocument; }

  // The file's bytes into Arquivo; true. A file that cannot be read raises EZeltException.
  bool CarregarArquivo(const std::filesystem::path& arquivo);
  // Every byte left in the stream into Arquivo; true.
  bool CarregarArquivo(std::istream& dados);

  TValorCampo ObterConteudo(TZeltXmlNode no, TZeltTipoCampo tipo) const;
  std::string ObterCNPJCPF(TZeltXmlNode no) const;

  // Reads Arquivo into the subclass's model; true on success.
  virtual bool LerXml() = 0;

 private:
  TZeltXmlDocument FDocument;
};

// Helpers shared by writers, readers and the service messages.

// The element's text, trimmed, by type (see ValorTipadoDoTexto); a null node reads as empty.
TValorCampo ValorTipadoDoNo(TZeltXmlNode no, TZeltTipoCampo tipo);
// Typed shortcuts of the same reading, for callers that know the type they want; their errors
// name the element by its path in the tree.
std::string TextoDoNo(TZeltXmlNode no);                           // trimmed
std::int32_t InteiroDoNo(TZeltXmlNode no);
std::int64_t Inteiro64DoNo(TZeltXmlNode no);
double DecimalDoNo(TZeltXmlNode no);
Currency CurrencyDoNo(TZeltXmlNode no);                           // exact, ties to even
TDateTime DataHoraDoNo(TZeltXmlNode no, TZeltTipoCampo tipo = TZeltTipoCampo::tcDatHor);
bool BooleanoDoNo(TZeltXmlNode no);
// The attribute's value, trimmed; empty when the node or the attribute is absent.
std::string ValorDoAtributo(TZeltXmlNode no, std::string_view atributo);
// The text of the child CNPJ, or of the child CPF when that is blank (exact names).
std::string CNPJouCPFDoNo(TZeltXmlNode no);
// Fills a TSignature from a Signature element, ignoring namespaces; a null node changes nothing.
void LerAssinaturaDoNo(TZeltXmlNode no, TSignature& assinatura);

}  // namespace zelt
