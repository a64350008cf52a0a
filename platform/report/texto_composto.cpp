// platform/report/texto_composto.cpp
// Composition through Qt's Unicode tables (the report engine and the printer driver link Qt).
#include "platform/report/texto_composto.hpp"

#include <QString>


#include "platform/core/text.hpp"

namespace zelt {
namespace {

// The marks past kMarcasPorLetra in a row left out.
QString SemMarcasDemais(const QString& texto) {
  QString r;
  bool cortou = false;
  std::size_t seguidas = 0;
  for (qsizetype i = 0; i < texto.size();) {
    char32_t c = texto[i].unicode();
    qsizetype n = 1;
    if (texto[i].isHighSurrogate() && i + 1 < texto.size() && texto[i + 1].isLowSurrogate()) {
      c = QChar::surrogateToUcs4(texto[i], texto[i + 1]);
      n = 2;
    }
    seguidas = MarcaCombinante(c) ? seguidas + 1 : 0;
    if (seguidas > kMarcasPorLetra) {
      if (!cortou) r = texto.left(i);
      cortou = true;
    } else if (cortou) {
      r.append(texto.mid(i, n));
    }
    i += n;
  }
  return cortou ? r : texto;
}

}  // namespace

bool MarcaCombinante(char32_t c) {
  const QChar::Category k = QChar::category(c);
  return k == QChar::Mark_NonSpacing || k == QChar::Mark_SpacingCombining || k == QChar::Mark_Enclosing;
}

// Below U+0300 (ASCII, the Latin letters with their accents, the spacing modifiers) every
// character is composed and none is a mark: the everyday receipt's text, left as it is.
constexpr char16_t kPrimeiraMarca = 0x0300;

QString ComporTexto(const QString& texto) {
  bool simples = true;
  for (const QChar c : texto) simples = simples && c.unicode() < kPrimeiraMarca;
  if (simples) return texto;
  return SemMarcasDemais(texto.normalized(QString::NormalizationForm_C));
}

std::string ComporTexto(std::string_view utf8) {
  if (JaComposto(utf8)) return std::string(utf8);
  std::string r;
  r.reserve(utf8.size());
  // Each stretch of well-formed UTF-8 composed on its own; a stray byte between them kept.
  std::size_t inicio = 0;
  const auto comporTrecho = [&](std::size_t fim) {
    if (fim > inicio) {
      const QString t = QString::fromUtf8(utf8.data() + inicio, static_cast<qsizetype>(fim - inicio));
      r += ComporTexto(t).toStdString();
    }
  };
  for (std::size_t i = 0; i < utf8.size();) {
    const std::size_t antes = i;
    if (LerCaractereUtf8(utf8, i) != kCaractereInvalido) continue;
    comporTrecho(antes);
    r.append(utf8.substr(antes, i - antes));
    inicio = i;
  }
  comporTrecho(utf8.size());
  return r;
}

namespace {

bool MarcaDiacritica(char32_t c) {
  return (c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) ||
         (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE20 && c <= 0xFE2F);
}

}  // namespace

std::string ComporSemMarcasSoltas(std::string_view utf8) {
  // Every mark of those blocks starts with a lead byte from 0xCC up.
  if (JaComposto(utf8)) return std::string(utf8);
  const std::string composto = ComporTexto(utf8);
  std::string r;
  r.reserve(composto.size());
  for (std::size_t i = 0; i < composto.size();) {
    const std::size_t antes = i;
    const char32_t c = LerCaractereUtf8(composto, i);
    if (c == kCaractereInvalido || !MarcaDiacritica(c)) r.append(composto, antes, i - antes);
  }
  return r;
}

}  // namespace zelt
