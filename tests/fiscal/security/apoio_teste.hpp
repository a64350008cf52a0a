// tests/fiscal/security/apoio_teste.hpp
// Shared by the security tests (and those above them): a temporary folder removed at the end,
// and the message of an exception.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/arquivos_temporarios.hpp"

namespace zelt::teste {

// A scratch folder (support/arquivos_temporarios.hpp: removed at the end, swept by a later
// process when this one dies first) with the interface these tests use.
class PastaTemporaria {
 public:
  PastaTemporaria() : FPasta("zelt-seguranca") {}
  const std::filesystem::path& Caminho() const { return *FPasta; }
  std::string Texto() const { return Caminho().string(); }
  std::string operator/(std::string_view nome) const { return (FPasta / nome).string(); }

 private:
  PastaDescartavel FPasta;
};

// The message of the exception that f raises (fails the test when none is raised).
template <class F>
std::string MensagemDe(F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  ADD_FAILURE() << "nenhuma exceção";
  return {};
}

}  // namespace zelt::teste
