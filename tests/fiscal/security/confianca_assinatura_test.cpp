// tests/fiscal/security/confianca_assinatura_test.cpp
// The signer's certificate judged on its own (the document list's table judges whole signed
// documents): an issuer identified by a CPF, an authority out of its validity at the signing
// time, the extra trust as a folder of hashed files (made by openssl rehash) or as a file that
// is not there, and a certificate that does not read.
#include "fiscal/security/confianca_assinatura.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/hash.hpp"
#include "support/arquivos_temporarios.hpp"
#include "support/ferramentas_externas.hpp"
#include "support/pki_de_teste.hpp"

namespace zelt {
namespace {

namespace fs = std::filesystem;

std::string Base64De(const char* der) { return CodificarBase64(teste::LerArquivo(teste::PkiTeste() / der)); }

TEST(ConfiancaAssinatura, CasosDoCertificado) {
  const fs::path ca = teste::PkiTeste() / "ca.pem";
  teste::PastaDescartavel hasheada("zelt-confianca");
  fs::copy_file(ca, hasheada / "ac-teste.pem");
  ASSERT_EQ(teste::ExecutarComando("OPENSSL_CONF=/dev/null openssl rehash " + teste::Aspas(*hasheada)).codigo, 0);

  const TDateTime em2025 = TDateTime::EncodeDateTime(2025, 3, 10, 12, 0, 0);
  const std::string autoridade = "autoridade certificadora \"C=BR, O=ICP-Brasil, CN=AC ZELT TESTE RFB v5\"";
  struct Caso {
    const char* nome;
    std::string certificado;
    TDateTime momento;
    const char* emitente;
    std::string confianca;
    std::vector<std::string> falhas;
  };
  const Caso casos[] = {
      {"emitente pessoa física com o seu CPF", Base64De("cpf.der"), em2025, "12345678909", ca.string(), {}},
      {"emitente pessoa física com outro CPF", Base64De("cpf.der"), em2025, "98765432100", ca.string(),
       {"CPF do certificado diferente do emitente (certificado 12345678909, emitente 98765432100)"}},
      {"CNPJ de outra filial da mesma raiz", Base64De("a1.der"), em2025, "12345678000276", ca.string(), {}},
      {"certificado e autoridade ainda não válidos", Base64De("a1.der"),
       TDateTime::EncodeDateTime(2019, 6, 1, 12, 0, 0), "12345678000195", ca.string(),
       {"certificado ainda não válido na data da assinatura (01/06/2019): válido a partir de 01/01/2024",
        autoridade + " fora da validade na data da assinatura (01/06/2019)"}},
      {"confiança adicional numa pasta de arquivos hasheados", Base64De("a1.der"), em2025, "12345678000195",
       (*hasheada).string(), {}},
      {"confiança adicional que não existe", Base64De("a1.der"), em2025, "12345678000195",
       (*hasheada / "nao-existe.pem").string(),
       {"certificado não emitido pela ICP-Brasil (autoridade \"C=BR, O=ICP-Brasil, CN=AC ZELT TESTE RFB v5\" "
        "não reconhecida); a confiança adicional \"" + (*hasheada / "nao-existe.pem").string() +
        "\" não pôde ser lida"}},
      // Signed by a made-up authority that copies a trusted one's name: untrusted, by its key.
      {"autoridade de nome confiável e outra chave", Base64De("falsa.der"), em2025, "12345678000195", ca.string(),
       {"certificado não emitido pela ICP-Brasil (a autoridade que o assinou, \"AC ZELT TESTE RFB v5\", tem o nome "
        "de uma autoridade confiável, mas não a sua chave)"}},
      {"certificado ilegível", CodificarBase64("isto não é um certificado"), em2025, "12345678000195",
       ca.string(), {"certificado da assinatura ilegível"}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    const TConfiancaCertificado r = AvaliarCertificadoAssinante(c.certificado, c.momento, c.emitente, c.confianca);
    EXPECT_EQ(r.Falhas, c.falhas);
    EXPECT_EQ(r.Confiavel(), c.falhas.empty());
  }
}

}  // namespace
}  // namespace zelt
