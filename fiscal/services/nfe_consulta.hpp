// fiscal/services/nfe_consulta.hpp
// TNFeConsulta: asks the authority for the current situation of one document by its access
// key, and brings the local copy in the component's document list up to date.
//   TNFeConsulta& c = nfe.WebServices().Consulta();
//   c.SetNFeChave("3524 0512 3456 ...");   // kept as its 44 digits; a wrong digit raises
//   c.ExtrairEventos = true;
//   c.Executar();   // true for an authorized (100, 150) or cancelled (101, 135, 151, 155) one
//   c.Protocolo();  // the authorization's number, or the cancellation's
// With the document in the list (same key), an authorized answer gives the document its
// protocol group and makes its XML the processed document (nfeProc), saved over its file and
// under its standard name; a cancelled one gives it status 101 and, with the general setting
// AtualizarXMLCancelado, the cancellation as its protocol (the XML generated again). The
// events that came with the answer are kept in procEventoNFe and, with ExtrairEventos, saved
// one file each ("<event Id digits>-procEventoNFe.xml" in the event folders, with the file
// setting SalvarEvento), next to "<key>-NFeDFe.xml" (the document with its events). Without
// documents in the list only the events are saved.
// The request is saved as "<key>-ped-sit.xml", the answer as "<key>-sit.xml" (settings' Salvar).
// Failures: "Chave "…" inválida." (EZeltNFeException) from SetNFeChave, before any call;
// "DigestValue do documento <key> não confere." when the authority's digest is not the
// document's (the document is left as it was); "Erro ao obter resposta do webservice." for an
// answer without its result element. A document that is not in the list, or an answer that is
// neither authorized nor cancelled (217: unknown to the authority), is no error: the fields
// report the answer, Executar gives false for the latter, and nothing is touched.
#pragma once

#include <string>
#include <string_view>

#include "fiscal/model/pcn_procnfe.hpp"
#include "fiscal/services/cons_sit_nfe.hpp"
#include "fiscal/services/nfe_web_service.hpp"
#include "platform/core/datetime.hpp"

namespace zelt {

class TNotasFiscais;

class TNFeConsulta : public TNFeWebService {
 public:
  TNFeConsulta(TZeltNFe& owner, TNotasFiscais& notasFiscais);

  void Clear() override;
  std::string NomeClasse() const override { return "TNFeConsulta"; }

  // The key asked. A value equal to the stored one changes nothing; any other keeps only its
  // key characters, which must form a valid access key, else EZeltNFeException
  // "Chave \"<value>\" inválida." and the stored key stays.
  const std::string& NFeChave() const { return FNFeChave; }
  void SetNFeChave(std::string_view AValue);
  // Save the answer's events one file each (and the document with its events).
  bool ExtrairEventos = false;

  // The answer of the last call.
  const std::string& Protocolo() const { return FProtocolo; }
  TDateTime DhRecbto() const { return FDhRecbto; }
  const std::string& XMotivo() const { return FXMotivo; }
  const std::string& versao() const { return Fversao; }
  TpcnTipoAmbiente TpAmb() const { return FTpAmb; }
  const std::string& verAplic() const { return FverAplic; }
  int cStat() const { return FcStat; }
  int cUF() const { return FcUF; }
  // "<?xml ...?><NFeDFe><procNFe ...>(the nfeProc's content)</procNFe><procEventoNFe ...>
  // (the answer's events)</procEventoNFe></NFeDFe>", when the document was in the list and the
  // answer held events.
  const std::string& RetNFeDFe() const { return FRetNFeDFe; }
  const TProcNFe& protNFe() const { return FprotNFe; }
  const TRetCancNFe& retCancNFe() const { return FretCancNFe; }
  const TRetEventoNFeCollection& procEventoNFe() const { return FprocEventoNFe; }

 protected:
  // The key's model and state choose the table's section ("SVC-AN"/"SVC-RS" under those
  // emission forms); the environment is the first listed document's, else the configured one.
  void DefinirURL() override;
  void DefinirServicoEAction() override;
  void PreencherIntegrador() override;
  void DefinirDadosMsg() override;
  std::string MontarUF() override;
  bool TratarResposta() override;
  std::string TextoResumo() override;
  // The key: the saved files are "<key>-ped-sit.xml" and "<key>-sit.xml".
  std::string PrefixoArquivos() override;

 private:
  // Saves each procEventoNFe element of texto as its own processed event.
  void GravarEventosExtraidos(std::string texto);

  TNotasFiscais& FNotasFiscais;
  std::string FNFeChave;
  std::string FProtocolo;
  TDateTime FDhRecbto;
  std::string FXMotivo;
  std::string Fversao;
  TpcnTipoAmbiente FTpAmb = TpcnTipoAmbiente::taHomologacao;
  std::string FverAplic;
  int FcStat = 0;
  int FcUF = 0;
  std::string FRetNFeDFe;
  TProcNFe FprotNFe;
  TRetCancNFe FretCancNFe;
  TRetEventoNFeCollection FprocEventoNFe;
};

}  // namespace zelt
