// bench/bases_nfce.hpp
// The NFCe program's stores for its benchmarks: made once per run in a scratch folder with the
// installation script, removed when the program ends. A store of N notes has 5 items and 2
// payments per note, emission dates spread over 1,500 days from 2020-01-01 (so about N / 50
// notes a month), 1 % of the notes with a zero total and half of those without items; the
// first start's back-fill has run.
//   TSqlConexao c(BasesNFCe().Base(1000000, true));   // with the installation's indexes
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>

#include "apps/nfce/armazem.hpp"
#include "platform/core/arquivos.hpp"
#include "platform/sql/sql_conexao.hpp"

namespace zelt::bench {

namespace fs = std::filesystem;
using namespace zelt::nfce;

// A store as older installations made it: without the indexes.
inline constexpr const char* kSemIndices =
    "DROP INDEX IF EXISTS ix_nota_data; DROP INDEX IF EXISTS ix_nota_numnf; DROP INDEX IF EXISTS "
    "ix_nota_chave; DROP INDEX IF EXISTS ix_itens_idnf; DROP INDEX IF EXISTS ix_itens_num; DROP "
    "INDEX IF EXISTS ix_forpag_idnf; DROP INDEX IF EXISTS ix_forpag_num;";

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
      c.Executar(kSemIndices);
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
    pRecalculaValorContabil(&c);  // the first start fills the back-fill once
    FBases.emplace(chave, arquivo);
    return arquivo;
  }

 private:
  fs::path FPasta;
  std::map<std::pair<long, bool>, fs::path> FBases;
};

inline TBases& BasesNFCe() {
  static TBases bases;
  return bases;
}

}  // namespace zelt::bench
