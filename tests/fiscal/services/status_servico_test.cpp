// tests/fiscal/services/status_servico_test.cpp
// The service-status call: the request against the official schema, the answers an authority
// (or something in its way) may give, the receipt-time rule of the SVRS authorizer under a
// fixed clock, the waiting time taken from tMed, and the whole call over HTTPS against the
// authority simulator with the test client certificate.
#include "fiscal/services/nfe_status_servico.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

#include "apoio_servicos.hpp"
#include "fiscal/security/dfe_excecoes.hpp"
#include "fiscal/services/web_services.hpp"
#include "platform/core/text.hpp"
#include "support/ferramentas_externas.hpp"
#include "support/pki_de_teste.hpp"
#include "support/simulador_autoridade.hpp"

namespace zelt {
namespace {

using teste::EnvelopeDeResposta;
using teste::MensagemDe;
using teste::RetStatus;
using teste::TComponenteDeTeste;

TNFeStatusServico& Status(TComponenteDeTeste& c) { return c.NFe.WebServices().StatusServico(); }

TEST(StatusServico, PedidoValidaNoSchemaOficial) {
  for (TpcnTipoAmbiente amb : {TpcnTipoAmbiente::taProducao, TpcnTipoAmbiente::taHomologacao}) {
    TConsStatServ cons("4.00", "xmlns=\"http://www.portalfiscal.inf.br/nfe\"", "", true);
    cons.tpAmb = amb;
    cons.cUF = 43;
    const std::string xml = cons.GerarXML();
    EXPECT_EQ(teste::ErrosDoXmllint(xml, teste::Schema("PL_009_V4", "consStatServ_v4.00.xsd")), "") << xml;
  }
  TConsStatServ semUF("4.00", "xmlns=\"http://www.portalfiscal.inf.br/nfe\"", "", false);
  EXPECT_EQ(semUF.GerarXML(),
            "<consStatServ xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\">"
            "<tpAmb>2</tpAmb><xServ>STATUS</xServ></consStatServ>");
  EXPECT_EQ(TConsStatServ::ObterNomeArquivo(TRelogioFixo(TDateTime::EncodeDateTime(2024, 5, 6, 7, 8, 9))),
            "20240506070809-ped-sta.xml");
}

// What comes back, and what each gives: the result element under any of its names, escaped
// or not; nothing usable gives the one message, with the raw answer after it.
TEST(StatusServico, Respostas) {
  const std::string ret107 = RetStatus(107);
  const std::string html = "<html><head><title>502 Proxy Error</title></head><body>Proxy</body></html>";
  const std::string escapado = SubstituirTudo(SubstituirTudo(SubstituirTudo(
      RetStatus(108, "Paralisado &amp; sem prazo"), "&", "&amp;"), "<", "&lt;"), ">", "&gt;");
  const std::string escapadoComAcentos = SubstituirTudo(SubstituirTudo(SubstituirTudo(
      RetStatus(108, "Servi&ccedil;o Paralisado &Agrave; Noite &amp; Dia"), "&", "&amp;"), "<", "&lt;"), ">", "&gt;");
  struct Caso {
    const char* nome;
    std::string resposta;
    bool resultado;
    int cStat;
    std::string xMotivo;
    std::string erro;  // non-empty: the call raises this
  };
  const Caso casos[] = {
      {"nfeResultMsg", EnvelopeDeResposta("NFeStatusServico4", ret107), true, 107, "Serviço em Operação", ""},
      {"nfeStatusServicoNF2Result", EnvelopeDeResposta("NfeStatusServico2", ret107, "nfeStatusServicoNF2Result"),
       true, 107, "Serviço em Operação", ""},
      {"ponto final", EnvelopeDeResposta("NFeStatusServico4", RetStatus(107, "Serviço em Operação.")), true, 107,
       "Serviço em Operação.", ""},
      {"108", EnvelopeDeResposta("NFeStatusServico4", RetStatus(108, "Serviço Paralisado Momentaneamente", "2024-05-06T10:20:30-03:00", "")),
       false, 108, "Serviço Paralisado Momentaneamente", ""},
      {"109", EnvelopeDeResposta("NFeStatusServico4", RetStatus(109, "Serviço Paralisado sem Previsão")), false, 109,
       "Serviço Paralisado sem Previsão", ""},
      // Decoded once, inside the result element only: the text's own escape stays one.
      {"resultado escapado", EnvelopeDeResposta("NFeStatusServico4", escapado), false, 108,
       "Paralisado & sem prazo", ""},
      {"CDATA", EnvelopeDeResposta("NFeStatusServico4", "<![CDATA[" + ret107 + "]]>"), true, 107,
       "Serviço em Operação", ""},
      // The authorities write accented letters as HTML's named references.
      {"acentos nomeados, escapado",
       EnvelopeDeResposta("NFeStatusServico4", SubstituirTudo(SubstituirTudo(RetStatus(108, "Servi&ccedil;o Paralisado &Agrave; Noite"),
                                                                          "<", "&lt;"), ">", "&gt;")),
       false, 108, "Serviço Paralisado À Noite", ""},
      {"acentos nomeados, escapados duas vezes", EnvelopeDeResposta("NFeStatusServico4", escapadoComAcentos), false,
       108, "Serviço Paralisado À Noite & Dia", ""},
      {"acentos nomeados em CDATA",
       EnvelopeDeResposta("NFeStatusServico4", "<![CDATA[" + RetStatus(107, "Servi&ccedil;o em Opera&ccedil;&atilde;o") + "]]>"),
       true, 107, "Serviço em Operação", ""},
      {"conteúdo que não é XML", EnvelopeDeResposta("NFeStatusServico4", "sem xml aqui"), false, 0, "", ""},
      {"sem elemento de resultado", EnvelopeDeResposta("NFeStatusServico4", ret107, "outroResult"), false, 0, "",
       "Erro ao obter resposta do webservice.\r\n" + EnvelopeDeResposta("NFeStatusServico4", ret107, "outroResult")},
      {"HTML de um proxy", html, false, 0, "", "Erro ao obter resposta do webservice.\r\n" + html},
      {"texto", "Service Unavailable", false, 0, "", "Erro ao obter resposta do webservice.\r\nService Unavailable"},
      {"vazio", "", false, 0, "", "Erro ao obter resposta do webservice."},
  };
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.nome);
    TComponenteDeTeste c;
    c.Tabela("https://autoridade.test/ws/");
    c.Responder(k.resposta);
    TNFeStatusServico& s = Status(c);
    if (!k.erro.empty()) {
      EXPECT_EQ(MensagemDe([&] { s.Executar(); }), k.erro);
      EXPECT_EQ(s.cStat(), 0);
      EXPECT_EQ(s.cUF(), 35);  // the configuration's until an answer is read
      continue;
    }
    EXPECT_EQ(s.Executar(), k.resultado);
    EXPECT_EQ(s.cStat(), k.cStat);
    EXPECT_EQ(s.xMotivo(), k.xMotivo);
    EXPECT_EQ(s.Msg, k.xMotivo + "\r\n");
    EXPECT_EQ(s.RetornoWS, k.resposta);  // the raw answer is kept as received
  }
}

TEST(StatusServico, CamposDaResposta) {
  TComponenteDeTeste c;
  c.Tabela("https://autoridade.test/ws/");
  c.Responder(EnvelopeDeResposta(
      "NFeStatusServico4",
      "<ns2:retConsStatServ xmlns:ns2=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\">"
      "<ns2:tpAmb>1</ns2:tpAmb><ns2:verAplic>RS202405</ns2:verAplic><ns2:cStat>107</ns2:cStat>"
      "<ns2:xMotivo>Servico em Operacao</ns2:xMotivo><ns2:cUF>35</ns2:cUF>"
      "<ns2:dhRecbto>2024-05-06T10:20:30-03:00</ns2:dhRecbto><ns2:tMed>3</ns2:tMed>"
      "<ns2:dhRetorno>2024-05-06T11:00:00-03:00</ns2:dhRetorno><ns2:xObs>Janela às 23h</ns2:xObs>"
      "</ns2:retConsStatServ>"));
  c.NFe.Configuracoes().WebServices().SetAguardarConsultaRet(500);
  TNFeStatusServico& s = Status(c);
  ASSERT_TRUE(s.Executar());
  EXPECT_EQ(s.versao(), "4.00");
  EXPECT_EQ(s.tpAmb(), TpcnTipoAmbiente::taProducao);
  EXPECT_EQ(s.verAplic(), "RS202405");
  EXPECT_EQ(s.cUF(), 35);
  EXPECT_EQ(s.dhRecbto(), TDateTime::EncodeDateTime(2024, 5, 6, 10, 20, 30));
  EXPECT_EQ(s.dhRetorno(), TDateTime::EncodeDateTime(2024, 5, 6, 11, 0, 0));
  EXPECT_EQ(s.TMed(), 3);
  EXPECT_EQ(s.xObs(), "Janela às 23h");
  EXPECT_EQ(s.Msg, "Servico em Operacao\r\nJanela às 23h");
  EXPECT_EQ(c.NFe.Configuracoes().WebServices().AguardarConsultaRet(), 500u);  // not asked to

  c.NFe.Configuracoes().WebServices().SetAjustaAguardaConsultaRet(true);
  ASSERT_TRUE(s.Executar());
  EXPECT_EQ(c.NFe.Configuracoes().WebServices().AguardarConsultaRet(), 3000u);
  EXPECT_EQ(c.Linhas.back(),
            "Versão Layout: 4.00 \r\nAmbiente: 1\r\nVersão Aplicativo: RS202405 \r\n"
            "Status Código: 107\r\nStatus Descrição: Servico em Operacao\r\nUF: SP\r\n"
            "Recebimento: 06/05/2024 10:20:30\r\nTempo Médio: 3\r\n"
            "Retorno: 06/05/2024 11:00:00\r\nObservação: Janela às 23h\r\n");
}

// SVRS stamps its receipt time an hour off when the state keeps no summer time: an answer more
// than 50 whole minutes away from now (either way) is taken back an hour, unless the answer's
// state was in summer time then. Other authorities' times are kept.
TEST(StatusServico, HoraDeRecebimentoDoSVRS) {
  struct Caso {
    const char* nome;
    const char* uf;  // the configured state: RJ and AC go to SVRS, SP answers itself
    int cUF;         // the answer's state
    TDateTime resposta;
    int minutosAteAgora;  // now = the answer's time + this
    bool corrigida;
  };
  const auto dh = [](int a, int m, int d, int h) { return TDateTime::EncodeDateTime(a, m, d, h, 0, 0); };
  const Caso casos[] = {
      {"70 min atrás", "RJ", 33, dh(2024, 5, 6, 10), 70, true},
      {"70 min adiante", "RJ", 33, dh(2024, 5, 6, 10), -70, true},
      {"40 min atrás", "RJ", 33, dh(2024, 5, 6, 10), 40, false},
      {"50 min: não mais que 50", "RJ", 33, dh(2024, 5, 6, 10), 50, false},
      {"51 min", "RJ", 33, dh(2024, 5, 6, 10), 51, true},
      {"outro endereço", "SP", 35, dh(2024, 5, 6, 10), 70, false},
      {"estado sem horário de verão", "AC", 12, dh(2018, 1, 15, 10), 70, true},
      // Seasons of the states that kept summer time (RJ among them).
      {"2017-01-10 no verão", "RJ", 33, dh(2017, 1, 10, 10), 70, false},
      {"2017-10-20 no verão (terceiro domingo de outubro)", "RJ", 33, dh(2017, 10, 20, 10), 70, false},
      {"2017-10-10 antes da temporada", "RJ", 33, dh(2017, 10, 10, 10), 70, true},
      {"2018-02-17 último dia", "RJ", 33, dh(2018, 2, 17, 10), 70, false},
      {"2018-02-18 depois do fim", "RJ", 33, dh(2018, 2, 18, 10), 70, true},
      {"2018-11-03 antes do primeiro domingo de novembro", "RJ", 33, dh(2018, 11, 3, 10), 70, true},
      {"2018-11-10 no verão", "RJ", 33, dh(2018, 11, 10, 10), 70, false},
      {"2019-02-10 no verão", "RJ", 33, dh(2019, 2, 10, 10), 70, false},
      {"2019-11-10 sem temporada", "RJ", 33, dh(2019, 11, 10, 10), 70, true},
      {"2020-01-10 sem temporada", "RJ", 33, dh(2020, 1, 10, 10), 70, true},
      {"2021-01-10 sem temporada", "RJ", 33, dh(2021, 1, 10, 10), 70, true},
      // 2015: the third Sunday of February was Carnival's, so the season ran a week more.
      {"2015-02-20 semana do Carnaval", "RJ", 33, dh(2015, 2, 20, 10), 70, false},
  };
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.nome);
    TComponenteDeTeste c;  // the built-in table: NFC-e of RJ goes to nfce(-homologacao).svrs.rs.gov.br
    c.NFe.Configuracoes().WebServices().SetUF(k.uf);
    c.Relogio.Definir(k.resposta.IncMinutes(k.minutosAteAgora));
    c.Responder(EnvelopeDeResposta(
        "NFeStatusServico4", RetStatus(107, "Serviço em Operação", k.resposta.ToIsoDateTime() + "-03:00",
                                       "1", k.cUF)));
    TNFeStatusServico& s = Status(c);
    ASSERT_TRUE(s.Executar());
    EXPECT_EQ(EhEnderecoSVRS(s.URL), std::string(k.uf) != "SP") << s.URL;
    EXPECT_EQ(s.dhRecbto(), k.corrigida ? k.resposta.IncHours(-1) : k.resposta);
  }
  struct CasoHost { const char* url; bool svrs; };
  for (const CasoHost& k : {CasoHost{"https://nfe.svrs.rs.gov.br/ws/x.asmx", true},
                            CasoHost{"https://NFCE-HOMOLOGACAO.SVRS.RS.GOV.BR:443/ws", true},
                            CasoHost{"https://nfe.sefazrs.rs.gov.br/ws/x.asmx", false},
                            CasoHost{"https://svrs.rs.gov.br.exemplo.com/ws", false},
                            CasoHost{"https://exemplo.com/nfe.svrs.rs.gov.br/ws", false}}) {
    EXPECT_EQ(EhEnderecoSVRS(k.url), k.svrs) << k.url;
  }
}

// ---- over HTTPS, against the authority simulator ----

// The component as a shop sets it up, the table pointing at the simulator.
void PrepararStatus(TComponenteDeTeste& c, const teste::SimuladorAutoridade& sim) {
  c.ParaHttps();
  c.Tabela(sim.Url("/ws/"));
}

// An authority that takes the connection and says nothing (TLS never begins): the status call
// ends at the time-out with one sentence, in Portuguese, naming the address and the time waited,
// and the log says the same.
TEST(StatusServicoHttps, ServidorQueAceitaEFicaCalado) {
  const int escuta = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in endereco{};
  endereco.sin_family = AF_INET;
  endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(escuta, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco), 0);
  ASSERT_EQ(::listen(escuta, 16), 0);  // the kernel accepts into the queue; nobody reads
  socklen_t tamanho = sizeof endereco;
  ::getsockname(escuta, reinterpret_cast<sockaddr*>(&endereco), &tamanho);
  const std::string base = "https://127.0.0.1:" + std::to_string(ntohs(endereco.sin_port)) + "/ws/";

  TComponenteDeTeste c;
  c.ParaHttps();
  c.Tabela(base);
  const std::string esperada = "Não foi possível conectar ao servidor da SEFAZ em " + base +
                               "NFeStatusServico4: o servidor não respondeu ao pedido de conexão em 2 s.";
  try {
    Status(c).Executar();
    ADD_FAILURE() << "sem exceção";
  } catch (const EZeltDFeExceptionTimeOut& e) {
    EXPECT_EQ(e.what(), esperada);
  }
  EXPECT_EQ(c.Linhas.back(), "ERRO: " + esperada);
  ::close(escuta);
}

TEST(StatusServicoHttps, RespostasDoSimulador) {
  teste::OpcoesSimulador opcoes;
  opcoes.Schemas = "PL_009_V4";  // the simulator checks our request and its own answers
  teste::SimuladorAutoridade sim(opcoes);
  TComponenteDeTeste c;
  PrepararStatus(c, sim);
  TNFeStatusServico& s = Status(c);
  std::vector<int> transmitidos;  // the HTTP status of each answer that was read
  c.NFe.OnTransmitted = [&](const std::string& xml, int http) {
    EXPECT_EQ(xml, s.EnvelopeSoap);
    transmitidos.push_back(http);
  };

  struct Caso {
    const char* nome;
    const char* roteiro;
    bool resultado;
    int cStat;
    const char* xMotivo;
    const char* erro;  // the start of the message raised, when it raises
    bool tempoEsgotado;
    const char* trecho = "";  // and a piece of it
  };
  const Caso casos[] = {
      {"107", "{}", true, 107, "Serviço em Operação", "", false},
      {"108", R"({"NFeStatusServico4": {"cStat": 108}})", false, 108, "Serviço Paralisado Momentaneamente", "", false},
      {"109", R"({"NFeStatusServico4": {"cStat": 109}})", false, 109, "Serviço Paralisado sem Previsão", "", false},
      {"ponto final", R"({"NFeStatusServico4": {"cStat": 107, "xMotivo": "Serviço em Operação."}})", true, 107,
       "Serviço em Operação.", "", false},
      // One sentence: what did not answer, where, after how long (the component's 2 s).
      {"demora além do TimeOut", R"({"NFeStatusServico4": {"delay": 6}})", false, 0, "", "O servidor da SEFAZ em https://",
       true, "/ws/NFeStatusServico4 não respondeu a tempo: o pedido foi enviado e nenhuma resposta chegou em 2 s."},
      {"HTTP 500", R"({"NFeStatusServico4": {"http_status": 500}})", false, 0, "",
       "Erro Interno: 0\r\nErro HTTP: 500\r\n", false},
      {"corpo vazio", R"({"NFeStatusServico4": {"empty": true}})", false, 0, "",
       "Erro ao obter resposta do webservice.", false},
      {"página de proxy", R"({"NFeStatusServico4": {"body": "<html><body>Acesso bloqueado</body></html>", "content_type": "text/html"}})",
       false, 0, "", "Erro ao obter resposta do webservice.\r\n<html><body>Acesso bloqueado</body></html>", false},
      // The simulator's own check: an answer the official schema refuses is never sent.
      {"resposta fora do schema", R"({"NFeStatusServico4": {"cStat": 107, "xMotivo": ""}})", false, 0, "",
       "Erro Interno: 0\r\nErro HTTP: 500\r\n", false, "Resposta do simulador fora do schema"},
  };
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.nome);
    sim.Roteiro(k.roteiro);
    if (!*k.erro) {
      EXPECT_EQ(s.Executar(), k.resultado);
      EXPECT_EQ(s.cStat(), k.cStat);
      EXPECT_EQ(s.xMotivo(), k.xMotivo);
      EXPECT_EQ(s.Msg, std::string(k.xMotivo) + "\r\n");
      EXPECT_EQ(s.cUF(), 35);
      EXPECT_FALSE(s.dhRecbto().IsUnset());
      if (k.cStat == 107) {
        EXPECT_EQ(s.TMed(), 1);
      }
      continue;
    }
    try {
      s.Executar();
      ADD_FAILURE() << "sem exceção";
    } catch (const EZeltDFeExceptionTimeOut& e) {
      EXPECT_TRUE(k.tempoEsgotado);
      EXPECT_EQ(std::string(e.what()).rfind(k.erro, 0), 0u) << e.what();
      EXPECT_TRUE(std::string(e.what()).ends_with(k.trecho)) << e.what();
    } catch (const EZeltDFeException& e) {
      EXPECT_FALSE(k.tempoEsgotado);
      EXPECT_EQ(std::string(e.what()).rfind(k.erro, 0), 0u) << e.what();
      EXPECT_NE(std::string(e.what()).find(k.trecho), std::string::npos) << e.what();
    }
    EXPECT_EQ(s.cStat(), 0);
    EXPECT_EQ(c.NFe.Status(), TStatusZeltNFe::stIdle);
  }

  // Every request reached the service with the client certificate and the quoted action, and
  // none was refused by the simulator's schema check (it would have answered 215).
  EXPECT_EQ(transmitidos, std::vector<int>(4, 200));

  // (The delayed request's summary is written only when its delay ends: its CN is not read.)
  const auto reqs = sim.Requisicoes();
  ASSERT_EQ(reqs.size(), std::size(casos));
  for (std::size_t i = 0; i < reqs.size(); ++i) {
    SCOPED_TRACE(casos[i].nome);
    EXPECT_EQ(reqs[i].Linha, "POST /ws/NFeStatusServico4 HTTP/1.1");
    EXPECT_EQ(reqs[i].Cabecalho("SOAPAction"),
              "\"http://www.portalfiscal.inf.br/nfe/wsdl/NFeStatusServico4/nfeStatusServicoNF\"");
    if (!casos[i].tempoEsgotado) {
      EXPECT_EQ(reqs[i].CampoResumo("cliente_cn"), "EMPRESA TESTE LTDA:12345678000195");
    }
  }

  // The saved request validates against the official schema.
  const auto salvos = c.ArquivosSalvos();
  const auto pedido = std::find_if(salvos.begin(), salvos.end(),
                                   [](const std::string& n) { return TerminaCom(n, "-ped-sta.xml"); });
  ASSERT_NE(pedido, salvos.end());
  EXPECT_EQ(teste::ErrosDoXmllint(teste::LerArquivo(c.Salvos() / *pedido),
                                  teste::Schema("PL_009_V4", "consStatServ_v4.00.xsd")),
            "");
}

}  // namespace
}  // namespace zelt
