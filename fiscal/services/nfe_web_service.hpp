// fiscal/services/nfe_web_service.hpp
// TNFeWebService: the SOAP call base specialised for NF-e. Each call takes its address,
// namespace, action and version from the service-address table through the issuing component
// (by the service's Layout), sets the component's status for its duration (Status, back to
// stIdle at the end, also after a failure), presents the client certificate, sends the SOAP
// header (cUF, versaoDados) only below layout 4.00, and never lets an NF-e (model 55) travel
// through an external transmitter. The TLS type and HeaderElement are restored at the end.
// TNFeEnvioWebService: the free-form sender, an XML text of the caller's posted to a URL of the
// caller's with an action of the caller's; it saves no files and answers the content of the
// answer's "soap:Body".
//   TNFeEnvioWebService& envio = nfe.WebServices().EnvioWebService();
//   envio.XMLEnvio = "<consStatServ ...>...</consStatServ>";
//   envio.URLEnvio = "https://.../NFeStatusServico4.asmx";
//   envio.SoapActionEnvio = "http://www.portalfiscal.inf.br/nfe/wsdl/NFeStatusServico4";
//   envio.Executar();   // envio.RetWS: the body's content
// Failures as in dfe_web_service.hpp; the services own nothing and borrow their component.
#pragma once

#include <string>
#include <string_view>

#include "fiscal/model/pcn_conversao_nfe.hpp"
#include "fiscal/model/pcn_conversao_servicos.hpp"
#include "fiscal/security/ssl_tipos.hpp"
#include "fiscal/services/dfe_web_service.hpp"

namespace zelt {

class TZeltNFe;
class TConfiguracoesNFe;

class TNFeWebService : public TDFeWebService {
 public:
  explicit TNFeWebService(TZeltNFe& owner);

  // What the component reports while this service runs.
  TStatusZeltNFe Status() const { return FPStatus; }
  // The service's entry in the address table.
  TLayOut Layout() const { return FPLayout; }

  // The model that an access key names (its characters 21 and 22: "55" NF-e, "65" NFC-e); a
  // blank key or any other code gives the configured model.
  TpcnModeloDF ModeloDaChave(const std::string& AChave) const;

  // Base Clear, Status stIdle, and the client certificate on for the next send.
  void Clear() override;
  std::string NomeClasse() const override { return "TNFeWebService"; }

 protected:
  // Base preparation; then the TLS type and HeaderElement are kept for EncerrarChamada, the
  // header dropped for layout 4.00, and the component's status set.
  void PrepararChamada() override;
  // Address, namespace, action and version from the table for Layout; VersaoServico "4.00".
  void DefinirURL() override;
  void PreencherIntegrador() override;
  // The step of a service that names its transmitter method: the step above, then, with a
  // transmitter linked, "versaoDados" := the configured layout version and the method with
  // the homologation flag of the configured environment.
  void PreencherIntegradorComMetodo(std::string_view metodo);
  // "<versaoDados>" + VersaoServico (the table's version when still empty) + "</versaoDados>".
  std::string GerarVersaoDadosSoap() override;
  // An NF-e never goes through the external transmitter: its link is set aside for the send.
  void Transmitir() override;
  // Restores the TLS type and HeaderElement, then the component's status stIdle.
  void EncerrarChamada() override;
  // The restoring part alone, for a service whose status outlives one call (receipt polling).
  void RestaurarTransporte();
  // An answer speaks for the state its cUF names; one that names another state than the one
  // the request went to answers no request of ours (a state that is not the issuer's cannot
  // authorize, deny or report on its document), and is refused before any of it is taken:
  // EZeltDFeException "Resposta do webservice inválida: a resposta é da UF <n> (<XX>), e o
  // pedido foi para a UF <m> (<YY>)". In SVC contingency the contingency authority's own code
  // (91 for SVC-AN, 43 for SVC-RS) is accepted too. An answer without a status code (cStat 0:
  // no answer document at all) says nothing to be taken, and is not checked.
  void ConferirUFDaResposta(int cUFPedido, int cUFResposta, int cStat) const;
  const TRelogio& Relogio() const override;

  TZeltNFe& NFe() const { return FPNFe; }

  TStatusZeltNFe FPStatus = TStatusZeltNFe::stIdle;
  TLayOut FPLayout = TLayOut::LayNfeStatusServico;
  TConfiguracoesNFe& FPConfiguracoesNFe;

 private:
  TZeltNFe& FPNFe;
  TSSLType FOldSSLType = TSSLType::LT_TLSv1_2;
  std::string FOldHeaderElement;
};

class TNFeEnvioWebService : public TNFeWebService {
 public:
  explicit TNFeEnvioWebService(TZeltNFe& owner);

  // The caller's message, address and SOAP action (also the body element's namespace).
  std::string XMLEnvio;
  std::string URLEnvio;
  std::string SoapActionEnvio;
  // The first versao attribute of the message sent.
  const std::string& Versao() const { return FVersao; }

  void Clear() override;
  std::string NomeClasse() const override { return "TNFeEnvioWebService"; }

 protected:
  void DefinirURL() override;
  void DefinirServicoEAction() override;
  void DefinirDadosMsg() override;
  std::string GerarVersaoDadosSoap() override;
  // RetWS := the content of "soap:Body" (that name exactly, letter case aside).
  bool TratarResposta() override;
  std::string TextoFalha(const std::exception& e) override;

 private:
  std::string FVersao;
};

}  // namespace zelt
