// bench/dbf_lote_compartilhado_bench.cpp
// A command of many records on a table open shared, as Malvik runs it beside the sales system:
// CADPRO-like records (CODIGO C14, NOME C40, PRECO N12,2) with a structural bag of two tags
// (CODIGO, UPPER(NOME)), commits synced as the programs open their tables.
//   BM_SubstituirTodosCompartilhado   REPLACE ALL NOME WITH 'N' + TRIM(NOME), PRECO WITH PRECO + 1
//                                     on 10,000 records: every record written, a key moved in
//                                     one tag.
//   BM_AcrescentarDeCompartilhado     APPEND FROM a table of 10,000 records: each appended with
//                                     its keys in both tags.
// Each round starts from the same files (copied in, outside the time). The figure to keep:
// within 1.2 times what the layer took before a command marked its indexes once (synced) for
// its whole length instead of leaving them unsynced.
// Build with -DZELT_BENCH=ON (Release for figures that mean something).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/dbf/dbf_cdx.hpp"
#include "platform/dbf/dbf_operacoes.hpp"
#include "platform/dbf/dbf_tabela.hpp"

namespace {

using namespace zelt;
namespace fs = std::filesystem;

constexpr std::uint32_t kRegistros = 10000;

void Criar(const fs::path& arquivo, bool comIndice) {
  TDbfOpcoesCriacao o;
  o.Abertura.FsyncNoCommit = false;
  auto t = TDbfTabela::Criar(arquivo, {{"CODIGO", 'C', 14}, {"NOME", 'C', 40}, {"PRECO", 'N', 12, 2}}, o);
  for (std::uint32_t i = 1; i <= kRegistros; ++i) {
    t->Acrescentar();
    // Codes in no order, so that keys land all over the tags.
    t->GravarTexto("CODIGO", std::to_string((i * 2654435761u) % 90000000u));
    t->GravarTexto("NOME", "PRODUTO " + std::to_string(i % 3000));
    t->GravarNumero("PRECO", i % 1000);
  }
  if (comIndice) {
    t->CriarTag({.Nome = "CODIGO", .Chave = "CODIGO"});
    t->CriarTag({.Nome = "NOME", .Chave = "UPPER(NOME)"});
  }
  t->Fechar();
}

// The model files, made once; each round works on a fresh copy.
class TBase {
 public:
  TBase() {
    std::string modelo = (fs::temp_directory_path() / "zelt_lote_bench_XXXXXX").string();
    if (::mkdtemp(modelo.data()) == nullptr) std::abort();
    FPasta = modelo;
    fs::create_directories(FPasta / "modelo");
    Criar(FPasta / "modelo" / "CADPRO.DBF", true);
    Criar(FPasta / "ORIGEM.DBF", false);
    // The model for Append From: the same table and bag, emptied.
    fs::copy(FPasta / "modelo", FPasta / "vazia");
    auto v = TDbfTabela::Abrir(FPasta / "vazia" / "CADPRO.DBF", {.Modo = TDbfModo::Exclusivo});
    v->Zap();
    v->Fechar();
  }
  ~TBase() {
    std::error_code ec;
    fs::remove_all(FPasta, ec);
  }
  // A fresh copy of the model (full or empty) under "rodada"; the table's path.
  fs::path Copia(bool vazia) const {
    std::error_code ec;
    fs::remove_all(FPasta / "rodada", ec);
    fs::copy(FPasta / (vazia ? "vazia" : "modelo"), FPasta / "rodada");
    return FPasta / "rodada" / "CADPRO.DBF";
  }
  fs::path Origem() const { return FPasta / "ORIGEM.DBF"; }

 private:
  fs::path FPasta;
};

const TBase& Base() {
  static const TBase base;
  return base;
}

// One round: a fresh copy of the model opened in shared use, the command, its commit.
template <typename Comando>
void RodarComando(benchmark::State& state, bool vazia, Comando comando) {
  for (auto _ : state) {
    state.PauseTiming();
    const fs::path arquivo = Base().Copia(vazia);
    state.ResumeTiming();
    auto t = TDbfTabela::Abrir(arquivo, {.Modo = TDbfModo::Compartilhado});
    const std::uint32_t n = comando(*t);
    t->Commit();
    t->Fechar();
    if (n != kRegistros) {
      state.SkipWithError("records missed");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations() * kRegistros);
}

void BM_SubstituirTodosCompartilhado(benchmark::State& state) {
  RodarComando(state, false, [](TDbfTabela& t) {
    return Substituir(t, {{"NOME", "'N' + TRIM(NOME)"}, {"PRECO", "PRECO + 1"}}, {},
                      TDbfContextoExpressao{.Tabela = &t});
  });
}
BENCHMARK(BM_SubstituirTodosCompartilhado)->Unit(benchmark::kMillisecond);

void BM_AcrescentarDeCompartilhado(benchmark::State& state) {
  RodarComando(state, true, [](TDbfTabela& t) { return AcrescentarDe(t, Base().Origem()); });
}
BENCHMARK(BM_AcrescentarDeCompartilhado)->Unit(benchmark::kMillisecond);

}  // namespace
