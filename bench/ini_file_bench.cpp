// bench/ini_file_bench.cpp
// The INI text of n keys: read, then every key looked up, and built key by key. Both grow in
// proportion to n (the reported complexity is O(N)); a reader that searched the keys one by one
// took some 11 s for 100,000 keys.
//   BM_IniLerEConsultar/n    SetText of n keys in ten sections, then ReadString of each key
//   BM_IniEscrever/n         WriteString of n keys in ten sections, then Text
//   BM_IniSecoes/n           SetText of n sections of one key each, then SectionExists of each
// Build with -DZELT_BENCH=ON (Release for figures that mean something).
#include <benchmark/benchmark.h>

#include <string>

#include "platform/core/ini_file.hpp"

namespace {

using zelt::TZeltIniFile;

constexpr int kSecoes = 10;

std::string Secao(int i) { return "Secao" + std::to_string(i % kSecoes); }
std::string Chave(int i) { return "Chave" + std::to_string(i); }

std::string TextoDeChaves(int n) {
  std::string t;
  for (int s = 0; s < kSecoes; ++s) {
    t += "[Secao" + std::to_string(s) + "]\r\n";
    for (int i = s; i < n; i += kSecoes) t += Chave(i) + "=valor " + std::to_string(i) + "\r\n";
  }
  return t;
}

void BM_IniLerEConsultar(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::string texto = TextoDeChaves(n);
  for (auto _ : state) {
    TZeltIniFile ini;
    ini.SetText(texto);
    for (int i = 0; i < n; ++i) benchmark::DoNotOptimize(ini.ReadString(Secao(i), Chave(i)));
  }
  state.SetComplexityN(n);
}
BENCHMARK(BM_IniLerEConsultar)->RangeMultiplier(10)->Range(1000, 100000)->Complexity()->Unit(benchmark::kMillisecond);

void BM_IniEscrever(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    TZeltIniFile ini;
    for (int i = 0; i < n; ++i) ini.WriteString(Secao(i), Chave(i), "valor");
    benchmark::DoNotOptimize(ini.Text());
  }
  state.SetComplexityN(n);
}
BENCHMARK(BM_IniEscrever)->RangeMultiplier(10)->Range(1000, 100000)->Complexity()->Unit(benchmark::kMillisecond);

void BM_IniSecoes(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::string texto;
  for (int i = 0; i < n; ++i) texto += "[S" + std::to_string(i) + "]\nk=v\n";
  for (auto _ : state) {
    TZeltIniFile ini;
    ini.SetText(texto);
    for (int i = 0; i < n; ++i) benchmark::DoNotOptimize(ini.SectionExists("s" + std::to_string(i)));
  }
  state.SetComplexityN(n);
}
BENCHMARK(BM_IniSecoes)->RangeMultiplier(10)->Range(1000, 100000)->Complexity()->Unit(benchmark::kMillisecond);

}  // namespace
