// fiscal/services/dfe_web_service.hpp
// TDFeWebService: the base of every call to a tax-authority web service. One object of a
// derived class exists per service for the component's whole life and is reused for every
// call. Executar runs one call as a fixed sequence of virtual steps:
//   "Inicio <class>" logged; PrepararChamada (Clear, DefinirURL, DefinirServicoEAction);
//   DefinirDadosMsg; PreencherIntegrador; MontarEnvelope (SOAP 1.2); GuardarRequisicao;
//   Transmitir (the application's OnTransmit, an external transmitter, or the component's
//   HTTPS facade, after the certificate-expiry check); TratarResposta; the summary
//   (TextoResumo) logged; GuardarResposta; EncerrarChamada.
// Derived classes change steps, never the order; the base bodies of the service-specific
// steps report that they are missing.
// Owns nothing: the owning component (may be absent) and its configuration are borrowed.
// Failures: exceptions of the steps before Transmitir pass unchanged (not logged here);
// from Transmitir on, an EZeltDFeException is logged as "ERRO: " + its text and raised again
// (or the call returns false when the log handler marked it handled); any other exception
// becomes TextoFalha + CR LF + its text, raised as EZeltDFeException through the funnel.
// Saved files are written owner-only through the component's Gravar, named PrefixoArquivos +
// "-" + ArqEnv/ArqResp; a call whose names an earlier call of the same run (the component's
// life) already took puts its sequence number after the prefix ("<prefix>-2-sta.xml")
// instead of writing over them.
//   TNFeStatusServico& s = nfe.WebServices().StatusServico();
//   if (!s.Executar()) throw EZeltDFeException(s.Msg);
#pragma once

#include <exception>
#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/core/datetime.hpp"

namespace zelt {

class TZeltDFe;
class TConfiguracoes;
struct TGeradorOpcoes;
class TZeltXmlWriterOptions;

// The content of the first element named nome in texto (letter case ignored; with
// qualquerPrefixo any namespace prefix, else the name exactly as written, prefix included),
// from the end of its start tag to its end tag, trimmed. When that content is escaped text
// (no markup of its own) or one CDATA section, it comes back decoded: the only place where an
// answer's entities are decoded. Empty when the element is absent or empty.
//   SepararDados("<s:Body><r>&lt;a&gt;1&lt;/a&gt;</r></s:Body>", "r")   // "<a>1</a>"
std::string SepararDados(std::string_view texto, std::string_view nome, bool qualquerPrefixo = true);
// Where an element stands in a text, as positions of the text: its start tag's '<', the start
// and end of its content, and one past its end tag (an empty element <a/> has an empty content
// at the end of its tag). Found() is false when there is none.
struct TTrechoXml {
  std::size_t Inicio = std::string_view::npos;
  std::size_t InicioConteudo = 0, FimConteudo = 0, Fim = 0;
  bool Found() const { return Inicio != std::string_view::npos; }
};
// The first element named nome that starts at or after position de (names as in SepararDados),
// ended by the first end tag of that name after it; none when that end tag is missing.
//   LocalizarElemento("<a><ns:b x=\"1\">t</ns:b></a>", "b")   // Inicio 3, content "t", Fim 23
TTrechoXml LocalizarElemento(std::string_view texto, std::string_view nome, std::size_t de = 0,
                             bool qualquerPrefixo = true);

// SepararDados of the first name in the list whose element gives a non-empty content.
std::string SepararDados(std::string_view texto, std::initializer_list<std::string_view> nomes);

// "<signature" in the lower-cased text: a signed message, saved and sent without conversion.
bool ContemAssinatura(std::string_view xml);

class TDFeWebService {
 public:
  // owner may be null (a call without component cannot transmit or save).
  explicit TDFeWebService(TZeltDFe* owner);
  virtual ~TDFeWebService();
  TDFeWebService(const TDFeWebService&) = delete;
  TDFeWebService& operator=(const TDFeWebService&) = delete;

  // The texts of a call. The configured ones (SoapVersion, SoapEnvelopeAtributtes, MimeType,
  // AuthorizationHeader, ValidateReturnCode) survive Clear; DadosMsg, RetornoWS, RetWS and Msg
  // do not; the address, namespace, action and version are replaced by the next DefinirURL.
  std::string SoapVersion = "soap12";
  std::string SoapEnvelopeAtributtes =
      "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
      "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
      "xmlns:soap12=\"http://www.w3.org/2003/05/soap-envelope\"";
  std::string HeaderElement = "nfeCabecMsg";  // empty: the envelope has no header
  std::string BodyElement = "nfeDadosMsg";
  std::string Servico;     // xmlns of the header and body elements (the service's WSDL name)
  std::string SoapAction;  // "*" from the address table means an empty action
  std::string MimeType;    // empty: the transport's default
  std::string AuthorizationHeader;
  std::string URL;
  std::string VersaoServico;  // "4.00"
  std::string DadosMsg;       // the request message
  std::string EnvelopeSoap;   // the whole request
  std::string RetornoWS;      // the whole answer, as received
  std::string RetWS;          // the answer message cut out of RetornoWS
  std::string Msg;            // what the caller raises when Executar gives false
  std::string ArqEnv, ArqResp;  // name parts of the saved files; empty: not saved
  bool ValidateReturnCode = true;  // an HTTP status outside 200..202 fails the send

  // One call; true when TratarResposta accepted the answer and nothing failed after it.
  virtual bool Executar();
  // Empties DadosMsg, RetornoWS, RetWS and Msg (and the transmitter's parameters when one is
  // linked).
  virtual void Clear();

  // The run-time class name that the messages carry ("TNFeStatusServico").
  virtual std::string NomeClasse() const { return "TDFeWebService"; }

  // An external transmitter is linked to the owner.
  bool TemIntegrador() const;

  TZeltDFe* Owner() const { return FPDFeOwner; }

  // The writer options a service's message generator takes from the configuration: alert
  // format, accent and blank removal, indentation and the line-break text. The older
  // generator also makes the web-service time zone the process-wide one its dates read.
  void CopiarOpcoesGerador(TGeradorOpcoes& opcoes) const;
  void CopiarOpcoesWriter(TZeltXmlWriterOptions& opcoes) const;

  // Non-empty text to the owner's log; shown as well (the owner's OnExibirMensagem) when
  // exibir, the web-service setting Visualizar is on and no log handler took it.
  virtual void RegistrarMensagem(const std::string& msg, bool exibir);
  // The owner's GerarException: "ERRO: " + text (+ CR LF + e's message) logged,
  // EZeltDFeException raised unless the log handler marked it handled.
  virtual void DispararErro(const std::string& msg, const std::exception* e = nullptr);

 protected:
  virtual void PrepararChamada();
  virtual void DefinirServicoEAction();
  virtual void DefinirURL();
  virtual void DefinirDadosMsg();
  virtual void PreencherIntegrador();
  virtual void MontarEnvelope();
  virtual void GuardarRequisicao();
  virtual void Transmitir();
  virtual bool TratarResposta();
  virtual void GuardarResposta();
  virtual void EncerrarChamada() {}
  // An empty RetWS raises "Erro ao obter resposta do webservice." (+ CR LF + RetornoWS).
  virtual void ExigirResposta();
  // Raises EZeltDFeException "Resposta do webservice inválida: <reason>" unless the answer
  // (RetornoWS) and the result inside it (RetWS) each parse as one XML document within the
  // configured bounds. The authorization services call it after ExigirResposta.
  void ConferirResposta() const;
  // The owner's namespace followed by "/wsdl/".
  virtual std::string NamespaceServico() const;
  // Signs conteudoXML through the owner's facade into DadosMsg; a failure is reported as
  // msgErro (+ CR LF) + the signer's message.
  virtual void AssinarMensagem(const std::string& conteudoXML, const std::string& docElement,
                               const std::string& infElement, const std::string& msgErro = {},
                               const std::string& signatureNode = {},
                               const std::string& selectionNamespaces = {},
                               const std::string& idSignature = {});
  virtual std::string TextoResumo() { return {}; }
  virtual std::string TextoFalha(const std::exception&) { return {}; }
  virtual std::string MontarCabecalho();
  virtual std::string GerarVersaoDadosSoap();
  virtual std::string MontarUF();
  // "yyyymmddhhnnss" of now.
  virtual std::string PrefixoArquivos();

  // The source of "now": the system clock here; the NF-e services use their component's.
  virtual const TRelogio& Relogio() const;

  TZeltDFe* FPDFeOwner;
  TConfiguracoes* FPConfiguracoes;

 private:
  void Guardar(const std::string& nome, const std::string& mensagem, const std::string& envelope,
               bool resposta);
  void ConferirValidadeDoCertificado();

  // The prefix and sequence number the last request was saved under (see Guardar).
  std::string FPrefixoDaChamada;
  int FSequenciaDaChamada = 1;
};

}  // namespace zelt
