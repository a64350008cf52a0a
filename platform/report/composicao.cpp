// platform/report/composicao.cpp
// Cutting a line into stretches of the line's face and stretches for Qt's text layout.
// Qt's own layout of a whole line takes a blank, a digit or a punctuation mark for the script
// around it: the item number before a Devanagari name was drawn by the Devanagari face, or by
// the stand-in engine when there is none. Here those characters stay in the line's face.
#include "platform/report/composicao.hpp"

#include <QImage>
#include <QTextLayout>

#include <algorithm>
#include <limits>
#include <map>

#include "platform/report/qt_canvas.hpp"
#include "platform/report/texto_composto.hpp"

namespace zelt {

namespace {

// Letters of the scripts that take one glyph per character, left to right, without joining:
// Latin, Greek, Cyrillic and Armenian with their marks, phonetic letters, blanks, digits,
// punctuation and symbols. Not the invisible controls of direction and joining.
bool EscritaSimples(char32_t c) {
  if (c < 0x20) return false;
  if (c < 0x0590) return true;
  if (c >= 0x1D00 && c < 0x1DC0) return true;
  if (c >= 0x1E00 && c < 0x2000) return true;
  if (c >= 0x2000 && c < 0x2C00)
    return !((c >= 0x200B && c <= 0x200F) || (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x206F));
  if (c >= 0x2C60 && c < 0x2C80) return true;
  if (c >= 0xA720 && c < 0xA800) return true;
  return c >= 0xFB00 && c <= 0xFB06;
}

bool DireitaParaEsquerda(char32_t c) {
  const QChar::Direction d = QChar::direction(c);
  return d == QChar::DirR || d == QChar::DirAL;
}

constexpr std::size_t kLargurasGuardadas = 4096;

// Shaping a cluster costs the square of its length (each mark is placed against those before
// it), and a wrapped line is measured several times: a letter under thousands of marks made the
// layout grow with the square of the text, in the line's face as in Qt's layout. After this
// many marks in a row (the most that stream-safe Unicode text puts together) the run goes on in
// a stretch of its own, so no cluster grows with the text; no written word has that many.
constexpr std::size_t kMarcasSeguidas = 30;

// The 96-dpi device of the thread's fonts.
const QImage& Dispositivo() {
  thread_local const QImage dispositivo = Dispositivo96();
  return dispositivo;
}

}  // namespace

double DisporNumaLinha(QTextLayout& layout) {
  QTextOption opcao;
  opcao.setWrapMode(QTextOption::NoWrap);
  opcao.setTextDirection(Qt::LeftToRight);
  layout.setTextOption(opcao);
  layout.beginLayout();
  double largura = 0;
  for (QTextLine l = layout.createLine(); l.isValid(); l = layout.createLine()) {
    // A line is laid out only once given its width (Qt bounds it to the largest it holds):
    // until then its natural width reads 0, and every stretch measured so was drawn over by
    // the text after it.
    l.setLineWidth(std::numeric_limits<double>::max());
    l.setPosition(QPointF(largura, 0));
    largura += l.naturalTextWidth();
  }
  layout.endLayout();
  return largura;
}

TCompositor::TCompositor(const TRelFonte& fonte)
    : FFonte(FonteQt(fonte, kPixelsPorPolegada), &Dispositivo()),
      FMetricas(FonteQt(fonte, kPixelsPorPolegada), &Dispositivo()),
      FBruta(QRawFont::fromFont(FFonte)),
      FComTabelas(FBruta.isValid() && !FBruta.fontTable("head").isEmpty()) {
  FAsciiNaFace = true;
  for (char32_t c = 0x20; c < 0x7F; ++c) FAsciiNaFace = Classe(c) == TClasse::NaFace && FAsciiNaFace;
}

TCompositor::TClasse TCompositor::Classe(char32_t c) const {
  if (!EscritaSimples(c)) return TClasse::Outra;
  TClasse* guardada = c < FClasses.size() ? &FClasses[c] : nullptr;
  if (guardada != nullptr && *guardada != TClasse::Desconhecida) return *guardada;
  const bool naFace = FComTabelas && FBruta.supportsCharacter(c);
  const TClasse r = naFace ? TClasse::NaFace : TClasse::Outra;
  if (guardada != nullptr) *guardada = r;
  return r;
}

bool TCompositor::TodaNaFace(const QString& linha) const {
  bool ascii = FAsciiNaFace;
  for (const QChar c : linha) ascii = ascii && c.unicode() >= 0x20 && c.unicode() < 0x7F;
  if (ascii) return true;
  for (const QChar c : linha)  // a mark goes to Qt's layout with its letter, as below
    if (c.isSurrogate() || MarcaCombinante(c.unicode()) || Classe(c.unicode()) != TClasse::NaFace) return false;
  return true;
}

std::vector<TTrecho> TCompositor::Trechos(const QString& linha) const {
  struct TCaractere {
    qsizetype Inicio;
    char32_t C;
    TClasse Classe;
    bool Marca;
    bool Recomeca;  // starts a stretch even after one of its class
  };
  std::vector<TCaractere> cs;
  cs.reserve(static_cast<std::size_t>(linha.size()));
  std::size_t marcas = 0;  // in a row, ending here
  for (qsizetype i = 0; i < linha.size();) {
    char32_t c = linha[i].unicode();
    qsizetype n = 1;
    if (linha[i].isHighSurrogate() && i + 1 < linha.size() && linha[i + 1].isLowSurrogate()) {
      c = QChar::surrogateToUcs4(linha[i], linha[i + 1]);
      n = 2;
    }
    const bool marca = MarcaCombinante(c);
    marcas = marca ? marcas + 1 : 0;
    cs.push_back({i, c, Classe(c), marca, marcas > kMarcasSeguidas && marcas % kMarcasSeguidas == 1});
    i += n;
  }
  // A mark belongs to the letter it sits on. A letter of the face whose marks the face holds
  // and that compose with nothing ("é" + U+0303) is stacked here, one letter wide: Qt's layout
  // put such a mark at the letter's end, over the blank or the letter after it ("é˜QX"). Any
  // other letter under marks goes with them to Qt's layout, which shapes them as the script
  // needs (drawn one glyph after the other in the line's face, each mark took its design
  // advance and a letter under many marks spread over the words after it).
  for (std::size_t i = 0; i < cs.size();) {
    if (!cs[i].Marca) {
      ++i;
      continue;
    }
    std::size_t fim = i;
    while (fim < cs.size() && cs[fim].Marca) ++fim;
    bool empilhavel = i > 0 && cs[i - 1].Classe == TClasse::NaFace;
    for (std::size_t k = i; k < fim && empilhavel; ++k) empilhavel = cs[k].Classe == TClasse::NaFace;
    if (empilhavel) {  // marks that compose with their letter are Qt's to compose
      const QString grupo = linha.mid(cs[i - 1].Inicio, (fim < cs.size() ? cs[fim].Inicio : linha.size()) - cs[i - 1].Inicio);
      empilhavel = grupo.normalized(QString::NormalizationForm_C) == grupo;
    }
    if (i > 0 && !cs[i - 1].Marca) {
      cs[i - 1].Classe = empilhavel ? TClasse::Empilhada : TClasse::Outra;
      cs[i - 1].Recomeca = empilhavel;
    }
    for (std::size_t k = i; k < fim; ++k) {
      cs[k].Classe = empilhavel ? TClasse::Empilhada : TClasse::Outra;
      if (empilhavel) cs[k].Recomeca = false;
    }
    i = fim;
  }
  // Blanks, digits and punctuation between two right-to-left characters go with them: that
  // stretch is ordered from the right as a whole.
  std::size_t ultimaRtl = cs.size();
  for (std::size_t i = 0; i < cs.size(); ++i) {
    if (cs[i].Classe == TClasse::Outra) {
      if (DireitaParaEsquerda(cs[i].C)) {
        if (ultimaRtl < cs.size())
          for (std::size_t k = ultimaRtl + 1; k < i; ++k) {
            if (cs[k].Classe == TClasse::Empilhada) cs[k].Recomeca = false;
            cs[k].Classe = TClasse::Outra;
          }
        ultimaRtl = i;
      } else if (!MarcaCombinante(cs[i].C)) {
        ultimaRtl = cs.size();
      }
    } else if (QChar::direction(cs[i].C) == QChar::DirL) {
      ultimaRtl = cs.size();
    }
  }
  std::vector<TTrecho> r;
  double x = 0;
  for (std::size_t i = 0; i < cs.size();) {
    std::size_t fim = i;
    while (fim < cs.size() && cs[fim].Classe == cs[i].Classe && (fim == i || !cs[fim].Recomeca))
      ++fim;
    TTrecho t;
    t.Inicio = cs[i].Inicio;
    t.Fim = fim < cs.size() ? cs[fim].Inicio : linha.size();
    t.NaFace = cs[i].Classe == TClasse::NaFace;
    t.Empilhado = cs[i].Classe == TClasse::Empilhada;
    const QString pedaco = linha.mid(t.Inicio, t.Fim - t.Inicio);
    t.X = x;
    if (t.NaFace) t.Largura = FMetricas.horizontalAdvance(pedaco);
    else if (t.Empilhado) t.Largura = FMetricas.horizontalAdvance(pedaco.left(1));
    else t.Largura = LarguraDeOutra(pedaco);
    x += t.Largura;
    r.push_back(t);
    i = fim;
  }
  return r;
}

namespace {

// Canonical combining classes of the marks set above and below their letter.
bool MarcaDeCima(int classe) {
  return classe == 214 || classe == 216 || classe == 228 || classe == 230 || classe == 232 || classe == 234;
}
bool MarcaDeBaixo(int classe) {
  return classe == 202 || classe == 218 || classe == 220 || classe == 222 || classe == 224 || classe == 233 ||
         classe == 240;
}

}  // namespace

std::vector<TGlifoPosto> TCompositor::Empilhar(const QString& trecho) const {
  std::vector<TGlifoPosto> r;
  const QList<uint> cs = trecho.toUcs4();
  if (cs.isEmpty()) return r;
  const double avanco = FMetricas.horizontalAdvance(trecho.left(1));
  const double folga = FBruta.pixelSize() / 16;
  // The glyph of each character, the letter's from its own string (the face's cmap, as the
  // stretches in the face are drawn).
  const auto glifo = [&](char32_t c) {
    const QList<quint32> g = FBruta.glyphIndexesForString(QString::fromUcs4(&c, 1));
    return g.isEmpty() ? quint32{0} : g.front();
  };
  const quint32 letra = glifo(cs.front());
  const QRectF tinta = FBruta.boundingRect(letra);
  const bool vazia = tinta.width() <= 0 || tinta.height() <= 0;
  const double centro = vazia ? avanco / 2 : tinta.center().x();
  const double topoDaLetra = vazia ? -FBruta.xHeight() : tinta.top();
  const double peDaLetra = vazia ? 0 : tinta.bottom();
  // The line's own box, ascent to descent, is all the stack has: the rows above and below
  // (a line's pitch is its ascent and descent) and a table's rules begin where it ends, and an
  // accented letter already reaches the ascent.
  const double teto = -FBruta.ascent(), chao = FBruta.descent();
  // The marks above, stacked at their size, would rise to topo: the letter and they are then
  // drawn lower by one ratio (from the baseline, gaps too) to end at the box, down to
  // kMenorColuna of their height. Marks below have the room between the letter's foot and the
  // descent: they are drawn lower alone, down to kMenorMarca. What still does not fit (dozens of
  // marks on a name) piles up at the box's edge.
  constexpr double kMenorColuna = 0.6, kMenorMarca = 0.4;
  double topo = topoDaLetra, alturaAbaixo = 0;
  for (qsizetype i = 1; i < cs.size(); ++i) {
    const QRectF m = FBruta.boundingRect(glifo(cs[i]));
    const int classe = QChar::combiningClass(cs[i]);
    if (MarcaDeCima(classe)) topo -= m.height() + folga;
    else if (MarcaDeBaixo(classe)) alturaAbaixo += m.height() + folga;
  }
  const double coluna = topo >= teto ? 1.0 : std::clamp(teto / topo, kMenorColuna, 1.0);
  topo = coluna * topoDaLetra;
  double pe = coluna * peDaLetra;
  const double abaixo =
      alturaAbaixo <= chao - pe ? 1.0 : std::clamp((chao - pe) / alturaAbaixo, kMenorMarca, 1.0);
  r.push_back({letra, cs.front(), 0, 0, coluna});
  for (qsizetype i = 1; i < cs.size(); ++i) {
    const char32_t c = cs[i];
    const quint32 g = glifo(c);
    const QRectF m = FBruta.boundingRect(g);
    if (m.width() <= 0 && m.height() <= 0) {
      r.push_back({g, c, 0, 0});
      continue;
    }
    const double x = centro - m.center().x();
    double y = 0, e = coluna;
    const int classe = QChar::combiningClass(c);
    if (MarcaDeCima(classe)) {
      y = std::max(topo - e * (folga + m.bottom()), teto - e * m.top());
      topo = e * m.top() + y;
    } else if (MarcaDeBaixo(classe)) {
      e = abaixo;
      y = std::min(pe + e * (folga - m.top()), chao - e * m.bottom());
      pe = e * m.bottom() + y;
    }
    r.push_back({g, c, x, y, e});
  }
  return r;
}

double TCompositor::LarguraDeOutra(const QString& trecho) const {
  const auto it = FLarguras.find(trecho);
  if (it != FLarguras.end()) return it->second;
  if (FLarguras.size() >= kLargurasGuardadas) FLarguras.clear();
  QTextLayout layout(trecho, FFonte);
  const double largura = DisporNumaLinha(layout);
  FLarguras.emplace(trecho, largura);
  return largura;
}

double TCompositor::Largura(const QString& linha) const {
  if (TodaNaFace(linha)) return FMetricas.horizontalAdvance(linha);
  double largura = 0;
  for (const TTrecho& t : Trechos(linha)) largura += t.Largura;
  return largura;
}

const TCompositor& CompositorDe(const TRelFonte& fonte) {
  thread_local std::map<TChaveFonte, std::unique_ptr<TCompositor>> compositores;
  const TChaveFonte chave = ChaveDe(fonte);
  auto it = compositores.find(chave);
  if (it == compositores.end()) it = compositores.emplace(chave, std::make_unique<TCompositor>(fonte)).first;
  return *it->second;
}

}  // namespace zelt
