// platform/core/numbers.cpp
// Number text without the locale. A double is first turned into its shortest decimal form
// (std::to_chars), and every rounding happens on those decimal digits as text, so the
// binary error of 1.005 (really 1.00499999999999989...) never decides a tie. Readers go
// through std::from_chars. Non-finite values cannot be written and raise EConvertError.
#include "platform/core/numbers.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "platform/core/exceptions.hpp"

namespace zelt {

namespace {

// A double's shortest decimal form lies within 10^-324 .. 10^309, so more decimals than
// this never round anything; the cap only keeps an absurd request from allocating without bound.
constexpr int kMaxCasas = 350;

// |value| = digitos × 10^expoente, digitos without leading zeros ("0" for zero).
struct TDecimalCurto {
  bool negativo = false;
  std::string digitos;
  int expoente = 0;
};

TDecimalCurto DecimalCurto(double value) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  const std::string_view t(buf, static_cast<std::size_t>(r.ptr - buf));  // "-1.005e+00"
  TDecimalCurto d;
  std::size_t i = 0;
  if (t[i] == '-') {
    d.negativo = true;
    ++i;
  }
  const std::size_t e = t.find('e');
  for (; i < e; ++i)
    if (t[i] != '.') d.digitos += t[i];
  int exp10 = 0;
  const char* inicio = t.data() + e + 1;
  if (*inicio == '+') ++inicio;
  std::from_chars(inicio, t.data() + t.size(), exp10);
  d.expoente = exp10 - static_cast<int>(d.digitos.size() - 1);
  return d;
}

int CasasValidas(int decimals) { return std::clamp(decimals, 0, kMaxCasas); }

// The digits of |value| rounded to casas decimals, halves away from zero; the last casas
// digits are the decimals and at least one digit stands before them.
std::string DigitosArredondados(const TDecimalCurto& d, int casas) {
  std::string s = d.digitos;
  if (d.expoente >= -casas) {
    s.append(static_cast<std::size_t>(d.expoente + casas), '0');
  } else {
    const auto descartar = static_cast<std::size_t>(-casas - d.expoente);
    if (s.size() < descartar + 1) s.insert(0, descartar + 1 - s.size(), '0');
    const bool subir = s[s.size() - descartar] >= '5';
    s.resize(s.size() - descartar);
    if (subir) {
      std::size_t k = s.size();
      while (k > 0 && s[k - 1] == '9') s[--k] = '0';
      if (k == 0)
        s.insert(0, 1, '1');
      else
        ++s[k - 1];
    }
  }
  const auto minimo = static_cast<std::size_t>(casas) + 1;
  if (s.size() < minimo) s.insert(0, minimo - s.size(), '0');
  return s;
}

// Plain decimal text (never an exponent) of the digits with casas decimals.
std::string TextoDecimal(bool negativo, const std::string& digitos, int casas, char sep) {
  const std::size_t ponto = digitos.size() - static_cast<std::size_t>(casas);
  std::size_t inicio = digitos.find_first_not_of('0');
  const bool zero = inicio == std::string::npos;
  inicio = std::min(zero ? ponto - 1 : inicio, ponto - 1);
  std::string out;
  if (negativo && !zero) out += '-';
  out.append(digitos, inicio, ponto - inicio);
  if (casas > 0) {
    out += sep;
    out.append(digitos, ponto, std::string::npos);
  }
  return out;
}

void ExigirFinito(double value) {
  if (!std::isfinite(value)) throw EConvertError("Valor numérico não finito não pode ser escrito");
}

// Optional sign and the digits that follow; false when anything else is there.
bool SeparaSinal(std::string_view text, bool& negativo, std::string_view& digitos) {
  negativo = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negativo = text[0] == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return false;
  digitos = text;
  return true;
}

}  // namespace

double ArredondarDecimal(double value, int decimals) {
  if (!std::isfinite(value)) return value;
  const int casas = CasasValidas(decimals);
  const TDecimalCurto d = DecimalCurto(value);
  if (d.expoente >= -casas) return value;  // already exact at this many places
  const std::string texto = TextoDecimal(d.negativo, DigitosArredondados(d, casas), casas, '.');
  double r = 0;
  std::from_chars(texto.data(), texto.data() + texto.size(), r, std::chars_format::fixed);
  return r;
}

std::string FormatarDecimal(double value, int decimals, char sep) {
  ExigirFinito(value);
  const int casas = CasasValidas(decimals);
  const TDecimalCurto d = DecimalCurto(value);
  return TextoDecimal(d.negativo, DigitosArredondados(d, casas), casas, sep);
}

std::string FormatarDoubleCurto(double value) {
  ExigirFinito(value);
  const TDecimalCurto d = DecimalCurto(value);
  const int casas = d.expoente < 0 ? -d.expoente : 0;
  return TextoDecimal(d.negativo, DigitosArredondados(d, casas), casas, '.');
}

std::string FormatarInteiro(std::int64_t value) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, r.ptr);
}

std::string SoUltimoSeparadorDecimal(std::string_view text) {
  const std::size_t ultimo = text.find_last_of(".,");
  std::string r;
  r.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '.' && text[i] != ',') r += text[i];
    else if (i == ultimo) r += '.';
  }
  return r;
}

bool LerDouble(std::string_view text, double& value) {
  bool negativo = false;
  std::string_view corpo;
  if (!SeparaSinal(text, negativo, corpo)) return false;
  std::string normal = negativo ? "-" : "";
  bool separador = false;
  bool algumDigito = false;
  for (char c : corpo) {
    if (c == '.' || c == ',') {
      if (separador) return false;
      separador = true;
      normal += '.';
    } else if (c >= '0' && c <= '9') {
      algumDigito = true;
      normal += c;
    } else {
      return false;
    }
  }
  if (!algumDigito) return false;
  double r = 0;
  const auto res = std::from_chars(normal.data(), normal.data() + normal.size(), r, std::chars_format::fixed);
  if (res.ec != std::errc() || res.ptr != normal.data() + normal.size()) return false;
  value = r;
  return true;
}

bool LerInteiro(std::string_view text, std::int64_t& value) {
  bool negativo = false;
  std::string_view corpo;
  if (!SeparaSinal(text, negativo, corpo)) return false;
  if (!std::all_of(corpo.begin(), corpo.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
  // Read with the sign in place so the most negative value is reachable.
  const std::string normal = (negativo ? "-" : "") + std::string(corpo);
  std::int64_t r = 0;
  const auto res = std::from_chars(normal.data(), normal.data() + normal.size(), r);
  if (res.ec != std::errc() || res.ptr != normal.data() + normal.size()) return false;
  value = r;
  return true;
}

bool LerInteiro(std::string_view text, int& value) {
  std::int64_t r = 0;
  if (!LerInteiro(text, r) || r < std::numeric_limits<int>::min() || r > std::numeric_limits<int>::max())
    return false;
  value = static_cast<int>(r);
  return true;
}

std::int64_t LerInteiroDef(std::string_view text, std::int64_t def) {
  std::int64_t r = def;
  return LerInteiro(text, r) ? r : def;
}

double LerDoubleDef(std::string_view text, double def) {
  double r = def;
  return LerDouble(text, r) ? r : def;
}

}  // namespace zelt
