// tests/fiscal/security/confianca_icp_brasil_test.cpp
// The ICP-Brasil certificates shipped for the authorities' servers: exactly the ones the
// README beside them lists by fingerprint, the intermediates chaining to the shipped roots.
#include "fiscal/security/confianca_icp_brasil.hpp"

#include <gtest/gtest.h>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/arquivos_temporarios.hpp"
#include "support/ferramentas_externas.hpp"

namespace zelt {
namespace {

namespace fs = std::filesystem;

fs::path PastaIcp() { return fs::path(ZELT_SOURCE_DIR) / "fiscal/security/icp-brasil"; }

std::string Impressao(X509* x) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  X509_digest(x, EVP_sha256(), md, &n);
  std::string r;
  char par[4];
  for (unsigned int i = 0; i < n; ++i) {
    std::snprintf(par, sizeof par, i + 1 < n ? "%02X:" : "%02X", md[i]);
    r += par;
  }
  return r;
}

// file -> SHA-256 of each certificate in a PEM text.
std::multiset<std::string> ImpressoesDe(std::string_view pem) {
  std::multiset<std::string> r;
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(
      BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), &BIO_free);
  while (X509* x = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) {
    r.insert(Impressao(x));
    X509_free(x);
  }
  return r;
}

// The README's table: file -> SHA-256 (its last column).
std::map<std::string, std::string> TabelaDoLeiaMe() {
  std::map<std::string, std::string> r;
  std::ifstream in(PastaIcp() / "README.md");
  std::string linha;
  while (std::getline(in, linha)) {
    if (linha.rfind("| ", 0) != 0 || linha.find(".pem |") == std::string::npos) continue;
    const std::string arquivo = linha.substr(2, linha.find(" |") - 2);
    const std::size_t fim = linha.rfind(" |");
    const std::size_t inicio = linha.rfind("| ", fim - 1) + 2;
    r[arquivo] = linha.substr(inicio, fim - inicio);
  }
  return r;
}

TEST(ConfiancaIcpBrasil, CadeiaEmbutidaEOQueOLeiaMeLista) {
  const std::map<std::string, std::string> tabela = TabelaDoLeiaMe();
  ASSERT_FALSE(tabela.empty());
  std::multiset<std::string> esperadas;
  for (const auto& [arquivo, impressao] : tabela) {
    SCOPED_TRACE(arquivo);
    // Each file in the tree is the certificate its row names.
    EXPECT_EQ(ImpressoesDe(teste::LerArquivo(PastaIcp() / arquivo)), std::multiset<std::string>{impressao});
    esperadas.insert(impressao);
  }
  // No file without its row.
  std::size_t arquivos = 0;
  for (const auto& e : fs::recursive_directory_iterator(PastaIcp()))
    if (e.path().extension() == ".pem") {
      ++arquivos;
      EXPECT_TRUE(tabela.count(fs::relative(e.path(), PastaIcp()).string())) << e.path();
    }
  EXPECT_EQ(arquivos, tabela.size());
  // What the program carries is exactly that.
  EXPECT_EQ(ImpressoesDe(CadeiaIcpBrasil()), esperadas);
  // The roots the authorities' servers chain to are among them.
  EXPECT_TRUE(esperadas.count("CA:A5:3F:C6:09:1C:69:51:88:7C:97:6E:37:8F:6E:F8:9A:A6:37:7C:55:D9:7B:64:75:42:2B:71:ED:7E:9B:17"));
  EXPECT_TRUE(esperadas.count("6E:0B:FF:06:9A:26:99:4C:15:DE:2C:48:88:CC:54:AF:84:88:2E:54:95:B7:FB:F6:6B:E9:CC:FF:EC:74:89:F6"));
}

// Every shipped intermediate verifies up to a shipped root with OpenSSL's own tool, the
// machine's trust left out.
TEST(ConfiancaIcpBrasil, IntermediariasChegamAsRaizesEmbutidas) {
  teste::PastaDescartavel pasta("zelt_icp");
  std::string raizes, intermediarias;
  std::vector<fs::path> verificar;
  for (const auto& e : fs::directory_iterator(PastaIcp()))
    if (e.path().extension() == ".pem") raizes += teste::LerArquivo(e.path());
  for (const auto& e : fs::directory_iterator(PastaIcp() / "intermediarias")) {
    intermediarias += teste::LerArquivo(e.path());
    verificar.push_back(e.path());
  }
  ASSERT_FALSE(verificar.empty());
  teste::GravarArquivo(pasta / "raizes.pem", raizes);
  teste::GravarArquivo(pasta / "intermediarias.pem", intermediarias);
  for (const fs::path& p : verificar) {
    SCOPED_TRACE(p.filename().string());
    const std::string saida = teste::SaidaDoComando(
        "openssl verify -no-CApath -no-CAstore -CAfile " + teste::Aspas(pasta / "raizes.pem") +
        " -untrusted " + teste::Aspas(pasta / "intermediarias.pem") + " " + teste::Aspas(p) + " 2>&1");
    EXPECT_EQ(saida, p.string() + ": OK");  // trailing line end trimmed
  }
}

TEST(ConfiancaIcpBrasil, CertificadosPemNumRepositorio) {
  std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)> store(X509_STORE_new(), &X509_STORE_free);
  EXPECT_TRUE(ConfiarEmCertificadosPem(store.get(), CadeiaIcpBrasil()));
  EXPECT_TRUE(ConfiarEmCertificadosPem(store.get(), CadeiaIcpBrasil()));  // again: no error
  EXPECT_EQ(static_cast<std::size_t>(sk_X509_OBJECT_num(X509_STORE_get0_objects(store.get()))),
            ImpressoesDe(CadeiaIcpBrasil()).size());
  EXPECT_FALSE(ConfiarEmCertificadosPem(store.get(), "sem certificados"));
}

}  // namespace
}  // namespace zelt
