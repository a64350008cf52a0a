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


namespace zelt::teste {

class PastaTemporaria {
 public:
  PastaTemporaria() {
    std::string modelo =
        (std::filesystem::temp_directory_path() / "zelt-seguranca-XXXXXX").string();
    char* p = ::mkdtemp(modelo.data());
    if (p == nullptr) throw std::runtime_error("mkdtemp");
    FCaminho = p;
  }
  ~PastaTemporaria() {
    std::error_code ec;
    std::filesystem::remove_all(FCaminho, ec);
  }
  PastaTemporaria(const PastaTemporaria&) = delete;
  PastaTemporaria& operator=(const PastaTemporaria&) = delete;
  const std::filesystem::path& Caminho() const { return FCaminho; }
  std::string Texto() const { return FCaminho.string(); }
  std::string operator/(std::string_view nome) const { return (FCaminho / nome).string(); }

 private:
  std::filesystem::path FCaminho;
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
