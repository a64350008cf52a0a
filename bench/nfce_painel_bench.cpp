// bench/nfce_painel_bench.cpp
// What the panel of stored NFC-e costs on stores of 10,000, 100,000 and 1,000,000 notes (about
// N / 50 notes a month; bases_nfce.hpp):
//   BM_PesquisaComTotais/N/d/i  "Pesquisar" for a period of d days (1, 31, 365): the notes of
//                               the period read newest first, then the totals walk over them.
//                               i = 1 with the installation's indexes, 0 without (an older
//                               store). Target: a month under 200 ms at 1,000,000 notes.
//   BM_TrocaDeLinha/N/i         moving to another note of the list: its payments and items.
//                               Target: under 20 ms.
//   BM_Renumeracao/N/i          a note's number corrected with its payments and items (one
//                               transaction), and back.
// On the 8-core CI machine (Release, loaded), with the indexes: a month at 1,000,000 notes
// (20,677 notes) 30 to 40 ms, a day about 1 ms, a year (243,455 notes) about 0.9 s; a row change
// 0.05 ms; the renumbering 0.3 to 0.9 ms. Without them (stores made before the installation
// script had them): a month 240 ms, a row change 0.6 to 1.1 s, the renumbering 2 to 3 s; hence the
// schema upgrade adds them (a one-time 13 s at 1,000,000 notes, bench/nfce_armazem_bench.cpp).
// Build with -DZELT_BENCH=ON (Release for figures that mean something).
#include <benchmark/benchmark.h>

#include <string>

#include "apps/nfce/painel_nfce.hpp"
#include "bases_nfce.hpp"

namespace {

using namespace zelt;
using namespace zelt::nfce;
using zelt::bench::BasesNFCe;

// The period ends in the middle of the stores' dates.
TFiltroPainel Periodo(int dias) {
  const TDateTime fim = TDateTime::EncodeDate(2021, 12, 31);
  return {"", fim.IncDays(1 - dias), fim, -1};
}

void BM_PesquisaComTotais(benchmark::State& state) {
  TSqlConexao c(BasesNFCe().Base(state.range(0), state.range(2) != 0));
  const TFiltroPainel filtro = Periodo(static_cast<int>(state.range(1)));
  std::size_t notas = 0;
  for (auto _ : state) {
    const auto lista = pAbreNotasPeriodo(c, filtro);
    benchmark::DoNotOptimize(pAtualizatotais(lista));
    notas = lista.size();
  }
  state.counters["notas"] = static_cast<double>(notas);
}
BENCHMARK(BM_PesquisaComTotais)
    ->ArgsProduct({{10000, 100000, 1000000}, {1, 31, 365}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

void BM_TrocaDeLinha(benchmark::State& state) {
  TSqlConexao c(BasesNFCe().Base(state.range(0), state.range(1) != 0));
  const auto lista = pAbreNotasPeriodo(c, Periodo(31));
  std::size_t i = 0;
  for (auto _ : state) {
    const TNotaPainel& n = lista[i++ % lista.size()];
    benchmark::DoNotOptimize(pAbreFormasPagtoNota(c, n.NUMERO, n.NUMNF));
    benchmark::DoNotOptimize(pAbreItensNota(c, n.NUMERO, n.NUMNF));
  }
}
BENCHMARK(BM_TrocaDeLinha)
    ->ArgsProduct({{10000, 100000, 1000000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

void BM_Renumeracao(benchmark::State& state) {
  TSqlConexao c(BasesNFCe().Base(state.range(0), state.range(1) != 0));
  TNotaPainel nota = pAbreNotasPeriodo(c, Periodo(1)).at(0);
  const std::string original = nota.NUMNF;
  for (auto _ : state) {
    pGravaNota(c, nota, original + "0");
    pGravaNota(c, nota, original);
  }
}
BENCHMARK(BM_Renumeracao)
    ->ArgsProduct({{10000, 100000, 1000000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
