// fiscal/services/web_services.cpp
#include "fiscal/services/web_services.hpp"

#include "fiscal/services/nfe_env_evento.hpp"
#include "fiscal/services/nfe_status_servico.hpp"
#include "fiscal/services/nfe_web_service.hpp"
#include "fiscal/services/zelt_nfe.hpp"

namespace zelt {

TWebServices::TWebServices(TZeltNFe& owner)
    : FZeltNFe(owner),
      FStatusServico(std::make_unique<TNFeStatusServico>(owner)),
      FEnvEvento(std::make_unique<TNFeEnvEvento>(owner, owner.EventoNFe())),
      FEnvioWebService(std::make_unique<TNFeEnvioWebService>(owner)) {}

// Freed in the order they were made.
TWebServices::~TWebServices() {
  FStatusServico.reset();
  FEnvEvento.reset();
  FEnvioWebService.reset();
}

}  // namespace zelt
