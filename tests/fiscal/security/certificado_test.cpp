// tests/fiscal/security/certificado_test.cpp
// Certificate data and loading: the parts of a distinguished name, the holder's number from the
// subject or the ICP-Brasil subject alternative name, the loading order and the source setters,
// the URL source with its local cache, the document-CNPJ check, and the OpenSSL provider's own
// refusals and messages.
#include <gtest/gtest.h>

#include <chrono>
#include <sys/stat.h>

#include "apoio_teste.hpp"
#include "fiscal/security/dfe_openssl.hpp"
#include "http_falso.hpp"
#include "pki_teste.hpp"
#include "platform/core/arquivos.hpp"

namespace zelt {
namespace {

using teste::MensagemDe;
using teste::PastaTemporaria;
using teste::Pki;

TEST(Certificado, PartesDoNome) {
  struct Caso { const char* subject; const char* razao; const char* cnpj; };
  for (const Caso& k : {
           Caso{"C=BR, O=ICP-Brasil, CN=EMPRESA X LTDA:12345678000195, OU=AR", "EMPRESA X LTDA", "12345678000195"},
           Caso{"CN=EMPRESA X LTDA:12345678000199, OU=AR", "EMPRESA X LTDA", ""},  // bad check digits
           Caso{"CN=FULANO DE TAL:12345678909, OU=AR", "FULANO DE TAL", "12345678909"},
           Caso{"CN=NOME SEM NUMERO, O=ICP-Brasil", "NOME SEM NUMERO", ""},
           Caso{"CN=SO O NOME", "SO O NOME", ""},
           Caso{"O=ICP-Brasil, OU=sem nome comum", "", ""}}) {
    SCOPED_TRACE(k.subject);
    TDadosCertificado d;
    d.SetSubjectName(k.subject);
    EXPECT_EQ(d.RazaoSocial(), k.razao);
    EXPECT_EQ(d.CNPJ, k.cnpj);
  }
  struct CasoEmissor { const char* issuer; const char* certificadora; };
  for (const CasoEmissor& k : {CasoEmissor{"C=BR, O=ICP-Brasil, CN=AC SOLUTI Multipla v5 RFB, OU=x", "AC SOLUTI Multipla v5"},
                               CasoEmissor{"CN=AC TESTE, O=ICP-Brasil", "AC TESTE"},
                               CasoEmissor{"CN=AC FINAL", "AC FINAL"},
                               CasoEmissor{"O=sem CN", ""}}) {
    TDadosCertificado d;
    d.SetIssuerName(k.issuer);
    EXPECT_EQ(d.Certificadora(), k.certificadora) << k.issuer;
  }
}

// The OpenSSL provider over the test certificates: where the holder's number comes from.
TEST(Certificado, DadosDosCertificadosDeTeste) {
  struct Caso { const char* pfx; const char* razao; const char* cnpj; const char* serie; };
  for (const Caso& k : {Caso{"a1.pfx", "EMPRESA TESTE LTDA", "12345678000195", "8A1B2C3D4E5F6071"},
                        Caso{"san.pfx", "EMPRESA SO SAN LTDA", "11222333000181", "0102030405"},  // SAN only
                        Caso{"cpf.pfx", "FULANO DE TAL", "12345678909", "0C0D0E"},  // 2.16.76.1.3.1
                        Caso{"outra.pfx", "OUTRA EMPRESA SA", "11222333000181", "11"}}) {
    SCOPED_TRACE(k.pfx);
    TDFeSSL ssl;
    ssl.SetSSLCryptLib(TSSLCryptLib::cryOpenSSL);
    ssl.SetSenha("1234");
    ssl.SetArquivoPFX(Pki() / k.pfx);
    EXPECT_EQ(ssl.CertRazaoSocial(), k.razao);
    EXPECT_EQ(ssl.CertCNPJ(), k.cnpj);
    EXPECT_EQ(ssl.CertNumeroSerie(), k.serie);
    EXPECT_EQ(ssl.CertTipo(), TSSLTipoCertificado::tpcA1);
  }
  TDFeSSL ssl;
  ssl.SetSSLCryptLib(TSSLCryptLib::cryOpenSSL);
  ssl.SetSenha("1234");
  ssl.SetArquivoPFX(Pki() / "expirado.pfx");
  int a, m, d, h, n, s, ms;
  ssl.CertDataVenc().DecodeDateTime(a, m, d, h, n, s, ms);
  std::time_t t = 1609502400;  // 2021-01-01 12:00:00 UTC, in the machine's local time
  std::tm local{};
  localtime_r(&t, &local);
  EXPECT_EQ(a, local.tm_year + 1900);
  EXPECT_EQ(m, local.tm_mon + 1);
  EXPECT_EQ(d, local.tm_mday);
  EXPECT_EQ(h, local.tm_hour);
}

TEST(Certificado, OpenSSLRecusasEMensagens) {
  TDFeSSL ssl;
  ssl.SetSSLCryptLib(TSSLCryptLib::cryOpenSSL);
  EXPECT_EQ(ssl.SSLCryptClass().Versao().rfind("OpenSSL 3", 0), 0u);
  ssl.SetArquivoPFX(Pki() / "a1.pfx");
  ssl.SetSenha("errada");
  EXPECT_EQ(MensagemDe([&] { ssl.CarregarCertificado(); }), "A senha do certificado A1 está errada");
  EXPECT_FALSE(ssl.CertificadoLido());
  ssl.SetDadosPFX("isto não é um PFX");
  EXPECT_EQ(MensagemDe([&] { ssl.CarregarCertificado(); }),
            "O arquivo do certificado A1 não é um PFX válido (ou está danificado)");
  ssl.SetDadosPFX("");

  ssl.SetNumeroSerie("8A1B2C3D4E5F6071");
  EXPECT_EQ(MensagemDe([&] { ssl.CarregarCertificado(); }),
            "\"CarregarCertificadoDeNumeroSerie\" não suportado em: TDFeOpenSSL");
  EXPECT_EQ(MensagemDe([&] { ssl.LerCertificadosStore(); }),
            "\"LerCertificadosStore\" não suportado em: TDFeOpenSSL");
  EXPECT_EQ(MensagemDe([&] { ssl.SelecionarCertificado(); }),
            "\"SelecionarCertificado\" não suportado em: TDFeOpenSSL");

  TDFeSSL base;  // cryNone: the base refuses what needs a library
  base.SetDadosPFX("x");
  EXPECT_EQ(MensagemDe([&] { base.CarregarCertificado(); }),
            "\"CarregarCertificadoDeDadosPFX\" não implementado em: TDFeSSLCryptClass");
  EXPECT_EQ(MensagemDe([&] { base.CalcHash("abc", TSSLDgst::dgstSHA1); }),
            "\"CalcHash\" não suportado em: TDFeSSLCryptClass");
  EXPECT_EQ(MensagemDe([&] { base.ValidarHash("abc", TSSLDgst::dgstSHA1, "h"); }),
            "\"ValidarHash\" não suportado em: TDFeSSLCryptClass");
  EXPECT_EQ(MensagemDe([&] { base.CarregarCertificadoPublico("abc"); }),
            "\"CarregarCertificadoPublico\" não suportado em: TDFeSSLCryptClass");
}

TEST(Certificado, FontesEOrdemDeCarga) {
  TDFeSSL ssl;
  ssl.SetSSLCryptLib(TSSLCryptLib::cryOpenSSL);
  EXPECT_EQ(MensagemDe([&] { ssl.CarregarCertificado(); }),
            "DadosPFX, ArquivoPFX, URLPFX ou NumeroSerie não especificados !");

  // Each source excludes the others (the URL keeps its cache file).
  ssl.SetDadosPFX("bytes");
  ssl.SetNumeroSerie(" 0a 1b ");
  EXPECT_EQ(ssl.NumeroSerie(), "0A1B");
  EXPECT_EQ(ssl.DadosPFX(), "");
  ssl.SetArquivoPFX("/x/a.pfx");
  EXPECT_EQ(ssl.NumeroSerie(), "");
  ssl.SetURLPFX("https://h/a.pfx");
  EXPECT_EQ(ssl.ArquivoPFX(), "/x/a.pfx");
  ssl.SetDadosPFX("bytes");
  EXPECT_EQ(ssl.ArquivoPFX(), "");
  EXPECT_EQ(ssl.URLPFX(), "");

  // A file source is read, and its bytes stay with the provider: loading only reads the
  // settings. A missing file is named.
  ssl.SetArquivoPFX(Pki() / "nao-ha.pfx");
  EXPECT_EQ(MensagemDe([&] { ssl.CarregarCertificado(); }),
            "Arquivo: " + Pki() / "nao-ha.pfx" + " não encontrado");
  ssl.SetSenha("1234");
  ssl.SetArquivoPFX(Pki() / "a1.pfx");
  ssl.CarregarCertificado();
  EXPECT_EQ(ssl.SSLCryptClass().CertPFXData(), LerArquivo(Pki() / "a1.pfx"));
  EXPECT_EQ(ssl.ArquivoPFX(), Pki() / "a1.pfx");
  EXPECT_EQ(ssl.DadosPFX(), "");

  // A new source or password unloads; emptying a source does not.
  ASSERT_TRUE(ssl.CertificadoLido());
  ssl.SetURLPFX("");
  EXPECT_TRUE(ssl.CertificadoLido());
  ssl.SetSenha("1234");
  EXPECT_TRUE(ssl.CertificadoLido());  // the same password
  ssl.SetSenha("4321");
  EXPECT_FALSE(ssl.CertificadoLido());
  ssl.SetSenha("1234");
  ssl.CarregarCertificado();
  ssl.SetArquivoPFX(Pki() / "outra.pfx");
  EXPECT_FALSE(ssl.CertificadoLido());
  EXPECT_EQ(ssl.CertRazaoSocial(), "OUTRA EMPRESA SA");  // loaded on demand

  // A swap of the crypto provider drops the loaded certificate.
  ssl.SetSSLCryptLib(TSSLCryptLib::cryWinCrypt);
  EXPECT_FALSE(ssl.CertificadoLido());
}

// The URL source: the cache file is kept while the certificate has more than 15 days, or was
// written today; otherwise the PFX is downloaded, and must belong to the same company.
class CertificadoDaURL : public ::testing::Test {
 protected:
  void SetUp() override {
    FRoteiro = std::make_shared<teste::TRoteiroHttp>();
    FSSL.SetSSLCryptLib(TSSLCryptLib::cryOpenSSL);
    FSSL.DefinirSSLHttpClass(std::make_unique<teste::THttpFalso>(FSSL, FRoteiro));
    FSSL.SetSenha("1234");
  }
  void Preparar(const char* cache, bool escritoHoje) {
    if (cache != nullptr) {
      GravarArquivo(Cache(), LerArquivo(Pki() / cache));
      if (!escritoHoje)
        std::filesystem::last_write_time(
            Cache(), std::filesystem::file_time_type::clock::now() - std::chrono::hours(48));
    }
    FSSL.SetArquivoPFX(Cache());
    FSSL.SetURLPFX(kURL);
  }
  std::string Cache() const { return FPasta / "cache/a1.pfx"; }
  static constexpr const char* kURL = "https://certs.local/a1.pfx";
  PastaTemporaria FPasta;
  std::shared_ptr<teste::TRoteiroHttp> FRoteiro;
  TDFeSSL FSSL;
};

TEST_F(CertificadoDaURL, CacheValidoNaoBaixa) {
  std::filesystem::create_directories(FPasta / "cache");
  struct Caso { const char* cache; bool hoje; };
  for (const Caso& k : {Caso{"d16.pfx", false}, Caso{"d15.pfx", true}}) {
    SCOPED_TRACE(k.cache);
    Preparar(k.cache, k.hoje);
    FSSL.CarregarCertificado();
    EXPECT_TRUE(FRoteiro->EventosAgora().empty());
    EXPECT_EQ(FSSL.CertNumeroSerie(), k.cache[2] == '6' ? "16" : "15");
  }
}

TEST_F(CertificadoDaURL, CacheVencendoBaixaDeNovo) {
  std::filesystem::create_directories(FPasta / "cache");
  Preparar("d15.pfx", false);
  FRoteiro->Resposta = LerArquivo(Pki() / "a1.pfx");
  FSSL.CarregarCertificado();
  EXPECT_EQ(FRoteiro->EventosAgora().front(), std::string("inicio GET ") + kURL);
  EXPECT_EQ(FSSL.CertNumeroSerie(), "8A1B2C3D4E5F6071");
  EXPECT_EQ(LerArquivo(Cache()), FRoteiro->Resposta);  // the cache now holds the new PFX
  struct stat st {};
  ASSERT_EQ(::stat(Cache().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_TRUE(FSSL.UseCertificateHTTP());  // switched off only for the download
}

TEST_F(CertificadoDaURL, SemCacheBaixaEGrava) {
  Preparar(nullptr, true);
  FRoteiro->Resposta = LerArquivo(Pki() / "outra.pfx");
  FSSL.CarregarCertificado();  // no cached CNPJ to compare with
  EXPECT_EQ(FSSL.CertCNPJ(), "11222333000181");
  EXPECT_EQ(LerArquivo(Cache()), FRoteiro->Resposta);
}

// A download that fails or is refused changes nothing but raising: the settings and the cache
// file stay as they were, the cached certificate stays loaded (and signs), and the refused
// certificate is used by no later call.
TEST_F(CertificadoDaURL, FalhasDoDownload) {
  std::filesystem::create_directories(FPasta / "cache");
  const std::string url = kURL;
  struct Caso { const char* nome; std::string resposta; int status; bool falhar; std::string mensagem; };
  const Caso casos[] = {
      {"outra empresa", LerArquivo(Pki() / "outra.pfx"), 200, false,
       "CNPJ do Certificado obtido de " + url + " é diferente do CNPJ atual"},
      {"404", "Não encontrado", 404, false, "Http erro 404, baixando Certificado de " + url},
      {"corpo vazio", "", 200, false, "Certificado obtido de " + url + " é inválido"},
      {"nao e PFX", "<html/>", 200, false, "Certificado obtido de " + url + " é inválido"},
      {"sem conexão", "", 0, true, "conexão recusada"},
  };
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.nome);
    Preparar("d15.pfx", false);
    const std::string antes = LerArquivo(Cache());
    FRoteiro->Resposta = k.resposta;
    FRoteiro->Status = k.status;
    FRoteiro->Falhar = k.falhar;
    EXPECT_EQ(MensagemDe([&] { FSSL.CarregarCertificado(); }), k.mensagem);
    EXPECT_EQ(LerArquivo(Cache()), antes);  // the cache is only replaced after a good download
    EXPECT_EQ(FSSL.URLPFX(), url);
    EXPECT_EQ(FSSL.ArquivoPFX(), Cache());
    EXPECT_EQ(FSSL.DadosPFX(), "");
    EXPECT_TRUE(FSSL.CertificadoLido());
    const std::size_t pedidos = FRoteiro->EventosAgora().size();
    EXPECT_EQ(FSSL.CertNumeroSerie(), "15");
    EXPECT_EQ(FSSL.CertCNPJ(), "12345678000195");
    const std::string assinatura = FSSL.CalcHash("abc", TSSLDgst::dgstSHA256, TSSLHashOutput::outBinary, true);
    EXPECT_TRUE(teste::OpensslVerifica(Pki() / "d15.pem", "sha256", "abc", assinatura));
    EXPECT_EQ(FRoteiro->EventosAgora().size(), pedidos);  // nothing fetched again
    FRoteiro->Falhar = false;
  }

  // With no cache there is nothing to keep: a refused download leaves nothing loaded.
  std::filesystem::remove(Cache());
  FRoteiro->Resposta = "<html/>";
  FRoteiro->Status = 200;
  EXPECT_EQ(MensagemDe([&] { FSSL.CarregarCertificado(); }), "Certificado obtido de " + url + " é inválido");
  EXPECT_FALSE(FSSL.CertificadoLido());
  EXPECT_FALSE(std::filesystem::exists(Cache()));

  // A cache file that does not load ends the load with its own failure; nothing is fetched.
  FRoteiro->Eventos.clear();
  GravarArquivo(Cache(), "estragado");
  FSSL.SetArquivoPFX(Cache());
  FSSL.SetURLPFX(kURL);
  EXPECT_EQ(MensagemDe([&] { FSSL.CarregarCertificado(); }),
            "O arquivo do certificado A1 não é um PFX válido (ou está danificado)");
  EXPECT_TRUE(FRoteiro->EventosAgora().empty());
}

TEST(Certificado, CNPJDoDocumentoContraOCertificado) {
  TDFeSSL ssl;
  ssl.SetSSLCryptLib(TSSLCryptLib::cryOpenSSL);
  ssl.SetSenha("1234");
  ssl.SetArquivoPFX(Pki() / "a1.pfx");  // 12.345.678/0001-95
  EXPECT_NO_THROW(ssl.ValidarCNPJCertificado("12.345.678/0001-95"));
  EXPECT_NO_THROW(ssl.ValidarCNPJCertificado("12345678000276"));  // another branch
  EXPECT_NO_THROW(ssl.ValidarCNPJCertificado("12345678909"));     // a CPF: nothing to check
  EXPECT_EQ(MensagemDe([&] { ssl.ValidarCNPJCertificado("11222333000181"); }),
            "O CNPJ do Documento é diferente do CNPJ do Certificado Digital");
  EXPECT_EQ(MensagemDe([&] { ssl.ValidarCNPJCertificado("12345678000100"); })
                .rfind("Erro CNPJ Documento: ", 0),
            0u);

  TDFeSSL cpf;  // a CPF certificate checks nothing
  cpf.SetSSLCryptLib(TSSLCryptLib::cryOpenSSL);
  cpf.SetSenha("1234");
  cpf.SetArquivoPFX(Pki() / "cpf.pfx");
  EXPECT_NO_THROW(cpf.ValidarCNPJCertificado("11222333000181"));
}

}  // namespace
}  // namespace zelt
