// platform/xml/xml_limites.cpp
// The scan before the parse: size, the code units of the text's encoding, NUL characters and
// the attributes of each start tag. Linear, no allocation but for a message.
#include "platform/xml/xml_limites.hpp"

#include <libxml/encoding.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/core/exceptions.hpp"
#include "platform/core/numbers.hpp"
#include "platform/core/text.hpp"

namespace zelt {

namespace {

// The text as the parser reads it: code units of 1, 2 or 4 bytes in one byte order. Markup is
// ASCII, and in each accepted encoding an ASCII character is one unit of its own value that no
// other character contains (UTF-8 and the 8-bit sets keep bytes below 0x80 for ASCII; UTF-16
// surrogates lie above them).
template <int Largura, bool BigEndian>
struct TUnidades {
  const unsigned char* Bytes;
  std::uint32_t operator[](std::size_t i) const {
    const unsigned char* p = Bytes + i * Largura;
    std::uint32_t u = 0;
    for (int k = 0; k < Largura; ++k) u |= static_cast<std::uint32_t>(p[BigEndian ? k : Largura - 1 - k]) << (8 * (Largura - 1 - k));
    return u;
  }
};

[[noreturn]] void CaractereNulo(std::size_t byte) {
  // libxml2 ends the document at a NUL, so what follows it would be dropped unseen.
  throw EZeltXmlException("Documento XML com caractere nulo (byte " + FormatarInteiro(static_cast<std::int64_t>(byte)) + ")");
}

// The element's name as far as it is ASCII (the message only), at most 60 characters.
template <class U>
std::string NomeDoElemento(const U& u, std::size_t i, std::size_t n) {
  std::string nome;
  for (; i < n && nome.size() < 60; ++i) {
    const std::uint32_t c = u[i];
    if (c <= ' ' || c == '/' || c == '>' || c == '=' || c == '"' || c == '\'') break;
    nome += c < 0x7F ? static_cast<char>(c) : '?';
  }
  return nome;
}

// Every '<' that opens a start tag begins a window that ends at the tag's first '>' outside
// quotes, or at the next '<': the parser refuses a '<' inside a tag, attribute values included,
// so no start tag it reads reaches past it. Each attribute it reads holds one '=' outside
// quotes in that window; counting them bounds the attributes whatever state (text, comment,
// error recovery) the parser is in. Every unit is looked at once, in or out of a window.
// The window whose name starts at unit i; returns the unit after it.
template <class U>
std::size_t FimDaEtiqueta(const U& u, std::size_t i, std::size_t n, int largura,
                          std::size_t maximo) {
  const std::size_t nome = i;
  std::size_t atributos = 0;
  std::uint32_t aspas = 0;
  for (; i < n; ++i) {
    const std::uint32_t e = u[i];
    if (e == 0) CaractereNulo(i * largura + 1);
    if (e == '<') break;
    if (aspas != 0) {
      if (e == aspas) aspas = 0;
    } else if (e == '"' || e == '\'') {
      aspas = e;
    } else if (e == '>') {
      return i + 1;
    } else if (e == '=' && ++atributos > maximo) {
      throw EZeltXmlException("Elemento XML " + NomeDoElemento(u, nome, n) + " com mais de " +
                              FormatarInteiro(static_cast<std::int64_t>(maximo)) + " atributos");
    }
  }
  return i;
}

template <class U>
void Varrer(const U& u, std::size_t n, int largura, std::size_t maximo) {
  std::size_t i = 0;
  while (i < n) {
    const std::uint32_t c = u[i];
    if (c == 0) CaractereNulo(i * largura + 1);
    ++i;
    if (c != '<' || i >= n) continue;
    const std::uint32_t primeiro = u[i];
    if (primeiro == '!' || primeiro == '?' || primeiro == '/') continue;  // no start tag
    i = FimDaEtiqueta(u, i, n, largura, maximo);
  }
}

// The bytes that end a run inside a start tag's window.
constexpr std::array<bool, 256> kMarcasDaEtiqueta = [] {
  std::array<bool, 256> t{};
  for (unsigned char c : {'<', '>', '"', '\'', '='}) t[c] = true;
  return t;
}();

// FimDaEtiqueta over one-byte units with no NUL among them: the runs between the bytes that
// matter are skipped by a table look-up each, a text's tags being half its bytes.
std::size_t FimDaEtiquetaBytes(const unsigned char* p, std::size_t i, std::size_t n,
                               std::size_t maximo) {
  const std::size_t nome = i;
  std::size_t atributos = 0;
  while (true) {
    while (i < n && !kMarcasDaEtiqueta[p[i]]) ++i;
    if (i >= n) return i;
    const unsigned char e = p[i];
    if (e == '<') return i;
    if (e == '>') return i + 1;
    if (e == '=') {
      if (++atributos > maximo) {
        const TUnidades<1, false> u{p};
        throw EZeltXmlException("Elemento XML " + NomeDoElemento(u, nome, n) + " com mais de " +
                                FormatarInteiro(static_cast<std::int64_t>(maximo)) + " atributos");
      }
      ++i;
      continue;
    }
    // A quoted value runs to its closing quote, or to a '<', which ends the window anyway.
    for (++i; i < n && p[i] != e && p[i] != '<'; ++i) {
    }
    if (i >= n || p[i] == '<') return i;
    ++i;
  }
}

// Whether no run of bytes between two '<' (nor the one before the first) holds more than maximo
// '=': a start tag's window lies inside such a run, so none can then hold more attributes,
// whatever its quotes. Sixteen bytes at a time where the machine allows: most runs hold none.
bool PoucosIguaisEntreEtiquetas(const unsigned char* p, std::size_t n, std::size_t maximo) {
  std::size_t iguais = 0;
  std::size_t i = 0;
  const auto byte = [&](unsigned char c) {
    if (c == '<') iguais = 0;
    else if (c == '=') ++iguais;
    return iguais <= maximo;
  };
#if defined(__SSE2__)
  const __m128i menor = _mm_set1_epi8('<');
  const __m128i igual = _mm_set1_epi8('=');
  for (; i + 16 <= n; i += 16) {
    const __m128i bloco = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(bloco, igual)) == 0) {
      if (_mm_movemask_epi8(_mm_cmpeq_epi8(bloco, menor)) != 0) iguais = 0;
      continue;
    }
    for (std::size_t k = i; k < i + 16; ++k)
      if (!byte(p[k])) return false;
  }
#endif
  for (; i < n; ++i)
    if (!byte(p[i])) return false;
  return true;
}

// The same scan over a text of one-byte units: the first NUL found at once (the scan ends
// there); the windows are only walked when some run between tags holds more '=' than a tag
// may hold attributes, and then the text between tags is skipped by memchr.
void VarrerBytes(std::string_view xml, std::size_t maximo) {
  const char* const p = xml.data();
  const TUnidades<1, false> u{reinterpret_cast<const unsigned char*>(p)};
  const void* nulo = std::memchr(p, 0, xml.size());
  const std::size_t n =
      nulo ? static_cast<std::size_t>(static_cast<const char*>(nulo) - p) : xml.size();
  std::size_t i = PoucosIguaisEntreEtiquetas(u.Bytes, n, maximo) ? n : 0;
  while (i < n) {
    const void* menor = std::memchr(p + i, '<', n - i);
    if (menor == nullptr) break;
    i = static_cast<std::size_t>(static_cast<const char*>(menor) - p) + 1;
    if (i >= n) break;
    const char primeiro = p[i];
    if (primeiro == '!' || primeiro == '?' || primeiro == '/') continue;  // no start tag
    i = FimDaEtiquetaBytes(u.Bytes, i, n, maximo);
  }
  if (nulo != nullptr) CaractereNulo(n + 1);
}

// The value of encoding="..." in the XML declaration at unit i (after any byte-order mark), in
// capitals; empty when there is no declaration or it names none.
template <class U>
std::string CodificacaoDeclarada(const U& u, std::size_t i, std::size_t n) {
  const auto ascii = [&](std::size_t k) -> char {
    const std::uint32_t c = u[k];
    return c < 0x80 ? static_cast<char>(c) : '\x80';
  };
  std::string declaracao;
  for (std::size_t k = i; k < n && declaracao.size() < 400; ++k) {
    declaracao += ascii(k);
    if (declaracao.ends_with("?>")) break;
  }
  if (!declaracao.starts_with("<?xml") || !declaracao.ends_with("?>")) return {};
  auto p = declaracao.find("encoding");
  if (p == std::string::npos) return {};
  p = declaracao.find_first_not_of(" \t\r\n", p + 8);
  if (p == std::string::npos || declaracao[p] != '=') return {};
  p = declaracao.find_first_not_of(" \t\r\n", p + 1);
  if (p == std::string::npos || (declaracao[p] != '"' && declaracao[p] != '\'')) return {};
  const auto fim = declaracao.find(declaracao[p], p + 1);
  if (fim == std::string::npos) return {};
  return MaiusculasAscii(declaracao.substr(p + 1, fim - p - 1));
}

// Whether the parser, having read the first bytes in units of this width, goes on reading
// units of the same kind after the declaration names the encoding: libxml2 switches its decoder
// to the declared one, and in any encoding but these the scan above would misread markup.
bool DeclaracaoAceita(const std::string& nome, int largura, bool bigEndian) {
  if (nome.empty()) return true;
  const auto comeca = [&](std::string_view p) { return nome.starts_with(p); };
  switch (largura) {
    case 1:
      return nome == "UTF-8" || nome == "UTF8" || nome == "US-ASCII" || nome == "ASCII" ||
             nome == "LATIN1" || nome == "ISO-LATIN-1" || comeca("ISO-8859-") || comeca("ISO_8859-") ||
             comeca("ISO8859-") || comeca("WINDOWS-125") || comeca("CP125") ||
             nome == "UTF-16" || nome == "UTF16";  // an 8-bit text labelled UTF-16 stays 8-bit
    case 2:
      return nome == "UTF-16" || nome == "UTF16" || nome == (bigEndian ? "UTF-16BE" : "UTF-16LE");
    default:
      return nome == "UCS-4" || nome == "UCS4" || nome == "ISO-10646-UCS-4";
  }
}

template <int Largura, bool BigEndian>
void ConferirComo(std::string_view xml, const TZeltXmlLimites& limites) {
  const TUnidades<Largura, BigEndian> u{reinterpret_cast<const unsigned char*>(xml.data())};
  const std::size_t n = xml.size() / Largura;
  if (xml.size() % Largura != 0)
    throw EZeltXmlException("Documento XML termina no meio de um caractere");
  std::size_t inicio = 0;  // past the byte-order mark
  if (Largura == 1 && xml.starts_with("\xEF\xBB\xBF")) inicio = 3;
  if (Largura > 1 && n > 0 && u[0] == 0xFEFF) inicio = 1;
  const std::string declarada = CodificacaoDeclarada(u, inicio, n);
  if (!DeclaracaoAceita(declarada, Largura, BigEndian))
    throw EZeltXmlException("Codificação não aceita no documento XML: " + declarada);
  if constexpr (Largura == 1)
    VarrerBytes(xml, limites.AtributosPorElemento);
  else
    Varrer(u, n, Largura, limites.AtributosPorElemento);
}

}  // namespace

void ConferirTamanhoXml(std::uintmax_t bytes, const TZeltXmlLimites& limites) {
  if (bytes > limites.TamanhoMaximo)
    throw EZeltXmlException("Documento XML com " + FormatarInteiro(static_cast<std::int64_t>(bytes)) +
                            " bytes excede o limite de " +
                            FormatarInteiro(static_cast<std::int64_t>(limites.TamanhoMaximo)) + " bytes");
}

void ConferirLimitesXml(std::string_view xml, const TZeltXmlLimites& limites) {
  ConferirTamanhoXml(xml.size(), limites);
  // The parser picks its decoder from the first four bytes the same way.
  const int amostra = static_cast<int>(std::min<std::size_t>(xml.size(), 4));
  switch (xmlDetectCharEncoding(reinterpret_cast<const unsigned char*>(xml.data()), amostra)) {
    case XML_CHAR_ENCODING_UTF16LE: return ConferirComo<2, false>(xml, limites);
    case XML_CHAR_ENCODING_UTF16BE: return ConferirComo<2, true>(xml, limites);
    case XML_CHAR_ENCODING_UCS4LE: return ConferirComo<4, false>(xml, limites);
    case XML_CHAR_ENCODING_UCS4BE: return ConferirComo<4, true>(xml, limites);
    case XML_CHAR_ENCODING_EBCDIC:
      throw EZeltXmlException("Codificação não aceita no documento XML: EBCDIC");
    case XML_CHAR_ENCODING_UCS4_2143:
    case XML_CHAR_ENCODING_UCS4_3412:
      throw EZeltXmlException("Codificação não aceita no documento XML: UCS-4");
    default: return ConferirComo<1, false>(xml, limites);
  }
}

}  // namespace zelt
