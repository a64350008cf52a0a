// fiscal/services/nfe_web_service.cpp
#include "fiscal/services/nfe_web_service.hpp"

#include "fiscal/dfe/configuracoes_nfe.hpp"
#include "fiscal/services/zelt_integrador.hpp"
#include "fiscal/services/zelt_nfe.hpp"
#include "fiscal/xml/pcn_leitor.hpp"
#include "fiscal/model/pcn_conversao.hpp"
#include "platform/core/exceptions.hpp"
#include "platform/core/numbers.hpp"
#include "platform/core/text.hpp"

namespace zelt {

// ---- TNFeWebService ----

TNFeWebService::TNFeWebService(TZeltNFe& owner)
    : TDFeWebService(&owner), FPConfiguracoesNFe(owner.Configuracoes()), FPNFe(owner) {
  // Only a starting value: each service's Clear sets the layout DefinirURL will look up.
  FPLayout = TLayOut::LayNfeStatusServico;
}

// The access key carries the model in its 21st and 22nd digits, 55 for NF-e and 65 for NFC-e. The
// length test keeps substr in range; a short key or an unknown code falls back to the configured
// model.
TpcnModeloDF TNFeWebService::ModeloDaChave(const std::string& AChave) const {
  const std::string chave = Trim(AChave);
  if (chave.size() >= 22) {
    bool ok = false;
    const TpcnModeloDF modelo = ModeloDFDoCodigo(ok, chave.substr(20, 2));
    if (ok) return modelo;
  }
  return FPConfiguracoesNFe.Geral().ModeloDF();
}

void TNFeWebService::Clear() {
  TDFeWebService::Clear();
  // Derived services call this Clear first and set their own status afterwards; in the other order
  // they would stay idle.
  FPStatus = TStatusZeltNFe::stIdle;
  // Every NF-e call presents the client certificate unless its service turns it off after this.
  FPNFe.SSL().SetUseCertificateHTTP(true);
}

void TNFeWebService::PrepararChamada() {
  TDFeWebService::PrepararChamada();
  // The SSL type and the header are saved on each call, since a service may change them for its
  // own transmission; RestaurarTransporte puts them back.
  FOldSSLType = FPNFe.SSL().SSLType();
  FOldHeaderElement = HeaderElement;
  // Versions above 3.10 are sent without the header element.
  if (FPConfiguracoesNFe.Geral().VersaoDF() > TpcnVersaoDF::ve310) HeaderElement.clear();
  FPNFe.SetStatus(FPStatus);
}

// Everything is emptied before the lookup, so nothing of an earlier call remains:
// DefinirServicoEAction takes a non-empty Servico or SoapAction as given by the table.
void TNFeWebService::DefinirURL() {
  VersaoServico.clear();
  URL.clear();
  Servico.clear();
  SoapAction.clear();
  double versao = 0;
  FPNFe.LerServicoDeParams(FPLayout, versao, URL, Servico, SoapAction);
  // Two decimals always, so 4 becomes "4.00", the form the versao attribute needs.
  VersaoServico = FormatarDecimal(versao, 2);
}

void TNFeWebService::ConferirUFDaResposta(int cUFPedido, int cUFResposta, int cStat) const {
  if (cUFResposta == cUFPedido || cStat == 0) return;
  const TpcnTipoEmissao forma = FPConfiguracoesNFe.Geral().FormaEmissao();
  // In contingency another authorizer answers for the state: 91 for SVC-AN, 43 for SVC-RS. A
  // request for 35 answered by 91 passes under teSVCAN and throws in normal issuing.
  if ((forma == TpcnTipoEmissao::teSVCAN && cUFResposta == 91) ||
      (forma == TpcnTipoEmissao::teSVCRS && cUFResposta == 43))
    return;
  const auto uf = [](int codigo) {
    const std::string sigla = UFDoCodigoIBGE(codigo);
    return FormatarInteiro(codigo) + (sigla.empty() ? "" : " (" + sigla + ")");
  };
  throw EZeltDFeException("Resposta do webservice inválida: a resposta é da UF " + uf(cUFResposta) +
                          ", e o pedido foi para a UF " + uf(cUFPedido));
}

void TNFeWebService::PreencherIntegrador() {
  TDFeWebService::PreencherIntegrador();
  if (TemIntegrador())
    FPNFe.Integrador()->NomeComponente =
        MaiusculasAscii(PrefixoModeloDF(FPConfiguracoesNFe.Geral().ModeloDF()));
}

void TNFeWebService::PreencherIntegradorComMetodo(std::string_view metodo) {
  // The qualified name is essential: a virtual call would reach an override such as
  // TNFeStatusServico's, which calls this method, and never end.
  TNFeWebService::PreencherIntegrador();
  if (!TemIntegrador()) return;
  TZeltIntegrador& integrador = *FPNFe.Integrador();
  integrador.SetParametro("versaoDados", TextoVersaoDF(FPConfiguracoesNFe.Geral().VersaoDF()));
  integrador.SetMetodo(metodo, FPConfiguracoesNFe.WebServices().AmbienteCodigo() == 2);
}

// Covers a call where DefinirURL has not set the version; one already set is kept.
std::string TNFeWebService::GerarVersaoDadosSoap() {
  if (VersaoServico.empty()) VersaoServico = FPNFe.LerVersaoDeParams(FPLayout);
  return "<versaoDados>" + VersaoServico + "</versaoDados>";
}

// For the NF-e model the integrator is detached while the base transmits, so the call goes out
// without it. Other models transmit with it attached.
void TNFeWebService::Transmitir() {
  TZeltIntegrador* integrador = FPNFe.Integrador();
  if (integrador == nullptr || FPConfiguracoesNFe.Geral().ModeloDF() != TpcnModeloDF::moNFe) {
    TDFeWebService::Transmitir();
    return;
  }
  FPNFe.SetIntegrador(nullptr);
  try {
    TDFeWebService::Transmitir();
  } catch (...) {
    // Put back before the exception leaves, or every later call would find no integrator.
    FPNFe.SetIntegrador(integrador);
    throw;
  }
  FPNFe.SetIntegrador(integrador);
}

// The two steps are separate so that TNFeRetRecepcao can restore the transport after each poll and
// keep its status until the polling ends.
void TNFeWebService::EncerrarChamada() {
  RestaurarTransporte();
  FPNFe.SetStatus(TStatusZeltNFe::stIdle);
}

// Valid only after PrepararChamada, which saves both values.
void TNFeWebService::RestaurarTransporte() {
  FPNFe.SSL().SetSSLType(FOldSSLType);
  HeaderElement = FOldHeaderElement;
}

const TRelogio& TNFeWebService::Relogio() const { return FPNFe.Relogio(); }

// ---- TNFeEnvioWebService ----

TNFeEnvioWebService::TNFeEnvioWebService(TZeltNFe& owner) : TNFeWebService(owner) { Clear(); }

void TNFeEnvioWebService::Clear() {
  TNFeWebService::Clear();
  FPStatus = TStatusZeltNFe::stEnvioWebService;
  FVersao.clear();
}

// Takes the caller's address and skips the table, so VersaoServico is not set here; the version
// comes from the XML instead.
void TNFeEnvioWebService::DefinirURL() { URL = URLEnvio; }

void TNFeEnvioWebService::DefinirServicoEAction() {
  SoapAction = SoapActionEnvio;
  // The caller gives only the action, which serves as the service namespace too.
  Servico = SoapAction;
}

// The XML goes out exactly as given. It is read only for its versao attribute, which
// GerarVersaoDadosSoap needs, so this must run before it.
void TNFeEnvioWebService::DefinirDadosMsg() {
  TLeitor leitor;
  leitor.SetArquivo(XMLEnvio);
  leitor.SetGrupo(XMLEnvio);
  FVersao = leitor.rAtributo("versao");
  DadosMsg = XMLEnvio;
}

std::string TNFeEnvioWebService::GerarVersaoDadosSoap() {
  return "<versaoDados>" + FVersao + "</versaoDados>";
}

bool TNFeEnvioWebService::TratarResposta() {
  // Keeps the content of the SOAP body as the answer, since the service called, and so its result
  // element, is not known here.
  RetWS = SepararDados(RetornoWS, "soap:Body", false);
  ExigirResposta();
  // No status is interpreted: true means only that an answer came, and the caller reads RetWS.
  return true;
}

std::string TNFeEnvioWebService::TextoFalha(const std::exception&) {
  return "WebService: " + Servico + "\r\n- Inativo ou Inoperante tente novamente.";
}

}  // namespace zelt
