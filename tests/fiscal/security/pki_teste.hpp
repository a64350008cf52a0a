// tests/fiscal/security/pki_teste.hpp
// The test PKI, made once per test run by gerar_pki.sh in a temporary folder that goes at the
// end: PFX files (password 1234) and a softhsm2 token holding the A1 key as an A3 card would.
// SOFTHSM2_CONF points at the run's own token folder before any test reaches the module.
#pragma once

#include <filesystem>
#include <string>

namespace zelt::teste {

struct TPki {
  std::filesystem::path Pasta;
  std::string ModuloPKCS11;        // softhsm2's module
  std::string SerieA1 = "8A1B2C3D4E5F6071";  // the A1 certificate, also on the token
  std::string Senha = "1234";     // of every PFX, and the token's PIN

  std::string operator/(std::string_view nome) const { return (Pasta / nome).string(); }
};

// Makes the PKI on first use; a failing script fails the calling test.
const TPki& Pki();

// Runs a shell command; true when it ends with status 0.
bool Executar(const std::string& comando);

// openssl dgst -<digest> -verify <public key of cert.pem> -signature <assinatura> over dados.
bool OpensslVerifica(const std::string& certPem, const std::string& digest,
                     const std::string& dados, const std::string& assinatura);
// openssl dgst -<digest> -sign <chave.key> over dados.
std::string OpensslAssina(const std::string& chave, const std::string& digest,
                          const std::string& dados);

}  // namespace zelt::teste
