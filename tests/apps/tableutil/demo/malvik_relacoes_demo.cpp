// tests/apps/tableutil/demo/malvik_relacoes_demo.cpp
// Test-only: the relations window, the filter box and the view-file boxes of Malvik run on
// their own over a view built from the command line, for the screen tests to drive in tmux.
//   malvik_relacoes_demo SALES.DBF ITEMS.DBF CLIENTS.DBF:CLIENTS.CDX
// Each name opens into the next area (shared), with the index files listed after a colon (not
// yet applied). Keys: r relations, f filter of the current area, s save view, o restore view,
// a apply the indexes and filters to the tables, 1 to 6 current area, q quit. After every key the
// view state goes to estado.txt in the current folder.
#include <fstream>
#include <string>

#include "apps/tableutil/malvik.hpp"
#include "apps/tableutil/malvik_relacoes.hpp"
#include "apps/tableutil/malvik_vew.hpp"
#include "apps/tableutil/malvik_vista.hpp"
#include "platform/dbf/dbf_areas.hpp"
#include "platform/dbf/dbf_operacoes.hpp"
#include "platform/tui/tui_tela.hpp"

namespace {

using namespace zelt;
using namespace zelt::malvik;

std::string Juntar(const std::vector<std::string>& lista) {
  std::string r;
  for (std::size_t i = 0; i < AFULL(lista); ++i) r += (i ? "|" : "") + lista[i];
  return r;
}

void GravarEstado(TMalvik& p) {
  TEstadoMalvik& e = p.Estado();
  std::ofstream f("estado.txt", std::ios::trunc);
  f << "DBF " << Juntar(std::vector<std::string>(e.DBF.begin(), e.DBF.end())) << "\n";
  for (int a = 0; a < kAreasDaVisao; ++a) {
    const auto i = static_cast<std::size_t>(a);
    f << "NTX" << a + 1 << " " << Juntar(e.NTX[i]) << "\n";
    f << "KF" << a + 1 << " " << e.KF[i] << "\n";
    std::uint32_t visiveis = 0;
    if (TDbfTabela* t = p.Areas().Tabela(i + 1); t != nullptr) {
      const std::uint32_t onde = t->Registro();
      for (t->IrPrimeiro(); !t->Eof(); t->Pular()) ++visiveis;
      t->Ir(onde);
    }
    f << "VISIVEIS" << a + 1 << " " << visiveis << "\n";
  }
  for (std::size_t r = 0; r < AFULL(e.S_RELATE); ++r)
    f << "REL " << e.S_RELATE[r] << "|" << e.K_RELATE[r] << "|" << e.T_RELATE[r] << "\n";
  f << "NEED " << e.NEED_FIELD << e.NEED_NTX << e.NEED_RELAT << e.NEED_FILTR << "\n";
  f << "N_FILES " << e.N_FILES << "\n";
  f << "VIEW_FILE " << e.VIEW_FILE << "\n";
  f << "FIM\n";
}

// What the view does when applied, for the indexes and filters only.
void Aplicar(TMalvik& p) {
  TEstadoMalvik& e = p.Estado();
  for (int a = 1; a <= kAreasDaVisao && !e.DBF[static_cast<std::size_t>(a - 1)].empty(); ++a) {
    TDbfTabela* t = p.Areas().Tabela(static_cast<std::size_t>(a));
    if (t == nullptr) continue;
    t->FecharIndices();
    for (std::size_t i = 0; i < AFULL(e.NTX[static_cast<std::size_t>(a - 1)]); ++i)
      t->AbrirIndice(e.NTX[static_cast<std::size_t>(a - 1)][i]);
    DefinirFiltro(*t, e.KF[static_cast<std::size_t>(a - 1)], {.Tabela = t, .Areas = &p.Areas()});
  }
  e.NEED_NTX = e.NEED_FILTR = false;
}

// The step count shows once estado.txt holds the state after it.
void Desenhar(TMalvik& p, int passo) {
  TEstadoMalvik& e = p.Estado();
  p.Tela().Limpar(4, 0, 24, 79);
  p.Tela().Escrever(4, 0, "DEMO r f s o a q  area " + std::to_string(e.CUR_AREA) + " " + e.CUR_DBF + "  step " +
                              std::to_string(passo) + ".");
  for (int a = 0; a < kAreasDaVisao; ++a)
    p.Tela().Escrever(6, e.COLUMN[static_cast<std::size_t>(a)] + 2, PAD(NAME(e.DBF[static_cast<std::size_t>(a)]), 8));
}

}  // namespace

int main(int argc, char** argv) {
  TTuiTela tela;
  TMalvik p(tela, TLinhaDeComando{});
  TEstadoMalvik& e = p.Estado();
  tela.MostrarCursor(false);
  tela.DefinirCores(p.Cor(1));
  tela.LimparTudo();
  p.SHOW_KEYS();
  p.LerListas();
  int area = 0;
  for (int i = 1; i < argc && area < kAreasDaVisao; ++i) {
    std::string nome = argv[i];
    std::string indices;
    if (const auto dois = nome.find(':'); dois != std::string::npos) {
      indices = nome.substr(dois + 1);
      nome.resize(dois);
    }
    p.Areas().Selecionar(static_cast<std::size_t>(area + 1));
    if (!p.Rede().NETUSE(nome)) continue;
    e.DBF[static_cast<std::size_t>(area)] = nome;
    ++e.N_FILES;
    ALL_FIELDS(p, area + 1, e.FIELD_N[static_cast<std::size_t>(area)]);
    for (std::size_t de = 0, j = 0; !indices.empty() && de <= indices.size(); ++j) {
      const auto ate = std::min(indices.find(',', de), indices.size());
      e.NTX[static_cast<std::size_t>(area)][j] = indices.substr(de, ate - de);
      ++e.N_FILES;
      e.NEED_NTX = true;
      de = ate + 1;
    }
    ++area;
  }
  // The slots as the view screen lays them out.
  const int slots = area < kAreasDaVisao ? area + 1 : kAreasDaVisao;
  for (int a = 0; a < kAreasDaVisao; ++a)
    e.COLUMN[static_cast<std::size_t>(a)] = (80 - (12 + 13 * (slots - 1))) / 2 + 13 * a;
  e.CUR_AREA = area > 0 ? 1 : 0;
  e.CUR_DBF = e.DBF[0];
  e.HELP_CODE = 1;
  for (int passo = 0;; ++passo) {
    GravarEstado(p);
    Desenhar(p, passo);
    const int k = p.RAW_KEY();
    e.KEYSTROKE = 0;
    if (k == 'q') break;
    if (k == 'r') SET_RELATION(p);
    if (k == 'f') GET_FILTER(p);
    if (k == 's') SAVE_VIEW(p);
    if (k == 'o' && SET_FROM(p) && e.CUR_AREA == 0) {
      e.CUR_AREA = 1;
      e.CUR_DBF = e.DBF[0];
    }
    if (k == 'a') Aplicar(p);
    if (k >= '1' && k <= '6' && !e.DBF[static_cast<std::size_t>(k - '1')].empty()) {
      e.CUR_AREA = k - '0';
      e.CUR_DBF = e.DBF[static_cast<std::size_t>(k - '1')];
    }
  }
  p.Areas().FecharTodas();
  tela.MostrarCursor(true);
  return 0;
}
