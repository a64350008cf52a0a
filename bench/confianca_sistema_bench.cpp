// bench/confianca_sistema_bench.cpp
// What the system's trust costs each run of the program that makes one HTTPS connection to an
// authority with CaminhoCA empty: the bundle file parsed whole (libcurl's default CAINFO, what
// every run paid) against the hashed folder beside it (CAPATH, what the transport now names),
// from which only the certificates a verification asks for are read. Each round is a new store,
// as a new process has, and the verification of one of the system's roots stands for the
// handshake's.
//   BM_ConfiancaDoSistema/0   the bundle file
//   BM_ConfiancaDoSistema/1   the hashed folder
// Build with -DZELT_BENCH=ON (Release for figures that mean something).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

namespace {

struct TSistema {
  std::string Pacote;
  std::string Pasta;
  X509* Raiz = nullptr;  // the bundle's first certificate
};

const TSistema& Sistema() {
  static const TSistema s = [] {
    TSistema r;
    const curl_version_info_data* v = curl_version_info(CURLVERSION_NOW);
    if (v == nullptr || v->cainfo == nullptr) return r;
    r.Pacote = v->cainfo;
    r.Pasta = v->capath != nullptr ? std::string(v->capath) : std::filesystem::path(r.Pacote).parent_path().string();
    if (FILE* f = std::fopen(r.Pacote.c_str(), "r")) {
      r.Raiz = PEM_read_X509(f, nullptr, nullptr, nullptr);
      std::fclose(f);
    }
    return r;
  }();
  return s;
}

void BM_ConfiancaDoSistema(benchmark::State& state) {
  const TSistema& s = Sistema();
  if (s.Raiz == nullptr) {
    state.SkipWithError("sem o pacote de certificados do sistema");
    return;
  }
  const bool pasta = state.range(0) == 1;
  for (auto _ : state) {
    X509_STORE* store = X509_STORE_new();
    const int carregado =
        pasta ? X509_STORE_load_path(store, s.Pasta.c_str()) : X509_STORE_load_file(store, s.Pacote.c_str());
    X509_STORE_CTX* ctx = X509_STORE_CTX_new();
    X509_STORE_CTX_init(ctx, store, s.Raiz, nullptr);
    const int ok = X509_verify_cert(ctx);
    if (carregado != 1 || ok != 1) state.SkipWithError("a raiz do sistema não confere");
    X509_STORE_CTX_free(ctx);
    X509_STORE_free(store);
    ERR_clear_error();
  }
}
BENCHMARK(BM_ConfiancaDoSistema)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
