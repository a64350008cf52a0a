// tests/apps/tableutil/malvik_copiar_tela_test.cpp
// Malvik's Copy, Append and Replace boxes on the real program in a tmux pane (80 x 25) in a
// scratch folder: the SDF toggle switching the file list, a copy as text judged by diff, a
// copy onto a table of the view after the question, an append from a text, and Replace with
// its type check and a table another program holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/core/text.hpp"
#include "platform/dbf/dbf_cdx.hpp"
#include "platform/dbf/dbf_tabela.hpp"
#include "tests/platform/tui/sessao_tmux.hpp"
#include "support/arquivos_temporarios.hpp"
#include "support/ferramentas_externas.hpp"
#include "support/morto_na_alteracao.hpp"
#include "tests/apps/tableutil/outro_programa.hpp"

namespace zelt {
namespace {

namespace fs = std::filesystem;
using teste::LerArquivo;
using teste::PastaDescartavel;
using teste::TSessaoTmux;

void CriarTabela(const fs::path& arquivo, std::initializer_list<const char*> nomes) {
  auto t = TDbfTabela::Criar(arquivo, {{"NOME", 'C', 6}, {"QTDE", 'N', 3}});
  int n = 0;
  for (const char* nome : nomes) {
    ASSERT_TRUE(t->Acrescentar());
    t->GravarTexto("NOME", nome);
    t->GravarNumero("QTDE", ++n);
  }
  t->Fechar();
}

std::string Nomes(const fs::path& arquivo) {
  auto t = TDbfTabela::Abrir(arquivo, {});
  std::string r;
  for (t->IrPrimeiro(); !t->Eof(); t->Pular()) r += Trim(t->Texto("NOME")) + ",";
  return r;
}

class MalvikCopiarTela : public ::testing::Test {
 protected:
  void SetUp() override {
    CriarTabela(pasta / "SALES.DBF", {"ANA", "BIA", "CAIO", "DUDA"});
    CriarTabela(pasta / "ITEMS.DBF", {"X1"});
  }
  std::unique_ptr<TSessaoTmux> Malvik(const std::string& arquivo) {
    const std::string exe = ZELT_MALVIK_EXE;
    auto s = std::make_unique<TSessaoTmux>(exe, std::vector<std::string>{arquivo},
                                           std::vector<std::string>{"PATH=" + fs::path(exe).parent_path().string() +
                                                                    ":/usr/bin:/bin"},
                                           80, 25, (*pasta).string());
    EXPECT_TRUE(s->Esperar("  " + arquivo));
    s->Teclas({"Escape"});  // from the browse of the table named on the command line to the view
    EXPECT_TRUE(s->Esperar("Indexes"));
    return s;
  }
  // Esc, "Y" to the question, and a clean end (no sanitizer report).
  static void Sair(TSessaoTmux& s) {
    s.Teclas({"Escape"});
    ASSERT_TRUE(s.Esperar("Exit to DOS? (Y/N)"));
    s.Teclas({"y"});
    EXPECT_TRUE(s.Esperar("SAIDA 0"));
  }

  PastaDescartavel pasta{"zelt_malvik_cop"};
};

TEST_F(MalvikCopiarTela, CopiaComoTextoEAlternanciaDaLista) {
  auto s = Malvik("SALES");
  s->Teclas({"F6", "Enter"});
  ASSERT_TRUE(s->Esperar("Copy SALES.DBF to..."));
  EXPECT_NE(s->Tela().find("─── *.DBF ────"), std::string::npos);
  EXPECT_NE(s->Tela().find("│ ITEMS.DBF"), std::string::npos);
  // The file under any other name is the current table.
  s->Digitar("./sales.dbf");
  s->Teclas({"Enter", "Enter"});
  ASSERT_TRUE(s->Esperar("File cannot be copied onto itself"));
  // Up from Ok is SDF.
  s->Teclas({"Up", "Enter"});
  ASSERT_TRUE(s->Esperar("─── *.TXT ────"));
  EXPECT_NE(s->Tela().find("┌─────┐"), std::string::npos);
  EXPECT_EQ(s->Tela().find("│ ITEMS.DBF"), std::string::npos);
  s->Teclas({"Enter"});
  ASSERT_TRUE(s->Esperar("─── *.DBF ────"));
  EXPECT_EQ(s->Tela().find("┌─────┐"), std::string::npos);
  // DELIMITED (right of SDF), FOR and NEXT 3 from the first record, to OUT: ".TXT" added.
  s->Teclas({"Right", "Enter"});
  ASSERT_TRUE(s->Esperar("┌───────────┐"));
  s->Teclas({"Up", "Up", "Up", "Enter"});
  s->Digitar("QTDE <> 2");
  s->Teclas({"Enter"});
  ASSERT_TRUE(s->Esperar("FOR    QTDE <> 2"));
  s->Teclas({"Down", "3", "Enter"});
  ASSERT_TRUE(s->Esperar("SCOPE  NEXT 3"));
  s->Teclas({"Up", "Up", "Up", "Up", "Up"});
  s->Digitar("out");
  s->Teclas({"Enter"});
  ASSERT_TRUE(s->Esperar("File   OUT.TXT"));
  s->Teclas({"Enter"});
  ASSERT_TRUE(s->Esperar("File copied"));
  EXPECT_EQ(LerArquivo(pasta / "OUT.TXT"), "\"ANA\",1\r\n\"CAIO\",3\r\n\x1A");
  Sair(*s);
}

// ITEMS in area 1, SALES opened into area 2 and current: copying onto ITEMS asks, closes it,
// writes it and opens it again.
TEST_F(MalvikCopiarTela, CopiaSobreTabelaDaVisaoEAcrescimo) {
  auto s = Malvik("ITEMS");
  s->Teclas({"F2", "Enter"});
  ASSERT_TRUE(s->Esperar("Open data file..."));
  s->Teclas({"Down", "Enter", "Enter"});
  ASSERT_TRUE(s->Esperar("Open data file...", true));
  ASSERT_TRUE(s->Esperar("  SALES"));
  s->Teclas({"F6", "Enter"});
  ASSERT_TRUE(s->Esperar("Copy SALES.DBF to..."));
  s->Digitar("items");
  s->Teclas({"Enter", "Enter"});
  ASSERT_TRUE(s->Esperar("Target File Is Open...Overwrite? (Y/N)"));
  s->Teclas({"n"});
  ASSERT_TRUE(s->Esperar("Target File Is Open...Overwrite? (Y/N)", true));
  EXPECT_EQ(Nomes(pasta / "ITEMS.DBF"), "X1,");
  s->Teclas({"Enter"});
  ASSERT_TRUE(s->Esperar("Target File Is Open...Overwrite? (Y/N)"));
  s->Teclas({"y"});
  ASSERT_TRUE(s->Esperar("File copied"));
  EXPECT_EQ(Nomes(pasta / "ITEMS.DBF"), "ANA,BIA,CAIO,DUDA,");

  // Append to SALES from a fixed-width text, the first two lines only.
  teste::GravarArquivo(pasta / "IN.TXT", "EVA     5\r\nFABI    6\r\nGIL     7\r\n\x1A");
  s->Teclas({"F6", "Down", "Enter"});
  ASSERT_TRUE(s->Esperar("Append to SALES.DBF from"));
  s->Teclas({"Left", "Down", "Down", "Down", "2", "Enter"});  // from the list to File, down to SCOPE
  ASSERT_TRUE(s->Esperar("SCOPE  NEXT 2"));
  s->Teclas({"Up", "Enter"});  // Ok up to SDF
  ASSERT_TRUE(s->Esperar("─── *.TXT ────"));
  s->Teclas({"Up", "Up", "Up", "Up"});  // SDF up to File; ".TXT" is added
  s->Digitar("in");
  s->Teclas({"Enter"});
  ASSERT_TRUE(s->Esperar("File   IN.TXT"));
  s->Teclas({"Enter"});
  ASSERT_TRUE(s->Esperar("Append completed"));
  Sair(*s);
  EXPECT_EQ(Nomes(pasta / "SALES.DBF"), "ANA,BIA,CAIO,DUDA,EVA,FABI,");
}

TEST_F(MalvikCopiarTela, SubstituicaoETabelaDeOutroPrograma) {
  static std::unique_ptr<TDbfTabela> mantida;
  TOutroPrograma outro([&] {
    mantida = TDbfTabela::Abrir(pasta / "SALES.DBF", {});
    mantida->Ir(2);
    if (!mantida->TravarRegistro()) throw std::runtime_error("lock");
  });
  auto s = Malvik("SALES");
  s->Teclas({"F6", "r", "Enter"});
  ASSERT_TRUE(s->Esperar("Replace in SALES.DBF..."));
  ASSERT_TRUE(s->Esperar("── Fields ──"));
  s->Teclas({"Down", "Enter"});  // QTDE; the cursor goes on to WITH
  ASSERT_TRUE(s->Esperar("Field  QTDE"));
  s->Digitar("'x'");
  s->Teclas({"Enter", "Enter"});
  ASSERT_TRUE(s->Esperar("Type mismatch between replace expression and field"));
  s->Teclas({"Up", "Up", "Up", "Up", "Enter"});
  s->Digitar("QTDE * 10");
  s->Teclas({"Enter", "Enter"});
  ASSERT_TRUE(s->Esperar("Record update failed: locked at another workstation; release it there and repeat"));
  EXPECT_EQ(Nomes(pasta / "SALES.DBF"), "ANA,BIA,CAIO,DUDA,");
  outro.Soltar();
  s->Teclas({"Enter"});
  ASSERT_TRUE(s->Esperar("Replace completed"));
  Sair(*s);
  auto t = TDbfTabela::Abrir(pasta / "SALES.DBF", {});
  t->Ir(4);
  EXPECT_EQ(t->Numero("QTDE"), 40);
}

// While Malvik's Append From runs on CADPRO, which the sales system holds open, a station's
// edit of one record is killed after writing the record and before its key. Malvik's command
// ends with the notice that the index is not read (it cannot be built again while the sales
// system holds the table); a fresh open says the same, and every code sought lands on its own
// record; once the sales system has closed the table the index is built again and verifies.
TEST_F(MalvikCopiarTela, AcrescimoComEdicaoMortaNoutraEstacaoAvisaOIndice) {
  constexpr int kOrigem = 20000;
  {
    auto t = TDbfTabela::Criar(pasta / "CADPRO.DBF", {{"CODIGO", 'C', 6}, {"NOME", 'C', 10}});
    for (int n = 1001; n <= 1008; ++n) {
      ASSERT_TRUE(t->Acrescentar());
      t->GravarTexto("CODIGO", std::to_string(n));
    }
    t->CriarTag({.Nome = "CODIGO", .Chave = "CODIGO"});
    auto o = TDbfTabela::Criar(pasta / "ORIGEM.DBF", {{"CODIGO", 'C', 6}, {"NOME", 'C', 10}});
    for (int n = 0; n < kOrigem; ++n) {
      ASSERT_TRUE(o->Acrescentar());
      o->GravarTexto("CODIGO", std::to_string(100000 + n));
    }
  }
  const fs::path cadpro = pasta / "CADPRO.DBF";
  static std::unique_ptr<TDbfTabela> mantida;
  TOutroPrograma caixa([&] { mantida = TDbfTabela::Abrir(cadpro, {.Modo = TDbfModo::Compartilhado, .SomenteLeitura = true}); });
  auto s = Malvik("CADPRO");
  s->Teclas({"F6", "Down", "Enter"});
  ASSERT_TRUE(s->Esperar("Append to CADPRO.DBF from"));
  s->Teclas({"Left"});
  s->Digitar("origem");
  s->Teclas({"Enter"});
  ASSERT_TRUE(s->Esperar("File   ORIGEM.DBF"));
  s->Teclas({"Enter"});
  // Malvik's command under way: its mark on the index, its slot set.
  const auto emAndamento = [&] {
    const std::string h = teste::LerArquivo(pasta / "CADPRO.cdx").substr(16, 5);
    return h.substr(0, 4) == "ZPND" && h[4] != 0;
  };
  for (int i = 0; i < 24000 && !emAndamento(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(emAndamento()) << s->Tela();
  ASSERT_TRUE(teste::MortoNaAlteracao(3, [&] {
    auto t = TDbfTabela::Abrir(cadpro);
    if (!t->TravarRegistro(3)) throw std::runtime_error("registro travado");
    t->Ir(3);
    t->GravarTexto("CODIGO", "3003");
    t->Destravar();
  }));
  ASSERT_EQ(s->Tela().find("Append completed"), std::string::npos) << "o comando terminou antes da edição";
  ASSERT_TRUE(s->Esperar("CADPRO.cdx may not match CADPRO.DBF"));
  s->Teclas({"Enter"});
  ASSERT_TRUE(s->Esperar("Append completed"));
  const auto conferir = [&](bool comOutro) {
    auto t = TDbfTabela::Abrir(cadpro);
    ASSERT_EQ(t->QuantidadeBags(), 1u);
    const bool naoUsado = std::any_of(t->Avisos().begin(), t->Avisos().end(), [](const TDbfAviso& a) {
      return a.Tipo == TDbfAviso::TTipo::IndiceNaoUsado;
    });
    EXPECT_EQ(naoUsado, comOutro);
    if (!comOutro) {
      EXPECT_EQ(VerificarCdx(t->Bag(0), *t), std::vector<std::string>{});
    }
    ASSERT_EQ(t->QuantidadeRegistros(), 8u + kOrigem);
    t->DefinirOrdemPorNome("CODIGO");
    for (const std::string c : {"1001", "3003", "1008", "100000", "119999"}) {
      ASSERT_TRUE(t->Buscar(c, false)) << c;
      EXPECT_EQ(Trim(t->Texto("CODIGO")), c);
    }
    EXPECT_FALSE(t->Buscar("1003", false));
  };
  conferir(true);
  Sair(*s);
  caixa.Soltar();
  conferir(false);
}

// A view file whose filter cannot be computed: the view says why and where, the filter is not
// applied (no "<Filter>" claims it) and nothing of the table changes.
TEST_F(MalvikCopiarTela, FiltroDaVisaoQueNaoSeCalculaEDito) {
  const struct {
    std::string Filtro;
    std::string Mensagem;
  } filtros[] = {
      {std::string(300, '(') + "QTDE>1" + std::string(300, ')'), "Invalid expression: nested too deeply at position"},
      {"LEN(SPACE(40000)+SPACE(40000))>0", "Invalid expression: text too long"},
      {"STR(10^400)='1'", "Invalid expression: numeric overflow"},
      {"QTDE>EXP(1000)", "Invalid expression: unknown name at position 6"},
      {"QTDE>SQRT(-1)", "Invalid expression: unknown name at position 6"},
  };
  const std::string antes = LerArquivo(pasta / "SALES.DBF");
  for (const auto& f : filtros) {
    SCOPED_TRACE(f.Filtro.substr(0, 30));
    {
      auto v = TDbfTabela::Criar(pasta / "VISTA.VEW", {{"ITEM_NAME", 'C', 10}, {"CONTENTS", 'C', 10}},
                                 {.Substituir = true});
      std::vector<std::pair<std::string, std::string>> linhas{{"cur_dir", ""}, {"n_files", "1"}, {"dbf", "SALES.DBF"}};
      for (std::size_t i = 0; i < f.Filtro.size(); i += 10) linhas.emplace_back(i == 0 ? "kf1" : "", f.Filtro.substr(i, 10));
      linhas.emplace_back("field_n1", "NOME");
      linhas.emplace_back("field_n1", "QTDE");
      for (const auto& [nome, valor] : linhas) {
        ASSERT_TRUE(v->Acrescentar());
        v->GravarTexto("ITEM_NAME", nome);
        v->GravarTexto("CONTENTS", valor);
      }
    }
    const std::string exe = ZELT_MALVIK_EXE;
    TSessaoTmux s(exe, {"VISTA.VEW"}, {"PATH=" + fs::path(exe).parent_path().string() + ":/usr/bin:/bin"}, 80, 25,
                  (*pasta).string());
    ASSERT_TRUE(s.Esperar("Filter of SALES.DBF removed: " + f.Mensagem));
    ASSERT_TRUE(s.Esperar("Indexes"));
    EXPECT_EQ(s.Tela().find("<Filter>"), std::string::npos) << s.Tela();
    Sair(s);
    EXPECT_EQ(LerArquivo(pasta / "SALES.DBF"), antes);
  }
}

}  // namespace
}  // namespace zelt
