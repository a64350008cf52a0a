// tests/platform/tui/tui_tmux_test.cpp
// The screen layer as a user meets it: the demo program runs each facility in a tmux pane,
// the test types keys and reads the screen and the outcome the demo prints at the end.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "sessao_tmux.hpp"

namespace zelt::teste {
namespace {

// Drive letter (one character: typing it moves on), folder (@!K clears on the first
// character), a "9999" number refusing letters, and a 64-character "@K!S20" name shown in 20
// columns.
TEST(TuiEntrada, PicturesEFuncoes) {
  TSessaoTmux s({"entrada"});
  ASSERT_TRUE(s.Esperar("LOCAL DO ARQUIVO......: C"));
  s.Digitar("d");
  s.Digitar("xml");
  s.Teclas({"Enter"});
  s.Digitar("12a3");
  s.Teclas({"Enter"});
  s.Digitar("abcdefghijklmnopqrstuvwxyz012");
  ASSERT_TRUE(s.Esperar("ARQUIVO...............: KLMNOPQRSTUVWXYZ012 "));  // scrolled: the cursor stays in view
  s.Teclas({"Home"});
  ASSERT_TRUE(s.Esperar("ARQUIVO...............: ABCDEFGHIJKLMNOPQRST"));
  s.Teclas({"Enter"});
  ASSERT_TRUE(s.Esperar("RESULT FIM"));
  const std::string t = s.Tela();
  EXPECT_NE(t.find("RESULT confirmado=1 tecla=13\nRESULT [D]\nRESULT [XML     ]\nRESULT [123 ]\n"
                   "RESULT [ABCDEFGHIJKLMNOPQRSTUVWXYZ012" + std::string(35, ' ') + "]"),
            std::string::npos)
      << t;
  EXPECT_TRUE(s.Concluir("RESULT FIM"));
}

// A check that fails keeps the cursor in the field (its message box answered with Enter); Up
// goes back; Insert pushes the text right; Esc leaves unconfirmed with the edited field as it
// was before.
TEST(TuiEntrada, ValidacaoVoltaInsercaoEsc) {
  TSessaoTmux s({"entrada"});
  ASSERT_TRUE(s.Esperar("DIRETORIO ORIGEM......: NFE"));
  s.Teclas({"Enter", "C-y", "Enter"});
  ASSERT_TRUE(s.Esperar("Campo deve ser preenchido com dados!!!"));
  EXPECT_NE(s.Tela().find("Mensagem de Alerta"), std::string::npos);
  s.Teclas({"Enter"});
  ASSERT_TRUE(s.Esperar("Mensagem de Alerta", true));
  s.Teclas({"Up"});  // the check runs on Up too
  ASSERT_TRUE(s.Esperar("Mensagem de Alerta"));
  s.Teclas({"Enter"});
  ASSERT_TRUE(s.Esperar("Mensagem de Alerta", true));
  s.Digitar("asta");
  s.Teclas({"Home", "IC"});
  s.Digitar("p");  // insert mode pushes the text right
  s.Teclas({"Up"});
  s.Digitar("e");  // fills the one-character drive and moves on
  ASSERT_TRUE(s.Esperar("DIRETORIO ORIGEM......: PASTA"));
  EXPECT_NE(s.Tela().find("LOCAL DO ARQUIVO......: E"), std::string::npos) << s.Tela();
  s.Digitar("xy");
  ASSERT_TRUE(s.Esperar("DIRETORIO ORIGEM......: XY"));  // @K: the first character clears again
  s.Teclas({"Escape"});
  ASSERT_TRUE(s.Esperar("RESULT FIM"));
  EXPECT_NE(s.Tela().find("RESULT confirmado=0 tecla=27\nRESULT [E]\nRESULT [PASTA   ]\nRESULT []"),
            std::string::npos)
      << s.Tela();
  EXPECT_TRUE(s.Concluir("RESULT FIM"));
}

// The chooser without a key function: movement skips disabled items (Charlie, Eco), a letter
// jumps to the next enabled item beginning with it, Esc and Left/Right leave with 0.
TEST(TuiEscolha, Navegacao) {
  const struct {
    std::vector<std::string> teclas;
    std::string resultado;
  } casos[] = {
      {{"Down", "Down", "Enter"}, "escolha=4"},  // Bravo, then past Charlie to Delta
      {{"Down", "Down", "Down", "Enter"}, "escolha=6"},
      {{"z", "Enter"}, "escolha=26"},
      {{"e", "Enter"}, "escolha=1"},  // only Eco begins with E, and it is disabled
      {{"End", "Up", "Enter"}, "escolha=25"},
      {{"NPage", "Enter"}, "escolha=11"},  // ten rows
      {{"NPage", "NPage", "NPage", "NPage", "Enter"}, "escolha=26"},
      {{"End", "Home", "Enter"}, "escolha=1"},
      {{"Escape"}, "escolha=0"},
      {{"Right"}, "escolha=0"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.resultado + " after " + c.teclas.front());
    TSessaoTmux s({"escolha"});
    ASSERT_TRUE(s.Esperar("Escolha um nome"));
    s.Teclas(c.teclas);
    ASSERT_TRUE(s.Esperar("RESULT FIM"));
    EXPECT_NE(s.Tela().find("RESULT " + c.resultado + "\n"), std::string::npos) << s.Tela();
    EXPECT_TRUE(s.Concluir("RESULT FIM"));
  }
}

// Keys queued by the program itself run the list with nothing typed.
TEST(TuiEscolha, FilaDeTeclas) {
  TSessaoTmux s({"escolha", "fila"});
  ASSERT_TRUE(s.Concluir("RESULT escolha=4"));
}

// With a key function: idle calls carry the element and its row, the top and bottom are
// reported, Esc and Enter are the function's to decide, letters jump when it says so.
TEST(TuiEscolha, FuncaoDeTeclas) {
  TSessaoTmux s({"escolha", "funcao"});
  ASSERT_TRUE(s.Esperar("elemento 1 linha 0"));
  s.Teclas({"Up"});
  ASSERT_TRUE(s.Esperar("TOPO"));
  s.Teclas({"C-NPage"});
  ASSERT_TRUE(s.Esperar("elemento 26 linha 9"));
  s.Teclas({"Down"});
  ASSERT_TRUE(s.Esperar("FUNDO"));
  s.Teclas({"m"});
  ASSERT_TRUE(s.Esperar("elemento 13 linha"));
  s.Teclas({"Enter"});
  ASSERT_TRUE(s.Concluir("RESULT escolha=13"));
}

// The alert: Right and Enter, a button's letter, Esc; what lay under the box comes back.
TEST(TuiAlerta, RespostasERestauracao) {
  const struct {
    std::vector<std::string> teclas;
    std::string resultado;
  } casos[] = {
      {{"Enter"}, "RESPONDIDO 1"}, {{"Right", "Enter"}, "RESPONDIDO 2"}, {{"Tab", "Tab", "Enter"}, "RESPONDIDO 1"},
      {{"r"}, "RESPONDIDO 2"},     {{"Escape"}, "RESPONDIDO 0"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.resultado);
    TSessaoTmux s({"alerta"});
    ASSERT_TRUE(s.Esperar("Unable to obtain a record lock"));
    EXPECT_NE(s.Tela().find("(linha dois)"), std::string::npos);
    EXPECT_NE(s.Tela().find(" Abort    Retry "), std::string::npos) << s.Tela();
    s.Teclas(c.teclas);
    ASSERT_TRUE(s.Esperar(c.resultado));
    const std::string t = s.Tela();
    EXPECT_EQ(t.find("record lock"), std::string::npos) << t;
    for (int l = 1; l < 25; ++l) EXPECT_EQ(s.Linha(l), std::string(80, l % 2 ? '.' : '#')) << "row " << l;
    s.Teclas({"Enter"});
    ASSERT_TRUE(s.Concluir("RESULT FIM"));
  }
}

// Whether the screen shows the background of a screen `colunas` wide with the alert box over it,
// its frame whole (the corners on the rows of its edges) and the given text inside.
bool CaixaInteira(const std::string& tela, int colunas, const std::string& texto) {
  if (tela.rfind(std::string(static_cast<std::size_t>(colunas), ':') + "\n", 0) != 0) return false;
  for (const auto& [esquerdo, direito] : {std::pair{"╔", "╗"}, std::pair{"╚", "╝"}}) {
    const auto p = tela.find(esquerdo);
    if (p == std::string::npos || tela.find(direito, p) > tela.find('\n', p)) return false;
  }
  return TSessaoTmux::TextoDaCaixa(tela) == texto;
}

// A message wider than the screen wraps inside it, whole; a resize with the box open lets the
// program repaint and draws the box again, laid out for the new size, still whole.
TEST(TuiAlerta, MensagemLongaQuebraEResisteAoRedimensionamento) {
  std::string esperado = "Anote este Produto: Z5ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 /";
  for (int i = 1; i <= 14; ++i) esperado += " palavra" + std::to_string(i);
  esperado += " e ajuste no Estoque FIM segunda linha Ok";
  TSessaoTmux s({"alerta-longo"});
  for (const auto& [colunas, linhas] : {std::pair{80, 25}, std::pair{50, 20}, std::pair{100, 30}, std::pair{80, 25}}) {
    SCOPED_TRACE(colunas);
    s.Redimensionar(colunas, linhas);
    std::string t;
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (!CaixaInteira(t = s.Tela(), colunas, esperado) && std::chrono::steady_clock::now() < limite)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(CaixaInteira(t, colunas, esperado)) << t;
  }
  s.Teclas({"Enter"});
  ASSERT_TRUE(s.Esperar("RESPONDIDO 1"));
  EXPECT_EQ(s.Tela().find("FIM"), std::string::npos);
  s.Teclas({"Enter"});
  ASSERT_TRUE(s.Concluir("RESULT FIM"));
}

// The grid: two-line headings and the separators joining the frame, the skip callback's
// filter (no record 1007), paging to the end and back, panning, and the 5-second idle refresh
// showing a change made under the grid.
TEST(TuiBrowse, MovimentoPanoramicaEAtualizacao) {
  TSessaoTmux s({"browse"});
  ASSERT_TRUE(s.Esperar("registro 1001 coluna 1"));
  // Codigo (6 wide), Nome (14), Obs1 to Obs3 (12): what fits in 78 columns.
  EXPECT_EQ(s.Linha(1), std::string(8, ' ') + "│ Cliente        │" + std::string(14, ' ') + "│" + std::string(14, ' ') + "│");
  EXPECT_NE(s.Linha(2).find("Codigo │ Nome           │ Obs1         │ Obs2"), std::string::npos) << s.Tela();
  EXPECT_EQ(s.Linha(3), " ═══════╤════════════════╤══════════════╤══════════════╤═══════════════════════");
  EXPECT_EQ(s.Tela().find("1007"), std::string::npos);  // hidden by the source
  EXPECT_NE(s.Linha(4).find("1001   │ Nome 1"), std::string::npos) << s.Tela();
  EXPECT_NE(s.Linha(20).find("═╧═"), std::string::npos) << s.Linha(20);

  s.Teclas({"Down", "Down", "Down", "Down", "Down", "Down"});
  ASSERT_TRUE(s.Esperar("registro 1008 coluna 1"));  // 1007 skipped
  s.Teclas({"NPage"});
  ASSERT_TRUE(s.Esperar("registro 1026 coluna 1"));  // sixteen rows on, 1014 and 1021 skipped
  EXPECT_NE(s.Linha(4).find("1019"), std::string::npos) << s.Tela();  // the cursor kept its row
  s.Teclas({"NPage"});
  ASSERT_TRUE(s.Esperar("registro 1040 coluna 1"));  // fewer than a page left: the last record
  EXPECT_NE(s.Linha(19).find("1040"), std::string::npos) << s.Tela();  // on the grid's last row
  s.Teclas({"Down"});
  ASSERT_TRUE(s.Esperar("registro 1040 coluna 1 <eof>"));
  s.Teclas({"C-Home"});
  s.Teclas({"C-PPage"});
  ASSERT_TRUE(s.Esperar("registro 1001 coluna 1"));
  s.Teclas({"Up"});
  ASSERT_TRUE(s.Esperar("registro 1001 coluna 1 <bof>"));

  s.Teclas({"C-End"});
  ASSERT_TRUE(s.Esperar("registro 1001 coluna 8"));
  EXPECT_NE(s.Linha(2).find("Obs6"), std::string::npos) << s.Tela();
  EXPECT_EQ(s.Linha(2).find("Codigo"), std::string::npos) << s.Tela();
  s.Teclas({"Home"});
  ASSERT_TRUE(s.Esperar("registro 1001 coluna 4"));  // the first column shown after the pan: Obs2
  s.Teclas({"C-Left"});
  ASSERT_TRUE(s.Esperar(" Obs1         │ Obs2"));
  EXPECT_EQ(s.Linha(2).find("Obs6"), std::string::npos) << s.Tela();
  s.Teclas({"C-Home"});
  ASSERT_TRUE(s.Esperar("registro 1001 coluna 1"));
  EXPECT_NE(s.Linha(2).find("Codigo"), std::string::npos) << s.Tela();
  s.Teclas({"Right", "Right", "Right", "Right", "Right"});
  ASSERT_TRUE(s.Esperar("registro 1001 coluna 6"));
  EXPECT_NE(s.Linha(2).find("Obs4"), std::string::npos) << s.Tela();

  s.Teclas({"Down"});
  ASSERT_TRUE(s.Esperar("registro 1002 coluna 6"));  // stable: nothing more is drawn
  s.Teclas({"m"});
  ASSERT_TRUE(s.Esperar("MUDADO"));  // nothing typed since: the idle refresh read the record again
  s.Teclas({"Escape"});
  ASSERT_TRUE(s.Concluir("RESULT registro=1002 coluna=6"));
}

// The memo editor: Ctrl-W saves; Esc after a change asks, and "N" goes on editing; Esc with
// no change leaves at once.
TEST(TuiMemo, SalvarEDescartar) {
  {
    TSessaoTmux s({"memo"});
    ASSERT_TRUE(s.Esperar("segunda linha"));
    s.Digitar("X");
    s.Teclas({"Down", "End", "Enter"});
    s.Digitar("terceira");
    s.Teclas({"Escape"});
    ASSERT_TRUE(s.Esperar("Ok To Lose Changes? (Y/N)"));
    s.Teclas({"n"});
    ASSERT_TRUE(s.Esperar("Ok To Lose Changes?", true));
    s.Teclas({"C-w"});
    // The screen's insert mode is off: X took the place of the p.
    ASSERT_TRUE(s.Concluir("RESULT salvo=1 texto=Xrimeira linha\\r\\nsegunda linha\\r\\nterceira"));
  }
  {
    TSessaoTmux s({"memo"});
    ASSERT_TRUE(s.Esperar("segunda linha"));
    s.Teclas({"Delete"});
    s.Teclas({"Escape"});
    ASSERT_TRUE(s.Esperar("Ok To Lose Changes? (Y/N)"));
    s.Teclas({"y"});
    ASSERT_TRUE(s.Concluir("RESULT salvo=0 texto=primeira linha\\r\\nsegunda linha"));
  }
  {
    TSessaoTmux s({"memo"});
    ASSERT_TRUE(s.Esperar("segunda linha"));
    s.Teclas({"Down", "Escape"});
    ASSERT_TRUE(s.Concluir("RESULT salvo=0"));
  }
}

// The viewer scrolls a long text read-only and sideways no further than the longest line.
TEST(TuiVisor, Rolagem) {
  TSessaoTmux s({"visor"});
  ASSERT_TRUE(s.Esperar("Linha 010"));
  EXPECT_EQ(s.Tela().find("Linha 011"), std::string::npos);
  s.Teclas({"NPage"});
  ASSERT_TRUE(s.Esperar("Linha 020"));
  EXPECT_EQ(s.Tela().find("Linha 010"), std::string::npos);
  s.Teclas({"End"});
  ASSERT_TRUE(s.Esperar("Linha 100"));
  s.Teclas({"Up", "Home"});
  ASSERT_TRUE(s.Esperar("Linha 001"));
  s.Teclas({"x", "Delete", "NPage", "NPage", "NPage", "NPage"});  // read-only: typing changes nothing
  ASSERT_TRUE(s.Esperar("Linha 050 com um final bem"));
  for (int i = 0; i < 60; ++i) s.Teclas({"Right"});
  ASSERT_TRUE(s.Esperar("│comprido que passa da janela│"));  // no further than the longest line
  EXPECT_EQ(s.Tela().find("Linha"), std::string::npos) << s.Tela();
  s.Teclas({"Escape"});
  ASSERT_TRUE(s.Concluir("RESULT visor"));
}

// A resize redraws for the new size, puts back the region saved before and ends the entry in
// progress, which starts over and still takes keys.
TEST(TuiRedimensionar, RedesenhaERestaura) {
  TSessaoTmux s({"resize"});
  ASSERT_TRUE(s.Esperar("Tela 80x25"));
  s.Redimensionar(100, 30);
  ASSERT_TRUE(s.Esperar("Tela 100x30"));
  EXPECT_NE(s.Linha(3).find("REGIAO SALVA"), std::string::npos) << s.Tela();
  ASSERT_TRUE(s.Esperar("leituras encerradas: 1"));
  EXPECT_EQ(s.Linha(29).rfind("╚══", 0), 0u) << s.Tela();
  s.Redimensionar(70, 20);
  ASSERT_TRUE(s.Esperar("Tela 70x20"));
  s.Digitar("ok");
  s.Teclas({"Enter"});
  ASSERT_TRUE(s.Concluir("RESULT campo=[ok        ] confirmado=1"));
}

TEST(TuiTela, TituloDoTerminal) {
  TSessaoTmux s({"titulo", ":: Importador de Arquivo XML - Saída ::"});
  ASSERT_TRUE(s.Esperar("TITULO DEFINIDO"));
  EXPECT_EQ(s.Titulo(), ":: Importador de Arquivo XML - Saída ::");
  s.Teclas({"Enter"});
  ASSERT_TRUE(s.Concluir("RESULT titulo"));
}

// Stacked windows: closing the top one shows the one below as it was, closing that one the
// background; a code-page-437 frame draws as box characters.
TEST(TuiTela, PilhaDeJanelas) {
  TSessaoTmux s({"janelas"});
  ASSERT_TRUE(s.Esperar("conteudo de A"));
  EXPECT_NE(s.Linha(2).find("ff┌───────────── Janela A ──────────────┐fff"), std::string::npos) << s.Tela();
  const std::string comA = s.Tela();
  s.Teclas({"Enter"});
  ASSERT_TRUE(s.Esperar("conteudo de B"));
  EXPECT_NE(s.Linha(5).find("╒════"), std::string::npos) << s.Tela();
  EXPECT_NE(s.Linha(15).find("╘════"), std::string::npos) << s.Tela();
  s.Teclas({"Enter"});
  ASSERT_TRUE(s.Esperar("B FECHADA 1"));
  const std::string semB = s.Tela();
  for (int l = 0; l < 20; ++l) EXPECT_EQ(s.Linha(l), [&] {
      std::size_t i = 0;
      for (int k = 0; k < l; ++k) i = comA.find('\n', i) + 1;
      return comA.substr(i, comA.find('\n', i) - i);
    }()) << "row " << l;
  s.Teclas({"Enter"});
  ASSERT_TRUE(s.Esperar("A FECHADA 0"));
  for (int l = 0; l < 20; ++l) EXPECT_EQ(s.Linha(l), std::string(80, 'f')) << "row " << l;
  s.Teclas({"Enter"});
  ASSERT_TRUE(s.Concluir("RESULT janelas"));
}

// What the terminal sends arrives as the old keyboard's codes.
TEST(TuiTela, TeclasDoTerminal) {
  const struct {
    const char* tmux;
    int codigo;
  } casos[] = {
      {"F1", 28},     {"F2", -1},      {"F5", -4},      {"F8", -7},        {"F10", -9},     {"Up", 5},
      {"Down", 24},   {"Left", 19},    {"Right", 4},    {"Home", 1},       {"End", 6},      {"PPage", 18},
      {"NPage", 3},   {"IC", 22},      {"DC", 7},       {"BSpace", 8},     {"Enter", 13},   {"Tab", 9},
      {"BTab", 271},  {"C-Left", 26},  {"C-Right", 2},  {"C-Home", 29},    {"C-End", 23},   {"C-PPage", 31},
      {"C-NPage", 30}, {"C-w", 23},    {"C-y", 25},     {"Escape", 27},    {"a", 97},       {"ç", 0x110000 + 0xE7},
  };
  TSessaoTmux s({"teclas"});
  ASSERT_TRUE(s.Esperar("TECLAS"));
  int n = 0;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.tmux);
    s.Teclas({c.tmux});
    ASSERT_TRUE(s.Esperar("tecla " + std::to_string(n++) + ": " + std::to_string(c.codigo) + "\n"));
  }
  s.Teclas({"q"});
  ASSERT_TRUE(s.Concluir("RESULT teclas"));
}

// A command runs on the bare terminal (it reads its own line there) and the screen comes back.
TEST(TuiTela, ForaDaTela) {
  TSessaoTmux s({"fora"});
  ASSERT_TRUE(s.Esperar("NO TERMINAL"));
  EXPECT_EQ(s.Tela().find("ANTES DO COMANDO"), std::string::npos) << s.Tela();
  s.Teclas({"Enter"});
  ASSERT_TRUE(s.Esperar("DE VOLTA"));
  EXPECT_EQ(s.Linha(2), "  ANTES DO COMANDO");
  EXPECT_EQ(s.Tela().find("NO TERMINAL"), std::string::npos) << s.Tela();
  s.Teclas({"Enter"});
  ASSERT_TRUE(s.Concluir("RESULT fora"));
}

// Colour strings reach the terminal: bright foregrounds bold, the old colour numbers as the
// terminal's (blue 44 background, white 47, red 41, cyan 46), the enhanced setting apart.
TEST(TuiTela, CoresNoTerminal) {
  TSessaoTmux s({"cores"});
  ASSERT_TRUE(s.Esperar("REALCE"));
  const std::string t = s.Tela(true);
  const auto antes = [&](std::string_view texto) {
    const std::size_t p = t.find(texto);
    const std::size_t inicio = t.rfind('\n', p);
    return t.substr(inicio + 1, p - inicio - 1);
  };
  const std::string brilho = antes("BRILHO"), normal = antes("NORMAL"), padrao = antes("PADRAO"), realce = antes("REALCE");
  EXPECT_NE(brilho.find("\033[1m"), std::string::npos) << brilho;
  EXPECT_NE(brilho.find("44m"), std::string::npos) << brilho;
  EXPECT_NE(normal.find("47m"), std::string::npos) << normal;
  EXPECT_EQ(normal.find("\033[1m"), std::string::npos) << normal;
  EXPECT_NE(padrao.find("41m"), std::string::npos) << padrao;  // GR+/R: brown bold on red
  EXPECT_NE(padrao.find("33m"), std::string::npos) << padrao;
  EXPECT_NE(realce.find("46m"), std::string::npos) << realce;
  s.Teclas({"Enter"});
  ASSERT_TRUE(s.Concluir("RESULT cores"));
}

}  // namespace
}  // namespace zelt::teste
