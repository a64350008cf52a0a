// fiscal/security/zelt_req_resp.hpp
// TZeltReqResp: the HTTP request engine under every HTTPS transport, on libcurl with OpenSSL.
// One engine serves the four transport settings; a profile (TPerfilHttp) gives each its user
// agent, headers, proxy discovery and TLS-version rule. One request cycle = one POST or GET,
// following up to 10 redirects itself, with the client certificate and key put into each TLS
// context (PKCS#12 and token keys alike), the server certificate verified against the CA
// setting unless switched off, a time-out per phase (connecting; then silence while sending or
// receiving) and a deadline for the whole cycle (TempoLimite), which a server trickling its
// answer cannot stretch, and above it the caller's deadline for an operation of several cycles
// (PrazoFinal).
// A cycle that starts in HTTPS stays in HTTPS: the library speaks nothing else for it, and a
// redirect to http, ftp, file or any other scheme fails the cycle (12040) before anything is
// sent there. Plain HTTP is spoken only when the URL given is itself http.
//   TZeltReqResp req(TPerfilHttp::phWinHttp);
//   req.SetURL("https://127.0.0.1:8443/ws/NFeStatusServico4");
//   req.MimeType = "application/soap+xml; charset=utf-8";
//   std::string resposta;
//   req.Execute(envelope, resposta);          // POST; req.HttpResultCode == 200
// Owns one libcurl handle, kept between requests so that the connection and the TLS session
// are reused; it is replaced when the certificate, proxy, TLS or verification settings change.
// The certificate and key are borrowed. A failed step raises EZeltWinReqResp with the step's
// text and the error description; InternalErrorCode and HttpResultCode tell the rest (10060:
// the connection was not made in time, nothing was sent; 12002: the connection was made and
// the answer did not come in time). A status outside 2xx is no failure here. Used by one
// thread at a time; Abortar may come from another, and is never lost: it stops the cycle
// running, or the next one before it sends anything.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fiscal/security/cert_contexto.hpp"
#include "fiscal/security/ssl_tipos.hpp"
#include "platform/core/exceptions.hpp"

namespace zelt {

struct TPasseHttp;

// A time in milliseconds as the messages say it: "250 ms", "5 s", "1,5 s".
std::string TextoDoTempo(int ms);

// The system's trust as a hashed folder (one file per certificate, found by its subject's
// hash), when the system keeps the bundle libcurl reads by default inside such a folder, as
// Debian's ca-certificates does (/etc/ssl/certs/ca-certificates.crt beside its hash links, both
// made by one update): with CaminhoCA empty the engine names this folder instead of the
// bundle, so that OpenSSL reads only the certificates a handshake asks for, where the bundle
// file costs parsing every certificate of it in each new process (bench/confianca_sistema_bench).
// Empty: no such folder; the bundle, as the library has it. Found once per process.
const std::string& PastaHasheadaDoSistema();

// A failed step of the request engine, or a request stopped by Abortar ("Conexão foi
// abortada").
class EZeltWinReqResp : public EZeltException {
 public:
  using EZeltException::EZeltException;
};

// How a transport setting talks HTTP.
//   phWinHttp  user agent "WinHTTP Zelt/1.0", Accept-Charset, the SOAP action quoted with
//              inner quotes doubled, the user's proxy (https_proxy) when none is set and
//              "localhost" bypassing a set one, TLS versions from TSSLType
//   phWinINet  the same with "WinINet Zelt/1.0", no bypass and the library's TLS versions
//   phOpenSSL  "Synapse OpenSSL Zelt/1.0", no Accept-Charset, the action quoted as it is, no
//              port in Host, only the proxy set, TSSLType as one exact version (or any)
//   phIndy     "Zelt SOAP/1.0", no Accept-Charset, the action quoted with inner quotes
//              doubled, the user's proxy when none is set, the library's TLS versions
enum class TPerfilHttp : std::uint8_t { phWinHttp, phWinINet, phOpenSSL, phIndy };

class TZeltReqResp {
 public:
  explicit TZeltReqResp(TPerfilHttp perfil);
  ~TZeltReqResp();
  TZeltReqResp(const TZeltReqResp&) = delete;
  TZeltReqResp& operator=(const TZeltReqResp&) = delete;

  // Body and both header lists empty, TimeOut 10000, no TempoLimite nor PrazoFinal, Method
  // "GET", MimeType "text/html", Charsets "utf-8", no SOAP action, no certificate, SSLType
  // LT_all, no redirects, codes 0.
  // The proxy, the URL and the server-verification settings stay.
  void Clear();

  // A different URL is split: scheme (default "http"), user and password dropped, host
  // (brackets of an IPv6 address kept; default "localhost"), port (default 80, 443 for https,
  // 21 for ftp), URI = "/" + path and query.
  void SetURL(std::string_view url);
  const std::string& URL() const { return FURL; }
  const std::string& Prot() const { return FProt; }
  const std::string& Host() const { return FHost; }
  const std::string& Port() const { return FPort; }
  const std::string& URI() const { return FURI; }
  // Port as a number; 443 for https and 80 otherwise when Port is no number or 0.
  int PortNumber() const;
  // Stored upper-cased.
  void SetMethod(std::string_view metodo);
  const std::string& Method() const { return FMethod; }
  // ProxyHost, then ":" + ProxyPort when ProxyPort is a non-zero number.
  std::string ProxyHostAndPort() const;
  TPerfilHttp Perfil() const { return FPerfil; }
  std::string UserAgent() const;

  std::string MimeType = "text/html";
  std::string Charsets = "utf-8";
  std::string SOAPAction;
  std::string Data;                      // request body, sent byte for byte
  std::vector<std::string> HeaderReq;    // extra "Name: value" lines (Authorization)
  std::vector<std::string> HeaderResp;   // the last answer's header lines, status line first
  std::string ProxyHost, ProxyPort, ProxyUser, ProxyPass;
  TSSLType SSLType = TSSLType::LT_all;
  int TimeOut = 10000;                   // ms per phase; 0 or less: the library's defaults
  int TempoLimite = 0;                   // ms for the whole cycle, redirects included; 0: none
  // A moment no cycle of this engine goes past, whatever TempoLimite says: the deadline of a
  // whole operation of the caller's (several exchanges). A cycle that starts after it sends
  // nothing (10060); one under way is cut at it (12002). The default (the clock's zero): none.
  std::chrono::steady_clock::time_point PrazoFinal{};
  TCertContexto CertContext;             // borrowed; none: no client certificate
  std::string CaminhoCA;                 // PEM file or hashed folder; empty: system bundle
  // PEM certificates trusted beside the system bundle when CaminhoCA is empty (the
  // authorities' ICP-Brasil chain); the text must outlive the requests.
  std::string_view ConfiancaAdicional;
  bool VerificarServidor = true;         // false accepts any server certificate

  std::uint32_t InternalErrorCode = 0;
  std::uint32_t HttpResultCode = 0;
  int Redirecionamentos() const { return FRedirecionamentos; }

  // The request lines this profile sends besides those of the library (Host when the profile
  // fixes it, Content-Type, Accept-Charset, SOAPAction, then HeaderReq).
  std::vector<std::string> CabecalhosDaRequisicao() const;

  // The TLS versions this profile accepts for SSLType; raises "<library version>, não suporta
  // <SSLType name>" (EZeltDFeException) for SSL 2 and 3, which the library lacks.
  void ValidarSSLType() const;

  // One request cycle; the answer's body (of the last redirect pass) goes to resp.
  void Execute(std::string& resp);
  // Data := dados, Method := "POST", then the cycle.
  void Execute(const std::string& dados, std::string& resp);
  // Stops the running cycle from another thread, or, when none runs, the next one before it
  // sends anything; that cycle raises "Conexão foi abortada", and the one after runs normally.
  void Abortar();
  bool Abortado() const { return FAbortado; }
  // Whether ConfiancaAdicional joins the system bundle for the next request.
  bool UsaConfiancaAdicional() const;

  // "Erro: <code> - <text>" for the engine's error codes (empty for 0); codes without a
  // text give "Erro: <code> - ".
  static std::string GetWinInetError(std::uint32_t codigo);
  // The library's own account of the last failure (empty after a success).
  const std::string& DetalheErro() const { return FDetalhe; }
  // GetWinInetError of InternalErrorCode followed by the library's account in parentheses.
  std::string DescricaoUltimoErro() const;
  // The detail of a cycle cut at its deadline: the cycle's own, or the operation's.
  std::string DetalheDoPrazo() const;

  // Largest answer body accepted; a larger one fails the request.
  static constexpr std::size_t kRespostaMaxima = 64u * 1024u * 1024u;

 private:
  void PrepararHandle();
  void ExecutarPasse(TPasseHttp& passe);
  void AjustarPasse(TPasseHttp& passe, void* listaCabecalhos);
  void AtribuirAoCertificadoDoCliente(long verificacaoDoServidor);
  bool AjustarParaRedirecionamento();
  // The schemes this cycle may use: "https", or "http,https" when the URL given was http.
  const char* ProtocolosPermitidos() const;
  std::string AssinaturaConexao() const;
  [[noreturn]] void Falhar(const char* passo);

  TPerfilHttp FPerfil;
  void* FCurl = nullptr;                 // CURL*
  std::string FAssinaturaConexao;
  std::string FURL, FProt, FHost, FPort, FURI;
  std::string FMethod = "GET";
  bool FInicioHttp = false;  // the cycle began at an http URL
  std::chrono::steady_clock::time_point FPrazo;  // the cycle's deadline, when FTemPrazo
  bool FTemPrazo = false;
  bool FPrazoDaOperacao = false;  // FPrazo is PrazoFinal, not the cycle's own TempoLimite
  int FRedirecionamentos = 0;
  std::string FDetalhe;
  std::atomic<bool> FAbortado{false};
};

}  // namespace zelt
