// fiscal/services/lote_nfe.hpp
// What the lote services (authorization, receipt polling, receipt query) share: their base,
// which takes the layout version and the address of a lote from its first document, and the
// road of one protocol into its document: find the document by key, check the digest, build
// the processed document (nfeProc) and save it under the file settings.
//   NotaFiscal* nota = NotaDoProtocolo(lista, prot.chDFe);   // null: no document has that key
//   ConferirDigVal(*nota, prot.digVal, conf.Geral().ValidarDigest());
//   ProcessarNota(nfe, *nota, prot.XMLprotDFe, "4.00", servico);   // nota.XMLOriginal: the nfeProc
// Failures: EZeltNFeException with the system's messages ("Ambiente do XML (tpAmb) é diferente
// ...", "DigestValue do documento ... não confere."); saving passes the component's funnel.
#pragma once

#include <string>

#include "fiscal/model/pcn_conversao.hpp"
#include "fiscal/model/pcn_conversao_nfe.hpp"
#include "fiscal/model/pcn_conversao_servicos.hpp"
#include "fiscal/services/nfe_web_service.hpp"

namespace zelt {

class TZeltNFe;
class TNotasFiscais;
class NotaFiscal;

// The layout version of a lote: the configured one for an empty list, else the one of the
// first document's infNFe version number.
TpcnVersaoDF VersaoDFDoLote(TNotasFiscais& lista);

// The base of the lote services (authorization and the receipt queries): the component's
// document list (borrowed), the lote's layout version, taken before each call, and the
// address, taken from the first document: the layout (authorization or the older reception,
// by EhAutorizacao), its model and state (the configured ones for an empty list), the
// configured environment, in the "SVC-AN"/"SVC-RS" sections under those emission forms.
// A first document of another environment than the configured one raises "Ambiente do XML
// (tpAmb) é diferente do configurado no Componente (Configuracoes.WebServices.Ambiente)".
class TNFeLoteWebService : public TNFeWebService {
 public:
  // retorno: a receipt query (LayNfeRetAutorizacao / LayNfeRetRecepcao).
  TNFeLoteWebService(TZeltNFe& owner, TNotasFiscais& notasFiscais, bool retorno)
      : TNFeWebService(owner), FNotasFiscais(notasFiscais), FRetorno(retorno) {}

 protected:
  // The lote's version; the NF-e preparation; the SOAP header only below layout 4.00.
  void PrepararChamada() override;
  // Layout, TpAmb, URL, Servico, SoapAction and VersaoServico of the lote.
  void DefinirURL() override;

  TNotasFiscais& FNotasFiscais;
  TpcnVersaoDF FVersaoDF = TpcnVersaoDF::ve400;
  TpcnTipoAmbiente FTpAmb = TpcnTipoAmbiente::taHomologacao;
  int FcUFDoPedido = 0;  // the state the lote went to (its first document's)

 private:
  bool FRetorno;
};

// The first document of the list whose key is the digits of chave; null when none is.
NotaFiscal* NotaDoProtocolo(TNotasFiscais& lista, const std::string& chave);

// Raises "DigestValue do documento <key> não confere." when validar is on and digVal is given
// and is not the document's own signature DigestValue.
void ConferirDigVal(const NotaFiscal& nota, const std::string& digVal, bool validar);

// The document with its protocol: the nfeProc of its signed text and protocolo (version
// versao, the service's generator options) becomes its XML, and is saved when the file
// settings ask (Salvar; with SalvarApenasNFeProcessadas only a processed document): over the
// file the document came from, when it exists, and under its standard name. A save that fails
// (a full disk) is logged through the component and raises nothing: the document stays
// processed. A protocol whose key is not the document's raises (nothing changed).
void ProcessarNota(TZeltNFe& nfe, NotaFiscal& nota, const std::string& protocolo,
                   const std::string& versao, const TDFeWebService& servico);

// The failure of a protocol that belongs to no document of the lote.
std::string TextoProtocoloSemNota(const std::string& chave);

}  // namespace zelt
