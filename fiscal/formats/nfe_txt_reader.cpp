// fiscal/formats/nfe_txt_reader.cpp
#include "fiscal/formats/nfe_txt_reader.hpp"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <utility>

#include "fiscal/formats/nfe_txt_layout.hpp"
#include "fiscal/model/pcn_conversao.hpp"
#include "fiscal/model/pcn_conversao_nfe.hpp"
#include "platform/core/exceptions.hpp"
#include "platform/core/text.hpp"

namespace zelt {
namespace {

// The three marks differ in their first byte, so the order in which TextoDoArquivo tests them does
// not matter.
constexpr std::string_view kMarcaUtf8 = "\xEF\xBB\xBF";
constexpr std::string_view kMarcaUtf16LE = "\xFF\xFE";
constexpr std::string_view kMarcaUtf16BE = "\xFE\xFF";

// UTF-16 without its mark, as UTF-8, through iconv. With parcial the bytes are the start of a
// file: a character cut at their end is left out instead of failing.
std::string Utf16ParaUtf8(std::string_view bytes, const char* codificacao, const std::filesystem::path& arquivo,
                          bool parcial) {
  // Builds the exception without throwing it, so that both failure points below raise the same
  // message with a visible throw.
  const auto falha = [&] {
    return EZeltException("Arquivo TXT " + arquivo.string() + " não pôde ser lido como UTF-16");
  };
  iconv_t cd = iconv_open("UTF-8", codificacao);
  // iconv_open reports failure as the value -1, not as null. The test has to come before the guard
  // below, which would otherwise hand -1 to iconv_close.
  if (cd == reinterpret_cast<iconv_t>(-1)) throw falha();
  // Closes the descriptor on each way out, including the throw after a failed conversion.
  const std::unique_ptr<void, int (*)(iconv_t)> fechar(cd, iconv_close);
  // Sized for the worst case, so the conversion cannot stop for lack of room: 10 bytes are 5 units
  // and need at most 15 bytes of UTF-8, and the buffer has 24.
  std::string saida(bytes.size() * 2 + 4, '\0');  // a UTF-16 unit never takes more than 3 bytes
  // iconv takes a pointer to non-const input, hence the copy of the view.
  std::string entrada(bytes);
  char* pe = entrada.data();
  std::size_t restaEntrada = entrada.size();
  char* ps = saida.data();
  std::size_t restaSaida = saida.size();
  // EINVAL means the input ends inside a character. With parcial that is accepted and the text
  // converted so far is kept; for a whole file it is an error, as is an invalid sequence in either
  // case. errno has to be read right after the call, before anything else can change it.
  if (iconv(cd, &pe, &restaEntrada, &ps, &restaSaida) == static_cast<std::size_t>(-1) &&
      !(parcial && errno == EINVAL))
    throw falha();
  // iconv has lowered restaSaida by the bytes it wrote, so the difference is the length of the
  // text; the unused zero bytes are cut off here.
  saida.resize(saida.size() - restaSaida);
  return saida;
}

// The file's text as UTF-8: a byte-order mark names UTF-8 or UTF-16, else Windows-1252.
std::string TextoDoArquivo(std::string_view b, const std::filesystem::path& arquivo, bool parcial = false) {
  // The mark itself is left out of the text. If it stayed, the first line would not start with
  // "NOTAFISCAL" and the tests on the beginning of the line in CabecalhoDeTXT would fail.
  if (b.starts_with(kMarcaUtf8)) return std::string(b.substr(kMarcaUtf8.size()));
  if (b.starts_with(kMarcaUtf16LE)) return Utf16ParaUtf8(b.substr(2), "UTF-16LE", arquivo, parcial);
  if (b.starts_with(kMarcaUtf16BE)) return Utf16ParaUtf8(b.substr(2), "UTF-16BE", arquivo, parcial);
  return Windows1252ParaUtf8(b);
}

// The first line of an NF-e TXT file, as the format defines it (letter case counts).
bool CabecalhoDeTXT(std::string_view linha) {
  // The first two forms must open the line. The third, with its bar, may stand anywhere in it, so
  // a line with other text before "NOTAFISCAL|" is accepted as well.
  return linha.starts_with("NOTAFISCAL") || linha.starts_with("NOTA FISCAL") ||
         linha.find("NOTAFISCAL|") != std::string_view::npos;
}

// Bytes of a file read before its header is judged. The header record is "NOTAFISCAL|" and a
// count; a first line that does not end within these bytes is no such header.
constexpr std::size_t kBytesDoCabecalho = 64 * 1024;

// The number of item records ("H", any letter case) among the lines.
std::size_t ContarItens(const std::vector<std::string>& linhas) {
  // Counts "H" alone or "H|...", which are the lines LerRegistro would hand to LerDet. An id that
  // merely begins with H, such as "HA|", is not counted.
  std::size_t n = 0;
  for (const std::string& l : linhas)
    if ((l.starts_with('H') || l.starts_with('h')) && (l.size() == 1 || l[1] == '|')) ++n;
  return n;
}

// Lines split at CR LF, LF or CR; a final line break opens no further line.
std::vector<std::string> Linhas(std::string_view texto) {
  std::vector<std::string> linhas;
  // Only an estimate to save reallocations: a text broken by CR alone has no LF to count, and the
  // vector then grows as needed.
  linhas.reserve(static_cast<std::size_t>(std::count(texto.begin(), texto.end(), '\n')) + 1);
  std::size_t inicio = 0;
  while (inicio < texto.size()) {
    // An empty line between two breaks is kept as an empty string: "a", LF, LF, "b" gives "a", ""
    // and "b".
    const std::size_t fim = texto.find_first_of("\r\n", inicio);
    if (fim == std::string_view::npos) {
      linhas.emplace_back(texto.substr(inicio));
      break;
    }
    linhas.emplace_back(texto.substr(inicio, fim - inicio));
    // CR LF is stepped over as one break, but LF CR counts as two. The layout text ends its lines
    // in LF CR, so it yields an empty line after each layout line, which LerTxt skips.
    inicio = fim + (texto[fim] == '\r' && fim + 1 < texto.size() && texto[fim + 1] == '\n' ? 2 : 1);
  }
  return linhas;
}

// Compares a layout tag with the tag a reader asks for. Only the second argument is folded to
// upper case, so the first must already be: ("CUF", "cUF") matches, ("cUF", "CUF") does not. The
// folding covers ASCII letters only.
bool MesmaTag(std::string_view maiuscula, std::string_view tag) {
  if (maiuscula.size() != tag.size()) return false;
  for (std::size_t i = 0; i < tag.size(); ++i) {
    char c = tag[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != maiuscula[i]) return false;
  }
  return true;
}

// Drops leading spaces, tabs and other control bytes. The cast matters where char is signed: the
// bytes of accented UTF-8 letters would be negative there, compare below the space and be
// stripped.
std::string_view SemBrancosNaFrente(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  return s;
}

// Being noreturn, it lets the functions that call it in a catch block or a default case end
// without a return value.
[[noreturn]] void ConteudoInvalido(std::string_view tag, std::string_view valor) {
  throw EZeltException("Erro ao ler o campo " + std::string(tag) + ". Conteúdo inválido = " + std::string(valor));
}

// A number's text in the form Currency and from_chars read: an optional minus sign, then
// digits with "." before the decimals. The last "." or "," is the decimal point, the others
// group thousands: "1.234,56" -> "1234.56", "-10,5" -> "-10.5", "" -> "0". Anything else
// leaves ok false.
std::string NumeroNormalizado(std::string_view texto, bool& ok) {
  std::string_view s = TrimView(texto);
  // The leading 0 gives from_chars a digit in each case: "" becomes "0" and ",5" becomes "0.5". It
  // also stays in front of other numbers without changing their value, so "-10,5" comes out as
  // "-010.5".
  std::string r = "0";
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
    // A plus sign is accepted but not copied, because from_chars does not take one.
    if (s.front() == '-') r = "-0";
    s.remove_prefix(1);
  }
  // Found after the sign is removed, so that it counts from the same start as the index in the
  // loop. A lone separator is taken as the decimal point: "1.234" means one and a fraction, not a
  // thousand.
  const std::size_t ultimo = s.find_last_of(".,");
  ok = true;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c >= '0' && c <= '9')
      r += c;
    else if (c == '.' || c == ',')
      r += i == ultimo ? "." : "";
    else
      ok = false;
  }
  // A separator at the end, as in "5,", would leave "05."; the added zero makes it "05.0".
  if (r.back() == '.') r += '0';
  return r;
}

// Digits at 1-based positions [inicio, inicio + quantos) of s; false when any is missing or
// is no digit.
bool Digitos(std::string_view s, std::size_t inicio, std::size_t quantos, int& valor) {
  // inicio counts from 1 and must not be 0. For "2024-01-02", inicio 6 and quantos 2 read the
  // characters at indexes 5 and 6, "01". The separators between the groups are not looked at by
  // this function or its callers.
  if (s.size() < inicio - 1 + quantos) return false;
  valor = 0;
  for (std::size_t i = inicio - 1; i < inicio - 1 + quantos; ++i) {
    // On this exit valor may hold the digits read so far, so callers use it only after a true
    // result.
    if (s[i] < '0' || s[i] > '9') return false;
    valor = valor * 10 + (s[i] - '0');
  }
  return true;
}

}  // namespace

// Loads the lines that LerTxt interprets and has to run before it. False means that the path is no
// regular file or cannot be opened; true means only that there is content to judge, since a file
// of another format also gives true.
bool TNFeRTXT::CarregarArquivo(const std::filesystem::path& arquivo) {
  std::error_code ec;
  // The overload with an error code answers false for a missing or unreachable path instead of
  // raising.
  if (!std::filesystem::is_regular_file(arquivo, ec)) return false;
  std::ifstream in(arquivo, std::ios::binary);
  if (!in) return false;
  // Any file is offered to this reader first: the header is judged on the file's first bytes,
  // and a file that does not open as an NF-e TXT file is read no further.
  std::string bytes(kBytesDoCabecalho, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  // The end of the file is noticed only when the read asks for more than there is. A file of
  // exactly 65536 bytes therefore counts as not complete here; the later append then simply adds
  // nothing.
  const bool inteiro = in.eof();
  if (!inteiro) {
    // The bytes may stop in the middle of a UTF-16 character, hence the partial mode.
    const std::string inicio = TextoDoArquivo(bytes, arquivo, true);
    const std::size_t fim = inicio.find_first_of("\r\n");
    if (fim == std::string::npos || !CabecalhoDeTXT(std::string_view(inicio).substr(0, fim))) {
      // Keeps a single line on purpose: LerTxt refuses content of fewer than two lines, so the
      // file is turned down there and not here. If no line break was found, fim is npos and the
      // whole decoded start is kept.
      FConteudoArquivo.assign(1, inicio.substr(0, fim));
      return true;
    }
    // The rest is added to the raw bytes, not to the decoded start, and the whole is decoded again
    // below. A character cut at the 64 KB limit is thereby made whole.
    bytes.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // A file that fitted into the first read arrives here without a look at its header; LerTxt does
  // that. An empty file gives no lines at all.
  FConteudoArquivo = Linhas(TextoDoArquivo(bytes, arquivo));
  return true;
}

// Turns the loaded lines into the document. The checks come first and change nothing: false means
// not an NF-e TXT file of a known version. After them the version, the layout and the document are
// filled in that order, since the record readers depend on the first two. Nothing here empties
// FNFe, so it should be a fresh document when the call starts.
bool TNFeRTXT::LerTxt() {
  // A file of one line lacks the version line: not an NF-e TXT file either.
  if (FConteudoArquivo.size() < 2) return false;
  // Needed here too, because CarregarArquivo judges the header only of files longer than its first
  // read.
  if (!CabecalhoDeTXT(FConteudoArquivo[0])) return false;
  const std::string& linhaVersao = FConteudoArquivo[1];
  // The version is taken by position, not by splitting at the bars: in a line such as "A|4.00|..."
  // it is the four characters that follow "A|". A line laid out in another way gives a text
  // without a layout, and the file is refused.
  const std::string versao = SubTexto(linhaVersao, 2, 4);
  const std::string layout = MontarLayoutTXT(versao);
  if (layout.empty()) return false;
  // An NF-e holds at most 990 items; a file of more is refused before the document changes.
  if (const std::size_t itens = ContarItens(FConteudoArquivo); itens > kMaximoItens)
    throw EZeltException("Arquivo TXT com " + std::to_string(itens) + " itens: uma NF-e tem no máximo " +
                         std::to_string(kMaximoItens) + " itens");

  FVersao = versao;
  // A reader used before still holds the previous file's layout, and emplace below would leave an
  // entry with the same key as it was.
  FLayout.clear();
  // The vector returned by Linhas lives until the loop ends, so the views into its strings stay
  // valid.
  for (const std::string_view linha : Linhas(layout)) {
    const std::size_t fecha = linha.find('>');
    // Skips what is no layout line, such as the empty lines that the LF CR endings produce.
    if (fecha == std::string_view::npos) continue;
    // For "<I80>     I80|NLOTE¨|QLOTE¨" the text after ">" is trimmed and split into "I80",
    // "NLOTE¨" and "QLOTE¨". The first part becomes the key, the others become the tags in their
    // order.
    const std::vector<std::string> partes = Dividir(TrimView(linha.substr(fecha + 1)), '|');
    if (partes.empty()) continue;
    std::vector<std::string> tags;
    for (std::size_t i = 1; i < partes.size(); ++i) {
      std::string_view tag = partes[i];
      // The closing sign is one character but more than one byte in UTF-8, so the length of the
      // whole literal is removed. A sign left behind would keep MesmaTag from ever matching the
      // tag.
      if (tag.ends_with("\u00A8")) tag.remove_suffix(std::string_view("\u00A8").size());
      tags.emplace_back(tag);
    }
    FLayout.emplace(partes[0], std::move(tags));
  }

  // Also taken by position, which works because the version before it has exactly four characters.
  FNFe.infNFe.ID = SubTexto(linhaVersao, 7);
  double numero = 0;
  // from_chars reads "4.00" as 4 whatever the locale; a locale with a decimal comma would mislead
  // functions such as strtod.
  std::from_chars(versao.data(), versao.data() + versao.size(), numero);  // one of the four texts
  FNFe.infNFe.Versao = numero;
  // Starts at the version line, whose id has no reader and is passed over. The order of the file
  // matters, since many readers add to the latest item, reference or payment. A value that cannot
  // be read raises from within this loop, with the records before it already in the document.
  for (std::size_t i = 1; i < FConteudoArquivo.size(); ++i) LerRegistro(FConteudoArquivo[i]);
  return true;
}

// Splits one line at its bars and runs the reader of its kind. It sets the state that the value
// methods share: FRegistro owns the text, FValores holds views into it, and FTags names the
// values. A view from an earlier record must not be used after this call.
void TNFeRTXT::LerRegistro(std::string_view linha) {
  FRegistro.assign(linha);  // the values below are views into it
  const std::string_view registro = FRegistro;
  FValores.clear();
  std::size_t inicio = 0;
  for (;;) {
    const std::size_t barra = registro.find('|', inicio);
    // With no further bar the count is npos, which takes the rest of the line. "I80|L-01|5|" gives
    // "I80", "L-01", "5" and an empty last value, so index 0 is the id and is present even for an
    // empty line.
    FValores.push_back(registro.substr(inicio, barra == std::string_view::npos ? barra : barra - inicio));
    if (barra == std::string_view::npos) break;
    inicio = barra + 1;
  }
  // Upper-cased because the layout keys and the reader table are: "C02a" in the file is found as
  // "C02A".
  FID = MaiusculasAscii(FValores[0]);
  if (FID.empty()) return;
  const auto layout = FLayout.find(FID);
  // A kind that the layout of this version lacks leaves FTags null. Its reader still runs if there
  // is one, and Bruto then returns empty for each tag. The pointer refers into FLayout, which must
  // not change while records are read.
  FTags = layout == FLayout.end() ? nullptr : &layout->second;
  if (const TLeitorRegistro leitor = LeitorDe(FID)) (this->*leitor)();
}

// The value as it stands in the file, with its leading blanks, unlike Bruto. Empty when the record
// kind has no layout, the layout has no such tag or the line ends before the value.
std::string TNFeRTXT::RetornarConteudoTag(std::string_view tag) const {
  if (FTags == nullptr) return {};
  const auto it = std::find_if(FTags->begin(), FTags->end(), [&](const std::string& t) { return MesmaTag(t, tag); });
  // One is added because FValores starts with the record id: the first tag belongs to FValores[1].
  const auto posicao = static_cast<std::size_t>(it - FTags->begin()) + 1;
  if (it == FTags->end() || posicao >= FValores.size()) return {};
  return std::string(FValores[posicao]);
}

// The lookup behind the typed value methods. It returns a view into the current record, so the
// result has to be used or copied before the next record is read. A line shorter than its layout
// is normal: for "I80|L-01" the tag qLote reads as empty.
std::string_view TNFeRTXT::Bruto(std::string_view tag) const {
  if (FTags == nullptr) return {};
  for (std::size_t i = 0; i < FTags->size(); ++i)
    if (MesmaTag((*FTags)[i], tag)) return i + 1 < FValores.size() ? SemBrancosNaFrente(FValores[i + 1]) : std::string_view();
  return {};
}

std::string TNFeRTXT::Texto(std::string_view tag) const {
  const std::string_view s = Bruto(tag);
  // Tested before the entities, because text in a CDATA section is literal: only the markers are
  // removed, and "&amp;" inside it stays as written. Elsewhere "A &amp; B" becomes "A & B".
  if (s.find("<![CDATA[") != std::string_view::npos)
    return Trim(SubstituirTudo(SubstituirTudo(s, "<![CDATA[", ""), "]]>", ""));
  if (s.find('&') == std::string_view::npos) return Trim(s);
  return Trim(DesescaparXml(s));
}

// For values taken as written: trailing blanks stay and XML entities are not decoded, unlike
// Texto.
std::string TNFeRTXT::Esp(std::string_view tag) const { return std::string(Bruto(tag)); }

// The sign is kept and a decimal point makes the text no integer; any other character that is
// no digit is dropped ("12a3" -> 123), as the layout's integer fields have always been read.
int TNFeRTXT::Inteiro(std::string_view tag) const {
  const std::string_view bruto = Bruto(tag);
  const std::string_view s = TrimView(bruto);
  // A minus sign counts only in front; later ones are dropped like other characters. The 0 keeps
  // the text valid for from_chars when no digit follows.
  std::string digitos = !s.empty() && s.front() == '-' ? "-0" : "0";
  for (const char c : s) {
    if (c >= '0' && c <= '9') digitos += c;
    if (c == '.' || c == ',') ConteudoInvalido(tag, bruto);
  }
  int valor = 0;
  const auto [fim, erro] = std::from_chars(digitos.data(), digitos.data() + digitos.size(), valor);
  // Reached when the number does not fit an int, as with "3000000000". The message shows the text
  // of the file, not the digits picked from it.
  if (erro != std::errc() || fim != digitos.data() + digitos.size()) ConteudoInvalido(tag, bruto);
  return valor;
}

// An empty value gives zero. Whatever the conversion raises is replaced by the error that names
// the tag and shows the text as read.
Currency TNFeRTXT::Moeda(std::string_view tag) const {
  const std::string_view bruto = Bruto(tag);
  bool ok = false;
  const std::string numero = NumeroNormalizado(bruto, ok);
  if (!ok) ConteudoInvalido(tag, bruto);
  try {
    return Currency::FromStringHalfEven(numero);
  } catch (const std::exception&) {
    ConteudoInvalido(tag, bruto);
  }
}

double TNFeRTXT::Decimal(std::string_view tag) const {
  const std::string_view bruto = Bruto(tag);
  bool ok = false;
  const std::string numero = NumeroNormalizado(bruto, ok);
  double valor = 0;
  const auto [fim, erro] = std::from_chars(numero.data(), numero.data() + numero.size(), valor);
  // ok has to be tested as well: NumeroNormalizado leaves out characters it does not know, so
  // "12x" arrives as "012" and would parse without complaint.
  if (!ok || erro != std::errc() || fim != numero.data() + numero.size()) ConteudoInvalido(tag, bruto);
  return valor;
}

// An empty value gives a default TDateTime and no error. Text after the tenth character is
// ignored, so "2024-01-02T10:20:30" is read as its date.
TDateTime TNFeRTXT::Data(std::string_view tag) const {
  const std::string_view s = Bruto(tag);
  if (s.empty()) return {};
  int ano = 0, mes = 0, dia = 0;
  if (!Digitos(s, 1, 4, ano) || !Digitos(s, 6, 2, mes) || !Digitos(s, 9, 2, dia)) ConteudoInvalido(tag, s);
  try {
    return TDateTime::EncodeDate(ano, mes, dia);
  } catch (const std::exception&) {
    ConteudoInvalido(tag, s);
  }
}

// The time-zone offset after the seconds is dropped without shifting the clock.
TDateTime TNFeRTXT::DataHora(std::string_view tag) const {
  const std::string_view s = Bruto(tag);
  if (s.empty()) return {};
  int ano = 0, mes = 0, dia = 0, hora = 0, minuto = 0, segundo = 0;
  // In "2024-01-02T10:20:30-03:00" the hour starts at character 12, the minutes at 15 and the
  // seconds at 18. All must be present, so a date without a time is refused.
  if (!Digitos(s, 1, 4, ano) || !Digitos(s, 6, 2, mes) || !Digitos(s, 9, 2, dia) || !Digitos(s, 12, 2, hora) ||
      !Digitos(s, 15, 2, minuto) || !Digitos(s, 18, 2, segundo))
    ConteudoInvalido(tag, s);
  try {
    return TDateTime::EncodeDateTime(ano, mes, dia, hora, minuto, segundo);
  } catch (const std::exception&) {
    ConteudoInvalido(tag, s);
  }
}

TDateTime TNFeRTXT::Hora(std::string_view tag) const {
  const std::string_view s = Bruto(tag);
  if (s.empty()) return {};
  int hora = 0, minuto = 0, segundo = 0;
  // Expects the shape "10:20:30": the groups start at characters 1, 4 and 7, and seconds are
  // required.
  if (!Digitos(s, 1, 2, hora) || !Digitos(s, 4, 2, minuto) || !Digitos(s, 7, 2, segundo)) ConteudoInvalido(tag, s);
  try {
    return TDateTime::EncodeTime(hora, minuto, segundo);
  } catch (const std::exception&) {
    ConteudoInvalido(tag, s);
  }
}

// Reads a value by a field type given at run time; the record readers below call the typed methods
// directly.
TValorCampo TNFeRTXT::LerCampo(TZeltTipoCampo tipo, std::string_view tag) const {
  switch (tipo) {
    case TZeltTipoCampo::tcStr:
      return Texto(tag);
    case TZeltTipoCampo::tcEsp:
      return Esp(tag);
    case TZeltTipoCampo::tcInt:
      // The cast fixes the exact integer type that goes into the result, apart from the 64-bit
      // case below.
      return static_cast<std::int32_t>(Inteiro(tag));
    case TZeltTipoCampo::tcInt64: {
      const std::string_view bruto = Bruto(tag);
      bool ok = false;
      // Stricter than Inteiro: "12a3" is refused here instead of giving 123. A separator is
      // refused too, because one of them stays as a point and from_chars stops in front of it.
      const std::string numero = NumeroNormalizado(bruto, ok);
      std::int64_t valor = 0;
      const auto [fim, erro] = std::from_chars(numero.data(), numero.data() + numero.size(), valor);
      if (!ok || erro != std::errc() || fim != numero.data() + numero.size()) ConteudoInvalido(tag, bruto);
      return valor;
    }
    // The number of decimal places in the type makes no difference here: the value is returned as
    // read, without rounding to it.
    case TZeltTipoCampo::tcDe2:
    case TZeltTipoCampo::tcDe3:
    case TZeltTipoCampo::tcDe4:
    case TZeltTipoCampo::tcDe10:
      return Decimal(tag);
    case TZeltTipoCampo::tcDat:
      return Data(tag);
    case TZeltTipoCampo::tcDatHor:
      return DataHora(tag);
    case TZeltTipoCampo::tcHor:
      return Hora(tag);
    default:
      // A field type without a case above is refused even if the value is empty.
      ConteudoInvalido(tag, Bruto(tag));
  }
}

// ---- identification and references --------------------------------------------------------

void TNFeRTXT::LerIde() {
  TIde& ide = FNFe.Ide;
  ide.cUF = Inteiro("cUF");
  ide.cNF = Inteiro("cNF");
  ide.natOp = Texto("natOp");
  // From 4.00 on this indicator belongs to the payment and is read by LerPag.
  if (Anterior400()) ide.indPag = Codigo("indPag", IndicadorPagamentoDoCodigo);
  ide.modelo = Inteiro("mod");
  ide.serie = Inteiro("serie");
  ide.nNF = Inteiro("nNF");
  // The older layouts give the dates and the exit time in separate fields; from 3.10 on each is
  // one date with its time, and hSaiEnt is left as it was.
  if (Anterior310()) {
    ide.dEmi = Data("dEmi");
    ide.dSaiEnt = Data("dSaiEnt");
    ide.hSaiEnt = Hora("hSaiEnt");
  } else {
    ide.dEmi = DataHora("dhEmi");
    ide.dSaiEnt = DataHora("dhSaiEnt");
  }
  ide.tpNF = Codigo("tpNF", TipoNFeDoCodigo);
  ide.idDest = Codigo("idDest", DestinoOperacaoDoCodigo);
  ide.cMunFG = Inteiro("cMunFG");
  ide.tpImp = Codigo("tpImp", TipoImpressaoDoCodigo);
  ide.tpEmis = Codigo("tpEmis", TipoEmissaoDoCodigo);
  ide.cDV = Inteiro("cDV");
  ide.tpAmb = Codigo("tpAmb", TipoAmbienteDoCodigo);
  ide.finNFe = Codigo("finNFe", FinalidadeNFeDoCodigo);
  ide.indFinal = Codigo("indFinal", ConsumidorFinalDoCodigo);
  ide.indPres = Codigo("indPres", PresencaCompradorDoCodigo);
  ide.procEmi = Codigo("procEmi", ProcessoEmissaoDoCodigo);
  ide.verProc = Texto("verProc");
  ide.dhCont = DataHora("dhCont");
  ide.xJust = Texto("xJust");
}

// Each reference record, of whatever kind, opens its own entry in NFref, so the list keeps the
// order of the file.
void TNFeRTXT::LerRefNFe() { FNFe.Ide.NFref.New().refNFe = Esp("refNFe"); }

void TNFeRTXT::LerRefNF() {
  TRefNF& ref = FNFe.Ide.NFref.New().RefNF;
  ref.cUF = Inteiro("cUF");
  ref.AAMM = Esp("AAMM");
  ref.CNPJ = Esp("CNPJ");
  ref.modelo = Inteiro("mod");
  ref.serie = Inteiro("serie");
  ref.nNF = Inteiro("nNF");
}

void TNFeRTXT::LerRefNFP() {
  // The entry is kept at hand because refCTe belongs to it and not to the RefNFP group inside it.
  TNFrefCollectionItem& item = FNFe.Ide.NFref.New();
  TRefNFP& ref = item.RefNFP;
  ref.cUF = Inteiro("cUF");
  ref.AAMM = Esp("AAMM");
  ref.IE = Texto("IE");
  ref.modelo = Texto("mod");
  ref.serie = Inteiro("serie");
  ref.nNF = Inteiro("nNF");
  if (!Anterior310()) item.refCTe = Esp("refCTe");
}

// A producer's CNPJ or CPF without a reference before it has nowhere to go: nothing happens.
void TNFeRTXT::LerRefNFPCNPJ() {
  TNFrefCollection& refs = FNFe.Ide.NFref;
  // Goes to the latest reference of any kind, so this record has to follow directly on the
  // producer's reference it completes. CNPJ and CPF share one field, and the later record wins.
  if (!refs.Empty()) refs[static_cast<std::size_t>(refs.Count() - 1)].RefNFP.CNPJCPF = Esp("CNPJ");
}

void TNFeRTXT::LerRefNFPCPF() {
  TNFrefCollection& refs = FNFe.Ide.NFref;
  if (!refs.Empty()) refs[static_cast<std::size_t>(refs.Count() - 1)].RefNFP.CNPJCPF = Esp("CPF");
}

void TNFeRTXT::LerRefCTe() { FNFe.Ide.NFref.New().refCTe = Esp("refCTe"); }

void TNFeRTXT::LerRefECF() {
  TRefECF& ref = FNFe.Ide.NFref.New().RefECF;
  ref.modelo = Codigo("mod", ECFModRefDoCodigo);
  ref.nECF = Texto("nECF");
  ref.nCOO = Texto("nCOO");
}

// ---- parties ---------------------------------------------------------------------------------

namespace {

// Shared by address types that have the same field names but no common base. A free function has
// no record of its own, so the caller passes its Texto and Inteiro as callables.
template <class Endereco>
void LerEndereco(Endereco& e, const auto& texto, const auto& inteiro) {
  e.xLgr = texto("xLgr");
  e.nro = texto("nro");
  e.xCpl = texto("xCpl");
  e.xBairro = texto("xBairro");
  e.cMun = inteiro("cMun");
  e.xMun = texto("xMun");
  e.UF = texto("UF");
  e.CEP = inteiro("CEP");
  e.cPais = inteiro("cPais");
  e.xPais = texto("xPais");
  e.fone = texto("fone");
}

}  // namespace

void TNFeRTXT::LerEmit() {
  TEmit& emit = FNFe.Emit;
  emit.xNome = Texto("xNome");
  emit.xFant = Texto("xFant");
  emit.IE = Texto("IE");
  emit.IEST = Texto("IEST");
  emit.IM = Texto("IM");
  emit.CNAE = Texto("CNAE");
  emit.CRT = Codigo("CRT", CRTDoCodigo);
  // No layout gives C these fields: the emitter's document comes from C02 or C02a.
  emit.CNPJCPF = Texto("CNPJ");
  // The field is assigned without a condition just above, so a C record that comes after C02 would
  // clear the document number: C has to come first.
  if (emit.CNPJCPF.empty()) emit.CNPJCPF = Texto("CPF");
}

void TNFeRTXT::LerEmitCNPJ() {
  // Fills the number only while it is empty, so of C02 and C02a the first one with a value stands.
  // The recipient's records work the other way round and overwrite.
  if (FNFe.Emit.CNPJCPF.empty()) FNFe.Emit.CNPJCPF = Texto("CNPJ");
}

void TNFeRTXT::LerEmitCPF() {
  if (FNFe.Emit.CNPJCPF.empty()) FNFe.Emit.CNPJCPF = Texto("CPF");
}

void TNFeRTXT::LerEnderEmit() {
  TenderEmit& e = FNFe.Emit.EnderEmit;
  LerEndereco(e, [this](std::string_view t) { return Texto(t); }, [this](std::string_view t) { return Inteiro(t); });
  // A missing country and a written 0 look alike after Inteiro. Both become Brazil, and the name
  // from the file, if there was one, is replaced along with the code.
  if (e.cPais == 0) {
    e.cPais = 1058;
    e.xPais = "BRASIL";
  }
}

void TNFeRTXT::LerAvulsa() {
  TAvulsa& a = FNFe.Avulsa;
  a.CNPJ = Texto("CNPJ");
  a.xOrgao = Texto("xOrgao");
  a.matr = Texto("matr");
  a.xAgente = Texto("xAgente");
  a.fone = Texto("fone");
  a.UF = Texto("UF");
  a.nDAR = Texto("nDAR");
  a.dEmi = Data("dEmi");
  a.vDAR = Moeda("vDAR");
  a.repEmi = Texto("repEmi");
  a.dPag = Data("dPag");
}

void TNFeRTXT::LerDest() {
  TDest& d = FNFe.Dest;
  d.xNome = Texto("xNome");
  d.indIEDest = Codigo("indIEDest", IndIEDestDoCodigo);
  d.IE = Texto("IE");
  d.ISUF = Texto("ISUF");
  d.IM = Texto("IM");
  d.Email = Texto("email");
}

// Assigned without a test: if both E02 and E03 are present, the later one stands, even when it is
// empty.
void TNFeRTXT::LerDestCNPJ() { FNFe.Dest.CNPJCPF = Texto("CNPJ"); }
void TNFeRTXT::LerDestCPF() { FNFe.Dest.CNPJCPF = Texto("CPF"); }
void TNFeRTXT::LerDestEstrangeiro() { FNFe.Dest.idEstrangeiro = Texto("idEstrangeiro"); }

void TNFeRTXT::LerEnderDest() {
  TEnderDest& e = FNFe.Dest.EnderDest;
  LerEndereco(e, [this](std::string_view t) { return Texto(t); }, [this](std::string_view t) { return Inteiro(t); });
  // The same default as for the emitter, so a recipient abroad has to bring a country code in the
  // file.
  if (e.cPais == 0) {
    e.cPais = 1058;
    e.xPais = "BRASIL";
  }
}

namespace {

// Pick-up and delivery places keep a country of 0 when the file gives none.
void LerLocal(TLocal& l, const auto& texto, const auto& inteiro) {
  LerEndereco(l, texto, inteiro);
  l.Email = texto("email");
  l.IE = texto("IE");
}

}  // namespace

void TNFeRTXT::LerRetirada() {
  // There is one pick-up place, so a second F record overwrites these fields. Its document number
  // and name come from F02, F02a and F02b and are not touched here.
  LerLocal(FNFe.Retirada, [this](std::string_view t) { return Texto(t); }, [this](std::string_view t) { return Inteiro(t); });
}
void TNFeRTXT::LerRetiradaCNPJ() { FNFe.Retirada.CNPJCPF = Texto("CNPJ"); }
void TNFeRTXT::LerRetiradaCPF() { FNFe.Retirada.CNPJCPF = Texto("CPF"); }
void TNFeRTXT::LerRetiradaNome() { FNFe.Retirada.xNome = Texto("xNome"); }
void TNFeRTXT::LerEntrega() {
  LerLocal(FNFe.Entrega, [this](std::string_view t) { return Texto(t); }, [this](std::string_view t) { return Inteiro(t); });
}
void TNFeRTXT::LerEntregaCNPJ() { FNFe.Entrega.CNPJCPF = Texto("CNPJ"); }
void TNFeRTXT::LerEntregaCPF() { FNFe.Entrega.CNPJCPF = Texto("CPF"); }
void TNFeRTXT::LerEntregaNome() { FNFe.Entrega.xNome = Texto("xNome"); }
// Each GA02 or GA03 record adds one authorised party to the list.
void TNFeRTXT::LerAutXMLCNPJ() { FNFe.autXML.New().CNPJCPF = Texto("CNPJ"); }
void TNFeRTXT::LerAutXMLCPF() { FNFe.autXML.New().CNPJCPF = Texto("CPF"); }

// ---- items -----------------------------------------------------------------------------------

namespace {

// The latest entry of a list; an empty list raises its index error.
template <class Lista>
auto& Ultimo(Lista& lista) {
  return lista[static_cast<std::size_t>(lista.Count() - 1)];
}

}  // namespace

void TNFeRTXT::LerDet() {
  // Opens the item that the following item records fill: they all write to the last entry of Det,
  // so none of them may come before its H record.
  TDetCollectionItem& det = FNFe.Det.New();
  // Counted after New, so the first item gets number 1.
  det.Prod.nItem = FNFe.Det.Count();  // numbered by position, whatever the file's NItem says
  det.infAdProd = Texto("infAdProd");
}

void TNFeRTXT::LerProd() {
  TProd& p = Ultimo(FNFe.Det).Prod;
  p.cProd = Texto("cProd");
  p.cEAN = Texto("cEAN");
  p.xProd = Texto("xProd");
  p.NCM = Texto("NCM");
  p.EXTIPI = Texto("EXTIPI");
  p.CFOP = Esp("CFOP");
  p.uCom = Texto("uCom");
  p.qCom = Moeda("qCom");
  // The unit prices are read as double through Decimal; the quantities and amounts around them go
  // through Moeda.
  p.vUnCom = Decimal("vUnCom");
  p.vProd = Moeda("vProd");
  p.cEANTrib = Texto("cEANTrib");
  p.uTrib = Texto("uTrib");
  p.qTrib = Moeda("qTrib");
  p.vUnTrib = Decimal("vUnTrib");
  p.vFrete = Moeda("vFrete");
  p.vSeg = Moeda("vSeg");
  p.vDesc = Moeda("vDesc");
  p.vOutro = Moeda("vOutro");
  p.IndTot = Codigo("indTot", IndicadorTotalDoCodigo);
  p.xPed = Texto("xPed");
  p.nItemPed = Texto("nItemPed");
  p.nFCI = Texto("nFCI");
  if (Versao("4.00")) {
    p.indEscala = Codigo("indEscala", IndEscalaDoCodigo);
    p.CNPJFab = Texto("CNPJFab");
    p.cBenef = Texto("cBenef");
  }
}

void TNFeRTXT::LerNVE() { Ultimo(FNFe.Det).Prod.NVE.New().NVE = Texto("NVE"); }
void TNFeRTXT::LerCEST() { Ultimo(FNFe.Det).Prod.CEST = Texto("CEST"); }

void TNFeRTXT::LerDI() {
  TDICollectionItem& di = Ultimo(FNFe.Det).Prod.DI.New();
  di.nDi = Texto("nDI");
  di.dDi = Data("dDI");
  di.xLocDesemb = Texto("xLocDesemb");
  di.UFDesemb = Texto("UFDesemb");
  di.dDesemb = Data("dDesemb");
  di.tpViaTransp = Codigo("tpViaTransp", TipoViaTranspDoCodigo);
  // In older versions these fields are not read at all and keep the values a new entry starts
  // with.
  if (!Anterior310()) {
    di.vAFRMM = Moeda("vAFRMM");
    di.tpIntermedio = Codigo("tpIntermedio", TipoIntermedioDoCodigo);
    di.CNPJ = Texto("CNPJ");
    di.UFTerceiro = Texto("UFTerceiro");
  }
  di.cExportador = Texto("cExportador");
}

void TNFeRTXT::LerAdi() {
  // Belongs to the latest import declaration of the latest item, so I25 must follow an I18 of the
  // same item; with an empty list Ultimo raises.
  TAdiCollectionItem& adi = Ultimo(Ultimo(FNFe.Det).Prod.DI).adi.New();
  adi.nAdicao = Inteiro("nAdicao");
  adi.nSeqAdi = Inteiro("nSeqAdic");
  adi.cFabricante = Texto("cFabricante");
  adi.vDescDI = Moeda("vDescDI");
  adi.nDraw = Texto("nDraw");
}

void TNFeRTXT::LerDetExport() { Ultimo(FNFe.Det).Prod.detExport.New().nDraw = Texto("nDraw"); }

void TNFeRTXT::LerExportInd() {
  // Completes the entry that I50 opened instead of adding one, so I52 has to follow its I50.
  TdetExportCollectionItem& e = Ultimo(Ultimo(FNFe.Det).Prod.detExport);
  e.nRE = Texto("nRE");
  e.chNFe = Texto("chNFe");
  e.qExport = Moeda("qExport");
}

void TNFeRTXT::LerRastro() {
  TRastroCollectionItem& r = Ultimo(FNFe.Det).Prod.rastro.New();
  r.nLote = Texto("nLote");
  r.qLote = Moeda("qLote");
  r.dFab = Data("dFab");
  r.dVal = Data("dVal");
  r.cAgreg = Texto("cAgreg");
}

void TNFeRTXT::LerVeicProd() {
  // An item has one vehicle group, so a second record overwrites it. The spelling of tags such as
  // "cCorDenatran" need not match the field, as MesmaTag ignores letter case.
  TveicProd& v = Ultimo(FNFe.Det).Prod.veicProd;
  v.tpOP = Codigo("tpOp", TipoOperacaoDoCodigo);
  v.chassi = Texto("chassi");
  v.cCor = Texto("cCor");
  v.xCor = Texto("xCor");
  v.pot = Texto("pot");
  v.Cilin = Texto("Cilin");
  v.pesoL = Texto("pesoL");
  v.pesoB = Texto("pesoB");
  v.nSerie = Texto("nSerie");
  v.tpComb = Texto("tpComb");
  v.nMotor = Texto("nMotor");
  v.CMT = Texto("CMT");
  v.dist = Texto("dist");
  v.anoMod = Inteiro("anoMod");
  v.anoFab = Inteiro("anoFab");
  v.tpPint = Texto("tpPint");
  v.tpVeic = Inteiro("tpVeic");
  v.espVeic = Inteiro("espVeic");
  v.VIN = Texto("VIN");
  v.condVeic = Codigo("condVeic", CondicaoVeiculoDoCodigo);
  v.cMod = Texto("cMod");
  v.cCorDENATRAN = Texto("cCorDenatran");
  v.lota = Inteiro("lota");
  v.tpRest = Inteiro("tpRest");
}

void TNFeRTXT::LerMed() {
  TMedCollectionItem& m = Ultimo(FNFe.Det).Prod.med.New();
  // In 4.00 the lot, its quantity and its dates are not taken from K but from I80, through
  // LerRastro; before that they stand in the K record itself.
  if (Versao("4.00")) {
    m.cProdANVISA = Texto("cProdANVISA");
    m.xMotivoIsencao = Texto("xMotivoIsencao");
  } else {
    m.nLote = Texto("nLote");
    m.qLote = Moeda("qLote");
    m.dFab = Data("dFab");
    m.dVal = Data("dVal");
  }
  m.vPMC = Moeda("vPMC");
}

void TNFeRTXT::LerArma() {
  TArmaCollectionItem& a = Ultimo(FNFe.Det).Prod.arma.New();
  a.tpArma = Codigo("tpArma", TipoArmaDoCodigo);
  // The serial and barrel numbers pass through an integer on their way to text: "000123" becomes
  // "123", and an empty value becomes "0".
  a.nSerie = std::to_string(Inteiro("nSerie"));
  a.nCano = std::to_string(Inteiro("nCano"));
  a.descr = Texto("descr");
}

void TNFeRTXT::LerComb() {
  // Assigns its fields one by one and leaves the groups inside comb alone, so what the CIDE, meter
  // and ICMS records below store there survives whichever comes first.
  TComb& c = Ultimo(FNFe.Det).Prod.comb;
  c.cProdANP = Inteiro("cProdANP");
  if (Versao("4.00")) {
    c.descANP = Texto("descANP");
    c.pGLP = Moeda("pGLP");
    c.pGNn = Moeda("pGNn");
    c.pGNi = Moeda("pGNi");
    c.vPart = Moeda("vPart");
  } else {
    c.pMixGN = Moeda("pMixGN");
  }
  c.CODIF = Esp("CODIF");
  c.qTemp = Moeda("qTemp");
  c.UFcons = Texto("UFCons");
}

void TNFeRTXT::LerCIDE() {
  TCIDE& c = Ultimo(FNFe.Det).Prod.comb.CIDE;
  c.qBCProd = Moeda("qBCprod");
  c.vAliqProd = Moeda("vAliqProd");
  c.vCIDE = Moeda("vCIDE");
}

void TNFeRTXT::LerEncerrante() {
  Tencerrante& e = Ultimo(FNFe.Det).Prod.comb.encerrante;
  e.nBico = Inteiro("nBico");
  e.nBomba = Inteiro("nBomba");
  e.nTanque = Inteiro("nTanque");
  e.vEncIni = Moeda("vEncIni");
  e.vEncFin = Moeda("vEncFin");
}

void TNFeRTXT::LerRECOPI() { Ultimo(FNFe.Det).Prod.nRECOPI = Texto("nRECOPI"); }

void TNFeRTXT::LerICMSComb() {
  TICMSComb& i = Ultimo(FNFe.Det).Prod.comb.ICMS;
  i.vBCICMS = Moeda("vBCICMS");
  i.vICMS = Moeda("vICMS");
  i.vBCICMSST = Moeda("vBCICMSST");
  i.vICMSST = Moeda("vICMSST");
}

void TNFeRTXT::LerICMSInter() {
  TICMSInter& i = Ultimo(FNFe.Det).Prod.comb.ICMSInter;
  i.vBCICMSSTDest = Moeda("vBCICMSSTDest");
  i.vICMSSTDest = Moeda("vICMSSTDest");
}

void TNFeRTXT::LerICMSCons() {
  TICMSCons& i = Ultimo(FNFe.Det).Prod.comb.ICMSCons;
  i.vBCICMSSTCons = Moeda("vBCICMSSTCons");
  i.vICMSSTCons = Moeda("vICMSSTCons");
  i.UFcons = Texto("UFcons");
}

// The returned percentage and its IPI value are kept on the item itself, not in its product or tax
// group.
void TNFeRTXT::LerDevol() { Ultimo(FNFe.Det).pDevol = Moeda("pDevol"); }
void TNFeRTXT::LerIPIDevol() { Ultimo(FNFe.Det).vIPIDevol = Moeda("vIPIDevol"); }

// ---- item taxes ------------------------------------------------------------------------------

void TNFeRTXT::LerTotTrib() { Ultimo(FNFe.Det).Imposto.vTotTrib = Moeda("vTotTrib"); }

void TNFeRTXT::LerICMS() {
  // One reader serves all the N records with tax groups. Tags that the record lacks read as empty,
  // so the amounts among them become 0; a second N record for the same item would therefore wipe
  // the first one's values.
  TICMS& i = Ultimo(FNFe.Det).Imposto.ICMS;
  i.orig = Codigo("orig", OrigemMercadoriaDoCodigo);
  i.CST = Codigo("CST", CSTIcmsDoCodigo);
  // The partition (N10a) and the retained-ST repass (N10b) share their CST codes with the
  // ordinary groups: the record says which one is meant.
  if (FID == "N10A") {
    if (i.CST == TpcnCSTIcms::cst10) i.CST = TpcnCSTIcms::cstPart10;
    if (i.CST == TpcnCSTIcms::cst90) i.CST = TpcnCSTIcms::cstPart90;
  } else if (FID == "N10B") {
    if (i.CST == TpcnCSTIcms::cst41) i.CST = TpcnCSTIcms::cstRep41;
    if (i.CST == TpcnCSTIcms::cst60) i.CST = TpcnCSTIcms::cstRep60;
  }
  i.CSOSN = Codigo("CSOSN", CSOSNIcmsDoCodigo);
  i.modBC = Codigo("modBC", DeterminacaoBaseIcmsDoCodigo);
  i.pRedBC = Moeda("pRedBC");
  i.vBC = Moeda("vBC");
  i.pICMS = Moeda("pICMS");
  i.vICMSOp = Moeda("vICMSOp");
  i.pDif = Moeda("pDif");
  i.vICMSDif = Moeda("vICMSDif");
  i.vICMS = Moeda("vICMS");
  i.modBCST = Codigo("modBCST", DeterminacaoBaseIcmsSTDoCodigo);
  i.pMVAST = Moeda("pMVAST");
  i.pRedBCST = Moeda("pRedBCST");
  i.vBCST = Moeda("vBCST");
  i.pICMSST = Moeda("pICMSST");
  i.vICMSST = Moeda("vICMSST");
  i.UFST = Texto("UFST");
  i.pBCOp = Moeda("pBCOp");
  i.vBCSTRet = Moeda("vBCSTRet");
  i.vICMSSTRet = Moeda("vICMSSTRet");
  i.motDesICMS = Codigo("motDesICMS", MotivoDesoneracaoICMSDoCodigo);
  i.pCredSN = Moeda("pCredSN");
  i.vCredICMSSN = Moeda("vCredICMSSN");
  i.vBCSTDest = Moeda("vBCSTDest");
  i.vICMSDeson = Moeda("vICMSDeson");
  // In other versions these fields are skipped and keep the values they had.
  if (Versao("4.00")) {
    i.pFCP = Moeda("pFCP");
    i.vFCP = Moeda("vFCP");
    i.vBCFCP = Moeda("vBCFCP");
    i.vBCFCPST = Moeda("vBCFCPST");
    i.pFCPST = Moeda("pFCPST");
    i.vFCPST = Moeda("vFCPST");
    i.pST = Moeda("pST");
    i.vICMSSubstituto = Moeda("vICMSSubstituto");
    i.vBCFCPSTRet = Moeda("vBCFCPSTRet");
    i.pFCPSTRet = Moeda("pFCPSTRet");
    i.vFCPSTRet = Moeda("vFCPSTRet");
    i.pRedBCEfet = Moeda("pRedBCEfet");
    i.vBCEfet = Moeda("vBCEfet");
    i.pICMSEfet = Moeda("pICMSEfet");
    i.vICMSEfet = Moeda("vICMSEfet");
  }
}

void TNFeRTXT::LerICMSUFDest() {
  TICMSUFDest& i = Ultimo(FNFe.Det).Imposto.ICMSUFDest;
  i.vBCUFDest = Moeda("vBCUFDest");
  // The other fields of the group are read alike in each version.
  if (Versao("4.00")) i.vBCFCPUFDest = Moeda("vBCFCPUFDest");
  i.pFCPUFDest = Moeda("pFCPUFDest");
  i.vFCPUFDest = Moeda("vFCPUFDest");
  i.pICMSUFDest = Moeda("pICMSUFDest");
  i.pICMSInter = Moeda("pICMSInter");
  i.pICMSInterPart = Moeda("pICMSInterPart");
  i.vICMSUFDest = Moeda("vICMSUFDest");
  i.vICMSUFRemet = Moeda("vICMSUFRemet");
}

// Read in every version: the 4.00 line carries the framing code (cEnq) that the document's
// IPI group cannot do without.
void TNFeRTXT::LerIPI() {
  TIPI& i = Ultimo(FNFe.Det).Imposto.IPI;
  i.clEnq = Texto("clEnq");
  i.CNPJProd = Texto("CNPJProd");
  i.cSelo = Texto("cSelo");
  i.qSelo = Inteiro("qSelo");
  i.cEnq = Texto("cEnq");
}

void TNFeRTXT::LerIPITrib() {
  TIPI& i = Ultimo(FNFe.Det).Imposto.IPI;
  // Shares the field CST with O08, which carries no amounts.
  i.CST = Codigo("CST", CstIpiDoCodigo);
  i.vIPI = Moeda("vIPI");
}

void TNFeRTXT::LerIPINT() { Ultimo(FNFe.Det).Imposto.IPI.CST = Codigo("CST", CstIpiDoCodigo); }

// The tax value already read from O07 stands unless these records give one.
void TNFeRTXT::LerIPIAliquota() {
  TIPI& i = Ultimo(FNFe.Det).Imposto.IPI;
  i.vBC = Moeda("vBC");
  i.pIPI = Moeda("pIPI");
  // With 15.00 from O07 and no vIPI here, Moeda gives zero and the 15.00 stays. A plain assignment
  // would erase it. A written zero counts as not given.
  if (const Currency v = Moeda("vIPI"); v != Currency()) i.vIPI = v;
}

void TNFeRTXT::LerIPIUnidade() {
  TIPI& i = Ultimo(FNFe.Det).Imposto.IPI;
  i.qUnid = Moeda("qUnid");
  i.vUnid = Moeda("vUnid");
  if (const Currency v = Moeda("vIPI"); v != Currency()) i.vIPI = v;
}

void TNFeRTXT::LerII() {
  TII& i = Ultimo(FNFe.Det).Imposto.II;
  i.vBc = Moeda("vBC");
  i.vDespAdu = Moeda("vDespAdu");
  i.vII = Moeda("vII");
  i.vIOF = Moeda("vIOF");
}

void TNFeRTXT::LerPISAliq() {
  // The PIS records all write to one group of the item, and each sets only the fields it names, so
  // a second kind adds to what the first has left.
  TPIS& p = Ultimo(FNFe.Det).Imposto.PIS;
  p.CST = Codigo("CST", CstPisDoCodigo);
  p.vBC = Moeda("vBC");
  p.pPIS = Moeda("pPIS");
  p.vPIS = Moeda("vPIS");
}

void TNFeRTXT::LerPISQtde() {
  TPIS& p = Ultimo(FNFe.Det).Imposto.PIS;
  p.CST = Codigo("CST", CstPisDoCodigo);
  p.qBCProd = Moeda("qBCProd");
  p.vAliqProd = Moeda("vAliqProd");
  p.vPIS = Moeda("vPIS");
}

void TNFeRTXT::LerPISNT() { Ultimo(FNFe.Det).Imposto.PIS.CST = Codigo("CST", CstPisDoCodigo); }

void TNFeRTXT::LerPISOutr() {
  TPIS& p = Ultimo(FNFe.Det).Imposto.PIS;
  p.CST = Codigo("CST", CstPisDoCodigo);
  // Holds the code and the value; the base and rate follow in Q07, or the quantity and its rate in
  // Q10.
  p.vPIS = Moeda("vPIS");
}

// The value too, in every version: the layouts that carry it (3.10, 4.00) give it here, and
// those that do not (1.10, 2.00) have always left 0 behind.
void TNFeRTXT::LerPISOutrAliquota() {
  TPIS& p = Ultimo(FNFe.Det).Imposto.PIS;
  p.vBC = Moeda("vBC");
  p.pPIS = Moeda("pPIS");
  // Assigned even when empty, unlike vIPI in LerIPIAliquota: a value set by Q05 is replaced by
  // that of Q07, or by 0 if Q07 has none.
  p.vPIS = Moeda("vPIS");
}

void TNFeRTXT::LerPISOutrQtde() {
  // Leaves vPIS alone, so the value read from Q05 stands.
  TPIS& p = Ultimo(FNFe.Det).Imposto.PIS;
  p.qBCProd = Moeda("qBCProd");
  p.vAliqProd = Moeda("vAliqProd");
}

// R gives the value and R02 or R04 its basis. They set different fields, so their order does not
// matter.
void TNFeRTXT::LerPISST() { Ultimo(FNFe.Det).Imposto.PISST.vPIS = Moeda("vPIS"); }

void TNFeRTXT::LerPISSTAliquota() {
  TPISST& p = Ultimo(FNFe.Det).Imposto.PISST;
  p.vBc = Moeda("vBC");
  p.pPis = Moeda("pPIS");
}

void TNFeRTXT::LerPISSTQtde() {
  TPISST& p = Ultimo(FNFe.Det).Imposto.PISST;
  p.qBCProd = Moeda("qBCProd");
  p.vAliqProd = Moeda("vAliqProd");
}

void TNFeRTXT::LerCOFINSAliq() {
  TCOFINS& c = Ultimo(FNFe.Det).Imposto.COFINS;
  c.CST = Codigo("CST", CstCofinsDoCodigo);
  c.vBC = Moeda("vBC");
  c.pCOFINS = Moeda("pCOFINS");
  c.vCOFINS = Moeda("vCOFINS");
}

void TNFeRTXT::LerCOFINSQtde() {
  TCOFINS& c = Ultimo(FNFe.Det).Imposto.COFINS;
  c.CST = Codigo("CST", CstCofinsDoCodigo);
  c.vBC = Moeda("vBC");
  c.qBCProd = Moeda("qBCProd");
  c.vAliqProd = Moeda("vAliqProd");
  c.vCOFINS = Moeda("vCOFINS");
}

void TNFeRTXT::LerCOFINSNT() { Ultimo(FNFe.Det).Imposto.COFINS.CST = Codigo("CST", CstCofinsDoCodigo); }

void TNFeRTXT::LerCOFINSOutr() {
  TCOFINS& c = Ultimo(FNFe.Det).Imposto.COFINS;
  c.CST = Codigo("CST", CstCofinsDoCodigo);
  c.vCOFINS = Moeda("vCOFINS");
}

void TNFeRTXT::LerCOFINSOutrAliquota() {
  // Does not touch vCOFINS, unlike the PIS reader for Q07: the value comes from S05 and stays.
  TCOFINS& c = Ultimo(FNFe.Det).Imposto.COFINS;
  c.vBC = Moeda("vBC");
  c.pCOFINS = Moeda("pCOFINS");
}

void TNFeRTXT::LerCOFINSOutrQtde() {
  TCOFINS& c = Ultimo(FNFe.Det).Imposto.COFINS;
  c.qBCProd = Moeda("qBCProd");
  c.vAliqProd = Moeda("vAliqProd");
}

void TNFeRTXT::LerCOFINSST() { Ultimo(FNFe.Det).Imposto.COFINSST.vCOFINS = Moeda("vCOFINS"); }

void TNFeRTXT::LerCOFINSSTAliquota() {
  TCOFINSST& c = Ultimo(FNFe.Det).Imposto.COFINSST;
  c.vBC = Moeda("vBC");
  c.pCOFINS = Moeda("pCOFINS");
}

void TNFeRTXT::LerCOFINSSTQtde() {
  // Like the PIS counterpart, it adds quantity and rate to the group whose value the T record
  // sets.
  TCOFINSST& c = Ultimo(FNFe.Det).Imposto.COFINSST;
  c.qBCProd = Moeda("qBCProd");
  c.vAliqProd = Moeda("vAliqProd");
}

// City and country codes are integers like every other code of the layout: empty reads 0
// (the older layouts have no such fields), anything else that is no integer is refused.
void TNFeRTXT::LerISSQN() {
  TISSQN& i = Ultimo(FNFe.Det).Imposto.ISSQN;
  i.vBC = Moeda("vBC");
  i.vAliq = Moeda("vAliq");
  i.vISSQN = Moeda("vISSQN");
  i.cMunFG = Inteiro("cMunFG");
  i.cListServ = Texto("cListServ");
  i.vDeducao = Moeda("vDeducao");
  i.vOutro = Moeda("vOutro");
  i.vDescIncond = Moeda("vDescIncond");
  i.vDescCond = Moeda("vDescCond");
  i.vISSRet = Moeda("vISSRet");
  i.indISS = Codigo("indISS", IndISSDoCodigo);
  i.cServico = Texto("cServico");
  i.cMun = Inteiro("cMun");
  i.cPais = Inteiro("cPais");
  i.nProcesso = Texto("nProcesso");
  i.indIncentivo = Codigo("indIncentivo", IndIncentivoDoCodigo);
  i.cSitTrib = Codigo("cSitTrib", ISSQNcSitTribDoCodigo);
}

// ---- totals, transport, billing, payment, additional groups -----------------------------------

void TNFeRTXT::LerICMSTot() {
  // The totals are taken from the file as they are; nothing is added up from the items or compared
  // with them.
  TICMSTot& t = FNFe.Total.ICMSTot;
  t.vBC = Moeda("vBC");
  t.vICMS = Moeda("vICMS");
  t.vICMSDeson = Moeda("vICMSDeson");
  t.vFCP = Moeda("vFCP");
  t.vBCST = Moeda("vBCST");
  t.vST = Moeda("vST");
  t.vFCPST = Moeda("vFCPST");
  t.vFCPSTRet = Moeda("vFCPSTRet");
  t.vProd = Moeda("vProd");
  t.vFrete = Moeda("vFrete");
  t.vSeg = Moeda("vSeg");
  t.vDesc = Moeda("vDesc");
  t.vII = Moeda("vII");
  t.vIPI = Moeda("vIPI");
  t.vIPIDevol = Moeda("vIPIDevol");
  t.vPIS = Moeda("vPIS");
  t.vCOFINS = Moeda("vCOFINS");
  t.vOutro = Moeda("vOutro");
  t.vNF = Moeda("vNF");
  t.vTotTrib = Moeda("vTotTrib");
}

// The three destination-state totals have records of their own. LerICMSTot does not assign these
// fields, so W04c, W04e and W04g may stand before or after W02.
void TNFeRTXT::LerFCPUFDestTot() { FNFe.Total.ICMSTot.vFCPUFDest = Moeda("vFCPUFDest"); }
void TNFeRTXT::LerICMSUFDestTot() { FNFe.Total.ICMSTot.vICMSUFDest = Moeda("vICMSUFDest"); }
void TNFeRTXT::LerICMSUFRemetTot() { FNFe.Total.ICMSTot.vICMSUFRemet = Moeda("vICMSUFRemet"); }

void TNFeRTXT::LerISSQNtot() {
  TISSQNtot& t = FNFe.Total.ISSQNtot;
  t.vServ = Moeda("vServ");
  t.vBC = Moeda("vBC");
  t.vISS = Moeda("vISS");
  t.vPIS = Moeda("vPIS");
  t.vCOFINS = Moeda("vCOFINS");
  t.dCompet = Data("dCompet");
  t.vDeducao = Moeda("vDeducao");
  t.vOutro = Moeda("vOutro");
  t.vDescIncond = Moeda("vDescIncond");
  t.vDescCond = Moeda("vDescCond");
  t.vISSRet = Moeda("vISSRet");
  t.cRegTrib = Codigo("cRegTrib", RegTribISSQNDoCodigo);
}

void TNFeRTXT::LerRetTrib() {
  TretTrib& t = FNFe.Total.retTrib;
  t.vRetPIS = Moeda("vRetPIS");
  t.vRetCOFINS = Moeda("vRetCOFINS");
  t.vRetCSLL = Moeda("vRetCSLL");
  t.vBCIRRF = Moeda("vBCIRRF");
  t.vIRRF = Moeda("vIRRF");
  t.vBCRetPrev = Moeda("vBCRetPrev");
  t.vRetPrev = Moeda("vRetPrev");
}

void TNFeRTXT::LerTransp() { FNFe.Transp.modFrete = Codigo("modFrete", ModalidadeFreteDoCodigo); }

void TNFeRTXT::LerTransporta() {
  // The carrier's document number comes from X04 or X05, which share one field; the later record
  // wins.
  TTransporta& t = FNFe.Transp.Transporta;
  t.xNome = Texto("xNome");
  t.IE = Texto("IE");
  t.xEnder = Texto("xEnder");
  t.xMun = Texto("xMun");
  t.UF = Texto("UF");
}

void TNFeRTXT::LerTransportaCNPJ() { FNFe.Transp.Transporta.CNPJCPF = Texto("CNPJ"); }
void TNFeRTXT::LerTransportaCPF() { FNFe.Transp.Transporta.CNPJCPF = Texto("CPF"); }

void TNFeRTXT::LerRetTransp() {
  TretTransp& r = FNFe.Transp.retTransp;
  r.vServ = Moeda("vServ");
  r.vBCRet = Moeda("vBCRet");
  r.pICMSRet = Moeda("pICMSRet");
  r.vICMSRet = Moeda("vICMSRet");
  r.CFOP = Esp("CFOP");
  r.cMunFG = Inteiro("cMunFG");
}

void TNFeRTXT::LerVeicTransp() {
  TveicTransp& v = FNFe.Transp.veicTransp;
  v.placa = Texto("placa");
  v.UF = Texto("UF");
  v.RNTC = Texto("RNTC");
}

void TNFeRTXT::LerReboque() {
  // Each X22 record adds a trailer, whereas the towing vehicle in X18 is a single group.
  TReboqueCollectionItem& r = FNFe.Transp.Reboque.New();
  r.placa = Texto("placa");
  r.UF = Texto("UF");
  r.RNTC = Texto("RNTC");
}

void TNFeRTXT::LerVagao() { FNFe.Transp.vagao = Texto("vagao"); }
void TNFeRTXT::LerBalsa() { FNFe.Transp.balsa = Texto("balsa"); }

void TNFeRTXT::LerVol() {
  TVolCollectionItem& v = FNFe.Transp.Vol.New();
  v.qVol = Inteiro("qVol");
  v.esp = Texto("esp");
  v.marca = Texto("marca");
  v.nVol = Texto("nVol");
  v.pesoL = Moeda("pesoL");
  v.pesoB = Moeda("pesoB");
}

// A seal goes to the latest volume, so X33 has to follow its X26; without a volume Ultimo raises.
void TNFeRTXT::LerLacre() { Ultimo(FNFe.Transp.Vol).Lacres.New().nLacre = Texto("nLacre"); }

void TNFeRTXT::LerFat() {
  TFat& f = FNFe.Cobr.Fat;
  f.nFat = Texto("nFat");
  f.vOrig = Moeda("vOrig");
  f.vDesc = Moeda("vDesc");
  f.vLiq = Moeda("vLiq");
}

void TNFeRTXT::LerDup() {
  // Each Y07 record adds one instalment, while the invoice data of Y02 are a single group.
  TDupCollectionItem& d = FNFe.Cobr.Dup.New();
  d.nDup = Texto("nDup");
  d.dVenc = Data("dVenc");
  d.vDup = Moeda("vDup");
}

// Before 4.00 one YA record is one payment; in 4.00 YA only opens the group (YA01 follows).
void TNFeRTXT::LerPagAntigo() {
  // Returning before New matters: otherwise a 4.00 file would get an empty payment ahead of the
  // one that YA01 adds.
  if (!Anterior400()) return;
  TpagCollectionItem& p = FNFe.pag.New();
  p.tPag = Codigo("tPag", FormaPagamentoDoCodigo);
  p.vPag = Moeda("vPag");
  // The integration type stands under the tag "card" in the layout.
  p.tpIntegra = Codigo("card", TpIntegraDoCodigo);
  p.CNPJ = Texto("CNPJ");
  p.tBand = Codigo("tBand", BandeiraCartaoDoCodigo);
  p.cAut = Texto("cAut");
}

void TNFeRTXT::LerPag() {
  // Each YA01 opens one payment, and a YA04 after it fills in the card data of that same payment.
  TpagCollectionItem& p = FNFe.pag.New();
  p.indPag = Codigo("indPag", IndicadorPagamentoDoCodigo);
  p.tPag = Codigo("tPag", FormaPagamentoDoCodigo);
  p.vPag = Moeda("vPag");
}

// The card record of 4.00 carries no integration type: a card given in the file is taken as
// an integrated payment.
void TNFeRTXT::LerCartao() {
  // Raises the index error of Ultimo if no payment has been opened yet.
  TpagCollectionItem& p = Ultimo(FNFe.pag);
  // Needed only for the call: the code passed is a constant, so its success is not checked.
  bool ok = false;
  p.tpIntegra = TpIntegraDoCodigo(ok, "1");
  p.CNPJ = Texto("CNPJ");
  p.tBand = Codigo("tBand", BandeiraCartaoDoCodigo);
  p.cAut = Texto("cAut");
}

// The change belongs to the payment list as a whole, not to one payment, so the last YA09 stands.
void TNFeRTXT::LerTroco() { FNFe.pag.vTroco = Moeda("vTroco"); }

void TNFeRTXT::LerInfAdic() {
  FNFe.InfAdic.infAdFisco = Texto("infAdFisco");
  FNFe.InfAdic.infCpl = Texto("infCpl");
}

void TNFeRTXT::LerObsCont() {
  TobsContCollectionItem& o = FNFe.InfAdic.obsCont.New();
  o.xCampo = Texto("xCampo");
  o.xTexto = Texto("xTexto");
}

void TNFeRTXT::LerObsFisco() {
  TobsFiscoCollectionItem& o = FNFe.InfAdic.obsFisco.New();
  o.xCampo = Texto("xCampo");
  o.xTexto = Texto("xTexto");
}

void TNFeRTXT::LerProcRef() {
  TprocRefCollectionItem& p = FNFe.InfAdic.procRef.New();
  p.nProc = Texto("nProc");
  p.indProc = Codigo("indProc", IndicadorProcessoDoCodigo);
}

void TNFeRTXT::LerExporta() {
  TExporta& e = FNFe.exporta;
  e.UFembarq = Texto("UFembarq");
  e.xLocEmbarq = Texto("xLocEmbarq");
  e.UFSaidaPais = Texto("UFSaidaPais");
  e.xLocExporta = Texto("xLocExporta");
  e.xLocDespacho = Texto("xLocDespacho");
}

void TNFeRTXT::LerCompra() {
  TCompra& c = FNFe.compra;
  c.xNEmp = Texto("xNEmp");
  c.xPed = Texto("xPed");
  c.xCont = Texto("xCont");
}

void TNFeRTXT::LerCana() {
  // The daily supplies and the deductions are added by ZC04 and ZC10 to lists that this reader
  // does not touch.
  Tcana& c = FNFe.cana;
  c.safra = Texto("safra");
  c.ref = Texto("ref");
  c.qTotMes = Decimal("qTotMes");
  c.qTotAnt = Decimal("qTotAnt");
  c.qTotGer = Decimal("qTotGer");
  c.vFor = Moeda("vFor");
  c.vTotDed = Moeda("vTotDed");
  c.vLiqFor = Moeda("vLiqFor");
}

void TNFeRTXT::LerForDia() {
  TForDiaCollectionItem& f = FNFe.cana.fordia.New();
  f.dia = Inteiro("dia");
  f.qtde = Moeda("qtde");
}

void TNFeRTXT::LerDeduc() {
  TDeducCollectionItem& d = FNFe.cana.deduc.New();
  d.xDed = Texto("xDed");
  d.vDed = Moeda("vDed");
}

void TNFeRTXT::LerRespTec() {
  TinfRespTec& r = FNFe.infRespTec;
  r.CNPJ = Texto("CNPJ");
  r.xContato = Texto("xContato");
  r.email = Texto("email");
  r.fone = Texto("fone");
}

void TNFeRTXT::LerCSRT() {
  // ZD07 fills two more fields of the group that ZD01 fills; neither record clears the other's.
  FNFe.infRespTec.idCSRT = Inteiro("idCSRT");
  FNFe.infRespTec.hashCSRT = Texto("hashCSRT");
}

// ---- which kind reads which record -----------------------------------------------------------

TNFeRTXT::TLeitorRegistro TNFeRTXT::LeitorDe(std::string_view id) {
  using R = TNFeRTXT;
  // Ids upper-cased; the records that only open a group (A, N, Q, S, W, Y, the header) have
  // no kind and are skipped.
  static const std::unordered_map<std::string_view, TLeitorRegistro> kLeitores = {
      {"B", &R::LerIde},
      {"B13", &R::LerRefNFe},        {"BA02", &R::LerRefNFe},
      {"B14", &R::LerRefNF},         {"BA03", &R::LerRefNF},
      {"B20A", &R::LerRefNFP},       {"BA10", &R::LerRefNFP},
      {"B20D", &R::LerRefNFPCNPJ},   {"BA13", &R::LerRefNFPCNPJ},
      {"B20E", &R::LerRefNFPCPF},    {"BA14", &R::LerRefNFPCPF},
      {"B20I", &R::LerRefCTe},
      {"B20J", &R::LerRefECF},       {"BA20", &R::LerRefECF},
      {"C", &R::LerEmit},            {"C02", &R::LerEmitCNPJ},      {"C02A", &R::LerEmitCPF},
      {"C05", &R::LerEnderEmit},
      {"D", &R::LerAvulsa},
      {"E", &R::LerDest},            {"E02", &R::LerDestCNPJ},      {"E03", &R::LerDestCPF},
      {"E03A", &R::LerDestEstrangeiro},
      {"E05", &R::LerEnderDest},
      {"F", &R::LerRetirada},        {"F02", &R::LerRetiradaCNPJ},  {"F02A", &R::LerRetiradaCPF},
      {"F02B", &R::LerRetiradaNome},
      {"G", &R::LerEntrega},         {"G02", &R::LerEntregaCNPJ},   {"G02A", &R::LerEntregaCPF},
      {"G02B", &R::LerEntregaNome},
      {"GA02", &R::LerAutXMLCNPJ},   {"GA03", &R::LerAutXMLCPF},
      {"H", &R::LerDet},
      {"I", &R::LerProd},
      {"I05A", &R::LerNVE},          {"I05C", &R::LerCEST},
      {"I18", &R::LerDI},            {"I25", &R::LerAdi},
      {"I50", &R::LerDetExport},     {"I52", &R::LerExportInd},
      {"I80", &R::LerRastro},
      {"J", &R::LerVeicProd},        {"JA", &R::LerVeicProd},
      {"K", &R::LerMed},
      {"L", &R::LerArma},
      {"L01", &R::LerComb},          {"LA", &R::LerComb},
      {"L105", &R::LerCIDE},         {"LA07", &R::LerCIDE},
      {"LA11", &R::LerEncerrante},
      {"LB", &R::LerRECOPI},
      {"L109", &R::LerICMSComb},     {"L114", &R::LerICMSInter},    {"L117", &R::LerICMSCons},
      {"UA", &R::LerDevol},          {"UA3", &R::LerIPIDevol},
      {"M", &R::LerTotTrib},
      {"N02", &R::LerICMS},          {"N03", &R::LerICMS},          {"N04", &R::LerICMS},
      {"N05", &R::LerICMS},          {"N06", &R::LerICMS},          {"N07", &R::LerICMS},
      {"N08", &R::LerICMS},          {"N09", &R::LerICMS},          {"N10", &R::LerICMS},
      {"N10A", &R::LerICMS},         {"N10B", &R::LerICMS},         {"N10C", &R::LerICMS},
      {"N10D", &R::LerICMS},         {"N10E", &R::LerICMS},         {"N10F", &R::LerICMS},
      {"N10G", &R::LerICMS},         {"N10H", &R::LerICMS},
      {"NA", &R::LerICMSUFDest},
      {"O", &R::LerIPI},             {"O07", &R::LerIPITrib},       {"O08", &R::LerIPINT},
      {"O10", &R::LerIPIAliquota},   {"O11", &R::LerIPIUnidade},
      {"P", &R::LerII},
      {"Q02", &R::LerPISAliq},       {"Q03", &R::LerPISQtde},       {"Q04", &R::LerPISNT},
      {"Q05", &R::LerPISOutr},       {"Q07", &R::LerPISOutrAliquota}, {"Q10", &R::LerPISOutrQtde},
      {"R", &R::LerPISST},           {"R02", &R::LerPISSTAliquota}, {"R04", &R::LerPISSTQtde},
      {"S02", &R::LerCOFINSAliq},    {"S03", &R::LerCOFINSQtde},    {"S04", &R::LerCOFINSNT},
      {"S05", &R::LerCOFINSOutr},    {"S07", &R::LerCOFINSOutrAliquota}, {"S09", &R::LerCOFINSOutrQtde},
      {"T", &R::LerCOFINSST},        {"T02", &R::LerCOFINSSTAliquota}, {"T04", &R::LerCOFINSSTQtde},
      {"U", &R::LerISSQN},
      {"W02", &R::LerICMSTot},
      {"W04C", &R::LerFCPUFDestTot}, {"W04E", &R::LerICMSUFDestTot}, {"W04G", &R::LerICMSUFRemetTot},
      {"W17", &R::LerISSQNtot},      {"W23", &R::LerRetTrib},
      {"X", &R::LerTransp},          {"X03", &R::LerTransporta},
      {"X04", &R::LerTransportaCNPJ}, {"X05", &R::LerTransportaCPF},
      {"X11", &R::LerRetTransp},     {"X18", &R::LerVeicTransp},    {"X22", &R::LerReboque},
      {"X25A", &R::LerVagao},        {"X25B", &R::LerBalsa},
      {"X26", &R::LerVol},           {"X33", &R::LerLacre},
      {"Y02", &R::LerFat},           {"Y07", &R::LerDup},
      {"YA", &R::LerPagAntigo},      {"YA01", &R::LerPag},          {"YA04", &R::LerCartao},
      {"YA09", &R::LerTroco},
      {"Z", &R::LerInfAdic},         {"Z04", &R::LerObsCont},       {"Z07", &R::LerObsFisco},
      {"Z10", &R::LerProcRef},
      {"ZA", &R::LerExporta},        {"ZB", &R::LerCompra},         {"ZC", &R::LerCana},
      {"ZC04", &R::LerForDia},       {"ZC10", &R::LerDeduc},
      {"ZD01", &R::LerRespTec},      {"ZD07", &R::LerCSRT},
  };
  // The lookup is exact, so the id must arrive upper-cased, as LerRegistro passes it. The table is
  // built once, on the first call, and holds the ids of all versions together: B13 and BA02 share
  // a reader, and the layout of the version supplies their tags. An id entered twice would
  // silently keep its first reader. A null result makes LerRegistro skip the record without an
  // error.
  const auto it = kLeitores.find(id);
  return it == kLeitores.end() ? nullptr : it->second;
}

}  // namespace zelt
