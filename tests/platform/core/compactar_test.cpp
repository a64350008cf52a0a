// tests/platform/core/compactar_test.cpp
// The gzip member of a zipped request, judged by gzip itself: it unpacks to the same bytes,
// and its header carries no name, time 0 and system 255, so one text always gives one member.
#include "platform/core/compactar.hpp"

#include <gtest/gtest.h>

#include <string>

#include "support/arquivos_temporarios.hpp"
#include "support/ferramentas_externas.hpp"

namespace zelt {
namespace {

TEST(CompactarGzip, GzipLeDeVolta) {
  std::string grande;
  for (int i = 0; i < 20000; ++i) grande += "<det nItem=\"" + std::to_string(i) + "\"><xProd>Ação</xProd></det>";
  struct Caso {
    const char* nome;
    std::string texto;
  };
  const Caso casos[] = {{"vazio", ""}, {"curto", "<enviNFe>x</enviNFe>"}, {"grande, acentos", grande}};
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.nome);
    const std::string gz = CompactarGzip(k.texto);
    ASSERT_GE(gz.size(), 18u);
    // ID1 ID2, deflate, no flags, mtime 0, no extra flags, OS 255.
    EXPECT_EQ(gz.substr(0, 10), std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff", 10));
    EXPECT_EQ(CompactarGzip(k.texto), gz);
    teste::PastaDescartavel pasta("zelt-gzip");
    teste::GravarArquivo(pasta / "dados.gz", gz);
    const teste::TSaidaComando r = teste::ExecutarComando("gzip -dc " + teste::Aspas(pasta / "dados.gz"));
    EXPECT_EQ(r.codigo, 0);
    EXPECT_EQ(r.texto, k.texto);
  }
  EXPECT_LT(CompactarGzip(grande).size(), grande.size() / 10);
}

}  // namespace
}  // namespace zelt
