// fiscal/formats/nfe_ini_valores.cpp
// Number and date texts of the document INI, and its loading from text or file.
#include "fiscal/formats/nfe_ini_valores.hpp"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "platform/core/exceptions.hpp"
#include "platform/core/ini_file.hpp"
#include "platform/core/text.hpp"

namespace zelt {

namespace {

// Turns numbers and dates into INI text and back, and fills an INI object from text or from a
// file. The writing side takes separators and date order from the TFormatoIni the caller passes;
// the reading side is more lenient and takes "." or "," as decimal point and several date
// separators. Nothing is kept between calls. A number text that does not convert gives false,
// while bad dates, amounts out of range and unusable INI sources raise exceptions.
std::string DoisDigitos(int n) { return n < 10 ? "0" + std::to_string(n) : std::to_string(n); }

// Refuses signs, blanks and the empty text, which makes it the guard that must run before each
// std::stoi in the date reader.
bool SoDigitos(std::string_view s) {
  if (s.empty()) return false;
  for (const char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

[[noreturn]] void DataInvalida(std::string_view texto) {
  throw EConvertError("'" + std::string(texto) + "' não é uma data e hora válida");
}

}  // namespace

std::string TextoGeral(double valor, const TFormatoIni& formato) {
  if (std::isnan(valor)) return "NAN";
  if (std::isinf(valor)) return valor < 0 ? "-INF" : "INF";
  // Negative zero compares equal to 0 as well, so "-0" is not written.
  if (valor == 0) return "0";
  // 15 significant digits as d.dddddddddddddde±x: digits and exponent taken apart.
  char buf[64];
  // Fourteen decimals after the leading digit make 15 significant ones, which hides binary noise:
  // 0.1 + 0.2 becomes 3.00000000000000e-01 and ends as "0,3".
  const auto r = std::to_chars(buf, buf + sizeof buf, valor, std::chars_format::scientific, 14);
  const std::string_view cientifico(buf, static_cast<std::size_t>(r.ptr - buf));
  const std::size_t e = cientifico.find('e');
  std::string_view mantissa = cientifico.substr(0, e);
  const bool negativo = mantissa.front() == '-';
  if (negativo) mantissa.remove_prefix(1);
  std::string digitos;
  for (const char c : mantissa)
    if (c != '.') digitos += c;
  while (digitos.size() > 1 && digitos.back() == '0') digitos.pop_back();
  int expoente = 0;
  std::string_view textoExp = cientifico.substr(e + 1);
  // std::from_chars takes no leading plus sign; with "+01" it would leave expoente at 0.
  if (textoExp.front() == '+') textoExp.remove_prefix(1);
  std::from_chars(textoExp.data(), textoExp.data() + textoExp.size(), expoente);

  std::string saida = negativo ? "-" : "";
  // 1E15 has expoente 15 and takes the exponent form; 0.00001 has -5 and is still written as
  // "0,00001".
  if (expoente < -5 || expoente >= 15) {
    saida += digitos[0];
    if (digitos.size() > 1) {
      saida += formato.SeparadorDecimal;
      saida.append(digitos, 1);
    }
    saida += 'E';
    saida += std::to_string(expoente);
    return saida;
  }
  if (expoente < 0) {
    saida += '0';
    saida += formato.SeparadorDecimal;
    // 0.00123 has the digits "123" and expoente -3, so two zeros go after the separator:
    // "0,00123".
    saida.append(static_cast<std::size_t>(-expoente - 1), '0');
    saida += digitos;
    return saida;
  }
  // 1200 gives the digits "12" and inteiros 4, so two zeros are put back; 10.5 gives "105" and
  // inteiros 2, so the separator goes after "10".
  const auto inteiros = static_cast<std::size_t>(expoente) + 1;
  if (digitos.size() <= inteiros) {
    saida += digitos;
    saida.append(inteiros - digitos.size(), '0');
  } else {
    saida.append(digitos, 0, inteiros);
    saida += formato.SeparadorDecimal;
    saida.append(digitos, inteiros);
  }
  return saida;
}

std::string TextoData(TDateTime data, const TFormatoIni& formato) {
  int a = 0, m = 0, d = 0;
  data.DecodeDate(a, m, d);
  const std::string ano = CompletarEsquerda(std::to_string(a), 4);
  const char s = formato.SeparadorData;
  switch (formato.Ordem) {
    case TOrdemData::MDA: return DoisDigitos(m) + s + DoisDigitos(d) + s + ano;
    case TOrdemData::AMD: return ano + s + DoisDigitos(m) + s + DoisDigitos(d);
    case TOrdemData::DMA: break;
  }
  return DoisDigitos(d) + s + DoisDigitos(m) + s + ano;
}

std::string TextoDataHora(TDateTime data, const TFormatoIni& formato) {
  int h = 0, n = 0, s = 0, ms = 0;
  data.DecodeTime(h, n, s, ms);
  std::string texto = TextoData(data, formato);
  // Milliseconds only decide whether the time is shown. They are not written, so half a second
  // past midnight reads 00:00:00.
  if (h == 0 && n == 0 && s == 0 && ms == 0) return texto;
  const char sh = formato.SeparadorHora;
  return texto + ' ' + DoisDigitos(h) + sh + DoisDigitos(n) + sh + DoisDigitos(s);
}

bool LerNumeroTolerante(std::string_view texto, double& valor) {
  std::string t = Trim(texto);
  if (t.empty()) return false;
  // A lone separator is the decimal point too: "1.234" is read as 1.234, not as a number above a
  // thousand.
  const std::size_t ultimo = t.find_last_of(".,");
  std::string normal;
  normal.reserve(t.size());
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (t[i] == '.' || t[i] == ',') {
      if (i == ultimo) normal += '.';
    } else {
      normal += t[i];
    }
  }
  std::string_view v = normal;
  if (v.starts_with('+')) v.remove_prefix(1);
  if (v.empty() || v.front() == '+' || v.front() == ' ') return false;
  double lido = 0;
  const auto r = std::from_chars(v.data(), v.data() + v.size(), lido, std::chars_format::general);
  // Left-over text ("12x"), a value out of range and the words "inf" and "nan", which
  // std::from_chars accepts, all fail here, before valor is touched.
  if (r.ec != std::errc() || r.ptr != v.data() + v.size() || !std::isfinite(lido)) return false;
  valor = lido;
  return true;
}

Currency MoedaDeNumero(double valor) {
  // nearbyint under the default rounding mode: halves to even.
  const double unidades = std::nearbyint(valor * 10000.0);
  // The negated comparison also catches NaN, which compares false with everything. The limit lies
  // below the largest int64, so the cast that follows is defined.
  if (!(std::fabs(unidades) < 9.2e18)) throw EConvertError("Valor fora dos limites do tipo monetário");
  return Currency::FromUnits(static_cast<std::int64_t>(unidades));
}

TDateTime LerDataHoraTolerante(std::string_view texto, const TFormatoIni& formato) {
  std::string t = Trim(texto);
  if (t.empty() || t == "0") return {};
  if (t.back() == 'Z' || t.back() == 'z') {
    t.pop_back();
  } else if (t.size() > 6 && (t[t.size() - 6] == '-' || t[t.size() - 6] == '+') &&
             t[t.size() - 3] == ':') {
    // In "2024-03-15 10:20:30-03:00" the sign stands six characters from the end and the colon
    // three, so the offset goes and 10:20:30 stays as it is.
    t.resize(t.size() - 6);
  }
  t = Trim(t);
  const std::size_t branco = t.find(' ');
  const std::string_view data = std::string_view(t).substr(0, branco);
  const std::string hora = branco == std::string::npos ? std::string() : Trim(t.substr(branco + 1));

  std::vector<std::string> partes(1);
  for (const char c : data) {
    if (c == '/' || c == '-' || c == '.' || c == formato.SeparadorData)
      partes.emplace_back();
    else
      partes.back() += c;
  }
  if (partes.size() != 3) DataInvalida(texto);
  for (const auto& p : partes)
    if (!SoDigitos(p) || p.size() > 4) DataInvalida(texto);
  // Each part has one to four digits by now, so std::stoi can neither fail nor overflow.
  int n[3] = {std::stoi(partes[0]), std::stoi(partes[1]), std::stoi(partes[2])};
  int dia = 0, mes = 0, ano = 0;
  // Remembers which part was the year, because the length of its text decides on the century: "24"
  // becomes 2024, "0024" stays 24.
  std::size_t posAno = 2;
  if (partes[0].size() > 2 || formato.Ordem == TOrdemData::AMD) {
    ano = n[0], mes = n[1], dia = n[2], posAno = 0;
  } else if (formato.Ordem == TOrdemData::MDA) {
    mes = n[0], dia = n[1], ano = n[2];
  } else {
    dia = n[0], mes = n[1], ano = n[2];
  }
  if (partes[posAno].size() <= 2) ano += 2000;  // a two-digit year is of this century

  int h = 0, mi = 0, s = 0;
  if (!hora.empty()) {
    std::vector<std::string> campos(1);
    for (const char c : hora) {
      if (c == ':' || c == formato.SeparadorHora)
        campos.emplace_back();
      else
        campos.back() += c;
    }
    if (campos.size() < 2 || campos.size() > 3) DataInvalida(texto);
    for (const auto& c : campos)
      if (!SoDigitos(c) || c.size() > 2) DataInvalida(texto);
    h = std::stoi(campos[0]);
    mi = std::stoi(campos[1]);
    if (campos.size() == 3) s = std::stoi(campos[2]);
  }
  // An EConvertError from the encoding is replaced by one that names the whole text the caller
  // passed.
  try {
    return TDateTime::EncodeDateTime(ano, mes, dia, h, mi, s);
  } catch (const EConvertError&) {
    DataInvalida(texto);
  }
}

void CarregarIniDeTextoOuArquivo(TZeltIniFile& ini, std::string_view textoOuArquivo) {
  const std::string_view s = textoOuArquivo;
  // This test comes before the size limit, so INI text may have any length. A path holding all
  // three characters would be taken as text.
  if (s.find('[') != s.npos && s.find(']') != s.npos && s.find('=') != s.npos) {
    ini.SetText(s);
    return;
  }
  if (s.empty() || s.size() > 254 || (s.find('<') != s.npos && s.find('>') != s.npos))
    throw EZeltException("String INI informada não é válida.");
  const std::filesystem::path arquivo{std::string(s)};
  std::error_code ec;
  // The error_code overload does not throw; a directory, or a path that cannot be examined, is
  // reported as not found too.
  if (!std::filesystem::is_regular_file(arquivo, ec))
    throw EZeltException("Arquivo: " + std::string(s) + " não encontrado.");
  ini.LoadFromFile(arquivo);
}

}  // namespace zelt
