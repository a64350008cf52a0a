// apps/tableutil/malvik_comum.hpp
// Malvik, the full-screen table utility: the small pure routines every screen of it shares.
// The command line, the alias of a file, the name-list helpers of the view (fixed-size lists
// kept filled from the front, "" marking the free slots), the arrow moves between the items
// of a dialog box and the menu number of a key. Nothing here touches the screen or a file,
// except ArquivoInicial, which asks whether names exist through the function it is given.
//   MAKEALIAS("C:\\DATA\\SALES.DBF")                  // "SALES"
//   PARSECOMMLINE("sales", "/m", "")                  // {"sales", "/M", shared use on}
//   MATRIX(2, teclas::Baixo, posicoes)                // the item below item 2, or 2
#pragma once

#include <exception>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dbf/dbf_tabela.hpp"

namespace zelt::malvik {

// The program's own key codes beside the keyboard's (tui_teclas.hpp): 219 moves the dialog
// cursor left without being a data key, 11 keeps it on the item, 249 to 255 open the menus
// Set down to Open.
inline constexpr int kTeclaSairEsquerda = 219;
inline constexpr int kTeclaFicar = 11;
inline constexpr int kTeclaMenuBrowse = 252;

// The alias of a file: without the part up to its last "\", "/" or ":" and without the part
// from its last "." on; upper-cased as the work areas keep aliases.
std::string MAKEALIAS(std::string_view arquivo);

// The base name: after the last "\" or "/", up to the first ".".
std::string NAME(std::string_view arquivo);

// Whether the name has an extension: a "." after the last "\" or "/".
bool TemExtensao(std::string_view arquivo);
// A file name as typed into an entry line (which keeps the letter case typed), with ext added
// when it has no extension: the file it names when there is one (its name as it is on disk; of
// two that differ only in case, the one whose name is as typed: "clientes" -> "clientes.dbf"
// beside CLIENTES.DBF), else the typed part upper-cased, as a new file's name always was.
//   NomeDigitado("items", ".DBF")  // "ITEMS.DBF", whether that file exists or none does
//   NomeDigitado("nomes", ".cdx")  // "NOMES.cdx" for a new index file
std::string NomeDigitado(const std::string& nome, std::string_view ext = {});

struct TLinhaDeComando {
  std::string Arquivo;        // the last name given, in its letter case; "" for none
  std::string Modo;           // the display-mode token ("/C", "/M", "/C/M"...); "" for none
  bool Compartilhado = true;  // "/E" turns shared use off
};

// The three arguments joined with "~" and split again: "/E" (any case) is shared use off, a
// token contained in "/C/M" the display mode (upper-cased), any other the file name as given
// (the last one wins).
TLinhaDeComando PARSECOMMLINE(std::string_view a1, std::string_view a2, std::string_view a3);

// The colour table is used when the display has colour or the mode asks for "/C", unless the
// mode holds "/M".
bool UsaCores(bool telaTemCores, std::string_view modo);

// The file the command line names, as it is opened: with an extension only when it exists;
// without one NAME.VEW, else NAME.DBF when it exists, the extension in the name's case when
// the name is all lower case ("notas" -> "notas.dbf"); else "".
std::string ArquivoInicial(std::string_view nome, const std::function<bool(const std::string&)>& existe);

// --- dialog cursor
struct TPosicaoItem {
  int Linha = 0;
  int Coluna = 0;
};

// The item (1-based; item 1, the title, is never reached) that an arrow key moves to from
// item o, by the positions the items left the cursor at: Left (19 or 219) the nearest to the
// left at or below its row, Right (4) to the right at or above, Up (5) above at or left of
// its column, Down (24) below at or right of it. Any other key, or no candidate: o.
int MATRIX(int o, int tecla, const std::vector<TPosicaoItem>& posicoes);

// --- menus
// 1 for F1, 2 to 8 for F2 to F8, 257 - c for the program's codes 249 to 255; 0 otherwise.
int MENU_KEY(int tecla);

// Keys 32 to 248 but 219 and ";" are data keys (they start an entry).
bool ISDATA(int tecla);

// --- name lists
std::size_t AFULL(const std::vector<std::string>& lista);           // elements before the first ""
std::size_t ASEEK(const std::vector<std::string>& lista, std::string_view texto);  // 1-based; 0 absent
void ARRAY_INS(std::vector<std::string>& lista, std::size_t posicao);  // "" at 1-based posicao; last drops
void ARRAY_DEL(std::vector<std::string>& lista, std::size_t posicao);  // "" comes in at the end
void ARRAY_SORT(std::vector<std::string>& lista);                      // the filled part
std::string PAD(std::string_view texto, std::size_t n);                // blanks added or text cut
std::string LPAD(std::string_view texto, std::size_t n);               // blanks on the left

// The text of a failure as the program shows it: the table layer's errors in English, worded
// from their code and file (an expression's with the position of its fault; a file refused as
// another table's with both names); any other failure by its own text.
std::string TextoDoErro(const std::exception& erro);
// What stands under a name that is no regular file, as the messages say it ("a FIFO (named
// pipe)", "a folder", "a device", "a socket"); "" for a regular file or a missing name. Links
// are followed, unless seguirLigacao is false: then a link itself answers "" as well.
std::string NaturezaDoArquivo(const std::filesystem::path& arquivo, bool seguirLigacao = true);
// What the table layer mended on opening a table, as one alert: a line each (";" between).
std::string TextoDosAvisos(const std::vector<TDbfAviso>& avisos);

}  // namespace zelt::malvik
