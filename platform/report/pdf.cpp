// platform/report/pdf.cpp
// The PDF is written here, not by Qt's PDF engine: Qt embeds every face a document touches by
// walking the whole character range of the face to map its glyphs back to characters and by
// loading each glyph's hinted outline, some 20 ms per document whatever its size. Here the
// pages go straight to PDF operators at 96 units per inch (one unit per layout pixel); a line
// of text starts where the layout put it and its glyphs follow by the faces' design advances
// (the widths the font dictionaries give, the advances Qt's unhinted engine measured the layout
// with), and each face is embedded once per document as a subset of the glyphs drawn
// (fonte_truetype.hpp), with the characters each glyph stands for, so the text can be searched
// and extracted. A face's tables are read once per process. A line is drawn by the stretches
// composicao.hpp cuts it into: the layout face's stretches as above, the others through Qt's
// text layout, which shapes them and picks the fallback face fontconfig offers.
#include "platform/report/pdf.hpp"

#include <QFont>
#include <QGlyphRun>
#include <QImage>
#include <QPainterPath>
#include <QPageSize>
#include <QRawFont>
#include <QTextLayout>
#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <string_view>
#include <tuple>
#include <unordered_map>

#include "platform/core/arquivos.hpp"
#include "platform/core/exceptions.hpp"
#include "platform/report/composicao.hpp"
#include "platform/report/fonte_truetype.hpp"
#include "platform/report/qt.hpp"
#include "platform/report/qt_canvas.hpp"

namespace zelt {

namespace {

[[noreturn]] void Falhar(const std::string& detalhe) { throw EZeltException("Erro ao gerar PDF. " + detalhe); }

// Streams are small (a page's operators, a subset, a logo): a fast level loses little size.
constexpr int kNivelDeCompressao = 6;

std::string Comprimir(std::string_view dados) {
  uLongf tamanho = compressBound(static_cast<uLong>(dados.size()));
  std::string r(tamanho, '\0');
  if (compress2(reinterpret_cast<Bytef*>(r.data()), &tamanho, reinterpret_cast<const Bytef*>(dados.data()),
                static_cast<uLong>(dados.size()), kNivelDeCompressao) != Z_OK)
    Falhar("Memória para o arquivo indisponível");
  r.resize(tamanho);
  return r;
}

// A number as PDF writes it: at most four decimals, no trailing zeros.
void Numero(std::string& s, double v) {
  char b[40];
  if (std::abs(v) < 0.00005) v = 0;
  auto [fim, erro] = std::to_chars(b, b + sizeof b, v, std::chars_format::fixed, 4);
  if (erro != std::errc()) fim = b + std::snprintf(b, sizeof b, "0");
  while (fim > b && fim[-1] == '0') --fim;
  if (fim > b && fim[-1] == '.') --fim;
  s.append(b, fim);
}

// Operands, each followed by a blank, for the operator that comes after them.
void Numeros(std::string& s, std::initializer_list<double> valores) {
  for (const double v : valores) {
    Numero(s, v);
    s += ' ';
  }
}

// A PDF text string: UTF-16BE with its byte-order mark, in hexadecimal (no escaping needed).
std::string TextoPdf(const QString& texto) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string r = "<FEFF";
  for (const QChar c : texto) {
    const char16_t u = c.unicode();
    for (int desloc = 12; desloc >= 0; desloc -= 4) r += kHex[(u >> desloc) & 0xF];
  }
  return r + ">";
}
std::string TextoPdf(const std::string& utf8) { return TextoPdf(QString::fromStdString(utf8)); }

void Hex4(std::string& s, unsigned v) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (int desloc = 12; desloc >= 0; desloc -= 4) s += kHex[(v >> desloc) & 0xF];
}

// --- faces and fonts ---------------------------------------------------------------------------

// A face's tables, read once per process (they are the same bytes in every document);
// nullptr for a face without TrueType outlines (PostScript outlines, a damaged file), whose
// glyphs are then drawn as shapes, and for Qt's stand-in engine of a script no installed face
// covers, which has no tables (and no family: QRawFont's names must not be asked of it).
// Faces are told apart by their own header and naming tables.
const TFaceTrueType* FaceDe(const QRawFont& fonte) {
  static std::mutex guarda;
  static std::map<std::string, std::unique_ptr<TFaceTrueType>> faces;
  if (!fonte.isValid()) return nullptr;
  const QByteArray head = fonte.fontTable("head");
  if (head.size() < 54) return nullptr;
  const QByteArray nomes = fonte.fontTable("name");
  std::string chave(head.constData(), static_cast<std::size_t>(head.size()));
  chave.append(nomes.constData(), static_cast<std::size_t>(nomes.size()));
  const std::lock_guard<std::mutex> travada(guarda);
  const auto [it, nova] = faces.try_emplace(std::move(chave));
  if (nova) {
    try {
      it->second = std::make_unique<TFaceTrueType>([&fonte](std::string_view tag) {
        const QByteArray t = fonte.fontTable(std::string(tag).c_str());
        return std::string(t.constData(), static_cast<std::size_t>(t.size()));
      });
    } catch (const EZeltException&) {
    }
  }
  return it->second.get();
}

// A layout font as Qt's engine draws it at 96 dpi: the Qt font and its face's engine (the
// compositor's), the face's tables.
struct TLetra {
  const TCompositor* Compositor = nullptr;
  QFont Fonte;
  QRawFont Bruta;
  const TFaceTrueType* Face = nullptr;
  std::uint16_t Marca = 0;  // the face's glyph of U+FFFD (0: its .notdef)
};

// Per thread: Qt's font engines belong to the thread that made them.
const TLetra& LetraDe(const TRelFonte& f) {
  thread_local std::map<TChaveFonte, TLetra> letras;
  const TChaveFonte chave = ChaveDe(f);
  auto it = letras.find(chave);
  if (it == letras.end()) {
    TLetra l;
    l.Compositor = &CompositorDe(f);
    l.Fonte = l.Compositor->Fonte();
    l.Bruta = l.Compositor->Bruta();
    if (l.Bruta.isValid()) l.Face = FaceDe(l.Bruta);
    if (l.Face != nullptr) {
      const QList<quint32> g = l.Bruta.glyphIndexesForString(QString(QChar(0xFFFD)));
      if (g.size() == 1 && g[0] <= 0xFFFF) l.Marca = static_cast<std::uint16_t>(g[0]);
    }
    it = letras.emplace(chave, std::move(l)).first;
  }
  return it->second;
}

struct TMatriz {
  double a, b, c, d, e, f;
};

// --- the writer --------------------------------------------------------------------------------

class TEscritorPdf final : public TRelCanvas {
 public:
  TEscritorPdf() {
    FObjetos.emplace_back();  // 1: the catalog
    FObjetos.emplace_back();  // 2: the page tree
    FObjetos.emplace_back();  // 3: the resources every page shares
  }

  void IniciarPagina(const TRelPagina& pagina) override {
    // Whole points, as printers and Qt's own writer size the paper.
    const QSize pontos = PapelDe(pagina).sizePoints();
    FLarguraPt = pontos.width();
    FAlturaPt = pontos.height();
    FConteudo.clear();
    // Layout pixels from the top-left corner.
    FConteudo += "0.75 0 0 -0.75 0 ";
    Numero(FConteudo, FAlturaPt);
    FConteudo += " cm\n";
  }

  // Moves what the page draws next by dy layout pixels down (up when negative): a tall page's
  // later parts are drawn from its own operations, unmoved.
  void DeslocarPagina(double dy) {
    FConteudo += "1 0 0 1 0 ";
    Numero(FConteudo, dy);
    FConteudo += " cm\n";
  }

  void Desenhar(const TRelOperacao& op) override {
    switch (op.Tipo) {
      case TRelTipoOperacao::Texto: Texto(op); break;
      case TRelTipoOperacao::Retangulo:
        if (op.Preenchido) {
          Cor(op.Preenchimento, "rg");
          Retangulo(op.Ret);
          FConteudo += "f\n";
        }
        [[fallthrough]];
      case TRelTipoOperacao::Linha: Traco(op); break;
      case TRelTipoOperacao::Imagem: Imagem(op); break;
      case TRelTipoOperacao::Barras:
        if (op.Barras.empty()) break;
        Cor(op.Preenchimento, "rg");
        for (const TRelRetangulo& b : op.Barras) Retangulo(b);
        FConteudo += "f\n";  // nonzero winding: neighbouring modules fill as one shape
        break;
    }
  }

  void FinalizarPagina() override {
    const int conteudo = Novo(Fluxo("", FConteudo));
    std::string pagina = "<< /Type /Page /Parent 2 0 R /Resources 3 0 R /MediaBox [0 0 ";
    Numero(pagina, FLarguraPt);
    pagina += ' ';
    Numero(pagina, FAlturaPt);
    pagina += "] /Contents " + std::to_string(conteudo) + " 0 R >>";
    FPaginas.push_back(Novo(std::move(pagina)));
  }

  std::string Concluir(const TRelInfoPDF& info) {
    std::string recursos = "<< /ProcSet [/PDF /Text /ImageC] /Font <<";
    for (auto& [face, fonte] : FFontes) recursos += " /F" + std::to_string(fonte.Objeto) + ' ' + EscreverFonte(fonte);
    recursos += " >> /XObject <<";
    for (const auto& [figura, objeto] : FImagens) recursos += " /I" + std::to_string(objeto) + ' ' + std::to_string(objeto) + " 0 R";
    recursos += " >> >>";
    FObjetos[2] = std::move(recursos);
    FObjetos[0] = "<< /Type /Catalog /Pages 2 0 R >>";
    std::string paginas = "<< /Type /Pages /Count " + std::to_string(FPaginas.size()) + " /Kids [";
    for (const int p : FPaginas) paginas += std::to_string(p) + " 0 R ";
    paginas += "] >>";
    FObjetos[1] = std::move(paginas);

    std::string dicionario = "<< /Title " + TextoPdf(info.Titulo) + " /Creator " + TextoPdf(info.Criador);
    if (!info.PalavrasChave.empty()) dicionario += " /Keywords " + TextoPdf(info.PalavrasChave);
    char data[32];
    const std::time_t agora = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&agora, &utc);
    std::strftime(data, sizeof data, "(D:%Y%m%d%H%M%SZ)", &utc);
    dicionario += std::string(" /CreationDate ") + data + " >>";
    const int objInfo = Novo(std::move(dicionario));

    std::size_t total = 64;
    for (const std::string& o : FObjetos) total += o.size() + 40;
    std::string pdf;
    pdf.reserve(total + FObjetos.size() * 20 + 200);
    pdf += "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    std::vector<std::size_t> posicoes;
    posicoes.reserve(FObjetos.size());
    for (std::size_t i = 0; i < FObjetos.size(); ++i) {
      posicoes.push_back(pdf.size());
      pdf += std::to_string(i + 1) + " 0 obj\n";
      pdf += FObjetos[i];
      pdf += "\nendobj\n";
    }
    const std::size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(FObjetos.size() + 1) + "\n0000000000 65535 f \n";
    char entrada[32];
    for (const std::size_t p : posicoes) {
      std::snprintf(entrada, sizeof entrada, "%010zu 00000 n \n", p);  // 20 bytes each
      pdf += entrada;
    }
    pdf += "trailer\n<< /Size " + std::to_string(FObjetos.size() + 1) + " /Root 1 0 R /Info " +
           std::to_string(objInfo) + " 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return pdf;
  }

 private:
  struct TFontePdf {
    explicit TFontePdf(const TFaceTrueType& face, int objeto) : Objeto(objeto), Sub(face) {}
    int Objeto;  // the Type0 font, reserved when first used
    TSubconjuntoTrueType Sub;
  };

  int Novo(std::string corpo) {
    FObjetos.push_back(std::move(corpo));
    return static_cast<int>(FObjetos.size());
  }
  int Reservar() { return Novo({}); }

  static std::string Fluxo(const std::string& dicionario, std::string_view dados) {
    const std::string z = Comprimir(dados);
    std::string r = "<< " + dicionario + "/Filter /FlateDecode /Length " + std::to_string(z.size()) + " >>\nstream\n";
    r += z;
    r += "\nendstream";
    return r;
  }

  void Cor(TRelCor c, const char* operador) {
    Numeros(FConteudo, {((c.Rgb >> 16) & 0xFF) / 255.0, ((c.Rgb >> 8) & 0xFF) / 255.0, (c.Rgb & 0xFF) / 255.0});
    FConteudo += operador;
    FConteudo += '\n';
  }

  void Retangulo(const TRelRetangulo& r) {
    Numeros(FConteudo, {r.X, r.Y, r.Largura, r.Altura});
    FConteudo += "re\n";
  }

  // Saves the state and takes up a pen of the colour and width, with flat ends.
  void Caneta(TRelCor cor, double espessura) {
    FConteudo += "q ";
    Cor(cor, "RG");
    Numeros(FConteudo, {espessura});
    FConteudo += "w 0 J ";
  }

  // Strokes the segment and restores the state Caneta saved.
  void Segmento(double x1, double y1, double x2, double y2) {
    Numeros(FConteudo, {x1, y1});
    FConteudo += "m ";
    Numeros(FConteudo, {x2, y2});
    FConteudo += "l S Q\n";
  }

  void Traco(const TRelOperacao& op) {
    if (op.Espessura <= 0) return;
    Caneta(op.CorCaneta, op.Espessura);
    // Qt's patterns, in pen widths: dots 1 on 2 off, dashes 4 on 2 off.
    if (op.Estilo != TRelEstiloCaneta::Solido) {
      const double traco = op.Estilo == TRelEstiloCaneta::Pontilhado ? 1 : 4;
      FConteudo += '[';
      Numero(FConteudo, traco * op.Espessura);
      FConteudo += ' ';
      Numero(FConteudo, 2 * op.Espessura);
      FConteudo += "] 0 d ";
    }
    if (op.Tipo == TRelTipoOperacao::Linha) {
      Segmento(op.Ret.X, op.Ret.Y, op.Ret.Direita(), op.Ret.Base());
    } else {
      Retangulo(op.Ret);
      FConteudo += "S Q\n";
    }
  }

  TFontePdf& FonteDe(const TFaceTrueType& face) {
    auto it = FFontes.find(&face);
    if (it == FFontes.end()) it = FFontes.try_emplace(&face, face, Reservar()).first;
    return it->second;
  }

  // Starts a string of glyphs of one font at the text matrix m; the caller writes the glyphs
  // and closes it with FecharTexto.
  void AbrirTexto(const TFontePdf& f, double tamanho, const TMatriz& m) {
    FConteudo += "BT /F" + std::to_string(f.Objeto) + ' ';
    Numeros(FConteudo, {tamanho});
    FConteudo += "Tf ";
    Numeros(FConteudo, {m.a, m.b, m.c, m.d, m.e, m.f});
    FConteudo += "Tm <";
  }
  void FecharTexto() { FConteudo += "> Tj ET\n"; }

  void Texto(const TRelOperacao& op) {
    if (op.Texto.empty()) return;
    const TLetra& letra = LetraDe(op.Fonte);
    if (!letra.Bruta.isValid()) return;
    const QString texto = QString::fromStdString(op.Texto);
    const double ascendente = letra.Bruta.ascent();
    // The painter's turn for rotated lines, about the corner the line starts from.
    // 90 turns the line upwards (a quarter turn back), 270 downwards.
    double cs = 1, sn = 0, ox = op.Ret.X, oy = op.Ret.Y;
    if (op.Rotacao == 90) {
      cs = 0;
      sn = -1;
      oy = op.Ret.Base();
    } else if (op.Rotacao == 270) {
      cs = 0;
      sn = 1;
      ox = op.Ret.Direita();
    }
    // A point (x along the line, y down from its top) on the page.
    auto naPagina = [&](double x, double y) { return std::pair{ox + x * cs - y * sn, oy + x * sn + y * cs}; };

    Cor(op.Fonte.Cor, "rg");
    double largura = 0;
    const bool todaNaFace = letra.Compositor->TodaNaFace(texto);
    const std::vector<TTrecho> trechos = todaNaFace ? std::vector<TTrecho>{} : letra.Compositor->Trechos(texto);
    // A line of the face's glyphs only, some letters under stacked marks, is read from where
    // it is drawn, the blanks between words included: each stacked letter is marked with its
    // characters (ActualText) alone, as one more letter of its word.
    const bool soDaFace = !todaNaFace && letra.Face != nullptr &&
                          std::all_of(trechos.begin(), trechos.end(),
                                      [](const TTrecho& t) { return t.NaFace || t.Empilhado; });
    if (soDaFace) {
      for (const TTrecho& t : trechos) {
        const QString pedaco = texto.mid(t.Inicio, t.Fim - t.Inicio);
        double naFace = 0;
        bool algumGlifo = false;
        if (t.Empilhado) FConteudo += "/Span << /ActualText " + TextoPdf(pedaco) + " >> BDC\n";
        if (!(t.NaFace ? TextoNaFace(letra, pedaco, t.X, ascendente, cs, sn, naPagina, naFace)
                       : TextoEmpilhado(letra, pedaco, t.X, ascendente, cs, sn, naPagina)))
          TextoComSubstitutas(letra, pedaco, t.X, ascendente, cs, sn, naPagina, algumGlifo);
        if (t.Empilhado) FConteudo += "EMC\n";
        largura = t.X + t.Largura;
      }
    } else if (!todaNaFace || !TextoNaFace(letra, texto, 0, ascendente, cs, sn, naPagina, largura)) {
      // Shaped glyphs do not map back to characters one to one, so the line is marked with its
      // characters as they were (ActualText): that is what search and extraction read.
      FConteudo += "/Span << /ActualText " + TextoPdf(OrdemVisual(texto)) + " >> BDC\n";
      bool algumGlifo = false;
      if (todaNaFace) {
        largura = TextoComSubstitutas(letra, texto, 0, ascendente, cs, sn, naPagina, algumGlifo);
      } else {
        for (const TTrecho& t : trechos) {
          const QString pedaco = texto.mid(t.Inicio, t.Fim - t.Inicio);
          double naFace = 0;
          if (t.NaFace && TextoNaFace(letra, pedaco, t.X, ascendente, cs, sn, naPagina, naFace))
            algumGlifo = algumGlifo || !pedaco.isEmpty();
          else if (t.Empilhado && TextoEmpilhado(letra, pedaco, t.X, ascendente, cs, sn, naPagina))
            algumGlifo = true;
          else
            TextoComSubstitutas(letra, pedaco, t.X, ascendente, cs, sn, naPagina, algumGlifo);
          largura = t.X + t.Largura;
        }
      }
      // Extraction reads the marked characters only where some glyph was shown inside the mark:
      // lines drawn all as shapes get an invisible one.
      if (!algumGlifo) {
        const auto [x, y] = naPagina(0, ascendente);
        Marca(letra, {cs, sn, sn, -cs, x, y}, true);
      }
      FConteudo += "EMC\n";
    }

    if (op.Fonte.Sublinhado) {
      // As Qt decorates a line: the face's underline position and thickness.
      const double espessura = std::max(letra.Bruta.lineThickness(), 1.0);
      const double y = ascendente + std::ceil(letra.Bruta.underlinePosition()) + espessura / 2;
      const auto [x1, y1] = naPagina(0, y);
      const auto [x2, y2] = naPagina(largura, y);
      Caneta(op.Fonte.Cor, espessura);
      Segmento(x1, y1, x2, y2);
    }
  }

  // The common case: every character in the layout's own face, one glyph each, written as one
  // string from the stretch's start (x along the line). Each glyph then follows the one before by the font's width
  // (/W, the face's design advance), which is also how Qt's engine advanced them when it
  // measured the line (unhinted, no kerning): no renderer has a per-glyph offset to round, and
  // the line keeps its place and, to a fraction of a pixel, its width. False (and nothing
  // written) when a character is missing from the face.
  template <class F>
  bool TextoNaFace(const TLetra& letra, const QString& texto, double x, double ascendente, double cs, double sn,
                   F&& naPagina, double& largura) {
    if (letra.Face == nullptr) return false;
    for (const QChar c : texto)
      if (c.isSurrogate()) return false;
    const QList<quint32> glifos = letra.Bruta.glyphIndexesForString(texto);
    if (glifos.size() != texto.size()) return false;
    for (const quint32 g : glifos)
      if (g == 0 || g > 0xFFFF) return false;
    TFontePdf& fonte = FonteDe(*letra.Face);
    const double tamanho = letra.Bruta.pixelSize();
    const auto [x0, y0] = naPagina(x, ascendente);
    AbrirTexto(fonte, tamanho, {cs, sn, sn, -cs, x0, y0});
    long unidades = 0;
    for (qsizetype i = 0; i < glifos.size(); ++i) {
      const auto g = static_cast<std::uint16_t>(glifos[i]);
      Hex4(FConteudo, fonte.Sub.Glifo(g, texto[i].unicode()));
      unidades += letra.Face->Avanco(g);
    }
    FecharTexto();
    largura = static_cast<double>(unidades) * tamanho / letra.Face->UnidadesPorEm();
    return true;
  }

  // A letter under marks that compose with nothing, each glyph of the layout's face where the
  // compositor stacks it. False (and nothing written) without the face's file.
  template <class F>
  bool TextoEmpilhado(const TLetra& letra, const QString& texto, double x, double ascendente, double cs,
                      double sn, F&& naPagina) {
    if (letra.Face == nullptr) return false;
    const std::vector<TGlifoPosto> glifos = letra.Compositor->Empilhar(texto);
    for (const TGlifoPosto& g : glifos)
      if (g.Glifo == 0 || g.Glifo > 0xFFFF) return false;
    TFontePdf& fonte = FonteDe(*letra.Face);
    const auto glifo = [&](const TGlifoPosto& g) {
      if (g.EscalaY != 1) {
        // A letter or mark drawn lower to stay in its line goes as its outline: a glyph at a
        // text matrix of its own height took the stacked letter out of its word for text
        // extraction (the span's ActualText and the unseen letter still give it back).
        const QPainterPath forma = letra.Bruta.pathForGlyph(g.Glifo);
        Formas(forma, [&](double ex, double ey) { return naPagina(x + g.X + ex, ascendente + g.Y + ey * g.EscalaY); });
        return;
      }
      const auto [px, py] = naPagina(x + g.X, ascendente + g.Y);
      AbrirTexto(fonte, letra.Bruta.pixelSize(), {cs, sn, sn, -cs, px, py});
      Hex4(FConteudo, fonte.Sub.Glifo(static_cast<std::uint16_t>(g.Glifo), g.Caractere));
      FecharTexto();
    };
    for (const TGlifoPosto& g : glifos) glifo(g);
    // Extraction spreads the marked characters from the first glyph's start to the last one's
    // end: the letter once more, unseen, ends them where the letter ends and the next starts.
    FConteudo += "q 3 Tr ";
    TGlifoPosto invisivel = glifos.front();
    invisivel.EscalaY = 1;
    glifo(invisivel);
    FConteudo += "Q\n";
    return true;
  }

  // Through Qt's text layout: the faces Qt (through fontconfig) falls back to for characters
  // the layout's face lacks, shaped as the script needs and each glyph placed where the layout
  // puts it. A character no installed face holds is drawn as the layout face's replacement mark.
  // The stretch starts at x0 along the line, left to right as the compositor measured it;
  // algumGlifo turns true when a glyph is shown. Returns its width.
  template <class F>
  double TextoComSubstitutas(const TLetra& letra, const QString& texto, double x0, double ascendente, double cs,
                             double sn, F&& naPagina, bool& algumGlifo) {
    QTextLayout layout(texto, letra.Fonte);
    const double largura = DisporNumaLinha(layout);

    const QList<uint> unicos = CaracteresUnicos(texto);
    for (int n = 0; n < layout.lineCount(); ++n) {
      const QTextLine linha = layout.lineAt(n);
      for (const QGlyphRun& corrida : linha.glyphRuns()) {
        const QRawFont bruta = corrida.rawFont();
        const QList<quint32> glifos = corrida.glyphIndexes();
        const QList<QPointF> posicoes = corrida.positions();
        // Glyph positions are on the layout's baseline; the line is drawn on the face's.
        const double subir = linha.ascent() - ascendente;
        const bool semFace = !bruta.isValid() || bruta.fontTable("head").isEmpty();
        const TFaceTrueType* face = semFace ? nullptr : FaceDe(bruta);
        if (!semFace && face == nullptr) {
          Formas(bruta, glifos, posicoes, x0, subir, naPagina);
          continue;
        }
        std::unordered_map<quint32, char32_t> deGlifo;
        if (face != nullptr) deGlifo = CaracteresDosGlifos(bruta, unicos);
        for (qsizetype i = 0; i < glifos.size() && i < posicoes.size(); ++i) {
          const auto [x, y] = naPagina(x0 + posicoes[i].x(), posicoes[i].y() - subir);
          if (face == nullptr || glifos[i] == 0 || glifos[i] > 0xFFFF) {
            algumGlifo = Marca(letra, {cs, sn, sn, -cs, x, y}, false) || algumGlifo;
            continue;
          }
          const auto g = static_cast<std::uint16_t>(glifos[i]);
          const auto it = deGlifo.find(g);
          TFontePdf& fonte = FonteDe(*face);
          AbrirTexto(fonte, bruta.pixelSize(), {cs, sn, sn, -cs, x, y});
          Hex4(FConteudo, fonte.Sub.Glifo(g, it != deGlifo.end() ? it->second : 0));
          FecharTexto();
          algumGlifo = true;
        }
      }
    }
    return largura;
  }

  // The characters as they stand on the line from left to right (the bidirectional order,
  // kept simple, for a line that runs left to right as every printed line does: a stretch of
  // right-to-left letters, with the marks on them and the blanks between them, reversed):
  // extraction lays the marked characters out left to right across the span and reads a
  // right-to-left stretch back from its right end, so this order gives the text back as typed.
  static QString OrdemVisual(const QString& texto) {
    const QList<uint> cs = texto.toUcs4();
    const auto n = cs.size();
    // 1: right to left, 0: left to right, -1: not yet known (blanks, punctuation).
    std::vector<int> dir(static_cast<std::size_t>(n), -1);
    constexpr int paragrafo = 0;
    bool algumaDireita = false;
    for (qsizetype i = 0; i < n; ++i) {
      switch (QChar::direction(cs[i])) {
        case QChar::DirR:
        case QChar::DirAL: dir[i] = 1; break;
        case QChar::DirL:
        case QChar::DirEN:
        case QChar::DirAN: dir[i] = 0; break;
        case QChar::DirNSM: dir[i] = i > 0 ? dir[i - 1] : -1; break;
        default: break;
      }
      algumaDireita = algumaDireita || dir[i] == 1;
    }
    if (!algumaDireita) return texto;
    for (qsizetype i = 0; i < n;) {
      if (dir[i] >= 0) {
        ++i;
        continue;
      }
      qsizetype fim = i;
      while (fim < n && dir[fim] < 0) ++fim;
      const int antes = i > 0 ? dir[i - 1] : paragrafo, depois = fim < n ? dir[fim] : paragrafo;
      for (qsizetype k = i; k < fim; ++k) dir[k] = antes == depois ? antes : paragrafo;
      i = fim;
    }
    // Runs of one direction, in the order they stand.
    std::vector<QList<uint>> corridas;
    for (qsizetype i = 0; i < n;) {
      qsizetype fim = i;
      while (fim < n && dir[fim] == dir[i]) ++fim;
      QList<uint> c = cs.mid(i, fim - i);
      if (dir[i] == 1) std::reverse(c.begin(), c.end());
      corridas.push_back(std::move(c));
      i = fim;
    }
    QString r;
    r.reserve(texto.size());
    for (const QList<uint>& c : corridas)
      for (const uint u : c) {
        const char32_t c32 = static_cast<char32_t>(u);
        r += QString::fromUcs4(&c32, 1);
      }
    return r;
  }

  // The distinct characters of the text, when few enough to look each up in every face the
  // line falls back to (many distinct characters are left to the marked text alone).
  static QList<uint> CaracteresUnicos(const QString& texto) {
    constexpr qsizetype kMaximo = 256;
    QList<uint> r = texto.toUcs4();
    std::sort(r.begin(), r.end());
    r.erase(std::unique(r.begin(), r.end()), r.end());
    if (r.size() > kMaximo) r.clear();
    return r;
  }

  // The character of each glyph, as far as the face maps them one to one.
  static std::unordered_map<quint32, char32_t> CaracteresDosGlifos(const QRawFont& bruta, const QList<uint>& unicos) {
    std::unordered_map<quint32, char32_t> r;
    for (const uint c : unicos) {
      const char32_t u = static_cast<char32_t>(c);
      const QString s = QString::fromUcs4(&u, 1);
      quint32 g[2] = {0, 0};
      int quantos = 2;
      if (bruta.glyphIndexesForChars(s.constData(), static_cast<int>(s.size()), g, &quantos) && quantos == 1 && g[0] != 0)
        r.try_emplace(g[0], u);
    }
    return r;
  }

  // The layout face's replacement mark (U+FFFD, else its .notdef box) at the text matrix m,
  // invisible when asked; false when the layout's face cannot be embedded.
  bool Marca(const TLetra& letra, const TMatriz& m, bool invisivel) {
    if (letra.Face == nullptr) return false;
    TFontePdf& fonte = FonteDe(*letra.Face);
    if (invisivel) FConteudo += "q 3 Tr ";
    AbrirTexto(fonte, letra.Bruta.pixelSize(), m);
    Hex4(FConteudo, fonte.Sub.Glifo(letra.Marca, letra.Marca != 0 ? U'\uFFFD' : 0));
    FecharTexto();
    if (invisivel) FConteudo += "Q\n";
    return true;
  }

  // Glyphs of a face that cannot be embedded, filled as shapes: seen, not searchable.
  template <class F>
  void Formas(const QRawFont& bruta, const QList<quint32>& glifos, const QList<QPointF>& posicoes, double x0,
              double subir, F&& naPagina) {
    for (qsizetype i = 0; i < glifos.size() && i < posicoes.size(); ++i)
      Formas(bruta.pathForGlyph(glifos[i]), [&](double ex, double ey) {
        return naPagina(x0 + posicoes[i].x() + ex, posicoes[i].y() - subir + ey);
      });
  }

  // One glyph's outline filled, each of its points (in the glyph's pixels, y down) placed on
  // the page by naPagina.
  template <class F>
  void Formas(const QPainterPath& forma, F&& naPagina) {
    int pontosDaCurva = 0;  // a cubic curve is three points: two controls and its end
    for (int k = 0; k < forma.elementCount(); ++k) {
      const QPainterPath::Element e = forma.elementAt(k);
      const auto [x, y] = naPagina(e.x, e.y);
      Numeros(FConteudo, {x, y});
      if (e.isMoveTo()) FConteudo += "m\n";
      else if (e.isLineTo()) FConteudo += "l\n";
      else if (++pontosDaCurva % 3 == 0) FConteudo += "c\n";
    }
    if (forma.elementCount() > 0) FConteudo += "f\n";
  }

  void Imagem(const TRelOperacao& op) {
    const TRelFigura* figura = op.Figura.get();
    if (figura == nullptr || figura->Pixels.empty()) return;
    auto it = FImagens.find(figura);
    if (it == FImagens.end()) it = FImagens.emplace(figura, EscreverImagem(*figura)).first;
    FConteudo += "q ";
    Retangulo(op.Ret);
    FConteudo += "W n ";
    // The picture's rows top to bottom: its unit square turned over into the destination.
    Numeros(FConteudo, {op.Destino.Largura, 0.0, 0.0, -op.Destino.Altura, op.Destino.X, op.Destino.Base()});
    FConteudo += "cm /I" + std::to_string(it->second) + " Do Q\n";
  }

  int EscreverImagem(const TRelFigura& f) {
    std::string rgb, alfa;
    rgb.reserve(f.Pixels.size() * 3);
    alfa.reserve(f.Pixels.size());
    bool transparente = false;
    for (const std::uint32_t p : f.Pixels) {
      rgb += static_cast<char>((p >> 16) & 0xFF);
      rgb += static_cast<char>((p >> 8) & 0xFF);
      rgb += static_cast<char>(p & 0xFF);
      alfa += static_cast<char>(p >> 24);
      transparente = transparente || (p >> 24) != 0xFF;
    }
    const std::string dimensoes =
        "/Type /XObject /Subtype /Image /Width " + std::to_string(f.Largura) + " /Height " + std::to_string(f.Altura) +
        " /BitsPerComponent 8 ";
    std::string mascara;
    if (transparente)
      mascara = "/SMask " + std::to_string(Novo(Fluxo(dimensoes + "/ColorSpace /DeviceGray ", alfa))) + " 0 R ";
    return Novo(Fluxo(dimensoes + "/ColorSpace /DeviceRGB " + mascara, rgb));
  }

  // The font's objects; returns the reference for the resources.
  std::string EscreverFonte(TFontePdf& f) {
    const std::string ttf = f.Sub.Fonte();
    const TFaceTrueType& face = f.Sub.Face();
    const double escala = 1000.0 / face.UnidadesPorEm();
    const std::string nome = "/" + f.Sub.Etiqueta() + "+" +
                             (face.NomePostScript().empty() ? std::string("Fonte") : face.NomePostScript());

    const int arquivo = Novo(Fluxo("/Length1 " + std::to_string(ttf.size()) + " ", ttf));
    std::string descritor = "<< /Type /FontDescriptor /FontName " + nome + " /Flags ";
    descritor += std::to_string(4 | (face.Monoespacada() ? 1 : 0) | (face.AnguloItalico() != 0 ? 64 : 0));
    descritor += " /FontBBox [";
    for (const int v : face.Caixa()) {
      Numero(descritor, v * escala);
      descritor += ' ';
    }
    descritor += "] /ItalicAngle ";
    Numero(descritor, face.AnguloItalico());
    descritor += " /Ascent ";
    Numero(descritor, face.Ascendente() * escala);
    descritor += " /Descent ";
    Numero(descritor, face.Descendente() * escala);
    descritor += " /CapHeight ";
    Numero(descritor, face.AlturaMaiusculas() * escala);
    descritor += " /StemV 80 /FontFile2 " + std::to_string(arquivo) + " 0 R >>";
    const int objDescritor = Novo(std::move(descritor));

    std::string larguras = "[0 [";
    for (const std::uint16_t g : f.Sub.GlifosDaFace()) {
      Numero(larguras, face.Avanco(g) * escala);
      larguras += ' ';
    }
    larguras += "]]";
    const int cid = Novo("<< /Type /Font /Subtype /CIDFontType2 /BaseFont " + nome +
                         " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor " +
                         std::to_string(objDescritor) + " 0 R /CIDToGIDMap /Identity /DW 0 /W " + larguras + " >>");

    // Glyph -> character, for search and extraction.
    std::string cmap =
        "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CIDSystemInfo << /Registry (Adobe) "
        "/Ordering (UCS) /Supplement 0 >> def /CMapName /Adobe-Identity-UCS def /CMapType 2 def 1 "
        "begincodespacerange <0000> <FFFF> endcodespacerange\n";
    const std::vector<char32_t>& caracteres = f.Sub.Caracteres();
    std::vector<std::size_t> mapeados;
    for (std::size_t i = 0; i < caracteres.size(); ++i)
      if (caracteres[i] != 0) mapeados.push_back(i);
    for (std::size_t bloco = 0; bloco < mapeados.size(); bloco += 100) {
      const std::size_t fim = std::min(mapeados.size(), bloco + 100);
      cmap += std::to_string(fim - bloco) + " beginbfchar\n";
      for (std::size_t k = bloco; k < fim; ++k) {
        cmap += '<';
        Hex4(cmap, static_cast<unsigned>(mapeados[k]));
        cmap += "> <";
        const char32_t c = caracteres[mapeados[k]];
        if (c > 0xFFFF) {
          Hex4(cmap, 0xD800 + ((c - 0x10000) >> 10));
          Hex4(cmap, 0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
          Hex4(cmap, static_cast<unsigned>(c));
        }
        cmap += ">\n";
      }
      cmap += "endbfchar\n";
    }
    cmap += "endcmap CMapName currentdict /CMap defineresource pop end end";
    const int unicode = Novo(Fluxo("", cmap));

    FObjetos[static_cast<std::size_t>(f.Objeto) - 1] =
        "<< /Type /Font /Subtype /Type0 /BaseFont " + nome + " /Encoding /Identity-H /DescendantFonts [" +
        std::to_string(cid) + " 0 R] /ToUnicode " + std::to_string(unicode) + " 0 R >>";
    return std::to_string(f.Objeto) + " 0 R";
  }

  std::vector<std::string> FObjetos;  // object n is FObjetos[n - 1]
  std::vector<int> FPaginas;
  std::string FConteudo;  // the page being drawn
  double FLarguraPt = 0, FAlturaPt = 0;
  std::map<const TFaceTrueType*, TFontePdf> FFontes;
  std::map<const TRelFigura*, int> FImagens;
};

// --- pages within the viewers' limit --------------------------------------------------------

// Viewers and printers take pages up to 14,400 units (200 inches) high. A taller page (a roll
// of hundreds of items) becomes several pages of at most this height (room left for the
// rounding to whole points), cut where nothing drawn crosses the cut when there is such a
// place, each cut marked at the foot of the page above it.
constexpr double kAlturaMaximaPx = MmParaPixels(5000);
constexpr double kMargemDaContinuacaoPx = 6;   // above what goes on after a cut
constexpr double kMarcaDeContinuacaoPx = 20;  // the mark: a dotted line and "continua"

std::pair<double, double> Extensao(const TRelOperacao& op) {
  if (op.Tipo == TRelTipoOperacao::Barras && !op.Barras.empty()) {
    double topo = op.Barras.front().Y, base = op.Barras.front().Base();
    for (const TRelRetangulo& b : op.Barras) {
      topo = std::min(topo, b.Y);
      base = std::max(base, b.Base());
    }
    return {topo, base};
  }
  return {std::min(op.Ret.Y, op.Ret.Base()), std::max(op.Ret.Y, op.Ret.Base())};
}

// Where to cut a page read from inicio: the lowest place not past limite that no operation
// crosses, else limite itself (an operation taller than a page is cut through).
double Corte(const std::vector<std::pair<double, double>>& extensoes, double inicio, double limite) {
  std::vector<std::pair<double, double>> cruzam;
  for (const auto& [topo, base] : extensoes)
    if (topo < limite && base > inicio && base > topo) cruzam.emplace_back(topo, base);
  std::sort(cruzam.begin(), cruzam.end());
  double corte = limite;
  // From the bottom: while the cut lies inside an operation, move it to that operation's top.
  for (bool moveu = true; moveu;) {
    moveu = false;
    for (const auto& [topo, base] : cruzam)
      if (topo < corte && corte < base) {
        corte = topo;
        moveu = true;
      }
  }
  return corte > inicio ? corte : limite;
}

// Plays the pages onto the writer, a page taller than the limit as several. Each part draws
// the tall page's own operations moved up by the page's transformation, so a long roll is
// never copied.
void ReproduzirDentroDoLimite(const TRelPaginas& paginas, TEscritorPdf& canvas) {
  for (const TRelPagina& p : paginas) {
    const double altura = MmParaPixels(p.AlturaMm);
    if (altura <= kAlturaMaximaPx) {
      canvas.IniciarPagina(p);
      for (const TRelOperacao& op : p.Operacoes) canvas.Desenhar(op);
      canvas.FinalizarPagina();
      continue;
    }
    std::vector<std::pair<double, double>> extensoes;
    extensoes.reserve(p.Operacoes.size());
    for (const TRelOperacao& op : p.Operacoes) extensoes.push_back(Extensao(op));
    const double largura = MmParaPixels(p.LarguraMm);
    for (double inicio = 0; inicio < altura;) {
      const double margem = inicio > 0 ? kMargemDaContinuacaoPx : 0;
      const bool ultima = altura - inicio + margem <= kAlturaMaximaPx;
      const double fim =
          ultima ? altura : Corte(extensoes, inicio, inicio + kAlturaMaximaPx - margem - kMarcaDeContinuacaoPx);
      const double dy = margem - inicio;
      TRelPagina parte;  // the paper only: its operations go straight to the canvas
      parte.Numero = p.Numero;
      parte.LarguraMm = p.LarguraMm;
      parte.AlturaMm = PixelsParaMm(fim + dy + (ultima ? 0 : kMarcaDeContinuacaoPx));
      canvas.IniciarPagina(parte);
      if (dy != 0) canvas.DeslocarPagina(dy);
      for (std::size_t i = 0; i < p.Operacoes.size(); ++i) {
        const auto [topo, base] = extensoes[i];
        if (base < inicio || topo >= fim || (base == inicio && inicio > 0)) continue;
        canvas.Desenhar(p.Operacoes[i]);
      }
      if (!ultima) {
        // In the tall page's coordinates, as the operations above.
        const double base = fim;
        TRelOperacao linha;
        linha.Tipo = TRelTipoOperacao::Linha;
        linha.Ret = {4, base + 3, largura - 8, 0};
        linha.Espessura = 1;
        linha.Estilo = TRelEstiloCaneta::Pontilhado;
        canvas.Desenhar(linha);
        TRelOperacao texto;
        texto.Texto = "continua";
        texto.Fonte = {"Arial", 6};
        texto.Ret = {4, base + 6, largura - 8, 10};
        canvas.Desenhar(texto);
      }
      canvas.FinalizarPagina();
      inicio = fim;
    }
  }
}

}  // namespace

std::string GerarPDF(const TRelPaginas& paginas, const TRelInfoPDF& info) {
  if (paginas.empty()) Falhar("Relatório sem páginas");
  GarantirAplicacaoQt();
  TEscritorPdf escritor;
  ReproduzirDentroDoLimite(paginas, escritor);
  return escritor.Concluir(info);
}

void GerarPDF(const TRelPaginas& paginas, const std::filesystem::path& arquivo, const TRelInfoPDF& info) {
  GravarArquivo(arquivo, GerarPDF(paginas, info), /*somenteDono=*/true);
}

void GerarPDF(const TRelPaginas& paginas, std::ostream& destino, const TRelInfoPDF& info) {
  const std::string pdf = GerarPDF(paginas, info);
  destino.write(pdf.data(), static_cast<std::streamsize>(pdf.size()));
  if (!destino) Falhar("Não foi possível gravar no fluxo de destino");
}

}  // namespace zelt
