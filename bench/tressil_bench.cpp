// bench/tressil_bench.cpp
// Tressil on a shop's history: a FORPAG of 1,000,000 payment records (made once per run in a
// scratch folder, read from the page cache), the sale's payment near the end.
//   BM_NtxDoFORPAG      the run's index "tmpXML" on NUMERO: every key read, sorted, written.
//   BM_TressilExecucao  the whole run in-process (open three tables, index, seek, ten items,
//                       the file written). Aim: under 2 s.
// Build with -DZELT_BENCH=ON (Release for figures that mean something).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "apps/cfegen/tressil.hpp"
#include "platform/dbf/dbf_ntx.hpp"
#include "platform/dbf/dbf_tabela.hpp"

namespace {

namespace fs = std::filesystem;
using zelt::TDbfTabela;

constexpr int kPagamentos = 1000000;

// FORPAG written as one block of bytes: a million appends through the table layer would
// measure the fixture, not the program.
void EscreverForpag(const fs::path& arquivo) {
  const struct {
    const char* nome;
    std::uint8_t tamanho;
  } campos[] = {{"NUMERO", 8}, {"NUNOTA", 9}};
  const std::uint16_t cabecalho = 32 + 32 * 2 + 1, registro = 1 + 8 + 9;
  std::string d(cabecalho, '\0');
  d[0] = 0x03;
  d[1] = 126, d[2] = 12, d[3] = 14;
  for (int i = 0; i < 4; ++i) d[4 + i] = static_cast<char>((kPagamentos >> (8 * i)) & 0xFF);
  d[8] = static_cast<char>(cabecalho & 0xFF), d[9] = static_cast<char>(cabecalho >> 8);
  d[10] = static_cast<char>(registro & 0xFF), d[11] = static_cast<char>(registro >> 8);
  d[29] = 0x02;
  for (int c = 0; c < 2; ++c) {
    char* f = d.data() + 32 + 32 * c;
    std::memcpy(f, campos[c].nome, std::strlen(campos[c].nome));
    f[11] = 'N';
    f[16] = static_cast<char>(campos[c].tamanho);
  }
  d[cabecalho - 1] = 0x0D;
  d.reserve(d.size() + static_cast<std::size_t>(kPagamentos) * registro + 1);
  char linha[32];
  for (int i = 1; i <= kPagamentos; ++i) {
    // Keys out of order, as a shop's tills interleave them.
    std::snprintf(linha, sizeof linha, " %8d%9d", static_cast<int>((static_cast<long long>(i) * 7919) % kPagamentos + 1), i);
    d.append(linha, registro);
  }
  d.push_back(0x1A);
  std::ofstream(arquivo, std::ios::binary).write(d.data(), static_cast<std::streamsize>(d.size()));
}

class TLoja {
 public:
  TLoja() {
    std::string modelo = (fs::temp_directory_path() / "zelt_tressil_bench_XXXXXX").string();
    if (::mkdtemp(modelo.data()) == nullptr) std::abort();
    FPasta = modelo;
    zelt::TDbfOpcoesCriacao o;
    o.Abertura.FsyncNoCommit = false;
    EscreverForpag(FPasta / "FORPAG.DBF");
    auto acerto = TDbfTabela::Criar(FPasta / "LOJA.DBF",
                                    {{"CGC", 'C', 18}, {"FIRMA", 'C', 40}, {"ENDERECO", 'C', 40},
                                     {"NUM_END", 'C', 6}, {"BAIRRO", 'C', 20}, {"CIDADE", 'C', 20},
                                     {"CEP", 'C', 9}, {"IE", 'C', 15}}, o);
    acerto->Acrescentar();
    acerto->GravarTexto("FIRMA", "MERCADO S\xC7O JO\xC7O");
    acerto->Fechar();
    auto vendas = TDbfTabela::Criar(FPasta / "VENDA.DBF",
                                    {{"NUMERO", 'N', 8}, {"CODPRIN", 'C', 13}, {"DESCPRIN", 'C', 40},
                                     {"VALOR", 'N', 12, 2}, {"NCM", 'C', 8}, {"CFOPEST", 'N', 5},
                                     {"QTDE", 'N', 10, 3}, {"PR_UNIT", 'N', 12, 2}, {"ORIGEM", 'C', 1},
                                     {"CST_ICMS", 'C', 3}, {"SITUTRIB", 'C', 1}, {"NRCAIXA", 'N', 3},
                                     {"NOME", 'C', 40}}, o);
    for (int i = 0; i < 10; ++i) {
      vendas->Acrescentar();
      vendas->GravarNumero("NUMERO", kPagamentos - 1);
      vendas->GravarTexto("DESCPRIN", "PRODUTO");
      vendas->GravarNumero("VALOR", 10.5);
    }
    vendas->Fechar();
  }
  ~TLoja() {
    std::error_code ec;
    fs::remove_all(FPasta, ec);
  }
  const fs::path& Pasta() const { return FPasta; }

 private:
  fs::path FPasta;
};

const TLoja& Loja() {
  static const TLoja loja;
  return loja;
}

void BM_NtxDoFORPAG(benchmark::State& state) {
  auto forpag = TDbfTabela::Abrir(Loja().Pasta() / "FORPAG.DBF", {.Modo = zelt::TDbfModo::Exclusivo});
  for (auto _ : state) benchmark::DoNotOptimize(zelt::TDbfNtx::Criar(*forpag, Loja().Pasta() / "tmpXML", "NUMERO"));
}
BENCHMARK(BM_NtxDoFORPAG)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TressilExecucao(benchmark::State& state) {
  const fs::path pasta = Loja().Pasta();
  for (auto _ : state) {
    std::ostringstream mensagens;
    if (zelt::tressil::MAIN({"VENDA", "LOJA"}, pasta, pasta, zelt::TDateTime::EncodeDate(2026, 12, 14), mensagens) != 0)
      state.SkipWithError(mensagens.str().c_str());
  }
}
BENCHMARK(BM_TressilExecucao)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
