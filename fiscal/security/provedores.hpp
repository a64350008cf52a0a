// fiscal/security/provedores.hpp
// The factory of the facade's providers: the concrete class of each library setting, and the
// settings this build refuses. The facade knows only the providers' base classes; this is the
// one place that knows every concrete one.
//   ConferirSSLXmlSignLib(TSSLXmlSignLib::xsMsXml);   // raises "Suporte a "xsMsXml" foi ..."
//   auto signer = CriarXmlSign(TSSLXmlSignLib::xsLibXml2, ssl);
// A refused value raises EZeltDFeException with its message before anything is made; the
// None values give the base providers, which refuse every operation.
#pragma once

#include <memory>

#include "fiscal/security/ssl_tipos.hpp"

namespace zelt {

class TDFeSSL;
class TDFeSSLCryptClass;
class TDFeSSLHttpClass;
class TDFeSSLXmlSignClass;

// Each raises the refusal of a value this build cannot serve, and does nothing otherwise.
void ConferirSSLCryptLib(TSSLCryptLib v);
void ConferirSSLHttpLib(TSSLHttpLib v);
void ConferirSSLXmlSignLib(TSSLXmlSignLib v);

// The provider of a setting, bound to ssl (which it borrows); refused values raise.
std::unique_ptr<TDFeSSLCryptClass> CriarCrypt(TSSLCryptLib v, TDFeSSL& ssl);
std::unique_ptr<TDFeSSLHttpClass> CriarHttp(TSSLHttpLib v, TDFeSSL& ssl);
std::unique_ptr<TDFeSSLXmlSignClass> CriarXmlSign(TSSLXmlSignLib v, TDFeSSL& ssl);

}  // namespace zelt
