// tests/platform/dbf/dbf_areas_test.cpp
// Work areas: aliases, the current area, free areas, ALIAS->FIELD, and the program's SET
// DELETED reaching every table opened there.
#include "platform/dbf/dbf_areas.hpp"

#include <gtest/gtest.h>

#include "platform/dbf/dbf_erros.hpp"
#include "support/arquivos_temporarios.hpp"

namespace zelt {
namespace {

using teste::PastaDescartavel;

TEST(TDbfAreas, AliasesAreasECampos) {
  PastaDescartavel pasta("zelt_dbf");
  {
    auto t = TDbfTabela::Criar(pasta / "cadpro.dbf", {{"CODIGO", 'C', 6}});
    for (const char* c : {"A", "B"}) {
      ASSERT_TRUE(t->Acrescentar());
      t->GravarTexto("CODIGO", c);
    }
    t->Ir(1);
    t->Excluir();
    TDbfTabela::Criar(pasta / "LANCTO.DBF", {{"VALOR", 'N', 10, 2}});
  }
  TDbfAreas areas(3);
  EXPECT_EQ(areas.AreaLivre(), 1u);
  areas.Usar(1, pasta / "cadpro");
  EXPECT_EQ(areas.Alias(), "CADPRO");
  areas.Usar(areas.AreaLivre(), pasta / "LANCTO", {}, "mov");
  EXPECT_EQ(areas.Atual(), 2u);
  EXPECT_EQ(areas.AreaDoAlias("MOV"), 2u);
  EXPECT_EQ(areas.AreaLivre(), 3u);

  auto [tabela, campo] = areas.ResolverCampo("cadpro->codigo");
  EXPECT_EQ(tabela, areas.Tabela(1));
  EXPECT_EQ(campo, 0u);
  EXPECT_EQ(areas.ResolverCampo("VALOR").first, areas.Tabela(2));  // the current area
  EXPECT_THROW(areas.ResolverCampo("CODIGO"), EZeltDbfException);
  EXPECT_THROW(areas.ResolverCampo("X->CODIGO"), EZeltDbfException);
  EXPECT_THROW(areas.Usar(3, pasta / "LANCTO", {}, "CADPRO"), EZeltDbfException);  // alias in use
  EXPECT_EQ(areas.Tabela(3), nullptr);
  EXPECT_THROW(areas.Selecionar(4), EZeltDbfException);

  // SET DELETED is the program's: it reaches the tables already open.
  areas.Selecionar("cadpro");
  TDbfTabela& cad = *areas.Tabela();
  cad.IrPrimeiro();
  EXPECT_EQ(cad.Registro(), 1u);
  areas.Ambiente().Deleted = true;
  cad.IrPrimeiro();
  EXPECT_EQ(cad.Registro(), 2u);

  areas.Fechar(1);
  EXPECT_EQ(areas.Tabela(1), nullptr);
  EXPECT_EQ(areas.AreaDoAlias("CADPRO"), 0u);
  areas.FecharTodas();
  EXPECT_EQ(areas.AreaLivre(), 1u);
}

}  // namespace
}  // namespace zelt
