// platform/core/embaralhar.cpp
#include "platform/core/embaralhar.hpp"

namespace zelt {

std::string Embaralhar(std::string_view dados, std::string_view chave) {
  std::string saida(dados);
  // Returning here also keeps the modulo below from dividing by zero.
  if (chave.empty()) return saida;
  for (std::size_t i = 0; i < saida.size(); ++i) {
    // The key repeats: with "123", byte 3 uses '1' again.
    const char k = chave[i % chave.size()];
    if (saida[i] != k) saida[i] = static_cast<char>(saida[i] ^ k);
  }
  return saida;
}

}  // namespace zelt
