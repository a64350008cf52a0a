// platform/tui/tui_teclas.cpp
// Key codes (see tui_teclas.hpp).
#include "platform/tui/tui_teclas.hpp"

#include <curses.h>

namespace zelt {

// Translates between function key numbers, typed characters, curses codes and the program's own
// key codes. Characters beyond ASCII are shifted on the way in and shifted back by
// CaractereDaTecla, while curses keys go through a table and then the F1 to F12 loop.
int TeclaDeFuncao(int n) {
  if (n == 1) return teclas::F1;
  // F2 gives -1 and F10 gives -9.
  if (n >= 2 && n <= 10) return 1 - n;
  if (n == 11) return teclas::F11;
  if (n == 12) return teclas::F12;
  return 0;
}

bool EhTeclaDeFuncao(int tecla) {
  return tecla == teclas::F1 || (tecla <= teclas::F2 && tecla >= teclas::F10) ||
         tecla == teclas::F11 || tecla == teclas::F12;
}

int TeclaDoCaractere(char32_t c) {
  if (c == U'\n') return teclas::Enter;
  if (c == 0x7F) return teclas::Retrocesso;
  if (c < 0x80) return static_cast<int>(c);
  // The offset lies just above the last Unicode code point, so ç becomes 0x1100E7.
  return kTeclaUnicode + static_cast<int>(c);
}

char32_t CaractereDaTecla(int tecla) {
  if (tecla >= 32 && tecla < 0x7F) return static_cast<char32_t>(tecla);
  if (tecla > kTeclaUnicode) return static_cast<char32_t>(tecla - kTeclaUnicode);
  return 0;
}

int TeclaDeCurses(int codigoCurses) {
  struct TPar {
    int Curses;
    int Tecla;
  };
  static const TPar kPares[] = {
      {KEY_UP, teclas::Cima},          {KEY_DOWN, teclas::Baixo},     {KEY_LEFT, teclas::Esquerda},
      {KEY_RIGHT, teclas::Direita},    {KEY_HOME, teclas::Home},      {KEY_END, teclas::End},
      {KEY_PPAGE, teclas::PgUp},       {KEY_NPAGE, teclas::PgDn},     {KEY_IC, teclas::Ins},
      {KEY_DC, teclas::Del},           {KEY_BACKSPACE, teclas::Retrocesso}, {KEY_ENTER, teclas::Enter},
      {KEY_BTAB, teclas::ShiftTab},
  };
  for (const TPar& p : kPares)
    if (p.Curses == codigoCurses) return p.Tecla;
  for (int n = 1; n <= 12; ++n)
    if (codigoCurses == KEY_F(n)) return TeclaDeFuncao(n);
  // TTuiTela::LerDoTerminal takes 0 as the cue to look in its FTeclasExtras.
  return 0;
}

}  // namespace zelt
