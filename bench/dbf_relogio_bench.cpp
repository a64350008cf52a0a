// bench/dbf_relogio_bench.cpp
// What a table open shared costs beside another program that writes it (the sales system, all
// day), at 10,000, 1,000,000 and 3,000,000 records (CODIGO C10 with a structural bag on it, a
// memo on every 100th record), on fine times (second argument 0) and on a folder whose times
// go by whole seconds (1: the folder named by ZELT_BENCH_PASTA_SEGUNDOS, e.g. an ext4 made
// with -I 128 on a loop device, else the layer told its clock goes by seconds). The figure to
// keep for every row: flat across the sizes, on both clocks.
//   BM_FimDeSubstituirUmRegistro   a one-record Replace under the file lock right after another
//                                  open wrote a record: the command's end checks nothing (no
//                                  program writes beside the file lock).
//   BM_FimDeAcrescentarUmRegistro  a one-record append command (Append From, an import) right
//                                  after another open wrote: its end checks the records
//                                  appended since it began, not the table.
//   BM_AbrirGravavel               a writable open (and close) of a table whose memo file only
//                                  another program wrote, an hour ago: the first open (outside
//                                  the time) reads the records and seals it, the next ones, timed,
//                                  read none.
//   BM_BuscaQueFalhaDepoisDeAcrescimo  a seek for a code the table lacks, in the order of a bag
//                                  not used (IndiceNaoUsado), after another open appended a
//                                  record: the appended record read, not the table.
// The test run (ctest) takes the 10,000-record rows only; the larger ones run by hand, in a
// Release build: dbf_relogio_bench.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string>
#include <utility>

#include "platform/dbf/dbf_cdx.hpp"
#include "platform/dbf/dbf_tabela.hpp"

namespace {

using namespace zelt;
namespace fs = std::filesystem;

TRelogioDaPasta EmSegundos(const fs::path&) { return TRelogioDaPasta::Segundos; }

// The folder of the clock asked, and the clock set for the round's opens.
fs::path PastaDoRelogio(bool segundos) {
  static const fs::path fina = [] {
    std::string nome = (fs::temp_directory_path() / "zelt_relogio_bench_XXXXXX").string();
    if (::mkdtemp(nome.data()) == nullptr) std::abort();
    return fs::path(nome);
  }();
  GRelogioDaPasta = nullptr;
  if (!segundos) return fina;
  if (const char* p = std::getenv("ZELT_BENCH_PASTA_SEGUNDOS"); p != nullptr && *p != '\0') return p;
  GRelogioDaPasta = EmSegundos;
  return fina / "segundos";
}

// The table of n records on the clock asked, made once for each row (uso); its memo file as
// another program leaves it (no seal of ours) and both files last written an hour ago.
fs::path Tabela(const std::string& uso, std::uint32_t n, bool segundos) {
  static std::map<std::pair<std::string, bool>, fs::path> feitas;
  const fs::path pasta = PastaDoRelogio(segundos);
  const std::string nome = uso + std::to_string(n);
  if (auto it = feitas.find({nome, segundos}); it != feitas.end()) return it->second;
  fs::create_directories(pasta);
  const fs::path arquivo = pasta / (nome + ".DBF");
  TDbfOpcoesCriacao o;
  o.Abertura.FsyncNoCommit = false;
  o.Substituir = true;
  auto t = TDbfTabela::Criar(arquivo, {{"CODIGO", 'C', 10}, {"NOTAS", 'M', 10}}, o);
  for (std::uint32_t i = 1; i <= n; ++i) {
    t->Acrescentar();
    t->GravarTexto("CODIGO", std::to_string((i * 2654435761u) % 900000000u));
    if (i % 100 == 0) t->GravarMemo("NOTAS", "notas " + std::to_string(i));
  }
  t->CriarTag({.Nome = "CODIGO", .Chave = "CODIGO"});
  t->Fechar();
  fs::path fpt = arquivo;
  fpt.replace_extension(".FPT");
  const int fd = ::open(fpt.c_str(), O_RDWR);
  const std::string zeros(256, '\0');
  if (fd < 0 || ::pwrite(fd, zeros.data(), zeros.size(), 256) != 256) std::abort();
  ::close(fd);
  struct timespec horaAtras[2] {};
  horaAtras[0].tv_sec = horaAtras[1].tv_sec = ::time(nullptr) - 3600;
  for (const fs::path& f : {arquivo, fpt})
    if (::utimensat(AT_FDCWD, f.c_str(), horaAtras, 0) != 0) std::abort();
  return feitas[{nome, segundos}] = arquivo;
}

const TDbfOpcoes kCompartilhada{.Modo = TDbfModo::Compartilhado, .FsyncNoCommit = false};

// Another program writes one record (a code of its own) between the rounds.
void OutroEscreve(TDbfTabela& outro, std::uint32_t rodada) {
  const std::uint32_t r = 1 + (rodada * 7919u) % outro.QuantidadeRegistros();
  if (!outro.TravarRegistro(r)) std::abort();
  outro.Ir(r);
  outro.GravarTexto("CODIGO", "O" + std::to_string(rodada));
  outro.Commit();
  outro.Destravar();
}

// One command of one record per round on its own open, right after another open wrote.
template <typename Comando>
void ComandoAposOutro(benchmark::State& state, const char* uso, Comando comando) {
  const fs::path arquivo = Tabela(uso, static_cast<std::uint32_t>(state.range(0)), state.range(1) != 0);
  auto outro = TDbfTabela::Abrir(arquivo, kCompartilhada);
  auto t = TDbfTabela::Abrir(arquivo, kCompartilhada);
  std::uint32_t n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    OutroEscreve(*outro, ++n);
    state.ResumeTiming();
    comando(*t, n);
  }
}

void BM_FimDeSubstituirUmRegistro(benchmark::State& state) {
  ComandoAposOutro(state, "S", [](TDbfTabela& t, std::uint32_t n) {
    if (!t.TravarArquivo()) std::abort();
    {
      TDbfLote lote(t);
      t.Ir(1 + (n * 104729u) % t.QuantidadeRegistros());
      t.GravarTexto("CODIGO", "S" + std::to_string(n));
      lote.Concluir();
    }
    t.Destravar();
  });
}

void BM_FimDeAcrescentarUmRegistro(benchmark::State& state) {
  ComandoAposOutro(state, "A", [](TDbfTabela& t, std::uint32_t n) {
    TDbfLote lote(t);
    if (!t.Acrescentar()) std::abort();
    t.GravarTexto("CODIGO", "A" + std::to_string(n));
    lote.Concluir();
    t.Destravar();
  });
}

void BM_AbrirGravavel(benchmark::State& state) {
  const fs::path arquivo = Tabela("G", static_cast<std::uint32_t>(state.range(0)), state.range(1) != 0);
  auto dono = TDbfTabela::Abrir(arquivo, {.Modo = TDbfModo::Compartilhado, .SomenteLeitura = true});
  TDbfTabela::Abrir(arquivo, kCompartilhada)->Fechar();  // the first: reads the records, seals
  for (auto _ : state) {
    auto t = TDbfTabela::Abrir(arquivo, kCompartilhada);
    t->Fechar();
  }
}

void BM_BuscaQueFalhaDepoisDeAcrescimo(benchmark::State& state) {
  const fs::path arquivo = Tabela("B", static_cast<std::uint32_t>(state.range(0)), state.range(1) != 0);
  auto leitor = TDbfTabela::Abrir(arquivo, {.Modo = TDbfModo::Compartilhado, .SomenteLeitura = true});
  leitor->Bag(0).Desconfiar("bench");
  leitor->DefinirOrdemPorNome("CODIGO");
  auto outro = TDbfTabela::Abrir(arquivo, kCompartilhada);
  leitor->Buscar("123", true);  // the first picture, outside the rounds
  std::uint32_t n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (!outro->Acrescentar()) std::abort();
    outro->GravarTexto("CODIGO", "B" + std::to_string(++n));
    outro->Commit();
    outro->Destravar();
    state.ResumeTiming();
    if (leitor->Buscar("FALTA" + std::to_string(n), false)) {
      state.SkipWithError("a code the table lacks was found");
      return;
    }
  }
}

void Tamanhos(benchmark::internal::Benchmark* b) {
  b->ArgsProduct({{10000, 1000000, 3000000}, {0, 1}})->ArgNames({"registros", "segundos"});
  b->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_FimDeSubstituirUmRegistro)->Apply(Tamanhos);
BENCHMARK(BM_FimDeAcrescentarUmRegistro)->Apply(Tamanhos);
BENCHMARK(BM_AbrirGravavel)->Apply(Tamanhos);
BENCHMARK(BM_BuscaQueFalhaDepoisDeAcrescimo)->Apply(Tamanhos);

}  // namespace
