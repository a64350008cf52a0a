// tests/fiscal/services/nfe_ret_recepcao_test.cpp
// The receipt query on canned answers, with the pauses recorded instead of slept:
//   - consReciNFe as the official schema wants it, and its alerts; retConsReciNFe read;
//   - the polling: how many calls and which pauses for each run of answers;
//   - the merge: authorized and denied protocols, a protocol of no document (a failure), a
//     digest that is not the document's, an escaped answer, a new poll dropping what the
//     previous answer gave; the status while polling; a failing poll;
//   - TNFeRecibo: one call, nothing touched.
#include "fiscal/services/nfe_ret_recepcao.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "apoio_lote.hpp"
#include "fiscal/security/dfe_excecoes.hpp"
#include "fiscal/services/ret_cons_reci_dfe.hpp"
#include "fiscal/services/web_services.hpp"
#include "platform/core/text.hpp"
#include "support/ferramentas_externas.hpp"

namespace zelt {
namespace {

namespace fs = std::filesystem;
using teste::EnvelopeDeResposta;
using teste::MensagemDe;
using teste::ProtNFe;
using teste::RetConsReciNFe;
using teste::TLoteDeTeste;

constexpr const char* kRecibo = "355000000000001";

std::string RespostaRetAutorizacao(const std::string& ret) { return EnvelopeDeResposta("NFeRetAutorizacao4", ret); }
std::string Processando() { return RespostaRetAutorizacao(RetConsReciNFe(105, "", "Lote em processamento")); }

std::string Escapado(const std::string& s) {
  return SubstituirTudo(SubstituirTudo(SubstituirTudo(s, "&", "&amp;"), "<", "&lt;"), ">", "&gt;");
}

// Two signed NF-e of the certificate's company, numbers 1 and 2.
void DuasNFe(TLoteDeTeste& c) {
  c.NovaNFe().NFe().Ide.nNF = 1;
  c.NovaNFe().NFe().Ide.nNF = 2;
  c.NFe.NotasFiscais().Assinar();
}

TNFeRetRecepcao& Retorno(TLoteDeTeste& c) {
  TNFeRetRecepcao& r = c.NFe.WebServices().Retorno();
  r.SetRecibo(kRecibo);
  return r;
}

TEST(ConsReciDFe, PedidoEAlertas) {
  TConsReciDFe cons("4.00", "xmlns=\"http://www.portalfiscal.inf.br/nfe\"", "NFe");
  cons.nRec = " 351000000000123 ";
  EXPECT_TRUE(cons.GerarXML());
  const std::string xml = cons.Gerador().ArquivoFormatoXML;
  EXPECT_EQ(xml, "<consReciNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><tpAmb>2</tpAmb>"
                 "<nRec>351000000000123</nRec></consReciNFe>");
  EXPECT_EQ(teste::ErrosDoXmllint(xml, teste::Schema("PL_009_V4", "consReciNFe_v4.00.xsd")), "");
  EXPECT_EQ(cons.ObterNomeArquivo(), "351000000000123-ped-rec.xml");

  // A receipt that is not 15 digits is written (escaped) with its alerts.
  cons.nRec = "35<1";
  EXPECT_FALSE(cons.GerarXML());
  EXPECT_NE(cons.Gerador().ArquivoFormatoXML.find("<nRec>35&lt;1</nRec>"), std::string::npos);
  ASSERT_EQ(cons.Gerador().ListaDeAlertas.size(), 2u);
  EXPECT_NE(cons.Gerador().ListaDeAlertas[0].find("Conteúdo inválido"), std::string::npos);
  EXPECT_NE(cons.Gerador().ListaDeAlertas[1].find("Tamanho menor que o mínimo permitido"), std::string::npos);
}

TEST(RetConsReciDFe, Leitura) {
  TRetConsReciDFe r("NFe");
  r.Leitor.SetArquivo(
      "<retConsReciNFe versao=\"4.00\"><tpAmb>2</tpAmb><verAplic>SP</verAplic><nRec>351</nRec><cStat>104</cStat>"
      "<xMotivo>Lote processado</xMotivo><cUF>35</cUF><dhRecbto>2024-05-06T10:20:35-03:00</dhRecbto>"
      "<protNFe versao=\"4.00\"><infProt Id=\"ID1\"><tpAmb>2</tpAmb><verAplic>SP2</verAplic><chNFe>111</chNFe>"
      "<dhRecbto>2024-05-06T10:20:31-03:00</dhRecbto><nProt>135</nProt><digVal>ab=</digVal><cStat>100</cStat>"
      "<xMotivo>Autorizado o uso da NF-e</xMotivo><cMsg>7</cMsg><xMsg>Aviso</xMsg></infProt></protNFe>"
      "<protNFe versao=\"4.00\"><infProt><tpAmb>2</tpAmb><verAplic>SP2</verAplic><chNFe>222</chNFe>"
      "<dhRecbto>2024-05-06T10:20:32-03:00</dhRecbto><cStat>204</cStat><xMotivo>Rejeição</xMotivo></infProt>"
      "</protNFe></retConsReciNFe>");
  ASSERT_TRUE(r.LerXML());
  EXPECT_EQ(r.versao, "4.00");
  EXPECT_EQ(r.nRec, "351");
  EXPECT_EQ(r.cStat, 104);
  EXPECT_EQ(r.cUF, 35);
  EXPECT_EQ(r.cMsg, 0);  // the first protocol's message is its own, not the lote's
  EXPECT_EQ(r.xMsg, "");
  ASSERT_EQ(r.ProtDFe.Count(), 2);
  const TProtDFeCollectionItem& a = r.ProtDFe[0];
  EXPECT_EQ(a.Id, "ID1");
  EXPECT_EQ(a.verAplic, "SP2");
  EXPECT_EQ(a.chDFe, "111");
  EXPECT_EQ(a.dhRecbto, TDateTime::EncodeDateTime(2024, 5, 6, 10, 20, 31));
  EXPECT_EQ(a.nProt, "135");
  EXPECT_EQ(a.digVal, "ab=");
  EXPECT_EQ(a.cStat, 100);
  EXPECT_EQ(a.cMSg, 7);
  EXPECT_EQ(a.xMsg, "Aviso");
  EXPECT_EQ(a.XMLprotDFe.rfind("<protNFe versao=\"4.00\"><infProt Id=\"ID1\">", 0), 0u);
  EXPECT_EQ(r.ProtDFe[1].chDFe, "222");
  EXPECT_EQ(r.ProtDFe[1].cStat, 204);
  EXPECT_EQ(r.ProtDFe[1].Id, "");

  TRetConsReciDFe emProcessamento("NFe");
  emProcessamento.Leitor.SetArquivo(RetConsReciNFe(105, teste::ProtNFe("111", 100, "x", "")));
  ASSERT_TRUE(emProcessamento.LerXML());
  EXPECT_EQ(emProcessamento.ProtDFe.Count(), 0);  // protocols only for a processed lote

  TRetConsReciDFe outro("NFe");
  outro.Leitor.SetArquivo("<retConsStatServ><cStat>107</cStat></retConsStatServ>");
  EXPECT_FALSE(outro.LerXML());
  EXPECT_EQ(outro.cStat, 0);
}

// The polling: calls and pauses for each run of answers (the pause never below one second,
// the first wait AguardarConsultaRet when set, at most Tentativas + 1 calls).
TEST(RetRecepcao, Consultas) {
  struct Caso {
    const char* nome;
    int respostas105;     // answers 105 before the last one
    int ultima;           // the last answer's cStat (0: none, only 105s)
    int tentativas;
    std::uint32_t intervalo;
    std::uint32_t aguardar;
    std::size_t chamadas;
    std::vector<std::uint32_t> pausas;
    bool resultado;
    std::string msg;
  };
  const Caso casos[] = {
      {"105 seis vezes", 6, 0, 5, 200, 0, 6, {1000, 1000, 1000, 1000, 1000}, false, "Lote em processamento"},
      {"105, 105, 104", 2, 104, 5, 200, 0, 3, {1000, 1000}, true, "Autorizado o uso da NF-e"},
      {"215 de primeira", 0, 215, 5, 1000, 0, 1, {}, false, "Rejeição: Falha no schema XML"},
      {"aguardar antes da primeira", 1, 104, 5, 2500, 3000, 2, {3000, 2500}, true, "Autorizado o uso da NF-e"},
      {"duas tentativas", 3, 0, 2, 1000, 0, 3, {1000, 1000}, false, "Lote em processamento"},
  };
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.nome);
    TLoteDeTeste c;
    TWebServicesConf& ws = c.NFe.Configuracoes().WebServices();
    ws.SetTentativas(k.tentativas);
    ws.SetIntervaloTentativas(k.intervalo);
    ws.SetAguardarConsultaRet(k.aguardar);
    NotaFiscal& nota = c.NovaNFe();
    c.NFe.NotasFiscais().Assinar();
    std::vector<std::string> fila(static_cast<std::size_t>(k.respostas105), Processando());
    if (k.ultima == 104) fila.push_back(RespostaRetAutorizacao(RetConsReciNFe(104, ProtNFe(nota, 100))));
    if (k.ultima == 215) fila.push_back(RespostaRetAutorizacao(RetConsReciNFe(215, "", "Rejeição: Falha no schema XML")));
    c.Fila(fila);
    std::vector<TStatusZeltNFe> estados;
    c.NFe.OnStatusChange = [&] { estados.push_back(c.NFe.Status()); };

    TNFeRetRecepcao& r = Retorno(c);
    EXPECT_EQ(r.Executar(), k.resultado);
    EXPECT_EQ(c.Enviados.size(), k.chamadas);
    EXPECT_EQ(c.Espera.Pausas, k.pausas);
    EXPECT_EQ(r.Msg, k.msg);
    EXPECT_EQ(nota.Confirmada(), k.resultado);
    // The status stays on the polling for the whole run.
    EXPECT_EQ(estados, (std::vector<TStatusZeltNFe>{TStatusZeltNFe::stNFeRetRecepcao, TStatusZeltNFe::stIdle}));
    // Every poll's files are named by the receipt and kept: the first poll's as always, each
    // later one's with its number after the receipt.
    std::vector<std::string> arquivos;
    for (std::size_t i = 1; i <= k.chamadas; ++i) {
      const std::string p = std::string(kRecibo) + (i == 1 ? "" : "-" + std::to_string(i));
      for (const char* nome : {"-ped-rec-soap.xml", "-ped-rec.xml", "-pro-rec-soap.xml", "-pro-rec.xml"})
        arquivos.push_back(p + nome);
    }
    std::sort(arquivos.begin(), arquivos.end());
    EXPECT_EQ(c.ArquivosSalvos(), arquivos);
  }
}

// What a processed lote's protocols do to the documents. An authorized document becomes its
// nfeProc and is saved; a denied one keeps the protocol's values only; a protocol that belongs
// to no document of the lote makes the whole result a failure.
TEST(RetRecepcao, ProtocolosNosDocumentos) {
  struct Caso {
    const char* nome;
    int primeiro, segundo;  // the protocols' cStat for documents 1 and 2 (0: no protocol)
    bool chaveEstranha;     // one more protocol, of a key that is no document's
    bool escapado;
    bool resultado;
    std::vector<bool> processadas;
    std::string msg;
  };
  const std::string estranha = teste::ChaveDoDocumento(
      [] { TNFe n = fixtures::NFeExemplo(); n.Ide.nNF = 777; return n; }(), 1);
  const Caso casos[] = {
      {"100 e 100", 100, 100, false, false, true, {true, true}, "Autorizado o uso da NF-e"},
      {"100 e 302", 100, 302, false, false, true, {true, false},
       "Nota(s) não confirmadas:\r\n2->302-Uso Denegado: Irregularidade fiscal do destinatário\r\n"},
      {"resposta escapada", 100, 302, false, true, true, {true, false},
       "Nota(s) não confirmadas:\r\n2->302-Uso Denegado: Irregularidade fiscal do destinatário\r\n"},
      {"só um protocolo de chave estranha", 0, 0, true, false, false, {false, false},
       "Nota(s) não confirmadas:\r\n1->0-\r\n2->0-\r\nProtocolo sem NF-e correspondente no lote: " + estranha +
           "\r\n"},
      {"todas autorizadas e uma chave estranha", 100, 100, true, false, false, {true, true},
       "Protocolo sem NF-e correspondente no lote: " + estranha + "\r\n"},
  };
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.nome);
    TLoteDeTeste c;
    DuasNFe(c);
    TNotasFiscais& lista = c.NFe.NotasFiscais();
    std::string prots;
    if (k.primeiro) prots += ProtNFe(lista[0], k.primeiro);
    if (k.segundo)
      prots += ProtNFe(lista[1], k.segundo,
                       k.segundo == 100 ? "Autorizado o uso da NF-e" : "Uso Denegado: Irregularidade fiscal do destinatário");
    if (k.chaveEstranha) prots += ProtNFe(estranha, 100, "Autorizado o uso da NF-e", "", "135240000000099");
    const std::string ret = RetConsReciNFe(104, prots);
    c.Fila({RespostaRetAutorizacao(k.escapado ? Escapado(ret) : ret)});

    TNFeRetRecepcao& r = Retorno(c);
    EXPECT_EQ(r.Executar(), k.resultado);
    EXPECT_EQ(r.Msg, k.msg);
    for (int i = 0; i < 2; ++i) {
      SCOPED_TRACE(i);
      NotaFiscal& nota = lista[i];
      const bool processada = k.processadas[static_cast<std::size_t>(i)];
      EXPECT_EQ(nota.Confirmada(), processada);
      EXPECT_EQ(nota.XMLOriginal().find("<nfeProc") != std::string::npos, processada);
      EXPECT_EQ(teste::LerArquivo(nota.CalcularNomeArquivoCompleto()), nota.XMLOriginal());
      if (processada) {
        EXPECT_EQ(teste::ErrosDoXmllint(nota.XMLOriginal(), teste::Schema("PL_009_V4", "procNFe_v4.00.xsd")), "");
      }
    }
    // A denied document keeps its protocol's values, not an nfeProc.
    if (k.segundo == 302) {
      EXPECT_EQ(lista[1].cStat(), 302);
      EXPECT_EQ(lista[1].NFe().procNFe.nProt, "135240000000001");
    }
    if (k.primeiro) {
      EXPECT_EQ(r.ChaveNFe(), lista[0].NumID());
      EXPECT_EQ(r.Protocolo(), "135240000000001");
      EXPECT_EQ(r.cStat(), k.primeiro);
    }
  }
}

// A digest that is not the document's stops the merge there: the documents merged before it
// keep theirs, the one in error is untouched.
TEST(RetRecepcao, DigestValueQueNaoConfere) {
  TLoteDeTeste c;
  DuasNFe(c);
  TNotasFiscais& lista = c.NFe.NotasFiscais();
  c.Fila({RespostaRetAutorizacao(RetConsReciNFe(104, ProtNFe(lista[0], 100) +
                                      ProtNFe(lista[1].NumID(), 100, "Autorizado o uso da NF-e", "AAAA")))});
  EXPECT_EQ(MensagemDe([&] { Retorno(c).Executar(); }),
            "DigestValue do documento " + lista[1].NumID() + " não confere.");
  EXPECT_TRUE(lista[0].Confirmada());
  EXPECT_FALSE(lista[1].Confirmada());
  EXPECT_EQ(lista[1].NFe().procNFe, TProcNFe());
  EXPECT_EQ(c.NFe.Status(), TStatusZeltNFe::stIdle);
}

// Each new poll begins by taking out of the documents what the previous answer put there.
TEST(RetRecepcao, NovaConsultaRetiraOsProtocolosAnteriores) {
  TLoteDeTeste c;
  DuasNFe(c);
  TNotasFiscais& lista = c.NFe.NotasFiscais();
  c.Fila({RespostaRetAutorizacao(RetConsReciNFe(104, ProtNFe(lista[0], 100) + ProtNFe(lista[1], 302, "Uso Denegado")))});
  ASSERT_TRUE(Retorno(c).Executar());
  ASSERT_EQ(lista[1].cStat(), 302);

  c.NFe.WebServices().Retorno().Clear();
  for (int i = 0; i < 2; ++i) {
    const TProcNFe& p = lista[i].NFe().procNFe;
    EXPECT_EQ(p.cStat, 0);
    EXPECT_EQ(p.nProt, "");
    EXPECT_EQ(p.digVal, "");
    EXPECT_EQ(p.chNFe, "");
    EXPECT_EQ(p.xMotivo, "");
  }
}

// A poll that fails stops the polling: the failure goes out, the status is idle again and no
// document is touched.
TEST(RetRecepcao, FalhaDeTransmissaoNaoMescla) {
  TLoteDeTeste c;
  NotaFiscal& nota = c.NovaNFe();
  c.NFe.NotasFiscais().Assinar();
  int chamadas = 0;
  c.AoTransmitir = [&](std::string& r, int& http, int& interno) {
    if (++chamadas == 1) {
      r = Processando();
      http = 200;
    } else {
      interno = 12002;
    }
  };
  c.LigarTransmissao();
  EXPECT_EQ(MensagemDe([&] { Retorno(c).Executar(); }), "Erro ao Transmitir");
  EXPECT_EQ(chamadas, 2);
  EXPECT_EQ(c.Espera.Pausas, (std::vector<std::uint32_t>{1000}));
  EXPECT_EQ(c.NFe.Status(), TStatusZeltNFe::stIdle);
  EXPECT_FALSE(nota.Confirmada());
}

TEST(RetRecepcao, Resumo) {
  TLoteDeTeste c;
  c.NFe.Configuracoes().WebServices().SetTentativas(1);
  c.Fila({Processando(), RespostaRetAutorizacao(SubstituirTudo(RetConsReciNFe(105, "", "Lote em processamento"), "</dhRecbto>",
                                            "</dhRecbto><cMsg>3</cMsg><xMsg>Atraso</xMsg>"))});
  EXPECT_FALSE(Retorno(c).Executar());
  EXPECT_EQ(c.Linhas.back(),
            "Versão Layout: 4.00 \r\nAmbiente: 2 \r\nVersão Aplicativo: SP_NFE_PL009_V4 \r\n"
            "Recibo: 355000000000001 \r\nStatus Código: 105 \r\nStatus Descrição: Lote em processamento \r\n"
            "UF: SP \r\ncMsg: 3 \r\nxMsg: Atraso \r\n");
}

// The receipt query once: no pause, no second call, the documents as they were.
TEST(Recibo, UmaConsultaSemTocarNosDocumentos) {
  for (const int cStat : {105, 104}) {
    SCOPED_TRACE(cStat);
    TLoteDeTeste c;
    NotaFiscal& nota = c.NovaNFe();
    c.NFe.NotasFiscais().Assinar();
    c.Fila({RespostaRetAutorizacao(RetConsReciNFe(cStat, cStat == 104 ? ProtNFe(nota, 100) : "", "x"))});
    TNFeRecibo& r = c.NFe.WebServices().Recibo();
    r.SetRecibo(kRecibo);
    EXPECT_EQ(r.Executar(), cStat == 104);
    EXPECT_EQ(r.cStat(), cStat);
    EXPECT_EQ(c.Enviados.size(), 1u);
    EXPECT_TRUE(c.Espera.Pausas.empty());
    EXPECT_EQ(nota.NFe().procNFe, TProcNFe());
    EXPECT_EQ(r.NFeRetorno().ProtDFe.Count(), cStat == 104 ? 1 : 0);
    // Its files are named by the moment of the call.
    EXPECT_TRUE(fs::exists(c.Salvos() / "20240506102030-ped-rec.xml"));
  }
}

}  // namespace
}  // namespace zelt
