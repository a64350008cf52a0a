// apps/nfce/programa/execucoes_pendentes.hpp
// The issue and cancel runs of this build: the issuing engine is not part of it yet, so each
// run reports in the return file and the log that it could not be done, and the command line
// ends as it does for any failed run.
#pragma once

#include "apps/nfce/controlador.hpp"
#include "apps/nfce/interfaces.hpp"

namespace zelt::nfce {

class TExecucoesPendentes : public IExecucoesNFCe {
 public:
  explicit TExecucoesPendentes(TControladorNFCe& controlador) : FControlador(controlador) {}

  bool fColetaDadosNFCe(const std::string&, const std::string&) override {
    FControlador.vRetornoNFCe.Resultado = false;
    FControlador.vRetornoNFCe.Mesagem = "Emissão de NFC-e indisponível nesta versão do programa.";
    FControlador.GravarLog(FControlador.vRetornoNFCe.Mesagem);
    return false;
  }
  bool fCancelaUltimaNFCe(const std::string&, const std::string&) override {
    FControlador.GravarLog("Cancelamento de NFC-e indisponível nesta versão do programa.");
    return false;
  }

 private:
  TControladorNFCe& FControlador;
};

}  // namespace zelt::nfce
