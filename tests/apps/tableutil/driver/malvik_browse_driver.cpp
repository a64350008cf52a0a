// tests/apps/tableutil/driver/malvik_browse_driver.cpp
// The browse of malvik on a view set up from the command line, for the screen tests that need
// indexes, relations or filters before the view screen can set them:
//   malvik_browse_driver [/E] [/V] T=SALES.DBF I=SALES.cdx T=ITEMS.DBF I=ITEMS.cdx R=CODE F=QTY>1
// T= opens a table in the next area (all its fields listed), I= an index file of the last
// table (the first one controls), R= relates area 1 to the last table by the key, F= filters
// the last table. /V browses the view, else the table of area 1; /E opens exclusively. The
// browse starts at once; Esc goes back to the program's view screen (Esc, "Y" to leave).
#include <string>
#include <vector>

#include "apps/tableutil/malvik.hpp"
#include "apps/tableutil/malvik_browse.hpp"
#include "apps/tableutil/malvik_visao.hpp"
#include "apps/tableutil/malvik_vista.hpp"
#include "platform/dbf/dbf_areas.hpp"
#include "platform/dbf/dbf_operacoes.hpp"
#include "platform/tui/tui_tela.hpp"

using namespace zelt;
using namespace zelt::malvik;

namespace {

// Puts the view of the arguments into the program; false when a file cannot be opened.
bool Preparar(TMalvik& p, const std::vector<std::string>& args) {
  TEstadoMalvik& e = p.Estado();
  int area = 0;
  int relacoes = 0;
  for (const std::string& a : args) {
    const std::string valor = a.size() > 2 ? a.substr(2) : "";
    if (a.rfind("T=", 0) == 0) {
      ++area;
      p.Areas().Selecionar(static_cast<std::size_t>(area));
      if (!p.Rede().NETUSE(valor)) return false;
      e.DBF[static_cast<std::size_t>(area - 1)] = valor;
      ++e.N_FILES;
      ALL_FIELDS(p, area, e.FIELD_N[static_cast<std::size_t>(area - 1)]);
      for (std::size_t i = 0; i < AFULL(e.FIELD_N[static_cast<std::size_t>(area - 1)]); ++i) {
        const std::string& campo = e.FIELD_N[static_cast<std::size_t>(area - 1)][i];
        e.FIELD_LIST[AFULL(e.FIELD_LIST)] = area == 1 ? campo : p.Areas().Alias(static_cast<std::size_t>(area)) + "->" + campo;
      }
    } else if (a.rfind("I=", 0) == 0) {
      auto& ntx = e.NTX[static_cast<std::size_t>(area - 1)];
      ntx[AFULL(ntx)] = valor;
      p.Areas().Tabela(static_cast<std::size_t>(area))->AbrirIndice(valor);
    } else if (a.rfind("R=", 0) == 0) {
      e.S_RELATE[static_cast<std::size_t>(relacoes)] = "A" + p.Areas().Alias(1);
      e.K_RELATE[static_cast<std::size_t>(relacoes)] = valor;
      e.T_RELATE[static_cast<std::size_t>(relacoes)] = LetraDaArea(area) + p.Areas().Alias(static_cast<std::size_t>(area));
      ++relacoes;
    } else if (a.rfind("F=", 0) == 0) {
      e.KF[static_cast<std::size_t>(area - 1)] = valor;
      TDbfTabela& t = *p.Areas().Tabela(static_cast<std::size_t>(area));
      DefinirFiltro(t, valor, {.Tabela = &t, .Areas = &p.Areas(), .Ambiente = t.Ambiente()});
      t.IrPrimeiro();
    }
  }
  e.CUR_AREA = 1;
  e.CUR_DBF = e.DBF[0];
  p.Areas().Selecionar(1);
  if (p.Areas().Tabela(1) != nullptr) p.Areas().Tabela(1)->IrPrimeiro();
  return area > 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  TLinhaDeComando linha;
  bool visao = false;
  for (const std::string& a : args) {
    if (a == "/E") linha.Compartilhado = false;
    if (a == "/V") visao = true;
  }
  TTuiTela tela;
  TTelasMalvik telas = TelasDoMalvik();
  bool primeira = true;
  telas.Visao = [&](TMalvik& p) {
    if (!primeira) return SET_VIEW(p);
    primeira = false;
    if (!Preparar(p, args)) return SET_VIEW(p);
    p.Estado().SYSFUNC = 5;
    p.Estado().FUNC_SEL = visao ? 2 : 1;
    return true;
  };
  telas.AplicarVisao = [](TMalvik&) { return true; };
  TMalvik programa(tela, linha, telas);
  return programa.Executar("");
}
