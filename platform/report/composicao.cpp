// platform/report/composicao.cpp
// Cutting a line into stretches of the line's face and stretches for Qt's text layout.
// Qt's own layout of a whole line takes a blank, a digit or a punctuation mark for the script
// around it: the item number before a Devanagari name was drawn by the Devanagari face, or by
// the stand-in engine when there is none. Here those characters stay in the line's face.
#include "platform/report/composicao.hpp"

#include <QImage>
#include <QTextLayout>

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
    TClasse k = Classe(c);
    const bool marca = MarcaCombinante(c);
    // A mark belongs to the letter it sits on, and both go to Qt's layout, which places the
    // mark over the letter: drawn one glyph after the other in the line's face, each mark took
    // its design advance and a letter under many marks spread over the words after it.
    if (marca) {
      k = TClasse::Outra;
      if (!cs.empty() && !MarcaCombinante(cs.back().C)) cs.back().Classe = TClasse::Outra;
    }
    marcas = marca ? marcas + 1 : 0;
    cs.push_back({i, c, k, marcas > kMarcasSeguidas && marcas % kMarcasSeguidas == 1});
    i += n;
  }
  // Blanks, digits and punctuation between two right-to-left characters go with them: that
  // stretch is ordered from the right as a whole.
  std::size_t ultimaRtl = cs.size();
  for (std::size_t i = 0; i < cs.size(); ++i) {
    if (cs[i].Classe == TClasse::Outra) {
      if (DireitaParaEsquerda(cs[i].C)) {
        if (ultimaRtl < cs.size())
          for (std::size_t k = ultimaRtl + 1; k < i; ++k) cs[k].Classe = TClasse::Outra;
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
    const QString pedaco = linha.mid(t.Inicio, t.Fim - t.Inicio);
    t.X = x;
    t.Largura = t.NaFace ? FMetricas.horizontalAdvance(pedaco) : LarguraDeOutra(pedaco);
    x += t.Largura;
    r.push_back(t);
    i = fim;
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
