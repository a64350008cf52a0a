// bench/assinatura_bench.cpp
// Signing and schema validation as the issuing engine does them before each send, with the
// A1 key of the test PKI (RSA-2048, tests/fiscal/security/gerar_pki.sh) and the official 4.00
// schema, whose compiled form stays in the cache after the first run. The PKI is the one the
// tests share in the build folder (tests/support/pki_de_teste.hpp): made once, only read here,
// so no run leaves keys in a temporary folder.
//   BM_AssinarEValidarNFCe2Itens   sign + validate the shop's two-item NFC-e
//   BM_AssinarEValidarNFe990Itens  the same for an NF-e of 990 items (the most allowed)
//   BM_AssinarNFCe2Itens           signing alone
//   BM_AssinarNFe100Itens          signing alone, an NF-e of 100 items (a wholesale order)
//   BM_ValidarNFCe2Itens           validation alone, schema cached
//   BM_VerificarNFCe2Itens         the integrity check of a signed NFC-e
//   BM_VerificarNFe100Itens        the integrity check of a signed NF-e of 100 items
//   BM_VerificarContraXmlsec1      that check against `xmlsec1 --verify` on the same document,
//                                  in interleaved rounds, by CPU time: xmlsec1 verifies 1 and
//                                  then 1 + 20 copies in one run each, so its cost per document
//                                  leaves out its start; counter verificar/xmlsec1 (median of
//                                  the rounds' ratios, with _min and _max; aim <= 1.0) and the
//                                  medians in us of each
//   BM_RSA2048Puro                 one RSA-2048 PKCS#1 signature (SHA-1) of 20 bytes through
//                                  the same crypto provider: the floor signing cannot go under
//   BM_RazoesAssinatura            in interleaved rounds (bench/razoes.hpp): the floor, what
//                                  `openssl speed rsa2048` times (EVP_PKEY_sign of a SHA-256
//                                  digest, context prepared once, the same key), then signing
//                                  the NFC-e, then validating it; counters assinar/rsa (aim
//                                  <= 1.25) and assinar+validar/rsa (aim <= 1.6), and the
//                                  medians behind them (rsa_us, assinar_us, validar_us)
//   BM_AssinaturaPorItem           signing NF-e of 10, 500 and 990 items in interleaved rounds;
//                                  the cost of one more item above 500 over that below 500
//                                  (item_990/item_500, aim <= 1.15: signing stays linear)
// Build with -DZELT_BENCH=ON, Release for figures that mean something.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "razoes.hpp"
#include "fiscal/security/dfe_ssl.hpp"
#include "fiscal/security/openssl_util.hpp"
#include "platform/core/arquivos.hpp"
#include "tests/fiscal/security/documentos_assinatura.hpp"
#include "tests/support/arquivos_temporarios.hpp"
#include "tests/support/pki_de_teste.hpp"

extern char** environ;

namespace zelt {
namespace {

const std::string kXsd = std::string(ZELT_SOURCE_DIR) + "/schemas/PL_009_V4/nfe_v4.00.xsd";

void PrepararA1(TDFeSSL& ssl) {
  ssl.SetSSLCryptLib(TSSLCryptLib::cryOpenSSL);
  ssl.SetArquivoPFX((teste::PkiTeste() / "a1.pfx").string());
  ssl.SetSenha("1234");
  ssl.SetSSLXmlSignLib(TSSLXmlSignLib::xsLibXml2);
  ssl.CarregarCertificado();
}

void AssinarEValidar(benchmark::State& state, const std::string& xml, bool assinar, bool validar) {
  TDFeSSL ssl;
  PrepararA1(ssl);
  std::string erro;
  const std::string assinado = ssl.Assinar(xml, "NFe", "infNFe");
  if (!ssl.Validar(assinado, kXsd, erro)) state.SkipWithError(erro.c_str());  // warms the cache
  for (auto _ : state) {
    std::string texto = assinar ? ssl.Assinar(xml, "NFe", "infNFe") : assinado;
    if (validar && !ssl.Validar(texto, kXsd, erro)) state.SkipWithError(erro.c_str());
    benchmark::DoNotOptimize(texto);
  }
  state.counters["docs/s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                benchmark::Counter::kIsRate);
  state.counters["xml_bytes"] = static_cast<double>(assinado.size());
}

void BM_AssinarEValidarNFCe2Itens(benchmark::State& state) {
  AssinarEValidar(state, teste::NFCeParaAssinar(), true, true);
}
BENCHMARK(BM_AssinarEValidarNFCe2Itens)->Unit(benchmark::kMicrosecond);

void BM_AssinarEValidarNFe990Itens(benchmark::State& state) {
  AssinarEValidar(state, teste::NFeParaAssinar(990), true, true);
}
BENCHMARK(BM_AssinarEValidarNFe990Itens)->Unit(benchmark::kMillisecond);

void BM_AssinarNFCe2Itens(benchmark::State& state) {
  AssinarEValidar(state, teste::NFCeParaAssinar(), true, false);
}
BENCHMARK(BM_AssinarNFCe2Itens)->Unit(benchmark::kMicrosecond);

void BM_AssinarNFe100Itens(benchmark::State& state) {
  AssinarEValidar(state, teste::NFeParaAssinar(100), true, false);
}
BENCHMARK(BM_AssinarNFe100Itens)->Unit(benchmark::kMicrosecond);

void BM_ValidarNFCe2Itens(benchmark::State& state) {
  AssinarEValidar(state, teste::NFCeParaAssinar(), false, true);
}
BENCHMARK(BM_ValidarNFCe2Itens)->Unit(benchmark::kMicrosecond);

void BM_VerificarNFCe2Itens(benchmark::State& state) {
  TDFeSSL ssl;
  PrepararA1(ssl);
  const std::string assinado = ssl.Assinar(teste::NFCeParaAssinar(), "NFe", "infNFe");
  std::string erro;
  for (auto _ : state)
    if (!ssl.VerificarAssinatura(assinado, erro, "infNFe")) state.SkipWithError(erro.c_str());
}
BENCHMARK(BM_VerificarNFCe2Itens)->Unit(benchmark::kMicrosecond);

void BM_VerificarNFe100Itens(benchmark::State& state) {
  TDFeSSL ssl;
  PrepararA1(ssl);
  const std::string assinado = ssl.Assinar(teste::NFeParaAssinar(100), "NFe", "infNFe");
  std::string erro;
  for (auto _ : state)
    if (!ssl.VerificarAssinatura(assinado, erro, "infNFe")) state.SkipWithError(erro.c_str());
  state.counters["xml_bytes"] = static_cast<double>(assinado.size());
}
BENCHMARK(BM_VerificarNFe100Itens)->Unit(benchmark::kMicrosecond);

// The CPU time (user + system), in microseconds, of one xmlsec1 run verifying these files;
// < 0 when it could not run or a signature did not verify.
double CpuDoXmlsec1(const std::vector<std::string>& arquivos) {
  std::vector<std::string> args = {"xmlsec1", "--verify", "--insecure", "--id-attr:Id",
                                   "http://www.portalfiscal.inf.br/nfe:infNFe"};
  args.insert(args.end(), arquivos.begin(), arquivos.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t acoes;
  posix_spawn_file_actions_init(&acoes);
  posix_spawn_file_actions_addopen(&acoes, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&acoes, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int falha = ::posix_spawnp(&pid, "xmlsec1", &acoes, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&acoes);
  if (falha != 0) return -1;
  int status = 0;
  rusage uso{};
  if (::wait4(pid, &status, 0, &uso) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return -1;
  const auto us = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_usec);
  };
  return us(uso.ru_utime) + us(uso.ru_stime);
}

void BM_VerificarContraXmlsec1(benchmark::State& state) {
  constexpr int kCopias = 20;
  TDFeSSL ssl;
  PrepararA1(ssl);
  const std::string assinado = ssl.Assinar(teste::NFeParaAssinar(100), "NFe", "infNFe");
  teste::PastaDescartavel pasta("zelt_bench_xmlsec1");
  const std::string arquivo = (pasta / "nfe100.xml").string();
  GravarArquivo(arquivo, assinado);
  const std::vector<std::string> um = {arquivo};
  const std::vector<std::string> varios(kCopias + 1, arquivo);
  std::string erro;
  bench::TRodadas r;
  for (auto _ : state) {
    const double so = CpuDoXmlsec1(um), todos = CpuDoXmlsec1(varios);
    if (so < 0 || todos < 0) {
      state.SkipWithError("xmlsec1 --verify não rodou ou recusou o documento");
      return;
    }
    r.Registrar("xmlsec1", (todos - so) / kCopias);
    const double nosso = r.Medir("verificar_lote", [&] {
      for (int i = 0; i < kCopias; ++i)
        if (!ssl.VerificarAssinatura(assinado, erro, "infNFe")) state.SkipWithError(erro.c_str());
    });
    r.Registrar("verificar", nosso / kCopias);
  }
  r.Contar(state, "verificar/xmlsec1", "verificar", "xmlsec1");
  state.counters["verificar_us"] = r.Mediana("verificar");
  state.counters["xmlsec1_us"] = r.Mediana("xmlsec1");
  state.SetLabel("meta: verificar/xmlsec1 <= 1.0");
}
BENCHMARK(BM_VerificarContraXmlsec1)->Iterations(9)->Unit(benchmark::kMillisecond);

void BM_RSA2048Puro(benchmark::State& state) {
  TDFeSSL ssl;
  PrepararA1(ssl);
  const std::string dados(20, 'x');
  for (auto _ : state) {
    std::string s = ssl.CalcHash(dados, TSSLDgst::dgstSHA1, TSSLHashOutput::outBinary, true);
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(BM_RSA2048Puro)->Unit(benchmark::kMicrosecond);

// The RSA-2048 operation alone, as `openssl speed rsa2048` runs it: the key of the test A1,
// one signing context prepared once, each call one PKCS#1 signature of a SHA-256 digest.
class TPisoRSA {
 public:
  TPisoRSA() {
    ossl::X509Ptr cert;
    std::string erro;
    if (!ossl::LerPFX(LerArquivo(teste::PkiTeste() / "a1.pfx"), "1234", cert, FChave, erro))
      throw std::runtime_error("PFX de teste ilegível: " + erro);
    FCtx = EVP_PKEY_CTX_new(FChave.get(), nullptr);
    if (FCtx == nullptr || EVP_PKEY_sign_init(FCtx) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(FCtx, RSA_PKCS1_PADDING) != 1 ||
        EVP_PKEY_CTX_set_signature_md(FCtx, EVP_sha256()) != 1)
      throw std::runtime_error("contexto RSA");
    const std::string dados(64, 'x');
    unsigned int n = 0;
    EVP_Digest(dados.data(), dados.size(), FDigest, &n, EVP_sha256(), nullptr);
  }
  ~TPisoRSA() { EVP_PKEY_CTX_free(FCtx); }
  TPisoRSA(const TPisoRSA&) = delete;
  TPisoRSA& operator=(const TPisoRSA&) = delete;

  void Assinar() {
    std::size_t n = sizeof FAssinatura;
    if (EVP_PKEY_sign(FCtx, FAssinatura, &n, FDigest, 32) != 1) throw std::runtime_error("RSA");
    benchmark::DoNotOptimize(FAssinatura);
  }

 private:
  ossl::PKeyPtr FChave;
  EVP_PKEY_CTX* FCtx = nullptr;
  unsigned char FDigest[32] = {};
  unsigned char FAssinatura[512] = {};
};

void BM_RazoesAssinatura(benchmark::State& state) {
  TDFeSSL ssl;
  PrepararA1(ssl);
  TPisoRSA piso;
  const std::string xml = teste::NFCeParaAssinar();
  std::string erro;
  std::string assinado = ssl.Assinar(xml, "NFe", "infNFe");
  if (!ssl.Validar(assinado, kXsd, erro)) state.SkipWithError(erro.c_str());  // warms the cache
  bench::TRodadas r;
  for (auto _ : state) {
    r.Medir("rsa", [&] { piso.Assinar(); });
    const double a = r.Medir("assinar", [&] { assinado = ssl.Assinar(xml, "NFe", "infNFe"); });
    const double v = r.Medir("validar", [&] {
      if (!ssl.Validar(assinado, kXsd, erro)) state.SkipWithError(erro.c_str());
    });
    r.Registrar("assinar+validar", a + v);
  }
  state.counters["rsa_us"] = r.Mediana("rsa");
  state.counters["assinar_us"] = r.Mediana("assinar");
  state.counters["validar_us"] = r.Mediana("validar");
  state.counters["assinar/rsa"] = r.Razao("assinar", "rsa");
  state.counters["assinar+validar/rsa"] = r.Razao("assinar+validar", "rsa");
  state.SetLabel("metas: assinar/rsa <= 1.25, assinar+validar/rsa <= 1.6");
}
BENCHMARK(BM_RazoesAssinatura)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void BM_AssinaturaPorItem(benchmark::State& state) {
  TDFeSSL ssl;
  PrepararA1(ssl);
  const int itens[] = {10, 500, 990};
  std::string xml[3];
  for (int i = 0; i < 3; ++i) {
    xml[i] = teste::NFeParaAssinar(itens[i]);
    benchmark::DoNotOptimize(ssl.Assinar(xml[i], "NFe", "infNFe"));
  }
  bench::TRodadas r;
  for (auto _ : state)
    for (int i = 0; i < 3; ++i)
      r.Medir(std::to_string(itens[i]), [&] { benchmark::DoNotOptimize(ssl.Assinar(xml[i], "NFe", "infNFe")); });
  const double t10 = r.Mediana("10"), t500 = r.Mediana("500"), t990 = r.Mediana("990");
  state.counters["item_ate_500_us"] = (t500 - t10) / 490;
  state.counters["item_ate_990_us"] = (t990 - t500) / 490;
  state.counters["item_990/item_500"] = (t990 - t500) / (t500 - t10);
  state.SetLabel("meta: item_990/item_500 <= 1.15");
}
BENCHMARK(BM_AssinaturaPorItem)->Unit(benchmark::kMillisecond)->Iterations(15);

}  // namespace
}  // namespace zelt
