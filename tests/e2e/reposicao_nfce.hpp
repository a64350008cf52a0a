// tests/e2e/reposicao_nfce.hpp
// What a shop does to a till between a run cut short and the sales system's re-send, as the
// end-to-end tables play it on a program folder (its store in Base/NFCe.sqlite, Caixa.ini,
// Ultimavenda.ini; the save folder is never touched: it is kept with the documents):
//   CaixaIniApagado  the identity file lost (deleted by hand, a cleaning tool);
//   BancoDeVolta     the store put back from a copy taken before the sale;
//   PastaDeVolta     the program folder put back whole from that copy: the store, Caixa.ini and
//                    Ultimavenda.ini as they were, agreeing with each other;
//   BancoNovo        the store made new: deleted, and an empty one made at its place (the
//                    program's own schema), Caixa.ini kept.
//   const CopiaDaPasta manha = CopiarPasta(pasta, pasta.parent_path() / "manha");
//   ... the sale, cut ...
//   Repor(Reposicao::PastaDeVolta, pasta, manha);
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

#include "apps/nfce/apoio_nfce.hpp"
#include "apps/nfce/arquivos_nfce.hpp"
#include "apps/nfce/emissao.hpp"
#include "support/ferramentas_externas.hpp"

namespace zelt::nfce {

enum class Reposicao { Nenhuma, CaixaIniApagado, BancoDeVolta, PastaDeVolta, BancoNovo };

inline const char* NomeDaReposicao(Reposicao r) {
  switch (r) {
    case Reposicao::CaixaIniApagado: return "CaixaIniApagado";
    case Reposicao::BancoDeVolta: return "BancoDeVolta";
    case Reposicao::PastaDeVolta: return "PastaDeVolta";
    case Reposicao::BancoNovo: return "BancoNovo";
    default: return "";
  }
}

// The program folder's own files as a backup took them while nothing ran.
struct CopiaDaPasta {
  std::filesystem::path Pasta;  // where the copy is; empty: none taken
};

inline CopiaDaPasta CopiarPasta(const std::filesystem::path& programa,
                                const std::filesystem::path& destino) {
  namespace fs = std::filesystem;
  fs::create_directories(destino);
  teste::Sqlite(programa / "Base" / "NFCe.sqlite",
                "VACUUM INTO '" + (destino / "NFCe.sqlite").string() + "'");
  for (const char* arquivo : {kArquivoCaixa, kArquivoUltimaVenda})
    if (fs::exists(programa / arquivo))
      fs::copy_file(programa / arquivo, destino / arquivo, fs::copy_options::overwrite_existing);
  return {destino};
}

inline void Repor(Reposicao r, const std::filesystem::path& programa, const CopiaDaPasta& copia) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (r == Reposicao::CaixaIniApagado) fs::remove(programa / kArquivoCaixa);
  if (r == Reposicao::BancoDeVolta || r == Reposicao::PastaDeVolta) {
    const fs::path base = programa / "Base" / "NFCe.sqlite";
    for (const char* fim : {"-wal", "-shm"}) fs::remove(base.string() + fim, ec);
    fs::copy_file(copia.Pasta / "NFCe.sqlite", base, fs::copy_options::overwrite_existing);
  }
  if (r == Reposicao::BancoNovo) {
    const fs::path base = programa / "Base" / "NFCe.sqlite";
    for (const char* fim : {"", "-wal", "-shm"}) fs::remove(base.string() + fim, ec);
    EXPECT_EQ(teste::ExecutarComando("sqlite3 " + teste::Aspas(base) + " < " +
                                     teste::Aspas(fs::path(ZELT_SOURCE_DIR) / "apps/nfce/sql/nfce_base.sql") +
                                     " >/dev/null 2>&1")
                  .codigo,
              0);
  }
  if (r == Reposicao::PastaDeVolta) {
    for (const char* arquivo : {kArquivoCaixa, kArquivoUltimaVenda}) {
      fs::remove(programa / arquivo, ec);
      if (fs::exists(copia.Pasta / arquivo)) fs::copy_file(copia.Pasta / arquivo, programa / arquivo);
    }
  }
}

}  // namespace zelt::nfce
