// platform/core/mascara_numero.cpp
// The picture is read once into its parts (literal prefix, digit counts, grouping, literal
// suffix); the number is rounded and written by FormatarDecimal, then laid into those parts.
#include "platform/core/mascara_numero.hpp"

#include <cmath>
#include <cstddef>

#include "platform/core/numbers.hpp"

namespace zelt {
namespace {

bool EhMarcador(char c) { return c == '0' || c == '#' || c == '.' || c == ','; }

struct TMascara {
  std::string prefixo;
  std::string sufixo;
  int inteirosMinimos = 0;  // digits always written before the point
  int decimaisMinimos = 0;  // decimals kept even when they are zeros
  int decimaisMaximos = 0;  // the rounding place
  bool milhares = false;
};

TMascara LerMascara(std::string_view m) {
  TMascara r;
  const std::size_t inicio = [&] {
    for (std::size_t i = 0; i < m.size(); ++i)
      if (EhMarcador(m[i])) return i;
    return m.size();
  }();
  std::size_t fim = m.size();  // one past the last marker
  while (fim > inicio && !EhMarcador(m[fim - 1])) --fim;
  r.prefixo = std::string(m.substr(0, inicio));
  r.sufixo = std::string(m.substr(fim));

  const std::string_view corpo = m.substr(inicio, fim - inicio);
  const std::size_t ponto = corpo.find('.');
  const std::string_view inteira = corpo.substr(0, ponto);
  const std::string_view decimal =
      ponto == std::string_view::npos ? std::string_view{} : corpo.substr(ponto + 1);

  r.milhares = inteira.find(',') != std::string_view::npos;
  // From the first "0" of the integer part on, every digit place is required ("#0#" needs 2).
  bool obrigatorio = false;
  for (char c : inteira) {
    if (c == '0') obrigatorio = true;
    if (obrigatorio && (c == '0' || c == '#')) ++r.inteirosMinimos;
  }
  int posicao = 0;
  for (char c : decimal) {
    if (c != '0' && c != '#') continue;
    ++posicao;
    if (c == '0') r.decimaisMinimos = posicao;
  }
  r.decimaisMaximos = posicao;
  return r;
}

std::string Agrupar(const std::string& digitos) {
  std::string r;
  const std::size_t n = digitos.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0 && (n - i) % 3 == 0) r += '.';
    r += digitos[i];
  }
  return r;
}

}  // namespace

std::string MascaraDeCasasDecimais(int casas) {
  if (casas <= 0) return "0";
  return ",0." + std::string(static_cast<std::size_t>(casas), '0');
}

std::string FormatarComMascara(double valor, std::string_view mascara) {
  const TMascara m = LerMascara(mascara.empty() ? std::string_view(",0.00") : mascara);
  // FormatarDecimal rounds halves away from zero and refuses NaN and infinities.
  const std::string texto = FormatarDecimal(std::fabs(valor), m.decimaisMaximos);
  const std::size_t ponto = texto.find('.');
  std::string inteira = texto.substr(0, ponto);
  std::string decimal = ponto == std::string::npos ? std::string() : texto.substr(ponto + 1);

  while (decimal.size() > static_cast<std::size_t>(m.decimaisMinimos) && decimal.back() == '0')
    decimal.pop_back();
  const std::size_t zeros = inteira.find_first_not_of('0');
  inteira = zeros == std::string::npos ? std::string() : inteira.substr(zeros);
  if (inteira.size() < static_cast<std::size_t>(m.inteirosMinimos))
    inteira.insert(0, static_cast<std::size_t>(m.inteirosMinimos) - inteira.size(), '0');
  if (inteira.empty() && decimal.empty()) inteira = "0";  // "#" of zero still shows a digit

  const bool zero = texto.find_first_not_of("0.") == std::string::npos;
  std::string r = valor < 0 && !zero ? "-" : "";
  r += m.prefixo;
  r += m.milhares ? Agrupar(inteira) : inteira;
  if (!decimal.empty()) r += ',' + decimal;
  r += m.sufixo;
  return r;
}

}  // namespace zelt
