// fiscal/model/campo_tipado.cpp
// Formatting and reading of typed fields. Numbers go through platform/core/numbers and
// Currency only (never the locale); Currency and integer values are formatted exactly, doubles
// on their shortest decimal form, so 1.125 writes 1.13 and 1.005 writes 1.01.
#include "fiscal/model/campo_tipado.hpp"

#include <cmath>

#include "platform/core/numbers.hpp"
#include "platform/core/text.hpp"

namespace zelt {

namespace {

// Inherits the call operators of the lambdas it is built from and brings them into one overload
// set, so std::visit picks the lambda by the type the variant holds.
template <class... F>
struct Visitante : F... {
  using F::operator()...;
};
// Deduces the template arguments from the lambdas, so that Visitante{...} can be written without
// naming their types.
template <class... F>
Visitante(F...) -> Visitante<F...>;

// Formats on four decimals and strips what is redundant: 12.5000 gives "12.5", 100.0000 gives
// "100".
std::string TextoCurrency(Currency c) {
  std::string t = c.Format(4);
  while (!t.empty() && t.back() == '0') t.pop_back();
  // The point stops the loop that strips zeros, so 100.0000 is first cut to "100." and only then
  // to "100", with the zeros of the whole part kept.
  if (!t.empty() && t.back() == '.') t.pop_back();
  return t;
}

// NaN and the infinities count as 0, so no decimal field is formatted from them.
double Finito(double v) { return std::isfinite(v) ? v : 0.0; }

// A decimal field's value, kept exact where the value type allows.
struct TDecimal {
  // Says which one of the three members below holds the value; the others keep their defaults. An
  // empty variant leaves Inteiro with 0.
  enum class Tipo { Inteiro, Moeda, Real } tipo = Tipo::Inteiro;
  std::int64_t inteiro = 0;
  Currency moeda;
  double real = 0.0;

  bool Zero() const {
    switch (tipo) {
      case Tipo::Inteiro: return inteiro == 0;
      case Tipo::Moeda: return moeda.IsZero();
      case Tipo::Real: return real == 0.0;
    }
    return true;
  }
};

// Sorts a value into integer, Currency or double, so that the first two are formatted without
// passing through a double. Nothing is raised for bad text: it counts as 0, unlike in
// DecimalDoTexto.
TDecimal DecimalDoValor(const TValorCampo& valor) {
  TDecimal d;
  std::visit(Visitante{
                 [&](std::monostate) {},
                 [&](const std::string& s) {
                   d.tipo = TDecimal::Tipo::Real;
                   // Resets the result on failure, so that it is 0 whatever the failed read left
                   // there.
                   if (!LerDouble(Trim(s), d.real)) d.real = 0.0;
                   d.real = Finito(d.real);
                 },
                 [&](std::int32_t v) { d.inteiro = v; },
                 [&](std::int64_t v) { d.inteiro = v; },
                 [&](Currency v) {
                   d.tipo = TDecimal::Tipo::Moeda;
                   d.moeda = v;
                 },
                 [&](double v) {
                   d.tipo = TDecimal::Tipo::Real;
                   d.real = Finito(v);
                 },
                 [&](TDateTime v) {
                   d.tipo = TDecimal::Tipo::Real;
                   d.real = Finito(v.Value());
                 },
                 [&](bool v) { d.inteiro = v ? 1 : 0; },
             },
             valor);
  return d;
}

std::string FormatarDecimalDoCampo(const TDecimal& d, int casas, char sep, bool suprimir) {
  std::string t;
  switch (d.tipo) {
    case TDecimal::Tipo::Inteiro:
      t = FormatarInteiro(d.inteiro);
      // An integer has no fraction to round, so its decimals are appended as zeros: 5 with casas 2
      // gives "5.00".
      if (!suprimir && casas > 0) t += sep + std::string(static_cast<std::size_t>(casas), '0');
      return t;
    case TDecimal::Tipo::Moeda:
      if (suprimir && d.moeda.Units() % Currency::kEscala == 0)
        return FormatarInteiro(d.moeda.Units() / Currency::kEscala);
      // Currency is formatted on at most four decimals; further places are filled with zeros, so
      // 1.5 with casas 10 is "1.5000" followed by six zeros.
      if (casas <= 4) {
        t = d.moeda.Format(casas, sep);
      } else {
        t = d.moeda.Format(4, sep) + std::string(static_cast<std::size_t>(casas - 4), '0');
      }
      break;
    case TDecimal::Tipo::Real:
      if (suprimir && d.real == std::trunc(d.real)) {
        t = FormatarDecimal(d.real, 0, sep);
      } else {
        t = FormatarDecimal(d.real, casas, sep);
      }
      break;
  }
  // A negative value that rounds to zero is written without its sign.
  if (!t.empty() && t[0] == '-' && t.find_first_not_of(std::string("0") + sep, 1) == std::string::npos)
    t.erase(0, 1);
  return t;
}

// Turns a value into a date for formatting: numbers are taken as the numeric value of a TDateTime,
// and an empty value or a boolean gives the unset date. An EZeltException raised while reading
// text becomes the unset date too, so FormatarCampo sees an empty field instead of an error.
TDateTime DataDoValor(const TValorCampo& valor) {
  return std::visit(Visitante{
                        [](std::monostate) { return TDateTime(); },
                        [](const std::string& s) {
                          try {
                            return DataHoraDoTexto(s, TZeltTipoCampo::tcDatHor);
                          } catch (const EZeltException&) {
                            return TDateTime();
                          }
                        },
                        [](std::int32_t v) { return TDateTime(v); },
                        [](std::int64_t v) { return TDateTime(static_cast<double>(v)); },
                        [](Currency v) { return TDateTime(v.ToDouble()); },
                        [](double v) { return TDateTime(Finito(v)); },
                        [](TDateTime v) { return v; },
                        [](bool) { return TDateTime(); },
                    },
                    valor);
}

// Milliseconds are left out of the test: a time of half a second past midnight still counts as
// zero, as the hour formats stop at seconds.
bool HoraZero(TDateTime d) {
  int h, n, s, ms;
  d.DecodeTime(h, n, s, ms);
  return h == 0 && n == 0 && s == 0;
}

// Left-pads with "0" to min characters, after a leading minus sign.
std::string CompletarNumero(std::string t, int min) {
  // A negative minimum must become 0 before the cast, otherwise it would turn into a huge unsigned
  // width.
  const auto largura = static_cast<std::size_t>(min < 0 ? 0 : min);
  if (t.size() >= largura) return t;
  // Zeros go in after the sign: "-5" with min 4 becomes "-005", not "00-5".
  const std::size_t pos = !t.empty() && t[0] == '-' ? 1 : 0;
  t.insert(pos, largura - t.size(), '0');
  return t;
}

// Pads text rather than a number, so a minus sign gets no special place here, unlike in
// CompletarNumero.
void Completar(std::string& t, int min) {
  if (min > 0) t = CompletarEsquerda(t, static_cast<std::size_t>(min), '0');
}

// Calls campo for the field's name only here, when an error message is being built; an empty name
// adds nothing to the message.
std::string EmCampo(const TNomeDoCampo& campo) {
  std::string nome = campo();
  return nome.empty() ? nome : " em " + nome;
}

// Being [[noreturn]], it can end a function such as CurrencyDoTexto without a return value after
// it.
[[noreturn]] void NumeroInvalido(std::string_view texto, const char* tipo, const TNomeDoCampo& campo) {
  throw EConvertError("'" + std::string(texto) + "' não é um valor " + tipo + " válido" + EmCampo(campo));
}

// Shared by InteiroDoTexto and Inteiro64DoTexto; T sets the range. Blank text is 0, while text
// that LerInteiro refuses raises EConvertError with the trimmed text and the field's name.
template <class T>
T InteiroDoCampo(std::string_view texto, const TNomeDoCampo& campo) {
  const std::string_view t = TrimView(texto);
  if (t.empty()) return 0;
  T v = 0;
  if (!LerInteiro(t, v)) NumeroInvalido(t, "inteiro", campo);
  return v;
}

[[noreturn]] void DataInvalida(std::string_view texto, const TNomeDoCampo& campo) {
  throw EConvertError("'" + std::string(texto) + "' não é uma data válida" + EmCampo(campo));
}

// Accepts ASCII digits only and refuses empty text, so a true answer means there is something to
// convert.
bool Digitos(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// Ignores the result of LerInteiro, because callers have already checked the text with Digitos and
// pass at most four digits, which fit an int.
int Numero(std::string_view s) {
  int v = 0;
  LerInteiro(s, v);
  return v;
}

// Reads "hh:mm[:ss[.fff]]" or "hhmmss", then an optional "Z" or "±hh:mm" that is dropped.
bool LerHoraDaData(std::string_view r, int& h, int& n, int& s) {
  // The compact form must be exactly six digits: "143005" is 14:30:05, but "143005Z" falls through
  // to the next test and is refused for lack of a colon.
  if (r.size() == 6 && Digitos(r)) {
    h = Numero(r.substr(0, 2));
    n = Numero(r.substr(2, 2));
    s = Numero(r.substr(4, 2));
    return true;
  }
  // The length test comes first because the tests after it index and cut the first five
  // characters.
  if (r.size() < 5 || !Digitos(r.substr(0, 2)) || r[2] != ':' || !Digitos(r.substr(3, 2))) return false;
  h = Numero(r.substr(0, 2));
  n = Numero(r.substr(3, 2));
  s = 0;
  r.remove_prefix(5);
  // A colon without two digits after it is not consumed here, so the check of the remainder at the
  // end refuses it.
  if (r.size() >= 3 && r[0] == ':' && Digitos(r.substr(1, 2))) {
    s = Numero(r.substr(1, 2));
    r.remove_prefix(3);
    // The fraction is skipped, not rounded into the seconds. At least one digit must follow the
    // mark: "14:30:05." is refused.
    if (!r.empty() && (r[0] == '.' || r[0] == ',')) {
      std::size_t i = 1;
      while (i < r.size() && r[i] >= '0' && r[i] <= '9') ++i;
      if (i == 1) return false;
      r.remove_prefix(i);
    }
  }
  // Whatever is left must be nothing, "Z" or a complete offset. The offset does not shift the
  // time: "10:00:00-03:00" yields 10:00:00.
  if (r.empty() || r == "Z" || r == "z") return true;
  return r.size() == 6 && (r[0] == '+' || r[0] == '-') && Digitos(r.substr(1, 2)) && r[3] == ':' &&
         Digitos(r.substr(4, 2));
}

}  // namespace

// 0 doubles as "not a decimal type", and TipoDecimal relies on that. A new decimal type needs its
// case here.
int CasasDecimais(TZeltTipoCampo tipo) {
  switch (tipo) {
    case TZeltTipoCampo::tcDe2: return 2;
    case TZeltTipoCampo::tcDe3: return 3;
    case TZeltTipoCampo::tcDe4: return 4;
    case TZeltTipoCampo::tcDe5: return 5;
    case TZeltTipoCampo::tcDe6: return 6;
    case TZeltTipoCampo::tcDe7: return 7;
    case TZeltTipoCampo::tcDe8: return 8;
    case TZeltTipoCampo::tcDe10: return 10;
    default: return 0;
  }
}

bool TipoDecimal(TZeltTipoCampo tipo) { return CasasDecimais(tipo) > 0; }

// The plain text of a value, before any field rules. A double that is NaN or infinite gives empty
// text here, whereas DecimalDoValor takes it as 0.
std::string TextoDoValor(const TValorCampo& valor) {
  return std::visit(Visitante{
                        [](std::monostate) { return std::string(); },
                        [](const std::string& s) { return s; },
                        [](std::int32_t v) { return FormatarInteiro(v); },
                        [](std::int64_t v) { return FormatarInteiro(v); },
                        [](Currency v) { return TextoCurrency(v); },
                        [](double v) { return std::isfinite(v) ? FormatarDoubleCurto(v) : std::string(); },
                        [](TDateTime v) { return v.ToIsoDateTime(); },
                        [](bool v) { return std::string(v ? "true" : "false"); },
                    },
                    valor);
}

// Builds the text of one field by its type, then checks its length. Problems are reported in the
// result (Vazio, ConteudoInvalido, Mensagem) and text that is too long is not cut, so the caller
// decides what to do. An ocorrencia of 0 lets a zero number count as empty; 1 makes an empty field
// draw a message when min is above 0.
TCampoFormatado FormatarCampo(TZeltTipoCampo tipo, int min, int max, int ocorrencia,
                              const TValorCampo& valor, char decimalChar, bool suprimirDecimais) {
  TCampoFormatado f;
  switch (tipo) {
    case TZeltTipoCampo::tcStr:
      f.Texto = Trim(TextoDoValor(valor));
      f.Vazio = f.Texto.empty();
      break;
    // Unlike tcStr, blanks are kept, so text made of blanks alone is not empty.
    case TZeltTipoCampo::tcStrOrig:
      f.Texto = TextoDoValor(valor);
      f.Vazio = f.Texto.empty();
      break;
    case TZeltTipoCampo::tcNumStr:
      f.Texto = Trim(TextoDoValor(valor));
      f.Vazio = f.Texto.empty();
      // An empty text is not padded, as it would otherwise become a row of zeros that looks like a
      // value.
      if (!f.Vazio) Completar(f.Texto, min);
      break;
    case TZeltTipoCampo::tcEsp:
      f.Texto = Trim(TextoDoValor(valor));
      f.Vazio = f.Texto.empty();
      f.ConteudoInvalido = !SaoSomenteNumeros(f.Texto);
      break;
    case TZeltTipoCampo::tcInt:
    case TZeltTipoCampo::tcInt64: {
      // Goes through text so that strings and numbers share one path; text that does not read as
      // an integer counts as 0. Formatting the number again drops leading zeros: "007" with min 2
      // becomes "7", then "07".
      const std::string bruto = Trim(TextoDoValor(valor));
      std::int64_t v = 0;
      if (tipo == TZeltTipoCampo::tcInt) {
        std::int32_t v32 = 0;
        if (LerInteiro(bruto, v32)) v = v32;
      } else if (!LerInteiro(bruto, v)) {
        v = 0;
      }
      f.Texto = FormatarInteiro(v);
      // Decided before padding: an optional 0 is left out rather than written as "00".
      f.Vazio = f.Texto == "0" && ocorrencia == 0;
      f.Texto = CompletarNumero(f.Texto, min);
      break;
    }
    case TZeltTipoCampo::tcDe2:
    case TZeltTipoCampo::tcDe3:
    case TZeltTipoCampo::tcDe4:
    case TZeltTipoCampo::tcDe5:
    case TZeltTipoCampo::tcDe6:
    case TZeltTipoCampo::tcDe7:
    case TZeltTipoCampo::tcDe8:
    case TZeltTipoCampo::tcDe10: {
      // The limits count digits and the separator takes one character more, so both grow by one.
      // With min 4, 0.5 as tcDe2 is "0.50", padded to five characters as "00.50".
      if (!suprimirDecimais) {
        ++min;
        ++max;
      }
      const TDecimal d = DecimalDoValor(valor);
      f.Texto = CompletarNumero(FormatarDecimalDoCampo(d, CasasDecimais(tipo), decimalChar, suprimirDecimais), min);
      // Judged on the value, not on its rounded text: an optional 0.001 as tcDe2 is written as
      // "0.00" but is not empty. A required zero is not empty either, so it draws no message for a
      // missing value.
      f.Vazio = d.Zero() && ocorrencia == 0;
      break;
    }
    case TZeltTipoCampo::tcDat:
    case TZeltTipoCampo::tcDatHor:
    case TZeltTipoCampo::tcDatCFe:
    case TZeltTipoCampo::tcDatVcto:
    case TZeltTipoCampo::tcDatHorCFe:
    case TZeltTipoCampo::tcDatUSA: {
      const TDateTime d = DataDoValor(valor);
      f.Vazio = d.IsUnset();
      // An unset date leaves Texto empty and counts as empty whatever ocorrencia is, unlike a zero
      // number.
      if (f.Vazio) break;
      switch (tipo) {
        case TZeltTipoCampo::tcDat: f.Texto = d.Format("yyyy-mm-dd"); break;
        case TZeltTipoCampo::tcDatHor: f.Texto = d.ToIsoDateTime(); break;
        case TZeltTipoCampo::tcDatCFe: f.Texto = d.Format("yyyymmdd"); break;
        case TZeltTipoCampo::tcDatVcto: f.Texto = d.Format("dd/mm/yyyy"); break;
        // In these patterns "nn" is the minutes, since "mm" is the month.
        case TZeltTipoCampo::tcDatHorCFe: f.Texto = d.Format("yyyymmddhhnnss"); break;
        default: f.Texto = d.Format("mm/dd/yyyy"); break;
      }
      break;
    }
    case TZeltTipoCampo::tcHor:
    case TZeltTipoCampo::tcHorCFe: {
      const TDateTime d = DataDoValor(valor);
      // Midnight cannot be told from a missing time here: 00:00:00 leaves the text empty.
      f.Vazio = HoraZero(d);
      if (!f.Vazio) f.Texto = d.Format(tipo == TZeltTipoCampo::tcHor ? "hh:nn:ss" : "hhnnss");
      break;
    }
    case TZeltTipoCampo::tcBool: {
      bool b = false;
      // Text is true for "true" in either case or for "1". Other types are true when not zero, and
      // an empty variant is false.
      if (const auto* p = std::get_if<bool>(&valor)) b = *p;
      else if (const auto* s = std::get_if<std::string>(&valor)) b = BooleanoDoTexto(*s) || Trim(*s) == "1";
      else b = !DecimalDoValor(valor).Zero();
      f.Texto = b ? "true" : "false";
      break;
    }
  }

  const auto comprimento = static_cast<int>(ComprimentoTexto(f.Texto));
  // Uses the final text, after padding, so a padded number already meets the minimum.
  if (ocorrencia == 1 && f.Vazio && min > 0) {
    f.Mensagem = "Nenhum valor informado";
  } else if (comprimento < min && comprimento > 1) {
    f.Mensagem = "Tamanho menor que o mínimo permitido";
  }
  if (comprimento > max) f.Mensagem = "Tamanho maior que o máximo permitido";
  // Appends the value as given, not the padded text, so that it can be found in the source data:
  // 123456 as tcInt with max 5 ends in "[123456]". A missing value has nothing to show.
  if (!f.Mensagem.empty() && f.Mensagem.find("Nenhum valor informado") == std::string::npos && !f.Vazio)
    f.Mensagem += " [" + TextoDoValor(valor) + "]";
  return f;
}

std::string LimparTextoDoNo(bool retirarEspacos, std::string_view texto, bool retirarAcentos,
                            bool substituirQuebrasLinha, std::string_view quebraDeLinha) {
  // Declared outside the block because texto becomes a view of it and is read until the end of the
  // function.
  std::string acentos;
  if (retirarAcentos) {
    acentos = TiraAcentos(texto);
    texto = acentos;
  }
  // One pass: blank runs collapse, then line breaks (CR LF, lone CR, LF) are replaced; a text
  // that is blank keeps its breaks for the final trim to remove.
  const bool quebras = substituirQuebrasLinha && texto.find_first_of("\r\n") != std::string_view::npos &&
                       !Trim(texto).empty();
  std::string r;
  r.reserve(texto.size() + 8);
  bool brancoAnterior = false;  // the last character kept was a blank of the text itself
  for (std::size_t i = 0; i < texto.size(); ++i) {
    const char c = texto[i];
    if (c == ' ' && retirarEspacos && brancoAnterior) continue;
    // A line break resets this, so a blank after a break survives: "a", blank, LF, blank, "b" with
    // ";" as the replacement gives "a ; b".
    brancoAnterior = c == ' ';
    if (quebras && (c == '\r' || c == '\n')) {
      // CR LF is one break: without skipping the LF, the replacement would be written twice.
      if (c == '\r' && i + 1 < texto.size() && texto[i + 1] == '\n') ++i;
      r += quebraDeLinha;
      continue;
    }
    r += c;
  }
  return Trim(r);
}

std::int32_t InteiroDoTexto(std::string_view texto, TNomeDoCampo campo) {
  return InteiroDoCampo<std::int32_t>(texto, campo);
}

std::int64_t Inteiro64DoTexto(std::string_view texto, TNomeDoCampo campo) {
  return InteiroDoCampo<std::int64_t>(texto, campo);
}

// Strict where DecimalDoValor is lenient: blank text is 0, but text that is no number raises
// EConvertError naming the field.
double DecimalDoTexto(std::string_view texto, TNomeDoCampo campo) {
  const std::string_view t = TrimView(texto);
  if (t.empty()) return 0.0;
  double v = 0.0;
  if (!LerDouble(t, v)) NumeroInvalido(t, "numérico", campo);
  return v;
}

// Converts straight from text to Currency, with no double in between to add its own rounding.
// Blank text is 0.
Currency CurrencyDoTexto(std::string_view texto, TNomeDoCampo campo) {
  const std::string_view t = TrimView(texto);
  if (t.empty()) return Currency();
  try {
    return Currency::FromStringHalfEven(t);
  } catch (const EConvertError&) {
    // Text that is no number, or a number beyond the type: either way this field's text.
    NumeroInvalido(t, "numérico", campo);
  }
}

TDateTime HoraDoTexto(std::string_view texto, bool formatoCFe, TNomeDoCampo campo) {
  const std::string t = Trim(texto);
  if (t.empty()) return TDateTime();
  // Parts are taken by position and the characters between them are not checked: offsets 0, 3 and
  // 6 for "14:30:05", or 0, 2 and 4 for "143005".
  const std::size_t pm = formatoCFe ? 2 : 3, ps = formatoCFe ? 4 : 6;
  // Returns an empty part beyond the end of the text, where substr could raise std::out_of_range.
  const auto parte = [&](std::size_t pos) { return pos < t.size() ? std::string_view(t).substr(pos, 2) : std::string_view(); };
  int h = 0, n = 0, s = 0;
  if (!LerInteiro(parte(0), h) || !LerInteiro(parte(pm), n))
    throw EConvertError("'" + t + "' não é uma hora válida" + EmCampo(campo));
  // Seconds are optional, so "14:30" gives 14:30:00, while an hour or minute that does not read
  // raises.
  if (!LerInteiro(parte(ps), s)) s = 0;
  return TDateTime::EncodeTime(h, n, s);
}

// Reads a date with an optional time. tipo matters only for the two forms that end in the year;
// the other types accept the same layouts, tried in turn: yyyy-mm-dd (or with "/"), yyyymmdd,
// yyyymm. Blank text is the unset date, and text of no known layout raises EConvertError.
TDateTime DataHoraDoTexto(std::string_view texto, TZeltTipoCampo tipo, TNomeDoCampo campo) {
  const std::string t = Trim(texto);
  if (t.empty()) return TDateTime();
  const std::string_view v(t);
  // The day starts at 1 for the layout without one: "202405" is 2024-05-01.
  int a = 0, m = 0, d = 1;
  std::string_view ano, resto;
  if (tipo == TZeltTipoCampo::tcDatVcto || tipo == TZeltTipoCampo::tcDatUSA) {
    // dd/mm/yyyy or mm/dd/yyyy
    if (v.size() < 10 || !Digitos(v.substr(0, 2)) || !Digitos(v.substr(3, 2)) || !Digitos(v.substr(6, 4)) ||
        (v[2] != '/' && v[2] != '-') || v[5] != v[2])
      DataInvalida(t, campo);
    const int p1 = Numero(v.substr(0, 2)), p2 = Numero(v.substr(3, 2));
    // "05/06/2024" is 5 June as tcDatVcto and 6 May as tcDatUSA.
    d = tipo == TZeltTipoCampo::tcDatVcto ? p1 : p2;
    m = tipo == TZeltTipoCampo::tcDatVcto ? p2 : p1;
    ano = v.substr(6, 4);
    resto = v.substr(10);
  } else if (v.size() >= 10 && Digitos(v.substr(0, 4)) && (v[4] == '-' || v[4] == '/') && v[7] == v[4] &&
             Digitos(v.substr(5, 2)) && Digitos(v.substr(8, 2))) {
    ano = v.substr(0, 4);
    m = Numero(v.substr(5, 2));
    d = Numero(v.substr(8, 2));
    resto = v.substr(10);
  } else if (v.size() >= 8 && Digitos(v.substr(0, 8))) {
    ano = v.substr(0, 4);
    m = Numero(v.substr(4, 2));
    d = Numero(v.substr(6, 2));
    // What follows the eight digits is read as a time, so "20240501143005" leaves "143005", the
    // compact form LerHoraDaData accepts.
    resto = v.substr(8);
  } else if (v.size() == 6 && Digitos(v)) {
    ano = v.substr(0, 4);
    m = Numero(v.substr(4, 2));
    resto = {};
  } else {
    DataInvalida(t, campo);
  }
  // Must come before the date is encoded, so that "0000-00-00" means no date instead of an error.
  // A time after it is not looked at.
  if (ano == "0000") return TDateTime();
  a = Numero(ano);
  int h = 0, n = 0, s = 0;
  if (!resto.empty()) {
    // The separator is optional, but once text follows the date it must hold a full time:
    // "2024-05-01T" is refused.
    if (resto[0] == 'T' || resto[0] == 't' || resto[0] == ' ') resto.remove_prefix(1);
    if (!LerHoraDaData(resto, h, n, s)) DataInvalida(t, campo);
  }
  try {
    return TDateTime::EncodeDateTime(a, m, d, h, n, s);
  } catch (const EConvertError&) {
    DataInvalida(t, campo);  // "2024-02-30": read, but no day of the calendar
  }
}

// Only "true" counts, in either case; other text is false without an error. FormatarCampo adds "1"
// on its own side.
bool BooleanoDoTexto(std::string_view texto) { return IgualSemCaixa(Trim(texto), "true"); }

// The reverse of FormatarCampo: the type decides which alternative of the variant comes back, and
// nomeDoNo serves the error messages. Decimal types come back as double, so a caller that needs a
// Currency uses CurrencyDoTexto.
TValorCampo ValorTipadoDoTexto(std::string_view texto, TZeltTipoCampo tipo, std::string_view nomeDoNo) {
  switch (tipo) {
    case TZeltTipoCampo::tcStr:
    case TZeltTipoCampo::tcEsp:
    case TZeltTipoCampo::tcStrOrig:
    // tcStrOrig is trimmed here as well, although FormatarCampo writes it with its blanks.
    case TZeltTipoCampo::tcNumStr: return Trim(texto);
    case TZeltTipoCampo::tcInt: return InteiroDoTexto(texto, nomeDoNo);
    case TZeltTipoCampo::tcInt64: return Inteiro64DoTexto(texto, nomeDoNo);
    case TZeltTipoCampo::tcDe2:
    case TZeltTipoCampo::tcDe3:
    case TZeltTipoCampo::tcDe4:
    case TZeltTipoCampo::tcDe5:
    case TZeltTipoCampo::tcDe6:
    case TZeltTipoCampo::tcDe7:
    case TZeltTipoCampo::tcDe8:
    case TZeltTipoCampo::tcDe10: return DecimalDoTexto(texto, nomeDoNo);
    case TZeltTipoCampo::tcHor: return HoraDoTexto(texto, false, nomeDoNo);
    case TZeltTipoCampo::tcHorCFe: return HoraDoTexto(texto, true, nomeDoNo);
    case TZeltTipoCampo::tcDat:
    case TZeltTipoCampo::tcDatHor:
    case TZeltTipoCampo::tcDatCFe:
    case TZeltTipoCampo::tcDatHorCFe:
    case TZeltTipoCampo::tcDatVcto:
    case TZeltTipoCampo::tcDatUSA: return DataHoraDoTexto(texto, tipo, nomeDoNo);
    case TZeltTipoCampo::tcBool: return BooleanoDoTexto(texto);
  }
  // Reached only by a type that has no case above.
  throw EZeltException("Node <" + std::string(nomeDoNo) + "> com conteúdo inválido. " + Trim(texto));
}

// Any value other than taHomologacao gives "1".
std::string CodigoAmbienteXml(TZeltTipoAmbiente ambiente) {
  return ambiente == TZeltTipoAmbiente::taHomologacao ? "2" : "1";
}

TZeltTipoAmbiente AmbienteXmlDoCodigo(bool& ok, std::string_view codigo) {
  // Texts and values are paired by position, so both arrays must keep the same order and agree
  // with CodigoAmbienteXml.
  static constexpr std::string_view kTextos[] = {"1", "2"};
  static constexpr TZeltTipoAmbiente kValores[] = {TZeltTipoAmbiente::taProducao,
                                                   TZeltTipoAmbiente::taHomologacao};
  return EnumeradoDaListaXml<TZeltTipoAmbiente>(ok, codigo, kTextos, kValores);
}

}  // namespace zelt
