// bench/razoes.hpp
// Ratios to a floor measured in the same run. The machine may be shared and loaded, so the
// operation and its floor are timed in interleaved rounds, each round timing every one of them
// once, by the CPU time of the calling thread (time spent waiting for a core is not the
// operation's); a ratio is the median of the operation over the median of the floor, so a
// round that another process slowed counts no more than any other. Header-only, for the
// benchmarks.
//
//   TRodadas r;
//   for (auto _ : state) {
//     r.Medir("rsa", [&] { piso.Assinar(); });
//     r.Medir("assinar", [&] { ssl.Assinar(xml, "NFe", "infNFe"); });
//   }
//   state.counters["assinar/rsa"] = r.Razao("assinar", "rsa");   // e.g. 1.12
//   r.Contar(state, "assinar/rsa", "assinar", "rsa");   // the same round by round: _min, median, _max
#pragma once

#include <time.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace zelt::bench {

class TRodadas {
 public:
  // Times f once and files the time, in microseconds, under nome.
  template <class F>
  double Medir(const std::string& nome, F&& f) {
    const double t0 = MicrossegundosDeCPU();
    f();
    const double us = MicrossegundosDeCPU() - t0;
    FTempos[nome].push_back(us);
    return us;
  }
  // Files a time computed elsewhere (a sum of timed parts).
  void Registrar(const std::string& nome, double us) { FTempos[nome].push_back(us); }

  // The median of the times filed under nome (0 when none).
  double Mediana(const std::string& nome) const {
    const auto it = FTempos.find(nome);
    if (it == FTempos.end() || it->second.empty()) return 0;
    std::vector<double> v = it->second;
    const auto meio = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
    std::nth_element(v.begin(), meio, v.end());
    return *meio;
  }
  double Razao(const std::string& operacao, const std::string& piso) const {
    const double p = Mediana(piso);
    return p > 0 ? Mediana(operacao) / p : 0;
  }

  // The ratio round by round (the i-th time of operacao over the i-th of piso): its smallest,
  // median and largest, for a ratio's spread under a varying load.
  struct TFaixa {
    double Minimo = 0, Mediana = 0, Maximo = 0;
  };
  TFaixa FaixaDaRazao(const std::string& operacao, const std::string& piso) const {
    const auto a = FTempos.find(operacao), b = FTempos.find(piso);
    if (a == FTempos.end() || b == FTempos.end()) return {};
    std::vector<double> r;
    for (std::size_t i = 0; i < a->second.size() && i < b->second.size(); ++i)
      if (b->second[i] > 0) r.push_back(a->second[i] / b->second[i]);
    if (r.empty()) return {};
    std::sort(r.begin(), r.end());
    return {r.front(), r[r.size() / 2], r.back()};
  }
  // Files the three as counters nome_min, nome and nome_max of a benchmark's state.
  template <class Estado>
  void Contar(Estado& state, const std::string& nome, const std::string& operacao, const std::string& piso) const {
    const TFaixa f = FaixaDaRazao(operacao, piso);
    state.counters[nome + "_min"] = f.Minimo;
    state.counters[nome] = f.Mediana;
    state.counters[nome + "_max"] = f.Maximo;
  }

 private:
  static double MicrossegundosDeCPU() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
  }

  std::map<std::string, std::vector<double>> FTempos;
};

}  // namespace zelt::bench
