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
#include "platform/dbf/dbf_cdx.hpp"
#include "platform/dbf/dbf_tabela.hpp"
#include "platform/tui/sessao_tmux.hpp"
#include "support/arquivos_temporarios.hpp"

namespace zelt {
namespace {

namespace fs = std::filesystem;
using teste::PastaDescartavel;
using teste::TSessaoTmux;

void CriarTabelas(const fs::path& pasta) {
  auto vendas = TDbfTabela::Criar(pasta / "SALES.DBF", {{"NUMERO", 'N', 5}, {"NOME", 'C', 10}, {"QTDE", 'N', 5}});
  for (int i = 1; i <= 4; ++i) {
    ASSERT_TRUE(vendas->Acrescentar());
    vendas->GravarNumero("NUMERO", i);
    vendas->GravarNumero("QTDE", i * 10);
  }
  vendas->Fechar();
  TDbfTabela::Criar(pasta / "ITEMS.DBF", {{"NUMERO", 'N', 5}, {"DESCR", 'C', 10}})->Fechar();
  auto clientes = TDbfTabela::Criar(pasta / "CLIENTS.DBF", {{"NOME", 'C', 10}});
  clientes->CriarTag({.Nome = "NOME", .Chave = "UPPER(NOME)"}, pasta / "CLIENTS.CDX");
  clientes->Fechar();
}

// Polls one screen row until the text shows (or, ausente, until it is gone).
bool EsperarLinha(TSessaoTmux& s, int linha, const std::string& texto, bool ausente = false) {
  const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(30);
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
      : FPasta(*pasta),
        FSessao(ZELT_MALVIK_RELACOES_DEMO, {"SALES.DBF", "ITEMS.DBF", "CLIENTS.DBF:CLIENTS.CDX"}, {}, 80, 25,
                (*pasta).string()) {}
  TSessaoTmux& operator*() { return FSessao; }
  TSessaoTmux* operator->() { return &FSessao; }
  // Waits for the demo's next step and answers the view state it wrote.
  std::string Estado() {
    const std::string marca = "step " + std::to_string(++FPasso) + ".";
    if (!FSessao.Esperar(marca)) return {};
    return teste::LerArquivo(FPasta / "estado.txt");
  }
  void Saltar() { ++FPasso; }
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
  CriarTabelas(*pasta);
  TDemo d(pasta);
  ASSERT_TRUE(d->Esperar("step 0."));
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

}  // namespace
}  // namespace zelt
