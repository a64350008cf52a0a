// tests/e2e/nfce_token_test.cpp
// A shop whose certificate lives on an A3 token, end to end: the real nfce program run as a
// sales system runs it ("nfce E 1 VENDA8.DBF"), its token a softhsm2 token of the test's own
// (its own SOFTHSM2_CONF, a PIN no other file holds) reached through the PKCS#11 library that
// nfce.ini names, against the authority simulator. The issue is authorized with the token's
// identity: the simulator records the token's certificate as the TLS client of every request,
// and the saved document's signature verifies (xmlsec1). A token that cannot sign for the shop
// (wrong PIN, no PIN in the settings, no token, a token holding another company's certificate)
// ends the run by itself with Resultado=false and its reason, before anything reaches the
// authority: the simulator received nothing, the number file and the store are as they were.
// The PIN appears in no log, answer or saved file.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "apps/nfce/apoio_nfce.hpp"
#include "apps/nfce/arquivos_nfce.hpp"
#include "apps/nfce/controlador.hpp"
#include "apps/nfce/numeracao.hpp"
#include "e2e/nfce_processo.hpp"
#include "platform/core/ini_file.hpp"
#include "support/arquivos_temporarios.hpp"
#include "support/ferramentas_externas.hpp"
#include "support/loja_nfce.hpp"
#include "support/pki_de_teste.hpp"
#include "support/simulador_autoridade.hpp"
#include "support/tabelas_vendas.hpp"

namespace zelt::nfce {
namespace {

namespace fs = std::filesystem;
using teste::ItemVenda;
using teste::SistemaVendas;

constexpr const char* kPin = "739146";        // the shop's token
constexpr const char* kPinErrado = "518203";  // typed wrong into the settings
constexpr const char* kSerieA1 = "8A1B2C3D4E5F6071";
constexpr const char* kNs = "http://www.portalfiscal.inf.br/nfe";

class LojaComToken : public ::testing::Test {
 protected:
  void SetUp() override {
    teste::SemProxyNoAmbiente();
    teste::OpcoesSimulador o;
    o.Schemas = "PL_009_V4";
    FSim = std::make_unique<teste::SimuladorAutoridade>(o);
    teste::PrepararPastaNfce(*FPasta, FSim->Url("/ws/"));
    fs::create_directories(Gorvel());
  }

  // A softhsm2 token folder of its own (softhsm2.conf and tokens/): a token labelled "Loja"
  // with that PIN holding the key and certificate of the PKI's file nome ("a1", "outra"), or,
  // for nome "", no token at all. The SOFTHSM2_CONF that reaches it.
  fs::path Token(const std::string& pasta, const std::string& nome) {
    const fs::path p = FPasta / pasta;
    fs::create_directories(p / "tokens");
    const fs::path conf = p / "softhsm2.conf";
    teste::GravarArquivo(conf, "directories.tokendir = " + (p / "tokens").string() +
                                   "\nobjectstore.backend = file\nlog.level = ERROR\n");
    if (nome.empty()) return conf;
    const std::string ambiente = "SOFTHSM2_CONF=" + teste::Aspas(conf) + " ";
    const std::string chave = (p / "chave.p8").string();
    for (const std::string& comando :
         {ambiente + "softhsm2-util --init-token --free --label Loja --pin " + kPin + " --so-pin 5678",
          "openssl pkcs8 -topk8 -nocrypt -in " + teste::Aspas(teste::PkiTeste() / (nome + ".key")) +
              " -out " + teste::Aspas(chave),
          ambiente + "softhsm2-util --import " + teste::Aspas(chave) + " --token Loja --label " + nome +
              " --id 01 --pin " + kPin,
          ambiente + "pkcs11-tool --module " + teste::Aspas(teste::ModuloSoftHsm()) +
              " --token-label Loja --login --pin " + kPin + " --write-object " +
              teste::Aspas(teste::PkiTeste() / (nome + ".der")) + " --type cert --id 01 --label " + nome}) {
      const teste::TSaidaComando r = teste::ExecutarComando(comando + " 2>&1");
      if (r.codigo != 0) ADD_FAILURE() << comando << "\n" << r.texto;
    }
    fs::remove(chave);
    return conf;
  }

  // The settings: the certificate by serial number on the token of the PKCS#11 library named
  // (softhsm2's unless another is given), no PFX; the receipt on a file.
  void Configurar(const std::string& serie, const std::string& pin,
                  const std::string& modulo = teste::ModuloSoftHsm()) {
    teste::GravarConfiguracaoNfce(*FPasta, {{"Certificado", "Caminho", ""},
                                            {"Certificado", "NumSerie", serie},
                                            {"Certificado", "Senha", pin},
                                            {"Certificado", "ModuloPKCS11", modulo},
                                            {"DANFE", "TipoDANFCE", "1"},
                                            {"PosPrinter", "Porta", (FPasta / "cupom.txt").string()},
                                            {"Alias", "pathgorvel", Gorvel().string()}});
  }

  void Vender(const std::string& numero) {
    ItemVenda item;
    item.Numero = numero;
    teste::GravarItens(Gorvel() / "VENDA8.DBF", SistemaVendas::Gorvel, {item});
    teste::GravarForpag(Gorvel() / "FORPAG.DBF", SistemaVendas::Gorvel, {{numero, "CD", "10.00"}});
  }

  // "nfce E 1 VENDA8.DBF" with that token, to its end; the script foresees no box.
  void Emitir(const fs::path& softhsm, std::vector<std::pair<std::string, std::string>> ambiente = {}) {
    ambiente.emplace_back("SOFTHSM2_CONF", softhsm.string());
    const std::string falha = teste::RodarNfce(*FPasta, {"E", "1", "VENDA8.DBF"}, ambiente);
    ASSERT_EQ(falha, "");
  }

  fs::path Gorvel() const { return FPasta / "gorvel"; }
  fs::path Base() const { return FPasta / "Base" / "NFCe.sqlite"; }
  std::string Transcricao() const { return teste::LerArquivo(FPasta / "transcricao"); }
  // The last number taken; "0" before the first (the file may not be written yet).
  std::string Numero() const {
    return TZeltIniFile(Gorvel() / kArquivoNumeracao).ReadString("NFCe", "Numero", "0");
  }
  std::string Notas() const { return teste::Sqlite(Base(), "SELECT count(*) FROM nota"); }

  // Every file the runs wrote that could hold the PIN by mistake: the log, Retorno.ini, the
  // transcript of the boxes, the program's output, the saved requests, answers and documents.
  std::vector<fs::path> ArquivosGravados() const {
    std::vector<fs::path> arquivos;
    for (const auto& e : fs::recursive_directory_iterator(*FPasta)) {
      const std::string nome = e.path().filename().string();
      if (e.is_regular_file() && nome != "nfce.ini" && e.path().string().find("/tokens/") == std::string::npos &&
          e.path().extension() != ".sqlite" && e.path().extension() != ".DBF")
        arquivos.push_back(e.path());
    }
    return arquivos;
  }

  teste::PastaDescartavel FPasta{"zelt_e2e_token"};
  std::unique_ptr<teste::SimuladorAutoridade> FSim;
};

TEST_F(LojaComToken, EmissaoPeloTokenEFalhasQueNaoSaoContingencia) {
  const fs::path loja = Token("loja", "a1");

  // Authorized with the token's identity.
  Configurar(kSerieA1, kPin);
  Vender("8001");
  Emitir(loja);
  {
    const TZeltIniFile retorno(FPasta / kArquivoRetorno);
    ASSERT_EQ(retorno.ReadString("Retorno", "Resultado"), "true")
        << retorno.ReadString("Retorno", "Mensagem") << "\n" << teste::LerArquivo(FPasta / kArquivoLog);
    const std::string chave = retorno.ReadString("Retorno", "ChaveXML");
    const std::vector<teste::RequisicaoRegistrada> pedidos = FSim->Requisicoes();
    ASSERT_FALSE(pedidos.empty());
    for (const teste::RequisicaoRegistrada& r : pedidos) {
      SCOPED_TRACE(r.Caminho());
      EXPECT_EQ(r.CampoResumo("cliente_serie"), kSerieA1);
      EXPECT_EQ(r.CampoResumo("cliente_cn"), "EMPRESA TESTE LTDA:12345678000195");
    }
    const fs::path xml = FPasta / "nfe" / (chave + "-nfe.xml");
    const teste::TSaidaComando assinatura = teste::ExecutarComando(
        "xmlsec1 --verify --trusted-pem " + teste::Aspas(teste::PkiTeste() / "ca.pem") +
        " --id-attr:Id " + std::string(kNs) + ":infNFe " + teste::Aspas(xml) + " 2>&1");
    EXPECT_EQ(assinatura.codigo, 0) << assinatura.texto;
  }
  ASSERT_EQ(Numero(), "1");
  ASSERT_EQ(Notas(), "1");

  // Each failure a sale of its own: a sale the store holds is answered from the store.
  struct Caso {
    const char* nome;
    std::string token;  // the token folder's certificate; "": no token
    std::string serie, pin;
    std::string motivo;  // in Retorno.ini's message
  };
  const Caso casos[] = {
      {"PIN errado", "a1", kSerieA1, kPinErrado, "PIN errado"},
      {"sem PIN nas configurações", "a1", kSerieA1, "", "exige o PIN"},
      {"token ausente", "", kSerieA1, kPin, "não encontrado"},
      {"certificado de outra empresa", "outra", "11", kPin,
       "O CNPJ do Documento é diferente do CNPJ do Certificado Digital"},
  };
  int n = 0;
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.nome);
    const std::string pasta = "token" + std::to_string(++n);
    const fs::path token = k.token == "a1" ? loja : Token(pasta, k.token);
    Configurar(k.serie, k.pin);
    Vender(std::to_string(8001 + n));
    const std::size_t recebidas = FSim->Requisicoes().size();
    Emitir(token);
    const TZeltIniFile retorno(FPasta / kArquivoRetorno);
    EXPECT_EQ(retorno.ReadString("Retorno", "Resultado"), "false");
    const std::string mensagem = retorno.ReadString("Retorno", "Mensagem");
    EXPECT_NE(mensagem.find(k.motivo), std::string::npos) << mensagem;
    EXPECT_EQ(retorno.ReadString("Retorno", "ChaveXML"), "");
    EXPECT_EQ(FSim->Requisicoes().size(), recebidas);  // nothing reached the authority
    EXPECT_EQ(Numero(), "1");
    EXPECT_EQ(Notas(), "1");
    EXPECT_EQ(Transcricao().find("FALHA"), std::string::npos) << Transcricao();
  }

  for (const fs::path& arquivo : ArquivosGravados()) {
    SCOPED_TRACE(arquivo.string());
    const std::string texto = teste::LerArquivo(arquivo);
    EXPECT_EQ(texto.find(kPin), std::string::npos);
    EXPECT_EQ(texto.find(kPinErrado), std::string::npos);
  }
}

// A PFX in the settings without the certificate's serial number is a configuration error, as a
// certificate that does not load is: the run ends at once saying what to fill in; nothing is
// numbered, sent, stored or printed.
TEST_F(LojaComToken, PFXSemNumeroDeSerieEErroDeConfiguracao) {
  teste::GravarConfiguracaoNfce(*FPasta, {{"Certificado", "NumSerie", ""},
                                          {"DANFE", "TipoDANFCE", "1"},
                                          {"PosPrinter", "Porta", (FPasta / "cupom.txt").string()},
                                          {"Alias", "pathgorvel", Gorvel().string()}});
  Vender("8201");
  ASSERT_EQ(teste::RodarNfce(*FPasta, {"E", "1", "VENDA8.DBF"}), "");
  const TZeltIniFile retorno(FPasta / kArquivoRetorno);
  EXPECT_EQ(retorno.ReadString("Retorno", "Resultado"), "false");
  const std::string mensagem = retorno.ReadString("Retorno", "Mensagem");
  EXPECT_NE(mensagem.find("número de série do certificado não está preenchido nas configurações "
                          "(Certificado, Número de série)"),
            std::string::npos)
      << mensagem;
  EXPECT_EQ(retorno.ReadString("Retorno", "ChaveXML"), "");
  EXPECT_EQ(Numero(), "0");
  EXPECT_EQ(Notas(), "0");
  EXPECT_TRUE(FSim->Requisicoes().empty());
  // The port may be opened; no receipt goes to it.
  const std::string cupom = fs::exists(FPasta / "cupom.txt") ? teste::LerArquivo(FPasta / "cupom.txt") : "";
  EXPECT_EQ(cupom.find("EMPRESA TESTE"), std::string::npos) << cupom;
  EXPECT_EQ(Transcricao().find("FALHA"), std::string::npos) << Transcricao();
}

// OpenSC's PKCS#11 spy, which logs every call between a program and the module behind it; ""
// when it is not installed.
std::string ModuloEspiao() {
  for (const char* m : {"/usr/lib/x86_64-linux-gnu/pkcs11-spy.so",
                        "/usr/lib/x86_64-linux-gnu/pkcs11/pkcs11-spy.so", "/usr/lib/pkcs11-spy.so"})
    if (fs::exists(m)) return m;
  return {};
}

// The token flags softhsm2 keeps in its token file (CKA_OS_TOKENFLAGS, a big-endian 64-bit
// value after its type): bits set or cleared as a card's own counters would have them.
void FlagsDoToken(const fs::path& pastaTokens, std::uint64_t ligar, std::uint64_t desligar) {
  for (const auto& e : fs::recursive_directory_iterator(pastaTokens)) {
    if (e.path().filename() != "token.object") continue;
    std::string bytes = teste::LerArquivo(e.path());
    const std::string marca("\0\0\0\0\x80\0\x53\x4B\0\0\0\0\0\0\0\x02", 16);
    const std::size_t p = bytes.find(marca);
    ASSERT_NE(p, std::string::npos) << e.path();
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v = (v << 8) | static_cast<unsigned char>(bytes[p + 16 + i]);
    v = (v | ligar) & ~desligar;
    for (int i = 7; i >= 0; --i, v >>= 8) bytes[p + 16 + i] = static_cast<char>(v & 0xFF);
    teste::GravarArquivo(e.path(), bytes);
  }
}

// A wrong PIN in the settings cannot lock the shop's card. The card is given it once and answers
// "PIN incorrect"; no later run offers it that PIN again (each ends at once, saying the PIN of
// the settings was refused and must be corrected in the window), a corrected PIN is tried and
// issues, and a card that reports it is locked, or one wrong PIN away from locking, is offered
// no PIN at all. What reaches the card is seen from outside: OpenSC's pkcs11-spy between nfce
// and softhsm2 logs every call, and the C_Login calls are counted. The refusal is remembered
// beside the settings as a fingerprint, never the PIN.
TEST_F(LojaComToken, PINRecusadoNuncaEApresentadoDeNovo) {
  const std::string espiao = ModuloEspiao();
  if (espiao.empty()) GTEST_SKIP() << "pkcs11-spy (opensc-pkcs11) não instalado";
  const fs::path loja = Token("loja", "a1");
  const fs::path registro = FPasta / "pkcs11-spy.log";
  const fs::path supressoes = FPasta / "lsan-spy.supp";
  teste::GravarArquivo(supressoes, "leak:pkcs11-spy.so\n");
  constexpr std::uint64_t kUltimaTentativa = 0x20000, kBloqueado = 0x40000;  // CKF_USER_PIN_*
  struct Passo {
    const char* nome;
    std::string pin;
    std::uint64_t flags;
    int logins;             // C_Login calls that reached the card
    const char* resultado;  // Retorno.ini's Resultado
    std::vector<std::string> trechos;  // in Mensagem
  };
  const std::string corrigir = kPINDasConfiguracoesRecusado;
  const Passo passos[] = {
      {"PIN errado: apresentado uma vez", kPinErrado, 0, 1, "false", {"PIN errado", corrigir}},
      {"o mesmo PIN na venda seguinte", kPinErrado, 0, 0, "false", {"já foi recusado", corrigir}},
      {"e na outra", kPinErrado, 0, 0, "false", {"já foi recusado", corrigir}},
      {"PIN corrigido na janela", kPin, 0, 1, "true", {"Operação efetuada com sucesso!"}},
      {"o PIN errado de volta às configurações", kPinErrado, 0, 0, "false", {"já foi recusado"}},
      {"cartão a uma tentativa do bloqueio", kPin, kUltimaTentativa, 0, "false",
       {"a uma tentativa de PIN do bloqueio"}},
      {"cartão bloqueado", kPin, kBloqueado, 0, "false", {"número máximo de tentativas"}},
  };
  int venda = 8100;
  for (const Passo& k : passos) {
    SCOPED_TRACE(k.nome);
    Configurar(kSerieA1, k.pin, espiao);
    FlagsDoToken(FPasta / "loja" / "tokens", k.flags, (kUltimaTentativa | kBloqueado) & ~k.flags);
    Vender(std::to_string(++venda));
    const std::string numero = Numero();
    const std::size_t recebidas = FSim->Requisicoes().size();
    teste::GravarArquivo(registro, "");
    Emitir(loja, {{"PKCS11SPY", teste::ModuloSoftHsm()},
                  {"PKCS11SPY_OUTPUT", registro.string()},
                  // The spy's own allocation it never frees is no leak of the program's.
                  {"LSAN_OPTIONS", "suppressions=" + supressoes.string()}});

    const TZeltIniFile retorno(FPasta / kArquivoRetorno);
    EXPECT_EQ(retorno.ReadString("Retorno", "Resultado"), k.resultado);
    const std::string mensagem = retorno.ReadString("Retorno", "Mensagem");
    for (const std::string& t : k.trechos) EXPECT_NE(mensagem.find(t), std::string::npos) << mensagem;
    const std::string chamadas = teste::LerArquivo(registro);
    int logins = 0;
    for (std::size_t p = chamadas.find("C_Login"); p != std::string::npos; p = chamadas.find("C_Login", p + 1))
      ++logins;
    EXPECT_EQ(logins, k.logins);
    if (std::string(k.resultado) == "false") {
      // Nothing numbered, nothing sent, no box waited.
      EXPECT_EQ(Numero(), numero);
      EXPECT_EQ(FSim->Requisicoes().size(), recebidas);
      EXPECT_EQ(Transcricao().find("FALHA"), std::string::npos) << Transcricao();
    }
  }
  FlagsDoToken(FPasta / "loja" / "tokens", 0, kUltimaTentativa | kBloqueado);

  // The refusals are kept beside the settings, as fingerprints: the PINs appear in no file.
  const std::string memoria = teste::LerArquivo(FPasta / "PINsRecusados.ini");
  EXPECT_NE(memoria.find("[PINsRecusados]"), std::string::npos);
  for (const fs::path& arquivo : ArquivosGravados()) {
    SCOPED_TRACE(arquivo.string());
    if (arquivo == registro) continue;  // the spy logs the PIN it saw go to the card
    const std::string texto = teste::LerArquivo(arquivo);
    EXPECT_EQ(texto.find(kPin), std::string::npos);
    EXPECT_EQ(texto.find(kPinErrado), std::string::npos);
  }
}

}  // namespace
}  // namespace zelt::nfce
