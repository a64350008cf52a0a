// tests/platform/dbf/dbf_cdx_test.cpp
// Compound indexes: random sequences of appends, key changes, deletions, recalls, packs, zaps
// and seeks against a model (std::multimap per tag), checked by the structural verifier and by
// reading the bag again from disk; tag definitions refused; seeks exact and partial; a tag we
// cannot evaluate turning the table read-only; a bag written by another program's packing
// choices; two shared opens seeing each other's changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "platform/core/datetime.hpp"
#include "platform/core/numbers.hpp"
#include "platform/core/text.hpp"
#include "platform/dbf/dbf_cdx.hpp"
#include "platform/dbf/dbf_chave.hpp"
#include "platform/dbf/dbf_erros.hpp"
#include "platform/dbf/dbf_tabela.hpp"
#include "support/arquivos_temporarios.hpp"
#include "support/dbfread.hpp"
#include "support/falhas_dbf.hpp"

namespace zelt {
namespace {

using teste::GravarArquivo;
using teste::LerArquivo;
using teste::EsperarFalha;
using teste::PastaDescartavel;

TDbfDefinicaoTag Def(std::string nome, std::string chave, std::string para = {}, bool descendente = false,
                     bool unico = false) {
  return {.Nome = std::move(nome), .Chave = std::move(chave), .Para = std::move(para), .Unico = unico,
          .Descendente = descendente};
}

std::vector<TDbfCampo> Campos() {
  return {{"NOME", 'C', 10}, {"VALOR", 'N', 10, 2}, {"DATA", 'D'}, {"OBS", 'C', 100}, {"OK", 'L'}};
}

// One record of the model.
struct TLinha {
  std::string Nome;  // 10 bytes
  double Valor = 0;
  int Dia = 0;       // days after 2000-01-01; -1 blank
  std::string Obs;   // 100 bytes
  bool Excluido = false;
};

std::string Dtos(int dia) {
  return dia < 0 ? std::string(8, ' ') : TDateTime::EncodeDate(2000, 1, 1).IncDays(dia).Format("yyyymmdd");
}

double Juliano(int dia) { return dia < 0 ? 0 : TDateTime::EncodeDate(2000, 1, 1).Value() + dia + 2415019; }

std::string Str(double v, std::size_t largura, int decimais) {
  return PadEsquerda(FormatarDecimal(v, decimais), largura);
}

// The tags under test and the keys the model expects of them.
struct TTagModelo {
  TDbfDefinicaoTag Definicao;
  std::string (*Chave)(const TLinha&);
  bool (*Pertence)(const TLinha&);
};

bool Sempre(const TLinha&) { return true; }

const std::vector<TTagModelo>& Tags() {
  static const std::vector<TTagModelo> tags = {
      {Def("NOME", "UPPER(NOME)"), [](const TLinha& l) { return MaiusculasAscii(l.Nome); }, Sempre},
      {Def("VALOR", "VALOR"), [](const TLinha& l) { return ChaveNumerica(l.Valor); }, Sempre},
      {Def("DATA", "DATA"), [](const TLinha& l) { return ChaveNumerica(Juliano(l.Dia)); }, Sempre},
      {Def("COMPOSTA", "DTOS(DATA)+STR(VALOR,10,2)"), [](const TLinha& l) { return Dtos(l.Dia) + Str(l.Valor, 10, 2); },
       Sempre},
      {Def("ATIVOS", "NOME", "!DELETED()"), [](const TLinha& l) { return l.Nome; },
       [](const TLinha& l) { return !l.Excluido; }},
      {Def("DESCE", "NOME", "", true), [](const TLinha& l) { return l.Nome; }, Sempre},
      // 100-byte keys: four per interior node, so trees grow deep and split often.
      {Def("LONGA", "OBS"), [](const TLinha& l) { return l.Obs; }, Sempre},
  };
  return tags;
}

// The tag's entries in its order, as the model has them: equal keys in record order, and a
// descending tag read from the other end.
std::vector<std::pair<std::string, std::uint32_t>> Esperado(const TTagModelo& tag, const std::vector<TLinha>& linhas) {
  std::multimap<std::string, std::uint32_t> m;
  for (std::size_t i = 0; i < linhas.size(); ++i)
    if (tag.Pertence(linhas[i])) m.emplace(tag.Chave(linhas[i]), static_cast<std::uint32_t>(i + 1));
  std::vector<std::pair<std::string, std::uint32_t>> r(m.begin(), m.end());
  if (tag.Definicao.Descendente) std::reverse(r.begin(), r.end());
  return r;
}

class TGerador {
 public:
  explicit TGerador(unsigned semente) : FRng(semente) {}
  int Entre(int a, int b) { return std::uniform_int_distribution<int>(a, b)(FRng); }
  // Few letters and short names: many equal keys, shared prefixes and trailing blanks.
  std::string Nome() {
    std::string n;
    const int tam = Entre(0, 6);
    for (int i = 0; i < tam; ++i) n += static_cast<char>(Entre(0, 3) == 0 ? 'a' + Entre(0, 2) : 'A' + Entre(0, 3));
    return PadDireita(n, 10);
  }
  TLinha Linha() {
    TLinha l;
    l.Nome = Nome();
    l.Valor = Entre(-500, 500) / 4.0;
    l.Dia = Entre(-1, 40);
    // Mostly random bytes: little to compress, few keys per page.
    const int tam = Entre(0, 100);
    for (int i = 0; i < tam; ++i) l.Obs += static_cast<char>(i < 3 ? 'A' : 'A' + Entre(0, 3));
    l.Obs = PadDireita(l.Obs, 100);
    return l;
  }

 private:
  std::mt19937 FRng;
};

void Gravar(TDbfTabela& t, const TLinha& l) {
  t.GravarTexto("NOME", l.Nome);
  t.GravarNumero("VALOR", l.Valor);
  t.GravarData("DATA", l.Dia < 0 ? TDateTime() : TDateTime::EncodeDate(2000, 1, 1).IncDays(l.Dia));
  t.GravarTexto("OBS", l.Obs);
  if (l.Excluido) t.Excluir();
  else t.Recuperar();
}

// Every tag of the table against the model, by its entries and by walking the table in its
// order both ways; and the verifier.
void Conferir(TDbfTabela& t, const std::vector<TLinha>& linhas, bool navegar) {
  ASSERT_EQ(t.QuantidadeBags(), 1u);
  TDbfCdx& bag = t.Bag(0);
  EXPECT_EQ(VerificarCdx(bag, t), std::vector<std::string>{});
  ASSERT_EQ(bag.QuantidadeTags(), Tags().size());
  for (std::size_t i = 0; i < Tags().size(); ++i) {
    SCOPED_TRACE(Tags()[i].Definicao.Nome);
    const auto esperado = Esperado(Tags()[i], linhas);
    ASSERT_EQ(bag.Tag(i).Entradas(), esperado);
    if (!navegar) continue;
    t.DefinirOrdemPorNome(Tags()[i].Definicao.Nome);
    std::vector<std::uint32_t> adiante, atras;
    for (t.IrPrimeiro(); !t.Eof(); t.Pular()) adiante.push_back(t.Registro());
    for (t.IrUltimo(); !t.Bof(); t.Pular(-1)) atras.insert(atras.begin(), t.Registro());
    std::vector<std::uint32_t> registros;
    for (const auto& e : esperado) registros.push_back(e.second);
    EXPECT_EQ(adiante, registros);
    EXPECT_EQ(atras, registros);
  }
  t.DefinirOrdem(0);
}

// Seeks against the model: the first record in the tag's order whose key equals (or begins
// with) the sought one.
void ConferirBuscas(TDbfTabela& t, const std::vector<TLinha>& linhas, TGerador& g) {
  for (int n = 0; n < 10; ++n) {
    const std::size_t i = static_cast<std::size_t>(g.Entre(0, static_cast<int>(Tags().size()) - 1));
    const TTagModelo& tag = Tags()[i];
    if (tag.Definicao.Nome == "LONGA") continue;
    const auto esperado = Esperado(tag, linhas);
    std::string chave;
    if (!linhas.empty() && g.Entre(0, 3) > 0) chave = tag.Chave(linhas[static_cast<std::size_t>(g.Entre(0, static_cast<int>(linhas.size()) - 1))]);
    else chave = tag.Chave(g.Linha());
    const bool parcial = tag.Definicao.Nome == "NOME" && g.Entre(0, 1) == 1;
    if (parcial) chave = TrimDireita(chave).substr(0, static_cast<std::size_t>(g.Entre(0, 3)));
    std::uint32_t primeiro = 0;
    for (const auto& e : esperado)
      if (e.first.compare(0, chave.size(), chave) == 0) {
        primeiro = e.second;
        break;
      }
    SCOPED_TRACE(tag.Definicao.Nome + " [" + chave + "]" + (parcial ? " parcial" : ""));
    t.DefinirOrdemPorNome(tag.Definicao.Nome);
    EXPECT_EQ(t.Buscar(chave, parcial), primeiro != 0);
    EXPECT_EQ(t.Registro(), primeiro != 0 ? primeiro : t.QuantidadeRegistros() + 1);
  }
  t.DefinirOrdem(0);
}

class CdxModelo : public ::testing::TestWithParam<unsigned> {};

TEST_P(CdxModelo, SequenciaAleatoria) {
  PastaDescartavel pasta("zelt_cdx");
  TGerador g(GetParam());
  std::vector<TLinha> linhas;
  auto t = TDbfTabela::Criar(pasta / "VENDA.DBF", Campos());
  for (const TTagModelo& tag : Tags()) t->CriarTag(tag.Definicao);
  EXPECT_TRUE(t->IndiceEstrutural());
  for (int passo = 0; passo < 2000; ++passo) {
    const int op = g.Entre(0, 999);
    if (op < 450 || linhas.empty()) {
      linhas.push_back(g.Linha());
      ASSERT_TRUE(t->Acrescentar());
      Gravar(*t, linhas.back());
    } else if (op < 800) {
      const auto r = static_cast<std::uint32_t>(g.Entre(1, static_cast<int>(linhas.size())));
      TLinha nova = g.Linha();
      nova.Excluido = linhas[r - 1].Excluido;
      // Change one field or all: the key of some tags moves, of others stays.
      TLinha& l = linhas[r - 1];
      switch (g.Entre(0, 3)) {
        case 0: l.Nome = nova.Nome; break;
        case 1: l.Valor = nova.Valor; break;
        case 2: l.Obs = nova.Obs; break;
        default: l = nova;
      }
      t->Ir(r);
      Gravar(*t, l);
    } else if (op < 960) {
      const auto r = static_cast<std::uint32_t>(g.Entre(1, static_cast<int>(linhas.size())));
      linhas[r - 1].Excluido = !linhas[r - 1].Excluido;
      t->Ir(r);
      Gravar(*t, linhas[r - 1]);
    } else if (op < 990) {
      t->Pack();
      std::erase_if(linhas, [](const TLinha& l) { return l.Excluido; });
    } else if (op < 990 + (passo < 1000 ? 1 : 0)) {
      t->Zap();
      linhas.clear();
    } else {
      t->Commit();
      ConferirBuscas(*t, linhas, g);
    }
    if (passo % 300 == 299) {
      t->Commit();
      ASSERT_NO_FATAL_FAILURE(Conferir(*t, linhas, passo == 1999));
    }
  }
  // The structural bag opens with the table and holds the same.
  t->Fechar();
  t = TDbfTabela::Abrir(pasta / "VENDA.DBF", {.Modo = TDbfModo::Exclusivo});
  EXPECT_EQ(t->Ordem(), 0u);
  ASSERT_NO_FATAL_FAILURE(Conferir(*t, linhas, false));
  EXPECT_EQ(t->Bag(0).Tag(3).Expressao(), "DTOS(DATA)+STR(VALOR,10,2)");
  EXPECT_EQ(t->Bag(0).Tag(4).ExpressaoPara(), "!DELETED()");
  EXPECT_TRUE(t->Bag(0).Tag(5).Descendente());
}

INSTANTIATE_TEST_SUITE_P(Sementes, CdxModelo, ::testing::Values(1u, 57u, 2026u));

// Keys taken away from either end of a deep tree, so whole pages empty at the edges of their
// parents (and the root ends as an empty leaf), then put back from the middle.
TEST(Cdx, PaginasEsvaziadasNasPontas) {
  PastaDescartavel pasta("zelt_cdx");
  auto t = TDbfTabela::Criar(pasta / "E.DBF", Campos());
  constexpr int kQtd = 240;
  // In the order of i, and hardly compressible: four or five keys per page.
  const auto chave = [](int i) {
    std::string c = PadEsquerda(std::to_string(i), 3, '0');
    for (unsigned x = static_cast<unsigned>(i) * 2654435761u; c.size() < 100; x = x * 1103515245u + 12345u)
      c += static_cast<char>('A' + (x >> 16) % 26);
    return c;
  };
  for (int i = 1; i <= kQtd; ++i) {
    ASSERT_TRUE(t->Acrescentar());
    t->GravarTexto("OBS", chave(i));
  }
  t->CriarTag(Def("LONGA", "OBS", "!DELETED()"));
  ASSERT_GE(t->Bag(0).Tag(0).Arvore().Niveis().size(), 3u);
  // Deleting leaves the tag (FOR): from the top, from the bottom, then everything.
  std::vector<int> ordem;
  for (int i = kQtd; i > kQtd / 2; --i) ordem.push_back(i);
  for (int i = 1; i <= kQtd / 2; ++i) ordem.push_back(i);
  for (std::size_t k = 0; k < ordem.size(); ++k) {
    t->Ir(static_cast<std::uint32_t>(ordem[k]));
    t->Excluir();
    if (k % 20 == 19) {
      t->Commit();
      ASSERT_EQ(VerificarCdx(t->Bag(0), *t), std::vector<std::string>{}) << k;
    }
  }
  t->Commit();
  EXPECT_TRUE(t->Bag(0).Tag(0).Entradas().empty());
  EXPECT_EQ(t->Bag(0).Tag(0).Arvore().Niveis().size(), 1u);
  for (int i = kQtd / 3; i <= kQtd; i += 2) {
    t->Ir(static_cast<std::uint32_t>(i));
    t->Recuperar();
  }
  t->Commit();
  EXPECT_EQ(VerificarCdx(t->Bag(0), *t), std::vector<std::string>{});
}

TEST(Cdx, DefinicoesRecusadas) {
  PastaDescartavel pasta("zelt_cdx");
  auto t = TDbfTabela::Criar(pasta / "T.DBF", {{"NOME", 'C', 10}, {"OK", 'L'}, {"LONGO", 'C', 241}});
  struct Caso {
    TDbfDefinicaoTag tag;
    std::vector<std::string> erro;
  };
  const Caso casos[] = {
      {Def("OK", "OK"), {"Key expression not valid", "T.DBF"}},             // logical keys have no order
      {Def("X", "NADA"), {"Key expression not valid"}},                    // no such field
      {Def("LONGO", "LONGO"), {"Key expression not valid", "240"}},        // longer than a key can be
      {Def("1ABC", "NOME"), {"Nome de tag inválido", "1ABC"}},
      {Def("NOME_MUITO_LONGO", "NOME"), {"Nome de tag inválido"}},
      {Def("", "NOME"), {"Nome de tag inválido"}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.tag.Nome);
    EsperarFalha([&] { t->CriarTag(c.tag); }, c.erro);
  }
  // Nothing refused left a tag behind.
  for (std::size_t i = 0; i < t->QuantidadeBags(); ++i) EXPECT_EQ(t->Bag(i).QuantidadeTags(), 0u);
}

TEST(Cdx, Buscas) {
  PastaDescartavel pasta("zelt_cdx");
  TDbfAmbiente ambiente;
  TDbfOpcoesCriacao criacao;
  criacao.Abertura.Ambiente = &ambiente;
  auto t = TDbfTabela::Criar(pasta / "B.DBF", Campos(), criacao);
  const struct {
    const char* nome;
    double valor;
    bool excluido;
  } dados[] = {{"MARIA", 10, false}, {"JOAO", 5, false}, {"MARIA", 7, true}, {"MARIANA", 7, false},
               {"ANA", -1, false},   {"MARIA", 3, false}};
  for (const auto& d : dados) {
    ASSERT_TRUE(t->Acrescentar());
    t->GravarTexto("NOME", d.nome);
    t->GravarNumero("VALOR", d.valor);
    if (d.excluido) t->Excluir();
  }
  t->CriarTag(Def("VALOR", "VALOR"));
  t->CriarTag(Def("DESCE", "NOME", "", true));
  t->CriarTag(Def("NOME", "NOME"));
  EXPECT_EQ(t->NomeDaOrdem(t->Ordem()), "NOME");  // the new tag controls
  struct Caso {
    const char* tag;
    std::string chave;
    bool parcial;
    bool deleted;
    std::uint32_t registro;  // 0: not found
  };
  const Caso casos[] = {
      {"NOME", "MARIA", false, false, 1},    // equal keys: the first record
      {"NOME", "MARIA", true, false, 1},     // partial: MARIA and MARIANA begin so
      {"NOME", "MARIAN", true, false, 4},
      {"NOME", "MARIAN", false, false, 0},   // exact: blank-padded, no such key
      {"NOME", "MARIANA   ", false, false, 4},
      {"NOME", "", true, false, 5},          // an empty partial key: the first in order
      {"NOME", "B", true, false, 0},
      {"NOME", "ZZZ", true, false, 0},
      {"DESCE", "MARIA", false, false, 6},   // descending: equal keys from the other end
      {"DESCE", "MARIA", true, false, 4},    // MARIANA comes first
      {"DESCE", "J", true, false, 2},
      {"VALOR", ChaveNumerica(7), false, false, 3},
      {"VALOR", ChaveNumerica(7), false, true, 4},   // SET DELETED ON skips record 3
      {"VALOR", ChaveNumerica(-1), false, false, 5},
      {"VALOR", ChaveNumerica(8), false, false, 0},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(std::string(c.tag) + " [" + c.chave + "]");
    ambiente.Deleted = c.deleted;
    t->DefinirOrdemPorNome(c.tag);
    EXPECT_EQ(t->Buscar(c.chave, c.parcial), c.registro != 0);
    EXPECT_EQ(t->Encontrado(), c.registro != 0);
    EXPECT_EQ(t->Registro(), c.registro != 0 ? c.registro : 7u);
    EXPECT_EQ(t->Eof(), c.registro == 0);
  }
  // After a seek, SKIP goes on in the tag's order.
  ambiente.Deleted = false;
  t->DefinirOrdemPorNome("NOME");
  ASSERT_TRUE(t->Buscar("MARIA", false));
  std::vector<std::uint32_t> seguintes;
  for (; !t->Eof(); t->Pular()) seguintes.push_back(t->Registro());
  EXPECT_EQ(seguintes, (std::vector<std::uint32_t>{1, 3, 6, 4}));
  EsperarFalha([&] { t->DefinirOrdemPorNome("NAOHA"); }, {"Tag NAOHA não está aberta"});
  t->DefinirOrdem(0);
  EsperarFalha([&] { t->Buscar("MARIA", false); }, {"Busca sem ordem de índice"});
}

// Orders across bags: numbered in opening order, each bag's tags in creation order; the first
// bag opened on a table in natural order controls by its first tag; seven bags at most.
TEST(Cdx, OrdensDeVariasBags) {
  PastaDescartavel pasta("zelt_cdx");
  {
    auto t = TDbfTabela::Criar(pasta / "O.DBF", Campos());
    for (const char* n : {"B", "C", "A"}) {
      ASSERT_TRUE(t->Acrescentar());
      t->GravarTexto("NOME", n);
      t->GravarNumero("VALOR", n[0] == 'C' ? 1 : 2);
    }
    t->CriarTag(Def("VALOR", "VALOR"), pasta / "UM");
    t->CriarTag(Def("NOME", "NOME"), pasta / "UM");
    t->CriarTag(Def("UNICO", "VALOR", "", false, true), pasta / "DOIS");
    for (int i = 3; i <= 7; ++i) t->CriarTag(Def("T" + std::to_string(i), "NOME"), pasta / ("B" + std::to_string(i)));
    EsperarFalha([&] { t->CriarTag(Def("T8", "NOME"), pasta / "B8"); }, {"Limite de 7", "B8.cdx"});
    EXPECT_EQ(t->NomeDaOrdem(t->Ordem()), "T7");
  }
  EXPECT_EQ(ExpressaoDaPrimeiraTag(pasta / "UM"), "VALOR");  // the first created, not the first by name
  auto t = TDbfTabela::Abrir(pasta / "O.DBF", {.Modo = TDbfModo::Exclusivo});
  EXPECT_EQ(t->QuantidadeBags(), 0u);  // no bag of the table's name
  t->AbrirIndice(pasta / "DOIS");
  t->AbrirIndice(pasta / "UM");
  EXPECT_EQ(t->NomeDaOrdem(t->Ordem()), "UNICO");
  EXPECT_EQ(t->Registro(), 2u);  // gone to the top of that order
  EXPECT_EQ((std::vector<std::string>{t->NomeDaOrdem(1), t->NomeDaOrdem(2), t->NomeDaOrdem(3)}),
            (std::vector<std::string>{"UNICO", "VALOR", "NOME"}));
  t->DefinirOrdemPorNome("nome");
  EXPECT_EQ(t->Ordem(), 3u);
  EXPECT_TRUE(t->ExcluirTag("VALOR"));
  EXPECT_EQ(t->Ordem(), 2u);  // NOME moved up one
  EXPECT_FALSE(t->ExcluirTag("VALOR"));
  EXPECT_EQ(t->Bag(1).Tag(0).Nome(), "NOME");
  // A unique tag takes each key once: a second record of a key stays out.
  ASSERT_TRUE(t->Acrescentar());
  t->GravarNumero("VALOR", 1);
  t->Commit();
  EXPECT_EQ(t->Bag(0).Tag(0).Entradas().size(), 2u);
  EXPECT_EQ(VerificarCdx(t->Bag(0), *t), std::vector<std::string>{});
  EXPECT_EQ(VerificarCdx(t->Bag(1), *t), std::vector<std::string>{});
}

// A tag of a bag whose expression we cannot evaluate: the table still reads (also in that
// tag's order) but refuses every change, naming the bag and the tag.
TEST(Cdx, TagQueNaoAvaliamosDeixaATabelaSoParaLeitura) {
  PastaDescartavel pasta("zelt_cdx");
  {
    auto t = TDbfTabela::Criar(pasta / "P.DBF", Campos());
    for (const char* n : {"C", "A", "B"}) {
      ASSERT_TRUE(t->Acrescentar());
      t->GravarTexto("NOME", n);
    }
    t->CriarTag(Def("NOME", "NOME"));
    t->CriarTag(Def("ESTRANHA", "NOME"));
  }
  // Another program's function we do not know, as the second tag's key (its header comes
  // after the directory's header and root and the first tag's header and root, at 3072).
  std::string cdx = LerArquivo(pasta / "P.cdx");
  const std::size_t expr = cdx.find(std::string("NOME\0", 5), 3072);
  ASSERT_EQ(expr, 3072u + 512);
  cdx.replace(expr, 9, std::string("XQ(NOME)\0", 9));
  GravarArquivo(pasta / "P.cdx", cdx);

  auto t = TDbfTabela::Abrir(pasta / "P.DBF", {.Modo = TDbfModo::Exclusivo});
  ASSERT_EQ(t->QuantidadeBags(), 1u);
  EXPECT_NE(t->Bag(0).Impedimento().find("ESTRANHA"), std::string::npos);
  t->DefinirOrdemPorNome("ESTRANHA");
  std::string ordem;
  for (t->IrPrimeiro(); !t->Eof(); t->Pular()) ordem += t->Texto("NOME")[0];
  EXPECT_EQ(ordem, "ABC");
  EXPECT_TRUE(t->Buscar("B", true));
  const std::vector<std::string> erro = {"somente para leitura", "P.cdx", "ESTRANHA", "XQ(NOME)"};
  EsperarFalha([&] { t->Acrescentar(); }, erro);
  EsperarFalha([&] { t->GravarTexto("NOME", "D"); }, erro);
  EsperarFalha([&] { t->Excluir(); }, erro);
  EsperarFalha([&] { t->Pack(); }, erro);
  EsperarFalha([&] { t->Zap(); }, erro);
  EXPECT_EQ(t->QuantidadeRegistros(), 3u);
  t->FecharIndices();  // without the bag the table is ours to change again
  EXPECT_TRUE(t->Acrescentar());
}

// Leaves packed with other choices than ours (4 bytes per entry, 24 record bits, tag names
// padded with NULs in the directory), laid out by hand: we read them and maintain them.
TEST(Cdx, BagDeOutroPrograma) {
  PastaDescartavel pasta("zelt_cdx");
  {
    auto t = TDbfTabela::Criar(pasta / "F.DBF", {{"NOME", 'C', 6}});
    for (const char* n : {"PEDRO", "ANA", "ANA", "BIA"}) {
      ASSERT_TRUE(t->Acrescentar());
      t->GravarTexto("NOME", n);
    }
  }
  // Leaf entries: record (24 bits), duplicate count (4), trailing count (4), keys from the end.
  const auto folha = [](std::uint16_t atributos, const std::vector<std::pair<std::string, std::uint32_t>>& e,
                        std::size_t kl, char fill) {
    std::string p(512, '\0');
    p[0] = static_cast<char>(atributos);
    p[2] = static_cast<char>(e.size());
    std::memset(p.data() + 4, 0xFF, 8);
    p[14] = p[15] = p[16] = '\xFF';
    p[18] = p[19] = 0x0F;
    p[20] = 24;
    p[21] = p[22] = 4;
    p[23] = 4;
    std::size_t fim = 512;
    std::string anterior;
    for (std::size_t i = 0; i < e.size(); ++i) {
      const std::string& k = e[i].first;
      std::size_t trail = 0;
      while (trail < kl && k[kl - 1 - trail] == fill) ++trail;
      std::size_t dup = 0;
      while (i > 0 && dup < kl - trail && k[dup] == anterior[dup]) ++dup;
      const std::uint32_t v = e[i].second | static_cast<std::uint32_t>(dup << 24) | static_cast<std::uint32_t>(trail << 28);
      std::memcpy(p.data() + 24 + 4 * i, &v, 4);  // little-endian machine
      fim -= kl - dup - trail;
      std::memcpy(p.data() + fim, k.data() + dup, kl - dup - trail);
      anterior = k;
    }
    const std::uint16_t livres = static_cast<std::uint16_t>(fim - 24 - 4 * e.size());
    std::memcpy(p.data() + 12, &livres, 2);
    return p;
  };
  const auto cabecalho = [](std::uint32_t raiz, std::uint16_t kl, std::uint8_t opcoes, const std::string& chave) {
    std::string h(1024, '\0');
    std::memcpy(h.data(), &raiz, 4);
    std::memcpy(h.data() + 12, &kl, 2);
    h[14] = static_cast<char>(opcoes);
    std::memcpy(h.data() + 512, chave.data(), chave.size());
    return h;
  };
  std::string nomeTag = "NOME";
  nomeTag.resize(10, '\0');
  std::string cdx = cabecalho(1024, 10, 0xE0, "") + folha(3, {{nomeTag, 1536}}, 10, '\0') +
                    cabecalho(2560, 6, 0x60, "NOME") +
                    folha(3, {{"ANA   ", 2}, {"ANA   ", 3}, {"BIA   ", 4}, {"PEDRO ", 1}}, 6, ' ');
  GravarArquivo(pasta / "F.CDX", cdx);

  auto t = TDbfTabela::Abrir(pasta / "F.DBF", {.Modo = TDbfModo::Exclusivo});
  t->AbrirIndice(pasta / "F");  // found whatever the letter case of the extension
  EXPECT_EQ(t->NomeDaOrdem(t->Ordem()), "NOME");
  EXPECT_EQ(t->Bag(0).Tag(0).Expressao(), "NOME");
  EXPECT_EQ(VerificarCdx(t->Bag(0), *t), std::vector<std::string>{});
  ASSERT_TRUE(t->Buscar("BIA", false));
  EXPECT_EQ(t->Registro(), 4u);
  ASSERT_TRUE(t->Acrescentar());
  t->GravarTexto("NOME", "ANAB");
  t->Commit();
  std::vector<std::uint32_t> ordem;
  for (t->IrPrimeiro(); !t->Eof(); t->Pular()) ordem.push_back(t->Registro());
  EXPECT_EQ(ordem, (std::vector<std::uint32_t>{2, 3, 5, 4, 1}));
  EXPECT_EQ(VerificarCdx(t->Bag(0), *t), std::vector<std::string>{});
}

// Two shared opens of one table (one process, two open files: they lock each other out as two
// programs do): what one changes under the index lock, the other finds at its next seek.
TEST(Cdx, CompartilhadoVeAlteracoesDoOutro) {
  PastaDescartavel pasta("zelt_cdx");
  {
    auto t = TDbfTabela::Criar(pasta / "S.DBF", Campos());
    for (int i = 0; i < 400; ++i) {
      ASSERT_TRUE(t->Acrescentar());
      t->GravarTexto("NOME", "N" + std::to_string(i));
    }
    t->CriarTag(Def("NOME", "NOME"));
  }
  auto a = TDbfTabela::Abrir(pasta / "S.DBF");
  auto b = TDbfTabela::Abrir(pasta / "S.DBF");
  a->AbrirIndice(pasta / "S");
  b->AbrirIndice(pasta / "S");
  ASSERT_TRUE(b->Buscar("N399", false));  // b has the pages in memory now
  ASSERT_TRUE(a->Acrescentar());
  a->GravarTexto("NOME", "N3995");
  a->Ir(12);
  ASSERT_TRUE(a->TravarRegistro());
  a->GravarTexto("NOME", "ZZ");
  a->Destravar();
  EXPECT_TRUE(b->Buscar("N3995", false));
  EXPECT_EQ(b->Registro(), 401u);
  EXPECT_FALSE(b->Buscar("N11", false));
  EXPECT_TRUE(b->Buscar("ZZ", false));
  EXPECT_EQ(b->Registro(), 12u);
  b->IrUltimo();
  EXPECT_EQ(b->Registro(), 12u);
  EXPECT_EQ(VerificarCdx(b->Bag(0), *b), std::vector<std::string>{});
}

// A bag created anew over a file of that name, on a table open shared as the table tools keep
// it, and exclusive: the old tags go and the file holds the new bag from its first byte.
TEST(Cdx, BagCriadaSobreOutraNosDoisModos) {
  PastaDescartavel pasta("zelt_cdx");
  {
    auto t = TDbfTabela::Criar(pasta / "R.DBF", Campos());
    for (int i = 0; i < 300; ++i) {
      ASSERT_TRUE(t->Acrescentar());
      t->GravarTexto("NOME", "N" + std::to_string(i % 97));
    }
  }
  for (const TDbfModo modo : {TDbfModo::Compartilhado, TDbfModo::Exclusivo}) {
    auto t = TDbfTabela::Abrir(pasta / "R.DBF", {.Modo = modo});
    t->CriarTag(Def("VALOR", "VALOR"), pasta / "NOVA");  // a new file
    t->CriarTag(Def("NOME", "NOME"), pasta / "NOVA");
    t->FecharIndices();
    auto bag = TDbfCdx::Criar(*t, pasta / "NOVA");
    bag->CriarTag(*t, Def("DESCE", "NOME", "", true));
    bag->Fechar();
    EXPECT_EQ(ExpressaoDaPrimeiraTag(pasta / "NOVA"), "NOME");
    TDbfCdx& aberta = t->AbrirIndice(pasta / "NOVA");
    ASSERT_EQ(aberta.QuantidadeTags(), 1u);
    EXPECT_EQ(aberta.Tag(0).Nome(), "DESCE");
    EXPECT_EQ(VerificarCdx(aberta, *t), std::vector<std::string>{});
    std::filesystem::remove(pasta / "NOVA.cdx");
  }
}

// Leaf chains bent by damage: a walk of the order, either way, raises "Índice CDX danificado"
// instead of going round for ever or ending early (each step checks the link back and the
// order). Rebuilt, the tag holds every record dbfread sees.
TEST(Cdx, CadeiaDeFolhasDanificada) {
  PastaDescartavel pasta("zelt_cdx");
  constexpr std::uint32_t kRegistros = 3000;
  std::vector<std::uint32_t> folhas;
  {
    auto t = TDbfTabela::Criar(pasta / "BOA.DBF", {{"NOME", 'C', 10}});
    for (std::uint32_t i = 0; i < kRegistros; ++i) {
      ASSERT_TRUE(t->Acrescentar());
      t->GravarTexto("NOME", "N" + std::to_string(100000 + i * 7919 % kRegistros));
    }
    TDbfCdxTag& tag = t->CriarTag(Def("NOME", "NOME"));
    folhas = tag.Arvore().Niveis().back();
  }
  ASSERT_GE(folhas.size(), 4u);
  const std::string dbf = LerArquivo(pasta / "BOA.DBF");
  const std::string cdx = LerArquivo(pasta / "BOA.cdx");
  // Page fields: 2 entry count, 4 left sibling, 8 right sibling.
  const auto ligar = [&](std::string& arquivo, std::uint32_t pagina, std::size_t campo, std::uint32_t valor) {
    if (campo == 2) cdx::PorLE16(arquivo.data() + pagina + campo, static_cast<std::uint16_t>(valor));
    else cdx::PorLE32(arquivo.data() + pagina + campo, valor);
  };
  const std::uint32_t f0 = folhas[0], f1 = folhas[1], f2 = folhas[2];
  const struct {
    const char* nome;
    std::vector<std::tuple<std::uint32_t, std::size_t, std::uint32_t>> remendos;
  } kCasos[] = {
      {"propria", {{f0, 8, f0}}},
      {"para_tras", {{f2, 8, f0}}},
      {"ciclo_com_volta", {{f2, 8, f0}, {f0, 4, f2}}},
      {"propria_com_volta", {{f1, 8, f1}, {f1, 4, f1}}},
      {"vazia_em_si", {{f0, 2, 0}, {f0, 8, f0}, {f0, 4, f0}}},
  };
  for (const auto& c : kCasos) {
    SCOPED_TRACE(c.nome);
    std::string danificado = cdx;
    for (const auto& [pagina, campo, valor] : c.remendos) ligar(danificado, pagina, campo, valor);
    const auto nome = pasta / c.nome;
    GravarArquivo(nome.string() + ".DBF", dbf);
    GravarArquivo(nome.string() + ".cdx", danificado);
    auto t = TDbfTabela::Abrir(nome.string() + ".DBF", {.Modo = TDbfModo::Exclusivo});
    t->DefinirOrdemPorNome("NOME");
    const auto percorrer = [&](bool adiante) {
      std::uint32_t vistos = 0;
      for (adiante ? t->IrPrimeiro() : t->IrUltimo(); !t->Eof() && !t->Bof(); t->Pular(adiante ? 1 : -1)) ++vistos;
      return vistos;
    };
    for (const bool adiante : {true, false}) {
      SCOPED_TRACE(adiante ? "adiante" : "atras");
      EsperarFalha([&] { percorrer(adiante); }, {"Índice CDX danificado", std::string(c.nome) + ".cdx"});
    }
    EXPECT_FALSE(VerificarCdx(t->Bag(0), *t).empty());
    t->CriarTag(Def("NOME", "NOME"));
    EXPECT_EQ(VerificarCdx(t->Bag(0), *t), std::vector<std::string>{});
    EXPECT_EQ(percorrer(true), kRegistros);
  }
  const std::string linhas = teste::Dbfread(pasta / "BOA.DBF");
  EXPECT_EQ(static_cast<std::uint32_t>(std::count(linhas.begin(), linhas.end(), '\n')), kRegistros);
}

}  // namespace
}  // namespace zelt
