// tests/apps/tableutil/malvik_browse_test.cpp
// Malvik's browse: the record moves of the grid, the status line and the Move actions as plain
// functions of a table; then the screen in tmux (the program itself, or the browse driver when
// the view needs indexes, relations or filters): states, appending, delete and recall, cell and
// memo editing, an indexed key moving its row, another program's lock and change, the Move box.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "apps/tableutil/malvik_browse.hpp"
#include "platform/dbf/dbf_areas.hpp"
#include "platform/dbf/dbf_cdx.hpp"
#include "platform/dbf/dbf_tabela.hpp"
#include "platform/tui/tui_teclas.hpp"
#include "support/arquivos_temporarios.hpp"
#include "support/dbfread.hpp"
#include "support/ferramentas_externas.hpp"
#include "support/processo_filho.hpp"
#include "platform/tui/sessao_tmux.hpp"

namespace zelt::malvik {
namespace {

namespace fs = std::filesystem;
using teste::PastaDescartavel;
using teste::TSessaoTmux;

// NOME C10, QTDE N5, DATA D, OBS M; one record per name, QTDE 1, 2, 3..., DATA 2023-12-(28 + i).
void CriarTabela(const fs::path& arquivo, const std::vector<std::string>& nomes, bool comMemo = false,
                 const std::string& tag = {}) {
  std::vector<TDbfCampo> campos{{"NOME", 'C', 10}, {"QTDE", 'N', 5}, {"DATA", 'D', 8}};
  if (comMemo) campos.push_back({"OBS", 'M', 10});
  auto t = TDbfTabela::Criar(arquivo, campos, {.Substituir = true});
  int i = 0;
  for (const std::string& nome : nomes) {
    ASSERT_TRUE(t->Acrescentar());
    t->GravarTexto("NOME", nome);
    t->GravarNumero("QTDE", ++i);
    t->GravarData("DATA", TDateTime::EncodeDate(2023, 12, 28 + (i % 4)));
  }
  if (!tag.empty()) t->CriarTag({.Nome = tag, .Chave = tag}, fs::path(arquivo).replace_extension(".cdx"));
  t->Fechar();
}

std::string NomeDoRegistro(const fs::path& arquivo, std::uint32_t r) {
  auto t = TDbfTabela::Abrir(arquivo);
  t->Ir(r);
  std::string s = t->Texto("NOME");
  return s.erase(s.find_last_not_of(' ') + 1);
}

bool Excluido(const fs::path& arquivo, std::uint32_t r) {
  auto t = TDbfTabela::Abrir(arquivo);
  t->Ir(r);
  return t->Excluido();
}

std::string Memo(const fs::path& arquivo, std::uint32_t r) {
  auto t = TDbfTabela::Abrir(arquivo);
  t->Ir(r);
  return t->Memo("OBS");
}

// --- plain functions --------------------------------------------------------------------------

TEST(MalvikBrowse, SkippedParaNasPontasEContaALinhaNova) {
  PastaDescartavel pasta("zelt_brw");
  CriarTabela(*pasta / "T.DBF", {"A", "B", "C"});
  auto t = TDbfTabela::Abrir(*pasta / "T.DBF");
  struct Caso {
    std::uint32_t De;
    long N;
    bool Acrescentando;
    long Movidos;
    std::uint32_t Para;  // 4: the row for a new record
  };
  const Caso casos[] = {
      {1, 2, false, 2, 3}, {2, 5, false, 1, 3}, {3, 1, false, 0, 3}, {3, 1, true, 1, 4},
      {2, 5, true, 2, 4},  {3, -5, false, -2, 1}, {1, -1, false, 0, 1}, {4, -1, true, -1, 3},
      {4, 1, true, 0, 4},  {2, 0, false, 0, 2},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE("from " + std::to_string(c.De) + " n " + std::to_string(c.N));
    t->Ir(c.De);
    EXPECT_EQ(SKIPPED(*t, c.N, c.Acrescentando), c.Movidos);
    EXPECT_EQ(t->Registro(), c.Para);
  }
  // An empty table never moves and is empty; so is a table whose records are all filtered out.
  CriarTabela(*pasta / "V.DBF", {});
  auto v = TDbfTabela::Abrir(*pasta / "V.DBF");
  v->IrPrimeiro();
  EXPECT_EQ(SKIPPED(*v, 1, true), 0);
  EXPECT_TRUE(EMPTYFILE(*v));
  t->IrPrimeiro();
  EXPECT_FALSE(EMPTYFILE(*t));
  t->DefinirFiltro([](TDbfTabela&) { return false; });
  t->IrPrimeiro();
  EXPECT_TRUE(EMPTYFILE(*t));
}

// Visual FoxPro's binary fields show their values, not their bytes.
TEST(MalvikBrowse, CamposBinariosDoVisualFoxPro) {
  const TDbfAmbiente ambiente{.FormatoData = "dd/mm/yy", .Century = true};
  const auto le = [](std::uint64_t v, int n) {
    std::string b;
    for (int i = 0; i < n; ++i) b += static_cast<char>(v >> (8 * i));
    return b;
  };
  const struct {
    TDbfCampo Campo;
    std::string Bytes;
    const char* Texto;
  } casos[] = {
      {{"QTD", 'I', 4}, le(1234567, 4), "1234567"},
      {{"QTD", 'I', 4}, le(0xFFFFFFFF, 4), "-1"},
      {{"PRECO", 'Y', 8, 4}, le(123456789, 8), "12345.6789"},
      {{"PRECO", 'Y', 8, 4}, le(static_cast<std::uint64_t>(-15000), 8), "-1.5000"},
      {{"QUANDO", 'T', 8}, le(2460676, 4) + le((13 * 3600 + 5 * 60 + 9) * 1000, 4), "31/12/2024 13:05:09"},
      {{"QUANDO", 'T', 8}, std::string(8, '\0'), ""},
      {{"TAXA", 'B', 8, 2}, le(0x4009'21FB'5444'2D18, 8), "3.14"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Texto);
    EXPECT_EQ(TextoBinario(c.Campo, c.Bytes, &ambiente), std::optional<std::string>(c.Texto));
    EXPECT_GE(LarguraBinario(c.Campo, &ambiente), static_cast<int>(std::string_view(c.Texto).size()));
  }
  EXPECT_EQ(TextoBinario({"NOME", 'C', 4}, "abcd", &ambiente), std::nullopt);
}

TEST(MalvikBrowse, TeclaQueTerminaAEdicao) {
  struct Caso {
    int Tecla;
    bool Acrescentando;
    int Proxima;
  };
  const Caso casos[] = {
      {teclas::PgDn, false, teclas::Baixo}, {teclas::PgDn, true, 0},      {teclas::PgUp, false, teclas::Cima},
      {teclas::PgUp, true, 0},              {teclas::Enter, true, teclas::Direita}, {'x', false, teclas::Direita},
      {teclas::Cima, true, teclas::Cima},   {teclas::Baixo, false, teclas::Baixo}, {teclas::F7, false, teclas::F7},
      {teclas::Esc, false, 0},              {teclas::CtrlW, false, 0},
  };
  for (const Caso& c : casos) EXPECT_EQ(EXITKEY(c.Tecla, c.Acrescentando), c.Proxima) << c.Tecla;
}

TEST(MalvikBrowse, LinhaDeStatus) {
  const auto em = [](const std::string& l, int coluna, std::size_t n) { return l.substr(static_cast<std::size_t>(coluna - 1), n); };
  std::string l = LinhaDeStatus({.Insercao = true, .Filtro = true, .Alias = "ITEMS", .Registro = 5, .Quantidade = 12,
                                 .NoTopo = true});
  ASSERT_EQ(l.size(), 78u);
  EXPECT_EQ(em(l, 4, 8), "<Insert>");
  EXPECT_EQ(em(l, 16, 8), "<Filter>");
  EXPECT_EQ(em(l, 41, 17), "   ITEMS->Record ");
  EXPECT_EQ(em(l, 58, 21), "5/12            <bof>");
  l = LinhaDeStatus({.Excluido = true, .Registro = 3, .Quantidade = 3, .NoFundo = true});
  EXPECT_EQ(em(l, 4, 20), std::string(20, ' '));
  EXPECT_EQ(em(l, 28, 9), "<Deleted>");
  EXPECT_EQ(em(l, 41, 17), "          Record ");
  EXPECT_EQ(em(l, 58, 21), "3/3             <eof>");
  EXPECT_EQ(em(LinhaDeStatus({.Vazia = true}), 58, 21), "<none>" + std::string(15, ' '));
  EXPECT_EQ(em(LinhaDeStatus({.Vazia = true, .Acrescentando = true, .Eof = true}), 58, 21), std::string(16, ' ') + "<new>");
  l = LinhaDeStatus({.Eof = true, .Excluido = true});
  EXPECT_EQ(em(l, 28, 9), std::string(9, ' '));
  EXPECT_EQ(em(l, 58, 21), std::string(16, ' ') + "<eof>");
}

TEST(MalvikBrowse, AcoesDoMove) {
  PastaDescartavel pasta("zelt_brw");
  CriarTabela(*pasta / "T.DBF", {"A", "B", "C", "D", "E", "F", "G", "H"});
  TDbfAreas areas;
  areas.Ambiente().FormatoData = "dd/mm/yyyy";
  areas.Ambiente().Century = true;
  areas.Ambiente().Epoch = 1910;
  TDbfTabela& t = areas.Usar(1, *pasta / "T.DBF", {.Modo = TDbfModo::Exclusivo});
  struct Caso {
    char Acao;
    std::uint32_t De;
    std::string Texto;
    std::string Mensagem;
    std::uint32_t Para;
  };
  const Caso casos[] = {
      {'G', 1, "+5", "", 5},
      {'G', 1, " 8", "", 8},
      {'G', 3, "", "Record number not entered", 3},
      {'G', 3, "x5", "Record number not numeric", 3},
      {'G', 3, "9", "Record out of range", 3},
      {'G', 3, "0", "Record out of range", 3},
      {'S', 2, "-3", "", 1},
      {'S', 7, "5", "", 8},
      {'S', 2, "3", "", 5},
      {'S', 2, "", "Skip value not entered", 2},
      {'S', 2, "a", "Skip value not numeric", 2},
      {'S', 2, "0", "Skip value zero", 2},
      {'L', 2, "", "Expression not entered", 2},
      {'L', 2, "NOME", "Expression Type must be Logical", 2},
      {'L', 1, "QTDE > 3", "Found", 4},
      {'L', 4, "QTDE > 3", "Found", 5},  // the current record meets it: from the next one
      {'L', 6, "NOME = 'B'", "Not found", 6},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(std::string(1, c.Acao) + " '" + c.Texto + "' from " + std::to_string(c.De));
    t.Ir(c.De);
    const TResultadoMove r = c.Acao == 'G' ? DO_GOTO(t, c.Texto) : c.Acao == 'S' ? DO_SKIP(t, c.Texto)
                                                                               : DO_LOCATE(t, areas, c.Texto);
    EXPECT_EQ(r.Mensagem, c.Mensagem);
    EXPECT_EQ(t.Registro(), c.Para);
  }
  // Seeks read the text as the key's type: a date by the date settings, a number by its value.
  t.CriarTag({.Nome = "DATA", .Chave = "DATA"}, *pasta / "T.cdx");
  t.CriarTag({.Nome = "QTDE", .Chave = "QTDE"}, *pasta / "T.cdx");
  t.DefinirOrdemPorNome("DATA");
  EXPECT_EQ(ExpressaoDaOrdem(t), "DATA");
  t.Ir(2);
  EXPECT_EQ(DO_SEEK(t, "31/12/2023", 'D', &areas.Ambiente()).Mensagem, "Found");
  EXPECT_EQ(t.Registro(), 3u);
  EXPECT_EQ(DO_SEEK(t, "01/01/2024", 'D', &areas.Ambiente()).Mensagem, "Not found");
  EXPECT_EQ(t.Registro(), 3u);
  EXPECT_EQ(DO_SEEK(t, "", 'D', &areas.Ambiente()).Mensagem, "Expression not entered");
  t.DefinirOrdemPorNome("QTDE");
  EXPECT_EQ(DO_SEEK(t, "6", 'N', &areas.Ambiente()).Mensagem, "Found");
  EXPECT_EQ(t.Registro(), 6u);
}

// --- the screen -------------------------------------------------------------------------------

// The program (or the driver) in tmux in the folder; the status line is row 9.
class TSessaoBrowse : public TSessaoTmux {
 public:
  TSessaoBrowse(const fs::path& pasta, const std::vector<std::string>& argumentos, bool driver = false)
      : TSessaoTmux(driver ? ZELT_MALVIK_BROWSE_DRIVER : ZELT_MALVIK_EXE, argumentos, {}, 80, 25, pasta.string()) {}
  bool Status(const std::string& texto) {
    for (int i = 0; i < 4500; ++i) {
      if (Linha(9).find(texto) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ADD_FAILURE() << "status never showed " << texto << "\n" << Tela();
    return false;
  }
  // Esc leaves the browse for the view, Esc and "Y" the program.
  bool Sair() {
    Teclas({"Escape"});
    if (!Esperar("Record ", true)) return false;
    Teclas({"Escape"});
    if (!Esperar("Exit to DOS? (Y/N)")) return false;
    Teclas({"y"});
    return Esperar("SAIDA 0");
  }
};

TEST(MalvikBrowseTela, TabelaVaziaComecaNaLinhaNovaEDigitarCriaORegistro) {
  PastaDescartavel pasta("zelt_brw");
  CriarTabela(*pasta / "VENDAS.DBF", {});
  TSessaoBrowse s(*pasta, {"VENDAS"});
  ASSERT_TRUE(s.Status("<new>"));
  EXPECT_NE(s.Tela().find("NOME       │ QTDE  │ DATA"), std::string::npos);
  // Nothing is written until the cell is saved.
  EXPECT_EQ(TDbfTabela::Abrir(*pasta / "VENDAS.DBF")->QuantidadeRegistros(), 0u);
  s.Digitar("Zed");
  s.Teclas({"Enter"});
  ASSERT_TRUE(s.Status("1/1"));
  EXPECT_EQ(NomeDoRegistro(*pasta / "VENDAS.DBF", 1), "Zed");
  // Down leaves the new record for the next new row; Up ends appending on the last record.
  s.Teclas({"Down"});
  ASSERT_TRUE(s.Status("<new>"));
  s.Teclas({"Up"});
  ASSERT_TRUE(s.Status("1/1"));
  EXPECT_EQ(TDbfTabela::Abrir(*pasta / "VENDAS.DBF")->QuantidadeRegistros(), 1u);
  EXPECT_TRUE(s.Sair());
}

TEST(MalvikBrowseTela, EstadosApagarRecuperarEInsercao) {
  PastaDescartavel pasta("zelt_brw");
  CriarTabela(*pasta / "VENDAS.DBF", {"ANA", "BIA", "CAIO"});
  TSessaoBrowse s(*pasta, {"VENDAS"});
  ASSERT_TRUE(s.Status("Record 1/3"));
  s.Teclas({"Down", "Down"});
  ASSERT_TRUE(s.Status("3/3"));
  s.Teclas({"Up", "Up", "Up"});
  ASSERT_TRUE(s.Status("1/3             <bof>"));
  // Past the last record the grid enters append mode on the new row.
  s.Teclas({"C-NPage"});
  ASSERT_TRUE(s.Status("3/3"));
  s.Teclas({"Down"});
  ASSERT_TRUE(s.Status("<new>"));
  s.Teclas({"Up"});
  ASSERT_TRUE(s.Status("3/3"));
  s.Teclas({"DC"});
  ASSERT_TRUE(s.Status("<Deleted>"));
  EXPECT_TRUE(Excluido(*pasta / "VENDAS.DBF", 3));
  s.Teclas({"DC"});
  ASSERT_TRUE(s.Esperar("<Deleted>", true));
  EXPECT_FALSE(Excluido(*pasta / "VENDAS.DBF", 3));
  s.Teclas({"IC"});
  ASSERT_TRUE(s.Status("<Insert>"));
  s.Teclas({"IC"});
  ASSERT_TRUE(s.Esperar("<Insert>", true));
  EXPECT_TRUE(s.Sair());
}

TEST(MalvikBrowseTela, ChaveIndexadaAlteradaLevaALinhaComORegistro) {
  PastaDescartavel pasta("zelt_brw");
  CriarTabela(*pasta / "VENDAS.DBF", {"BIA", "ANA", "CAIO"}, false, "NOME");
  TSessaoBrowse s(*pasta, {"T=VENDAS.DBF", "I=VENDAS.cdx"}, true);
  ASSERT_TRUE(s.Status("Record 2/3"));  // ANA first in the order
  EXPECT_NE(s.Linha(12).find("ANA"), std::string::npos) << s.Tela();
  s.Teclas({"Enter", "C-y"});
  s.Digitar("ZECA");
  s.Teclas({"Enter"});
  // The record moved to the end of the order and the cursor with it: nothing follows it, the
  // others come above.
  ASSERT_TRUE(s.Esperar("ZECA"));
  ASSERT_TRUE(s.Status("Record 2/3"));
  EXPECT_NE(s.Linha(12).find("ZECA"), std::string::npos) << s.Tela();
  EXPECT_EQ(s.Linha(13).find("BIA"), std::string::npos) << s.Tela();
  s.Teclas({"Up"});
  ASSERT_TRUE(s.Status("Record 3/3"));
  EXPECT_NE(s.Linha(12).find("CAIO"), std::string::npos) << s.Tela();
  EXPECT_NE(s.Linha(13).find("ZECA"), std::string::npos) << s.Tela();
  s.Teclas({"C-PPage"});
  ASSERT_TRUE(s.Status("Record 1/3"));
  EXPECT_NE(s.Linha(12).find("BIA"), std::string::npos) << s.Tela();
  EXPECT_EQ(NomeDoRegistro(*pasta / "VENDAS.DBF", 2), "ZECA");
  {
    auto t = TDbfTabela::Abrir(*pasta / "VENDAS.DBF");
    auto& bag = t->AbrirIndice(*pasta / "VENDAS.cdx");
    EXPECT_TRUE(VerificarCdx(bag, *t).empty());
  }
  EXPECT_TRUE(s.Sair());
}

TEST(MalvikBrowseTela, TravaDeOutroProgramaAbortadaNaoGravaEMudancaDeleApareceNoRefresco) {
  PastaDescartavel pasta("zelt_brw");
  CriarTabela(*pasta / "VENDAS.DBF", {"ANA", "BIA", "CAIO"});
  TSessaoBrowse s(*pasta, {"VENDAS"});
  ASSERT_TRUE(s.Status("Record 1/3"));
  auto outro = TDbfTabela::Abrir(*pasta / "VENDAS.DBF");
  ASSERT_TRUE(outro->TravarRegistro(1));
  s.Teclas({"Enter", "C-y"});
  s.Digitar("XX");
  s.Teclas({"Enter"});
  ASSERT_TRUE(s.Esperar("Unable to obtain a record lock"));
  s.Teclas({"Enter"});  // Abort
  ASSERT_TRUE(s.Esperar("Unable to obtain a record lock", true));
  ASSERT_TRUE(s.Esperar("ANA"));
  EXPECT_EQ(NomeDoRegistro(*pasta / "VENDAS.DBF", 1), "ANA");
  // The other program writes: the idle refresh shows it, and the new count.
  outro->Ir(2);
  ASSERT_TRUE(outro->TravarRegistro(2));
  outro->GravarTexto("NOME", "BRUNO");
  outro->Commit();
  ASSERT_TRUE(outro->Acrescentar());
  outro->GravarTexto("NOME", "DORA");
  outro->Commit();
  outro->Destravar();
  ASSERT_TRUE(s.Esperar("BRUNO"));
  ASSERT_TRUE(s.Status("1/4"));
  ASSERT_TRUE(s.Esperar("DORA"));
  outro.reset();
  EXPECT_TRUE(s.Sair());
}

TEST(MalvikBrowseTela, MemoNaJanela) {
  PastaDescartavel pasta("zelt_brw");
  CriarTabela(*pasta / "VENDAS.DBF", {"ANA"}, true);
  TSessaoBrowse s(*pasta, {"VENDAS"});
  ASSERT_TRUE(s.Esperar("<Memo>"));
  s.Teclas({"End", "Enter"});
  ASSERT_TRUE(s.Esperar("  OBS  "));
  s.Digitar("primeira linha");
  s.Teclas({"Escape"});
  ASSERT_TRUE(s.Esperar("Ok To Lose Changes? (Y/N)"));
  s.Teclas({"n"});
  ASSERT_TRUE(s.Esperar("Ok To Lose Changes? (Y/N)", true));
  s.Teclas({"C-w"});
  ASSERT_TRUE(s.Esperar("  OBS  ", true));
  EXPECT_EQ(Memo(*pasta / "VENDAS.DBF", 1), "primeira linha");
  // A change left with Esc and "Y" writes nothing.
  s.Teclas({"Enter"});
  ASSERT_TRUE(s.Esperar("primeira linha"));
  s.Digitar("X");
  s.Teclas({"Escape"});
  ASSERT_TRUE(s.Esperar("Ok To Lose Changes? (Y/N)"));
  s.Teclas({"y"});
  ASSERT_TRUE(s.Esperar("  OBS  ", true));
  EXPECT_EQ(Memo(*pasta / "VENDAS.DBF", 1), "primeira linha");
  EXPECT_TRUE(s.Sair());
}

TEST(MalvikBrowseTela, CaixaMoveSeekGotoLocateSkip) {
  PastaDescartavel pasta("zelt_brw");
  CriarTabela(*pasta / "VENDAS.DBF", {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J"}, false, "DATA");
  TSessaoBrowse s(*pasta, {"T=VENDAS.DBF", "I=VENDAS.cdx"}, true);
  ASSERT_TRUE(s.Status("Record "));
  const auto mover = [&](const char* item, const std::string& titulo, const std::string& texto) {
    s.Teclas({"F7"});
    ASSERT_TRUE(s.Esperar("│Seek    │"));
    s.Teclas({item, "Enter"});
    ASSERT_TRUE(s.Esperar(titulo));
    s.Teclas({"Enter", "C-y"});
    s.Digitar(texto);
    s.Teclas({"Enter", "Enter"});
    ASSERT_TRUE(s.Esperar(titulo, true));
  };
  mover("G", "Move pointer in file VENDAS.DBF to...", "+5");
  ASSERT_TRUE(s.Status("Record 5/10"));
  mover("S", "Skip records in file VENDAS.DBF...", " -30");  // a blank first: tmux reads "-" as an option
  ASSERT_TRUE(s.Status("Record 4/10"));  // the first in date order (28/12: records 4 and 8)
  mover("L", "Locate in file VENDAS.DBF...", "NOME = 'H'");
  ASSERT_TRUE(s.Status("Record 8/10"));
  ASSERT_TRUE(s.Esperar("Found"));
  mover("Home", "Seek in file VENDAS.DBF...", "31/12/2023");  // "S" would find Skip
  ASSERT_TRUE(s.Status("Record 3/10"));
  EXPECT_TRUE(s.Sair());
}

TEST(MalvikBrowseTela, VisaoComRelacaoApagaNaTabelaRelacionada) {
  PastaDescartavel pasta("zelt_brw");
  CriarTabela(*pasta / "VENDAS.DBF", {"ANA", "BIA"});
  CriarTabela(*pasta / "CLIENTES.DBF", {"BIA", "ANA"}, false, "NOME");
  TSessaoBrowse s(*pasta, {"/V", "T=VENDAS.DBF", "T=CLIENTES.DBF", "I=CLIENTES.cdx", "R=NOME", "F=QTDE > 0"}, true);
  ASSERT_TRUE(s.Status("Record 1/2"));
  EXPECT_NE(s.Tela().find("CLIENTES->"), std::string::npos);
  // The heading takes two lines: the separator meets the frame on row 12.
  EXPECT_EQ(s.Linha(12).rfind("╞═", 0), 0u) << s.Tela();
  // To the related table's QTDE column: ANA is its record 2.
  s.Teclas({"End"});
  ASSERT_TRUE(s.Status("CLIENTES->Record 2/2"));
  EXPECT_NE(s.Linha(9).find("<Filter>"), std::string::npos);
  s.Teclas({"DC"});
  ASSERT_TRUE(s.Status("<Deleted>"));
  EXPECT_TRUE(Excluido(*pasta / "CLIENTES.DBF", 2));
  EXPECT_FALSE(Excluido(*pasta / "VENDAS.DBF", 1));
  // Browse View appends nothing: past the last record the grid stays.
  s.Teclas({"Down", "Down"});
  ASSERT_TRUE(s.Status("CLIENTES->Record 1/2"));
  EXPECT_EQ(s.Tela().find("<new>"), std::string::npos);
  EXPECT_TRUE(s.Sair());
}

// A Visual FoxPro table (4-byte binary memo pointers) as python3-dbf writes it: a record
// appended in the browse holds an empty memo, whose window opens, takes a text and saves it;
// dbfread and python3-dbf read the table afterwards.
TEST(MalvikBrowseTela, MemoDoRegistroAcrescentadoEmTabelaVisualFoxPro) {
  PastaDescartavel pasta("zelt_brw");
  const auto r = teste::ExecutarComando(
      teste::Python() + " -W ignore -c " +
      teste::Aspas("import sys, dbf\n"
                   "t = dbf.Table(sys.argv[1], 'NOME C(10); OBS M', dbf_type='vfp', codepage='cp850')\n"
                   "t.open(mode=dbf.READ_WRITE)\n"
                   "t.append(('ANA', 'memo da ana'))\n"
                   "t.close()\n") +
      " " + teste::Aspas(*pasta / "VFP.DBF") + " 2>&1");
  ASSERT_EQ(r.codigo, 0) << r.texto;
  TSessaoBrowse s(*pasta, {"VFP"});
  ASSERT_TRUE(s.Status("1/1"));
  s.Teclas({"Down"});
  ASSERT_TRUE(s.Status("<new>"));
  s.Digitar("NOVO");
  s.Teclas({"Enter"});
  ASSERT_TRUE(s.Status("2/2"));
  s.Teclas({"End", "Enter"});
  ASSERT_TRUE(s.Esperar("  OBS  "));
  s.Digitar("memo novo");
  s.Teclas({"C-w"});
  ASSERT_TRUE(s.Esperar("  OBS  ", true));
  EXPECT_TRUE(s.Sair());
  EXPECT_EQ(teste::Dbfread(*pasta / "VFP.DBF"), " |ANA|memo da ana\n |NOVO|memo novo\n");
  const auto p = teste::ExecutarComando(
      teste::Python() + " -W ignore -c " +
      teste::Aspas("import sys, dbf\n"
                   "t = dbf.Table(sys.argv[1])\n"
                   "t.open(mode=dbf.READ_ONLY)\n"
                   "for r in t: print(r.nome.strip() + '|' + r.obs)\n") +
      " " + teste::Aspas(*pasta / "VFP.DBF") + " 2>&1");
  EXPECT_EQ(p.codigo, 0) << p.texto;
  EXPECT_EQ(p.texto, "ANA|memo da ana\nNOVO|memo novo\n");
}

}  // namespace
}  // namespace zelt::malvik
