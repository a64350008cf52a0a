// tests/fiscal/security/verificacao_mutacoes_test.cpp
// A mutation fuzzer of the signature check that runs with every test run: a fixed seed and a
// fixed number of rounds, so a failure repeats exactly (its round and mutation are in the
// trace). Each round changes a signed NFC-e (bytes of the text, bytes of the certificate's
// DER or of the signature value, cut or repeated ranges) and asks the check about it. Whatever
// the input, the check answers: true, or false with a message; it never raises, never crashes
// (the sanitizers watch), and never leaves a certificate loaded.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "documentos_assinatura.hpp"
#include "fiscal/security/dfe_ssl.hpp"
#include "pki_teste.hpp"
#include "platform/core/hash.hpp"
#include "platform/core/text.hpp"

namespace zelt {
namespace {

constexpr std::uint32_t kSemente = 47;
constexpr int kRodadas = 1000;

// The text between the first start tag `<nome>` and its end tag.
struct TTrecho {
  std::size_t Inicio = 0, Tamanho = 0;
};
TTrecho ConteudoDe(const std::string& xml, const std::string& nome) {
  const std::size_t i = xml.find("<" + nome + ">");
  const std::size_t f = xml.find("</" + nome + ">");
  if (i == std::string::npos || f == std::string::npos) return {};
  const std::size_t inicio = i + nome.size() + 2;
  return {inicio, f - inicio};
}

class Mutador {
 public:
  explicit Mutador(std::string assinado) : FOriginal(std::move(assinado)) {}

  // The mutated text and the name of the mutation, for the trace.
  std::pair<std::string, std::string> Proxima() {
    std::string xml = FOriginal;
    switch (Entre(0, 5)) {
      case 0: {
        const std::size_t p = Entre(0, xml.size() - 1);
        xml[p] = static_cast<char>(Entre(0, 255));
        return {xml, "byte " + std::to_string(p) + " do texto"};
      }
      case 1: return MudarBase64(xml, "X509Certificate", false);
      case 2: return MudarBase64(xml, "X509Certificate", true);
      case 3: return MudarBase64(xml, "SignatureValue", false);
      case 4: {
        const std::size_t p = Entre(0, xml.size() - 2);
        const std::size_t n = Entre(1, std::min<std::size_t>(200, xml.size() - p - 1));
        xml.erase(p, n);
        return {xml, "corte de " + std::to_string(n) + " em " + std::to_string(p)};
      }
      default: {
        const std::size_t p = Entre(0, xml.size() - 2);
        const std::size_t n = Entre(1, std::min<std::size_t>(400, xml.size() - p - 1));
        const std::size_t destino = Entre(0, xml.size() - 1);
        xml.insert(destino, xml.substr(p, n));
        return {xml, "repetição de " + std::to_string(n) + " de " + std::to_string(p)};
      }
    }
  }

 private:
  std::size_t Entre(std::size_t min, std::size_t max) {
    return std::uniform_int_distribution<std::size_t>(min, max)(FGerador);
  }

  // One byte of the decoded value changed (or, truncar, the value cut short), re-encoded.
  std::pair<std::string, std::string> MudarBase64(std::string xml, const std::string& elemento,
                                                  bool truncar) {
    const TTrecho t = ConteudoDe(xml, elemento);
    std::string bytes = DecodificarBase64(xml.substr(t.Inicio, t.Tamanho));
    const std::size_t p = Entre(0, bytes.size() - 1);
    if (truncar)
      bytes.resize(p);
    else
      bytes[p] = static_cast<char>(bytes[p] ^ static_cast<char>(Entre(1, 255)));
    xml.replace(t.Inicio, t.Tamanho, CodificarBase64(bytes));
    return {xml, elemento + (truncar ? " cortado em " : " byte ") + std::to_string(p)};
  }

  std::string FOriginal;
  std::mt19937 FGerador{kSemente};
};

TEST(VerificacaoAssinaturaMutacoes, SempreRespondeSemFalhar) {
  TDFeSSL ssl;
  ssl.SetSSLCryptLib(TSSLCryptLib::cryOpenSSL);
  ssl.SetArquivoPFX(teste::Pki() / "a1.pfx");
  ssl.SetSenha(teste::Pki().Senha);
  ssl.SetSSLXmlSignLib(TSSLXmlSignLib::xsLibXml2);
  const std::string assinado = ssl.Assinar(teste::NFCeParaAssinar(), "NFe", "infNFe");
  std::string erro;
  ASSERT_TRUE(ssl.VerificarAssinatura(assinado, erro, "infNFe")) << erro;

  Mutador mutador(assinado);
  int recusadas = 0;
  int chavesIlegiveis = 0;  // certificates that read with a key that does not
  for (int rodada = 0; rodada < kRodadas; ++rodada) {
    const auto [xml, mutacao] = mutador.Proxima();
    if (Trim(xml).empty()) continue;  // no text to check: misuse, which raises
    SCOPED_TRACE("rodada " + std::to_string(rodada) + ": " + mutacao);
    bool ok = false;
    try {
      ok = ssl.VerificarAssinatura(xml, erro, "infNFe");
    } catch (const std::exception& e) {
      ADD_FAILURE() << "exceção: " << e.what();
      continue;
    }
    if (!ok) {
      ++recusadas;
      EXPECT_FALSE(erro.empty());
      if (erro.find("chave pública") != std::string::npos) ++chavesIlegiveis;
    }
    EXPECT_FALSE(ssl.CertificadoLido());
  }
  // Most changes must be caught; a change to a part of the certificate that the signature does
  // not cover (the check proves integrity only) or to ignorable blanks passes.
  EXPECT_GT(recusadas, kRodadas * 3 / 4);
  EXPECT_GT(chavesIlegiveis, 0);  // the rounds reach the key of the certificate
}

}  // namespace
}  // namespace zelt
