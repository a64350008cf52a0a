// platform/dbf/dbf_areas.hpp
// TDbfAreas: the numbered work areas of one program (1 to 10 unless told otherwise), each
// holding at most one open table under an alias, one of them current; and the program's SET
// settings (TDbfAmbiente), which every table opened here borrows.
// Owns the tables it opens; closing an area or the object closes them.
//   TDbfAreas areas;
//   areas.Usar(1, "/dados/CADPRO.DBF");               // alias CADPRO, area 1 current
//   areas.Usar(areas.AreaLivre(), "/dados/lancto", {}, "MOV");
//   areas.Selecionar("CADPRO");
//   auto [tabela, campo] = areas.ResolverCampo("MOV->VALOR");   // the MOV table, VALOR's position
// Raises EZeltDbfException for an area out of range, an alias in use or unknown, a field that
// the named table lacks.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/dbf/dbf_tabela.hpp"

namespace zelt {

class TDbfAreas {
 public:
  explicit TDbfAreas(std::size_t quantidade = 10);

  TDbfAmbiente& Ambiente() { return FAmbiente; }

  // USE: opens the table in area (0: the current one), closing what was there, and makes that
  // area current. The alias defaults to the file name without folder and extension,
  // upper-cased; opcoes.Ambiente is set to this object's settings.
  TDbfTabela& Usar(std::size_t area, const std::filesystem::path& arquivo, TDbfOpcoes opcoes = {},
                   std::string alias = {});
  void Fechar(std::size_t area = 0);
  void FecharTodas();

  void Selecionar(std::size_t area);          // SELECT n
  void Selecionar(std::string_view alias);    // SELECT alias
  std::size_t Atual() const { return FAtual; }
  std::size_t AreaLivre() const;              // the first empty area; 0 when all are in use
  std::size_t AreaDoAlias(std::string_view alias) const;  // 0 when no area has it
  const std::string& Alias(std::size_t area = 0) const;   // "" for an empty area

  TDbfTabela* Tabela(std::size_t area = 0);   // nullptr for an empty area
  TDbfTabela& Tabela(std::string_view alias);

  // "ALIAS->CAMPO" or "CAMPO" (the current area): the table and the field's position.
  std::pair<TDbfTabela*, std::size_t> ResolverCampo(std::string_view nome);

 private:
  struct TArea {
    std::unique_ptr<TDbfTabela> Tabela;
    std::string Alias;
  };
  TArea& Area(std::size_t area);
  const TArea& Area(std::size_t area) const;

  TDbfAmbiente FAmbiente;
  std::vector<TArea> FAreas;
  std::size_t FAtual = 1;
};

}  // namespace zelt
