// apps/tableutil/malvik.hpp
// Malvik, the full-screen table utility: a view of up to six tables with their indexes and
// field lists, browsing, a structure editor, an index builder, copy, append, replace, pack and
// zap, a command line to the system and context help. This is its frame: the program state
// every screen shares, the function-key line and the message line (row 3), the pull-down menus
// with their enable conditions, and the main loop that hands menu choices to the screens.
//
// The screens plug in through TTelasMalvik; one left empty does nothing when chosen, so the
// frame runs on its own.
//   malvik SALES          // SALES.VEW, else SALES.DBF, opened shared and browsed
//   malvik /E SALES.DBF   // tables opened exclusively
//   malvik /M             // monochrome colours on a colour display
// Failures go to the message line and the program goes on.
#pragma once

#include <array>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "apps/tableutil/malvik_comum.hpp"
#include "apps/tableutil/malvik_rede.hpp"
#include "platform/dbf/dbf_areas.hpp"
#include "platform/dbf/dbf_operacoes.hpp"

namespace zelt {
class TTuiTela;
}

namespace zelt::malvik {

inline constexpr int kAreasDaVisao = 6;
inline constexpr int kMaximoDeArquivos = 14;

// The colour settings 1 to 12 of both tables.
const char* Cor(int n, bool colorida);

struct TMenuMalvik {
  const char* Titulo;
  std::vector<const char*> Itens;
};
// The eight menus, F1 first.
const std::array<TMenuMalvik, 8>& Menus();

inline constexpr int kIndicesPorArea = 7;
inline constexpr int kCamposPorLista = 250;
inline constexpr int kRelacoes = 15;

// The state all screens share (names as the view files and conditions know them). The name
// lists have fixed sizes and are kept filled from the front, "" marking the free slots, so that
// AFULL counts them and ARRAY_INS drops the last one when a list is full.
struct TEstadoMalvik {
  TEstadoMalvik();

  std::array<std::string, kAreasDaVisao> DBF{};  // data file of each area; filled from the front
  std::array<std::vector<std::string>, kAreasDaVisao> NTX{};      // NTX1..NTX6: 7 slots each
  std::array<std::vector<std::string>, kAreasDaVisao> FIELD_N{};  // FIELD_N1..FIELD_N6: 250 slots
  std::vector<std::string> FIELD_LIST;                            // 250 slots: alias->field from area 2 on
  std::vector<std::string> S_RELATE, K_RELATE, T_RELATE;          // 15 slots: "A"+alias, key, "B"+alias
  std::array<std::string, kAreasDaVisao> KF{};                    // KF1..KF6: filter of each area
  bool NEED_FIELD = false, NEED_NTX = false, NEED_RELAT = false, NEED_FILTR = false;
  int N_FILES = 0;
  int CUR_AREA = 0;  // 0: none
  std::string CUR_DBF, CUR_NTX;
  int PAGE = 1;
  // Cursor row on screen and list element of each view row (files, indexes, fields) per area.
  std::array<std::array<int, 3>, kAreasDaVisao> CR{}, EL{};
  std::array<int, kAreasDaVisao> COLUMN{};  // left column of each area's slot on screen
  int SYSFUNC = 0, FUNC_SEL = 1, CUR_FUNC = 0;
  int LOCAL_FUNC = 0, LOCAL_SEL = 1;
  int KEYSTROKE = 0, LKEY = 0;
  bool BOX_OPEN = false;
  int HELP_CODE = 0;
  std::string VIEW_ERR, VIEW_FILE, CUR_DIR, COM_LINE, HELPFILE;
  bool ERROR_ON = false, CURS_ON = false;
  std::array<int, 8> MENU_DEFLT{1, 1, 1, 1, 1, 1, 1, 1};
  std::vector<std::string> DBF_LIST, NTX_LIST, VEW_LIST;
  bool Colorida = true;
};

// First and last screen row of the three view rows: files, indexes, fields.
inline constexpr std::array<int, 3> ROW_A{6, 10, 16};
inline constexpr std::array<int, 3> ROW_X{6, 12, 22};

// Whether item (1-based) of menu n (1 to 8) can be chosen in this state.
bool ItemHabilitado(const TEstadoMalvik& e, int menu, int item);

class TMalvik;

// The screens of the utility; each gets the program and returns when done.
struct TTelasMalvik {
  std::function<bool(TMalvik&)> Visao;           // the view screen; false: leave the program
  std::function<void(TMalvik&)> Browse;          // SYSFUNC 5, FUNC_SEL 1 (table) or 2 (view)
  std::function<void(TMalvik&)> Estrutura;       // Create Database
  std::function<void(TMalvik&)> Indice;          // Create Index
  std::function<void(TMalvik&)> Copiar, Acrescentar, Substituir;
  std::function<bool(TMalvik&)> AplicarVisao;    // false: VIEW_ERR says why
  std::function<void(TMalvik&, const std::string&)> RestaurarVisao;
  std::function<void(TMalvik&, int)> FecharArea;  // closes an area's table and drops it from the view
};

class TMalvik {
 public:
  TMalvik(TTuiTela& tela, const TLinhaDeComando& linha, TTelasMalvik telas = {});
  ~TMalvik();

  TTuiTela& Tela() { return FTela; }
  TEstadoMalvik& Estado() { return FEstado; }
  TDbfAreas& Areas() { return FAreas; }
  TMalvikRede& Rede() { return *FRede; }

  // Start-up (the file of the command line included), then the main loop until the user
  // leaves from the view screen.
  int Executar(const std::string& arquivo);

  // --- message line
  void STAT_MSG(std::string_view texto);
  void ERROR_MSG(std::string_view texto);
  void ERROR_OFF();
  int RSVP(std::string_view pergunta);  // 'Y', 'N' or Esc

  // --- function-key line and menus
  void SHOW_KEYS();
  void LITE_FKEY(int n);
  void DIM_FKEY(int n);
  bool SYSMENU();
  bool KEY_READY();
  void READ_KEY();
  int RAW_KEY();
  bool Q_CHECK() const;
  void SYSHELP();

  // The colour setting n of the table in use.
  const char* Cor(int n) const;

  // Reads the three file lists of the current folder.
  void LerListas();
  // The relations set on the tables with view area n (1-based) as their source.
  TDbfRelacoes& Relacoes(int area) { return FRelacoes.at(static_cast<std::size_t>(area - 1)); }

 private:
  void Iniciar(const std::string& arquivo);
  bool Passo();
  bool AoFalhar(const std::exception& erro);
  void Utilidade();
  void Executar_Run();
  void PackOuZap(bool zap);

  TTuiTela& FTela;
  TEstadoMalvik FEstado;
  TTelasMalvik FTelas;
  TDbfAreas FAreas;
  std::unique_ptr<TMalvikRede> FRede;
  std::array<TDbfRelacoes, kAreasDaVisao> FRelacoes;
};

// Every screen of the utility.
TTelasMalvik TelasDoMalvik();

// The program: three optional arguments of the command line.
int MAIN(std::string_view a1, std::string_view a2, std::string_view a3);

}  // namespace zelt::malvik
