// bench/dbf_bench.cpp
// The table layer on a FORPAG-sized table: 1,000,000 records of 200 bytes (about 200 MB),
// made once per run in a scratch folder and read from the page cache.
//   BM_VarreduraSequencial   every record in natural order, the sale number compared as bytes
//                            and only the matching record converted to UTF-8 (how the sale
//                            collection scans FORPAG). Target: within 2x of BM_LeituraCrua.
//   BM_VarreduraFiltrada     the same through the read path of the sales tables: shared,
//                            read-only, deleted records hidden, "NUMERO = value" as the
//                            table's filter (TDbfIgualdade).
//   BM_LeituraCrua           the same file read in 128 KB pieces into nothing, as
//                            `cat file > /dev/null` does: the floor for any scan.
//   BM_TravaDestravaRegistro one record lock and its release on a shared table (two fcntl
//                            calls on the open file description).
//   BM_Commit/0, /1          one record changed and committed, without and with fsync.
// Build with -DZELT_BENCH=ON (Release for figures that mean something).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dbf/dbf_consulta.hpp"
#include "platform/dbf/dbf_tabela.hpp"

namespace {

using zelt::TDbfCampo;
using zelt::TDbfModo;
using zelt::TDbfOpcoes;
using zelt::TDbfTabela;

constexpr std::uint32_t kRegistros = 1000000;

// The scratch folder and its table, removed when the program ends.
class TTabelaGrande {
 public:
  TTabelaGrande() {
    std::string modelo = (std::filesystem::temp_directory_path() / "zelt_dbf_bench_XXXXXX").string();
    if (::mkdtemp(modelo.data()) == nullptr) std::abort();
    FPasta = modelo;
    // 10 + 2 + 14 + 14 + 30 + 30 + 30 + 30 + 30 + 8 + 1 = 199 bytes + the deletion byte.
    const std::vector<TDbfCampo> campos = {
        {"NUMERO", 'C', 10}, {"FORMA", 'C', 2},  {"PAGO", 'N', 14, 3}, {"CPFCGC", 'C', 14},
        {"NOME", 'C', 30},   {"RUA", 'C', 30},   {"BAIRRO", 'C', 30},  {"CIDADE", 'C', 30},
        {"BAND_CART", 'C', 30}, {"DATA", 'D'},   {"OK", 'L'}};
    zelt::TDbfOpcoesCriacao o;
    o.Abertura.FsyncNoCommit = false;
    auto t = TDbfTabela::Criar(Arquivo(), campos, o);
    for (std::uint32_t i = 1; i <= kRegistros; ++i) {
      t->Acrescentar();
      t->GravarTexto("NUMERO", std::to_string(i));
      t->GravarTexto("FORMA", "CD");
      t->GravarNumero("PAGO", i % 1000 + 0.5);
      t->GravarTexto("NOME", "CONSUMIDOR FINAL");
      t->GravarTexto("CIDADE", "S\x8BO PAULO");
    }
  }
  ~TTabelaGrande() {
    std::error_code ec;
    std::filesystem::remove_all(FPasta, ec);
  }
  std::filesystem::path Arquivo() const { return FPasta / "FORPAG.DBF"; }
  std::filesystem::path Pasta() const { return FPasta; }

 private:
  std::filesystem::path FPasta;
};

const TTabelaGrande& Tabela() {
  static const TTabelaGrande t;
  return t;
}

void BM_VarreduraSequencial(benchmark::State& state) {
  const auto arquivo = Tabela().Arquivo();
  TDbfOpcoes o;
  o.SomenteLeitura = true;
  auto t = TDbfTabela::Abrir(arquivo, o);
  const std::size_t campo = static_cast<std::size_t>(t->IndiceCampo("NUMERO"));
  const std::string chave = std::string("999999").append(4, ' ');  // near the end
  std::size_t achados = 0;
  for (auto _ : state) {
    for (t->IrPrimeiro(); !t->Eof(); t->Pular())
      if (t->Bytes(campo) == chave) {
        benchmark::DoNotOptimize(t->TextoUtf8("CIDADE"));
        ++achados;
      }
  }
  if (static_cast<benchmark::IterationCount>(achados) != state.iterations()) state.SkipWithError("venda não encontrada");
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(std::filesystem::file_size(arquivo)));
}
BENCHMARK(BM_VarreduraSequencial)->Unit(benchmark::kMillisecond);

void BM_VarreduraFiltrada(benchmark::State& state) {
  const auto arquivo = Tabela().Arquivo();
  auto t = zelt::AbrirParaConsulta(arquivo);
  t->DefinirFiltro(zelt::TDbfIgualdade(*t, "NUMERO", "999999"));
  std::size_t achados = 0;
  for (auto _ : state) {
    for (t->IrPrimeiro(); !t->Eof(); t->Pular()) {
      benchmark::DoNotOptimize(t->TextoUtf8("CIDADE"));
      ++achados;
    }
  }
  if (static_cast<benchmark::IterationCount>(achados) != state.iterations()) state.SkipWithError("venda não encontrada");
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(std::filesystem::file_size(arquivo)));
}
BENCHMARK(BM_VarreduraFiltrada)->Unit(benchmark::kMillisecond);

void BM_LeituraCrua(benchmark::State& state) {
  const auto arquivo = Tabela().Arquivo();
  std::vector<char> buffer(128 * 1024);
  for (auto _ : state) {
    const int fd = ::open(arquivo.c_str(), O_RDONLY);
    while (::read(fd, buffer.data(), buffer.size()) > 0) benchmark::ClobberMemory();
    ::close(fd);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(std::filesystem::file_size(arquivo)));
}
BENCHMARK(BM_LeituraCrua)->Unit(benchmark::kMillisecond);

void BM_TravaDestravaRegistro(benchmark::State& state) {
  auto t = TDbfTabela::Abrir(Tabela().Arquivo());
  std::uint32_t r = 0;
  for (auto _ : state) {
    r = r % kRegistros + 1;
    if (!t->TravarRegistro(r)) state.SkipWithError("trava recusada");
    t->DestravarRegistro(r);
  }
}
BENCHMARK(BM_TravaDestravaRegistro);

void BM_Commit(benchmark::State& state) {
  const std::filesystem::path arquivo = Tabela().Pasta() / "COMMIT.DBF";
  std::filesystem::remove(arquivo);
  zelt::TDbfOpcoesCriacao o;
  o.Abertura.FsyncNoCommit = state.range(0) != 0;
  auto t = TDbfTabela::Criar(arquivo, {{"NUMERO", 'C', 10}, {"PAGO", 'N', 14, 3}}, o);
  t->Acrescentar();
  double v = 0;
  for (auto _ : state) {
    t->GravarNumero("PAGO", v += 1);
    t->Commit();
  }
}
BENCHMARK(BM_Commit)->Arg(0)->Arg(1);

}  // namespace
