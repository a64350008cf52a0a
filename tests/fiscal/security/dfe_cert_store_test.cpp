// tests/fiscal/security/dfe_cert_store_test.cpp
// The certificate store: A3 on the token by serial number with its PIN rules, A1 in the store
// folder, PFX bytes, listing and the application's picker, and the store's refusals.
#include <gtest/gtest.h>

#include <cstdlib>

#include "apoio_teste.hpp"
#include "fiscal/security/dfe_cert_store.hpp"
#include "fiscal/security/dfe_excecoes.hpp"
#include "fiscal/security/openssl_util.hpp"
#include "pki_teste.hpp"
#include "platform/core/arquivos.hpp"
#include "platform/core/hash.hpp"

namespace zelt {
namespace {

using teste::MensagemDe;
using teste::PastaTemporaria;
using teste::Pki;

void PrepararStore(TDFeSSL& ssl, const std::string& senha) {
  ssl.SetSSLCryptLib(TSSLCryptLib::cryWinCrypt);
  ssl.SetModuloPKCS11(Pki().ModuloPKCS11);
  ssl.SetSenha(senha);
}

// The user's store folder under a temporary XDG_DATA_HOME, restored afterwards.
class PastaDoUsuario {
 public:
  PastaDoUsuario() {
    if (const char* v = std::getenv("XDG_DATA_HOME")) FAnterior = v;
    ::setenv("XDG_DATA_HOME", FPasta.Texto().c_str(), 1);
    std::filesystem::create_directories(FPasta.Caminho() / "zelt/certs/My");
  }
  ~PastaDoUsuario() {
    if (FAnterior.empty()) ::unsetenv("XDG_DATA_HOME");
    else ::setenv("XDG_DATA_HOME", FAnterior.c_str(), 1);
  }
  std::filesystem::path Store() const { return FPasta.Caminho() / "zelt/certs/My"; }

 private:
  PastaTemporaria FPasta;
  std::string FAnterior;
};

TEST(CertStore, A3NoTokenPorNumeroDeSerie) {
  for (const char* serie : {"8A1B2C3D4E5F6071", "00 8a1b 2c3d 4e5f 6071"}) {  // compared as numbers
    SCOPED_TRACE(serie);
    TDFeSSL ssl;
    PrepararStore(ssl, "1234");
    ssl.SetNumeroSerie(serie);
    EXPECT_EQ(ssl.CertTipo(), TSSLTipoCertificado::tpcA3);
    EXPECT_EQ(ssl.CertCNPJ(), "12345678000195");
    EXPECT_NE(SeriaisComPIN().find("8A1B2C3D4E5F6071,"), std::string::npos);
    // The key never leaves the card.
    try {
      ssl.SSLCryptClass().CertPFXData();
      ADD_FAILURE() << "exportou a chave do cartão";
    } catch (const EZeltDFeExceptionNoPrivateKey& e) {
      EXPECT_STREQ(e.what(), "Certificado não permite Exportar Chave Privada.");
    }
  }
  EXPECT_EQ(SeriaisComPIN().find("8A1B2C3D4E5F6071,"), std::string::npos);  // unloaded: PIN gone

  PastaDoUsuario usuario;
  TDFeSSL ssl;
  PrepararStore(ssl, "1234");
  ssl.SetNumeroSerie("abcdef");
  EXPECT_EQ(MensagemDe([&] { ssl.CarregarCertificado(); }),
            "Certificado Série: \"ABCDEF\", não encontrado!");
  EXPECT_FALSE(ssl.CertificadoLido());

  // A token library that is not there is what the message names, not the serial number: a
  // missing file, and a file that is no PKCS#11 library.
  const std::string naoBiblioteca = (usuario.Store() / "nao-e-biblioteca.so").string();
  GravarArquivo(naoBiblioteca, "texto");
  for (const auto& [modulo, como] :
       {std::pair<std::string, std::string>{"/nenhuma/pasta/libtoken.so", "não encontrada"},
        {naoBiblioteca, "não pôde ser carregada"}}) {
    TDFeSSL semModulo;
    PrepararStore(semModulo, "1234");
    semModulo.SetModuloPKCS11(modulo);
    semModulo.SetNumeroSerie(Pki().SerieA1);
    const std::string m = MensagemDe([&] { semModulo.CarregarCertificado(); });
    EXPECT_EQ(m.rfind("Biblioteca PKCS#11 do token \"" + modulo + "\" " + como, 0), 0u) << m;
    EXPECT_FALSE(semModulo.CertificadoLido());
  }
}

TEST(CertStore, PinUmaVezPorProcesso) {
  TDFeSSL primeiro;
  PrepararStore(primeiro, "1234");
  primeiro.SetNumeroSerie(Pki().SerieA1);
  primeiro.CarregarCertificado();
  ASSERT_NE(SeriaisComPIN().find(Pki().SerieA1 + ","), std::string::npos);

  // A second component in the same process: the card already has the PIN, so a wrong one is
  // never offered, and its key signs.
  {
    TDFeSSL segundo;
    PrepararStore(segundo, "9999");
    segundo.SetNumeroSerie(Pki().SerieA1);
    EXPECT_NO_THROW(segundo.CarregarCertificado());
    EXPECT_EQ(segundo.CalcHash("x", TSSLDgst::dgstSHA256, TSSLHashOutput::outBinary, true).size(),
              256u);
    EXPECT_EQ(segundo.Senha().Texto(), "9999");
  }

  // Unloaded, the PIN goes with it: the next load gives it again, and a wrong one is refused
  // and forgotten.
  primeiro.DescarregarCertificado();
  EXPECT_EQ(SeriaisComPIN().find(Pki().SerieA1 + ","), std::string::npos);
  TDFeSSL terceiro;
  PrepararStore(terceiro, "9999");
  terceiro.SetNumeroSerie(Pki().SerieA1);
  EXPECT_EQ(MensagemDe([&] { terceiro.CarregarCertificado(); }),
            "O cartão não pode ser acessado porque o PIN errado foi apresentado.");
  EXPECT_EQ(terceiro.Senha().Texto(), "");
  EXPECT_FALSE(terceiro.CertificadoLido());
  EXPECT_EQ(SeriaisComPIN().find(Pki().SerieA1 + ","), std::string::npos);
}

TEST(CertStore, RespostasDoCartaoAoPIN) {
  struct Caso { unsigned long codigo; bool levantarOutros; const char* mensagem; };
  for (const Caso& k : {
           Caso{0x000, true, ""},                            // CKR_OK
           Caso{0x100, true, ""},                            // already logged in
           Caso{0x0E0, true, ""},                            // no token
           Caso{0x0A0, false, "O cartão não pode ser acessado porque o PIN errado foi apresentado."},
           Caso{0x0A4, false, "O cartão não pode ser acessado porque o número máximo de tentativas de entrada de PIN foi atingido"},
           Caso{0x005, true, "Falha ao Definir PIN do Certificado. Erro: 00000005"},
           Caso{0x005, false, ""}}) {
    SCOPED_TRACE(k.codigo);
    if (*k.mensagem)
      EXPECT_EQ(MensagemDe([&] { VerificarRetornoPIN(k.codigo, k.levantarOutros); }), k.mensagem);
    else
      EXPECT_NO_THROW(VerificarRetornoPIN(k.codigo, k.levantarOutros));
  }
}

TEST(CertStore, A1NaPastaDoStore) {
  PastaDoUsuario usuario;
  const std::string pfx = LerArquivo(Pki() / "outra.pfx");
  GravarArquivo(usuario.Store() / "outra.pfx", pfx);
  GravarArquivo(usuario.Store() / "ilegivel.p12", "nada");

  TDFeSSL ssl;
  PrepararStore(ssl, "1234");
  ssl.SetNumeroSerie("11");
  EXPECT_EQ(ssl.CertTipo(), TSSLTipoCertificado::tpcA1);
  EXPECT_EQ(ssl.CertRazaoSocial(), "OUTRA EMPRESA SA");
  EXPECT_EQ(ssl.SSLCryptClass().CertPFXData(), pfx);
  const std::string assinatura =
      ssl.CalcHash("abc", TSSLDgst::dgstSHA1, TSSLHashOutput::outBinary, true);
  EXPECT_TRUE(teste::OpensslVerifica(Pki() / "outra.pem", "sha1", "abc", assinatura));

  ssl.SetStoreName("../fora");
  ssl.SetStoreLocation(TSSLStoreLocation::slLocalMachine);
  ssl.SetNumeroSerie("12");
  EXPECT_EQ(MensagemDe([&] { ssl.CarregarCertificado(); }),
            "TDFeWinCrypt. Erro ao abrir StoreName: ../fora Location: 1");
}

TEST(CertStore, ListaESeletorDaAplicacao) {
  PastaDoUsuario usuario;
  GravarArquivo(usuario.Store() / "outra.pfx", LerArquivo(Pki() / "outra.pfx"));
  TDFeSSL ssl;
  PrepararStore(ssl, "1234");

  EXPECT_EQ(MensagemDe([&] { ssl.SelecionarCertificado(); }),
            "Selecione um Certificado: nenhum seletor de certificados definido");

  std::vector<std::string> vistos;
  std::string escolha = "11";
  ssl.OnSelecionarCertificado = [&](const TListaCertificados& lista) {
    vistos.clear();
    for (const TDadosCertificado& d : lista) {
      vistos.push_back(d.NumeroSerie + " " + d.RazaoSocial());
      EXPECT_EQ(d.Tipo, TSSLTipoCertificado::tpcDesconhecido);
    }
    return escolha;
  };
  EXPECT_EQ(ssl.SelecionarCertificado(), "11");
  EXPECT_EQ(vistos, (std::vector<std::string>{"8A1B2C3D4E5F6071 EMPRESA TESTE LTDA",
                                              "11 OUTRA EMPRESA SA"}));
  EXPECT_TRUE(ssl.CertificadoLido());
  EXPECT_EQ(ssl.NumeroSerie(), "11");
  EXPECT_EQ(ssl.CertCNPJ(), "11222333000181");

  escolha.clear();  // cancelled: nothing loaded
  EXPECT_EQ(ssl.SelecionarCertificado(), "");
  EXPECT_FALSE(ssl.CertificadoLido());
}

// A store file exported without a password is listed and loaded alike: the picker never shows
// a certificate that then cannot be loaded by its serial number.
TEST(CertStore, MesmaRegraDeSenhaAoListarEAoCarregar) {
  PastaDoUsuario usuario;
  {
    ossl::X509Ptr cert;
    ossl::PKeyPtr chave;
    std::string erro;
    ASSERT_TRUE(ossl::LerPFX(LerArquivo(Pki() / "outra.pfx"), "1234", cert, chave, erro)) << erro;
    GravarArquivo(usuario.Store() / "sem_senha.pfx", ossl::ExportarPFX(cert.get(), chave.get(), ""));
  }
  GravarArquivo(usuario.Store() / "so_certificado.pfx", LerArquivo(Pki() / "sochave.pfx"));
  TDFeSSL ssl;
  PrepararStore(ssl, "1234");
  std::vector<std::string> listados;
  ssl.OnSelecionarCertificado = [&](const TListaCertificados& lista) {
    for (const TDadosCertificado& d : lista) listados.push_back(d.NumeroSerie);
    return std::string("11");
  };
  EXPECT_EQ(ssl.SelecionarCertificado(), "11");
  // The token's certificate and the file's; the PFX without a key is not offered.
  EXPECT_EQ(listados, (std::vector<std::string>{"8A1B2C3D4E5F6071", "11"}));
  EXPECT_TRUE(ssl.CertificadoLido());
  EXPECT_EQ(ssl.CertRazaoSocial(), "OUTRA EMPRESA SA");
  EXPECT_EQ(ssl.CalcHash("abc", TSSLDgst::dgstSHA1, TSSLHashOutput::outBinary, true).size(), 256u);
}

// A card that needs a PIN when the settings hold none asks the application (as the picker
// does), once per certificate and process; the PIN is never stored in the settings. Without a
// prompt, or when the user cancels, the key is refused when it is used.
TEST(CertStore, PINPedidoAAplicacao) {
  const std::string kChaveFechada =
      "O recipiente da chave não pôde ser aberto (PIN do cartão não informado ou chave ausente)";
  {
    TDFeSSL ssl;
    PrepararStore(ssl, "");
    ssl.SetNumeroSerie(Pki().SerieA1);
    EXPECT_EQ(MensagemDe([&] { ssl.CalcHash("x", TSSLDgst::dgstSHA256, TSSLHashOutput::outBinary, true); }),
              kChaveFechada);
  }
  int pedidos = 0;
  std::string pedidoPara;
  const auto pedir = [&](const char* pin) {
    return [&, pin](const TDadosCertificado& d) {
      ++pedidos;
      pedidoPara = d.NumeroSerie;
      return TSegredo(std::string_view(pin));
    };
  };
  {
    TDFeSSL ssl;
    PrepararStore(ssl, "");
    ssl.OnPedirPIN = pedir("");  // cancelled
    ssl.SetNumeroSerie(Pki().SerieA1);
    EXPECT_EQ(MensagemDe([&] { ssl.CalcHash("x", TSSLDgst::dgstSHA256, TSSLHashOutput::outBinary, true); }),
              kChaveFechada);
    EXPECT_EQ(pedidos, 1);
  }
  {
    TDFeSSL ssl;
    PrepararStore(ssl, "");
    ssl.OnPedirPIN = pedir("8888");  // wrong: refused with the card's message
    ssl.SetNumeroSerie(Pki().SerieA1);
    EXPECT_EQ(MensagemDe([&] { ssl.CarregarCertificado(); }),
              "O cartão não pode ser acessado porque o PIN errado foi apresentado.");
  }
  {
    // Typed again: the card is not offered a PIN it refused.
    TDFeSSL ssl;
    PrepararStore(ssl, "");
    ssl.OnPedirPIN = pedir("8888");
    ssl.SetNumeroSerie(Pki().SerieA1);
    EXPECT_EQ(MensagemDe([&] { ssl.CarregarCertificado(); }),
              "O PIN informado já foi recusado por este cartão e não foi apresentado a ele de novo, "
              "para não bloqueá-lo.");
  }
  pedidos = 0;
  TDFeSSL ssl;
  PrepararStore(ssl, "");
  ssl.OnPedirPIN = pedir("1234");
  ssl.SetNumeroSerie(Pki().SerieA1);
  EXPECT_EQ(ssl.CalcHash("x", TSSLDgst::dgstSHA256, TSSLHashOutput::outBinary, true).size(), 256u);
  EXPECT_EQ(pedidos, 1);
  EXPECT_EQ(pedidoPara, Pki().SerieA1);
  EXPECT_EQ(ssl.Senha().Texto(), "");  // never stored
  TDFeSSL outro;  // the card has the PIN for this process: not asked again
  PrepararStore(outro, "");
  outro.OnPedirPIN = pedir("1234");
  outro.SetNumeroSerie(Pki().SerieA1);
  EXPECT_EQ(outro.CalcHash("y", TSSLDgst::dgstSHA256, TSSLHashOutput::outBinary, true).size(), 256u);
  EXPECT_EQ(pedidos, 1);
}

TEST(CertStore, DadosPFXEDigestsRecusados) {
  TDFeSSL ssl;
  PrepararStore(ssl, "1234");
  struct Caso { std::string pfx; const char* senha; const char* mensagem; };
  for (const Caso& k : {
           Caso{"isto não é um PFX", "1234", "O arquivo do certificado A1 não é um PFX válido (ou está danificado)"},
           Caso{LerArquivo(Pki() / "a1.pfx"), "errada", "A senha do certificado A1 está errada"},
           Caso{LerArquivo(Pki() / "sochave.pfx"), "1234", "O arquivo do certificado A1 não contém a chave privada do certificado"}}) {
    SCOPED_TRACE(k.mensagem);
    ssl.SetSenha(k.senha);
    ssl.SetDadosPFX(k.pfx);
    EXPECT_EQ(MensagemDe([&] { ssl.CarregarCertificado(); }), k.mensagem);
    EXPECT_FALSE(ssl.CertificadoLido());
    ssl.SetDadosPFX("");
  }
  ssl.SetSenha("1234");
  ssl.SetDadosPFX(LerArquivo(Pki() / "a1.pfx"));
  EXPECT_EQ(ssl.CertTipo(), TSSLTipoCertificado::tpcA1);  // PFX bytes: an A1 certificate
  EXPECT_EQ(ssl.SSLCryptClass().CertPFXData(), LerArquivo(Pki() / "a1.pfx"));

  EXPECT_EQ(MensagemDe([&] { ssl.CalcHash("abc", TSSLDgst::dgstRMD160); }),
            "Digest dgstRMD160 não suportado em TDFeWinCrypt");
  EXPECT_EQ(MensagemDe([&] { ssl.CalcHash("abc", TSSLDgst::dgstMD2); }),
            "O Provedor de Criptografia não suporta o algoritmo: dgstMD2");
}

TEST(CertStore, CertificadoPublicoSoVerifica) {
  TDFeSSL ssl;
  PrepararStore(ssl, "1234");
  EXPECT_FALSE(ssl.CarregarCertificadoPublico(""));
  EXPECT_FALSE(ssl.CarregarCertificadoPublico("////"));
  ASSERT_TRUE(ssl.CarregarCertificadoPublico(CodificarBase64(LerArquivo(Pki() / "a1.der"))));
  EXPECT_EQ(ssl.DadosCertificado().Tipo, TSSLTipoCertificado::tpcDesconhecido);
  const std::string deles = teste::OpensslAssina(Pki() / "a1.key", "sha1", "abc");
  EXPECT_TRUE(ssl.ValidarHash("abc", TSSLDgst::dgstSHA1, deles, true));
}

}  // namespace
}  // namespace zelt
