// fiscal/services/administrar_csc_nfce.cpp
#include "fiscal/services/administrar_csc_nfce.hpp"

#include <utility>

#include "fiscal/dfe/configuracoes_nfe.hpp"
#include "fiscal/services/zelt_nfe.hpp"
#include "platform/core/numbers.hpp"

namespace zelt {

namespace {

// Holds masked copies in the given texts for as long as it lives; the originals come back when
// it goes, also when the step it guards fails.
class CodigosMascarados {
 public:
  // Supplies the steps of the CSC call on top of the common NF-e web service. The caller's public
  // fields are copied into a request message, and the answer goes from RetornoWS through RetWS
  // into the answer object. Around the base steps that save texts or check for an answer,
  // CodigosMascarados swaps the member strings for masked copies, so the real text is back as soon
  // as the base step ends.
  explicit CodigosMascarados(std::initializer_list<std::string*> textos) {
    for (std::string* t : textos)
      FGuardados.emplace_back(t, std::exchange(*t, MascararCodigosCsc(*t)));
  }
  // Whatever the guarded step writes into these strings is overwritten here, so it may only read
  // them. The strings must outlive this object, which holds plain pointers to them.
  ~CodigosMascarados() {
    for (auto& [t, original] : FGuardados) *t = std::move(original);
  }
  // A copy would put the originals back a second time, at its own end.
  CodigosMascarados(const CodigosMascarados&) = delete;
  CodigosMascarados& operator=(const CodigosMascarados&) = delete;

 private:
  std::vector<std::pair<std::string*, std::string>> FGuardados;
};

}  // namespace

// Clear creates the answer object, so retAdmCSCNFCe() has something to refer to from construction
// on.
TAdministrarCSCNFCe::TAdministrarCSCNFCe(TZeltNFe& owner) : TNFeWebService(owner) { Clear(); }

void TAdministrarCSCNFCe::Clear() {
  TNFeWebService::Clear();
  FPStatus = TStatusZeltNFe::stAdmCSCNFCe;
  FPLayout = TLayOut::LayAdministrarCSCNFCe;
  ArqEnv = "ped-csc";
  ArqResp = "csc";
  // A reference taken earlier from retAdmCSCNFCe() is no longer valid after this. The caller's
  // RaizCNPJ, indOP, idCsc and codigoCsc are not reset here.
  FretAdmCSCNFCe = std::make_unique<TRetAdmCSCNFCe>();
}

void TAdministrarCSCNFCe::PrepararChamada() {
  TNFeWebService::PrepararChamada();
  // The CSC service still takes the header that layout 4.00 dropped elsewhere.
  HeaderElement = "nfeCabecMsg";
}

void TAdministrarCSCNFCe::DefinirServicoEAction() {
  Servico = NamespaceServico() + "CscNFCe";
  SoapAction = Servico + "/admCscNFCe";
}

void TAdministrarCSCNFCe::DefinirDadosMsg() {
  TAdmCSCNFCe adm;
  adm.Versao = VersaoServico;
  adm.tpAmb = FPConfiguracoesNFe.WebServices().Ambiente();
  adm.indOP = indOP;
  adm.raizCNPJ = RaizCNPJ;
  adm.idCsc = idCsc;
  adm.codigoCsc = codigoCsc;
  DadosMsg = adm.GerarXML();
}

bool TAdministrarCSCNFCe::TratarResposta() {
  RetWS = SepararDados(RetornoWS, "admCscNFCeResult");
  ExigirResposta();
  TRetAdmCSCNFCe& ret = *FretAdmCSCNFCe;
  ret.XmlRetorno = RetWS;
  // A text that does not parse leaves cStat as it was, 0 in a new answer object, so the range test
  // below gives false without a look at this result.
  ret.LerXml();
  Msg = ret.xMotivo;
  return ret.cStat >= 150 && ret.cStat <= 153;
}

std::string TAdministrarCSCNFCe::TextoResumo() {
  const TRetAdmCSCNFCe& ret = *FretAdmCSCNFCe;
  std::string r;
  r += "Versão Layout: " + ret.versao + " \r\n";
  r += "Ambiente: " + CodigoTipoAmbiente(ret.tpAmb) + " \r\n";
  r += "Status Código: " + FormatarInteiro(ret.cStat) + " \r\n";
  r += "Status Descrição: " + ret.xMotivo + " \r\n";
  return r;
}

std::string TAdministrarCSCNFCe::TextoFalha(const std::exception&) {
  return "WebService Administrar CSC da NFC-e:\r\n- Inativo ou Inoperante tente novamente.";
}

void TAdministrarCSCNFCe::GuardarRequisicao() {
  CodigosMascarados m({&DadosMsg, &EnvelopeSoap});
  TNFeWebService::GuardarRequisicao();
}

void TAdministrarCSCNFCe::GuardarResposta() {
  // RetWS is taken out of RetornoWS, so a code can stand in both and both need the mask.
  CodigosMascarados m({&RetWS, &RetornoWS});
  TNFeWebService::GuardarResposta();
}

void TAdministrarCSCNFCe::ExigirResposta() {
  CodigosMascarados m({&RetornoWS});
  TNFeWebService::ExigirResposta();
}

}  // namespace zelt
