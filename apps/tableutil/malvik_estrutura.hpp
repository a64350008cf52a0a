// apps/tableutil/malvik_estrutura.hpp
// Malvik's structure editor: a table's fields edited and the data carried over.
//
// The fields are rows of a structure table ("mmllvvkk.ext", FIELD_NAME C10, FIELD_TYPE C1,
// FIELD_LEN N3, FIELD_DEC N3, one record per field) open in work area 10 while the editor runs.
// A character field wider than 255 is kept as FIELD_LEN = width % 256 and FIELD_DEC =
// width / 256, as the table layer's structure tables hold it. Saving writes a new table from
// the rows, or rebuilds the edited one under a temporary name ("MMLLVVKK.TMP" beside it) and
// carries its records over by field name, or by position when only names changed.
//
// The editing rules are pure functions here (the check of a row, type changes, the stored
// width), and the carrying over is AlterarEstrutura, apart from the screen:
//   NivelDoCampo(linhas, 2)                          // 0, or 1..5 (MensagemDoCampo says which)
//   AlterarEstrutura("SALES.DBF", "mmllvvkk.ext", TCopiaEstrutura::PorNome, {"CITY.NTX"});  // keys not rebuilt
// A failure there raises EZeltDbfException and leaves the table and its memo as they were.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "apps/tableutil/malvik.hpp"

namespace zelt::malvik {

class TCaixaMalvik;

// One field as the editor shows it: the width as entered (a C field's whole width).
struct TLinhaEstrutura {
  std::string Nome;
  char Tipo = 'C';
  int Largura = 10;
  int Decimais = 0;
};

// --- the editing rules
// "C" "N" "D" "L" "M", in the order Space cycles them; the names padded to 9.
char ProximoTipo(char tipo);
std::string NomeDoTipo(char tipo);
// The editable columns of the type: C 3 (name, type, width), N 4 (and decimals), others 2.
int ColunasDoTipo(char tipo);
// A type chosen for the row: C sets decimals 0; N from C with decimals or wider than 19 sets
// 10, 0; D 8, 0; L 1, 0; M 10, 0.
void MudarTipo(TLinhaEstrutura& linha, char tipo);
// The width entered: a C width is kept whole; another type's below 256 replaces the old one,
// a larger one is ignored.
void MudarLargura(TLinhaEstrutura& linha, int largura);
// FIELD_LEN and FIELD_DEC as stored, and back.
std::pair<int, int> LarguraGravada(const TLinhaEstrutura& linha);
TLinhaEstrutura LinhaGravada(std::string nome, char tipo, int len, int dec);

// FIELD_CHECK of row i (0-based) among the rows: 0, or the first failure: 1 "Blank Field
// Name", 2 "Illegal Field Name", 3 "Duplicate Field Name", 4 "Invalid Field Width",
// 5 "Invalid Decimal Width".
int NivelDoCampo(const std::vector<TLinhaEstrutura>& linhas, std::size_t i);
const char* MensagemDoCampo(int nivel);
// The column the cursor goes to for a failure: the name (1), the width (3), the decimals (4).
int ColunaDoErro(int nivel);

// A structure table holding the rows (a file of that name is replaced).
void GravarEstrutura(const std::filesystem::path& arquivo, const std::vector<TLinhaEstrutura>& linhas);

// --- the data carried over
enum class TCopiaEstrutura { PorNome, PorPosicao };

// Rebuilds the table with the structure table's fields: a new table is built whole under a
// work name beside it (keeping its language driver and, for a Visual FoxPro table, its kind),
// the records coming over by field name (APPEND FROM, with its conversions), or by position
// through a fixed-width text file in the temporary folder (memos are lost that way); marks of
// deleted records stay. Then the new files are renamed over the old ones under a journal
// (TrocarTabela, malvik_sobras.hpp): the table's name holds the old table or the new one at
// every instant, and a kill is settled by the next open. The table must be closed. A failure while
// building removes the work table and leaves the table untouched; the error is raised. A
// leftover of a killed change that was not finished refuses the change ("Arquivo temporário
// já existe", saying why); one that was finished is cleared first.
// The table's indexes follow: its structural index and the index files given (the view's of
// the table) are built again on the new fields, each tag or NTX key that still compiles in the
// same file; the others are dropped from it (an index the table could not keep up to date
// would leave the table unchangeable). The structural index moves with the table; the other
// files are written again once it is in place. Answers what could not be rebuilt, one text
// each ("SALES.cdx tag CIDADE (UPPER(CIDADE))", "CIDADE.NTX (CIDADE)").
std::vector<std::string> AlterarEstrutura(const std::filesystem::path& tabela,
                                          const std::filesystem::path& estrutura,
                                          TCopiaEstrutura modo,
                                          const std::vector<std::filesystem::path>& indices = {});

// The editor (Create Database): designs a new table for an empty area, or changes the
// structure of the current area's table.
void MODI_STRU(TMalvik& programa);

}  // namespace zelt::malvik
