// tests/apps/tableutil/malvik_arquivos_tela_test.cpp
// The real malvik program in a tmux pane on tables another program wrote (python3-dbf: a
// FoxPro table of customers with memos, code page 850 texts and deleted records): saving a view
// and copying never touch the table's memo file (dbfread reads every memo back), an NTX made by
// Create Index is browsed, edited through and read back, a table that cannot open says why on
// row 3; and the screen itself: a terminal below 80 x 25 shows what it needs, a resize and
// Ctrl-L repaint it whole, Run shows its output, Locate shows "Searching..." and Esc stops it.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/dbf/dbf_ntx.hpp"
#include "platform/dbf/dbf_cdx.hpp"
#include "platform/dbf/dbf_tabela.hpp"
#include "platform/tui/sessao_tmux.hpp"
#include "support/arquivos_temporarios.hpp"
#include "support/dbfread.hpp"
#include "support/ferramentas_externas.hpp"
#include "support/processo_filho.hpp"

namespace zelt {
namespace {

namespace fs = std::filesystem;
using teste::Aspas;
using teste::Dbfread;
using teste::LerArquivo;
using teste::PastaDescartavel;
using teste::TSessaoTmux;

// 300 customers, a memo on every third, every fiftieth deleted.
constexpr const char* kClientesPythonDbf = R"PY(
import sys, dbf
t = dbf.Table(sys.argv[1], 'NAME C(20); CITY C(15); NOTES M', dbf_type='fp', codepage='cp850')
t.open(mode=dbf.READ_WRITE)
for i in range(300):
    t.append(('CLIENTE %03d ÇÃO' % i, 'CIDADE %d' % (i % 7), ('nota %d ção\r\nlinha 2' % i) if i % 3 == 0 else ''))
for i in range(0, 300, 50):
    dbf.delete(t[i])
t.close()
)PY";

class MalvikArquivosTela : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto r = teste::ExecutarComando(teste::Python() + " -W ignore -c " + Aspas(kClientesPythonDbf) + " " +
                                          Aspas(pasta / "CUSTOMER.DBF") + " 2>&1");
    ASSERT_EQ(r.codigo, 0) << r.texto;
    memo = MemoDe(pasta / "CUSTOMER.DBF");
    registros = Dbfread(pasta / "CUSTOMER.DBF");
    ASSERT_NE(registros.find("nota 3 ção\\r\\nlinha 2"), std::string::npos) << registros;
  }

  static fs::path MemoDe(const fs::path& tabela) { return TDbfTabela::Abrir(tabela, {.SomenteLeitura = true})->ArquivoMemo(); }

  std::unique_ptr<TSessaoTmux> Malvik(const std::vector<std::string>& argumentos, int colunas = 80, int linhas = 25) {
    const std::string exe = ZELT_MALVIK_EXE;
    return std::make_unique<TSessaoTmux>(
        exe, argumentos, std::vector<std::string>{"PATH=" + fs::path(exe).parent_path().string() + ":/usr/bin:/bin"},
        colunas, linhas, (*pasta).string());
  }
  // Esc out of the browse of the table named on the command line, to the view.
  static void AVisao(TSessaoTmux& s) {
    ASSERT_TRUE(s.Esperar("Record "));
    s.Teclas({"Escape"});
    ASSERT_TRUE(s.Esperar("Indexes"));
  }
  static void Sair(TSessaoTmux& s) {
    s.Teclas({"Escape"});
    ASSERT_TRUE(s.Esperar("Exit to DOS? (Y/N)"));
    s.Teclas({"y"});
    EXPECT_TRUE(s.Esperar("SAIDA 0\n"));
  }

  PastaDescartavel pasta{"zelt_malvik_arq"};
  fs::path memo;
  std::string registros;  // dbfread's view of CUSTOMER as python3-dbf wrote it
};

// Save View proposes CUSTOMER.VEW, a table of the same name as CUSTOMER.DBF: saving it leaves
// CUSTOMER's memo file alone, and the next start restores the view and browses the table.
// Copy to CUSTOMER.BAK would write CUSTOMER's memo file: refused, saying whose it is.
TEST_F(MalvikArquivosTela, VisaoECopiaNaoTocamNoMemoDaTabela) {
  std::string antes;
  {
    auto s = Malvik({"CUSTOMER"});
    AVisao(*s);
    // The browse that read every record may have sealed the memo file python3-dbf wrote (its
    // first seal): what the view and the copy leave is compared with that.
    antes = LerArquivo(memo);
    s->Teclas({"F4", "Enter"});
    ASSERT_TRUE(s->Esperar("Save view as..."));
    ASSERT_TRUE(s->Esperar("CUSTOMER.VEW"));
    s->Teclas({"Enter"});
    ASSERT_TRUE(s->Esperar("Save view as...", true));
    EXPECT_TRUE(fs::exists(pasta / "CUSTOMER.VEW"));
    EXPECT_EQ(LerArquivo(memo), antes);

    s->Teclas({"F6", "Enter"});
    ASSERT_TRUE(s->Esperar("Copy CUSTOMER.DBF to..."));
    s->Digitar("customer.bak");
    s->Teclas({"Enter", "Enter"});
    ASSERT_TRUE(s->Esperar("belongs to table CUSTOMER.DBF"));
    EXPECT_NE(s->Linha(3).find("Memo file "), std::string::npos) << s->Tela();
    s->Teclas({"Escape"});
    ASSERT_TRUE(s->Esperar("Copy CUSTOMER.DBF to...", true));
    Sair(*s);
  }
  EXPECT_FALSE(fs::exists(pasta / "CUSTOMER.BAK"));
  EXPECT_EQ(LerArquivo(memo), antes);
  EXPECT_EQ(Dbfread(pasta / "CUSTOMER.DBF"), registros);
  // The view file is what the command line finds first now: it opens and browses the table.
  auto s = Malvik({"CUSTOMER"});
  ASSERT_TRUE(s->Esperar("CLIENTE 000 ÇÃO"));
  ASSERT_TRUE(s->Esperar("Record "));
  s->Teclas({"Escape"});
  ASSERT_TRUE(s->Esperar("Indexes"));
  Sair(*s);
  EXPECT_EQ(Dbfread(pasta / "CUSTOMER.DBF"), registros);
}

// Create Index with an NTX name: the view opens it, the browse follows its order and takes an
// edit through it, and the file read back afterwards holds the edited key in its place.
TEST_F(MalvikArquivosTela, NtxDoCreateIndexNoBrowse) {
  auto s = Malvik({"CUSTOMER"});
  AVisao(*s);
  s->Teclas({"F3"});
  ASSERT_TRUE(s->Esperar("│Index   │"));
  s->Teclas({"i", "Enter"});
  ASSERT_TRUE(s->Esperar("Index CUSTOMER.DBF to..."));
  s->Digitar("cityx.ntx");
  s->Teclas({"Enter"});
  s->Digitar("CITY + NAME");
  s->Teclas({"Enter", "Enter"});
  ASSERT_TRUE(s->Esperar("File indexed"));
  ASSERT_TRUE(s->Esperar("CITYX"));
  // Browse in CITY + NAME order starts on CLIENTE 000 (CIDADE 0, deleted); its CITY edited to
  // ZZZ takes it to the end of the order, and CLIENTE 007 comes first.
  s->Teclas({"F5", "Enter"});
  ASSERT_TRUE(s->Esperar("Record "));
  EXPECT_EQ(s->Tela().find("Can't open index file"), std::string::npos) << s->Tela();
  ASSERT_TRUE(s->Esperar("CLIENTE 007 ÇÃO"));
  s->Teclas({"Right", "Enter", "C-y"});
  s->Digitar("ZZZ");
  s->Teclas({"Enter"});
  ASSERT_TRUE(s->Esperar("ZZZ"));
  s->Teclas({"Escape"});
  ASSERT_TRUE(s->Esperar("Indexes"));
  Sair(*s);
  // Record 1 (CLIENTE 000) now has CITY ZZZ: last in the file's order.
  auto t = TDbfTabela::Abrir(pasta / "CUSTOMER.DBF");
  AbrirNtx(*t, pasta / "CITYX.NTX");
  t->IrUltimo();
  EXPECT_EQ(t->Registro(), 1u);
  EXPECT_EQ(t->Texto("CITY").substr(0, 3), "ZZZ");
  t->IrPrimeiro();
  EXPECT_EQ(t->Registro(), 8u);  // CLIENTE 007, CIDADE 0
  std::uint32_t n = 0;
  for (t->IrPrimeiro(); !t->Eof(); t->Pular()) ++n;
  EXPECT_EQ(n, 300u);
  const std::string depois = Dbfread(pasta / "CUSTOMER.DBF");
  EXPECT_NE(depois.find("*|CLIENTE 000 ÇÃO|ZZZ|nota 0 ção"), std::string::npos) << depois;
}

// A table that cannot open says why, in the table layer's words, on row 3: named on the command
// line, and restored from a view file.
TEST_F(MalvikArquivosTela, TabelaQueNaoAbreDizPorque) {
  fs::remove(memo);
  {
    auto s = Malvik({"CUSTOMER"});
    ASSERT_TRUE(s->Esperar("Memo file not found"));
    EXPECT_NE(s->Linha(3).find("Can't open CUSTOMER.DBF: Memo file not found"), std::string::npos)
        << s->Tela();
    Sair(*s);
  }
  {
    auto t = TDbfTabela::Criar(pasta / "VISTA.VEW", {{"ITEM_NAME", 'C', 10}, {"CONTENTS", 'C', 10}});
    for (const auto& [nome, valor] : std::vector<std::pair<std::string, std::string>>{
             {"cur_dir", ""}, {"n_files", "1"}, {"dbf", "CUSTOMER.D"}, {"", "BF"}}) {
      ASSERT_TRUE(t->Acrescentar());
      t->GravarTexto("ITEM_NAME", nome);
      t->GravarTexto("CONTENTS", valor);
    }
  }
  auto s = Malvik({"VISTA.VEW"});
  ASSERT_TRUE(s->Esperar("Indexes"));
  ASSERT_TRUE(s->Esperar("Memo file not found"));
  EXPECT_NE(s->Linha(3).find("Can't open CUSTOMER.DBF: Memo file not found"), std::string::npos)
      << s->Tela();
  EXPECT_EQ(s->Tela().find("No active field list"), std::string::npos) << s->Tela();
  Sair(*s);
}

// Below 80 x 25 the program says what it needs and waits; every resize and Ctrl-L draws the
// whole screen again, nothing of it lost while the terminal was small.
TEST_F(MalvikArquivosTela, TerminalPequenoRedimensionadoERepintado) {
  auto s = Malvik({"CUSTOMER"}, 70, 20);
  ASSERT_TRUE(s->Esperar("Malvik needs a terminal of at least 80 x 25; this one is 70 x 20."));
  s->Redimensionar(80, 25);
  ASSERT_TRUE(s->Esperar("CLIENTE 001 ÇÃO"));
  ASSERT_TRUE(s->Esperar("Record "));
  const std::string inteira = s->Tela();
  s->Redimensionar(60, 20);
  ASSERT_TRUE(s->Esperar("this one is 60"));  // the notice wraps to the terminal
  s->Teclas({"Down"});  // waits for a terminal that shows the screen
  s->Redimensionar(80, 25);
  ASSERT_TRUE(s->Esperar("CLIENTE 001 ÇÃO"));
  EXPECT_EQ(s->Tela(), inteira);
  // Something writes over the screen behind the program's back; Ctrl-L puts it right.
  teste::ExecutarComando("printf '\\033[2J\\033[HESTRAGADO' > " + Aspas(s->Terminal()));
  ASSERT_TRUE(s->Esperar("ESTRAGADO"));
  s->Teclas({"C-l"});
  ASSERT_TRUE(s->Esperar("ESTRAGADO", true));
  EXPECT_EQ(s->Tela(), inteira);
  s->Teclas({"Escape"});
  ASSERT_TRUE(s->Esperar("Indexes"));
  Sair(*s);
}

// Locate over a table of three million records: "Searching..." shows while it runs, and Esc
// stops it with the pointer back where it was.
TEST_F(MalvikArquivosTela, LocateMostraBuscaEEscPara) {
  {
    auto t = TDbfTabela::Criar(pasta / "BIG.DBF", {{"NOME", 'C', 10}});
    ASSERT_TRUE(t->Acrescentar());
    t->GravarTexto("NOME", "X");
  }
  // The records written as bytes: one record repeated, the count set in the header.
  std::string dbf = LerArquivo(pasta / "BIG.DBF");
  const std::size_t cabecalho = dbf.size() - 12;  // 11-byte record and the end mark
  const std::string registro = dbf.substr(cabecalho, 11);
  constexpr std::uint32_t kRegistros = 3000000;
  dbf.resize(cabecalho);
  dbf.reserve(cabecalho + std::size_t{kRegistros} * 11 + 1);
  for (std::uint32_t i = 0; i < kRegistros; ++i) dbf += registro;
  dbf += '\x1A';
  for (int i = 0; i < 4; ++i) dbf[4 + static_cast<std::size_t>(i)] = static_cast<char>(kRegistros >> (8 * i));
  teste::GravarArquivo(pasta / "BIG.DBF", dbf);

  auto s = Malvik({"BIG"});
  ASSERT_TRUE(s->Esperar("1/3000000"));
  s->Teclas({"F7"});
  ASSERT_TRUE(s->Esperar("│Locate  │"));
  s->Teclas({"l", "Enter"});
  ASSERT_TRUE(s->Esperar("Locate in file BIG.DBF..."));
  s->Digitar("TRIM(NOME) + 'a' = 'Ya'");
  s->Teclas({"Enter", "Enter"});
  ASSERT_TRUE(s->Esperar("Searching..."));
  s->Teclas({"Escape"});
  ASSERT_TRUE(s->Esperar("Search interrupted"));
  EXPECT_NE(s->Tela().find("1/3000000"), std::string::npos) << s->Tela();
  s->Teclas({"Escape"});
  ASSERT_TRUE(s->Esperar("Indexes"));
  Sair(*s);
}

// A CDX leaf whose right sibling leads back to an earlier leaf, or to itself: Locate through
// that order reports the damage, Esc goes back to the view and the program ends normally with
// the terminal given back; neither file changes.
TEST_F(MalvikArquivosTela, IndiceDanificadoEReportadoENaoEncerra) {
  {
    auto t = TDbfTabela::Abrir(pasta / "CUSTOMER.DBF", {.Modo = TDbfModo::Exclusivo});
    t->CriarTag({.Nome = "NAME", .Chave = "NAME"});
  }
  const fs::path cdx = pasta / "CUSTOMER.cdx";
  const std::string bom = LerArquivo(cdx);
  const auto u32 = [](const std::string& b, std::size_t p) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[p])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[p + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[p + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[p + 3])) << 24;
  };
  // The tag's leaves (attribute 2): the first and the last of the chain.
  std::size_t primeira = 0, ultima = 0;
  for (std::size_t p = 1024; p + 512 <= bom.size(); p += 512) {
    if (bom[p] != 2 || bom[p + 1] != 0) continue;
    if (u32(bom, p + 4) == 0xFFFFFFFFu) primeira = p;
    if (u32(bom, p + 8) == 0xFFFFFFFFu) ultima = p;
  }
  ASSERT_NE(primeira, 0u);
  ASSERT_NE(ultima, 0u);
  ASSERT_NE(primeira, ultima);
  {
    auto v = TDbfTabela::Criar(pasta / "VISTA.VEW", {{"ITEM_NAME", 'C', 10}, {"CONTENTS", 'C', 10}});
    for (const auto& [nome, valor] : std::vector<std::pair<std::string, std::string>>{
             {"cur_dir", ""}, {"n_files", "2"}, {"dbf", "CUSTOMER.D"}, {"", "BF"}, {"ntx1", "CUSTOMER.C"}, {"", "DX"}, {"field_n1", "NAME"}, {"field_n1", "CITY"}}) {
      ASSERT_TRUE(v->Acrescentar());
      v->GravarTexto("ITEM_NAME", nome);
      v->GravarTexto("CONTENTS", valor);
    }
  }
  for (const std::size_t alvo : {primeira, ultima}) {
    SCOPED_TRACE(alvo == ultima ? "self-link" : "back to the first leaf");
    std::string danificado = bom;
    for (int i = 0; i < 4; ++i) danificado[ultima + 8 + static_cast<std::size_t>(i)] = static_cast<char>(alvo >> (8 * i));
    teste::GravarArquivo(cdx, danificado);
    auto s = Malvik({"VISTA.VEW"});
    ASSERT_TRUE(s->Esperar("Record "));
    s->Teclas({"F7"});
    ASSERT_TRUE(s->Esperar("│Locate  │"));
    s->Teclas({"l", "Enter"});
    ASSERT_TRUE(s->Esperar("Locate in file CUSTOMER.DBF..."));
    s->Digitar("NAME = 'ZZZ'");
    s->Teclas({"Enter", "Enter"});
    ASSERT_TRUE(s->Esperar("Index file damaged"));
    EXPECT_NE(s->Tela().find("CUSTOMER.cdx"), std::string::npos) << s->Tela();
    // The message on the top line, then the box of the failure that reaches the program (it
    // drops the keys typed before it: the second Escape waits for it).
    s->Teclas({"Escape"});
    ASSERT_TRUE(s->Esperar("Close Table"));
    s->Teclas({"Escape"});
    ASSERT_TRUE(s->Esperar("Indexes")) << s->Tela();
    Sair(*s);
    EXPECT_EQ(LerArquivo(cdx), danificado);
    EXPECT_EQ(Dbfread(pasta / "CUSTOMER.DBF"), registros);
  }
}

// Copy to a table whose memo file is, by a hard link, a symbolic link or a hard link in a
// subfolder, CUSTOMER's own: refused with both names; CUSTOMER's memos read back whole.
TEST_F(MalvikArquivosTela, CopiaSobreMemoLigadoARecusada) {
  const std::string antes = LerArquivo(memo);
  fs::create_directory(pasta / "sub");
  const struct {
    const char* Destino;
    fs::path Ligacao;
    bool Simbolica;
  } casos[] = {
      {"copia", pasta / "COPIA.FPT", false},
      {"link", pasta / "LINK.FPT", true},
      {"sub/customer", pasta / "sub" / "CUSTOMER.FPT", false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Destino);
    if (c.Simbolica) fs::create_symlink(memo, c.Ligacao);
    else fs::create_hard_link(memo, c.Ligacao);
    auto s = Malvik({"CUSTOMER"});
    AVisao(*s);
    s->Teclas({"F6", "Enter"});
    ASSERT_TRUE(s->Esperar("Copy CUSTOMER.DBF to..."));
    s->Digitar(c.Destino);
    s->Teclas({"Enter", "Enter"});
    ASSERT_TRUE(s->Esperar("File in use by another table")) << s->Tela();
    s->Teclas({"Escape"});
    ASSERT_TRUE(s->Esperar("Copy CUSTOMER.DBF to...", true));
    Sair(*s);
    EXPECT_EQ(LerArquivo(memo), antes);
    EXPECT_EQ(Dbfread(pasta / "CUSTOMER.DBF"), registros);
  }
}

}  // namespace
}  // namespace zelt
