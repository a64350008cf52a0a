// apps/tableutil/malvik_visao.hpp
// Malvik's view screen: the six areas side by side, each with a data file, up to seven index
// files (the first controls the order) and a field list. Editing the view only changes its
// lists and marks what must be applied again; SETUP applies that to the open tables when a
// function that uses them starts. Opening, replacing, inserting and closing data files shift
// the areas and carry their lists, filters and relations along (CLEAR_DBF).
//
// The view's own logic works on the state alone, without screen or tables, so that it can be
// checked case by case: the slot geometry (BLINE), the moves of the cursor, what CLEAR_DBF does
// to the lists (MudarAreas), the refusals of the open boxes and SETUP's field list and index
// check (PrepararVisao). The screen routines below drive them.
//   TPlanoDeAreas plano = MudarAreas(estado, 2, 2);   // area 2 deleted: 3.. move left
//   MoverCursor(estado, teclas::End);
//   if (!SETUP(programa)) ... programa.Estado().VIEW_ERR says why
#pragma once

#include <array>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "apps/tableutil/malvik.hpp"

namespace zelt::malvik {

using TExiste = std::function<bool(const std::string&)>;

// --- the view as data -------------------------------------------------------------------------

// Areas holding files (they are 1 to k without gaps).
int ArquivosNaVisao(const TEstadoMalvik& e);
// Slots on screen: k + 1 while fewer than 6 files (an empty one for the next file), else 6;
// with a blank slot opened before a file (an insert) one file more is counted.
int SlotsDaVisao(const TEstadoMalvik& e, int slotEmBranco = 0);

// The bar line under each heading, the empty cell line and the left column of each slot.
struct TLinhasDaVisao {
  std::string Barra;
  std::string Celulas;
  std::array<int, kAreasDaVisao> Colunas{};
};
TLinhasDaVisao BLINE(int slots);

// What CLEAR_DBF does to the lists and flags (deslocamento 0 close, 1 insert before, 2 delete):
// the work areas to close (numbered as before the change) and the files to open again in their
// new areas (from the last area down).
struct TPlanoDeAreas {
  bool Deslocou = false;
  std::vector<int> Fechar;
  std::vector<std::pair<int, std::string>> Reabrir;
};
TPlanoDeAreas MudarAreas(TEstadoMalvik& e, int area, int deslocamento);

// The loop's moves: Left, Right, Home, End between areas; Up, PgUp, Down, PgDn between the
// view rows (files, indexes, fields). Other keys change nothing. False when the key is none of
// these.
bool MoverCursor(TEstadoMalvik& e, int tecla);
// The cursor came to area CUR_AREA from area 'anterior' (0: none): CUR_DBF follows it, and on
// the index and field rows the new area's element is shifted so that the cursor stays on the
// same screen row.
void TrocarArea(TEstadoMalvik& e, int anterior);
// Open and Create preselect "Index" on the indexes row, else "Database".
void SET_DEFLT(TEstadoMalvik& e);

// The refusals of the open boxes; "" when the name is accepted.
std::string RecusaDoArquivo(const TEstadoMalvik& e, int area, const std::string& nome, bool inserir,
                            const TExiste& existe);
// atual: the name the cell held; celulaNova: an empty or inserted cell.
std::string RecusaDoIndice(const TEstadoMalvik& e, const std::string& nome, const std::string& atual,
                           bool celulaNova, const TExiste& existe);
std::string RecusaDoCampo(const std::vector<std::string>& campos, const std::string& nome);

// SETUP's part that needs no table: the combined field list (when NEED_FIELD) and, when
// NEED_NTX, whether every listed index file exists. False with VIEW_ERR "Can't open index file
// " + name, NEED_NTX left set.
bool PrepararVisao(TEstadoMalvik& e, const TExiste& existe);

// Base names of an index list, for display.
std::vector<std::string> D_COPY(const std::vector<std::string>& lista);

// --- the screen -------------------------------------------------------------------------------

// The view screen loop; false when the user leaves the program.
bool SET_VIEW(TMalvik& programa);
// Headings, bars and every area, with an empty slot at the given one (0: none).
void DRAW_VIEW(TMalvik& programa, int slotEmBranco = 0);
// Draws area's column at its slot (desenhar) or edits the cell under the cursor with the key in
// KEYSTROKE (Enter, Ins, Del or a typed character).
void CHANNEL(TMalvik& programa, int area, bool desenhar, int slot = 0);
// Opens a data file into the current area: inserted before it, or replacing its file. From the
// structure editor (daEstrutura) the file in CUR_DBF is opened without a box. True when opened.
bool OPEN_DBF(TMalvik& programa, bool inserir, bool daEstrutura);

// Applies what the view flags mark to the open tables; false with VIEW_ERR saying why. A
// table the view names that is not open is opened first; when it cannot be, VIEW_ERR gives
// the table layer's reason (NaoAbriu).
bool SETUP(TMalvik& programa);
// "Can't open " + the file, and the reason the table layer gave for the last failed open.
std::string NaoAbriu(TMalvik& programa, const std::string& arquivo);
// Closes (deslocamento 0), inserts before (1) or deletes (2) view area 'area', carrying the
// view's lists, filters and relations along, and opens the shifted tables in their new areas.
void CLEAR_DBF(TMalvik& programa, int area, int deslocamento);
// A table of the view was opened again (pack, zap, a new structure): the indexes, filters and
// relations the view had set on the tables are set again by the next SETUP.
void TabelaReaberta(TMalvik& programa);
// Moves the related tables after the tables they follow moved (sources lie left of targets).
void SincronizarRelacoes(TMalvik& programa);

}  // namespace zelt::malvik
