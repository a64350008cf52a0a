// fiscal/services/nfe_inutilizacao.hpp
// TNFeInutilizacao: the inutilização call. It builds the request inutNFe from its fields and
// the configured environment and state, signs it (infInut), sends it to the state's own
// authority (the emission form is not looked at) and, for 102 "homologated" and 563 "already
// asked", keeps the processed text ProcInutNFe (request and answer) and saves it as
// "<Id digits>-procInutNFe.xml" in the inutilização folder when the files are to be saved (a
// 563 never replaces a file already there: that file is the proof of the voided range).
//   TNFeInutilizacao& inu = nfe.WebServices().Inutilizacao();
//   inu.CNPJ = "12345678000195"; inu.Modelo = 65; inu.Serie = 1; inu.Ano = 2024;
//   inu.NumeroInicial = 10; inu.NumeroFinal = 12;
//   inu.SetJustificativa("Numeração pulada por falha do sistema");
//   if (!inu.Executar()) throw EZeltNFeException(inu.Msg);   // true only for 102
//   inu.Protocolo();   // nProt
// The request fields stay from one call to the next; the answer fields are cleared by each
// call. Failures: the two justification messages through the owner's funnel; "Modelo
// Inválido: <n>" (EZeltNFeException) for a model other than 55 and 65, before anything is
// sent; the signing failure with its text; the others as in dfe_web_service.hpp.
#pragma once

#include <string>

#include "fiscal/model/pcn_conversao.hpp"
#include "fiscal/services/nfe_web_service.hpp"
#include "platform/core/datetime.hpp"

namespace zelt {

class TNFeInutilizacao : public TNFeWebService {
 public:
  explicit TNFeInutilizacao(TZeltNFe& owner);

  // The request.
  std::string ID;  // Id of the last request built
  int Modelo = 0;
  int Serie = 0;
  int Ano = 0;
  int NumeroInicial = 0;
  int NumeroFinal = 0;
  std::string CNPJ;  // emitter's CNPJ (or CPF), digits
  const std::string& Justificativa() const { return FJustificativa; }
  // Trimmed; empty or shorter than 15 characters is reported through DispararErro (and kept
  // only when the owner's log handler marked that report handled).
  void SetJustificativa(const std::string& AValue);
  // Path of the processed file of the last 102/563 answer.
  std::string NomeArquivo;

  // The answer of the last call.
  const std::string& Protocolo() const { return FProtocolo; }
  const std::string& versao() const { return Fversao; }
  TpcnTipoAmbiente TpAmb() const { return FTpAmb; }
  const std::string& verAplic() const { return FverAplic; }
  int cStat() const { return FcStat; }
  const std::string& xMotivo() const { return FxMotivo; }
  int cUF() const { return FcUF; }
  TDateTime dhRecbto() const { return FdhRecbto; }
  const std::string& XML_ProcInutNFe() const { return FXML_ProcInutNFe; }

  void Clear() override;
  std::string NomeClasse() const override { return "TNFeInutilizacao"; }

 protected:
  void DefinirServicoEAction() override;
  void DefinirURL() override;
  void DefinirDadosMsg() override;
  void PreencherIntegrador() override;
  bool TratarResposta() override;
  std::string TextoResumo() override;
  // The digits of ID: the saved request and answer carry the range they are about.
  std::string PrefixoArquivos() override;

 private:
  std::string NomeModelo() const;
  std::string PastaInutilizacao();

  std::string FJustificativa;
  std::string FProtocolo;
  std::string Fversao;
  TpcnTipoAmbiente FTpAmb = TpcnTipoAmbiente::taHomologacao;
  std::string FverAplic;
  int FcStat = 0;
  std::string FxMotivo;
  int FcUF = 0;
  TDateTime FdhRecbto;
  std::string FXML_ProcInutNFe;
};

}  // namespace zelt
