// tests/support/simulador_autoridade.hpp
// The outside peers of the HTTPS tests, each a child process on 127.0.0.1 that lives as long
// as its object:
//   SimuladorAutoridade  tools/authority-sim (the tax authority), with its scripted answers and
//                        its request log
//   ProxyConnect         tests/support/proxy_connect.py (an HTTP CONNECT proxy and its log)
//   ServidorSServer      `openssl s_server -www` (an independent TLS peer; answers GET /)
//   SimuladorAutoridade sim;                       // test CA, client certificate required
//   sim.Roteiro(R"({"NFeStatusServico4": [{"cStat": 108}]})");
//   ssl.Enviar(envelope, sim.Url(), acao);
//   sim.Requisicoes()[0].Cabecalho("SOAPAction");
// SemProxyNoAmbiente() keeps the machine's proxy settings out of the way of requests to them.
// A peer that does not start raises std::runtime_error with its output.
#pragma once

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/processo_filho.hpp"

namespace zelt::teste {

// The machine's proxy variables would send the requests to these loopback peers elsewhere.
inline void SemProxyNoAmbiente() {
  for (const char* v : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy",
                        "ALL_PROXY", "no_proxy", "NO_PROXY"})
    ::unsetenv(v);
}

// One request as the simulator received it.
struct RequisicaoRegistrada {
  std::string Linha;                    // "POST /ws/NFeStatusServico4 HTTP/1.1"
  std::vector<std::string> Cabecalhos;  // "Name: value", as received
  std::string Corpo;
  std::string Resumo;                   // the simulator's JSON summary

  std::string Metodo() const { return Linha.substr(0, Linha.find(' ')); }
  std::string Caminho() const {
    const std::size_t a = Linha.find(' ') + 1;
    return Linha.substr(a, Linha.find(' ', a) - a);
  }
  // Values of every header of that name (letter case ignored).
  std::vector<std::string> Valores(std::string_view nome) const {
    std::vector<std::string> v;
    for (const std::string& l : Cabecalhos) {
      const std::size_t p = l.find(':');
      if (p != nome.size()) continue;
      if (!std::equal(nome.begin(), nome.end(), l.begin(), [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) ==
                   std::tolower(static_cast<unsigned char>(b));
          }))
        continue;
      std::size_t i = p + 1;
      while (i < l.size() && l[i] == ' ') ++i;
      v.push_back(l.substr(i));
    }
    return v;
  }
  std::string Cabecalho(std::string_view nome) const {
    const auto v = Valores(nome);
    return v.empty() ? std::string() : v.front();
  }
  // A text value of the summary ("cliente_cn", "tls"...) or a number as text.
  std::string CampoResumo(std::string_view campo) const {
    const std::string chave = "\"" + std::string(campo) + "\": ";
    const std::size_t p = Resumo.find(chave);
    if (p == std::string::npos) return {};
    std::size_t i = p + chave.size();
    if (Resumo[i] == '"') {
      const std::size_t f = Resumo.find('"', i + 1);
      return Resumo.substr(i + 1, f - i - 1);
    }
    const std::size_t f = Resumo.find_first_of(",\n}", i);
    return Resumo.substr(i, f - i);
  }
};

struct OpcoesSimulador {
  // servidor, servidor_alheio, servidor_nome or servidor_vencido
  std::string Certificado = "servidor";
  std::string CertificadoCliente = "required";  // required, optional, none
  std::string TlsMinima = "1.2";
  std::string TlsMaxima = "1.3";
  // An official schema package of schemas/ (PL_009_V4): requests and answers checked with it.
  std::string Schemas;
  // CSCs the issuers hold registered ("id:code"): with any, every NFC-e's QR code is checked
  // against them (462, 464).
  std::vector<std::string> Cscs;
};

class SimuladorAutoridade {
 public:
  explicit SimuladorAutoridade(const OpcoesSimulador& o = {})
      : FPasta("zelt-simulador"), FProcesso(Argumentos(o), FPasta / "saida.txt") {
    FPorta = EsperarPorta(FPasta / "porta", FProcesso);
  }

  int Porta() const { return FPorta; }
  std::string Url(std::string_view caminho = "/ws/NFeStatusServico4") const {
    return "https://127.0.0.1:" + std::to_string(FPorta) + std::string(caminho);
  }
  // Replaces the scripted answers (JSON; see tools/authority-sim/authsim/roteiro.py).
  void Roteiro(std::string_view json) { GravarTexto(FPasta / "roteiro.json", json); }
  // Adds documents' protocols and events to what the simulator remembers (JSON; see
  // tools/authority-sim/authsim/memoria.py); read at the next request that asks for them.
  void Semear(std::string_view json) { GravarTexto(FPasta / "semente.json", json); }
  // Access keys the authority knows as authorized, merged over what it holds (JSON; see
  // tools/authority-sim/authsim/chaves.py).
  void Chaves(std::string_view json) { GravarTexto(FPasta / "chaves.json", json); }

  // How many requests it received, without reading them.
  std::size_t QuantasRequisicoes() const {
    std::size_t n = 0;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(FPasta.Caminho() / "log", ec))
      n += e.path().extension() == ".http";
    return n;
  }

  // The requests received, in order; from the desde-th on (the earlier ones are not read).
  std::vector<RequisicaoRegistrada> Requisicoes(std::size_t desde = 0) const {
    namespace fs = std::filesystem;
    std::vector<fs::path> brutos;
    for (const auto& e : fs::directory_iterator(FPasta.Caminho() / "log"))
      if (e.path().extension() == ".http") brutos.push_back(e.path());
    std::sort(brutos.begin(), brutos.end());
    std::vector<RequisicaoRegistrada> lista;
    for (std::size_t i = desde; i < brutos.size(); ++i) {
      const fs::path& p = brutos[i];
      const std::string bruto = LerTexto(p);
      RequisicaoRegistrada r;
      const std::size_t fimCab = bruto.find("\r\n\r\n");
      std::string_view cab = std::string_view(bruto).substr(0, fimCab);
      r.Corpo = bruto.substr(fimCab + 4);
      std::size_t inicio = 0;
      while (inicio <= cab.size()) {
        std::size_t fim = cab.find("\r\n", inicio);
        if (fim == std::string_view::npos) fim = cab.size();
        std::string linha(cab.substr(inicio, fim - inicio));
        if (r.Linha.empty())
          r.Linha = linha;
        else
          r.Cabecalhos.push_back(linha);
        inicio = fim + 2;
      }
      fs::path resumo = p;
      resumo.replace_extension(".json");
      r.Resumo = LerTexto(resumo);
      lista.push_back(std::move(r));
    }
    return lista;
  }

  // SIGTERM; the exit status (0 for a clean stop), -1 when it had to be killed.
  int Parar() { return FProcesso.Parar(); }
  bool PortaPublicada() const {
    std::error_code ec;
    return std::filesystem::exists(FPasta.Caminho() / "porta", ec);
  }

  // The TLS handshakes the simulator refused, one line each.
  std::string Handshakes() const { return LerTexto(FPasta.Caminho() / "log" / "handshakes.log"); }
  // The simulator logs a refused handshake after the client has already seen the failure, so
  // a test that looks for the line waits for it (up to the given time) instead of racing it.
  std::string HandshakesCom(std::string_view trecho,
                            std::chrono::milliseconds limite = std::chrono::seconds(60)) const {
    const auto fim = std::chrono::steady_clock::now() + limite;
    std::string texto = Handshakes();
    while (texto.find(trecho) == std::string::npos && std::chrono::steady_clock::now() < fim) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      texto = Handshakes();
    }
    return texto;
  }

 private:
  std::vector<std::string> Argumentos(const OpcoesSimulador& o) const {
    const std::filesystem::path pki = PkiTeste();
    const std::string fonte = ZELT_SOURCE_DIR;
    std::vector<std::string> a = {Python(),
            fonte + "/tools/authority-sim/authority_sim.py",
            "--port-file", FPasta / "porta",
            "--log-dir", FPasta / "log",
            "--control-file", FPasta / "roteiro.json",
            "--seed-file", FPasta / "semente.json",
            "--keys-file", FPasta / "chaves.json",
            "--cert", (pki / (o.Certificado + ".pem")).string(),
            "--key", (pki / (o.Certificado + ".key")).string(),
            "--client-ca", (pki / "ca.pem").string(),
            "--client-cert", o.CertificadoCliente,
            "--tls-min", o.TlsMinima,
            "--tls-max", o.TlsMaxima,
            "--exit-with-parent"};
    if (!o.Schemas.empty()) a.insert(a.end(), {"--schemas", fonte + "/schemas/" + o.Schemas});
    for (const std::string& csc : o.Cscs) a.insert(a.end(), {"--csc", csc});
    return a;
  }

  PastaTemp FPasta;
  ProcessoFilho FProcesso;
  int FPorta = 0;
};

class ProxyConnect {
 public:
  ProxyConnect(const std::string& usuario = {}, const std::string& senha = {})
      : FPasta("zelt-proxy"), FProcesso(Argumentos(usuario, senha), FPasta / "saida.txt") {
    FPorta = EsperarPorta(FPasta / "porta", FProcesso);
  }
  int Porta() const { return FPorta; }
  // Every request line and header the proxy received, one block per tunnel.
  std::string Log() const { return LerTexto(FPasta.Caminho() / "proxy.log"); }

 private:
  std::vector<std::string> Argumentos(const std::string& usuario, const std::string& senha) const {
    std::vector<std::string> a = {Python(),
                                  std::string(ZELT_SOURCE_DIR) + "/tests/support/proxy_connect.py",
                                  "--port-file", FPasta / "porta", "--log", FPasta / "proxy.log"};
    if (!usuario.empty()) {
      a.insert(a.end(), {"--user", usuario, "--password", senha});
    }
    return a;
  }

  PastaTemp FPasta;
  ProcessoFilho FProcesso;
  int FPorta = 0;
};

// `openssl s_server` with the test server certificate, asking a client certificate of the
// test CA (-Verify 1); opcoes add protocol switches (-tls1_2, -tls1_3). Its page for GET /
// shows the client certificate it received.
class ServidorSServer {
 public:
  explicit ServidorSServer(const std::vector<std::string>& opcoes = {})
      : FPasta("zelt-sserver"), FProcesso(Argumentos(opcoes), FPasta / "saida.txt") {
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (FPorta == 0 && std::chrono::steady_clock::now() < limite) {
      const std::string saida = FProcesso.Saida();
      const std::size_t p = saida.find("ACCEPT 127.0.0.1:");
      if (p != std::string::npos && saida.find('\n', p) != std::string::npos)
        FPorta = std::atoi(saida.c_str() + p + 17);
      else if (!FProcesso.Vivo())
        throw std::runtime_error("openssl s_server terminou:\n" + saida);
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (FPorta == 0) throw std::runtime_error("openssl s_server não informou a porta");
  }
  std::string Url() const { return "https://127.0.0.1:" + std::to_string(FPorta) + "/"; }
  std::string Saida() const { return FProcesso.Saida(); }

 private:
  std::vector<std::string> Argumentos(const std::vector<std::string>& opcoes) const {
    const std::filesystem::path pki = PkiTeste();
    // Under `timeout`, so that a test program that dies leaves no server behind for long.
    std::vector<std::string> a = {"timeout", "300", "openssl", "s_server",
                                  "-accept", "127.0.0.1:0",
                                  "-cert", (pki / "servidor.pem").string(),
                                  "-key", (pki / "servidor.key").string(),
                                  "-CAfile", (pki / "ca.pem").string(),
                                  "-Verify", "1", "-www"};
    a.insert(a.end(), opcoes.begin(), opcoes.end());
    return a;
  }

  PastaTemp FPasta;
  ProcessoFilho FProcesso;
  int FPorta = 0;
};

}  // namespace zelt::teste
