// platform/tui/tui_dialogos.hpp
// The screen's dialogs: the alert box, the list chooser and entry forms with pictures.
//
// Alerta centres a framed box with the message (";" starts a new line, or the mark the
// options name; a line wider than the screen is wrapped at blanks) and a row of buttons; Left,
// Right and Tab move between the buttons, Enter or a button's first letter chooses, Esc gives
// 0. The screen under the box is put back. A resize while the box is open runs the screen's resize handler and then draws the
// box again, laid out for the new size.
//   Alerta(tela, "Unable to obtain a record lock", {"Abort", "Retry"})   // 1, 2, or 0 (Esc)
//   Alerta(tela, "Campo deve ser preenchido com dados!!!", {"Ok"}, {.Titulo = "Mensagem de Alerta"})
//   Alerta(tela, "Erro: & se escreve &amp;\r\nNa linha 3", {"Ok"}, {.QuebraDeLinha = "\r\n"})   // two lines
//
// Escolher shows items in a rectangle and lets the user move (Up, Down, PgUp, PgDn, Home, End,
// Ctrl-PgUp, Ctrl-PgDn) over the enabled ones; the current item is in the enhanced colour,
// disabled items in the unselected one. Without a key function: Enter chooses, Esc, Left and
// Right leave with 0, a character moves to the next enabled item that begins with it. With a
// key function, every other key (and reaching the top or bottom, and idle moments) is handed to
// it with the element and its row in the rectangle; its answer says what to do.
//   Escolher(tela, 11, 11, 19, 74, nomes)   // 1-based element chosen, 0 when none
//
// Ler runs an entry form: the fields in order, Enter, Down, Tab and typing past a field's last
// position move to the next, Up and Shift-Tab to the previous; leaving the last field forwards,
// PgDn, PgUp and Ctrl-W end the form; Esc cancels it (the field being edited keeps its old
// value; fields never entered keep theirs as given). A field's check (the old VALID) must pass
// before the cursor leaves it, except on Esc. Ins toggles the screen's insert mode. The form's
// own end keys (Termina) end it with the field as typed. The field being edited is shown in the
// enhanced colour, the others in the unselected one.
//   std::vector<TCampoTui> campos = {{.Linha = 7, .Coluna = 35, .Valor = "C", .Picture = "@!K"}};
//   if (Ler(tela, campos).Confirmado) drive = campos[0].Valor;
//
// Nothing here raises.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/tui/tui_tela.hpp"

namespace zelt {

struct TOpcoesAlerta {
  std::string Titulo{};              // on the top of the frame; "" for none
  std::string Cores = "W+/R,W+/B";  // box and message; enhanced: the current button
  // What starts a new line of the message. A message that carries text from outside the
  // program (a file's words, an error of the XML reader) is better broken at a mark that such
  // text cannot hold in one line, so that a ";" in it stays where it stands.
  std::string QuebraDeLinha = ";";
};

int Alerta(TTuiTela& tela, std::string_view mensagem, const std::vector<std::string>& botoes = {"Ok"},
           const TOpcoesAlerta& opcoes = {});

// Why the chooser calls its key function.
enum class TModoEscolha { Ocioso = 0, Topo = 1, Fundo = 2, Excecao = 3, SemItens = 4 };
// What the key function asks: leave with 0, choose the current element, go on, or move to the
// next enabled element that begins with the key's character (wrapping).
enum class TAcaoEscolha { Abortar = 0, Escolher = 1, Continuar = 2, IrPara = 3 };

struct TOpcoesEscolha {
  std::vector<bool> Habilitados;  // per item; missing entries are enabled
  int Inicial = 1;                // the element the cursor starts on (1-based)
  int LinhaInicial = 0;           // its row in the rectangle (0-based), as far as the list allows
  // mode, element (1-based), row in the rectangle (0-based); the key is tela.UltimaTecla().
  std::function<TAcaoEscolha(TModoEscolha, int elemento, int linha)> Funcao;
};

int Escolher(TTuiTela& tela, int topo, int esquerda, int base, int direita, const std::vector<std::string>& itens,
             const TOpcoesEscolha& opcoes = {});

struct TCampoTui {
  int Linha = 0;
  int Coluna = 0;
  std::string Valor{};    // UTF-8; its length in characters is the field's size (pad it)
  std::string Picture{};  // tui_picture.hpp
  std::string Cores{};    // the field's own colour string, read as the screen's; "": the screen's
  std::function<bool(const std::string& valor)> Valida{};  // false keeps the cursor in the field
};

struct TOpcoesLeitura {
  std::function<bool(int tecla)> Termina;  // further keys that end the form (function keys...)
  std::size_t Inicial = 0;                 // the field the cursor starts in (0-based)
};

struct TResultadoLeitura {
  bool Confirmado = false;  // false after Esc or EncerrarLeitura
  int Tecla = 0;            // the key that ended the form
  std::size_t Campo = 0;    // the field the cursor was in
  bool Alterado = false;    // some field's text changed
};

TResultadoLeitura Ler(TTuiTela& tela, std::vector<TCampoTui>& campos, const TOpcoesLeitura& opcoes = {});

}  // namespace zelt
