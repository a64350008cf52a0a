// fiscal/services/administrar_csc_nfce.hpp
// TAdministrarCSCNFCe: the CSC administration call of the state's NFC-e authority: query the
// active codes (ioConsultaCSC), ask for a new one (ioNovoCSC) or revoke one (ioRevogaCSC).
// Unlike the other services of layout 4.00 it sends the SOAP header nfeCabecMsg (cUF and
// versaoDados); the header setting is restored after the call.
//   TAdministrarCSCNFCe& csc = nfe.WebServices().AdministrarCSCNFCe();
//   csc.RaizCNPJ = "12345678";
//   csc.indOP = TpcnIndOperacao::ioConsultaCSC;
//   if (!csc.Executar()) throw EZeltNFeException(csc.Msg);   // true for 150 to 153
//   csc.retAdmCSCNFCe().dadosCsc[0].codigoCsc;
// The codes are secrets: the saved request and answer files ("<prefix>-ped-csc.xml",
// "<prefix>-csc.xml" and their envelopes) and the failure messages carry them masked; only
// the answer object holds them in clear, for the caller.
// Failures as in dfe_web_service.hpp; an answer that cannot be read gives false with an
// empty Msg.
#pragma once

#include <memory>
#include <string>

#include "fiscal/model/pcn_conversao_servicos.hpp"
#include "fiscal/services/adm_csc_nfce.hpp"
#include "fiscal/services/nfe_web_service.hpp"

namespace zelt {

class TAdministrarCSCNFCe : public TNFeWebService {
 public:
  explicit TAdministrarCSCNFCe(TZeltNFe& owner);

  std::string RaizCNPJ;
  TpcnIndOperacao indOP = TpcnIndOperacao::ioConsultaCSC;
  int idCsc = 0;
  std::string codigoCsc;

  // The answer of the last call (made anew by every Clear).
  TRetAdmCSCNFCe& retAdmCSCNFCe() { return *FretAdmCSCNFCe; }
  const TRetAdmCSCNFCe& retAdmCSCNFCe() const { return *FretAdmCSCNFCe; }

  void Clear() override;
  std::string NomeClasse() const override { return "TAdministrarCSCNFCe"; }

 protected:
  // The NF-e preparation, then the header back on.
  void PrepararChamada() override;
  void DefinirServicoEAction() override;
  void DefinirDadosMsg() override;
  bool TratarResposta() override;
  std::string TextoResumo() override;
  std::string TextoFalha(const std::exception& e) override;
  // The saved files and the empty-answer message with the codes masked.
  void GuardarRequisicao() override;
  void GuardarResposta() override;
  void ExigirResposta() override;

 private:
  std::unique_ptr<TRetAdmCSCNFCe> FretAdmCSCNFCe;
};

}  // namespace zelt
