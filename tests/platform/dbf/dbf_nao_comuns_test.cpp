// tests/platform/dbf/dbf_nao_comuns_test.cpp
// Only regular files are opened from a table folder: a FIFO (whose open would wait for a
// writer for ever), a folder or a device (a link to /dev/zero) under the name of a table, its
// memo file or bag, an index, or a text to append from is refused at once, with the code
// ArquivoNaoComum, the file's name and what it is. Each call runs in a child process with a
// bound, so that a wait fails the case.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/dbf/dbf_cdx.hpp"
#include "platform/dbf/dbf_erros.hpp"
#include "platform/dbf/dbf_ntx.hpp"
#include "platform/dbf/dbf_operacoes.hpp"
#include "platform/dbf/dbf_tabela.hpp"
#include "support/arquivos_temporarios.hpp"
#include "support/filho_com_prazo.hpp"

namespace zelt {
namespace {

namespace fs = std::filesystem;
using teste::PastaDescartavel;

namespace naocomuns {

enum class TTroca { Fifo, Pasta, Dispositivo };

// Puts something that is no regular file under the name, in place of whatever was there.
void Trocar(const fs::path& nome, TTroca troca) {
  fs::remove(nome);
  if (troca == TTroca::Fifo) {
    ASSERT_EQ(::mkfifo(nome.c_str(), 0600), 0);
  }
  if (troca == TTroca::Pasta) fs::create_directory(nome);
  if (troca == TTroca::Dispositivo) fs::create_symlink("/dev/zero", nome);
}

// A table with a memo field and a structural index (the memo and bag files to replace).
void CriarCompleta(const fs::path& arquivo) {
  auto t = TDbfTabela::Criar(arquivo, {{"NOME", 'C', 8}, {"OBS", 'M'}});
  ASSERT_TRUE(t->Acrescentar());
  t->GravarTexto("NOME", "A");
  t->GravarMemo("OBS", "memo");
  t->CriarTag({.Nome = "NOME", .Chave = "NOME"});
  t->Fechar();
}

TEST(TDbfArquivoNaoComum, RecusadoSemEsperarDizendoOQueE) {
  PastaDescartavel pasta("zelt_dbf_naocomum");
  const fs::path p = *pasta;
  CriarCompleta(p / "BASE.DBF");
  const TDbfOpcoes leitura{.SomenteLeitura = true};
  const struct {
    const char* caso;
    const char* nome;  // the name replaced (and said)
    std::function<void()> chamada;
  } casos[] = {
      {"table, shared read-only", "T.DBF", [&] { TDbfTabela::Abrir(p / "T.DBF", leitura); }},
      {"table, shared", "T.DBF", [&] { TDbfTabela::Abrir(p / "T.DBF", {}); }},
      {"table, exclusive", "T.DBF",
       [&] { TDbfTabela::Abrir(p / "T.DBF", {.Modo = TDbfModo::Exclusivo}); }},
      {"memo file", "T.FPT", [&] { TDbfTabela::Abrir(p / "T.DBF", leitura); }},
      {"structural bag", "T.cdx", [&] { TDbfTabela::Abrir(p / "T.DBF", leitura); }},
      {"bag opened by name", "OUTRO.cdx",
       [&] { TDbfTabela::Abrir(p / "T.DBF", leitura)->AbrirIndice(p / "OUTRO.cdx"); }},
      {"first tag of a bag", "OUTRO.cdx", [&] { ExpressaoDaPrimeiraTag(p / "OUTRO.cdx"); }},
      {"NTX header", "T.NTX", [&] { LerCabecalhoNtx(p / "T.NTX"); }},
      {"text to append from", "T.TXT",
       [&] {
         AcrescentarDe(*TDbfTabela::Abrir(p / "T.DBF", {}), p / "T.TXT", TDbfFormatoTexto::Sdf);
       }},
      {"table to append from", "FONTE.DBF",
       [&] { AcrescentarDe(*TDbfTabela::Abrir(p / "T.DBF", {}), p / "FONTE.DBF"); }},
  };
  const struct {
    TTroca troca;
    const char* natureza;
  } trocas[] = {{TTroca::Fifo, "é uma FIFO"},
                {TTroca::Pasta, "é uma pasta"},
                {TTroca::Dispositivo, "é um dispositivo"}};
  for (const auto& c : casos) {
    for (const auto& t : trocas) {
      SCOPED_TRACE(std::string(c.caso) + ", " + t.natureza);
      for (const char* f : {"T.DBF", "T.FPT", "T.cdx"})
        fs::copy_file(p / (std::string("BASE") + (f + 1)), p / f);
      Trocar(p / c.nome, t.troca);
      const std::string dito = teste::EmFilhoComPrazo([&] {
        try {
          c.chamada();
        } catch (const EZeltDbfException& e) {
          return std::to_string(static_cast<int>(e.Codigo())) + "|" +
                 e.Arquivo().filename().string() + "|" + e.what();
        }
        return std::string("aberto");
      });
      EXPECT_TRUE(
          dito.starts_with(std::to_string(static_cast<int>(TDbfCodigoErro::ArquivoNaoComum)) + "|" +
                           c.nome + "|Não foi possível abrir o arquivo: "))
          << dito;
      EXPECT_NE(dito.find(t.natureza), std::string::npos) << dito;
      for (const char* f : {"T.DBF", "T.FPT", "T.cdx", "T.NTX", "T.TXT", "OUTRO.cdx", "FONTE.DBF"})
        fs::remove_all(p / f);
    }
  }
}

}  // namespace naocomuns
}  // namespace
}  // namespace zelt
