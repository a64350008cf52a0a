// bench/dbf_expressao_bench.cpp
// The expression evaluator and NTX seeks.
//   BM_Expressao/0..2   one evaluation of a compiled expression on the current record:
//                       UPPER(NAME) = "AB"; QTDE > 10 .AND. .NOT. DELETED();
//                       DTOS(DATA) + STR(CODIGO,6). Aim: over 5 million a second each.
//   BM_BuscaNtx         one exact seek of a random key in a 1,000,000-record NTX (table built
//                       once per run, sort-based index build timed by BM_CriarNtx).
// Build with -DZELT_BENCH=ON (Release for figures that mean something).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "platform/dbf/dbf_expressao.hpp"
#include "platform/dbf/dbf_ntx.hpp"
#include "platform/dbf/dbf_tabela.hpp"

namespace {

using zelt::TDbfTabela;

class TPasta {
 public:
  TPasta() {
    std::string modelo = (std::filesystem::temp_directory_path() / "zelt_expr_bench_XXXXXX").string();
    if (::mkdtemp(modelo.data()) == nullptr) std::abort();
    FPasta = modelo;
  }
  ~TPasta() {
    std::error_code ec;
    std::filesystem::remove_all(FPasta, ec);
  }
  const std::filesystem::path& Caminho() const { return FPasta; }

 private:
  std::filesystem::path FPasta;
};

std::unique_ptr<TDbfTabela> Tabela(const std::filesystem::path& arquivo, std::uint32_t registros) {
  zelt::TDbfOpcoesCriacao o;
  o.Abertura.FsyncNoCommit = false;
  auto t = TDbfTabela::Criar(arquivo, {{"NAME", 'C', 30}, {"QTDE", 'N', 10, 2}, {"DATA", 'D'}, {"CODIGO", 'N', 8}}, o);
  for (std::uint32_t i = 1; i <= registros; ++i) {
    t->Acrescentar();
    t->GravarTexto("NAME", "ab" + std::to_string(i));
    t->GravarNumero("QTDE", i % 20);
    t->GravarData("DATA", zelt::TDateTime::EncodeDate(2024, 1 + i % 12, 1 + i % 28));
    t->GravarNumero("CODIGO", i);
  }
  t->Commit();
  return t;
}

void BM_Expressao(benchmark::State& state) {
  static const char* const kExpressoes[] = {"UPPER(NAME) = \"AB\"", "QTDE > 10 .AND. .NOT. DELETED()",
                                            "DTOS(DATA) + STR(CODIGO,6)"};
  TPasta pasta;
  auto t = Tabela(pasta.Caminho() / "T.DBF", 1);
  t->IrPrimeiro();
  auto e = zelt::TDbfExpressao::Compilar(kExpressoes[state.range(0)], {.Tabela = t.get()});
  for (auto _ : state) benchmark::DoNotOptimize(&e->Avaliar());
  state.SetLabel(kExpressoes[state.range(0)]);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Expressao)->DenseRange(0, 2);

struct TTabelaGrande {
  TPasta Pasta;
  std::unique_ptr<TDbfTabela> Tabela = ::Tabela(Pasta.Caminho() / "G.DBF", 1000000);
};

TTabelaGrande& Grande() {
  static TTabelaGrande g;
  return g;
}

void BM_CriarNtx(benchmark::State& state) {
  TTabelaGrande& g = Grande();
  for (auto _ : state) {
    g.Tabela->FecharIndices();
    zelt::CriarNtx(*g.Tabela, g.Pasta.Caminho() / "G", "CODIGO");
  }
}
BENCHMARK(BM_CriarNtx)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_BuscaNtx(benchmark::State& state) {
  TTabelaGrande& g = Grande();
  g.Tabela->FecharIndices();
  zelt::AbrirNtx(*g.Tabela, g.Pasta.Caminho() / "G");
  std::mt19937 aleatorio(42);
  std::uniform_int_distribution<int> codigo(1, 1000000);
  for (auto _ : state) benchmark::DoNotOptimize(g.Tabela->Buscar(static_cast<double>(codigo(aleatorio))));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BuscaNtx);

}  // namespace
