// tests/apps/tableutil/malvik_indice_tela_test.cpp
// Create Index in the real malvik program, in a tmux pane of 80 x 25 in a scratch folder: the
// box typed through, its refusals, the list of the folder's index files, the key of an index
// file offered again, and the files it leaves, read back through the table layer.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "apps/tableutil/outro_programa.hpp"
#include "platform/dbf/dbf_cdx.hpp"
#include "platform/dbf/dbf_tabela.hpp"
#include "platform/tui/sessao_tmux.hpp"
#include "support/arquivos_temporarios.hpp"

namespace zelt {
namespace {

namespace fs = std::filesystem;
using teste::PastaDescartavel;
using teste::TSessaoTmux;

void CriarVendasIndiceTela(const fs::path& pasta) {
  auto t = TDbfTabela::Criar(pasta / "SALES.DBF",
                             {{"NOME", 'C', 10}, {"VALOR", 'N', 6, 1}, {"ATIVO", 'L'}});
  const std::vector<std::pair<const char*, double>> vendas = {{"caio", 3}, {"Ana", 1}, {"bia", 2}};
  for (const auto& [nome, valor] : vendas) {
    ASSERT_TRUE(t->Acrescentar());
    t->GravarTexto("NOME", nome);
    t->GravarNumero("VALOR", valor);
  }
  // An index file of another program's making in the folder, with two tags.
  t->CriarTag({.Nome = "VALOR", .Chave = "VALOR"}, pasta / "old.cdx");
  t->CriarTag({.Nome = "NOME", .Chave = "NOME"}, pasta / "old.cdx");
  t->Fechar();
}

std::vector<std::string> Ordem(const fs::path& tabela, const fs::path& indice) {
  auto t = TDbfTabela::Abrir(tabela);
  t->AbrirIndice(indice);
  std::vector<std::string> nomes;
  for (t->IrPrimeiro(); !t->Eof(); t->Pular()) {
    std::string s = t->Texto("NOME");
    nomes.push_back(s.substr(0, s.find(' ')));
  }
  return nomes;
}

// Each tag of an index file of SALES as "NAME: key".
std::vector<std::string> Tags(const fs::path& indice) {
  auto t = TDbfTabela::Abrir(indice.parent_path() / "SALES.DBF");
  TDbfCdx& bag = t->AbrirIndice(indice);
  std::vector<std::string> tags;
  for (std::size_t i = 0; i < bag.QuantidadeTags(); ++i)
    tags.push_back(bag.Tag(i).Nome() + ": " + bag.Tag(i).Expressao());
  return tags;
}

class MalvikIndiceTela : public ::testing::Test {
 protected:
  void SetUp() override { CriarVendasIndiceTela(*pasta); }
  std::unique_ptr<TSessaoTmux> Iniciar() {
    const std::string exe = ZELT_MALVIK_EXE;
    auto s = std::make_unique<TSessaoTmux>(
        exe, std::vector<std::string>{"SALES"},
        std::vector<std::string>{"PATH=" + fs::path(exe).parent_path().string() + ":/usr/bin:/bin"},
        80, 25, (*pasta).string());
    EXPECT_TRUE(s->Esperar("SALES"));
    s->Teclas({"Escape"});  // from the browse of the table named on the command line to the view
    EXPECT_TRUE(s->Esperar("Indexes"));
    return s;
  }
  // F3, Index: the box on the current table.
  static bool AbrirCaixa(TSessaoTmux& s) {
    s.Teclas({"F3"});
    if (!s.Esperar("│Index   │")) return false;
    s.Teclas({"i", "Enter"});
    return s.Esperar("Index SALES.DBF to...");
  }
  static bool Sair(TSessaoTmux& s) {
    s.Teclas({"Escape"});
    if (!s.Esperar("Exit to DOS? (Y/N)")) return false;
    s.Teclas({"y"});
    return s.Esperar("SAIDA 0\n");
  }

  PastaDescartavel pasta{"zelt_malvik_indice"};
};

TEST_F(MalvikIndiceTela, NovoIndiceDigitadoEProposto) {
  auto s = Iniciar();
  ASSERT_TRUE(AbrirCaixa(*s));
  EXPECT_NE(s->Tela().find("KEY"), std::string::npos);
  EXPECT_NE(s->Tela().find(" *.cdx "), std::string::npos);
  EXPECT_NE(s->Tela().find("old.cdx"), std::string::npos);
  // The cursor starts on the file entry; a new name leads on to the key.
  s->Digitar("nomes");
  s->Teclas({"Enter"});
  ASSERT_TRUE(s->Esperar("NOMES.cdx"));
  s->Digitar("ATIVO");
  s->Teclas({"Enter", "Enter"});  // the key, then Ok
  ASSERT_TRUE(s->Esperar("Key expression not valid"));
  EXPECT_FALSE(fs::exists(*pasta / "NOMES.cdx"));
  s->Teclas({"Up"});
  s->Digitar("UPPER(NOME)");
  s->Teclas({"Enter", "Enter"});
  ASSERT_TRUE(s->Esperar("File indexed"));
  ASSERT_TRUE(s->Esperar("Index SALES.DBF to...", true));
  EXPECT_EQ(Tags(*pasta / "NOMES.cdx"), std::vector<std::string>{"NOMES: UPPER(NOME)"});
  EXPECT_EQ(Ordem(*pasta / "SALES.DBF", *pasta / "NOMES.cdx"),
            (std::vector<std::string>{"Ana", "bia", "caio"}));
  // The area's index cell holds it now: the box proposes it with its key, on Ok.
  ASSERT_TRUE(AbrirCaixa(*s));
  ASSERT_TRUE(s->Esperar("UPPER(NOME)"));
  EXPECT_NE(s->Tela().find("NOMES.cdx"), std::string::npos);
  s->Teclas({"Escape"});
  ASSERT_TRUE(s->Esperar("Index SALES.DBF to...", true));
  EXPECT_TRUE(Sair(*s));
}

TEST_F(MalvikIndiceTela, ArquivoExistenteDigitadoOfereceSuaChave) {
  auto s = Iniciar();
  ASSERT_TRUE(AbrirCaixa(*s));
  // Down to Ok without a name.
  s->Teclas({"Down", "Down", "Enter"});
  ASSERT_TRUE(s->Esperar("Index file not selected"));
  // Back up to the file entry: an existing file typed brings its first tag's key, and Ok.
  s->Teclas({"Up", "Up"});
  s->Digitar("old");
  s->Teclas({"Enter"});
  ASSERT_TRUE(s->Esperar("VALOR"));
  s->Teclas({"Enter"});
  ASSERT_TRUE(s->Esperar("File indexed"));
  EXPECT_EQ(Tags(*pasta / "old.cdx"),
            std::vector<std::string>{"OLD: VALOR"});  // rebuilt: the tag NOME is gone
  EXPECT_FALSE(
      fs::exists(*pasta / "OLD.cdx"));  // typed upper-cased: the file as found, not a second one
  EXPECT_TRUE(Sair(*s));
}

TEST_F(MalvikIndiceTela, ArquivoEscolhidoNaListaESubstituido) {
  auto s = Iniciar();
  ASSERT_TRUE(AbrirCaixa(*s));
  // Right from the file entry into the list; once its highlight shows, Enter chooses the file,
  // which brings its key and the cursor to Ok.
  const auto linhaDaLista = [&] {
    const std::string t = s->Tela(true);
    const std::size_t p = t.find("old.cdx");
    return t.substr(t.rfind('\n', p) + 1, p - t.rfind('\n', p));
  };
  const std::string antes = linhaDaLista();
  s->Teclas({"Right"});
  for (int i = 0; i < 4500 && linhaDaLista() == antes; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_NE(linhaDaLista(), antes);
  s->Teclas({"Enter"});
  ASSERT_TRUE(s->Esperar("VALOR"));
  s->Teclas({"Enter"});
  ASSERT_TRUE(s->Esperar("File indexed"));
  // Built anew: one tag named after the file, in the order of the key.
  EXPECT_EQ(Tags(*pasta / "old.cdx"), std::vector<std::string>{"OLD: VALOR"});
  EXPECT_EQ(Ordem(*pasta / "SALES.DBF", *pasta / "old.cdx"),
            (std::vector<std::string>{"Ana", "bia", "caio"}));
  EXPECT_TRUE(Sair(*s));
}

// Index into a file that another station writes through (the sales system holds SALES with
// old.cdx open): refused with the reason and what to do, the file untouched, so the station's
// next append reaches it (every key on its record, the new one found). Once the station has
// closed the table, the same Ok builds it.
TEST_F(MalvikIndiceTela, ArquivoEmUsoNoutraEstacaoNaoETrocado) {
  static std::unique_ptr<TDbfTabela> mantida;
  TOutroPrograma caixa(
      [&] {
        mantida = TDbfTabela::Abrir(*pasta / "SALES.DBF");
        mantida->AbrirIndice(*pasta / "old.cdx");
      },
      [&] {
        if (!mantida->Acrescentar()) throw std::runtime_error("acréscimo recusado");
        mantida->GravarTexto("NOME", "zeca");
        mantida->GravarNumero("VALOR", 4);
        mantida->Commit();
        mantida->Destravar();
      });
  const std::string antes = teste::LerArquivo(*pasta / "old.cdx");
  auto s = Iniciar();
  ASSERT_TRUE(AbrirCaixa(*s));
  s->Digitar("old");
  s->Teclas({"Enter"});
  ASSERT_TRUE(s->Esperar("VALOR"));
  s->Teclas({"Enter"});
  ASSERT_TRUE(s->Esperar("Index in use: close the table at the other workstations and repeat Index"));
  EXPECT_EQ(teste::LerArquivo(*pasta / "old.cdx"), antes);
  EXPECT_FALSE(fs::exists(*pasta / "old.cdx.tmp-index"));
  ASSERT_TRUE(caixa.Fazer());
  {
    auto t = TDbfTabela::Abrir(*pasta / "SALES.DBF");
    TDbfCdx& bag = t->AbrirIndice(*pasta / "old.cdx");
    EXPECT_EQ(VerificarCdx(bag, *t), std::vector<std::string>{});
    t->DefinirOrdemPorNome("VALOR");
    ASSERT_TRUE(t->Buscar(4.0));
    EXPECT_EQ(t->Texto("NOME").substr(0, 4), "zeca");
  }
  caixa.Soltar();
  s->Teclas({"Enter"});
  ASSERT_TRUE(s->Esperar("File indexed"));
  EXPECT_EQ(Tags(*pasta / "old.cdx"), std::vector<std::string>{"OLD: VALOR"});
  EXPECT_EQ(Ordem(*pasta / "SALES.DBF", *pasta / "old.cdx"),
            (std::vector<std::string>{"Ana", "bia", "caio", "zeca"}));
  EXPECT_TRUE(Sair(*s));
}

}  // namespace
}  // namespace zelt
