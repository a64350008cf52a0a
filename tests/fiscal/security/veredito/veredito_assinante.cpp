// tests/fiscal/security/veredito/veredito_assinante.cpp
// One signer's verdict in a process of its own, as each of the shop's one-document runs judges
// one, for the tests of what a verdict may wait for:
//   veredito_assinante <certificate.der> <issuer's CNPJ> <extra trust> <folder> <deadline ms>
// prints each failure line, "nao verificada" when the chain is only unverified, and last
// "ms=<n>", how long the verdict took (a verdict must come before the slow party answers);
// exit 0 when the signer is trusted, 1 when not, 2 on a bad command line.
// The process resolves host names through a resolver of its own (defined here, in front of the
// system's): "dns-<n>s.teste" answers 127.0.0.1 after n seconds, as a DNS that does not answer
// in time; any other name goes to the system's resolver.
#include <dlfcn.h>
#include <netdb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

#include "fiscal/security/confianca_assinatura.hpp"
#include "platform/core/hash.hpp"

extern "C" int getaddrinfo(const char* nome, const char* servico, const addrinfo* dicas, addrinfo** resultado) {
  using Funcao = int (*)(const char*, const char*, const addrinfo*, addrinfo**);
  static const auto sistema = reinterpret_cast<Funcao>(dlsym(RTLD_NEXT, "getaddrinfo"));
  int segundos = 0;
  if (nome != nullptr && std::sscanf(nome, "dns-%ds.teste", &segundos) == 1) {
    std::this_thread::sleep_for(std::chrono::seconds(segundos));
    return sistema("127.0.0.1", servico, dicas, resultado);
  }
  return sistema(nome, servico, dicas, resultado);
}

int main(int argc, char** argv) {
  if (argc != 6) {
    std::cerr << "uso: veredito_assinante <certificado.der> <cnpj> <confianca> <pasta> <prazo ms>\n";
    return 2;
  }
  std::ifstream f(argv[1], std::ios::binary);
  std::ostringstream der;
  der << f.rdbuf();
  zelt::TOpcoesConfianca opcoes;
  opcoes.CaminhoConfiancaAdicional = argv[3];
  opcoes.PastaAutoridades = argv[4];
  opcoes.TempoLimiteBuscaMs = std::atoi(argv[5]);
  opcoes.PermitirLoopback = true;
  const zelt::TDateTime agora =
      zelt::TDateTime::FromUnixSeconds(static_cast<long long>(std::time(nullptr)) + 3600);
  const auto inicio = std::chrono::steady_clock::now();
  const zelt::TConfiancaCertificado r =
      zelt::AvaliarCertificadoAssinante(zelt::CodificarBase64(der.str()), agora, argv[2], opcoes);
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - inicio).count();
  for (const std::string& falha : r.Falhas) std::cout << falha << "\n";
  if (r.CadeiaNaoVerificada) std::cout << "nao verificada\n";
  std::cout << "ms=" << ms << "\n";
  std::cout.flush();
  // The resolver left behind may still be waiting: the process ends without it.
  std::_Exit(r.Confiavel() ? 0 : 1);
}
