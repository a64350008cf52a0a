// fiscal/services/zelt_nfe.hpp
// TZeltNFe: the issuing component of NF-e and NFC-e, the one object through which the
// application and the printouts reach the tax authority's services. It is a TZeltDFe with the
// NF-e configuration (TConfiguracoesNFe, made by CriarConfiguracoes) and owns one object of
// each web service (TWebServices), made with this component as their owner and freed with it.
// It answers what the services, the document list and the printouts ask of it: the section of
// the service-address table a request starts from and the address it finds there, the schema
// file of a message, which return codes mean authorized or cancelled, whether a layout goes
// through the authorization service, the QR-code version, the contingency key of an FS-DA
// printout, and what it is doing (Status, reported through OnStatusChange).
//   TZeltNFe nfe;
//   nfe.Configuracoes().WebServices().SetUF("SP");
//   nfe.Configuracoes().Geral().SetModeloDF(TpcnModeloDF::moNFCe);
//   if (nfe.WebServices().StatusServico().Executar()) ...   // cStat 107
//   nfe.LerServicoDeParams(TLayOut::LayNfeStatusServico, versao, url, servico, acao);
// Its built-in service-address table is "ZeltNFeServicos"; a file of that name beside the
// program (or the file named by Arquivos.IniServicos) replaces it.
// Errors are EZeltDFeException (EZeltNFeException for the NF-e services and the document
// list) carrying the system's Portuguese messages, always offered to OnGerarLog first.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fiscal/dfe/configuracoes_nfe.hpp"
#include "fiscal/dfe/zelt_dfe.hpp"
#include "fiscal/model/pcn_conversao_nfe.hpp"
#include "fiscal/model/pcn_conversao_servicos.hpp"
#include "platform/core/currency.hpp"
#include "platform/core/datetime.hpp"
#include "platform/core/espera.hpp"

namespace zelt {

struct TNFe;
class TEventoNFe;
class TinutNFe;
class TWebServices;
class TNotasFiscais;
class TZeltDFeDANFeReport;

// Failures of the NF-e services and of the document list.
class EZeltNFeException : public EZeltDFeException {
 public:
  using EZeltDFeException::EZeltDFeException;
};

// "http://www.portalfiscal.inf.br/nfe"
inline constexpr const char* kNameSpaceNFe = "http://www.portalfiscal.inf.br/nfe";

// The name under which the built-in service-address table is registered and looked up.
inline constexpr const char* kRecursoServicosNFe = "ZeltNFeServicos";

// Holder of a correction-letter lote, sent through TZeltNFe::EnviarCartaCorrecao.
class TCartaCorrecao {
 public:
  TCartaCorrecao();
  ~TCartaCorrecao();
  TCartaCorrecao(const TCartaCorrecao&) = delete;
  TCartaCorrecao& operator=(const TCartaCorrecao&) = delete;

  TEventoNFe& CCe() { return *FCCe; }

 private:
  std::unique_ptr<TEventoNFe> FCCe;
};

class TZeltNFe : public TZeltDFe {
 public:
  TZeltNFe();
  ~TZeltNFe() override;

  // The configuration, seen as the NF-e one it is.
  TConfiguracoesNFe& Configuracoes() {
    return static_cast<TConfiguracoesNFe&>(TZeltDFe::Configuracoes());
  }
  const TConfiguracoesNFe& Configuracoes() const {
    return static_cast<const TConfiguracoesNFe&>(TZeltDFe::Configuracoes());
  }

  // One object per web service, owned here.
  TWebServices& WebServices() { return *FWebServices; }
  // The event lote that the event service sends, owned here.
  TEventoNFe& EventoNFe() { return *FEventoNFe; }
  // The correction letters EnviarCartaCorrecao sends, and the inutilização request the
  // printouts read; both owned here.
  TCartaCorrecao& CartaCorrecao() { return *FCartaCorrecao; }
  TinutNFe& InutNFe() { return *FInutNFe; }

  // Sends the document list as one lote and waits for its result: the list is signed and
  // validated first (their errors pass unchanged and nothing is sent), then sent through
  // WebServices().Envia with the lote number as given, synchronous and zipped as asked; with
  // Imprimir and a linked DANFE every confirmed document is printed, in list order. Refused
  // before anything is signed, through the funnel: an empty list ("ERRO: Nenhuma NF-e
  // adicionada ao Lote") and more than 50 documents. The send's result (true, or it raised).
  //   nfe.Enviar("48213579", false, true, false);   // an NFC-e: lote = cNF, synchronous
  bool Enviar(const std::string& ALote, bool Imprimir = true, bool Sincrono = false,
              bool Zipado = false);
  bool Enviar(std::int64_t ALote, bool Imprimir = true, bool Sincrono = false,
              bool Zipado = false);
  // The same send for documents signed already: each goes out exactly as its XMLAssinado holds
  // it, byte for byte, without being generated or signed again (a contingency NFC-e whose
  // receipt the customer holds, transmitted later; a document kept on file since it was
  // signed). The schema check runs first; a document without a signature raises
  // "NFe não assinada: <key>" before anything is sent. Nothing is printed.
  bool EnviarAssinadas(const std::string& ALote, bool Sincrono = false, bool Zipado = false);

  // ---- the other operations of the standard, one call each ----
  // Every refusal below goes through the funnel (GerarException): the log sees "ERRO: " +
  // text, and EZeltDFeException is raised unless the log handler marks it handled, in which
  // case the operation goes on. The services' own exceptions pass unchanged.

  // The situation of a key at the authority, or of every document of the list (by its key)
  // when AChave is empty: a key empties the list first. What came back is read from
  // WebServices().Consulta() (nfe_consulta.hpp: the list's documents are brought up to date
  // and, with AExtrairEventos, the events saved). "ERRO: Nenhuma Nota Fiscal Eletrônica ou
  // Chave Informada!" without either. True.
  bool Consultar(const std::string& AChave = {}, bool AExtrairEventos = false);

  // Cancels every document of the list, each with its own one-event lote ALote: its situation
  // is asked first (a failed consultation reports the consultation's message), then the
  // cancellation (author = the document's emitter, organ = the key's state, now, the
  // protocol the consultation gave, AJustificativa) is sent through EnviarEvento. A refused
  // cancellation (also one the authority answered at event level: 573 duplicity, 218 already
  // cancelled ...) is a failure reported with the service's message. "ERRO: Nenhuma Nota
  // Fiscal Eletrônica Informada!" for an empty list. True.
  bool Cancelamento(const std::string& AJustificativa, std::int64_t ALote = 0);

  // Sends the event lote EventoNFe() as lote idLote. Refused before anything is signed: an
  // empty lote ("ERRO: Nenhum Evento adicionado ao Lote") and more than 20 events. Each event
  // gets sequence 1 when it has none and the configured environment; with documents in the
  // list its key must be one of theirs ("Não existe NFe com a chave [<digits>] carregada"),
  // and an empty author, key or cancellation protocol is taken from that document (the
  // protocol, when the document has none, from a consultation). True when the lote was
  // processed and every event accepted (135, 136, 155); any refusal reports the service's Msg.
  bool EnviarEvento(std::int64_t idLote);
  // The correction letters of CartaCorrecao().CCe() copied into the event lote (as kind CCe)
  // and sent through EnviarEvento.
  bool EnviarCartaCorrecao(std::int64_t idLote);

  // Voids the numbers ANumInicial to ANumFinal of series ASerie and year AAno for the
  // configured model (WebServices().Inutiliza: the CNPJ check, the justification's checks,
  // the processed file). True, or it raised.
  bool Inutilizar(const std::string& ACNPJ, const std::string& AJustificativa, int AAno,
                  int ASerie, int ANumInicial, int ANumFinal);

  // The CSC administration (administrar_csc_nfce.hpp) with these fields; false reports the
  // service's message. The answer: WebServices().AdministrarCSCNFCe().retAdmCSCNFCe().
  bool AdministrarCSC(const std::string& ARaizCNPJ, TpcnIndOperacao AIndOP, int AIdCSC = 0,
                      const std::string& ACodigoCSC = {});

  // DF-e distribution (distribuicao_dfe.hpp) after a last NSU, of one NSU or of one key; false
  // reports the service's message. The answer: WebServices().DistribuicaoDFe().
  bool DistribuicaoDFe(int AcUFAutor, const std::string& ACNPJCPF, const std::string& AultNSU,
                       const std::string& ANSU, const std::string& AchNFe);
  bool DistribuicaoDFePorUltNSU(int AcUFAutor, const std::string& ACNPJCPF,
                                const std::string& AultNSU);
  bool DistribuicaoDFePorNSU(int AcUFAutor, const std::string& ACNPJCPF, const std::string& ANSU);
  bool DistribuicaoDFePorChaveNFe(int AcUFAutor, const std::string& ACNPJCPF,
                                  const std::string& AchNFe);

  // The event lote and the inutilização request printed (or as PDF) through the linked
  // DANFE; without one "Componente DANFE não associado.".
  void ImprimirEvento();
  void ImprimirEventoPDF();
  void ImprimirInutilizacao();
  void ImprimirInutilizacaoPDF();

  // The event lote's XML (generated first when it has none) replaces AStream. True.
  bool GravarStream(std::string& AStream);

  // The event lote by e-mail: its XML attached as "<first event's Id digits>-procEventoNFe.xml",
  // then the files of Anexos and the event's PDF from the linked DANFE (the PDF stays on disk).
  void EnviarEmailEvento(const std::string& sPara, const std::string& sAssunto,
                         const std::vector<std::string>& sMensagem = {},
                         const std::vector<std::string>& sCC = {},
                         const std::vector<std::string>& Anexos = {},
                         const std::vector<std::string>& sReplyTo = {});

  // The document list, owned here (notas_fiscais.hpp).
  TNotasFiscais& NotasFiscais() { return *FNotasFiscais; }

  // The linked DANFE (danfe_report.hpp), borrowed, or none. Setting it links both ways: the
  // former report loses its back link, the new one's former component its DANFE. Whichever
  // of the two goes first clears the other's link.
  TZeltDFeDANFeReport* DANFE() const { return FDANFE; }
  void SetDANFE(TZeltDFeDANFeReport* danfe);

  // Sends one e-mail through the linked mail component (zelt_mail.hpp): to sPara, with the
  // subject, the body lines (with a plain-text alternative without markup), the document text
  // StreamNFe attached as NomeArq (when given), the files of Anexos, and the copies, reply-to
  // and blind-copy addresses. Status stNFeEmail while it runs, stIdle afterwards, also on
  // failure. No mail component: "Componente ZeltMail não associado"; the mail component's
  // errors pass unchanged.
  void EnviarEmail(const std::string& sPara, const std::string& sAssunto,
                   const std::vector<std::string>& sMensagem = {},
                   const std::vector<std::string>& sCC = {},
                   const std::vector<std::string>& Anexos = {},
                   const std::string* StreamNFe = nullptr, const std::string& NomeArq = {},
                   const std::vector<std::string>& sReplyTo = {},
                   const std::vector<std::string>& sBCC = {});

  // What the component is doing; starts at stIdle. SetStatus stores a new value and fires
  // OnStatusChange; the same value again does nothing.
  TStatusZeltNFe Status() const { return FStatus; }
  void SetStatus(TStatusZeltNFe stNewStatus);

  // The source of "now" of the services (file prefixes, certificate expiry, answer clocks);
  // the system clock unless a test or a replay sets another, which must outlive the component.
  const TRelogio& Relogio() const { return *FRelogio; }
  void SetRelogio(const TRelogio& relogio) { FRelogio = &relogio; }
  // The services' pauses (receipt polling): real sleeps unless a test sets another source,
  // which must outlive the component.
  const TEspera& Espera() const { return *FEspera; }
  void SetEspera(const TEspera& espera) { FEspera = &espera; }

  // ---- answers to the services, the document list and the printouts ----

  // "NFCe" when the configured model is NFC-e, else "NFe".
  std::string GetNomeModeloDFe() const override;
  // "http://www.portalfiscal.inf.br/nfe".
  std::string GetNameSpaceURI() const override;
  // The request schema's file stem of a service name of the address table
  // ("NfeStatusServico" -> "consStatServ"); empty for a name that is not listed or has none.
  std::string NomeSchemaDoServico(const std::string& nomeServico) const override;

  // Authorized: 100 and 150. Processed: the same. Cancelled: 101, 135, 151 and 155.
  static bool CstatConfirmada(int AValue);
  static bool CstatProcessado(int AValue);
  static bool CstatCancelada(int AValue);

  // Whether a document of that layout, model and state goes through the authorization
  // service: layouts 3.10 and 4.00 do, 2.00 and 3.00 do not; an NFC-e of 3.10 in state 13 not.
  static bool EhAutorizacao(TpcnVersaoDF AVersao, TpcnModeloDF AModelo, int AUFCodigo);

  // The schema of a message by what it holds: a document, a cancellation, an inutilização,
  // or the event schema of its tpEvento ("110111" cancellation, "2102x0" manifestation,
  // "110140" EPEC, any other a correction letter).
  static TSchemaNFe IdentificaSchema(const std::string& AXML);

  // The schema file of a layout's request at a version (CaminhoSchema of its schema name);
  // empty when the layout has no schema or no file fits.
  std::string GerarNomeArqSchema(TLayOut ALayOut, double VersaoServico);
  // The schema file of an event: PathSchemas + the event's stem (+ the model name for EPEC) +
  // "_v" + the version with two decimals + ".xsd"; empty for version 0.
  std::string GerarNomeArqSchemaEvento(TSchemaNFe ASchemaEventoNFe, double VersaoServico) const;

  // The address, WSDL namespace and SOAP action of a layout's service: the section is the
  // configured model, "SVC-AN"/"SVC-RS" under those emission forms (else the configured UF),
  // and the environment; versao comes out as the version found (starting from the configured
  // layout version). The table's messages raise through the lookup.
  using TZeltDFe::LerServicoDeParams;
  void LerServicoDeParams(TLayOut LayOutServico, double& Versao, std::string& URL,
                          std::string& Servico, std::string& SoapAction);
  // The version of a layout's service ("4.00"), for the configured model, UF and environment.
  using TZeltDFe::LerVersaoDeParams;
  std::string LerVersaoDeParams(TLayOut LayOutServico);

  // veqr000 for layouts up to 3.10; for 4.00 the version given, veqr000 raised to veqr100.
  static TpcnVersaoQrCode AjustarVersaoQRCode(TpcnVersaoQrCode AVersaoQRCode,
                                              TpcnVersaoDF AVersaoXML);

  // The NFC-e's QR-code text and consultation address (qrcode_nfce.hpp tells the versions).
  // The text of one document, by the configured QR version adjusted for infNFe.Versao; the
  // document carries its key (infNFe.ID) and, for versions 1 and 2, its DigestValue.
  std::string GetURLQRCode(const TNFe& FNFe);
  // The same from loose values: below version 2 the version-1 text, otherwise the version-2
  // text with the adjusted version's code ("2" or "3") and always the CSC hash. AChaveNFe: its
  // key characters; Versao: the layout version (4.00).
  std::string GetURLQRCode(int CUF, TpcnTipoAmbiente TipoAmbiente, const std::string& AChaveNFe,
                           const std::string& Destinatario, TDateTime DataHoraEmissao,
                           Currency ValorTotalNF, Currency ValorTotalICMS,
                           const std::string& DigestValue, double Versao);
  // urlChave: "URL-ConsultaNFCe" of the state and environment at the QR version adjusted for
  // the layout version.
  std::string GetURLConsultaNFCe(int CUF, TpcnTipoAmbiente TipoAmbiente, double Versao);

  // The 36-digit key printed on an FS-DA DANFE: recipient's (exit) or emitter's (entry) state
  // digits ("99" abroad), emission form digit, recipient CNPJ/CPF in 14 digits, vNF in cents,
  // ICMS and ST flags, day of issue, and a modulo-11 check digit.
  static std::string GerarChaveContingencia(const TNFe& FNFe);

 protected:
  std::unique_ptr<TConfiguracoes> CriarConfiguracoes() override;

 private:
  // Empties the lote services' answers; refuses an empty list and one above 50 documents.
  void ConferirLoteAEnviar();

  TStatusZeltNFe FStatus = TStatusZeltNFe::stIdle;
  const TRelogio* FRelogio;
  const TEspera* FEspera;
  std::unique_ptr<TNotasFiscais> FNotasFiscais;
  std::unique_ptr<TCartaCorrecao> FCartaCorrecao;
  std::unique_ptr<TEventoNFe> FEventoNFe;
  std::unique_ptr<TinutNFe> FInutNFe;
  std::unique_ptr<TWebServices> FWebServices;
  TZeltDFeDANFeReport* FDANFE = nullptr;  // borrowed
};

}  // namespace zelt
