// fiscal/security/dfe_ssl.hpp
// TDFeSSL: the certificate, digest, signing and HTTPS facade of one TZeltDFe. It owns three
// interchangeable providers chosen by settings: the crypto provider (certificate and digests,
// TDFeSSLCryptClass), the HTTP transport (TDFeSSLHttpClass) and the XML signer
// (TDFeSSLXmlSignClass). Providers read their settings only from the facade; the owning
// component's configuration copies every setting the facade needs into it when it is set.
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
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "fiscal/security/dados_certificado.hpp"
#include "fiscal/security/senha_embaralhada.hpp"
#include "fiscal/security/ssl_tipos.hpp"
#include "platform/core/hash.hpp"

typedef struct x509_st X509;
typedef struct evp_pkey_st EVP_PKEY;

namespace zelt {

class TDFeSSL;

// Called before signing with a copy of the XML text; a handler that changes the copy has
// signed it itself and its text becomes the result.
using TDFeSSLAntesDeAssinar = std::function<void(
    std::string& conteudoXML, const std::string& docElement, const std::string& infElement,
    const std::string& signatureNode, const std::string& selectionNamespaces,
    const std::string& idSignature)>;

// The certificate picker the application implements: given the store's certificates, the
// serial number chosen, or empty when the user cancels.
using TDFeSSLSelecionarCertificado = std::function<std::string(const TListaCertificados&)>;

// The loaded certificate and its private key as the TLS layer takes them; borrowed from the
// crypto provider and valid while the certificate stays loaded. The key may live on a token.
struct TCertContexto {
  X509* Certificado = nullptr;
  EVP_PKEY* ChavePrivada = nullptr;
};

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
  // especificados !". A failed load leaves nothing loaded and the data cleared.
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
  // The loaded certificate as PFX bytes: the facade's DadosPFX.
  virtual std::string CertPFXData();

  bool CertificadoLido() const { return FpCertificadoLido; }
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

  // The file's bytes become the facade's DadosPFX, then CarregarCertificadoDeDadosPFX.
  virtual void CarregarCertificadoDeArquivoPFX();
  // The PFX published at URLPFX, cached in ArquivoPFX: a cached certificate valid for more
  // than 15 days (or written today) is used as it is; otherwise the PFX is downloaded (without
  // the client certificate), must be of the same CNPJ as the cached one, and replaces the cache.
  virtual void CarregarCertificadoDeURLPFX();
  virtual void CarregarCertificadoDeDadosPFX();
  virtual void CarregarCertificadoDeNumeroSerie();
  // Reads the loaded certificate into DadosCertificado; the base reads nothing.
  virtual void LerDadosDoCertificado() {}

  void CarregarSeNecessario();

  TDFeSSL& FpDFeSSL;
  TDadosCertificado FpDadosCertificado;
  TListaCertificados FpListaCertificados;
  bool FpCertificadoLido = false;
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
  // validarRetorno a status outside 200 to 202, raises "Erro Interno: <n>\r\nErro HTTP: <n>\r\n
  // URL: <url>\r\n" + LastErrorDesc + "\r\n" + the answer received so far.
  std::string Enviar(const std::string& conteudoXML, const std::string& url,
                     const std::string& soapAction, const std::string& mimeType,
                     const std::string& authorizationHeader = {}, bool validarRetorno = true);
  // Method and URL stored, then Execute.
  void HTTPMethod(const std::string& metodo, const std::string& url);
  // Empties both bodies, both header lists, the codes, URL, Method, SoapAction and MimeType.
  void Clear();

  std::string DataReq;
  std::string DataResp;
  std::vector<std::string> HeaderReq;   // "Name: value"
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
                                   const std::string& infElement,
                                   const std::string& signatureNode,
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
  TDFeSSL();
  // Waits for a send worker that outlived its caller, then frees the providers.
  ~TDFeSSL();
  TDFeSSL(const TDFeSSL&) = delete;
  TDFeSSL& operator=(const TDFeSSL&) = delete;

  TDFeSSLAntesDeAssinar AntesDeAssinar;
  TDFeSSLSelecionarCertificado OnSelecionarCertificado;

  // Certificate sources. Setting one to a new non-empty value empties the sources it excludes
  // and unloads a loaded certificate; emptying a source unloads nothing.
  const std::string& URLPFX() const { return FURLPFX; }
  void SetURLPFX(std::string_view v);        // empties NumeroSerie, DadosPFX (ArquivoPFX: its cache)
  const std::string& ArquivoPFX() const { return FArquivoPFX; }
  void SetArquivoPFX(std::string_view v);    // empties NumeroSerie, DadosPFX
  const std::string& DadosPFX() const { return FDadosPFX; }
  void SetDadosPFX(std::string_view v);      // empties ArquivoPFX, URLPFX, NumeroSerie
  const std::string& NumeroSerie() const { return FNumeroSerie; }
  // Blanks removed, upper-cased, trimmed; empties ArquivoPFX, DadosPFX, URLPFX.
  void SetNumeroSerie(std::string_view v);
  // Kept scrambled; a new value unloads the certificate.
  std::string Senha() const { return FSenha.Valor(); }
  void SetSenha(std::string_view v);

  const std::string& NameSpaceURI() const { return FNameSpaceURI; }
  void SetNameSpaceURI(std::string_view v) { FNameSpaceURI = std::string(v); }

  const std::string& ProxyHost() const { return FProxyHost; }
  void SetProxyHost(std::string_view v) { FProxyHost = std::string(v); }
  const std::string& ProxyPort() const { return FProxyPort; }
  void SetProxyPort(std::string_view v) { FProxyPort = std::string(v); }
  const std::string& ProxyUser() const { return FProxyUser; }
  void SetProxyUser(std::string_view v) { FProxyUser = std::string(v); }
  const std::string& ProxyPass() const { return FProxyPass; }
  void SetProxyPass(std::string_view v) { FProxyPass = std::string(v); }

  // Provider selection: the same value does nothing; an unsupported one raises and keeps the
  // provider in place; a swap of the crypto provider drops the loaded certificate.
  TSSLCryptLib SSLCryptLib() const { return FSSLCryptLib; }
  void SetSSLCryptLib(TSSLCryptLib v);
  TSSLHttpLib SSLHttpLib() const { return FSSLHttpLib; }
  void SetSSLHttpLib(TSSLHttpLib v);
  TSSLXmlSignLib SSLXmlSignLib() const { return FSSLXmlSignLib; }
  void SetSSLXmlSignLib(TSSLXmlSignLib v);
  TDFeSSLCryptClass& SSLCryptClass() { return *FSSLCryptClass; }
  TDFeSSLHttpClass& SSLHttpClass() { return *FSSLHttpClass; }
  TDFeSSLXmlSignClass& SSLXmlSignClass() { return *FSSLXmlSignClass; }
  // A provider of the application's own (a test double, a custom transport); the library
  // settings keep their values.
  void DefinirSSLCryptClass(std::unique_ptr<TDFeSSLCryptClass> p);
  void DefinirSSLHttpClass(std::unique_ptr<TDFeSSLHttpClass> p);
  void DefinirSSLXmlSignClass(std::unique_ptr<TDFeSSLXmlSignClass> p);

  TSSLType SSLType() const { return FSSLType; }
  void SetSSLType(TSSLType v) { FSSLType = v; }
  TSSLStoreLocation StoreLocation() const { return FStoreLocation; }
  void SetStoreLocation(TSSLStoreLocation v) { FStoreLocation = v; }
  const std::string& StoreName() const { return FStoreName; }
  void SetStoreName(std::string_view v) { FStoreName = std::string(v); }
  // The PKCS#11 module through which the store reaches A3 cards and tokens: a vendor's module,
  // softhsm2's in tests; empty selects opensc's, when installed.
  const std::string& ModuloPKCS11() const { return FModuloPKCS11; }
  void SetModuloPKCS11(std::string_view v);
  int TimeOut() const { return FTimeOut; }
  void SetTimeOut(int v) { FTimeOut = v; }
  bool TimeOutPorThread() const { return FTimeOutPorThread; }
  void SetTimeOutPorThread(bool v) { FTimeOutPorThread = v; }
  bool UseCertificateHTTP() const { return FUseCertificateHTTP; }
  void SetUseCertificateHTTP(bool v) { FUseCertificateHTTP = v; }
  TSSLDgst SSLDgst() const { return FSSLDgst; }
  void SetSSLDgst(TSSLDgst v) { FSSLDgst = v; }

  // The authorities' certificates that the server of an HTTPS request must chain to: a PEM
  // file or a folder of hashed PEM files; empty means the system's bundle (which lacks the
  // ICP-Brasil roots the tax authorities use).
  const std::string& CaminhoCA() const { return FCaminhoCA; }
  void SetCaminhoCA(std::string_view v) { FCaminhoCA = std::string(v); }
  // On by default. Turning it off accepts any server certificate: logged as a warning when
  // set and again at every send made without the check.
  bool VerificarCertificadoServidor() const { return FVerificarCertificadoServidor; }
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
  bool VerificarAssinatura(const std::string& conteudoXML, std::string& msgErro,
                           const std::string& infElement = {},
                           const std::string& signatureNode = {},
                           const std::string& selectionNamespaces = {},
                           const std::string& idSignature = {}, const std::string& idAttr = {});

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
  int HTTPResultCode() const { return FSSLHttpClass->HTTPResultCode; }
  int InternalErrorCode() const { return FSSLHttpClass->InternalErrorCode; }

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
  bool ValidarHash(const std::vector<std::string>& linhas, TSSLDgst digest,
                   std::string_view hash, bool assinado = false);
  // HMAC (RFC 2104) with the digest's own block size (128 bytes for SHA-512); raw bytes.
  std::string CalcHMAC(std::string_view dados, std::string_view chave, TSSLDgst digest);

  // ---- certificate, forwarded to the crypto provider ----
  void CarregarCertificado() { FSSLCryptClass->CarregarCertificado(); }
  void CarregarCertificadoSeNecessario();
  void DescarregarCertificado();
  void LerCertificadosStore() { FSSLCryptClass->LerCertificadosStore(); }
  // The provider's picker; a chosen serial number is loaded through the loading order.
  std::string SelecionarCertificado();
  // Unloads, then makes the Base64 DER certificate the loaded one; empty text gives false.
  bool CarregarCertificadoPublico(const std::string& dadosX509Base64);
  TCertContexto CertContextWinApi();
  bool CertificadoLido() const { return FSSLCryptClass->CertificadoLido(); }
  TDadosCertificado& DadosCertificado() { return FSSLCryptClass->DadosCertificado(); }
  TListaCertificados& ListaCertificados() { return FSSLCryptClass->ListaCertificados(); }
  std::string CertNumeroSerie() { return FSSLCryptClass->CertNumeroSerie(); }
  TDateTime CertDataVenc() { return FSSLCryptClass->CertDataVenc(); }
  std::string CertIssuerName() { return FSSLCryptClass->CertIssuerName(); }
  std::string CertCertificadora() { return FSSLCryptClass->CertCertificadora(); }
  std::string CertSubjectName() { return FSSLCryptClass->CertSubjectName(); }
  std::string CertRazaoSocial() { return FSSLCryptClass->CertRazaoSocial(); }
  std::string CertCNPJ() { return FSSLCryptClass->CertCNPJ(); }
  TSSLTipoCertificado CertTipo() { return FSSLCryptClass->CertTipo(); }

  // The document's CNPJ against the certificate's: checked only when both have 14 digits;
  // an invalid document CNPJ raises "Erro CNPJ Documento: " + the reason, another company
  // (first 8 digits) "O CNPJ do Documento é diferente do CNPJ do Certificado Digital".
  void ValidarCNPJCertificado(std::string_view cnpjDocumento);

  // The send worker's share of the facade.
  std::mutex& TravaEnvio() { return FTravaEnvio; }
  void TrabalhadorIniciado();
  void TrabalhadorTerminado();

 private:
  void DescarregarSeLido();
  std::string FormatarHash(const std::string& bytes, TSSLHashOutput saida) const;

  std::string FURLPFX, FArquivoPFX, FDadosPFX, FNumeroSerie;
  TSenhaEmbaralhada FSenha;
  std::string FNameSpaceURI;
  std::string FProxyHost, FProxyPort, FProxyUser, FProxyPass;
  TSSLCryptLib FSSLCryptLib = TSSLCryptLib::cryNone;
  TSSLHttpLib FSSLHttpLib = TSSLHttpLib::httpNone;
  TSSLXmlSignLib FSSLXmlSignLib = TSSLXmlSignLib::xsNone;
  TSSLType FSSLType = TSSLType::LT_TLSv1_2;
  TSSLStoreLocation FStoreLocation = TSSLStoreLocation::slCurrentUser;
  std::string FStoreName = "My";
  std::string FModuloPKCS11;
  int FTimeOut = 5000;
  bool FTimeOutPorThread = false;
  bool FUseCertificateHTTP = true;
  TSSLDgst FSSLDgst = TSSLDgst::dgstSHA1;
  std::string FCaminhoCA;
  bool FVerificarCertificadoServidor = true;
  std::function<void(const std::string&)> FRegistroLog;
  std::mutex FTravaEnvio;
  std::mutex FTravaTrabalhadores;
  std::condition_variable FSemTrabalhadores;
  int FTrabalhadores = 0;
  std::unique_ptr<TDFeSSLCryptClass> FSSLCryptClass;
  std::unique_ptr<TDFeSSLHttpClass> FSSLHttpClass;
  std::unique_ptr<TDFeSSLXmlSignClass> FSSLXmlSignClass;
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

}  // namespace zelt
