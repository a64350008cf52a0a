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
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/hash.hpp"
#include "support/caminhos_de_teste.hpp"
#include "support/ferramentas_externas.hpp"
#include "support/processo_filho.hpp"

namespace zelt::teste {

namespace aia_detalhe {

// The PKI the first repository of a test program made, kept for the program's later ones: making
// it takes seconds of openssl runs, and what makes one PKI differ from another is only the
// repository's port its signers' AIA name. A later repository that gets that port again serves a
// copy of it (each its own, so a test that changes its files changes only its own).
struct PkiFeita {
  PastaTemp Pasta{"zelt-aia-feita"};
  int Porta = 0;
};
inline std::unique_ptr<PkiFeita>& Feita() {
  static std::unique_ptr<PkiFeita> feita;
  return feita;
}

}  // namespace aia_detalhe

class RepositorioAia {
 public:
  RepositorioAia()
      : FPasta("zelt-aia"),
        FServidor(Argumentos(FPasta), FPasta / "servidor.txt") {
    namespace fs = std::filesystem;
    FPorta = EsperarPorta(FPasta / "porta", FServidor);
    std::unique_ptr<aia_detalhe::PkiFeita>& feita = aia_detalhe::Feita();
    if (feita && feita->Porta == FPorta) {
      fs::copy(feita->Pasta.Caminho() / "pki", Pki(), fs::copy_options::recursive);
      return;
    }
    const TSaidaComando r = ExecutarComando(
        "bash " + Aspas(std::filesystem::path(ZELT_SOURCE_DIR) / "tests/fiscal/security/gerar_pki_aia.sh") + " " +
        Aspas(Pki()) + " " + Base() + " 1 2>&1");
    if (r.codigo != 0) throw std::runtime_error("gerar_pki_aia.sh: " + r.texto);
    if (!feita) {
      auto nova = std::make_unique<aia_detalhe::PkiFeita>();
      fs::copy(Pki(), nova->Pasta.Caminho() / "pki", fs::copy_options::recursive);
      nova->Porta = FPorta;
      feita = std::move(nova);
    }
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
  static std::vector<std::string> Argumentos(const PastaTemp& pasta) {
    std::vector<std::string> a = {Python(), std::string(ZELT_SOURCE_DIR) + "/tests/support/servidor_aia.py",
                                  "--port-file", pasta / "porta", "--dir", (pasta.Caminho() / "pki").string(),
                                  "--log", pasta / "pedidos.txt"};
    if (const auto& feita = aia_detalhe::Feita()) a.insert(a.end(), {"--port", std::to_string(feita->Porta)});
    return a;
  }

  PastaTemp FPasta;
  ProcessoFilho FServidor;
  int FPorta = 0;
};

}  // namespace zelt::teste
