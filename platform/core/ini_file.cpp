// platform/core/ini_file.cpp
// TZeltIniFile: parsing, lookup and the owner-only atomic write.
#include "platform/core/ini_file.hpp"

#include "platform/core/arquivos.hpp"
#include "platform/core/numbers.hpp"

namespace zelt {

namespace {

// ASCII-only case folding: section and key names are ASCII in every file this system reads,
// and folding bytes keeps a UTF-8 name intact.
bool NomesIguais(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

std::string_view Aparar(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  return s;
}

}  // namespace

TZeltIniFile::TZeltIniFile(std::filesystem::path arquivo) : FArquivo(std::move(arquivo)) {
  std::error_code ec;
  if (std::filesystem::exists(FArquivo, ec)) LoadFromFile(FArquivo);
}

void TZeltIniFile::SetText(std::string_view texto) {
  FSecoes.clear();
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
    bool achou = false;
    for (auto& [k, v] : atual->Valores) {
      if (NomesIguais(k, nome)) {  // a repeated key: the first one counts, as Windows reads it
        achou = true;
        break;
      }
    }
    if (!achou) atual->Valores.emplace_back(std::string(nome), std::string(valor));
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
  std::string texto = LerArquivo(arquivo);
  FArquivo = arquivo;
  SetText(texto);
}

void TZeltIniFile::SaveToFile(const std::filesystem::path& arquivo, bool somenteDono) const {
  GravarArquivo(arquivo, Text(), somenteDono);
}

void TZeltIniFile::UpdateFile(bool somenteDono) const { SaveToFile(FArquivo, somenteDono); }

const TZeltIniFile::TSecao* TZeltIniFile::Procurar(std::string_view secao) const {
  for (const auto& s : FSecoes)
    if (NomesIguais(s.Nome, secao)) return &s;
  return nullptr;
}

TZeltIniFile::TSecao& TZeltIniFile::ProcurarOuCriar(std::string_view secao) {
  for (auto& s : FSecoes)
    if (NomesIguais(s.Nome, secao)) return s;
  FSecoes.push_back(TSecao{std::string(secao), {}});
  return FSecoes.back();
}

bool TZeltIniFile::SectionExists(std::string_view secao) const {
  return Procurar(secao) != nullptr;
}

bool TZeltIniFile::ValueExists(std::string_view secao, std::string_view chave) const {
  const TSecao* s = Procurar(secao);
  if (s == nullptr) return false;
  for (const auto& [k, v] : s->Valores)
    if (NomesIguais(k, chave)) return true;
  return false;
}

std::vector<std::string> TZeltIniFile::Sections() const {
  std::vector<std::string> nomes;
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

std::string TZeltIniFile::ReadString(std::string_view secao, std::string_view chave,
                                     std::string_view padrao) const {
  if (const TSecao* s = Procurar(secao))
    for (const auto& [k, v] : s->Valores)
      if (NomesIguais(k, chave)) return v;
  return std::string(padrao);
}

std::int64_t TZeltIniFile::ReadInteger(std::string_view secao, std::string_view chave,
                                       std::int64_t padrao) const {
  if (!ValueExists(secao, chave)) return padrao;
  return LerInteiroDef(ReadString(secao, chave), padrao);
}

bool TZeltIniFile::ReadBool(std::string_view secao, std::string_view chave, bool padrao) const {
  return ReadInteger(secao, chave, padrao ? 1 : 0) != 0;
}

double TZeltIniFile::ReadFloat(std::string_view secao, std::string_view chave,
                               double padrao) const {
  if (!ValueExists(secao, chave)) return padrao;
  return LerDoubleDef(ReadString(secao, chave), padrao);
}

void TZeltIniFile::WriteString(std::string_view secao, std::string_view chave,
                               std::string_view valor) {
  TSecao& s = ProcurarOuCriar(secao);
  for (auto& [k, v] : s.Valores) {
    if (NomesIguais(k, chave)) {
      v = std::string(valor);
      return;
    }
  }
  s.Valores.emplace_back(std::string(chave), std::string(valor));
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

void TZeltIniFile::EraseSection(std::string_view secao) {
  std::erase_if(FSecoes, [&](const TSecao& s) { return NomesIguais(s.Nome, secao); });
}

void TZeltIniFile::DeleteKey(std::string_view secao, std::string_view chave) {
  for (auto& s : FSecoes)
    if (NomesIguais(s.Nome, secao))
      std::erase_if(s.Valores, [&](const auto& kv) { return NomesIguais(kv.first, chave); });
}

}  // namespace zelt
