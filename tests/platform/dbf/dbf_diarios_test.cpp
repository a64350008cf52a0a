// tests/platform/dbf/dbf_diarios_test.cpp
// The journal a killed Copy leaves ("X.tmp-copy.JNL") is applied only when it names its own
// copy's files and is whole. In a folder with the copy's old table X (memo, structural index),
// its whole work files, and other tables of the shop (CADPRO, LANCTO with memo and index), a
// table of journals that name other files, or are damaged, or are no regular file: each is
// refused, said by name and kind, and no file of the folder changes (name, inode or byte); none
// waits. Journals of the old layout (no digest) are
// read with the same checks and refused when they would leave a file of the old table (its
// bag) beside the copy; a journal of the copy's own files still finishes the copy.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/dbf/dbf_operacoes.hpp"
#include "platform/dbf/dbf_tabela.hpp"
#include "support/arquivos_temporarios.hpp"
#include "support/diario_da_copia.hpp"
#include "support/filho_com_prazo.hpp"

namespace zelt {
namespace {

namespace fs = std::filesystem;
using teste::LerArquivo;
using teste::PastaDescartavel;

namespace diarios {

void CriarComMemo(const fs::path& arquivo, const std::vector<std::string>& nomes, bool indice) {
  auto t = TDbfTabela::Criar(arquivo, {{"NOME", 'C', 8}, {"OBS", 'M'}});
  for (const std::string& n : nomes) {
    ASSERT_TRUE(t->Acrescentar());
    t->GravarTexto("NOME", n);
    t->GravarMemo("OBS", "memo de " + n);
  }
  if (indice) t->CriarTag({.Nome = "NOME", .Chave = "NOME"});
  t->Fechar();
}

// The lines a copy over X writes: the old table, its memo file and index go, the copy's memo
// file and then the table take X's names.
std::string LinhasDaCopia(const fs::path& pasta) {
  return "destino\tX.DBF\tX.tmp-copy.DBF\nmover\tX.tmp-copy.FPT\tX.FPT\nremover\tX.DBF\t" +
         teste::IdentidadeNoDiario(pasta / "X.DBF") + "\nremover\tX.cdx\t" +
         teste::IdentidadeNoDiario(pasta / "X.cdx") + "\n";
}

std::string Nomes(const fs::path& pasta) {
  std::string r;
  for (const auto& [nome, _] : teste::RetratoDaPasta(pasta)) r += nome + " ";
  return r;
}

class TDbfDiarioDaCopia : public ::testing::Test {
 protected:
  void SetUp() override {
    CriarComMemo(pasta / "X.DBF", {"VELHO1", "VELHO2"}, true);
    CriarComMemo(pasta / "X.tmp-copy.DBF", {"NOVO1"}, false);
    CriarComMemo(pasta / "CADPRO.DBF", {"P1", "P2"}, true);
    CriarComMemo(pasta / "LANCTO.DBF", {"L1"}, true);
  }
  PastaDescartavel pasta{"zelt_dbf_diario"};
  PastaDescartavel fora{"zelt_dbf_diario_fora"};
};

TEST_F(TDbfDiarioDaCopia, DiarioAlheioOuDanificadoNaoMexeEmNada) {
  using R = TDbfCopiaInterrompida::TRecusa;
  const fs::path p = *pasta;
  const std::string copia = LinhasDaCopia(p);
  std::string danificadoNoMeio = teste::DiarioDeCopia(copia);
  danificadoNoMeio[danificadoNoMeio.find("remover\tX.cdx\t") + 15] ^= 1;  // one digit of the device
  std::string cabecalhoTrocado = teste::DiarioDeCopia(copia);
  cabecalhoTrocado[5] = 'X';  // "ZELT-XOPIA"
  const struct {
    const char* caso;
    std::function<void()> preparar;  // puts the journal (and whatever else) in place
    R recusa;
    std::string nome;  // the name said, "" for none
  } casos[] = {
      {"move another table over a third",
       [&] {
         teste::GravarArquivo(
             p / "X.tmp-copy.JNL",
             teste::DiarioDeCopia(
                 "destino\tX.DBF\tX.tmp-copy.DBF\nmover\tCADPRO.DBF\tLANCTO.DBF\n"));
       },
       R::NomeAlheio, "CADPRO.DBF"},
      {"another table as the target",
       [&] {
         teste::GravarArquivo(p / "X.tmp-copy.JNL",
                              teste::DiarioDeCopia("destino\tLANCTO.DBF\tCADPRO.DBF\n"));
       },
       R::NomeAlheio, "LANCTO.DBF"},
      {"another table as the work table",
       [&] {
         teste::GravarArquivo(p / "X.tmp-copy.JNL",
                              teste::DiarioDeCopia("destino\tX.DBF\tCADPRO.DBF\n"));
       },
       R::NomeAlheio, "CADPRO.DBF"},
      {"another table's index removed",
       [&] {
         teste::GravarArquivo(
             p / "X.tmp-copy.JNL",
             teste::DiarioDeCopia("destino\tX.DBF\tX.tmp-copy.DBF\nremover\tLANCTO.cdx\t" +
                                  teste::IdentidadeNoDiario(p / "LANCTO.cdx") + "\n"));
       },
       R::NomeAlheio, "LANCTO.cdx"},
      {"the copy's memo over another table's",
       [&] {
         teste::GravarArquivo(
             p / "X.tmp-copy.JNL",
             teste::DiarioDeCopia(
                 "destino\tX.DBF\tX.tmp-copy.DBF\nmover\tX.tmp-copy.FPT\tLANCTO.FPT\n"));
       },
       R::NomeAlheio, "LANCTO.FPT"},
      {"the journal as the work table",
       [&] {
         teste::GravarArquivo(p / "X.tmp-copy.JNL",
                              teste::DiarioDeCopia("destino\tX.JNL\tX.tmp-copy.JNL\n"));
       },
       R::NomeAlheio, "X.JNL"},
      {"old layout naming another table",
       [&] {
         teste::GravarArquivo(
             p / "X.tmp-copy.JNL",
             "ZELT-COPIA\t1\ndestino\tX.DBF\tX.tmp-copy.DBF\nremover\tCADPRO.DBF\t" +
                 teste::IdentidadeNoDiario(p / "CADPRO.DBF") + "\n");
       },
       R::NomeAlheio, "CADPRO.DBF"},
      {"one byte of the header",
       [&] { teste::GravarArquivo(p / "X.tmp-copy.JNL", cabecalhoTrocado); }, R::Danificado, ""},
      {"one byte of the old layout's header",
       [&] { teste::GravarArquivo(p / "X.tmp-copy.JNL", "ZELT-COPIA\t3\n" + copia); },
       R::Danificado, ""},
      {"one byte of a line", [&] { teste::GravarArquivo(p / "X.tmp-copy.JNL", danificadoNoMeio); },
       R::Danificado, ""},
      {"cut before its digest",
       [&] { teste::GravarArquivo(p / "X.tmp-copy.JNL", "ZELT-COPIA\t2\n" + copia); },
       R::Danificado, ""},
      {"old layout cut mid-line",
       [&] {
         teste::GravarArquivo(p / "X.tmp-copy.JNL",
                              "ZELT-COPIA\t1\n" + copia.substr(0, copia.size() - 3));
       },
       R::Danificado, ""},
      {"a name in another folder",
       [&] {
         teste::GravarArquivo(p / "X.tmp-copy.JNL",
                              teste::DiarioDeCopia("destino\t../X.DBF\tX.tmp-copy.DBF\n"));
       },
       R::Danificado, ""},
      {"a TAB in a name",
       [&] {
         teste::GravarArquivo(p / "X.tmp-copy.JNL",
                              teste::DiarioDeCopia("destino\tX\t.DBF\tX.tmp-copy.DBF\n"));
       },
       R::Danificado, ""},
      {"empty", [&] { teste::GravarArquivo(p / "X.tmp-copy.JNL", ""); }, R::Danificado, ""},
      {"far longer than a journal",  // every line its own copy's, but thousands of them
       [&] {
         std::string linhas = copia;
         while (linhas.size() < 100000) linhas += "remover\tX.cdx\t" + teste::IdentidadeNoDiario(p / "X.cdx") + "\n";
         teste::GravarArquivo(p / "X.tmp-copy.JNL", "ZELT-COPIA\t1\n" + linhas);
       },
       R::Grande, "X.tmp-copy.JNL"},
      {"old layout without its remover lines (the old table and its index would stay)",
       [&] {
         teste::GravarArquivo(p / "X.tmp-copy.JNL",
                              "ZELT-COPIA\t1\ndestino\tX.DBF\tX.tmp-copy.DBF\nmover\tX.tmp-copy.FPT\tX.FPT\n");
       },
       R::Incompleto, "X.DBF"},
      {"old layout without the index's remover line (the old bag would stay)",
       [&] {
         teste::GravarArquivo(p / "X.tmp-copy.JNL",
                              "ZELT-COPIA\t1\n" + copia.substr(0, copia.find("remover\tX.cdx")));
       },
       R::Incompleto, "X.cdx"},
      {"a link to a whole journal of its own copy",
       [&] {
         teste::GravarArquivo(*fora / "X.tmp-copy.JNL", teste::DiarioDeCopia(copia));
         fs::create_symlink(*fora / "X.tmp-copy.JNL", p / "X.tmp-copy.JNL");
       },
       R::NaoComum, "X.tmp-copy.JNL"},
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo((p / "X.tmp-copy.JNL").c_str(), 0600), 0); }, R::NaoComum,
       "X.tmp-copy.JNL"},
      {"a folder", [&] { fs::create_directory(p / "X.tmp-copy.JNL"); }, R::NaoComum,
       "X.tmp-copy.JNL"},
      {"a link to a device", [&] { fs::create_symlink("/dev/zero", p / "X.tmp-copy.JNL"); },
       R::NaoComum, "X.tmp-copy.JNL"},
      {"its work table a FIFO",
       [&] {
         teste::GravarArquivo(p / "X.tmp-copy.JNL", teste::DiarioDeCopia(copia));
         fs::rename(p / "X.tmp-copy.DBF", p / "guardada");
         ASSERT_EQ(::mkfifo((p / "X.tmp-copy.DBF").c_str(), 0600), 0);
       },
       R::NaoComum, "X.tmp-copy.DBF"},
      {"its work memo a link to another table's",
       [&] {
         teste::GravarArquivo(p / "X.tmp-copy.JNL", teste::DiarioDeCopia(copia));
         fs::rename(p / "X.tmp-copy.FPT", p / "guardada");
         fs::create_symlink("LANCTO.FPT", p / "X.tmp-copy.FPT");
       },
       R::NaoComum, "X.tmp-copy.FPT"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    c.preparar();
    const auto antes = teste::RetratoDaPasta(p);
    const std::string dito = teste::EmFilhoComPrazo([&] {
      const auto r = ResolverCopiasInterrompidas(p);
      std::string t;
      for (const auto& x : r)
        t += std::to_string(static_cast<int>(x.Recusa)) + "|" + x.Diario.filename().string() + "|" +
             x.Nome.filename().string() + "|" + x.Tabela.filename().string() + "|" +
             (x.Concluida ? "C" : "") + std::to_string(x.Removidos.size()) + ";";
      return t;
    });
    EXPECT_EQ(dito,
              std::to_string(static_cast<int>(c.recusa)) + "|X.tmp-copy.JNL|" + c.nome + "|X|0;");
    EXPECT_EQ(teste::RetratoDaPasta(p), antes) << Nomes(p);
    // The folder as it was before the case, for the next one.
    fs::remove_all(p / "X.tmp-copy.JNL");
    if (fs::exists(p / "guardada")) {
      const fs::path qual =
          c.nome == "X.tmp-copy.DBF" ? p / "X.tmp-copy.DBF" : p / "X.tmp-copy.FPT";
      fs::remove(qual);
      fs::rename(p / "guardada", qual);
    }
  }
  // The tables are as they were, each readable with its memos.
  auto x = TDbfTabela::Abrir(p / "X.DBF", {});
  EXPECT_EQ(x->QuantidadeRegistros(), 2u);
  x->Ir(2);
  EXPECT_EQ(x->Memo("OBS"), "memo de VELHO2");
  auto nova = TDbfTabela::Abrir(p / "X.tmp-copy.DBF", {});
  EXPECT_EQ(nova->Memo("OBS"), "memo de NOVO1");
}

// A journal of the copy's own files finishes it, in the current layout and in the old one (a
// copy killed under the previous version); the other tables stay as they were.
TEST_F(TDbfDiarioDaCopia, DiarioDaPropriaCopiaConclui) {
  const fs::path p = *pasta;
  const fs::path modelo = p / "modelo";
  fs::create_directory(modelo);
  for (const char* f : {"X.DBF", "X.FPT", "X.cdx", "X.tmp-copy.DBF", "X.tmp-copy.FPT"})
    fs::copy_file(p / f, modelo / f);
  for (const bool antigo : {false, true}) {
    SCOPED_TRACE(antigo ? "old layout" : "current layout");
    for (const char* f : {"X.DBF", "X.FPT", "X.cdx", "X.tmp-copy.DBF", "X.tmp-copy.FPT"})
      fs::copy_file(modelo / f, p / f, fs::copy_options::overwrite_existing);
    const std::string linhas = LinhasDaCopia(p);
    teste::GravarArquivo(p / "X.tmp-copy.JNL",
                         antigo ? "ZELT-COPIA\t1\n" + linhas : teste::DiarioDeCopia(linhas));
    auto outros = teste::RetratoDaPasta(p);
    for (const char* f :
         {"X.DBF", "X.FPT", "X.cdx", "X.tmp-copy.DBF", "X.tmp-copy.FPT", "X.tmp-copy.JNL"})
      outros.erase(f);
    const auto r = ResolverCopiasInterrompidas(p);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_TRUE(r[0].Concluida);
    EXPECT_EQ(r[0].Recusa, TDbfCopiaInterrompida::TRecusa::Nenhuma);
    EXPECT_EQ(r[0].Tabela.filename(), "X.DBF");
    auto depois = teste::RetratoDaPasta(p);
    for (const char* f : {"X.DBF", "X.FPT"}) EXPECT_EQ(depois.erase(f), 1u) << f;
    EXPECT_EQ(depois, outros);  // the journal and the old index gone, every other file as it was
    auto x = TDbfTabela::Abrir(p / "X.DBF", {});
    EXPECT_EQ(x->QuantidadeRegistros(), 1u);
    EXPECT_EQ(x->Memo("OBS"), "memo de NOVO1");
  }
}

}  // namespace diarios
}  // namespace
}  // namespace zelt
