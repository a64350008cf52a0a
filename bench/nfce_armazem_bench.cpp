// bench/nfce_armazem_bench.cpp
// What the local store costs one sale and one start of the NFCe program, on stores of 0,
// 100,000 and 1,000,000 notes (5 items and 2 payments each; 1 % with a zero total, half of
// those without items), made once per run in a scratch folder with the installation script:
//   BM_registrarNFCe/N/i        recording one sale (5 items, 2 payments) in one transaction;
//                               i = 1 with the installation's indexes, 0 without (an older
//                               store). Target: under 20 ms at 1,000,000 notes (0.2 to 0.6 ms
//                               on the CI machine).
//   BM_pAtualizaVersao/N/i      the schema upgrade every start runs after the operation, once
//                               the store is up to date: the column checks and the back-fill
//                               of zero totals (the 0.5 % zero notes without items stay zero
//                               and are looked at again every time). Target: one read of the
//                               items, linear in the store (about 0.25 s at 100,000 notes and
//                               2 to 4 s at 1,000,000 on the 8-core CI machine). Written as one
//                               UPDATE with a correlated subquery, the back-fill took 45 s per
//                               start at 100,000 notes: zero notes times items. i = 0: the first
//                               start on a store without the indexes, which adds them.
// Build with -DZELT_BENCH=ON (Release for figures that mean something).
#include <benchmark/benchmark.h>

#include "apps/nfce/armazem.hpp"
#include "bases_nfce.hpp"

namespace {

using namespace zelt;
using namespace zelt::nfce;
using zelt::bench::BasesNFCe;
using zelt::bench::kSemIndices;

TMovimento Venda() {
  TMovimento v;
  v.NumNota = "999999";
  v.cNota = 12345678;
  v.NumPedido = "123456";
  v.NumCaixa = "1";
  v.ChaveAcessoNFCE = "35240512345678000190650010009999991123456780";
  v.NumProtocoloNFCE = "135240000000001";
  v.Retorno = "Operação efetuada com sucesso!";
  for (int i = 0; i < 5; ++i) {
    TMovimentoItens& it = v.Det.New().MovimentoItens;
    it.Descricao = "PRODUTO";
    it.QtdeAtual = Currency::FromInt(1);
    it.PrecoUn = it.PrecoTot = it.ValorSubTotal = Currency::FromInt(10);
  }
  for (const char* forma : {"CD", "CI"}) {
    TFormaPagto& p = v.FormasPagtos.New();
    p.SiglaForma = forma;
    p.ValorPagto = Currency::FromInt(25);
  }
  v.FormasPagtos.ValorTotalPedido = Currency::FromInt(50);
  return v;
}

void BM_registrarNFCe(benchmark::State& state) {
  TSqlConexao c(BasesNFCe().Base(state.range(0), state.range(1) != 0));
  const TMovimento v = Venda();
  const TDateTime hoje = TDateTime::EncodeDate(2024, 5, 6);
  for (auto _ : state) registrarNFCe(v, c, hoje);
}
BENCHMARK(BM_registrarNFCe)
    ->ArgsProduct({{0, 100000, 1000000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

void BM_pAtualizaVersao(benchmark::State& state) {
  const bool indices = state.range(1) != 0;
  TSqlConexao c(BasesNFCe().Base(state.range(0), indices));
  for (auto _ : state) {
    if (!indices) {  // each time a store that has never had them
      state.PauseTiming();
      c.Executar(kSemIndices);
      state.ResumeTiming();
    }
    pAtualizaVersao(&c);
  }
  if (!indices) c.Executar(kSemIndices);
}
BENCHMARK(BM_pAtualizaVersao)
    ->ArgsProduct({{100000, 1000000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
