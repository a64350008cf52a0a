// tests/fiscal/security/https_transport_test.cpp
// The HTTPS transports through the facade, against real peers on 127.0.0.1: the tax-authority
// simulator, `openssl s_server` and a CONNECT proxy. The main paths run once per HTTP setting.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <thread>
#include <vector>

#include <curl/curl.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509_vfy.h>

#include "apoio_teste.hpp"
#include "fiscal/security/dfe_excecoes.hpp"
#include "fiscal/security/dfe_http_curl.hpp"
#include "fiscal/security/dfe_ssl.hpp"
#include "fiscal/security/confianca_icp_brasil.hpp"
#include "fiscal/security/openssl_util.hpp"
#include "fiscal/security/zelt_req_resp.hpp"
#include "platform/core/hash.hpp"
#include "support/simulador_autoridade.hpp"

namespace zelt {
namespace {

using teste::LerTexto;
using teste::MensagemDe;
using teste::ProxyConnect;
using teste::SemProxyNoAmbiente;
using teste::ServidorSServer;
using teste::SimuladorAutoridade;

const std::string kAcao =
    "http://www.portalfiscal.inf.br/nfe/wsdl/NFeStatusServico4/nfeStatusServicoNF";
const std::string kEnvelope =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<soap12:Envelope xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
    "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
    "xmlns:soap12=\"http://www.w3.org/2003/05/soap-envelope\"><soap12:Body>"
    "<nfeDadosMsg xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/NFeStatusServico4\">"
    "<consStatServ xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><tpAmb>2</tpAmb>"
    "<cUF>35</cUF><xServ>STATUS</xServ></consStatServ></nfeDadosMsg></soap12:Body>"
    "</soap12:Envelope>";

std::string Pki(std::string_view nome) { return (teste::PkiTeste() / nome).string(); }

// A facade as the issuing component leaves it: the A1 certificate, the test CA, a transport.
void Preparar(TDFeSSL& ssl, TSSLHttpLib lib) {
  ssl.SetSSLCryptLib(TSSLCryptLib::cryOpenSSL);
  ssl.SetArquivoPFX(Pki("a1.pfx"));
  ssl.SetSenha("1234");
  ssl.SetCaminhoCA(Pki("ca.pem"));
  ssl.SetSSLHttpLib(lib);
  ssl.SetTimeOut(5000);
}

// A line from the middle of a1.pem's Base64: present in any page that shows that certificate.
std::string TrechoDoCertificadoA1() {
  const std::string pem = LerTexto(Pki("a1.pem"));
  const std::size_t p = pem.find('\n', pem.find("-----BEGIN")) + 1;
  const std::size_t q = pem.find('\n', p);
  return pem.substr(q + 1, pem.find('\n', q + 1) - q - 1);
}

class TransporteHttps : public ::testing::TestWithParam<TSSLHttpLib> {
 protected:
  void SetUp() override {
    SemProxyNoAmbiente();
    Preparar(FSsl, GetParam());
  }
  TSSLHttpLib Lib() const { return GetParam(); }
  TDFeSSL FSsl;
};

// What each setting puts on the wire besides the common request.
struct Assinatura {
  std::string_view agente;
  std::string_view acceptCharset;
  bool hostComPorta;
};

Assinatura AssinaturaDe(TSSLHttpLib lib) {
  switch (lib) {
    case TSSLHttpLib::httpWinHttp: return {"WinHTTP Zelt/1.0", "utf-8", true};
    case TSSLHttpLib::httpWinINet: return {"WinINet Zelt/1.0", "utf-8", true};
    case TSSLHttpLib::httpOpenSSL: return {"Synapse OpenSSL Zelt/1.0", "", false};
    default: return {"Zelt SOAP/1.0", "", true};
  }
}

TEST_P(TransporteHttps, ConsultaDeStatusComOCertificadoDeTeste) {
  SimuladorAutoridade sim;
  const std::string resposta = FSsl.Enviar(kEnvelope, sim.Url(), kAcao, "", "Basic dGVzdGU=");
  EXPECT_NE(resposta.find("<cStat>107</cStat><xMotivo>Serviço em Operação</xMotivo>"),
            std::string::npos)
      << resposta;
  EXPECT_EQ(FSsl.HTTPResultCode(), 200);
  EXPECT_EQ(FSsl.InternalErrorCode(), 0);
  ASSERT_FALSE(FSsl.SSLHttpClass().HeaderResp.empty());
  EXPECT_EQ(FSsl.SSLHttpClass().HeaderResp.front(), "HTTP/1.1 200 OK");

  const auto reqs = sim.Requisicoes();
  ASSERT_EQ(reqs.size(), 1u);
  const auto& r = reqs[0];
  const Assinatura a = AssinaturaDe(Lib());
  EXPECT_EQ(r.Linha, "POST /ws/NFeStatusServico4 HTTP/1.1");
  EXPECT_EQ(r.Corpo, kEnvelope);  // byte for byte
  EXPECT_EQ(r.Valores("Content-Type"),
            std::vector<std::string>{"application/soap+xml; charset=utf-8"});
  EXPECT_EQ(r.Cabecalho("SOAPAction"), "\"" + kAcao + "\"");
  EXPECT_EQ(r.Cabecalho("Authorization"), "Basic dGVzdGU=");
  EXPECT_EQ(r.Cabecalho("User-Agent"), a.agente);
  EXPECT_EQ(r.Cabecalho("Accept-Charset"), a.acceptCharset);
  EXPECT_EQ(r.Cabecalho("Host"),
            a.hostComPorta ? "127.0.0.1:" + std::to_string(sim.Porta()) : "127.0.0.1");
  EXPECT_TRUE(r.Valores("Accept").empty());
  EXPECT_TRUE(r.Valores("Expect").empty());
  EXPECT_EQ(r.CampoResumo("cliente_cn"), "EMPRESA TESTE LTDA:12345678000195");

  // The send worker runs its own transport of the same setting.
  FSsl.SetTimeOutPorThread(true);
  EXPECT_NE(FSsl.Enviar(kEnvelope, sim.Url(), kAcao).find("<cStat>107</cStat>"),
            std::string::npos);
  const auto depois = sim.Requisicoes();
  ASSERT_EQ(depois.size(), 2u);
  EXPECT_EQ(depois[1].Cabecalho("User-Agent"), a.agente);
}

TEST_P(TransporteHttps, SemCertificadoDoClienteOHandshakeFalha) {
  SimuladorAutoridade sim;
  FSsl.SetUseCertificateHTTP(false);
  const std::string msg = MensagemDe([&] { FSsl.Enviar(kEnvelope, sim.Url(), kAcao); });
  // The TLS 1.2 settings fail in the handshake; under TLS 1.3 (the library's choice for the
  // others) the server's refusal comes after it, while the request is written or read.
  const bool tls12 = Lib() == TSSLHttpLib::httpWinHttp || Lib() == TSSLHttpLib::httpOpenSSL;
  const int codigo = FSsl.InternalErrorCode();
  if (tls12)
    EXPECT_EQ(codigo, 12157) << msg;
  else
    EXPECT_TRUE(codigo == 12030 || codigo == 12031) << msg;
  EXPECT_EQ(msg.rfind("Erro Interno: " + std::to_string(codigo) + "\r\nErro HTTP: 0\r\nURL: " +
                          sim.Url() + "\r\nErro: " + std::to_string(codigo) + " - ",
                      0),
            0u)
      << msg;
  EXPECT_TRUE(sim.Requisicoes().empty());
  EXPECT_NE(sim.HandshakesCom("PEER_DID_NOT_RETURN_A_CERTIFICATE").find("PEER_DID_NOT_RETURN_A_CERTIFICATE"),
            std::string::npos);
}

// Without UseCertificateHTTP no certificate reaches TLS, and none need be loaded.
TEST_P(TransporteHttps, SemUseCertificateHTTPNenhumCertificadoChegaAoTls) {
  teste::OpcoesSimulador o;
  o.CertificadoCliente = "optional";
  SimuladorAutoridade sim(o);
  TDFeSSL ssl;  // no certificate source at all
  ssl.SetCaminhoCA(Pki("ca.pem"));
  ssl.SetSSLHttpLib(Lib());
  ssl.SetUseCertificateHTTP(false);
  EXPECT_NE(ssl.Enviar(kEnvelope, sim.Url(), kAcao).find("<cStat>107</cStat>"),
            std::string::npos);
  const auto reqs = sim.Requisicoes();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].CampoResumo("cliente_cn"), "");
}

// The server must chain to the CA setting and match the host; switching the check off is
// the only way past, and it is logged.
TEST_P(TransporteHttps, CertificadoDoServidorNaoConfiavelERecusado) {
  struct Caso {
    std::string_view certificado;
    bool caDeTeste;  // false: the system's bundle, which lacks the test CA
    int codigo;
  };
  const Caso casos[] = {
      {"servidor_alheio", true, 12045},
      {"servidor_nome", true, 12175},
      {"servidor_vencido", true, 12175},
      {"servidor", false, 12045},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.certificado);
    teste::OpcoesSimulador o;
    o.Certificado = c.certificado;
    SimuladorAutoridade sim(o);
    TDFeSSL ssl;
    Preparar(ssl, Lib());
    if (!c.caDeTeste) ssl.SetCaminhoCA("");
    std::vector<std::string> log;
    ssl.SetRegistroLog([&](const std::string& l) { log.push_back(l); });

    EXPECT_THROW(ssl.Enviar(kEnvelope, sim.Url(), kAcao), EZeltDFeException);
    EXPECT_EQ(ssl.InternalErrorCode(), c.codigo);
    EXPECT_TRUE(sim.Requisicoes().empty());

    ssl.SetVerificarCertificadoServidor(false);
    EXPECT_NE(ssl.Enviar(kEnvelope, sim.Url(), kAcao).find("<cStat>107</cStat>"),
              std::string::npos);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front().rfind("AVISO", 0), 0u) << log.front();
  }
}

TEST_P(TransporteHttps, RespostaAlemDoTimeOutLevantaEZeltDFeExceptionTimeOut) {
  SimuladorAutoridade sim;
  // 3 s is past the 1 s set here but within the default 5 s: the answer arrives unless the
  // time-out set is the one applied.
  sim.Roteiro(R"({"NFeStatusServico4": [{"delay": 3}, {"delay": 1.5}]})");
  FSsl.SetTimeOut(1000);
  try {
    FSsl.Enviar(kEnvelope, sim.Url(), kAcao);
    ADD_FAILURE() << "sem time-out";
  } catch (const EZeltDFeExceptionTimeOut& e) {
    EXPECT_EQ(std::string(e.what()), "O servidor da SEFAZ em " + sim.Url() +
                                         " não respondeu a tempo: o pedido foi enviado e nenhuma resposta chegou em 1 s.");
  }
  EXPECT_EQ(FSsl.InternalErrorCode(), 12002);

  // TimeOut 0 sets no limit: an answer 1.5 s late still arrives.
  FSsl.SetTimeOut(0);
  EXPECT_NE(FSsl.Enviar(kEnvelope, sim.Url(), kAcao).find("<cStat>107</cStat>"),
            std::string::npos);
}

TEST_P(TransporteHttps, Redirecionamentos) {
  SimuladorAutoridade sim;
  // 302 to a bare file name: the last path segment changes, the POST becomes a GET without
  // body, and the Authorization header does not follow.
  sim.Roteiro(R"({"NFeStatusServico4": [{"http_status": 302, "location": "destino"}],
                  "destino": [{"body": "chegou"}]})");
  EXPECT_EQ(FSsl.Enviar(kEnvelope, sim.Url(), kAcao, "", "Basic eA=="), "chegou");
  auto reqs = sim.Requisicoes();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[1].Linha, "GET /ws/destino HTTP/1.1");
  EXPECT_EQ(reqs[1].Corpo, "");
  EXPECT_EQ(reqs[1].Cabecalho("Authorization"), "");

  // 307 to a path from the root: the POST goes again with its body and type.
  sim.Roteiro(R"({"NFeStatusServico4": [{"http_status": 307,
                                         "location": "/outro/NFeStatusServico4"}]})");
  EXPECT_NE(FSsl.Enviar(kEnvelope, sim.Url(), kAcao).find("<cStat>107</cStat>"),
            std::string::npos);
  reqs = sim.Requisicoes();
  ASSERT_EQ(reqs.size(), 4u);
  EXPECT_EQ(reqs[3].Linha, "POST /outro/NFeStatusServico4 HTTP/1.1");
  EXPECT_EQ(reqs[3].Corpo, kEnvelope);
  EXPECT_EQ(reqs[3].Cabecalho("Content-Type"), "application/soap+xml; charset=utf-8");

  // Ten redirects are followed; the eleventh status stands and fails the send.
  sim.Roteiro(R"({"laco": [{"http_status": 302, "location": "laco", "times": -1}]})");
  const std::string msg = MensagemDe([&] { FSsl.Enviar(kEnvelope, sim.Url("/ws/laco"), kAcao); });
  EXPECT_NE(msg.find("Erro HTTP: 302"), std::string::npos) << msg;
  EXPECT_EQ(sim.Requisicoes().size(), 4u + 11u);
}

TEST_P(TransporteHttps, CorpoGrandeChegaInteiro) {
  SimuladorAutoridade sim;
  sim.Roteiro(R"({"grande": [{"body_size": 100003}]})");
  const std::string corpo = FSsl.HTTPGet(sim.Url("/ws/grande"));
  EXPECT_EQ(FSsl.HTTPResultCode(), 200);
  ASSERT_EQ(corpo.size(), 100003u);
  for (std::size_t i = 0; i < corpo.size(); i += 9973) EXPECT_EQ(corpo[i], '0' + i % 10) << i;
}

TEST_P(TransporteHttps, ProxyConfiguradoRecebeOConnect) {
  SimuladorAutoridade sim;
  ProxyConnect proxy("zelt", "s3nh@:x");
  FSsl.SetProxyHost("127.0.0.1");
  FSsl.SetProxyPort(std::to_string(proxy.Porta()));
  FSsl.SetProxyUser("zelt");
  FSsl.SetProxyPass("s3nh@:x");
  EXPECT_NE(FSsl.Enviar(kEnvelope, sim.Url(), kAcao).find("<cStat>107</cStat>"),
            std::string::npos);
  const std::string log = proxy.Log();
  EXPECT_NE(log.find("CONNECT 127.0.0.1:" + std::to_string(sim.Porta()) + " HTTP/1.1"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("Proxy-Authorization: Basic " + CodificarBase64("zelt:s3nh@:x")),
            std::string::npos)
      << log;
}

INSTANTIATE_TEST_SUITE_P(Configuracoes, TransporteHttps,
                         ::testing::Values(TSSLHttpLib::httpWinHttp, TSSLHttpLib::httpWinINet,
                                           TSSLHttpLib::httpOpenSSL, TSSLHttpLib::httpIndy),
                         [](const auto& p) { return NomeSSLHttpLib(p.param); });

// ---- behaviours shared by every setting, or that differ between them ----

class TransporteHttpsUnico : public ::testing::Test {
 protected:
  void SetUp() override { SemProxyNoAmbiente(); }
  void TearDown() override { SemProxyNoAmbiente(); }
};

// With no proxy set, the user's proxy (https_proxy) is used by the settings that look for
// the platform's, not by the socket-library one.
TEST_F(TransporteHttpsUnico, ProxyDoUsuarioQuandoNenhumEConfigurado) {
  SimuladorAutoridade sim;
  ProxyConnect proxy;
  ::setenv("https_proxy", ("http://127.0.0.1:" + std::to_string(proxy.Porta())).c_str(), 1);
  const std::pair<TSSLHttpLib, bool> casos[] = {
      {TSSLHttpLib::httpWinHttp, true},
      {TSSLHttpLib::httpWinINet, true},
      {TSSLHttpLib::httpOpenSSL, false},
      {TSSLHttpLib::httpIndy, true},
  };
  for (const auto& [lib, viaProxy] : casos) {
    SCOPED_TRACE(NomeSSLHttpLib(lib));
    const std::size_t antes = proxy.Log().size();
    TDFeSSL ssl;
    Preparar(ssl, lib);
    EXPECT_NE(ssl.Enviar(kEnvelope, sim.Url(), kAcao).find("<cStat>107</cStat>"),
              std::string::npos);
    EXPECT_EQ(proxy.Log().size() > antes, viaProxy);
  }
}

TEST_F(TransporteHttpsUnico, RespostasRoteirizadasDoSimulador) {
  SimuladorAutoridade sim;
  sim.Roteiro(R"({"NFeStatusServico4": [{"cStat": 108}, {"cStat": 109},
                                        {"http_status": 500}, {"empty": true}]})");
  TDFeSSL ssl;
  Preparar(ssl, TSSLHttpLib::httpWinHttp);
  EXPECT_NE(ssl.Enviar(kEnvelope, sim.Url(), kAcao)
                .find("<cStat>108</cStat><xMotivo>Serviço Paralisado Momentaneamente</xMotivo>"),
            std::string::npos);
  EXPECT_NE(ssl.Enviar(kEnvelope, sim.Url(), kAcao)
                .find("<cStat>109</cStat><xMotivo>Serviço Paralisado sem Previsão</xMotivo>"),
            std::string::npos);
  const std::string msg = MensagemDe([&] { ssl.Enviar(kEnvelope, sim.Url(), kAcao); });
  EXPECT_EQ(msg.rfind("Erro Interno: 0\r\nErro HTTP: 500\r\nURL: " + sim.Url() + "\r\n\r\n", 0),
            0u)
      << msg;
  EXPECT_NE(msg.find("<soap:Fault>"), std::string::npos);  // the answer received
  // An empty answer is no transport failure: the caller judges it.
  EXPECT_EQ(ssl.Enviar(kEnvelope, sim.Url(), kAcao), "");
  EXPECT_EQ(ssl.HTTPResultCode(), 200);

  // SIGTERM ends the simulator cleanly even while an answer waits on its delay.
  sim.Roteiro(R"({"NFeStatusServico4": [{"delay": 60}]})");
  ssl.SetTimeOut(0);
  std::string falha;
  std::thread envio([&] { falha = MensagemDe([&] { ssl.Enviar(kEnvelope, sim.Url(), kAcao); }); });
  while (sim.Requisicoes().size() < 5) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(sim.Parar(), 0);
  envio.join();
  // dropped, never answered (or, stopped first, never connected: then the plain reason leads)
  EXPECT_TRUE(falha.find("Erro Interno: 12") != std::string::npos ||
              falha.rfind("Não foi possível conectar ao servidor da SEFAZ em " + sim.Url(), 0) == 0)
      << falha;
  EXPECT_FALSE(sim.PortaPublicada());
}

// A connection the server never completes (its backlog is full) ends at TimeOut with the
// connection time-out code.
TEST_F(TransporteHttpsUnico, ConexaoNaoCompletadaNoTempo) {
  const int escuta = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in endereco{};
  endereco.sin_family = AF_INET;
  endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(escuta, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco), 0);
  ASSERT_EQ(::listen(escuta, 0), 0);
  socklen_t tamanho = sizeof endereco;
  ::getsockname(escuta, reinterpret_cast<sockaddr*>(&endereco), &tamanho);
  std::vector<int> ocupantes;
  for (int i = 0; i < 3; ++i) {  // fill the queue; they are never accepted
    const int c = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ::connect(c, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco);
    ocupantes.push_back(c);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));

  TDFeSSL ssl;
  Preparar(ssl, TSSLHttpLib::httpWinHttp);
  ssl.SetTimeOut(1000);
  const std::string url = "https://127.0.0.1:" + std::to_string(ntohs(endereco.sin_port)) + "/ws";
  EXPECT_THROW(ssl.Enviar(kEnvelope, url, kAcao), EZeltDFeExceptionTimeOut);
  EXPECT_EQ(ssl.InternalErrorCode(), 10060);
  EXPECT_EQ(MensagemDe([&] { ssl.Enviar(kEnvelope, url, kAcao); }),
            "Não foi possível conectar ao servidor da SEFAZ em " + url + ": o servidor não respondeu ao pedido de conexão em 1 s.");
  for (int c : ocupantes) ::close(c);
  ::close(escuta);
}

// A plain TCP listener on 127.0.0.1 that never accepts: the kernel completes connections into
// its queue, so a TLS client meets silence after connecting; RecebeuConexao tells whether any
// client came at all.
class OuvinteTcp {
 public:
  OuvinteTcp() {
    FSocket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in e{};
    e.sin_family = AF_INET;
    e.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(FSocket, reinterpret_cast<sockaddr*>(&e), sizeof e) != 0 || ::listen(FSocket, 16) != 0)
      throw std::runtime_error("ouvinte TCP");
    socklen_t n = sizeof e;
    ::getsockname(FSocket, reinterpret_cast<sockaddr*>(&e), &n);
    FPorta = ntohs(e.sin_port);
  }
  ~OuvinteTcp() { ::close(FSocket); }
  OuvinteTcp(const OuvinteTcp&) = delete;
  OuvinteTcp& operator=(const OuvinteTcp&) = delete;
  int Porta() const { return FPorta; }
  bool RecebeuConexao() const {
    pollfd p{FSocket, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;  // a connection waits in the queue
  }

 private:
  int FSocket = -1;
  int FPorta = 0;
};

// Servers that misbehave end the exchange with their own message, within the exchange's
// deadline: one that trickles its answer (the deadline, 12002), one that never answers (the
// silence limit, 12002), one that takes the connection and never completes TLS (the
// connection, 10060), redirects out of HTTPS (12040, and the plain listener is never reached),
// and a 60 MB error page (quoted in part). A server not reached or silent is told in one
// sentence: what did not answer, its address, the time waited. A hang would show as the test's
// own time-out.
TEST_F(TransporteHttpsUnico, ServidoresQueSeComportamMal) {
  SimuladorAutoridade sim;
  OuvinteTcp claro;
  OuvinteTcp mudo;
  const std::string urlClara = "http://127.0.0.1:" + std::to_string(claro.Porta()) + "/ws/NFeStatusServico4";
  struct Caso {
    const char* Nome;
    std::string Roteiro;
    std::string Url;
    int TimeOut;
    int TimeOutTotal;
    int Codigo;
    std::string Trecho;  // in the message
  };
  const Caso casos[] = {
      {"resposta a conta-gotas", R"({"NFeStatusServico4": [{"body_size": 100000, "drip": 0.2}]})",
       sim.Url(), 1000, 0, 12002,
       "O servidor da SEFAZ em " + sim.Url() + " não respondeu a tempo: a troca não terminou em 4 s."},
      {"conta-gotas com prazo próprio", R"({"NFeStatusServico4": [{"body_size": 90000, "drip": 0.2}]})",
       sim.Url(), 1000, 2500, 12002, " não respondeu a tempo: a troca não terminou em 2,5 s."},
      {"servidor calado", R"({"NFeStatusServico4": [{"delay": 60}]})", sim.Url(), 1000, 0, 12002,
       "O servidor da SEFAZ em " + sim.Url() + " não respondeu a tempo: o pedido foi enviado e nenhuma resposta "
       "chegou em 1 s."},
      {"TLS que nunca responde", "{}", "https://127.0.0.1:" + std::to_string(mudo.Porta()) + "/ws", 1000, 0,
       10060, "Não foi possível conectar ao servidor da SEFAZ em https://127.0.0.1:" + std::to_string(mudo.Porta()) +
                  "/ws: o servidor não respondeu ao pedido de conexão em 1 s."},
      // nobody listening: one sentence with the address and the reason, no codes
      {"porta fechada", "{}", "https://127.0.0.1:1/ws", 1000, 0, 12029,
       "Não foi possível conectar ao servidor da SEFAZ em https://127.0.0.1:1/ws: o servidor recusou a conexão."},
      {"redirecionamento para http",
       R"({"NFeStatusServico4": [{"http_status": 307, "location": ")" + urlClara + R"("}]})", sim.Url(), 5000, 0,
       12040, "Erro: 12040 - redirecionamento para \"" + urlClara +
                  "\" recusado: a troca começou em HTTPS e não sai dele"},
      {"redirecionamento para file",
       R"({"NFeStatusServico4": [{"http_status": 302, "location": "file:///etc/passwd"}]})", sim.Url(), 5000, 0,
       12040, "redirecionamento para \"file:///etc/passwd\" recusado"},
      {"página de erro de 60 MB", R"({"NFeStatusServico4": [{"http_status": 500, "body_size": 60000000}]})",
       // A generous limit: producing 60 MB takes the simulator a while on a loaded machine.
       sim.Url(), 120000, 0, 0, "\r\n[resposta de 60000000 bytes; mostrados os primeiros 4096]"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.Nome);
    sim.Roteiro(c.Roteiro);
    TDFeSSL ssl;
    Preparar(ssl, TSSLHttpLib::httpWinHttp);
    ssl.SetTimeOut(c.TimeOut);
    ssl.SetTimeOutTotal(c.TimeOutTotal);
    const std::string msg = MensagemDe([&] { ssl.Enviar(kEnvelope, c.Url, kAcao); });
    EXPECT_EQ(ssl.InternalErrorCode(), c.Codigo) << msg.substr(0, 500);
    EXPECT_NE(msg.find(c.Trecho), std::string::npos) << msg.substr(0, 500);
    EXPECT_LT(msg.size(), 8192u);
    if (c.Codigo == 12029) {
      // Said once, and in Portuguese: none of the library's English text.
      EXPECT_EQ(msg.find("curl"), std::string::npos) << msg;
      EXPECT_EQ(msg.find("Failed"), std::string::npos) << msg;
      EXPECT_EQ(msg.find("recusou"), msg.rfind("recusou")) << msg;
    }
    if (c.Codigo == 12029 || c.Codigo == 10060 || c.Codigo == 12002) {  // the engine's codes mean nothing to the shop
      for (const char* codigo : {"12029", "10060", "12002", "Erro HTTP", "Erro Interno", "curl"}) {
        EXPECT_EQ(msg.find(codigo), std::string::npos) << codigo << " em: " << msg;
      }
    }
    if (c.Nome == std::string("servidor calado") || c.Codigo == 10060) {  // nothing came: the sentence alone
      EXPECT_EQ(msg, c.Trecho);
    }
  }
  EXPECT_FALSE(claro.RecebeuConexao());
}

// On a kept connection no time is spent connecting: an answer that does not come in time is
// still an answer time-out (12002), never a connection time-out (10060, which the services
// treat as "nothing was sent").
TEST_F(TransporteHttpsUnico, TempoEsgotadoNumaConexaoReaproveitadaEDaResposta) {
  SimuladorAutoridade sim;
  TDFeSSL ssl;
  Preparar(ssl, TSSLHttpLib::httpWinHttp);
  ssl.SetTimeOut(1000);
  ssl.Enviar(kEnvelope, sim.Url(), kAcao);
  sim.Roteiro(R"({"NFeStatusServico4": [{"body_size": 100000, "drip": 0.2}]})");
  EXPECT_THROW(ssl.Enviar(kEnvelope, sim.Url(), kAcao), EZeltDFeExceptionTimeOut);
  EXPECT_EQ(ssl.InternalErrorCode(), 12002);
  const auto reqs = sim.Requisicoes();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].CampoResumo("cliente_porta"), reqs[1].CampoResumo("cliente_porta"));
}

// One operation's deadline holds over all its exchanges, however slowly the server answers. A
// server trickles every answer: each exchange is cut at its own deadline (4 s here) until what
// is left of the operation's (4 s + 2 x 5 s) cuts one short, and the exchange after it is never
// sent. (The silence limit of 5 s leaves a loaded machine room: no exchange ends for want of
// bytes.)
TEST_F(TransporteHttpsUnico, PrazoDaOperacaoValeParaTodasAsTrocas) {
  SimuladorAutoridade sim;
  sim.Roteiro(R"({"NFeStatusServico4": [{"body_size": 100000, "drip": 0.1, "times": -1}]})");
  TDFeSSL ssl;
  Preparar(ssl, TSSLHttpLib::httpWinHttp);
  ssl.SetTimeOut(5000);
  ssl.SetTimeOutTotal(4000);
  ASSERT_EQ(ssl.TempoLimiteDaOperacao(), 14000);
  std::vector<std::string> detalhes;  // how each exchange ended
  {
    const TPrazoDaOperacao prazo(ssl);
    for (int i = 0; i < 10; ++i) {
      const std::string msg = MensagemDe([&] { ssl.Enviar(kEnvelope, sim.Url(), kAcao); });
      std::string detalhe = msg.substr(0, 200);
      for (const char* d : {"a troca não terminou em 4 s.", "não respondeu a tempo: o prazo da operação terminou.",
                            "o prazo da operação terminou antes desta troca; nada foi enviado"})
        if (msg.find(d) != std::string::npos) detalhe = d;
      // One that started in the last milliseconds may still have been given the library's
      // attempt to connect, cut at the deadline: sent, it was not.
      if (ssl.InternalErrorCode() == 10060 && msg.find("o prazo da operação terminou") != std::string::npos)
        detalhe = "o prazo da operação terminou antes desta troca; nada foi enviado";
      detalhes.push_back(std::to_string(ssl.InternalErrorCode()) + " " + detalhe);
      if (ssl.InternalErrorCode() != 12002) break;
    }
  }
  ASSERT_GE(detalhes.size(), 3u);
  const std::size_t n = detalhes.size();
  for (std::size_t i = 0; i + 2 < n; ++i) EXPECT_EQ(detalhes[i], "12002 a troca não terminou em 4 s.") << i;
  EXPECT_EQ(detalhes[n - 2], "12002 não respondeu a tempo: o prazo da operação terminou.");
  EXPECT_EQ(detalhes[n - 1], "10060 o prazo da operação terminou antes desta troca; nada foi enviado");
  EXPECT_EQ(sim.Requisicoes().size(), n - 1);  // the last one never left

  // The operation over, an exchange has its own deadline again.
  sim.Roteiro("{}");
  EXPECT_NE(ssl.Enviar(kEnvelope, sim.Url(), kAcao).find("<cStat>107</cStat>"), std::string::npos);
}

// The operation's clock runs only while an exchange is under way: the till's own work between
// them, longer here than the whole operation's time (3 s: 1 s + 2 x 1 s), leaves the next
// exchange its time. The exchanges' own time still adds up: trickled answers, back to back,
// use up what is left, and the exchange after them is never sent. (Each but the last took its
// whole 1 s, so no more than three fit, however loaded the machine.)
TEST_F(TransporteHttpsUnico, RelogioDaOperacaoSoCorreNasTrocas) {
  SimuladorAutoridade sim;
  TDFeSSL ssl;
  Preparar(ssl, TSSLHttpLib::httpWinHttp);
  ssl.SetTimeOut(1000);
  ssl.SetTimeOutTotal(1000);
  ASSERT_EQ(ssl.TempoLimiteDaOperacao(), 3000);
  const TPrazoDaOperacao prazo(ssl);
  std::this_thread::sleep_for(std::chrono::milliseconds(3500));
  EXPECT_NE(ssl.Enviar(kEnvelope, sim.Url(), kAcao).find("<cStat>107</cStat>"), std::string::npos);

  sim.Roteiro(R"({"NFeStatusServico4": [{"body_size": 100000, "drip": 0.1, "times": -1}]})");
  const std::size_t antes = sim.Requisicoes().size();
  std::string ultima;
  for (int i = 0; i < 10 && ssl.InternalErrorCode() != 10060; ++i)
    ultima = MensagemDe([&] { ssl.Enviar(kEnvelope, sim.Url(), kAcao); });
  EXPECT_EQ(ssl.InternalErrorCode(), 10060) << ultima;
  EXPECT_NE(ultima.find("o prazo da operação terminou"), std::string::npos) << ultima;
  const std::size_t cortadas = sim.Requisicoes().size() - antes;
  EXPECT_GE(cortadas, 1u);
  EXPECT_LE(cortadas, 3u);
}

// An abort that comes before the request starts (between the send worker's check and the
// engine's start) is not lost: nothing is sent, and the request after runs normally.
TEST_F(TransporteHttpsUnico, AbortarAntesDeComecarNaoSePerde) {
  SimuladorAutoridade sim;
  TDFeSSL ssl;
  Preparar(ssl, TSSLHttpLib::httpWinHttp);
  ssl.CarregarCertificado();
  TDFeSSLHttpClass& http = ssl.SSLHttpClass();
  http.Clear();
  http.DataReq = kEnvelope;
  http.MimeType = "application/soap+xml; charset=utf-8";
  http.Abortar();
  EXPECT_EQ(MensagemDe([&] { http.HTTPMethod("POST", sim.Url()); }), "Conexão foi abortada");
  EXPECT_TRUE(sim.Requisicoes().empty());
  EXPECT_NE(ssl.Enviar(kEnvelope, sim.Url(), kAcao).find("<cStat>107</cStat>"), std::string::npos);
  EXPECT_EQ(sim.Requisicoes().size(), 1u);
}

// A client certificate past its date that the server refuses is reported as the client's own,
// whatever the TLS version makes of the refusal.
TEST_F(TransporteHttpsUnico, CertificadoDoClienteVencidoEODoCliente) {
  SimuladorAutoridade sim;
  for (TSSLHttpLib lib : {TSSLHttpLib::httpWinHttp, TSSLHttpLib::httpIndy}) {
    SCOPED_TRACE(NomeSSLHttpLib(lib));
    TDFeSSL ssl;
    Preparar(ssl, lib);
    ssl.SetArquivoPFX(Pki("expirado.pfx"));
    ssl.SetSenha("1234");
    const std::string msg = MensagemDe([&] { ssl.Enviar(kEnvelope, sim.Url(), kAcao); });
    EXPECT_EQ(ssl.InternalErrorCode(), 12157);
    EXPECT_NE(msg.find("Erro: 12157 - Erro relacionado ao Canal Seguro (o certificado do cliente "
                       "venceu em 01/01/2021 e o servidor o recusou"),
              std::string::npos)
        << msg;
    EXPECT_EQ(msg.find("enviado pelo servidor"), std::string::npos) << msg;
    EXPECT_TRUE(sim.Requisicoes().empty());
  }
}

// An option the library refuses fails the request, naming the option, instead of sending it
// with the option left out.
TEST_F(TransporteHttpsUnico, OpcaoRecusadaPelaBibliotecaFalhaORequisicao) {
  SimuladorAutoridade sim;
  TDFeSSL ssl;
  Preparar(ssl, TSSLHttpLib::httpWinHttp);
  ssl.SetProxyHost("127.0.0.1");
  ssl.SetProxyPort("70000");  // no such port
  const std::string msg = MensagemDe([&] { ssl.Enviar(kEnvelope, sim.Url(), kAcao); });
  EXPECT_NE(msg.find("Erro: 12004 - curl_easy_setopt(CURLOPT_PROXYPORT): "),
            std::string::npos)
      << msg;
  EXPECT_TRUE(sim.Requisicoes().empty());
}

// `openssl s_server -Verify 1` shows the client certificate it received: presented from the
// PFX, and from the token, whose key signs the handshake without leaving it.
TEST_F(TransporteHttpsUnico, OutroServidorTlsRecebeOCertificadoDoCliente) {
  ServidorSServer servidor({"-tls1_2"});
  const std::string trecho = TrechoDoCertificadoA1();

  TDFeSSL a1;
  Preparar(a1, TSSLHttpLib::httpWinHttp);
  const std::string pagina = a1.HTTPGet(servidor.Url());
  EXPECT_EQ(a1.HTTPResultCode(), 200);
  EXPECT_NE(pagina.find(trecho), std::string::npos) << pagina;

  // The token, in this process's own copy of its folder.
  teste::TokenDoProcesso();
  TDFeSSL a3;
  a3.SetSSLCryptLib(TSSLCryptLib::cryWinCrypt);
  a3.SetModuloPKCS11(teste::ModuloSoftHsm());
  a3.SetNumeroSerie("8A1B2C3D4E5F6071");
  a3.SetSenha("1234");
  a3.SetCaminhoCA(Pki("ca.pem"));
  a3.SetSSLHttpLib(TSSLHttpLib::httpOpenSSL);
  const std::string paginaA3 = a3.HTTPGet(servidor.Url());
  EXPECT_EQ(a3.HTTPResultCode(), 200);
  EXPECT_NE(paginaA3.find(trecho), std::string::npos) << paginaA3;
  EXPECT_EQ(a3.CertTipo(), TSSLTipoCertificado::tpcA3);

  // Without the certificate this server ends the handshake.
  a1.SetUseCertificateHTTP(false);
  const std::string msg = MensagemDe([&] { a1.HTTPGet(servidor.Url()); });
  EXPECT_EQ(msg.rfind("Falha Enviando a Requisição. Erro: 12157 - Erro relacionado ao Canal "
                      "Seguro",
                      0),
            0u)
      << msg;
}

// Against a server that speaks TLS 1.3 only: the settings that ask a version get exactly what
// TSSLType names; WinINet and the platform SOAP client leave it to the library.
TEST_F(TransporteHttpsUnico, VersoesTlsPedidas) {
  ServidorSServer servidor({"-tls1_3"});
  struct Caso {
    TSSLHttpLib lib;
    TSSLType tipo;
    bool conecta;
  };
  const Caso casos[] = {
      {TSSLHttpLib::httpWinHttp, TSSLType::LT_TLSv1_2, false},
      {TSSLHttpLib::httpWinHttp, TSSLType::LT_all, false},  // up to TLS 1.2
      {TSSLHttpLib::httpWinHttp, TSSLType::LT_TLSv1_3, true},
      {TSSLHttpLib::httpOpenSSL, TSSLType::LT_TLSv1_2, false},
      {TSSLHttpLib::httpOpenSSL, TSSLType::LT_all, true},
      {TSSLHttpLib::httpWinINet, TSSLType::LT_TLSv1_2, true},
      {TSSLHttpLib::httpIndy, TSSLType::LT_TLSv1_2, true},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(NomeSSLHttpLib(c.lib) + " " + NomeSSLType(c.tipo));
    TDFeSSL ssl;
    Preparar(ssl, c.lib);
    ssl.SetSSLType(c.tipo);
    if (c.conecta) {
      EXPECT_NO_THROW(ssl.HTTPGet(servidor.Url()));
      EXPECT_EQ(ssl.HTTPResultCode(), 200);
    } else {
      EXPECT_THROW(ssl.HTTPGet(servidor.Url()), EZeltException);
      EXPECT_EQ(ssl.InternalErrorCode(), 12157);
    }
  }

  // SSL 3 is not in the library: the send says so.
  TDFeSSL ssl;
  Preparar(ssl, TSSLHttpLib::httpOpenSSL);
  ssl.SetSSLType(TSSLType::LT_SSLv3);
  const std::string msg = MensagemDe([&] { ssl.Enviar(kEnvelope, servidor.Url(), kAcao); });
  EXPECT_NE(msg.find(", não suporta LT_SSLv3"), std::string::npos) << msg;
}

TEST_F(TransporteHttpsUnico, AbortarDeOutraLinhaEncerraORequisicao) {
  SimuladorAutoridade sim;
  sim.Roteiro(R"({"NFeStatusServico4": [{"delay": 20}]})");
  TDFeSSL ssl;
  Preparar(ssl, TSSLHttpLib::httpWinHttp);
  ssl.SetTimeOut(0);
  ssl.CarregarCertificado();
  TDFeSSLHttpClass& http = ssl.SSLHttpClass();
  http.Clear();
  http.DataReq = kEnvelope;
  http.MimeType = "application/soap+xml; charset=utf-8";
  std::thread abortar([&] {
    // Once the simulator holds the request, the exchange is waiting on its answer.
    while (sim.Requisicoes().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    http.Abortar();
  });
  // Left alone, the exchange would end at its 20 s deadline with a time-out or the answer:
  // only an abort that stops the request while it waits ends it as aborted, with no answer.
  const std::string msg = MensagemDe([&] { http.HTTPMethod("POST", sim.Url()); });
  abortar.join();
  EXPECT_EQ(msg, "Conexão foi abortada");
  EXPECT_EQ(http.HTTPResultCode, 0);
  EXPECT_NE(http.LastErrorDesc().find("Conexão foi abortada"), std::string::npos);

  // The next request on the same transport runs normally.
  EXPECT_NE(ssl.Enviar(kEnvelope, sim.Url(), kAcao).find("<cStat>107</cStat>"),
            std::string::npos);
}

// A kept connection that the server closes after taking a request fails that send: the
// document is never sent a second time behind the caller's back.
TEST_F(TransporteHttpsUnico, PedidoNaoEReenviadoQuandoAConexaoCai) {
  SimuladorAutoridade sim;
  sim.Roteiro(R"({"NFeStatusServico4": [{"cStat": 107}, {"close": true}]})");
  TDFeSSL ssl;
  Preparar(ssl, TSSLHttpLib::httpWinHttp);
  ssl.Enviar(kEnvelope, sim.Url(), kAcao);
  EXPECT_THROW(ssl.Enviar(kEnvelope, sim.Url(), kAcao), EZeltDFeException);
  EXPECT_EQ(ssl.InternalErrorCode(), 12030);
  const auto reqs = sim.Requisicoes();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].CampoResumo("cliente_porta"), reqs[1].CampoResumo("cliente_porta"));
}

// Requests reuse the connection (and its TLS session) until a setting it was made with
// changes.
TEST_F(TransporteHttpsUnico, ConexaoReaproveitadaAteMudarUmAjusteTls) {
  SimuladorAutoridade sim;
  TDFeSSL ssl;
  Preparar(ssl, TSSLHttpLib::httpWinHttp);
  for (int i = 0; i < 2; ++i) ssl.Enviar(kEnvelope, sim.Url(), kAcao);
  ssl.SetSSLType(TSSLType::LT_TLSv1_3);
  ssl.Enviar(kEnvelope, sim.Url(), kAcao);
  const auto reqs = sim.Requisicoes();
  ASSERT_EQ(reqs.size(), 3u);
  EXPECT_EQ(reqs[0].CampoResumo("cliente_porta"), reqs[1].CampoResumo("cliente_porta"));
  EXPECT_NE(reqs[1].CampoResumo("cliente_porta"), reqs[2].CampoResumo("cliente_porta"));
  EXPECT_EQ(reqs[1].CampoResumo("tls"), "TLSv1.2");
  EXPECT_EQ(reqs[2].CampoResumo("tls"), "TLSv1.3");
}

// The extra trust joins the system bundle when no CA is set, and a CA setting replaces both:
// the shipped ICP-Brasil chain alone does not let a server of another root through.
TEST_F(TransporteHttpsUnico, ConfiancaAdicionalAoLadoDoPacoteDoSistema) {
  SimuladorAutoridade sim;
  TDFeSSL ssl;
  Preparar(ssl, TSSLHttpLib::httpWinHttp);
  const std::string caDeTeste = LerTexto(Pki("ca.pem"));
  const std::string outraRaiz =
      std::string(ZELT_SOURCE_DIR) + "/fiscal/security/icp-brasil/icp_raiz_v10.pem";
  struct Caso {
    const char* nome;
    std::string_view adicional;
    std::string caminhoCA;
    std::uint32_t codigo;  // 0: accepted
  };
  const Caso casos[] = {
      {"só o pacote do sistema", "", "", 12045},
      {"cadeia ICP-Brasil embutida", CadeiaIcpBrasil(), "", 12045},
      {"raiz de teste como confiança adicional", caDeTeste, "", 0},
      {"CaminhoCA substitui a confiança adicional", caDeTeste, outraRaiz, 12045},
      {"raiz de teste em CaminhoCA", CadeiaIcpBrasil(), Pki("ca.pem"), 0},
  };
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.nome);
    TZeltReqResp motor(TPerfilHttp::phWinHttp);
    motor.CertContext = ssl.CertContextWinApi();
    motor.SetURL(sim.Url());
    motor.MimeType = "application/soap+xml; charset=utf-8";
    motor.ConfiancaAdicional = k.adicional;
    motor.CaminhoCA = k.caminhoCA;
    std::string resposta;
    if (k.codigo == 0) {
      motor.Execute(kEnvelope, resposta);
      EXPECT_NE(resposta.find("<cStat>107</cStat>"), std::string::npos) << resposta;
    } else {
      EXPECT_ANY_THROW(motor.Execute(kEnvelope, resposta));
      EXPECT_EQ(motor.InternalErrorCode, k.codigo) << motor.DescricaoUltimoErro();
    }
  }
}

// With CaminhoCA empty the engine reads the system's trust from its hashed folder: the folder
// must hold exactly the certificates of the bundle libcurl would read instead (same trust, each
// read only when a handshake needs it).
TEST(ConfiancaDoSistema, PastaHasheadaTemOsMesmosCertificadosDoPacote) {
  const std::string& pasta = PastaHasheadaDoSistema();
  ASSERT_FALSE(pasta.empty()) << "Debian's ca-certificates keeps its hash links beside the bundle";
  const curl_version_info_data* v = curl_version_info(CURLVERSION_NOW);
  ASSERT_NE(v->cainfo, nullptr);

  std::vector<ossl::X509Ptr> doPacote;
  {
    const std::string pem = LerTexto(v->cainfo);
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())),
                                                  &BIO_free);
    while (X509* x = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) doPacote.emplace_back(x);
    ERR_clear_error();
  }
  ASSERT_GT(doPacote.size(), 50u);

  // Every certificate of the bundle, found in the folder by its subject's hash.
  std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)> store(X509_STORE_new(), &X509_STORE_free);
  ASSERT_EQ(X509_STORE_load_path(store.get(), pasta.c_str()), 1);
  std::unique_ptr<X509_STORE_CTX, decltype(&X509_STORE_CTX_free)> ctx(X509_STORE_CTX_new(), &X509_STORE_CTX_free);
  ASSERT_EQ(X509_STORE_CTX_init(ctx.get(), store.get(), nullptr, nullptr), 1);
  int achados = 0;
  for (const ossl::X509Ptr& x : doPacote) {
    STACK_OF(X509)* mesmos = X509_STORE_CTX_get1_certs(ctx.get(), X509_get_subject_name(x.get()));
    bool achou = false;
    for (int i = 0; mesmos != nullptr && i < sk_X509_num(mesmos); ++i)
      achou = achou || X509_cmp(sk_X509_value(mesmos, i), x.get()) == 0;
    sk_X509_pop_free(mesmos, X509_free);
    achados += achou ? 1 : 0;
    EXPECT_TRUE(achou) << ossl::NumeroSerie(x.get());
  }
  ERR_clear_error();
  // And nothing more: as many hash links as certificates in the bundle.
  int links = 0;
  for (const auto& e : std::filesystem::directory_iterator(pasta)) {
    const std::string nome = e.path().filename().string();
    const std::size_t ponto = nome.find('.');
    if (ponto == 8 && nome.find_first_not_of("0123456789abcdef") == 8 && nome.size() > 9 &&
        nome.find_first_not_of("0123456789", 9) == std::string::npos)
      ++links;
  }
  EXPECT_EQ(links, static_cast<int>(doPacote.size()));
  EXPECT_EQ(achados, static_cast<int>(doPacote.size()));
}

}  // namespace
}  // namespace zelt
