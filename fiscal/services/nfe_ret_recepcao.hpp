// fiscal/services/nfe_ret_recepcao.hpp
// The receipt query of a lote sent for later processing (consReciNFe / retConsReciNFe).
// TNFeRetRecepcao waits, polls while the authority answers 105 "Lote em processamento", and
// then writes each protocol of the processed lote (104) into its document of the component's
// list: an authorized document (100, 150) becomes its processed document (nfeProc) and is
// saved under the file settings. TNFeRecibo is the same query run once, with no waiting and no
// document touched.
//   TNFeRetRecepcao& r = nfe.WebServices().Retorno();
//   r.SetRecibo("351000000012345");
//   if (!r.Executar()) throw EZeltNFeException(r.Msg);   // "Nota(s) não confirmadas:" ...
// Waiting: the setting AguardarConsultaRet first, then a pause of max(1000 ms,
// IntervaloTentativas) between calls, at most Tentativas + 1 calls; pauses go through the
// component's Espera, so tests record them instead of sleeping.
// The polling's files are named by the receipt ("<receipt>-ped-rec.xml", "-pro-rec.xml"),
// each poll over the previous one's; TNFeRecibo's by the time stamp.
// Failures: a transport or reading failure during a poll propagates (no further poll, no
// merge); a lote still in processing after the last try, or rejected, is false with the
// authority's text; a protocol whose digest is not its document's raises "DigestValue do
// documento <key> não confere." (documents merged before it keep theirs); a protocol whose key
// is no document's makes the result false, and no document is ever marked authorized without
// its own protocol.
#pragma once

#include <memory>
#include <string>

#include "fiscal/model/pcn_conversao.hpp"
#include "fiscal/model/pcn_conversao_nfe.hpp"
#include "fiscal/services/lote_nfe.hpp"
#include "fiscal/services/nfe_web_service.hpp"

namespace zelt {

class TNotasFiscais;
class TRetConsReciDFe;

// The request, the address and the reading the two receipt services share.
class TNFeConsultaReciboBase : public TNFeLoteWebService {
 public:
  TNFeConsultaReciboBase(TZeltNFe& owner, TNotasFiscais& notasFiscais);
  ~TNFeConsultaReciboBase() override;

  // The receipt asked for; read back trimmed.
  std::string Recibo() const;
  void SetRecibo(const std::string& v) { FRecibo = v; }

  // The answer of the last call.
  const std::string& versao() const { return Fversao; }
  TpcnTipoAmbiente TpAmb() const { return FTpAmb; }
  const std::string& verAplic() const { return FverAplic; }
  int cStat() const { return FcStat; }
  int cUF() const { return FcUF; }
  const std::string& xMotivo() const { return FxMotivo; }
  int cMsg() const { return FcMsg; }
  const std::string& xMsg() const { return FxMsg; }
  const TRetConsReciDFe& NFeRetorno() const { return *FNFeRetorno; }

 protected:
  // Empties the answer fields (tpAmb and cUF from the settings) and makes a new reader.
  void LimparResposta();
  void DefinirServicoEAction() override;
  void PreencherIntegrador() override;
  void DefinirDadosMsg() override;
  // RetWS, read; the answer's fields copied and Msg = xMotivo.
  void LerResposta();

  std::string FRecibo;
  std::string Fversao;
  std::string FverAplic;
  int FcStat = 0;
  int FcUF = 0;
  std::string FxMotivo;
  int FcMsg = 0;
  std::string FxMsg;
  std::unique_ptr<TRetConsReciDFe> FNFeRetorno;
};

class TNFeRetRecepcao : public TNFeConsultaReciboBase {
 public:
  TNFeRetRecepcao(TZeltNFe& owner, TNotasFiscais& notasFiscais);

  // Waits, polls and merges (see above). True when the processed lote confirmed at least one
  // document and every protocol found its document.
  bool Executar() override;
  // Also takes from the list's documents the protocols that the previous answer gave them.
  void Clear() override;
  std::string NomeClasse() const override { return "TNFeRetRecepcao"; }

  // The first protocol of the last merge.
  const std::string& Protocolo() const { return FProtocolo; }
  void SetProtocolo(const std::string& v) { FProtocolo = v; }
  const std::string& ChaveNFe() const { return FChaveNFe; }
  void SetChaveNFe(const std::string& v) { FChaveNFe = v; }

 protected:
  // True for 105: poll again.
  bool TratarResposta() override;
  std::string TextoResumo() override;
  std::string PrefixoArquivos() override;
  // The component's status stays for the whole polling.
  void EncerrarChamada() override { RestaurarTransporte(); }

 private:
  bool AtualizarDocumentos();

  std::string FProtocolo;
  std::string FChaveNFe;
};

class TNFeRecibo : public TNFeConsultaReciboBase {
 public:
  TNFeRecibo(TZeltNFe& owner, TNotasFiscais& notasFiscais);

  void Clear() override;
  std::string NomeClasse() const override { return "TNFeRecibo"; }

 protected:
  // True for 104.
  bool TratarResposta() override;
  std::string TextoResumo() override;
};

}  // namespace zelt
