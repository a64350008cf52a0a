// fiscal/security/ssl_tipos.hpp
// The settings vocabulary of the crypto and transport facade: which libraries do the crypto,
// the HTTP and the XML signature, the TLS version, the certificate store and the certificate
// kinds. Ordinals matter: settings files store them, so members are never reordered.
// The Windows-named members keep their places; on this platform they select the Linux
// providers (cryWinCrypt: the certificate store of PKCS#11 tokens and PFX folders; the HTTP
// members: one libcurl transport).
#pragma once

#include <cstdint>
#include <string>

namespace zelt {

enum class TSSLLib : std::uint8_t {
  libNone, libOpenSSL, libCapicom, libCapicomVelmorSoap, libWinCrypt, libCustom
};
enum class TSSLCryptLib : std::uint8_t { cryNone, cryOpenSSL, cryCapicom, cryWinCrypt };
enum class TSSLHttpLib : std::uint8_t { httpNone, httpWinINet, httpWinHttp, httpOpenSSL, httpIndy };
enum class TSSLXmlSignLib : std::uint8_t { xsNone, xsXmlSec, xsMsXml, xsMsXmlCapicom, xsLibXml2 };

enum class TSSLType : std::uint8_t {
  LT_all, LT_SSLv2, LT_SSLv3, LT_TLSv1, LT_TLSv1_1, LT_TLSv1_2, LT_TLSv1_3, LT_SSHv2
};

enum class TSSLStoreLocation : std::uint8_t { slCurrentUser, slLocalMachine };

enum class TSSLTipoCertificado : std::uint8_t { tpcDesconhecido, tpcA1, tpcA3 };

// Output form of the facade's digests.
enum class TSSLHashOutput : std::uint8_t { outHexa, outBase64, outBinary };

// The members' names as declared ("libWinCrypt", "xsMsXml", "LT_TLSv1_2"...), for messages
// and pick lists; empty for a value outside the members.
std::string NomeSSLLib(TSSLLib v);
std::string NomeSSLCryptLib(TSSLCryptLib v);
std::string NomeSSLHttpLib(TSSLHttpLib v);
std::string NomeSSLXmlSignLib(TSSLXmlSignLib v);
std::string NomeSSLType(TSSLType v);

}  // namespace zelt
