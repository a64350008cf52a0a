// tests/platform/geo/zelt_ibge_test.cpp
// The built-in city table, its look-ups and the cache file that mirrors it.
#include "platform/geo/zelt_ibge.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/core/exceptions.hpp"
#include "support/arquivos_temporarios.hpp"

namespace zelt {
namespace {

namespace fs = std::filesystem;

using teste::GravarArquivo;
using teste::LerArquivo;
using teste::PastaDescartavel;

TEST(TZeltIBGE, TabelaEmbutidaTemTodasAsCidadesComEstado) {
  TZeltIBGE t;
  EXPECT_EQ(t.Count(), 5571u);
  ASSERT_EQ(t.BuscarPorCodigo(3550308), 1);
  // The result list belongs to the last search, so every check through sp comes before the next
  // BuscarPorCodigo replaces it.
  const auto& sp = t.Cidades()[0];
  EXPECT_EQ(sp.Municipio, "São Paulo");
  EXPECT_EQ(sp.UF, "SP");
  EXPECT_EQ(sp.CodUF, 35);
  EXPECT_TRUE(sp.Capital);
  EXPECT_NEAR(sp.Latitude, -23.5329, 1e-9);
  // The first row of the data (the state file starts with a byte-order mark: RO must still map).
  ASSERT_EQ(t.BuscarPorCodigo(1100015), 1);
  EXPECT_EQ(t.Cidades()[0].UF, "RO");
  // A miss returns 0 and also clears the RO row left by the previous search, so old results can't
  // be mistaken for new ones.
  EXPECT_EQ(t.BuscarPorCodigo(9999999), 0);
  EXPECT_TRUE(t.Cidades().empty());
}

TEST(TZeltIBGE, BuscaPorNomeIgnoraCaixaEAcentos) {
  TZeltIBGE t;
  // primeiro is the code expected in the first result; 0 skips that check, for misses and for "Bom
  // Jesus", whose five matches have no order fixed here.
  struct Caso { const char* nome; const char* uf; int achados; int primeiro; };
  // An empty uf searches all states. The second row also shows that outer spaces are dropped and
  // that the state may be in small letters.
  const Caso casos[] = {
      {"SAO PAULO", "SP", 1, 3550308},
      {"  são paulo ", "sp", 1, 3550308},
      {"Abadia de Goiás", "GO", 1, 5200050},
      {"ABADIA DE GOIAS", "", 1, 5200050},
      {"São Paulo", "RJ", 0, 0},
      {"Cidade Que Nao Existe", "SP", 0, 0},
      {"Bom Jesus", "", 5, 0},        // one name, five states
      {"Bom Jesus", "PI", 1, 2201903},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.nome) + "/" + c.uf);
    EXPECT_EQ(t.BuscarPorNome(c.nome, c.uf), c.achados);
    if (c.primeiro) {
      EXPECT_EQ(t.Cidades().at(0).CodMunicipio, c.primeiro);
    }
  }
}

TEST(TZeltIBGE, CacheAusenteEGravadoEDepoisLido) {
  PastaDescartavel pasta("zelt_ibge");
  const auto cache = *pasta / "ZeltIBGE.txt";
  TZeltIBGE t;
  t.SetCacheArquivo(cache);
  ASSERT_EQ(t.BuscarPorCodigo(3550308), 1);
  const std::string texto = LerArquivo(cache);
  EXPECT_EQ(texto.substr(0, texto.find('\n')),
            "codigo_ibge;nome;codigo_uf;uf;latitude;longitude;capital");
  // The newlines at both ends pin the whole row, so an extra column or a coordinate written with
  // more digits would fail.
  EXPECT_NE(texto.find("\n3550308;São Paulo;35;SP;-23.5329;-46.6395;1\n"), std::string::npos);

  // A second table reading the written cache answers the same.
  TZeltIBGE outra;
  outra.SetCacheArquivo(cache);
  EXPECT_EQ(outra.Count(), 5571u);
  ASSERT_EQ(outra.BuscarPorNome("sao paulo", "SP"), 1);
  EXPECT_EQ(outra.Cidades()[0].CodMunicipio, 3550308);
}

TEST(TZeltIBGE, CacheExistenteEAtabelaEsoRecarregaQuandoONomeMuda) {
  PastaDescartavel pasta("zelt_ibge");
  const auto a = *pasta / "a.txt";
  const auto b = *pasta / "b.txt";
  const std::string cab = "codigo_ibge;nome;codigo_uf;uf;latitude;longitude;capital\r\n";
  // This row has empty coordinates, CRLF endings and a blank last line; the count of 1 below shows
  // that the row loads and the blank line is skipped.
  GravarArquivo(a, cab + "3500001;Vila Nova do Teste;35;SP;;;0\r\n\r\n");
  GravarArquivo(b, cab + "4300002;Outra Vila;43;RS;-30;-51.2;1\n");

  TZeltIBGE t;
  t.SetCacheArquivo(a);
  EXPECT_EQ(t.Count(), 1u);
  ASSERT_EQ(t.BuscarPorNome("VILA NOVA DO TESTE", "SP"), 1);
  EXPECT_EQ(t.Cidades()[0].CodMunicipio, 3500001);
  EXPECT_EQ(t.BuscarPorCodigo(3550308), 0);  // the cache is the table

  GravarArquivo(a, cab);                // changed on disk, same name: not reloaded
  t.SetCacheArquivo(a);
  // File a now holds only its header, so a reload would give 0; finding 1 proves the rows in
  // memory were kept.
  EXPECT_EQ(t.BuscarPorCodigo(3500001), 1);

  t.SetCacheArquivo(b);
  // A new name replaces the rows instead of adding to them: 3500001 from a.txt is gone.
  EXPECT_EQ(t.BuscarPorCodigo(3500001), 0);
  ASSERT_EQ(t.BuscarPorCodigo(4300002), 1);
  EXPECT_EQ(t.Cidades()[0].UF, "RS");
  EXPECT_DOUBLE_EQ(t.Cidades()[0].Longitude, -51.2);
}

TEST(TZeltIBGE, CacheInvalidoLevantaComArquivoELinha) {
  PastaDescartavel pasta("zelt_ibge");
  const auto cache = *pasta / "ZeltIBGE.txt";
  const std::string cab = "codigo_ibge;nome;codigo_uf;uf;latitude;longitude;capital\n";
  struct Caso { std::string texto; std::string linha; };
  const Caso casos[] = {
      {"", "(linha 1)"},
      {"outra coisa\n", "(linha 1)"},
      {cab + "3550308;São Paulo;35;SP;0;0;1\nabc;X;35;SP;0;0;0\n", "(linha 3)"},
      {cab + "3550308;São Paulo;35;SP;0;0\n", "(linha 2)"},       // a field short
      {cab + "3550308;São Paulo;35;SPX;0;0;1\n", "(linha 2)"},    // UF of three letters
      {cab + "3550308;São Paulo;35;SP;x;0;1\n", "(linha 2)"},     // latitude no number
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.texto);
    GravarArquivo(cache, c.texto);
    // Each case needs a new table, because the cache name stays the same and a loaded table
    // doesn't reread it.
    TZeltIBGE t;
    t.SetCacheArquivo(cache);
    try {
      // In the third case the wanted city sits on a valid line before the bad one, yet the search
      // still throws: one bad row rejects the whole file.
      t.BuscarPorCodigo(3550308);
      ADD_FAILURE() << "no exception";
    } catch (const EZeltException& e) {
      EXPECT_EQ(std::string(e.what()),
                "Arquivo de municípios inválido: " + cache.string() + " " + c.linha);
    }
  }
}

TEST(TZeltIBGE, PastaSemEscritaNaoImpedeABusca) {
  PastaDescartavel pasta("zelt_ibge");
  // The parent folder is never created, so the cache can't be written and the answer must come
  // from the built-in rows.
  const auto cache = *pasta / "nao_existe" / "ZeltIBGE.txt";
  TZeltIBGE t;
  t.SetCacheArquivo(cache);
  EXPECT_EQ(t.BuscarPorCodigo(3550308), 1);
  EXPECT_FALSE(fs::exists(cache));
  EXPECT_TRUE(fs::is_empty(*pasta));  // no temporary file left behind
}

TEST(TZeltIBGE, InstanciaDoProcessoEUnica) {
  EXPECT_EQ(&CidadesIBGE(), &CidadesIBGE());
}

}  // namespace
}  // namespace zelt
