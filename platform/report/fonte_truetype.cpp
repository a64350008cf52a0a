// platform/report/fonte_truetype.cpp
// Reading and writing the big-endian tables of a TrueType file. Only what a PDF's embedded
// CID font needs is written: head, hhea, hmtx, loca, glyf, maxp, a version-3 post (no glyph
// names, no character map: the PDF maps its codes to glyphs itself) and, for a monospaced
// face, the hinting tables cvt, fpgm and prep. The glyphs keep their instructions, which name functions and control
// values, never other glyphs, so renumbering the glyphs leaves them valid.
#include "platform/report/fonte_truetype.hpp"

#include <algorithm>

#include "platform/core/exceptions.hpp"

namespace zelt {

namespace {

[[noreturn]] void Danificada(const std::string& detalhe) {
  throw EZeltException("Fonte TrueType danificada: " + detalhe);
}

std::uint16_t U16(std::string_view s, std::size_t i) {
  if (i + 2 > s.size()) Danificada("leitura além do fim de uma tabela");
  return static_cast<std::uint16_t>(static_cast<unsigned char>(s[i]) << 8 | static_cast<unsigned char>(s[i + 1]));
}
std::int16_t S16(std::string_view s, std::size_t i) { return static_cast<std::int16_t>(U16(s, i)); }
std::uint32_t U32(std::string_view s, std::size_t i) {
  return static_cast<std::uint32_t>(U16(s, i)) << 16 | U16(s, i + 2);
}

void Gravar16(std::string& s, std::size_t i, std::uint16_t v) {
  s[i] = static_cast<char>(v >> 8);
  s[i + 1] = static_cast<char>(v & 0xFF);
}
void Anexar16(std::string& s, std::uint16_t v) {
  s += static_cast<char>(v >> 8);
  s += static_cast<char>(v & 0xFF);
}
void Anexar32(std::string& s, std::uint32_t v) {
  Anexar16(s, static_cast<std::uint16_t>(v >> 16));
  Anexar16(s, static_cast<std::uint16_t>(v & 0xFFFF));
}

// The PostScript name (name 6), Windows Unicode or Macintosh Roman; empty when absent.
std::string NomePostScriptDaTabela(std::string_view name) {
  if (name.size() < 6) return {};
  const std::uint16_t quantos = U16(name, 2);
  const std::size_t textos = U16(name, 4);
  for (std::uint16_t i = 0; i < quantos; ++i) {
    const std::size_t r = 6 + static_cast<std::size_t>(i) * 12;
    if (r + 12 > name.size()) break;
    const std::uint16_t plataforma = U16(name, r), id = U16(name, r + 6);
    const std::size_t tamanho = U16(name, r + 8), inicio = textos + U16(name, r + 10);
    if (id != 6 || inicio + tamanho > name.size()) continue;
    std::string nome;
    if (plataforma == 3) {
      for (std::size_t k = 0; k + 1 < tamanho; k += 2) nome += static_cast<char>(name[inicio + k + 1]);
    } else if (plataforma == 1) {
      nome.assign(name.substr(inicio, tamanho));
    } else {
      continue;
    }
    // A PDF name: printable ASCII without delimiters.
    std::erase_if(nome, [](char c) {
      return c <= ' ' || c > '~' || std::string_view("()<>[]{}/%#").find(c) != std::string_view::npos;
    });
    if (!nome.empty()) return nome;
  }
  return {};
}

// Flags of a composite glyph's component.
constexpr std::uint16_t kArgumentosEmPalavras = 0x0001;
constexpr std::uint16_t kUmaEscala = 0x0008;
constexpr std::uint16_t kMaisComponentes = 0x0020;
constexpr std::uint16_t kEscalasXY = 0x0040;
constexpr std::uint16_t kMatriz2x2 = 0x0080;
constexpr std::uint16_t kComInstrucoes = 0x0100;

// Calls f(offset of the component's glyph number) for each component; returns the end of the
// components.
template <class F>
std::size_t PercorrerComponentes(std::string_view g, F&& f) {
  std::size_t i = 10;
  for (;;) {
    const std::uint16_t flags = U16(g, i);
    f(i + 2, flags);
    i += 4 + ((flags & kArgumentosEmPalavras) ? 4 : 2);
    if (flags & kUmaEscala) i += 2;
    else if (flags & kEscalasXY) i += 4;
    else if (flags & kMatriz2x2) i += 8;
    if (!(flags & kMaisComponentes)) return i;
  }
}

std::uint32_t SomaDeVerificacao(std::string_view t) {
  std::uint32_t soma = 0;
  for (std::size_t i = 0; i < t.size(); i += 4) {
    std::uint32_t v = 0;
    for (std::size_t k = 0; k < 4; ++k)
      v = v << 8 | (i + k < t.size() ? static_cast<unsigned char>(t[i + k]) : 0u);
    soma += v;
  }
  return soma;
}

}  // namespace

// --- TFaceTrueType ----------------------------------------------------------------------------

TFaceTrueType::TFaceTrueType(const std::function<std::string(std::string_view)>& tabela)
    : FHead(tabela("head")),
      FHhea(tabela("hhea")),
      FHmtx(tabela("hmtx")),
      FLoca(tabela("loca")),
      FGlyf(tabela("glyf")),
      FMaxp(tabela("maxp")),
      FPost(tabela("post")),
      FCvt(tabela("cvt ")),
      FFpgm(tabela("fpgm")),
      FPrep(tabela("prep")) {
  if (FHead.size() < 54 || FHhea.size() < 36 || FMaxp.size() < 6 || FLoca.empty() || FHmtx.empty())
    Danificada("tabelas essenciais ausentes (a face não tem contornos TrueType)");
  FUnidadesPorEm = U16(FHead, 18);
  if (FUnidadesPorEm == 0) Danificada("unidades por em nulas");
  FCaixa = {S16(FHead, 36), S16(FHead, 38), S16(FHead, 40), S16(FHead, 42)};
  FLocaLonga = S16(FHead, 50) != 0;
  FAscendente = S16(FHhea, 4);
  FDescendente = S16(FHhea, 6);
  FNumeroDeMetricas = U16(FHhea, 34);
  FNumeroDeGlifos = U16(FMaxp, 4);
  if (FNumeroDeMetricas == 0 || FHmtx.size() < static_cast<std::size_t>(FNumeroDeMetricas) * 4)
    Danificada("métricas horizontais incompletas");
  if (FLoca.size() < static_cast<std::size_t>(FNumeroDeGlifos + 1) * (FLocaLonga ? 4 : 2))
    Danificada("índice de glifos incompleto");
  FAlturaMaiusculas = FAscendente;
  const std::string os2 = tabela("OS/2");
  if (os2.size() >= 90 && U16(os2, 0) >= 2) FAlturaMaiusculas = S16(os2, 88);
  if (FPost.size() >= 32) {
    FAnguloItalico = static_cast<double>(static_cast<std::int32_t>(U32(FPost, 4))) / 65536.0;
    FMonoespacada = U32(FPost, 12) != 0;
  }
  FNomePostScript = NomePostScriptDaTabela(tabela("name"));
}

int TFaceTrueType::Avanco(std::uint16_t glifo) const {
  const std::size_t i = std::min<std::size_t>(glifo, static_cast<std::size_t>(FNumeroDeMetricas) - 1);
  return U16(FHmtx, i * 4);
}

std::string_view TFaceTrueType::Contorno(std::uint16_t glifo) const {
  if (glifo >= FNumeroDeGlifos) return {};
  const std::size_t i = glifo;
  const std::size_t inicio = FLocaLonga ? U32(FLoca, i * 4) : std::size_t{U16(FLoca, i * 2)} * 2;
  const std::size_t fim = FLocaLonga ? U32(FLoca, i * 4 + 4) : std::size_t{U16(FLoca, i * 2 + 2)} * 2;
  if (fim <= inicio) return {};
  if (fim > FGlyf.size()) Danificada("glifo além do fim dos contornos");
  return std::string_view(FGlyf).substr(inicio, fim - inicio);
}

// --- TSubconjuntoTrueType ---------------------------------------------------------------------

TSubconjuntoTrueType::TSubconjuntoTrueType(const TFaceTrueType& face) : FFace(face) { Incluir(0); }

std::uint16_t TSubconjuntoTrueType::Incluir(std::uint16_t glifoDaFace) {
  const auto [it, novo] = FNovo.try_emplace(glifoDaFace, static_cast<std::uint16_t>(FDaFace.size()));
  if (novo) {
    if (FDaFace.size() >= 0xFFFF) Danificada("glifos demais num só documento");
    FDaFace.push_back(glifoDaFace);
    FCaractere.push_back(0);
  }
  return it->second;
}

std::uint16_t TSubconjuntoTrueType::Glifo(std::uint16_t glifoDaFace, char32_t unicode) {
  const std::uint16_t n = Incluir(glifoDaFace);
  if (FCaractere[n] == 0) FCaractere[n] = unicode;
  return n;
}

std::string TSubconjuntoTrueType::Etiqueta() const {
  std::uint32_t h = 2166136261u;
  for (std::uint16_t g : FDaFace) h = (h ^ g) * 16777619u;
  std::string r(6, 'A');
  for (char& c : r) {
    c = static_cast<char>('A' + h % 26);
    h /= 26;
  }
  return r;
}

std::string TSubconjuntoTrueType::Fonte() {
  // Hinting is kept for monospaced faces only. Grid-fitting renderers draw the figures of a
  // receipt's fixed-width lines legibly with it (without it a 0 came out as an 8), and equal
  // advances keep the columns even. In a proportional face Ghostscript's hinted glyphs stray
  // from the places the widths give them: words came out split ("FISCA L") or run together.
  const bool comDicas = FFace.Monoespacada();
  // The parts of composite glyphs join the subset (and may be composite themselves).
  for (std::size_t i = 0; i < FDaFace.size(); ++i) {
    const std::string_view g = FFace.Contorno(FDaFace[i]);
    if (g.size() >= 10 && S16(g, 0) < 0)
      PercorrerComponentes(g, [&](std::size_t pos, std::uint16_t) { Incluir(U16(g, pos)); });
  }

  std::string glyf, loca, hmtx;
  loca.reserve((FDaFace.size() + 1) * 4);
  for (const std::uint16_t original : FDaFace) {
    Anexar32(loca, static_cast<std::uint32_t>(glyf.size()));
    Anexar16(hmtx, static_cast<std::uint16_t>(FFace.Avanco(original)));
    const std::string_view g = FFace.Contorno(original);
    Anexar16(hmtx, g.size() >= 10 ? U16(g, 2) : 0);  // left side bearing = xMin
    if (g.size() < 10) continue;
    const std::int16_t contornos = S16(g, 0);
    if (contornos >= 0) {
      if (comDicas) {
        glyf.append(g);
      } else {
        // The outline without its instructions: the contour ends, an empty program, the rest.
        const std::size_t programa = 10 + static_cast<std::size_t>(contornos) * 2;
        const std::size_t resto = programa + 2 + U16(g, programa);
        if (resto > g.size()) Danificada("instruções além do fim do glifo");
        glyf.append(g.substr(0, programa));
        Anexar16(glyf, 0);
        glyf.append(g.substr(resto));
      }
    } else {
      std::string c(g);
      std::size_t ultimasFlags = 0;
      const std::size_t fim = PercorrerComponentes(g, [&](std::size_t pos, std::uint16_t) {
        Gravar16(c, pos, FNovo.at(U16(g, pos)));
        ultimasFlags = pos - 2;
      });
      if (!comDicas && (U16(c, ultimasFlags) & kComInstrucoes)) {
        Gravar16(c, ultimasFlags, static_cast<std::uint16_t>(U16(c, ultimasFlags) & ~kComInstrucoes));
        c.resize(fim);
      }
      glyf += c;
    }
    while (glyf.size() % 4 != 0) glyf += '\0';
  }
  Anexar32(loca, static_cast<std::uint32_t>(glyf.size()));

  const auto n = static_cast<std::uint16_t>(FDaFace.size());
  std::string head = FFace.Head().substr(0, 54);
  Gravar16(head, 8, 0);  // checkSumAdjustment: not kept
  Gravar16(head, 10, 0);
  Gravar16(head, 50, 1);  // long offsets in loca
  std::string hhea = FFace.Hhea().substr(0, 36);
  Gravar16(hhea, 34, n);
  std::string maxp = FFace.Maxp();
  Gravar16(maxp, 4, n);
  std::string post;
  Anexar32(post, 0x00030000);  // version 3: no glyph names
  post.append(FFace.Post().size() >= 32 ? FFace.Post().substr(4, 28) : std::string(28, '\0'));

  // In tag order, as the table directory must be; the hinting tables only when the face has
  // them.
  const std::string semDicas;
  // Without hinting, a control program that only turns dropout control on, so thin strokes
  // of small text still leave a pixel on a grid-fitting renderer: PUSHW 511, SCANCTRL,
  // PUSHB 4, SCANTYPE.
  static const std::string kSoPreenchimento("\xB8\x01\xFF\x85\xB0\x04\x8D", 7);
  const std::pair<const char*, const std::string*> todas[] = {
      {"cvt ", comDicas ? &FFace.Cvt() : &semDicas}, {"fpgm", comDicas ? &FFace.Fpgm() : &semDicas},
      {"glyf", &glyf}, {"head", &head}, {"hhea", &hhea}, {"hmtx", &hmtx}, {"loca", &loca}, {"maxp", &maxp},
      {"post", &post}, {"prep", comDicas ? &FFace.Prep() : &kSoPreenchimento}};
  std::vector<std::pair<const char*, const std::string*>> tabelas;
  for (const auto& t : todas)
    if (!t.second->empty()) tabelas.push_back(t);
  const auto kTabelas = static_cast<std::uint16_t>(tabelas.size());
  std::uint16_t potencia = 1, expoente = 0;
  while (potencia * 2 <= kTabelas) {
    potencia = static_cast<std::uint16_t>(potencia * 2);
    ++expoente;
  }
  std::string r;
  Anexar32(r, 0x00010000);
  Anexar16(r, kTabelas);
  Anexar16(r, static_cast<std::uint16_t>(potencia * 16));  // searchRange
  Anexar16(r, expoente);                                     // entrySelector
  Anexar16(r, static_cast<std::uint16_t>(kTabelas * 16 - potencia * 16));
  std::size_t deslocamento = 12 + kTabelas * 16;
  for (const auto& [tag, dados] : tabelas) {
    r.append(tag, 4);
    Anexar32(r, SomaDeVerificacao(*dados));
    Anexar32(r, static_cast<std::uint32_t>(deslocamento));
    Anexar32(r, static_cast<std::uint32_t>(dados->size()));
    deslocamento += (dados->size() + 3) / 4 * 4;
  }
  for (const auto& [tag, dados] : tabelas) {
    r += *dados;
    while (r.size() % 4 != 0) r += '\0';
  }
  return r;
}

}  // namespace zelt
