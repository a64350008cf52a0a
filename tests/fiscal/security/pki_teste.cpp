// tests/fiscal/security/pki_teste.cpp
#include "pki_teste.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <stdexcept>

#include "platform/core/arquivos.hpp"
#include "support/arquivos_temporarios.hpp"
#include "support/pki_de_teste.hpp"

namespace zelt::teste {

namespace {

struct TPkiDoProcesso {
  TPki Pki;
  std::string Erro;  // why the PKI is missing
};

TPkiDoProcesso& Estado() {
  static TPkiDoProcesso e;
  return e;
}

}  // namespace

bool Executar(const std::string& comando) { return std::system(comando.c_str()) == 0; }

const TPki& Pki() {
  static std::once_flag uma;
  std::call_once(uma, [] {
    TPkiDoProcesso& e = Estado();
    try {
      e.Pki.Pasta = PkiTeste();
      e.Pki.ModuloPKCS11 = ModuloSoftHsm();
      TokenDoProcesso();
    } catch (const std::exception& x) {
      e.Erro = x.what();
    }
  });
  if (!Estado().Erro.empty()) {
    ADD_FAILURE() << "a PKI de teste não foi criada: " << Estado().Erro;
    throw std::runtime_error("PKI de teste ausente");
  }
  return Estado().Pki;
}

std::string ArquivoTemporario(std::string_view nome) {
  static PastaDescartavel pasta("zelt-seguranca-processo");
  static int n = 0;
  return (pasta / ("tmp-" + std::to_string(++n) + "-" + std::string(nome))).string();
}

bool OpensslVerifica(const std::string& certPem, const std::string& digest,
                     const std::string& dados, const std::string& assinatura) {
  const std::string d = ArquivoTemporario("dados"), s = ArquivoTemporario("assinatura"),
                    p = ArquivoTemporario("pub.pem");
  zelt::GravarArquivo(d, dados);
  zelt::GravarArquivo(s, assinatura);
  if (!Executar("openssl x509 -in '" + certPem + "' -pubkey -noout > '" + p + "'")) return false;
  return Executar("openssl dgst -" + digest + " -verify '" + p + "' -signature '" + s + "' '" + d +
                  "' >/dev/null 2>&1");
}

std::string OpensslAssina(const std::string& chave, const std::string& digest,
                          const std::string& dados) {
  const std::string d = ArquivoTemporario("dados"), s = ArquivoTemporario("assinatura");
  zelt::GravarArquivo(d, dados);
  if (!Executar("openssl dgst -" + digest + " -sign '" + chave + "' -out '" + s + "' '" + d + "'"))
    return {};
  return zelt::LerArquivo(s);
}

}  // namespace zelt::teste
