// tests/apps/xmlimport/tabelas_loja.hpp
// The shop's tables as the import meets them, written by the table layer: CADPRO with its bag
// (CODFOR2 by supplier code, CADPRO by own code), the movement tables with a bag of their own
// name and the item tables. Their structures belong to the shop's other systems; these are
// the fields the import reads and writes, in widths such systems use.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "platform/dbf/dbf_cdx.hpp"
#include "platform/dbf/dbf_tabela.hpp"

namespace zelt::teste {

struct TProdutoLoja {
  std::string Codigo, CodFor;
  double Fatore = 1, PrecoCusto = 0, MarVista = 0, MarPrazo = 0, MarAtaca = 0, PercVista = 0,
         PercPrazo = 0, PercAtaca = 0;
};

inline std::vector<TDbfCampo> CamposItens(bool saida) {
  std::vector<TDbfCampo> c{{"CODIGO", 'C', 20},      {"DESCRICAO", 'C', 60},  {"QTDE", 'N', 12, 4},
                           {"UNIDADE", 'C', 6},      {"PRECO", 'N', 14, 4},   {"TOTAL", 'N', 14, 2},
                           {"VL_UNITA", 'N', 14, 4}, {"NCM", 'C', 8},         {"CFOP", 'C', 4},
                           {"NOTA", 'C', 9},         {"IMPOSTOS", 'N', 12, 2}};
  if (saida)
    c.insert(
        c.end(),
        {{"CLIENTE", 'C', 60}, {"CGC", 'C', 14}, {"COMAUTOR", 'N', 12, 2}, {"NATOP", 'C', 60}});
  return c;
}

inline std::vector<TDbfCampo> CamposMovimento(bool saida) {
  std::vector<TDbfCampo> c{
      {"CODFOR", 'C', 20},      {"CODIGO", 'C', 6},       {"DESCRICAO", 'C', 60},
      {"QTDE", 'N', 12, 4},     {"PRECO", 'N', 14, 4},    {"TOTAL", 'N', 14, 2},
      {"UNIDADE", 'C', 6},      {"EMBALAGEM", 'N', 9, 3}, {"GRUPO", 'C', 3},
      {"SUBGRUPO", 'C', 3},     {"QTBALCAO", 'N', 12, 4}, {"PRECO_ESTO", 'N', 12, 2},
      {"QTNF", 'N', 12, 4},     {"CF", 'C', 3},           {"VL_UNITA", 'N', 14, 4},
      {"VL_CUES", 'N', 14, 4},  {"SERIE_NF", 'C', 3},     {"CFOP", 'C', 4},
      {"EMITENTE", 'C', 1},     {"CST", 'C', 3},          {"NCM", 'C', 8},
      {"ICMS_AL", 'N', 6, 2},   {"IPI_AL", 'N', 6, 2},    {"FRETE_AL", 'N', 6, 2},
      {"OUTRO_AL", 'N', 6, 2},  {"MAR_VISTA", 'N', 7, 2}, {"MAR_PRAZO", 'N', 7, 2},
      {"MAR_ATACA", 'N', 7, 2}, {"PERCVISTA", 'N', 7, 2}, {"PERCPRAZO", 'N', 7, 2},
      {"PERCATACA", 'N', 7, 2}, {"IMPOSTOS", 'N', 12, 2}};
  if (saida)
    c.insert(c.end(), {{"CLIENTE", 'C', 60},
                       {"CGC", 'C', 14},
                       {"COMAUTOR", 'N', 12, 2},
                       {"NATOP", 'C', 60},
                       {"DATA", 'D', 8},
                       {"NOTA", 'C', 9}});
  return c;
}

// CADPRO with the given products and its bag.
inline void CriarCadpro(const std::filesystem::path& pasta,
                        const std::vector<TProdutoLoja>& produtos) {
  {
    auto t = TDbfTabela::Criar(pasta / "CADPRO.DBF", {{"CODIGO", 'C', 6},
                                                      {"CODFOR", 'C', 20},
                                                      {"FATORE", 'N', 9, 3},
                                                      {"GRUPO", 'C', 3},
                                                      {"SUBGRUPO", 'C', 3},
                                                      {"PRECOCUSTO", 'N', 12, 2},
                                                      {"SITUTRIB", 'C', 3},
                                                      {"CODIGO1", 'C', 3},
                                                      {"ICMS_AL", 'N', 6, 2},
                                                      {"IPI_AL2", 'N', 6, 2},
                                                      {"FRETE_AL", 'N', 6, 2},
                                                      {"OUTRO_AL", 'N', 6, 2},
                                                      {"MAR_VISTA", 'N', 7, 2},
                                                      {"MAR_PRAZO", 'N', 7, 2},
                                                      {"MAR_ATACA", 'N', 7, 2},
                                                      {"PERCVISTA", 'N', 7, 2},
                                                      {"PERCPRAZO", 'N', 7, 2},
                                                      {"PERCATACA", 'N', 7, 2}});
    for (const auto& p : produtos) {
      t->Acrescentar();
      t->GravarTexto("CODIGO", p.Codigo);
      t->GravarTexto("CODFOR", p.CodFor);
      t->GravarNumero("FATORE", p.Fatore);
      t->GravarTexto("GRUPO", "G1");
      t->GravarTexto("SUBGRUPO", "S1");
      t->GravarNumero("PRECOCUSTO", p.PrecoCusto);
      t->GravarTexto("SITUTRIB", "T18");
      t->GravarTexto("CODIGO1", "060");
      t->GravarNumero("ICMS_AL", 18);
      t->GravarNumero("IPI_AL2", 5);
      t->GravarNumero("FRETE_AL", 1.5);
      t->GravarNumero("OUTRO_AL", 0.5);
      t->GravarNumero("MAR_VISTA", p.MarVista);
      t->GravarNumero("MAR_PRAZO", p.MarPrazo);
      t->GravarNumero("MAR_ATACA", p.MarAtaca);
      t->GravarNumero("PERCVISTA", p.PercVista);
      t->GravarNumero("PERCPRAZO", p.PercPrazo);
      t->GravarNumero("PERCATACA", p.PercAtaca);
    }
    t->CriarTag({.Nome = "CODFOR2", .Chave = "CODFOR"}, pasta / "CADPRO.cdx");
    t->CriarTag({.Nome = "CADPRO", .Chave = "CODIGO"}, pasta / "CADPRO.cdx");
    t->Fechar();
  }
}

// For both programs: the item table holding one old record and the movement table holding
// `movimentosAntigos` records of an earlier import.
inline void CriarMovimentoEItens(const std::filesystem::path& pasta, int movimentosAntigos = 2) {
  for (bool saida : {true, false}) {
    const std::string mov = saida ? "LANCTO2" : "LANCTO";
    auto m =
        TDbfTabela::Criar(pasta / (mov + ".DBF"), CamposMovimento(saida), {.Substituir = true});
    for (int i = 0; i < movimentosAntigos; ++i) {
      m->Acrescentar();
      m->GravarTexto("CODFOR", "ANTIGO" + std::to_string(i));
      m->GravarTexto("CODIGO", "9" + std::to_string(i));
    }
    m->CriarTag({.Nome = "CODIGO", .Chave = "CODIGO"}, pasta / (mov + ".cdx"));
    m->Fechar();
    auto it = TDbfTabela::Criar(pasta / (saida ? "XML_SAI.DBF" : "XML_ENT.DBF"), CamposItens(saida),
                                {.Substituir = true});
    it->Acrescentar();
    it->GravarTexto("CODIGO", "VELHO");
    it->Fechar();
  }
}

// The same NF-e with every element without a prefix put under "nfe:", the NF-e namespace, as
// some issuers write it.
inline std::string ComPrefixoNfe(const std::string& xml) {
  const std::string r = std::regex_replace(xml, std::regex("<(/?)([A-Za-z]+[ >/])"), "<$1nfe:$2");
  return std::regex_replace(r, std::regex(R"(xmlns="http://www.portalfiscal.inf.br/nfe")"),
                            R"(xmlns:nfe="http://www.portalfiscal.inf.br/nfe")");
}

// The text with the first `de` replaced by `por`; a `de` not found fails the test.
inline std::string Trocar(std::string texto, const std::string& de, const std::string& por) {
  const auto p = texto.find(de);
  EXPECT_NE(p, std::string::npos) << de;
  if (p != std::string::npos) texto.replace(p, de.size(), por);
  return texto;
}

inline void CriarTabelasLoja(const std::filesystem::path& pasta,
                             const std::vector<TProdutoLoja>& produtos, int movimentosAntigos = 2) {
  CriarCadpro(pasta, produtos);
  CriarMovimentoEItens(pasta, movimentosAntigos);
}

}  // namespace zelt::teste
