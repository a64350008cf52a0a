// fiscal/xml/pcn_gerador.cpp
// The field rule of the text generator: format by type, decide emptiness before padding,
// build the alert only when a rule breaks, then append the element text.
#include "fiscal/xml/pcn_gerador.hpp"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>

#include "fiscal/model/dfe_util.hpp"
#include "fiscal/model/zelt_validador.hpp"
#include "platform/core/arquivos.hpp"
#include "platform/core/exceptions.hpp"
#include "platform/core/numbers.hpp"
#include "platform/core/text.hpp"

namespace zelt {
namespace {

// Appends groups and typed fields to an XML string and, when a layout is loaded, fills a parallel
// TXT record text. wGrupo keeps the nesting level, the path of open groups used in alerts and,
// through gtNivel, the current ID; wCampo turns a value into text, judges it, reports through
// wAlerta and then writes to both outputs. On the TXT side the order matters: gtNivel copies the
// layout lines of an ID, gtCampo replaces their field markers, and gtAjustarRegistros comes last,
// since it removes the ID prefix by which gtCampo finds its lines.
constexpr std::string_view kCRLF = "\r\n";
constexpr std::string_view kNenhumValor = "Nenhum valor informado";
constexpr std::string_view kMenorQueMinimo = "Tamanho menor que o mínimo permitido";
constexpr std::string_view kMaiorQueMaximo = "Tamanho maior que o máximo permitido";
constexpr std::string_view kConteudoInvalido = "Conteúdo inválido";
// Two bytes in UTF-8, so code that steps past the marker adds kTrema.size(), not 1.
constexpr std::string_view kTrema = "\xC2\xA8";  // "¨", the field marker of TXT layouts

// Splits on CR LF, a lone CR or a lone LF, as a text list does when its text is set.
std::vector<std::string> Linhas(std::string_view s) {
  std::vector<std::string> r;
  std::size_t i = 0;
  // A break at the end adds no empty last line, while an empty line in the middle is kept:
  // "a\n\nb\n" gives "a", "" and "b".
  while (i < s.size()) {
    const std::size_t j = s.find_first_of("\r\n", i);
    if (j == std::string_view::npos) {
      r.emplace_back(s.substr(i));
      break;
    }
    r.emplace_back(s.substr(i, j - i));
    // CR LF is one break; stepping over only the CR would produce an extra empty line.
    i = (s[j] == '\r' && j + 1 < s.size() && s[j + 1] == '\n') ? j + 2 : j + 1;
  }
  return r;
}

// Every line, the last included, gets its break, so splitting the result with Linhas gives the
// same lines back.
std::string LinhasComCRLF(const std::vector<std::string>& linhas) {
  std::string r;
  for (const auto& l : linhas) {
    r += l;
    r += kCRLF;
  }
  return r;
}

// Pieces joined into one text (built by appending: g++ 12 misreads literal + temporary).
std::string Juntar(std::initializer_list<std::string_view> partes) {
  std::size_t n = 0;
  for (auto p : partes) n += p.size();
  std::string r;
  r.reserve(n);
  for (auto p : partes) r.append(p);
  return r;
}

// Only the first match changes, and a text without a match stays as it is. gtCampo relies on this
// to fill repeated markers one by one.
void SubstituirPrimeira(std::string& s, std::string_view de, std::string_view para) {
  const auto p = s.find(de);
  if (p == std::string::npos) return;
  s = Juntar({std::string_view(s).substr(0, p), para, std::string_view(s).substr(p + de.size())});
}

// The value as an integer the way a text would read: "3" and 3.0 are 3, "3.5" or "abc" 0.
template <class I>
I ComoInteiro(const TValorCampo& v) {
  std::int64_t n = 0;
  if (const auto* i = std::get_if<std::int64_t>(&v)) n = *i;
  else if (const auto* j = std::get_if<std::int32_t>(&v)) n = *j;
  else if (!LerInteiro(Trim(TextoDoValor(v)), n)) return 0;
  // A number outside the target type becomes 0 instead of wrapping: 3000000000 read as a 32-bit
  // integer gives 0.
  if (n < std::numeric_limits<I>::min() || n > std::numeric_limits<I>::max()) return 0;
  return static_cast<I>(n);
}

// A decimal value: ok false when it is no number.
struct Decimal {
  bool ok = true;
  bool zero = true;
  bool integral = true;
};

// Format is asked for at most 4 decimals and the rest is filled with zeros: 1.5 with 6 decimals is
// "1.5000" plus "00".
std::string FormatarCurrency(Currency c, int casas, char sep) {
  if (casas <= 4) return c.Format(casas, sep);
  return c.Format(4, sep) + std::string(static_cast<std::size_t>(casas - 4), '0');
}

// Formats by the decimal rule (an integral value without decimals when suprimir is set);
// sets d from the raw value.
std::string FormatarDecimalCampo(const TValorCampo& v, int casas, char sep, bool suprimir,
                                 Decimal& d) {
  if (const auto* c = std::get_if<Currency>(&v)) {
    d.zero = c->IsZero();
    // Money is tested and printed from its integer units, with no detour through double that could
    // round it.
    d.integral = c->Units() % Currency::kEscala == 0;
    if (suprimir && d.integral) return FormatarInteiro(c->Units() / Currency::kEscala);
    return FormatarCurrency(*c, casas, sep);
  }
  double x = 0;
  if (const auto* f = std::get_if<double>(&v)) {
    x = *f;
  } else if (const auto* i = std::get_if<std::int64_t>(&v)) {
    x = static_cast<double>(*i);
  } else if (const auto* j = std::get_if<std::int32_t>(&v)) {
    x = *j;
  } else if (std::holds_alternative<std::string>(v) || std::holds_alternative<std::monostate>(v)) {
    const auto t = Trim(TextoDoValor(v));
    if (!LerDouble(t, x)) d.ok = false;
  } else {
    d.ok = false;
  }
  // Unreadable text, NaN and infinity all end here. d.zero is still at its default of true, so
  // wCampo leaves an optional field out and writes a mandatory one as "0.00".
  if (!d.ok || !std::isfinite(x)) {
    d.ok = false;
    return "0.00";
  }
  // Taken from the raw value, not from the rounded text: 0.004 with two decimals prints as "0.00"
  // but is not zero, so an optional field is still written.
  d.zero = x == 0;
  d.integral = std::trunc(x) == x;
  return FormatarDecimal(x, suprimir && d.integral ? 0 : casas, sep);
}

TDateTime ComoDataHora(const TValorCampo& v) {
  if (const auto* d = std::get_if<TDateTime>(&v)) return *d;
  if (const auto* f = std::get_if<double>(&v)) return TDateTime(*f);
  if (const auto* i = std::get_if<std::int64_t>(&v)) return TDateTime(static_cast<double>(*i));
  if (const auto* j = std::get_if<std::int32_t>(&v)) return TDateTime(*j);
  // A missing value and blank text give an unset date, which the date types of wCampo treat as
  // empty. Other text must be ISO or the conversion raises.
  if (std::holds_alternative<std::monostate>(v)) return TDateTime();
  if (const auto* s = std::get_if<std::string>(&v)) {
    bool ok = false;
    const auto t = Trim(*s);
    if (t.empty()) return TDateTime();
    const auto d = TDateTime::FromIso(t, ok);
    if (ok) return d;
  }
  throw EConvertError("Não foi possível converter \"" + TextoDoValor(v) + "\" em data e hora");
}

bool ComoBooleano(const TValorCampo& v) {
  if (const auto* b = std::get_if<bool>(&v)) return *b;
  if (const auto* i = std::get_if<std::int64_t>(&v)) return *i != 0;
  if (const auto* j = std::get_if<std::int32_t>(&v)) return *j != 0;
  if (const auto* f = std::get_if<double>(&v)) return *f != 0;
  if (const auto* s = std::get_if<std::string>(&v)) {
    // Text may be true or false in either case, or a whole number: "0" is false, "2" is true. A
    // missing value matches no branch and raises.
    const auto t = Trim(*s);
    if (IgualSemCaixa(t, "true")) return true;
    if (IgualSemCaixa(t, "false")) return false;
    std::int64_t n = 0;
    if (LerInteiro(t, n)) return n != 0;
  }
  throw EConvertError("Não foi possível converter \"" + TextoDoValor(v) + "\" em booleano");
}

}  // namespace

std::string TGerador::Identacao() const {
  if (!Opcoes.IdentarXML) return {};
  // The level can fall below zero through the ignore list. Without the test below, a negative
  // count turned into an unsigned size would ask for a huge string.
  const int n = FNivelIdentacao * Opcoes.TamanhoIdentacao;
  return std::string(n > 0 ? static_cast<std::size_t>(n) : 0, ' ');
}

bool TGerador::IgnorarIdentacao(std::string_view grupo) const {
  // A list such as "|a|b|" also splits into empty items, and an empty item would match every group
  // as a prefix. Closings arrive with their "/", so they need an item of their own, such as "/a".
  for (const auto& item : Dividir(FIgnorarTagIdentacao, '|'))
    if (!item.empty() && ComecaCom(grupo, item)) return true;
  return false;
}

void TGerador::wGrupo(std::string_view TAG, std::string_view ID, bool Identar) {
  const bool fechamento = !TAG.empty() && TAG.front() == '/';
  // The prefix goes after the slash: "/Signature" with "ds:" becomes "/ds:Signature".
  const std::string grupo =
      fechamento ? "/" + Prefixo + std::string(TAG.substr(1)) : Prefixo + std::string(TAG);

  // Must run before the attribute step below, because gtCampo looks for lines by the ID set here.
  gtNivel(ID);

  // An attribute written in the group text fills its TXT field too.
  if (!LayoutArquivoTXT.empty() &&
      (grupo.find("=\"") != std::string::npos || grupo.find("= \"") != std::string::npos)) {
    // Takes the first attribute only: from consReciNFe versao="4.00" it cuts the name versao
    // between blank and equals sign, and 4.00 between the quotes.
    const auto branco = grupo.find(' ');
    const auto igual = branco == std::string::npos ? branco : grupo.find('=', branco + 1);
    const auto aspa1 = grupo.find('"');
    const auto aspa2 = aspa1 == std::string::npos ? aspa1 : grupo.find('"', aspa1 + 1);
    if (igual != std::string::npos && aspa2 != std::string::npos)
      gtCampo(grupo.substr(branco + 1, igual - branco - 1),
              grupo.substr(aspa1 + 1, aspa2 - aspa1 - 1));
  }

  if (!fechamento) {
    FTagNivel.append("<").append(grupo).append(">");
  } else if (grupo.compare(1, 3, "det") == 0) {
    // The item group is opened with an attribute, as in <det nItem="1">, so an exact search for
    // "<det>" would miss it. Cutting from "<det" to the end also drops whatever was still open
    // inside.
    const auto p = FTagNivel.find("<det");
    if (p != std::string::npos) FTagNivel.erase(p);
  } else {
    const std::string aberto = Juntar({"<", std::string_view(grupo).substr(1), ">"});
    const auto p = FTagNivel.find(aberto);
    if (p != std::string::npos) FTagNivel.erase(p, aberto.size());
  }

  // Lowered before writing, while an opening raises the level after writing, so both tags of a
  // group stand in the same column.
  if (Identar && fechamento) --FNivelIdentacao;
  // The level itself changes, not just this line, so what follows is shifted as well.
  if (IgnorarIdentacao(grupo)) --FNivelIdentacao;

  if (Opcoes.IdentarXML) {
    ArquivoFormatoXML += Identacao();
    ArquivoFormatoXML += "<" + grupo + ">";
    ArquivoFormatoXML += kCRLF;
  } else {
    ArquivoFormatoXML += "<" + grupo + ">";
  }

  if (Identar && !fechamento) ++FNivelIdentacao;
}

void TGerador::wCampo(TpcnTipoCampo Tipo, std::string_view ID, std::string_view TAG,
                      std::int16_t min, std::int16_t max, std::int16_t ocorrencias,
                      const TValorCampo& valor, std::string_view Descricao, bool ParseTextoXML,
                      std::string_view Atributo) {
  // Leaves before any rule is applied, so such a field cannot cause an alert either.
  if (ocorrencias < 0) return;

  const std::string id = Trim(ID);
  std::string atributo = Trim(Atributo);
  // The prefix becomes part of the name everywhere: in the XML, in the alert and in the TXT marker
  // that is searched for.
  const std::string tag = Prefixo + Trim(TAG);

  int minimo = min;
  int maximo = max;
  std::string texto;
  bool vazio = false;

  switch (Tipo) {
    case TpcnTipoCampo::tcStr:
      texto = Trim(TextoDoValor(valor));
      vazio = texto.empty();
      break;
    case TpcnTipoCampo::tcStrOrig:
      texto = TextoDoValor(valor);
      vazio = texto.empty();
      break;
    case TpcnTipoCampo::tcNumStr:
      texto = Trim(TextoDoValor(valor));
      vazio = texto.empty();
      // Only a present value is filled up to min; padding an empty one would turn a missing number
      // into content.
      if (!vazio) texto = CompletarEsquerda(texto, static_cast<std::size_t>(std::max(0, minimo)));
      break;
    case TpcnTipoCampo::tcInt:
    case TpcnTipoCampo::tcInt64: {
      const std::int64_t n = Tipo == TpcnTipoCampo::tcInt ? ComoInteiro<std::int32_t>(valor)
                                                          : ComoInteiro<std::int64_t>(valor);
      texto = FormatarInteiro(n);
      // Emptiness is decided on the bare number, before padding ("0" with min 2 stays out).
      vazio = texto == "0" && ocorrencias == 0;
      texto = CompletarEsquerda(texto, static_cast<std::size_t>(std::max(0, minimo)));
      break;
    }
    case TpcnTipoCampo::tcEsp:
      texto = Trim(TextoDoValor(valor));
      vazio = texto.empty();
      // Reported at once and apart from the size rules below, so one field can give two alerts.
      // The text is written all the same.
      if (!SaoSomenteNumeros(texto)) wAlerta(id, tag, Descricao, kConteudoInvalido);
      break;
    case TpcnTipoCampo::tcDat:
    case TpcnTipoCampo::tcDatCFe:
    case TpcnTipoCampo::tcDatVcto:
    case TpcnTipoCampo::tcDatBol:
    case TpcnTipoCampo::tcDatHor:
    case TpcnTipoCampo::tcDatHorCFe: {
      const TDateTime d = ComoDataHora(valor);
      vazio = d.IsUnset();
      if (!vazio) {
        switch (Tipo) {
          case TpcnTipoCampo::tcDat: texto = d.Format("yyyy-mm-dd"); break;
          case TpcnTipoCampo::tcDatCFe: texto = d.Format("yyyymmdd"); break;
          case TpcnTipoCampo::tcDatVcto: texto = d.Format("dd/mm/yyyy"); break;
          case TpcnTipoCampo::tcDatBol: texto = d.Format("ddmmyyyy"); break;
          case TpcnTipoCampo::tcDatHor: texto = d.Format("yyyy-mm-ddThh:nn:ss"); break;
          default: texto = d.Format("yyyymmddhhnnss"); break;
        }
      }
      break;
    }
    case TpcnTipoCampo::tcHor:
    case TpcnTipoCampo::tcHorCFe: {
      const TDateTime d = ComoDataHora(valor);
      int h = 0, n = 0, s = 0, ms = 0;
      d.DecodeTime(h, n, s, ms);
      // Midnight counts as no value, and milliseconds are not looked at: 00:00:00 leaves an
      // optional field out.
      vazio = h == 0 && n == 0 && s == 0;
      if (!vazio) texto = d.Format(Tipo == TpcnTipoCampo::tcHor ? "hh:nn:ss" : "hhnnss");
      break;
    }
    case TpcnTipoCampo::tcBoolStr:
      texto = ComoBooleano(valor) ? "true" : "false";
      // False is a value too, so an optional Boolean is written either way.
      vazio = false;
      break;
    default: {  // the decimal types
      const int casas = CasasDecimais(Tipo);
      // The limits count digits, and the separator takes one more character: with max 5, "100.00"
      // has 6 characters and passes against 6. With suppressed decimals the limits stay as given.
      if (!Opcoes.SuprimirDecimais) {
        ++minimo;
        ++maximo;
      }
      Decimal d;
      texto = FormatarDecimalCampo(valor, casas, Opcoes.DecimalChar, Opcoes.SuprimirDecimais, d);
      // Zero is dropped only from an optional field; a mandatory one is written with its zeros.
      vazio = d.zero && ocorrencias == 0;
      texto = CompletarEsquerda(texto, static_cast<std::size_t>(std::max(0, minimo)));
      break;
    }
  }

  std::string mensagem;
  // A mandatory field with min 0 may be empty without an alert, which wCampoCNPJCPF and the
  // foreign branches of wCampoCNPJ and wCampoCPF use.
  if (ocorrencias == 1 && vazio && minimo > 0) mensagem = kNenhumValor;
  const auto tamanho = static_cast<long>(ComprimentoTexto(texto));
  // An empty text is not also called too short, so a missing value gives one message at most.
  if (tamanho < minimo && mensagem.empty() && !texto.empty()) mensagem = kMenorQueMinimo;
  if (tamanho > maximo) mensagem = kMaiorQueMaximo;
  // Quotes the value as it was handed in, not as formatted, and only when there is one to show.
  if (!mensagem.empty() && mensagem.find(kNenhumValor) == std::string::npos && !vazio)
    mensagem += " [" + TextoDoValor(valor) + "]";
  wAlerta(id, tag, Descricao, mensagem);

  // The alerts are out by now. Groups have no such stop, so wGrupo still writes its tags in this
  // mode.
  if (Opcoes.SomenteValidar) return;

  // An empty value is passed on too, so its TXT marker gives way to an empty column even when the
  // XML gets no element.
  gtCampo(tag, vazio ? std::string() : texto);

  if (!atributo.empty()) atributo = " " + atributo;

  // A mandatory field keeps its place as an empty element; an optional empty one matches neither
  // branch and leaves no trace in the XML.
  if (ocorrencias == 1 && vazio) {
    if (Opcoes.IdentarXML) {
      ArquivoFormatoXML += Identacao();
      ArquivoFormatoXML += Opcoes.TagVaziaNoFormatoResumido ? "<" + tag + "/>"
                                                            : "<" + tag + "></" + tag + ">";
      ArquivoFormatoXML += kCRLF;
    } else {
      ArquivoFormatoXML += Opcoes.TagVaziaNoFormatoResumido
                               ? "<" + tag + atributo + "/>"
                               : "<" + tag + atributo + "></" + tag + ">";
    }
  } else if (!vazio) {
    ArquivoFormatoXML += Identacao();
    ArquivoFormatoXML += "<" + tag + atributo + ">";
    // Filtering comes after the size check, so escapes do not count: "A&B" is measured as 3
    // characters. With ParseTextoXML off the caller must pass text that is already escaped.
    ArquivoFormatoXML += ParseTextoXML ? FiltrarTexto(texto) : texto;
    ArquivoFormatoXML += "</" + tag + ">";
    if (Opcoes.IdentarXML) ArquivoFormatoXML += kCRLF;
  }
}

void TGerador::wCampoCNPJCPF(std::string_view ID1, std::string_view ID2,
                             std::string_view CNPJCPF, bool obrigatorio, bool PreencheZeros) {
  std::string numero = SomenteNumeros(Trim(CNPJCPF));
  std::size_t n = numero.size();
  const std::int16_t ocorrencias = obrigatorio ? 1 : 0;
  // 1 to 11 digits are read as a CPF; 12 or more, or none, as a CNPJ.
  if (n == 0 || n > 11) {
    // Restores leading zeros lost when the number was kept as an integer: 123456789012 becomes
    // 00123456789012. A missing mandatory number becomes 14 zeros, a missing optional one stays
    // empty.
    if (PreencheZeros && (obrigatorio || n > 0) && n != 14) {
      numero = PadEsquerda(numero, 14, '0');
      n = 14;
    }
    wCampo(TpcnTipoCampo::tcStr, ID1, "CNPJ", 0, 14, ocorrencias, numero, "");
    // The check returns a message, empty when the number is good. A number left empty is not
    // checked.
    if (n > 0 && !ConferirCNPJ(numero).empty()) wAlerta(ID1, "CNPJ", "CNPJ", kConteudoInvalido);
  } else {
    // At least one digit is present here, so 123456789 becomes 00123456789.
    if (PreencheZeros && n != 11) {
      numero = PadEsquerda(numero, 11, '0');
      n = 11;
    }
    wCampo(TpcnTipoCampo::tcStr, ID2, "CPF", 0, 11, ocorrencias, numero, "");
    if (!ConferirCPF(numero).empty()) wAlerta(ID2, "CPF", "CPF", kConteudoInvalido);
  }
  // With PreencheZeros on, n is by now 0, 11 or 14, so this alert belongs to unpadded numbers,
  // such as one of 10 digits.
  if (n != 0 && n != 11 && n != 14)
    wAlerta(std::string(ID1) + "-" + std::string(ID2), "CNPJ-CPF", "CNPJ/CPF", kConteudoInvalido);
}

void TGerador::wCampoCNPJ(std::string_view ID, std::string_view CNPJ, int cPais,
                          bool obrigatorio) {
  if (cPais == 1058) {
    const std::string numero = SomenteNumeros(Trim(CNPJ));
    // No zeros are filled in here: 13 digits stay 13, get the size alert and are written.
    wCampo(TpcnTipoCampo::tcEsp, ID, "CNPJ", 14, 14, obrigatorio ? 1 : 0, numero, "CNPJ(MF)");
    if (!ConferirCNPJ(numero).empty()) wAlerta(ID, "CNPJ", "CNPJ(MF)", kConteudoInvalido);
  } else {
    // Min 0 with occurrence 1 gives the empty element without a "no value" alert.
    wCampo(TpcnTipoCampo::tcStr, ID, "CNPJ", 0, 0, 1, "", "");
  }
}

void TGerador::wCampoCPF(std::string_view ID, std::string_view CPF, int cPais, bool obrigatorio) {
  if (cPais == 1058) {
    const std::string numero = SomenteNumeros(Trim(CPF));
    // Exactly 11 digits are expected, again without padding, so a shorter number is reported and
    // not completed.
    wCampo(TpcnTipoCampo::tcEsp, ID, "CPF", 11, 11, obrigatorio ? 1 : 0, numero, "CPF");
    if (!ConferirCPF(numero).empty()) wAlerta(ID, "CPF", "CPF", kConteudoInvalido);
  } else {
    wCampo(TpcnTipoCampo::tcStr, ID, "CPF", 0, 0, 1, "", "");
  }
}

void TGerador::wAlerta(std::string_view ID, std::string_view TAG, std::string_view Descricao,
                       std::string_view Alerta) {
  // wCampo calls this for each field it checks, with a blank message when no rule broke.
  if (Trim(Alerta).empty()) return;
  std::string linha = Opcoes.FormatoAlerta;
  // In the default format, value 12 in tpAmb with max 1 gives TAG:<consReciNFe versao="4.00">
  // ID:BP03/tpAmb() - Tamanho maior que o máximo permitido [12]. and the closing full stop of the
  // format.
  linha = SubstituirTudo(linha, "%TAGNIVEL%", FTagNivel);
  linha = SubstituirTudo(linha, "%TAG%", TAG);
  linha = SubstituirTudo(linha, "%ID%", ID);
  linha = SubstituirTudo(linha, "%MSG%", Alerta);
  linha = SubstituirTudo(linha, "%DESCRICAO%", Trim(Descricao));
  ListaDeAlertas.push_back(std::move(linha));
}

std::string TGerador::FiltrarTexto(std::string_view texto) const {
  return FiltrarTextoXml(Opcoes.RetirarEspacos, texto, Opcoes.RetirarAcentos, true,
                         Opcoes.QuebraLinha);
}

void TGerador::gtNivel(std::string_view ID) {
  // Set before the early exit, so IDNivel is current even without a layout. A group closed without
  // an ID clears it.
  IDNivel = MaiusculasAscii(ID);
  if (LayoutArquivoTXT.empty() || ID.empty()) return;
  const std::string marcador = "<" + IDNivel + ">";
  for (const auto& linha : LayoutArquivoTXT) {
    if (MaiusculasAscii(linha).find(marcador) != std::string::npos) {
      // The model line is copied at each call, so a group opened three times gets three records to
      // fill.
      ArquivoFormatoTXT += linha;
      // The lone CR is enough, as Linhas splits on it; the next gtCampo rewrites all breaks as CR
      // LF.
      ArquivoFormatoTXT += '\r';
    }
  }
}

void TGerador::gtCampo(std::string_view Tag, std::string_view ConteudoProcessado) {
  if (LayoutArquivoTXT.empty()) return;
  const std::string marcador = "<" + IDNivel + ">";
  const std::string campo = Juntar({"|", MaiusculasAscii(Tag), kTrema});
  const std::string exato = Juntar({"|", MaiusculasAscii(Trim(Tag)), kTrema});
  const std::string novo = Juntar({"|", ConteudoProcessado});
  auto linhas = Linhas(ArquivoFormatoTXT);
  for (auto& linha : linhas) {
    // Fills the first open marker of the tag in each line of the current ID: "|TPAMB¨" with
    // content 2 becomes "|2". A filled marker is gone, so records completed earlier are not
    // touched again.
    if (linha.find(marcador) != std::string::npos &&
        MaiusculasAscii(linha).find(campo) != std::string::npos)
      SubstituirPrimeira(linha, exato, novo);
  }
  ArquivoFormatoTXT = LinhasComCRLF(linhas);
}

void TGerador::gtAjustarRegistros(std::string_view ID) {
  if (LayoutArquivoTXT.empty()) return;
  std::vector<std::string> linhas;
  for (auto& linha : Linhas(ArquivoFormatoTXT)) {
    bool intocada = false;
    // A line still equal to its model got no field at all and is dropped. This must come before
    // the replacements below, which would make it differ from the model.
    if (linha.find(kTrema) != std::string::npos)
      for (const auto& modelo : LayoutArquivoTXT)
        if (modelo == linha) intocada = true;
    if (!intocada) linhas.push_back(std::move(linha));
  }

  for (auto& linha : linhas) {
    const auto p = linha.find("^ID^");
    if (p != std::string::npos && p >= 1) linha.replace(p, 4, ID);
  }

  std::vector<std::string> marcadores;
  // Collects each marker of the layout, from its bar to the end of its "¨".
  for (const auto& modelo : LayoutArquivoTXT) {
    std::size_t i = 0;
    while ((i = modelo.find('|', i)) != std::string::npos) {
      const auto fim = modelo.find(kTrema, i + 1);
      if (fim == std::string::npos) break;
      const auto proximaBarra = modelo.find('|', i + 1);
      // A bar before the "¨" means the first column is fixed text, so the search restarts at the
      // later bar: "|A|B¨" yields only "|B¨".
      if (proximaBarra != std::string::npos && proximaBarra < fim) {
        i = proximaBarra;
        continue;
      }
      marcadores.push_back(modelo.substr(i, fim + kTrema.size() - i));
      i = fim + kTrema.size();
    }
  }
  // Fields never written shrink to their bar, which keeps the later columns in position:
  // "|2|XSERV¨" becomes "|2|".
  for (auto& linha : linhas)
    for (const auto& m : marcadores) SubstituirPrimeira(linha, m, "|");

  for (auto& linha : linhas) {
    const auto maior = linha.find('>');
    if (maior == std::string::npos) continue;
    // Cuts the ID prefix through the first ">". Lines without one are left whole.
    linha = Trim(std::string_view(linha).substr(maior + 1));
    const auto barra = linha.find('|');
    const std::string registro = linha.substr(0, barra == std::string::npos ? linha.size() : barra);
    // Record names of three or more characters that end in a letter get it in lower case: "C02A"
    // becomes "C02a", while "C02" and "B" stay.
    if (registro.size() > 2 && !IgualSemCaixa(registro, "NOTA FISCAL") &&
        !(registro.back() >= '0' && registro.back() <= '9')) {
      const auto p = MaiusculasAscii(linha).find(MaiusculasAscii(registro));
      if (p != std::string::npos) {
        std::string novo = registro;
        char& ultimo = novo.back();
        if (ultimo >= 'A' && ultimo <= 'Z') ultimo = static_cast<char>(ultimo - 'A' + 'a');
        linha.replace(p, registro.size(), novo);
      }
    }
  }

  std::string r;
  for (std::size_t i = 0; i < linhas.size(); ++i) {
    // Breaks go between records only; SalvarArquivo adds the one after the last.
    if (i) r += kCRLF;
    r += linhas[i];
  }
  ArquivoFormatoTXT = std::move(r);
}

bool TGerador::SalvarArquivo(const std::filesystem::path& CaminhoArquivo,
                             TpcnFormatoGravacao FormatoGravacao) {
  const std::string& texto =
      FormatoGravacao == TpcnFormatoGravacao::fgXML ? ArquivoFormatoXML : ArquivoFormatoTXT;
  // Works on a copy, so the final break does not enter the member and saving twice gives the same
  // content.
  std::string conteudo;
  conteudo.reserve(texto.size() + kCRLF.size());
  conteudo.append(texto).append(kCRLF);
  // Saved messages may carry the shop's data: owner-only, and replaced whole or not at all.
  GravarArquivo(CaminhoArquivo, conteudo, true);
  // Failure leaves by exception, so a return always means the file was saved.
  return true;
}

}  // namespace zelt
