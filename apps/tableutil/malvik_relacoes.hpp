// apps/tableutil/malvik_relacoes.hpp
// Malvik's relations window and filter box. Both only edit the view's lists (the relation lists
// and the filter of each area) and mark them to be applied; the view sets them on the tables
// when it is next applied. The one exception: a filter cleared in the box leaves its table at
// once.
//
// A relation moves the record pointer of a target table (an area to the right of its source)
// from a key expression evaluated in the source: sought in the target's controlling index, or
// taken as a record number when the target has none, so the key must have the index key's type
// ("N" without an index). The checks work on the view state and the work areas alone:
//   TipoEsperadoDaRelacao(e, areas, 2)            // 'C' for a target indexed on a name
//   ChaveDeRelacaoValida(areas, 1, "CODIGO", 'C')  // false: "Invalid Expression"
//   DO_FILTER(e, areas, 1, "QTDE")                 // "Filter must be a Logical expression"
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "apps/tableutil/malvik.hpp"

namespace zelt {
class TDbfAreas;
}

namespace zelt::malvik {

// --- relations window
void SET_RELATION(TMalvik& programa);

// The next element after atual (1-based) among the first quantos of the list whose first
// character, upper-cased, is the letter, from the start again after the end; atual (1 when 0)
// when none is.
int C_SEARCH(char letra, const std::vector<std::string>& lista, int atual, int quantos);

// The choice of a relation's source and target areas, key by key. Areas are 1-based; Alvo 0
// while the source is being chosen. Only areas holding files can be chosen, and the target
// always lies right of the source.
class TEscolhaDeAreas {
 public:
  enum class TPasso { Segue, Pronta, Cancelada };

  // nomes: the base names of the files of the view's areas, filled from the front.
  // origem/alvo: the relation being edited (0, 0 for a new one); tecla: the key that started
  // the edit (a data key picks the source by its first letter and goes on to the target).
  TEscolhaDeAreas(std::vector<std::string> nomes, int origem, int alvo, int tecla);

  // Enter, the arrows, a letter, Esc; other keys change nothing.
  TPasso Tecla(int tecla);
  int Origem() const { return FOrigem; }
  int Alvo() const { return FAlvo; }

 private:
  bool TemArquivo(int area) const;
  void EscolherAlvo();

  std::vector<std::string> FNomes;
  int FQuantos = 0;
  int FOrigem = 1;
  int FAlvo = 0;
  int FAlvoAntigo = 0;
};

// The key expression of the area's controlling index: while the view's indexes are not applied,
// the key stored in the first index file of the area's list; else the key of the index that
// controls the open table. "" for none.
std::string CTRL_KEY(TMalvik& programa, int area);
std::string CTRL_KEY(const TEstadoMalvik& e, TDbfAreas& areas, int area);
// The type a relation's key must have to reach the target area: its controlling key's type,
// or 'N' (a record number) when it has none.
char TipoEsperadoDaRelacao(const TEstadoMalvik& e, TDbfAreas& areas, int alvo);
// Whether the key, evaluated in the source area, has the type.
bool ChaveDeRelacaoValida(TDbfAreas& areas, int origem, std::string_view chave, char tipo);

// Edits relation n (1-based) drawn from screen row linha; the key that started the edit picks
// the source by its letter. true when a relation was stored.
bool GET_RELATION(TMalvik& programa, int linha, int n, int tecla);

// --- filter box
void GET_FILTER(TMalvik& programa);
// The Ok of the filter box for the area: "" when the text was taken (empty: the filter is
// removed from the table at once; a logical expression: kept for the view to apply), else the
// message that keeps the box open.
std::string DO_FILTER(TEstadoMalvik& e, TDbfAreas& areas, int area, const std::string& texto);

}  // namespace zelt::malvik
