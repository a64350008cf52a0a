// tests/platform/xml/alocador_xml_test.cpp
// The allocator of libxml2's trees: sizes up to 8 KB come from its own range, larger ones and
// blocks from the process heap pass through; growing a block keeps its bytes, wherever either
// side lives; blocks come in the order asked for, and a freed document's runs serve the next;
// blocks freed by another thread, or by a thread that ended, are no loss; a temporary leaves
// its room to the next block, and lasting memory comes from the process heap; once installed,
// libxml2's trees live in it (the sanitizer build poisons free blocks and headers, so a use
// after free would stop the tests).
#include "platform/xml/alocador_xml.hpp"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "platform/xml/xml_document.hpp"

namespace zelt {
namespace {

TEST(AlocadorXml, TamanhosOrigensERealocacao) {
  for (const std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{16}, std::size_t{17}, std::size_t{120},
                              std::size_t{4000}, std::size_t{8192}}) {
    void* b = AlocarXml(n);
    ASSERT_NE(b, nullptr) << n;
    EXPECT_TRUE(BlocoDoAlocadorXml(b)) << n;
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(b) % 16, 0u) << n;
    std::memset(b, 0x5A, n);
    LiberarXml(b);
  }
  void* grande = AlocarXml(8193);
  EXPECT_FALSE(BlocoDoAlocadorXml(grande));
  LiberarXml(grande);

  // Growing: ours to ours, ours to the heap, the heap to ours, the heap to the heap.
  auto* b = static_cast<char*>(AlocarXml(10));
  std::memcpy(b, "0123456789", 10);
  b = static_cast<char*>(RealocarXml(b, 15));  // same class: the same block
  EXPECT_EQ(std::string(b, 10), "0123456789");
  b = static_cast<char*>(RealocarXml(b, 3000));
  EXPECT_TRUE(BlocoDoAlocadorXml(b));
  EXPECT_EQ(std::string(b, 10), "0123456789");
  b = static_cast<char*>(RealocarXml(b, 20000));
  EXPECT_FALSE(BlocoDoAlocadorXml(b));
  EXPECT_EQ(std::string(b, 10), "0123456789");
  LiberarXml(b);
  auto* doHeap = static_cast<char*>(std::malloc(40));
  std::memcpy(doHeap, "abcdefghij", 10);
  doHeap = static_cast<char*>(RealocarXml(doHeap, 100));
  EXPECT_TRUE(BlocoDoAlocadorXml(doHeap)) << "a heap block that grows moves into the range";
  EXPECT_EQ(std::string(doHeap, 10), "abcdefghij");
  LiberarXml(doHeap);
  LiberarXml(std::malloc(24));  // a heap block freed through it
  LiberarXml(nullptr);
  EXPECT_NE(RealocarXml(nullptr, 5), nullptr);
}

// Blocks come one after another in the order asked for, and the runs of a freed document
// are what the next one takes: the second round lies mostly where the first did.
TEST(AlocadorXml, BlocosEmOrdemERodadaSeguinteNoMesmoLugar) {
  std::thread([] {
    std::vector<char*> primeira;
    for (int i = 0; i < 4000; ++i) primeira.push_back(static_cast<char*>(AlocarXml(i % 2 == 0 ? 120 : 24)));
    int emOrdem = 0;
    for (std::size_t i = 1; i < primeira.size(); ++i) emOrdem += primeira[i] > primeira[i - 1] ? 1 : 0;
    EXPECT_GE(emOrdem, 3900) << "one after another, runs aside";
    for (char* b : primeira) LiberarXml(b);
    std::vector<char*> segunda;
    for (int i = 0; i < 4000; ++i) segunda.push_back(static_cast<char*>(AlocarXml(i % 2 == 0 ? 120 : 24)));
    std::sort(primeira.begin(), primeira.end());
    int mesmos = 0;
    for (char* b : segunda) mesmos += std::binary_search(primeira.begin(), primeira.end(), b) ? 1 : 0;
    EXPECT_GE(mesmos, 2000);
    for (char* b : segunda) LiberarXml(b);
  }).join();
}

// A block freed right after it was made (a temporary) leaves its room to the next; blocks
// made while lasting memory is asked for come from the process heap, and are freed there.
TEST(AlocadorXml, TemporariosEMemoriaDuradoura) {
  std::thread([] {
    void* antes = AlocarXml(40);
    void* temporario = AlocarXml(200);
    LiberarXml(temporario);
    EXPECT_EQ(AlocarXml(64), temporario);
    void* duradouro = nullptr;
    {
      const TMemoriaDuradouraXml d1;
      {
        const TMemoriaDuradouraXml d2;  // nested
      }
      duradouro = AlocarXml(100);
    }
    EXPECT_FALSE(BlocoDoAlocadorXml(duradouro));
    void* depois = AlocarXml(100);
    EXPECT_TRUE(BlocoDoAlocadorXml(depois));
    LiberarXml(duradouro);
    LiberarXml(depois);
    LiberarXml(temporario);
    LiberarXml(antes);
  }).join();
}

// A run filled to its last byte, then a temporary at the start of the next run: freeing the
// full run's blocks, last first, ends where the new run's free room begins, but they are no
// temporaries of the run being filled. Taking their room back would carve the next blocks out
// of a run that is free again, and that run, handed out once more, would give the same
// addresses twice.
TEST(AlocadorXml, RodadaCheiaNaoEhTemporario) {
  std::thread([] {
    std::vector<char*> cheia;
    for (;;) {  // small blocks up to where a block can end exactly at the run's end
      cheia.push_back(static_cast<char*>(AlocarXml(1)));
      const auto fim = reinterpret_cast<std::uintptr_t>(cheia.back()) + 16;
      const std::size_t resto = (65536 - fim % 65536) % 65536;
      if (resto >= 32 && resto - 16 <= 8192) {
        cheia.push_back(static_cast<char*>(AlocarXml(resto - 16)));
        break;
      }
    }
    void* temporario = AlocarXml(100);  // the first block of a new run
    LiberarXml(temporario);
    for (auto b = cheia.rbegin(); b != cheia.rend(); ++b) LiberarXml(*b);
    std::vector<char*> vivos;
    for (int i = 0; i < 64; ++i) {
      vivos.push_back(static_cast<char*>(AlocarXml(4000)));
      std::memset(vivos.back(), i, 4000);
    }
    std::vector<char*> ordem = vivos;
    std::sort(ordem.begin(), ordem.end());
    for (std::size_t i = 1; i < ordem.size(); ++i)
      ASSERT_GE(ordem[i], ordem[i - 1] + 4000) << "two live blocks overlap";
    for (int i = 0; i < 64; ++i) EXPECT_EQ(vivos[static_cast<std::size_t>(i)][0], static_cast<char>(i));
    for (char* b : vivos) LiberarXml(b);
  }).join();
}

// The run of 64 KB a block lies in (runs are aligned to their size).
std::uintptr_t TrechoDoBloco(const void* b) { return reinterpret_cast<std::uintptr_t>(b) >> 16; }

TEST(AlocadorXml, OutrasLinhas) {
  // Made here, freed there, and the other way round: the runs freed by the other thread serve
  // it next, and the ending thread's run is free again once its blocks are (the next thread
  // to need a run takes it first).
  std::vector<void*> daqui;
  for (int i = 0; i < 5000; ++i) daqui.push_back(AlocarXml(48));
  std::set<std::uintptr_t> trechosDaqui;
  for (void* b : daqui) trechosDaqui.insert(TrechoDoBloco(b));
  std::vector<void*> dela;
  std::thread t([&] {
    for (void* b : daqui) LiberarXml(b);
    for (int i = 0; i < 5000; ++i) dela.push_back(AlocarXml(48));
  });
  t.join();
  // Some 5 runs: all but the one this thread still fills (and the first, shared with earlier
  // blocks) are free again, 1024 blocks each.
  const auto nosTrechosDaqui = std::count_if(dela.begin(), dela.end(),
                                             [&](void* b) { return trechosDaqui.contains(TrechoDoBloco(b)); });
  EXPECT_GE(nosTrechosDaqui, 2500) << "runs freed by another thread are taken up again";
  const std::uintptr_t ultimoTrechoDela = TrechoDoBloco(dela.back());
  for (void* b : dela) {
    ASSERT_TRUE(BlocoDoAlocadorXml(b));
    LiberarXml(b);
  }
  void* deOutra = nullptr;
  std::thread([&] { deOutra = AlocarXml(48); }).join();
  EXPECT_EQ(TrechoDoBloco(deOutra), ultimoTrechoDela) << "the ended thread's last run is free again";
  LiberarXml(deOutra);
  for (int i = 0; i < 20000; ++i) LiberarXml(AlocarXml(48));
}

TEST(AlocadorXml, ArvoresDaLibXml2) {
  InstalarAlocadorXml();
  InstalarAlocadorXml();  // once is enough; again changes nothing
  TZeltXmlDocument doc;
  doc.LoadFromXml("<NFe><infNFe Id=\"NFe1\"><det nItem=\"1\"><prod><xProd>ARROZ TIPO 1 5KG</xProd></prod></det>"
                  "</infNFe></NFe>");
  EXPECT_EQ(doc.Root().Find("infNFe").Find("det").Find("prod").Find("xProd").Content(), "ARROZ TIPO 1 5KG");
  const std::string salvo = doc.SaveToXml();
  EXPECT_NE(salvo.find("<xProd>ARROZ TIPO 1 5KG</xProd>"), std::string::npos) << salvo;
  xmlDocPtr cru = xmlReadMemory("<a><b>texto</b></a>", 19, nullptr, nullptr, XML_PARSE_NONET);
  ASSERT_NE(cru, nullptr);
  EXPECT_TRUE(BlocoDoAlocadorXml(xmlDocGetRootElement(cru)));
  xmlFreeDoc(cru);
}

}  // namespace
}  // namespace zelt
