// apps/tableutil/malvik_vew.hpp
// Malvik's view files (.VEW): a whole view (the folder, the file count, the filters, the data
// and index files of the six areas, their field lists and the relations) saved to a table of
// name/value rows and restored from it. The table has two character fields of 10, ITEM_NAME
// and CONTENTS; a value longer than 10 continues on rows whose ITEM_NAME is blank.
//
// Pieces are cut so that none ends in a blank: a reader trims every piece before joining them
// (older copies of the program do so too), and a blank at the end of a piece would be lost.
// Only a run of ten blanks or more cannot be cut that way; it goes as all-blank pieces, which
// this reader takes whole.
//
// The writer and reader work on a table and the view state alone, without the screen:
//   GravarArquivoDeVisao("SALES.VEW", ItensDaVisao(estado));
//   auto t = TDbfTabela::Abrir("SALES.VEW");
//   if (ArquivoDeVisaoValido(*t)) AplicarItensDaVisao(estado, LerItensDaVisao(*t));
// The boxes (SAVE_VIEW, SET_FROM) and DO_OPENVEW report on the message line: "View file not
// selected", "Can't open " + name, "Invalid view file".
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "apps/tableutil/malvik.hpp"

namespace zelt {
class TDbfTabela;
}

namespace zelt::malvik {

class TCaixaMalvik;

inline constexpr std::size_t kLarguraDaLinha = 10;  // CONTENTS, and ITEM_NAME

// One item of a view file: its name (lower case, as written) and its whole value.
using TItemVisao = std::pair<std::string, std::string>;

// The value cut into the pieces of CONTENTS (at least one, "" for an empty value).
std::vector<std::string> PartesDoValor(std::string_view valor);
// The pieces of CONTENTS joined again: each trimmed of trailing blanks, but an all-blank piece
// followed by a piece with text stands for its blanks.
std::string JuntarPartes(const std::vector<std::string>& partes);

// The rows of the view, in the order the file keeps them.
std::vector<TItemVisao> ItensDaVisao(const TEstadoMalvik& e);
// Creates (or replaces) the view file with these items; raises EZeltDbfException.
void GravarArquivoDeVisao(const std::filesystem::path& arquivo, const std::vector<TItemVisao>& itens);

// PUT_LINE: the value into the current record's CONTENTS and continuation records appended
// after it (in shared use each new record comes locked; the caller unlocks).
void PUT_LINE(TDbfTabela& tabela, std::string_view valor);
// GET_LINE: the value of the current record and its continuation records; the table is left on
// the next item (or at the end).
std::string GET_LINE(TDbfTabela& tabela);

// Whether the table has the character fields ITEM_NAME and CONTENTS.
bool ArquivoDeVisaoValido(const TDbfTabela& tabela);
// Every item of the file from its top. An older file whose first filter row is "k_filter" has
// that row renamed "kf1" in the file (when it can be locked) and the item comes back as "kf1".
std::vector<TItemVisao> LerItensDaVisao(TDbfTabela& tabela);
// The view lists, filters, folder and file count from the items: the first item is the folder,
// the second the count; each further group of rows of one name fills that list from its first
// slot. Names this program does not know are passed over. Lists and filters not named are
// emptied.
void AplicarItensDaVisao(TEstadoMalvik& e, const std::vector<TItemVisao>& itens);

// The save box ("Save view as...") and its Ok action.
void SAVE_VIEW(TMalvik& programa);
bool DO_CREAVEW(TMalvik& programa, TCaixaMalvik& caixa);
// The restore box of the view screen ("Restore view from..."); true when a view was restored
// (the key is then Enter, so that the view screen draws it again).
bool SET_FROM(TMalvik& programa);
// Restores the view of the file (the command line's too); false with the message shown.
bool DO_OPENVEW(TMalvik& programa, const std::string& arquivo);

}  // namespace zelt::malvik
