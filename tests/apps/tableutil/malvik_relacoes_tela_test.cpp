// tests/apps/tableutil/malvik_relacoes_tela_test.cpp
// The relations window, the filter box and the view-file boxes on the screen, in tmux: driven
// through a test-only program that opens a view of three tables (SALES, ITEMS without index,
// CLIENTS listed with CLIENTS.cdx on UPPER(NOME)) and writes the view state to estado.txt
// after every key; and the program itself restoring a view named on its command line.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "apps/tableutil/malvik_vew.hpp"
#include "platform/dbf/dbf_tabela.hpp"
#include "platform/tui/sessao_tmux.hpp"
#include "malvik_tabelas_visao.hpp"
#include "support/arquivos_temporarios.hpp"

namespace zelt {
namespace {

namespace fs = std::filesystem;
using teste::PastaDescartavel;
using teste::TSessaoTmux;

// Polls one screen row until the text shows (or, ausente, until it is gone).
bool EsperarLinha(TSessaoTmux& s, int linha, const std::string& texto, bool ausente = false) {
  const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  while (std::chrono::steady_clock::now() < limite) {
    if ((s.Linha(linha).find(texto) != std::string::npos) != ausente) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ADD_FAILURE() << "row " << linha << (ausente ? " still holds " : " never holds ") << texto << "\n" << s.Tela();
  return false;
}

class TDemo {
 public:
  explicit TDemo(const PastaDescartavel& pasta)
      : FPasta((teste::CriarTabelasDaVisao(*pasta), *pasta)),
        FSessao(ZELT_MALVIK_RELACOES_DEMO, {"SALES.DBF", "ITEMS.DBF", "CLIENTS.DBF:CLIENTS.CDX"}, {}, 80, 25,
                (*pasta).string()) {
    FSessao.Esperar("step 0.");
  }
  TSessaoTmux& operator*() { return FSessao; }
  TSessaoTmux* operator->() { return &FSessao; }
  // Waits for the demo's next step and answers the view state it wrote.
  std::string Estado() {
    const std::string marca = "step " + std::to_string(++FPasso) + ".";
    if (!FSessao.Esperar(marca)) return {};
    return teste::LerArquivo(FPasta / "estado.txt");
  }
  // The filter box of area 1 given the text ("" clears the filter) and left with Ok.
  void Filtrar(const std::string& texto) {
    FSessao.Teclas({"f"});
    FSessao.Esperar("Set filter for SALES.DBF to...");
    FSessao.Digitar(texto.empty() ? " " : texto);
    FSessao.Teclas({"Enter", "Enter"});
  }
  bool Sair() {
    FSessao.Teclas({"q"});
    return FSessao.Esperar("SAIDA 0");
  }

 private:
  fs::path FPasta;
  TSessaoTmux FSessao;
  int FPasso = 0;
};

TEST(MalvikRelacoesTela, JanelaDeRelacoes) {
  PastaDescartavel pasta("zelt_malvik_reltela");
  TDemo d(pasta);
  d->Teclas({"r"});
  ASSERT_TRUE(d->Esperar("Relations"));
  // SALES to ITEMS: ITEMS has no index, so the key goes by record number.
  d->Teclas({"Enter"});
  ASSERT_TRUE(d->Esperar("SALES"));
  d->Teclas({"Enter", "Enter"});
  d->Digitar("NOME");
  d->Teclas({"Enter"});
  ASSERT_TRUE(d->Esperar("Invalid Expression"));
  d->Digitar("NUMERO");
  d->Teclas({"Enter"});
  ASSERT_TRUE(d->Esperar("Invalid Expression", true));
  // ITEMS to CLIENTS: the key must be text, as CLIENTS.CDX is keyed.
  d->Teclas({"Down", "Enter", "Right", "Enter", "Enter"});
  d->Digitar("NUMERO");
  d->Teclas({"Enter"});
  ASSERT_TRUE(d->Esperar("Invalid Expression"));
  d->Digitar("DESCR");
  d->Teclas({"Enter"});
  ASSERT_TRUE(d->Esperar("Invalid Expression", true));
  const std::string tela = d->Tela();
  EXPECT_NE(tela.find("SALES"), std::string::npos) << tela;
  EXPECT_NE(tela.find("\u25BAITEMS"), std::string::npos) << tela;
  EXPECT_NE(tela.find("\u25BACLIENTS"), std::string::npos) << tela;
  EXPECT_NE(tela.find("DESCR"), std::string::npos) << tela;
  // A new relation started by a letter: C picks CLIENTS, the last table, which has no area to
  // its right: Right and Enter do nothing, Esc leaves the list as it was.
  d->Teclas({"Down", "c", "Right", "Enter"});
  ASSERT_TRUE(EsperarLinha(*d, 15, "CLIENTS"));
  d->Teclas({"Escape"});
  ASSERT_TRUE(EsperarLinha(*d, 15, "CLIENTS", true));
  // Del removes the first relation.
  d->Teclas({"Up", "Up", "DC"});
  ASSERT_TRUE(EsperarLinha(*d, 11, "SALES", true));
  d->Teclas({"Escape"});
  ASSERT_TRUE(d->Esperar("Relations", true));
  const std::string estado = d.Estado();
  EXPECT_NE(estado.find("REL BITEMS|DESCR|CCLIENTS\nNEED 1110"), std::string::npos) << estado;
  EXPECT_EQ(estado.find("REL ASALES"), std::string::npos) << estado;
  EXPECT_TRUE(d.Sair());
}

TEST(MalvikRelacoesTela, CaixaDeFiltro) {
  PastaDescartavel pasta("zelt_malvik_reltela");
  TDemo d(pasta);
  d.Filtrar("QTDE");
  EXPECT_NE(d->Tela().find("Condition"), std::string::npos);
  ASSERT_TRUE(d->Esperar("Filter must be a Logical expression"));
  d->Teclas({"Up"});
  d->Digitar("QTDE > 20");
  d->Teclas({"Enter", "Enter"});
  // Set: kept for the view to apply.
  std::string estado = d.Estado();
  EXPECT_NE(estado.find("KF1 QTDE > 20\nVISIVEIS1 4\n"), std::string::npos) << estado;
  EXPECT_NE(estado.find("NEED 1101"), std::string::npos) << estado;
  d->Teclas({"a"});
  estado = d.Estado();
  EXPECT_NE(estado.find("VISIVEIS1 2\n"), std::string::npos) << estado;
  // Cleared: every record shows at once, without applying the view.
  d.Filtrar("");
  estado = d.Estado();
  EXPECT_NE(estado.find("KF1 \nVISIVEIS1 4\n"), std::string::npos) << estado;
  EXPECT_TRUE(d.Sair());
}

TEST(MalvikRelacoesTela, SalvarERestaurarVisao) {
  PastaDescartavel pasta("zelt_malvik_reltela");
  TDemo d(pasta);
  d.Filtrar("QTDE > 20 .AND. NUMERO < 4");  // 25 characters
  d.Estado();
  // Save: the first table's name is proposed and the cursor waits on Ok.
  d->Teclas({"s"});
  ASSERT_TRUE(d->Esperar("Save view as..."));
  ASSERT_TRUE(d->Esperar("SALES.VEW"));
  d->Teclas({"Enter"});
  std::string estado = d.Estado();
  EXPECT_NE(estado.find("VIEW_FILE SALES.VEW"), std::string::npos) << estado;
  EXPECT_TRUE(fs::exists(*pasta / "SALES.VEW"));
  // The filter cleared, then the view restored from the file list.
  d.Filtrar("");
  estado = d.Estado();
  EXPECT_NE(estado.find("KF1 \n"), std::string::npos) << estado;
  d->Teclas({"o"});
  ASSERT_TRUE(d->Esperar("Restore view from..."));
  d->Teclas({"Enter", "Enter"});
  estado = d.Estado();
  EXPECT_NE(estado.find("DBF SALES.DBF|ITEMS.DBF|CLIENTS.DBF\n"), std::string::npos) << estado;
  EXPECT_NE(estado.find("NTX3 CLIENTS.CDX\n"), std::string::npos) << estado;
  EXPECT_NE(estado.find("KF1 QTDE > 20 .AND. NUMERO < 4\nVISIVEIS1 4\n"), std::string::npos) << estado;
  EXPECT_NE(estado.find("NEED 1111\nN_FILES 4\n"), std::string::npos) << estado;

  // What the restore box refuses leaves the view as it is.
  TDbfTabela::Criar(*pasta / "BAD.VEW", {{"NAME", 'C', 10}, {"VALUE", 'C', 10}})->Fechar();
  d->Teclas({"o"});
  ASSERT_TRUE(d->Esperar("Restore view from..."));
  d->Teclas({"Left"});
  d->Digitar("NOPE");
  d->Teclas({"Enter", "Enter"});
  ASSERT_TRUE(d->Esperar("Can't open NOPE.VEW"));
  d->Teclas({"Up"});
  d->Digitar("BAD");
  d->Teclas({"Enter", "Enter"});
  ASSERT_TRUE(d->Esperar("Invalid view file"));
  d->Teclas({"Up"});
  d->Digitar(" ");
  d->Teclas({"Enter", "Down", "Enter"});
  ASSERT_TRUE(d->Esperar("View file not selected"));
  d->Teclas({"Escape"});
  ASSERT_TRUE(d->Esperar("Restore view from...", true));
  const std::string depois = d.Estado();
  EXPECT_EQ(depois, estado);
  EXPECT_TRUE(d.Sair());
}

// The program restores a view named on its command line (NAME.VEW before NAME.DBF) and opens
// its tables into their areas.
TEST(MalvikRelacoesTela, VisaoDaLinhaDeComando) {
  PastaDescartavel pasta("zelt_malvik_reltela");
  teste::CriarTabelasDaVisao(*pasta);
  malvik::TEstadoMalvik e;
  e.N_FILES = 3;
  e.DBF = {"SALES.DBF", "ITEMS.DBF", "CLIENTS.DBF", "", "", ""};
  e.FIELD_N[0][0] = "NUMERO";
  e.FIELD_N[1][0] = "DESCR";
  e.FIELD_N[2][0] = "NOME";
  malvik::GravarArquivoDeVisao(*pasta / "SALES.VEW", malvik::ItensDaVisao(e));
  TSessaoTmux s(ZELT_MALVIK_EXE, {"sales"}, {}, 80, 25, (*pasta).string());
  // The view is browsed at once; Esc comes back to the view screen.
  s.Teclas({"Escape"});
  for (const char* nome : {"SALES", "ITEMS", "CLIENTS"}) EXPECT_TRUE(EsperarLinha(s, 6, nome)) << nome;
}

}  // namespace
}  // namespace zelt
