// fiscal/services/web_services.cpp
#include "fiscal/services/web_services.hpp"

#include "fiscal/services/administrar_csc_nfce.hpp"
#include "fiscal/services/distribuicao_dfe.hpp"
#include "fiscal/services/nfe_inutilizacao.hpp"
#include "fiscal/services/nfe_consulta.hpp"
#include "fiscal/services/nfe_consulta_cadastro.hpp"
#include "fiscal/services/nfe_status_servico.hpp"
#include "fiscal/services/nfe_web_service.hpp"
#include "fiscal/services/zelt_nfe.hpp"

namespace zelt {

TWebServices::TWebServices(TZeltNFe& owner)
    : FZeltNFe(owner),
      FStatusServico(std::make_unique<TNFeStatusServico>(owner)),
      FInutilizacao(std::make_unique<TNFeInutilizacao>(owner)),
      FAdministrarCSCNFCe(std::make_unique<TAdministrarCSCNFCe>(owner)),
      FDistribuicaoDFe(std::make_unique<TDistribuicaoDFe>(owner)),
      FConsulta(std::make_unique<TNFeConsulta>(owner, owner.NotasFiscais())),
      FConsultaCadastro(std::make_unique<TNFeConsultaCadastro>(owner)),
      FEnvioWebService(std::make_unique<TNFeEnvioWebService>(owner)) {}

// Freed in the order they were made.
TWebServices::~TWebServices() {
  FStatusServico.reset();
  FInutilizacao.reset();
  FAdministrarCSCNFCe.reset();
  FDistribuicaoDFe.reset();
  FConsulta.reset();
  FConsultaCadastro.reset();
  FEnvioWebService.reset();
}

}  // namespace zelt
