// tests/fiscal/services/consulta_cadastro_test.cpp
// The taxpayer-registry lookup: the request against the official schema, the identifier rule
// of the setters, the answer reader (records, addresses, the zeros registries drop), the call
// on canned answers (the state's own section, Mato Grosso's wrapper, the summary, the saved
// files) and the call over HTTPS against the authority simulator.
#include "fiscal/services/nfe_consulta_cadastro.hpp"

#include <gtest/gtest.h>

#include <utility>

#include "apoio_servicos.hpp"
#include "fiscal/model/pcn_conversao.hpp"
#include "fiscal/services/web_services.hpp"
#include "platform/core/text.hpp"
#include "support/ferramentas_externas.hpp"
#include "support/pki_de_teste.hpp"
#include "support/simulador_autoridade.hpp"

namespace zelt {
namespace {

using teste::EnvelopeDeResposta;
using teste::MensagemDe;
using teste::TComponenteDeTeste;

const std::string kSchemaPedido = teste::Schema("PL_009_V4", "consCad_v2.00.xsd").string();

TNFeConsultaCadastro& Cadastro(TComponenteDeTeste& c) { return c.NFe.WebServices().ConsultaCadastro(); }

// The registry service of SP, MT and MG at base + its name; no section for any other state.
void TabelaCadastro(TComponenteDeTeste& c, const std::string& base) {
  std::string t;
  for (const char* uf : {"SP", "MT", "MG"})
    t += std::string("[NFCe_") + uf + "_H]\r\nNfeConsultaCadastro_4.00=" + base + uf +
         "/CadConsultaCadastro4\r\n";
  c.NFe.Configuracoes().WebServices().SetParamsTexto(t);
}

// A retConsCad of the given status with the given records.
std::string RetCad(int cStat, const std::string& xMotivo, const std::string& registros = "",
                   int cUF = 35) {
  return "<retConsCad xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"2.00\"><infCons>"
         "<verAplic>SVRS2024</verAplic><cStat>" + std::to_string(cStat) + "</cStat><xMotivo>" +
         xMotivo + "</xMotivo><UF>SP</UF><CNPJ>12345678000195</CNPJ>"
         "<dhCons>2024-05-06T10:20:30-03:00</dhCons><cUF>" + std::to_string(cUF) + "</cUF>" +
         registros + "</infCons></retConsCad>";
}

TEST(ConsCad, Pedido) {
  struct Caso {
    const char* nome;
    TConsCad cons;
    std::string identificador;
    bool valido;  // against consCad_v2.00.xsd
  };
  const Caso casos[] = {
      {"IE antes de tudo", {"SP", "110042490114", "12345678000195", "", "2.00"}, "<IE>110042490114</IE>", true},
      {"CNPJ", {"MG", "", "12345678000195", "12345678909", "2.00"}, "<CNPJ>12345678000195</CNPJ>", true},
      {"CPF", {"RS", "", "", "12345678909", "2.00"}, "<CPF>12345678909</CPF>", true},
      // Nothing to look up: the CPF element goes empty, and the authority's schema refuses it.
      {"nenhum", {"SP", "", "", "", "2.00"}, "<CPF></CPF>", false},
      // A value is text, never markup.
      {"escapado", {"SP", "1<2", "", "", "2.00"}, "<IE>1&lt;2</IE>", false},
  };
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.nome);
    const std::string xml = k.cons.GerarXML();
    EXPECT_EQ(xml, "<ConsCad xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"2.00\"><infCons>"
                   "<xServ>CONS-CAD</xServ><UF>" + k.cons.UF + "</UF>" + k.identificador +
                   "</infCons></ConsCad>");
    EXPECT_EQ(teste::ErrosDoXmllint(xml, kSchemaPedido).empty(), k.valido) << xml;
  }
}

// Writing a non-empty identifier empties the other two; an empty one touches only itself.
TEST(ConsultaCadastro, Identificadores) {
  TComponenteDeTeste c;
  TNFeConsultaCadastro& s = Cadastro(c);
  s.SetIE("110042490114");
  s.SetCPF("12345678909");
  EXPECT_EQ(s.IE(), "");
  EXPECT_EQ(s.CPF(), "12345678909");
  s.SetCNPJ("12345678000195");
  EXPECT_EQ(s.CPF(), "");
  EXPECT_EQ(s.CNPJ(), "12345678000195");
  s.SetIE("110042490114");
  s.SetCNPJ("");
  EXPECT_EQ(s.IE(), "110042490114");
  EXPECT_EQ(s.CNPJ(), "");
  s.SetCPF("");
  EXPECT_EQ(s.IE(), "110042490114");
}

TEST(RetConsCad, Registros) {
  TRetConsCad r;
  r.XmlRetorno =
      "<ns2:retConsCad xmlns:ns2=\"http://www.portalfiscal.inf.br/nfe\" versao=\"2.00\"><ns2:infCons>"
      "<ns2:verAplic>SVRS2024</ns2:verAplic><ns2:cStat>112</ns2:cStat>"
      "<ns2:xMotivo>Consulta cadastro com mais de uma ocorrência</ns2:xMotivo><ns2:UF>RS</ns2:UF>"
      "<ns2:CNPJ>2345678000195</ns2:CNPJ><ns2:dhCons>2024-05-06T10:20:30-03:00</ns2:dhCons>"
      "<ns2:cUF>43</ns2:cUF>"
      "<ns2:infCad><ns2:IE>0960012345</ns2:IE><ns2:CNPJ>2345678000195</ns2:CNPJ><ns2:UF>RS</ns2:UF>"
      "<ns2:cSit>1</ns2:cSit><ns2:indCredNFe>1</ns2:indCredNFe><ns2:indCredCTe>4</ns2:indCredCTe>"
      "<ns2:xNome>EMPRESA &amp; FILHOS LTDA</ns2:xNome><ns2:xFant>MATRIZ</ns2:xFant>"
      "<ns2:xRegApur>NORMAL</ns2:xRegApur><ns2:CNAE>4711302</ns2:CNAE>"
      "<ns2:dIniAtiv>2010-03-01</ns2:dIniAtiv><ns2:dUltSit>2020-01-15</ns2:dUltSit>"
      "<ns2:IEUnica>0960012345</ns2:IEUnica>"
      "<ns2:ender><ns2:xLgr>RUA A</ns2:xLgr><ns2:nro>10</ns2:nro><ns2:xCpl>SALA 2</ns2:xCpl>"
      "<ns2:xBairro>CENTRO</ns2:xBairro><ns2:cMun>4314902</ns2:cMun><ns2:xMun>PORTO ALEGRE</ns2:xMun>"
      "<ns2:CEP>90010000</ns2:CEP></ns2:ender></ns2:infCad>"
      "<ns2:infCad><ns2:IE>0960054321</ns2:IE><ns2:CPF>1234567890</ns2:CPF><ns2:UF>RS</ns2:UF>"
      "<ns2:cSit>0</ns2:cSit><ns2:indCredNFe>0</ns2:indCredNFe><ns2:indCredCTe>0</ns2:indCredCTe>"
      "<ns2:xNome>FILIAL</ns2:xNome><ns2:dBaixa>2023-12-31</ns2:dBaixa></ns2:infCad>"
      "</ns2:infCons></ns2:retConsCad>";
  ASSERT_TRUE(r.LerXml());
  EXPECT_EQ(r.versao, "2.00");
  EXPECT_EQ(r.verAplic, "SVRS2024");
  EXPECT_EQ(r.cStat, 112);
  EXPECT_EQ(r.UF, "RS");
  EXPECT_EQ(r.CNPJ, "02345678000195");  // a dropped left zero comes back
  EXPECT_EQ(r.CPF, "");                 // an empty one stays empty
  EXPECT_EQ(r.dhCons, TDateTime::EncodeDateTime(2024, 5, 6, 10, 20, 30));
  EXPECT_EQ(r.cUF, 43);
  ASSERT_EQ(r.InfCad.Count(), 2);
  const TInfCadCollectionItem& a = r.InfCad[0];
  EXPECT_EQ(a.IE, "0960012345");
  EXPECT_EQ(a.CNPJ, "02345678000195");
  EXPECT_EQ(a.cSit, 1);
  EXPECT_EQ(a.indCredNFe, 1);
  EXPECT_EQ(a.indCredCTe, 4);
  EXPECT_EQ(a.xNome, "EMPRESA & FILHOS LTDA");
  EXPECT_EQ(a.xFant, "MATRIZ");
  EXPECT_EQ(a.xRegApur, "NORMAL");
  EXPECT_EQ(a.CNAE, 4711302);
  EXPECT_EQ(a.dIniAtiv, TDateTime::EncodeDate(2010, 3, 1));
  EXPECT_EQ(a.dUltSit, TDateTime::EncodeDate(2020, 1, 15));
  EXPECT_TRUE(a.dBaixa.IsUnset());
  EXPECT_EQ(a.IEUnica, "0960012345");
  EXPECT_EQ(a.xLgr, "RUA A");
  EXPECT_EQ(a.nro, "10");
  EXPECT_EQ(a.xCpl, "SALA 2");
  EXPECT_EQ(a.xBairro, "CENTRO");
  EXPECT_EQ(a.cMun, 4314902);
  EXPECT_EQ(a.xMun, "PORTO ALEGRE");
  EXPECT_EQ(a.CEP, "90010000");
  const TInfCadCollectionItem& b = r.InfCad[1];
  EXPECT_EQ(b.CPF, "01234567890");  // ten digits: one zero in front
  EXPECT_EQ(b.CNPJ, "");
  EXPECT_EQ(b.cSit, 0);
  EXPECT_EQ(b.dBaixa, TDateTime::EncodeDate(2023, 12, 31));
  EXPECT_EQ(b.xLgr, "");  // no address
  EXPECT_EQ(b.cMun, 0);

  // A second reading replaces the records.
  r.XmlRetorno = RetCad(259, "Rejeição");
  ASSERT_TRUE(r.LerXml());
  EXPECT_EQ(r.InfCad.Count(), 0);
  EXPECT_EQ(r.CNPJ, "12345678000195");
}

TEST(RetConsCad, TextosQueNaoServem) {
  struct Caso {
    const char* nome;
    std::string xml;
    bool resultado;
    int cStat;  // what stays read
  };
  const Caso casos[] = {
      {"vazio", "", false, 0},
      {"não é XML", "Service Unavailable", false, 0},
      {"sem infCons", "<retConsCad versao=\"2.00\"/>", true, 0},
      // A number that does not read stops the reading; what came before it stays.
      {"cUF que não é número", SubstituirTudo(RetCad(111, "Ok"), "<cUF>35</cUF>", "<cUF>SP</cUF>"), false, 111},
  };
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.nome);
    TRetConsCad r;
    r.XmlRetorno = k.xml;
    EXPECT_EQ(r.LerXml(), k.resultado);
    EXPECT_EQ(r.cStat, k.cStat);
  }
}

// 111 and 112 are found records; anything else is the authority's answer, given as false with
// its text, never an exception.
TEST(ConsultaCadastro, Respostas) {
  const std::string registro =
      "<infCad><IE>110042490114</IE><CNPJ>12345678000195</CNPJ><UF>SP</UF><cSit>1</cSit>"
      "<indCredNFe>1</indCredNFe><indCredCTe>4</indCredCTe><xNome>EMPRESA TESTE LTDA</xNome></infCad>";
  struct Caso {
    const char* nome;
    std::string resposta;
    bool resultado;
    int cStat;
    int registros;
  };
  const Caso casos[] = {
      {"111", RetCad(111, "Consulta cadastro com uma ocorrência", registro), true, 111, 1},
      {"112", RetCad(112, "Consulta cadastro com mais de uma ocorrência", registro + registro), true, 112, 2},
      {"259", RetCad(259, "Rejeição: CNPJ da consulta não cadastrado como contribuinte na UF"), false, 259, 0},
      {"215", RetCad(215, "Rejeição: Falha no schema XML"), false, 215, 0},
  };
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.nome);
    TComponenteDeTeste c;
    TabelaCadastro(c, "https://autoridade.test/ws/");
    c.Responder(EnvelopeDeResposta("CadConsultaCadastro4", k.resposta));
    TNFeConsultaCadastro& s = Cadastro(c);
    s.SetCNPJ("12345678000195");
    EXPECT_EQ(s.Executar(), k.resultado);
    EXPECT_EQ(s.cStat(), k.cStat);
    EXPECT_EQ(s.Msg, s.xMotivo());
    EXPECT_EQ(s.RetConsCad().InfCad.Count(), k.registros);
    EXPECT_EQ(s.versao(), "2.00");
    EXPECT_EQ(s.verAplic(), "SVRS2024");
    EXPECT_EQ(s.DhCons(), TDateTime::EncodeDateTime(2024, 5, 6, 10, 20, 30));
    EXPECT_EQ(s.cUF(), 35);
  }

  // Without a result element: the one message, and the earlier answer is gone.
  TComponenteDeTeste c;
  TabelaCadastro(c, "https://autoridade.test/ws/");
  c.Responder("<html>Manutenção</html>");
  EXPECT_EQ(MensagemDe([&] { Cadastro(c).Executar(); }),
            "Erro ao obter resposta do webservice.\r\n<html>Manutenção</html>");
  EXPECT_EQ(Cadastro(c).cStat(), 0);
}

// The request goes to the registry of the state asked, at the version of the schema folder
// (the layout 4.00 service takes ConsCad 2.00); Mato Grosso's 4.00 service reads
// consultaCadastro > nfeDadosMsg > ConsCad, and the body element is restored afterwards.
TEST(ConsultaCadastro, EnvelopePorEstado) {
  const std::string ns = "http://www.portalfiscal.inf.br/nfe/wsdl/CadConsultaCadastro4";
  struct Caso {
    const char* uf;
    std::string url;
    std::string corpo;  // what the SOAP body holds
  };
  const auto consCad = [](const std::string& uf) {
    return "<ConsCad xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"2.00\"><infCons>"
           "<xServ>CONS-CAD</xServ><UF>" + uf + "</UF><IE>110042490114</IE></infCons></ConsCad>";
  };
  const Caso casos[] = {
      {"SP", "https://autoridade.test/ws/SP/CadConsultaCadastro4",
       "<nfeDadosMsg xmlns=\"" + ns + "\">" + consCad("SP") + "</nfeDadosMsg>"},
      {"mt", "https://autoridade.test/ws/MT/CadConsultaCadastro4",
       "<consultaCadastro xmlns=\"" + ns + "\"><nfeDadosMsg>" + consCad("mt") +
           "</nfeDadosMsg></consultaCadastro>"},
      // An empty state is the configured one (SP here), kept for the next call.
      {"", "https://autoridade.test/ws/SP/CadConsultaCadastro4",
       "<nfeDadosMsg xmlns=\"" + ns + "\">" + consCad("SP") + "</nfeDadosMsg>"},
  };
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.uf);
    TComponenteDeTeste c;
    TabelaCadastro(c, "https://autoridade.test/ws/");
    std::string url, acao;
    c.NFe.OnTransmit = [&](const std::string& dados, const std::string& u, const std::string& a,
                           const std::string&, std::string& resposta, int& http, int&) {
      c.Enviados.push_back(dados);
      url = u;
      acao = a;
      // The registry of the state asked answers (an empty state is the configured one).
      resposta = EnvelopeDeResposta(
          "CadConsultaCadastro4",
          RetCad(111, "Consulta cadastro com uma ocorrência", "",
                 CodigoIBGEDaUF(MaiusculasAscii(*k.uf ? std::string(k.uf) : std::string("SP")))));
      http = 200;
    };
    TNFeConsultaCadastro& s = Cadastro(c);
    s.SetUF(k.uf);
    s.SetIE("110042490114");
    EXPECT_TRUE(s.Executar());
    ASSERT_EQ(c.Enviados.size(), 1u);
    EXPECT_EQ(url, k.url);
    EXPECT_EQ(acao, ns + "/consultaCadastro");
    EXPECT_NE(c.Enviados[0].find("<soap12:Body>" + k.corpo + "</soap12:Body>"), std::string::npos)
        << c.Enviados[0];
    EXPECT_EQ(c.Enviados[0].find("soap12:Header"), std::string::npos);  // none from 4.00 on
    EXPECT_EQ(s.BodyElement, "nfeDadosMsg");
    EXPECT_EQ(s.VersaoServico, "2.00");
    EXPECT_EQ(s.UF(), *k.uf ? k.uf : "SP");
  }
}

// With the built-in table: a state that lists its registry with no address at 4.00 (MA's NF-e,
// MG's NFC-e) fails like any call without an address, before anything is sent; MA does not
// land on its retired 2.00 key.
TEST(ConsultaCadastro, EstadoSemEnderecoEm400NaoEnvia) {
  for (const auto& [modelo, uf] : {std::pair{TpcnModeloDF::moNFe, "MA"}, std::pair{TpcnModeloDF::moNFCe, "MG"}}) {
    for (TpcnTipoAmbiente amb : {TpcnTipoAmbiente::taProducao, TpcnTipoAmbiente::taHomologacao}) {
      SCOPED_TRACE(std::string(uf) + (amb == TpcnTipoAmbiente::taProducao ? " P" : " H"));
      TComponenteDeTeste c;  // no table of its own: the built-in one
      c.NFe.Configuracoes().Geral().SetModeloDF(modelo);
      c.NFe.Configuracoes().WebServices().SetAmbiente(amb);
      c.Responder(EnvelopeDeResposta("CadConsultaCadastro4", RetCad(111, "Ok")));
      TNFeConsultaCadastro& s = Cadastro(c);
      s.SetUF(uf);
      s.SetCNPJ("12345678000195");
      EXPECT_EQ(MensagemDe([&] { s.Executar(); }), "URL não definida para: TNFeConsultaCadastro");
      EXPECT_TRUE(c.Enviados.empty());
    }
  }
}

TEST(ConsultaCadastro, EstadoSemSecaoNaoEnvia) {
  TComponenteDeTeste c;
  TabelaCadastro(c, "https://autoridade.test/ws/");
  c.Responder(EnvelopeDeResposta("CadConsultaCadastro4", RetCad(111, "Ok")));
  TNFeConsultaCadastro& s = Cadastro(c);
  s.SetUF("PR");
  s.SetCNPJ("12345678000195");
  EXPECT_EQ(MensagemDe([&] { s.Executar(); }).rfind("Sessão \"NFCe_PR_H\", não encontrada", 0), 0u);
  EXPECT_TRUE(c.Enviados.empty());
  EXPECT_EQ(s.BodyElement, "nfeDadosMsg");
}

// The summary in the log and the saved pair, named by the call's time stamp; the saved
// request is the one the official schema takes.
TEST(ConsultaCadastro, ResumoEArquivos) {
  TComponenteDeTeste c;
  TabelaCadastro(c, "https://autoridade.test/ws/");
  c.Responder(EnvelopeDeResposta("CadConsultaCadastro4", RetCad(111, "Consulta cadastro com uma ocorrência")));
  TNFeConsultaCadastro& s = Cadastro(c);
  s.SetCPF("12345678909");
  ASSERT_TRUE(s.Executar());
  EXPECT_EQ(c.Linhas.front(), "Inicio TNFeConsultaCadastro");
  EXPECT_EQ(c.Linhas.back(),
            "Versão Layout: 2.00 \r\nVersão Aplicativo: SVRS2024 \r\nStatus Código: 111 \r\n"
            "Status Descrição: Consulta cadastro com uma ocorrência \r\nUF: SP \r\n"
            "Consulta: 06/05/2024 10:20:30 \r\n");
  EXPECT_EQ(c.ArquivosSalvos(),
            (std::vector<std::string>{"20240506102030-cad.xml", "20240506102030-ped-cad.xml"}));
  EXPECT_EQ(teste::ErrosDoXmllint(teste::LerTexto(c.Salvos() / "20240506102030-ped-cad.xml"), kSchemaPedido), "");
  EXPECT_EQ(TComponenteDeTeste::Modo(c.Salvos() / "20240506102030-cad.xml"), 0600u);
}

// Over HTTPS with the client certificate: the simulator checks the request with the official
// schema and answers one record, two, or none.
TEST(ConsultaCadastroHttps, RespostasDoSimulador) {
  teste::OpcoesSimulador opcoes;
  opcoes.Schemas = "PL_009_V4";
  teste::SimuladorAutoridade sim(opcoes);
  TComponenteDeTeste c;
  c.ParaHttps();
  TabelaCadastro(c, sim.Url("/ws/"));
  TNFeConsultaCadastro& s = Cadastro(c);

  struct Caso {
    const char* nome;
    const char* roteiro;
    bool resultado;
    int cStat;
    int registros;
  };
  const Caso casos[] = {
      {"111", "{}", true, 111, 1},
      {"112", R"({"CadConsultaCadastro4": {"cStat": 112}})", true, 112, 2},
      {"259", R"({"CadConsultaCadastro4": {"cStat": 259}})", false, 259, 0},
      {"CNPJ sem zero à esquerda",
       R"({"CadConsultaCadastro4": {"infCad": [{"IE": "110042490114", "CNPJ": "2345678000195", "UF": "SP",
            "cSit": 1, "indCredNFe": 1, "indCredCTe": 4, "xNome": "EMPRESA TESTE LTDA"}]}})",
       true, 111, 1},
  };
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.nome);
    sim.Roteiro(k.roteiro);
    s.SetUF("SP");
    s.SetCNPJ("12345678000195");
    EXPECT_EQ(s.Executar(), k.resultado) << s.Msg;
    EXPECT_EQ(s.cStat(), k.cStat);
    ASSERT_EQ(s.RetConsCad().InfCad.Count(), k.registros);
    for (const TInfCadCollectionItem& r : s.RetConsCad().InfCad) {
      EXPECT_EQ(r.CNPJ.size(), 14u);
      EXPECT_EQ(r.UF, "SP");
    }
  }
  ASSERT_EQ(s.RetConsCad().InfCad.Count(), 1);
  EXPECT_EQ(s.RetConsCad().InfCad[0].CNPJ, "02345678000195");

  // The other state goes to its own section of the table (the simulator answers for any).
  sim.Roteiro("{}");
  s.SetUF("MG");
  s.SetIE("0623079040081");
  EXPECT_TRUE(s.Executar()) << s.Msg;
  EXPECT_EQ(s.RetConsCad().InfCad[0].IE, "0623079040081");
  EXPECT_EQ(sim.Requisicoes().back().Caminho(), "/ws/MG/CadConsultaCadastro4");
  EXPECT_EQ(sim.Requisicoes().back().CampoResumo("status"), "200");
}

}  // namespace
}  // namespace zelt
