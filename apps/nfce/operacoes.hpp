// apps/nfce/operacoes.hpp
// TOperacoesNFCe: the manual operations of NFCe's window, without the window. Each handler is
// one button: it asks its input through the controller's dialogs (each box with a stable id,
// "ops.<button>.<field>"), makes one call of the issuing component and shows the answer on the
// answer pages (IPaginasRespostas):
//   "Respostas" and "Retorno Completo WS" are replaced by each answer; "Dados", "Log" and the
//   tools' output on "Respostas" are appended to; "XML Resposta" shows temp.xml (LoadXML).
//   TOperacoesNFCe ops(controlador, configuracao, paginas);
//   ops.btnStatusServClick();
// Nothing here catches the component's errors: a rejected call, a transport failure, a typed
// number that is no number (EConvertError) end the operation where they happen and go up to the
// window's handler, which shows them (TControladorNFCe::Executar). What the pages received
// before stays. A cancelled box or file dialog ends the operation without a word (EAbortSilencioso
// is not used: the handler just returns).
//
// The window itself keeps what only a window can do (the panel, the printer and serial-port
// dialogs, the status window); TextoDoStatus gives the status window's text.
#pragma once

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "apps/nfce/configuracao_arquivo.hpp"
#include "fiscal/model/pcn_conversao_eventos.hpp"
#include "fiscal/model/pcn_conversao_servicos.hpp"
#include "platform/core/currency.hpp"
#include "platform/core/datetime.hpp"

namespace zelt {
class TZeltNFe;
class IDialogos;
class TInfEvento;
class TDFeWebService;
}  // namespace zelt

namespace zelt::nfce {

class TControladorNFCe;

enum class TPaginaResposta { Respostas, XmlResposta, Log, Documento, RetornoWS, Dados };

// The answer pages of the window ("XML Resposta" is reached through the controller's LoadXML).
class IPaginasRespostas {
 public:
  virtual ~IPaginasRespostas() = default;
  virtual void DefinirRespostas(const std::string& texto) = 0;
  virtual void AcrescentarRespostas(const std::string& linha) = 0;
  virtual void DefinirRetornoWS(const std::string& texto) = 0;
  virtual void AcrescentarDados(const std::string& linha) = 0;
  virtual std::string TextoDados() const = 0;
  virtual void AcrescentarLog(const std::string& linha) = 0;
  virtual void Ativar(TPaginaResposta pagina) = 0;
  // Runs trabalho beside the window and returns once it ended, raising what it raised; the
  // window meanwhile goes on drawing itself and answering, with aviso shown on "Respostas" so
  // that the user sees it is working (the operation controls stay disabled). For work that may
  // wait on the network, such as judging who signed a document.
  virtual void RodarAoLado(const std::string& aviso, const std::function<void()>& trabalho) = 0;
};

// The status window's text of a component status; none for the statuses that change nothing.
// stIdle hides the window (the caller's part).
std::optional<std::string> TextoDoStatus(TStatusZeltNFe status);

// "DD/MM/YYYY hh:nn:ss" (and "DD/MM/YYYY"), "/" and ":" whatever the machine's settings; the
// unset date (0) gives "".
std::string DataHoraTexto(TDateTime d);
std::string DataTexto(TDateTime d);

// The file of the "Adicionar Protocolo ao XML" output: "-nfe.xml" (in any letter case) replaced
// by "-procNfe.xml"; a name without it stays.
std::string NomeArquivoProtocolo(const std::string& arquivo);

// A decimal typed as Brazil writes it ("1.234,56") or with a point ("1234.56"); 0 when the
// text is no number. Four decimal places.
Currency DecimalDigitado(const std::string& texto);

// The Base64 DER of a certificate given as PEM (its armour lines dropped) or as Base64 text.
std::string Base64DoCertificado(std::string_view texto);

class TOperacoesNFCe {
 public:
  TOperacoesNFCe(TControladorNFCe& controlador, TConfiguracaoIniNFCe& configuracao,
                 IPaginasRespostas& paginas);

  // ---- visible pages ----
  void btnStatusServClick();
  void btnConsultarChaveClick();
  void btnConsCadClick();
  void btnAdministrarCSCClick();
  void btnInutilizarClick();
  void btnInutilizarImprimirClick();
  void btnEnviarEmailClick();
  void btnImprimirDANFCEClick();
  void btnImprimirDANFCEOfflineClick() { btnImprimirDANFCEClick(); }
  // The documents chosen one after another, then their PDFs. A PDF file already there is
  // replaced after a Yes; after a No its document is left out. The files written are told.
  void btnGerarPDFClick();

  // ---- test buttons and samples ----
  // "Teste emissão": the issue run over the test table; without a table name only a warning.
  void Button1Click();
  void Button2Click();  // "Cancelar última venda"
  void btnCriarEnviarClick();
  void btnGerarXMLClick();
  void btnGerarTXTClick();
  void btnGerarArqINIClick();

  // ---- hidden pages ----
  void btnLerArqINIClick();
  void btnValidarXMLClick();
  void btnValidarRegrasNegocioClick();
  void btnValidarAssinaturaClick();
  void btnImportarXMLClick();
  void btnImprimirClick();
  void btnConsultarClick();
  void btnAdicionarProtocoloClick();
  void btnCarregarXMLEnviarClick();
  void btnConsultarReciboClick();

  // ---- hidden pages: events, distribution, manifestation ----
  void btnCancelarChaveClick();
  void btnCartadeCorrecaoClick();
  void btnAtorInterNFeTranspClick();
  void btnEventoEPECClick();
  void btnCancelarXMLClick();
  void btnInsucessoEntregaClick();
  void btnCancInsucessoEntregaClick();
  void btnEventoECONFClick();
  void btnEventoCancECONFClick();
  void btnImprimirEventoClick();
  void btnEnviarEventoEmailClick();
  void btnDistrDFePorChaveClick();
  void btnDistrDFePorNSUClick();
  void btnDistrDFePorUltNSUClick();
  // The four manifestation buttons: the event kind is the button's.
  void btnManifDestConfirmacaoClick(TpcnTpEvento tipo);

  // ---- certificate, hash and library tools ----
  void btnDataValidadeClick();
  void btnNumSerieClick();
  void btnSubNameClick();
  void btnCNPJClick();
  void btnIssuerNameClick();
  void btVersaoClick();
  // The base64 SHA-256 of the text (in Windows-1252), or its RSA signature with the
  // certificate's key when assinar.
  void btnSha256Click(const std::string& texto, bool assinar);
  void btnHTTPSClick();
  void btnLeituraX509Click();
  // One of the four library boxes changed to the item indice (-1: no selection): the working
  // copy follows the choice as the boxes show it (a preset sets the other three; another
  // library makes SSLLib the preset the three make up), the component gets the libraries,
  // each one this build lacks replaced by its Linux provider.
  enum class TBibliotecaSSL { SSLLib, CryptLib, HttpLib, XmlSignLib };
  void AoMudarBiblioteca(TBibliotecaSSL qual, int indice);

  // "SSLType" changed to the item indice: the component's TLS version at once.
  void AoMudarSSLType(int indice);

  // The postal-code SOAP request of "HTTPS sem Certificado".
  static std::string EnvelopeConsultaCEP();

 private:
  TZeltNFe& NFe();
  IDialogos& Dialogos();
  // An input box; false when cancelled.
  bool Perguntar(std::string_view id, std::string_view titulo, std::string_view rotulo,
                 std::string& valor);
  // The NF-e file dialog of that title and filter, starting in the save folder.
  bool EscolherArquivo(std::string_view id, std::string_view titulo, std::string_view filtro,
                       std::string& arquivo);
  bool EscolherNFe(std::string_view id, std::string& arquivo);
  // Clears the document list and loads the file (no regeneration).
  void CarregarNFe(const std::string& arquivo);
  // The first document's issuer name, when the list holds one: LoadXML's "Empresa: " line.
  std::optional<std::string> NomeEmitente();
  void LoadXML(const std::string& texto);
  // "Respostas" and "Retorno Completo WS" replaced by the call's answer, which the browser shows
  // (its message alone, or the whole answer).
  void MostrarResposta(const TDFeWebService& servico, bool navegadorMostraRetWS = false);
  void AcrescentarDados(std::initializer_list<std::string> linhas);
  // The lote of "Criar e Enviar" and "Gerar TXT": digits only; false after the error box.
  bool PerguntarNumeroELote(std::string& numero, std::string& lote);
  void MostrarValidacao(bool registrarNoLog);
  // The event lote emptied, with one new event of that kind dated now.
  TInfEvento& NovoEvento(TpcnTpEvento tipo);
  // The same for an event on the loaded document: received by the national environment (92),
  // its key, the issuer as author, sequence 1, application version "1.00".
  TInfEvento& NovoEventoDoDocumento(TpcnTpEvento tipo, const std::string& chave);
  // Sends the component's event lote as lote idLote, completing what the events leave empty
  // from the loaded document (key, author, protocol of a cancellation), then shows the answer.
  void EnviarEvento(std::int64_t idLote);
  void MostrarRetornoEvento();
  // Loads the document of an event on a loaded document and answers its key; false when the
  // dialog was cancelled.
  bool CarregarDocumentoDoEvento(std::string_view id, std::string_view titulo,
                                 std::string_view filtro, std::string& chave);
  void MostrarDistribuicao(const std::string& nsuUsado, bool simulado);

  TControladorNFCe& FControlador;
  TConfiguracaoIniNFCe& FConfiguracao;
  IPaginasRespostas& FPaginas;
};

}  // namespace zelt::nfce
