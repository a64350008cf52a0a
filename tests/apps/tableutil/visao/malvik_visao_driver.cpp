// tests/apps/tableutil/visao/malvik_visao_driver.cpp
// Malvik with a view set up before its screen starts, for the view screen's tmux cases: what
// the screens that set relations and restore views would have left. Arguments, in order:
//   T:NAME.DBF     the table opened shared in the next area, all its fields listed
//   I:n:NAME.cdx   an index file listed in area n
//   R:AF1>BF2:KEY  a relation from the area letter + alias to another, on a key
// The program runs as usual; when it ends it prints the relations left ("RELACOES ...") and
// how many times the browse started ("BROWSE n").
#include <cstdio>
#include <string>

#include "apps/tableutil/malvik.hpp"
#include "apps/tableutil/malvik_browse.hpp"
#include "apps/tableutil/malvik_vista.hpp"
#include "platform/tui/tui_tela.hpp"

int main(int argc, char** argv) {
  using namespace zelt::malvik;
  int browses = 0;
  std::string relacoes;
  {
    zelt::TTuiTela tela;
    TTelasMalvik telas = TelasDoMalvik();
    telas.Browse = [&browses](TMalvik& p) {
      ++browses;
      BROWSE(p);
    };
    TMalvik programa(tela, {}, telas);
    TEstadoMalvik& e = programa.Estado();
    int area = 0;
    std::size_t relacao = 0;
    for (int i = 1; i < argc; ++i) {
      const std::string a = argv[i];
      if (a.rfind("T:", 0) == 0) {
        ++area;
        programa.Areas().Selecionar(static_cast<std::size_t>(area));
        if (!programa.Rede().NETUSE(a.substr(2))) return 2;
        e.DBF[static_cast<std::size_t>(area - 1)] = a.substr(2);
        ++e.N_FILES;
        ALL_FIELDS(programa, area, e.FIELD_N[static_cast<std::size_t>(area - 1)]);
      } else if (a.rfind("I:", 0) == 0) {
        auto& lista = e.NTX[static_cast<std::size_t>(std::stoi(a.substr(2, 1)) - 1)];
        lista[AFULL(lista)] = a.substr(4);
        ++e.N_FILES;
        e.NEED_NTX = true;
      } else if (a.rfind("R:", 0) == 0) {
        const std::size_t seta = a.find('>'), chave = a.find(':', 2);
        e.S_RELATE[relacao] = a.substr(2, seta - 2);
        e.T_RELATE[relacao] = a.substr(seta + 1, chave - seta - 1);
        e.K_RELATE[relacao++] = a.substr(chave + 1);
        e.NEED_RELAT = true;
      }
    }
    e.CUR_AREA = area > 0 ? 1 : 0;
    e.CUR_DBF = e.DBF[0];
    programa.Executar("");
    for (std::size_t i = 0; i < AFULL(e.S_RELATE); ++i) relacoes += " " + e.S_RELATE[i] + ">" + e.T_RELATE[i];
  }
  std::printf("RELACOES%s\nBROWSE %d\n", relacoes.c_str(), browses);
  return 0;
}
