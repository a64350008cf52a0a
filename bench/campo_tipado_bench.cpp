// bench/campo_tipado_bench.cpp
// The per-leaf costs of writing a document and the look-ups beside them.
//   BM_FormatarCampo/<tipo>   the typed-field rule for one value (format, measure, judge),
//                             without the XML tree: the share NovoCampo adds per leaf.
//   BM_LimparTextoDoNo        the text filter over 120 characters with accents, blank runs and
//                             a line break (default options).
//   BM_TabelaIBGECarga        the city table's first load from the built-in data (no cache file).
//   BM_TabelaIBGEBusca        a warm look-up by code and by name and state.
//   BM_OffsetForUF            the "±hh:mm" of a state at an instant under the by-state rules.
// Build with -DZELT_BENCH=ON (Release for figures that mean something).
#include <benchmark/benchmark.h>

#include <string>

#include "fiscal/model/campo_tipado.hpp"
#include "platform/geo/time_zone.hpp"
#include "platform/geo/zelt_ibge.hpp"

namespace {

using zelt::TZeltTipoCampo;

void BM_FormatarCampo(benchmark::State& state) {
  const auto tipo = static_cast<TZeltTipoCampo>(state.range(0));
  zelt::TValorCampo valor;
  switch (tipo) {
    case TZeltTipoCampo::tcStr: valor = std::string("PRODUTO DE TESTE 123"); break;
    case TZeltTipoCampo::tcInt: valor = 7; break;
    case TZeltTipoCampo::tcDe2: valor = zelt::Currency::FromString("1234.5"); break;
    case TZeltTipoCampo::tcDe10: valor = 12.3456789012; break;
    default: valor = zelt::TDateTime::EncodeDateTime(2024, 5, 6, 7, 8, 9); break;
  }
  for (auto _ : state)
    benchmark::DoNotOptimize(zelt::FormatarCampo(tipo, 1, 60, 1, valor, '.', false));
  state.SetLabel(std::to_string(state.range(0)));
}
BENCHMARK(BM_FormatarCampo)
    ->Arg(static_cast<int>(TZeltTipoCampo::tcStr))
    ->Arg(static_cast<int>(TZeltTipoCampo::tcInt))
    ->Arg(static_cast<int>(TZeltTipoCampo::tcDe2))
    ->Arg(static_cast<int>(TZeltTipoCampo::tcDe10))
    ->Arg(static_cast<int>(TZeltTipoCampo::tcDatHor));

void BM_LimparTextoDoNo(benchmark::State& state) {
  std::string texto;
  while (texto.size() < 120) texto += "Ação  de promoção\r\n";
  for (auto _ : state) benchmark::DoNotOptimize(zelt::LimparTextoDoNo(true, texto, true, true, ";"));
}
BENCHMARK(BM_LimparTextoDoNo);

void BM_TabelaIBGECarga(benchmark::State& state) {
  for (auto _ : state) {
    zelt::TZeltIBGE tabela;
    benchmark::DoNotOptimize(tabela.Count());
  }
}
BENCHMARK(BM_TabelaIBGECarga)->Unit(benchmark::kMillisecond);

void BM_TabelaIBGEBusca(benchmark::State& state) {
  zelt::TZeltIBGE tabela;
  tabela.Count();
  for (auto _ : state) {
    benchmark::DoNotOptimize(tabela.BuscarPorCodigo(3550308));
    benchmark::DoNotOptimize(tabela.BuscarPorNome("SAO PAULO", "SP"));
  }
}
BENCHMARK(BM_TabelaIBGEBusca);

void BM_OffsetForUF(benchmark::State& state) {
  zelt::TTimeZoneConf conf;
  conf.SetModoDeteccao(zelt::TTimeZoneModoDeteccao::tzPCN);
  const auto instante = zelt::TDateTime::EncodeDateTime(2016, 1, 10, 12, 0, 0);
  for (auto _ : state) benchmark::DoNotOptimize(zelt::OffsetUTC("SP", instante, conf));
}
BENCHMARK(BM_OffsetForUF);

}  // namespace

BENCHMARK_MAIN();
