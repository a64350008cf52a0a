// tests/apps/tableutil/malvik_visao_tela_test.cpp
// The view screen in a tmux pane of 80 x 25: the real program opening, inserting and closing
// tables and listing index files; and, for relations and the browse that must not start,
// the program with a view set up beforehand (visao/malvik_visao_driver.cpp).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/dbf/dbf_cdx.hpp"
#include "platform/dbf/dbf_tabela.hpp"
#include "platform/tui/sessao_tmux.hpp"
#include "support/arquivos_temporarios.hpp"

namespace zelt {
namespace {

namespace fs = std::filesystem;
using teste::PastaDescartavel;
using teste::TSessaoTmux;

void CriarTabela(const fs::path& arquivo) {
  auto t = TDbfTabela::Criar(arquivo, {{"CODE", 'C', 6}, {"NAME", 'C', 10}});
  for (const char* nome : {"ANA", "BIA"}) {
    ASSERT_TRUE(t->Acrescentar());
    t->GravarTexto("CODE", nome);
    t->GravarTexto("NAME", nome);
  }
  t->Fechar();
}

// Whether the names stand on the file row in this order.
bool NaOrdem(std::string linha, const std::vector<std::string>& nomes) {
  linha += " ";
  std::size_t p = 0;
  for (const auto& n : nomes) {
    p = linha.find(" " + n + " ", p);
    if (p == std::string::npos) return false;
    ++p;
  }
  return true;
}

bool SairVisao(TSessaoTmux& s) {
  s.Teclas({"Escape"});
  if (!s.Esperar("Exit to DOS? (Y/N)")) return false;
  s.Teclas({"y"});
  return s.Esperar("SAIDA 0");
}

// Three tables opened (from the box, then typed into the empty slot), six, and one inserted
// before area 1: the table of area 6 drops off the view.
TEST(MalvikVisaoTela, AbrirTresEInserirAntesDaArea1ComSeis) {
  PastaDescartavel pasta("zelt_malvik_visao");
  for (const char* nome : {"SALES", "ITEMS", "CLIENTS", "A4", "A5", "A6", "A7"})
    CriarTabela(pasta / (std::string(nome) + ".DBF"));
  TSessaoTmux s(ZELT_MALVIK_EXE, {}, {"PATH=/usr/bin:/bin"}, 80, 25, (*pasta).string());
  ASSERT_TRUE(s.Esperar("Files"));
  EXPECT_EQ(s.Linha(5), std::string(34, ' ') + "════════════");
  s.Teclas({"F2", "Enter"});
  ASSERT_TRUE(s.Esperar("Open data file..."));
  s.Teclas({"s", "Enter"});  // the list jumps to SALES.DBF; Enter chooses it and moves to Ok
  ASSERT_TRUE(s.Esperar("File   SALES.DBF"));
  s.Teclas({"Enter"});
  ASSERT_TRUE(s.Esperar("Open data file...", true));
  ASSERT_TRUE(s.Esperar("SALES"));
  s.Teclas({"End"});
  s.Digitar("items");
  s.Teclas({"Enter"});
  ASSERT_TRUE(s.Esperar("ITEMS"));
  s.Teclas({"End"});
  s.Digitar("clients");
  s.Teclas({"Enter"});
  ASSERT_TRUE(s.Esperar("CLIENTS"));
  EXPECT_TRUE(NaOrdem(s.Linha(6), {"SALES", "ITEMS", "CLIENTS"})) << s.Linha(6);
  EXPECT_EQ(s.Linha(5), std::string(14, ' ') + "════════════╤════════════╤════════════╤════════════");
  for (const char* nome : {"a4", "a5", "a6"}) {
    s.Teclas({"End"});
    s.Digitar(nome);
    s.Teclas({"Enter"});
  }
  ASSERT_TRUE(s.Esperar("│  A6"));
  EXPECT_TRUE(NaOrdem(s.Linha(6), {"SALES", "ITEMS", "CLIENTS", "A4", "A5", "A6"})) << s.Linha(6);
  s.Teclas({"Home", "Insert"});
  ASSERT_TRUE(s.Esperar("Open data file..."));
  s.Teclas({"Down", "Down", "Down", "Enter"});  // A4 A5 A6 A7
  ASSERT_TRUE(s.Esperar("File   A7.DBF"));
  s.Teclas({"Enter"});
  ASSERT_TRUE(s.Esperar("│  A6", true));
  // The columns move before the new area's name is drawn: the check waits for the whole row.
  ASSERT_TRUE(s.Esperar("A7        │  SALES"));
  EXPECT_TRUE(NaOrdem(s.Linha(6), {"A7", "SALES", "ITEMS", "CLIENTS", "A4", "A5"})) << s.Linha(6);
  // A table already in the view is refused, typed over area 1 (its own table) is allowed.
  s.Teclas({"Insert"});
  ASSERT_TRUE(s.Esperar("Open data file..."));
  s.Teclas({"Up"});
  s.Digitar("items");
  s.Teclas({"Enter", "Enter"});
  ASSERT_TRUE(s.Esperar("Data file would be open in two areas"));
  s.Teclas({"Escape"});
  ASSERT_TRUE(s.Esperar("Open data file...", true));
  // Esc asks; anything but Y stays.
  s.Teclas({"Escape"});
  ASSERT_TRUE(s.Esperar("Exit to DOS? (Y/N)"));
  s.Teclas({"n"});
  ASSERT_TRUE(s.Esperar("Exit to DOS? (Y/N)", true));
  EXPECT_TRUE(NaOrdem(s.Linha(6), {"A7", "SALES", "ITEMS", "CLIENTS", "A4", "A5"})) << s.Linha(6);
  EXPECT_TRUE(SairVisao(s));
}

// Index cells: chosen in the box, typed, refused when listed already, deleted (the one below
// moves up) and inserted; a listed file gone from the folder stops applying the view.
TEST(MalvikVisaoTela, CelulasDeIndice) {
  PastaDescartavel pasta("zelt_malvik_visao");
  CriarTabela(pasta / "SALES.DBF");
  {
    auto t = TDbfTabela::Abrir(pasta / "SALES.DBF", {.Modo = TDbfModo::Exclusivo});
    t->CriarTag(TDbfDefinicaoTag{.Nome = "CODE", .Chave = "CODE"}, pasta / "CODIGO");
    t->CriarTag(TDbfDefinicaoTag{.Nome = "NAME", .Chave = "NAME"}, pasta / "NOMES");
  }
  TSessaoTmux s(ZELT_MALVIK_EXE, {"SALES"}, {"PATH=/usr/bin:/bin"}, 80, 25, (*pasta).string());
  ASSERT_TRUE(s.Esperar("SALES"));
  s.Teclas({"Escape"});  // from the browse of the table named on the command line to the view
  ASSERT_TRUE(s.Esperar("Indexes"));
  s.Teclas({"Down", "Enter"});
  ASSERT_TRUE(s.Esperar("Open index file..."));
  ASSERT_TRUE(s.Esperar("CODIGO.cdx"));
  s.Teclas({"Enter"});
  ASSERT_TRUE(s.Esperar("File   CODIGO.cdx"));
  s.Teclas({"Enter"});
  ASSERT_TRUE(s.Esperar("Open index file...", true));
  ASSERT_TRUE(s.Esperar(" CODIGO "));
  EXPECT_NE(s.Linha(10).find("CODIGO"), std::string::npos);
  s.Teclas({"Down"});
  s.Digitar("nomes");
  s.Teclas({"Enter"});
  ASSERT_TRUE(s.Esperar(" NOMES "));
  EXPECT_NE(s.Linha(11).find("NOMES"), std::string::npos);
  s.Teclas({"Down"});
  s.Digitar("codigo");
  s.Teclas({"Enter"});
  ASSERT_TRUE(s.Esperar("Index file already open"));
  s.Teclas({"Up", "Up", "Delete"});
  ASSERT_TRUE(s.Esperar(" CODIGO ", true));
  EXPECT_NE(s.Linha(10).find("NOMES"), std::string::npos);
  EXPECT_EQ(s.Linha(11).find("NOMES"), std::string::npos);
  s.Teclas({"Insert"});
  ASSERT_TRUE(s.Esperar("Open index file..."));
  s.Teclas({"Enter", "Enter"});
  ASSERT_TRUE(s.Esperar(" CODIGO "));
  EXPECT_NE(s.Linha(10).find("CODIGO"), std::string::npos);
  EXPECT_NE(s.Linha(11).find("NOMES"), std::string::npos);

  fs::remove(pasta / "NOMES.cdx");
  s.Teclas({"F5", "Enter"});
  ASSERT_TRUE(s.Esperar("Can't open index file NOMES.cdx"));
  EXPECT_TRUE(SairVisao(s));
}

// Two tables whose names differ only in letter case (copied between Windows and Linux): a name
// typed in one's case opens that one, whose records the browse shows.
TEST(MalvikVisaoTela, NomeDigitadoAbreATabelaDaSuaCaixa) {
  PastaDescartavel pasta("zelt_malvik_caixa");
  fs::create_directories(pasta / "a");
  fs::create_directories(pasta / "b");
  for (const auto& [nome, valor] : {std::pair<std::string, std::string>{"CLIENTES.DBF", "GRANDE"}, {"clientes.dbf", "pequeno"}}) {
    const fs::path onde = pasta / (valor == "GRANDE" ? "a" : "b") / nome;
    auto t = TDbfTabela::Criar(onde, {{"CODE", 'C', 6}, {"NAME", 'C', 10}});
    ASSERT_TRUE(t->Acrescentar());
    t->GravarTexto("NAME", valor);
    t->Fechar();
    fs::rename(onde, pasta / nome);
  }
  for (const auto& [digitado, esperado] : {std::pair<std::string, std::string>{"clientes", "pequeno"}, {"CLIENTES", "GRANDE"}}) {
    SCOPED_TRACE(digitado);
    TSessaoTmux s(ZELT_MALVIK_EXE, {}, {"PATH=/usr/bin:/bin"}, 80, 25, (*pasta).string());
    ASSERT_TRUE(s.Esperar("Files"));
    s.Digitar(digitado);
    s.Teclas({"Enter"});
    ASSERT_TRUE(s.Esperar(digitado + "  │"));  // the file's own name
    s.Teclas({"F5", "Enter"});
    ASSERT_TRUE(s.Esperar(esperado)) << s.Tela();
    s.Teclas({"Escape"});
    EXPECT_TRUE(SairVisao(s));
  }
}

// With relations A>B, A>C and C>D, deleting area 2 moves C and D to B and C and drops the
// relation into B; the browse starts only once the missing index file is out of the view.
TEST(MalvikVisaoTela, ExcluirArea2EIndiceAusente) {
  PastaDescartavel pasta("zelt_malvik_visao");
  for (const char* nome : {"F1", "F2", "F3", "F4"}) CriarTabela(pasta / (std::string(nome) + ".DBF"));
  TSessaoTmux s(ZELT_MALVIK_VISAO,
                {"T:F1.DBF", "T:F2.DBF", "T:F3.DBF", "T:F4.DBF", "R:AF1>BF2:RECNO()", "R:AF1>CF3:RECNO()",
                 "R:CF3>DF4:RECNO()", "I:1:MISSING.cdx"},
                {"PATH=/usr/bin:/bin"}, 80, 25, (*pasta).string());
  ASSERT_TRUE(s.Esperar("│  F4"));
  EXPECT_NE(s.Linha(10).find("MISSING"), std::string::npos);
  s.Teclas({"F5", "Enter"});
  ASSERT_TRUE(s.Esperar("Can't open index file MISSING.cdx"));
  s.Teclas({"Down", "Delete"});
  ASSERT_TRUE(s.Esperar("MISSING", true));
  s.Teclas({"F5", "Enter"});  // applied now: the browse runs
  ASSERT_TRUE(s.Esperar("╘"));
  s.Teclas({"Escape"});
  ASSERT_TRUE(s.Esperar("Indexes"));
  s.Teclas({"Up", "Right", "Delete"});
  ASSERT_TRUE(s.Esperar("│  F2", true));
  EXPECT_TRUE(NaOrdem(s.Linha(6), {"F1", "F3", "F4"})) << s.Linha(6);
  s.Teclas({"Escape"});
  ASSERT_TRUE(s.Esperar("Exit to DOS? (Y/N)"));
  s.Teclas({"y"});
  ASSERT_TRUE(s.Esperar("SAIDA 0"));
  EXPECT_NE(s.Tela().find("RELACOES AF1>BF3 BF3>CF4\nBROWSE 1"), std::string::npos) << s.Tela();
}


// A table that another program holds alone cannot join the view: after Abort the view is as
// it was, both tables open with their fields.
TEST(MalvikVisaoTela, TabelaQueNaoAbreDeixaAVisaoComoEstava) {
  PastaDescartavel pasta("zelt_malvik_visao");
  for (const char* nome : {"SALES", "ITEMS", "LOCKED"}) CriarTabela(pasta / (std::string(nome) + ".DBF"));
  auto outra = TDbfTabela::Abrir(pasta / "LOCKED.DBF", {.Modo = TDbfModo::Exclusivo});
  TSessaoTmux s(ZELT_MALVIK_EXE, {"SALES"}, {"PATH=/usr/bin:/bin"}, 80, 25, (*pasta).string());
  ASSERT_TRUE(s.Esperar("SALES"));
  s.Teclas({"Escape"});  // from the browse of the table named on the command line to the view
  ASSERT_TRUE(s.Esperar("Indexes"));
  s.Teclas({"End"});
  s.Digitar("items");
  s.Teclas({"Enter"});
  ASSERT_TRUE(s.Esperar("│  ITEMS"));
  s.Teclas({"Home", "Insert"});
  ASSERT_TRUE(s.Esperar("Open data file..."));
  s.Teclas({"Up"});
  s.Digitar("locked");
  s.Teclas({"Enter", "Enter"});
  ASSERT_TRUE(s.Esperar("Unable to open file in"));
  s.Teclas({"a"});
  ASSERT_TRUE(s.Esperar("Can't open LOCKED.DBF"));
  EXPECT_TRUE(NaOrdem(s.Linha(6), {"SALES", "ITEMS"})) << s.Linha(6);
  EXPECT_EQ(s.Linha(6).find("LOCKED"), std::string::npos);
  const std::string campos = s.Linha(16);
  EXPECT_NE(campos.find("CODE"), campos.rfind("CODE")) << campos;
  EXPECT_TRUE(SairVisao(s));
}

}  // namespace
}  // namespace zelt
