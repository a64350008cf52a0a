// bench/malvik_estrutura_bench.cpp
// Malvik's structure change on a 1,000,000-record table of 112 bytes a record (about 112 MB),
// written once per run as raw bytes in a scratch folder and copied afresh before each change.
//   BM_AlterarPorNome      widths and a type changed, a field dropped and one added: the
//                          records come over by field name (APPEND FROM with conversions).
//   BM_RenomearPorPosicao  names only: through the fixed-width text file and back.
//   BM_CopiarArquivo       the same table copied as a file: the floor. Aim: a change within
//                          3x of it.
// Build with -DZELT_BENCH=ON (Release for figures that mean something).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "apps/tableutil/malvik_estrutura.hpp"
#include "platform/dbf/dbf_tabela.hpp"

namespace {

namespace fs = std::filesystem;
using zelt::malvik::TCopiaEstrutura;
using zelt::malvik::GravarEstrutura;
using zelt::malvik::TLinhaEstrutura;

constexpr std::uint32_t kRegistros = 1000000;

struct TCampoBruto {
  const char* Nome;
  char Tipo;
  int Tamanho, Decimais;
};
// 10 + 30 + 12 + 8 + 1 + 50 = 111 bytes + the deletion byte.
const std::vector<TCampoBruto> kCampos = {{"CODIGO", 'C', 10, 0}, {"NOME", 'C', 30, 0}, {"VALOR", 'N', 12, 2},
                                          {"DATA", 'D', 8, 0},    {"ATIVO", 'L', 1, 0}, {"OBS", 'C', 50, 0}};

std::string Direita(const std::string& s, std::size_t n) { return std::string(n - s.size(), ' ') + s; }

// The table written as the format lays it out, record after record, in one stream.
void GravarTabela(const fs::path& arquivo) {
  const std::size_t cabecalho = 32 * (kCampos.size() + 1) + 1;
  std::size_t registro = 1;
  for (const auto& c : kCampos) registro += static_cast<std::size_t>(c.Tamanho);
  std::string h(cabecalho, '\0');
  h[0] = 0x03;
  h[1] = 126;
  h[2] = 12;
  h[3] = 14;
  std::memcpy(&h[4], &kRegistros, 4);  // little-endian machine
  h[8] = static_cast<char>(cabecalho & 0xFF);
  h[9] = static_cast<char>(cabecalho >> 8);
  h[10] = static_cast<char>(registro & 0xFF);
  h[11] = static_cast<char>(registro >> 8);
  h[29] = 0x02;
  for (std::size_t i = 0; i < kCampos.size(); ++i) {
    char* d = &h[32 * (i + 1)];
    std::memcpy(d, kCampos[i].Nome, std::strlen(kCampos[i].Nome));
    d[11] = kCampos[i].Tipo;
    d[16] = static_cast<char>(kCampos[i].Tamanho);
    d[17] = static_cast<char>(kCampos[i].Decimais);
  }
  h[cabecalho - 1] = 0x0D;
  std::ofstream f(arquivo, std::ios::binary);
  f << h;
  std::string r;
  for (std::uint32_t i = 1; i <= kRegistros; ++i) {
    r.clear();
    r += i % 50 == 0 ? '*' : ' ';
    const std::string n = std::to_string(i);
    r += n + std::string(10 - n.size(), ' ');
    r += "CLIENTE " + Direita(n, 22);
    r += Direita(std::to_string(i % 100000) + "." + std::to_string(10 + i % 90), 12);
    r += "2026" + std::string(i % 12 < 9 ? "0" : "") + std::to_string(i % 12 + 1) + "15";
    r += i % 2 != 0 ? 'T' : 'F';
    r += std::string(50, ' ');
    f << r;
  }
  f << '\x1A';
}


class TPasta {
 public:
  TPasta() {
    std::string modelo = (fs::temp_directory_path() / "zelt_malvik_estr_bench_XXXXXX").string();
    if (::mkdtemp(modelo.data()) == nullptr) std::abort();
    FPasta = modelo;
    GravarTabela(Original());
    fs::current_path(FPasta);  // the text file of a copy by position goes here
  }
  ~TPasta() {
    std::error_code ec;
    fs::current_path(fs::temp_directory_path(), ec);
    fs::remove_all(FPasta, ec);
  }
  fs::path Original() const { return FPasta / "ORIGINAL.DBF"; }
  fs::path Tabela() const { return FPasta / "SALES.DBF"; }
  fs::path Estrutura() const { return FPasta / "mmllvvkk.ext"; }

 private:
  fs::path FPasta;
};

TPasta& Pasta() {
  static TPasta pasta;
  return pasta;
}

void Mudar(benchmark::State& state, const std::vector<TLinhaEstrutura>& linhas, TCopiaEstrutura modo) {
  TPasta& p = Pasta();
  GravarEstrutura(p.Estrutura(), linhas);
  for (auto _ : state) {
    state.PauseTiming();
    fs::copy_file(p.Original(), p.Tabela(), fs::copy_options::overwrite_existing);
    state.ResumeTiming();
    zelt::malvik::AlterarEstrutura(p.Tabela(), p.Estrutura(), modo);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fs::file_size(p.Original())));
}

void BM_AlterarPorNome(benchmark::State& state) {
  Mudar(state,
        {{"CODIGO", 'N', 10, 0},
         {"NOME", 'C', 25, 0},
         {"VALOR", 'N', 14, 3},
         {"DATA", 'D', 8, 0},
         {"ATIVO", 'L', 1, 0},
         {"NOVO", 'C', 5, 0}},
        TCopiaEstrutura::PorNome);
}
BENCHMARK(BM_AlterarPorNome)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RenomearPorPosicao(benchmark::State& state) {
  Mudar(state,
        {{"COD", 'C', 10, 0},
         {"CLIENTE", 'C', 30, 0},
         {"VALOR", 'N', 12, 2},
         {"DATA", 'D', 8, 0},
         {"ATIVO", 'L', 1, 0},
         {"NOTA", 'C', 50, 0}},
        TCopiaEstrutura::PorPosicao);
}
BENCHMARK(BM_RenomearPorPosicao)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CopiarArquivo(benchmark::State& state) {
  TPasta& p = Pasta();
  for (auto _ : state) fs::copy_file(p.Original(), p.Tabela(), fs::copy_options::overwrite_existing);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fs::file_size(p.Original())));
}
BENCHMARK(BM_CopiarArquivo)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
