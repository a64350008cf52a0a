// tests/support/morto_na_alteracao.hpp
// MortoNaAlteracao: a program killed at a chosen change the table layer makes to its files.
#pragma once

#include <signal.h>

#include <functional>

#include "platform/dbf/dbf_io.hpp"
#include "support/processo_interrompido.hpp"

namespace zelt::teste {

// The work runs in a child process (fork), killed with SIGKILL just before the table layer's
// n-th change to a file or a folder (1 = the first write, cut, rename or removal the work
// makes), so no clean-up of its own runs. Answers true when it died there; false when the work
// made fewer changes (a table of kill points ends there) or threw. Run the work again for every
// n from 1 until it answers false.
//   for (int n = 1; MortoNaAlteracao(n, [&] { t->Pack(); }); ++n) Conferir(n);
inline bool MortoNaAlteracao(int n, const std::function<void()>& trabalho) {
  return MortoPorSinal(
      SIGKILL,
      [n] {
        static int restantes;
        restantes = n;
        GAntesDeAlterarArquivo = [] {
          if (--restantes == 0) ::raise(SIGKILL);
        };
      },
      trabalho);
}

}  // namespace zelt::teste
