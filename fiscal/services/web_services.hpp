// fiscal/services/web_services.hpp
// TWebServices: the one object of each web service of an issuing component, made with the
// component as their owner and freed with it (the component owns this holder). Each service
// object is reused for every call of its kind; its answer fields stay readable until its next
// call.
//   nfe.WebServices().StatusServico().Executar();
// Nothing here raises; the services raise through their owner's funnel.
#pragma once

#include <memory>

namespace zelt {

class TZeltNFe;
class TNFeStatusServico;
class TNFeEnvEvento;
class TNFeEnvioWebService;

class TWebServices {
 public:
  explicit TWebServices(TZeltNFe& owner);
  ~TWebServices();
  TWebServices(const TWebServices&) = delete;
  TWebServices& operator=(const TWebServices&) = delete;

  TZeltNFe& ZeltNFe() const { return FZeltNFe; }
  TNFeStatusServico& StatusServico() { return *FStatusServico; }
  TNFeEnvEvento& EnvEvento() { return *FEnvEvento; }  // sends the owner's EventoNFe
  TNFeEnvioWebService& EnvioWebService() { return *FEnvioWebService; }

 private:
  TZeltNFe& FZeltNFe;
  std::unique_ptr<TNFeStatusServico> FStatusServico;
  std::unique_ptr<TNFeEnvEvento> FEnvEvento;
  std::unique_ptr<TNFeEnvioWebService> FEnvioWebService;
};

}  // namespace zelt
