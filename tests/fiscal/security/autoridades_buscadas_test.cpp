// tests/fiscal/security/autoridades_buscadas_test.cpp
// The signer's authority that nothing ships, fetched from the address its certificate names
// (a local repository on 127.0.0.1, support/repositorio_aia.hpp), over a PKI made for each
// test by gerar_pki_aia.sh whose root the settings trust as they would an ICP-Brasil root; and
// the holder and usage rules of the signer, on certificates of the same PKI.
#include "fiscal/security/confianca_assinatura.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "support/repositorio_aia.hpp"

namespace zelt {
namespace {

namespace fs = std::filesystem;

TDateTime AiaDaquiAUmaHora() { return TDateTime::FromUnixSeconds(static_cast<long long>(std::time(nullptr)) + 3600); }

std::vector<fs::path> AiaGuardados(const fs::path& pasta) {
  std::vector<fs::path> r;
  std::error_code ec;
  for (fs::directory_iterator it(pasta, ec), fim; !ec && it != fim; it.increment(ec)) r.push_back(it->path());
  return r;
}

unsigned AiaModo(const fs::path& p) {
  struct stat s {};
  return ::stat(p.c_str(), &s) == 0 ? (s.st_mode & 07777) : 0;
}

TEST(AutoridadesBuscadas, BuscaUmaVezGuardaESemRedeServeDaPasta) {
  teste::RepositorioAia repo;
  TOpcoesConfianca opcoes;
  opcoes.CaminhoConfiancaAdicional = (repo.Pki() / "raiz.pem").string();
  opcoes.PastaAutoridades = (repo.Pasta() / "AutoridadesICP").string();

  // Without the folder nothing is fetched: the missing authority is named, as before.
  TOpcoesConfianca semPasta = opcoes;
  semPasta.PastaAutoridades.clear();
  EXPECT_EQ(AvaliarCertificadoAssinante(repo.Certificado("s-ok"), AiaDaquiAUmaHora(), "12345678000195", semPasta).Falhas,
            std::vector<std::string>{"certificado não emitido pela ICP-Brasil (autoridade \"C=BR, O=ICP-Brasil, "
                                     "CN=AC TESTE AIA RFB v5\" não reconhecida)"});

  // PKCS#7 (DER) at the address; then PEM behind a redirect on the same host.
  for (const char* assinante : {"s-ok", "s-mesmo-host"}) {
    SCOPED_TRACE(assinante);
    const TConfiancaCertificado r =
        AvaliarCertificadoAssinante(repo.Certificado(assinante), AiaDaquiAUmaHora(), "12345678000195", opcoes);
    EXPECT_EQ(r.Falhas, std::vector<std::string>{});
    EXPECT_TRUE(r.Confiavel());
  }
  const std::vector<fs::path> guardados = AiaGuardados(opcoes.PastaAutoridades);
  ASSERT_EQ(guardados.size(), 2u);
  EXPECT_EQ(AiaModo(opcoes.PastaAutoridades), 0700u);
  std::vector<std::string> conteudos;
  for (const fs::path& g : guardados) {
    EXPECT_EQ(AiaModo(g), 0600u) << g;
    conteudos.push_back(teste::LerTexto(g));
  }
  std::sort(conteudos.begin(), conteudos.end());
  std::vector<std::string> esperados = {teste::LerTexto(repo.Pki() / "inter.pem"),
                                        teste::LerTexto(repo.Pki() / "inter2.pem")};
  std::sort(esperados.begin(), esperados.end());
  EXPECT_EQ(conteudos, esperados);

  // The repository gone: the kept authority serves, for the same signer and for another one
  // of the same authority never seen before.
  repo.Parar();
  for (const char* assinante : {"s-ok", "s-lento", "s-sem-servidor"}) {
    SCOPED_TRACE(assinante);
    const TConfiancaCertificado r =
        AvaliarCertificadoAssinante(repo.Certificado(assinante), AiaDaquiAUmaHora(), "12345678000195", opcoes);
    EXPECT_EQ(r.Falhas, std::vector<std::string>{});
  }
}

TEST(AutoridadesBuscadas, OQueNaoLevaAUmaRaizOuNaoVemATempoNaoEConfiavel) {
  teste::RepositorioAia repo;
  const std::string base = repo.Base();
  const std::string naoDisponivel = "cadeia não verificada: AC TESTE AIA RFB v5 não disponível (não foi possível obtê-la de ";
  struct Caso {
    const char* assinante;
    std::string falha;  // the chain's line
    bool naoVerificada;
  };
  const Caso casos[] = {
      {"s-alheia",
       "certificado não emitido pela ICP-Brasil (a autoridade obtida \"AC ALHEIA SSL\" (" + base +
           "/inter-alheia.crt) não leva a uma raiz da ICP-Brasil: autoridade \"C=BR, O=Outra PKI, CN=RAIZ ALHEIA\" "
           "não reconhecida)",
       false},
      {"s-nao-icp",
       "certificado não emitido pela ICP-Brasil (a autoridade obtida \"RAIZ ALHEIA\" (" + base +
           "/outra-raiz.crt) não leva a uma raiz da ICP-Brasil: autoridade \"C=BR, O=Outra PKI, CN=RAIZ ALHEIA\" "
           "não reconhecida)",
       false},
      {"s-errada",
       "certificado não emitido pela ICP-Brasil (" + base +
           "/inter2.cer não trouxe a autoridade que assinou \"LOJA TESTE LTDA:12345678000195\")",
       false},
      {"s-grande", naoDisponivel + base + "/grande/inter.crt: resposta maior que 262144 bytes)", true},
      {"s-lento", naoDisponivel + base + "/lento/inter.crt: tempo esgotado (1500 ms))", true},
      {"s-outro-host",
       naoDisponivel + base + "/outro-host/inter.crt: redirecionamento para outro endereço recusado (http://localhost:" +
           base.substr(base.rfind(':') + 1) + "/inter.crt))",
       true},
      {"s-sem-servidor", naoDisponivel + "http://127.0.0.1:1/inter.crt: servidor inacessível)", true},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.assinante);
    TOpcoesConfianca opcoes;
    opcoes.CaminhoConfiancaAdicional = (repo.Pki() / "raiz.pem").string();
    opcoes.PastaAutoridades = (repo.Pasta() / (std::string("guardadas-") + c.assinante)).string();
    opcoes.TempoLimiteBuscaMs = 1500;
    const TConfiancaCertificado r =
        AvaliarCertificadoAssinante(repo.Certificado(c.assinante), AiaDaquiAUmaHora(), "12345678000195", opcoes);
    EXPECT_FALSE(r.IcpBrasil);
    EXPECT_FALSE(r.Confiavel());
    EXPECT_EQ(r.CadeiaNaoVerificada, c.naoVerificada);
    // Only the chain failed: the rest of the verdict holds.
    EXPECT_TRUE(r.ValidoNaAssinatura && r.DoEmitente && r.ParaAssinatura);
    ASSERT_EQ(r.Falhas.size(), 1u);
    EXPECT_EQ(r.Falhas[0], c.falha);
    EXPECT_EQ(AiaGuardados(opcoes.PastaAutoridades), std::vector<fs::path>{});
  }
}

TEST(AutoridadesBuscadas, TitularEUsoComoAIcpBrasilDefine) {
  teste::RepositorioAia repo;
  const std::string improprio = "certificado impróprio para assinar documentos (uso da chave: ";
  struct Caso {
    const char* assinante;
    const char* emitente;
    std::vector<std::string> falhas;
  };
  const Caso casos[] = {
      // The shop's CNPJ inside O and OU values counts for nothing; the CN has no number.
      {"u-ou", "12345678000195",
       {"CNPJ do certificado diferente do emitente (certificado sem número, emitente 12345678000195)"}},
      {"u-ou-outro", "12345678000195",
       {"CNPJ do certificado diferente do emitente (certificado 11222333000181, emitente 12345678000195)"}},
      // The subject alternative name's CNPJ, with or without the CN's, is the holder's.
      {"u-outro-nome", "12345678000195", {}},
      {"u-outro-nome-vence", "12345678000195",
       {"CNPJ do certificado diferente do emitente (certificado 11222333000181, emitente 12345678000195)"}},
      {"u-cpf", "12345678909", {}},
      {"u-tls", "12345678000195",
       {improprio + "com digitalSignature ou nonRepudiation; autoridade certificadora: não; uso estendido: "
                    "serverAuth (não permite assinar documentos))"}},
      {"u-ca", "12345678000195",
       {improprio + "com digitalSignature ou nonRepudiation; autoridade certificadora: sim; uso estendido: ausente)"}},
      {"u-sem-ds", "12345678000195",
       {improprio + "sem digitalSignature nem nonRepudiation; autoridade certificadora: não; uso estendido: "
                    "clientAuth (permite assinar))"}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.assinante);
    const TConfiancaCertificado r = AvaliarCertificadoAssinante(repo.Certificado(c.assinante), AiaDaquiAUmaHora(),
                                                                c.emitente, (repo.Pki() / "raiz.pem").string());
    EXPECT_EQ(r.Falhas, c.falhas);
    EXPECT_EQ(r.Confiavel(), c.falhas.empty());
    EXPECT_TRUE(r.IcpBrasil);
  }
}

}  // namespace
}  // namespace zelt
