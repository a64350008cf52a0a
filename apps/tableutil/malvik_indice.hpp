// apps/tableutil/malvik_indice.hpp
// Malvik's index builder (Create Index): an index file of the current area's table, built from
// a key expression and put into the area's index cell under the cursor. The index files are
// those of the table driver, compound ".cdx" files with one tag named after the file; a name
// typed with ".NTX" builds a single-key NTX file instead, which the view opens, browses, edits
// through and keeps up to date as it does the compound ones. An existing file is replaced. The
// view opens the new file when it is next applied.
//
// The box is MAKE_NTX; the work behind it is split out so that it runs without a screen:
//   PrepararArea(e, areas, area);                      // filter and indexes closed, flags set
//   if (auto m = ChecarIndice(e, areas, area, "NOMES.CDX", "UPPER(NOME)"); !m.empty()) ...
//   if (auto m = ConstruirIndice(*areas.Tabela(area), "NOMES.CDX", "UPPER(NOME)"); !m.empty()) ...
//   ListarIndiceNovo(e.NTX_LIST, "NOMES.CDX", existia);
//   PorNaCelula(e, area, elemento, "NOMES.CDX");       // the view lists it
// NTX_KEY reads the key an index file holds (the relations window asks it too).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "apps/tableutil/malvik.hpp"

namespace zelt {
class TDbfAreas;
class TDbfTabela;
}  // namespace zelt

namespace zelt::malvik {

// The index extension of the table driver.
inline constexpr std::string_view kExtensaoDoIndice = ".cdx";

// Create Index, run by the main loop for the current area.
void MAKE_NTX(TMalvik& programa);

// Whether the file name ends in ".NTX", in any letter case: a single-key NTX file.
bool EhNtx(std::string_view arquivo);

// Opens an index file of the view on the table, by its extension an NTX file or a compound
// one; the first index opened controls the order.
void AbrirIndiceDaVisao(TDbfTabela& tabela, const std::string& arquivo);

// The key expression stored in an index file: the first tag's of a compound file, the header's
// of an NTX file (from byte 23), from byte 25 for any other file (an NDX header); "" when the
// file is missing or cannot be read.
std::string NTX_KEY(const std::string& arquivo);

// The area's filter and index files closed (the builder may replace one of them), the view
// marked to set them again, and the relations into the area marked to be set again.
void PrepararArea(TEstadoMalvik& e, TDbfAreas& areas, int area);

// The checks of the Ok button, in order: the message that refuses, "" to go on. An index file
// is "in use by another data file" when another area lists it, another table of the view has
// it open, or it is the structural index of another table of the folder (TabelaDona).
std::string ChecarIndice(const TEstadoMalvik& e, TDbfAreas& areas, int area,
                         const std::string& arquivo, const std::string& chave);

// Builds the index file on the table (replacing a file of that name, whatever its letter case)
// and closes it again: "" when built, else the message for the message line. The file is built
// whole under its work name (ArquivoDeObraDoIndice), synced and renamed over the name. A file
// that exists, or the table's own index, is replaced only while no other program has the table
// or the file open (kIndiceEmUso otherwise, nothing changed): a program holding the old file
// would go on writing its keys there, never into the new one.
inline constexpr std::string_view kIndiceEmUso =
    "Index in use: close the table at the other workstations and repeat Index";
std::string ConstruirIndice(TDbfTabela& tabela, const std::string& arquivo,
                            const std::string& chave);
// "BIG.cdx" -> "BIG.cdx.tmp-index", held (its open lock) while a build puts it in place.
std::filesystem::path ArquivoDeObraDoIndice(const std::filesystem::path& arquivo);
// Removes the work files of index builds killed in pasta (those no running build holds), as the
// start does; answers them.
std::vector<std::filesystem::path> RemoverIndicesAbandonados(const std::filesystem::path& pasta);

// The tag of a compound index file built here: the file's base name as a tag name.
std::string NomeDaTag(std::string_view arquivo);

// A file that did not exist before, with the driver's extension, joins the folder's list of
// index files (when the list has room), which stays sorted.
void ListarIndiceNovo(std::vector<std::string>& lista, const std::string& arquivo, bool existia);

// After the box ended done: the area's index cell at elemento (1-based) takes the file unless
// the area lists it already; an empty cell takes it only while fewer than 14 files are open,
// and counts one more. true when the cell changed.
bool PorNaCelula(TEstadoMalvik& e, int area, int elemento, const std::string& arquivo);

}  // namespace zelt::malvik
