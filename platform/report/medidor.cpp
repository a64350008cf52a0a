// platform/report/medidor.cpp
// The fixed-advance measurer and word wrap. Wrapping searches the break positions of a line by
// halves: the width of a prefix only grows with its length, so the last fitting break is found
// with a logarithmic number of measurements, which keeps long memos (several kilobytes of
// additional data) cheap on a real font measurer.
#include "platform/report/medidor.hpp"

#include <cstddef>

#include "platform/core/text.hpp"
#include "platform/report/texto_composto.hpp"

namespace zelt {

double TRelMedidorFixo::Largura(const TRelFonte& fonte, std::string_view linha) const {
  return static_cast<double>(ComprimentoTexto(linha)) * fonte.Tamanho * FAvanco;
}

std::string LinhaImprimivel(std::string_view texto) {
  std::string r = ComporTexto(texto);
  for (char& c : r)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  return r;
}

namespace {

bool InicioDeCaractere(unsigned char c) { return (c & 0xC0) != 0x80; }

// Byte length of the longest prefix of s (at least one character) not wider than largura.
std::size_t PrefixoQueCabe(const TRelMedidor& m, const TRelFonte& f, std::string_view s, double largura) {
  std::vector<std::size_t> fins;  // byte offset after each character
  for (std::size_t i = 1; i <= s.size(); ++i)
    if (i == s.size() || InicioDeCaractere(static_cast<unsigned char>(s[i]))) fins.push_back(i);
  std::size_t lo = 0, hi = fins.size();  // fins[0 .. lo) fit; answer index lo-1
  while (lo < hi) {
    const std::size_t meio = (lo + hi) / 2;
    if (m.Largura(f, s.substr(0, fins[meio])) <= largura) lo = meio + 1;
    else hi = meio;
  }
  return lo == 0 ? fins.front() : fins[lo - 1];
}

// The start of p that the current line cannot pass: prefixes of 64, 128, 256 ... characters
// until one is wider than largura (or p ends). Every break the line may take lies inside it, so
// the work of one line follows the line's own length, never the length of the rest of the text:
// wrapping stays linear in the text (a 1 MB name once kept the layout busy for minutes).
std::string_view Alcance(const TRelMedidor& m, const TRelFonte& f, std::string_view p, double largura) {
  std::size_t fim = 0;
  for (std::size_t caracteres = 64;; caracteres *= 2) {
    std::size_t contados = 0;
    while (fim < p.size() && contados < caracteres) {
      ++fim;
      if (fim == p.size() || InicioDeCaractere(static_cast<unsigned char>(p[fim]))) ++contados;
    }
    if (fim >= p.size() || m.Largura(f, p.substr(0, fim)) > largura) return p.substr(0, fim);
  }
}

void QuebrarParagrafo(const TRelMedidor& m, const TRelFonte& f, std::string_view p, double largura,
                      std::vector<std::string>& linhas) {
  if (p.empty()) {
    linhas.emplace_back();
    return;
  }
  while (!p.empty()) {
    const std::string_view alcance = Alcance(m, f, p, largura);
    if (alcance.size() == p.size() && m.Largura(f, p) <= largura) {
      linhas.emplace_back(p);
      return;
    }
    // Ends of words: a blank that follows a non-blank.
    std::vector<std::size_t> quebras;
    for (std::size_t i = 1; i < alcance.size(); ++i)
      if (alcance[i] == ' ' && alcance[i - 1] != ' ') quebras.push_back(i);
    std::size_t lo = 0, hi = quebras.size();
    while (lo < hi) {
      const std::size_t meio = (lo + hi) / 2;
      if (m.Largura(f, p.substr(0, quebras[meio])) <= largura) lo = meio + 1;
      else hi = meio;
    }
    std::size_t corte;
    if (lo > 0) {
      corte = quebras[lo - 1];
    } else {
      corte = PrefixoQueCabe(m, f, alcance, largura);  // the first word alone is too wide
    }
    linhas.emplace_back(p.substr(0, corte));
    p.remove_prefix(corte);
    while (!p.empty() && p.front() == ' ') p.remove_prefix(1);
  }
}

}  // namespace

std::vector<std::string> QuebrarLinhas(const TRelMedidor& medidor, const TRelFonte& fonte,
                                       std::string_view texto, double largura) {
  std::vector<std::string> linhas;
  if (texto.empty()) return linhas;
  std::size_t inicio = 0;
  for (std::size_t i = 0; i <= texto.size(); ++i) {
    if (i < texto.size() && texto[i] != '\r' && texto[i] != '\n') continue;
    if (i == texto.size() && inicio == i) break;  // a final line break opens no further line
    QuebrarParagrafo(medidor, fonte, LinhaImprimivel(texto.substr(inicio, i - inicio)), largura, linhas);
    if (i < texto.size() && texto[i] == '\r' && i + 1 < texto.size() && texto[i + 1] == '\n') ++i;
    inicio = i + 1;
  }
  return linhas;
}

}  // namespace zelt
