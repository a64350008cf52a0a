// tests/support/bytes_lidos.hpp
// How many bytes this process has read through read(2) and pread(2) so far (the kernel's
// "rchar" in /proc/self/io), to show that a reader stopped at its bound: a check of what was
// done, not of how long it took.
//   const auto antes = BytesLidos();
//   Ler(grande);
//   EXPECT_LT(BytesLidos() - antes, limite + 4096);
#pragma once

#include <cstdint>
#include <fstream>
#include <string>

namespace zelt::teste {

inline std::uint64_t BytesLidos() {
  std::ifstream io("/proc/self/io");
  std::string chave;
  std::uint64_t valor = 0;
  while (io >> chave >> valor)
    if (chave == "rchar:") return valor;
  return 0;
}

}  // namespace zelt::teste
