// tests/fiscal/security/pki_teste.cpp
#include "pki_teste.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <unistd.h>

#include "platform/core/arquivos.hpp"
#include "platform/core/text.hpp"

namespace zelt::teste {

namespace {

struct TPkiDoProcesso {
  TPki Pki;
  bool Pronta = false;
  ~TPkiDoProcesso() {
    std::error_code ec;
    if (!Pki.Pasta.empty()) std::filesystem::remove_all(Pki.Pasta, ec);
  }
};

TPkiDoProcesso& Estado() {
  static TPkiDoProcesso e;
  return e;
}

std::filesystem::path Temporario(const std::string& nome) {
  static int n = 0;
  return Pki().Pasta / ("tmp-" + std::to_string(++n) + "-" + nome);
}

}  // namespace

bool Executar(const std::string& comando) { return std::system(comando.c_str()) == 0; }

const TPki& Pki() {
  static std::once_flag uma;
  std::call_once(uma, [] {
    TPkiDoProcesso& e = Estado();
    std::string modelo = (std::filesystem::temp_directory_path() / "zelt-pki-XXXXXX").string();
    if (::mkdtemp(modelo.data()) == nullptr) return;
    e.Pki.Pasta = modelo;
    const std::string script = std::string(ZELT_SOURCE_DIR) + "/tests/fiscal/security/gerar_pki.sh";
    if (!Executar("bash '" + script + "' '" + modelo + "' >'" + modelo + "/log.txt' 2>&1")) return;
    e.Pki.ModuloPKCS11 = Trim(LerArquivo(e.Pki.Pasta / "modulo.txt"));
    ::setenv("SOFTHSM2_CONF", (e.Pki.Pasta / "softhsm2.conf").c_str(), 1);
    e.Pronta = true;
  });
  if (!Estado().Pronta) {
    ADD_FAILURE() << "a PKI de teste não foi criada (gerar_pki.sh; veja log.txt)";
    throw std::runtime_error("PKI de teste ausente");
  }
  return Estado().Pki;
}

bool OpensslVerifica(const std::string& certPem, const std::string& digest,
                     const std::string& dados, const std::string& assinatura) {
  const auto d = Temporario("dados"), s = Temporario("assinatura"), p = Temporario("pub.pem");
  GravarArquivo(d, dados);
  GravarArquivo(s, assinatura);
  if (!Executar("openssl x509 -in '" + certPem + "' -pubkey -noout > '" + p.string() + "'"))
    return false;
  return Executar("openssl dgst -" + digest + " -verify '" + p.string() + "' -signature '" +
                  s.string() + "' '" + d.string() + "' >/dev/null 2>&1");
}

std::string OpensslAssina(const std::string& chave, const std::string& digest,
                          const std::string& dados) {
  const auto d = Temporario("dados"), s = Temporario("assinatura");
  GravarArquivo(d, dados);
  if (!Executar("openssl dgst -" + digest + " -sign '" + chave + "' -out '" + s.string() + "' '" +
                d.string() + "'"))
    return {};
  return LerArquivo(s);
}

}  // namespace zelt::teste
