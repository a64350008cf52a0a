// fiscal/security/provedores.cpp
// The concrete provider of each library setting; the refusals of this build.
#include "fiscal/security/provedores.hpp"

#include "fiscal/security/dfe_cert_store.hpp"
#include "fiscal/security/dfe_http_curl.hpp"
#include "fiscal/security/dfe_openssl.hpp"
#include "fiscal/security/dfe_ssl.hpp"
#include "fiscal/security/dfe_xmlsign_libxml2.hpp"
#include "platform/core/exceptions.hpp"

namespace zelt {

void ConferirSSLCryptLib(TSSLCryptLib v) {
  if (v == TSSLCryptLib::cryCapicom)
    throw EZeltDFeException(
        "Suporte a libCapicom foi desativado por compilação. Este provedor não faz parte "
        "desta versão do programa; use cryOpenSSL ou cryWinCrypt");
}

void ConferirSSLHttpLib(TSSLHttpLib) {}  // every HTTP setting has its transport here

void ConferirSSLXmlSignLib(TSSLXmlSignLib v) {
  switch (v) {
    case TSSLXmlSignLib::xsXmlSec:
      throw EZeltDFeException("Suporte a \"xsXmlSec\" foi desativado por compilação"
                              " (DFE_SEM_XMLSEC, DFE_SEM_OPENSSL)");
    case TSSLXmlSignLib::xsMsXml:
      throw EZeltDFeException("Suporte a \"xsMsXml\" foi desativado por compilação"
                              " (DFE_SEM_MSXML)");
    case TSSLXmlSignLib::xsMsXmlCapicom:
      throw EZeltDFeException("Suporte a \"xsMsXmlCapicom\" disponível apenas em MSWINDOWS, e "
                              "sem a diretiva de compilação DFE_SEM_CAPICOM");
    default: break;
  }
}

std::unique_ptr<TDFeSSLCryptClass> CriarCrypt(TSSLCryptLib v, TDFeSSL& ssl) {
  ConferirSSLCryptLib(v);
  switch (v) {
    case TSSLCryptLib::cryOpenSSL: return std::make_unique<TDFeOpenSSL>(ssl);
    case TSSLCryptLib::cryWinCrypt: return std::make_unique<TDFeWinCrypt>(ssl);
    default: return std::make_unique<TDFeSSLCryptClass>(ssl);
  }
}

// httpNone keeps the base, which sends nothing; the others share the libcurl engine.
std::unique_ptr<TDFeSSLHttpClass> CriarHttp(TSSLHttpLib v, TDFeSSL& ssl) {
  ConferirSSLHttpLib(v);
  return CriarTransporteHttp(v, ssl);
}

std::unique_ptr<TDFeSSLXmlSignClass> CriarXmlSign(TSSLXmlSignLib v, TDFeSSL& ssl) {
  ConferirSSLXmlSignLib(v);
  if (v == TSSLXmlSignLib::xsLibXml2) return std::make_unique<TDFeSSLXmlSignLibXml2>(ssl);
  return std::make_unique<TDFeSSLXmlSignClass>(ssl);
}

}  // namespace zelt
