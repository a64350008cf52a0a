// bench/leitor_bench.cpp
// The string reader on a DF-e distribution answer of fifty docZip of about 6 KB each (the
// Base64 of a gzipped processed NF-e), some 300 KB in all.
//   BM_LeitorItemN/n         the answer's lot cut once; then, per iteration, item 1 and item n
//                            cut out of it with their NSU read. Grows with n only through the
//                            text skipped to reach item n.
//   BM_LeitorTodosOsItens    every item in order with its NSU and schema, as the distribution
//                            reader walks an answer: linear in the answer, each item continues
//                            where the previous one stopped.
//   BM_LeitorCamposDoGrupo   the header fields of the 300 KB group, found in place ignoring
//                            letter case: no copy of the group per call.
// Build with -DZELT_BENCH=ON (Release for figures that mean something).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "fiscal/xml/pcn_leitor.hpp"

namespace {

using zelt::TLeitor;
using zelt::TpcnTipoCampo;

constexpr int kItens = 50;
constexpr std::size_t kTamanhoDocZip = 6000;

std::string Base64Pseudoaleatorio(std::size_t n, std::uint32_t semente) {
  static constexpr char kAlfabeto[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string r(n, 'A');
  for (auto& c : r) {
    semente = semente * 1664525u + 1013904223u;
    c = kAlfabeto[(semente >> 24) & 63];
  }
  return r;
}

std::string RespostaDistribuicao() {
  std::string r =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><retDistDFeInt versao=\"1.01\" "
      "xmlns=\"http://www.portalfiscal.inf.br/nfe\"><tpAmb>1</tpAmb><verAplic>1.5.11</verAplic>"
      "<cStat>138</cStat><xMotivo>Documento(s) localizado(s)</xMotivo>"
      "<dhResp>2024-05-06T07:08:09-03:00</dhResp><ultNSU>000000000000050</ultNSU>"
      "<maxNSU>000000000000120</maxNSU><loteDistDFeInt>";
  for (int i = 1; i <= kItens; ++i) {
    std::string nsu = std::to_string(i);
    nsu.insert(0, 15 - nsu.size(), '0');
    r += "<docZip NSU=\"" + nsu + "\" schema=\"procNFe_v4.00.xsd\">" +
         Base64Pseudoaleatorio(kTamanhoDocZip, static_cast<std::uint32_t>(i)) + "</docZip>";
  }
  r += "</loteDistDFeInt></retDistDFeInt>";
  return r;
}

void BM_LeitorItemN(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  TLeitor l;
  l.SetArquivo(RespostaDistribuicao());
  l.rExtrai(1, "loteDistDFeInt");
  for (auto _ : state) {
    benchmark::DoNotOptimize(l.rExtrai(2, "docZip", "", 1));
    benchmark::DoNotOptimize(l.rExtrai(2, "docZip", "", n));
    benchmark::DoNotOptimize(l.rAtributo("NSU", "docZip"));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(l.Nivel(1).size()) * n / kItens);
}
BENCHMARK(BM_LeitorItemN)->Arg(1)->Arg(10)->Arg(25)->Arg(50);

void BM_LeitorTodosOsItens(benchmark::State& state) {
  const std::string resposta = RespostaDistribuicao();
  TLeitor l;
  l.SetArquivo(resposta);
  for (auto _ : state) {
    l.rExtrai(1, "retDistDFeInt");
    benchmark::DoNotOptimize(l.rCampo(TpcnTipoCampo::tcInt, "cStat"));
    l.rExtrai(2, "loteDistDFeInt");
    for (int i = 1; i <= kItens; ++i) {
      benchmark::DoNotOptimize(l.rExtrai(3, "docZip", "", i));
      benchmark::DoNotOptimize(l.rAtributo("NSU", "docZip"));
      benchmark::DoNotOptimize(l.rAtributo("schema", "docZip"));
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(resposta.size()));
}
BENCHMARK(BM_LeitorTodosOsItens);

void BM_LeitorCamposDoGrupo(benchmark::State& state) {
  TLeitor l;
  l.SetArquivo(RespostaDistribuicao());
  l.rExtrai(1, "retDistDFeInt");
  for (auto _ : state) {
    benchmark::DoNotOptimize(l.rCampo(TpcnTipoCampo::tcInt, "cStat"));
    benchmark::DoNotOptimize(l.rCampo(TpcnTipoCampo::tcStr, "xMotivo"));
    benchmark::DoNotOptimize(l.rCampo(TpcnTipoCampo::tcInt64, "ultNSU"));
    benchmark::DoNotOptimize(l.rCampo(TpcnTipoCampo::tcInt64, "maxNSU"));
    benchmark::DoNotOptimize(l.rCampo(TpcnTipoCampo::tcDatHor, "dhResp"));
  }
}
BENCHMARK(BM_LeitorCamposDoGrupo);

}  // namespace
