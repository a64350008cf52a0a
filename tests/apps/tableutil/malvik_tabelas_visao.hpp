// tests/apps/tableutil/malvik_tabelas_visao.hpp
// The three tables of the relations and view-file tests: SALES (NUMERO, NOME, QTDE; four
// records, QTDE 10 to 40), ITEMS (NUMERO, DESCR; no index, empty) and CLIENTS (NOME, LIMITE;
// empty) with CLIENTS.CDX, whose one tag is UPPER(NOME).
#pragma once

#include <filesystem>

#include "platform/dbf/dbf_cdx.hpp"
#include "platform/dbf/dbf_tabela.hpp"

namespace zelt::teste {

inline void CriarTabelasDaVisao(const std::filesystem::path& pasta) {
  auto vendas = TDbfTabela::Criar(pasta / "SALES.DBF", {{"NUMERO", 'N', 5}, {"NOME", 'C', 10}, {"QTDE", 'N', 5}});
  for (int i = 1; i <= 4; ++i) {
    vendas->Acrescentar();
    vendas->GravarNumero("NUMERO", i);
    vendas->GravarNumero("QTDE", i * 10);
  }
  vendas->Fechar();
  TDbfTabela::Criar(pasta / "ITEMS.DBF", {{"NUMERO", 'N', 5}, {"DESCR", 'C', 10}})->Fechar();
  auto clientes = TDbfTabela::Criar(pasta / "CLIENTS.DBF", {{"NOME", 'C', 10}, {"LIMITE", 'N', 8, 2}});
  clientes->CriarTag({.Nome = "NOME", .Chave = "UPPER(NOME)"}, pasta / "CLIENTS.CDX");
  clientes->Fechar();
}

}  // namespace zelt::teste
