// tests/platform/tui/tui_puro_test.cpp
// What the screen layer decides without a screen: colour strings, key codes, pictures and the
// editing of a field, the memo text, and the code-page-437 frames.
#include <curses.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/tui/tui_cores.hpp"
#include "platform/tui/tui_memo.hpp"
#include "platform/tui/tui_picture.hpp"
#include "platform/tui/tui_teclas.hpp"
#include "platform/tui/tui_texto.hpp"

namespace zelt {
namespace {

// A setting is written as the colour strings of the tools do; absent settings keep the old.
TEST(LerCores, Tabela) {
  // A row parses the whole string but checks one slot, counted from zero by the commas. An unset
  // slot and a black one are different results: the empty third part of "B/BG,B/W,,,W/BG" gives
  // nullopt, while the unknown "Z/Q" gives a set colour of 0 on 0.
  const struct {
    std::string_view texto;
    int slot;
    std::optional<TCorTui> esperado;
  } casos[] = {
      {"W+/B,N/W,B", 0, TCorTui{.Frente = 7, .Fundo = 1, .Brilho = true}},
      {"W+/B,N/W,B", 1, TCorTui{.Frente = 0, .Fundo = 7}},
      {"W+/B,N/W,B", 2, TCorTui{.Frente = 1, .Fundo = 0}},  // no "/": black background
      {"W+/B,N/W,B", 3, std::nullopt},
      {"B/BG,B/W,,,W/BG", 0, TCorTui{.Frente = 1, .Fundo = 3}},  // BG is cyan, not B then G
      {"B/BG,B/W,,,W/BG", 2, std::nullopt},                      // empty: unchanged
      {"B/BG,B/W,,,W/BG", 4, TCorTui{.Frente = 7, .Fundo = 3}},
      {"n/15,w+/n,,,r+/15", 0, TCorTui{.Frente = 0, .Fundo = 7, .FundoBrilho = true}},  // numbers, lower case
      {"n/15,w+/n,,,r+/15", 4, TCorTui{.Frente = 4, .Fundo = 7, .Brilho = true, .FundoBrilho = true}},
      {"GR+/RB", 0, TCorTui{.Frente = 6, .Fundo = 5, .Brilho = true}},
      {"+W/N*", 0, TCorTui{.Frente = 7, .Fundo = 0, .Brilho = true, .FundoBrilho = true}},  // marks anywhere
      {"W*/B", 0, TCorTui{.Frente = 7, .Fundo = 1, .FundoBrilho = true}},  // blink: a bright background
      {"U/N,I", 0, TCorTui{.Frente = 0, .Fundo = 0, .Sublinhado = true}},
      {"U/N,I", 1, TCorTui{.Frente = 0, .Fundo = 0, .Inverso = true}},
      {" w / b ", 0, TCorTui{.Frente = 7, .Fundo = 1}},
      {"", 0, std::nullopt},
      {"Z/Q", 0, TCorTui{.Frente = 0, .Fundo = 0}},  // unknown letters: black
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.texto) + " slot " + std::to_string(c.slot));
    EXPECT_EQ(LerCores(c.texto).Slots[static_cast<std::size_t>(c.slot)], c.esperado);
  }
}

// The round trip compares slots and not strings, because several spellings mean one colour: "B"
// and "B/N" both give 1 on 0.
TEST(LerCores, TextoIdaEVoltaEMescla) {
  for (std::string_view t : {"W+/B,N/W,B/N", "B/BG,B/W,,,W/BG", "W+U/R*", "N/W,N/W,N/N,N/N,N/W"}) {
    SCOPED_TRACE(t);
    const TEsquemaCores e = LerCores(t);
    EXPECT_EQ(LerCores(TextoDasCores(e)).Slots, e.Slots);
  }
  // The written form is normalised: upper case, the black background spelled out, the unset middle
  // slot kept as an empty part so that "n" stays in slot 2, and no commas for the unset slots
  // after it.
  EXPECT_EQ(TextoDasCores(LerCores("w+/b,,n")), "W+/B,,N/N");
  // A slot set in the second scheme wins and an unset one falls back to the first. Here slots 0
  // and 4 become B/W and R/G, while 1 to 3 keep N/W, N/N and N/N.
  const TEsquemaCores m = MesclarCores(LerCores("W/N,N/W,N,N,N/W"), LerCores("B/W,,,,R/G"));
  EXPECT_EQ(TextoDasCores(m), "B/W,N/W,N/N,N/N,R/G");
}

// The old numbers carry blue in bit 0 and red in bit 2, curses the reverse, so 1 and 4 trade
// places and so do 3 and 6. Passing the number straight through would be right only for 0, 2, 5
// and 7.
TEST(CorCurses, OrdemDasCores) {
  // old order N B G BG R RB GR W against curses' black red green yellow blue magenta cyan white
  const int esperado[8] = {COLOR_BLACK, COLOR_BLUE, COLOR_GREEN, COLOR_CYAN,
                           COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(CorCurses(i), esperado[i]) << i;
}

TEST(Teclas, CodigosDoTecladoAntigo) {
  // F2 to F10 follow 1 - n, so F8 is -7, but F1 (28) and F12 (-41) stand outside that rule. Keys
  // with no old code, such as the mouse and F13, give 0.
  const struct {
    int curses;
    int tecla;
  } casos[] = {
      {KEY_UP, 5},       {KEY_DOWN, 24},   {KEY_LEFT, 19},     {KEY_RIGHT, 4},   {KEY_HOME, 1},
      {KEY_END, 6},      {KEY_PPAGE, 18},  {KEY_NPAGE, 3},     {KEY_IC, 22},     {KEY_DC, 7},
      {KEY_BACKSPACE, 8}, {KEY_ENTER, 13}, {KEY_F(1), 28},     {KEY_F(2), -1},   {KEY_F(8), -7},
      {KEY_F(10), -9},   {KEY_F(12), -41}, {KEY_MOUSE, 0},     {KEY_F(13), 0},
  };
  for (const auto& c : casos) EXPECT_EQ(TeclaDeCurses(c.curses), c.tecla) << c.curses;
  // The function keys do not form one range, and F1 is positive, so testing for a negative code
  // would miss it.
  for (int n = 1; n <= 12; ++n) {
    EXPECT_TRUE(EhTeclaDeFuncao(TeclaDeFuncao(n))) << n;
  }
  // The codes the tools queue for themselves are neither function keys nor characters.
  for (int k : {219, 11, 249, 255}) {
    EXPECT_FALSE(EhTeclaDeFuncao(k)) << k;
  }
  // Escape arrives as 27, right beside F1's 28.
  EXPECT_FALSE(EhTeclaDeFuncao(teclas::Esc));
}

TEST(Teclas, CaracteresDigitados) {
  // The return value has its own column because the mapping is not one to one: CR and LF both
  // become 13, and keys that edit or control type nothing, which is 0. Characters beyond ASCII are
  // shifted by kTeclaUnicode to keep them clear of the old key codes.
  const struct {
    char32_t c;
    int tecla;
    char32_t volta;  // what the key types
  } casos[] = {
      {U'a', 'a', U'a'}, {U' ', 32, U' '}, {U'\r', 13, 0}, {U'\n', 13, 0}, {0x7F, 8, 0}, {0x1B, 27, 0},
      {U'\x17', teclas::CtrlW, 0},
      {U'ç', kTeclaUnicode + 0xE7, U'ç'},  // never 231
      {U'ÿ', kTeclaUnicode + 0xFF, U'ÿ'},  // never 255, the Open menu's code
      {U'€', kTeclaUnicode + 0x20AC, U'€'},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(static_cast<int>(c.c));
    EXPECT_EQ(TeclaDoCaractere(c.c), c.tecla);
    EXPECT_EQ(CaractereDaTecla(c.tecla), c.volta);
  }
  // 219 and 255 would be letters if read as Latin-1; as bare key codes they must type nothing.
  for (int k : {teclas::F2, teclas::Cima, 219, 255}) EXPECT_EQ(CaractereDaTecla(k), 0u) << k;
}

TEST(TPicture, FuncoesEMolde) {
  // A leading "@" starts the functions, which run to the first space; the rest is the template.
  // Thus "@S8 XXXX" gives width 8 and template XXXX, and "99999999" is all template. Without S the
  // width is 0.
  const struct {
    std::string_view picture;
    bool maiusculas, limpar;
    int largura;
    std::u32string molde;
  } casos[] = {
      {"@K!S20", true, true, 20, U""}, {"@!K", true, true, 0, U""},     {"@KS30", false, true, 30, U""},
      {"99999999", false, false, 0, U"99999999"}, {"@! 99/AA", true, false, 0, U"99/AA"},
      {"@S8 XXXX", false, false, 8, U"XXXX"},     {"", false, false, 0, U""},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.picture);
    const TPicture p = TPicture::Ler(c.picture);
    EXPECT_EQ(p.Maiusculas, c.maiusculas);
    EXPECT_EQ(p.LimparNaPrimeira, c.limpar);
    EXPECT_EQ(p.Largura, c.largura);
    EXPECT_EQ(p.Molde, c.molde);
  }
}

TEST(TPicture, AceitarPorPosicao) {
  // The result is the character to store, possibly changed to upper case, or nullopt when it is
  // refused. The function and the template apply together: X alone would keep b as typed, but "@!
  // XX" stores B.
  const struct {
    std::string_view picture;
    std::size_t pos;
    char32_t c;
    std::optional<char32_t> esperado;
  } casos[] = {
      {"9999", 0, U'7', U'7'},     {"9999", 0, U'a', std::nullopt}, {"9999", 0, U'-', std::nullopt},
      {"####", 1, U'-', U'-'},     {"####", 1, U' ', U' '},         {"AAAA", 0, U'1', std::nullopt},
      {"AAAA", 0, U'é', U'é'},     {"NNNN", 2, U'5', U'5'},         {"NN", 0, U'-', std::nullopt},
      {"!!", 0, U'ç', U'Ç'},       {"XX", 1, U'?', U'?'},           {"LL", 0, U'y', U'Y'},
      {"LL", 0, U'x', std::nullopt}, {"99/99", 2, U'1', std::nullopt},  // a literal
      {"@!", 5, U'a', U'A'},       {"@! XX", 0, U'b', U'B'},        {"99", 5, U'z', U'z'},  // past the template
      {"XX", 0, U'\t', std::nullopt},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.picture) + " @" + std::to_string(c.pos));
    EXPECT_EQ(TPicture::Ler(c.picture).Aceitar(c.pos, c.c), c.esperado);
  }
}

// One field typed into: a list of steps, the text and cursor after them.
enum class P { Dig, DigIns, Esq, Dir, Ini, Fim, Ret, Apa, ApaFim };
// The character matters only to Dig and DigIns; the other steps leave it 0.
struct Passo {
  P acao;
  char32_t c = 0;
};

TEST(TEdicaoCampo, Sequencias) {
  // The expected text includes the padding, and the position counts characters from zero, not
  // bytes. In "literal pulado", 1 and 2 fill positions 0 and 1, the cursor steps over the slash to
  // 3, and the 3 typed there leaves it at 4. In "inserção para no literal", the 9 pushes the 1
  // right and the 2 drops out, so nothing crosses the slash. In "acentos", only the typed letter
  // is raised; the stored s stays lower case.
  const struct {
    const char* nome;
    std::string_view valor, picture;
    std::vector<Passo> passos;
    std::string texto;
    std::size_t pos;
    bool alterado;
  } casos[] = {
      {"sobrescreve", "abcd", "", {{P::Dig, U'x'}, {P::Dig, U'y'}}, "xycd", 2, true},
      {"@K limpa na primeira", "NFE     ", "@!K", {{P::Dig, U'x'}}, "X       ", 1, true},
      {"@K não limpa depois de mover", "NFE ", "@!K", {{P::Dir}, {P::Dig, U'x'}}, "NXE ", 2, true},
      {"@K recusado não limpa", "1234", "@K 9999", {{P::Dig, U'a'}}, "1234", 0, false},
      {"inserção empurra", "abc ", "", {{P::DigIns, U'x'}}, "xabc", 1, true},
      {"literal pulado", "", "99/99", {{P::Dig, U'1'}, {P::Dig, U'2'}, {P::Dig, U'3'}}, "12/3 ", 4, true},
      {"inserção para no literal", "12/34", "99/99", {{P::DigIns, U'9'}}, "91/34", 1, true},
      {"retrocesso", "abc ", "", {{P::Fim}, {P::Ret}}, "ab  ", 2, true},
      {"retrocesso no campo cheio", "abcd", "", {{P::Fim}, {P::Ret}}, "abd ", 2, true},  // the cursor stands on d
      {"apagar puxa", "abcd", "", {{P::Dir}, {P::Apa}}, "acd ", 1, true},
      {"fim depois do último", "ab  ", "", {{P::Fim}}, "ab  ", 2, false},
      {"fim cheio", "abcd", "", {{P::Fim}}, "abcd", 3, false},
      {"esquerda no início", "abcd", "", {{P::Esq}, {P::Esq}}, "abcd", 0, false},
      {"direita no fim", "ab", "", {{P::Dir}, {P::Dir}, {P::Dir}}, "ab", 1, false},
      {"ctrl-y", "abcd", "", {{P::Dir}, {P::ApaFim}}, "a   ", 1, true},
      {"vazio com molde", "", "9999", {}, "    ", 0, false},
      {"acentos", "são", "@!", {{P::Dir}, {P::Dig, U'ã'}}, "sÃo", 2, true},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    TEdicaoCampo e(c.valor, TPicture::Ler(c.picture));
    // What Digitar returns is ignored here; the next test checks it.
    for (const Passo& p : c.passos) switch (p.acao) {
        case P::Dig: e.Digitar(p.c, false); break;
        case P::DigIns: e.Digitar(p.c, true); break;
        case P::Esq: e.Esquerda(); break;
        case P::Dir: e.Direita(); break;
        case P::Ini: e.Inicio(); break;
        case P::Fim: e.Fim(); break;
        case P::Ret: e.Retroceder(); break;
        case P::Apa: e.Apagar(); break;
        case P::ApaFim: e.ApagarAteOFim(); break;
      }
    EXPECT_EQ(e.Texto(), c.texto);
    EXPECT_EQ(e.Posicao(), c.pos);
    EXPECT_EQ(e.Alterado(), c.alterado);
  }
}

TEST(TEdicaoCampo, TransbordaNaUltimaPosicaoEJanela) {
  TEdicaoCampo e("C", TPicture::Ler("@!K"));
  EXPECT_EQ(e.Digitar(U'd', false), TDigitacao::Transbordou);  // a one-character field ends the entry
  EXPECT_EQ(e.Texto(), "D");
  // The initial value need not fit the picture: "ab" is held under "99", and only typed characters
  // are checked. The refused x leaves the cursor at 0, so the 1 still has a position after it and
  // is Aceita, not Transbordou.
  TEdicaoCampo f("ab", TPicture::Ler("99"));
  EXPECT_EQ(f.Digitar(U'x', false), TDigitacao::Recusada);
  EXPECT_EQ(f.Digitar(U'1', false), TDigitacao::Aceita);

  // @S: a 10-character field in 4 columns scrolls only as far as the cursor needs.
  TEdicaoCampo g("abcdefghij", TPicture::Ler("@S4"));
  std::size_t inicio = 0;
  const std::size_t esperados[] = {0, 0, 0, 0, 1, 2, 3, 4, 5, 6};
  for (std::size_t i = 0; i < 10; ++i) {
    // The previous start is fed back in, since the window moves only when the cursor would leave
    // it. With 4 columns, cursor 3 still fits from 0, cursor 4 needs start 1, and cursor 9 needs
    // 6.
    inicio = g.InicioVisivel(4, inicio);
    EXPECT_EQ(inicio, esperados[i]) << i;
    g.Direita();
  }
  g.Inicio();
  // Scrolling back works the same way: the cursor at 0 lies left of the old start 6, so the window
  // returns to 0.
  EXPECT_EQ(g.InicioVisivel(4, 6), 0u);
}

TEST(TTextoMemo, EdicaoEQuebras) {
  TTextoMemo t("linha um\r\nlinha dois");
  EXPECT_EQ(t.Linhas().size(), 2u);
  // The cursor begins on the first line, so the break goes in after "linha um" and "nova" gets a
  // line of its own before "linha dois".
  t.Fim();
  t.NovaLinha();
  for (char32_t c : std::u32string(U"nova")) t.Digitar(c, true);
  EXPECT_EQ(t.Texto(), "linha um\r\nnova\r\nlinha dois");  // CR LF kept
  t.Inicio();
  t.Retroceder();  // joins with the line above
  EXPECT_EQ(t.Texto(), "linha umnova\r\nlinha dois");
  // The cursor stays at the join, which is the length of "linha um", and not at the end of the
  // merged line.
  EXPECT_EQ(t.Coluna(), 8u);
  t.Fim();
  t.Apagar();  // at the end: joins the next line
  EXPECT_EQ(t.Texto(), "linha umnovalinha dois");
  t.ApagarLinha();
  EXPECT_EQ(t.Texto(), "");
  EXPECT_TRUE(t.Alterado());

  TTextoMemo u("a\nbb\nccc");
  // Loading the text does not count as a change.
  EXPECT_FALSE(u.Alterado());
  u.FimDoTexto();
  EXPECT_EQ(u.Linha(), 2u);
  EXPECT_EQ(u.Coluna(), 3u);
  u.Cima();  // the column keeps within the shorter line
  EXPECT_EQ(u.Coluna(), 2u);
  // A page longer than the lines above stops at the first line, and the column shrinks again to
  // fit "a".
  u.PaginaCima(10);
  EXPECT_EQ(u.Linha(), 0u);
  EXPECT_EQ(u.Coluna(), 1u);
  u.Digitar(U'X', false);  // at the end of the line: appended
  u.Inicio();
  u.Digitar(U'Y', false);  // overwrites
  EXPECT_EQ(u.Texto(), "YX\nbb\nccc");  // LF kept
  u.Esquerda();
  u.Esquerda();  // stays at the start of the text
  EXPECT_EQ(u.Coluna(), 0u);
}

// The eight frame characters run clockwise from the top left corner: corner, top, corner, right
// side, corner, bottom, corner, left side.
TEST(Cp437ParaUtf8, MoldurasEMarcadores) {
  EXPECT_EQ(MolduraCp437("\xDA\xC4\xBF\xB3\xD9\xC4\xC0\xB3"), kMolduraSimples);
  EXPECT_EQ(MolduraCp437("\xC9\xCD\xBB\xBA\xBC\xCD\xC8\xBA"), kMolduraDupla);
  EXPECT_EQ(Cp437ParaUtf8("\xD5\xCD\xB8\xB3\xBE\xCD\xD4\xB3"), "╒═╕│╛═╘│");  // the tools' FRAME
  // Bytes below 0x20 are drawn as code page 437 symbols here, not passed through as control
  // characters.
  EXPECT_EQ(Cp437ParaUtf8("\x18\x19\x10\xCD\xD1\xCF\xC6\xB5"), "↑↓►═╤╧╞╡");
  EXPECT_EQ(Cp437ParaUtf8("Ok \x87"), "Ok ç");
}

}  // namespace
}  // namespace zelt
