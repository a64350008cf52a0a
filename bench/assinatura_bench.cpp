// bench/assinatura_bench.cpp
// Signing and schema validation as the issuing engine does them before each send, with the
// A1 key of the test PKI (RSA-2048, tests/fiscal/security/gerar_pki.sh) and the official 4.00
// schema, whose compiled form stays in the cache after the first run. The PKI is the one the
// tests share in the build folder (tests/support/pki_de_teste.hpp): made once, only read here,
// so no run leaves keys in a temporary folder.
//   BM_AssinarEValidarNFCe2Itens   sign + validate the shop's two-item NFC-e
//   BM_AssinarEValidarNFe990Itens  the same for an NF-e of 990 items (the most allowed)
//   BM_AssinarNFCe2Itens           signing alone
//   BM_ValidarNFCe2Itens           validation alone, schema cached
//   BM_VerificarNFCe2Itens         the integrity check of a signed NFC-e
//   BM_RSA2048Puro                 one RSA-2048 PKCS#1 signature (SHA-1) of 20 bytes through
//                                  the same crypto provider: the floor signing cannot go under
// Compare BM_AssinarEValidarNFCe2Itens with BM_RSA2048Puro (and with `openssl speed rsa2048`
// on the same machine). Build with -DZELT_BENCH=ON, Release for figures that mean something.
#include <benchmark/benchmark.h>

#include <string>

#include "fiscal/security/dfe_ssl.hpp"
#include "tests/fiscal/security/documentos_assinatura.hpp"
#include "tests/support/pki_de_teste.hpp"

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

}  // namespace
}  // namespace zelt
