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
//   BM_BuscaAposAcrescimo          a seek (third argument: 0 missing, 1 found) right after one
//                                  record appended, by the index's state and who appended
//                                  (fourth argument, "caso"): 0 the bag read, a station of ours;
//                                  1 the bag not read, a station of ours; 2 the bag not read, a
//                                  program that keeps no bag (the sales system); 3 the bag
//                                  replaced by another program's rename, stations of ours
//                                  keeping the new one. A miss should cost a small multiple of
//                                  a hit in every case, at every size: the appended record read,
//                                  never the table.
//   BM_CrescimentoDoMemo           small memos written in shared use, one per round, by the
//                                  memo file's block size (64, 512) and the clock (0 fine, 1 a
//                                  kernel that stamps writes with its last tick, shown to the
//                                  layer rounded to 4 ms, 2 whole seconds): the counter
//                                  blocos_por_memo is the figure (1 where the clock has shown
//                                  it tells writes apart, at most 2 elsewhere).
// The test run (ctest) takes the 10,000-record rows and the memo rows only; the larger ones run
// by hand, in a Release build: dbf_relogio_bench.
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
#include "platform/dbf/dbf_io.hpp"
#include "platform/dbf/dbf_memo.hpp"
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

// One record appended by a program that keeps no bag: its bytes and end mark, then the count.
void AcrescentarSemBag(const fs::path& arquivo, TDbfTabela& leitor, std::uint32_t n) {
  const std::uint32_t quantidade = leitor.QuantidadeRegistros();
  std::string registro(leitor.TamanhoRegistro(), ' ');
  const std::string codigo = "C" + std::to_string(n);
  registro.replace(leitor.Campo("CODIGO").Deslocamento, codigo.size(), codigo);
  registro += '\x1A';
  const int fd = ::open(arquivo.c_str(), O_RDWR);
  const std::uint64_t pos = leitor.TamanhoCabecalho() + std::uint64_t{quantidade} * leitor.TamanhoRegistro();
  const std::uint32_t nova = quantidade + 1;
  const char contagem[4] = {static_cast<char>(nova), static_cast<char>(nova >> 8), static_cast<char>(nova >> 16),
                            static_cast<char>(nova >> 24)};
  if (fd < 0 || ::pwrite(fd, registro.data(), registro.size(), static_cast<off_t>(pos)) != static_cast<ssize_t>(registro.size()) ||
      ::pwrite(fd, contagem, 4, 4) != 4)
    std::abort();
  ::close(fd);
}

void BM_BuscaAposAcrescimo(benchmark::State& state) {
  const bool acha = state.range(2) != 0;
  const int caso = static_cast<int>(state.range(3));
  const fs::path arquivo = Tabela("P" + std::to_string(caso) + (acha ? "a" : "f"),
                                  static_cast<std::uint32_t>(state.range(0)), state.range(1) != 0);
  auto leitor = TDbfTabela::Abrir(arquivo, {.Modo = TDbfModo::Compartilhado, .SomenteLeitura = true});
  if (caso == 1 || caso == 2) leitor->Bag(0).Desconfiar("bench");
  leitor->DefinirOrdemPorNome("CODIGO");
  leitor->Buscar("123", true);  // the first picture or pages, outside the rounds
  if (caso == 3) {
    fs::path cdx = arquivo;
    cdx.replace_extension(".cdx");
    fs::copy_file(cdx, cdx.string() + ".novo", fs::copy_options::overwrite_existing);
    fs::rename(cdx.string() + ".novo", cdx);
    leitor->Buscar("123", true);  // the bag seen replaced, and the picture taken
  }
  auto outro = TDbfTabela::Abrir(arquivo, kCompartilhada);
  std::uint32_t n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ++n;
    if (caso == 2) {
      AcrescentarSemBag(arquivo, *leitor, n);
    } else {
      if (!outro->Acrescentar()) std::abort();
      outro->GravarTexto("CODIGO", "C" + std::to_string(n));
      outro->Commit();
      outro->Destravar();
    }
    state.ResumeTiming();
    if (leitor->Buscar((acha ? "C" : "FALTA") + std::to_string(n), false) != acha) {
      state.SkipWithError("the seek did not answer as the table holds");
      return;
    }
  }
}

void Casos(benchmark::internal::Benchmark* b) {
  b->ArgsProduct({{10000, 1000000, 3000000}, {0, 1}, {0, 1}, {0, 1, 2, 3}})
      ->ArgNames({"registros", "segundos", "acha", "caso"});
  b->Unit(benchmark::kMicrosecond)->UseRealTime();
}

void NoTique(struct timespec& t) { t.tv_nsec -= t.tv_nsec % 4000000; }

void BM_CrescimentoDoMemo(benchmark::State& state) {
  const auto bloco = static_cast<std::uint16_t>(state.range(0));
  const int relogio = static_cast<int>(state.range(1));
  const fs::path pasta = PastaDoRelogio(relogio == 2);
  fs::create_directories(pasta);
  const fs::path arquivo = pasta / ("MEMO" + std::to_string(bloco) + "_" + std::to_string(relogio) + ".DBF");
  TDbfOpcoesCriacao o;
  o.Abertura.FsyncNoCommit = false;
  o.Substituir = true;
  constexpr std::uint32_t kRegistros = 64;
  {
    auto t = TDbfTabela::Criar(arquivo, {{"CODIGO", 'C', 10}, {"NOTAS", 'M', 10}}, o);
    for (std::uint32_t i = 0; i < kRegistros; ++i) t->Acrescentar();
  }
  fs::path fpt = arquivo;
  fpt.replace_extension(".FPT");
  TDbfMemo::CriarFpt(fpt, bloco);
  if (relogio == 1) GTempoDeEscrita = NoTique;
  auto t = TDbfTabela::Abrir(arquivo, kCompartilhada);
  const auto antes = fs::file_size(fpt);
  std::uint64_t escritos = 0;
  for (auto _ : state) {
    const std::uint32_t r = 1 + static_cast<std::uint32_t>(escritos % kRegistros);
    if (!t->TravarRegistro(r)) std::abort();
    t->Ir(r);
    t->GravarMemo("NOTAS", "nota " + std::to_string(++escritos));
    t->Commit();
    t->Destravar();
  }
  t->Fechar();
  GTempoDeEscrita = nullptr;
  GRelogioDaPasta = nullptr;
  state.counters["blocos_por_memo"] =
      static_cast<double>(fs::file_size(fpt) - antes) / bloco / static_cast<double>(escritos);
}

void Tamanhos(benchmark::internal::Benchmark* b) {
  b->ArgsProduct({{10000, 1000000, 3000000}, {0, 1}})->ArgNames({"registros", "segundos"});
  b->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_FimDeSubstituirUmRegistro)->Apply(Tamanhos);
BENCHMARK(BM_FimDeAcrescentarUmRegistro)->Apply(Tamanhos);
BENCHMARK(BM_AbrirGravavel)->Apply(Tamanhos);
BENCHMARK(BM_BuscaQueFalhaDepoisDeAcrescimo)->Apply(Tamanhos);
BENCHMARK(BM_BuscaAposAcrescimo)->Apply(Casos);
BENCHMARK(BM_CrescimentoDoMemo)
    ->ArgsProduct({{64, 512}, {0, 1, 2}})
    ->ArgNames({"bloco", "relogio"})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

}  // namespace
