// tests/support/cortado_na_alteracao.hpp
// CortadoNaAlteracao: a power cut at a chosen change the table layer makes to its files, for a
// test program that links support/queda_de_energia.c in (CMakeLists.txt). The work runs in a
// forked child that tracks the files given and is killed just before the layer's n-th change,
// as MortoNaAlteracao kills it; then every tracked file is put back to what its last sync held
// (one never synced is gone). Renames and removals count as on the disk at once (the layer
// syncs the folder after each), and a file's synced content goes with its name: track the work
// names too. The syncs of tracked files count among the changes, so a cut also falls between
// two syncs with no write between them. Answers true when the child died there;
// false when the work made fewer changes (the cut then falls after its end) or threw.
//   for (int n = 1; CortadoNaAlteracao(n, {pasta / "T.DBF", pasta / "T.FPT"}, editar); ++n) Conferir(n);
#pragma once

#include <signal.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/dbf/dbf_io.hpp"
#include "support/processo_interrompido.hpp"
#include "support/queda_de_energia.hpp"

extern "C" void zelt_queda_acompanhar(const char* lista);
extern "C" void (*zelt_queda_antes_de_sincronizar)(void);
extern "C" void zelt_queda_seguir_nomes(int seguir);

namespace zelt::teste {

inline bool CortadoNaAlteracao(int n, const std::vector<std::filesystem::path>& arquivos,
                               const std::function<void()>& trabalho) {
  QuedaDeEnergia queda(arquivos, true);
  std::string lista;
  for (const auto& a : queda.Arquivos()) lista += (lista.empty() ? "" : ":") + a.string();
  const bool morto = MortoPorSinal(
      SIGKILL,
      [n, &lista] {
        static int restantes;
        restantes = n;
        const auto contar = [] {
          if (--restantes == 0) ::raise(SIGKILL);
        };
        GAntesDeAlterarArquivo = contar;
        zelt_queda_antes_de_sincronizar = contar;
        zelt_queda_acompanhar(lista.c_str());
        zelt_queda_seguir_nomes(1);
      },
      trabalho);
  queda.Cortar();
  return morto;
}

}  // namespace zelt::teste
