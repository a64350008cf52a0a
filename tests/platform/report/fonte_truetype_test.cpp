// tests/platform/report/fonte_truetype_test.cpp
// The subset of a real face (Liberation Sans, as the layouts print Arial) read back by Qt's
// own font loader: every glyph drawn keeps its outline and advance under its new number, the
// parts of composite glyphs come along, and nothing else does.
#include <QByteArray>
#include <QImage>
#include <QPainterPath>
#include <QRawFont>

#include <gtest/gtest.h>

#include <string>

#include "platform/core/exceptions.hpp"
#include "platform/report/fonte_truetype.hpp"
#include "platform/report/qt.hpp"

namespace zelt {
namespace {

QRawFont FaceDoArquivo() {
  return QRawFont(QStringLiteral("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf"), 100,
                  QFont::PreferNoHinting);
}

std::string Tabela(const QRawFont& f, std::string_view tag) {
  const QByteArray t = f.fontTable(std::string(tag).c_str());
  return {t.constData(), static_cast<std::size_t>(t.size())};
}

TEST(SubconjuntoTrueType, GlifosDesenhadosEPartesDosCompostosComSeusContornos) {
  GarantirAplicacaoQt();
  const QRawFont original = FaceDoArquivo();
  ASSERT_TRUE(original.isValid());
  const TFaceTrueType face([&](std::string_view tag) { return Tabela(original, tag); });
  EXPECT_EQ(face.NomePostScript(), "LiberationSans");
  EXPECT_EQ(face.UnidadesPorEm(), 2048);

  // "Ã" is made of "A" and the tilde in this face: three glyphs drawn, more in the subset.
  const QString texto = QString::fromUtf8("ÃO 7");
  const QList<quint32> glifos = original.glyphIndexesForString(texto);
  TSubconjuntoTrueType sub(face);
  std::vector<std::uint16_t> novos;
  for (qsizetype i = 0; i < glifos.size(); ++i)
    novos.push_back(sub.Glifo(static_cast<std::uint16_t>(glifos[i]), texto[i].unicode()));
  EXPECT_EQ(novos, (std::vector<std::uint16_t>{1, 2, 3, 4})) << "numbered from 1 in the order drawn";
  EXPECT_EQ(sub.Glifo(static_cast<std::uint16_t>(glifos[1]), U'X'), 2) << "a glyph keeps its first number";

  const std::string ttf = sub.Fonte();
  ASSERT_GT(sub.GlifosDaFace().size(), 5u) << "the tilde's parts joined the subset";
  EXPECT_LT(sub.GlifosDaFace().size(), 10u);
  EXPECT_EQ(sub.Caracteres()[1], U'Ã');
  EXPECT_EQ(sub.Caracteres()[2], U'O');
  EXPECT_EQ(sub.Caracteres()[0], 0u) << ".notdef stands for no character";
  EXPECT_EQ(sub.Etiqueta().size(), 6u);

  const QRawFont lida(QByteArray(ttf.data(), static_cast<qsizetype>(ttf.size())), 100, QFont::PreferNoHinting);
  ASSERT_TRUE(lida.isValid()) << "Qt reads the subset as a font";
  for (std::size_t n = 1; n < sub.GlifosDaFace().size(); ++n) {
    const quint32 antigo = sub.GlifosDaFace()[n];
    EXPECT_EQ(lida.pathForGlyph(static_cast<quint32>(n)), original.pathForGlyph(antigo)) << "glyph " << n;
    EXPECT_EQ(lida.advancesForGlyphIndexes({static_cast<quint32>(n)}),
              original.advancesForGlyphIndexes({antigo}));
  }
}

// Renderers that grid-fit small text (Ghostscript, and so the spooler's filters) run the
// face's hinting programs: the subset keeps them, so the figures of a receipt's monospaced
// lines come out as the whole face draws them (without them a 0 came out as an 8).
TEST(SubconjuntoTrueType, AlgarismosDesenhadosComAsInstrucoesDaFace) {
  GarantirAplicacaoQt();
  const QRawFont original(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"), 9,
                          QFont::PreferFullHinting);
  ASSERT_TRUE(original.isValid());
  const TFaceTrueType face([&](std::string_view tag) { return Tabela(original, tag); });
  ASSERT_FALSE(face.Fpgm().empty());
  const QString texto = QStringLiteral("0123456789,.R$");
  const QList<quint32> glifos = original.glyphIndexesForString(texto);
  TSubconjuntoTrueType sub(face);
  for (qsizetype i = 0; i < glifos.size(); ++i) sub.Glifo(static_cast<std::uint16_t>(glifos[i]), texto[i].unicode());
  const std::string ttf = sub.Fonte();
  for (const int pixels : {7, 9, 12}) {
    const QRawFont a(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"), pixels,
                     QFont::PreferFullHinting);
    const QRawFont b(QByteArray(ttf.data(), static_cast<qsizetype>(ttf.size())), pixels, QFont::PreferFullHinting);
    ASSERT_TRUE(b.isValid());
    for (qsizetype i = 0; i < glifos.size(); ++i) {
      const QImage esperado = a.alphaMapForGlyph(glifos[i], QRawFont::PixelAntialiasing);
      const QImage lido = b.alphaMapForGlyph(static_cast<quint32>(i + 1), QRawFont::PixelAntialiasing);
      EXPECT_EQ(lido, esperado) << "\"" << texto[i].toLatin1() << "\" at " << pixels << " px";
    }
  }
}

TEST(SubconjuntoTrueType, FaceSemContornosTrueTypeERecusada) {
  try {
    TFaceTrueType face([](std::string_view) { return std::string(); });
    FAIL() << "sem exceção";
  } catch (const EZeltException& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Fonte TrueType danificada: ", 0), 0u) << e.what();
  }
}

}  // namespace
}  // namespace zelt
