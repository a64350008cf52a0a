// tests/apps/tableutil/malvik_comum_test.cpp
// Malvik's pure routines: the command line, aliases and names, the arrow moves of a dialog
// box, the menu keys and the name lists of the view.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "apps/tableutil/malvik.hpp"
#include "apps/tableutil/malvik_comum.hpp"
#include "platform/dbf/dbf_erros.hpp"
#include "platform/tui/tui_teclas.hpp"

namespace zelt::malvik {
namespace {

TEST(MalvikNomes, AliasNomeEExtensao) {
  const struct {
    const char* arquivo;
    const char* alias;
    const char* nome;
    bool extensao;
  } casos[] = {
      {"C:\\DATA\\SALES.DBF", "SALES", "SALES", true},
      {"A:ITEMS", "ITEMS", "A:ITEMS", false},
      {"X.Y.DBF", "X.Y", "X", true},
      {"dados/vendas.dbf", "VENDAS", "vendas", true},
      {"C:\\DATA.OLD\\SALES", "SALES", "SALES", false},  // the point lies before the last backslash
      {"SALES.", "SALES", "SALES", true},                // an empty extension is one
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.arquivo);
    EXPECT_EQ(MAKEALIAS(c.arquivo), c.alias);
    EXPECT_EQ(NAME(c.arquivo), c.nome);
    EXPECT_EQ(TemExtensao(c.arquivo), c.extensao);
  }
}

TEST(MalvikLinhaDeComando, ChavesEArquivo) {
  const struct {
    const char *a1, *a2, *a3;
    const char* arquivo;
    const char* modo;
    bool compartilhado;
  } casos[] = {
      {"", "", "", "", "", true},
      {"sales", "", "", "sales", "", true},  // the name keeps its letter case
      {"/e", "sales", "", "sales", "", false},
      {"/m", "a", "b.dbf", "b.dbf", "/M", true},  // the last name wins
      {"/C", "", "/E", "", "/C", false},
      {"/c/M", "x", "", "x", "/C/M", true},
      {"/X", "", "", "/X", "", true},  // not a switch: a name
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.a1) + "|" + c.a2 + "|" + c.a3);
    const auto r = PARSECOMMLINE(c.a1, c.a2, c.a3);
    EXPECT_EQ(r.Arquivo, c.arquivo);
    EXPECT_EQ(r.Modo, c.modo);
    EXPECT_EQ(r.Compartilhado, c.compartilhado);
  }
  EXPECT_TRUE(UsaCores(true, ""));
  EXPECT_FALSE(UsaCores(true, "/M"));   // "/M" on a colour display: monochrome
  EXPECT_TRUE(UsaCores(false, "/C"));   // "/C" on a monochrome one: colour
  EXPECT_FALSE(UsaCores(false, ""));
  EXPECT_FALSE(UsaCores(false, "/C/M"));
}

TEST(MalvikLinhaDeComando, ArquivoInicialPrefereAVista) {
  std::set<std::string> existentes;
  const auto existe = [&](const std::string& n) { return existentes.count(n) > 0; };
  existentes = {"SALES.VEW", "SALES.DBF", "ITEMS.DBF", "X.TXT"};
  EXPECT_EQ(ArquivoInicial("SALES", existe), "SALES.VEW");
  EXPECT_EQ(ArquivoInicial(" ITEMS ", existe), "ITEMS.DBF");
  EXPECT_EQ(ArquivoInicial("X.TXT", existe), "X.TXT");
  EXPECT_EQ(ArquivoInicial("ITEMS.NTX", existe), "");  // with an extension it must exist as given
  EXPECT_EQ(ArquivoInicial("NONE", existe), "");
  EXPECT_EQ(ArquivoInicial("", existe), "");
}

// The file box at row 8: title, file line, Ok and Cancel on one row, the file list to the right.
const std::vector<TPosicaoItem> kCaixaDeArquivo = {
    {9, 19}, {12, 19}, {15, 25}, {15, 34}, {10, 49},
};

TEST(MalvikMatrix, SetasEntreOsItens) {
  const struct {
    int de, tecla, para;
  } casos[] = {
      {2, teclas::Baixo, 3},       // entry down to Ok
      {3, teclas::Cima, 2},        // Ok up to the entry
      {2, teclas::Cima, 2},        // the title is never reached
      {2, teclas::Esquerda, 2},
      {3, teclas::Direita, 4},     // Ok right to Cancel
      {4, teclas::Esquerda, 3},
      {4, kTeclaSairEsquerda, 3},  // the program's own left
      {2, teclas::Direita, 5},     // entry right to the list (row above, larger row preferred)
      {5, teclas::Esquerda, 2},    // list left: of the items left of it, the smallest row
      {5, teclas::Baixo, 5},       // nothing below the list to its right
      {3, teclas::Enter, 3},       // no arrow: stays
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::to_string(c.de) + " key " + std::to_string(c.tecla));
    EXPECT_EQ(MATRIX(c.de, c.tecla, kCaixaDeArquivo), c.para);
  }
  // Items on one row: Up and Down do not move.
  const std::vector<TPosicaoItem> linha = {{1, 1}, {5, 3}, {5, 10}, {5, 20}};
  EXPECT_EQ(MATRIX(3, teclas::Cima, linha), 3);
  EXPECT_EQ(MATRIX(3, teclas::Baixo, linha), 3);
  EXPECT_EQ(MATRIX(4, teclas::Esquerda, linha), 3);
}

TEST(MalvikTeclas, MenusEDados) {
  EXPECT_EQ(MENU_KEY(teclas::F1), 1);
  EXPECT_EQ(MENU_KEY(teclas::F2), 2);
  EXPECT_EQ(MENU_KEY(teclas::F8), 8);
  EXPECT_EQ(MENU_KEY(255), 2);
  EXPECT_EQ(MENU_KEY(kTeclaMenuBrowse), 5);
  EXPECT_EQ(MENU_KEY(249), 8);
  EXPECT_EQ(MENU_KEY(teclas::F9), 0);
  EXPECT_EQ(MENU_KEY('a'), 0);
  EXPECT_TRUE(ISDATA(' '));
  EXPECT_TRUE(ISDATA(248));
  EXPECT_FALSE(ISDATA(kTeclaSairEsquerda));
  EXPECT_FALSE(ISDATA(';'));
  EXPECT_FALSE(ISDATA(teclas::Enter));
  EXPECT_FALSE(ISDATA(249));
}

TEST(MalvikListas, ListasPreenchidasDaFrente) {
  std::vector<std::string> l = {"B", "A", "", "Z"};
  EXPECT_EQ(AFULL(l), 2u);
  EXPECT_EQ(ASEEK(l, "A"), 2u);
  EXPECT_EQ(ASEEK(l, "Z"), 0u);  // beyond the filled part
  EXPECT_EQ(ASEEK({"", "A"}, "A"), 0u);
  EXPECT_EQ(ASEEK({"", "A"}, ""), 0u);
  EXPECT_EQ(AFULL({"A", "B"}), 2u);
  ARRAY_SORT(l);
  EXPECT_EQ(l, (std::vector<std::string>{"A", "B", "", "Z"}));
  ARRAY_INS(l, 1);
  EXPECT_EQ(l, (std::vector<std::string>{"", "A", "B", ""}));  // the last drops off
  ARRAY_DEL(l, 1);
  EXPECT_EQ(l, (std::vector<std::string>{"A", "B", "", ""}));
  EXPECT_EQ(PAD("SALES", 8), "SALES   ");
  EXPECT_EQ(PAD("CUSTOMERS", 8), "CUSTOMER");
  EXPECT_EQ(LPAD("12", 4), "  12");
}

// The enable conditions of the menus, as the state of the moment makes them.
TEST(MalvikMenus, CondicoesDosItens) {
  TEstadoMalvik vazio;  // the view screen, nothing open
  TEstadoMalvik aberta = vazio;
  aberta.DBF[0] = aberta.CUR_DBF = "SALES.DBF";
  aberta.CUR_AREA = 1;
  TEstadoMalvik caixa = aberta;
  caixa.BOX_OPEN = true;
  TEstadoMalvik estrutura = vazio;
  estrutura.SYSFUNC = 3;
  estrutura.FUNC_SEL = 1;
  TEstadoMalvik browse = aberta;
  browse.SYSFUNC = 5;
  const struct {
    const char* nome;
    const TEstadoMalvik& estado;
    int menu;
    const char* esperado;  // one character per item: 1 enabled
  } casos[] = {
      {"empty view, Help", vazio, 1, "1"},
      {"empty view, Open", vazio, 2, "101"},
      {"empty view, Create", vazio, 3, "10"},
      {"empty view, Save", vazio, 4, "10"},
      {"empty view, Browse", vazio, 5, "00"},
      {"empty view, Utility", vazio, 6, "000001"},
      {"empty view, Move", vazio, 7, "0000"},
      {"empty view, Set", vazio, 8, "000"},
      {"a table, Open", aberta, 2, "111"},
      {"a table, Browse", aberta, 5, "11"},
      {"a table, Utility", aberta, 6, "111111"},
      {"a table, Set", aberta, 8, "011"},
      {"a box open, Open", caixa, 2, "000"},
      {"a box open, Create", caixa, 3, "11"},
      {"a box open, Utility", caixa, 6, "111111"},
      {"structure editor, Save", estrutura, 4, "01"},
      {"structure editor, Create", estrutura, 3, "00"},
      {"browse, Move", browse, 7, "0111"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    std::string obtido;
    for (std::size_t i = 1; i <= Menus()[static_cast<std::size_t>(c.menu - 1)].Itens.size(); ++i)
      obtido += ItemHabilitado(c.estado, c.menu, static_cast<int>(i)) ? '1' : '0';
    EXPECT_EQ(obtido, c.esperado);
  }
  TEstadoMalvik indice = browse;
  indice.CUR_NTX = "SALES.cdx";
  EXPECT_TRUE(ItemHabilitado(indice, 7, 1));
  indice.BOX_OPEN = true;
  EXPECT_FALSE(ItemHabilitado(indice, 7, 2));
}

// The layer's failures in Malvik's English: a full disk named first whichever write met it
// (the layer's detail follows), a dBASE III memo file said to be read-only for what it is, a
// device or folder under a table's name for what it is.
// The box after an open took back memo blocks, in Portuguese: every memo kept whole is said so;
// memos left empty are counted, noun and verb agreeing with the count.
TEST(MalvikComum, AvisoDeMemosRecolhidos) {
  const struct {
    std::size_t vazios;
    const char* texto;
  } casos[] = {
      {0, "T.FPT reparado: registros de T.DBF apontavam para além do fim dele (todos os memos ficaram inteiros)"},
      {1, "T.FPT reparado: registros de T.DBF apontavam para além do fim dele (1 memo, perdido numa "
          "interrupção, ficou vazio)"},
      {3, "T.FPT reparado: registros de T.DBF apontavam para além do fim dele (3 memos, perdidos numa "
          "interrupção, ficaram vazios)"},
  };
  for (const auto& c : casos)
    EXPECT_EQ(TextoDosAvisos({{TDbfAviso::TTipo::MemosSoltos, "/d/T.FPT", "/d/T.DBF", c.vazios}}), c.texto);
}

TEST(MalvikComum, TextoDoErro) {
  const struct {
    const char* Mensagem;
    int Erro;
    std::string Texto;
    const char* Arquivo = "/d/BIG.DBF";
  } casos[] = {
      {"Gravação de memo não suportada neste formato", 0,
       "Memo file of this kind (dBASE III .DBT) is read-only: memos cannot be changed: /d/BIG.DBT",
       "/d/BIG.DBT"},
      {"Arquivo de memo aberto somente para leitura", 0,
       "Memo file of this kind (dBASE III .DBT) is read-only: memos cannot be changed: /d/BIG.DBT",
       "/d/BIG.DBT"},
      {"Arquivo de memo aberto somente para leitura", 0, "File is open read-only: /d/BIG.FPT",
       "/d/BIG.FPT"},
      {"Falha ao gravar a tabela", ENOSPC,
       "Disk full: Write failed: /d/BIG.DBF (" + std::string(std::strerror(ENOSPC)) + ")"},
      {"Falha ao gravar o arquivo de memo", ENOSPC,
       "Disk full: Write failed: /d/BIG.DBF (" + std::string(std::strerror(ENOSPC)) + ")"},
      {"Falha ao gravar a tabela", EIO, "Write failed: /d/BIG.DBF"},
      // A name of the table folder that is no regular file, said for what it is.
      {"Não foi possível abrir o arquivo", 0, "Not a regular file: /dev/null is a device", "/dev/null"},
      {"Não foi possível abrir o arquivo", 0, "Not a regular file: /tmp is a folder", "/tmp"},
      // Failures without a code of their own, with what to do, where the layer says it.
      {"Índice deixado incompleto por um programa interrompido", 0,
       "Index file left incomplete by an interrupted program; rebuild it (Index) with the table "
       "closed at the other workstations: /d/BIG.CDX",
       "/d/BIG.CDX"},
      {"Índice em uso por programas demais", 0,
       "Index file in use by too many programs; wait for the other workstations' commands to end "
       "and repeat: /d/BIG.CDX",
       "/d/BIG.CDX"},
      {"Índice substituído por outro programa", 0,
       "Index file replaced by another program: nothing was written; close the table and open it "
       "again: /d/BIG.CDX",
       "/d/BIG.CDX"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Mensagem);
    EXPECT_EQ(TextoDoErro(EZeltDbfException(c.Mensagem, c.Arquivo,
                                            c.Erro == 0 ? "" : std::strerror(c.Erro))),
              c.Texto);
  }
}

}  // namespace
}  // namespace zelt::malvik
