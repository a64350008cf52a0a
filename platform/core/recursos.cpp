// platform/core/recursos.cpp
#include "platform/core/recursos.hpp"

#include <map>
#include <mutex>

#include "platform/core/exceptions.hpp"
#include "platform/core/text.hpp"

namespace zelt {

namespace {

// Keeps one process-wide map from upper-cased names to texts. The map and its mutex are
// function-local statics, built on first use, so a registration made during static initialization
// in another source file already finds them ready.
std::mutex& Trava() {
  static std::mutex m;
  return m;
}

std::map<std::string, std::string>& Registro() {
  static std::map<std::string, std::string> r;
  return r;
}

}  // namespace

void RegistrarRecurso(std::string_view nome, std::string_view texto) {
  std::lock_guard<std::mutex> l(Trava());
  Registro()[Maiusculas(nome)] = std::string(texto);
}

bool RecursoExiste(std::string_view nome) {
  std::lock_guard<std::mutex> l(Trava());
  return Registro().contains(Maiusculas(nome));
}

std::string LerRecurso(std::string_view nome) {
  std::lock_guard<std::mutex> l(Trava());
  auto it = Registro().find(Maiusculas(nome));
  if (it == Registro().end())
    throw EZeltException("Recurso " + std::string(nome) + " não encontrado");
  // The copy is made before the lock is released, so a later registration under the same name
  // cannot alter it.
  return it->second;
}

}  // namespace zelt
