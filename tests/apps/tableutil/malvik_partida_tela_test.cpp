// tests/apps/tableutil/malvik_partida_tela_test.cpp
// Malvik's start on the real program in a tmux pane, in a shop's folder (CADPRO and LANCTO
// with memos and index, the old table X a Copy was replacing and that copy's whole work files)
// holding a Copy journal it must not apply: one naming other tables' files, a damaged one, one
// of the previous version's layout that lost its remover lines, a FIFO under the journal's name
// (whose open would wait for ever). The box names the journal and says nothing was changed; no
// file of the folder changes; the start never waits (each wait of the test is bounded). A structure change's journal cut short is likewise said and
// not applied. A FIFO named on the command line is said, never opened.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/dbf/dbf_tabela.hpp"
#include "support/arquivos_temporarios.hpp"
#include "support/diario_da_copia.hpp"
#include "tests/platform/tui/sessao_tmux.hpp"

namespace zelt {
namespace {

namespace fs = std::filesystem;
using teste::LerArquivo;
using teste::PastaDescartavel;
using teste::TSessaoTmux;

void CriarTabelaDaPartida(const fs::path& arquivo, const char* nome) {
  auto t = TDbfTabela::Criar(arquivo, {{"NOME", 'C', 8}, {"OBS", 'M'}});
  ASSERT_TRUE(t->Acrescentar());
  t->GravarTexto("NOME", nome);
  t->GravarMemo("OBS", std::string("memo de ") + nome);
  t->CriarTag({.Nome = "NOME", .Chave = "NOME"});
  t->Fechar();
}

// Esc, "Y" to the question, and a clean end (no sanitizer report).
void SairDaPartida(TSessaoTmux& s) {
  s.Teclas({"Escape"});
  ASSERT_TRUE(s.Esperar("Exit to DOS? (Y/N)"));
  s.Teclas({"y"});
  ASSERT_TRUE(s.Esperar("SAIDA 0"));
}

TEST(MalvikPartidaTela, DiarioDeCopiaAlheioOuDanificadoNaoEAplicado) {
  const std::string exe = ZELT_MALVIK_EXE;
  const std::string nada =
      " Nothing was changed: check X and X.tmp-copy.*, then remove X.tmp-copy.JNL";
  const struct {
    const char* caso;
    std::function<void(const fs::path&)> preparar;
    std::string caixa;  // the box, its rows joined
  } casos[] = {
      {"moves another table over a third",
       [](const fs::path& p) {
         teste::GravarArquivo(
             p / "X.tmp-copy.JNL",
             teste::DiarioDeCopia(
                 "destino\tX.DBF\tX.tmp-copy.DBF\nmover\tCADPRO.DBF\tLANCTO.DBF\n"));
       },
       "Copy journal X.tmp-copy.JNL not applied: it names CADPRO.DBF, no file of a Copy to X" +
           nada},
      {"another table as its target",
       [](const fs::path& p) {
         teste::GravarArquivo(p / "X.tmp-copy.JNL",
                              teste::DiarioDeCopia("destino\tLANCTO.DBF\tCADPRO.DBF\n"));
       },
       "Copy journal X.tmp-copy.JNL not applied: it names LANCTO.DBF, no file of a Copy to X" +
           nada},
      {"removes another table's index",
       [](const fs::path& p) {
         teste::GravarArquivo(
             p / "X.tmp-copy.JNL",
             teste::DiarioDeCopia("destino\tX.DBF\tX.tmp-copy.DBF\nremover\tLANCTO.cdx\t" +
                                  teste::IdentidadeNoDiario(p / "LANCTO.cdx") + "\n"));
       },
       "Copy journal X.tmp-copy.JNL not applied: it names LANCTO.cdx, no file of a Copy to X" +
           nada},
      {"damaged header beside a finished copy whose old table is gone",
       [](const fs::path& p) {
         std::string d =
             teste::DiarioDeCopia("destino\tX.DBF\tX.tmp-copy.DBF\nmover\tX.tmp-copy.FPT\tX.FPT\n");
         d[3] = 'L';
         teste::GravarArquivo(p / "X.tmp-copy.JNL", d);
         for (const char* f : {"X.DBF", "X.FPT", "X.cdx"}) fs::remove(p / f);
       },
       "Copy journal X.tmp-copy.JNL not applied: it is damaged" + nada},
      {"the previous version's layout without its remover lines",
       [](const fs::path& p) {
         teste::GravarArquivo(
             p / "X.tmp-copy.JNL",
             "ZELT-COPIA\t1\ndestino\tX.DBF\tX.tmp-copy.DBF\nmover\tX.tmp-copy.FPT\tX.FPT\n");
       },
       "Copy journal X.tmp-copy.JNL not applied: it is of the older layout and would leave X.DBF "
       "beside the copy" +
           nada},
      {"a FIFO",
       [](const fs::path& p) { ASSERT_EQ(::mkfifo((p / "X.tmp-copy.JNL").c_str(), 0600), 0); },
       "Copy journal X.tmp-copy.JNL not applied: it is a FIFO (named pipe)" + nada},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    PastaDescartavel pasta("zelt_malvik_partida");
    const fs::path p = *pasta;
    for (const char* t : {"CADPRO", "LANCTO", "X"})
      CriarTabelaDaPartida(p / (std::string(t) + ".DBF"), t);
    CriarTabelaDaPartida(p / "X.tmp-copy.DBF", "COPIA");
    fs::remove(p / "X.tmp-copy.cdx");  // a copy's work table has no index
    c.preparar(p);
    const auto antes = teste::RetratoDaPasta(p);
    {
      TSessaoTmux s(exe, {}, {"PATH=" + fs::path(exe).parent_path().string() + ":/usr/bin:/bin"},
                    80, 25, p.string());
      ASSERT_TRUE(s.EsperarNaCaixa(c.caixa));
      s.Teclas({"Enter"});
      ASSERT_TRUE(s.Esperar("Indexes"));
      SairDaPartida(s);
    }
    EXPECT_EQ(teste::RetratoDaPasta(p), antes);
  }
}

// A structure change's journal cut short after its first lines, beside the old table waiting
// under MMLLVVKK.TMP (once read as the oldest layout, the old table then moved to a file named
// "MMLLVVKK<TAB>2"): "malvik BIG" says it is not applied and why, and no file of the folder
// changes.
TEST(MalvikPartidaTela, DiarioDeEstruturaCortadoNaoEAplicado) {
  const std::string exe = ZELT_MALVIK_EXE;
  PastaDescartavel pasta("zelt_malvik_partida");
  const fs::path p = *pasta;
  CriarTabelaDaPartida(p / "BIG.DBF", "NOVA");
  CriarTabelaDaPartida(p / "VELHA.DBF", "VELHA");
  for (const char* ext : {".DBF", ".FPT", ".cdx"})
    fs::rename(p / ("VELHA" + std::string(ext)),
               p / ("MMLLVVKK" + std::string(std::string(ext) == ".DBF" ? ".TMP" : ext)));
  teste::GravarArquivo(p / "MMLLVVKK.JNL", "MMLLVVKK\t2\nvivo\tvelho\n");
  const auto antes = teste::RetratoDaPasta(p);
  {
    TSessaoTmux s(exe, {"BIG"}, {"PATH=" + fs::path(exe).parent_path().string() + ":/usr/bin:/bin"},
                  80, 25, p.string());
    ASSERT_TRUE(s.EsperarNaCaixa(
        "MMLLVVKK.JNL, the journal of an interrupted structure change, not applied: it is cut "
        "short"));
    s.Teclas({"Enter"});
    ASSERT_TRUE(s.Esperar("NOVA"));
    s.Teclas({"Escape"});
    ASSERT_TRUE(s.Esperar("Indexes"));
    SairDaPartida(s);
  }
  EXPECT_EQ(teste::RetratoDaPasta(p), antes);
}

TEST(MalvikPartidaTela, FifoNaLinhaDeComandoEDitoSemEspera) {
  const std::string exe = ZELT_MALVIK_EXE;
  PastaDescartavel pasta("zelt_malvik_partida");
  ASSERT_EQ(::mkfifo((*pasta / "T.DBF").c_str(), 0600), 0);
  TSessaoTmux s(exe, {"T"}, {"PATH=" + fs::path(exe).parent_path().string() + ":/usr/bin:/bin"}, 80,
                25, (*pasta).string());
  ASSERT_TRUE(s.EsperarNaCaixa("Cannot open T.DBF: it is a FIFO (named pipe), not a regular file"));
  s.Teclas({"Enter"});
  ASSERT_TRUE(s.Esperar("Indexes"));
  SairDaPartida(s);
}

}  // namespace
}  // namespace zelt
