// fiscal/security/ssl_tipos.cpp
#include "fiscal/security/ssl_tipos.hpp"

#include <array>
#include <string_view>

namespace zelt {

namespace {

template <class E, std::size_t N>
std::string Nome(E v, const std::array<std::string_view, N>& nomes) {
  const auto i = static_cast<std::size_t>(v);
  return i < N ? std::string(nomes[i]) : std::string();
}

constexpr std::array<std::string_view, 6> kLib = {
    "libNone", "libOpenSSL", "libCapicom", "libCapicomVelmorSoap", "libWinCrypt", "libCustom"};
constexpr std::array<std::string_view, 4> kCrypt = {"cryNone", "cryOpenSSL", "cryCapicom",
                                                    "cryWinCrypt"};
constexpr std::array<std::string_view, 5> kHttp = {"httpNone", "httpWinINet", "httpWinHttp",
                                                   "httpOpenSSL", "httpIndy"};
constexpr std::array<std::string_view, 5> kXmlSign = {"xsNone", "xsXmlSec", "xsMsXml",
                                                      "xsMsXmlCapicom", "xsLibXml2"};
constexpr std::array<std::string_view, 8> kType = {"LT_all",     "LT_SSLv2",   "LT_SSLv3",
                                                   "LT_TLSv1",   "LT_TLSv1_1", "LT_TLSv1_2",
                                                   "LT_TLSv1_3", "LT_SSHv2"};

}  // namespace

std::string NomeSSLLib(TSSLLib v) { return Nome(v, kLib); }
std::string NomeSSLCryptLib(TSSLCryptLib v) { return Nome(v, kCrypt); }
std::string NomeSSLHttpLib(TSSLHttpLib v) { return Nome(v, kHttp); }
std::string NomeSSLXmlSignLib(TSSLXmlSignLib v) { return Nome(v, kXmlSign); }
std::string NomeSSLType(TSSLType v) { return Nome(v, kType); }

}  // namespace zelt
