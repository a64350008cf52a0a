// fiscal/xml/xml_base.cpp
// The XML base writer and reader over platform/xml. Detached elements travel as
// TZeltXmlNodePtr, so an element built and then dropped is freed, never leaked.
#include "fiscal/xml/xml_base.hpp"

#include <iterator>
#include <utility>

#include "fiscal/model/zelt_validador.hpp"
#include "platform/core/arquivos.hpp"
#include "platform/core/text.hpp"

namespace zelt {

namespace {

// Trim's rule (blanks and control characters off both ends) without making a copy.
std::string_view Aparado(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= 0x20) s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= 0x20) s.remove_suffix(1);
  // The result is a view into the caller's characters, so it must not outlive them. A text of
  // blanks only comes back as an empty view.
  return s;
}

// A value as it must stand in the text that is parsed into the tree: what XML cannot carry
// becomes a blank (as DefinirTexto does), markup is escaped, and the white space that parsing
// would normalise (CR in a text; tab, LF and CR in an attribute) is written as a character
// reference, so the tree holds the value exactly.
std::string ValorParaTexto(std::string_view valor, bool atributo) {
  // Cleaning comes before escaping, and the loop visits each cleaned character once, so the
  // ampersands it writes are never escaped again: a<b&c becomes a&lt;b&amp;c.
  const std::string limpo = TextoParaXml(std::string(valor));
  std::string r;
  r.reserve(limpo.size());
  for (const char c : limpo) {
    switch (c) {
      case '&': r += "&amp;"; break;
      case '<': r += "&lt;"; break;
      case '>': r += "&gt;"; break;
      case '"': r += "&quot;"; break;
      case '\r': r += "&#13;"; break;
      case '\t': r += atributo ? "&#9;" : "\t"; break;
      case '\n': r += atributo ? "&#10;" : "\n"; break;
      default: r += c; break;
    }
  }
  return r;
}

}  // namespace

// ---- writer ---------------------------------------------------------------------------------

TZeltXmlWriterOptions& TZeltXmlWriter::Opcoes() {
  // Borrows the const overload, so creation on first use is written in one place. Casting const
  // away is legal because FOpcoes points to a non-const object.
  return const_cast<TZeltXmlWriterOptions&>(std::as_const(*this).Opcoes());
}

const TZeltXmlWriterOptions& TZeltXmlWriter::Opcoes() const {
  // The const_cast is needed because NovasOpcoes is not const, while const methods such as
  // SalvarXml reach the options through here. NovasOpcoes must return an object, since the pointer
  // is dereferenced at once. Nothing synchronises this first call.
  if (!FOpcoes) FOpcoes = const_cast<TZeltXmlWriter*>(this)->NovasOpcoes();
  return *FOpcoes;
}

TZeltXmlNodePtr TZeltXmlWriter::NovoElemento(std::string_view nome, std::string_view namespaceUri,
                                             std::string_view prefixo) {
  // Without a default prefix the namespace goes through as given, even when empty. With
  // PrefixoPadrao "ns", the name CNPJ becomes ns:CNPJ and an empty namespaceUri is replaced by
  // NamespacePadrao, so the prefix has a binding.
  if (PrefixoPadrao.empty()) return FDocument.CreateElement(nome, namespaceUri, prefixo);
  return FDocument.CreateElement(PrefixoPadrao + ":" + std::string(nome),
                                 namespaceUri.empty() ? std::string_view(NamespacePadrao) : namespaceUri, prefixo);
}

TZeltXmlNodePtr TZeltXmlWriter::NovoCampo(TZeltTipoCampo tipo, std::string_view id, std::string_view tag,
                                          int min, int max, int ocorrencia, const TValorCampo& valor,
                                          std::string_view descricao, bool parseTextoXML,
                                          std::string_view atributo) {
  if (ocorrencia < 0) return {};
  const std::string_view idT = Aparado(id), tagT = Aparado(tag), atributoT = Aparado(atributo);
  const TZeltXmlWriterOptions& op = Opcoes();

  TCampoFormatado f = FormatarCampo(tipo, min, max, ocorrencia, valor, op.DecimalChar, op.SuprimirDecimais);
  // The two reports are independent, so one field can add two lines, the invalid content first.
  if (f.ConteudoInvalido) RegistrarAlerta(idT, tagT, descricao, "Conteúdo inválido");
  if (!f.Mensagem.empty()) RegistrarAlerta(idT, tagT, descricao, f.Mensagem);

  // This return must stay below the alerts: validation alone still reports each breach and only
  // skips building the element.
  if (op.SomenteValidar) return {};
  // Only ocorrencia 1 keeps an empty field; 0, or a number such as 2, gives a null pointer. The
  // empty element leaves here, so the attribute in atributo is not put on it.
  if (f.Vazio) return ocorrencia == 1 ? NovoElemento(tagT) : TZeltXmlNodePtr();

  TZeltXmlNodePtr e = NovoElemento(tagT);
  // What XML cannot carry becomes a blank before the filter, which then collapses and trims
  // those blanks like any other; the text after the filter is made safe once more, since the
  // filter's own options (QuebraLinha) are not checked anywhere.
  std::string texto = std::move(f.Texto);
  if (PosicaoInvalidaXml(texto) != std::string_view::npos) {
    // A control character followed by AB turns into a blank and AB. The trim then leaves AB, while
    // tcStrOrig keeps the leading blank because that type promises the text as given.
    texto = TextoParaXml(std::move(texto));
    // Blanks put at an end are no content: the trimmed types stay trimmed.
    if (tipo != TZeltTipoCampo::tcStrOrig) texto = Trim(texto);
  }
  if (parseTextoXML)
    texto = TextoParaXml(LimparTextoDoNo(op.RetirarEspacos, texto, op.RetirarAcentos, true, op.QuebraLinha));
  e->SetText(texto);
  if (!atributoT.empty()) {
    // Only the first equals sign separates, so a=b=c gives attribute a the value b=c. A text that
    // starts with the sign has no name and sets nothing.
    const auto igual = atributoT.find('=');
    // An attribute text without "=" names an attribute with an empty value.
    const std::string_view nome = Aparado(atributoT.substr(0, igual));
    const std::string_view val = igual == std::string_view::npos ? std::string_view() : Aparado(atributoT.substr(igual + 1));
    if (!nome.empty()) e->SetAttribute(nome, TextoParaXml(std::string(val)));
  }
  return e;
}

void TZeltXmlWriter::DefinirTexto(TZeltXmlNode no, std::string_view texto) {
  no.SetText(TextoParaXml(std::string(texto)));
}

void TZeltXmlWriter::DefinirAtributo(TZeltXmlNode no, std::string_view nome, std::string_view valor) {
  no.SetAttribute(nome, TextoParaXml(std::string(valor)));
}

TZeltXmlNodePtr TZeltXmlWriter::NovoCampo(TZeltTipoCampo tipo, std::string_view id, std::string_view tag,
                                          int min, int max, int ocorrencia, const char* valor,
                                          std::string_view descricao, bool parseTextoXML,
                                          std::string_view atributo) {
  // The explicit TValorCampo sends the call to the virtual overload, so a subclass that overrides
  // that one also handles literals. A null pointer counts as empty text.
  return NovoCampo(tipo, id, tag, min, max, ocorrencia,
                   TValorCampo(std::string(valor ? valor : "")), descricao, parseTextoXML, atributo);
}

void TZeltXmlWriter::RegistrarAlerta(std::string_view id, std::string_view tag, std::string_view descricao,
                                     std::string_view mensagem) {
  if (Trim(mensagem).empty()) return;
  // With the default format, id C03, tag xNome, description Razão social and message Conteúdo
  // inválido give "TAG: ID:C03/xNome(Razão social) - Conteúdo inválido."
  std::string linha = SubstituirTudo(Opcoes().FormatoAlerta, "%TAGNIVEL%", "");
  linha = SubstituirTudo(linha, "%TAG%", tag);
  linha = SubstituirTudo(linha, "%ID%", id);
  linha = SubstituirTudo(linha, "%MSG%", mensagem);
  linha = SubstituirTudo(linha, "%DESCRICAO%", Trim(descricao));
  ListaDeAlertas.push_back(std::move(linha));
}

TZeltXmlNodePtr TZeltXmlWriter::NoCNPJouCPF(std::string_view idCNPJ, std::string_view idCPF,
                                            std::string_view documento, int ocorrencia, bool preencherZeros) {
  std::string numero = SomenteLetrasENumeros(Trim(documento));
  // n is the length that the later checks rely on, so each padding step below must update it
  // together with numero.
  std::size_t n = ComprimentoTexto(numero);
  TZeltXmlNodePtr e;
  // Nine digits go this way and are padded with two zeros to 11; twelve digits take the other
  // branch and get two zeros to reach 14. An empty document also takes the CNPJ branch.
  if (n >= 1 && n <= 11) {
    if (preencherZeros && n != 11) {
      numero = PadEsquerda(numero, 11, '0');
      n = 11;
    }
    e = NovoCampo(TZeltTipoCampo::tcStr, idCPF, "CPF", 0, 11, ocorrencia, numero, "", true, "");
    if (!ConferirCPF(numero).empty()) RegistrarAlerta(idCPF, "CPF", "CPF", "Conteúdo inválido");
  } else {
    // An empty optional document is left unpadded, so NovoCampo can omit it. With ocorrencia 1 and
    // padding on, an empty one becomes fourteen zeros and goes through the CNPJ check like any
    // number.
    if (preencherZeros && (ocorrencia != 0 || !numero.empty()) && n != 14) {
      numero = PadEsquerda(numero, 14, '0');
      n = 14;
    }
    e = NovoCampo(TZeltTipoCampo::tcStr, idCNPJ, "CNPJ", 0, 14, ocorrencia, numero, "", true, "");
    if (n > 0 && !ConferirCNPJ(numero).empty()) RegistrarAlerta(idCNPJ, "CNPJ", "CNPJ", "Conteúdo inválido");
  }
  // With preencherZeros on, n is 0, 11 or 14 by now, so this alert can arise only for unpadded
  // numbers, such as one of nine digits.
  if (n != 0 && n != 11 && n != 14)
    RegistrarAlerta(std::string(idCNPJ) + "-" + std::string(idCPF), "CNPJ-CPF", "CNPJ/CPF", "Conteúdo inválido");
  return e;
}

TZeltXmlNodePtr TZeltXmlWriter::NoCNPJ(std::string_view id, std::string_view cnpj, int codigoPais,
                                       bool obrigatorio) {
  // For a party abroad, cnpj and obrigatorio are both ignored: ocorrencia 1 with an empty value
  // yields an empty CNPJ element, or none under SomenteValidar.
  if (codigoPais != 1058) return NovoCampo(TZeltTipoCampo::tcStr, id, "CNPJ", 0, 0, 1, "");
  const std::string numero = SomenteLetrasENumeros(Trim(cnpj));
  TZeltXmlNodePtr e =
      NovoCampo(TZeltTipoCampo::tcEsp, id, "CNPJ", 14, 14, obrigatorio ? 1 : 0, numero, "CNPJ(MF)");
  if (!ConferirCNPJ(numero).empty()) RegistrarAlerta(id, "CNPJ", "CNPJ(MF)", "Conteúdo inválido");
  return e;
}

TZeltXmlNodePtr TZeltXmlWriter::NoAssinatura(const TSignature& assinatura) {
  TBlocoAssinatura b;
  // The block is first written as text and then parsed, so the values are escaped here; a bare
  // ampersand in the URI would make the parse below fail.
  b.ReferenceURI = ValorParaTexto(assinatura.URI, true);
  b.DigestValue = ValorParaTexto(assinatura.DigestValue, false);
  b.SignatureValue = ValorParaTexto(assinatura.SignatureValue, false);
  b.X509Certificate = ValorParaTexto(assinatura.X509Certificate, false);
  b.TipoDosValores = TpcnTipoCampo::tcStrOrig;  // the tree keeps the values as they are
  TGerador g;
  g.Opcoes.TagVaziaNoFormatoResumido = false;
  EscreverBlocoAssinatura(g, b);
  TZeltXmlDocument bloco;
  bloco.LoadFromXml(g.ArquivoFormatoXML);
  // bloco is destroyed on return, so its root is copied into this writer's document and the copy
  // is handed over detached.
  return FDocument.CopyElement(bloco.Root());
}

std::string TZeltXmlWriter::SalvarXml() const {
  TZeltXmlSaveOptions op;
  // Indenting adds white space between elements, which Canonical XML keeps, so a signed document
  // must be saved with the same setting as when its digest was computed.
  op.Indent = Opcoes().IdentarXML;
  op.Declaration = false;
  return FDocument.SaveToXml(op);
}

// ---- reader ---------------------------------------------------------------------------------

bool TZeltXmlReader::CarregarArquivo(const std::filesystem::path& arquivo) {
  // Only loads the bytes; parsing is left to LerXml. When LerArquivo throws, the assignment does
  // not happen and Arquivo keeps its former text.
  Arquivo = LerArquivo(arquivo);
  return true;
}

bool TZeltXmlReader::CarregarArquivo(std::istream& dados) {
  // Stream buffer iterators take the raw bytes, white space included. The former text is replaced,
  // so a stream already at its end leaves Arquivo empty and the result is still true.
  Arquivo.assign(std::istreambuf_iterator<char>(dados), std::istreambuf_iterator<char>());
  return true;
}

TValorCampo TZeltXmlReader::ObterConteudo(TZeltXmlNode no, TZeltTipoCampo tipo) const {
  return ValorTipadoDoNo(no, tipo);
}

std::string TZeltXmlReader::ObterCNPJCPF(TZeltXmlNode no) const { return CNPJouCPFDoNo(no); }

// ---- helpers --------------------------------------------------------------------------------

TValorCampo ValorTipadoDoNo(TZeltXmlNode no, TZeltTipoCampo tipo) {
  return ValorTipadoDoTexto(no ? no.Content() : std::string(), tipo, no ? no.Name() : std::string());
}

// An absent element and a blank one both read as empty text; a caller that must tell them apart
// has to test the node itself.
std::string TextoDoNo(TZeltXmlNode no) { return no ? Trim(no.Content()) : std::string(); }
std::int32_t InteiroDoNo(TZeltXmlNode no) {
  // The path goes in as a lambda, so it is built only if the conversion asks for it; the readers
  // below do the same.
  return InteiroDoTexto(TextoDoNo(no), [&] { return no.Path(); });
}
std::int64_t Inteiro64DoNo(TZeltXmlNode no) {
  return Inteiro64DoTexto(TextoDoNo(no), [&] { return no.Path(); });
}
double DecimalDoNo(TZeltXmlNode no) { return DecimalDoTexto(TextoDoNo(no), [&] { return no.Path(); }); }
Currency CurrencyDoNo(TZeltXmlNode no) { return CurrencyDoTexto(TextoDoNo(no), [&] { return no.Path(); }); }
TDateTime DataHoraDoNo(TZeltXmlNode no, TZeltTipoCampo tipo) {
  return DataHoraDoTexto(TextoDoNo(no), tipo, [&] { return no.Path(); });
}
bool BooleanoDoNo(TZeltXmlNode no) { return BooleanoDoTexto(TextoDoNo(no)); }

std::string ValorDoAtributo(TZeltXmlNode no, std::string_view atributo) {
  return no ? Trim(no.AttributeValue(atributo)) : std::string();
}

std::string CNPJouCPFDoNo(TZeltXmlNode no) {
  if (!no) return {};
  std::string r = TextoDoNo(no.Find("CNPJ"));
  if (r.empty()) r = TextoDoNo(no.Find("CPF"));
  return r;
}

void LerAssinaturaDoNo(TZeltXmlNode no, TSignature& assinatura) {
  // Only a null node leaves assinatura untouched. Otherwise all four fields are overwritten, so a
  // Signature without KeyInfo clears a certificate held from an earlier reading.
  if (!no) return;
  const TZeltXmlNode info = no.FindAnyNs("SignedInfo");
  // info and ref are used without a null test: this counts on a lookup on a null node giving a
  // null node again, which TextoDoNo and ValorDoAtributo read as empty.
  const TZeltXmlNode ref = info.FindAnyNs("Reference");
  assinatura.URI = ValorDoAtributo(ref, "URI");
  assinatura.DigestValue = TextoDoNo(ref.FindAnyNs("DigestValue"));
  assinatura.SignatureValue = TextoDoNo(no.FindAnyNs("SignatureValue"));
  assinatura.X509Certificate =
      TextoDoNo(no.FindAnyNs("KeyInfo").FindAnyNs("X509Data").FindAnyNs("X509Certificate"));
}

}  // namespace zelt
