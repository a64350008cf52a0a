// tests/apps/tableutil/malvik_tela_test.cpp
// The malvik program in a tmux pane of 80 x 25 (TERM=tmux-256color, LANG=C.UTF-8), in a
// scratch folder, with its help file found along PATH: the frame, the menus and their keys,
// help, pack under another program's use, Run, and leaving.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/dbf/dbf_tabela.hpp"
#include "support/arquivos_temporarios.hpp"
#include "support/ferramentas_externas.hpp"

namespace zelt {
namespace {

namespace fs = std::filesystem;
using teste::Aspas;
using teste::PastaDescartavel;
using teste::SaidaDoComando;

// malvik in its own tmux server; Esperar polls the screen up to a generous cap (nothing is
// timed: a slow machine only waits longer).
class TSessaoMalvik {
 public:
  TSessaoMalvik(const fs::path& pasta, const std::vector<std::string>& argumentos, bool ajudaNoCaminho = true) {
    static std::atomic<int> contador{0};
    FSocket = "zelt-malvik-" + std::to_string(::getpid()) + "-" + std::to_string(contador++);
    const std::string exe = ZELT_MALVIK_EXE;
    std::string programa = "cd " + Aspas(pasta.string()) + " && env TERM=tmux-256color LANG=C.UTF-8 PATH=" +
                           Aspas((ajudaNoCaminho ? fs::path(exe).parent_path().string() + ":" : std::string()) +
                                 "/usr/bin:/bin") +
                           " " + Aspas(exe);
    for (const auto& a : argumentos) programa += " " + Aspas(a);
    programa += "; echo \"SAIDA $?\"; exec sleep 3600";
    Tmux("new-session -d -s t -x 80 -y 25 " + Aspas(programa));
  }
  ~TSessaoMalvik() { Tmux("kill-server"); }

  void Teclas(const std::vector<std::string>& teclas) {
    std::string c = "send-keys -t t";
    for (const auto& t : teclas) c += " " + Aspas(t);
    Tmux(c);
  }
  void Digitar(const std::string& texto) { Tmux("send-keys -t t -l " + Aspas(texto)); }
  std::string Tela(bool comCores = false) {
    return Tmux(std::string("capture-pane -p -t t") + (comCores ? " -e" : "")) + "\n";
  }
  bool Esperar(const std::string& texto, bool ausente = false) {
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    std::string tela;
    // Each look starts a tmux client, which costs more than most of a program's answers take:
    // the looks come quickly at first and further apart the longer the screen keeps us waiting.
    auto pausa = std::chrono::milliseconds(10);
    while (std::chrono::steady_clock::now() < limite) {
      tela = Tela();
      if ((tela.find(texto) != std::string::npos) != ausente) return true;
      std::this_thread::sleep_for(pausa);
      pausa = std::min(pausa * 2, std::chrono::milliseconds(160));
    }
    ADD_FAILURE() << (ausente ? "still shown: " : "never shown: ") << texto << "\n--- screen:\n" << tela;
    return false;
  }
  // Esc, "Y" to the question, and a clean end (no sanitizer report).
  bool Sair() {
    Teclas({"Escape"});
    if (!Esperar("Exit to DOS? (Y/N)")) return false;
    Teclas({"y"});
    return Esperar("SAIDA 0");
  }

 private:
  std::string Tmux(const std::string& c) {
    return SaidaDoComando("unset TMUX; LANG=C.UTF-8 exec tmux -u -L " + FSocket + " -f /dev/null " + c + " 2>&1");
  }
  std::string FSocket;
};

void CriarVendasTela(const fs::path& arquivo) {
  auto t = TDbfTabela::Criar(arquivo, {{"NOME", 'C', 10}});
  for (const char* nome : {"ANA", "BIA", "CAIO"}) {
    ASSERT_TRUE(t->Acrescentar());
    t->GravarTexto("NOME", nome);
    if (std::string(nome) == "BIA") t->Excluir();
  }
  t->Fechar();
}

TEST(MalvikTela, QuadroMenusEAjuda) {
  PastaDescartavel pasta("zelt_malvik");
  TSessaoMalvik s(*pasta, {});
  ASSERT_TRUE(s.Esperar(" F1        F2        F3        F4        F5        F6        F7        F8"));
  EXPECT_NE(s.Tela().find(" Help      Open      Create    Save      Browse    Utility   Move      Set"),
            std::string::npos);
  EXPECT_NE(s.Tela().find("────────────────────"), std::string::npos);
  // F2 opens Open; Right moves to Create; Left twice and once more wraps from Help to Set.
  s.Teclas({"F2"});
  ASSERT_TRUE(s.Esperar("│Database│"));
  s.Teclas({"Right"});
  ASSERT_TRUE(s.Esperar("│Index   │"));
  EXPECT_EQ(s.Tela().find("│View    │"), std::string::npos);
  s.Teclas({"Left", "Left", "Left"});
  ASSERT_TRUE(s.Esperar("│Relation│"));
  s.Teclas({"Escape"});
  ASSERT_TRUE(s.Esperar("│Relation│", true));
  // With no table open nothing of Browse can be chosen: the menu waits for a key and closes.
  s.Teclas({"F5"});
  ASSERT_TRUE(s.Esperar("│Database│"));
  s.Teclas({"Enter"});
  ASSERT_TRUE(s.Esperar("│Database│", true));
  EXPECT_EQ(s.Tela().find("No database in use"), std::string::npos);
  // F1 twice: the menu's own key chooses its item, and help topic 1 shows.
  s.Teclas({"F1"});
  ASSERT_TRUE(s.Esperar("│Help    │"));
  s.Teclas({"F1"});
  ASSERT_TRUE(s.Esperar("GENERAL INFORMATION"));
  ASSERT_TRUE(s.Esperar("Malvik shows a view of up to six tables"));
  s.Teclas({"Escape"});
  ASSERT_TRUE(s.Esperar("GENERAL INFORMATION", true));
  // The question that ends the program: N stays.
  s.Teclas({"Escape"});
  ASSERT_TRUE(s.Esperar("Exit to DOS? (Y/N)"));
  s.Teclas({"n"});
  EXPECT_TRUE(s.Sair());
}

// What killed runs left among the tables goes at the start, and a box says what: a Copy's work
// table killed before it was whole, and the structure editor's table. They used to go (the
// copy's) or stay (the editor's) without a word.
TEST(MalvikTela, PartidaDizOQueRemoveu) {
  PastaDescartavel pasta("zelt_malvik");
  CriarVendasTela(*pasta / "OLD.tmp-copy.DBF");
  CriarVendasTela(*pasta / "mmllvvkk.ext");
  TSessaoMalvik s(*pasta, {});
  ASSERT_TRUE(s.Esperar("Removed what an interrupted Copy to OLD.DBF left: OLD.tmp-copy.DBF"));
  ASSERT_TRUE(s.Esperar("Removed what an interrupted structure editor left: mmllvvkk.ext"));
  EXPECT_FALSE(fs::exists(*pasta / "OLD.tmp-copy.DBF"));
  EXPECT_FALSE(fs::exists(*pasta / "mmllvvkk.ext"));
  s.Teclas({"Enter"});
  ASSERT_TRUE(s.Esperar("mmllvvkk.ext", true));
  EXPECT_TRUE(s.Sair());
}

TEST(MalvikTela, PackDaTabelaDaLinhaDeComando) {
  PastaDescartavel pasta("zelt_malvik");
  CriarVendasTela(pasta / "SALES.DBF");
  {
    // Under another program's shared use the pack fails and the table leaves the view.
    auto outra = TDbfTabela::Abrir(pasta / "SALES.DBF", {});
    TSessaoMalvik s(*pasta, {"sales"});
    ASSERT_TRUE(s.Esperar("SALES"));
    s.Teclas({"Escape"});  // the table named on the command line is browsed first
    ASSERT_TRUE(s.Esperar("Indexes"));
    s.Teclas({"F6"});
    ASSERT_TRUE(s.Esperar("│Pack    │"));
    s.Teclas({"p", "Enter"});
    ASSERT_TRUE(s.Esperar("Pack SALES.DBF? (Y/N)"));
    s.Teclas({"y"});
    ASSERT_TRUE(s.Esperar("Unable to obtain exclusive use of file"));
    EXPECT_NE(s.Tela().find("PACK failed"), std::string::npos);
    s.Teclas({"Enter"});
    ASSERT_TRUE(s.Esperar("SALES", true));
    EXPECT_TRUE(s.Sair());
  }
  TSessaoMalvik s(*pasta, {"SALES"});
  ASSERT_TRUE(s.Esperar("SALES"));
  s.Teclas({"Escape"});
  ASSERT_TRUE(s.Esperar("Indexes"));
  s.Teclas({"F6", "p", "Enter"});
  ASSERT_TRUE(s.Esperar("Pack SALES.DBF? (Y/N)"));
  s.Teclas({"y"});
  ASSERT_TRUE(s.Esperar("SALES.DBF Packed"));
  EXPECT_TRUE(s.Sair());
  EXPECT_EQ(TDbfTabela::Abrir(pasta / "SALES.DBF", {})->QuantidadeRegistros(), 2u);
}

// tmux writes the blue background of the colour table as SGR 44; the monochrome table has none.
TEST(MalvikTela, CoresMonocromaticasEAjudaAusente) {
  PastaDescartavel pasta("zelt_malvik");
  {
    TSessaoMalvik s(*pasta, {});
    ASSERT_TRUE(s.Esperar(" F1 "));
    EXPECT_NE(s.Tela(true).find("44m"), std::string::npos);
    EXPECT_TRUE(s.Sair());
  }
  TSessaoMalvik s(*pasta, {"/m"}, false);
  ASSERT_TRUE(s.Esperar(" F1 "));
  EXPECT_EQ(s.Tela(true).find("44m"), std::string::npos);
  s.Teclas({"F1", "Enter"});
  ASSERT_TRUE(s.Esperar("Can't find MALVIK.HLP"));
  EXPECT_TRUE(s.Sair());
}

// Open Database: chosen from the list, refused twice, typed (the default extension added, the
// file found in another case and shown under its own name); with a table in the current area
// the new one goes before it.
TEST(MalvikTela, AbrirTabelaPelaCaixaDeArquivo) {
  PastaDescartavel pasta("zelt_malvik");
  CriarVendasTela(pasta / "SALES.DBF");
  CriarVendasTela(pasta / "items.dbf");
  TSessaoMalvik s(*pasta, {});
  ASSERT_TRUE(s.Esperar(" F1 "));
  s.Teclas({"F2", "Enter"});
  ASSERT_TRUE(s.Esperar("Open data file..."));
  EXPECT_NE(s.Tela().find("─── *.DBF ────"), std::string::npos);
  s.Teclas({"Enter"});  // the list in byte order: SALES.DBF, items.dbf
  ASSERT_TRUE(s.Esperar("File   SALES.DBF"));
  s.Teclas({"Enter"});
  ASSERT_TRUE(s.Esperar("Open data file...", true));
  ASSERT_TRUE(s.Esperar("  SALES"));
  // The same file again: refused, the box stays.
  s.Teclas({"F2", "Enter"});
  ASSERT_TRUE(s.Esperar("Open data file..."));
  s.Teclas({"Enter", "Enter"});
  ASSERT_TRUE(s.Esperar("Data file would be open in two areas"));
  s.Teclas({"Up"});  // from Ok up to the file line
  s.Digitar("none");
  s.Teclas({"Enter", "Enter"});
  ASSERT_TRUE(s.Esperar("Can't open NONE.DBF"));
  s.Teclas({"Up"});
  s.Digitar("items");
  s.Teclas({"Enter", "Enter"});
  ASSERT_TRUE(s.Esperar("items     │  SALES"));  // the file's own name
  EXPECT_TRUE(s.Sair());
}

TEST(MalvikTela, RunExecutaOComando) {
  PastaDescartavel pasta("zelt_malvik");
  TSessaoMalvik s(*pasta, {"/M"});
  ASSERT_TRUE(s.Esperar(" F1 "));
  s.Teclas({"F6", "End", "Enter"});
  ASSERT_TRUE(s.Esperar("Run ═►"));
  s.Digitar("echo done > out.txt; printf '%s-%s' saida comando");
  s.Teclas({"Enter"});
  // The command's output stays on the terminal until a key is pressed; that key is no input.
  ASSERT_TRUE(s.Esperar("saida-comando"));
  ASSERT_TRUE(s.Esperar("Press any key to return to Malvik"));
  s.Teclas({"x"});
  ASSERT_TRUE(s.Esperar("saida-comando", true));
  ASSERT_TRUE(s.Esperar("Run ═►"));
  EXPECT_NE(s.Tela().find("printf '%s-%s' saida comando"), std::string::npos) << s.Tela();
  EXPECT_EQ(s.Tela().find("comandox"), std::string::npos) << s.Tela();  // the key was no input
  s.Teclas({"Escape"});
  ASSERT_TRUE(s.Esperar("Run ═►", true));
  EXPECT_EQ(teste::LerArquivo(pasta / "out.txt"), "done\n");
  EXPECT_TRUE(s.Sair());
}

}  // namespace
}  // namespace zelt
