// bench/dbf_lote_compartilhado_bench.cpp
// A command of many records on a table open shared, as Malvik runs it beside the sales system:
// CADPRO-like records (CODIGO C14, NOME C40, PRECO N12,2) with a structural bag of two tags
// (CODIGO, UPPER(NOME)), commits synced as the programs open their tables.
//   BM_SubstituirTodosCompartilhado   REPLACE ALL NOME WITH 'N' + TRIM(NOME), PRECO WITH PRECO + 1
//                                     on 10,000 records: every record written, a key moved in
//                                     one tag.
//   BM_AcrescentarDeCompartilhado     APPEND FROM a table of 10,000 records: each appended with
//                                     its keys in both tags.
//   BM_SubstituirMemoCompartilhado    REPLACE ALL NOTAS WITH 'N' + NOTAS on the same table with a
//                                     memo field, another program holding it open: a new memo
//                                     for every record.
//   BM_AcrescentarDeComMemoCompartilhado  APPEND FROM a table of 10,000 records with memos,
//                                     another program holding the table open.
// Each round starts from the same files (copied in, outside the time). The figure to keep:
// within 1.2 times what the layer took before a command marked its indexes once (synced) for
// its whole length instead of leaving them unsynced; with memos, within 1.2 times what it took
// before each record's memo was synced before the record (its memos now synced once per
// batch of records, before them).
//   BM_AbrirComMemos                  a writable shared open (and close) of a 1,000,000-record
//                                     table with memos, as each program pays at each open: the
//                                     memo file's seal spares reading every record.
//   BM_BuscaSemIndiceDepoisDeAcrescimo  a seek in the order of a bag not used (IndiceNaoUsado)
//                                     at 1,000,000 records, after another open appended a record:
//                                     the table's sorted picture brought up to date by the
//                                     appended record, not taken again whole.
//   BM_SubstituirMemoExclusivo, BM_AcrescentarDeComMemoExclusivo  the two memo commands above
//                                     on the table open exclusively: no slower than in shared use.
//   BM_AbrirDepoisDeEscritaAoLadoDeOutro/N  a writable open of N records (100,000, 1,000,000,
//                                     3,000,000) after another open wrote a memo beside a
//                                     holder: flat, the writer having sealed what it saw.
// Build with -DZELT_BENCH=ON (Release for figures that mean something).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/dbf/dbf_cdx.hpp"
#include "platform/dbf/dbf_operacoes.hpp"
#include "platform/dbf/dbf_tabela.hpp"

namespace {

using namespace zelt;
namespace fs = std::filesystem;

constexpr std::uint32_t kRegistros = 10000;

void Criar(const fs::path& arquivo, bool comIndice, bool comMemo = false) {
  TDbfOpcoesCriacao o;
  o.Abertura.FsyncNoCommit = false;
  std::vector<TDbfCampo> campos{{"CODIGO", 'C', 14}, {"NOME", 'C', 40}, {"PRECO", 'N', 12, 2}};
  if (comMemo) campos.push_back({"NOTAS", 'M', 10});
  auto t = TDbfTabela::Criar(arquivo, campos, o);
  for (std::uint32_t i = 1; i <= kRegistros; ++i) {
    t->Acrescentar();
    // Codes in no order, so that keys land all over the tags.
    t->GravarTexto("CODIGO", std::to_string((i * 2654435761u) % 90000000u));
    t->GravarTexto("NOME", "PRODUTO " + std::to_string(i % 3000));
    t->GravarNumero("PRECO", i % 1000);
    if (comMemo) t->GravarMemo("NOTAS", "Notas do produto " + std::to_string(i) + std::string(i % 150, '.'));
  }
  if (comIndice) {
    t->CriarTag({.Nome = "CODIGO", .Chave = "CODIGO"});
    t->CriarTag({.Nome = "NOME", .Chave = "UPPER(NOME)"});
  }
  t->Fechar();
}

// A new scratch folder.
fs::path PastaNova(const char* modelo) {
  std::string nome = (fs::temp_directory_path() / modelo).string();
  if (::mkdtemp(nome.data()) == nullptr) std::abort();
  return nome;
}

// The model files, made once; each round works on a fresh copy.
class TBase {
 public:
  TBase() {
    FPasta = PastaNova("zelt_lote_bench_XXXXXX");
    fs::create_directories(FPasta / "modelo");
    Criar(FPasta / "modelo" / "CADPRO.DBF", true);
    Criar(FPasta / "modelo" / "NOTAS.DBF", true, true);
    Criar(FPasta / "ORIGEM.DBF", false);
    Criar(FPasta / "ORIGEMM.DBF", false, true);
    // The model for Append From: the same tables and bags, emptied.
    fs::copy(FPasta / "modelo", FPasta / "vazia");
    for (const char* nome : {"CADPRO.DBF", "NOTAS.DBF"}) {
      auto v = TDbfTabela::Abrir(FPasta / "vazia" / nome, {.Modo = TDbfModo::Exclusivo});
      v->Zap();
      v->Fechar();
    }
  }
  ~TBase() {
    std::error_code ec;
    fs::remove_all(FPasta, ec);
  }
  // A fresh copy of the model (full or empty) under "rodada"; the table's path.
  fs::path Copia(bool vazia, const char* tabela = "CADPRO.DBF") const {
    std::error_code ec;
    fs::remove_all(FPasta / "rodada", ec);
    fs::copy(FPasta / (vazia ? "vazia" : "modelo"), FPasta / "rodada");
    return FPasta / "rodada" / tabela;
  }
  fs::path Origem(bool comMemo = false) const { return FPasta / (comMemo ? "ORIGEMM.DBF" : "ORIGEM.DBF"); }

 private:
  fs::path FPasta;
};

const TBase& Base() {
  static const TBase base;
  return base;
}

// One round: a fresh copy of the model opened in shared use, the command, its commit; with
// another program's open beside it when asked (the sales system holds the tables all day).
template <typename Comando>
void RodarComando(benchmark::State& state, bool vazia, Comando comando, const char* tabela = "CADPRO.DBF",
                  bool comDono = false, TDbfModo modo = TDbfModo::Compartilhado) {
  for (auto _ : state) {
    state.PauseTiming();
    const fs::path arquivo = Base().Copia(vazia, tabela);
    std::unique_ptr<TDbfTabela> dono;
    if (comDono) dono = TDbfTabela::Abrir(arquivo, {.Modo = TDbfModo::Compartilhado, .SomenteLeitura = true});
    state.ResumeTiming();
    auto t = TDbfTabela::Abrir(arquivo, {.Modo = modo});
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

void BM_SubstituirMemoCompartilhado(benchmark::State& state) {
  RodarComando(
      state, false,
      [](TDbfTabela& t) {
        return Substituir(t, {{"NOTAS", "'N' + NOTAS"}}, {}, TDbfContextoExpressao{.Tabela = &t});
      },
      "NOTAS.DBF", true);
}
BENCHMARK(BM_SubstituirMemoCompartilhado)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AcrescentarDeComMemoCompartilhado(benchmark::State& state) {
  RodarComando(
      state, true, [](TDbfTabela& t) { return AcrescentarDe(t, Base().Origem(true)); }, "NOTAS.DBF", true);
}
BENCHMARK(BM_AcrescentarDeComMemoCompartilhado)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same memo commands on the table open exclusively: their memo syncs batched as in shared
// use (the figure to keep: no slower than the shared rows above).
void BM_SubstituirMemoExclusivo(benchmark::State& state) {
  RodarComando(
      state, false,
      [](TDbfTabela& t) {
        return Substituir(t, {{"NOTAS", "'N' + NOTAS"}}, {}, TDbfContextoExpressao{.Tabela = &t});
      },
      "NOTAS.DBF", false, TDbfModo::Exclusivo);
}
BENCHMARK(BM_SubstituirMemoExclusivo)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AcrescentarDeComMemoExclusivo(benchmark::State& state) {
  RodarComando(
      state, true, [](TDbfTabela& t) { return AcrescentarDe(t, Base().Origem(true)); }, "NOTAS.DBF", false,
      TDbfModo::Exclusivo);
}
BENCHMARK(BM_AcrescentarDeComMemoExclusivo)->Unit(benchmark::kMillisecond)->UseRealTime();

// --- 1,000,000 records, made once when a row below first runs ----------------------------

constexpr std::uint32_t kGrande = 1000000;

// MILHAO.DBF: CODIGO C10 (codes in no order) and NOTAS M, a memo on every 100th record, with a
// structural bag on CODIGO.
class TGrande {
 public:
  TGrande() {
    FPasta = PastaNova("zelt_memo_bench_XXXXXX");
    TDbfOpcoesCriacao o;
    o.Abertura.FsyncNoCommit = false;
    auto t = TDbfTabela::Criar(Tabela(), {{"CODIGO", 'C', 10}, {"NOTAS", 'M', 10}}, o);
    for (std::uint32_t i = 1; i <= kGrande; ++i) {
      t->Acrescentar();
      t->GravarTexto("CODIGO", std::to_string((i * 2654435761u) % 900000000u));
      if (i % 100 == 0) t->GravarMemo("NOTAS", "notas " + std::to_string(i));
    }
    t->CriarTag({.Nome = "CODIGO", .Chave = "CODIGO"});
    t->Fechar();
  }
  ~TGrande() {
    std::error_code ec;
    fs::remove_all(FPasta, ec);
  }
  fs::path Tabela() const { return FPasta / "MILHAO.DBF"; }

 private:
  fs::path FPasta;
};

const TGrande& Grande() {
  static const TGrande grande;
  return grande;
}

void BM_AbrirComMemos(benchmark::State& state) {
  const fs::path arquivo = Grande().Tabela();
  for (auto _ : state) {
    auto t = TDbfTabela::Abrir(arquivo, {.Modo = TDbfModo::Compartilhado});
    t->Fechar();
  }
}
BENCHMARK(BM_AbrirComMemos)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BuscaSemIndiceDepoisDeAcrescimo(benchmark::State& state) {
  const fs::path arquivo = Grande().Tabela();
  auto leitor = TDbfTabela::Abrir(arquivo, {.Modo = TDbfModo::Compartilhado, .SomenteLeitura = true});
  // The reader does not use the bag, as after a seek that landed on a record without its key;
  // the other open keeps it up to date and appends through it.
  leitor->Bag(0).Desconfiar("bench");
  leitor->DefinirOrdemPorNome("CODIGO");
  auto outro = TDbfTabela::Abrir(arquivo, {.Modo = TDbfModo::Compartilhado, .FsyncNoCommit = false});
  leitor->Buscar("123", true);  // the first picture, outside the rounds
  std::uint32_t n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    outro->Acrescentar();
    outro->GravarTexto("CODIGO", "N" + std::to_string(++n));
    outro->Commit();
    outro->Destravar();
    state.ResumeTiming();
    if (!leitor->Buscar("N" + std::to_string(n), false)) {
      state.SkipWithError("the appended record was not found");
      return;
    }
  }
}
BENCHMARK(BM_BuscaSemIndiceDepoisDeAcrescimo)->Unit(benchmark::kMicrosecond)->UseRealTime();

// A writable open (and close) after one of our programs wrote a memo beside another program
// holding the table (the sales system, all day), at 100,000, 1,000,000 and 3,000,000 records
// with a memo on every 100th: the writer sealed the memo file again, as nobody else wrote, so
// the open reads no record. The figure to keep: flat across the sizes.
fs::path TabelaDe(std::uint32_t registros) {
  static std::map<std::uint32_t, fs::path> feitas;
  static const fs::path pasta = PastaNova("zelt_selo_bench_XXXXXX");
  if (auto it = feitas.find(registros); it != feitas.end()) return it->second;
  const fs::path arquivo = pasta / ("T" + std::to_string(registros) + ".DBF");
  TDbfOpcoesCriacao o;
  o.Abertura.FsyncNoCommit = false;
  o.Abertura.Modo = TDbfModo::Exclusivo;
  auto t = TDbfTabela::Criar(arquivo, {{"CODIGO", 'C', 10}, {"NOTAS", 'M', 10}}, o);
  for (std::uint32_t i = 1; i <= registros; ++i) {
    t->Acrescentar();
    t->GravarTexto("CODIGO", std::to_string(i));
    if (i % 100 == 0) t->GravarMemo("NOTAS", "notas " + std::to_string(i));
  }
  t->Fechar();
  return feitas[registros] = arquivo;
}

void BM_AbrirDepoisDeEscritaAoLadoDeOutro(benchmark::State& state) {
  const fs::path arquivo = TabelaDe(static_cast<std::uint32_t>(state.range(0)));
  auto dono = TDbfTabela::Abrir(arquivo, {.Modo = TDbfModo::Compartilhado, .SomenteLeitura = true});
  std::uint32_t n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    {
      auto escritor = TDbfTabela::Abrir(arquivo, {.Modo = TDbfModo::Compartilhado});
      const std::uint32_t r = 1 + (++n * 7919u) % escritor->QuantidadeRegistros();
      if (!escritor->TravarRegistro(r)) std::abort();
      escritor->Ir(r);
      escritor->GravarMemo("NOTAS", "editada na rodada " + std::to_string(n));
      escritor->Commit();
      escritor->Fechar();
    }
    state.ResumeTiming();
    auto t = TDbfTabela::Abrir(arquivo, {.Modo = TDbfModo::Compartilhado});
    t->Fechar();
  }
}
BENCHMARK(BM_AbrirDepoisDeEscritaAoLadoDeOutro)
    ->Arg(100000)
    ->Arg(1000000)
    ->Arg(3000000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
