// fiscal/services/nfe_recepcao.hpp
// The lote authorization call: TNFeRecepcao sends the signed documents of the component's
// document list as one lote (enviNFe) and reads the answer. Sent for synchronous processing
// (always so for NFC-e, whose lote holds one document) the answer carries each document's
// protocol: an authorized document (100, 150) receives it, becomes its processed document
// (nfeProc) and is saved under the file settings. Sent for later processing, the answer is a
// receipt number (Recibo) for the receipt polling (nfe_ret_recepcao.hpp). Zipped, the lote
// travels as Base64 of its gzip compression in nfeDadosMsgZip.
//   TNFeRecepcao& e = nfe.WebServices().Enviar();
//   e.SetLote("48213579");  e.SetSincrono(true);
//   if (!e.Executar()) throw EZeltNFeException(e.Msg);   // e.cStat(): 100, 110, 225, 539 ...
//   e.Protocolo();                                         // "135240000000001"
// The request is saved as "<lote>-env-lot.xml"; the answer as "<lote>-rec.xml" (by receipt),
// "<lote>-pro-lot.xml" or "<receipt>-pro-rec.xml" (synchronous).
// Refusals before anything is built or saved (through the component's funnel): more than one
// NFC-e, more than 50 NF-e; a document of another environment (EZeltNFeException); a message
// above 512,000 characters before it is sent. A lote the authority rejects is a false result
// with cStat, xMotivo and Msg. A protocol whose digest is not the document's raises
// "DigestValue do documento <key> não confere." (the document unchanged, the answer saved);
// a protocol whose key is no document's is a false result: no document is ever marked
// authorized without its own protocol.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "fiscal/model/campo_tipado.hpp"
#include "fiscal/model/pcn_conversao.hpp"
#include "fiscal/model/pcn_conversao_nfe.hpp"
#include "fiscal/services/lote_nfe.hpp"
#include "fiscal/services/nfe_web_service.hpp"
#include "platform/core/datetime.hpp"

namespace zelt {

class TNotasFiscais;
struct TProtDFeCollectionItem;

// The authority takes no authorization message above this many characters (500 KB).
inline constexpr std::size_t kTamanhoMaximoEnviNFe = 512000;

// The message that sends the list's documents as they were signed, as lote number lote, at
// service version versao ("4.00"); indSinc (1 synchronous, 0 not) is written only with
// comIndSinc. What TNFeRecepcao sends, not zipped, and measures against kTamanhoMaximoEnviNFe:
// a caller may measure it first. Raises EZeltNFeException for a document without its NFe.
std::string MontarEnviNFe(const TNotasFiscais& notas, std::string_view lote,
                          std::string_view versao, bool comIndSinc, bool sincrono);

// The receipt of a lote sent for later processing.
struct TInfRec {
  std::string nRec;
  TDateTime dhRecbto;
  int tMed = 0;  // seconds
};

// The answer retEnviNFe of a lote sent for later processing; its fields are read as direct
// children of the root whatever their prefix (the receipt time from the root too).
class TretEnvDFe {
 public:
  std::string XmlRetorno;
  // False for an empty text or one that does not parse (nothing read); true otherwise.
  bool LerXml();

  std::string versao;
  TZeltTipoAmbiente tpAmb = TZeltTipoAmbiente::taProducao;
  int cStat = 0;
  int cUF = 0;
  std::string verAplic;
  std::string xMotivo;
  TInfRec infRec;
};

class TNFeRecepcao : public TNFeLoteWebService {
 public:
  TNFeRecepcao(TZeltNFe& owner, TNotasFiscais& notasFiscais);
  ~TNFeRecepcao() override;

  void Clear() override;
  std::string NomeClasse() const override { return "TNFeRecepcao"; }

  // Inputs, kept from call to call. Lote is written into idLote as it was given; read back
  // trimmed.
  std::string Lote() const;
  void SetLote(const std::string& v) { FLote = v; }
  bool Sincrono() const { return FSincrono; }
  void SetSincrono(bool v) { FSincrono = v; }
  bool Zipado() const { return FZipado; }
  void SetZipado(bool v) { FZipado = v; }

  // The answer of the last call (tpAmb and cUF the configured ones until an answer is read).
  std::string Recibo() const;
  const std::string& versao() const { return Fversao; }
  TpcnTipoAmbiente TpAmb() const { return FTpAmb; }
  const std::string& verAplic() const { return FverAplic; }
  int cStat() const { return FcStat; }  // the protocol's, when the answer has one
  int cUF() const { return FcUF; }
  const std::string& xMotivo() const { return FxMotivo; }
  TDateTime dhRecbto() const { return FdhRecbto; }
  int TMed() const { return FTMed; }
  const std::string& Protocolo() const { return FProtocolo; }
  // The reader of an answer by receipt.
  const TretEnvDFe& NFeRetorno() const { return *FNFeRetorno; }

 protected:
  // The lote's limits first.
  void PrepararChamada() override;
  void DefinirServicoEAction() override;
  void DefinirDadosMsg() override;
  void PreencherIntegrador() override;
  bool TratarResposta() override;
  std::string TextoResumo() override;
  std::string PrefixoArquivos() override;

 private:
  bool TratarRespostaSincrona();
  // The lote's model as the call sees it: the configured one.
  bool ModeloNFCe() const;

  std::string FLote;
  bool FSincrono = false;
  bool FZipado = false;

  std::string FRecibo;
  std::string Fversao;
  std::string FverAplic;
  int FcStat = 0;
  int FcUF = 0;
  std::string FxMotivo;
  TDateTime FdhRecbto;
  int FTMed = 0;
  std::string FProtocolo;
  std::string FchNFe;  // the synchronous answer's own key, for the summary
  std::unique_ptr<TretEnvDFe> FNFeRetorno;
};

}  // namespace zelt
