// fiscal/services/zelt_integrador.cpp
#include "fiscal/services/zelt_integrador.hpp"

#include "platform/core/numbers.hpp"

namespace zelt {

// The running call number in FNumeroSessao is kept, so numbering continues across calls prepared
// afresh.
void TZeltIntegrador::Clear() {
  FParametros.clear();
  NomeComponente.clear();
  FMetodo.clear();
  FHomologacao = false;
  FResposta.clear();
}

void TZeltIntegrador::SetParametro(std::string_view nome, std::string_view valor) {
  // Names match exactly, case included; a replaced value keeps its place in the list.
  for (auto& [n, v] : FParametros) {
    if (n == nome) {
      v = std::string(valor);
      return;
    }
  }
  FParametros.emplace_back(std::string(nome), std::string(valor));
}

std::string TZeltIntegrador::Parametro(std::string_view nome) const {
  for (const auto& [n, v] : FParametros)
    if (n == nome) return v;
  return {};
}

void TZeltIntegrador::SetMetodo(std::string_view nome, bool homologacao) {
  FMetodo = std::string(nome);
  FHomologacao = homologacao;
}

void TZeltIntegrador::Enviar(bool adicionarNumeroSessao) {
  // Counted even when the number is not sent or Transmitir raises.
  ++FNumeroSessao;
  if (adicionarNumeroSessao) SetParametro("numeroSessao", FormatarInteiro(FNumeroSessao));
  // Emptied first, so a raising Transmitir leaves no earlier answer to be read as this call's.
  FResposta.clear();
  FResposta = Transmitir();
}

}  // namespace zelt
