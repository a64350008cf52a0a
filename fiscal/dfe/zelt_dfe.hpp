// fiscal/dfe/zelt_dfe.hpp
// TZeltDFe: the base of every fiscal-document component (the NF-e component derives from it).
// It owns its configuration (TConfiguracoes, made by the virtual CriarConfiguracoes) and its
// crypto and transport facade (TDFeSSL). The facade reads the settings it needs from the
// configuration, their one owner, at each use; the configuration asks the component what it
// needs through TConfiguracoesDono. It gives the services five common facilities:
//   - the service-address table and its lookup (address, WSDL namespace and SOAP action of a
//     service for a model, state and environment; "Usar" redirections; version choice);
//   - the schema file of a name and version in the schema folder;
//   - saving an XML text to a file (Gravar);
//   - one funnel for every log line and every error: FazerLog offers the line to OnGerarLog,
//     whose handler may mark an error handled; GerarException raises unless it was handled.
//     Known secrets of the configuration (passwords, CSC, CSRT) are masked in every line;
//   - links to an e-mail component and an external transmitter (borrowed, never owned).
// Every document or answer from outside is parsed within Configuracoes().Geral().LimitesXml():
// the services hand those bounds to their readers (TZeltXmlReader::Limites,
// TZeltXmlDocument::LoadFromXml), and the facade's signer reads them through the facade.
//   TZeltDFe dfe;
//   dfe.OnGerarLog = [](const std::string& linha, bool& tratado) { log << linha; };
//   dfe.LerURLDeParams("NFe", "SP", TpcnTipoAmbiente::taHomologacao, "NfeStatusServico", 4.0);
// Errors are EZeltDFeException with Portuguese messages, always first offered to OnGerarLog.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "fiscal/dfe/configuracoes.hpp"
#include "fiscal/model/pcn_conversao.hpp"
#include "fiscal/security/dfe_excecoes.hpp"
#include "fiscal/security/dfe_ssl.hpp"
#include "platform/core/datetime.hpp"
#include "platform/core/ini_file.hpp"

namespace zelt {

class TZeltMail;
class TZeltIntegrador;

// The application transmits instead of the transport.
using TZeltDFeOnTransmit =
    std::function<void(const std::string& dados, const std::string& url,
                       const std::string& soapAction, const std::string& mimeType,
                       std::string& resposta, int& httpResultCode, int& internalErrorCode)>;
using TZeltDFeOnTransmitError = std::function<void(
    int httpError, int internalError, const std::string& url, const std::string& dadosEnviados,
    const std::string& soapAction, bool& retentar, bool& tratado)>;
using TZeltDFeOnTransmitted = std::function<void(const std::string& xml, int httpResultCode)>;
// The log and error funnel: tratado := true declares an error handled.
using TZeltGravarLog = std::function<void(const std::string& linha, bool& tratado)>;

class TZeltDFe : public TConfiguracoesDono {
 public:
  TZeltDFe();
  virtual ~TZeltDFe();
  TZeltDFe(const TZeltDFe&) = delete;
  TZeltDFe& operator=(const TZeltDFe&) = delete;

  TConfiguracoes& Configuracoes() { return *FPConfiguracoes; }
  const TConfiguracoes& Configuracoes() const { return *FPConfiguracoes; }
  TDFeSSL& SSL() { return *FSSL; }

  TZeltDFeOnTransmit OnTransmit;
  TZeltDFeOnTransmitError OnTransmitError;
  TZeltDFeOnTransmitted OnTransmitted;
  std::function<void()> OnStatusChange;
  TZeltGravarLog OnGerarLog;
  // Shows a service's message to the user (the application's message box), asked only with
  // WebServices.Visualizar on.
  std::function<void(const std::string& msg)> OnExibirMensagem;
  // The facade's event, read and written through the component.
  const TDFeSSLAntesDeAssinar& OnAntesDeAssinar() const { return FSSL->AntesDeAssinar; }
  void SetOnAntesDeAssinar(TDFeSSLAntesDeAssinar evento) {
    FSSL->AntesDeAssinar = std::move(evento);
  }

  // Borrowed links. Whoever frees a linked component first tells this one with Notificar.
  TZeltMail* MAIL() const { return FMAIL; }
  void SetMAIL(TZeltMail* mail) { FMAIL = mail; }
  TZeltIntegrador* Integrador() const { return FIntegrador; }
  void SetIntegrador(TZeltIntegrador* integrador) { FIntegrador = integrador; }
  // A mail (or transmitter) component is going away: the link of that kind is cleared.
  void Notificar(TZeltMail* removido);
  void Notificar(TZeltIntegrador* removido);

  // ---- service-address table ----
  // Loads the table once (apenasSeNecessario) from WebServices.Params, or else from
  // WebServices.LerParams (the file IniServicos, or the built-in text ResourceName).
  virtual void CarregarIniServicos(bool apenasSeNecessario = true);
  const TZeltIniFile& IniParams() const { return FPIniParams; }

  // The address, WSDL namespace (servico) and SOAP action of a service. versao goes in as the
  // wanted version and comes out as the one found (or the schema folder's, when the service
  // has a schema there). Raises "ModeloDFe não pode ser vazio", "UF não pode ser vazia", and,
  // following "Usar", the circular-redirection, missing-section and missing-address messages.
  // A key listed with an empty value ends the lookup with url empty (the caller's "URL não
  // definida" failure): that section has no address for the service at that version.
  void LerServicoDeParams(const std::string& modeloDFe, const std::string& uf,
                          TpcnTipoAmbiente tipoAmbiente, const std::string& nomeServico,
                          double& versao, std::string& url, std::string& servico,
                          std::string& soapAction);
  void LerServicoDeParams(const std::string& modeloDFe, const std::string& uf,
                          TpcnTipoAmbiente tipoAmbiente, const std::string& nomeServico,
                          double& versao, std::string& url);
  // One key of one section: the versioned key nearest below (or at) versao, else the bare
  // service name. url empty when the section is missing.
  void LerServicoChaveDeParams(const std::string& nomeSessao, const std::string& nomeServico,
                               double& versao, std::string& url);
  void LerDeParams(const std::string& nomeSessao, const std::string& nomeServico, double& versao,
                   std::string& servico) {
    LerServicoChaveDeParams(nomeSessao, nomeServico, versao, servico);
  }
  virtual double LerVersaoDeParams(const std::string& modeloDFe, const std::string& uf,
                                   TpcnTipoAmbiente tipoAmbiente, const std::string& nomeServico,
                                   double versaoBase);
  virtual std::string LerURLDeParams(const std::string& modeloDFe, const std::string& uf,
                                     TpcnTipoAmbiente tipoAmbiente, const std::string& nomeServico,
                                     double versaoBase);

  // ---- schemas ----
  // The schema name of a service name (empty here; the document components know theirs).
  virtual std::string NomeSchemaDoServico(const std::string& nomeServico) const;
  // "nfe_v4.00.xsd" -> "4.00": the text between the first "_v" and the following ".xsd".
  virtual std::string VersaoDoNomeSchema(const std::string& nomeArquivo) const;
  // 4 -> "4.00"; 0 or less -> "".
  virtual std::string VersaoParaTexto(double versao) const;
  // "4.00" -> 4; text that is no number -> 0.
  virtual double TextoParaVersao(const std::string& texto) const;
  // Full path of the schema file nomeSchema + "_v" + version + ".xsd" in PathSchemas: the
  // exact version, else the highest one not above versao (versao then set to it); empty (and
  // versao 0) when none fits. An empty folder raises "Nenhum arquivo de Schema encontrado na
  // pasta: " + CR LF + the folder.
  virtual std::string CaminhoSchema(const std::string& nomeSchema, double& versao);

  // "NFe"/"NFCe" and the XML namespace of the component's documents (empty here).
  virtual std::string GetNomeModeloDFe() const { return {}; }
  virtual std::string GetNameSpaceURI() const { return {}; }

  // What the configuration asks of its component: the model name, the certificate's CNPJ
  // (through the facade, loading it when needed), and a warning line for the log funnel.
  std::string NomeModeloDFe() const final { return GetNomeModeloDFe(); }
  std::string CNPJDoCertificado() final { return FSSL->CertCNPJ(); }
  void RegistrarAviso(const std::string& linha) final { FazerLog(linha); }

  // ---- files and the funnel ----
  // Saves an XML text: the folder from nomeArquivo, else aPath, else Arquivos.PathSalvar
  // (created when missing); "<-><->" removed; a text that does not declare UTF-8 gets the
  // UTF-8 declaration in place of its own. Files are written owner-only, whole; synced to the
  // disk unless sincronizar is false (records of requests and answers, no proof of anything).
  // Errors pass the funnel: handled ones give false, others raise.
  bool Gravar(const std::string& nomeArquivo, const std::string& conteudoXML,
              const std::string& aPath = {}, bool conteudoEhUTF8 = true, bool sincronizar = true);
  // The request and answer files the service calls saved during this component's life, each
  // by folder and name without its ending: a name taken once is never written over by a later
  // call of the same run (the service numbers the later file instead).
  bool ArquivoDaExecucaoTomado(const std::string& caminho) const {
    return FArquivosDaExecucao.count(caminho) > 0;
  }
  void TomarArquivoDaExecucao(const std::string& caminho) { FArquivosDaExecucao.insert(caminho); }
  // tratado := false; a non-empty line (secrets masked) goes to OnGerarLog when assigned.
  void FazerLog(const std::string& msg, bool& tratado);
  void FazerLog(const std::string& msg);
  // Offers "ERRO: " + msg (+ CR LF + the cause's message) to the funnel and raises
  // EZeltDFeException with the text unless the handler marked it handled.
  void GerarException(const std::string& msg, const std::exception* causa = nullptr);

  // Every known secret of the configuration and the facade replaced by "****" where it stands
  // as a value of its own (a field, a parameter, a settings line, a whole token); inside a
  // longer run of letters or digits it is part of another value (a key, a CNPJ) and stays.
  // Secrets shorter than four characters are left alone: masking them would garble ordinary
  // text.
  //   senha "1234": "Senha=1234 chave 3526121234..."  ->  "Senha=**** chave 3526121234..."
  std::string MascararSegredos(std::string texto) const;

 protected:
  struct TAdiarCriacao {};
  // For derived components whose CriarConfiguracoes must run: call Inicializar() from the
  // derived constructor.
  explicit TZeltDFe(TAdiarCriacao) {}
  void Inicializar();
  virtual std::unique_ptr<TConfiguracoes> CriarConfiguracoes();

 private:
  std::unique_ptr<TConfiguracoes> FPConfiguracoes;
  // The facade's view of the configuration (declared before the facade, which borrows it).
  std::unique_ptr<TDFeSSLConfiguracao> FConfiguracaoSSL;
  std::unique_ptr<TDFeSSL> FSSL;
  TZeltIniFile FPIniParams;
  bool FPIniParamsCarregado = false;
  std::vector<std::string> FListaDeSchemas;
  std::string FPathSchemas;
  std::string FPSeparadorVersaoSchema = "_v";
  TZeltMail* FMAIL = nullptr;
  TZeltIntegrador* FIntegrador = nullptr;
  std::set<std::string> FArquivosDaExecucao;
};

// The current date-time in the time zone configured for the component (its state and
// WebServices.TimeZoneConf); the machine's local time in the system mode.
TDateTime AgoraNoFusoConfigurado(const TZeltDFe& dfe, const TRelogio& relogio = RelogioDoSistema());

}  // namespace zelt
