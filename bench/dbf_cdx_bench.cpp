// bench/dbf_cdx_bench.cpp
// Compound indexes on a 1,000,000-record table (NOME C20, VALOR N12,2, DATA D; 41 bytes a
// record), made once per run in a scratch folder and read from the page cache.
//   BM_ConstruirTag/C20     INDEX ON UPPER(NOME) TAG NOME: every key computed, sorted and
//                           packed into compressed leaves and the levels above, written once.
//   BM_ConstruirTag/N       INDEX ON VALOR (8-byte numeric keys).
//   BM_SortDasChaves        `LC_ALL=C sort` of the same 1M NOME keys, one per line, from a file
//                           to /dev/null: the yardstick. Target: each build within 3x of it.
//   BM_Busca                SEEK of a random existing NOME in the 1M-record tag (exact key,
//                           the record read), pages kept in memory after the first seeks.
//   BM_BuscaNoIndice        the same seek in the tag alone, no record read.
// Build with -DZELT_BENCH=ON (Release for figures that mean something).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "platform/core/text.hpp"
#include "platform/dbf/dbf_cdx.hpp"
#include "platform/dbf/dbf_tabela.hpp"

namespace {

using zelt::TDbfDefinicaoTag;
using zelt::TDbfTabela;

constexpr std::uint32_t kRegistros = 1000000;

std::string Nome(std::uint32_t i) {
  // Names that share prefixes as real ones do, in no order.
  static const char* kInicios[] = {"MARIA ", "JOSE ", "ANA ", "JOAO ", "ANTONIO ", "FRANCISCA ", "CARLOS ", "PAULO "};
  const std::uint32_t x = i * 2654435761u;
  return zelt::PadDireita(std::string(kInicios[x % 8]) + std::to_string(x % 999983), 20);
}

// The scratch folder, its table and the keys as text, removed when the program ends.
class TBase {
 public:
  TBase() {
    char modelo[] = "/tmp/zelt_cdx_bench_XXXXXX";
    FPasta = ::mkdtemp(modelo);
    auto t = TDbfTabela::Criar(FPasta / "GRANDE.DBF", {{"NOME", 'C', 20}, {"VALOR", 'N', 12, 2}, {"DATA", 'D'}});
    std::ofstream chaves(FPasta / "chaves.txt");
    for (std::uint32_t i = 1; i <= kRegistros; ++i) {
      t->Acrescentar();
      const std::string nome = Nome(i);
      t->GravarTexto("NOME", nome);
      t->GravarNumero("VALOR", static_cast<double>((i * 7919u) % 100000) / 100.0);
      chaves << nome << '\n';
    }
    t->Fechar();
  }
  ~TBase() {
    std::error_code ec;
    std::filesystem::remove_all(FPasta, ec);
  }
  const std::filesystem::path& Pasta() const { return FPasta; }

 private:
  std::filesystem::path FPasta;
};

const TBase& Base() {
  static const TBase base;
  return base;
}

std::unique_ptr<TDbfTabela> Abrir() {
  return TDbfTabela::Abrir(Base().Pasta() / "GRANDE.DBF", {.Modo = zelt::TDbfModo::Exclusivo});
}

void BM_ConstruirTag(benchmark::State& state) {
  auto t = Abrir();
  const TDbfDefinicaoTag tag = state.range(0) == 0 ? TDbfDefinicaoTag{.Nome = "NOME", .Chave = "UPPER(NOME)"}
                                                   : TDbfDefinicaoTag{.Nome = "VALOR", .Chave = "VALOR"};
  for (auto _ : state) {
    t->CriarTag(tag, Base().Pasta() / "BENCH");  // replaces the tag built before
    t->Commit();
  }
  state.SetItemsProcessed(state.iterations() * kRegistros);
}
BENCHMARK(BM_ConstruirTag)->Arg(0)->Arg(1)->ArgName("C20_0_N_1")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SortDasChaves(benchmark::State& state) {
  const std::string comando = "LC_ALL=C sort -o /dev/null '" + (Base().Pasta() / "chaves.txt").string() + "'";
  for (auto _ : state)
    if (std::system(comando.c_str()) != 0) state.SkipWithError("sort falhou");
  state.SetItemsProcessed(state.iterations() * kRegistros);
}
BENCHMARK(BM_SortDasChaves)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Busca(benchmark::State& state) {
  auto t = Abrir();
  t->CriarTag({.Nome = "NOME", .Chave = "UPPER(NOME)"}, Base().Pasta() / "BUSCA");
  std::mt19937 rng(57);
  std::uniform_int_distribution<std::uint32_t> qual(1, kRegistros);
  std::size_t achados = 0;
  for (auto _ : state) achados += t->Buscar(Nome(qual(rng)), false) ? 1 : 0;
  if (achados != static_cast<std::size_t>(state.iterations())) state.SkipWithError("chave não encontrada");
}
BENCHMARK(BM_Busca);

// The same seeks in the tag alone, no record read: the index's share of BM_Busca.
void BM_BuscaNoIndice(benchmark::State& state) {
  auto t = Abrir();
  zelt::TDbfCdxTag& tag = t->CriarTag({.Nome = "NOME", .Chave = "UPPER(NOME)"}, Base().Pasta() / "BUSCA");
  std::mt19937 rng(57);
  std::uniform_int_distribution<std::uint32_t> qual(1, kRegistros);
  std::size_t achados = 0;
  for (auto _ : state) achados += tag.Buscar(Nome(qual(rng)), false, [](std::uint32_t) { return true; }) != 0;
  if (achados != static_cast<std::size_t>(state.iterations())) state.SkipWithError("chave não encontrada");
}
BENCHMARK(BM_BuscaNoIndice);

}  // namespace
