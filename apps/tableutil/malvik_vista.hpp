// apps/tableutil/malvik_vista.hpp
// The helpers that keep the view's lists: the field list of an area, the relations that target
// an area, the area that lists an index file, the highlight of the current file name, and the
// file lists of the current folder.
//   ALL_FIELDS(programa, 2, programa.Estado().FIELD_N[1]);   // every field of area 2
//   if (DUP_NTX(e, "SALES.CDX") != 0) ...                     // already listed in an area
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "apps/tableutil/malvik.hpp"

namespace zelt::malvik {

// The names of the current folder's files with the extension (in any case), sorted, and 20
// free slots for the files made while the program runs.
std::vector<std::string> ARRAY_DIR(std::string_view extensao);

// Whether the file exists; names come upper-cased from the entry lines, as the old file systems
// had them, so a file is found in any case (the table layer opens it the same way).
bool ExisteArquivo(const std::string& nome);

// Fills the list with the field names of the area's table ("" after them) and marks the view's
// field list to be built again; "Reading file structure" shows meanwhile.
void ALL_FIELDS(TMalvik& programa, int area, std::vector<std::string>& lista);

// The relations whose target is the area (its letter and the base name of its file): marked to
// be set again, and with excluir removed from the three lists.
void NOT_TARGET(TEstadoMalvik& e, int area, bool excluir);

// The first area with a file whose index list holds the name exactly; 0 when none.
int DUP_NTX(const TEstadoMalvik& e, std::string_view indice);

// The current area's base file name on the file row: highlighted (colour 2) or normal (1).
void HI_CUR(TMalvik& programa);
void DEHI_CUR(TMalvik& programa);

// "A" for area 1 to "F" for area 6.
inline std::string LetraDaArea(int area) { return std::string(1, static_cast<char>('A' + area - 1)); }

}  // namespace zelt::malvik
