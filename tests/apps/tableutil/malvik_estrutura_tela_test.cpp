// tests/apps/tableutil/malvik_estrutura_tela_test.cpp
// The structure editor in the real program (malvik in tmux, a scratch folder, F3 Create
// Database): a new table designed and saved, the check messages, a renaming saved by position
// after the memo-loss warning, and a table another program holds.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/dbf/dbf_tabela.hpp"
#include "platform/tui/sessao_tmux.hpp"
#include "support/arquivos_temporarios.hpp"

namespace zelt {
namespace {

namespace fs = std::filesystem;
using teste::PastaDescartavel;
using teste::TSessaoTmux;

std::unique_ptr<TSessaoTmux> Malvik(const fs::path& pasta, const std::vector<std::string>& argumentos) {
  const std::string exe = ZELT_MALVIK_EXE;
  return std::make_unique<TSessaoTmux>(exe, argumentos,
                                       std::vector<std::string>{"PATH=" + fs::path(exe).parent_path().string() + ":/usr/bin:/bin"},
                                       80, 25, pasta.string());
}

bool Sair(TSessaoTmux& s) {
  s.Teclas({"Escape"});
  if (!s.Esperar("Exit to DOS? (Y/N)")) return false;
  s.Teclas({"y"});
  return s.Esperar("SAIDA 0");
}

std::string Campos(const fs::path& tabela) {
  std::string r;
  const auto t = TDbfTabela::Abrir(tabela);
  for (const auto& c : t->Campos())
    r += c.Nome + ":" + c.Tipo + std::to_string(c.Tamanho) + "." + std::to_string(c.Decimais) + " ";
  return r;
}

// F3 Create Database on an empty view: a new table with a name, a number and a wide text,
// the check messages on the way, saved under a new name and opened in the view.
TEST(MalvikEstruturaTela, NovaTabela) {
  PastaDescartavel pasta("zelt_malvik_estr");
  TDbfTabela::Criar(*pasta / "ITENS.DBF", {{"NOME", 'C', 10}})->Fechar();
  auto s = Malvik(*pasta, {});
  ASSERT_TRUE(s->Esperar(" F1 "));
  s->Teclas({"F3", "Enter"});
  ASSERT_TRUE(s->Esperar("Structure of <new file>"));
  EXPECT_NE(s->Tela().find("Field Name   Type        Width   Dec"), std::string::npos);
  EXPECT_NE(s->Tela().find("Field 1"), std::string::npos);
  EXPECT_NE(s->Tela().find("│ Character │    10 │"), std::string::npos);
  // A blank name is refused on Down; a leading "_" too.
  s->Teclas({"Down"});
  ASSERT_TRUE(s->Esperar("Blank Field Name"));
  s->Digitar("_x");
  s->Teclas({"Enter", "Down"});
  ASSERT_TRUE(s->Esperar("Illegal Field Name"));
  // Back to the name (Home), typed lower-case: the entry upper-cases it. Type N by its letter.
  s->Teclas({"Home"});
  s->Digitar("codigo");
  s->Teclas({"Enter"});
  s->Digitar("n");
  ASSERT_TRUE(s->Esperar("CODIGO     │ Numeric   │    10"));
  s->Digitar("6");
  s->Teclas({"Enter"});
  s->Digitar("5");
  s->Teclas({"Enter", "Down"});
  ASSERT_TRUE(s->Esperar("Invalid Decimal Width"));
  s->Digitar("2");
  s->Teclas({"Enter", "Down"});
  ASSERT_TRUE(s->Esperar("Field 2"));
  // Space cycles the type from Character to Numeric and on to Date; Left back, Right again.
  s->Digitar("texto");
  s->Teclas({"Enter", "Space"});
  ASSERT_TRUE(s->Esperar("TEXTO      │ Numeric"));
  s->Teclas({"Space"});
  ASSERT_TRUE(s->Esperar("TEXTO      │ Date      │     8"));
  s->Digitar("c");
  s->Digitar("1025");
  s->Teclas({"Enter", "Down"});
  ASSERT_TRUE(s->Esperar("Invalid Field Width"));
  s->Digitar("300");
  s->Teclas({"Enter"});
  ASSERT_TRUE(s->Esperar("TEXTO      │ Character │   300"));
  // Down appends a row; Up drops it again, being blank.
  s->Teclas({"Down"});
  ASSERT_TRUE(s->Esperar("Field 3"));
  s->Teclas({"Up"});
  ASSERT_TRUE(s->Esperar("Field 2"));
  // Save Struct.
  s->Teclas({"F4", "Down", "Enter"});
  ASSERT_TRUE(s->Esperar("Save structure as..."));
  // Another table's name asks first; No keeps the box.
  s->Digitar("itens");
  s->Teclas({"Enter", "Enter"});
  ASSERT_TRUE(s->Esperar("ITENS.DBF Already Exists...Overwrite? (Y/N)"));
  s->Teclas({"n", "Up"});
  s->Digitar("novo");
  s->Teclas({"Enter", "Enter"});
  ASSERT_TRUE(s->Esperar("Structure of", true));
  ASSERT_TRUE(s->Esperar("NOVO"));
  EXPECT_TRUE(Sair(*s));
  EXPECT_EQ(Campos(*pasta / "NOVO.DBF"), "CODIGO:N6.2 TEXTO:C300.0 ");
  EXPECT_EQ(Campos(*pasta / "ITENS.DBF"), "NOME:C10.0 ");
  EXPECT_FALSE(fs::exists(*pasta / "mmllvvkk.ext"));
}

void CriarVendas(const fs::path& arquivo) {
  auto t = TDbfTabela::Criar(arquivo, {{"NOME", 'C', 10}, {"VALOR", 'N', 8, 2}, {"OBS", 'M', 10}});
  for (const char* nome : {"ANA", "BIA"}) {
    ASSERT_TRUE(t->Acrescentar());
    t->GravarTexto("NOME", nome);
    t->GravarNumero("VALOR", 1.5);
    t->GravarMemo("OBS", "nota de " + std::string(nome));
  }
  t->Fechar();
}

// A table of the view renamed: the save asks whether only names change and warns before the
// memos go; No to the warning keeps the box, Esc and "Ok To Lose Changes?" leave the table as
// it was; the second time Yes to both renames by position.
TEST(MalvikEstruturaTela, RenomearComAvisoDeMemo) {
  PastaDescartavel pasta("zelt_malvik_estr");
  CriarVendas(*pasta / "SALES.DBF");
  auto s = Malvik(*pasta, {"sales"});
  ASSERT_TRUE(s->Esperar("SALES"));
  s->Teclas({"Escape"});  // from the browse of the table named on the command line
  ASSERT_TRUE(s->Esperar("Indexes"));
  for (int vez = 1; vez <= 2; ++vez) {
    s->Teclas({"F3", "Enter"});
    ASSERT_TRUE(s->Esperar("Structure of SALES.DBF"));
    ASSERT_TRUE(s->Esperar("VALOR      │ Numeric   │     8 │   2"));
    s->Digitar("cliente");
    s->Teclas({"Enter", "F4", "Down", "Enter"});
    ASSERT_TRUE(s->Esperar("Save structure as..."));
    ASSERT_TRUE(s->Esperar("File   SALES.DBF"));
    s->Teclas({"Enter"});  // Ok, the first item when a name is proposed
    ASSERT_TRUE(s->Esperar("Change Field Name(s)? (Y/N)"));
    s->Teclas({"y"});
    ASSERT_TRUE(s->Esperar("Warning: Memos Will Be Lost...Proceed? (Y/N)"));
    if (vez == 1) {
      s->Teclas({"n", "Escape"});
      ASSERT_TRUE(s->Esperar("Save structure as...", true));
      s->Teclas({"Escape"});
      ASSERT_TRUE(s->Esperar("Ok To Lose Changes? (Y/N)"));
      s->Teclas({"y"});
      ASSERT_TRUE(s->Esperar("Structure of", true));
      EXPECT_EQ(Campos(*pasta / "SALES.DBF"), "NOME:C10.0 VALOR:N8.2 OBS:M10.0 ");
      continue;
    }
    s->Teclas({"y"});
    ASSERT_TRUE(s->Esperar("Structure of", true));
  }
  EXPECT_TRUE(Sair(*s));
  auto t = TDbfTabela::Abrir(*pasta / "SALES.DBF");
  ASSERT_EQ(t->Campos()[0].Nome, "CLIENTE");
  t->Ir(2);
  EXPECT_EQ(t->Texto("CLIENTE"), "BIA       ");
  EXPECT_EQ(t->Numero("VALOR"), 1.5);
  EXPECT_EQ(t->Memo("OBS"), "");
  EXPECT_FALSE(fs::exists(*pasta / "MMLLVVKK.TMP"));
}

// A width change copies by name without asking; another program's shared use refuses the
// editor with the alert and the table stays in the view.
TEST(MalvikEstruturaTela, AlterarLarguraEUsoCompartilhado) {
  PastaDescartavel pasta("zelt_malvik_estr");
  CriarVendas(*pasta / "SALES.DBF");
  {
    auto outra = TDbfTabela::Abrir(*pasta / "SALES.DBF", {});
    auto s = Malvik(*pasta, {"SALES"});
    ASSERT_TRUE(s->Esperar("SALES"));
    s->Teclas({"Escape"});  // from the browse of the table named on the command line
    ASSERT_TRUE(s->Esperar("Indexes"));
    s->Teclas({"F3", "Enter"});
    ASSERT_TRUE(s->Esperar("Unable to obtain exclusive use"));
    EXPECT_NE(s->Tela().find("Cannot modify the structure of SALES.DBF:"), std::string::npos);
    s->Teclas({"Enter"});
    ASSERT_TRUE(s->Esperar("Unable to obtain exclusive use", true));
    EXPECT_EQ(s->Tela().find("Structure of"), std::string::npos);
    EXPECT_NE(s->Tela().find("SALES"), std::string::npos);
    EXPECT_TRUE(Sair(*s));
  }
  auto s = Malvik(*pasta, {"SALES"});
  ASSERT_TRUE(s->Esperar("SALES"));
  s->Teclas({"Escape"});  // from the browse of the table named on the command line
  ASSERT_TRUE(s->Esperar("Indexes"));
  s->Teclas({"F3", "Enter"});
  ASSERT_TRUE(s->Esperar("Structure of SALES.DBF"));
  s->Teclas({"Right", "Right"});
  s->Digitar("4");
  s->Teclas({"Enter", "F4", "Down", "Enter"});
  ASSERT_TRUE(s->Esperar("Save structure as..."));
  s->Teclas({"Enter"});
  ASSERT_TRUE(s->Esperar("Structure of", true));
  EXPECT_EQ(s->Tela().find("Change Field Name(s)?"), std::string::npos);
  EXPECT_TRUE(Sair(*s));
  auto t = TDbfTabela::Abrir(*pasta / "SALES.DBF");
  EXPECT_EQ(t->Campo("NOME").Tamanho, 4);
  t->Ir(1);
  EXPECT_EQ(t->Memo("OBS"), "nota de ANA");
}

}  // namespace
}  // namespace zelt
