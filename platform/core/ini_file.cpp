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

bool NomesIguais(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Dobrar(a[i]) != Dobrar(b[i])) return false;
  return true;
}

std::string_view Aparar(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  return s;
}

constexpr std::string_view kMarcaUtf8 = "\xEF\xBB\xBF";
constexpr std::string_view kMarcaUtf16LE = "\xFF\xFE";
constexpr std::string_view kMarcaUtf16BE = "\xFE\xFF";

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
  if (bytes.size() % 2 != 0) TextoIlegivel(origem, "em UTF-16 com número ímpar de bytes");
  const auto unidade = [&](std::size_t i) -> char32_t {
    const auto a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
    return bigEndian ? (a << 8 | b) : (b << 8 | a);
  };
  const std::size_t marca = kMarcaUtf16LE.size();
  std::string r;
  r.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    char32_t c = unidade(i);
    if (c == 0) CaractereNulo(origem, marca + i + 1);
    if (c >= 0xD800 && c <= 0xDFFF) {
      const char32_t baixo = c <= 0xDBFF && i + 3 < bytes.size() ? unidade(i + 2) : 0;
      if (baixo < 0xDC00 || baixo > 0xDFFF)
        TextoIlegivel(origem, "em UTF-16 com caractere inválido (byte " + std::to_string(marca + i + 1) + ")");
      c = 0x10000 + ((c - 0xD800) << 10) + (baixo - 0xDC00);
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
  if (const auto nulo = bytes.find('\0'); nulo != std::string_view::npos) CaractereNulo(origem, nulo + 1);
  return std::string(bytes.substr(marca));
}

}  // namespace

std::size_t TZeltIniFile::TNomeHash::operator()(std::string_view nome) const {
  std::size_t h = 14695981039346656037ull;  // FNV-1a over the folded bytes
  for (const char c : nome) h = (h ^ static_cast<unsigned char>(Dobrar(c))) * 1099511628211ull;
  return h;
}

bool TZeltIniFile::TNomeIgual::operator()(std::string_view a, std::string_view b) const {
  return NomesIguais(a, b);
}

const std::string* TZeltIniFile::TSecao::Valor(std::string_view chave) const {
  const auto it = Indice.find(chave);
  return it == Indice.end() ? nullptr : &Valores[it->second].second;
}

TZeltIniFile::TZeltIniFile(std::filesystem::path arquivo) : FArquivo(std::move(arquivo)) {
  std::error_code ec;
  if (std::filesystem::exists(FArquivo, ec)) LoadFromFile(FArquivo);
}

void TZeltIniFile::Clear() {
  FSecoes.clear();
  FIndice.clear();
}

void TZeltIniFile::SetText(std::string_view texto) { Carregar(texto, {}); }

void TZeltIniFile::Carregar(std::string_view bytes, std::string_view origem) {
  const std::string utf8 = TextoUtf8(bytes, origem);
  const std::string_view texto = utf8;
  Clear();
  TSecao* atual = nullptr;
  std::size_t pos = 0;
  while (pos <= texto.size()) {
    std::size_t fim = texto.find('\n', pos);
    if (fim == std::string_view::npos) fim = texto.size();
    std::string_view linha = Aparar(texto.substr(pos, fim - pos));
    pos = fim + 1;
    if (linha.empty() || linha.front() == ';') continue;
    if (linha.front() == '[') {
      std::size_t fecha = linha.find(']');
      std::string_view nome = Aparar(linha.substr(1, fecha == std::string_view::npos
                                                          ? std::string_view::npos
                                                          : fecha - 1));
      atual = &ProcurarOuCriar(nome);
      continue;
    }
    if (atual == nullptr) continue;  // keys before the first section belong to none
    std::size_t igual = linha.find('=');
    std::string_view nome = Aparar(linha.substr(0, igual));
    std::string_view valor =
        igual == std::string_view::npos ? std::string_view() : Aparar(linha.substr(igual + 1));
    if (nome.empty()) continue;
    // A repeated key: the first one counts, as Windows reads it.
    if (atual->Indice.try_emplace(std::string(nome), atual->Valores.size()).second)
      atual->Valores.emplace_back(std::string(nome), std::string(valor));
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
  FArquivo = arquivo;
}

void TZeltIniFile::SaveToFile(const std::filesystem::path& arquivo, bool somenteDono) const {
  GravarArquivo(arquivo, Text(), somenteDono);
}

void TZeltIniFile::UpdateFile(bool somenteDono) const { SaveToFile(FArquivo, somenteDono); }

const TZeltIniFile::TSecao* TZeltIniFile::Procurar(std::string_view secao) const {
  const auto it = FIndice.find(secao);
  return it == FIndice.end() ? nullptr : &FSecoes[it->second];
}

TZeltIniFile::TSecao& TZeltIniFile::ProcurarOuCriar(std::string_view secao) {
  const auto [it, nova] = FIndice.try_emplace(std::string(secao), FSecoes.size());
  if (nova) FSecoes.push_back(TSecao{std::string(secao), {}, {}});
  return FSecoes[it->second];
}

bool TZeltIniFile::SectionExists(std::string_view secao) const {
  return Procurar(secao) != nullptr;
}

bool TZeltIniFile::ValueExists(std::string_view secao, std::string_view chave) const {
  const TSecao* s = Procurar(secao);
  return s != nullptr && s->Valor(chave) != nullptr;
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
  return s != nullptr ? s->Valor(chave) : nullptr;
}

std::string TZeltIniFile::ReadString(std::string_view secao, std::string_view chave,
                                     std::string_view padrao) const {
  if (const TSecao* s = Procurar(secao))
    if (const std::string* v = s->Valor(chave)) return *v;
  return std::string(padrao);
}

std::int64_t TZeltIniFile::ReadInteger(std::string_view secao, std::string_view chave,
                                       std::int64_t padrao) const {
  const TSecao* s = Procurar(secao);
  const std::string* v = s != nullptr ? s->Valor(chave) : nullptr;
  return v != nullptr ? LerInteiroDef(*v, padrao) : padrao;
}

bool TZeltIniFile::ReadBool(std::string_view secao, std::string_view chave, bool padrao) const {
  return ReadInteger(secao, chave, padrao ? 1 : 0) != 0;
}

double TZeltIniFile::ReadFloat(std::string_view secao, std::string_view chave,
                               double padrao) const {
  const TSecao* s = Procurar(secao);
  const std::string* v = s != nullptr ? s->Valor(chave) : nullptr;
  return v != nullptr ? LerDoubleDef(*v, padrao) : padrao;
}

void TZeltIniFile::WriteString(std::string_view secao, std::string_view chave,
                               std::string_view valor) {
  TSecao& s = ProcurarOuCriar(secao);
  const auto [it, nova] = s.Indice.try_emplace(std::string(chave), s.Valores.size());
  if (nova)
    s.Valores.emplace_back(std::string(chave), std::string(valor));
  else
    s.Valores[it->second].second = std::string(valor);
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

// Erasing is rare (settings being rewritten): the positions after the erased entry are renumbered.
void TZeltIniFile::EraseSection(std::string_view secao) {
  const auto it = FIndice.find(secao);
  if (it == FIndice.end()) return;
  const std::size_t pos = it->second;
  FIndice.erase(it);
  FSecoes.erase(FSecoes.begin() + static_cast<std::ptrdiff_t>(pos));
  for (auto& [nome, p] : FIndice)
    if (p > pos) --p;
}

void TZeltIniFile::DeleteKey(std::string_view secao, std::string_view chave) {
  const auto s = FIndice.find(secao);
  if (s == FIndice.end()) return;
  TSecao& sec = FSecoes[s->second];
  const auto it = sec.Indice.find(chave);
  if (it == sec.Indice.end()) return;
  const std::size_t pos = it->second;
  sec.Indice.erase(it);
  sec.Valores.erase(sec.Valores.begin() + static_cast<std::ptrdiff_t>(pos));
  for (auto& [nome, p] : sec.Indice)
    if (p > pos) --p;
}

}  // namespace zelt
