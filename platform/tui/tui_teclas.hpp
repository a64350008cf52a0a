// platform/tui/tui_teclas.hpp
// Key codes of the text screen. The table tools compare keys with the codes of the old
// keyboard routine, so the screen hands them those codes: Up 5, Down 24, Left 19, Right 4,
// F1 28, F2 to F10 -1 to -9, Enter 13, Esc 27, Ctrl+letter 1 to 26, printable ASCII as itself.
// A typed character beyond ASCII arrives as kTeclaUnicode + its code point, so that it never
// meets the codes 128-255 that the programs put into the key queue for themselves (219, 249-255).
//   TeclaDoCaractere(U'a')        // 97
//   TeclaDoCaractere(U'ç')        // kTeclaUnicode + 0xE7
//   CaractereDaTecla(teclas::Esc)  // 0: no character
// Nothing here raises.
#pragma once

namespace zelt {

namespace teclas {
inline constexpr int Nenhuma = 0;
inline constexpr int Home = 1;
inline constexpr int CtrlDireita = 2;
inline constexpr int PgDn = 3;
inline constexpr int Direita = 4;
inline constexpr int Cima = 5;
inline constexpr int End = 6;
inline constexpr int Del = 7;
inline constexpr int Retrocesso = 8;
inline constexpr int Tab = 9;
inline constexpr int CtrlY = 25;
inline constexpr int Enter = 13;
inline constexpr int Ins = 22;
inline constexpr int CtrlW = 23;  // also Ctrl-End, as on the old keyboard
inline constexpr int CtrlEnd = 23;
inline constexpr int Baixo = 24;
inline constexpr int PgUp = 18;
inline constexpr int Esquerda = 19;
inline constexpr int CtrlEsquerda = 26;
inline constexpr int Esc = 27;
inline constexpr int F1 = 28;
inline constexpr int CtrlHome = 29;
inline constexpr int CtrlPgDn = 30;
inline constexpr int CtrlPgUp = 31;
inline constexpr int ShiftTab = 271;
inline constexpr int F2 = -1;
inline constexpr int F3 = -2;
inline constexpr int F4 = -3;
inline constexpr int F5 = -4;
inline constexpr int F6 = -5;
inline constexpr int F7 = -6;
inline constexpr int F8 = -7;
inline constexpr int F9 = -8;
inline constexpr int F10 = -9;
inline constexpr int F11 = -40;
inline constexpr int F12 = -41;
}  // namespace teclas

inline constexpr int kTeclaUnicode = 0x110000;

// The code of function key n (1-12); 0 for any other n.
int TeclaDeFuncao(int n);
// True for F1-F12.
bool EhTeclaDeFuncao(int tecla);
// The code of a typed character: control characters and ASCII as themselves (LF counts as
// Enter, DEL as backspace), anything beyond ASCII shifted by kTeclaUnicode.
int TeclaDoCaractere(char32_t c);
// The character a key types, or 0 when it types none (controls, movement, function keys).
char32_t CaractereDaTecla(int tecla);
// The code of a curses key (KEY_UP, KEY_F(2), ...); 0 when the screen has no use for it.
int TeclaDeCurses(int codigoCurses);

}  // namespace zelt
