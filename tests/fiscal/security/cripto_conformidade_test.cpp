// tests/fiscal/security/cripto_conformidade_test.cpp
// One suite over both crypto providers: the OpenSSL provider with the A1 PFX file, and the
// certificate store with the same key and certificate on a (softhsm2) token, found by serial
// number. Both must read the same data, compute the same digests and make signatures that the
// openssl command accepts, and accept the openssl command's.
#include <gtest/gtest.h>

#include "apoio_teste.hpp"
#include "fiscal/security/dfe_cert_store.hpp"
#include "pki_teste.hpp"
#include "platform/core/arquivos.hpp"
#include "platform/core/hash.hpp"

namespace zelt {
namespace {

using teste::Pki;

struct TProvedor {
  const char* Nome;
  void (*Preparar)(TDFeSSL&);
  TSSLTipoCertificado Tipo;
};

void PrintTo(const TProvedor& p, std::ostream* os) { *os << p.Nome; }

void PrepararOpenSSL(TDFeSSL& ssl) {
  ssl.SetSSLCryptLib(TSSLCryptLib::cryOpenSSL);
  ssl.SetArquivoPFX(Pki() / "a1.pfx");
  ssl.SetSenha(Pki().Senha);
}

void PrepararToken(TDFeSSL& ssl) {
  ssl.SetSSLCryptLib(TSSLCryptLib::cryWinCrypt);
  ssl.SetModuloPKCS11(Pki().ModuloPKCS11);
  ssl.SetSenha(Pki().Senha);
  ssl.SetNumeroSerie(Pki().SerieA1);
}

class CryptConformidade : public ::testing::TestWithParam<TProvedor> {
 protected:
  void SetUp() override { GetParam().Preparar(FSSL); }
  TDFeSSL FSSL;
};

TEST_P(CryptConformidade, DadosDoCertificado) {
  EXPECT_EQ(FSSL.CertNumeroSerie(), "8A1B2C3D4E5F6071");
  EXPECT_TRUE(FSSL.CertificadoLido());
  EXPECT_EQ(FSSL.CertTipo(), GetParam().Tipo);
  EXPECT_EQ(FSSL.CertSubjectName(),
            "C=BR, O=ICP-Brasil, OU=Certificado PJ A1, CN=EMPRESA TESTE LTDA:12345678000195");
  EXPECT_EQ(FSSL.CertRazaoSocial(), "EMPRESA TESTE LTDA");
  EXPECT_EQ(FSSL.CertCNPJ(), "12345678000195");
  EXPECT_EQ(FSSL.CertIssuerName(), "C=BR, O=ICP-Brasil, CN=AC ZELT TESTE RFB v5");
  EXPECT_EQ(FSSL.CertCertificadora(), "AC ZELT TESTE");
  EXPECT_EQ(FSSL.DadosCertificado().DERBase64, CodificarBase64(LerArquivo(Pki() / "a1.der")));

  // The thumbprint and the validity as the openssl command reads them.
  const std::string saida = teste::ArquivoTemporario("a1.txt");
  ASSERT_TRUE(teste::Executar("openssl x509 -in '" + Pki() / "a1.pem" +
                              "' -noout -fingerprint -sha1 -enddate > '" + saida + "'"));
  const std::string info = LerArquivo(saida);
  std::string impressao = info.substr(info.find('=') + 1, 59);
  impressao.erase(std::remove(impressao.begin(), impressao.end(), ':'), impressao.end());
  EXPECT_EQ(FSSL.DadosCertificado().ThumbPrint, impressao);
  const TDateTime venc = FSSL.CertDataVenc();
  EXPECT_GT(venc, RelogioDoSistema().Agora().IncDays(360));
  EXPECT_LT(venc, RelogioDoSistema().Agora().IncDays(367));
  EXPECT_LT(FSSL.DadosCertificado().DataInicioValidade, RelogioDoSistema().Agora().IncDays(1));

  const TCertContexto ctx = FSSL.CertContextWinApi();
  EXPECT_NE(ctx.Certificado, nullptr);
  EXPECT_NE(ctx.ChavePrivada, nullptr);
}

TEST_P(CryptConformidade, Digests) {
  struct Caso { TSSLDgst d; const char* hex; };
  for (const Caso& k : {Caso{TSSLDgst::dgstMD5, "900150983CD24FB0D6963F7D28E17F72"},
                        Caso{TSSLDgst::dgstSHA1, "A9993E364706816ABA3E25717850C26C9CD0D89D"},
                        Caso{TSSLDgst::dgstSHA256, "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"},
                        Caso{TSSLDgst::dgstSHA512, "DDAF35A193617ABACC417349AE20413112E6FA4E89A97EA20A9EEEE64B55D39A2192992A274FC1A836BA3C23A3FEEBBD454D4423643CE80E2A9AC94FA54CA49F"}}) {
    EXPECT_EQ(FSSL.CalcHash("abc", k.d, TSSLHashOutput::outHexa), k.hex);
    // A hash check is equality: the digest inside a longer value is no match.
    const std::string bruto = FSSL.CalcHash("abc", k.d, TSSLHashOutput::outBinary);
    EXPECT_TRUE(FSSL.ValidarHash("abc", k.d, bruto));
    EXPECT_FALSE(FSSL.ValidarHash("abc", k.d, "\x01" + bruto));
    EXPECT_FALSE(FSSL.ValidarHash("abc", k.d, bruto.substr(1)));
  }
}

TEST_P(CryptConformidade, AssinaturasConferemComOComandoOpenssl) {
  const std::string doc = "<infNFe Id=\"NFe35\"><ide><cUF>35</cUF></ide></infNFe>";
  struct Caso { TSSLDgst d; const char* nome; };
  for (const Caso& k : {Caso{TSSLDgst::dgstSHA1, "sha1"}, Caso{TSSLDgst::dgstSHA256, "sha256"},
                        Caso{TSSLDgst::dgstSHA512, "sha512"}}) {
    SCOPED_TRACE(k.nome);
    const std::string nossa = FSSL.CalcHash(doc, k.d, TSSLHashOutput::outBinary, true);
    EXPECT_EQ(nossa.size(), 256u);  // 2048-bit key, most significant byte first
    EXPECT_TRUE(teste::OpensslVerifica(Pki() / "a1.pem", k.nome, doc, nossa));
    const std::string deles = teste::OpensslAssina(Pki() / "a1.key", k.nome, doc);
    EXPECT_EQ(nossa, deles);  // PKCS#1 v1.5 is deterministic: same key, same signature
    EXPECT_TRUE(FSSL.ValidarHash(doc, k.d, deles, true));
    EXPECT_FALSE(FSSL.ValidarHash(doc + " ", k.d, deles, true));
    std::string adulterada = deles;
    adulterada[10] = static_cast<char>(adulterada[10] ^ 1);
    EXPECT_FALSE(FSSL.ValidarHash(doc, k.d, adulterada, true));
  }
  EXPECT_EQ(FSSL.CalcHash(doc, TSSLDgst::dgstSHA256, TSSLHashOutput::outBase64, true),
            CodificarBase64(teste::OpensslAssina(Pki() / "a1.key", "sha256", doc)));
}

INSTANTIATE_TEST_SUITE_P(Provedores, CryptConformidade,
                         ::testing::Values(TProvedor{"OpenSSL", &PrepararOpenSSL,
                                                     TSSLTipoCertificado::tpcA1},
                                           TProvedor{"Token", &PrepararToken,
                                                     TSSLTipoCertificado::tpcA3}),
                         [](const auto& p) { return std::string(p.param.Nome); });

// The same document signed with the PFX key and with the token key verifies under the same
// certificate.
TEST(CryptConformidadeCruzada, PfxETokenAssinamIgual) {
  TDFeSSL a1, a3;
  PrepararOpenSSL(a1);
  PrepararToken(a3);
  const std::string doc = "documento de teste";
  const std::string s1 = a1.CalcHash(doc, TSSLDgst::dgstSHA256, TSSLHashOutput::outBinary, true);
  const std::string s3 = a3.CalcHash(doc, TSSLDgst::dgstSHA256, TSSLHashOutput::outBinary, true);
  EXPECT_EQ(s1, s3);
  EXPECT_TRUE(a1.ValidarHash(doc, TSSLDgst::dgstSHA256, s3, true));
  EXPECT_TRUE(a3.ValidarHash(doc, TSSLDgst::dgstSHA256, s1, true));
  EXPECT_EQ(a1.CertTipo(), TSSLTipoCertificado::tpcA1);
  EXPECT_EQ(a3.CertTipo(), TSSLTipoCertificado::tpcA3);
}

}  // namespace
}  // namespace zelt
