// printing/documents/texto_colunas.cpp
#include "printing/documents/texto_colunas.hpp"

#include <algorithm>
#include <cstddef>

#include "platform/core/text.hpp"

namespace zelt {
namespace {

// The code points of a text, each kept as its UTF-8 bytes, so that widths and cuts count
// characters.
std::vector<std::string> Caracteres(std::string_view s) {
  std::vector<std::string> r;
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t inicio = i;
    LerCaractereUtf8(s, i);
    r.emplace_back(s.substr(inicio, i - inicio));
  }
  return r;
}

std::string Juntar(const std::vector<std::string>& c, std::size_t de, std::size_t ate) {
  std::string r;
  for (std::size_t i = de; i < ate && i < c.size(); ++i) r += c[i];
  return r;
}

bool EhBranco(const std::string& c) { return c == " "; }

// One line without breaks, wrapped; its pieces are appended to linhas.
void QuebrarLinha(std::string_view linha, std::size_t n, std::vector<std::string>& linhas) {
  const std::vector<std::string> c = Caracteres(linha);
  std::size_t i = 0;
  bool continuacao = false;
  while (true) {
    if (continuacao)
      while (i < c.size() && EhBranco(c[i])) ++i;
    const std::size_t resta = c.size() - i;
    if (resta <= n) {
      if (!continuacao || resta > 0) linhas.push_back(Juntar(c, i, c.size()));
      return;
    }
    // The last blank that leaves at most n characters before it.
    std::size_t quebra = 0;
    for (std::size_t p = i + n; p > i; --p)
      if (EhBranco(c[p])) {
        quebra = p;
        break;
      }
    if (quebra > i) {
      std::size_t fim = quebra;
      while (fim > i && EhBranco(c[fim - 1])) --fim;
      linhas.push_back(Juntar(c, i, fim));
      i = quebra + 1;
    } else {
      linhas.push_back(Juntar(c, i, i + n));
      i += n;
    }
    continuacao = true;
  }
}

}  // namespace

std::string QuebrarTexto(std::string_view texto, int n) {
  if (n <= 0) return std::string(texto);
  std::vector<std::string> linhas;
  std::size_t inicio = 0;
  while (true) {
    const std::size_t p = texto.find_first_of("\r\n", inicio);
    QuebrarLinha(texto.substr(inicio, p == std::string_view::npos ? std::string_view::npos : p - inicio),
                 static_cast<std::size_t>(n), linhas);
    if (p == std::string_view::npos) break;
    inicio = p + (texto.compare(p, 2, "\r\n") == 0 ? 2 : 1);
  }
  std::string r;
  for (std::size_t i = 0; i < linhas.size(); ++i) {
    if (i > 0) r += "\r\n";
    r += linhas[i];
  }
  return r;
}

std::string EspalharColunas(std::string_view texto, int n) {
  if (n <= 0) return {};
  const auto largura = static_cast<std::size_t>(n);
  std::string t = SubTexto(texto, 0, largura);
  if (t.find('|') == std::string::npos) return PadDireita(t, largura);
  t = Trim(t);
  const std::size_t k = static_cast<std::size_t>(std::count(t.begin(), t.end(), '|'));
  const std::size_t brancos = largura + k - ComprimentoTexto(t);
  const std::size_t base = brancos / k;
  const std::size_t mais = brancos % k;  // the last `mais` gaps get one blank more
  std::string r;
  std::size_t lacuna = 0;
  for (char ch : t) {
    if (ch != '|') {
      r += ch;
      continue;
    }
    ++lacuna;
    r.append(base + (lacuna > k - mais ? 1 : 0), ' ');
  }
  return r;
}

std::vector<std::string> LinhasDoTexto(std::string_view texto) {
  std::vector<std::string> r;
  std::size_t inicio = 0;
  while (inicio < texto.size()) {
    const std::size_t p = texto.find("\r\n", inicio);
    if (p == std::string_view::npos) {
      r.emplace_back(texto.substr(inicio));
      break;
    }
    r.emplace_back(texto.substr(inicio, p - inicio));
    inicio = p + 2;
  }
  return r;
}

}  // namespace zelt
