// platform/geo/zelt_ibge.hpp
// TZeltIBGE: the IBGE table of Brazilian cities (5,571 municipalities of the 27 states),
// compiled into the library from platform/geo/data (MIT licence, see data/LICENSE) and
// mirrored in a text cache file that a site may edit or extend.
//   auto& t = CidadesIBGE();
//   t.SetCacheArquivo(pasta / "ZeltIBGE.txt");
//   t.BuscarPorCodigo(3550308);                 // 1; t.Cidades()[0].Municipio == "São Paulo"
//   t.BuscarPorNome("SAO PAULO", "sp");         // 1: names compare upper-cased, without accents
// Cache rules: an existing cache file is the table; a missing one is written from the built-in
// data (best effort: an unwritable folder only means no cache). The table is loaded on the first
// look-up and again only when the cache file name changes.
// Failures: a cache file that cannot be read or does not parse raises EZeltException naming the
// file (and the line); look-ups never raise for a city that is simply not there.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zelt {

struct TZeltIBGECidade {
  int CodMunicipio = 0;
  std::string Municipio;  // as IBGE writes it, with accents ("São Paulo")
  int CodUF = 0;
  std::string UF;         // "SP"
  double Latitude = 0.0;
  double Longitude = 0.0;
  bool Capital = false;
};

class TZeltIBGE {
 public:
  static constexpr std::string_view kNomeCachePadrao = "ZeltIBGE.txt";

  // Empty path: the built-in table only, nothing written to disk.
  const std::filesystem::path& CacheArquivo() const { return FCacheArquivo; }
  // Naming another file drops the loaded table; naming the same one keeps it.
  void SetCacheArquivo(const std::filesystem::path& arquivo);

  // Each look-up replaces Cidades() with its matches in table order and returns their count.
  int BuscarPorCodigo(int codigo);
  // uf empty: any state. Names and UF compare trimmed, upper-cased and accent-folded.
  int BuscarPorNome(std::string_view cidade, std::string_view uf = {});
  const std::vector<TZeltIBGECidade>& Cidades() const { return FResultado; }

  // Number of cities loaded (loads the table when needed).
  std::size_t Count();

  // The comparison key of a name: trimmed, accents removed, upper case ("São Paulo" -> "SAO PAULO").
  static std::string NomeComparavel(std::string_view nome);

 private:
  void Carregar();
  void LerCache();
  void LerDadosEmbutidos();
  void GravarCache() const;
  void Indexar();

  std::filesystem::path FCacheArquivo;
  bool FCarregado = false;
  std::vector<TZeltIBGECidade> FTabela;
  std::unordered_map<int, std::vector<std::size_t>> FPorCodigo;
  std::unordered_map<std::string, std::vector<std::size_t>> FPorNome;  // NomeComparavel
  std::vector<TZeltIBGECidade> FResultado;
};

// The process-wide city table: created on first use, freed at program end; not locked (used
// from the thread that handles documents).
TZeltIBGE& CidadesIBGE();

}  // namespace zelt
