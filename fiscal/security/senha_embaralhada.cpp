// fiscal/security/senha_embaralhada.cpp
#include "fiscal/security/senha_embaralhada.hpp"

#include "platform/core/datetime.hpp"
#include "platform/core/embaralhar.hpp"

namespace zelt {

bool TSenhaEmbaralhada::Definir(std::string_view v) { return Definir(v, RelogioDoSistema()); }

bool TSenhaEmbaralhada::Definir(std::string_view v, const TRelogio& relogio) {
  if (!FChave.empty() && Embaralhar(v, FChave) == FDados) return false;
  FChave = relogio.Agora().Format("hhnnsszzz");
  FDados = Embaralhar(v, FChave);
  return true;
}

TSegredo TSenhaEmbaralhada::Valor() const { return TSegredo(Embaralhar(FDados, FChave)); }

}  // namespace zelt
