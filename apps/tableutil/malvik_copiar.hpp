// apps/tableutil/malvik_copiar.hpp
// Malvik's Copy, Append and Replace over the current table of the view: a box each (CAPPREP),
// and the work behind the boxes kept apart from the screen. The checks answer the message the
// box shows ("" when the request may run); the runs do what Ok asks and answer the outcome.
//
// Copy writes the records of the scope that pass FOR while WHILE holds to a table, an SDF or a
// DELIMITED text; Append adds them from such a file; Replace sets one field to an expression.
// A file is the same as another when both name the same file on disk ("sales.dbf",
// "./SALES.DBF" and the full path are one table). A target or source that is a table of the
// view is closed for the run (every view flag is set, so the view is applied again) and
// opened again in its area afterwards.
//   TVisaoCAR v{programa.Estado(), programa.Areas(), programa.Rede()};
//   TPedidoCAR p{.Arquivo = "OUT.TXT", .Modo = kModoSdf, .Para = "QTDE > 0"};
//   if (std::string m = ConferirCopia(v, p); !m.empty()) ...        // shown; the box stays
//   TResultadoCAR r = ExecutarCopia(v, p, lista);                     // r.Erro "" when done
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "apps/tableutil/malvik.hpp"

namespace zelt::malvik {

// item 1 Copy, 2 Append, 3 Replace.
void CAPPREP(TMalvik& programa, int item);

inline constexpr int kModoTabela = 1;
inline constexpr int kModoSdf = 2;
inline constexpr int kModoDelimitado = 3;

// What a box asks for.
struct TPedidoCAR {
  std::string Arquivo{};        // Copy: the target; Append: the source
  int Modo = kModoTabela;     // kModoTabela, kModoSdf, kModoDelimitado
  std::string Para{};           // FOR; "" none
  std::string Enquanto{};       // WHILE; "" none
  std::uint32_t Escopo = 0;   // 0 ALL, n NEXT n
  std::string Campo{};          // Replace: the field
  std::string Com{};            // Replace: the WITH expression
};

// The view the work runs on: its state, its work areas (the current one is CUR_AREA) and the
// shared-use helpers that open tables again.
struct TVisaoCAR {
  TEstadoMalvik& Estado;
  TDbfAreas& Areas;
  TMalvikRede& Rede;
};

struct TResultadoCAR {
  std::uint32_t Registros = 0;  // records copied, appended or replaced
  std::string Erro{};             // "" when done; else the message, and the box stays
  int NaoReaberta = 0;          // the view area whose table could not be opened again (0 none)
  std::string Avisos{};         // what the command found left by a program that died, for the user
};

// Whether both names are the same file on disk (names found in any letter case).
bool MesmoArquivo(const std::string& a, const std::string& b);
// The view area (1 to 6) whose table is that file; 0 when none.
int AreaDaVisao(const TEstadoMalvik& e, const std::string& arquivo);

// Copy: "Target not selected"; a target that is a device, a folder or no regular file, or in a
// folder of the system ("Cannot copy to /dev/full: it is a device", "Cannot copy to
// /dev/FULL.DBF: /dev is a system folder, not one for tables"); "File cannot be copied onto
// itself (<target>)", the target
// named as typed and, when it is a link or climbs folders, where it leads ("/proc/self/fd/3, a
// link to /dados/SALES.DBF"); to a table, "Field X of type G cannot be copied to a new table"
// for a field the new table cannot hold (a Visual FoxPro table's copy is one too, with its
// I, T, Y and B fields); for a table with memos copied to a table whose memo file (named after
// the target) belongs to another table (the source itself, say, for "SALES.DBF" to
// "SALES.BAK") "Memo file SALES.FPT belongs to table SALES.DBF"; the FOR and WHILE type
// checks; "" when it may run.
std::string ConferirCopia(TVisaoCAR v, const TPedidoCAR& p);
// The question to ask before overwriting an existing target; "" when the target is new.
std::string PerguntaDeCopia(TVisaoCAR v, const TPedidoCAR& p);
// A new target whose name ends in extensao is added to lista (when it has room), sorted.
TResultadoCAR ExecutarCopia(TVisaoCAR v, const TPedidoCAR& p, std::vector<std::string>& lista,
                            const std::string& extensao);

// Append: "Source not selected", "File cannot be appended from itself", "Can't open " + name,
// the FOR and WHILE type checks.
std::string ConferirAcrescimo(TVisaoCAR v, const TPedidoCAR& p);
TResultadoCAR ExecutarAcrescimo(TVisaoCAR v, const TPedidoCAR& p);

// What Replace says when the table cannot be locked whole: who is in the way and what to do.
inline constexpr std::string_view kRegistroTravadoNoutraEstacao =
    "Record update failed: locked at another workstation; release it there and repeat";

// Replace: "Field not selected", "Replace expression not entered", "Type mismatch between
// replace expression and field", the FOR and WHILE type checks.
std::string ConferirSubstituicao(TVisaoCAR v, const TPedidoCAR& p);
// The table is locked whole once, without retry: kRegistroTravadoNoutraEstacao when it cannot
// be (another program holds a record, or the table, locked), nothing written.
TResultadoCAR ExecutarSubstituicao(TVisaoCAR v, const TPedidoCAR& p);

}  // namespace zelt::malvik
