// bench/execucao_nfce.hpp
// What the benchmarks that run the nfce program as a till does share: the authority simulator
// (one for the whole benchmark program), the monotonic clock the program's marks use, the time
// of a mark in its output (ZELT_NFCE_FASES), and the environment of a sales system's run in a
// shop's folder.
//   const double t = Marca(saida, "emissão concluída");   // 0 when the run never got there
#pragma once

#include <time.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/simulador_autoridade.hpp"

extern char** environ;

namespace zelt::bench {

inline teste::SimuladorAutoridade& Simulador() {
  static teste::SimuladorAutoridade sim;
  return sim;
}

inline double Agora() {
  timespec t{};
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// The time of the program's first mark that starts with that text; 0 when there is none.
inline double Marca(const std::string& saida, const std::string& inicio) {
  for (std::size_t p = saida.find("fase "); p != std::string::npos;
       p = saida.find("fase ", p + 1)) {
    const std::size_t espaco = saida.find(' ', p + 5);
    if (saida.compare(espaco + 1, inicio.size(), inicio) == 0)
      return std::strtod(saida.c_str() + p + 5, nullptr);
  }
  return 0;
}

// The environment of a sales system's run in the shop's folder (no box waits, no spooler), the
// caller's other variables kept (but the proxy's: the simulator is on loopback); with marcas,
// the program's marks on its error output.
inline std::vector<std::string> AmbienteDaVenda(const std::filesystem::path& pasta, bool marcas) {
  std::vector<std::string> ambiente = {"NFCE_HOME=" + pasta.string(), "QT_QPA_PLATFORM=offscreen",
                                       "ZELT_UI_ROTEIRO=" + (pasta / "roteiro").string(),
                                       "CUPS_SERVER=" + (pasta / "sem-cups").string()};
  if (marcas) ambiente.push_back("ZELT_NFCE_FASES=1");
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string v = *e;
    bool nosso = false;
    for (const char* nome : {"NFCE_HOME=", "QT_QPA_PLATFORM=", "https_proxy=", "HTTPS_PROXY=",
                             "ZELT_NFCE_FASES=", "ZELT_UI_ROTEIRO=", "CUPS_SERVER="})
      nosso = nosso || v.rfind(nome, 0) == 0;
    if (!nosso) ambiente.push_back(v);
  }
  return ambiente;
}

}  // namespace zelt::bench
