// tests/platform/dbf/dbf_ntx_test.cpp
// NTX indexes: the order of a build (equal keys by record, deleted records in, C/N/D keys,
// negatives before positives), the same order read back from the file through a tree of
// several levels, exact and partial seeks under SET EXACT, the header as the table utility
// reads it, the order kept up to date through every change in both open modes and between two
// shared opens, and a file left behind by a killed run built again.
#include "platform/dbf/dbf_ntx.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "platform/dbf/dbf_erros.hpp"
#include "platform/dbf/dbf_tabela.hpp"
#include "support/arquivos_temporarios.hpp"
#include "support/falhas_dbf.hpp"
#include "support/processo_interrompido.hpp"

namespace zelt {
namespace {

using teste::LerArquivo;
using teste::PastaDescartavel;

std::unique_ptr<TDbfTabela> Tabela(const std::filesystem::path& arquivo, const TDbfAmbiente* ambiente = nullptr) {
  TDbfOpcoesCriacao o;
  o.Abertura.Ambiente = ambiente;
  return TDbfTabela::Criar(arquivo, {{"PEDIDO", 'C', 6}, {"VALOR", 'N', 8, 2}, {"DATA", 'D'}}, o);
}

void Acrescentar(TDbfTabela& t, const std::string& pedido, double valor, TDateTime data, bool excluido = false) {
  ASSERT_TRUE(t.Acrescentar());
  t.GravarTexto("PEDIDO", pedido);
  t.GravarNumero("VALOR", valor);
  t.GravarData("DATA", data);
  if (excluido) t.Excluir();
}

std::vector<std::uint32_t> Ordem(TDbfTabela& t) {
  std::vector<std::uint32_t> r;
  for (t.IrPrimeiro(); !t.Eof(); t.Pular()) r.push_back(t.Registro());
  return r;
}

std::vector<std::uint32_t> OrdemInversa(TDbfTabela& t) {
  std::vector<std::uint32_t> r;
  for (t.IrUltimo(); !t.Bof() && !t.Eof(); t.Pular(-1)) r.insert(r.begin(), t.Registro());
  return r;
}

TEST(TDbfNtx, OrdemDeChavesCND) {
  PastaDescartavel pasta("zelt_ntx");
  auto t = Tabela(pasta / "VENDA.DBF");
  const TDateTime d1 = TDateTime::EncodeDate(2024, 3, 1), d2 = TDateTime::EncodeDate(2023, 12, 31);
  Acrescentar(*t, "B2", 10.5, d1);
  Acrescentar(*t, "A1", -3, d2);
  Acrescentar(*t, "B2", -12.25, TDateTime(), true);  // deleted: still indexed
  Acrescentar(*t, "A10", 0, d1);
  Acrescentar(*t, "", 1234.5, d2);
  t->Commit();
  const struct {
    const char* chave;
    std::vector<std::uint32_t> ordem;
  } kCasos[] = {
      {"PEDIDO", {5, 2, 4, 1, 3}},          // blank first; equal keys by record
      {"VALOR", {3, 2, 4, 1, 5}},           // -12.25 < -3 < 0 < 10.5 < 1234.5
      {"DATA", {3, 2, 5, 1, 4}},            // blank date first
      {"DTOS(DATA) + PEDIDO", {3, 5, 2, 4, 1}},
  };
  int n = 0;
  for (const auto& c : kCasos) {
    SCOPED_TRACE(c.chave);
    t->FecharIndices();
    CriarNtx(*t, pasta / ("I" + std::to_string(++n)), c.chave);
    EXPECT_EQ(Ordem(*t), c.ordem);
    EXPECT_EQ(OrdemInversa(*t), c.ordem);
    t->FecharIndices();
    AbrirNtx(*t, pasta / ("i" + std::to_string(n) + ".ntx"));  // any letter case
    EXPECT_EQ(Ordem(*t), c.ordem);
  }
}

TEST(TDbfNtx, ArvoreDeVariosNiveisLidaDeVolta) {
  PastaDescartavel pasta("zelt_ntx");
  auto t = Tabela(pasta / "GRANDE.DBF");
  // 6-byte keys give 62 items a page: 9,000 keys need three levels.
  std::vector<std::pair<std::string, std::uint32_t>> esperado;
  for (std::uint32_t i = 1; i <= 9000; ++i) {
    const std::string k = std::to_string((i * 7919u) % 3001u);  // repeats: equal keys by record
    Acrescentar(*t, k, i, TDateTime());
    esperado.emplace_back(k, i);
  }
  std::stable_sort(esperado.begin(), esperado.end(), [](const auto& a, const auto& b) {
    return (a.first + std::string(6 - a.first.size(), ' ')) < (b.first + std::string(6 - b.first.size(), ' '));
  });
  CriarNtx(*t, pasta / "GRANDE", "PEDIDO");
  t->FecharIndices();
  AbrirNtx(*t, pasta / "GRANDE");
  std::vector<std::uint32_t> esperados;
  for (const auto& e : esperado) esperados.push_back(e.second);
  EXPECT_EQ(Ordem(*t), esperados);
  const TDbfCabecalhoNtx c = LerCabecalhoNtx(pasta / "GRANDE.NTX");
  EXPECT_EQ(c.Expressao, "PEDIDO");
  EXPECT_EQ(c.TamanhoChave, 6);
  EXPECT_EQ(c.TamanhoItem, 14);
  EXPECT_EQ(c.ItensPorPagina, 62);
  EXPECT_FALSE(c.Unico);
  // The table utility reads the expression from byte 23 on.
  EXPECT_EQ(LerArquivo(pasta / "GRANDE.NTX").substr(22, 7), std::string("PEDIDO\0", 7));
}

TEST(TDbfNtx, BuscasExataEParcial) {
  PastaDescartavel pasta("zelt_ntx");
  TDbfAmbiente ambiente;
  auto t = Tabela(pasta / "VENDA.DBF", &ambiente);
  const TDateTime d = TDateTime::EncodeDate(2024, 3, 1);
  Acrescentar(*t, "123", 1, d);
  Acrescentar(*t, "1234", 2, d, true);
  Acrescentar(*t, "1234", 3, d);
  Acrescentar(*t, "200", -4.5, TDateTime::EncodeDate(2024, 3, 2));
  CriarNtx(*t, pasta / "tmpXML", "PEDIDO");
  const struct {
    const char* valor;
    bool exact, deleted;
    std::uint32_t registro;  // 0: not found
  } kCasos[] = {
      {"123", false, false, 1},   // partial: "123" itself comes first
      {"1234", false, false, 2},  // the deleted one is visible under SET DELETED OFF
      {"1234", false, true, 3},
      {"12", false, false, 1},
      {"12", true, false, 0},     // SET EXACT ON: whole key only
      {"123", true, false, 1},
      {"3", false, false, 0},
      {"", false, false, 1},      // an empty text matches the first key
      {"1234567", false, false, 0},  // longer than the key
  };
  for (const auto& c : kCasos) {
    SCOPED_TRACE(std::string(c.valor) + (c.exact ? " exact" : "") + (c.deleted ? " deleted" : ""));
    ambiente.Exact = c.exact;
    ambiente.Deleted = c.deleted;
    EXPECT_EQ(t->Buscar(std::string_view(c.valor)), c.registro != 0);
    EXPECT_EQ(t->Achou(), c.registro != 0);
    if (c.registro != 0) {
      EXPECT_EQ(t->Registro(), c.registro);
    } else {
      EXPECT_TRUE(t->Eof());
    }
  }
  // After a seek, skip walks on in key order.
  ambiente = {};
  ASSERT_TRUE(t->Buscar(std::string_view("1234")));
  t->Pular();
  EXPECT_EQ(t->Registro(), 3u);
  t->Pular();
  EXPECT_EQ(t->Registro(), 4u);

  // N and D keys take typed values; a value of another type is refused.
  t->FecharIndices();
  CriarNtx(*t, pasta / "VALOR", "VALOR");
  EXPECT_TRUE(t->Buscar(-4.5));
  EXPECT_EQ(t->Registro(), 4u);
  EXPECT_FALSE(t->Buscar(4.5));
  EXPECT_FALSE(t->Buscar(1e9));  // wider than the key: never a truncated match
  EXPECT_THROW(t->Buscar(std::string_view("1")), EZeltDbfException);
  t->FecharIndices();
  CriarNtx(*t, pasta / "DATA", "DATA");
  EXPECT_TRUE(t->BuscarData(TDateTime::EncodeDate(2024, 3, 2)));
  EXPECT_EQ(t->Registro(), 4u);
}

// Random appends, key changes, deletions, packs and zaps on a table with two NTX orders (a C
// and an N key), in both open modes: after every step each order is the model's (key, then
// record), and after the commit the files read back the same.
TEST(TDbfNtx, AcompanhaAsAlteracoesNosDoisModos) {
  for (const TDbfModo modo : {TDbfModo::Compartilhado, TDbfModo::Exclusivo}) {
    SCOPED_TRACE(modo == TDbfModo::Exclusivo ? "exclusivo" : "compartilhado");
    PastaDescartavel pasta("zelt_ntx");
    Tabela(pasta / "VENDA.DBF")->Fechar();
    auto t = TDbfTabela::Abrir(pasta / "VENDA.DBF", {.Modo = modo, .FsyncNoCommit = false});
    struct TLinha {
      std::string Pedido;
      double Valor;
      bool Excluido = false;
    };
    std::vector<TLinha> linhas;
    CriarNtx(*t, pasta / "PED", "PEDIDO");
    CriarNtx(*t, pasta / "VAL", "VALOR");
    const auto esperado = [&](bool porValor) {
      std::vector<std::uint32_t> r(linhas.size());
      std::iota(r.begin(), r.end(), 1u);
      std::stable_sort(r.begin(), r.end(), [&](std::uint32_t a, std::uint32_t b) {
        const TLinha &x = linhas[a - 1], &y = linhas[b - 1];
        return porValor ? x.Valor < y.Valor : x.Pedido < y.Pedido;
      });
      return r;
    };
    const auto conferir = [&](const char* passo) {
      SCOPED_TRACE(passo);
      for (std::size_t ordem : {1u, 2u}) {
        t->DefinirOrdem(ordem);
        EXPECT_EQ(Ordem(*t), esperado(ordem == 2));
        EXPECT_EQ(OrdemInversa(*t), esperado(ordem == 2));
      }
    };
    std::mt19937 rng(2026);
    const auto entre = [&](int a, int b) { return std::uniform_int_distribution<int>(a, b)(rng); };
    const auto pedido = [&] { return std::string(static_cast<std::size_t>(entre(0, 3)), static_cast<char>('A' + entre(0, 2))); };
    for (int passo = 0; passo < 200; ++passo) {
      const int op = linhas.empty() ? 0 : entre(0, 9);
      if (op <= 3) {
        linhas.push_back({pedido(), entre(-40, 40) / 4.0});
        ASSERT_TRUE(t->Acrescentar());
        t->GravarTexto("PEDIDO", linhas.back().Pedido);
        t->GravarNumero("VALOR", linhas.back().Valor);
      } else if (op <= 7) {
        const auto r = static_cast<std::uint32_t>(entre(1, static_cast<int>(linhas.size())));
        t->Ir(r);
        ASSERT_TRUE(t->TravarRegistro());
        linhas[r - 1] = {pedido(), entre(-40, 40) / 4.0, op == 7};
        t->GravarTexto("PEDIDO", linhas[r - 1].Pedido);
        t->GravarNumero("VALOR", linhas[r - 1].Valor);
        if (op == 7) t->Excluir();
        else t->Recuperar();
      } else if (op == 8) {
        // Under the file lock many changes go out together, at the unlock.
        ASSERT_TRUE(t->TravarArquivo());
        for (std::uint32_t r = 1; r <= linhas.size(); r += 3) {
          t->Ir(r);
          linhas[r - 1].Valor += 1;
          t->GravarNumero("VALOR", linhas[r - 1].Valor);
        }
      } else {
        t->Commit();
      }
      t->Destravar();
      conferir("passo");
    }
    if (modo == TDbfModo::Exclusivo) {
      t->Pack();
      std::erase_if(linhas, [](const TLinha& l) { return l.Excluido; });
      conferir("pack");
    }
    t->Commit();
    t->FecharIndices();
    AbrirNtx(*t, pasta / "PED");
    AbrirNtx(*t, pasta / "VAL");
    conferir("lido de volta");
    if (modo == TDbfModo::Exclusivo) {
      t->Zap();
      linhas.clear();
      conferir("zap");
    }
  }
}

// Two programs with the table and its NTX open: each sees the other's changes at its next read;
// changes under the file lock reach the other at the unlock.
TEST(TDbfNtx, DuasAberturasCompartilhadas) {
  PastaDescartavel pasta("zelt_ntx");
  {
    auto t = Tabela(pasta / "VENDA.DBF");
    for (const char* p : {"C", "A", "B"}) Acrescentar(*t, p, 1, TDateTime());
  }
  const TDbfOpcoes compartilhada{.Modo = TDbfModo::Compartilhado, .FsyncNoCommit = false};
  auto a = TDbfTabela::Abrir(pasta / "VENDA.DBF", compartilhada);
  CriarNtx(*a, pasta / "PED", "PEDIDO");
  auto b = TDbfTabela::Abrir(pasta / "VENDA.DBF", compartilhada);
  AbrirNtx(*b, pasta / "PED");
  EXPECT_EQ(Ordem(*b), (std::vector<std::uint32_t>{2, 3, 1}));
  ASSERT_TRUE(a->Acrescentar());
  a->GravarTexto("PEDIDO", "0");
  a->Destravar();
  EXPECT_EQ(Ordem(*b), (std::vector<std::uint32_t>{4, 2, 3, 1}));
  ASSERT_TRUE(a->TravarArquivo());
  a->Ir(1);
  a->GravarTexto("PEDIDO", "");
  a->Ir(2);  // the change of record 1 is written to the table, its key held back
  EXPECT_EQ(Ordem(*b), (std::vector<std::uint32_t>{4, 2, 3, 1}));
  a->Destravar();
  EXPECT_EQ(Ordem(*b), (std::vector<std::uint32_t>{1, 4, 2, 3}));
  EXPECT_TRUE(b->Buscar(std::string_view("B")));
  EXPECT_EQ(b->Registro(), 3u);
}

// A program killed while an exclusive run held NTX changes back: the file carries the mark,
// the next open that has the table alone builds it again; one sharing the table with a reader
// refuses changes meanwhile.
TEST(TDbfNtx, InterrompidoEReconstruido) {
  PastaDescartavel pasta("zelt_ntx");
  {
    auto t = Tabela(pasta / "VENDA.DBF");
    for (const char* p : {"C", "A", "B"}) Acrescentar(*t, p, 1, TDateTime());
    CriarNtx(*t, pasta / "PED", "PEDIDO");
  }
  ASSERT_TRUE(teste::MortoNoPonto([&](const auto& aqui) {
    auto t = TDbfTabela::Abrir(pasta / "VENDA.DBF", {.Modo = TDbfModo::Exclusivo});
    AbrirNtx(*t, pasta / "PED");
    t->Ir(1);
    t->GravarTexto("PEDIDO", "0");
    ASSERT_TRUE(t->Acrescentar());
    t->GravarTexto("PEDIDO", "D");
    t->Ir(2);
    aqui();
  }));
  EXPECT_TRUE(LerCabecalhoNtx(pasta / "PED").Pendente);
  {
    auto leitora = TDbfTabela::Abrir(pasta / "VENDA.DBF", {.SomenteLeitura = true});
    auto t = TDbfTabela::Abrir(pasta / "VENDA.DBF");
    AbrirNtx(*t, pasta / "PED");
    ASSERT_TRUE(t->TravarRegistro(1));
    teste::EsperarFalha([&] { t->GravarTexto("PEDIDO", "X"); }, {"PED.NTX", "deixado incompleto"});
  }
  auto t = TDbfTabela::Abrir(pasta / "VENDA.DBF");
  AbrirNtx(*t, pasta / "PED");
  EXPECT_EQ(Ordem(*t), (std::vector<std::uint32_t>{1, 2, 3, 4}));  // 0, A, B, D
  EXPECT_FALSE(LerCabecalhoNtx(pasta / "PED").Pendente);
}

TEST(TDbfNtx, Recusas) {
  PastaDescartavel pasta("zelt_ntx");
  auto t = Tabela(pasta / "VENDA.DBF");
  Acrescentar(*t, "A", 1, TDateTime());
  Acrescentar(*t, "A", 2, TDateTime());
  CriarNtx(*t, pasta / "UNICO", "PEDIDO", /*unico=*/true);
  EXPECT_EQ(Ordem(*t), (std::vector<std::uint32_t>{1}));
  EXPECT_TRUE(LerCabecalhoNtx(pasta / "UNICO").Unico);
  const struct {
    const char* chave;
    std::size_t posicao;
  } kRuins[] = {{"PEDIDO = 'A'", 1}, {"NADA", 1}, {"UPPER(PEDIDO", 13}, {"VALOR + 'X'", 7}};
  for (const auto& r : kRuins) {
    SCOPED_TRACE(r.chave);
    try {
      TDbfNtx::Criar(*t, pasta / "RUIM", r.chave);
      ADD_FAILURE() << "aceitou";
    } catch (const EZeltDbfExpressao& e) {
      EXPECT_EQ(e.Posicao(), r.posicao) << e.what();
      EXPECT_NE(std::string(e.what()).find("Key expression not valid"), std::string::npos);
    }
  }
  teste::GravarArquivo(pasta / "LIXO.NTX", std::string(100, 'x'));
  EXPECT_THROW(TDbfNtx::Abrir(*t, pasta / "LIXO"), EZeltDbfException);
  EXPECT_THROW(LerCabecalhoNtx(pasta / "NENHUM"), EZeltDbfException);
}

}  // namespace
}  // namespace zelt
