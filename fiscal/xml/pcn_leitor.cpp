// fiscal/xml/pcn_leitor.cpp
// Tag searches over offsets of the loaded text; texts are copied only when a group is cut
// out. Field contents convert by type; numbers are read strictly, in the layout's form.
#include "fiscal/xml/pcn_leitor.hpp"

#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "fiscal/model/campo_tipado.hpp"
#include "platform/core/exceptions.hpp"
#include "platform/core/numbers.hpp"
#include "platform/core/text.hpp"

namespace zelt {
namespace {

// Turns the text of an XML answer into cut groups and typed values by plain substring search,
// without building a tree. TLeitor keeps the whole text as level 0 and up to ten cuts below it.
// rExtrai searches the text of level nivel - 1 and stores the cut both as level nivel and as the
// current group. rCampo and rAtributo read that group alone, so the cut has to come first; rCampo
// then passes the raw content to the converter for its type and returns a TValorLido. A generation
// number, renewed when a level's text is replaced, tells rExtrai whether its remembered skip
// position still applies.
constexpr auto npos = std::string_view::npos;

char MaiusculaAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// First position at or after de where agulha (written in upper case) occurs in s, ASCII
// letters compared ignoring case: the positions an upper-cased copy of s would give, without
// making the copy.
std::size_t BuscarSemCaixa(std::string_view s, std::string_view agulha, std::size_t de = 0) {
  // Besides refusing an empty needle, this keeps the unsigned subtraction for ultimo below from
  // wrapping when the needle is longer than the text.
  if (agulha.empty() || agulha.size() > s.size()) return npos;
  const char primeiro = agulha.front();
  const bool letra = primeiro >= 'A' && primeiro <= 'Z';
  const std::size_t ultimo = s.size() - agulha.size();
  for (std::size_t i = de; i <= ultimo; ++i) {
    // A first character that is not a letter has no case, so memchr can jump straight to its next
    // occurrence. rCampo's needles take this path, as they all begin with an angle bracket.
    if (!letra) {
      const void* p = std::memchr(s.data() + i, primeiro, ultimo - i + 1);
      if (p == nullptr) return npos;
      i = static_cast<std::size_t>(static_cast<const char*>(p) - s.data());
    } else if (MaiusculaAscii(s[i]) != primeiro) {
      continue;
    }
    // The first character has already matched, so comparison starts at 1. s[i + k] stays inside
    // the text because i never passes ultimo.
    std::size_t k = 1;
    while (k < agulha.size() && MaiusculaAscii(s[i + k]) == agulha[k]) ++k;
    if (k == agulha.size()) return i;
  }
  return npos;
}

// A numeric reference body ("#39", "#x41"): the code point, or false when it does not convert.
bool LerReferenciaNumerica(std::string_view corpo, bool permitirDecimal, std::uint32_t& cp) {
  if (corpo.size() < 2 || corpo[0] != '#') return false;
  const bool hexa = corpo[1] == 'x' || corpo[1] == 'X';
  if (!hexa && !permitirDecimal) return false;
  const auto digitos = corpo.substr(hexa ? 2 : 1);
  // Eight digits is the most that cannot overflow 32 bits: in hexadecimal they reach 0xFFFFFFFF at
  // most, in decimal 99999999.
  if (digitos.empty() || digitos.size() > 8) return false;
  std::uint32_t v = 0;
  for (char c : digitos) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (hexa && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (hexa && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return false;
    // For the body "#x41" this gives 4, then 4 * 16 + 1 = 65, the letter A.
    v = v * (hexa ? 16 : 10) + static_cast<std::uint32_t>(d);
  }
  // Zero, values past the last Unicode code point and the surrogate range have no valid UTF-8
  // form. cp is written only after this test, so a refused reference leaves the caller's value as
  // it was.
  if (v == 0 || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return false;
  cp = v;
  return true;
}

// One named reference: nome is the body without ampersand and semicolon and is compared with exact
// case, since Aacute and aacute are different letters. In the table nbsp yields an ordinary space.
struct Entidade {
  std::string_view nome;
  std::uint32_t cp;
};

// The named references the answers use: markup, money signs, and the accented Latin letters.
constexpr Entidade kEntidades[] = {
    {"nbsp", ' '},     {"amp", '&'},       {"lt", '<'},        {"gt", '>'},
    {"quot", '"'},     {"cent", 0xA2},     {"pound", 0xA3},    {"yen", 0xA5},
    {"euro", 0x20AC},  {"copy", 0xA9},     {"reg", 0xAE},
    {"Agrave", 0xC0},  {"Aacute", 0xC1},   {"Acirc", 0xC2},    {"Atilde", 0xC3},
    {"Auml", 0xC4},    {"Ccedil", 0xC7},   {"Egrave", 0xC8},   {"Eacute", 0xC9},
    {"Ecirc", 0xCA},   {"Euml", 0xCB},     {"Igrave", 0xCC},   {"Iacute", 0xCD},
    {"Icirc", 0xCE},   {"Iuml", 0xCF},     {"Ntilde", 0xD1},   {"Ograve", 0xD2},
    {"Oacute", 0xD3},  {"Ocirc", 0xD4},    {"Otilde", 0xD5},   {"Ouml", 0xD6},
    {"Ugrave", 0xD9},  {"Uacute", 0xDA},   {"Ucirc", 0xDB},    {"Uuml", 0xDC},
    {"Yacute", 0xDD},  {"Yuml", 0x178},
    {"agrave", 0xE0},  {"aacute", 0xE1},   {"acirc", 0xE2},    {"atilde", 0xE3},
    {"auml", 0xE4},    {"ccedil", 0xE7},   {"egrave", 0xE8},   {"eacute", 0xE9},
    {"ecirc", 0xEA},   {"euml", 0xEB},     {"igrave", 0xEC},   {"iacute", 0xED},
    {"icirc", 0xEE},   {"iuml", 0xEF},     {"ntilde", 0xF1},   {"ograve", 0xF2},
    {"oacute", 0xF3},  {"ocirc", 0xF4},    {"otilde", 0xF5},   {"ouml", 0xF6},
    {"ugrave", 0xF9},  {"uacute", 0xFA},   {"ucirc", 0xFB},    {"uuml", 0xFC},
    {"yacute", 0xFD},  {"yuml", 0xFF},
};

// Field text: numeric references and the named ones above; anything else stays as written.
std::string DecodificarTexto(std::string_view s) {
  if (s.find('&') == npos) return std::string(s);
  std::string r;
  r.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    if (s[i] == '&') {
      const auto fim = s.find(';', i + 1);
      // The semicolon must lie within 12 characters of the ampersand, so a body has at most 11. A
      // loose ampersand in running text is therefore not paired with a distant semicolon.
      if (fim != npos && fim - i <= 12) {
        const auto corpo = s.substr(i + 1, fim - i - 1);
        std::uint32_t cp = 0;
        bool achou = LerReferenciaNumerica(corpo, true, cp);
        if (!achou)
          for (const auto& e : kEntidades)
            if (e.nome == corpo) {
              cp = e.cp;
              achou = true;
              break;
            }
        if (achou) {
          AcrescentarUtf8(r, cp);
          // Scanning resumes after the semicolon, so decoded output is never decoded again: an
          // escaped ampersand followed by "lt;" ends as the reference text, not as a less-than
          // sign.
          i = fim + 1;
          continue;
        }
      }
    }
    // An unrecognised ampersand is copied alone and the scan moves on by one character, so a valid
    // reference that starts before the same semicolon is still found.
    r += s[i++];
  }
  return r;
}

// Attribute text: the five markup references and hexadecimal character references.
std::string DecodificarAtributo(std::string_view s) {
  if (s.find('&') == npos) return std::string(s);
  std::string r;
  r.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    if (s[i] == '&') {
      const auto fim = s.find(';', i + 1);
      if (fim != npos) {
        const auto corpo = s.substr(i + 1, fim - i - 1);
        // Here 0 means "not recognised", which works because LerReferenciaNumerica never accepts
        // code point 0. Among decimal references only #39 is decoded: #x41 becomes A, while #65
        // stays as written.
        std::uint32_t cp = 0;
        if (corpo == "amp") cp = '&';
        else if (corpo == "lt") cp = '<';
        else if (corpo == "gt") cp = '>';
        else if (corpo == "quot") cp = '"';
        else if (corpo == "#39") cp = '\'';
        else if (!LerReferenciaNumerica(corpo, false, cp)) cp = 0;
        if (cp != 0) {
          AcrescentarUtf8(r, cp);
          i = fim + 1;
          continue;
        }
      }
    }
    r += s[i++];
  }
  return r;
}

[[noreturn]] void FalhaInteiro(std::string_view s) {
  throw EConvertError("'" + std::string(s) + "' não é um valor inteiro válido");
}

// Characters [inicio, inicio + n) counted from 1, read as an integer.
int ParteInteira(std::string_view s, std::size_t inicio, std::size_t n) {
  // substr throws when its start is past the end, so a text that is too short yields an empty part
  // here instead. A part that begins inside the text but runs over its end is simply shorter.
  const auto parte = inicio - 1 < s.size() ? s.substr(inicio - 1, n) : std::string_view();
  int v = 0;
  if (!LerInteiro(parte, v)) FalhaInteiro(parte);
  return v;
}

// Same cut as ParteInteira, but a part that does not convert counts as 0. It serves the seconds,
// which a date-time may leave out.
int ParteInteiraDef(std::string_view s, std::size_t inicio, std::size_t n) {
  const auto parte = inicio - 1 < s.size() ? s.substr(inicio - 1, n) : std::string_view();
  int v = 0;
  return LerInteiro(parte, v) ? v : 0;
}

// Numbers are read in the layout's form, as the document readers read them: an optional sign,
// digits and, in decimals, one separator ("." or ","). Any other text ("1e3", "12abc34",
// "12.5.6", "15.00" in an integer field, "NaN") raises EConvertError naming the field's tag.

// Decimal content, kept also as text with "." for exact money.
TValorLido LerDecimalCampo(std::string_view conteudo, std::string_view tag) {
  // DecimalDoTexto comes first because it checks the form; the loop below can then replace commas
  // without testing that there is just one separator.
  const double x = DecimalDoTexto(conteudo, tag);
  std::string t(conteudo);
  for (char& c : t)
    if (c == ',') c = '.';
  // The kept text is what ComoCurrency later converts, so it is reduced to one form: "+1,5" is
  // kept as "1.5".
  if (!t.empty() && t.front() == '+') t.erase(0, 1);
  return TValorLido::DeDecimal(x, std::move(t));
}

// Integer count of the smallest unit: "12345" with 2 places is 123.45. Only an optional minus
// sign and digits.
TValorLido LerDecimalInteiro(std::string_view conteudo, int casas, std::string_view tag) {
  if (conteudo.empty()) return TValorLido::DeDecimal(0, "");
  std::string_view digitos = conteudo;
  // Only a minus is taken off; a plus sign stays and fails the digit test below, as does a lone
  // minus.
  const bool negativo = digitos.front() == '-';
  if (negativo) digitos.remove_prefix(1);
  if (digitos.empty() || !SaoSomenteNumeros(digitos))
    throw EConvertError("'" + std::string(conteudo) + "' não é um valor inteiro válido em " +
                        std::string(tag));
  // Padding guarantees at least casas digits, which the subtraction for corte relies on. With 2
  // places "5" becomes "05", corte is 0 and the text is "0.05"; "-12345" has corte 3 and gives
  // "-123.45".
  std::string d = CompletarEsquerda(digitos, static_cast<std::size_t>(casas), '0');
  const std::size_t corte = d.size() - static_cast<std::size_t>(casas);
  std::string t = negativo ? "-" : "";
  t.append(corte == 0 ? std::string_view("0") : std::string_view(d).substr(0, corte));
  t.append(".").append(std::string_view(d).substr(corte));
  // The double is read from the text just built, so both forms held by the TValorLido describe the
  // same number.
  double x = 0;
  LerDouble(t, x);
  return TValorLido::DeDecimal(x, t);
}

// Parts are taken by fixed position, counted from 1, and the characters between them are not
// checked: for tcDat "2024-05-17" and "2024/05/17" give the same date. Text after the last part,
// such as a UTC offset, is ignored, so the time stays as written.
TValorLido LerDataHoraCampo(TpcnTipoCampo tipo, std::string_view c) {
  if (c.empty()) return TValorLido::DeDataHora(TDateTime());
  switch (tipo) {
    case TpcnTipoCampo::tcDat:
      return TValorLido::DeDataHora(
          TDateTime::EncodeDate(ParteInteira(c, 1, 4), ParteInteira(c, 6, 2), ParteInteira(c, 9, 2)));
    case TpcnTipoCampo::tcDatCFe:
      return TValorLido::DeDataHora(
          TDateTime::EncodeDate(ParteInteira(c, 1, 4), ParteInteira(c, 5, 2), ParteInteira(c, 7, 2)));
    case TpcnTipoCampo::tcDatVcto:
      return TValorLido::DeDataHora(
          TDateTime::EncodeDate(ParteInteira(c, 7, 4), ParteInteira(c, 4, 2), ParteInteira(c, 1, 2)));
    case TpcnTipoCampo::tcDatBol:
      return TValorLido::DeDataHora(
          TDateTime::EncodeDate(ParteInteira(c, 5, 4), ParteInteira(c, 3, 2), ParteInteira(c, 1, 2)));
    case TpcnTipoCampo::tcDatHor: {
      int a, m, d, h, n, s;
      // A slash anywhere selects the day-first layout, as in "17/05/2024 10:20:30"; without one
      // the year comes first.
      if (c.find('/') == npos) {
        a = ParteInteira(c, 1, 4);
        m = ParteInteira(c, 6, 2);
        d = ParteInteira(c, 9, 2);
        h = ParteInteira(c, 12, 2);
        n = ParteInteira(c, 15, 2);
        // Seconds are optional: "2024-05-17T10:20" is read with 0 seconds, while a missing minute
        // goes through ParteInteira and its error path.
        s = ParteInteiraDef(c, 18, 2);
      } else {
        d = ParteInteira(c, 1, 2);
        m = ParteInteira(c, 4, 2);
        a = ParteInteira(c, 7, 4);
        // Tests the 11th character. With a T or space there the hour starts at 12; when the time
        // follows the year directly, as in "17/05/202410:20:30", each time part starts one place
        // earlier.
        const bool separado = c.size() >= 11 && (c[10] == 'T' || c[10] == ' ');
        h = ParteInteira(c, separado ? 12 : 11, 2);
        n = ParteInteira(c, separado ? 15 : 14, 2);
        s = ParteInteiraDef(c, separado ? 18 : 17, 2);
      }
      return TValorLido::DeDataHora(TDateTime::EncodeDateTime(a, m, d, h, n, s));
    }
    case TpcnTipoCampo::tcDatHorCFe:
      return TValorLido::DeDataHora(TDateTime::EncodeDateTime(
          ParteInteira(c, 1, 4), ParteInteira(c, 5, 2), ParteInteira(c, 7, 2),
          ParteInteira(c, 9, 2), ParteInteira(c, 11, 2), ParteInteira(c, 13, 2)));
    case TpcnTipoCampo::tcHor:
      return TValorLido::DeDataHora(TDateTime::EncodeTime(
          ParteInteira(c, 1, 2), ParteInteira(c, 4, 2), ParteInteira(c, 7, 2)));
    // Only date and time types are passed in by rCampo, so tcHorCFe is the one left here, read as
    // six digits without separators.
    default:  // tcHorCFe
      return TValorLido::DeDataHora(TDateTime::EncodeTime(
          ParteInteira(c, 1, 2), ParteInteira(c, 3, 2), ParteInteira(c, 5, 2)));
  }
}

}  // namespace

std::string CarregarTextoDoArquivo(const std::filesystem::path& caminho) {
  // Binary mode hands over line ends untouched, so the loop below sees the real CR and LF bytes on
  // every platform.
  std::ifstream arquivo(caminho, std::ios::binary);
  if (!arquivo) throw EZeltException("Não foi possível abrir o arquivo \"" + caminho.string() + "\"");
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  std::string bytes((std::istreambuf_iterator<char>(arquivo)), std::istreambuf_iterator<char>());
  if (arquivo.bad())
    throw EZeltException("Não foi possível ler o arquivo \"" + caminho.string() + "\"");
  std::string_view s = bytes;
  if (s.substr(0, 3) == "\xEF\xBB\xBF") s.remove_prefix(3);
  std::string r;
  // Leaves room for one added byte per 32, plus the final CR LF. It is only an estimate; with many
  // short LF lines the string grows by itself.
  r.reserve(s.size() + s.size() / 32 + 2);
  std::size_t i = 0;
  while (i < s.size()) {
    const auto j = s.find_first_of("\r\n", i);
    if (j == npos) {
      r.append(s.substr(i));
      r += "\r\n";
      break;
    }
    r.append(s.substr(i, j - i));
    r += "\r\n";
    // CR LF counts as one line end, a lone CR or LF as one each, so "a", CR, "b", LF, "c" comes
    // out as three lines. A text that already ends in a line end gets no further one, and an empty
    // file stays empty.
    i = (s[j] == '\r' && j + 1 < s.size() && s[j + 1] == '\n') ? j + 2 : j + 1;
  }
  return r;
}

TValorLido TValorLido::DeTexto(std::string s) {
  TValorLido v;
  v.FTipo = Tipo::Texto;
  v.FTexto = std::move(s);
  return v;
}

TValorLido TValorLido::DeInteiro(std::int64_t n) {
  TValorLido v;
  v.FTipo = Tipo::Inteiro;
  v.FInteiro = n;
  return v;
}

// The only factory that fills two value fields: the double serves ComoDouble and ComoTexto, the
// text serves ComoCurrency.
TValorLido TValorLido::DeDecimal(double x, std::string texto) {
  TValorLido v;
  v.FTipo = Tipo::Decimal;
  v.FDecimal = x;
  v.FTexto = std::move(texto);
  return v;
}

TValorLido TValorLido::DeDataHora(TDateTime d) {
  TValorLido v;
  v.FTipo = Tipo::DataHora;
  v.FDataHora = d;
  return v;
}

std::string TValorLido::ComoTexto() const {
  switch (FTipo) {
    case Tipo::Texto: return FTexto;
    case Tipo::Inteiro: return FormatarInteiro(FInteiro);
    // Formatted from the double, not from the kept text, so the source's way of writing the number
    // is not preserved.
    case Tipo::Decimal: return FormatarDoubleCurto(FDecimal);
    // A date whose value is 0 is the unset one and gives empty text, so an absent date field reads
    // as empty.
    case Tipo::DataHora: return FDataHora.Value() == 0 ? std::string() : FDataHora.ToIsoDateTime();
  }
  return {};
}

// Never raises for text: it is trimmed, and what does not convert counts as 0. Decimals lose their
// fraction towards zero, so 2.9 gives 2 and -2.9 gives -2.
std::int64_t TValorLido::ComoInteiro() const {
  switch (FTipo) {
    case Tipo::Texto: return LerInteiroDef(TrimView(FTexto), 0);
    case Tipo::Inteiro: return FInteiro;
    case Tipo::Decimal: return static_cast<std::int64_t>(FDecimal);
    case Tipo::DataHora: return static_cast<std::int64_t>(FDataHora.Value());
  }
  return 0;
}

double TValorLido::ComoDouble() const {
  switch (FTipo) {
    case Tipo::Texto: return LerDoubleDef(TrimView(FTexto), 0);
    case Tipo::Inteiro: return static_cast<double>(FInteiro);
    case Tipo::Decimal: return FDecimal;
    case Tipo::DataHora: return FDataHora.Value();
  }
  return 0;
}

Currency TValorLido::ComoCurrency() const {
  // Going through the kept text avoids the binary rounding of a double. An empty decimal has no
  // text and falls through to the double, which is 0.
  if (FTipo == Tipo::Decimal && !FTexto.empty()) return Currency::FromStringHalfEven(FTexto);
  if (FTipo == Tipo::Inteiro) return Currency::FromInt(FInteiro);
  return Currency::FromDouble(ComoDouble());
}

TDateTime TValorLido::ComoDataHora() const {
  return FTipo == Tipo::DataHora ? FDataHora : TDateTime(ComoDouble());
}

// The new generation voids any skip position remembered for level 0. The current group and the
// deeper levels keep their old text, so rCampo does not see the new text until rExtrai or SetGrupo
// has run.
void TLeitor::SetArquivo(std::string texto) {
  FArquivo = std::move(texto);
  FGeracao[0] = FProximaGeracao++;
}

// Replaces only what rCampo and rAtributo read. No level changes, so a later rExtrai still cuts
// from the stored levels, not from this text.
void TLeitor::SetGrupo(std::string texto) {
  FGrupo = std::move(texto);
}

const std::string& TLeitor::Nivel(int nivel) const {
  if (nivel < 0 || nivel >= kNiveis)
    throw EListError("Índice de lista fora dos limites (" + FormatarInteiro(nivel) + ")");
  return nivel == 0 ? FArquivo : FNivel[static_cast<std::size_t>(nivel)];
}

// nivel is not checked here; rExtrai has done so. The counter is shared by all levels and only
// rises, so even an identical new cut counts as different text. Levels below this one are not
// cleared.
void TLeitor::DefinirNivel(int nivel, std::string_view texto) {
  FNivel[static_cast<std::size_t>(nivel)].assign(texto);
  FGeracao[static_cast<std::size_t>(nivel)] = FProximaGeracao++;
}

bool TLeitor::CarregarArquivo(const std::filesystem::path& CaminhoArquivo) {
  SetArquivo(CarregarTextoDoArquivo(CaminhoArquivo));
  return true;
}

bool TLeitor::CarregarArquivo(std::istream& Stream) {
  // Unlike the path overload, the text is taken as it comes: no byte-order mark is dropped and
  // line ends are not changed.
  std::ostringstream conteudo;
  conteudo << Stream.rdbuf();
  SetArquivo(conteudo.str());
  return true;
}

const std::string& TLeitor::rExtrai(int nivel, std::string_view TagInicio,
                                    std::string_view TagFim, int item) {
  if (nivel < 1 || nivel >= kNiveis)
    throw EListError("Índice de lista fora dos limites (" + FormatarInteiro(nivel - 1) + ")");
  // The tags are copied into strings before FGrupo is cleared, so the arguments may be views into
  // the current group.
  const std::string tagInicio(TrimView(TagInicio));
  const std::string tagFim(TrimView(TagFim).empty() ? tagInicio : std::string(TrimView(TagFim)));
  const std::string_view texto = Nivel(nivel - 1);
  const auto geracao = FGeracao[static_cast<std::size_t>(nivel - 1)];
  FGrupo.clear();  // keeps its buffer for the next group

  const std::string fecha = "</" + tagFim + ">";
  const std::string fechaPrefixado = "</" + tagFim + ":";

  // Skip item - 1 groups, continuing from the last skip over the same text when it can.
  std::size_t inicio = 0;
  // Items count from 1; 0 and negative numbers act as 1.
  const int saltos = item > 1 ? item - 1 : 0;
  int feitos = 0;
  // The remembered position is usable only for the same level, same text generation and same
  // closing tag, and only going forward. Item 3 after item 2 searches one closing tag more; item 1
  // after item 3 starts again from the beginning.
  if (FSalto.nivel == nivel - 1 && FSalto.geracao == geracao && FSalto.tagFim == tagFim &&
      FSalto.pulados <= saltos) {
    feitos = FSalto.pulados;
    inicio = FSalto.posicao;
  }
  // Items are counted by plain closing tags alone. Running out of them returns the empty group and
  // leaves the remembered skip as it was.
  for (; feitos < saltos; ++feitos) {
    const auto p = texto.find(fecha, inicio);
    if (p == npos) return FGrupo;
    inicio = p + fecha.size();
  }
  // Saved before the group itself is looked for, so it points just past the skipped closing tags
  // and holds even if the cut below fails.
  FSalto = {nivel - 1, geracao, tagFim, saltos, inicio};

  auto acharFechamento = [&](std::size_t de) {
    auto p = texto.find(fecha, de);
    if (p == npos) p = texto.find(fechaPrefixado, de);
    return p;
  };
  const auto p = acharFechamento(inicio);
  if (p == npos) return FGrupo;
  // Adds the tag's length plus 3 for the opening bracket, the slash and the final bracket or
  // colon. For the colon form the cut therefore ends right at the colon.
  const std::size_t fim = p + tagFim.size() + 3;
  // The window stops at the first closing tag, so an opening tag that comes only after it is not
  // taken.
  const std::string_view janela = texto.substr(inicio, fim - inicio);

  // The form without attributes is tried first and wins even when one with attributes stands
  // earlier in the window; the colon form comes last.
  auto a = janela.find("<" + tagInicio + ">");
  if (a == npos) a = janela.find("<" + tagInicio + " ");
  if (a == npos) a = janela.find("<" + tagInicio + ":");
  if (a == npos) return FGrupo;

  const auto q = acharFechamento(inicio + a);
  const std::size_t corte = (q == npos || q >= fim) ? fim : q + tagFim.size() + 3;
  const auto resultado = TrimDireitaView(texto.substr(inicio + a, corte - (inicio + a)));
  // resultado is a view into level nivel - 1. Neither this assignment nor DefinirNivel writes that
  // level, so the view stays valid for both.
  FGrupo.assign(resultado);
  DefinirNivel(nivel, resultado);
  return FGrupo;
}

TValorLido TLeitor::rCampo(TpcnTipoCampo Tipo, std::string_view TAG, std::string_view TAGparada) {
  // Upper case is required, because BuscarSemCaixa folds only the searched text and expects the
  // needle already folded.
  const std::string tag = MaiusculasAscii(TrimView(TAG));
  const std::string& grupo = FGrupo;

  const std::string abre = "<" + tag + ">";
  const std::string fecha = "</" + tag + ">";
  const auto inicio = BuscarSemCaixa(grupo, abre);  // npos: absent, or written with attributes
  const auto posFecha = BuscarSemCaixa(grupo, fecha);

  std::string_view conteudo;
  bool ausente = false;
  const auto parada = TrimView(TAGparada);
  if (!parada.empty()) {
    // Only a stop tag without attributes is recognised, since the needle includes the closing
    // bracket.
    const auto p =
        BuscarSemCaixa(grupo, std::string("<").append(MaiusculasAscii(parada)).append(">"));
    // A stop tag before the field (or with no plain opening tag of the field before it)
    // makes the field count as absent.
    if (p != npos && (inicio == npos || p < inicio)) ausente = true;
  }
  // Without a closing tag the content stays empty, so a self-closed element reads the same as a
  // missing one.
  if (!ausente && posFecha != npos) {
    std::size_t de = 0;
    if (inicio != npos) {
      de = inicio + abre.size();
    } else if (posFecha > 0) {
      // The opening tag carries attributes: the content follows the last ">" before the end.
      const auto maior = grupo.rfind('>', posFecha - 1);
      de = maior == npos ? 0 : maior + 1;
    }
    // A closing tag that stands before the opening one would make the length wrap; the content
    // then stays empty.
    if (posFecha >= de) conteudo = TrimView(std::string_view(grupo).substr(de, posFecha - de));
  }

  switch (Tipo) {
    case TpcnTipoCampo::tcStr: return TValorLido::DeTexto(DecodificarTexto(conteudo));
    // tcEsp returns the trimmed content with its references undecoded, unlike tcStr.
    case TpcnTipoCampo::tcEsp: return TValorLido::DeTexto(std::string(conteudo));
    case TpcnTipoCampo::tcInt: return TValorLido::DeInteiro(InteiroDoTexto(conteudo, TAG));
    case TpcnTipoCampo::tcInt64: return TValorLido::DeInteiro(Inteiro64DoTexto(conteudo, TAG));
    case TpcnTipoCampo::tcDe2:
    case TpcnTipoCampo::tcDe3:
    case TpcnTipoCampo::tcDe4:
    case TpcnTipoCampo::tcDe5:
    case TpcnTipoCampo::tcDe6:
    case TpcnTipoCampo::tcDe7:
    case TpcnTipoCampo::tcDe8:
    case TpcnTipoCampo::tcDe10:
      // The same content "12345" read as tcDe2 is 123.45 when FloatIsIntString is set and 12345
      // when it is not.
      return FloatIsIntString ? LerDecimalInteiro(conteudo, CasasDecimais(Tipo), TAG)
                              : LerDecimalCampo(conteudo, TAG);
    case TpcnTipoCampo::tcDat:
    case TpcnTipoCampo::tcDatCFe:
    case TpcnTipoCampo::tcDatVcto:
    case TpcnTipoCampo::tcDatBol:
    case TpcnTipoCampo::tcDatHor:
    case TpcnTipoCampo::tcDatHorCFe:
    case TpcnTipoCampo::tcHor:
    case TpcnTipoCampo::tcHorCFe:
      return LerDataHoraCampo(Tipo, conteudo);
    default:
      // Reached because of the requested type, whatever the content, so it raises even when the
      // field is absent.
      throw EZeltException("Tag <" + tag + "> com conteúdo inválido. " + std::string(conteudo));
  }
}

std::string TLeitor::rCampoCNPJCPF(std::string_view TAGparada) {
  auto r = rCampo(TpcnTipoCampo::tcStr, "CNPJ", TAGparada).ComoTexto();
  // CPF is tried when CNPJ is absent or blank. If the group holds a CPF and, further on, someone
  // else's CNPJ, TAGparada must name a tag between the two, or that later CNPJ is returned.
  if (TrimView(r).empty()) r = rCampo(TpcnTipoCampo::tcStr, "CPF", TAGparada).ComoTexto();
  return r;
}

std::string TLeitor::rAtributo(std::string_view Atributo, std::string_view Tag) {
  const auto atributo = TrimView(Atributo);
  if (atributo.empty()) return {};
  const auto tag = TrimView(Tag);
  const std::string_view grupo = FGrupo;
  const auto posTag = tag.empty() ? npos : grupo.find(tag);

  std::string chave;
  auto procurar = [&](std::size_t de) {
    // An attribute passed with its own equals sign is searched exactly so; otherwise the name
    // followed by "=" is tried first, then followed by a space for sources that write a gap before
    // the sign.
    if (!atributo.empty() && atributo.back() == '=') {
      chave = std::string(atributo);
      return grupo.find(chave, de);
    }
    chave = std::string(atributo) + "=";
    auto p = grupo.find(chave, de);
    if (p == npos) {
      chave = std::string(atributo) + " ";
      p = grupo.find(chave, de);
    }
    return p;
  };
  auto p = procurar(0);
  // The search is repeated from the tag only when the first match lies before it. If the tag does
  // not occur, the first match in the group stands.
  if (posTag != npos && p != npos && p < posTag) p = procurar(posTag);
  if (p == npos) return {};

  const auto resto = TrimView(grupo.substr(p + chave.size()));
  const auto dupla = resto.find('"');
  const auto simples = resto.find('\'');
  if (dupla == npos && simples == npos) return {};
  // Whichever quote comes first delimits the value, so a value in double quotes may contain an
  // apostrophe and the other way round.
  const char aspa = (simples == npos || (dupla != npos && dupla < simples)) ? '"' : '\'';
  const auto abre = aspa == '"' ? dupla : simples;
  const auto fecha = resto.find(aspa, abre + 1);
  if (fecha == npos) return {};
  auto valor = resto.substr(abre + 1, fecha - abre - 1);
  while (!valor.empty() && valor.front() == ' ') valor.remove_prefix(1);
  if (valor.empty()) return {};
  // CDATA content is literal by XML's rules, so it is returned with its markers and without
  // decoding.
  if (valor.find("<![CDATA[") != npos) return std::string(valor);
  return DecodificarAtributo(valor);
}

std::size_t TLeitor::PosLast(std::string_view SubStr, std::string_view S) {
  // rfind places an empty needle at the end of S, which would otherwise be reported as a position
  // past the last character.
  if (SubStr.empty()) return 0;
  const auto p = S.rfind(SubStr);
  return p == npos ? 0 : p + 1;
}

void TLeitor::GroupRestore(bool ARemoveLast) {
  // With nothing stored the group becomes the whole text, so an unmatched restore widens the
  // search instead of failing.
  if (FGroup.empty()) {
    SetGrupo(FArquivo);
    return;
  }
  if (ARemoveLast) {
    SetGrupo(std::move(FGroup.back()));
    FGroup.pop_back();
  } else {
    // Copies the stored group and leaves it on the stack, so the same group can be restored again.
    SetGrupo(FGroup.back());
  }
}

}  // namespace zelt
