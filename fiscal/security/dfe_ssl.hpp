// fiscal/security/dfe_ssl.hpp
// TDFeSSL: the certificate, digest, signing and HTTPS facade of one TZeltDFe. It owns three
// interchangeable providers chosen by settings: the crypto provider (certificate and digests,
// TDFeSSLCryptClass), the HTTP transport (TDFeSSLHttpClass) and the XML signer
// (TDFeSSLXmlSignClass), each made by the factory of provedores.hpp when its setting asks
// for another one. Providers read their settings only through the facade, and the facade reads
// them through TDFeSSLConfiguracao: its own plain holder, or the owning component's
// configuration, so that each setting has one owner and nothing is copied to be kept in step.
//   TDFeSSL ssl;
//   ssl.SetSSLCryptLib(TSSLCryptLib::cryOpenSSL);
//   ssl.SetArquivoPFX("/etc/nfce/empresa.pfx");
//   ssl.SetSenha("1234");
//   ssl.CertCNPJ();                                          // loads the certificate on first use
//   ssl.CalcHash("abc", TSSLDgst::dgstSHA256, TSSLHashOutput::outBase64, true);  // signature
// A value that this build cannot serve (cryCapicom, xsMsXml...) is refused with
// EZeltDFeException and nothing changes. The base providers refuse every operation, naming
// the operation and their class. Sends are serialised by one lock per facade; a send may run
// on a worker thread that the caller polls every 50 ms up to its time-out. Callers use one
// facade from one thread; the worker is the only other thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "fiscal/security/cert_contexto.hpp"
#include "fiscal/security/confianca_assinatura.hpp"
#include "fiscal/security/dados_certificado.hpp"
#include "fiscal/security/dfe_ssl_configuracao.hpp"
#include "fiscal/security/ssl_tipos.hpp"
#include "platform/core/hash.hpp"
#include "platform/core/segredo.hpp"

namespace zelt {

// Whether the transport's internal code says the server could not be reached at all (name not
// resolved, connection refused, connection not made in time), so no byte of a request left.
bool ServidorNaoAlcancado(int erroInterno);
// Whether it says the request went and the answer did not come in time (12002).
bool TempoDeRespostaEsgotado(int erroInterno);

// The text of a failed exchange: "Erro Interno: <n>\r\nErro HTTP: <n>\r\nURL: <url>\r\n" +
// descricao; when the server could not be reached (codes 12007, 12029, 10060) or did not
// answer in time (12002), one sentence with the address, what failed and, for a time-out, the
// time waited, without codes:
//   "Não foi possível conectar ao servidor da SEFAZ em <url>: o servidor recusou a conexão."
//   "Não foi possível conectar ao servidor da SEFAZ em <url>: o servidor não respondeu ao
//    pedido de conexão em 5 s."
//   "O servidor da SEFAZ em <url> não respondeu a tempo: o pedido foi enviado e nenhuma
//    resposta chegou em 5 s."
std::string TextoDoErroDeTransporte(int erroInterno, int erroHttp, const std::string& url,
                                    const std::string& descricao);

class TDFeSSL;

// Called before signing with a copy of the XML text; a handler that changes the copy has
// signed it itself and its text becomes the result.
using TDFeSSLAntesDeAssinar =
    std::function<void(std::string& conteudoXML, const std::string& docElement,
                       const std::string& infElement, const std::string& signatureNode,
                       const std::string& selectionNamespaces, const std::string& idSignature)>;

// The certificate picker the application implements: given the store's certificates, the
// serial number chosen, or empty when the user cancels.
using TDFeSSLSelecionarCertificado = std::function<std::string(const TListaCertificados&)>;

// The PIN prompt the application implements: given the certificate of a card that needs a PIN
// (and the settings hold none), the PIN the user typed, or empty when the user cancels.
using TDFeSSLPedirPIN = std::function<TSegredo(const TDadosCertificado&)>;

// Crypto provider. The base serves the loading order (URL with its local cache, PFX bytes, PFX
// file, serial number) and the certificate data, and refuses every operation that needs a
// crypto library. Owned by its facade, which it borrows.
class TDFeSSLCryptClass {
 public:
  explicit TDFeSSLCryptClass(TDFeSSL& ssl);
  virtual ~TDFeSSLCryptClass();
  TDFeSSLCryptClass(const TDFeSSLCryptClass&) = delete;
  TDFeSSLCryptClass& operator=(const TDFeSSLCryptClass&) = delete;

  // The class name the refusal messages carry.
  virtual std::string NomeClasse() const { return "TDFeSSLCryptClass"; }

  // Unloads, then loads from the facade's first source in the order URLPFX, DadosPFX,
  // ArquivoPFX, NumeroSerie; none set raises "DadosPFX, ArquivoPFX, URLPFX ou NumeroSerie não
  // especificados !". A failed load leaves nothing loaded and the data cleared, except that a
  // download that fails or is refused after its cache file was loaded raises with the cached
  // certificate loaded (ECertificadoMantido). The sources are only read: the PFX bytes loaded
  // (from the settings, the file or the download) stay with the provider.
  void CarregarCertificado();
  virtual void Clear();
  virtual std::string Versao() { return {}; }
  // Never raises.
  virtual void DescarregarCertificado();

  // Raw digest of dados; with assina the RSA signature of it made with the loaded certificate's
  // private key (loaded first when needed), most significant byte first.
  virtual std::string CalcHash(std::string_view dados, TSSLDgst digest, bool assina);
  // assinado: hash is a valid signature of dados under the loaded certificate; otherwise hash
  // equals the digest of dados.
  virtual bool ValidarHash(std::string_view dados, TSSLDgst digest, std::string_view hash,
                           bool assinado);
  // Lets the user pick a store certificate; the serial number chosen (empty: cancelled).
  virtual std::string SelecionarCertificado();
  // Fills ListaCertificados with the store's certificates.
  virtual void LerCertificadosStore();
  // Makes the certificate in the Base64 DER text the loaded one (public key only).
  virtual bool CarregarCertificadoPublico(const std::string& dadosX509Base64);
  // The loaded certificate and key for TLS (loads first when needed).
  virtual TCertContexto CertContextWinApi() { return {}; }
  // The loaded certificate as PFX bytes: those it was loaded from.
  virtual std::string CertPFXData();

  bool CertificadoLido() const { return FpCertificadoLido; }
  // The settings' VersaoCertificado when the loaded certificate was loaded.
  std::uint64_t VersaoCarregada() const { return FpVersaoCarregada; }
  TDadosCertificado& DadosCertificado() { return FpDadosCertificado; }
  TListaCertificados& ListaCertificados() { return FpListaCertificados; }

  // Each loads the certificate first when none is loaded.
  std::string CertNumeroSerie();
  TDateTime CertDataVenc();
  std::string CertIssuerName();
  std::string CertCertificadora();
  std::string CertSubjectName();
  std::string CertRazaoSocial();
  std::string CertCNPJ();
  TSSLTipoCertificado CertTipo();

 protected:
  // Refusals of the base: "\"<op>\" não suportado em: <classe>" (or "não implementado em").
  [[noreturn]] void NaoSuportado(std::string_view operacao) const;
  [[noreturn]] void NaoImplementado(std::string_view operacao) const;

  // The file's bytes become FpDadosPFX, then CarregarCertificadoDeDadosPFX.
  virtual void CarregarCertificadoDeArquivoPFX();
  // The PFX published at URLPFX, cached in ArquivoPFX: a cached certificate valid for more
  // than 15 days (or written today) is used as it is; otherwise the PFX is downloaded (without
  // the client certificate), must be of the same CNPJ as the cached one, and replaces the cache.
  // A download that fails or is refused leaves the settings and the cache file as they were
  // and the cached certificate loaded.
  virtual void CarregarCertificadoDeURLPFX();
  // Loads the PFX bytes in FpDadosPFX.
  virtual void CarregarCertificadoDeDadosPFX();
  virtual void CarregarCertificadoDeNumeroSerie();
  // Reads the loaded certificate into DadosCertificado; the base reads nothing.
  virtual void LerDadosDoCertificado() {}

  void CarregarSeNecessario();

  TDFeSSL& FpDFeSSL;
  TDadosCertificado FpDadosCertificado;
  TListaCertificados FpListaCertificados;
  bool FpCertificadoLido = false;
  std::uint64_t FpVersaoCarregada = 0;
  // The PFX bytes being loaded or loaded (it holds the key, sealed by the password): wiped
  // when the certificate is unloaded.
  std::string FpDadosPFX;
};

// HTTP transport. The base sends nothing, so a send that checks the status code fails with the
// codes 0 and 0. Concrete transports fill Execute.
class TDFeSSLHttpClass {
 public:
  explicit TDFeSSLHttpClass(TDFeSSL& ssl);
  virtual ~TDFeSSLHttpClass() = default;
  TDFeSSLHttpClass(const TDFeSSLHttpClass&) = delete;
  TDFeSSLHttpClass& operator=(const TDFeSSLHttpClass&) = delete;

  virtual std::string NomeClasse() const { return "TDFeSSLHttpClass"; }
  // A new transport of the same class bound to ssl (the send worker runs its own).
  virtual std::unique_ptr<TDFeSSLHttpClass> NovaInstancia(TDFeSSL& ssl) const;

  // Prepares one request; the base clears the response and both codes.
  virtual void ConfigurarConexao();
  // Text of the engine's last error (empty in the base).
  virtual std::string LastErrorDesc() const { return {}; }
  // Runs the request in URL, Method, HeaderReq, DataReq; fills DataResp, HeaderResp and the
  // codes. The base only prepares.
  virtual void Execute() { ConfigurarConexao(); }
  // Stops a running request from another thread (nothing in the base).
  virtual void Abortar() {}

  // POST of conteudoXML (GET when it is empty); the whole answer. A failed request, or with
  // validarRetorno a status outside 200 to 202, raises the failure's text
  // (TextoDoErroDeTransporte: "Erro Interno: <n>\r\nErro HTTP: <n>\r\nURL: <url>\r\n" +
  // LastErrorDesc, or the one sentence a person at the till reads for a server not reached or
  // silent) + "\r\n" + the answer received so far (its first 4 KB, with a note of its size when
  // it is longer); a server not reached or silent, having sent nothing, leaves the sentence
  // alone. 10060 and 12002 raise EZeltDFeExceptionTimeOut.
  std::string Enviar(const std::string& conteudoXML, const std::string& url,
                     const std::string& soapAction, const std::string& mimeType,
                     const std::string& authorizationHeader = {}, bool validarRetorno = true);
  // Method and URL stored, then Execute.
  void HTTPMethod(const std::string& metodo, const std::string& url);
  // Empties both bodies, both header lists, the codes, URL, Method, SoapAction and MimeType.
  void Clear();

  std::string DataReq;
  std::string DataResp;
  std::vector<std::string> HeaderReq;  // "Name: value"
  std::vector<std::string> HeaderResp;
  std::string URL, Method, MimeType, SoapAction;
  int HTTPResultCode = 0;
  int InternalErrorCode = 0;

 protected:
  TDFeSSL& FpDFeSSL;
};

// XML signer. The base refuses every operation.
class TDFeSSLXmlSignClass {
 public:
  explicit TDFeSSLXmlSignClass(TDFeSSL& ssl) : FpDFeSSL(ssl) {}
  virtual ~TDFeSSLXmlSignClass() = default;
  TDFeSSLXmlSignClass(const TDFeSSLXmlSignClass&) = delete;
  TDFeSSLXmlSignClass& operator=(const TDFeSSLXmlSignClass&) = delete;
  virtual std::string NomeClasse() const { return "TDFeSSLXmlSignClass"; }

  virtual std::string Assinar(const std::string& conteudoXML, const std::string& docElement,
                              const std::string& infElement, const std::string& signatureNode,
                              const std::string& selectionNamespaces,
                              const std::string& idSignature, const std::string& idAttr,
                              const std::string& idSignatureValue);
  virtual bool Validar(const std::string& conteudoXML, const std::string& arqSchema,
                       std::string& msgErro);
  virtual bool VerificarAssinatura(const std::string& conteudoXML, std::string& msgErro,
                                   const std::string& infElement, const std::string& signatureNode,
                                   const std::string& selectionNamespaces,
                                   const std::string& idSignature, const std::string& idAttr);

  // The digest of the signature in an XML text, from its SignatureMethod (rsa-sha1, rsa-sha256,
  // rsa-sha512). None: "Não foi possivel recuperar o "Digest Algorithm" do XML"; another:
  // "Digest Algorithm, "<name>" não suportado".
  static TSSLDgst ObterDigestDoXML(std::string_view xml);

 protected:
  TDFeSSL& FpDFeSSL;
};

class TDFeSSL {
 public:
  // A facade with settings of its own (TDFeSSLConfiguracaoPropria).
  TDFeSSL();
  // A facade that reads the settings of their owner (a component's configuration), borrowed
  // for the facade's whole life.
  explicit TDFeSSL(TDFeSSLConfiguracao& configuracao);
  // Waits for a send worker that outlived its caller, then frees the providers.
  ~TDFeSSL();
  TDFeSSL(const TDFeSSL&) = delete;
  TDFeSSL& operator=(const TDFeSSL&) = delete;

  TDFeSSLAntesDeAssinar AntesDeAssinar;
  TDFeSSLSelecionarCertificado OnSelecionarCertificado;
  // Asked once per certificate and process when a card's key needs a PIN and Senha is empty;
  // the PIN goes to the card only, never into the settings.
  TDFeSSLPedirPIN OnPedirPIN;

  // Where the settings below live.
  TDFeSSLConfiguracao& Configuracao() const { return *FConfiguracao; }

  // Certificate sources. Setting one to a new non-empty value empties the sources it excludes;
  // emptying a source, or a value the settings' owner refuses, empties nothing. Any change of a source, the password or the PKCS#11
  // module makes a loaded certificate stale: it is unloaded before its next use.
  const std::string& URLPFX() const { return FConfiguracao->URLPFX(); }
  void SetURLPFX(std::string_view v);  // empties NumeroSerie, DadosPFX (ArquivoPFX: its cache)
  const std::string& ArquivoPFX() const { return FConfiguracao->ArquivoPFX(); }
  void SetArquivoPFX(std::string_view v);  // empties NumeroSerie, DadosPFX
  const std::string& DadosPFX() const { return FConfiguracao->DadosPFX(); }
  void SetDadosPFX(std::string_view v);  // empties ArquivoPFX, URLPFX, NumeroSerie
  const std::string& NumeroSerie() const { return FConfiguracao->NumeroSerie(); }
  // Blanks removed, upper-cased, trimmed; empties ArquivoPFX, DadosPFX, URLPFX.
  void SetNumeroSerie(std::string_view v);
  // Held scrambled by the settings' owner; the plain value is wiped when the caller drops it.
  TSegredo Senha() const { return FConfiguracao->Senha(); }
  void SetSenha(std::string_view v) { FConfiguracao->SetSenha(v); }

  const std::string& NameSpaceURI() const { return FNameSpaceURI; }
  void SetNameSpaceURI(std::string_view v) { FNameSpaceURI = std::string(v); }

  const std::string& ProxyHost() const { return FConfiguracao->ProxyHost(); }
  void SetProxyHost(std::string_view v) { FConfiguracao->SetProxyHost(v); }
  const std::string& ProxyPort() const { return FConfiguracao->ProxyPort(); }
  void SetProxyPort(std::string_view v) { FConfiguracao->SetProxyPort(v); }
  const std::string& ProxyUser() const { return FConfiguracao->ProxyUser(); }
  void SetProxyUser(std::string_view v) { FConfiguracao->SetProxyUser(v); }
  const std::string& ProxyPass() const { return FConfiguracao->ProxyPass(); }
  void SetProxyPass(std::string_view v) { FConfiguracao->SetProxyPass(v); }

  // Provider selection: the same value does nothing; an unsupported one raises and changes
  // nothing. The provider of a new value replaces the one in place at its next use (a new
  // crypto provider starts with no certificate loaded).
  TSSLCryptLib SSLCryptLib() const { return FConfiguracao->SSLCryptLib(); }
  void SetSSLCryptLib(TSSLCryptLib v);
  TSSLHttpLib SSLHttpLib() const { return FConfiguracao->SSLHttpLib(); }
  void SetSSLHttpLib(TSSLHttpLib v);
  TSSLXmlSignLib SSLXmlSignLib() const { return FConfiguracao->SSLXmlSignLib(); }
  void SetSSLXmlSignLib(TSSLXmlSignLib v);
  TDFeSSLCryptClass& SSLCryptClass() const { return Crypt(); }
  TDFeSSLHttpClass& SSLHttpClass() const { return Http(); }
  TDFeSSLXmlSignClass& SSLXmlSignClass() const { return XmlSign(); }
  // A provider of the application's own (a test double, a custom transport); it stays until
  // its library setting changes.
  void DefinirSSLCryptClass(std::unique_ptr<TDFeSSLCryptClass> p);
  void DefinirSSLHttpClass(std::unique_ptr<TDFeSSLHttpClass> p);
  void DefinirSSLXmlSignClass(std::unique_ptr<TDFeSSLXmlSignClass> p);

  TSSLType SSLType() const { return FConfiguracao->SSLType(); }
  void SetSSLType(TSSLType v) { FConfiguracao->SetSSLType(v); }
  TSSLStoreLocation StoreLocation() const { return FStoreLocation; }
  void SetStoreLocation(TSSLStoreLocation v) { FStoreLocation = v; }
  const std::string& StoreName() const { return FStoreName; }
  void SetStoreName(std::string_view v) { FStoreName = std::string(v); }
  // Where the PINs a card refused are remembered across runs, so that none is offered to the
  // card again (pins_recusados.hpp); empty: for this process only.
  const std::string& ArquivoPINsRecusados() const { return FArquivoPINsRecusados; }
  void SetArquivoPINsRecusados(std::string_view v) { FArquivoPINsRecusados = std::string(v); }
  // Where the authorities fetched from a signer's certificate (its AIA address) are kept for
  // the next documents (AvaliarCertificadoAssinante); empty: none is fetched.
  const std::string& PastaAutoridadesBuscadas() const { return FPastaAutoridadesBuscadas; }
  void SetPastaAutoridadesBuscadas(std::string_view v) { FPastaAutoridadesBuscadas = std::string(v); }
  // Lets that fetch reach loopback addresses: the tests' own repository on 127.0.0.1. No
  // setting of the program sets it (a certificate from outside must not reach the machine's
  // own services); private, link-local and multicast addresses stay refused.
  bool BuscaAutoridadesEmLoopback() const { return FBuscaAutoridadesEmLoopback; }
  void SetBuscaAutoridadesEmLoopback(bool v) { FBuscaAutoridadesEmLoopback = v; }
  // How long one verdict may spend fetching authorities, everything included (a few seconds;
  // tests shorten it).
  int TempoLimiteBuscaAutoridadesMs() const { return FTempoLimiteBuscaAutoridadesMs; }
  void SetTempoLimiteBuscaAutoridadesMs(int v) {
    if (v > 0) FTempoLimiteBuscaAutoridadesMs = v;  // none or less: the time stays as it was
  }
  // The PKCS#11 module through which the store reaches A3 cards and tokens: a vendor's module,
  // softhsm2's in tests; an empty setting reads as opensc's, when installed.
  std::string ModuloPKCS11() const;
  void SetModuloPKCS11(std::string_view v) { FConfiguracao->SetModuloPKCS11(v); }
  // Milliseconds for each phase of an exchange (connecting; then silence while sending or
  // receiving); 0 or less sets none.
  int TimeOut() const { return FConfiguracao->TimeOut(); }
  void SetTimeOut(int v) { FConfiguracao->SetTimeOut(v); }
  // Milliseconds a whole exchange may take, redirects included, however slowly the server
  // trickles its answer; 0 (the default) derives it: TempoLimiteDaTroca.
  int TimeOutTotal() const { return FConfiguracao->TimeOutTotal(); }
  void SetTimeOutTotal(int v) { FConfiguracao->SetTimeOutTotal(v); }
  // The deadline of one exchange: TimeOutTotal when set, else four times TimeOut (four times
  // the default 5000 ms when TimeOut sets none), so that no send waits for ever.
  int TempoLimiteDaTroca() const;
  // The time a whole operation of several exchanges may take (a sale's status queries, send
  // and consultation): one exchange's deadline plus two time-outs, TempoLimiteDaTroca + 2 x
  // TimeOut (6 x TimeOut by default: 30 s at 5000 ms).
  int TempoLimiteDaOperacao() const;
  // From now on, TempoLimiteDaOperacao of time with the authority: every exchange of this
  // facade (and of its send workers) ends once the operation's exchanges have taken it all,
  // whatever each server does; an exchange due to start after that fails at once without
  // sending anything (a connection time-out, 10060). The operation's clock runs only while an
  // exchange (or a wait the authority asked for, TTrocaComAutoridade) is under way: the till's
  // own work between them (its records rebuilt before a number, a slow disk) never leaves the
  // sale's send without time, nor does a server stretch the whole. EncerrarPrazoDaOperacao lifts
  // it.
  void IniciarPrazoDaOperacao();
  void EncerrarPrazoDaOperacao();
  // The deadline of the exchanges under way; the clock's zero when none is set.
  std::chrono::steady_clock::time_point PrazoDaOperacao() const { return FPrazoDaOperacao.load(); }
  // An exchange with the authority, or a wait on its pace, begins or ends (TTrocaComAutoridade):
  // the operation's clock runs while at least one is under way.
  void TrocaIniciada();
  void TrocaEncerrada();
  bool TimeOutPorThread() const { return FConfiguracao->TimeOutPorThread(); }
  void SetTimeOutPorThread(bool v) { FConfiguracao->SetTimeOutPorThread(v); }
  bool UseCertificateHTTP() const { return FUseCertificateHTTP; }
  void SetUseCertificateHTTP(bool v) { FUseCertificateHTTP = v; }
  TSSLDgst SSLDgst() const { return FSSLDgst; }
  void SetSSLDgst(TSSLDgst v) { FSSLDgst = v; }

  // The authorities' certificates that the server of an HTTPS request must chain to: a PEM
  // file or a folder of hashed PEM files; empty means the system's bundle (which lacks the
  // ICP-Brasil roots the tax authorities use).
  const std::string& CaminhoCA() const { return FConfiguracao->CaminhoCA(); }
  void SetCaminhoCA(std::string_view v) { FConfiguracao->SetCaminhoCA(v); }
  // Certificates trusted beside the shipped ICP-Brasil chain when the signer of a document is
  // judged (AvaliarCertificadoAssinante): a PEM file or a folder of hashed PEM files; empty:
  // the ICP-Brasil chain alone. Unlike CaminhoCA it adds to that chain, never replaces it.
  const std::string& CaminhoCAAssinatura() const { return FConfiguracao->CaminhoCAAssinatura(); }
  void SetCaminhoCAAssinatura(std::string_view v) { FConfiguracao->SetCaminhoCAAssinatura(v); }
  // The bounds of the signer's parses (size, attributes per element).
  const TZeltXmlLimites& LimitesXml() const { return FConfiguracao->LimitesXml(); }
  void SetLimitesXml(const TZeltXmlLimites& v) { FConfiguracao->SetLimitesXml(v); }
  // On by default. Turning it off accepts any server certificate: logged as a warning when
  // set (by the setting's owner: here when the facade owns it) and again at every send made
  // without the check.
  bool VerificarCertificadoServidor() const {
    return FConfiguracao->VerificarCertificadoServidor();
  }
  void SetVerificarCertificadoServidor(bool v);

  // Where the facade's own log lines go (the owning component routes them to its log funnel).
  void SetRegistroLog(std::function<void(const std::string&)> registro) {
    FRegistroLog = std::move(registro);
  }
  void RegistrarLog(const std::string& linha) const;

  // ---- XML ----
  // Signs through AntesDeAssinar (when it changes the text) or the signer; a UTF-8 declaration
  // of the input is kept in front of the result.
  std::string Assinar(const std::string& conteudoXML, const std::string& docElement,
                      const std::string& infElement, const std::string& signatureNode = {},
                      const std::string& selectionNamespaces = {},
                      const std::string& idSignature = {}, const std::string& idAttr = {},
                      const std::string& idSignatureValue = {});
  // "Arquivo de Schema não especificado" / "Arquivo \r\n<name>\r\nNão encontrado" raise; the
  // signer's verdict otherwise.
  bool Validar(const std::string& conteudoXML, const std::string& arqSchema, std::string& msgErro);
  // INTEGRITY ONLY (see TDFeSSLXmlSignLibXml2::VerificarAssinatura): the text is unchanged
  // since it was signed with the certificate it carries; whoever that was.
  bool VerificarAssinatura(const std::string& conteudoXML, std::string& msgErro,
                           const std::string& infElement = {},
                           const std::string& signatureNode = {},
                           const std::string& selectionNamespaces = {},
                           const std::string& idSignature = {}, const std::string& idAttr = {});
  // Who signed: the certificate a signature carries (X509Certificate, Base64), judged against
  // the ICP-Brasil chain and CaminhoCAAssinatura, for the signing instant (UTC) and the issuer's
  // CNPJ or CPF (confianca_assinatura.hpp). Never raises.
  TConfiancaCertificado AvaliarCertificadoAssinante(std::string_view x509Base64, TDateTime momentoUTC,
                                                    std::string_view documentoEmitente) const;

  // ---- HTTP ----
  // Sends conteudoXML under the send lock (or on a worker thread with TimeOutPorThread, waiting
  // at most TimeOut in whole seconds); loads the certificate first with UseCertificateHTTP.
  // Errors: the transport's "Erro Interno: " text; "Erro na thread de envio: " + that text;
  // "Timeout - Não foi possível obter a resposta do servidor".
  std::string Enviar(const std::string& conteudoXML, const std::string& url,
                     const std::string& soapAction, const std::string& mimeType = {},
                     const std::string& authorizationHeader = {}, bool validarRetorno = true);
  // Without the lock and without a status check.
  void HTTPMethod(const std::string& metodo, const std::string& url);
  std::string HTTPGet(const std::string& url);
  std::string HTTPPost(const std::string& dados, const std::string& url);
  int HTTPResultCode() const { return Http().HTTPResultCode; }
  int InternalErrorCode() const { return Http().InternalErrorCode; }

  // ---- digests ----
  // The digest (or with assina the signature) of dados as upper-case hexadecimal, Base64 or
  // raw bytes. Empty data: "Stream vazio".
  std::string CalcHash(std::string_view dados, TSSLDgst digest,
                       TSSLHashOutput saida = TSSLHashOutput::outHexa, bool assina = false);
  std::string CalcHash(const std::vector<std::string>& linhas, TSSLDgst digest,
                       TSSLHashOutput saida = TSSLHashOutput::outHexa, bool assina = false);
  std::string CalcHashArquivo(const std::string& nomeArquivo, TSSLDgst digest,
                              TSSLHashOutput saida = TSSLHashOutput::outHexa, bool assina = false);
  // "Stream vazio" for empty data, "Hash vazio" for an empty hash.
  bool ValidarHash(std::string_view dados, TSSLDgst digest, std::string_view hash,
                   bool assinado = false);
  bool ValidarHash(const std::vector<std::string>& linhas, TSSLDgst digest, std::string_view hash,
                   bool assinado = false);
  // HMAC (RFC 2104) with the digest's own block size (128 bytes for SHA-512); raw bytes.
  std::string CalcHMAC(std::string_view dados, std::string_view chave, TSSLDgst digest);

  // ---- certificate, forwarded to the crypto provider ----
  void CarregarCertificado() { Crypt().CarregarCertificado(); }
  void CarregarCertificadoSeNecessario();
  void DescarregarCertificado();
  void LerCertificadosStore() { Crypt().LerCertificadosStore(); }
  // The provider's picker; a chosen serial number is loaded through the loading order.
  std::string SelecionarCertificado();
  // Unloads, then makes the Base64 DER certificate the loaded one; empty text gives false.
  bool CarregarCertificadoPublico(const std::string& dadosX509Base64);
  TCertContexto CertContextWinApi();
  bool CertificadoLido() const { return Crypt().CertificadoLido(); }
  TDadosCertificado& DadosCertificado() { return Crypt().DadosCertificado(); }
  TListaCertificados& ListaCertificados() { return Crypt().ListaCertificados(); }
  std::string CertNumeroSerie() { return Crypt().CertNumeroSerie(); }
  TDateTime CertDataVenc() { return Crypt().CertDataVenc(); }
  std::string CertIssuerName() { return Crypt().CertIssuerName(); }
  std::string CertCertificadora() { return Crypt().CertCertificadora(); }
  std::string CertSubjectName() { return Crypt().CertSubjectName(); }
  std::string CertRazaoSocial() { return Crypt().CertRazaoSocial(); }
  std::string CertCNPJ() { return Crypt().CertCNPJ(); }
  TSSLTipoCertificado CertTipo() { return Crypt().CertTipo(); }

  // The document's CNPJ against the certificate's: checked only when both have 14 digits;
  // an invalid document CNPJ raises "Erro CNPJ Documento: " + the reason, another company
  // (first 8 digits) "O CNPJ do Documento é diferente do CNPJ do Certificado Digital".
  void ValidarCNPJCertificado(std::string_view cnpjDocumento);

  // The send worker's share of the facade.
  std::mutex& TravaEnvio() { return FTravaEnvio; }
  void TrabalhadorIniciado();
  void TrabalhadorTerminado();

 private:
  // The provider of the current setting: one made anew when the setting changed; for the
  // crypto provider, a certificate loaded from older settings is unloaded first. Mutable:
  // asking for a provider may replace it.
  TDFeSSLCryptClass& Crypt() const;
  TDFeSSLHttpClass& Http() const;
  TDFeSSLXmlSignClass& XmlSign() const;
  std::string FormatarHash(const std::string& bytes, TSSLHashOutput saida) const;

  TDFeSSLConfiguracaoPropria FConfiguracaoPropria;
  TDFeSSLConfiguracao* FConfiguracao;
  std::string FNameSpaceURI;
  TSSLStoreLocation FStoreLocation = TSSLStoreLocation::slCurrentUser;
  std::string FStoreName = "My";
  std::string FArquivoPINsRecusados;
  std::string FPastaAutoridadesBuscadas;
  bool FBuscaAutoridadesEmLoopback = false;
  int FTempoLimiteBuscaAutoridadesMs = TOpcoesConfianca().TempoLimiteBuscaMs;
  // Set by the caller's thread, read by the send workers.
  std::atomic<std::chrono::steady_clock::time_point> FPrazoDaOperacao{std::chrono::steady_clock::time_point{}};
  // The operation's clock: how many exchanges are under way, and, while none is, the time the
  // operation has left (FPrazoDaOperacao then stands still).
  std::mutex FTravaPrazo;
  int FTrocasEmCurso = 0;
  std::chrono::steady_clock::duration FTempoRestante{};
  bool FUseCertificateHTTP = true;
  TSSLDgst FSSLDgst = TSSLDgst::dgstSHA1;
  std::function<void(const std::string&)> FRegistroLog;
  std::mutex FTravaEnvio;
  std::mutex FTravaTrabalhadores;
  std::condition_variable FSemTrabalhadores;
  int FTrabalhadores = 0;
  mutable std::unique_ptr<TDFeSSLCryptClass> FSSLCryptClass;
  mutable std::unique_ptr<TDFeSSLHttpClass> FSSLHttpClass;
  mutable std::unique_ptr<TDFeSSLXmlSignClass> FSSLXmlSignClass;
  // The settings the providers in place were made for.
  mutable TSSLCryptLib FCryptLibDoProvedor = TSSLCryptLib::cryNone;
  mutable TSSLHttpLib FHttpLibDoProvedor = TSSLHttpLib::httpNone;
  mutable TSSLXmlSignLib FXmlSignLibDoProvedor = TSSLXmlSignLib::xsNone;
};

// One send on a worker thread: its own transport (a new instance of the facade's), the
// facade's send lock held for the whole exchange. The caller polls Done; on giving up it calls
// Abort and the worker finishes (and frees itself) when its request ends. The facade waits
// for such a worker before it goes.
class TDFeSendThread {
 public:
  // "TDFeSendThread, parâmetros inválidos" for an empty text or URL. Starts at once.
  TDFeSendThread(TDFeSSL& ssl, const TDFeSSLHttpClass& modelo, std::string conteudoXML,
                 std::string url, std::string soapAction, std::string mimeType);
  // Waits for a worker that was not aborted.
  ~TDFeSendThread();
  TDFeSendThread(const TDFeSendThread&) = delete;
  TDFeSendThread& operator=(const TDFeSendThread&) = delete;

  bool Done() const;
  std::string Response() const;
  std::string ExceptMessage() const;
  void Abort();

 private:
  struct TEstado;
  std::shared_ptr<TEstado> FEstado;
};

// One exchange with the authority, or a wait on its pace, for as long as the object lives
// (TrocaIniciada, then TrocaEncerrada): the operation's clock runs meanwhile.
class TTrocaComAutoridade {
 public:
  explicit TTrocaComAutoridade(TDFeSSL& ssl) : FSSL(ssl) { FSSL.TrocaIniciada(); }
  ~TTrocaComAutoridade() { FSSL.TrocaEncerrada(); }
  TTrocaComAutoridade(const TTrocaComAutoridade&) = delete;
  TTrocaComAutoridade& operator=(const TTrocaComAutoridade&) = delete;

 private:
  TDFeSSL& FSSL;
};

// One operation's deadline for as long as the object lives (IniciarPrazoDaOperacao, then
// EncerrarPrazoDaOperacao):
//   TPrazoDaOperacao prazo(nfe.SSL());   // status, send and consultation of one sale
class TPrazoDaOperacao {
 public:
  explicit TPrazoDaOperacao(TDFeSSL& ssl) : FSSL(ssl) { FSSL.IniciarPrazoDaOperacao(); }
  ~TPrazoDaOperacao() { FSSL.EncerrarPrazoDaOperacao(); }
  TPrazoDaOperacao(const TPrazoDaOperacao&) = delete;
  TPrazoDaOperacao& operator=(const TPrazoDaOperacao&) = delete;

 private:
  TDFeSSL& FSSL;
};

}  // namespace zelt
