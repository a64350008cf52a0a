// fiscal/services/nfe_ret_recepcao.cpp
#include "fiscal/services/nfe_ret_recepcao.hpp"

#include <algorithm>
#include <vector>

#include "fiscal/dfe/configuracoes_nfe.hpp"
#include "fiscal/services/lote_nfe.hpp"
#include "fiscal/services/notas_fiscais.hpp"
#include "fiscal/services/ret_cons_reci_dfe.hpp"
#include "fiscal/services/zelt_integrador.hpp"
#include "fiscal/services/zelt_nfe.hpp"
#include "platform/core/espera.hpp"
#include "platform/core/exceptions.hpp"
#include "platform/core/numbers.hpp"
#include "platform/core/text.hpp"

namespace zelt {

namespace {

constexpr std::uint32_t kPausaMinima = 1000;  // ms between two polls, whatever the setting

std::string LinhaResumo(std::string_view rotulo, const std::string& valor) {
  return std::string(rotulo) + ": " + valor + " \r\n";
}

}  // namespace

// ---- TNFeConsultaReciboBase ----

TNFeConsultaReciboBase::TNFeConsultaReciboBase(TZeltNFe& owner, TNotasFiscais& notasFiscais)
    : TNFeLoteWebService(owner, notasFiscais, true) {}

// Defined here, where TRetConsReciDFe is complete: the header only forward-declares it, and the
// unique_ptr needs the full type to delete it.
TNFeConsultaReciboBase::~TNFeConsultaReciboBase() = default;

std::string TNFeConsultaReciboBase::Recibo() const { return Trim(FRecibo); }

// Shared by the Clear of both receipt services. FRecibo is not touched, so a receipt set earlier
// survives a Clear.
void TNFeConsultaReciboBase::LimparResposta() {
  FPLayout = TLayOut::LayNfeRetRecepcao;
  ArqEnv = "ped-rec";
  ArqResp = "pro-rec";
  Fversao.clear();
  FverAplic.clear();
  FxMotivo.clear();
  FxMsg.clear();
  FcStat = 0;
  FcMsg = 0;
  // FTpAmb does double duty: it starts as the configured environment, which DefinirDadosMsg writes
  // into the request, and LerResposta overwrites it with the answer's.
  FTpAmb = FPConfiguracoesNFe.WebServices().Ambiente();
  FcUF = FPConfiguracoesNFe.WebServices().UFCodigo();
  // Replacing the reader destroys the previous answer, so a reference taken from NFeRetorno() ends
  // here.
  FNFeRetorno = std::make_unique<TRetConsReciDFe>("NFe");
}

// Runs on what DefinirURL left in Servico and SoapAction. The layout is tested before the version,
// and the two older services overwrite the table's values; only the last branch keeps them.
void TNFeConsultaReciboBase::DefinirServicoEAction() {
  const std::string n = NamespaceServico();
  if (FPLayout == TLayOut::LayNfeRetRecepcao) {
    Servico = n + "NfeRetRecepcao2";
    SoapAction = Servico;
  } else if (FVersaoDF < TpcnVersaoDF::ve400) {
    Servico = n + "NfeRetAutorizacao";
    SoapAction = Servico;
  } else {
    // An action or namespace the address table gave stays.
    if (Servico.empty()) Servico = n + "NFeRetAutorizacao4";
    // Comes after Servico is settled because the action is built from it: a service ending in
    // NFeRetAutorizacao4 gives an action ending in NFeRetAutorizacao4/nfeRetAutorizacaoLote.
    if (SoapAction.empty()) SoapAction = Servico + "/nfeRetAutorizacaoLote";
  }
}

void TNFeConsultaReciboBase::PreencherIntegrador() {
  TNFeWebService::PreencherIntegrador();
  // Without an integrator there is nothing to fill, and the dereference below would be of a null
  // pointer.
  if (!TemIntegrador()) return;
  TZeltIntegrador& integrador = *NFe().Integrador();
  integrador.SetParametro("versaoDados", TextoVersaoDF(FPConfiguracoesNFe.Geral().VersaoDF()));
  integrador.SetMetodo("NfeRetAutorizacaoLote12",
                       FPConfiguracoesNFe.WebServices().AmbienteCodigo() == 2);
}

// VersaoServico must already be set, which DefinirURL does from the address table. The generator
// options are copied before GerarXML so that they apply to this request.
void TNFeConsultaReciboBase::DefinirDadosMsg() {
  TConsReciDFe cons(VersaoServico, std::string("xmlns=\"") + kNameSpaceNFe + "\"", "NFe");
  cons.tpAmb = FTpAmb;
  cons.nRec = FRecibo;
  CopiarOpcoesGerador(cons.Gerador().Opcoes);
  cons.GerarXML();
  DadosMsg = cons.Gerador().ArquivoFormatoXML;
}

void TNFeConsultaReciboBase::LerResposta() {
  // The result element is named differently by the service versions that DefinirServicoEAction can
  // choose, hence the list of names.
  RetWS = SepararDados(RetornoWS, {"nfeRetAutorizacaoResult", "nfeRetAutorizacaoLoteResult",
                                   "nfeResultMsg", "nfeRetRecepcao2Result"});
  ExigirResposta();
  ConferirResposta();
  // An answer that came escaped was decoded once, inside its result element only: the
  // entities of the message itself stay what they are.
  FNFeRetorno->Leitor.SetArquivo(RetWS);
  FNFeRetorno->LerXML();
  const TRetConsReciDFe& r = *FNFeRetorno;
  // Checked before anything is copied: an answer from another state throws here and the answer
  // fields keep the values they had.
  ConferirUFDaResposta(FcUFDoPedido, r.cUF, r.cStat);
  Fversao = r.versao;
  FTpAmb = r.tpAmb;
  FverAplic = r.verAplic;
  FcStat = r.cStat;
  FcUF = r.cUF;
  FxMotivo = r.xMotivo;
  FcMsg = r.cMsg;
  FxMsg = r.xMsg;
  Msg = FxMotivo;
}

// ---- TNFeRetRecepcao ----

TNFeRetRecepcao::TNFeRetRecepcao(TZeltNFe& owner, TNotasFiscais& notasFiscais)
    : TNFeConsultaReciboBase(owner, notasFiscais) {
  Clear();
}

void TNFeRetRecepcao::Clear() {
  TNFeWebService::Clear();
  // Set after the base Clear, which puts FPStatus back to idle.
  FPStatus = TStatusZeltNFe::stNFeRetRecepcao;
  // The protocols the previous answer wrote into documents are taken out again: a new poll
  // starts from what the new answer says.
  if (FNFeRetorno) {
    // Has to run before LimparResposta, which drops the reader these protocols are listed in. In
    // the constructor there is no reader yet and the step is skipped.
    for (const TProtDFeCollectionItem& prot : FNFeRetorno->ProtDFe) {
      const std::string chave = SomenteNumeros(prot.chDFe);
      for (int i = 0; i < FNotasFiscais.Count(); ++i) {
        // No break after a match: if the list holds the same key twice, both documents lose the
        // protocol.
        if (FNotasFiscais[i].NumID() != chave) continue;
        TProcNFe& p = FNotasFiscais[i].NFe().procNFe;
        p.verAplic.clear();
        p.chNFe.clear();
        p.dhRecbto = TDateTime();
        p.nProt.clear();
        p.digVal.clear();
        p.cStat = 0;
        p.xMotivo.clear();
        p.cMsg = 0;
        p.xMsg.clear();
      }
    }
  }
  LimparResposta();
}

// Each pass of the loop is one complete SOAP call through the base Executar; its result comes from
// TratarResposta and means "still processing", not success. Only after the loop does FcStat decide
// whether there is something to merge.
bool TNFeRetRecepcao::Executar() {
  TZeltNFe& nfe = NFe();
  const TWebServicesConf& ws = FPConfiguracoesNFe.WebServices();
  nfe.SetStatus(TStatusZeltNFe::stNFeRetRecepcao);
  try {
    // The waits the authority asks for count in the operation's time with it, as its answers do.
    const TTrocaComAutoridade comAutoridade(nfe.SSL());
    if (ws.AguardarConsultaRet() > 0) nfe.Espera().Aguardar(ws.AguardarConsultaRet());
    // A setting of 200 ms gives a pause of 1000, one of 3000 stays 3000.
    const std::uint32_t pausa = std::max(kPausaMinima, ws.IntervaloTentativas());
    for (int k = 0;; ++k) {
      if (!TNFeWebService::Executar()) break;
      // Tested after the call, so at least one call is made and no pause follows the last. With
      // Tentativas = 3, k runs from 0 to 3: four calls, three pauses.
      if (k >= ws.Tentativas()) break;
      nfe.Espera().Aguardar(pausa);
    }
  } catch (...) {
    // EncerrarChamada leaves the status alone in this class, so it must be put back here on
    // failure as well as on the normal way out.
    nfe.SetStatus(TStatusZeltNFe::stIdle);
    throw;
  }
  nfe.SetStatus(TStatusZeltNFe::stIdle);

  // 104 is a processed lote. Any other status, a 105 that outlasted the tries included, ends as
  // false with the authority's reason in Msg.
  if (FcStat == 104) return AtualizarDocumentos();
  Msg = FxMotivo;
  return false;
}

// Works in three passes: check all protocols, write them into their documents, then go over the
// whole list to build the message and the result.
bool TNFeRetRecepcao::AtualizarDocumentos() {
  const TProtDFeCollection& protocolos = FNFeRetorno->ProtDFe;
  // The authority gives one protocol per document, in the run's environment: anything else
  // is no answer to what was sent, and no document takes a protocol from it.
  const TpcnTipoAmbiente ambiente = FPConfiguracoesNFe.WebServices().Ambiente();
  const auto naoConfere = [](const std::string& motivo) {
    throw EZeltDFeException("Resposta do webservice não corresponde ao que foi enviado: " + motivo);
  };
  // This loop finishes before the first document is written, so a wrong environment or a repeated
  // key leaves the list as it was.
  for (int i = 0; i < protocolos.Count(); ++i) {
    if (protocolos[i].tpAmb != ambiente)
      naoConfere("protocolo da chave " + protocolos[i].chDFe + " de outro ambiente");
    for (int j = 0; j < i; ++j)
      if (protocolos[j].chDFe == protocolos[i].chDFe)
        naoConfere("mais de um protocolo para a chave " + protocolos[i].chDFe);
  }
  // From here the reason is the first protocol's, no longer the lote's. It remains as Msg when
  // every document is confirmed and no key is left over.
  if (!protocolos.Empty()) {
    FxMotivo = protocolos[0].xMotivo;
    Msg = FxMotivo;
  }

  const bool validar = FPConfiguracoesNFe.Geral().ValidarDigest();
  std::vector<std::string> semNota;
  for (const TProtDFeCollectionItem& prot : protocolos) {
    NotaFiscal* nota = NotaDoProtocolo(FNotasFiscais, prot.chDFe);
    // A key without a document does not stop the merge: it is remembered for the message and the
    // other protocols are still written.
    if (nota == nullptr) {
      semNota.push_back(prot.chDFe);
      continue;
    }
    // Comes before the assignments below, so a document whose digest is refused takes nothing from
    // the protocol.
    ConferirDigVal(*nota, prot.digVal, validar);
    TProcNFe& p = nota->NFe().procNFe;
    p.tpAmb = prot.tpAmb;
    p.verAplic = prot.verAplic;
    p.chNFe = prot.chDFe;
    p.dhRecbto = prot.dhRecbto;
    p.nProt = prot.nProt;
    p.digVal = prot.digVal;
    p.cStat = prot.cStat;
    p.xMotivo = prot.xMotivo;
    p.cMsg = prot.cMSg;
    p.xMsg = prot.xMsg;
    p.XML_prot = prot.XMLprotDFe;
    // A rejected document keeps the status and reason just copied, but only a confirmed one goes
    // on to be processed.
    if (TZeltNFe::CstatConfirmada(prot.cStat))
      ProcessarNota(NFe(), *nota, prot.XMLprotDFe, VersaoServico, *this);
  }

  bool algumaConfirmada = false;
  std::string naoConfirmadas;
  // Goes over the documents, not the protocols, so one that received no protocol at all is
  // reported too.
  for (int i = 0; i < FNotasFiscais.Count(); ++i) {
    const NotaFiscal& nota = FNotasFiscais[i];
    if (nota.Confirmada()) {
      algumaConfirmada = true;
      continue;
    }
    // Document 1234 refused with status 539 gives a line starting "1234->539-", followed by its
    // message.
    naoConfirmadas += FormatarInteiro(nota.NFe().Ide.nNF) + "->" + FormatarInteiro(nota.cStat()) +
                      "-" + nota.Msg() + "\r\n";
  }
  if (!naoConfirmadas.empty()) Msg = "Nota(s) não confirmadas:\r\n" + naoConfirmadas;
  if (!semNota.empty()) {
    // With every document confirmed, Msg still holds the first protocol's reason; it is emptied so
    // that the text names only the keys without a document.
    if (naoConfirmadas.empty()) Msg.clear();
    for (const std::string& chave : semNota) Msg += TextoProtocoloSemNota(chave) + "\r\n";
  }

  // After a merge cStat() no longer answers 104 but the first protocol's status, for example 100.
  // Executar has already tested for 104 by then.
  if (!protocolos.Empty()) {
    FChaveNFe = protocolos[0].chDFe;
    FProtocolo = protocolos[0].nProt;
    FcStat = protocolos[0].cStat;
  }
  // One confirmed document is enough even when others were refused, so a caller must read Msg also
  // on true. A single key without a document makes it false.
  return algumaConfirmada && semNota.empty();
}

bool TNFeRetRecepcao::TratarResposta() {
  LerResposta();
  return FcStat == 105;
}

std::string TNFeRetRecepcao::TextoResumo() {
  return LinhaResumo("Versão Layout", Fversao) +
         LinhaResumo("Ambiente", CodigoTipoAmbiente(FTpAmb)) +
         LinhaResumo("Versão Aplicativo", FverAplic) +
         LinhaResumo("Recibo", FNFeRetorno->nRec) +
         LinhaResumo("Status Código", FormatarInteiro(FcStat)) +
         LinhaResumo("Status Descrição", FxMotivo) + LinhaResumo("UF", UFDoCodigoIBGE(FcUF)) +
         LinhaResumo("cMsg", FormatarInteiro(FcMsg)) + LinhaResumo("xMsg", FxMsg);
}

std::string TNFeRetRecepcao::PrefixoArquivos() { return Recibo(); }

// ---- TNFeRecibo ----

TNFeRecibo::TNFeRecibo(TZeltNFe& owner, TNotasFiscais& notasFiscais)
    : TNFeConsultaReciboBase(owner, notasFiscais) {
  Clear();
}

// Unlike TNFeRetRecepcao::Clear, this leaves the documents of the list alone.
void TNFeRecibo::Clear() {
  TNFeWebService::Clear();
  FPStatus = TStatusZeltNFe::stNFeRecibo;
  LimparResposta();
}

bool TNFeRecibo::TratarResposta() {
  LerResposta();
  // The opposite sense of TNFeRetRecepcao::TratarResposta: here true means the lote is finished,
  // as nothing polls on this result.
  return FcStat == 104;
}

std::string TNFeRecibo::TextoResumo() {
  return LinhaResumo("Versão Layout", Fversao) +
         LinhaResumo("Ambiente", CodigoTipoAmbiente(FTpAmb)) +
         LinhaResumo("Versão Aplicativo", FverAplic) +
         LinhaResumo("Recibo", FNFeRetorno->nRec) +
         LinhaResumo("Status Código", FormatarInteiro(FcStat)) +
         LinhaResumo("Status Descrição", FxMotivo) + LinhaResumo("UF", UFDoCodigoIBGE(FcUF));
}

}  // namespace zelt
