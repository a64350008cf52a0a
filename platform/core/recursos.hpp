// platform/core/recursos.hpp
// Named texts compiled into the program (the stand-in for a program's raw-data resources): a
// layer registers its built-in texts once, at start-up, and readers find them by name.
//   RegistrarRecurso("ZELTNFESERVICOS", embedded::ZeltNFeServicos);
//   LerRecurso("ZeltNFeServicos");   // names compare without regard to letter case
// The registry only ever grows; it is guarded by a lock. LerRecurso of a name nobody
// registered raises EZeltException "Recurso <nome> não encontrado".
#pragma once

#include <string>
#include <string_view>

namespace zelt {

// Registering a name again replaces its text.
void RegistrarRecurso(std::string_view nome, std::string_view texto);
bool RecursoExiste(std::string_view nome);
std::string LerRecurso(std::string_view nome);

}  // namespace zelt
