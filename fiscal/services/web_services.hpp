// fiscal/services/web_services.hpp
// TWebServices: the one object of each web service of an issuing component, made with the
// component as their owner (in the order of the members below) and freed in the same order
// (the component owns this holder). Each service object is reused for every call of its kind;
// its answer fields stay readable until its next call. The compound operation Envia sends a
// lote and, when the authority only received it, polls for its result.
//   nfe.WebServices().StatusServico().Executar();
//   nfe.WebServices().Envia("48213579", true, false);   // true, or raises the service's Msg
// Envia and Inutiliza raise through the owner's funnel (EZeltDFeException with the failing service's Msg);
// a log handler that marks the error handled makes it go on instead.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace zelt {

class TZeltNFe;
class TNFeStatusServico;
class TNFeInutilizacao;
class TAdministrarCSCNFCe;
class TDistribuicaoDFe;
class TNFeConsulta;
class TNFeConsultaCadastro;
class TNFeEnvEvento;
class TNFeRecepcao;
class TNFeRetRecepcao;
class TNFeRecibo;
class TNFeEnvioWebService;

class TWebServices {
 public:
  explicit TWebServices(TZeltNFe& owner);
  ~TWebServices();
  TWebServices(const TWebServices&) = delete;
  TWebServices& operator=(const TWebServices&) = delete;

  TZeltNFe& ZeltNFe() const { return FZeltNFe; }
  TNFeStatusServico& StatusServico() { return *FStatusServico; }
  TNFeRecepcao& Enviar() { return *FEnviar; }      // sends the owner's NotasFiscais
  TNFeRetRecepcao& Retorno() { return *FRetorno; }  // polls for the owner's NotasFiscais
  TNFeRecibo& Recibo() { return *FRecibo; }
  TNFeConsulta& Consulta() { return *FConsulta; }
  TNFeInutilizacao& Inutilizacao() { return *FInutilizacao; }
  TNFeConsultaCadastro& ConsultaCadastro() { return *FConsultaCadastro; }
  TNFeEnvEvento& EnvEvento() { return *FEnvEvento; }  // sends the owner's EventoNFe
  TAdministrarCSCNFCe& AdministrarCSCNFCe() { return *FAdministrarCSCNFCe; }
  TDistribuicaoDFe& DistribuicaoDFe() { return *FDistribuicaoDFe; }
  TNFeEnvioWebService& EnvioWebService() { return *FEnvioWebService; }

  // Sends the owner's document list as lote ALote (written as given), synchronous and zipped
  // as asked, and polls for the result when the answer was a receipt: always after a send by
  // receipt; after a synchronous send when the authority kept the lote for later (103 with a
  // receipt), the protocols then merged as after a send by receipt. A false step raises its
  // service's Msg through the funnel. True whenever it returns.
  bool Envia(const std::string& ALote, bool ASincrono = false, bool AZipado = false);
  bool Envia(std::int64_t ALote, bool ASincrono = false, bool AZipado = false);

  // Voids the numbers NumeroInicial to NumeroFinal of one model and series: only the digits
  // of ACNPJ count, and unless they are a valid CNPJ or CPF nothing is sent and
  // EZeltNFeException "CNPJ: <digits>, inválido." is raised. The justification goes through
  // its checking setter; a false call raises the service's Msg through the funnel.
  //   nfe.WebServices().Inutiliza("12.345.678/0001-95", "Numeração pulada por falha", 2024,
  //                               65, 1, 10, 12);
  void Inutiliza(const std::string& ACNPJ, const std::string& AJustificativa, int Ano,
                 int Modelo, int Serie, int NumeroInicial, int NumeroFinal);

 private:
  TZeltNFe& FZeltNFe;
  std::unique_ptr<TNFeStatusServico> FStatusServico;
  std::unique_ptr<TNFeRecepcao> FEnviar;
  std::unique_ptr<TNFeRetRecepcao> FRetorno;
  std::unique_ptr<TNFeRecibo> FRecibo;
  std::unique_ptr<TNFeConsulta> FConsulta;
  std::unique_ptr<TNFeInutilizacao> FInutilizacao;
  std::unique_ptr<TNFeConsultaCadastro> FConsultaCadastro;
  std::unique_ptr<TNFeEnvEvento> FEnvEvento;
  std::unique_ptr<TAdministrarCSCNFCe> FAdministrarCSCNFCe;
  std::unique_ptr<TDistribuicaoDFe> FDistribuicaoDFe;
  std::unique_ptr<TNFeEnvioWebService> FEnvioWebService;
};

}  // namespace zelt
