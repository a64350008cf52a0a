// platform/tui/tui_tela.cpp
// The curses session (see tui_tela.hpp). The only unit of the layer that speaks to curses
// besides the key table: the dialogs, the browse and the memo editor draw through TTuiTela.
//
// Everything is drawn into a pad, a screen of its own at least as large as the terminal and
// the program's minimum, and the pad's top-left part is shown on the terminal. So a terminal
// that shrinks loses nothing of what was drawn, a resize or Ctrl-L repaints it all, and a
// terminal smaller than the minimum shows the program's notice until it is made larger.
#define NCURSES_WIDECHAR 1
#include "platform/tui/tui_tela.hpp"

#include <curses.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/core/exceptions.hpp"
#include "platform/tui/tui_teclas.hpp"

namespace zelt {

namespace {

SCREEN* gTela = nullptr;  // curses keeps one screen per process here
WINDOW* gPad = nullptr;   // what the program draws; shown on the terminal from its top-left

constexpr int kCtrlL = 12;

// The standard scheme of the old screens: white on black, black on white for the enhanced.
constexpr std::string_view kCoresIniciais = "W/N,N/W,N/N,N/N,N/W";

const char* Capacidade(const char* nome) {
  const char* s = tigetstr(const_cast<char*>(nome));
  return s == nullptr || s == reinterpret_cast<const char*>(-1) ? nullptr : s;
}

}  // namespace

TTuiTela::TTuiTela() {
  if (gTela != nullptr) throw EZeltException("A tela de texto já está aberta");
  // Curses writes UTF-8 only when the character type locale says so; numbers and dates of the
  // programs never follow the locale, so only LC_CTYPE is taken from the environment.
  std::setlocale(LC_CTYPE, "");
  gTela = newterm(nullptr, stdout, stdin);
  if (gTela == nullptr) throw EZeltException("Terminal sem suporte à tela de texto");
  // Esc alone must answer at once: the tools use it everywhere to leave.
  set_escdelay(25);
  raw();
  noecho();
  nonl();
  gPad = newpad(std::max(LINES, 1), std::max(COLS, 1));
  if (gPad == nullptr) {
    endwin();
    delscreen(gTela);
    gTela = nullptr;
    throw EZeltException("Terminal sem suporte à tela de texto");
  }
  keypad(gPad, TRUE);
  (void)curs_set(0);  // a terminal without cursor control keeps its cursor: nothing to do
  if (has_colors()) start_color();
  FEsquema = LerCores(kCoresIniciais);
  // The terminal's names for Ctrl with the movement keys (xterm and tmux send them with
  // modifier 5); curses gives them codes of its own at start.
  const std::pair<const char*, int> kExtras[] = {{"kLFT5", teclas::CtrlEsquerda}, {"kRIT5", teclas::CtrlDireita},
                                                 {"kHOM5", teclas::CtrlHome},     {"kEND5", teclas::CtrlEnd},
                                                 {"kPRV5", teclas::CtrlPgUp},     {"kNXT5", teclas::CtrlPgDn}};
  for (const auto& [nome, tecla] : kExtras)
    if (const char* s = Capacidade(nome)) {
      const int codigo = key_defined(s);
      if (codigo > 0) FTeclasExtras[codigo] = tecla;
    }
  LimparTudo();
}

TTuiTela::~TTuiTela() {
  (void)curs_set(1);
  delwin(gPad);
  gPad = nullptr;
  endwin();
  delscreen(gTela);
  gTela = nullptr;
}

int TTuiTela::Linhas() const { return std::max(LINES, FMinimoLinhas); }
int TTuiTela::Colunas() const { return std::max(COLS, FMinimoColunas); }

void TTuiTela::DefinirTamanhoMinimo(int linhas, int colunas, std::function<std::string(int, int)> aviso) {
  FMinimoLinhas = linhas;
  FMinimoColunas = colunas;
  FAvisoPequena = std::move(aviso);
  AjustarPad();
}

bool TTuiTela::Pequena() const { return LINES < FMinimoLinhas || COLS < FMinimoColunas; }

// The pad as large as the terminal and the minimum, whatever was drawn kept.
void TTuiTela::AjustarPad() {
  const int linhas = std::max({LINES, FMinimoLinhas, getmaxy(gPad)});
  const int colunas = std::max({COLS, FMinimoColunas, getmaxx(gPad)});
  if (linhas != getmaxy(gPad) || colunas != getmaxx(gPad)) (void)wresize(gPad, linhas, colunas);
}

// The terminal shows the pad, or the notice when it is smaller than the minimum.
void TTuiTela::Mostrar(bool tudo) {
  if (tudo) (void)clearok(curscr, TRUE);
  if (Pequena()) {
    const std::string texto = FAvisoPequena ? FAvisoPequena(LINES, COLS)
                                            : std::to_string(FMinimoColunas) + " x " + std::to_string(FMinimoLinhas);
    (void)werase(stdscr);
    (void)wattr_set(stdscr, A_NORMAL, 0, nullptr);
    // Word by word over the lines the terminal has.
    int linha = 0, coluna = 0;
    for (std::size_t i = 0; i < texto.size() && linha < LINES;) {
      const std::size_t fim = std::min(texto.find(' ', i), texto.size());
      const std::string palavra = texto.substr(i, fim - i);
      const int largura = static_cast<int>(ParaU32(palavra).size());
      if (coluna > 0 && coluna + largura > COLS) {
        ++linha;
        coluna = 0;
      }
      if (linha < LINES) (void)mvwaddnstr(stdscr, linha, coluna, palavra.c_str(), static_cast<int>(palavra.size()));
      coluna += largura + 1;
      i = fim + 1;
    }
    (void)wnoutrefresh(stdscr);
    (void)doupdate();
    return;
  }
  (void)pnoutrefresh(gPad, 0, 0, 0, 0, std::min(LINES, getmaxy(gPad)) - 1, std::min(COLS, getmaxx(gPad)) - 1);
  (void)doupdate();
}

void TTuiTela::Repintar() { Mostrar(true); }
bool TTuiTela::TemCores() const { return has_colors(); }

std::string TTuiTela::DefinirCores(std::string_view cores) {
  std::string antes = Cores();
  FEsquema = MesclarCores(FEsquema, LerCores(cores));
  return antes;
}

const TCorTui& TTuiTela::Cor(TCorSlot slot) const {
  static const TCorTui kPadrao{};
  const std::optional<TCorTui>& c = FEsquema[slot];
  if (c) return *c;
  // The unselected setting falls back to the enhanced one, the others to the standard.
  if (slot == TCorSlot::NaoSelecionado && FEsquema[TCorSlot::Realce]) return *FEsquema[TCorSlot::Realce];
  return FEsquema[TCorSlot::Padrao] ? *FEsquema[TCorSlot::Padrao] : kPadrao;
}

void TTuiTela::Pintar(const TCorTui& cor) {
  attr_t atributos = A_NORMAL;
  if (cor.Brilho) atributos |= A_BOLD;
  if (cor.Sublinhado) atributos |= A_UNDERLINE;
  if (cor.Inverso) atributos |= A_REVERSE;
  short par = 0;
  if (has_colors()) {
    const int frente = CorCurses(cor.Oculto ? cor.Fundo : cor.Frente);
    int fundo = CorCurses(cor.Fundo);
    if (cor.FundoBrilho && COLORS >= 16) fundo += 8;
    const int chave = frente + 16 * fundo;
    auto it = FPares.find(chave);
    if (it == FPares.end()) {
      const short novo = static_cast<short>(FPares.size() + 1);
      if (novo < COLOR_PAIRS) init_pair(novo, static_cast<short>(frente), static_cast<short>(fundo));
      it = FPares.emplace(chave, novo < COLOR_PAIRS ? novo : 0).first;
    }
    par = it->second;
  } else if (cor.Fundo != 0 && cor.Frente == 0) {
    atributos |= A_REVERSE;  // dark on light: the only contrast a monochrome terminal has
  }
  wattr_set(gPad, atributos, par, nullptr);
}

void TTuiTela::EscreverEm(int linha, int coluna, std::u32string_view texto) {
  const int linhas = getmaxy(gPad), colunas = getmaxx(gPad);
  if (linha < 0 || linha >= linhas || coluna >= colunas) return;
  if (coluna < 0) {
    if (static_cast<std::size_t>(-coluna) >= texto.size()) return;
    texto.remove_prefix(static_cast<std::size_t>(-coluna));
    coluna = 0;
  }
  texto = texto.substr(0, static_cast<std::size_t>(colunas - coluna));
  const std::wstring w(texto.begin(), texto.end());
  // Writing the bottom-right cell answers ERR (the cursor cannot move on) though the cell is
  // written: the result says nothing we need.
  (void)mvwaddnwstr(gPad, linha, coluna, w.c_str(), static_cast<int>(w.size()));
}

void TTuiTela::Escrever(int linha, int coluna, std::string_view texto, TCorSlot slot) {
  Pintar(Cor(slot));
  EscreverEm(linha, coluna, ParaU32(texto));
}

void TTuiTela::EscreverCom(int linha, int coluna, std::string_view texto, std::string_view cores) {
  const TEsquemaCores e = LerCores(cores);
  EscreverCom(linha, coluna, texto, e.Slots[0] ? *e.Slots[0] : Cor(TCorSlot::Padrao));
}

void TTuiTela::EscreverCom(int linha, int coluna, std::string_view texto, const TCorTui& cor) {
  Pintar(cor);
  EscreverEm(linha, coluna, ParaU32(texto));
}

void TTuiTela::Limpar(int topo, int esquerda, int base, int direita, TCorSlot slot) {
  if (direita < esquerda) return;
  Pintar(Cor(slot));
  const std::u32string brancos(static_cast<std::size_t>(direita - esquerda + 1), U' ');
  for (int l = topo; l <= base; ++l) EscreverEm(l, esquerda, brancos);
}

void TTuiTela::LimparTudo() { Limpar(0, 0, getmaxy(gPad) - 1, getmaxx(gPad) - 1); }

void TTuiTela::Caixa(int topo, int esquerda, int base, int direita, std::string_view moldura, bool limparDentro,
                     TCorSlot slot) {
  std::u32string m = ParaU32(moldura);
  m.resize(8, U' ');
  if (base < topo || direita < esquerda) return;
  if (limparDentro && base - topo >= 2) Limpar(topo + 1, esquerda + 1, base - 1, direita - 1, slot);
  Pintar(Cor(slot));
  const std::size_t largura = static_cast<std::size_t>(std::max(0, direita - esquerda - 1));
  EscreverEm(topo, esquerda, m[0] + std::u32string(largura, m[1]) + m[2]);
  EscreverEm(base, esquerda, m[6] + std::u32string(largura, m[5]) + m[4]);
  for (int l = topo + 1; l < base; ++l) {
    EscreverEm(l, esquerda, std::u32string(1, m[7]));
    EscreverEm(l, direita, std::u32string(1, m[3]));
  }
}

TTuiRegiao TTuiTela::Salvar(int topo, int esquerda, int base, int direita) const {
  TTuiRegiao r;
  r.FTopo = std::max(0, topo);
  r.FEsquerda = std::max(0, esquerda);
  r.FBase = std::min(base, getmaxy(gPad) - 1);
  r.FDireita = std::min(direita, getmaxx(gPad) - 1);
  for (int l = r.FTopo; l <= r.FBase; ++l)
    for (int c = r.FEsquerda; c <= r.FDireita; ++c) {
      cchar_t celula{};
      (void)mvwin_wch(gPad, l, c, &celula);  // inside the pad: always answers
      const auto* b = reinterpret_cast<const unsigned char*>(&celula);
      r.FCelulas.insert(r.FCelulas.end(), b, b + sizeof celula);
    }
  return r;
}

void TTuiTela::Restaurar(const TTuiRegiao& regiao) {
  std::size_t i = 0;
  for (int l = regiao.FTopo; l <= regiao.FBase; ++l)
    for (int c = regiao.FEsquerda; c <= regiao.FDireita; ++c, i += sizeof(cchar_t)) {
      if (i + sizeof(cchar_t) > regiao.FCelulas.size()) return;
      if (l >= getmaxy(gPad) || c >= getmaxx(gPad)) continue;
      cchar_t celula;
      std::memcpy(&celula, regiao.FCelulas.data() + i, sizeof celula);
      (void)mvwadd_wch(gPad, l, c, &celula);  // ERR only at the bottom-right cell, written all the same
    }
}

void TTuiTela::MostrarCursor(bool visivel) {
  FCursor = visivel;
  (void)curs_set(visivel ? 1 : 0);
}

void TTuiTela::Posicionar(int linha, int coluna) {
  (void)wmove(gPad, std::clamp(linha, 0, getmaxy(gPad) - 1), std::clamp(coluna, 0, getmaxx(gPad) - 1));
}

int TTuiTela::LinhaCursor() const { return getcury(gPad); }
int TTuiTela::ColunaCursor() const { return getcurx(gPad); }

void TTuiTela::Titulo(std::string_view titulo) {
  // The terminal's status-line strings when it names them (tmux: ESC ] 0 ; ... BEL), else the
  // xterm sequence every emulator knows.
  const char* abre = Capacidade("tsl");
  const char* fecha = Capacidade("fsl");
  std::string s = abre != nullptr ? abre : "\033]0;";
  s += titulo;
  s += fecha != nullptr ? fecha : "\007";
  std::fwrite(s.data(), 1, s.size(), stdout);
  std::fflush(stdout);
}

int TTuiTela::LerDoTerminal(int milissegundos) {
  using relogio = std::chrono::steady_clock;
  const auto limite = relogio::now() + std::chrono::milliseconds(milissegundos);
  for (;;) {
    int espera = -1;
    if (milissegundos >= 0) {
      const auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(limite - relogio::now()).count();
      espera = static_cast<int>(std::max<long long>(0, resta));
    }
    // A pad is never shown by the key read itself.
    Mostrar(false);
    wtimeout(gPad, espera);
    wint_t w = 0;
    const int r = wget_wch(gPad, &w);
    if (r == ERR) {
      if (milissegundos < 0) continue;  // a signal broke the wait
      return 0;
    }
    if (r == KEY_CODE_YES) {
      if (w == KEY_RESIZE) {
        AjustarPad();
        Mostrar(true);
        if (FAoRedimensionar) FAoRedimensionar();
        // The handler may have ended the entry form in progress: let it see that now.
        if (milissegundos == 0 || FEncerrarLeitura) return 0;
        continue;
      }
      if (Pequena()) continue;  // keys wait for a terminal that shows the screen
      int tecla = TeclaDeCurses(static_cast<int>(w));
      if (tecla == 0) {
        const auto it = FTeclasExtras.find(static_cast<int>(w));
        if (it != FTeclasExtras.end()) tecla = it->second;
      }
      if (tecla != 0) return tecla;
      continue;  // a key the tools have no code for
    }
    if (w == kCtrlL) {
      Mostrar(true);
      continue;
    }
    if (Pequena()) continue;
    return TeclaDoCaractere(static_cast<char32_t>(w));
  }
}

int TTuiTela::Inkey(int milissegundos) {
  int tecla = 0;
  if (!FFila.empty()) {
    tecla = FFila.front();
    FFila.erase(FFila.begin());
  } else {
    tecla = LerDoTerminal(std::max(0, milissegundos));
  }
  if (tecla != 0) FUltima = tecla;
  return tecla;
}

int TTuiTela::EsperarTecla() {
  if (!FFila.empty()) return Inkey();
  FUltima = LerDoTerminal(-1);
  return FUltima;
}

void TTuiTela::Teclar(int tecla) { FFila.push_back(tecla); }

void TTuiTela::LimparTeclado() {
  FFila.clear();
  (void)flushinp();
}

bool TTuiTela::TeclaEsperando() {
  if (!FFila.empty()) return true;
  const int tecla = LerDoTerminal(0);
  if (tecla == 0) return false;
  FFila.push_back(tecla);
  return true;
}

bool TTuiTela::LeituraEncerrada() {
  const bool r = FEncerrarLeitura;
  FEncerrarLeitura = false;
  return r;
}

void TTuiTela::AbrirJanela(std::string_view titulo, int topo, int esquerda, int base, int direita,
                           std::string_view moldura) {
  FJanelas.push_back({Salvar(topo, esquerda, base, direita), FEsquema, LinhaCursor(), ColunaCursor(), FCursor});
  Caixa(topo, esquerda, base, direita, moldura);
  if (!titulo.empty()) {
    const std::u32string t = U" " + ParaU32(titulo) + U" ";
    const int largura = direita - esquerda + 1;
    const int coluna = esquerda + std::max(1, (largura - static_cast<int>(t.size())) / 2);
    Pintar(Cor(TCorSlot::Padrao));
    EscreverEm(topo, coluna, std::u32string_view(t).substr(0, static_cast<std::size_t>(std::max(0, largura - 2))));
  }
}

void TTuiTela::FecharJanela() {
  if (FJanelas.empty()) return;
  TJanela j = std::move(FJanelas.back());
  FJanelas.pop_back();
  Restaurar(j.Fundo);
  FEsquema = j.Cores;
  MostrarCursor(j.Cursor);
  Posicionar(j.Linha, j.Coluna);
}

void TTuiTela::Atualizar() { Mostrar(false); }

void TTuiTela::ForaDaTela(const std::function<void()>& acao, std::string_view aviso) {
  Mostrar(false);
  endwin();
  std::fflush(stdout);
  acao();
  std::fflush(stdout);
  if (!aviso.empty()) EsperarTeclaForaDaTela(aviso);
  // Whatever the action wrote is on the terminal now: repaint every cell, not only the changes.
  AjustarPad();
  Mostrar(true);
}

// The bare terminal in its own mode (lines, echo) waits for a line; one key is enough here.
void TTuiTela::EsperarTeclaForaDaTela(std::string_view aviso) {
  std::fputs("\r\n", stdout);
  std::fwrite(aviso.data(), 1, aviso.size(), stdout);
  std::fflush(stdout);
  termios antes{};
  const bool terminal = ::tcgetattr(STDIN_FILENO, &antes) == 0;
  if (terminal) {
    termios cru = antes;
    cru.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    cru.c_cc[VMIN] = 1;
    cru.c_cc[VTIME] = 0;
    (void)::tcsetattr(STDIN_FILENO, TCSANOW, &cru);
  }
  char c = 0;
  while (::read(STDIN_FILENO, &c, 1) < 0 && errno == EINTR) {
  }
  // An arrow or function key sends several bytes: the rest is not a key for the program.
  if (terminal) (void)::tcsetattr(STDIN_FILENO, TCSAFLUSH, &antes);
}

}  // namespace zelt
