// bench/regras_negocio_bench.cpp
// The whole business-rule check before sending, over a valid NF-e of 10, 100 and 990 items
// (990: the most a document may carry), each built from the sample NF-e's three products with
// totals, invoice and payment that agree, so every rule runs and none is broken. The time is
// one ValidarRegrasdeNegocios call: the clock read, every header, item and total rule. It
// should grow linearly in the items; the aim is well under 5 ms for 990 items. Counters:
// items per second.
// Run a Release build: cmake -DCMAKE_BUILD_TYPE=Release -DZELT_BENCH=ON.
#include <benchmark/benchmark.h>

#include <string>

#include "fiscal/model/chave_acesso.hpp"
#include "fiscal/services/regras_negocio.hpp"
#include "tests/fixtures/documentos.hpp"

namespace zelt {
namespace {

// The sample NF-e with itens items (its three products in turn) and totals to match.
TNFe NFeCom(int itens) {
  TNFe nfe = fixtures::NFeExemplo();
  const TDetCollection modelos = nfe.Det;
  nfe.Det.Clear();
  TICMSTot& tot = nfe.Total.ICMSTot;
  tot = TICMSTot();
  for (int i = 0; i < itens; ++i) {
    TDetCollectionItem& det = nfe.Det.New();
    det = modelos[static_cast<std::size_t>(i % modelos.Count())];
    det.Prod.nItem = i + 1;
    const TImposto& imp = det.Imposto;
    tot.vBC += imp.ICMS.vBC;
    tot.vICMS += imp.ICMS.vICMS;
    tot.vBCST += imp.ICMS.vBCST;
    tot.vST += imp.ICMS.vICMSST;
    tot.vProd += det.Prod.vProd;
    tot.vIPI += imp.IPI.vIPI;
    tot.vPIS += imp.PIS.vPIS;
    tot.vCOFINS += imp.COFINS.vCOFINS;
  }
  tot.vNF = tot.vProd + tot.vST + tot.vIPI;
  nfe.pag[0].vPag = nfe.Cobr.Fat.vOrig = nfe.Cobr.Fat.vLiq = tot.vNF;
  nfe.Cobr.Dup[0].vDup = Currency::FromUnits(tot.vNF.Units() / 2);
  nfe.Cobr.Dup[1].vDup = tot.vNF - nfe.Cobr.Dup[0].vDup;
  nfe.infNFe.ID = "NFe" + MontarChaveDeAcesso(nfe.Ide.cUF, nfe.Emit.CNPJCPF, nfe.Ide.serie,
                                              nfe.Ide.dEmi, nfe.Ide.nNF, 1, nfe.Ide.cNF,
                                              nfe.Ide.modelo);
  return nfe;
}

void BM_ValidarRegrasdeNegocios(benchmark::State& state) {
  const TNFe nfe = NFeCom(static_cast<int>(state.range(0)));
  TRegrasNegocioConf conf;
  conf.TimeZoneConf.SetModoDeteccao(TTimeZoneModoDeteccao::tzManual);
  conf.TimeZoneConf.SetTimeZoneStr("-03:00");
  const TRelogioFixo relogio(TDateTime::EncodeDateTime(2024, 5, 6, 14, 31, 0), -180);
  std::string erro;
  if (!ValidarRegrasdeNegocios(nfe, conf, erro, relogio)) {
    state.SkipWithError(("the document breaks a rule: " + erro).c_str());
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(ValidarRegrasdeNegocios(nfe, conf, erro, relogio));
    benchmark::DoNotOptimize(erro);
  }
  state.counters["itens/s"] = benchmark::Counter(static_cast<double>(state.iterations() * state.range(0)),
                                                 benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ValidarRegrasdeNegocios)->Arg(10)->Arg(100)->Arg(990)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zelt
