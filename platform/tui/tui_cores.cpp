// platform/tui/tui_cores.cpp
// Colour-string parsing (see tui_cores.hpp).
#include "platform/tui/tui_cores.hpp"

#include <cctype>
#include <string>

namespace zelt {

namespace {

// The letters, longest first so that "BG" is not read as "B" then "G".
struct TLetraCor {
  std::string_view Letras;
  int Cor;
};
constexpr TLetraCor kLetras[] = {{"BG", 3}, {"RB", 5}, {"GR", 6}, {"N", 0}, {"B", 1},
                                 {"G", 2},  {"R", 4},  {"W", 7}};

// Blanks are dropped as well, so a setting made of blanks alone comes out empty and LerSlot treats
// it as not given.
std::string Maiusculo(std::string_view s) {
  std::string r;
  for (char c : s)
    if (c != ' ') r += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return r;
}

// One side of "frente/fundo": its colour and the marks found in it. Marks may stand anywhere.
struct TLado {
  int Cor = 0;
  bool Brilho = false;
  bool Piscar = false;
  bool Sublinhado = false;
  bool Inverso = false;
  bool Oculto = false;
};

// The "+" and "*" marks are taken out first, so what is left in resto is a number or letter codes
// wherever the marks stood: "+G*R" leaves "GR", colour 6.
TLado LerLado(const std::string& s) {
  TLado r;
  std::string resto;
  for (char c : s) {
    if (c == '+') r.Brilho = true;
    else if (c == '*') r.Piscar = true;
    else resto += c;
  }
  if (!resto.empty() && std::isdigit(static_cast<unsigned char>(resto[0]))) {
    // At most two digits are read, so the conversion cannot overflow, and the mask keeps the
    // number in 0-15. 12 becomes colour 4 with Brilho set, 99 becomes 3.
    const int n = std::stoi(resto.substr(0, 2)) & 15;
    r.Cor = n & 7;
    r.Brilho = r.Brilho || n >= 8;
    return r;
  }
  // A later code replaces an earlier one, so "BW" ends as 7. An unknown letter is stepped over and
  // leaves Cor as it was, 0 at the start.
  for (std::size_t i = 0; i < resto.size();) {
    const std::string_view rv(resto);
    bool achou = false;
    for (const TLetraCor& l : kLetras)
      if (rv.substr(i, l.Letras.size()) == l.Letras) {
        r.Cor = l.Cor;
        i += l.Letras.size();
        achou = true;
        break;
      }
    if (achou) continue;
    if (resto[i] == 'U') r.Sublinhado = true;
    else if (resto[i] == 'I') r.Inverso = true;
    else if (resto[i] == 'X') r.Oculto = true;
    ++i;
  }
  return r;
}

std::optional<TCorTui> LerSlot(std::string_view texto) {
  const std::string s = Maiusculo(texto);
  if (s.empty()) return std::nullopt;
  const std::size_t barra = s.find('/');
  const TLado frente = LerLado(s.substr(0, barra));
  const TLado fundo = barra == std::string::npos ? TLado{} : LerLado(s.substr(barra + 1));
  TCorTui c;
  c.Frente = frente.Cor;
  c.Fundo = fundo.Cor;
  c.Brilho = frente.Brilho;
  // Blink was shown as a bright background on the screens these strings were written for.
  c.FundoBrilho = fundo.Brilho || frente.Piscar || fundo.Piscar;
  c.Sublinhado = frente.Sublinhado || fundo.Sublinhado;
  c.Inverso = frente.Inverso || fundo.Inverso;
  c.Oculto = frente.Oculto || fundo.Oculto;
  return c;
}

}  // namespace

TEsquemaCores LerCores(std::string_view texto) {
  TEsquemaCores r;
  std::size_t slot = 0;
  // Stops at the last piece or when the slots are full, so a sixth setting is ignored. Slots never
  // reached stay nullopt, just like empty ones.
  while (slot < r.Slots.size()) {
    const std::size_t virgula = texto.find(',');
    r.Slots[slot++] = LerSlot(texto.substr(0, virgula));
    if (virgula == std::string_view::npos) break;
    texto.remove_prefix(virgula + 1);
  }
  return r;
}

std::string TextoDasCores(const TEsquemaCores& esquema) {
  constexpr std::string_view kNomes[8] = {"N", "B", "G", "BG", "R", "RB", "GR", "W"};
  // One past the last given setting: empty settings after it get no comma, while those before it
  // keep theirs so that the positions still count on reading.
  std::size_t ultimo = 0;
  for (std::size_t i = 0; i < esquema.Slots.size(); ++i)
    if (esquema.Slots[i]) ultimo = i + 1;
  std::string r;
  for (std::size_t i = 0; i < ultimo; ++i) {
    if (i > 0) r += ',';
    if (!esquema.Slots[i]) continue;
    const TCorTui& c = *esquema.Slots[i];
    // Both sides and the "/" are written even when the background is black: the setting read from
    // "B" comes out as "B/N".
    r += kNomes[c.Frente & 7];
    if (c.Brilho) r += '+';
    if (c.Sublinhado) r += 'U';
    if (c.Inverso) r += 'I';
    if (c.Oculto) r += 'X';
    r += '/';
    r += kNomes[c.Fundo & 7];
    if (c.FundoBrilho) r += '*';
  }
  return r;
}

TEsquemaCores MesclarCores(const TEsquemaCores& atual, const TEsquemaCores& novo) {
  TEsquemaCores r = atual;
  for (std::size_t i = 0; i < r.Slots.size(); ++i)
    if (novo.Slots[i]) r.Slots[i] = novo.Slots[i];
  return r;
}

int CorCurses(int corAntiga) {
  // curses: 0 black, 1 red, 2 green, 3 yellow, 4 blue, 5 magenta, 6 cyan, 7 white.
  constexpr int kCurses[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  // The two orders differ by swapping bits 0 and 2, so the table is its own inverse: 3 gives 6 and
  // 6 gives 3. The mask keeps the index inside the table.
  return kCurses[corAntiga & 7];
}

}  // namespace zelt
