// fiscal/security/confianca_icp_brasil.cpp
#include "fiscal/security/confianca_icp_brasil.hpp"

#include <memory>
#include <string>
#include <vector>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>

#include "fiscal/security/openssl_util.hpp"

namespace zelt {
namespace embedded {
extern const std::string_view CadeiaIcpBrasil;  // fiscal/security/icp-brasil/*.pem
}

namespace {

std::vector<ossl::X509Ptr> LerCertificadosPem(std::string_view pem) {
  std::vector<ossl::X509Ptr> certificados;
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(
      BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), &BIO_free);
  if (!bio) return certificados;
  while (X509* x = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr))
    certificados.emplace_back(x);
  ERR_clear_error();  // the end of the text reads as an error
  return certificados;
}

}  // namespace

std::string_view CadeiaIcpBrasil() { return embedded::CadeiaIcpBrasil; }

bool ConfiarEmCertificadosPem(X509_STORE* store, std::string_view pem) {
  // A TLS context is made for every new connection: the shipped bundle is parsed once and each
  // context's store takes references to the same certificates; any other text is read anew.
  static const std::vector<ossl::X509Ptr> icp = LerCertificadosPem(embedded::CadeiaIcpBrasil);
  std::vector<ossl::X509Ptr> outros;
  if (pem.data() != embedded::CadeiaIcpBrasil.data()) outros = LerCertificadosPem(pem);
  const std::vector<ossl::X509Ptr>& certificados =
      pem.data() == embedded::CadeiaIcpBrasil.data() ? icp : outros;
  if (certificados.empty()) return false;
  for (const ossl::X509Ptr& x : certificados)
    if (X509_STORE_add_cert(store, x.get()) != 1) {
      ERR_clear_error();
      return false;
    }
  return true;
}

}  // namespace zelt
