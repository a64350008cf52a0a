// platform/dbf/dbf_areas.cpp
#include "platform/dbf/dbf_areas.hpp"

#include "platform/core/text.hpp"
#include "platform/dbf/dbf_erros.hpp"

namespace zelt {

// The number of areas is fixed here; an area number n counts from 1 and lives at index n - 1.
TDbfAreas::TDbfAreas(std::size_t quantidade) : FAreas(quantidade) {}

TDbfAreas::TArea& TDbfAreas::Area(std::size_t area) {
  // Borrows the const overload so the range check exists once; the cast is sound because this
  // object is not const.
  return const_cast<TArea&>(static_cast<const TDbfAreas&>(*this).Area(area));
}

const TDbfAreas::TArea& TDbfAreas::Area(std::size_t area) const {
  if (area == 0) area = FAtual;
  if (area > FAreas.size())
    throw EZeltDbfException("Área de trabalho inexistente", std::to_string(area));
  return FAreas[area - 1];
}

TDbfTabela& TDbfAreas::Usar(std::size_t area, const std::filesystem::path& arquivo, TDbfOpcoes opcoes,
                            std::string alias) {
  // Resolved here and not left to Area, because the alias check and FAtual below need the real
  // number.
  if (area == 0) area = FAtual;
  TArea& a = Area(area);
  if (alias.empty()) alias = arquivo.stem().string();
  alias = MaiusculasAscii(alias);
  // Checked before the old table goes, so a clash leaves the area as it was; reusing the alias
  // within its own area is allowed.
  const std::size_t dono = AreaDoAlias(alias);
  if (dono != 0 && dono != area) throw EZeltDbfException("Alias já em uso", alias, "área " + std::to_string(dono));
  // Emptied before opening: if Abrir throws, the area stays empty and FAtual keeps its earlier
  // value.
  a.Tabela.reset();
  a.Alias.clear();
  opcoes.Ambiente = &FAmbiente;
  a.Tabela = TDbfTabela::Abrir(arquivo, opcoes);
  a.Alias = std::move(alias);
  FAtual = area;
  return *a.Tabela;
}

void TDbfAreas::Fechar(std::size_t area) {
  TArea& a = Area(area);
  // The area gives up the table first, so it already counts as empty even if closing throws.
  std::unique_ptr<TDbfTabela> t = std::move(a.Tabela);
  a.Alias.clear();
  if (t) t->Fechar();
}

void TDbfAreas::FecharTodas() {
  for (std::size_t i = 1; i <= FAreas.size(); ++i) Fechar(i);
}

void TDbfAreas::Selecionar(std::size_t area) {
  Area(area);  // checks the number
  if (area != 0) FAtual = area;
}

void TDbfAreas::Selecionar(std::string_view alias) {
  const std::size_t area = AreaDoAlias(alias);
  if (area == 0) throw EZeltDbfException("Alias não encontrado", std::string(alias));
  FAtual = area;
}

std::size_t TDbfAreas::AreaLivre() const {
  for (std::size_t i = 0; i < FAreas.size(); ++i)
    if (!FAreas[i].Tabela) return i + 1;
  return 0;
}

std::size_t TDbfAreas::AreaDoAlias(std::string_view alias) const {
  const std::string procurado = MaiusculasAscii(alias);
  // An empty area holds the alias "", so without the table test an empty name would match it.
  for (std::size_t i = 0; i < FAreas.size(); ++i)
    if (FAreas[i].Tabela && FAreas[i].Alias == procurado) return i + 1;
  return 0;
}

const std::string& TDbfAreas::Alias(std::size_t area) const { return Area(area).Alias; }

TDbfTabela* TDbfAreas::Tabela(std::size_t area) { return Area(area).Tabela.get(); }

TDbfTabela& TDbfAreas::Tabela(std::string_view alias) {
  const std::size_t area = AreaDoAlias(alias);
  if (area == 0) throw EZeltDbfException("Alias não encontrado", std::string(alias));
  // AreaDoAlias only reports areas with a table, so the pointer is not null.
  return *FAreas[area - 1].Tabela;
}

std::pair<TDbfTabela*, std::size_t> TDbfAreas::ResolverCampo(std::string_view nome) {
  // For "MOV->VALOR" seta is 3: the alias is the first 3 characters and the field starts at 5.
  // Both are trimmed, so blanks around the arrow do no harm.
  const std::size_t seta = nome.find("->");
  TDbfTabela* t = nullptr;
  if (seta == std::string_view::npos) {
    t = Tabela();
    if (t == nullptr) throw EZeltDbfException("Nenhuma tabela aberta na área", std::to_string(FAtual));
  } else {
    t = &Tabela(Trim(nome.substr(0, seta)));
    nome = nome.substr(seta + 2);
  }
  const std::string campo = Trim(nome);
  const int i = t->IndiceCampo(campo);
  if (i < 0) throw EZeltDbfException("Campo " + campo + " não existe", t->Arquivo());
  return {t, static_cast<std::size_t>(i)};
}

}  // namespace zelt
