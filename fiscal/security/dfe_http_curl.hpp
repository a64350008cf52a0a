// fiscal/security/dfe_http_curl.hpp
// The HTTPS transports of the facade, all on the one request engine (TZeltReqResp):
//   httpWinHttp, httpWinINet  TDFeHttpWinHttp (the engine's WinHTTP or WinINet profile)
//   httpOpenSSL               TDFeHttpOpenSSL (raises its own "Erro Interno: " text)
//   httpIndy                  TDFeHttpIndy (posts; reports the answer's real status)
// Each request takes the facade's proxy, time-out, TLS version, CA setting and server
// verification, and its loaded certificate and key when UseCertificateHTTP is on.
//   TDFeSSL ssl;
//   ssl.SetSSLHttpLib(TSSLHttpLib::httpWinHttp);   // the facade creates the transport
//   ssl.Enviar(envelope, "https://...", action);
// Owned by the facade, which each borrows; one request at a time; Abortar from any thread.
// After Execute, HTTPResultCode holds the status and InternalErrorCode the engine's code (0,
// 10060 connection time-out, 12002 answer time-out, 12xxx others); LastErrorDesc describes it.
#pragma once

#include <memory>
#include <string>

#include "fiscal/security/dfe_ssl.hpp"
#include "fiscal/security/zelt_req_resp.hpp"

namespace zelt {

// What the three transports share: configuring the engine from the facade and running it.
class TDFeHttpCurl : public TDFeSSLHttpClass {
 public:
  TDFeHttpCurl(TDFeSSL& ssl, TPerfilHttp perfil);

  void ConfigurarConexao() override;
  // The engine's description of its last error, or the text of the last failure this
  // transport raised before the engine ran.
  std::string LastErrorDesc() const override;
  void Execute() override;
  void Abortar() override { FMotor.Abortar(); }

  TZeltReqResp& Motor() { return FMotor; }

 protected:
  void CopiarCodigos();

  TZeltReqResp FMotor;
  std::string FLastErrorMsg;
};

class TDFeHttpWinHttp : public TDFeHttpCurl {
 public:
  // lib: httpWinINet takes the WinINet profile; anything else the WinHTTP one.
  TDFeHttpWinHttp(TDFeSSL& ssl, TSSLHttpLib lib);
  std::string NomeClasse() const override { return "TDFeHttpWinHttp"; }
  std::unique_ptr<TDFeSSLHttpClass> NovaInstancia(TDFeSSL& ssl) const override;
};

class TDFeHttpOpenSSL : public TDFeHttpCurl {
 public:
  explicit TDFeHttpOpenSSL(TDFeSSL& ssl);
  std::string NomeClasse() const override { return "TDFeHttpOpenSSL"; }
  std::unique_ptr<TDFeSSLHttpClass> NovaInstancia(TDFeSSL& ssl) const override;
  // An SSL 2 or 3 setting raises "<library version>, não suporta <LT_...>".
  void ConfigurarConexao() override;
  // A failed request raises "Erro Interno: <n>\r\nErro HTTP: <n>\r\nURL: <url>\r\n" +
  // LastErrorDesc (EZeltDFeException).
  void Execute() override;
};

class TDFeHttpIndy : public TDFeHttpCurl {
 public:
  explicit TDFeHttpIndy(TDFeSSL& ssl);
  std::string NomeClasse() const override { return "TDFeHttpIndy"; }
  std::unique_ptr<TDFeSSLHttpClass> NovaInstancia(TDFeSSL& ssl) const override;
};

// The transport of an HTTP setting; httpNone gives the base, which sends nothing.
std::unique_ptr<TDFeSSLHttpClass> CriarTransporteHttp(TSSLHttpLib lib, TDFeSSL& ssl);

}  // namespace zelt
