// platform/core/text.cpp
// UTF-8 text helpers and the Windows-1252 table behind the accent filter. Every function
// takes views and returns new strings; nothing is shared. Bytes that are no valid UTF-8
// count as one character each and never throw: the accent filter and the code-page
// conversion turn them into '?', the other helpers carry them through unchanged.
#include "platform/core/text.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>

namespace zelt {

namespace {

constexpr char32_t kInvalido = kCaractereInvalido;

// Decodes the character at pos and moves pos past it. A byte that does not start a
// well-formed sequence (overlong, surrogate, past U+10FFFF, cut short) is consumed alone
// and answered as kInvalido.
char32_t LerCaractere(std::string_view s, std::size_t& pos) {
  const auto b0 = static_cast<unsigned char>(s[pos]);
  if (b0 < 0x80) {
    ++pos;
    return b0;
  }
  int extra = 0;
  char32_t cp = 0;
  char32_t minimo = 0;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    extra = 1; cp = b0 & 0x1F; minimo = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    extra = 2; cp = b0 & 0x0F; minimo = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    extra = 3; cp = b0 & 0x07; minimo = 0x10000;
  } else {
    ++pos;
    return kInvalido;
  }
  if (pos + static_cast<std::size_t>(extra) >= s.size()) {  // cut short by the end
    ++pos;
    return kInvalido;
  }
  for (std::size_t i = 1; i <= static_cast<std::size_t>(extra); ++i) {
    const auto b = static_cast<unsigned char>(s[pos + i]);
    if ((b & 0xC0) != 0x80) {
      ++pos;
      return kInvalido;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < minimo || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++pos;
    return kInvalido;
  }
  pos += static_cast<std::size_t>(extra) + 1;
  return cp;
}

// Bytes 0x80..0x9F of Windows-1252; 0 marks the five bytes the code page leaves undefined.
// 0xA0..0xFF are the Latin-1 characters of the same number.
constexpr std::array<char32_t, 32> kCp1252Alto = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80..87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,       // 88..8F
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90..97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,  // 98..9F
};

// The Windows-1252 byte of a character, or -1 when the code page has none.
int ByteCp1252(char32_t cp) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<int>(cp);
  for (std::size_t i = 0; i < kCp1252Alto.size(); ++i)
    if (kCp1252Alto[i] == cp && cp != 0) return static_cast<int>(0x80 + i);
  return -1;
}

char32_t CaractereCp1252(unsigned char b) {
  if (b >= 0x80 && b <= 0x9F) return kCp1252Alto[b - 0x80];  // 0: undefined byte
  return b;
}

// What the accent filter makes of the bytes 0xC0..0xFF: the base letter of an accented
// letter, a blank for the rest (ligatures, sharp s, thorn, the multiplication and
// division signs). The stroked O and the eth count as accented O and D.
constexpr std::string_view kBaseLatin1 =
    "AAAAAA CEEEEIIIIDNOOOOO OUUUUY  "
    "aaaaaa ceeeeiiiidnooooo ouuuuy y";

char FiltroAcento(unsigned char b) {
  switch (b) {
    case 0x8A: return 'S';  // Š
    case 0x9A: return 's';  // š
    case 0x8E: return 'Z';  // Ž
    case 0x9E: return 'z';  // ž
    case 0x9F: return 'Y';  // Ÿ
    default: break;
  }
  if (b >= 0xC0) return kBaseLatin1[b - 0xC0];
  return ' ';
}

char32_t MaiusculaDe(char32_t cp) {
  if (cp >= 'a' && cp <= 'z') return cp - 0x20;
  if (cp >= 0xE0 && cp <= 0xFE && cp != 0xF7) return cp - 0x20;
  return cp;
}

char32_t MinusculaDe(char32_t cp) {
  if (cp >= 'A' && cp <= 'Z') return cp + 0x20;
  if (cp >= 0xC0 && cp <= 0xDE && cp != 0xD7) return cp + 0x20;
  return cp;
}

template <class F>
std::string MapearCaracteres(std::string_view s, F f) {
  std::string out;
  out.reserve(s.size());
  std::size_t pos = 0;
  while (pos < s.size()) {
    const std::size_t inicio = pos;
    const char32_t cp = LerCaractere(s, pos);
    if (cp == kInvalido) {
      out.append(s.substr(inicio, pos - inicio));
      continue;
    }
    AcrescentarUtf8(out, f(cp));
  }
  return out;
}

// Byte offset of the character number n (or s.size() when s has fewer characters).
std::size_t OffsetDoCaractere(std::string_view s, std::size_t n) {
  std::size_t pos = 0;
  for (std::size_t i = 0; i < n && pos < s.size(); ++i) LerCaractere(s, pos);
  return pos;
}

bool EhDigito(char c) { return c >= '0' && c <= '9'; }
bool EhLetraAscii(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool EhBrancoOuControle(char c) { return static_cast<unsigned char>(c) <= 0x20; }

}  // namespace

void AcrescentarUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::size_t ComprimentoTexto(std::string_view s) {
  std::size_t n = 0;
  std::size_t pos = 0;
  while (pos < s.size()) {
    LerCaractere(s, pos);
    ++n;
  }
  return n;
}

std::string SubTexto(std::string_view s, std::size_t inicio, std::size_t quantos) {
  const std::size_t a = OffsetDoCaractere(s, inicio);
  const std::string_view resto = s.substr(a);
  return std::string(resto.substr(0, OffsetDoCaractere(resto, quantos)));
}

std::string SomenteNumeros(std::string_view s) {
  std::string out;
  for (char c : s)
    if (EhDigito(c)) out += c;
  return out;
}

std::string SomenteLetrasENumeros(std::string_view s) {
  std::string out;
  for (char c : s)
    if (EhDigito(c) || EhLetraAscii(c)) out += c;
  return out;
}

bool SaoSomenteNumeros(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!EhDigito(c)) return false;
  return true;
}

std::string PadEsquerda(std::string_view s, std::size_t width, char fill) {
  const std::size_t n = ComprimentoTexto(s);
  if (n >= width) return SubTexto(s, 0, width);
  return std::string(width - n, fill) + std::string(s);
}

std::string PadDireita(std::string_view s, std::size_t width, char fill) {
  const std::size_t n = ComprimentoTexto(s);
  if (n >= width) return SubTexto(s, 0, width);
  return std::string(s) + std::string(width - n, fill);
}

std::string PadCentro(std::string_view s, std::size_t width, char fill) {
  const std::size_t n = ComprimentoTexto(s);
  if (n >= width) return SubTexto(s, 0, width);
  const std::size_t esquerda = (width - n) / 2;  // an odd fill leaves the extra one on the right
  return std::string(esquerda, fill) + std::string(s) + std::string(width - n - esquerda, fill);
}

std::string CompletarEsquerda(std::string_view s, std::size_t width, char fill) {
  const std::size_t n = ComprimentoTexto(s);
  if (n >= width) return std::string(s);
  return std::string(width - n, fill) + std::string(s);
}

std::string RemoverZerosEsquerda(std::string_view s) {
  const std::size_t p = s.find_first_not_of('0');
  return p == std::string_view::npos ? std::string() : std::string(s.substr(p));
}

std::string Trim(std::string_view s) { return std::string(TrimView(s)); }

std::string TrimEsquerda(std::string_view s) {
  std::size_t a = 0;
  while (a < s.size() && EhBrancoOuControle(s[a])) ++a;
  return std::string(s.substr(a));
}

std::string TrimDireita(std::string_view s) { return std::string(TrimDireitaView(s)); }

std::string_view TrimView(std::string_view s) {
  s = TrimDireitaView(s);
  std::size_t a = 0;
  while (a < s.size() && EhBrancoOuControle(s[a])) ++a;
  return s.substr(a);
}

std::string_view TrimDireitaView(std::string_view s) {
  std::size_t b = s.size();
  while (b > 0 && EhBrancoOuControle(s[b - 1])) --b;
  return s.substr(0, b);
}

std::string Maiusculas(std::string_view s) { return MapearCaracteres(s, MaiusculaDe); }
std::string Minusculas(std::string_view s) { return MapearCaracteres(s, MinusculaDe); }

std::string MaiusculasAscii(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return r;
}

bool ContemSemCaixaAscii(std::string_view texto, std::string_view procurado) {
  if (procurado.empty()) return true;
  const auto minuscula = [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  };
  const char primeiro = procurado[0];
  for (std::size_t i = 0; i + procurado.size() <= texto.size(); ++i) {
    if (minuscula(texto[i]) != primeiro) continue;
    std::size_t j = 1;
    while (j < procurado.size() && minuscula(texto[i + j]) == procurado[j]) ++j;
    if (j == procurado.size()) return true;
  }
  return false;
}

bool IgualSemCaixa(std::string_view a, std::string_view b) {
  // A letter and its other case take the same bytes in UTF-8 (ASCII one, Latin-1 two), and
  // bytes that do not decode must be equal as they are: texts of different sizes never match.
  // Code tables are searched with this, row by row, for every code a document holds.
  if (a.size() != b.size()) return false;
  // ASCII, byte by byte, as far as both texts are ASCII: codes are.
  const auto dobra = [](unsigned char c) { return c >= 'a' && c <= 'z' ? c - 0x20 : c; };
  std::size_t ascii = 0;
  for (; ascii < a.size(); ++ascii) {
    const auto x = static_cast<unsigned char>(a[ascii]);
    const auto y = static_cast<unsigned char>(b[ascii]);
    if ((x | y) >= 0x80) break;
    if (x != y && dobra(x) != dobra(y)) return false;
  }
  std::size_t pa = ascii;
  std::size_t pb = ascii;
  while (pa < a.size() && pb < b.size()) {
    const std::size_t ia = pa;
    const std::size_t ib = pb;
    const char32_t ca = LerCaractere(a, pa);
    const char32_t cb = LerCaractere(b, pb);
    if (ca == kInvalido || cb == kInvalido) {
      if (a.substr(ia, pa - ia) != b.substr(ib, pb - ib)) return false;
    } else if (MaiusculaDe(ca) != MaiusculaDe(cb)) {
      return false;
    }
  }
  return pa == a.size() && pb == b.size();
}

bool ComecaCom(std::string_view s, std::string_view prefixo) {
  return s.substr(0, prefixo.size()) == prefixo;
}

bool TerminaCom(std::string_view s, std::string_view sufixo) {
  return s.size() >= sufixo.size() && s.substr(s.size() - sufixo.size()) == sufixo;
}

std::string TiraAcentos(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t pos = 0;
  while (pos < s.size()) {
    const char32_t cp = LerCaractere(s, pos);
    if (cp == '\n' || cp == '\r' || cp == '\b' || (cp >= 0x20 && cp < 0x7F)) {
      out += static_cast<char>(cp);
      continue;
    }
    const int b = cp == kInvalido ? -1 : ByteCp1252(cp);
    if (b < 0)
      out += '?';
    else
      out += FiltroAcento(static_cast<unsigned char>(b));
  }
  return out;
}

std::string Utf8ParaWindows1252(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    const char32_t cp = LerCaractere(utf8, pos);
    const int b = cp == kInvalido ? -1 : ByteCp1252(cp);
    out += b < 0 ? '?' : static_cast<char>(b);
  }
  return out;
}

namespace {
int ValorHex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

std::string DecodificarEscapesHex(std::string_view s) {
  if (s.find("\\x") == std::string_view::npos) return std::string(s);
  std::string r;
  r.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (i + 3 < s.size() && s[i] == '\\' && s[i + 1] == 'x') {
      const int alto = ValorHex(s[i + 2]), baixo = ValorHex(s[i + 3]);
      if (alto >= 0 && baixo >= 0) {
        r += Windows1252ParaUtf8(std::string(1, static_cast<char>(alto * 16 + baixo)));
        i += 3;
        continue;
      }
    }
    r += s[i];
  }
  return r;
}

std::string Windows1252ParaUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 4);
  for (char c : bytes) {
    const char32_t cp = CaractereCp1252(static_cast<unsigned char>(c));
    if (cp == 0 && c != '\0')
      out += '?';
    else
      AcrescentarUtf8(out, cp);
  }
  return out;
}

char32_t LerCaractereUtf8(std::string_view s, std::size_t& pos) { return LerCaractere(s, pos); }

bool Utf8Valido(std::string_view s) {
  std::size_t pos = 0;
  while (pos < s.size())
    if (LerCaractere(s, pos) == kInvalido) return false;
  return true;
}

std::string SubstituirTudo(std::string_view s, std::string_view de, std::string_view para) {
  if (de.empty()) return std::string(s);
  std::string out;
  std::size_t pos = 0;
  for (std::size_t p = s.find(de); p != std::string_view::npos; p = s.find(de, pos)) {
    out.append(s.substr(pos, p - pos));
    out.append(para);
    pos = p + de.size();
  }
  out.append(s.substr(pos));
  return out;
}

std::vector<std::string> Dividir(std::string_view s, char separador) {
  std::vector<std::string> partes;
  if (s.empty()) return partes;
  std::size_t pos = 0;
  for (;;) {
    const std::size_t p = s.find(separador, pos);
    if (p == std::string_view::npos) {
      partes.emplace_back(s.substr(pos));
      return partes;
    }
    partes.emplace_back(s.substr(pos, p - pos));
    pos = p + 1;
  }
}

std::string_view TrechoEntre(std::string_view s, std::string_view abre, std::string_view fecha) {
  std::size_t a = s.find(abre);
  if (a == std::string_view::npos) return {};
  a += abre.size();
  const std::size_t b = s.find(fecha, a);
  if (b == std::string_view::npos) return {};
  return s.substr(a, b - a);
}

std::string EscaparXml(std::string_view s) {
  std::string r;
  r.reserve(s.size());
  for (char c : s) {
    switch (c) {
      case '&': r += "&amp;"; break;
      case '<': r += "&lt;"; break;
      case '>': r += "&gt;"; break;
      case '"': r += "&quot;"; break;
      case '\'': r += "&#39;"; break;
      default: r += c;
    }
  }
  return r;
}

std::string EmUmaLinha(std::string_view texto) {
  std::string r;
  r.reserve(texto.size());
  for (std::size_t i = 0; i < texto.size();) {
    const std::size_t inicio = i;
    const char32_t cp = LerCaractereUtf8(texto, i);
    if (cp == '\r' || cp == '\n' || cp == 0x85 || cp == 0x2028 || cp == 0x2029) {
      if (cp == '\r' && i < texto.size() && texto[i] == '\n') ++i;
      r += " | ";
    } else if (cp == kCaractereInvalido) {
      AcrescentarUtf8(r, 0xFFFD);
    } else if (cp >= 0x20 && cp != 0x7F && !(cp >= 0x80 && cp <= 0x9F)) {
      r.append(texto, inicio, i - inicio);
    }
  }
  return r;
}

namespace {

// The characters that change the direction of what follows them on a line.
bool ControleDeDirecao(char32_t cp) {
  return cp == 0x061C || cp == 0x200E || cp == 0x200F || (cp >= 0x202A && cp <= 0x202E) ||
         (cp >= 0x2066 && cp <= 0x2069);
}

}  // namespace

std::string CitarTextoDeFora(std::string_view texto, std::size_t maximo) {
  std::string r;
  r.reserve(std::min(texto.size(), maximo * 4) + 3);
  std::size_t caracteres = 0;
  for (std::size_t i = 0; i < texto.size(); ++caracteres) {
    if (caracteres == maximo) {
      r += "\u2026";
      break;
    }
    const std::size_t inicio = i;
    const char32_t cp = LerCaractereUtf8(texto, i);
    const bool trocar = cp == kCaractereInvalido || cp < 0x20 || cp == 0x7F ||
                        (cp >= 0x80 && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029 ||
                        ControleDeDirecao(cp);
    if (trocar)
      AcrescentarUtf8(r, 0xFFFD);
    else
      r.append(texto, inicio, i - inicio);
  }
  return r;
}

namespace {

// The named references of the accented letters the authorities write in escaped answers.
constexpr std::pair<std::string_view, char32_t> kAcentosHtml[] = {
    {"aacute", U'\u00E1'}, {"Aacute", U'\u00C1'}, {"acirc", U'\u00E2'},  {"Acirc", U'\u00C2'},
    {"atilde", U'\u00E3'}, {"Atilde", U'\u00C3'}, {"agrave", U'\u00E0'}, {"Agrave", U'\u00C0'},
    {"eacute", U'\u00E9'}, {"Eacute", U'\u00C9'}, {"ecirc", U'\u00EA'},  {"Ecirc", U'\u00CA'},
    {"iacute", U'\u00ED'}, {"Iacute", U'\u00CD'}, {"oacute", U'\u00F3'}, {"Oacute", U'\u00D3'},
    {"otilde", U'\u00F5'}, {"Otilde", U'\u00D5'}, {"ocirc", U'\u00F4'},  {"Ocirc", U'\u00D4'},
    {"uacute", U'\u00FA'}, {"Uacute", U'\u00DA'}, {"uuml", U'\u00FC'},   {"Uuml", U'\u00DC'},
    {"ccedil", U'\u00E7'}, {"Ccedil", U'\u00C7'},
};

char32_t AcentoHtml(std::string_view nome) {
  for (const auto& [n, cp] : kAcentosHtml)
    if (n == nome) return cp;
  return 0;
}

char32_t ReferenciaXml(std::string_view nome) {
  if (nome == "lt") return '<';
  if (nome == "gt") return '>';
  if (nome == "amp") return '&';
  if (nome == "quot") return '"';
  if (nome == "apos") return '\'';
  if (nome.size() < 2 || nome[0] != '#') return 0;
  const bool hexa = nome[1] == 'x' || nome[1] == 'X';
  const std::string_view digitos = nome.substr(hexa ? 2 : 1);
  std::uint32_t v = 0;
  if (digitos.empty()) return 0;
  for (char c : digitos) {
    const int d = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                  : hexa && std::isxdigit(static_cast<unsigned char>(c))
                      ? (std::tolower(static_cast<unsigned char>(c)) - 'a' + 10)
                      : -1;
    if (d < 0 || v > 0x10FFFF) return 0;
    v = v * (hexa ? 16 : 10) + static_cast<std::uint32_t>(d);
  }
  return v > 0 && v <= 0x10FFFF && (v < 0xD800 || v > 0xDFFF) ? v : 0;
}

// One pass over the text: each reference that decodificar knows becomes its character; a
// decoded character is never read again, so "&amp;lt;" gives "&lt;", not "<".
template <typename Decodificar>
std::string TrocarReferencias(std::string_view s, Decodificar decodificar) {
  std::string r;
  r.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '&') {
      r += s[i];
      continue;
    }
    const std::size_t fim = s.find(';', i + 1);
    if (fim == std::string_view::npos || fim - i > 12) {
      r += s[i];
      continue;
    }
    const char32_t cp = decodificar(s.substr(i + 1, fim - i - 1));
    if (cp == 0) {
      r += s[i];
      continue;
    }
    AcrescentarUtf8(r, cp);
    i = fim;
  }
  return r;
}

}  // namespace

std::string DesescaparXml(std::string_view s) { return TrocarReferencias(s, &ReferenciaXml); }

std::string DesescaparResposta(std::string_view s) {
  const std::string texto = TrocarReferencias(s, [](std::string_view nome) {
    const char32_t cp = ReferenciaXml(nome);
    return cp != 0 ? cp : AcentoHtml(nome);
  });
  // An accent escaped twice ("&amp;aacute;") is a reference of the inner document, which no
  // XML reader knows: it is the letter too.
  return TrocarAcentosHtml(texto);
}

std::string TrocarAcentosHtml(std::string_view xml) { return TrocarReferencias(xml, &AcentoHtml); }

}  // namespace zelt
