// fiscal/security/confianca_icp_brasil.hpp
// The trust for the tax authorities' HTTPS servers. Their certificates chain to the ICP-Brasil
// roots (Raiz v5, v10), which Debian's system bundle lacks; the roots valid today and the TLS
// intermediates under them ship inside the program (fiscal/security/icp-brasil, its README
// lists each by SHA-256 fingerprint). The authorities' transport trusts them beside the system
// bundle when no CA setting (`CaminhoCA`) is made; a setting replaces both. The signers of
// documents are judged against the same certificates (confianca_assinatura.hpp).
//   CadeiaIcpBrasil()                           // "-----BEGIN CERTIFICATE-----\n..." x 29
//   ConfiarEmCertificadosPem(store, CadeiaIcpBrasil())   // each of them added to a store
#pragma once

#include <string_view>

#include <openssl/x509_vfy.h>

namespace zelt {

// The shipped certificates as PEM text, roots first.
std::string_view CadeiaIcpBrasil();

// Adds every certificate of a PEM text to the store (one already there is no error); the
// shipped chain's certificates are parsed once per process. False when the text holds none
// or the store refuses one.
bool ConfiarEmCertificadosPem(X509_STORE* store, std::string_view pem);

}  // namespace zelt
