// tests/support/repositorio_aia.hpp
// RepositorioAia: a plain-HTTP repository of certificate authorities on 127.0.0.1
// (tests/support/servidor_aia.py) and the PKI whose signers name it in their AIA, made for the
// test by tests/fiscal/security/gerar_pki_aia.sh with the openssl command: a root the test's
// settings trust ("raiz.pem"), intermediates served only by the repository, signers (DER, and
// s-ok.pfx with password 1234 for signing documents) and the script's other certificates.
//   teste::RepositorioAia repo;
//   repo.Pki() / "raiz.pem";  repo.Certificado("s-ok");   // Base64 of the DER
//   repo.Pedidos();                                        // "/inter.p7c\n..." as they came
//   repo.Parar();                                          // the repository gone
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

#include "platform/core/hash.hpp"
#include "support/caminhos_de_teste.hpp"
#include "support/ferramentas_externas.hpp"
#include "support/processo_filho.hpp"

namespace zelt::teste {

class RepositorioAia {
 public:
  RepositorioAia()
      : FPasta("zelt-aia"),
        FServidor({Python(), std::string(ZELT_SOURCE_DIR) + "/tests/support/servidor_aia.py", "--port-file",
                   FPasta / "porta", "--dir", (FPasta.Caminho() / "pki").string(), "--log", FPasta / "pedidos.txt"},
                  FPasta / "servidor.txt") {
    FPorta = EsperarPorta(FPasta / "porta", FServidor);
    const TSaidaComando r = ExecutarComando(
        "bash " + Aspas(std::filesystem::path(ZELT_SOURCE_DIR) / "tests/fiscal/security/gerar_pki_aia.sh") + " " +
        Aspas(Pki()) + " " + Base() + " 1 2>&1");
    if (r.codigo != 0) throw std::runtime_error("gerar_pki_aia.sh: " + r.texto);
  }
  std::filesystem::path Pki() const { return FPasta.Caminho() / "pki"; }
  // A scratch folder of the test's own (removed with the object).
  std::filesystem::path Pasta() const { return FPasta.Caminho(); }
  std::string Base() const { return "http://127.0.0.1:" + std::to_string(FPorta); }
  std::string Certificado(const std::string& nome) const {
    return CodificarBase64(LerTexto(Pki() / (nome + ".der")));
  }
  void Parar() { FServidor.Parar(); }
  // The paths of the requests that reached the repository so far, a line each.
  std::string Pedidos() const { return LerTexto(FPasta.Caminho() / "pedidos.txt"); }

 private:
  PastaTemp FPasta;
  ProcessoFilho FServidor;
  int FPorta = 0;
};

}  // namespace zelt::teste
