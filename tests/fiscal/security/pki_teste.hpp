// tests/fiscal/security/pki_teste.hpp
// The test PKI as the security tests see it: the folder made once per build and shared by every
// test process (tests/support/pki_de_teste.hpp), PFX files with password 1234 and a softhsm2
// token holding the A1 key as an A3 card would. The shared folder is only read; the token the
// process uses is its own copy (SOFTHSM2_CONF points at it before any test reaches the module),
// and scratch files go to a folder of the process's own.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace zelt::teste {

struct TPki {
  std::filesystem::path Pasta;
  std::string ModuloPKCS11;        // softhsm2's module
  std::string SerieA1 = "8A1B2C3D4E5F6071";  // the A1 certificate, also on the token
  std::string Senha = "1234";     // of every PFX, and the token's PIN

  std::string operator/(std::string_view nome) const { return (Pasta / nome).string(); }
};

// The PKI and this process's token copy, ready on first use; a failure fails the calling test.
const TPki& Pki();

// A new file name in this process's scratch folder (removed at the end), never in the PKI.
std::string ArquivoTemporario(std::string_view nome);

// Runs a shell command; true when it ends with status 0.
bool Executar(const std::string& comando);

// openssl dgst -<digest> -verify <public key of cert.pem> -signature <assinatura> over dados.
bool OpensslVerifica(const std::string& certPem, const std::string& digest,
                     const std::string& dados, const std::string& assinatura);
// openssl dgst -<digest> -sign <chave.key> over dados.
std::string OpensslAssina(const std::string& chave, const std::string& digest,
                          const std::string& dados);

}  // namespace zelt::teste
