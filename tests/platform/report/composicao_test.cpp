// tests/platform/report/composicao_test.cpp
// How a printed line is cut into stretches on the installed faces (DejaVu Sans Mono as
// "Lucida Console", Liberation Sans as "Arial"): what the line's face holds of the scripts
// written without joining stays in it, the rest goes to Qt's layout, a right-to-left stretch
// taking the blanks, digits and punctuation between its words; and the measurer's width is the
// stretches' widths end to end.
#include "platform/report/composicao.hpp"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/report/qt.hpp"
#include "platform/report/qt_canvas.hpp"
#include "support/arquivos_temporarios.hpp"
#include "support/ferramentas_externas.hpp"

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
      {"marca combinante vai com a sua letra para o layout do Qt", arial,
       {{"Caf", true}, {"e\u0301", false}, {" ", true}, {"क\u093F", false}}},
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

// A name in a script the line's face lacks, then " 500g": the name's stretch is as wide as Qt
// lays it out on its own (not 0, which drew the weight over the name), the weight starts where
// the name ends, and the line is as wide as its stretches end to end.
TEST(TCompositor, LarguraDeCadaEscritaEhADoLayout) {
  GarantirAplicacaoQt();
  const char* const nomes[] = {
      "مرحبا بالعالم", "שלום עולם",  "中文商品", "日本語のお茶",
      "한국어 상품",   "नमस्ते दुनिया", "ภาษาไทย",  "\U0001F600",
  };
  TRelMedidorQt medidor;
  for (const TRelFonte& fonte : {TRelFonte{"Arial", 7}, TRelFonte{"Lucida Console", 6.5}}) {
    const TCompositor& compositor = CompositorDe(fonte);
    for (const char* nome : nomes) {
      SCOPED_TRACE(std::string(nome) + " em " + fonte.Nome);
      const QString texto = QString::fromUtf8(nome) + QStringLiteral(" 500g");
      const std::vector<TTrecho> trechos = compositor.Trechos(texto);
      ASSERT_GE(trechos.size(), 2u);
      const TTrecho& peso = trechos.back();
      EXPECT_EQ(texto.mid(peso.Inicio).toStdString(), " 500g");
      double x = 0;
      for (const TTrecho& t : trechos) {
        EXPECT_DOUBLE_EQ(t.X, x);
        x += t.Largura;
        if (t.NaFace) continue;
        // Qt's own measure of the stretch through its fallback faces: the advance, and the ink,
        // which may pass the advance by its last glyph's overhang.
        const QFontMetricsF metricas(compositor.Fonte());
        const QString pedaco = texto.mid(t.Inicio, t.Fim - t.Inicio);
        const double avanco = metricas.horizontalAdvance(pedaco);
        EXPECT_GT(avanco, 0);
        EXPECT_GE(t.Largura, avanco - 0.01);
        EXPECT_LE(t.Largura, avanco + 1.5);
        EXPECT_LE(metricas.tightBoundingRect(pedaco).right(), t.Largura + 1);  // whole pixels
      }
      EXPECT_NEAR(medidor.Largura(fonte, texto.toStdString()), x, 1e-9);
    }
  }
}

// Letters under marks that compose with nothing (as the printouts get them, composed), in both
// faces: the letter and its marks are one stretch as wide as the letter alone, so the blank and
// the word after it keep the places they have without the marks; each mark is centred over the
// letter, those above stacked clear of the letter and of each other (a macron over a caron,
// three acutes), those below under its foot, all inside the line's box, its ascent to its
// descent (where the rows above and below, and a table's rules, begin): a stack taller than
// its room is drawn lower, never below 0.4 of its height, and a tall tower piles up at the box.
TEST(TCompositor, MarcasSemFormaCompostaEmpilhadasSobreALetra) {
  GarantirAplicacaoQt();
  struct Caso {
    const char* nome;
    const char* linha;      // composed; its stacked letter is the one after "QW "
    const char* semMarcas;  // the same line without the marks that stay apart
    int acima, abaixo;      // marks stacked above and below (-1: piled up at the line's box)
  };
  const Caso casos[] = {
      {"til sobre é", "QW \u00E9\u0303 QX", "QW \u00E9 QX", 1, 0},
      {"til sobre ñ", "QW \u00F1\u0303 QP FIM", "QW \u00F1 QP FIM", 1, 0},
      {"três agudos sobre a", "QW \u00E1\u0301\u0301RO QZ", "QW \u00E1RO QZ", 2, 0},
      {"mácron sobre o caron", "QW \u010D\u0304 DEF", "QW \u010D DEF", 1, 0},
      {"ponto abaixo e til", "QW x\u0323\u0303 R", "QW x R", 1, 1},
      // The descender already takes the descent: the dot piles up at the box, under the tail.
      {"ponto abaixo de q", "QW q\u0323\u0303 R", "QW q R", 1, -1},
      {"trinta agudos num A", "QW \u00C1" "\u0301\u0301\u0301\u0301\u0301\u0301\u0301\u0301\u0301\u0301"
                              "\u0301\u0301\u0301\u0301\u0301\u0301\u0301\u0301\u0301\u0301"
                              "\u0301\u0301\u0301\u0301\u0301\u0301\u0301\u0301\u0301 CAFE",
       "QW \u00C1 CAFE", -1, 0},
  };
  TRelMedidorQt medidor;
  for (const TRelFonte& fonte : {TRelFonte{"Lucida Console", 7}, TRelFonte{"Arial", 8}}) {
    const TCompositor& compositor = CompositorDe(fonte);
    for (const Caso& c : casos) {
      SCOPED_TRACE(std::string(c.nome) + " em " + fonte.Nome);
      const QString texto = QString::fromUtf8(c.linha);
      ASSERT_EQ(texto, texto.normalized(QString::NormalizationForm_C));
      const std::vector<TTrecho> trechos = compositor.Trechos(texto);
      ASSERT_EQ(trechos.size(), 3u);
      const TTrecho& letra = trechos[1];
      EXPECT_TRUE(letra.Empilhado);
      EXPECT_FALSE(letra.NaFace);
      EXPECT_EQ(letra.Inicio, 3);
      const QString pedaco = texto.mid(letra.Inicio, letra.Fim - letra.Inicio);
      EXPECT_DOUBLE_EQ(letra.Largura, compositor.Metricas().horizontalAdvance(pedaco.left(1)));
      EXPECT_NEAR(medidor.Largura(fonte, c.linha), medidor.Largura(fonte, c.semMarcas), 1e-6);
      EXPECT_NEAR(trechos[2].X, compositor.Metricas().horizontalAdvance(QString::fromUtf8(c.semMarcas).left(4)), 1e-6);

      const std::vector<TGlifoPosto> glifos = compositor.Empilhar(pedaco);
      ASSERT_EQ(glifos.size(), static_cast<std::size_t>(pedaco.toUcs4().size()));
      const QRawFont& bruta = compositor.Bruta();
      // The letter drawn lower (from the baseline) with the marks above it, 0.6 of it at least.
      const double coluna = glifos[0].EscalaY;
      EXPECT_GE(coluna, 0.6);
      EXPECT_LE(coluna, 1);
      const QRectF desenhoDaLetra = bruta.boundingRect(glifos[0].Glifo);
      const QRectF base(desenhoDaLetra.left(), desenhoDaLetra.top() * coluna, desenhoDaLetra.width(),
                        desenhoDaLetra.height() * coluna);
      EXPECT_EQ(glifos[0].X, 0);
      EXPECT_EQ(glifos[0].Y, 0);
      ASSERT_LT(base.top(), 0) << "ink above the baseline reads negative";
      double topo = base.top(), pe = base.bottom();
      int acima = 0, abaixo = 0;
      for (std::size_t i = 1; i < glifos.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NE(glifos[i].Glifo, 0u);
        const double e = glifos[i].EscalaY;
        EXPECT_GE(e, 0.4);
        EXPECT_LE(e, 1);
        const QRectF desenho = bruta.boundingRect(glifos[i].Glifo);
        const QRectF m(desenho.left() + glifos[i].X, desenho.top() * e + glifos[i].Y, desenho.width(),
                       desenho.height() * e);
        EXPECT_NEAR(m.center().x(), base.center().x(), 0.01) << "centred over the letter";
        EXPECT_GE(m.top(), -bruta.ascent() - 0.01);
        EXPECT_LE(m.bottom(), bruta.descent() + 0.01);
        if (m.center().y() < base.top()) {
          ++acima;
          // Clear of what is below it, but where the tower meets the line's ascent.
          if (m.top() > -bruta.ascent() + 0.01) {
            EXPECT_LE(m.bottom(), topo + 0.01);
          }
          topo = m.top();
        } else if (m.center().y() > base.bottom()) {
          ++abaixo;
          if (m.bottom() < bruta.descent() - 0.01) {
            EXPECT_GE(m.top(), pe - 0.01);
          }
          pe = m.bottom();
        }
      }
      if (c.acima >= 0) {
        EXPECT_EQ(acima, c.acima);
      }
      if (c.abaixo >= 0) {
        EXPECT_EQ(abaixo, c.abaixo);
      }
    }
  }
  // Marks that compose with their letter are not stacked here: Qt composes them.
  const TCompositor& arial = CompositorDe(TRelFonte{"Arial", 8});
  EXPECT_FALSE(arial.Trechos(QString::fromUtf8("Cafe\u0301")).back().Empilhado);
}

// The printer's road (Qt's painter, here into Qt's own PDF, read by pdftoppm at 384 dpi): a
// letter under a mark that composes with nothing is drawn with the mark over it, both inside
// the line's box, and the blank and the word after it hold the ink they hold without the mark.
TEST(TCompositor, LetraEmpilhadaNoPintorDoQt) {
  GarantirAplicacaoQt();
  teste::PastaDescartavel pasta{"zelt_empilhada_qt"};
  const TRelFonte fonte{"Lucida Console", 7};
  const auto desenhar = [&](const char* linha, const std::string& nome) {
    const std::filesystem::path pdf = *pasta / (nome + ".pdf");
    TRelPagina pagina;
    pagina.Numero = 1;
    pagina.LarguraMm = 40;
    pagina.AlturaMm = 10;
    {
      QPdfWriter escritor(QString::fromStdString(pdf.string()));
      escritor.setResolution(96);
      escritor.setPageSize(PapelDe(pagina));
      escritor.setPageMargins(QMarginsF(0, 0, 0, 0));
      QPainter pintor(&escritor);
      TRelCanvasQt canvas(pintor, escritor);
      canvas.IniciarPagina(pagina);
      TRelOperacao op;
      op.Texto = linha;
      op.Fonte = fonte;
      op.Ret = {10, 10, 120, 12};
      canvas.Desenhar(op);
    }
    const std::filesystem::path png = *pasta / nome;
    EXPECT_EQ(teste::ExecutarComando("pdftoppm -r 384 -gray -png -singlefile " + teste::Aspas(pdf) + " " +
                                     teste::Aspas(png)).codigo, 0);
    return QImage(QString::fromStdString(png.string() + ".png")).convertToFormat(QImage::Format_Grayscale8);
  };
  // The ink between two x of the line (layout pixels, 4 image pixels each), over its height.
  const auto tinta = [](const QImage& img, double x0, double x1) {
    long t = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = static_cast<int>(x0 * 4); x < static_cast<int>(x1 * 4) && x < img.width(); ++x)
        t += 255 - img.constScanLine(y)[x];
    return t;
  };
  const QImage com = desenhar("QW \u00E9\u0303 QX", "com");
  const QImage sem = desenhar("QW \u00E9 QX", "sem");
  ASSERT_FALSE(com.isNull());
  ASSERT_FALSE(sem.isNull());
  const std::vector<TTrecho> trechos = CompositorDe(fonte).Trechos(QString::fromUtf8("QW \u00E9\u0303 QX"));
  ASSERT_EQ(trechos.size(), 3u);
  ASSERT_TRUE(trechos[1].Empilhado);
  const double letra = 10 + trechos[1].X, depois = 10 + trechos[2].X;
  long diferenca = 0;  // the tilde is drawn (its letter drawn lower under it)
  for (int y = 0; y < com.height(); ++y)
    for (int x = static_cast<int>(letra * 4); x < static_cast<int>(depois * 4); ++x)
      diferenca += std::abs(com.constScanLine(y)[x] - sem.constScanLine(y)[x]);
  EXPECT_GT(diferenca, 255 * 8) << "the tilde is drawn over its letter";
  // Within the line's box: the top of the line's rectangle to its ascent and descent below.
  const int topo = 10 * 4, base = static_cast<int>(std::ceil((10 + CompositorDe(fonte).Metricas().height()) * 4));
  long foraDaLinha = 0;
  for (int y = 0; y < com.height(); ++y)
    if (y < topo - 1 || y > base + 1)
      for (int x = static_cast<int>(letra * 4); x < static_cast<int>(depois * 4); ++x)
        foraDaLinha += 255 - com.constScanLine(y)[x];
  EXPECT_EQ(foraDaLinha, 0) << "the tilde stays in its line";
  EXPECT_NEAR(static_cast<double>(tinta(com, depois, 130)), static_cast<double>(tinta(sem, depois, 130)),
              0.02 * static_cast<double>(tinta(sem, depois, 130)))
      << "nothing of the tilde over the blank or QX";
}

}  // namespace
}  // namespace zelt
