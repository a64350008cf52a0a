// tests/platform/core/object_list_test.cpp
// TZeltObjectList: references that outlive later additions, range errors that change
// nothing, and deep copies that outlive their source (the sanitizers watch the memory).
#include "platform/core/object_list.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace zelt {
namespace {

struct Item {
  int campo = 0;
  std::string nome = "novo";
  std::vector<int> dados;
};

struct Grupo {
  std::string id;
  TZeltObjectList<Item> itens;  // nested lists copy deeply too
};

TEST(TZeltObjectList, ReferenciaDeNewSobreviveANovosItens) {
  TZeltObjectList<Item> lista;
  Item& primeiro = lista.New();
  EXPECT_EQ(primeiro.nome, "novo");  // start values
  for (int i = 0; i < 1000; ++i) lista.Add().campo = i;  // forces the storage to grow
  primeiro.campo = 42;
  primeiro.dados.assign(100, 7);
  EXPECT_EQ(lista.Count(), 1001);
  EXPECT_EQ(lista.Items(0).campo, 42);
  EXPECT_EQ(&lista[0], &primeiro);
  EXPECT_EQ(lista.GetItem(1000).campo, 999);

  // Deleting another item keeps the reference too.
  lista.Delete(1);
  EXPECT_EQ(&lista.Items(0), &primeiro);
  EXPECT_EQ(lista.Items(1).campo, 1);

  // The place of a deleted item serves the next New; no other item moves.
  Item* ultimo = &lista.Items(999);
  Item& reposto = lista.New();
  EXPECT_EQ(reposto.nome, "novo");
  EXPECT_EQ(reposto.campo, 0);
  EXPECT_EQ(&lista.Items(1000), &reposto);
  EXPECT_EQ(&lista.Items(999), ultimo);
  EXPECT_EQ(lista.Count(), 1001);

  // Moving the list moves the items themselves, not copies; a list moved onto another ends
  // the other's items (the sanitizers see a leak or a second end).
  TZeltObjectList<Item> movida(std::move(lista));
  EXPECT_EQ(&movida.Items(0), &primeiro);
  TZeltObjectList<Item> destino;
  destino.New().dados.assign(10, 1);
  destino = std::move(movida);
  EXPECT_EQ(&destino.Items(0), &primeiro);
  EXPECT_EQ(destino.Count(), 1001);
}

// A start value that fails leaves the list as it was, and its place is used by the next item.
struct Fragil {
  static inline int falhar = 0;  // the how-manieth start value from now fails
  std::string texto = "pronto";
  Fragil() {
    if (falhar > 0 && --falhar == 0) throw EListError("falhou");
  }
};

TEST(TZeltObjectList, ItemQueFalhaAoNascerNaoEntra) {
  TZeltObjectList<Fragil> lista;
  lista.New();
  Fragil::falhar = 1;
  EXPECT_THROW(lista.New(), EListError);
  EXPECT_EQ(lista.Count(), 1);
  EXPECT_EQ(lista.New().texto, "pronto");
  EXPECT_EQ(lista.Count(), 2);
  TZeltObjectList<Fragil> copia(lista);
  EXPECT_EQ(copia.Items(1).texto, "pronto");
}

TEST(TZeltObjectList, IndiceForaDosLimitesLevantaEListErrorSemAcrescentar) {
  TZeltObjectList<Item> lista;
  EXPECT_THROW(lista.Items(0), EListError);
  EXPECT_EQ(lista.Count(), 0);
  lista.New().campo = 1;
  lista.New().campo = 2;
  const auto& constante = lista;
  EXPECT_THROW(lista.Items(2), EListError);
  EXPECT_THROW(constante.Items(2), EListError);
  EXPECT_THROW(lista[5], EListError);
  EXPECT_THROW(lista.GetItem(static_cast<std::size_t>(-1)), EListError);
  EXPECT_THROW(lista.SetItem(2, Item{}), EListError);
  EXPECT_THROW(lista.Delete(2), EListError);
  EXPECT_EQ(lista.Count(), 2);  // nothing appended, nothing removed
  EXPECT_EQ(lista.Items(1).campo, 2);
  try {
    lista.Items(7);
    FAIL();
  } catch (const EListError& e) {
    EXPECT_STREQ(e.what(), "Índice da lista fora dos limites (7)");
  }
}

TEST(TZeltObjectList, CopiaProfundaSobreviveAoFimDaOrigem) {
  auto origem = std::make_unique<TZeltObjectList<Grupo>>();
  Grupo& g = origem->New();
  g.id = "A";
  g.itens.New().dados = {1, 2, 3};
  g.itens.New().nome = "segundo";

  TZeltObjectList<Grupo> copia(*origem);
  TZeltObjectList<Grupo> atribuida;
  atribuida.New().id = "a ser trocado";
  atribuida = *origem;
  TZeltObjectList<Grupo> assign;
  assign.Assign(*origem);
  EXPECT_NE(&copia.Items(0), &g);
  EXPECT_NE(&copia.Items(0).itens.Items(0), &g.itens.Items(0));
  origem.reset();  // any item still shared would now be read after free

  for (const auto* l : {&copia, &atribuida, &assign}) {
    ASSERT_EQ(l->Count(), 1);
    EXPECT_EQ(l->Items(0).id, "A");
    ASSERT_EQ(l->Items(0).itens.Count(), 2);
    EXPECT_EQ(l->Items(0).itens.Items(0).dados, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(l->Items(0).itens.Items(1).nome, "segundo");
  }
  // Copies are independent of each other.
  copia.Items(0).itens.Items(0).campo = 9;
  EXPECT_EQ(atribuida.Items(0).itens.Items(0).campo, 0);

  // Assigning a list to itself keeps its items.
  Grupo& antes = copia.Items(0);
  copia.Assign(copia);
  EXPECT_EQ(&copia.Items(0), &antes);
  EXPECT_EQ(copia.Items(0).itens.Items(0).campo, 9);
}

TEST(TZeltObjectList, SetItemClearEPercurso) {
  TZeltObjectList<Item> lista;
  for (int i = 0; i < 3; ++i) lista.New().campo = i;
  Item& meio = lista.Items(1);
  Item novo;
  novo.campo = 50;
  novo.nome = "trocado";
  lista.SetItem(1, novo);
  EXPECT_EQ(&lista.Items(1), &meio);  // replaced in place, by copy
  EXPECT_EQ(meio.nome, "trocado");

  int soma = 0;
  for (Item& it : lista) soma += it.campo;
  EXPECT_EQ(soma, 52);
  const auto& constante = lista;
  std::string nomes;
  for (const Item& it : constante) nomes += it.nome + ";";
  EXPECT_EQ(nomes, "novo;trocado;novo;");

  lista.Clear();
  EXPECT_TRUE(lista.Empty());
  EXPECT_EQ(lista.Count(), 0);
  EXPECT_THROW(lista.Items(0), EListError);
}

}  // namespace
}  // namespace zelt
