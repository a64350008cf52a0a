// fiscal/model/mascaras.cpp
// Display masks of identification numbers. Widths and positions count characters, so a text
// with accented letters is laid out by character, never split inside one.
#include "fiscal/model/mascaras.hpp"

#include <vector>

#include "fiscal/model/validador_texto.hpp"
#include "platform/core/numbers.hpp"
#include "platform/core/text.hpp"

namespace zelt {

namespace {

using validador::Caracteres;

// Cuts s into consecutive groups of the given widths (in characters) joined by the separators;
// a short text gives short (possibly empty) groups.
std::string Agrupar(std::string_view s, std::initializer_list<std::size_t> larguras,
                    std::initializer_list<std::string_view> separadores) {
  // Needs one separator fewer than there are widths, since sep advances unchecked before each
  // group but the first. Characters past the sum of the widths are dropped.
  std::string r;
  std::size_t inicio = 0;
  auto sep = separadores.begin();
  bool primeiro = true;
  for (std::size_t largura : larguras) {
    if (!primeiro) r += *sep++;
    primeiro = false;
    r += SubTexto(s, inicio, largura);
    inicio += largura;
  }
  return r;
}

// Punctuation is not counted, so "123.456.789-09" and "12345678909" both give 11. Going byte by
// byte is enough because only ASCII characters count.
std::size_t ContarLetrasEDigitos(std::string_view s) {
  std::size_t n = 0;
  for (char c : s)
    if (validador::EhDigito(c) || validador::EhLetraAscii(c)) ++n;
  return n;
}

}  // namespace

std::string PreencherMascaraNumerica(std::string_view texto, std::string_view mascara) {
  const std::string limpo = Trim(texto);
  const auto txt = Caracteres(limpo);
  const auto msk = Caracteres(mascara);
  // d is how many characters the mask has beyond the text, negative when the text is longer; hence
  // the signed types.
  const auto d = static_cast<std::ptrdiff_t>(msk.size()) - static_cast<std::ptrdiff_t>(txt.size());
  auto k = static_cast<std::ptrdiff_t>(msk.size());
  // The views point into limpo and mascara, so both must outlive the join below.
  std::vector<std::string_view> saida(msk.size());
  for (std::size_t i = msk.size(); i-- > 0;) {
    if (msk[i] == "*") {
      // k drops only at a "*", so k - d - 1 walks the text backwards from its last character
      // whatever literals lie between. For "12" in "****", d is 2: k = 4 and 3 take "2" and "1",
      // then k = 2 fails the test and gives "0".
      saida[i] = (d < k) ? txt[static_cast<std::size_t>(k - d - 1)] : std::string_view("0");
      --k;
    } else {
      saida[i] = msk[i];
    }
  }
  std::string r;
  r.reserve(mascara.size() + limpo.size());
  for (auto c : saida) r += c;
  return r;
}

std::string MascararCPF(std::string_view texto) {
  const std::string n = PadEsquerda(SomenteNumeros(texto), 11, '0');
  return Agrupar(n, {3, 3, 3, 2}, {".", ".", "-"});
}

std::string MascararCNPJ(std::string_view texto) {
  // Padding before grouping keeps all groups full: "191" becomes "00.000.000/0001-91".
  const std::string n = PadEsquerda(SomenteLetrasENumeros(texto), 14, '0');
  return Agrupar(n, {2, 3, 3, 4, 2}, {".", ".", "/", "-"});
}

std::string MascararCAEPF(std::string_view texto) {
  const std::string n = PadEsquerda(SomenteNumeros(texto), 14, '0');
  return Agrupar(n, {3, 3, 3, 3, 2}, {".", ".", "/", "-"});
}

std::string MascararCNPJouCPF(std::string_view texto) {
  // Counts instead of using the text's length, so a number that already carries its mask is still
  // recognised.
  switch (ContarLetrasEDigitos(texto)) {
    case 11: return MascararCPF(texto);
    case 14: return MascararCNPJ(texto);
    default: return std::string(texto);
  }
}

std::string MascararCEP(std::string_view texto) {
  std::string n = SomenteNumeros(texto);
  if (n.size() < 5) n = PadEsquerda(n, 5, '0');
  // Five digits are taken as the leading part and filled on the right, while six or seven are
  // taken to have lost leading zeros: "1310100" gives "01310-100". This must follow the padding to
  // 5, which lets shorter texts and the empty one ("00000-000") take the same branch.
  if (n.size() == 5)
    n += "000";
  else
    n = PadEsquerda(n, 8, '0');
  return n.substr(0, 5) + "-" + n.substr(5, 3);
}

std::string MascararCEPNumerico(std::int64_t cep) { return MascararCEP(FormatarInteiro(cep)); }

std::string MascararPIS(std::string_view texto) {
  // Only trimmed, so separators already in the text use up places of the 11.
  const std::string n = PadEsquerda(Trim(texto), 11, '0');
  return Agrupar(n, {2, 5, 3, 1}, {".", ".", "."});
}

std::string MascararNumeroCheque(std::string_view texto) {
  const std::string n = PadEsquerda(Trim(texto), 7, '0');
  return Agrupar(n, {6, 1}, {"-"});
}

std::string MascararPlaca(std::string_view texto) {
  const std::string n = MaiusculasAscii(Trim(texto));
  // No padding here: "abc1d23" gives "ABC-1D23", and an empty text gives just "-".
  return Agrupar(n, {3, 4}, {"-"});
}

std::string MascararTelefone(std::string_view telefone, std::string_view ddd) {
  std::string n = SomenteNumeros(telefone);
  const bool comecaComZero = !n.empty() && n.front() == '0';
  const auto primeiro = n.find_first_not_of('0');
  // An all-zero text shrinks to a single "0", which the next line turns into an empty result.
  n = (primeiro == std::string::npos) ? n.substr(0, n.empty() ? 0 : 1) : n.substr(primeiro);
  if (n.empty() || n == "0") return {};
  // A toll-free number is told by the digits as they stand without their leading zeros.
  const bool tarifaGratuita = comecaComZero && n.substr(1, 2) == "00";

  // Done before the mask is chosen, so the area code counts towards the length: "987654321" with
  // "11" has 11 characters.
  if (n.size() <= 9 && !ddd.empty()) n = SubTexto(ddd, 0, 2) + n;
  if (ComprimentoTexto(n) > 12) {
    // Country code: keep its two characters and drop the zeros of a trunk prefix after it.
    std::string resto = SubTexto(n, 2);
    const auto p = resto.find_first_not_of('0');
    resto = (p == std::string::npos) ? std::string() : resto.substr(p);
    // "55011987654321" becomes "5511987654321", shown as "+55(11)98765-4321".
    n = SubTexto(n, 0, 2) + resto;
  }

  std::string_view mascara;
  switch (const std::size_t qtd = ComprimentoTexto(n); qtd) {
    case 9: mascara = "*****-****"; break;
    // The toll-free mask has 11 places for 10 digits, so the filler's padding restores the leading
    // zero: "8001234567" gives "0800-123-4567".
    case 10: mascara = tarifaGratuita ? "****-***-****" : "(**)****-****"; break;
    case 11: mascara = "(**)*****-****"; break;
    case 12: mascara = "+**(**)****-****"; break;
    default: mascara = (qtd < 9) ? "****-****" : "+**(**)*****-****"; break;
  }
  return PreencherMascaraNumerica(n, mascara);
}

}  // namespace zelt
