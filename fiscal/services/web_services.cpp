// fiscal/services/web_services.cpp
#include "fiscal/services/web_services.hpp"

#include "fiscal/services/nfe_consulta.hpp"
#include "fiscal/services/nfe_consulta_cadastro.hpp"
#include "fiscal/services/nfe_status_servico.hpp"
#include "fiscal/services/nfe_web_service.hpp"
#include "fiscal/services/zelt_nfe.hpp"

namespace zelt {

TWebServices::TWebServices(TZeltNFe& owner)
    : FZeltNFe(owner),
      FStatusServico(std::make_unique<TNFeStatusServico>(owner)),
      FConsulta(std::make_unique<TNFeConsulta>(owner, owner.NotasFiscais())),
      FConsultaCadastro(std::make_unique<TNFeConsultaCadastro>(owner)),
      FEnvioWebService(std::make_unique<TNFeEnvioWebService>(owner)) {}

// Freed in the order they were made.
TWebServices::~TWebServices() {
  FStatusServico.reset();
  FConsulta.reset();
  FConsultaCadastro.reset();
  FEnvioWebService.reset();
}

}  // namespace zelt
