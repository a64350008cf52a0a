// platform/core/text.hpp
// Text helpers. Text is UTF-8 in std::string everywhere; widths and lengths count characters
// (code points), never bytes, so "Conceição" is 9 characters wide.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zelt {

// Number of characters (code points) of a UTF-8 text.
std::size_t ComprimentoTexto(std::string_view s);
// The characters [inicio, inicio + quantos) of s, counted in characters (0-based).
std::string SubTexto(std::string_view s, std::size_t inicio, std::size_t quantos = std::string_view::npos);

std::string SomenteNumeros(std::string_view s);          // keeps 0-9
std::string SomenteLetrasENumeros(std::string_view s);   // keeps A-Z, a-z, 0-9
bool SaoSomenteNumeros(std::string_view s);              // true for a non-empty text of 0-9 only

// Pads to width with fill, or cuts to the first width characters.
std::string PadEsquerda(std::string_view s, std::size_t width, char fill = ' ');   // fill on the left
std::string PadDireita(std::string_view s, std::size_t width, char fill = ' ');    // fill on the right
std::string PadCentro(std::string_view s, std::size_t width, char fill = ' ');
// Fills on the left up to width but never cuts: "7" -> "007"; "1234" stays "1234" for 3.
std::string CompletarEsquerda(std::string_view s, std::size_t width, char fill = '0');

std::string RemoverZerosEsquerda(std::string_view s);    // "000120" -> "120"; "000" -> ""

// Remove every character up to and including the blank (control characters too) at the ends.
std::string Trim(std::string_view s);
std::string TrimEsquerda(std::string_view s);
std::string TrimDireita(std::string_view s);
// The same rules without a copy: a view into s.
std::string_view TrimView(std::string_view s);
std::string_view TrimDireitaView(std::string_view s);

// Letter case of ASCII letters and of the accented letters of Latin-1.
std::string Maiusculas(std::string_view s);
std::string Minusculas(std::string_view s);
// Whole-text comparison ignoring letter case (as Maiusculas folds it).
bool IgualSemCaixa(std::string_view a, std::string_view b);
// Whether texto holds procurado (ASCII, lower case) with any letter case of its ASCII letters;
// no copy of texto is made, which matters for whole documents.
//   ContemSemCaixaAscii("<ds:Signature>", "<ds:signature")   // true
bool ContemSemCaixaAscii(std::string_view texto, std::string_view procurado);
// Only a-z become capitals; accented letters and every other byte stay (tag and code names).
std::string MaiusculasAscii(std::string_view s);
bool ComecaCom(std::string_view s, std::string_view prefixo);
bool TerminaCom(std::string_view s, std::string_view sufixo);

// The accent filter, as the Windows-1252 code page behaves: an accented Latin letter becomes
// its base letter (ç -> c, Ã -> A), a character of that code page outside printable ASCII
// becomes a blank (tabs too) except LF, CR and BS, which stay; a character outside the code
// page becomes '?'.
std::string TiraAcentos(std::string_view s);

// Windows-1252 bytes <-> UTF-8 text. A character outside the code page becomes '?'.
std::string Utf8ParaWindows1252(std::string_view utf8);
std::string Windows1252ParaUtf8(std::string_view bytes);
bool Utf8Valido(std::string_view s);
// "\xHH" (two hexadecimal digits) stands for the character of code HH of Windows-1252, as the
// INI texts that other programs hand over escape what they cannot write:
//   DecodificarEscapesHex("a\\x41\\xE7")   // "aAç"; a "\x" without two digits stays
std::string DecodificarEscapesHex(std::string_view s);
// Appends the UTF-8 bytes of one code point (1 to 4 bytes).
void AcrescentarUtf8(std::string& destino, char32_t cp);
// Decodes the character at pos and moves pos past it. A byte that starts no well-formed
// sequence is consumed alone and answered as kCaractereInvalido.
inline constexpr char32_t kCaractereInvalido = 0xFFFFFFFF;
char32_t LerCaractereUtf8(std::string_view s, std::size_t& pos);

// Every occurrence of de, left to right, without rescanning what was put in; an empty de
// changes nothing.
std::string SubstituirTudo(std::string_view s, std::string_view de, std::string_view para);
// Every piece between separators, empty ones too: "a;;b;" -> {"a", "", "b", ""}; "" -> {}.
std::vector<std::string> Dividir(std::string_view s, char separador);
// The text after the first abre up to the next fecha; empty when either is missing.
//   TrechoEntre("<a><b>1</b></a>", "<b>", "</b>")   // "1"
std::string_view TrechoEntre(std::string_view s, std::string_view abre, std::string_view fecha);

// The text as one line, for a file read line by line (an INI value, a log line): each line
// break (CR LF, CR or LF, and the Unicode ones: U+0085, U+2028, U+2029) becomes " | ", other
// control characters (C0, DEL, C1) go, and each byte that is not UTF-8 becomes U+FFFD: the
// result is valid UTF-8.
//   EmUmaLinha("a\r\nb\tc")   // "a | bc"
std::string EmUmaLinha(std::string_view texto);

// A text from outside (what a server wrote, a file others may write, a certificate's field) as
// it may be quoted in a message shown to the user or kept in a log: at most maximo characters
// (then "…" ends it), every control character (C0, DEL, C1, line breaks included), every bidi
// control (U+061C, U+200E, U+200F, U+202A-U+202E, U+2066-U+2069) and each byte that is not UTF-8
// replaced by U+FFFD. No terminal escape, no right-to-left override reaches the line, nothing
// can make the quote read as another message, and the result is valid UTF-8.
//   CitarTextoDeFora("http://a/\u202Eatad", 80)   // "http://a/\uFFFDatad"
//   CitarTextoDeFora(std::string(70000, 'x'), 5)  // "xxxxx…"
inline constexpr std::size_t kCitacaoMaxima = 200;
std::string CitarTextoDeFora(std::string_view texto, std::size_t maximo = kCitacaoMaxima);

// XML text decoded: the five predefined entities and character references (decimal or hex,
// a valid code point) become their characters; anything else, a bare "&" too, stays as
// written. "A &amp; B &#233;" -> "A & B é".
std::string DesescaparXml(std::string_view s);

// The escaped result of a service answer decoded: what DesescaparXml decodes, and the named
// references of the accented letters the authorities write (&aacute; &Aacute; &acirc; &Acirc;
// &atilde; &Atilde; &agrave; &Agrave; &eacute; &Eacute; &ecirc; &Ecirc; &iacute; &Iacute;
// &oacute; &Oacute; &otilde; &Otilde; &ocirc; &Ocirc; &uacute; &Uacute; &uuml; &Uuml; &ccedil;
// &Ccedil;), also when escaped once more ("&amp;ccedil;"), since the decoded document could not
// hold them. "Rejei&ccedil;&atilde;o" -> "Rejeição".
std::string DesescaparResposta(std::string_view s);

// The XML with only those named accent references replaced by their letters (no XML reader
// knows them); every other reference stays as written.
std::string TrocarAcentosHtml(std::string_view xml);

// The text as XML character data or attribute value: & < > " ' become &amp; &lt; &gt; &quot;
// &#39;; every other byte stays. "A & B" -> "A &amp; B".
std::string EscaparXml(std::string_view s);

}  // namespace zelt
