// bench/malvik_copiar_bench.cpp
// Malvik's Replace on a 1,000,000-record table (CODIGO N8, NOME C20, VALOR N10,2, DATA D; 47
// bytes a record) with a CDX tag on CODIGO: the fixture's records are written as raw bytes
// once per run, the tag is built by the table layer, and the table is opened as the utility
// opens it: shared (the whole-table lock is taken), or exclusively under "/E".
//   BM_ReplaceAllIndexado/0/0   REPLACE ALL CODIGO WITH CODIGO + 1, shared, natural order: every
//                               record read, written and its key moved in the tag.
//   BM_ReplaceAllIndexado/1/0   the same with the tag controlling the order: the records of the
//                               scope are gathered in key order first, then written in file order.
//   BM_ReplaceAllIndexado/x/1   the same on the table opened exclusively.
// Build with -DZELT_BENCH=ON (Release for figures that mean something).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "apps/tableutil/malvik.hpp"
#include "apps/tableutil/malvik_copiar.hpp"
#include "apps/tableutil/malvik_rede.hpp"
#include "platform/dbf/dbf_areas.hpp"
#include "platform/dbf/dbf_cdx.hpp"
#include "platform/dbf/dbf_tabela.hpp"

namespace {

using namespace zelt;

constexpr std::uint32_t kRegistros = 1000000;

void PorLE(char* p, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) p[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A dBASE III table written byte by byte: header, four field descriptors, the records, 0x1A.
void EscreverTabela(const std::filesystem::path& arquivo) {
  struct TCampo {
    const char* Nome;
    char Tipo;
    int Tamanho, Decimais;
  };
  const TCampo campos[] = {{"CODIGO", 'N', 8, 0}, {"NOME", 'C', 20, 0}, {"VALOR", 'N', 10, 2}, {"DATA", 'D', 8, 0}};
  const int tamanhoRegistro = 1 + 8 + 20 + 10 + 8;
  const int tamanhoCabecalho = 32 + 32 * 4 + 1;
  std::string cabecalho(static_cast<std::size_t>(tamanhoCabecalho), '\0');
  cabecalho[0] = 0x03;
  cabecalho[1] = 124;
  cabecalho[2] = 12;
  cabecalho[3] = 14;
  PorLE(&cabecalho[4], kRegistros, 4);
  PorLE(&cabecalho[8], tamanhoCabecalho, 2);
  PorLE(&cabecalho[10], tamanhoRegistro, 2);
  cabecalho[29] = 0x02;
  for (int i = 0; i < 4; ++i) {
    char* d = &cabecalho[static_cast<std::size_t>(32 + 32 * i)];
    std::memcpy(d, campos[i].Nome, std::strlen(campos[i].Nome));
    d[11] = campos[i].Tipo;
    d[16] = static_cast<char>(campos[i].Tamanho);
    d[17] = static_cast<char>(campos[i].Decimais);
  }
  cabecalho.back() = 0x0D;
  std::ofstream f(arquivo, std::ios::binary);
  f << cabecalho;
  std::string bloco;
  char registro[tamanhoRegistro + 1];
  for (std::uint32_t i = 1; i <= kRegistros; ++i) {
    // Codes in no order, so the tag's keys move all over it.
    const std::uint32_t codigo = (i * 2654435761u) % 90000000u;
    std::snprintf(registro, sizeof registro, " %8u%-20s%7u.%02u202412%02u", codigo, ("CLIENTE " + std::to_string(i % 5000)).c_str(),
                  i % 100000, i % 100, i % 28 + 1);
    bloco.append(registro, tamanhoRegistro);
    if (bloco.size() > (1u << 20)) {
      f << bloco;
      bloco.clear();
    }
  }
  f << bloco << '\x1A';
}

// The scratch folder with the table and its structural tag, removed when the program ends.
class TBase {
 public:
  TBase() {
    std::string modelo = (std::filesystem::temp_directory_path() / "zelt_malvik_cop_bench_XXXXXX").string();
    if (::mkdtemp(modelo.data()) == nullptr) std::abort();
    FPasta = modelo;
    EscreverTabela(Arquivo());
    auto t = TDbfTabela::Abrir(Arquivo(), {.Modo = TDbfModo::Exclusivo});
    t->CriarTag({.Nome = "CODIGO", .Chave = "CODIGO"});
    t->Fechar();
  }
  ~TBase() {
    std::error_code ec;
    std::filesystem::remove_all(FPasta, ec);
  }
  std::filesystem::path Arquivo() const { return FPasta / "GRANDE.DBF"; }

 private:
  std::filesystem::path FPasta;
};

const TBase& Base() {
  static const TBase base;
  return base;
}

void BM_ReplaceAllIndexado(benchmark::State& state) {
  malvik::TEstadoMalvik e;
  TDbfAreas areas;
  TMalvikRede rede(areas, [](std::string_view, const std::vector<std::string>&) { return 1; });
  rede.NETMODE(state.range(1) == 0);
  const std::string arquivo = Base().Arquivo().string();
  if (!rede.NETUSE(arquivo)) {
    state.SkipWithError("table not opened");
    return;
  }
  e.DBF[0] = arquivo;
  e.CUR_AREA = 1;
  e.CUR_DBF = arquivo;
  areas.Tabela(1)->DefinirOrdem(static_cast<std::size_t>(state.range(0)));
  const malvik::TPedidoCAR pedido{.Campo = "CODIGO", .Com = "CODIGO + 1"};
  for (auto _ : state) {
    const malvik::TResultadoCAR r = malvik::ExecutarSubstituicao({e, areas, rede}, pedido);
    if (!r.Erro.empty() || r.Registros != kRegistros) {
      state.SkipWithError(r.Erro.empty() ? "records missed" : r.Erro.c_str());
      return;
    }
  }
  state.SetItemsProcessed(state.iterations() * kRegistros);
}
BENCHMARK(BM_ReplaceAllIndexado)->Args({0, 0})->Args({1, 0})->Args({0, 1})->Args({1, 1})->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
