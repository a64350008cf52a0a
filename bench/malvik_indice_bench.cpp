// bench/malvik_indice_bench.cpp
// Malvik's Create Index and Pack on a table of 1,000,000 records of 200 bytes (NOME C20,
// VALOR N10.2, DATA D, ATIVO L, OBS C160; every tenth record deleted), written once per run as
// raw bytes in a scratch folder and read from the page cache. The yardstick of each is copying
// the table file (std::filesystem::copy_file, 200 MB), timed in the same rounds; the ratios are
// medians of thread CPU time (bench/razoes.hpp), so a busy machine does not skew them.
//   BM_CriarIndice/C   the builder's work on Ok (ConstruirIndice): UPPER(NOME), a 20-byte key,
//                      on the table open shared as Malvik keeps it; counter indice/copia.
//   BM_CriarIndice/N   VALOR (8-byte numeric keys).
//   BM_CriarIndice/D   DATA (8-byte date keys).
//   BM_Pack            NETPACK of a fresh copy (reopened exclusively, 100,000 records dropped,
//                      reopened shared); counter pack/copia.
// Aim: each within 3x of the copy. Build with -DZELT_BENCH=ON (Release for figures that mean
// something).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "apps/tableutil/malvik_comum.hpp"
#include "apps/tableutil/malvik_indice.hpp"
#include "apps/tableutil/malvik_rede.hpp"
#include "platform/dbf/dbf_areas.hpp"
#include "platform/dbf/dbf_tabela.hpp"
#include "razoes.hpp"

namespace {

namespace fs = std::filesystem;
using zelt::TDbfTabela;

constexpr std::uint32_t kRegistros = 1000000;

void EscreverTabela(const fs::path& arquivo) {
  const struct {
    const char* nome;
    char tipo;
    std::uint8_t tamanho, decimais;
  } campos[] = {{"NOME", 'C', 20, 0},
                {"VALOR", 'N', 10, 2},
                {"DATA", 'D', 8, 0},
                {"ATIVO", 'L', 1, 0},
                {"OBS", 'C', 160, 0}};
  constexpr int n = 5;
  const std::uint16_t cabecalho = 32 + 32 * n + 1, registro = 200;
  std::string d(cabecalho, '\0');
  d[0] = 0x03;
  d[1] = 126, d[2] = 12, d[3] = 14;
  for (int i = 0; i < 4; ++i) d[4 + i] = static_cast<char>((kRegistros >> (8 * i)) & 0xFF);
  d[8] = static_cast<char>(cabecalho & 0xFF), d[9] = static_cast<char>(cabecalho >> 8);
  d[10] = static_cast<char>(registro & 0xFF), d[11] = static_cast<char>(registro >> 8);
  d[29] = 0x02;
  for (int c = 0; c < n; ++c) {
    char* f = d.data() + 32 + 32 * c;
    std::memcpy(f, campos[c].nome, std::strlen(campos[c].nome));
    f[11] = campos[c].tipo;
    f[16] = static_cast<char>(campos[c].tamanho);
    f[17] = static_cast<char>(campos[c].decimais);
  }
  d[cabecalho - 1] = 0x0D;
  std::ofstream saida(arquivo, std::ios::binary);
  saida.write(d.data(), static_cast<std::streamsize>(d.size()));
  static const char* kInicios[] = {"MARIA ",   "JOSE ",      "ANA ",    "JOAO ",
                                   "ANTONIO ", "FRANCISCA ", "CARLOS ", "PAULO "};
  std::string bloco;
  char r[registro + 1];
  for (std::uint32_t i = 1; i <= kRegistros; ++i) {
    // Names that share prefixes as real ones do, values and dates in no order.
    const std::uint32_t x = i * 2654435761u;
    const std::string nome = std::string(kInicios[x % 8]) + std::to_string(x % 999983);
    std::snprintf(r, sizeof r, "%c%-20.20s%10.2f%04u%02u%02u%c%-160s", i % 10 == 0 ? '*' : ' ',
                  nome.c_str(), static_cast<double>((i * 7919u) % 1000000) / 100.0, 1990 + x % 36,
                  1 + (x >> 8) % 12, 1 + (x >> 16) % 28, (x & 1) != 0 ? 'T' : 'F',
                  "OBSERVACAO DO REGISTRO");
    bloco.append(r, registro);
    if (bloco.size() >= (1u << 22)) {
      saida.write(bloco.data(), static_cast<std::streamsize>(bloco.size()));
      bloco.clear();
    }
  }
  bloco.push_back(0x1A);
  saida.write(bloco.data(), static_cast<std::streamsize>(bloco.size()));
}

// The scratch folder and its table, removed when the program ends.
class TBase {
 public:
  TBase() {
    std::string modelo = (fs::temp_directory_path() / "zelt_malvik_bench_XXXXXX").string();
    if (::mkdtemp(modelo.data()) == nullptr) std::abort();
    FPasta = modelo;
    EscreverTabela(Tabela());
  }
  ~TBase() {
    std::error_code ec;
    fs::remove_all(FPasta, ec);
  }
  const fs::path& Pasta() const { return FPasta; }
  fs::path Tabela() const { return FPasta / "GRANDE.DBF"; }

 private:
  fs::path FPasta;
};

const TBase& Base() {
  static const TBase base;
  return base;
}

void Copiar(const fs::path& destino) {
  fs::copy_file(Base().Tabela(), destino, fs::copy_options::overwrite_existing);
}

void BM_CriarIndice(benchmark::State& state) {
  static const char* kChaves[] = {"UPPER(NOME)", "VALOR", "DATA"};
  const std::string chave = kChaves[state.range(0)];
  auto tabela = TDbfTabela::Abrir(Base().Tabela());  // shared, as Malvik opens tables
  const std::string indice = (Base().Pasta() / "BENCH.cdx").string();
  zelt::bench::TRodadas r;
  for (auto _ : state) {
    r.Medir("copia", [&] { Copiar(Base().Pasta() / "COPIA.DBF"); });
    r.Medir("indice", [&] {
      if (const std::string m = zelt::malvik::ConstruirIndice(*tabela, indice, chave); !m.empty())
        state.SkipWithError(m.c_str());
    });
  }
  state.counters["indice_ms"] = r.Mediana("indice") / 1000;
  state.counters["copia_ms"] = r.Mediana("copia") / 1000;
  state.counters["indice/copia"] = r.Razao("indice", "copia");
}
BENCHMARK(BM_CriarIndice)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->ArgName("C0_N1_D2")
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_Pack(benchmark::State& state) {
  zelt::TDbfAreas areas;
  zelt::TMalvikRede rede(areas,
                         [](std::string_view, const std::vector<std::string>&) { return 1; });
  const fs::path trabalho = Base().Pasta() / "PACK.DBF";
  zelt::bench::TRodadas r;
  for (auto _ : state) {
    areas.FecharTodas();
    r.Medir("copia", [&] { Copiar(trabalho); });
    areas.Selecionar(1);
    if (!rede.NETUSE(trabalho.string())) state.SkipWithError("open failed");
    r.Medir("pack", [&] {
      if (!rede.NETPACK()) state.SkipWithError("pack failed");
    });
    if (areas.Tabela(1) == nullptr ||
        areas.Tabela(1)->QuantidadeRegistros() != kRegistros - kRegistros / 10)
      state.SkipWithError("wrong count after pack");
  }
  state.counters["pack_ms"] = r.Mediana("pack") / 1000;
  state.counters["copia_ms"] = r.Mediana("copia") / 1000;
  state.counters["pack/copia"] = r.Razao("pack", "copia");
}
BENCHMARK(BM_Pack)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
