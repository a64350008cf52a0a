// tests/apps/tableutil/malvik_vista_test.cpp
// The helpers that keep the view's lists: the relations that target an area, the area that
// lists an index file, and the file lists of the folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "apps/tableutil/malvik.hpp"
#include "apps/tableutil/malvik_comum.hpp"
#include "apps/tableutil/malvik_vista.hpp"

namespace zelt::malvik {
namespace {

TEstadoMalvik VisaoDeTres() {
  TEstadoMalvik e;
  e.DBF[0] = "SALES.DBF";
  e.DBF[1] = "ITEMS.DBF";
  e.DBF[2] = "C:\\DATA\\CLIENTS.DBF";
  const char* relacoes[][3] = {{"ASALES", "CODE", "BITEMS"}, {"ASALES", "CLIENT", "CCLIENTS"}, {"BITEMS", "CLIENT", "CCLIENTS"}};
  for (std::size_t i = 0; i < 3; ++i) {
    e.S_RELATE[i] = relacoes[i][0];
    e.K_RELATE[i] = relacoes[i][1];
    e.T_RELATE[i] = relacoes[i][2];
  }
  e.NTX[1][0] = "ITEMS.CDX";
  e.NTX[2][0] = "CLIENTS.CDX";
  e.NTX[2][1] = "BYNAME.NTX";
  return e;
}

TEST(MalvikVista, RelacoesQueTemAAreaComoDestino) {
  TEstadoMalvik e = VisaoDeTres();
  NOT_TARGET(e, 3, false);  // only marked: the lists stay
  EXPECT_TRUE(e.NEED_RELAT);
  EXPECT_EQ(AFULL(e.T_RELATE), 3u);

  e.NEED_RELAT = false;
  NOT_TARGET(e, 3, true);  // both relations into CLIENTS go, the one into ITEMS moves up
  EXPECT_TRUE(e.NEED_RELAT);
  ASSERT_EQ(AFULL(e.T_RELATE), 1u);
  EXPECT_EQ(e.S_RELATE[0], "ASALES");
  EXPECT_EQ(e.K_RELATE[0], "CODE");
  EXPECT_EQ(e.T_RELATE[0], "BITEMS");
  EXPECT_EQ(e.S_RELATE.size(), static_cast<std::size_t>(kRelacoes));

  e.NEED_RELAT = false;
  NOT_TARGET(e, 1, true);  // nothing targets area 1
  EXPECT_FALSE(e.NEED_RELAT);
  EXPECT_EQ(AFULL(e.T_RELATE), 1u);
}

TEST(MalvikVista, AreaQueListaOIndice) {
  const TEstadoMalvik e = VisaoDeTres();
  const struct {
    const char* indice;
    int area;
  } casos[] = {{"ITEMS.CDX", 2}, {"BYNAME.NTX", 3}, {"byname.ntx", 0}, {"", 0}, {"SALES.CDX", 0}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.indice);
    EXPECT_EQ(DUP_NTX(e, c.indice), c.area);
  }
}

TEST(MalvikVista, ListasDaPastaEmQualquerCaixa) {
  const auto pasta = std::filesystem::temp_directory_path() / ("malvik_vista_" + std::to_string(::getpid()));
  std::filesystem::create_directories(pasta);
  const auto antes = std::filesystem::current_path();
  std::filesystem::current_path(pasta);
  for (const char* nome : {"b.dbf", "A.DBF", "C.Dbf", "notes.txt", "A.CDX"}) std::ofstream(nome) << "x";
  std::filesystem::create_directory("DIR.DBF");  // a folder is no table

  const std::vector<std::string> tabelas = ARRAY_DIR(".DBF");
  EXPECT_EQ(AFULL(tabelas), 3u);
  EXPECT_EQ(tabelas.size(), 23u);  // 20 free slots for files made while the program runs
  EXPECT_EQ(tabelas[0], "A.DBF");
  EXPECT_EQ(tabelas[1], "C.Dbf");
  EXPECT_EQ(tabelas[2], "b.dbf");
  EXPECT_EQ(AFULL(ARRAY_DIR(".cdx")), 1u);

  EXPECT_TRUE(ExisteArquivo("B.DBF"));  // typed upper-case, stored lower-case
  EXPECT_TRUE(ExisteArquivo("notes.txt"));
  EXPECT_FALSE(ExisteArquivo("DIR.DBF"));
  EXPECT_FALSE(ExisteArquivo(""));

  std::filesystem::current_path(antes);
  std::filesystem::remove_all(pasta);
}

}  // namespace
}  // namespace zelt::malvik
