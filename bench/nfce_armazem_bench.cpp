// bench/nfce_armazem_bench.cpp
// What the local store costs one sale and one start of the NFCe program, on stores of 0,
// 100,000 and 1,000,000 notes (5 items and 2 payments each; 1 % with a zero total, half of
// those without items), made once per run in a scratch folder with the installation script:
//   BM_registrarNFCe/N/i        recording one sale (5 items, 2 payments) in one transaction;
//                               i = 1 with the installation's indexes, 0 without (an older
//                               store). Target: under 20 ms at 1,000,000 notes (0.2 to 0.6 ms
//                               on the CI machine).
//   BM_pAtualizaVersao/N/i      the schema upgrade every start runs after the operation, once
//                               the store is up to date: the column checks and the back-fill
//                               of zero totals (the 0.5 % zero notes without items stay zero
//                               and are looked at again every time). Target: one read of the
//                               items, linear in the store (about 0.25 s at 100,000 notes and
//                               2 to 4 s at 1,000,000 on the 8-core CI machine). Written as one
//                               UPDATE with a correlated subquery, the back-fill took 45 s per
//                               start at 100,000 notes: zero notes times items.
// Build with -DZELT_BENCH=ON (Release for figures that mean something).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "apps/nfce/armazem.hpp"
#include "platform/core/arquivos.hpp"

namespace {

namespace fs = std::filesystem;
using namespace zelt;
using namespace zelt::nfce;

// The scratch folder and its stores, removed when the program ends.
class TBases {
 public:
  TBases() {
    std::string modelo = (fs::temp_directory_path() / "zelt-nfce-bench-XXXXXX").string();
    if (::mkdtemp(modelo.data()) == nullptr) std::abort();
    FPasta = modelo;
  }
  ~TBases() {
    std::error_code ec;
    fs::remove_all(FPasta, ec);
  }

  // The store of that many notes, with or without the indexes.
  fs::path Base(long notas, bool indices) {
    const auto chave = std::make_pair(notas, indices);
    auto it = FBases.find(chave);
    if (it != FBases.end()) return it->second;
    const fs::path arquivo =
        FPasta / ("nfce-" + std::to_string(notas) + (indices ? "-i" : "") + ".sqlite");
    std::ofstream(arquivo).close();  // an empty file is an empty database
    TSqlConexao c(arquivo);
    c.Executar(LerArquivo(fs::path(ZELT_SOURCE_DIR) / "apps/nfce/sql/nfce_base.sql"));
    if (!indices)
      c.Executar("DROP INDEX ix_nota_data; DROP INDEX ix_nota_numnf; DROP INDEX ix_nota_chave;"
                 "DROP INDEX ix_itens_idnf; DROP INDEX ix_itens_num; DROP INDEX ix_forpag_idnf;"
                 "DROP INDEX ix_forpag_num;");
    const std::string n = std::to_string(notas);
    c.Executar(
        "BEGIN;"
        "WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < " + n + ")"
        " INSERT INTO nota (NUMNF, DATA_EMISSAO, OFF_LINE, NUMERO, CNOTA, RETORNO, VALOR_CONTABIL)"
        " SELECT i, date('2020-01-01', '+' || (i % 1500) || ' days'), 0, 500000 + i, i,"
        " 'Operação efetuada com sucesso!', CASE WHEN i % 100 = 0 THEN 0 ELSE 50 END FROM s"
        " WHERE " + n + " > 0;"
        "WITH RECURSIVE k(j) AS (SELECT 1 UNION ALL SELECT j + 1 FROM k WHERE j < 5)"
        " INSERT INTO notaItens (NUMERO, DESCRICAO, CODIGO, QTDE, PR_UNIT, PRECO, NUMNF, ID_NF)"
        " SELECT NUMERO, 'PRODUTO ' || j, '0789100031550' || j, 1, 10, 10, NUMNF, ID FROM nota, k"
        " WHERE ID % 200 <> 0;"
        "WITH RECURSIVE k(j) AS (SELECT 1 UNION ALL SELECT j + 1 FROM k WHERE j < 2)"
        " INSERT INTO forpag (NUMERO, FORMA, PAGO, NUMNF, ID_NF)"
        " SELECT NUMERO, CASE j WHEN 1 THEN 'CD' ELSE 'CI' END, 25, NUMNF, ID FROM nota, k;"
        "COMMIT;");
    pAtualizaVersao(&c);  // the first start fills the back-fill once
    FBases.emplace(chave, arquivo);
    return arquivo;
  }

 private:
  fs::path FPasta;
  std::map<std::pair<long, bool>, fs::path> FBases;
};

TBases& Bases() {
  static TBases bases;
  return bases;
}

TMovimento Venda() {
  TMovimento v;
  v.NumNota = "999999";
  v.cNota = 12345678;
  v.NumPedido = "123456";
  v.NumCaixa = "1";
  v.ChaveAcessoNFCE = "35240512345678000190650010009999991123456780";
  v.NumProtocoloNFCE = "135240000000001";
  v.Retorno = "Operação efetuada com sucesso!";
  for (int i = 0; i < 5; ++i) {
    TMovimentoItens& it = v.Det.New().MovimentoItens;
    it.Descricao = "PRODUTO";
    it.QtdeAtual = Currency::FromInt(1);
    it.PrecoUn = it.PrecoTot = it.ValorSubTotal = Currency::FromInt(10);
  }
  for (const char* forma : {"CD", "CI"}) {
    TFormaPagto& p = v.FormasPagtos.New();
    p.SiglaForma = forma;
    p.ValorPagto = Currency::FromInt(25);
  }
  v.FormasPagtos.ValorTotalPedido = Currency::FromInt(50);
  return v;
}

void BM_registrarNFCe(benchmark::State& state) {
  TSqlConexao c(Bases().Base(state.range(0), state.range(1) != 0));
  const TMovimento v = Venda();
  const TDateTime hoje = TDateTime::EncodeDate(2024, 5, 6);
  for (auto _ : state) registrarNFCe(v, c, hoje);
}
BENCHMARK(BM_registrarNFCe)
    ->ArgsProduct({{0, 100000, 1000000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

void BM_pAtualizaVersao(benchmark::State& state) {
  TSqlConexao c(Bases().Base(state.range(0), state.range(1) != 0));
  for (auto _ : state) pAtualizaVersao(&c);
}
BENCHMARK(BM_pAtualizaVersao)
    ->ArgsProduct({{100000, 1000000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
