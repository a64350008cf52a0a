// platform/report/composicao.hpp
// A printed line cut into stretches, each drawn by the face that holds its characters: the
// line's own face for the letters of the scripts written left to right without joining
// (Latin, Greek, Cyrillic), digits, blanks and punctuation that it holds; Qt's text layout for
// the rest (Arabic, Devanagari, Khmer, CJK..., and a letter under combining marks, which Qt
// places over it), which shapes it and takes the face fontconfig
// offers for its script. A stretch of a script no installed face holds is therefore all that
// falls to Qt's stand-in engine (drawn as replacement marks): the item's number and code
// beside it keep their face. The measurer, the PDF writer and the Qt canvas all place a line
// by these stretches, so it is as wide where it is drawn as where it was laid out.
//   const TCompositor& c = CompositorDe({"Lucida Console", 7});
//   const QString linha = QString::fromUtf8("001 07891000315507 नमस्ते");
//   c.Trechos(linha);   // {0, 19, NaFace}: "001 07891000315507 " in the face; {19, 25}: Qt's layout
//   c.Largura(linha);   // the sum of the two, as they are drawn
// Lines are left to right (a receipt's columns are): a right-to-left stretch, with the blanks,
// digits and punctuation between its words, is ordered inside itself. For the Qt side of the
// report engine only (the header needs Qt).
#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QRawFont>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/report/tipos.hpp"

class QTextLayout;

namespace zelt {

// A stretch of a line: characters [Inicio, Fim) of the text, at X from the line's start.
struct TTrecho {
  qsizetype Inicio = 0, Fim = 0;
  bool NaFace = false;  // one glyph of the line's face per character, at its advance
  // A letter of the face under marks of the face that compose with nothing ("é" + U+0303),
  // as one letter wide as the letter alone: its glyphs stand where Empilhar puts them.
  bool Empilhado = false;
  double X = 0, Largura = 0;
};

// A glyph of the line's face and where it stands from the stretch's start, on the baseline
// (Y down, in pixels); EscalaY shrinks its height (from its origin) where a stack of marks is
// drawn lower to stay in its line.
struct TGlifoPosto {
  quint32 Glifo = 0;
  char32_t Caractere = 0;
  double X = 0, Y = 0;
  double EscalaY = 1;
};

class TCompositor {
 public:
  // The layout font at 96 pixels per inch.
  explicit TCompositor(const TRelFonte& fonte);
  TCompositor(const TCompositor&) = delete;
  TCompositor& operator=(const TCompositor&) = delete;

  const QFont& Fonte() const { return FFonte; }
  const QRawFont& Bruta() const { return FBruta; }
  const QFontMetricsF& Metricas() const { return FMetricas; }

  // The stretches of one line in the order they stand, left to right.
  std::vector<TTrecho> Trechos(const QString& linha) const;
  // The line's width: one stretch in the face measures as Qt measures it.
  double Largura(const QString& linha) const;
  // True when the whole line is one stretch in the line's face.
  bool TodaNaFace(const QString& linha) const;
  // The glyphs of a stacked stretch (TTrecho::Empilhado): the letter where it stands, each mark
  // centred over it, the marks above stacked upwards from the letter's top and those below
  // downwards from its foot, a small gap apart, all within the line's own box (its ascent and
  // descent): a stack taller than its room is drawn lower (EscalaY, marks and gaps alike, to
  // 0.4 at least), and what still does not fit piles up at the box's edge; a mark of neither
  // kind (a stroke through) centred where its design puts it.
  std::vector<TGlifoPosto> Empilhar(const QString& trecho) const;

 private:
  enum class TClasse : std::uint8_t { Desconhecida, NaFace, Outra, Empilhada };
  TClasse Classe(char32_t c) const;
  double LarguraDeOutra(const QString& trecho) const;

  QFont FFonte;
  QFontMetricsF FMetricas;
  QRawFont FBruta;
  bool FComTabelas = false;   // a real face: Qt's stand-in engine has no tables, and holds nothing
  bool FAsciiNaFace = false;  // every printable ASCII character is in the face
  // Which characters below U+3000 the face holds, found as they first come.
  mutable std::array<TClasse, 0x3000> FClasses{};
  // Widths of the stretches laid out by Qt: a line is measured again and again while a layout
  // fits it (and once more when drawn), its stretches unchanged.
  mutable std::unordered_map<QString, double> FLarguras;
};

// Lays the text out left to right without wrapping; a character that forces a break starts
// another line, placed after the one before. Returns the width of them all.
double DisporNumaLinha(QTextLayout& layout);

// The compositor of a layout font, made once per thread (Qt's font engines belong to the thread
// that made them).
const TCompositor& CompositorDe(const TRelFonte& fonte);

}  // namespace zelt
