// printing/documents/texto_colunas.cpp
#include "printing/documents/texto_colunas.hpp"

#include <algorithm>
#include <cstddef>

#include "platform/core/text.hpp"

namespace zelt {
namespace {

// A line cut into units: a tag ("<" up to the next ">") of width 0, or one code point of
// width 1, each kept as its UTF-8 bytes. A "<" without a later ">" is a character.
struct TUnidade {
  std::string texto;
  std::size_t largura;
  bool Branco() const { return texto == " "; }
};

std::vector<TUnidade> Unidades(std::string_view s) {
  std::vector<TUnidade> r;
  // Past the last ">" no "<" opens a tag: known once, so a text full of "<" stays linear.
  const std::size_t ultimoFecho = s.rfind('>');
  for (std::size_t i = 0; i < s.size();) {
    if (s[i] == '<' && ultimoFecho != std::string_view::npos && i < ultimoFecho) {
      const std::size_t fim = s.find('>', i);
      if (fim != std::string_view::npos) {
        r.push_back({std::string(s.substr(i, fim + 1 - i)), 0});
        i = fim + 1;
        continue;
      }
    }
    const std::size_t inicio = i;
    LerCaractereUtf8(s, i);
    r.push_back({std::string(s.substr(inicio, i - inicio)), 1});
  }
  return r;
}

std::string Juntar(const std::vector<TUnidade>& u, std::size_t de, std::size_t ate) {
  std::string r;
  for (std::size_t i = de; i < ate; ++i) r += u[i].texto;
  return r;
}

// One line without breaks, wrapped; its pieces are appended to linhas.
void QuebrarLinha(std::string_view linha, std::size_t n, std::vector<std::string>& linhas) {
  const std::vector<TUnidade> u = Unidades(linha);
  std::size_t i = 0;
  bool continuacao = false;
  while (true) {
    if (continuacao)
      while (i < u.size() && u[i].Branco()) ++i;
    // How far the line can go: past every unit while at most n columns are used.
    std::size_t largura = 0;
    std::size_t alcance = i;
    while (alcance < u.size() && largura + u[alcance].largura <= n) largura += u[alcance++].largura;
    if (alcance == u.size()) {
      if (!continuacao || i < u.size()) linhas.push_back(Juntar(u, i, u.size()));
      return;
    }
    // The last blank within reach (or right after it) ends the line; else the cut at n.
    std::size_t quebra = alcance;
    while (quebra > i && !u[quebra].Branco()) --quebra;
    if (quebra > i) {
      std::size_t fim = quebra;
      while (fim > i && u[fim - 1].Branco()) --fim;
      linhas.push_back(Juntar(u, i, fim));
      i = quebra + 1;
    } else {
      linhas.push_back(Juntar(u, i, alcance));
      i = alcance;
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
    QuebrarLinha(
        texto.substr(inicio, p == std::string_view::npos ? std::string_view::npos : p - inicio),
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
