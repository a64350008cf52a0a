// tests/support/arquivos_temporarios.hpp
// Files for tests that touch the disk: a scratch folder of the test's own, removed with all it
// holds when the object goes, and whole-file reading and writing as bytes. Each folder gets a
// name no other test program running side by side (ctest -j) can take; creating one that
// fails raises std::runtime_error, so a test never writes into a shared place by mistake.
//   PastaDescartavel pasta("zelt_ibge");
//   GravarArquivo(pasta / "entrada.xml", "<a/>");
//   LerArquivo(pasta / "entrada.xml");   // "<a/>"
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace zelt::teste {

class PastaDescartavel {
 public:
  explicit PastaDescartavel(std::string_view prefixo = "zelt_teste") {
    std::string modelo = (std::filesystem::temp_directory_path() / (std::string(prefixo) + "_XXXXXX")).string();
    if (::mkdtemp(modelo.data()) == nullptr) throw std::runtime_error("mkdtemp: " + modelo);
    FCaminho = modelo;
  }
  ~PastaDescartavel() {
    std::error_code ec;
    std::filesystem::remove_all(FCaminho, ec);
  }
  PastaDescartavel(const PastaDescartavel&) = delete;
  PastaDescartavel& operator=(const PastaDescartavel&) = delete;

  const std::filesystem::path& operator*() const { return FCaminho; }
  std::filesystem::path operator/(std::string_view nome) const { return FCaminho / nome; }

 private:
  std::filesystem::path FCaminho;
};

// The whole file as bytes; "" when it cannot be opened.
inline std::string LerArquivo(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// Replaces the file with exactly these bytes.
inline void GravarArquivo(const std::filesystem::path& p, std::string_view bytes) {
  std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace zelt::teste
