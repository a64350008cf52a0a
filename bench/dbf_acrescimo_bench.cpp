// bench/dbf_acrescimo_bench.cpp
// Appends to a table open shared, as the stations append their sales: per record APPEND BLANK
// (Acrescentar) and two fields written, each new record keeping its lock until the end, on a
// table of 200-byte records without indexes.
//   BM_AcrescimoCompartilhado   the time per append (100,000 of them in a run), and the system
//                               calls each append costs, counted from outside by strace -c on
//                               this program itself: one run appending kContagem records and one
//                               appending none, (calls of the first - calls of the second) /
//                               kContagem, in total ("chamadas") and per call that makes at
//                               least half a call an append ("pwrite64", "fcntl", ...).
//                               Aim: at most 4.
// Build with -DZELT_BENCH=ON (Release for the time per append; the count is the same in any
// build). Needs strace; without it the counters are 0.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dbf/dbf_tabela.hpp"

namespace {

namespace fs = std::filesystem;
using zelt::TDbfModo;
using zelt::TDbfTabela;

constexpr std::uint32_t kContagem = 20000;
constexpr const char* kVariavel = "ZELT_BENCH_ACRESCIMOS";

fs::path PastaTemporaria() {
  std::string modelo = (fs::temp_directory_path() / "zelt_acrescimo_bench_XXXXXX").string();
  if (::mkdtemp(modelo.data()) == nullptr) std::abort();
  return modelo;
}

// A table like the sales system's payments, 199 bytes of fields and the deletion byte.
std::unique_ptr<TDbfTabela> NovaTabela(const fs::path& pasta) {
  zelt::TDbfOpcoesCriacao o;
  o.Abertura.FsyncNoCommit = false;
  TDbfTabela::Criar(pasta / "FORPAG.DBF",
                    {{"NUMERO", 'C', 10}, {"FORMA", 'C', 2}, {"PAGO", 'N', 14, 3}, {"CPFCGC", 'C', 14},
                     {"NOME", 'C', 30}, {"RUA", 'C', 30}, {"BAIRRO", 'C', 30}, {"CIDADE", 'C', 30},
                     {"BAND_CART", 'C', 30}, {"DATA", 'D'}, {"OK", 'L'}},
                    o)
      ->Fechar();
  return TDbfTabela::Abrir(pasta / "FORPAG.DBF", {.Modo = TDbfModo::Compartilhado, .FsyncNoCommit = false});
}

void Acrescentar(TDbfTabela& t, std::uint32_t i) {
  if (!t.Acrescentar()) std::abort();
  t.GravarTexto("NUMERO", std::to_string(i));
  t.GravarNumero("PAGO", i % 1000 + 0.5);
}

// The program run by strace: with the variable set it appends that many records and ends
// before the benchmarks start.
const bool kSoAcrescentar = [] {
  const char* n = std::getenv(kVariavel);
  if (n == nullptr) return false;
  const fs::path pasta = PastaTemporaria();
  {
    auto t = NovaTabela(pasta);
    const auto quantos = static_cast<std::uint32_t>(std::strtoul(n, nullptr, 10));
    for (std::uint32_t i = 1; i <= quantos; ++i) Acrescentar(*t, i);
    t->Destravar();
  }
  std::error_code ec;
  fs::remove_all(pasta, ec);
  std::_Exit(0);
}();

// strace -c's table of this program appending `quantos` records: calls per system call.
std::map<std::string, long> Chamadas(std::uint32_t quantos) {
  const fs::path saida = PastaTemporaria();
  const std::string comando = std::string("env ") + kVariavel + "=" + std::to_string(quantos) + " strace -f -c -o " +
                              (saida / "c.txt").string() + " /proc/" + std::to_string(::getpid()) +
                              "/exe > /dev/null 2>&1";
  std::map<std::string, long> r;
  if (std::system(comando.c_str()) == 0) {
    std::ifstream f(saida / "c.txt");
    for (std::string linha; std::getline(f, linha);) {
      // "% time seconds usecs/call calls [errors] syscall"
      std::istringstream campos(linha);
      std::vector<std::string> c;
      for (std::string x; campos >> x;) c.push_back(x);
      if (c.size() < 5 || c[0].find_first_not_of("0123456789.") != std::string::npos) continue;
      r[c.back()] = std::strtol(c[3].c_str(), nullptr, 10);
    }
  }
  std::error_code ec;
  fs::remove_all(saida, ec);
  return r;
}

void BM_AcrescimoCompartilhado(benchmark::State& state) {
  const fs::path pasta = PastaTemporaria();
  {
    auto t = NovaTabela(pasta);
    std::uint32_t i = 0;
    for (auto _ : state) Acrescentar(*t, ++i);
    t->Destravar();
  }
  std::error_code ec;
  fs::remove_all(pasta, ec);

  const auto com = Chamadas(kContagem), sem = Chamadas(0);
  for (const auto& [chamada, n] : com) {
    const auto it = sem.find(chamada);
    const double porAcrescimo = static_cast<double>(n - (it == sem.end() ? 0 : it->second)) / kContagem;
    if (chamada == "total") state.counters["chamadas"] = porAcrescimo;
    else if (porAcrescimo >= 0.5) state.counters[chamada] = porAcrescimo;
  }
}
BENCHMARK(BM_AcrescimoCompartilhado)->Iterations(100000)->Unit(benchmark::kMicrosecond);

}  // namespace
