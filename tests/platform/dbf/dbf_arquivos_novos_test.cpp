// tests/platform/dbf/dbf_arquivos_novos_test.cpp
// The files of a table as a shop's folder really holds them: a pack killed at any write leaves
// the old table or the packed one (read back by python3-dbfread); a table, text or index
// created over names that are links to another table's files leaves that table byte for byte;
// two tables whose names differ only in letter case each keep to their own memo and index, or
// are refused by name.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/dbf/dbf_arquivos.hpp"
#include "platform/dbf/dbf_cdx.hpp"
#include "platform/dbf/dbf_erros.hpp"
#include "platform/dbf/dbf_ntx.hpp"
#include "platform/dbf/dbf_operacoes.hpp"
#include "platform/dbf/dbf_tabela.hpp"
#include "support/arquivos_temporarios.hpp"
#include "support/dbfread.hpp"
#include "support/processo_interrompido.hpp"

namespace zelt {
namespace {

namespace fs = std::filesystem;
using teste::LerArquivo;
using teste::PastaDescartavel;

namespace novos {

// A table of n records with a memo in every third one, a structural tag on CODIGO and every
// k-th record deleted.
void CriarClientes(const fs::path& arquivo, int n, int k) {
  auto t = TDbfTabela::Criar(arquivo, {{"CODIGO", 'C', 8}, {"NOME", 'C', 60}, {"OBS", 'M'}});
  for (int i = 1; i <= n; ++i) {
    t->Acrescentar();
    t->GravarTexto("CODIGO", std::to_string(100000 + i));
    t->GravarTexto("NOME", "CLIENTE " + std::to_string(i));
    if (i % 3 == 0) t->GravarMemo("OBS", "memo do cliente " + std::to_string(i));
    if (k > 0 && i % k == 0) t->Excluir();
  }
  t->CriarTag({.Nome = "CODIGO", .Chave = "CODIGO"});
  t->Fechar();
}

// Every file of the folder, by name, with its bytes.
std::map<std::string, std::string> Conteudo(const fs::path& pasta) {
  std::map<std::string, std::string> r;
  for (const auto& e : fs::directory_iterator(pasta))
    if (e.is_regular_file()) r[e.path().filename().string()] = LerArquivo(e.path());
  return r;
}

std::vector<std::string> Linhas(const std::string& texto, char marca) {
  std::vector<std::string> r;
  std::size_t i = 0;
  while (i < texto.size()) {
    const std::size_t f = texto.find('\n', i);
    const std::string l = texto.substr(i, f - i);
    if (!l.empty() && l[0] == marca) r.push_back(l);
    i = f == std::string::npos ? texto.size() : f + 1;
  }
  return r;
}

}  // namespace novos

// Killed at ten points of its writes, a pack leaves the table as it was or packed: the same
// live records once each with their memos (dbfread), the deleted ones all there or all gone,
// and an index that the next open brings back in step. The pack in place used to leave the
// old count over records moved up, each moved record twice.
TEST(TDbfPack, MortoEmQualquerEscritaDeixaAVelhaOuACompactada) {
  PastaDescartavel pasta("zelt_dbf_pack_morto");
  const fs::path modelo = pasta / "modelo";
  fs::create_directories(modelo);
  novos::CriarClientes(modelo / "CLIENTES.DBF", 2000, 4);
  const std::string antes = teste::Dbfread(modelo / "CLIENTES.DBF");
  const std::vector<std::string> vivos = novos::Linhas(antes, ' ');
  const std::size_t excluidos = novos::Linhas(antes, '*').size();
  ASSERT_EQ(vivos.size(), 1500u);
  const auto tamanho = fs::file_size(modelo / "CLIENTES.DBF");
  int mortos = 0;
  std::vector<fs::path> tabelas;
  for (int ponto = 1; ponto <= 10; ++ponto) {
    SCOPED_TRACE(ponto);
    const fs::path aqui = pasta / ("p" + std::to_string(ponto));
    fs::copy(modelo, aqui);
    // From just past the header to past the packed table's end.
    const auto limite = static_cast<rlim_t>(1200 + (tamanho * static_cast<std::uintmax_t>(ponto)) / 10);
    if (teste::MortoAoGravar(limite, [&] {
          auto t = TDbfTabela::Abrir(aqui / "CLIENTES.DBF", {.Modo = TDbfModo::Exclusivo});
          t->Pack();
          t->Fechar();
        }))
      ++mortos;
    auto t = TDbfTabela::Abrir(aqui / "CLIENTES.DBF", {.Modo = TDbfModo::Exclusivo});
    ASSERT_EQ(t->QuantidadeBags(), 1u);
    EXPECT_EQ(VerificarCdx(t->Bag(0), *t), std::vector<std::string>{});
    t->DefinirOrdemPorNome("CODIGO");
    EXPECT_TRUE(t->Buscar(std::string_view("100003"), false));
    EXPECT_EQ(t->Memo("OBS"), "memo do cliente 3");
    tabelas.push_back(aqui / "CLIENTES.DBF");
  }
  const std::vector<std::string> lidas = teste::DbfreadVarias(tabelas);
  for (std::size_t i = 0; i < lidas.size(); ++i) {
    SCOPED_TRACE(tabelas[i]);
    EXPECT_EQ(novos::Linhas(lidas[i], ' '), vivos);
    const std::size_t restantes = novos::Linhas(lidas[i], '*').size();
    EXPECT_TRUE(restantes == 0 || restantes == excluidos) << restantes;
  }
  EXPECT_GE(mortos, 7);  // the points before the switch died mid-way
}

// A copy, a text copy, a structure table and an index made under names that are links (hard
// or symbolic) to the files of a table nobody has open: the linked table stays byte for byte,
// and the new files are the copy's own.
TEST(TDbfArquivosNovos, NomesLigadosAOutraTabelaNuncaSaoEscritos) {
  struct TCaso {
    const char* Nome;
    const char* Ligado;   // the target's name that is a link
    const char* Destino;  // the file of OTHER it leads to
    bool Simbolico;
  };
  const TCaso casos[] = {
      {"memo, ligação física", "COPYA.FPT", "OTHER.FPT", false},
      {"memo, ligação simbólica", "COPYA.FPT", "OTHER.FPT", true},
      {"tabela, ligação física", "COPYA.DBF", "OTHER.DBF", false},
      {"tabela, ligação simbólica", "COPYA.DBF", "OTHER.DBF", true},
      {"índice, ligação física", "COPYA.CDX", "OTHER.cdx", false},
      {"índice, ligação simbólica", "COPYA.CDX", "OTHER.cdx", true},
      {"texto, ligação física", "COPYA.TXT", "OTHER.DBF", false},
      {"índice NTX, ligação física", "COPYA.NTX", "OTHER.DBF", false},
  };
  PastaDescartavel pasta("zelt_dbf_ligados");
  for (const TCaso& c : casos) {
    SCOPED_TRACE(c.Nome);
    const fs::path aqui = pasta / c.Nome;
    fs::create_directories(aqui / "other");
    novos::CriarClientes(aqui / "other" / "OTHER.DBF", 150, 0);
    novos::CriarClientes(aqui / "SRC.DBF", 20, 0);
    const auto original = novos::Conteudo(aqui / "other");
    if (c.Simbolico) fs::create_symlink(fs::path("other") / c.Destino, aqui / c.Ligado);
    else fs::create_hard_link(aqui / "other" / c.Destino, aqui / c.Ligado);
    {
      auto src = TDbfTabela::Abrir(aqui / "SRC.DBF", {.Modo = TDbfModo::Exclusivo});
      TDbfContextoExpressao ctx{.Tabela = src.get()};
      const std::string ext = fs::path(c.Ligado).extension().string();
      if (ext == ".TXT") {
        CopiarPara(*src, aqui / "COPYA.TXT", TDbfFormatoTexto::Sdf, {}, ctx);
      } else if (ext == ".NTX") {
        TDbfNtx::Criar(*src, aqui / "COPYA.NTX", "CODIGO", false);
      } else {
        EXPECT_EQ(CopiarPara(*src, aqui / "COPYA", {}, ctx), 20u);
        auto copia = TDbfTabela::Abrir(aqui / "COPYA", {.Modo = TDbfModo::Exclusivo});
        copia->CriarTag({.Nome = "CODIGO", .Chave = "CODIGO"});
        copia->Ir(3);
        copia->GravarMemo("OBS", "novo memo da copia");
        copia->Fechar();
      }
    }
    EXPECT_EQ(novos::Conteudo(aqui / "other"), original);
    // The name, where it is still there, is a file of the copy's own.
    if (struct stat st {}; ::lstat((aqui / c.Ligado).c_str(), &st) == 0) {
      EXPECT_TRUE(S_ISREG(st.st_mode));
      EXPECT_EQ(st.st_nlink, 1u);
    }
    EXPECT_EQ(novos::Linhas(teste::Dbfread(aqui / "other" / "OTHER.DBF"), ' ').size(), 150u);
  }
}

// Two tables whose names differ only in letter case, each with its memo and structural index:
// a memo and a key written through one leave every file of the other as it was, and both
// indexes stay sound. A companion file found only in the other case is taken when no second
// table could own it (a table copied from Windows), and refused by name when one could.
TEST(TDbfArquivosNovos, TabelasQueSoDiferemNaCaixaNuncaSeCruzam) {
  PastaDescartavel pasta("zelt_dbf_caixas");
  fs::create_directories(pasta / "a");
  fs::create_directories(pasta / "b");
  novos::CriarClientes(pasta / "a" / "PRODUTOS.DBF", 30, 0);
  novos::CriarClientes(pasta / "b" / "produtos.dbf", 30, 0);
  for (const char* ext : {".DBF", ".FPT", ".cdx"}) fs::rename(pasta / "a" / (std::string("PRODUTOS") + ext), pasta / (std::string("PRODUTOS") + ext));
  for (const char* ext : {".dbf", ".FPT", ".cdx"}) fs::rename(pasta / "b" / (std::string("produtos") + ext), pasta / (std::string("produtos") + ext));
  fs::rename(pasta / "produtos.FPT", pasta / "produtos.fpt");
  fs::rename(pasta / "produtos.cdx", pasta / "produtos.CDX");
  fs::rename(pasta / "PRODUTOS.cdx", pasta / "PRODUTOS.CDX");
  const std::vector<std::string> minusculas = {"produtos.dbf", "produtos.fpt", "produtos.CDX"};
  const std::vector<std::string> maiusculas = {"PRODUTOS.DBF", "PRODUTOS.FPT", "PRODUTOS.CDX"};
  const auto bytes = [&](const std::vector<std::string>& nomes) {
    std::vector<std::string> r;
    for (const auto& n : nomes) r.push_back(LerArquivo(pasta / n));
    return r;
  };
  for (const bool maiuscula : {true, false}) {
    SCOPED_TRACE(maiuscula ? "PRODUTOS.DBF" : "produtos.dbf");
    const auto outra = bytes(maiuscula ? minusculas : maiusculas);
    {
      auto t = TDbfTabela::Abrir(pasta / (maiuscula ? "PRODUTOS.DBF" : "produtos.dbf"), {.Modo = TDbfModo::Exclusivo});
      EXPECT_EQ(t->Arquivo().filename(), maiuscula ? "PRODUTOS.DBF" : "produtos.dbf");
      EXPECT_EQ(t->ArquivoMemo().filename(), maiuscula ? "PRODUTOS.FPT" : "produtos.fpt");
      t->Ir(5);
      t->GravarMemo("OBS", std::string(300, maiuscula ? 'M' : 'm'));
      t->GravarTexto("CODIGO", maiuscula ? "ZZZ" : "AAA");
      t->Fechar();
    }
    EXPECT_EQ(bytes(maiuscula ? minusculas : maiusculas), outra);
  }
  for (const char* nome : {"PRODUTOS.DBF", "produtos.dbf"}) {
    auto t = TDbfTabela::Abrir(pasta / nome, {.Modo = TDbfModo::Exclusivo});
    ASSERT_EQ(t->QuantidadeBags(), 1u);
    EXPECT_EQ(VerificarCdx(t->Bag(0), *t), std::vector<std::string>{}) << nome;
    t->Ir(5);
    EXPECT_EQ(t->Memo("OBS"), std::string(300, nome[0] == 'P' ? 'M' : 'm'));
    EXPECT_EQ(t->Texto("CODIGO"), nome[0] == 'P' ? "ZZZ     " : "AAA     ");
    t->Ir(6);
    EXPECT_EQ(t->Memo("OBS"), "memo do cliente 6");
  }

  // produtos.dbf loses its own memo file: PRODUTOS.FPT could be either table's.
  const auto antes = novos::Conteudo(*pasta);
  fs::rename(pasta / "produtos.fpt", pasta / "guardado.fpt");
  try {
    TDbfTabela::Abrir(pasta / "produtos.dbf", {.Modo = TDbfModo::Exclusivo});
    ADD_FAILURE() << "aberta com o memo da outra tabela";
  } catch (const EZeltDbfException& e) {
    EXPECT_EQ(e.Codigo(), TDbfCodigoErro::ArquivoAmbiguo);
    EXPECT_NE(std::string(e.what()).find("PRODUTOS.DBF"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("PRODUTOS.FPT"), std::string::npos) << e.what();
  }
  // Alone in its folder, a table whose companions came in another case opens with them.
  fs::create_directories(pasta / "w");
  for (const char* n : {"PRODUTOS.DBF", "PRODUTOS.FPT", "PRODUTOS.CDX"}) fs::copy(pasta / n, pasta / "w" / n);
  fs::rename(pasta / "w" / "PRODUTOS.DBF", pasta / "w" / "produtos.dbf");
  auto t = TDbfTabela::Abrir(pasta / "w" / "produtos.dbf", {.Modo = TDbfModo::Exclusivo});
  EXPECT_EQ(t->ArquivoMemo().filename(), "PRODUTOS.FPT");
  EXPECT_EQ(t->QuantidadeBags(), 1u);
  t->Ir(5);
  EXPECT_EQ(t->Memo("OBS"), std::string(300, 'M'));
  fs::rename(pasta / "guardado.fpt", pasta / "produtos.fpt");
  EXPECT_EQ(novos::Conteudo(*pasta), antes);
  // A name typed in the table's own case reaches it, whatever the extension's case.
  EXPECT_EQ(LocalizarArquivo(pasta / "produtos", ".DBF").filename(), "produtos.dbf");
  EXPECT_EQ(LocalizarArquivo(pasta / "PRODUTOS", ".dbf").filename(), "PRODUTOS.DBF");
}

}  // namespace
}  // namespace zelt
