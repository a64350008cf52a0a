// tests/fiscal/security/http_engine_transport_test.cpp
// The request engine without a network: URL parts, the headers each transport setting sends,
// the error texts, the TLS versions it refuses, and which transport each setting creates.
#include <gtest/gtest.h>

#include <openssl/crypto.h>

#include "fiscal/security/dfe_http_curl.hpp"
#include "fiscal/security/zelt_req_resp.hpp"

namespace zelt {
namespace {

struct CasoUrl {
  std::string_view url, prot, host, port, uri;
  int portNumber;
};
constexpr CasoUrl kUrls[] = {
    {"https://127.0.0.1:8443/ws/NFeStatusServico4.asmx?wsdl", "https", "127.0.0.1", "8443",
     "/ws/NFeStatusServico4.asmx?wsdl", 8443},
    {"https://nfe.fazenda.sp.gov.br/ws", "https", "nfe.fazenda.sp.gov.br", "443", "/ws", 443},
    {"https://usuario:senha@h.example/a/b", "https", "h.example", "443", "/a/b", 443},  // dropped
    {"http://[::1]:8080/x", "http", "[::1]", "8080", "/x", 8080},
    {"h.example", "http", "h.example", "80", "/", 80},         // no scheme, no path
    {"ftp://arquivos/x", "ftp", "arquivos", "21", "/x", 21},
    {"https://:0/", "https", "localhost", "0", "/", 443},       // no host; port 0 is no port
};

TEST(ZeltReqResp, SeparaAsPartesDaUrl) {
  TZeltReqResp req(TPerfilHttp::phWinHttp);
  for (const CasoUrl& c : kUrls) {
    SCOPED_TRACE(c.url);
    req.SetURL(c.url);
    EXPECT_EQ(req.Prot(), c.prot);
    EXPECT_EQ(req.Host(), c.host);
    EXPECT_EQ(req.Port(), c.port);
    EXPECT_EQ(req.URI(), c.uri);
    EXPECT_EQ(req.PortNumber(), c.portNumber);
  }
}

TEST(ZeltReqResp, ClearRestauraOsPadroesMasGuardaProxyEUrl) {
  TZeltReqResp req(TPerfilHttp::phWinHttp);
  req.SetURL("https://h/x");
  req.ProxyHost = "proxy";
  req.ProxyPort = "3128";
  req.SetMethod("post");
  EXPECT_EQ(req.Method(), "POST");
  req.Data = "abc";
  req.SOAPAction = "a";
  req.TimeOut = 1;
  req.SSLType = TSSLType::LT_TLSv1_2;
  req.Clear();
  EXPECT_EQ(req.Method(), "GET");
  EXPECT_EQ(req.MimeType, "text/html");
  EXPECT_EQ(req.Charsets, "utf-8");
  EXPECT_EQ(req.TimeOut, 10000);
  EXPECT_EQ(req.SSLType, TSSLType::LT_all);
  EXPECT_TRUE(req.Data.empty());
  EXPECT_TRUE(req.SOAPAction.empty());
  EXPECT_EQ(req.URL(), "https://h/x");
  EXPECT_EQ(req.ProxyHostAndPort(), "proxy:3128");
  req.ProxyPort = "0";
  EXPECT_EQ(req.ProxyHostAndPort(), "proxy");
}

// The lines each setting adds to a SOAP request that carries an Authorization header and an
// action with a double quote in it. The library adds Host (with the port only when it is not
// 443), User-Agent and Content-Length; the OpenSSL setting writes Host itself, without a port.
struct CasoCabecalhos {
  TPerfilHttp perfil;
  std::string_view agente;
  std::vector<std::string> linhas;
};

TEST(ZeltReqResp, CabecalhosDeCadaPerfil) {
  const std::string tipo = "Content-Type: application/soap+xml; charset=utf-8";
  const std::string aut = "Authorization: Bearer x";
  const CasoCabecalhos casos[] = {
      {TPerfilHttp::phWinHttp, "WinHTTP Zelt/1.0",
       {aut, tipo, "Accept-Charset: utf-8", "SOAPAction: \"urn:a\"\"b\""}},
      {TPerfilHttp::phWinINet, "WinINet Zelt/1.0",
       {aut, tipo, "Accept-Charset: utf-8", "SOAPAction: \"urn:a\"\"b\""}},
      {TPerfilHttp::phOpenSSL, "Synapse OpenSSL Zelt/1.0",
       {"Host: 127.0.0.1", aut, tipo, "SOAPAction: \"urn:a\"b\""}},
      {TPerfilHttp::phIndy, "Zelt SOAP/1.0", {aut, tipo, "SOAPAction: \"urn:a\"\"b\""}},
  };
  for (const CasoCabecalhos& c : casos) {
    SCOPED_TRACE(c.agente);
    TZeltReqResp req(c.perfil);
    req.SetURL("https://127.0.0.1:8443/ws/NFeStatusServico4");
    req.MimeType = "application/soap+xml; charset=utf-8";
    req.SOAPAction = "urn:a\"b";
    req.HeaderReq = {aut};
    EXPECT_EQ(req.UserAgent(), c.agente);
    EXPECT_EQ(req.CabecalhosDaRequisicao(), c.linhas);
  }
}

TEST(ZeltReqResp, CabecalhoDoChamadorComOMesmoNomeESubstituido) {
  TZeltReqResp req(TPerfilHttp::phWinHttp);
  req.SetURL("https://h/");
  req.MimeType = "text/xml";
  req.Charsets.clear();
  req.HeaderReq = {"content-type: application/json", "X-Outro: 1"};
  EXPECT_EQ(req.CabecalhosDaRequisicao(),
            (std::vector<std::string>{"Content-Type: text/xml", "X-Outro: 1"}));
}

// The time a message names: milliseconds under a second, else seconds with the decimal comma.
TEST(ZeltReqResp, TempoNasMensagens) {
  const std::pair<int, std::string_view> casos[] = {
      {0, "0 ms"}, {999, "999 ms"}, {1000, "1 s"}, {1500, "1,5 s"}, {2250, "2,25 s"}, {5001, "5,001 s"}, {600000, "600 s"},
  };
  for (const auto& [ms, texto] : casos) EXPECT_EQ(TextoDoTempo(ms), texto) << ms;
}

TEST(ZeltReqResp, TextosDosCodigosDeErro) {
  const std::pair<std::uint32_t, std::string_view> casos[] = {
      {0, ""},
      {12002, "Erro: 12002 - TimeOut de Requisição"},
      {12007, "Erro: 12007 - O nome do servidor não pode ser resolvido"},
      {12029, "Erro: 12029 - Conexão com o Servidor falhou"},
      {12031, "Erro: 12031 - A conexão com o servidor foi redefinida"},
      {12045, "Erro: 12045 - Certificado raiz não é confiável pelo provedor de confiança"},
      {12157, "Erro: 12157 - Erro relacionado ao Canal Seguro"},
      {12186, "Erro: 12186 - Falha ao obter a Chave Privada do Certificado para comunicação "
              "segura"},
      {10060, "Erro: 10060 - "},  // no fixed text
      {99999, "Erro: 99999 - "},
  };
  for (const auto& [codigo, texto] : casos) {
    SCOPED_TRACE(codigo);
    EXPECT_EQ(TZeltReqResp::GetWinInetError(codigo), texto);
  }
}

// SSL 2 and 3 are not in the library: the settings that ask a version name it; the others
// leave the versions to the library and never refuse.
TEST(ZeltReqResp, VersoesSslAusentesSaoRecusadas) {
  const std::string versao = OpenSSL_version(OPENSSL_VERSION);
  for (TSSLType tipo : {TSSLType::LT_SSLv2, TSSLType::LT_SSLv3}) {
    for (TPerfilHttp perfil : {TPerfilHttp::phWinHttp, TPerfilHttp::phOpenSSL}) {
      TZeltReqResp req(perfil);
      req.SSLType = tipo;
      try {
        req.ValidarSSLType();
        ADD_FAILURE() << NomeSSLType(tipo);
      } catch (const EZeltDFeException& e) {
        EXPECT_EQ(std::string(e.what()), versao + ", não suporta " + NomeSSLType(tipo));
      }
    }
    for (TPerfilHttp perfil : {TPerfilHttp::phWinINet, TPerfilHttp::phIndy}) {
      TZeltReqResp req(perfil);
      req.SSLType = tipo;
      EXPECT_NO_THROW(req.ValidarSSLType());
    }
  }
}

TEST(DFeSSL, CadaConfiguracaoHttpCriaSeuTransporte) {
  const std::pair<TSSLHttpLib, std::string_view> casos[] = {
      {TSSLHttpLib::httpNone, "TDFeSSLHttpClass"},
      {TSSLHttpLib::httpWinINet, "TDFeHttpWinHttp"},
      {TSSLHttpLib::httpWinHttp, "TDFeHttpWinHttp"},
      {TSSLHttpLib::httpOpenSSL, "TDFeHttpOpenSSL"},
      {TSSLHttpLib::httpIndy, "TDFeHttpIndy"},
  };
  TDFeSSL ssl;
  for (const auto& [lib, classe] : casos) {
    SCOPED_TRACE(classe);
    ssl.SetSSLHttpLib(lib);
    EXPECT_EQ(ssl.SSLHttpClass().NomeClasse(), classe);
    // The send worker's own transport is of the same class and profile.
    auto outra = ssl.SSLHttpClass().NovaInstancia(ssl);
    EXPECT_EQ(outra->NomeClasse(), classe);
    if (auto* curl = dynamic_cast<TDFeHttpCurl*>(outra.get())) {
      EXPECT_EQ(curl->Motor().Perfil(),
                dynamic_cast<TDFeHttpCurl&>(ssl.SSLHttpClass()).Motor().Perfil());
    }
  }
  ssl.SetSSLHttpLib(TSSLHttpLib::httpWinINet);
  EXPECT_EQ(dynamic_cast<TDFeHttpCurl&>(ssl.SSLHttpClass()).Motor().Perfil(),
            TPerfilHttp::phWinINet);
}

}  // namespace
}  // namespace zelt
