// tests/platform/report/composicao_test.cpp
// How a printed line is cut into stretches on the installed faces (DejaVu Sans Mono as
// "Lucida Console", Liberation Sans as "Arial"): what the line's face holds of the scripts
// written without joining stays in it, the rest goes to Qt's layout, a right-to-left stretch
// taking the blanks, digits and punctuation between its words; and the measurer's width is the
// stretches' widths end to end.
#include "platform/report/composicao.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/report/qt.hpp"

namespace zelt {
namespace {

struct TCorte {
  std::string texto;
  bool naFace;
};

struct TCasoDeCorte {
  const char* nome;
  TRelFonte fonte;
  std::vector<TCorte> trechos;  // the line is their texts end to end
};

TEST(TCompositor, CortesDaLinha) {
  GarantirAplicacaoQt();
  const TRelFonte mono{"Lucida Console", 7}, arial{"Arial", 8};
  const TCasoDeCorte casos[] = {
      {"latim numa face só", mono, {{"001 07891000315507 CAFÉ TORRADO", true}}},
      {"número e código ficam na face, devanágari não", mono,
       {{"001 07891000315507 ", true}, {"नमस्ते", false}}},
      {"khmer entre palavras latinas", arial, {{"P1 ", true}, {"ភាសាខ្មែរ", false}, {" X", true}}},
      {"CJK e a pontuação de largura inteira", mono, {{"004 ", true}, {"中文商品，", false}}},
      // Arabic is in DejaVu, but is shaped and ordered from the right by Qt all the same.
      {"árabe com brancos e dígitos entre palavras", mono,
       {{"002 ", true}, {"مرحبا 12 بالعالم", false}, {" 2 UN", true}}},
      {"marca combinante fica com a sua letra", arial, {{"Cafe\u0301 ", true}, {"क\u093F", false}}},
      {"controle de direção vai ao layout", arial, {{"A", true}, {"\u200F", false}, {"B", true}}},
      {"fora do plano básico", arial, {{"A", true}, {"\U0001F600", false}, {"Z", true}}},
  };
  TRelMedidorQt medidor;
  for (const TCasoDeCorte& c : casos) {
    SCOPED_TRACE(c.nome);
    std::string linha;
    for (const TCorte& t : c.trechos) linha += t.texto;
    const QString texto = QString::fromStdString(linha);
    const TCompositor& compositor = CompositorDe(c.fonte);
    const std::vector<TTrecho> trechos = compositor.Trechos(texto);
    ASSERT_EQ(trechos.size(), c.trechos.size());
    double x = 0;
    for (std::size_t i = 0; i < trechos.size(); ++i) {
      SCOPED_TRACE(c.trechos[i].texto);
      EXPECT_EQ(texto.mid(trechos[i].Inicio, trechos[i].Fim - trechos[i].Inicio).toStdString(), c.trechos[i].texto);
      EXPECT_EQ(trechos[i].NaFace, c.trechos[i].naFace);
      EXPECT_DOUBLE_EQ(trechos[i].X, x);
      x += trechos[i].Largura;
    }
    EXPECT_EQ(compositor.TodaNaFace(texto), c.trechos.size() == 1 && c.trechos[0].naFace);
    EXPECT_NEAR(medidor.Largura(c.fonte, linha), x, 1e-9);
  }
}

}  // namespace
}  // namespace zelt
