// platform/core/ini_file.cpp
// TZeltIniFile: decoding of the text, parsing, the name indexes, and the owner-only durable
// write.
#include "platform/core/ini_file.hpp"

#include <algorithm>

#include "platform/core/arquivos.hpp"
#include "platform/core/exceptions.hpp"
#include "platform/core/numbers.hpp"
#include "platform/core/text.hpp"

namespace zelt {

namespace {

// ASCII-only case folding: section and key names are ASCII in every file this system reads,
// and folding bytes keeps a UTF-8 name intact.
char Dobrar(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The length check comes first because the loop reads b at the indexes of a. Folding goes through
// Dobrar, as in HashDoNome, so two names equal here also share a hash; changing the folding in one
// place only would make look-ups miss entries.
bool NomesIguais(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Dobrar(a[i]) != Dobrar(b[i])) return false;
  return true;
}

// Trims spaces and the control bytes below them, which also removes the CR left when a CR LF text
// is cut at LF. The cast to unsigned char matters: with a signed char, the bytes of accented UTF-8
// letters would be negative and be trimmed too.
std::string_view Aparar(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  return s;
}

constexpr std::string_view kMarcaUtf8 = "\xEF\xBB\xBF";
constexpr std::string_view kMarcaUtf16LE = "\xFF\xFE";
constexpr std::string_view kMarcaUtf16BE = "\xFE\xFF";

// An empty origem means the text came from a string rather than a file, so the message says "Texto
// INI" instead of naming a file.
[[noreturn]] void TextoIlegivel(std::string_view origem, const std::string& motivo) {
  throw EZeltException((origem.empty() ? std::string("Texto INI") : "Arquivo INI " + std::string(origem)) +
                       " " + motivo);
}

// byte: 1-based, counted in the file as it is, mark included.
[[noreturn]] void CaractereNulo(std::string_view origem, std::size_t byte) {
  TextoIlegivel(origem, "com caractere nulo (byte " + std::to_string(byte) +
                            "): grave-o em UTF-8 ou em UTF-16 com marca de ordem de bytes");
}

// UTF-16 after its byte-order mark, as UTF-8.
std::string Utf16ParaUtf8(std::string_view bytes, bool bigEndian, std::string_view origem) {
  // An even length also guarantees that the read of bytes[i + 1] in unidade stays inside the text.
  if (bytes.size() % 2 != 0) TextoIlegivel(origem, "em UTF-16 com número ímpar de bytes");
  // Joins two bytes into one UTF-16 unit: 00 41 in big-endian order and 41 00 in little-endian
  // order both give 0x41.
  const auto unidade = [&](std::size_t i) -> char32_t {
    const auto a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
    return bigEndian ? (a << 8 | b) : (b << 8 | a);
  };
  // Both UTF-16 marks take two bytes, so one length serves either order. It is added to positions
  // in messages because bytes arrives here with the mark already cut off.
  const std::size_t marca = kMarcaUtf16LE.size();
  std::string r;
  r.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    char32_t c = unidade(i);
    if (c == 0) CaractereNulo(origem, marca + i + 1);
    if (c >= 0xD800 && c <= 0xDFFF) {
      // Only a high surrogate (D800 to DBFF) looks at the next unit, and only when both its bytes
      // exist. A lone low surrogate or a pair cut short leaves 0 here, which the range check below
      // refuses.
      const char32_t baixo = c <= 0xDBFF && i + 3 < bytes.size() ? unidade(i + 2) : 0;
      if (baixo < 0xDC00 || baixo > 0xDFFF)
        TextoIlegivel(origem, "em UTF-16 com caractere inválido (byte " + std::to_string(marca + i + 1) + ")");
      // Each half of the pair carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
      // 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (baixo - 0xDC00);
      // Skips the low half; the loop's own step then passes the high one.
      i += 2;
    }
    AcrescentarUtf8(r, c);
  }
  return r;
}

// The INI text as UTF-8, byte-order mark gone. Refused rather than misread: UTF-16 that does
// not decode, and a NUL byte (a UTF-16 file without its mark reads as text full of them).
std::string TextoUtf8(std::string_view bytes, std::string_view origem) {
  if (bytes.starts_with(kMarcaUtf16LE) || bytes.starts_with(kMarcaUtf16BE))
    return Utf16ParaUtf8(bytes.substr(kMarcaUtf16LE.size()), bytes.starts_with(kMarcaUtf16BE), origem);
  const std::size_t marca = bytes.starts_with(kMarcaUtf8) ? kMarcaUtf8.size() : 0;
  // The search runs over the whole input, mark included, so the reported position matches the file
  // as it is on disk.
  if (const auto nulo = bytes.find('\0'); nulo != std::string_view::npos) CaractereNulo(origem, nulo + 1);
  return std::string(bytes.substr(marca));
}

}  // namespace

namespace {

std::uint64_t HashDoNome(std::string_view nome) {
  std::uint64_t h = 14695981039346656037ull;  // FNV-1a over the folded bytes
  for (const char c : nome) h = (h ^ static_cast<unsigned char>(Dobrar(c))) * 1099511628211ull;
  h ^= h >> 33;  // the final mix of MurmurHash3: every bit of the name reaches the low bits
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ull;
  return h ^ (h >> 33);
}

// The upper half of the hash, kept in the slot as a tag. The low bits choose where probing starts,
// so the two halves work independently, and a differing tag rules a name out without comparing
// strings.
std::uint64_t Marca(std::uint64_t hash) { return hash & 0xFFFFFFFF00000000ull; }

// The position held by a slot whose name hash matches, one after another; npos at the end of
// the probe (a free slot).
template <class Igual>
std::size_t Sondar(const std::vector<std::uint64_t>& vagas, std::uint64_t hash, Igual igual) {
  // A section without keys, or an INI just cleared, has no slots at all; without this test the
  // mask would wrap around and the first read would fall outside the vector.
  if (vagas.empty()) return std::string::npos;
  const std::size_t mascara = vagas.size() - 1;
  // The loop has no bound of its own: it ends because the callers keep the table at most half
  // full, so a free slot is always reached.
  for (std::size_t i = static_cast<std::size_t>(hash) & mascara;; i = (i + 1) & mascara) {
    const std::uint64_t v = vagas[i];
    if (v == 0) return std::string::npos;
    // Positions are stored plus one, so that entry 0 with a zero tag still differs from a free
    // slot.
    const std::size_t pos = static_cast<std::size_t>(v & 0xFFFFFFFFu) - 1;
    if (Marca(v) == Marca(hash) && igual(pos)) return pos;
  }
}

// Puts an entry in the first free slot from its hash onwards. It needs a non-empty table with a
// free slot and does not look for duplicates; callers probe for the name first or rebuild from
// entries already distinct.
void Ocupar(std::vector<std::uint64_t>& vagas, std::uint64_t hash, std::size_t pos) {
  const std::size_t mascara = vagas.size() - 1;
  std::size_t i = static_cast<std::size_t>(hash) & mascara;
  while (vagas[i] != 0) i = (i + 1) & mascara;
  // The position shares the word with the tag, so pos + 1 has to fit in 32 bits.
  vagas[i] = Marca(hash) | static_cast<std::uint64_t>(pos + 1);
}

// Slots for n names, at most a quarter full when made, so growth doubles them seldom.
std::size_t VagasPara(std::size_t n) {
  // The size stays a power of two because probing wraps with a mask. For 2 names it stays at 8;
  // for 3 it needs 12 and becomes 16.
  std::size_t t = 8;
  while (t < n * 4) t *= 2;
  return t;
}

}  // namespace

std::size_t TZeltIniFile::ProcurarSecao(std::string_view secao) const {
  return Sondar(FVagas, HashDoNome(secao),
                [&](std::size_t pos) { return NomesIguais(FSecoes[pos].Nome, secao); });
}

std::size_t TZeltIniFile::ProcurarChave(const TSecao& s, std::string_view chave) {
  return Sondar(s.Vagas, HashDoNome(chave),
                [&](std::size_t pos) { return NomesIguais(s.Valores[pos].first, chave); });
}

// Null means the key is missing, while a key with nothing after its "=" gives a pointer to an
// empty string. The pointer goes into Valores, so adding or deleting keys can invalidate it.
const std::string* TZeltIniFile::Valor(const TSecao& s, std::string_view chave) {
  const std::size_t c = ProcurarChave(s, chave);
  return c == std::string::npos ? nullptr : &s.Valores[c].second;
}

void TZeltIniFile::IndexarSecoes() {
  FVagas.assign(VagasPara(FSecoes.size()), 0);
  for (std::size_t i = 0; i < FSecoes.size(); ++i) Ocupar(FVagas, HashDoNome(FSecoes[i].Nome), i);
}

void TZeltIniFile::Reservar(TSecao& s, std::size_t chaves) {
  s.Valores.reserve(chaves);
  // Uses the same half-full limit as AcrescentarChave, so the announced keys fit without another
  // rebuild: 5 keys in a new section get 32 slots at once.
  if (chaves * 2 > s.Vagas.size()) IndexarChaves(s, chaves);
}

void TZeltIniFile::IndexarChaves(TSecao& s, std::size_t previstas) {
  // Taking the larger count means a call without previstas still makes room for the keys present.
  s.Vagas.assign(VagasPara(std::max(previstas, s.Valores.size())), 0);
  for (std::size_t i = 0; i < s.Valores.size(); ++i) Ocupar(s.Vagas, HashDoNome(s.Valores[i].first), i);
}

bool TZeltIniFile::AcrescentarChave(TSecao& s, std::string_view chave, std::string_view valor) {
  // The probe comes before the append, so a repeated key leaves the first value untouched.
  if (ProcurarChave(s, chave) != std::string::npos) return false;
  s.Valores.emplace_back(std::string(chave), std::string(valor));
  // The key is already in Valores, so a rebuild picks it up and only the other branch places it by
  // hand. With 8 slots the fifth key (10 > 8) triggers the rebuild, to 32.
  if (s.Valores.size() * 2 > s.Vagas.size())
    IndexarChaves(s);
  else
    Ocupar(s.Vagas, HashDoNome(chave), s.Valores.size() - 1);
  return true;
}

TZeltIniFile::TZeltIniFile(std::filesystem::path arquivo) : FArquivo(std::move(arquivo)) {
  std::error_code ec;
  // With the error_code form, a path that cannot be examined counts as absent instead of raising;
  // an existing file that cannot be read still raises from LoadFromFile.
  if (std::filesystem::exists(FArquivo, ec)) LoadFromFile(FArquivo);
}

void TZeltIniFile::Clear() {
  // FArquivo stays, so UpdateFile still writes to the same file after a clear.
  FSecoes.clear();
  FVagas.clear();
}

void TZeltIniFile::SetText(std::string_view texto) { Carregar(texto, {}); }

void TZeltIniFile::Carregar(std::string_view bytes, std::string_view origem) {
  // Decoding happens before Clear, so a refused text raises while the old content is still whole.
  // The local string also owns the bytes that every view below points into.
  const std::string utf8 = TextoUtf8(bytes, origem);
  const std::string_view texto = utf8;
  Clear();
  TSecao* atual = nullptr;
  std::size_t pos = 0;
  // Using <= lets the last line through when it lacks a line end; pos then becomes size + 1 and
  // the loop stops.
  while (pos <= texto.size()) {
    std::size_t fim = texto.find('\n', pos);
    if (fim == std::string_view::npos) fim = texto.size();
    std::string_view linha = Aparar(texto.substr(pos, fim - pos));
    pos = fim + 1;
    if (linha.empty() || linha.front() == ';') continue;
    if (linha.front() == '[') {
      // Whatever follows the "]" is ignored, and without a "]" the rest of the line is the name:
      // "[DFe] x" gives "DFe", and so does "[DFe".
      std::size_t fecha = linha.find(']');
      std::string_view nome = Aparar(linha.substr(1, fecha == std::string_view::npos
                                                          ? std::string_view::npos
                                                          : fecha - 1));
      // A section name seen before, in whatever letter case, continues the earlier section. The
      // pointer is renewed at each header because adding a section may move the others in memory.
      atual = &ProcurarOuCriar(nome);
      // Room for the lines up to the next section (looked for in the next 64 KiB only, so a
      // text of odd layout costs no second pass), so that a section's keys and their index
      // are allocated once rather than grown key by key.
      const std::string_view adiante = texto.substr(std::min(pos, texto.size()), 65536);
      const std::string_view corpo = adiante.substr(0, adiante.find("\n["));
      // The extra 1 covers the last line, whose end is not in corpo: "a=1\nb=2" has one line end
      // and two keys. Comments and blank lines count too, since this only sizes the memory.
      Reservar(*atual, atual->Valores.size() +
                           static_cast<std::size_t>(std::count(corpo.begin(), corpo.end(), '\n')) + 1);
      continue;
    }
    if (atual == nullptr) continue;  // keys before the first section belong to none
    std::size_t igual = linha.find('=');
    // A line without "=" becomes a key with an empty value, and Text writes it back as "key=".
    std::string_view nome = Aparar(linha.substr(0, igual));
    std::string_view valor =
        igual == std::string_view::npos ? std::string_view() : Aparar(linha.substr(igual + 1));
    if (nome.empty()) continue;
    // A repeated key: the first one counts, as Windows reads it.
    AcrescentarChave(*atual, nome, valor);
  }
}

std::string TZeltIniFile::Text() const {
  std::string saida;
  for (std::size_t i = 0; i < FSecoes.size(); ++i) {
    if (i > 0) saida += '\n';
    saida += '[';
    saida += FSecoes[i].Nome;
    saida += "]\n";
    for (const auto& [k, v] : FSecoes[i].Valores) {
      saida += k;
      saida += '=';
      saida += v;
      saida += '\n';
    }
  }
  return saida;
}

void TZeltIniFile::LoadFromFile(const std::filesystem::path& arquivo) {
  const std::string texto = LerArquivo(arquivo);
  Carregar(texto, arquivo.string());
  // Set last, so a failed load keeps the previous file name along with the previous content.
  FArquivo = arquivo;
}

void TZeltIniFile::SaveToFile(const std::filesystem::path& arquivo, bool somenteDono) const {
  GravarArquivo(arquivo, Text(), somenteDono);
}

// FArquivo comes from the constructor or the last successful load; saving elsewhere with
// SaveToFile does not change it.
void TZeltIniFile::UpdateFile(bool somenteDono) const { SaveToFile(FArquivo, somenteDono); }

const TZeltIniFile::TSecao* TZeltIniFile::Procurar(std::string_view secao) const {
  const std::size_t s = ProcurarSecao(secao);
  return s == std::string::npos ? nullptr : &FSecoes[s];
}

// The reference holds only until another section is added or erased, since FSecoes may then move
// its elements.
TZeltIniFile::TSecao& TZeltIniFile::ProcurarOuCriar(std::string_view secao) {
  const std::size_t s = ProcurarSecao(secao);
  if (s != std::string::npos) return FSecoes[s];
  FSecoes.push_back(TSecao{std::string(secao), {}, {}});
  // The same growth rule as for keys: the new section is already in FSecoes, so a rebuild includes
  // it.
  if (FSecoes.size() * 2 > FVagas.size())
    IndexarSecoes();
  else
    Ocupar(FVagas, HashDoNome(secao), FSecoes.size() - 1);
  return FSecoes.back();
}

bool TZeltIniFile::SectionExists(std::string_view secao) const {
  return Procurar(secao) != nullptr;
}

bool TZeltIniFile::ValueExists(std::string_view secao, std::string_view chave) const {
  const TSecao* s = Procurar(secao);
  return s != nullptr && Valor(*s, chave) != nullptr;
}

std::vector<std::string> TZeltIniFile::Sections() const {
  std::vector<std::string> nomes;
  nomes.reserve(FSecoes.size());
  for (const auto& s : FSecoes) nomes.push_back(s.Nome);
  return nomes;
}

std::vector<std::string> TZeltIniFile::ReadSection(std::string_view secao) const {
  std::vector<std::string> nomes;
  if (const TSecao* s = Procurar(secao))
    for (const auto& [k, v] : s->Valores) nomes.push_back(k);
  return nomes;
}

std::vector<std::pair<std::string, std::string>> TZeltIniFile::ReadSectionValues(
    std::string_view secao) const {
  if (const TSecao* s = Procurar(secao)) return s->Valores;
  return {};
}

const std::string* TZeltIniFile::ProcurarValor(std::string_view secao,
                                               std::string_view chave) const {
  const TSecao* s = Procurar(secao);
  return s != nullptr ? Valor(*s, chave) : nullptr;
}

const std::string* TZeltIniFile::ProcurarValor(std::size_t posicaoSecao, std::string_view chave) const {
  // The bounds test also covers npos, so the result of PosicaoDaSecao can be passed on unchecked.
  // A position goes stale once an earlier section is erased.
  return posicaoSecao < FSecoes.size() ? Valor(FSecoes[posicaoSecao], chave) : nullptr;
}

std::string TZeltIniFile::ReadString(std::string_view secao, std::string_view chave,
                                     std::string_view padrao) const {
  if (const TSecao* s = Procurar(secao))
    if (const std::string* v = Valor(*s, chave)) return *v;
  return std::string(padrao);
}

std::int64_t TZeltIniFile::ReadInteger(std::string_view secao, std::string_view chave,
                                       std::int64_t padrao) const {
  const TSecao* s = Procurar(secao);
  const std::string* v = s != nullptr ? Valor(*s, chave) : nullptr;
  return v != nullptr ? LerInteiroDef(*v, padrao) : padrao;
}

bool TZeltIniFile::ReadBool(std::string_view secao, std::string_view chave, bool padrao) const {
  // The default travels as 1 or 0 through ReadInteger, so a missing key and text such as "true"
  // both end in padrao.
  return ReadInteger(secao, chave, padrao ? 1 : 0) != 0;
}

double TZeltIniFile::ReadFloat(std::string_view secao, std::string_view chave,
                               double padrao) const {
  const TSecao* s = Procurar(secao);
  const std::string* v = s != nullptr ? Valor(*s, chave) : nullptr;
  return v != nullptr ? LerDoubleDef(*v, padrao) : padrao;
}

void TZeltIniFile::WriteString(std::string_view secao, std::string_view chave,
                               std::string_view valor) {
  TSecao& s = ProcurarOuCriar(secao);
  const std::size_t c = ProcurarChave(s, chave);
  if (c == std::string::npos)
    AcrescentarChave(s, chave, valor);
  else
    s.Valores[c].second = std::string(valor);
}

void TZeltIniFile::WriteInteger(std::string_view secao, std::string_view chave,
                                std::int64_t valor) {
  WriteString(secao, chave, FormatarInteiro(valor));
}

void TZeltIniFile::WriteBool(std::string_view secao, std::string_view chave, bool valor) {
  WriteString(secao, chave, valor ? "1" : "0");
}

void TZeltIniFile::WriteFloat(std::string_view secao, std::string_view chave, double valor) {
  WriteString(secao, chave, FormatarDoubleCurto(valor));
}

// Erasing is rare (settings being rewritten): the positions after the erased entry move, so
// the index is built anew.
void TZeltIniFile::EraseSection(std::string_view secao) {
  const std::size_t s = ProcurarSecao(secao);
  if (s == std::string::npos) return;
  FSecoes.erase(FSecoes.begin() + static_cast<std::ptrdiff_t>(s));
  // Freeing just the erased slot would not do: a zero ends a probe, hiding names placed beyond it.
  // The key indexes need no rebuild, as each travels inside its own section.
  IndexarSecoes();
}

void TZeltIniFile::DeleteKey(std::string_view secao, std::string_view chave) {
  const std::size_t s = ProcurarSecao(secao);
  if (s == std::string::npos) return;
  TSecao& sec = FSecoes[s];
  const std::size_t c = ProcurarChave(sec, chave);
  if (c == std::string::npos) return;
  // A section whose last key goes stays in the INI with no keys, and SectionExists still finds it.
  sec.Valores.erase(sec.Valores.begin() + static_cast<std::ptrdiff_t>(c));
  IndexarChaves(sec);
}

}  // namespace zelt
