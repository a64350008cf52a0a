// tests/apps/tableutil/malvik_rede_test.cpp
// Malvik's shared use beside another program: the other program is a child process that holds
// the table (exclusively, a record lock or a file lock) until told to let go. The waits are
// counted, not slept, and letting go happens inside a wait, so a retry after release is seen
// without timing anything.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "apps/tableutil/malvik_comum.hpp"
#include "apps/tableutil/malvik_rede.hpp"
#include "apps/tableutil/malvik_vista.hpp"
#include "platform/dbf/dbf_areas.hpp"
#include "platform/dbf/dbf_erros.hpp"
#include "platform/dbf/dbf_tabela.hpp"
#include "support/arquivos_temporarios.hpp"
#include "support/processo_interrompido.hpp"
#include "tests/apps/tableutil/outro_programa.hpp"

namespace zelt {
namespace {

using namespace std::chrono_literals;
using teste::PastaDescartavel;

struct TAlertaGravado {
  std::string Mensagem;
  std::vector<std::string> Botoes;
};

class MalvikRede : public ::testing::Test {
 protected:
  void SetUp() override {
    arquivo = (pasta / "SALES.DBF").string();
    auto t = TDbfTabela::Criar(arquivo, {{"NOME", 'C', 10}, {"QTDE", 'N', 5, 0}});
    for (const char* nome : {"ANA", "BIA", "CAIO"}) {
      ASSERT_TRUE(t->Acrescentar());
      t->GravarTexto("NOME", nome);
      if (std::string(nome) == "BIA") t->Excluir();
    }
    t->Fechar();
  }

  TMalvikRede Rede() {
    return TMalvikRede(
        areas,
        [this](std::string_view m, const std::vector<std::string>& b) {
          alertas.push_back({std::string(m), b});
          const int r = respostas.empty() ? 1 : respostas.front();
          if (!respostas.empty()) respostas.erase(respostas.begin());
          return r;
        },
        [this](std::chrono::milliseconds t) {
          esperas.push_back(t);
          if (aoEsperar) aoEsperar();
        });
  }

  static std::function<void()> Abrir(const std::string& arquivo, TDbfModo modo,
                                     const std::function<void(TDbfTabela&)>& depois = {}) {
    return [=] {
      static std::unique_ptr<TDbfTabela> mantida;  // lives until the child ends
      TDbfOpcoes o;
      o.Modo = modo;
      mantida = TDbfTabela::Abrir(arquivo, o);
      if (depois) depois(*mantida);
    };
  }

  PastaDescartavel pasta{"zelt_malvik"};
  std::string arquivo;
  TDbfAreas areas;
  std::vector<TAlertaGravado> alertas;
  std::vector<int> respostas;  // the buttons chosen, in order; then Abort
  std::vector<std::chrono::milliseconds> esperas;
  std::function<void()> aoEsperar;
};

TEST_F(MalvikRede, AbreDepoisQueOOutroSolta) {
  TOutroPrograma outro(Abrir(arquivo, TDbfModo::Exclusivo));
  aoEsperar = [&] { outro.Soltar(); };
  auto rede = Rede();
  // One second is one try: the question comes before the second, which Retry allows.
  respostas = {2};
  ASSERT_TRUE(rede.NETUSE(arquivo));
  EXPECT_EQ(esperas, (std::vector<std::chrono::milliseconds>{1000ms}));
  ASSERT_EQ(alertas.size(), 1u);
  EXPECT_EQ(alertas[0].Mensagem, "Unable to open file in;shared mode");
  EXPECT_EQ(areas.Alias(), "SALES");
  EXPECT_EQ(areas.Tabela()->Modo(), TDbfModo::Compartilhado);
}

// A table this user may only read (another user's files): Malvik opens it for browsing, read
// only, and says it cannot be changed. The user is a child process run as "nobody".
TEST_F(MalvikRede, TabelaQueSoPodeSerLidaAbreParaConsulta) {
  if (::geteuid() != 0) GTEST_SKIP() << "trocar de usuário pede root";
  std::filesystem::permissions(*pasta, std::filesystem::perms::others_read | std::filesystem::perms::others_exec,
                               std::filesystem::perm_options::add);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    int codigo = 99;
    try {
      if (::setgid(65534) == 0 && ::setuid(65534) == 0) {
        auto rede = Rede();
        codigo = !rede.NETUSE(arquivo)                                   ? 1
                 : !areas.Tabela()->SomenteLeitura()                     ? 2
                 : alertas.size() != 1                                   ? 3
                 : alertas[0].Mensagem.find("SALES.DBF is read-only") != 0 ? 4
                                                                         : 0;
      }
    } catch (...) {
    }
    ::_exit(codigo);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A table a killed program left with its index behind: the open builds it again and says so.
TEST_F(MalvikRede, AberturaDizOQueReconstruiu) {
  {
    auto t = TDbfTabela::Abrir(arquivo, {.Modo = TDbfModo::Exclusivo});
    t->CriarTag({.Nome = "NOME", .Chave = "NOME"});
  }
  ASSERT_TRUE(teste::MortoNoPonto([&](const auto& aqui) {
    auto t = TDbfTabela::Abrir(arquivo, {.Modo = TDbfModo::Exclusivo});
    ASSERT_TRUE(t->Acrescentar());
    t->GravarTexto("NOME", "DANI");
    t->Ir(1);  // written, its key held back under the index's mark
    aqui();
  }));
  TMalvikRede rede = Rede();
  ASSERT_TRUE(rede.NETUSE(arquivo));
  ASSERT_EQ(alertas.size(), 1u);
  EXPECT_EQ(alertas[0].Mensagem,
            "SALES.cdx rebuilt: a program killed while changing it left it incomplete");
  EXPECT_EQ(alertas[0].Botoes, std::vector<std::string>{"Ok"});
  TDbfTabela& t = *areas.Tabela();
  t.DefinirOrdemPorNome("NOME");
  ASSERT_TRUE(t.Buscar("DANI"));
  EXPECT_EQ(t.Registro(), 4u);
}

// Killed inside a Replace of all records while another station holds the table: the bag keeps
// its mark, and the next open cannot build it again with the table held. It says so, seeks
// read the table instead (never the record the old key led to), and once the other station
// lets go the next open builds the bag and says that too. A record a killed append left past
// the count is told the same way: kept while the table is held, dropped after.
TEST_F(MalvikRede, AberturaAoLadoDeOutroProgramaDizOQueNaoPodeReconstruir) {
  {
    auto t = TDbfTabela::Abrir(arquivo, {.Modo = TDbfModo::Exclusivo});
    t->CriarTag({.Nome = "NOME", .Chave = "NOME"});
  }
  auto outro = std::make_unique<TOutroPrograma>(Abrir(arquivo, TDbfModo::Compartilhado));
  ASSERT_TRUE(teste::MortoNoPonto([&](const auto& aqui) {
    auto t = TDbfTabela::Abrir(arquivo, {.Modo = TDbfModo::Compartilhado});
    ASSERT_TRUE(t->TravarArquivo());
    t->IniciarLote();
    t->Ir(1);
    t->GravarTexto("NOME", "ZULU");
    t->Ir(2);  // record 1 and its key written, under the command's mark
    // A record's bytes past the count, as an append killed before its count leaves them.
    const std::string registro = " YARA          0";
    std::FILE* f = std::fopen(arquivo.c_str(), "r+b");
    std::fseek(f, static_cast<long>(t->TamanhoCabecalho() + 3u * t->TamanhoRegistro()), SEEK_SET);
    std::fwrite(registro.data(), 1, registro.size(), f);
    std::fclose(f);
    aqui();
  }));
  {
    TMalvikRede rede = Rede();
    ASSERT_TRUE(rede.NETUSE(arquivo));
    ASSERT_EQ(alertas.size(), 1u);
    EXPECT_EQ(alertas[0].Mensagem,
              "SALES.DBF: a record a killed program may have left half appended;is kept, as another station holds "
              "the table. Close it at the other stations;and open it again to drop it;"
              "SALES.cdx may not match SALES.DBF: a killed program left it unfinished;It cannot be rebuilt while "
              "another station holds the table:;seeks read the table instead (slower), and the table takes no "
              "changes.;Close SALES.DBF at the other stations and open it again to rebuild it");
    TDbfTabela& t = *areas.Tabela();
    t.DefinirOrdemPorNome("NOME");
    ASSERT_TRUE(t.Buscar("ZULU"));
    EXPECT_EQ(t.Registro(), 1u);
    areas.Fechar(0);
  }
  outro->Soltar();
  alertas.clear();
  TMalvikRede rede = Rede();
  ASSERT_TRUE(rede.NETUSE(arquivo));
  ASSERT_EQ(alertas.size(), 1u);
  EXPECT_EQ(alertas[0].Mensagem,
            "SALES.DBF: a record a killed program left half appended was dropped;"
            "SALES.cdx rebuilt: a program killed while changing it left it incomplete");
  TDbfTabela& t = *areas.Tabela();
  EXPECT_EQ(t.QuantidadeRegistros(), 3u);
  t.DefinirOrdemPorNome("NOME");
  ASSERT_TRUE(t.Buscar("ZULU"));
  EXPECT_EQ(t.Registro(), 1u);
}

TEST_F(MalvikRede, AberturaPerguntaAbortarOuRepetir) {
  TOutroPrograma outro(Abrir(arquivo, TDbfModo::Compartilhado));
  auto rede = Rede();
  // Exclusive under another program's shared use: one second, Retry, one more, Abort.
  respostas = {2, 1};
  EXPECT_FALSE(rede.NETUSE(arquivo, {.Exclusivo = 1}));
  ASSERT_EQ(alertas.size(), 2u);
  EXPECT_EQ(alertas[0].Mensagem, "Unable to open file in;exclusive mode");
  EXPECT_EQ(alertas[0].Botoes, (std::vector<std::string>{"Abort", "Retry"}));
  EXPECT_EQ(esperas, (std::vector<std::chrono::milliseconds>{1000ms, 1000ms}));
  EXPECT_EQ(areas.Tabela(), nullptr);

  // Quiet callers give up without asking; three seconds are three tries apart.
  alertas.clear();
  esperas.clear();
  EXPECT_FALSE(rede.NETUSE(arquivo, {.Exclusivo = 1, .Segundos = 3, .Quieto = true}));
  EXPECT_TRUE(alertas.empty());
  EXPECT_EQ(esperas.size(), 3u);

  // Shared use off: opens are exclusive, and a missing file is no conflict to retry.
  esperas.clear();
  rede.NETMODE(false);
  EXPECT_FALSE(rede.NETUSE(arquivo, {.Quieto = true}));
  EXPECT_FALSE(rede.NETUSE((pasta / "NONE.DBF").string()));
  EXPECT_EQ(esperas.size(), 1u);
  EXPECT_FALSE(rede.UltimoErro().empty());
  outro.Soltar();
  ASSERT_TRUE(rede.NETUSE(arquivo));
  EXPECT_EQ(areas.Tabela()->Modo(), TDbfModo::Exclusivo);
}

TEST_F(MalvikRede, TravaDeRegistroEAcrescimo) {
  TOutroPrograma outro(Abrir(arquivo, TDbfModo::Compartilhado, [](TDbfTabela& t) {
    t.Ir(1);
    if (!t.TravarRegistro()) throw std::runtime_error("lock");
  }));
  auto rede = Rede();
  ASSERT_TRUE(rede.NETUSE(arquivo));
  areas.Tabela()->Ir(1);
  EXPECT_FALSE(rede.NETRLOCK());
  ASSERT_EQ(alertas.size(), 1u);
  EXPECT_EQ(alertas[0].Mensagem, "Unable to obtain a record lock");
  EXPECT_EQ(esperas, (std::vector<std::chrono::milliseconds>{500ms, 500ms}));

  // Shared use off: true at once, nothing locked.
  rede.NETMODE(false);
  EXPECT_TRUE(rede.NETRLOCK());
  EXPECT_FALSE(areas.Tabela()->RegistroTravado(1));
  rede.NETMODE(true);

  // Released while waiting: the next try locks it.
  alertas.clear();
  esperas.clear();
  aoEsperar = [&] { outro.Soltar(); };
  EXPECT_TRUE(rede.NETRLOCK());
  EXPECT_TRUE(areas.Tabela()->RegistroTravado(1));
  EXPECT_TRUE(alertas.empty());
  EXPECT_EQ(esperas.size(), 1u);
}

TEST_F(MalvikRede, AcrescimoSobTravaDeArquivo) {
  TOutroPrograma outro(Abrir(arquivo, TDbfModo::Compartilhado, [](TDbfTabela& t) {
    if (!t.TravarArquivo()) throw std::runtime_error("lock");
  }));
  auto rede = Rede();
  ASSERT_TRUE(rede.NETUSE(arquivo));
  respostas = {2, 1};
  EXPECT_FALSE(rede.NETAPPBLANK());
  ASSERT_EQ(alertas.size(), 2u);
  EXPECT_EQ(alertas[1].Mensagem, "Unable to append new record");
  EXPECT_EQ(esperas.size(), 4u);
  EXPECT_EQ(areas.Tabela()->QuantidadeRegistros(), 3u);

  esperas.clear();
  aoEsperar = [&] { outro.Soltar(); };
  EXPECT_TRUE(rede.NETAPPBLANK());
  EXPECT_EQ(areas.Tabela()->QuantidadeRegistros(), 4u);
}

TEST_F(MalvikRede, PackEZapPrecisamDaTabelaSozinha) {
  for (const bool zap : {false, true}) {
    SCOPED_TRACE(zap ? "zap" : "pack");
    alertas.clear();
    TOutroPrograma outro(Abrir(arquivo, TDbfModo::Compartilhado));
    auto rede = Rede();
    ASSERT_TRUE(rede.NETUSE(arquivo));
    EXPECT_FALSE(zap ? rede.NETZAP() : rede.NETPACK());
    ASSERT_EQ(alertas.size(), 1u);
    EXPECT_EQ(alertas[0].Mensagem, zap ? "ZAP failed;Unable to obtain exclusive use of file"
                                       : "PACK failed;Unable to obtain exclusive use of file");
    EXPECT_EQ(areas.Tabela(), nullptr);  // the caller drops it from the view
    EXPECT_EQ(areas.Alias(), "");
  }
  // Alone: packed, and shared again so that others may open it.
  auto rede = Rede();
  ASSERT_TRUE(rede.NETUSE(arquivo));
  ASSERT_TRUE(rede.NETPACK());
  ASSERT_NE(areas.Tabela(), nullptr);
  EXPECT_EQ(areas.Tabela()->QuantidadeRegistros(), 2u);
  EXPECT_EQ(areas.Tabela()->Modo(), TDbfModo::Compartilhado);
  EXPECT_EQ(areas.Alias(), "SALES");
  { TOutroPrograma outro(Abrir(arquivo, TDbfModo::Compartilhado)); }
  ASSERT_TRUE(rede.NETZAP());
  EXPECT_EQ(areas.Tabela()->QuantidadeRegistros(), 0u);

  // Shared use off: the exclusive table is packed where it is.
  rede.NETMODE(false);
  ASSERT_TRUE(rede.NETUSE(arquivo));
  ASSERT_TRUE(rede.NETPACK());
  EXPECT_EQ(areas.Tabela()->Modo(), TDbfModo::Exclusivo);
}

// The structure editor's work files a killed session left: gone after the next exclusive
// open in their folder (whole or cut short), unless a running editor holds them.
TEST(MalvikSobras, ObraDeSessaoMortaERemovidaNaAberturaExclusiva) {
  PastaDescartavel pasta("zelt_malvik_sobras");
  namespace fs = std::filesystem;
  TDbfTabela::Criar(pasta / "SALES.DBF", {{"NOME", 'C', 6}})->Fechar();
  const auto estrutura = [&] {
    TDbfTabela::Criar(pasta / "mmllvvkk.ext", {{"FIELD_NAME", 'C', 10}, {"FIELD_TYPE", 'C', 1}},
                      {.Substituir = true})->Fechar();
  };
  const struct {
    const char* Caso;
    std::function<void()> Deixar;
    bool Fica;
  } casos[] = {
      {"whole", estrutura, false},
      {"cut short", [&] { teste::GravarArquivo(pasta / "MMLLVVKK.EXT", std::string("\x03\x7c", 2)); }, false},
      {"an older run's text", [&] { teste::GravarArquivo(pasta / "mmllvvkk.txt", "ANA   \r\n"); }, false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Caso);
    c.Deixar();
    TDbfAreas areas;
    TMalvikRede rede(areas, {}, [](std::chrono::milliseconds) {});
    ASSERT_TRUE(rede.NETUSE((pasta / "SALES.DBF").string(), {.Exclusivo = 1}));
    EXPECT_EQ(fs::exists(pasta / "mmllvvkk.ext") || fs::exists(pasta / "MMLLVVKK.EXT") ||
                  fs::exists(pasta / "mmllvvkk.txt"),
              c.Fica);
  }
  // A running editor's structure table stays.
  estrutura();
  auto emUso = TDbfTabela::Abrir(pasta / "mmllvvkk.ext", {.Modo = TDbfModo::Exclusivo});
  TDbfAreas areas;
  TMalvikRede rede(areas, {}, [](std::chrono::milliseconds) {});
  ASSERT_TRUE(rede.NETUSE((pasta / "SALES.DBF").string(), {.Exclusivo = 1}));
  EXPECT_TRUE(fs::exists(pasta / "mmllvvkk.ext"));
}

// The name on the command line opens the table it names in its own letter case when the
// folder holds case twins (notas.dbf and NOTAS.DBF), as the program opens it: the command
// line, the start's choice of file, the shared-use open. "notas" used to open NOTAS.DBF.
TEST(MalvikNomes, LinhaDeComandoAbreATabelaDoNomeDado) {
  PastaDescartavel pasta("zelt_malvik_gemeas");
  for (const char* nome : {"notas.dbf", "NOTAS.DBF", "SOLO.DBF"}) {
    // Made under another name: the layer takes a new name for its case twin's.
    auto t = TDbfTabela::Criar(pasta / "NOVA.DBF", {{"DE", 'C', 10}});
    ASSERT_TRUE(t->Acrescentar());
    t->GravarTexto("DE", nome);
    t->Fechar();
    fs::rename(pasta / "NOVA.DBF", pasta / nome);
  }
  const struct {
    const char* Digitado;
    const char* Aberta;
  } casos[] = {
      {"notas", "notas.dbf"},     {"notas.dbf", "notas.dbf"}, {"NOTAS", "NOTAS.DBF"},
      {"NOTAS.DBF", "NOTAS.DBF"}, {"solo", "SOLO.DBF"},  // alone, found in any case
  };
  const fs::path antes = fs::current_path();
  fs::current_path(*pasta);
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Digitado);
    const std::string inicial = malvik::ArquivoInicial(
        malvik::PARSECOMMLINE(c.Digitado, "", "").Arquivo, malvik::ExisteArquivo);
    TDbfAreas areas;
    TMalvikRede rede(
        areas, [](std::string_view, const std::vector<std::string>&) { return 1; },
        [](std::chrono::milliseconds) {});
    ASSERT_TRUE(rede.NETUSE(inicial));
    EXPECT_EQ(areas.Tabela()->Texto("DE"),
              std::string(c.Aberta) + std::string(10 - std::string(c.Aberta).size(), ' '));
  }
  fs::current_path(antes);
}

}  // namespace
}  // namespace zelt
