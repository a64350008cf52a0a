// apps/tableutil/malvik_browse.hpp
// Malvik's browse: the grid of the current table (Browse Database) or of the whole view
// (Browse View: area 1 with the fields of its related tables), editing a cell in place or a
// memo in a window, deleting and recalling, appending at the end (Browse Database only) and the
// Move box (seek, go to, locate, skip).
//
// Other programs may use the same tables meanwhile: every write locks its one record (with the
// shared-use retries and the Abort/Retry question), commits and unlocks at once; while the user
// is idle the grid is read again every 5 seconds, so their changes show.
//
// The record moves and the texts of the screen are kept apart from it as plain functions of a
// table, so that they can be checked without a screen:
//   SKIPPED(tabela, 14, false)                 // moves up to 14 records; how many it moved
//   DO_GOTO(tabela, "+5")                      // {.Mensagem = "", ...}: on record 5
//   DO_SKIP(tabela, "-3").Mensagem             // "" (stops at the first record)
// Table failures during the browse are shown on the message line; nothing here raises but the
// table layer's EZeltDbfException from the plain functions.
#pragma once

#include <cstdint>
#include <memory>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <string_view>

#include "apps/tableutil/malvik.hpp"

namespace zelt {
class TDbfTabela;
class TDbfAreas;
struct TDbfAmbiente;
}  // namespace zelt

namespace zelt::malvik {

// The browse loop, for SYSFUNC 5: FUNC_SEL 1 the current area, 2 the view.
void BROWSE(TMalvik& programa);

class TBrowse;

// The browse's steps without its key loop, as the loop runs them, for measuring: the grid
// built and drawn whole, one PgDn (back to the top past the end) and the idle refresh.
class TPassosDoBrowse {
 public:
  explicit TPassosDoBrowse(TMalvik& programa);
  ~TPassosDoBrowse();
  bool Abrir();  // false: no field to show
  void PaginaAbaixo();
  void Refrescar();

 private:
  std::unique_ptr<TBrowse> F;
};

// The text of a Visual FoxPro binary field as the grid shows it: I its integer, Y its value
// with 4 decimals, B with the field's decimals, T its date (SET DATE, SET CENTURY) and time
// ("31/12/2024 13:05:09"; blank when no date is set). Nothing for other types.
//   TextoBinario({"QTD", 'I', 4}, "\xFF\xFF\xFF\xFF", &ambiente)  // "-1"
std::optional<std::string> TextoBinario(const TDbfCampo& campo, std::string_view bytes, const TDbfAmbiente* ambiente);
// The width of the column of such a field: I 11, Y and B 20, T as its text; 0 for other types.
int LarguraBinario(const TDbfCampo& campo, const TDbfAmbiente* ambiente);

// --- record positioning of the grid
// Moves n records (n > 0 forward, n < 0 back, 0 reads the record again) and answers how many
// positions were moved. Forward, the end of file counts as one position while appending (the
// empty row where a new record is typed); otherwise the table stays on the last record. An
// empty table never moves.
long SKIPPED(TDbfTabela& tabela, long n, bool acrescentando);
// No records, or at once at the end and at the beginning (everything filtered out).
bool EMPTYFILE(TDbfTabela& tabela);
// The grid move that follows the key that ended a cell edit; 0 for none.
int EXITKEY(int tecla, bool acrescentando);

// --- the status line (row 9 inside the frame): columns 1 to 78 as they are shown
struct TDadosStatus {
  bool Insercao = false;
  bool Filtro = false;       // the column's table has a filter
  std::string Alias{};       // "" for the browsed table
  bool Vazia = false;        // EMPTYFILE
  bool Acrescentando = false;
  bool Eof = false;
  bool Excluido = false;
  std::uint32_t Registro = 0, Quantidade = 0;
  bool NoTopo = false, NoFundo = false;  // the grid ran into the first or last record
};
std::string LinhaDeStatus(const TDadosStatus& d);

// --- the Move actions on a table. Mensagem: what the message line shows at the end ("" for
// nothing); Erro: it is an error and the box stays open for another try.
struct TResultadoMove {
  std::string Mensagem;
  bool Erro = false;
};
// Seek in the controlling order; the text is read as the key's type ('C' as typed, 'N' by its
// value, 'D' by the date settings of ambiente). Not found: back on the record it was on.
TResultadoMove DO_SEEK(TDbfTabela& tabela, const std::string& texto, char tipoChave, const TDbfAmbiente* ambiente);
TResultadoMove DO_GOTO(TDbfTabela& tabela, const std::string& texto);
// A logical condition searched from the current record (from the next one when the current
// one already meets it) to the end; not found: back on the record it was on. interromper is
// asked every few hundred records: true stops the search ("Search interrupted", back on the
// record).
TResultadoMove DO_LOCATE(TDbfTabela& tabela, TDbfAreas& areas, const std::string& texto,
                         const std::function<bool()>& interromper = {});
// Stops on the last or first record when the end or the beginning is passed.
TResultadoMove DO_SKIP(TDbfTabela& tabela, const std::string& texto);

// The key expression of the table's controlling order ("" in natural order).
std::string ExpressaoDaOrdem(TDbfTabela& tabela);

}  // namespace zelt::malvik
