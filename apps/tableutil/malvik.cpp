// apps/tableutil/malvik.cpp
#include "apps/tableutil/malvik.hpp"

#include <cctype>
#include <cstdio>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "apps/tableutil/malvik_ajuda.hpp"
#include "apps/tableutil/malvik_browse.hpp"
#include "apps/tableutil/malvik_copiar.hpp"
#include "apps/tableutil/malvik_estrutura.hpp"
#include "apps/tableutil/malvik_indice.hpp"
#include "apps/tableutil/malvik_sobras.hpp"
#include "apps/tableutil/malvik_vew.hpp"
#include "apps/tableutil/malvik_visao.hpp"
#include "apps/tableutil/malvik_vista.hpp"
#include "platform/dbf/dbf_arquivos.hpp"
#include "platform/tui/tui_dialogos.hpp"
#include "platform/tui/tui_memo.hpp"
#include "platform/tui/tui_teclas.hpp"
#include "platform/tui/tui_tela.hpp"
#include "platform/tui/tui_texto.hpp"

namespace zelt::malvik {

namespace {

// Each row is one slot, colour string first and monochrome string second. Cor() counts slots from
// 1, so slot 3 is the row {"W+/R", "W+/N"}.
constexpr const char* kCores[12][2] = {
    {"W+/B,N/W,B", "W/N,N/W"},
    {"B/W", "N/W"},
    {"W+/R", "W+/N"},
    {"W+/B,B/W,,,W+/B", "W/N,N/W,,,W/N"},
    {"B/BG,B/W,,,W/BG", "W+/N,N/W,,,W/N"},
    {"W+/BG", "W/N"},
    {"B/BG,B/W", "W/N,N/W"},
    {"B/W,B/BG,,,B/W", "W/N,N/W,,,W/N"},
    {"W+/B,N/BG", "N/W,N/W"},
    {"B/BG", "N/W"},
    {"W+/BG", "N/W"},
    {"W+/B", "W+/N"},
};

// Frames as the old screens drew them, in code page 437.
const std::string kFrame = MolduraCp437("\xD5\xCD\xB8\xB3\xBE\xCD\xD4\xB3");
// The eight characters run clockwise from the top left corner. The top corners are T-junctions,
// because a menu box hangs from the rule that SHOW_KEYS draws on row 2.
const std::string kMFrame = MolduraCp437("\xC2\xC4\xC2\xB3\xD9\xC4\xC0\xB3");

// Exactly 80 columns, ten for each key: F1 starts at column 1, F2 at 11, F8 at 71. The titles
// below use the same step, 10 * (n - 1) + 1.
const std::string kLinhaDasTeclas =
    " F1        F2        F3        F4        F5        F6        F7        F8       ";

// Repeats one code page 437 character n times. The result is UTF-8, so its size in bytes is not
// its width: 80 of 0xC4 take 240 bytes. Zero or less gives an empty string.
std::string Linha(unsigned char byte, int n) {
  std::string r;
  const std::string c = Cp437ParaUtf8(std::string(1, static_cast<char>(byte)));
  for (int i = 0; i < n; ++i) r += c;
  return r;
}

// Changes ASCII letters only; the bytes of accented UTF-8 letters pass through untouched.
std::string Maiusculas(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

}  // namespace

// A number outside 1 to 12 gets the first slot's colour string instead of reading beyond the
// table.
const char* Cor(int n, bool colorida) { return n >= 1 && n <= 12 ? kCores[n - 1][colorida ? 0 : 1] : kCores[0][0]; }

// Positions carry meaning here. Menu n belongs to key Fn, and the numbers of menus and items, both
// counted from 1, are what ItemHabilitado, SYSMENU, Passo and Utilidade compare. Moving or
// inserting an entry means changing those too.
const std::array<TMenuMalvik, 8>& Menus() {
  static const std::array<TMenuMalvik, 8> menus = {{
      {"Help", {"Help"}},
      {"Open", {"Database", "Index", "View"}},
      {"Create", {"Database", "Index"}},
      {"Save", {"View", "Struct"}},
      {"Browse", {"Database", "View"}},
      {"Utility", {"Copy", "Append", "Replace", "Pack", "Zap", "Run"}},
      {"Move", {"Seek", "Goto", "Locate", "Skip"}},
      {"Set", {"Relation", "Filter", "Fields"}},
  }};
  return menus;
}

// Decides which items can be chosen in the present state; menu and item count from 1. The menus
// that start another function (Create, Browse, Utility) need SYSFUNC 0, so one function cannot be
// started from within another.
bool ItemHabilitado(const TEstadoMalvik& e, int menu, int item) {
  const bool vista = e.SYSFUNC == 0;
  const bool livre = !e.BOX_OPEN;
  const bool arquivo = !e.CUR_DBF.empty();
  switch (menu) {
    case 1: return true;
    case 2: return vista && livre && (item != 2 || arquivo);
    case 3: return vista && (item != 2 || arquivo);
    // Save View belongs to the main view; Save Struct only to the structure editor, which is
    // SYSFUNC 3 with FUNC_SEL 1.
    case 4: return item == 1 ? vista && livre : e.SYSFUNC == 3 && e.FUNC_SEL == 1 && livre;
    case 5: return vista && (item == 1 ? arquivo : !e.DBF[0].empty());
    // Run is the one utility that needs no current table.
    case 6: return vista && (item == 6 || arquivo);
    // Move works only while browsing, and Seek also needs a current index.
    case 7: return e.SYSFUNC == 5 && livre && (item != 1 || !e.CUR_NTX.empty());
    // A relation needs a second file, hence the test on DBF[1], the file of area 2.
    case 8: return vista && livre && (item == 1 ? !e.DBF[1].empty() : arquivo);
    default: return false;
  }
}

// The lists get their full size at once, so that code can index a slot before anything is stored
// in it. The columns start 13 apart: 1, 14, 27 and so on.
TEstadoMalvik::TEstadoMalvik() : FIELD_LIST(kCamposPorLista), S_RELATE(kRelacoes), K_RELATE(kRelacoes), T_RELATE(kRelacoes) {
  for (auto& l : NTX) l.resize(kIndicesPorArea);
  for (auto& l : FIELD_N) l.resize(kCamposPorLista);
  for (auto& r : CR) r = ROW_A;
  for (auto& el : EL) el = {1, 1, 1};
  for (int i = 0; i < kAreasDaVisao; ++i) COLUMN[static_cast<std::size_t>(i)] = 1 + 13 * i;
}

TMalvik::TMalvik(TTuiTela& tela, const TLinhaDeComando& linha, TTelasMalvik telas)
    : FTela(tela), FTelas(std::move(telas)) {
  FRede = std::make_unique<TMalvikRede>(
      FAreas, [this](std::string_view m, const std::vector<std::string>& b) {
        // Cor(3) is looked up when a message is shown, so messages follow Colorida although it is
        // set after this function is handed over.
        return Alerta(FTela, m, b, {.Titulo = "", .Cores = Cor(3)});
      });
  FRede->NETMODE(linha.Compartilhado);
  FEstado.Colorida = UsaCores(tela.TemCores(), linha.Modo);
}

TMalvik::~TMalvik() = default;

const char* TMalvik::Cor(int n) const { return malvik::Cor(n, FEstado.Colorida); }

// The padding to 80 columns wipes whatever stood on row 3. ERROR_ON is not touched: a status
// written while it is false survives ERROR_OFF.
void TMalvik::STAT_MSG(std::string_view texto) { FTela.EscreverCom(3, 0, PAD(texto, 80), Cor(1)); }

// Writes the text in slot 3 and blanks the rest of row 3 in slot 1. ERROR_ON stays set until
// ERROR_OFF, which the key readers call, so the message lasts until the next key.
void TMalvik::ERROR_MSG(std::string_view texto) {
  FTela.EscreverCom(3, 0, texto, Cor(3));
  // Counts characters, not bytes, since accented letters take more than one byte. A text of 20
  // characters leaves 60 blanks; one of 80 or more leaves none.
  const int n = static_cast<int>(ParaU32(texto).size());
  if (n < 80) FTela.EscreverCom(3, n, std::string(static_cast<std::size_t>(80 - n), ' '), Cor(1));
  FEstado.ERROR_ON = true;
}

void TMalvik::ERROR_OFF() {
  if (!FEstado.ERROR_ON) return;
  STAT_MSG("");
  FEstado.ERROR_ON = false;
}

// Asks on the message row and returns 'Y', 'N' or Esc, ignoring other keys. The question stays on
// the screen with ERROR_ON set; the caller clears it or writes over it.
int TMalvik::RSVP(std::string_view pergunta) {
  ERROR_MSG(std::string(pergunta) + "  ");
  FTela.Posicionar(3, static_cast<int>(ParaU32(pergunta).size()) + 1);
  for (;;) {
    FTela.MostrarCursor(true);
    int k = FTela.EsperarTecla();
    FTela.MostrarCursor(FEstado.CURS_ON);
    if (k >= 'a' && k <= 'z') k = k - 'a' + 'A';
    if (k == 'Y' || k == 'N' || k == teclas::Esc) return k;
  }
}

void TMalvik::SHOW_KEYS() {
  FTela.EscreverCom(0, 0, kLinhaDasTeclas, Cor(1));
  FTela.EscreverCom(1, 0, std::string(80, ' '), Cor(1));
  for (int n = 1; n <= 8; ++n) FTela.EscreverCom(1, 10 * (n - 1) + 1, Menus()[static_cast<std::size_t>(n - 1)].Titulo, Cor(1));
  FTela.EscreverCom(2, 0, Linha(0xC4, 80), Cor(1));
}

// The blank on each side makes the bar one column wider than the title at both ends: " Open "
// covers columns 10 to 15. DIM_FKEY writes the same width, so no lit cell is left behind.
void TMalvik::LITE_FKEY(int n) {
  FTela.EscreverCom(1, 10 * (n - 1), std::string(" ") + Menus()[static_cast<std::size_t>(n - 1)].Titulo + " ", Cor(11));
}

void TMalvik::DIM_FKEY(int n) {
  FTela.EscreverCom(1, 10 * (n - 1), std::string(" ") + Menus()[static_cast<std::size_t>(n - 1)].Titulo + " ", Cor(1));
}

// Runs the pull-down menus if KEYSTROKE is a menu key. Any other key is left in KEYSTROKE for the
// caller and the result is true. After a menu, KEYSTROKE is 0 and the result tells whether an item
// was chosen.
bool TMalvik::SYSMENU() {
  int n = MENU_KEY(FEstado.KEYSTROKE);
  if (n == 0) return true;
  const int linha = FTela.LinhaCursor(), coluna = FTela.ColunaCursor();
  ERROR_OFF();
  int escolha = 0;
  while (n != 0 && escolha == 0) {
    const TMenuMalvik& menu = Menus()[static_cast<std::size_t>(n - 1)];
    const int itens = static_cast<int>(menu.Itens.size());
    LITE_FKEY(n);
    // Saved before the box is drawn, with the same corners. For Open (n = 2, three items) that is
    // rows 2 to 6, columns 10 to 19.
    const TTuiRegiao fundo = FTela.Salvar(2, 10 * (n - 1), 2 + itens + 1, 10 * n - 1);
    const std::string antes = FTela.DefinirCores(Cor(6));
    FTela.Caixa(2, 10 * (n - 1), 2 + itens + 1, 10 * n - 1, kMFrame);
    FTela.DefinirCores(Cor(5));
    TOpcoesEscolha opcoes;
    for (int i = 1; i <= itens; ++i) opcoes.Habilitados.push_back(ItemHabilitado(FEstado, n, i));
    opcoes.Inicial = FEstado.MENU_DEFLT[static_cast<std::size_t>(n - 1)];
    const int menuAberto = n;
    opcoes.Funcao = [&](TModoEscolha modo, int, int) {
      // With no item enabled there is nothing to pick, but a key is still awaited. The code after
      // Escolher reads that key, so the arrows go on to the next menu from here too.
      if (modo == TModoEscolha::SemItens) {
        FTela.EsperarTecla();
        return TAcaoEscolha::Abortar;
      }
      if (modo != TModoEscolha::Excecao) return TAcaoEscolha::Continuar;
      const int k = FTela.UltimaTecla();
      // Pressing the open menu's own key again chooses the marked item, as Enter does.
      if (k == teclas::Enter || MENU_KEY(k) == menuAberto) return TAcaoEscolha::Escolher;
      // These keys close this menu; what comes next is worked out from UltimaTecla once Escolher
      // has returned.
      if (k == teclas::Esc || k == teclas::Esquerda || k == teclas::Direita || MENU_KEY(k) != 0)
        return TAcaoEscolha::Abortar;
      if (k > ' ' && k < 127) return TAcaoEscolha::IrPara;
      return TAcaoEscolha::Continuar;
    };
    std::vector<std::string> nomes(menu.Itens.begin(), menu.Itens.end());
    // Eight columns fill the box from border to border: for n = 2, columns 11 to 18.
    for (auto& s : nomes) s = PAD(s, 8);
    const int r = Escolher(FTela, 3, 10 * (n - 1) + 1, 2 + itens, 10 * n - 2, nomes, opcoes);
    FTela.DefinirCores(antes);
    const int k = FTela.UltimaTecla();
    int proximo = 0;
    // The arrows wrap around: right from 8 gives 8 % 8 + 1 = 1, left from 1 gives 8. Another
    // menu's key goes straight to that menu; Esc leaves 0, which ends the loop.
    if (r > 0)
      escolha = r;
    else if (k == teclas::Direita)
      proximo = n % 8 + 1;
    else if (k == teclas::Esquerda)
      proximo = n == 1 ? 8 : n - 1;
    else if (k != teclas::Esc)
      proximo = MENU_KEY(k);
    DIM_FKEY(n);
    FTela.Restaurar(fundo);
    // After a choice n must keep the menu's number, because the code below still uses it.
    if (escolha == 0) n = proximo;
  }
  if (escolha != 0) {
    // The next opening of this menu starts on the item chosen now.
    FEstado.MENU_DEFLT[static_cast<std::size_t>(n - 1)] = escolha;
    // Create, Browse and Utility replace the running screen: the new SYSFUNC makes Q_CHECK true.
    // The other menus are requests for the running screen to carry out, left in LOCAL_FUNC and
    // LOCAL_SEL.
    if (n == 3 || n == 5 || n == 6) {
      FEstado.SYSFUNC = n;
      FEstado.FUNC_SEL = escolha;
    } else {
      FEstado.LOCAL_FUNC = n;
      FEstado.LOCAL_SEL = escolha;
    }
  }
  FTela.Posicionar(linha, coluna);
  // The menu key has been used up; left here, the caller would take it as its own.
  FEstado.KEYSTROKE = 0;
  return escolha != 0;
}

// With no key, returns false and leaves KEYSTROKE and LKEY alone. True does not promise a key in
// KEYSTROKE: if SYSMENU took it, KEYSTROKE is 0.
bool TMalvik::KEY_READY() {
  const int k = FTela.Inkey(0);
  if (k == 0) return false;
  FEstado.LKEY = FEstado.KEYSTROKE;
  FEstado.KEYSTROKE = k;
  SYSMENU();
  return true;
}

// Waits for a key and lets the menus have it first. The message is cleared after the key arrives,
// so it can be read until then. The caller must expect KEYSTROKE 0 after a menu.
void TMalvik::READ_KEY() {
  const int k = FTela.EsperarTecla();
  ERROR_OFF();
  FEstado.LKEY = FEstado.KEYSTROKE;
  FEstado.KEYSTROKE = k;
  SYSMENU();
}

// For callers that want the key itself: menu keys come back like any other, and KEYSTROKE and LKEY
// do not change.
int TMalvik::RAW_KEY() {
  const int k = FTela.EsperarTecla();
  ERROR_OFF();
  return k;
}

// The exit test of the screens. Passo copies SYSFUNC to CUR_FUNC before each turn, so the two
// differ once a menu has chosen another function: Browse chosen in the view gives 0 against 5.
bool TMalvik::Q_CHECK() const { return FEstado.CUR_FUNC != FEstado.SYSFUNC || FEstado.KEYSTROKE == teclas::Esc; }

void TMalvik::SYSHELP() {
  // The request is withdrawn first, so that it is not repeated when there is no help file.
  FEstado.LOCAL_FUNC = 0;
  if (FEstado.HELPFILE.empty()) {
    ERROR_MSG("Can't find MALVIK.HLP");
    return;
  }
  const int linha = FTela.LinhaCursor(), coluna = FTela.ColunaCursor();
  const bool cursor = FTela.CursorVisivel();
  const TTuiRegiao fundo = FTela.Salvar(8, 10, 22, 69);
  const std::string antes = FTela.DefinirCores(Cor(8));
  FTela.Caixa(8, 10, 22, 69, kFrame);
  const std::string titulo = std::string("  ") + TituloDaAjuda(FEstado.HELP_CODE) + "  ";
  // Works out as (80 - size) / 2, the middle of the box too: a title of 20 starts at column 30.
  FTela.EscreverCom(8, (76 - static_cast<int>(titulo.size()) + 4) / 2, titulo, Cor(10));
  FTela.MostrarCursor(false);
  VerTexto(FTela, 9, 11, 21, 68, HELPTEXT(FEstado.HELPFILE, FEstado.HELP_CODE));
  FTela.Restaurar(fundo);
  FTela.DefinirCores(antes);
  FTela.Posicionar(linha, coluna);
  FTela.MostrarCursor(cursor || FEstado.CURS_ON);
}

void TMalvik::LerListas() {
  FEstado.DBF_LIST = ARRAY_DIR(".DBF");
  FEstado.NTX_LIST = ARRAY_DIR(".cdx");
  FEstado.VEW_LIST = ARRAY_DIR(".VEW");
}

void TMalvik::Iniciar(const std::string& arquivo) {
  // The screens are laid out for 80 x 25: a smaller terminal says so until it is made larger.
  FTela.DefinirTamanhoMinimo(25, 80, [](int linhas, int colunas) {
    return "Malvik needs a terminal of at least 80 x 25; this one is " + std::to_string(colunas) + " x " +
           std::to_string(linhas) + ". Make it larger to go on.";
  });
  FAreas.Ambiente().Century = true;
  FAreas.Ambiente().Epoch = 1910;
  FAreas.Ambiente().FormatoData = "dd/mm/yyyy";
  FTela.MostrarCursor(false);
  FTela.DefinirCores(Cor(1));
  FTela.LimparTudo();
  // getenv gives null when PATH is not set, and a string cannot be built from null.
  const char* caminho = std::getenv("PATH");
  FEstado.HELPFILE = AcharArquivoAjuda(caminho != nullptr ? caminho : "");
  SHOW_KEYS();
  {
    // What killed Copies, index builds and structure editors left among the tables: a whole
    // copy is put in place, the rest takes disk space nobody knows of. What was done is said.
    std::string feito;
    // A failure here becomes part of the message, so it does not stop the start.
    try {
      feito = malvik::TextoDasCopiasInterrompidas(malvik::RemoverObrasAbandonadas("."));
    } catch (const EZeltDbfException& e) {
      feito = "Cannot finish an interrupted Copy;" + malvik::TextoDoErro(e) +
              ";Tried again at the next start";
    }
    const auto dizer = [&feito](const std::vector<std::filesystem::path>& removidos,
                                const char* deQuem) {
      if (removidos.empty()) return;
      feito += feito.empty() ? "" : ";";
      feito += std::string("Removed what an interrupted ") + deQuem + " left:";
      for (const auto& a : removidos) feito += " " + a.filename().string();
    };
    try {
      dizer(malvik::RemoverIndicesAbandonados("."), "Create Index");
    } catch (const EZeltDbfException&) {
      // a name that cannot go now is tried again at the next start
    }
    dizer(RemoverSobrasDoEditor("."), "structure editor");
    if (!feito.empty()) FRede->ERRMSG(feito, {"Ok"});
  }
  // Read after the recovery above, so that a copy just put in place is listed.
  LerListas();
  std::string inicial = ArquivoInicial(arquivo, ExisteArquivo);
  if (inicial.empty()) {
    // A name that stands for no regular file (a FIFO, whose open would wait for ever; a
    // folder; a device) is said, never opened.
    const auto naoComum = [](const std::string& n) { return !NaturezaDoArquivo(n).empty(); };
    if (const std::string outro = ArquivoInicial(arquivo, naoComum); !outro.empty())
      FRede->ERRMSG(
          "Cannot open " + outro + ": it is " + NaturezaDoArquivo(outro) + ", not a regular file",
          {"Ok"});
    // The program goes on with an empty view.
    return;
  }
  {
    // Once it is known which file the typed name stands for, the view shows that file's name
    // ("sales" of SALES.DBF alone is SALES; of notas.dbf beside NOTAS.DBF, notas).
    const std::filesystem::path dado(inicial);
    const std::filesystem::path achado = LocalizarArquivo(dado);
    std::error_code ec;
    if (std::filesystem::is_regular_file(achado, ec))
      inicial =
          (dado.has_parent_path() ? dado.parent_path() / achado.filename() : achado.filename())
              .string();
  }
  if (Maiusculas(std::filesystem::path(inicial).extension().string()) == ".VEW") {
    FEstado.VIEW_FILE = inicial;
    if (FTelas.RestaurarVisao) FTelas.RestaurarVisao(*this, inicial);
    // The keys are queued for the main view to read: they open Browse, step down from Database to
    // View and choose it.
    FTela.Teclar(kTeclaMenuBrowse);
    FTela.Teclar(teclas::Baixo);
    FTela.Teclar(teclas::Enter);
    return;
  }
  FAreas.Selecionar(1);
  // On failure area 1 stays unrecorded in the state and the reason goes to VIEW_ERR; the program
  // still starts.
  if (!FRede->NETUSE(inicial)) {
    FEstado.VIEW_ERR = NaoAbriu(*this, inicial);
    return;
  }
  FEstado.DBF[0] = inicial;
  FEstado.N_FILES = 1;
  // Passo refuses Browse Database while the area's field list is empty, so the list is set up
  // before the keys are queued.
  ALL_FIELDS(*this, 1, FEstado.FIELD_N[0]);
  FEstado.CUR_AREA = 1;
  FEstado.CUR_DBF = inicial;
  FTela.Teclar(kTeclaMenuBrowse);
  FTela.Teclar(teclas::Enter);
}

void TMalvik::PackOuZap(bool zap) {
  const std::string arquivo = FEstado.CUR_DBF;
  const std::string nome = zap ? "Zap" : "Pack";
  // Only Y goes on; N and Esc both cancel.
  if (RSVP(nome + " " + arquivo + "? (Y/N)") != 'Y') {
    ERROR_OFF();
    return;
  }
  // RSVP left ERROR_ON set, so this status and the final one are wiped at the next key that calls
  // ERROR_OFF.
  STAT_MSG((zap ? "Zapping " : "Packing ") + arquivo);
  FAreas.Selecionar(static_cast<std::size_t>(FEstado.CUR_AREA));
  const bool ok = zap ? FRede->NETZAP() : FRede->NETPACK();
  if (ok) {
    TabelaReaberta(*this);
    STAT_MSG(arquivo + (zap ? " Zapped" : " Packed"));
    return;
  }
  STAT_MSG("");
  // After a failure the area is cleared, and CUR_DBF is read again from DBF so that the two agree.
  CLEAR_DBF(*this, FEstado.CUR_AREA, 2);
  FEstado.CUR_DBF = FEstado.DBF[static_cast<std::size_t>(FEstado.CUR_AREA - 1)];
}

void TMalvik::Executar_Run() {
  FTela.Limpar(4, 0, 24, 79, TCorSlot::Padrao);
  // A view that cannot be applied does not prevent Run: the reason is shown and then emptied.
  if (!FEstado.DBF[0].empty() && FTelas.AplicarVisao && !FTelas.AplicarVisao(*this)) {
    ERROR_MSG(FEstado.VIEW_ERR);
    FEstado.VIEW_ERR.clear();
  }
  FEstado.HELP_CODE = 18;
  // A leftover Esc would make Q_CHECK end the loop before the first prompt.
  FEstado.KEYSTROKE = 0;
  while (!Q_CHECK()) {
    SHOW_KEYS();
    FTela.EscreverCom(24, 0, "Run " + Cp437ParaUtf8("\xCD\x10") + " ", Cor(1));
    // Up to 127 characters scroll through 73 columns; starting at column 7, the field ends at the
    // screen's edge.
    std::vector<TCampoTui> campos = {{.Linha = 24, .Coluna = 7, .Valor = PAD(FEstado.COM_LINE, 127),
                                      .Picture = "@S73", .Cores = Cor(1)}};
    FTela.MostrarCursor(true);
    const auto r = Ler(FTela, campos, {.Termina = [](int k) { return MENU_KEY(k) != 0; }});
    FTela.MostrarCursor(false);
    FEstado.KEYSTROKE = r.Tecla;
    std::string comando = campos[0].Valor;
    // For an all-blank line find_last_not_of gives npos, and npos + 1 is 0, so the whole line is
    // erased and nothing is run.
    comando.erase(comando.find_last_not_of(' ') + 1);
    comando.erase(0, comando.find_first_not_of(' '));
    if (r.Confirmado && r.Tecla == teclas::Enter && !comando.empty()) {
      FEstado.COM_LINE = comando;
      FTela.Limpar(24, 0, 24, 79, TCorSlot::Padrao);
      FTela.ForaDaTela(
          [&] {
            // The child becomes the shell. If execl returns, it has failed, and _exit ends the
            // child without running the exit handlers and buffer flushes inherited from Malvik.
            const pid_t pid = ::fork();
            if (pid == 0) {
              ::execl("/bin/sh", "sh", "-c", comando.c_str(), static_cast<char*>(nullptr));
              ::_exit(127);
            }
            if (pid > 0) {
              int status = 0;
              ::waitpid(pid, &status, 0);
            }
          },
          "Press any key to return to Malvik");
      FEstado.KEYSTROKE = 0;
      continue;
    }
    // Esc is no menu key, so it stays in KEYSTROKE and ends the loop. While SYSFUNC is 6 only Help
    // has an enabled item, hence the single test below.
    SYSMENU();
    if (FEstado.LOCAL_FUNC == 1) SYSHELP();
    FEstado.LOCAL_FUNC = 0;
  }
  FTela.Limpar(3, 0, 24, 79, TCorSlot::Padrao);
  // The command may have created or deleted files.
  LerListas();
  FEstado.CUR_AREA = 0;
  FEstado.CUR_DBF.clear();
}

void TMalvik::Utilidade() {
  // Handled before the checks below because Run works without a table.
  if (FEstado.FUNC_SEL == 6) {
    Executar_Run();
    return;
  }
  if (FEstado.CUR_AREA == 0 || FEstado.DBF[static_cast<std::size_t>(FEstado.CUR_AREA - 1)].empty()) {
    FEstado.VIEW_ERR = "No data file in current select area";
    return;
  }
  if (!FEstado.DBF[0].empty() && FTelas.AplicarVisao && !FTelas.AplicarVisao(*this)) return;
  switch (FEstado.FUNC_SEL) {
    case 1: if (FTelas.Copiar) FTelas.Copiar(*this); break;
    case 2: if (FTelas.Acrescentar) FTelas.Acrescentar(*this); break;
    case 3: if (FTelas.Substituir) FTelas.Substituir(*this); break;
    case 4: PackOuZap(false); break;
    case 5: PackOuZap(true); break;
    default: break;
  }
}

// A failure of the table layer that no screen handled (a damaged index met while the view is
// drawn or a browse ends): shown with what the user can do, never the end of the program.
// false: the user chose to quit.
bool TMalvik::AoFalhar(const std::exception& erro) {
  // Keys typed ahead must not answer the box that follows.
  FTela.LimparTeclado();
  const auto* dbf = dynamic_cast<const EZeltDbfException*>(&erro);
  const std::string texto = dbf != nullptr ? TextoDoErro(*dbf) : std::string(erro.what());
  // The area whose table (or one of its files) failed, to offer closing it.
  int area = 0;
  if (dbf != nullptr && !dbf->Arquivo().empty()) {
    for (int a = 1; a <= 6 && area == 0; ++a) {
      const TDbfTabela* t = FAreas.Tabela(static_cast<std::size_t>(a));
      if (t == nullptr) continue;
      // With an error code, equivalent gives false for a file that cannot be examined instead of
      // throwing inside this handler. The plain comparison beside it still matches such a file by
      // name.
      std::error_code ec;
      for (const auto& f : t->ArquivosEmUso())
        if (f == dbf->Arquivo() || std::filesystem::equivalent(f, dbf->Arquivo(), ec)) area = a;
    }
  }
  // Rebuilding is advice for an index only: a memo or data file that failed is not mended so.
  std::string ext = dbf != nullptr ? dbf->Arquivo().extension().string() : std::string();
  for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const bool indice = ext == ".CDX" || ext == ".NTX" || ext == ".IDX" || ext == ".MDX";
  const std::string conselho =
      area == 0 ? ";The operation was not completed"
      : indice  ? ";Close the table, or rebuild its index with Create Index (exclusive use)"
                : ";The operation was not completed;Close the table if it fails again";
  // Quit stays last, so its number is the size of the list: 2 without an area, 3 with one. Close
  // Table, when offered, is 2.
  std::vector<std::string> botoes{"Ok"};
  if (area != 0) botoes.push_back("Close Table");
  botoes.push_back("Quit");
  const int escolha = FRede->ERRMSG(texto + conselho, botoes);
  if (escolha == static_cast<int>(botoes.size())) return false;
  if (area != 0 && escolha == 2) {
    // Closing may meet the same damage again; the area is then closed directly, without the
    // screen's function.
    try {
      if (FTelas.FecharArea) FTelas.FecharArea(*this, area);
      else FAreas.Fechar(static_cast<std::size_t>(area));
    } catch (const std::exception&) {
      FAreas.Fechar(static_cast<std::size_t>(area));
    }
  }
  // The exception skipped the end of Passo, so the return to the view is done here. BOX_OPEN left
  // true would keep the menu items that need no open box disabled.
  FEstado.SYSFUNC = 0;
  FEstado.KEYSTROKE = 0;
  FEstado.BOX_OPEN = false;
  return true;
}

// Iniciar runs outside the loop's handler: an exception there goes up to MAIN, while one from
// Passo is offered to the user by AoFalhar.
int TMalvik::Executar(const std::string& arquivo) {
  Iniciar(arquivo);
  for (;;) {
    try {
      if (!Passo()) break;
    } catch (const std::exception& erro) {
      if (!AoFalhar(erro)) break;
    }
  }
  FTela.LimparTeclado();
  try {
    FAreas.FecharTodas();
  } catch (const std::exception&) {
    // closing reports nothing more to a program that ends
  }
  FTela.MostrarCursor(true);
  return 0;
}

// One turn of the main loop; false when the user left the program.
bool TMalvik::Passo() {
  {
    FEstado.CUR_FUNC = FEstado.SYSFUNC;
    if (FEstado.SYSFUNC == 5) {
      if (FEstado.DBF[0].empty()) {
        FEstado.VIEW_ERR = "No database in use";
      } else if (!FTelas.AplicarVisao || FTelas.AplicarVisao(*this)) {
        // Browse Database (FUNC_SEL 1) needs a current area with a file and at least one field;
        // Browse View needs only the file of area 1, tested above.
        const int area = FEstado.CUR_AREA;
        if (FEstado.FUNC_SEL == 1 && (area == 0 || FEstado.DBF[static_cast<std::size_t>(area - 1)].empty()))
          FEstado.VIEW_ERR = "No data file in current select area";
        else if (FEstado.FUNC_SEL == 1 && AFULL(FEstado.FIELD_N[static_cast<std::size_t>(area - 1)]) == 0)
          FEstado.VIEW_ERR = "No active field list in current select area";
        else if (FTelas.Browse) {
          FEstado.HELP_CODE = 3;
          FTelas.Browse(*this);
        }
      }
    } else if (FEstado.SYSFUNC == 3) {
      if (FEstado.FUNC_SEL == 1) {
        FEstado.HELP_CODE = 4;
        if (FTelas.Estrutura) FTelas.Estrutura(*this);
      } else if (FEstado.CUR_AREA == 0 || FEstado.DBF[static_cast<std::size_t>(FEstado.CUR_AREA - 1)].empty()) {
        FEstado.VIEW_ERR = "No data file in current select area";
      } else {
        FEstado.HELP_CODE = 5;
        if (FTelas.Indice) FTelas.Indice(*this);
      }
    } else if (FEstado.SYSFUNC == 6) {
      Utilidade();
    } else {
      FEstado.HELP_CODE = 1;
      const bool continuar = FTelas.Visao ? FTelas.Visao(*this) : SET_VIEW(*this);
      // SYSFUNC is kept on this path, because it holds the function that the next turn must run.
      return continuar;  // the view ended for the function chosen in it
    }
    // Every other function goes back to the view. No choice is lost, as the menus that set SYSFUNC
    // are enabled only in the view.
    FEstado.SYSFUNC = 0;
  }
  return true;
}

TTelasMalvik TelasDoMalvik() {
  TTelasMalvik t;
  t.Visao = SET_VIEW;
  t.Browse = BROWSE;
  t.Estrutura = MODI_STRU;
  t.Indice = MAKE_NTX;
  // Modes 1, 2 and 3 of CAPPREP follow the first three items of the Utility menu.
  t.Copiar = [](TMalvik& p) { CAPPREP(p, 1); };
  t.Acrescentar = [](TMalvik& p) { CAPPREP(p, 2); };
  t.Substituir = [](TMalvik& p) { CAPPREP(p, 3); };
  t.AplicarVisao = SETUP;
  t.FecharArea = [](TMalvik& p, int area) { CLEAR_DBF(p, area, 2); };
  t.RestaurarVisao = [](TMalvik& p, const std::string& arquivo) { DO_OPENVEW(p, arquivo); };
  return t;
}

int MAIN(std::string_view a1, std::string_view a2, std::string_view a3) {
  const TLinhaDeComando linha = PARSECOMMLINE(a1, a2, a3);
  std::string falha;
  try {
    // The screen is declared first because TMalvik keeps a reference to it: the program object is
    // destroyed before the screen.
    TTuiTela tela;
    TMalvik programa(tela, linha, TelasDoMalvik());
    return programa.Executar(linha.Arquivo);
  } catch (const std::exception& e) {
    // The screen is given back (the objects above are gone) before the reason is written.
    falha = e.what();
  }
  std::fprintf(stderr, "malvik: %s\n", falha.c_str());
  return 1;
}

}  // namespace zelt::malvik
