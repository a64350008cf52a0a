// apps/tableutil/malvik_caixa.hpp
// The dialog boxes of Malvik: one engine for all of them. A box is a list of items (title,
// entry lines, buttons, a scrolling list), each driven through the same four calls: 1 draw it
// the first time (leaving the cursor where the item sits), 2 show it highlighted (the current
// item; a list runs here), 3 draw it normally, 4 act on Enter or a typed character. An item
// answers the box state: 2 go on, 0 close (cancelled), 4 close (done). The arrows move between
// items by the positions their first drawing left the cursor at (MATRIX); items steer the
// engine by queueing keys (Down, 219 to go left, 11 to stay).
//   TCaixaMalvik caixa(programa);
//   caixa.FILEBOX(".DBF", programa.Estado().DBF_LIST, "Open data file...", acao, false, 8);
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "apps/tableutil/malvik.hpp"

namespace zelt::malvik {

class TCaixaMalvik {
 public:
  using TItem = std::function<int(int chamada)>;

  explicit TCaixaMalvik(TMalvik& programa) : FP(programa) {}

  // Runs a box of rows topo to topo + altura + 1, columns esquerda to esquerda + 45; 0 or 4.
  int MULTIBOX(int topo, int esquerda, int altura, int primeiro, std::vector<TItem> itens);

  // The standard choose-or-type-a-file box: title, file entry, Ok, Cancel, the file list.
  // acao runs on Ok with the name in FILENAME; true closes the box. 4 when done.
  int FILEBOX(std::string extensao, const std::vector<std::string>& lista, std::string titulo,
              std::function<bool(TCaixaMalvik&)> acao, bool criar, int topo);

  // One-line entry: the trimmed text, "" when left with Esc or a function key.
  std::string ENTER_RC(std::string_view texto, int linha, int coluna, int tamanho, std::string_view picture,
                       const char* cor);

  // The box's Ok action (true closes the box) and the item numbers of its Ok and Cancel
  // buttons, for the boxes built here from their own items.
  void DefinirAcao(std::function<bool(TCaixaMalvik&)> acao) { FAcao = std::move(acao); }
  void DefinirBotoes(int ok, int cancelar) {
    FOk = ok;
    FCancelar = cancelar;
  }
  int ItemAtual() const { return FAtual; }
  int Topo() const { return WT; }
  int Esquerda() const { return WL; }
  int Altura() const { return WH; }

  // Items
  int BOX_TITLE(int chamada, const std::string& texto);
  int OK_BUTTON(int chamada);
  int CAN_BUTTON(int chamada);
  int GETFILE(int chamada, int deslocamento);
  // "Field" line, filled from the field list only; substituir: the Replace box (goes on down).
  int GENFIELD(int chamada, bool substituir);
  // Labelled expression entry at the row offset, kept in variavel.
  int GET_EXP(int chamada, std::string_view rotulo, int deslocamento, std::string& variavel);
  // Labelled expression entry of the one-line boxes.
  int GET_K_TRIM(int chamada, std::string_view rotulo, std::string& variavel);
  // Scrolling list panel from column offset k; Enter stores the element in variavel, then goes
  // to Ok (irParaOk) or back left to the entries.
  int ITEMLIST(int chamada, int k, std::string& variavel, const std::vector<std::string>& lista,
               std::string_view titulo, bool irParaOk);
  int FILELIST(int chamada);
  int FIELDLIST(int chamada);
  // The list starts again from its top (a box whose list changed).
  void ReiniciarLista() {
    FElemento = 1;
    FLinhaLista = 0;
  }
  void TO_OK();
  void TO_CAN();
  bool NOT_EMPTY(const std::string& valor);

  // Run after a list choice (the file entry redrawn by default) and after a file name was
  // entered (NOT_EMPTY on it by default).
  std::function<void()> FI_DISP;
  std::function<void()> FI_DONE;

  std::string FILENAME;       // the file typed or chosen
  std::string DEF_EXT;        // added to a name typed without extension
  std::vector<std::string> FILES;
  std::vector<std::string> FIELD_M;  // the field list of FIELDLIST
  std::string FIELD_MVAR;             // the field chosen in it

 private:
  TMalvik& FP;
  int WT = 0, WL = 0, WH = 0;
  int FAtual = 1;
  int FOk = 0, FCancelar = 0;
  int FElemento = 1, FLinhaLista = 0;
  std::function<bool(TCaixaMalvik&)> FAcao;
};

}  // namespace zelt::malvik
