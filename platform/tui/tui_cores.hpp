// platform/tui/tui_cores.hpp
// Colour strings of the text screen, as the table tools write them: up to five comma-separated
// settings (standard, enhanced, border, background, unselected), each "foreground/background".
// A colour is a letter code (N black, B blue, G green, BG cyan, R red, RB magenta, GR brown,
// W white) or a number 0-15 (8-15 the bright ones); "+" makes the foreground bright, "*" the
// background (blink on the old screens); U underlines, I is inverse video, X blanks the text.
// A missing part is black; an empty setting leaves the one in force unchanged.
//   LerCores("W+/B,N/W,B").Slots[0]   // {Frente 7, Fundo 1, Brilho true}
//   LerCores(",,,,N/W").Slots[0]        // empty: keeps what was set
// Parsing never raises: an unknown letter counts as black, as the old screens took it.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace zelt {

// One setting. Colours are the old screen's numbers 0-7 (0 black, 1 blue, 2 green, 3 cyan,
// 4 red, 5 magenta, 6 brown, 7 white).
struct TCorTui {
  int Frente = 7;
  int Fundo = 0;
  bool Brilho = false;       // bright foreground ("+", or 8-15)
  bool FundoBrilho = false;  // bright background ("*", or 8-15)
  bool Sublinhado = false;   // U
  bool Inverso = false;      // I
  bool Oculto = false;       // X
  friend bool operator==(const TCorTui&, const TCorTui&) = default;
};

enum class TCorSlot { Padrao = 0, Realce = 1, Borda = 2, Fundo = 3, NaoSelecionado = 4 };

struct TEsquemaCores {
  std::array<std::optional<TCorTui>, 5> Slots;  // nullopt: not given
  const std::optional<TCorTui>& operator[](TCorSlot s) const { return Slots[static_cast<int>(s)]; }
};

TEsquemaCores LerCores(std::string_view texto);
// The text of a scheme, every given setting written out ("W+/B,N/W,B/N"); LerCores reads it
// back to the same scheme.
std::string TextoDasCores(const TEsquemaCores& esquema);
// The settings of novo laid over atual (an empty setting keeps atual's).
TEsquemaCores MesclarCores(const TEsquemaCores& atual, const TEsquemaCores& novo);

// The curses colour number of an old screen colour 0-7 (their orders differ: blue is 1 there,
// 4 in curses).
int CorCurses(int corAntiga);

}  // namespace zelt
