// platform/geo/zelt_ibge.cpp
// The IBGE city table: built-in CSV data (generated sources, see data/embed.cmake), the cache
// file "codigo_ibge;nome;codigo_uf;uf;latitude;longitude;capital" (UTF-8, one city a line) and
// the two indexes. Cache problems raise EZeltException; the built-in data is trusted.
#include "platform/geo/zelt_ibge.hpp"

#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/core/arquivos.hpp"
#include "platform/core/exceptions.hpp"
#include "platform/core/numbers.hpp"
#include "platform/core/text.hpp"

namespace zelt {

namespace embedded {
extern const std::string_view kMunicipiosCsv;
extern const std::string_view kEstadosCsv;
}  // namespace embedded

namespace {

constexpr std::string_view kCabecalhoCache = "codigo_ibge;nome;codigo_uf;uf;latitude;longitude;capital";
constexpr std::string_view kBOM = "\xEF\xBB\xBF";

// Splits text into lines, dropping a final CR of each line and a leading byte-order mark.
std::vector<std::string_view> Linhas(std::string_view texto) {
  // A text editor may save the cache with this mark; left in place, it would make the first line
  // differ from kCabecalhoCache.
  if (texto.substr(0, kBOM.size()) == kBOM) texto.remove_prefix(kBOM.size());
  std::vector<std::string_view> linhas;
  // Blank lines are kept, so that index + 1 stays the line number in the file. A final LF adds no
  // extra line: "a\nb\n" gives two, and an empty text gives none.
  while (!texto.empty()) {
    const auto fim = texto.find('\n');
    std::string_view linha = texto.substr(0, fim);
    if (!linha.empty() && linha.back() == '\r') linha.remove_suffix(1);
    linhas.push_back(linha);
    if (fim == std::string_view::npos) break;
    texto.remove_prefix(fim + 1);
  }
  return linhas;
}

// The fields are views into linha and live no longer than its text. There is no quoting, so a
// separator inside a value would shift the columns after it. Empty fields count: "a;;b" gives
// three and "a;" two.
std::vector<std::string_view> Campos(std::string_view linha, char sep) {
  std::vector<std::string_view> campos;
  std::size_t inicio = 0;
  for (;;) {
    const auto p = linha.find(sep, inicio);
    campos.push_back(linha.substr(inicio, p == std::string_view::npos ? p : p - inicio));
    if (p == std::string_view::npos) break;
    inicio = p + 1;
  }
  return campos;
}

// Column index of a CSV header; the built-in files are ours, so a missing column is a build fault.
std::size_t Coluna(const std::vector<std::string_view>& cabecalho, std::string_view nome) {
  for (std::size_t i = 0; i < cabecalho.size(); ++i)
    if (cabecalho[i] == nome) return i;
  throw EZeltException("Tabela de municípios embutida sem a coluna " + std::string(nome));
}

}  // namespace

void TZeltIBGE::SetCacheArquivo(const std::filesystem::path& arquivo) {
  // Paths compare as written, without touching the disk: another spelling of the same file also
  // causes a reload. The last results stay until the next look-up.
  if (arquivo == FCacheArquivo) return;
  FCacheArquivo = arquivo;
  FCarregado = false;
}

std::string TZeltIBGE::NomeComparavel(std::string_view nome) {
  return Maiusculas(TiraAcentos(Trim(nome)));
}

void TZeltIBGE::Carregar() {
  if (FCarregado) return;
  // A load that threw may have left a partial table, and FCarregado is set only at the end, so the
  // next look-up starts again from here.
  FTabela.clear();
  FPorCodigo.clear();
  FPorNome.clear();
  std::error_code ec;
  // With ec, a path that cannot be examined counts as absent instead of throwing.
  if (!FCacheArquivo.empty() && std::filesystem::exists(FCacheArquivo, ec)) {
    LerCache();
  } else {
    LerDadosEmbutidos();
    if (!FCacheArquivo.empty()) GravarCache();
  }
  Indexar();
  FCarregado = true;
}

void TZeltIBGE::LerDadosEmbutidos() {
  // The city rows carry only the state's code, so the states are read first to turn it into
  // letters.
  std::unordered_map<int, std::string> ufs;
  const auto estados = Linhas(embedded::kEstadosCsv);
  const auto cabE = Campos(estados.at(0), ',');
  const auto cCodUF = Coluna(cabE, "codigo_uf"), cUF = Coluna(cabE, "uf");
  for (std::size_t i = 1; i < estados.size(); ++i) {
    if (estados[i].empty()) continue;
    const auto f = Campos(estados[i], ',');
    ufs[static_cast<int>(LerInteiroDef(f.at(cCodUF), 0))] = std::string(f.at(cUF));
  }

  const auto linhas = Linhas(embedded::kMunicipiosCsv);
  const auto cab = Campos(linhas.at(0), ',');
  const auto cCod = Coluna(cab, "codigo_ibge"), cNome = Coluna(cab, "nome"),
             cLat = Coluna(cab, "latitude"), cLon = Coluna(cab, "longitude"),
             cCap = Coluna(cab, "capital"), cUFm = Coluna(cab, "codigo_uf");
  FTabela.reserve(linhas.size());
  for (std::size_t i = 1; i < linhas.size(); ++i) {
    if (linhas[i].empty()) continue;
    const auto f = Campos(linhas[i], ',');
    TZeltIBGECidade c;
    c.CodMunicipio = static_cast<int>(LerInteiroDef(f.at(cCod), 0));
    c.Municipio = std::string(f.at(cNome));
    c.CodUF = static_cast<int>(LerInteiroDef(f.at(cUFm), 0));
    c.UF = ufs[c.CodUF];
    c.Latitude = LerDoubleDef(f.at(cLat), 0.0);
    c.Longitude = LerDoubleDef(f.at(cLon), 0.0);
    c.Capital = f.at(cCap) == "1";
    FTabela.push_back(std::move(c));
  }
}

void TZeltIBGE::LerCache() {
  const std::string nome = FCacheArquivo.string();
  std::ifstream in(FCacheArquivo, std::ios::binary);
  std::string texto;
  if (in) texto.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  // A failed open sets failbit without eofbit and ends here; an empty file passes and is refused
  // at the header check.
  if (!in && !in.eof())
    throw EZeltException("Não foi possível ler o arquivo de municípios: " + nome);

  // These views point into texto, which must stay unchanged until the loop ends.
  const auto linhas = Linhas(texto);
  auto invalido = [&](std::size_t linha) {
    return EZeltException("Arquivo de municípios inválido: " + nome + " (linha " +
                          std::to_string(linha) + ")");
  };
  if (linhas.empty() || linhas[0] != kCabecalhoCache) throw invalido(1);
  FTabela.reserve(linhas.size());
  for (std::size_t i = 1; i < linhas.size(); ++i) {
    if (Trim(linhas[i]).empty()) continue;
    const auto f = Campos(linhas[i], ';');
    TZeltIBGECidade c;
    std::int64_t cod = 0, codUF = 0;
    if (f.size() != 7 || !LerInteiro(f[0], cod) || cod <= 0 || cod > 9999999 || f[1].empty() ||
        !LerInteiro(f[2], codUF) || codUF < 0 || codUF > 99 || f[3].size() != 2 ||
        (!f[4].empty() && !LerDouble(f[4], c.Latitude)) ||
        (!f[5].empty() && !LerDouble(f[5], c.Longitude)) || (f[6] != "0" && f[6] != "1"))
      throw invalido(i + 1);
    c.CodMunicipio = static_cast<int>(cod);
    c.Municipio = std::string(f[1]);
    c.CodUF = static_cast<int>(codUF);
    c.UF = std::string(f[3]);
    c.Capital = f[6] == "1";
    FTabela.push_back(std::move(c));
  }
}

void TZeltIBGE::GravarCache() const {
  std::string texto(kCabecalhoCache);
  texto += '\n';
  for (const auto& c : FTabela) {
    texto += FormatarInteiro(c.CodMunicipio);
    texto += ';';
    texto += c.Municipio;
    texto += ';';
    texto += FormatarInteiro(c.CodUF);
    texto += ';';
    texto += c.UF;
    texto += ';';
    texto += FormatarDoubleCurto(c.Latitude);
    texto += ';';
    texto += FormatarDoubleCurto(c.Longitude);
    texto += ';';
    texto += c.Capital ? '1' : '0';
    texto += '\n';
  }
  // Replaced whole and durably, so a reader never sees half a cache. The table is public data:
  // readable by all, as before.
  try {
    GravarArquivo(FCacheArquivo, texto, false);
  } catch (const EZeltException&) {
    // No cache here: the built-in table still answers.
  }
}

void TZeltIBGE::Indexar() {
  FPorCodigo.reserve(FTabela.size());
  FPorNome.reserve(FTabela.size());
  for (std::size_t i = 0; i < FTabela.size(); ++i) {
    // The indexes hold positions, not copies, so they are valid only while FTabela is unchanged.
    // Going up through i keeps matches in table order, and a code listed twice in the cache yields
    // both rows.
    FPorCodigo[FTabela[i].CodMunicipio].push_back(i);
    // Cities of the same name in different states share one list; BuscarPorNome separates them by
    // UF.
    FPorNome[NomeComparavel(FTabela[i].Municipio)].push_back(i);
  }
}

int TZeltIBGE::BuscarPorCodigo(int codigo) {
  Carregar();
  // Cleared only after a successful load: if Carregar throws, the previous results remain.
  FResultado.clear();
  if (const auto it = FPorCodigo.find(codigo); it != FPorCodigo.end())
    for (auto i : it->second) FResultado.push_back(FTabela[i]);
  return static_cast<int>(FResultado.size());
}

int TZeltIBGE::BuscarPorNome(std::string_view cidade, std::string_view uf) {
  Carregar();
  FResultado.clear();
  // Built by the same function as the index keys, or nothing would match: "são paulo" and "sp"
  // become "SAO PAULO" and "SP".
  const std::string ufChave = NomeComparavel(uf);
  if (const auto it = FPorNome.find(NomeComparavel(cidade)); it != FPorNome.end())
    for (auto i : it->second)
      if (ufChave.empty() || NomeComparavel(FTabela[i].UF) == ufChave) FResultado.push_back(FTabela[i]);
  return static_cast<int>(FResultado.size());
}

std::size_t TZeltIBGE::Count() {
  // May raise for a bad cache just as a look-up does, but leaves Cidades() alone.
  Carregar();
  return FTabela.size();
}

TZeltIBGE& CidadesIBGE() {
  // Starts with no cache path, so a look-up made before SetCacheArquivo uses the built-in data and
  // writes nothing.
  static TZeltIBGE tabela;
  return tabela;
}

}  // namespace zelt
