// tests/platform/core/reserva_blocos_test.cpp
// The reserve of large blocks: a block given back comes back for the same size, on the same
// thread; small blocks and sizes beyond its room are freed at once; a thread that ends leaves
// nothing behind (the leak checker of the sanitizer build watches that); and a list of large
// items reuses the blocks of the list before it.
#include "platform/core/reserva_blocos.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <thread>
#include <vector>

#include "platform/core/object_list.hpp"

namespace zelt {
namespace {

TEST(ReservaDeBlocos, DevolvidoVoltaParaOMesmoTamanho) {
  void* a = TomarBloco(64 * 1024);
  DevolverBloco(a, 64 * 1024);
  void* outro = TomarBloco(32 * 1024);  // another size: not that block
  EXPECT_NE(outro, a);
  EXPECT_EQ(TomarBloco(64 * 1024), a);
  DevolverBloco(a, 64 * 1024);
  DevolverBloco(outro, 32 * 1024);
  EXPECT_EQ(TomarBloco(32 * 1024), outro);
  EXPECT_EQ(TomarBloco(64 * 1024), a);
  DevolverBloco(a, 64 * 1024);
  DevolverBloco(outro, 32 * 1024);
  DevolverBloco(nullptr, 4096);  // nothing to give back
}

TEST(ReservaDeBlocos, PequenosEExcedentesNaoFicam) {
  // Below 4 KB nothing is kept (the allocator serves those well); of one size at most eight.
  std::vector<void*> blocos;
  for (int i = 0; i < 10; ++i) blocos.push_back(TomarBloco(8192));
  for (void* b : blocos) DevolverBloco(b, 8192);
  std::vector<void*> de_novo;
  for (int i = 0; i < 10; ++i) de_novo.push_back(TomarBloco(8192));
  int reusados = 0;
  for (void* b : de_novo) reusados += std::count(blocos.begin(), blocos.end(), b) > 0 ? 1 : 0;
  EXPECT_GE(reusados, 8);
  for (void* b : de_novo) DevolverBloco(b, 8192);
  // 100 blocks of 1 MB given back: the first eight stay, and are what the next eight requests
  // of that size get. On a thread of its own, whose reserve starts empty.
  std::thread([] {
    constexpr std::size_t kMega = std::size_t{1} << 20;
    std::vector<void*> grandes;
    for (int i = 0; i < 100; ++i) grandes.push_back(TomarBloco(kMega));
    for (void* b : grandes) DevolverBloco(b, kMega);
    void* pequeno = TomarBloco(100);
    DevolverBloco(pequeno, 100);
    std::vector<void*> de_volta;
    for (int i = 0; i < 8; ++i) de_volta.push_back(TomarBloco(kMega));
    EXPECT_TRUE(std::is_permutation(de_volta.begin(), de_volta.end(), grandes.begin()));
    for (void* b : de_volta) DevolverBloco(b, kMega);
  }).join();
}

TEST(ReservaDeBlocos, LinhaQueTerminaNaoDeixaBlocos) {
  std::thread t([] {
    std::array<void*, 4> b{};
    for (void*& p : b) p = TomarBloco(256 * 1024);
    for (void* p : b) DevolverBloco(p, 256 * 1024);
  });
  t.join();
}

struct ItemGrande {
  char dados[4000] = {};
  int numero = 7;
};

TEST(ReservaDeBlocos, ListaSeguinteUsaOsBlocosDaAnterior) {
  std::vector<const ItemGrande*> enderecos;
  {
    TZeltObjectList<ItemGrande> lista;
    for (int i = 0; i < 100; ++i) enderecos.push_back(&lista.New());
  }
  TZeltObjectList<ItemGrande> seguinte;
  int mesmos = 0;
  for (int i = 0; i < 100; ++i) {
    const ItemGrande& item = seguinte.New();
    EXPECT_EQ(item.numero, 7) << "a reused place still starts from the item's start values";
    mesmos += item.dados[0] == 0 && &item == enderecos[static_cast<std::size_t>(i)] ? 1 : 0;
  }
  EXPECT_GE(mesmos, 60) << "the larger blocks came back";
}

}  // namespace
}  // namespace zelt
