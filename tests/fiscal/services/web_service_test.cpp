// tests/fiscal/services/web_service_test.cpp
// The call pipeline every service runs, without sockets: the application's transmit event (or
// a fake external transmitter) stands where the network would be. Envelopes with and without
// the SOAP header, the saved files, the certificate-expiry check, the send loop's retry and
// handled failures, the error funnel, the status and the restored settings, the transmitter
// route, the missing-step messages, the free-form sender and the reading of result elements.
#include <gtest/gtest.h>

#include <stdexcept>

#include "apoio_servicos.hpp"
#include "fiscal/security/dfe_excecoes.hpp"
#include "fiscal/services/nfe_status_servico.hpp"
#include "fiscal/services/nfe_web_service.hpp"
#include "fiscal/services/web_services.hpp"
#include "fiscal/services/zelt_integrador.hpp"
#include "platform/core/hash.hpp"
#include "platform/core/text.hpp"
#include "support/pki_de_teste.hpp"

namespace zelt {
namespace {

using teste::EnvelopeDeResposta;
using teste::MensagemDe;
using teste::RetStatus;
using teste::TComponenteDeTeste;
using teste::TIntegradorFalso;

const std::string kEnvelopeInicio =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><soap12:Envelope "
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
    "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
    "xmlns:soap12=\"http://www.w3.org/2003/05/soap-envelope\">";
const std::string kResposta107 = EnvelopeDeResposta("NFeStatusServico4", RetStatus(107));

TNFeStatusServico& StatusDoComponente(TComponenteDeTeste& c) { return c.NFe.WebServices().StatusServico(); }

// A service of the tests' own over the NF-e base: its message, its answer's verdict and how
// often the call was closed are the test's.
class TServicoDeTeste : public TNFeWebService {
 public:
  explicit TServicoDeTeste(TZeltNFe& nfe) : TNFeWebService(nfe) { Clear(); }
  std::string Mensagem = "<teste versao=\"4.00\">ação</teste>";
  bool Assinar = false;  // the message is signed (its element evento/infEvento)
  bool Aceitar = true;
  int Encerradas = 0;
  std::string NomeClasse() const override { return "TServicoDeTeste"; }
  void Clear() override {
    TNFeWebService::Clear();
    FPStatus = TStatusZeltNFe::stNFeConsulta;
    ArqEnv = "ped-teste";
    ArqResp = "teste";
  }

 protected:
  void DefinirServicoEAction() override {
    Servico = "urn:servico";
    SoapAction = "urn:acao";
  }
  void DefinirDadosMsg() override {
    if (Assinar)
      AssinarMensagem(Mensagem, "evento", "infEvento", "Falha ao assinar o evento");
    else
      DadosMsg = Mensagem;
  }
  bool TratarResposta() override {
    RetWS = SepararDados(RetornoWS, "nfeResultMsg");
    ExigirResposta();
    return Aceitar;
  }
  void EncerrarChamada() override {
    ++Encerradas;
    TNFeWebService::EncerrarChamada();
  }
};

// A base service that overrides nothing but its name.
class TServicoVazio : public TDFeWebService {
 public:
  using TDFeWebService::TDFeWebService;
  std::string NomeClasse() const override { return "TServicoVazio"; }
};

TEST(ServicoSoap, EnvelopeSemCabecalhoNaVersao400) {
  TComponenteDeTeste c;
  c.Tabela("https://autoridade.test/ws/");
  c.Responder(kResposta107);
  ASSERT_TRUE(StatusDoComponente(c).Executar());
  ASSERT_EQ(c.Enviados.size(), 1u);
  EXPECT_EQ(c.Enviados[0],
            kEnvelopeInicio +
                "<soap12:Body><nfeDadosMsg "
                "xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/NFeStatusServico4\">"
                "<consStatServ xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\">"
                "<tpAmb>2</tpAmb><cUF>35</cUF><xServ>STATUS</xServ></consStatServ>"
                "</nfeDadosMsg></soap12:Body></soap12:Envelope>");
  EXPECT_EQ(StatusDoComponente(c).URL, "https://autoridade.test/ws/NFeStatusServico4");
  EXPECT_EQ(StatusDoComponente(c).SoapAction,
            "http://www.portalfiscal.inf.br/nfe/wsdl/NFeStatusServico4/nfeStatusServicoNF");
  EXPECT_EQ(StatusDoComponente(c).VersaoServico, "4.00");
  EXPECT_EQ(StatusDoComponente(c).HeaderElement, "nfeCabecMsg");  // given back after the call
}

// Below layout 4.00 the header carries the state and the data version; the namespace and
// action follow the layout, and Bahia's normal NF-e its own.
TEST(ServicoSoap, CabecalhoENomesAbaixoDe400) {
  struct Caso { const char* uf; TpcnModeloDF modelo; const char* servico; const char* acao; const char* cUF; };
  const std::string n = "http://www.portalfiscal.inf.br/nfe/wsdl/";
  for (const Caso& k : {Caso{"SP", TpcnModeloDF::moNFe, "NfeStatusServico2", "NfeStatusServico2", "35"},
                        Caso{"BA", TpcnModeloDF::moNFe, "NfeStatusServico", "NfeStatusServico/NfeStatusServicoNF", "29"},
                        Caso{"SP", TpcnModeloDF::moNFCe, "NfeStatusServico2", "NfeStatusServico2", "35"}}) {
    SCOPED_TRACE(std::string(k.uf) + " " + k.servico);
    TComponenteDeTeste c;
    c.Tabela("https://autoridade.test/ws/");
    c.NFe.Configuracoes().Geral().SetVersaoDF(TpcnVersaoDF::ve310);
    c.NFe.Configuracoes().Geral().SetModeloDF(k.modelo);
    c.NFe.Configuracoes().WebServices().SetUF(k.uf);
    // The state's own authority answers.
    c.Responder(EnvelopeDeResposta("NfeStatusServico2",
                                   RetStatus(107, "Serviço em Operação", "2024-05-06T10:20:30-03:00", "1",
                                             std::stoi(k.cUF)),
                                   "nfeStatusServicoNF2Result"));
    EXPECT_TRUE(StatusDoComponente(c).Executar());
    ASSERT_EQ(c.Enviados.size(), 1u);
    EXPECT_EQ(c.Enviados[0],
              kEnvelopeInicio + "<soap12:Header><nfeCabecMsg xmlns=\"" + n + k.servico + "\"><cUF>" +
                  k.cUF + "</cUF><versaoDados>3.10</versaoDados></nfeCabecMsg></soap12:Header>"
                  "<soap12:Body><nfeDadosMsg xmlns=\"" + n + k.servico + "\">"
                  "<consStatServ xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"3.10\">"
                  "<tpAmb>2</tpAmb><cUF>" + k.cUF + "</cUF><xServ>STATUS</xServ></consStatServ>"
                  "</nfeDadosMsg></soap12:Body></soap12:Envelope>");
    EXPECT_EQ(StatusDoComponente(c).SoapAction, n + k.acao);
    EXPECT_EQ(StatusDoComponente(c).URL, "https://autoridade.test/ws/NfeStatusServico2");
  }
}

// Which files a call leaves, by the general and the web-service Salvar; all owner-only.
TEST(ServicoSoap, ArquivosSalvos) {
  struct Caso { bool geral, ws; std::vector<std::string> arquivos; };
  const std::string p = "20240506102030";
  const Caso casos[] = {
      {false, false, {}},
      {true, false, {p + "-ped-sta.xml", p + "-sta.xml"}},
      {false, true, {p + "-ped-sta-soap.xml", p + "-sta-soap.xml"}},
      {true, true, {p + "-ped-sta-soap.xml", p + "-ped-sta.xml", p + "-sta-soap.xml", p + "-sta.xml"}},
  };
  for (const Caso& k : casos) {
    SCOPED_TRACE(std::to_string(k.geral) + std::to_string(k.ws));
    TComponenteDeTeste c;
    c.Tabela("https://autoridade.test/ws/");
    c.NFe.Configuracoes().Geral().SetSalvar(k.geral);
    c.NFe.Configuracoes().WebServices().SetSalvar(k.ws);
    c.Responder(kResposta107);
    ASSERT_TRUE(StatusDoComponente(c).Executar());
    EXPECT_EQ(c.ArquivosSalvos(), k.arquivos);
    for (const std::string& a : k.arquivos) EXPECT_EQ(TComponenteDeTeste::Modo(c.Salvos() / a), 0600u) << a;
    if (k.geral && k.ws) {
      EXPECT_EQ(teste::LerArquivo(c.Salvos() / (p + "-ped-sta.xml")),
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + StatusDoComponente(c).DadosMsg);
      EXPECT_EQ(teste::LerArquivo(c.Salvos() / (p + "-ped-sta-soap.xml")), c.Enviados[0]);
      EXPECT_EQ(teste::LerArquivo(c.Salvos() / (p + "-sta.xml")),
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + RetStatus(107));
      EXPECT_EQ(teste::LerArquivo(c.Salvos() / (p + "-sta-soap.xml")), kResposta107);
    }
  }
}

// A signed message travels and is kept as it was signed; an unsigned one becomes UTF-8 with
// the declaration. Either way nothing is converted twice.
TEST(ServicoSoap, MensagemAssinadaViajaComoEsta) {
  for (bool assinada : {false, true}) {
    SCOPED_TRACE(assinada);
    TComponenteDeTeste c;
    c.Tabela("https://autoridade.test/ws/");
    c.NFe.Configuracoes().WebServices().SetSalvar(true);
    c.Responder(EnvelopeDeResposta("Teste", "<ok/>"));
    TServicoDeTeste s(c.NFe);
    if (assinada) s.Mensagem = "<teste versao=\"4.00\">ação<Signature>AbC=</Signature></teste>";
    ASSERT_TRUE(s.Executar());
    ASSERT_EQ(c.Enviados.size(), 1u);
    EXPECT_EQ(c.Enviados[0].rfind("<?xml", 0) == 0, !assinada) << c.Enviados[0];
    EXPECT_NE(c.Enviados[0].find(s.Mensagem), std::string::npos);
    EXPECT_EQ(teste::LerArquivo(c.Salvos() / "20240506102030-ped-teste.xml"),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + s.Mensagem);
    EXPECT_EQ(teste::LerArquivo(c.Salvos() / "20240506102030-ped-teste-soap.xml"),
              assinada ? "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + c.Enviados[0] : c.Enviados[0]);
  }
}

// A message signed through the component's facade goes as it was signed; a signer that
// fails is reported after the service's own text.
TEST(ServicoSoap, AssinarMensagem) {
  TComponenteDeTeste c;
  c.Tabela("https://autoridade.test/ws/");
  c.Responder(EnvelopeDeResposta("Teste", "<ok/>"));
  TServicoDeTeste s(c.NFe);
  s.Assinar = true;
  s.Mensagem =
      "<evento xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.00\"><infEvento "
      "Id=\"ID1101113524051234567800019565001000000001100000001501\"><cOrgao>35</cOrgao>"
      "</infEvento></evento>";
  EXPECT_EQ(MensagemDe([&] { s.Executar(); }),
            "Falha ao assinar o evento\r\nTDFeSSLXmlSignClass.Assinar, não implementado");
  EXPECT_TRUE(c.Enviados.empty());

  c.NFe.Configuracoes().Geral().SetSSLLib(TSSLLib::libOpenSSL);
  c.NFe.Configuracoes().Certificados().SetArquivoPFX((teste::PkiTeste() / "a1.pfx").string());
  c.NFe.Configuracoes().Certificados().SetSenha("1234");
  c.NFe.Configuracoes().Certificados().SetVerificarValidade(false);
  ASSERT_TRUE(s.Executar());
  ASSERT_EQ(c.Enviados.size(), 1u);
  EXPECT_TRUE(ComecaCom(s.DadosMsg, "<evento ")) << s.DadosMsg;
  EXPECT_TRUE(TerminaCom(s.DadosMsg, "</Signature></evento>")) << s.DadosMsg;
  EXPECT_EQ(c.Enviados[0].rfind("<soap12:Envelope ", 0), 0u);  // no declaration put in front
  std::string erro;
  EXPECT_TRUE(c.NFe.SSL().VerificarAssinatura(s.DadosMsg, erro, "infEvento")) << erro;
}

// An expired certificate: the request files are written, nothing is sent.
TEST(ServicoSoap, CertificadoVencidoNaoEnvia) {
  TComponenteDeTeste c;
  c.Tabela("https://autoridade.test/ws/");
  c.NFe.Configuracoes().Geral().SetSSLCryptLib(TSSLCryptLib::cryOpenSSL);
  c.NFe.Configuracoes().Certificados().SetArquivoPFX((teste::PkiTeste() / "expirado.pfx").string());
  c.NFe.Configuracoes().Certificados().SetSenha("1234");
  c.Responder(kResposta107);
  EXPECT_EQ(MensagemDe([&] { StatusDoComponente(c).Executar(); }),
            "Data de Validade do Certificado já expirou: 01/01/2021");
  EXPECT_TRUE(c.Enviados.empty());
  EXPECT_EQ(c.ArquivosSalvos(), std::vector<std::string>{"20240506102030-ped-sta.xml"});
  EXPECT_EQ(c.Linhas.back(), "ERRO: Data de Validade do Certificado já expirou: 01/01/2021");

  // Without the check the call goes on.
  c.NFe.Configuracoes().Certificados().SetVerificarValidade(false);
  EXPECT_TRUE(StatusDoComponente(c).Executar());
}

// The send loop: the application's error event may retry, or declare the failure handled;
// a connection time-out is never retried.
TEST(ServicoSoap, RetentarTratadoETempoDeConexao) {
  struct Caso {
    const char* nome;
    int erroNaPrimeira;  // internal code the first send leaves
    bool retentar, tratado;
    int envios;
    const char* mensagem;  // empty: the call succeeds
    bool tempoEsgotado;
  };
  const Caso casos[] = {
      {"retentar reenvia", 12029, true, false, 2, "", false},
      {"tratado sem resposta", 12029, false, true, 1, "Erro ao obter resposta do webservice.", false},
      {"nem um nem outro", 12029, false, false, 1, "Erro ao Transmitir", false},
      // A transmitter that gives only the code: the sentence names the address, not the time.
      {"10060 nunca é repetido", 10060, true, false, 1,
       "Não foi possível conectar ao servidor da SEFAZ em https://autoridade.test/ws/NFeStatusServico4: o servidor "
       "não respondeu a tempo.",
       true},
  };
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.nome);
    TComponenteDeTeste c;
    c.Tabela("https://autoridade.test/ws/");
    int envios = 0;
    c.AoTransmitir = [&](std::string& r, int& http, int& interno) {
      if (++envios == 1) {
        interno = k.erroNaPrimeira;
        return;
      }
      r = kResposta107;
      http = 200;
    };
    c.LigarTransmissao();
    std::vector<int> vistos;
    c.NFe.OnTransmitError = [&](int, int interno, const std::string& url, const std::string& dados,
                                const std::string& acao, bool& retentar, bool& tratado) {
      vistos.push_back(interno);
      EXPECT_EQ(url, "https://autoridade.test/ws/NFeStatusServico4");
      EXPECT_EQ(dados, c.Enviados.back());
      EXPECT_FALSE(acao.empty());
      retentar = k.retentar && vistos.size() == 1;
      tratado = k.tratado;
    };
    if (!*k.mensagem) {
      EXPECT_TRUE(StatusDoComponente(c).Executar());
    } else {
      try {
        StatusDoComponente(c).Executar();
        ADD_FAILURE() << "sem exceção";
      } catch (const EZeltDFeExceptionTimeOut& e) {
        EXPECT_TRUE(k.tempoEsgotado);
        EXPECT_STREQ(e.what(), k.mensagem);
      } catch (const EZeltDFeException& e) {
        EXPECT_FALSE(k.tempoEsgotado);
        EXPECT_STREQ(e.what(), k.mensagem);
      }
      EXPECT_EQ(c.Linhas.back(), std::string("ERRO: ") + k.mensagem);
    }
    EXPECT_EQ(envios, k.envios);
    EXPECT_EQ(vistos, std::vector<int>{k.erroNaPrimeira});
    EXPECT_EQ(c.NFe.Status(), TStatusZeltNFe::stIdle);
  }
}

// The funnel: an EZeltDFeException is logged and raised (false when the handler takes it);
// any other exception becomes the service's failure text + CR LF + its message.
TEST(ServicoSoap, FunilDeErros) {
  const std::string falhaStatus =
      "WebService Consulta Status serviço:\r\n- Inativo ou Inoperante tente novamente.\r\nfora do padrão";
  for (bool tratar : {false, true}) {
    SCOPED_TRACE(tratar);
    TComponenteDeTeste c;
    c.Tratar = tratar;
    c.Tabela("https://autoridade.test/ws/");
    c.AoTransmitir = [](std::string&, int&, int&) { throw std::runtime_error("fora do padrão"); };
    c.LigarTransmissao();
    if (tratar)
      EXPECT_FALSE(StatusDoComponente(c).Executar());
    else
      EXPECT_EQ(MensagemDe([&] { StatusDoComponente(c).Executar(); }), falhaStatus);
    EXPECT_EQ(c.Linhas.back(), "ERRO: " + falhaStatus);

    c.Responder("");  // an empty answer
    if (tratar)
      EXPECT_FALSE(StatusDoComponente(c).Executar());
    else
      EXPECT_EQ(MensagemDe([&] { StatusDoComponente(c).Executar(); }), "Erro ao obter resposta do webservice.");
    EXPECT_EQ(c.Linhas.back(), "ERRO: Erro ao obter resposta do webservice.");
    EXPECT_EQ(c.NFe.Status(), TStatusZeltNFe::stIdle);
  }
}

// The call's lines: "Inicio" + class, then the summary, which is also shown with Visualizar.
// The component's status is the service's during the call and idle after it.
TEST(ServicoSoap, RegistroEStatusDoComponente) {
  TComponenteDeTeste c;
  c.Tabela("https://autoridade.test/ws/");
  c.Responder(kResposta107);
  std::vector<TStatusZeltNFe> vistos;
  c.NFe.OnStatusChange = [&] { vistos.push_back(c.NFe.Status()); };
  c.NFe.Configuracoes().WebServices().SetVisualizar(true);
  TStatusZeltNFe durante = TStatusZeltNFe::stIdle;
  c.AoTransmitir = [&](std::string& r, int& http, int&) {
    durante = c.NFe.Status();
    r = kResposta107;
    http = 200;
  };
  ASSERT_TRUE(StatusDoComponente(c).Executar());
  EXPECT_EQ(durante, TStatusZeltNFe::stNFeStatusServico);
  EXPECT_EQ(vistos, (std::vector<TStatusZeltNFe>{TStatusZeltNFe::stNFeStatusServico, TStatusZeltNFe::stIdle}));
  ASSERT_EQ(c.Linhas.size(), 2u);
  EXPECT_EQ(c.Linhas[0], "Inicio TNFeStatusServico");
  EXPECT_EQ(c.Linhas[1],
            "Versão Layout: 4.00 \r\nAmbiente: 2\r\nVersão Aplicativo: SP_NFE_PL009_V4 \r\n"
            "Status Código: 107\r\nStatus Descrição: Serviço em Operação\r\nUF: SP\r\n"
            "Recebimento: 06/05/2024 10:20:30\r\nTempo Médio: 1\r\nRetorno: \r\nObservação: \r\n");
  EXPECT_EQ(c.Exibidas, std::vector<std::string>{c.Linhas[1]});  // "Inicio" is never shown

  // Without Visualizar nothing is shown; a handler that takes a line also keeps it unshown.
  c.Exibidas.clear();
  c.NFe.Configuracoes().WebServices().SetVisualizar(false);
  ASSERT_TRUE(StatusDoComponente(c).Executar());
  EXPECT_TRUE(c.Exibidas.empty());
}

// The call is closed (status idle, header and TLS type restored) after a failure of any step
// from the message on, but not when its preparation failed.
TEST(ServicoSoap, EncerramentoDepoisDeFalhas) {
  TComponenteDeTeste c;
  c.Tabela("https://autoridade.test/ws/");
  TServicoDeTeste s(c.NFe);
  c.NFe.Configuracoes().WebServices().SetSSLType(TSSLType::LT_TLSv1_2);

  c.Responder(EnvelopeDeResposta("Teste", "<ok/>"));
  s.Aceitar = false;
  EXPECT_FALSE(s.Executar());  // accepted reading, refused answer: false, closed
  EXPECT_EQ(s.Encerradas, 1);

  c.AoTransmitir = [&](std::string&, int&, int& interno) {
    c.NFe.Configuracoes().WebServices().SetSSLType(TSSLType::LT_TLSv1_3);  // a step changed it
    interno = 12030;
  };
  EXPECT_THROW(s.Executar(), EZeltDFeException);
  EXPECT_EQ(s.Encerradas, 2);
  EXPECT_EQ(c.NFe.SSL().SSLType(), TSSLType::LT_TLSv1_2);
  EXPECT_EQ(s.HeaderElement, "nfeCabecMsg");
  EXPECT_EQ(c.NFe.Status(), TStatusZeltNFe::stIdle);

  // No address for the service: the preparation fails before anything is saved or sent.
  c.NFe.Configuracoes().WebServices().SetUF("RJ");
  c.Enviados.clear();
  EXPECT_EQ(MensagemDe([&] { s.Executar(); }),
            "Sessão \"NFCe_RJ_H\", não encontrada no arquivo \"ZeltNFeServicos\"");
  EXPECT_EQ(s.Encerradas, 2);
  EXPECT_TRUE(c.Enviados.empty());
}

// A base service that overrides nothing names each missing step; with a handler that takes
// every error the whole pipeline runs through and ends false.
TEST(ServicoSoap, PassosNaoImplementados) {
  TComponenteDeTeste c;
  c.Responder(EnvelopeDeResposta("Teste", "<ok/>"));
  TServicoVazio s(&c.NFe);
  EXPECT_EQ(MensagemDe([&] { s.Executar(); }), "DefinirURL não implementado para: TServicoVazio");

  c.Tratar = true;
  c.Linhas.clear();
  EXPECT_FALSE(s.Executar());
  std::vector<std::string> erros;
  for (const std::string& l : c.Linhas)
    if (l.rfind("ERRO: ", 0) == 0) erros.push_back(l.substr(6));
  EXPECT_EQ(erros, (std::vector<std::string>{
                       "DefinirURL não implementado para: TServicoVazio",
                       "URL não definida para: TServicoVazio",
                       "DefinirServicoEAction não implementado para: TServicoVazio",
                       "Servico não definido para: TServicoVazio",
                       "SoapAction não definido para: TServicoVazio",
                       "DefinirDadosMsg não implementado para: TServicoVazio",
                       "GerarVersaoDadosSoap não implementado para: TServicoVazio",
                       "TratarResposta não implementado para: TServicoVazio",
                   }));
  // With the header element set, the envelope carries the (empty) header.
  EXPECT_NE(s.EnvelopeSoap.find("<soap12:Header><nfeCabecMsg xmlns=\"\"><cUF>35</cUF></nfeCabecMsg>"
                                "</soap12:Header>"),
            std::string::npos);
}

// An NFC-e may travel through the external transmitter; an NF-e never does, and the link is
// back afterwards, also after a failed send.
TEST(ServicoSoap, TransmissorExterno) {
  TComponenteDeTeste c;
  c.Tabela("https://autoridade.test/ws/");
  TIntegradorFalso integrador;
  c.NFe.SetIntegrador(&integrador);

  struct Caso { const char* nome; std::vector<std::string> linhas; const char* erro; };
  const std::string resposta = kResposta107;
  const Caso casos[] = {
      {"sétima linha em Base64", {"1", "2", "3", "4", "5", "6", CodificarBase64(resposta)}, ""},
      {"sétima linha em texto", {"1", "2", "3", "4", "5", "6", resposta}, ""},
      {"terceira linha é o erro", {"1", "2", "Falha no transmissor"}, "Falha no transmissor"},
      {"menos de três linhas", {"1"}, "Resposta do Integrador inválida"},
  };
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.nome);
    integrador.Linhas = k.linhas;
    if (*k.erro) {
      EXPECT_EQ(MensagemDe([&] { StatusDoComponente(c).Executar(); }), k.erro);
      continue;
    }
    ASSERT_TRUE(StatusDoComponente(c).Executar());
    EXPECT_EQ(StatusDoComponente(c).cStat(), 107);
    EXPECT_EQ(DecodificarBase64(integrador.Parametro("dados")), StatusDoComponente(c).EnvelopeSoap);
  }
  EXPECT_EQ(integrador.Chamadas, 4);
  std::map<std::string, std::string> p(integrador.UltimosParametros.begin(),
                                       integrador.UltimosParametros.end());
  EXPECT_EQ(p["versaoDados"], "4.00");
  EXPECT_EQ(p["cUF"], "35");
  EXPECT_EQ(p["numeroSessao"], "4");
  EXPECT_EQ(integrador.UltimoComponente, "NFCE");
  EXPECT_EQ(integrador.Metodo(), "NfeStatusServico2Soap12");
  EXPECT_TRUE(integrador.Homologacao());

  // NF-e: the HTTPS facade is used, which first wants the client certificate (none here).
  c.NFe.Configuracoes().Geral().SetModeloDF(TpcnModeloDF::moNFe);
  EXPECT_EQ(MensagemDe([&] { StatusDoComponente(c).Executar(); }),
            "DadosPFX, ArquivoPFX, URLPFX ou NumeroSerie não especificados !");
  EXPECT_EQ(integrador.Chamadas, 4);
  EXPECT_EQ(c.NFe.Integrador(), &integrador);
}

TEST(ServicoSoap, ModeloDaChave) {
  TComponenteDeTeste c;
  TServicoDeTeste s(c.NFe);
  c.NFe.Configuracoes().Geral().SetModeloDF(TpcnModeloDF::moNFe);
  struct Caso { const char* chave; TpcnModeloDF modelo; };
  for (const Caso& k : {Caso{"35240512345678000195650010000000011000000015", TpcnModeloDF::moNFCe},
                        Caso{" 35240512345678000195550010000000011000000015 ", TpcnModeloDF::moNFe},
                        Caso{"35240512345678000195990010000000011000000015", TpcnModeloDF::moNFe},
                        Caso{"", TpcnModeloDF::moNFe}, Caso{"3524051234", TpcnModeloDF::moNFe}}) {
    EXPECT_EQ(s.ModeloDaChave(k.chave), k.modelo) << k.chave;
  }
  c.NFe.Configuracoes().Geral().SetModeloDF(TpcnModeloDF::moNFCe);
  EXPECT_EQ(s.ModeloDaChave("   "), TpcnModeloDF::moNFCe);
}

TEST(ServicoSoap, EnvioLivre) {
  TComponenteDeTeste c;
  TNFeEnvioWebService& envio = c.NFe.WebServices().EnvioWebService();
  c.NFe.Configuracoes().WebServices().SetSalvar(true);
  EXPECT_EQ(MensagemDe([&] { envio.Executar(); }), "URL não definida para: TNFeEnvioWebService");

  envio.URLEnvio = "https://autoridade.test/livre";
  envio.SoapActionEnvio = "urn:livre";
  envio.XMLEnvio = "<consStatServ xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"/>";
  c.Responder("<soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\">"
              "<SOAP:BODY><r>1</r></SOAP:BODY></soap:Envelope>");
  ASSERT_TRUE(envio.Executar());
  EXPECT_EQ(envio.RetWS, "<r>1</r>");
  EXPECT_EQ(envio.Versao(), "4.00");
  EXPECT_EQ(envio.Servico, "urn:livre");
  EXPECT_EQ(envio.SoapAction, "urn:livre");
  EXPECT_NE(c.Enviados.back().find("<nfeDadosMsg xmlns=\"urn:livre\">" + envio.XMLEnvio), std::string::npos);
  EXPECT_TRUE(c.ArquivosSalvos().empty());  // a free-form call saves nothing
  EXPECT_EQ(c.Linhas.front(), "Inicio TNFeEnvioWebService");

  // Only "soap:Body" counts: another prefix is no answer.
  const std::string outro = "<env:Envelope xmlns:env=\"http://www.w3.org/2003/05/soap-envelope\">"
                            "<env:Body><r>1</r></env:Body></env:Envelope>";
  c.Responder(outro);
  EXPECT_EQ(MensagemDe([&] { envio.Executar(); }),
            "Erro ao obter resposta do webservice.\r\n" + outro);

  c.AoTransmitir = [](std::string&, int&, int&) { throw std::runtime_error("sem rede"); };
  EXPECT_EQ(MensagemDe([&] { envio.Executar(); }),
            "WebService: urn:livre\r\n- Inativo ou Inoperante tente novamente.\r\nsem rede");
  EXPECT_EQ(c.NFe.Status(), TStatusZeltNFe::stIdle);
}

// The result element by its local name whatever the prefix, letter case aside; its escaped
// text decoded there and nowhere else.
TEST(SepararDados, ElementoDeResultado) {
  struct Caso { const char* nome; std::string texto; const char* elemento; bool qualquerPrefixo; std::string esperado; };
  const Caso casos[] = {
      {"simples", "<a><r>  <x>1</x> </r></a>", "r", true, "<x>1</x>"},
      {"com prefixo", "<s:B><n:nfeResultMsg xmlns:n=\"u\"><x/></n:nfeResultMsg></s:B>", "nfeResultMsg", true, "<x/>"},
      {"caixa diferente", "<NFERESULTMSG><x/></NFERESULTMSG>", "nfeResultMsg", true, "<x/>"},
      {"atributo com >", "<r a=\"1>2\"><x/></r>", "r", true, "<x/>"},
      {"texto escapado",
       "<r>&lt;x a=&quot;1&quot;&gt;A &amp;amp; B &#233; &#xE9;&lt;/x&gt;</r>", "r", true,
       "<x a=\"1\">A &amp; B \xC3\xA9 \xC3\xA9</x>"},
      {"CDATA", "<r><![CDATA[<x>&lt;</x>]]></r>", "r", true, "<x>&lt;</x>"},
      {"marcação fica como está", "<r><x>&lt;</x></r>", "r", true, "<x>&lt;</x>"},
      {"nome maior não confunde", "<rr>1</rr><r>2</r>", "r", true, "2"},
      {"vazio", "<r/>", "r", true, ""},
      {"ausente", "<html><body>Proxy</body></html>", "r", true, ""},
      {"sem fim", "<r>1", "r", true, ""},
      {"nome exato: soap:Body", "<soap:Body>1</soap:Body>", "soap:Body", false, "1"},
      {"nome exato: outro prefixo", "<env:Body>1</env:Body>", "soap:Body", false, ""},
  };
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.nome);
    EXPECT_EQ(SepararDados(k.texto, k.elemento, k.qualquerPrefixo), k.esperado);
  }
  EXPECT_EQ(SepararDados("<b>2</b>", {"a", "b"}), "2");
}

// Every named accent reference the authorities write reads back as its letter, however the
// result element carries the document; an escaped "&amp;" before a name keeps the name as text.
TEST(SepararDados, AcentosNomeadosDasAutoridades) {
  const std::pair<const char*, const char*> acentos[] = {
      {"aacute", "á"}, {"Aacute", "Á"}, {"acirc", "â"},  {"Acirc", "Â"},  {"atilde", "ã"}, {"Atilde", "Ã"},
      {"agrave", "à"}, {"Agrave", "À"}, {"eacute", "é"}, {"Eacute", "É"}, {"ecirc", "ê"},  {"Ecirc", "Ê"},
      {"iacute", "í"}, {"Iacute", "Í"}, {"oacute", "ó"}, {"Oacute", "Ó"}, {"otilde", "õ"}, {"Otilde", "Õ"},
      {"ocirc", "ô"},  {"Ocirc", "Ô"},  {"uacute", "ú"}, {"Uacute", "Ú"}, {"uuml", "ü"},   {"Uuml", "Ü"},
      {"ccedil", "ç"}, {"Ccedil", "Ç"},
  };
  for (const auto& [nome, letra] : acentos) {
    SCOPED_TRACE(nome);
    const std::string ref = std::string("&") + nome + ";";
    const std::string esperado = std::string("<x>") + letra + "</x>";
    EXPECT_EQ(SepararDados("<r>&lt;x&gt;" + ref + "&lt;/x&gt;</r>", "r"), esperado);
    EXPECT_EQ(SepararDados("<r>&lt;x&gt;&amp;" + std::string(nome) + ";&lt;/x&gt;</r>", "r"), esperado);
    EXPECT_EQ(SepararDados("<r><![CDATA[<x>" + ref + "</x>]]></r>", "r"), esperado);
    EXPECT_EQ(SepararDados("<r><x>" + ref + "</x></r>", "r"), esperado);
    EXPECT_EQ(SepararDados("<r>&lt;x&gt;&amp;amp;" + std::string(nome) + ";&lt;/x&gt;</r>", "r"),
              std::string("<x>&amp;") + nome + ";</x>");
  }
  // Names outside the authorities' list stay, as they do in any XML text.
  EXPECT_EQ(SepararDados("<r>&lt;x&gt;&amp;nbsp;&lt;/x&gt;</r>", "r"), "<x>&nbsp;</x>");
}

}  // namespace
}  // namespace zelt
