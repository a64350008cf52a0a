// fiscal/security/dfe_http_curl.cpp
// The facade's HTTPS transports: settings copied from the facade into the engine, codes and
// headers copied back.
#include "fiscal/security/dfe_http_curl.hpp"

#include "fiscal/security/confianca_icp_brasil.hpp"
#include "platform/core/exceptions.hpp"
#include "platform/core/numbers.hpp"

namespace zelt {

// ---- TDFeHttpCurl ----

TDFeHttpCurl::TDFeHttpCurl(TDFeSSL& ssl, TPerfilHttp perfil)
    : TDFeSSLHttpClass(ssl), FMotor(perfil) {}

// Hands the facade's settings and this request's fields to the engine. The engine is cleared
// before anything is copied: the header lines are appended and Data is assigned just when there is
// a body, so both count on starting empty.
void TDFeHttpCurl::ConfigurarConexao() {
  TDFeSSLHttpClass::ConfigurarConexao();
  FLastErrorMsg.clear();
  FMotor.Clear();
  FMotor.ProxyHost = FpDFeSSL.ProxyHost();
  FMotor.ProxyPort = FpDFeSSL.ProxyPort();
  FMotor.ProxyUser = FpDFeSSL.ProxyUser();
  FMotor.ProxyPass = FpDFeSSL.ProxyPass();
  FMotor.SetURL(URL);
  FMotor.SetMethod(Method);
  FMotor.MimeType = MimeType;
  FMotor.SOAPAction = SoapAction;
  for (const std::string& linha : HeaderReq) FMotor.HeaderReq.push_back(linha);
  // Asking for the context can load the certificate, and so raise, before the engine runs. With
  // UseCertificateHTTP off the certificate is not touched at all, which is what lets the download
  // of a PFX run while none is loaded.
  FMotor.CertContext =
      FpDFeSSL.UseCertificateHTTP() ? FpDFeSSL.CertContextWinApi() : TCertContexto{};
  FMotor.SSLType = FpDFeSSL.SSLType();
  FMotor.TimeOut = FpDFeSSL.TimeOut();
  FMotor.TempoLimite = FpDFeSSL.TempoLimiteDaTroca();
  FMotor.PrazoFinal = FpDFeSSL.PrazoDaOperacao();
  FMotor.CaminhoCA = FpDFeSSL.CaminhoCA();
  // This transport speaks to the tax authorities, whose servers chain to ICP-Brasil.
  FMotor.ConfiancaAdicional = CadeiaIcpBrasil();
  FMotor.VerificarServidor = FpDFeSSL.VerificarCertificadoServidor();
  if (!DataReq.empty()) FMotor.Data = DataReq;
}

// The engine's own description comes first. FLastErrorMsg fills in when the engine has none, as
// when the set-up raised before any request was made.
std::string TDFeHttpCurl::LastErrorDesc() const {
  std::string d = FMotor.DescricaoUltimoErro();
  return d.empty() ? FLastErrorMsg : d;
}

// Runs after a failure as well as after a success: Enviar in the base class swallows the exception
// and chooses its text and exception class from these two codes.
void TDFeHttpCurl::CopiarCodigos() {
  HTTPResultCode = static_cast<int>(FMotor.HttpResultCode);
  InternalErrorCode = static_cast<int>(FMotor.InternalErrorCode);
}

void TDFeHttpCurl::Execute() {
  try {
    // Called inside the try because the call is virtual: a refusal by a derived set-up, such as
    // the SSL type check of TDFeHttpOpenSSL, is also kept in FLastErrorMsg.
    ConfigurarConexao();
    FMotor.Execute(DataResp);
  } catch (const std::exception& e) {
    CopiarCodigos();
    FLastErrorMsg = e.what();
    throw;
  }
  CopiarCodigos();
  HeaderResp = FMotor.HeaderResp;
}

// ---- the three settings ----

TDFeHttpWinHttp::TDFeHttpWinHttp(TDFeSSL& ssl, TSSLHttpLib lib)
    : TDFeHttpCurl(ssl, lib == TSSLHttpLib::httpWinINet ? TPerfilHttp::phWinINet
                                                         : TPerfilHttp::phWinHttp) {}

// Turns the engine's profile back into the library setting, so that the copy a send worker gets
// runs with the same profile as its model.
std::unique_ptr<TDFeSSLHttpClass> TDFeHttpWinHttp::NovaInstancia(TDFeSSL& ssl) const {
  return std::make_unique<TDFeHttpWinHttp>(ssl, FMotor.Perfil() == TPerfilHttp::phWinINet
                                                    ? TSSLHttpLib::httpWinINet
                                                    : TSSLHttpLib::httpWinHttp);
}

TDFeHttpOpenSSL::TDFeHttpOpenSSL(TDFeSSL& ssl) : TDFeHttpCurl(ssl, TPerfilHttp::phOpenSSL) {}

std::unique_ptr<TDFeSSLHttpClass> TDFeHttpOpenSSL::NovaInstancia(TDFeSSL& ssl) const {
  return std::make_unique<TDFeHttpOpenSSL>(ssl);
}

void TDFeHttpOpenSSL::ConfigurarConexao() {
  TDFeHttpCurl::ConfigurarConexao();
  // Comes after the inherited set-up, which is what gives the engine the SSLType checked here.
  FMotor.ValidarSSLType();
}

void TDFeHttpOpenSSL::Execute() {
  try {
    TDFeHttpCurl::Execute();
  } catch (const EZeltWinReqResp&) {
    // The inherited Execute has already copied the codes when it rethrows, so the text is built
    // from this request's values. Exceptions of other types pass through unchanged.
    throw EZeltDFeException(
        TextoDoErroDeTransporte(InternalErrorCode, HTTPResultCode, URL, LastErrorDesc()));
  }
}

TDFeHttpIndy::TDFeHttpIndy(TDFeSSL& ssl) : TDFeHttpCurl(ssl, TPerfilHttp::phIndy) {}

std::unique_ptr<TDFeSSLHttpClass> TDFeHttpIndy::NovaInstancia(TDFeSSL& ssl) const {
  return std::make_unique<TDFeHttpIndy>(ssl);
}

std::unique_ptr<TDFeSSLHttpClass> CriarTransporteHttp(TSSLHttpLib lib, TDFeSSL& ssl) {
  switch (lib) {
    case TSSLHttpLib::httpWinINet:
    case TSSLHttpLib::httpWinHttp:
      return std::make_unique<TDFeHttpWinHttp>(ssl, lib);
    case TSSLHttpLib::httpOpenSSL:
      return std::make_unique<TDFeHttpOpenSSL>(ssl);
    case TSSLHttpLib::httpIndy:
      return std::make_unique<TDFeHttpIndy>(ssl);
    default:
      return std::make_unique<TDFeSSLHttpClass>(ssl);
  }
}

}  // namespace zelt
