// tests/fiscal/services/operacoes_componente_test.cpp
// The issuing component's operations other than the lote send, on canned answers: what each
// refuses before anything is signed or sent (and what a log handler that marks errors handled
// changes), how an event is completed from the loaded document, the cancellation of each
// document of the list with the authority's refusals as failures, the consultation by key
// and by list, correction letters, the external transmitter's parameters of a cancellation,
// and the hand-offs of events and inutilizações to the linked DANFE and mail components.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apoio_componente.hpp"
#include "fiscal/services/administrar_csc_nfce.hpp"
#include "fiscal/services/danfe_report.hpp"
#include "fiscal/services/distribuicao_dfe.hpp"
#include "fiscal/services/env_evento.hpp"
#include "fiscal/services/nfe_consulta.hpp"
#include "fiscal/services/nfe_consulta_cadastro.hpp"
#include "fiscal/services/nfe_env_evento.hpp"
#include "fiscal/services/nfe_inutilizacao.hpp"
#include "fiscal/services/nfe_status_servico.hpp"
#include "fiscal/services/web_services.hpp"
#include "fiscal/services/zelt_mail.hpp"
#include "platform/core/text.hpp"
#include "support/ferramentas_externas.hpp"
#include "support/simulador_autoridade.hpp"

namespace zelt {
namespace {

using teste::EnvelopeDeResposta;
using teste::Entre;
using teste::MensagemDe;
using teste::ProtNFe;
using teste::TComponenteCompleto;

constexpr const char* kJustificativaOperacoes = "Cancelamento por erro de digitacao";

std::string RetConsSit(const std::string& chave, int cStat, const std::string& xMotivo,
                       const std::string& protNFe = {}) {
  return EnvelopeDeResposta(
      "NFeConsultaProtocolo4",
      "<retConsSitNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><tpAmb>2</tpAmb>"
      "<verAplic>SP_NFE_PL009_V4</verAplic><cStat>" + std::to_string(cStat) + "</cStat><xMotivo>" +
          xMotivo + "</xMotivo><cUF>35</cUF><dhRecbto>2024-05-06T10:20:40-03:00</dhRecbto><chNFe>" +
          chave + "</chNFe>" + protNFe + "</retConsSitNFe>");
}
std::string Autorizada(NotaFiscal& nota, const std::string& nProt = "135240000000001") {
  return RetConsSit(nota.NumID(), 100, "Autorizado o uso da NF-e",
                    ProtNFe(nota.NumID(), 100, "Autorizado o uso da NF-e",
                            nota.NFe().signature.DigestValue, nProt));
}

// retEnvEvento with one answer item per key given.
std::string RetEvento(int cStatLote, const std::string& xMotivoLote, const std::vector<std::string>& chaves = {},
                      int cStat = 135, const std::string& xMotivo = "Evento registrado e vinculado a NF-e") {
  std::string itens;
  for (const std::string& chave : chaves)
    itens += "<retEvento versao=\"1.00\"><infEvento Id=\"ID135240000000088\"><tpAmb>2</tpAmb>"
             "<verAplic>SP_EVENTOS_PL_100</verAplic><cOrgao>35</cOrgao><cStat>" + std::to_string(cStat) +
             "</cStat><xMotivo>" + xMotivo + "</xMotivo><chNFe>" + chave +
             "</chNFe><tpEvento>110111</tpEvento><xEvento>Cancelamento</xEvento><nSeqEvento>1</nSeqEvento>"
             "<dhRegEvento>2024-05-06T10:20:41-03:00</dhRegEvento><nProt>135240000000088</nProt>"
             "</infEvento></retEvento>";
  return EnvelopeDeResposta(
      "NFeRecepcaoEvento4",
      "<retEnvEvento xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.00\"><idLote>7</idLote>"
      "<tpAmb>2</tpAmb><verAplic>SP_EVENTOS_PL_100</verAplic><cOrgao>35</cOrgao><cStat>" +
          std::to_string(cStatLote) + "</cStat><xMotivo>" + xMotivoLote + "</xMotivo>" + itens +
          "</retEnvEvento>");
}
std::string Registrado(const std::vector<std::string>& chaves) {
  return RetEvento(128, "Lote de Evento Processado", chaves);
}

// The signed sample NFC-e with number nNF in the list.
NotaFiscal& Assinada(TComponenteCompleto& c, int nNF = 123) {
  TNFe doc = fixtures::NFCeExemplo();
  doc.Ide.nNF = nNF;
  NotaFiscal& nota = c.Nova(doc);
  nota.Assinar();
  return nota;
}

// A cancellation of that key in the component's lote, as a caller fills it.
TInfEvento& NovoCancelamento(TComponenteCompleto& c, const std::string& chave) {
  TInfEvento& e = c.NFe.EventoNFe().Evento.New().InfEvento;
  e.chNFe = chave;
  e.tpEvento = TpcnTpEvento::teCancelamento;
  e.dhEvento = TDateTime::EncodeDateTime(2024, 5, 6, 10, 30, 0);
  e.detEvento.xJust = kJustificativaOperacoes;
  return e;
}

// Every refusal comes before anything is signed or sent, with the system's message, and the
// log sees it with "ERRO: " in front.
TEST(OperacoesDoComponente, RecusasAntesDeEnviar) {
  struct Caso {
    const char* nome;
    void (*preparar)(TComponenteCompleto&);
    void (*chamar)(TComponenteCompleto&);
    std::string erro;  // a "%s" stands for the loaded document's key
  };
  const auto nada = [](TComponenteCompleto&) {};
  const Caso casos[] = {
      {"consulta sem nota nem chave", nada, [](TComponenteCompleto& c) { c.NFe.Consultar(); },
       "ERRO: Nenhuma Nota Fiscal Eletrônica ou Chave Informada!"},
      {"cancelamento sem nota", nada, [](TComponenteCompleto& c) { c.NFe.Cancelamento(kJustificativaOperacoes, 1); },
       "ERRO: Nenhuma Nota Fiscal Eletrônica Informada!"},
      {"evento sem evento", nada, [](TComponenteCompleto& c) { c.NFe.EnviarEvento(1); },
       "ERRO: Nenhum Evento adicionado ao Lote"},
      {"21 eventos",
       [](TComponenteCompleto& c) {
         for (int i = 0; i < 21; ++i) NovoCancelamento(c, teste::kChaveNFCe);
       },
       [](TComponenteCompleto& c) { c.NFe.EnviarEvento(1); },
       "ERRO: Conjunto de Eventos transmitidos (máximo de 20) excedido. Quantidade atual: 21"},
      {"chave não carregada",
       [](TComponenteCompleto& c) {
         Assinada(c);
         NovoCancelamento(c, "3524 0511 2223 3300 0181 6500 1000 0001 2411 2345 6793");
       },
       [](TComponenteCompleto& c) { c.NFe.EnviarEvento(1); },
       "Não existe NFe com a chave [35240511222333000181650010000001241123456793] carregada"},
      {"carta de correção sem cartas", nada, [](TComponenteCompleto& c) { c.NFe.EnviarCartaCorrecao(1); },
       "ERRO: Nenhum Evento adicionado ao Lote"},
      {"inutilização de CNPJ inválido", nada,
       [](TComponenteCompleto& c) { c.NFe.Inutilizar("1.2-3", "Numeração pulada por falha do sistema", 2024, 1, 10, 12); },
       "CNPJ: 123, inválido."},
      {"imprimir evento sem DANFE", nada, [](TComponenteCompleto& c) { c.NFe.ImprimirEvento(); },
       "Componente DANFE não associado."},
      {"PDF de evento sem DANFE", nada, [](TComponenteCompleto& c) { c.NFe.ImprimirEventoPDF(); },
       "Componente DANFE não associado."},
      {"imprimir inutilização sem DANFE", nada, [](TComponenteCompleto& c) { c.NFe.ImprimirInutilizacao(); },
       "Componente DANFE não associado."},
      {"PDF de inutilização sem DANFE", nada, [](TComponenteCompleto& c) { c.NFe.ImprimirInutilizacaoPDF(); },
       "Componente DANFE não associado."},
  };
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.nome);
    TComponenteCompleto c;
    c.Fila({});
    k.preparar(c);
    // (texts through the funnel have the settings' secrets masked: the test PFX password
    // "1234" inside a key among them)
    EXPECT_EQ(MensagemDe([&] { k.chamar(c); }), c.NFe.MascararSegredos(k.erro));
    EXPECT_TRUE(c.Enviados.empty());
    for (const TInfEventoCollectionItem& e : c.NFe.EventoNFe().Evento) EXPECT_EQ(e.InfEvento.id, "");  // never written
    if (k.erro.rfind("CNPJ:", 0) != 0) {  // the CNPJ check raises on its own, as the service owner's
      ASSERT_FALSE(c.Linhas.empty());
      EXPECT_EQ(c.Linhas.back(), "ERRO: " + c.NFe.MascararSegredos(k.erro));
    }
  }

  // A CPF passes the emitter check of the inutilização, and its digits go.
  {
    TComponenteCompleto c;
    c.Fila({EnvelopeDeResposta(
        "NFeInutilizacao4",
        "<retInutNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><infInut><tpAmb>2</tpAmb>"
        "<verAplic>SP_NFE_PL009_V4</verAplic><cStat>241</cStat><xMotivo>Rejeição: Um número da faixa já foi "
        "utilizado</xMotivo><cUF>35</cUF><dhRecbto>2024-05-06T10:20:31-03:00</dhRecbto></infInut></retInutNFe>")});
    EXPECT_EQ(MensagemDe([&] {
                c.NFe.WebServices().Inutiliza("123.456.789-09", "Numeração pulada por falha do sistema", 2024, 65,
                                              1, 10, 12);
              }),
              "Rejeição: Um número da faixa já foi utilizado");
    EXPECT_EQ(c.NFe.WebServices().Inutilizacao().CNPJ, "12345678909");
    EXPECT_EQ(c.EnviosPara("NFeInutilizacao4"), 1);
  }

  // A log handler that marks the error handled lets the event go as it is.
  TComponenteCompleto c;
  Assinada(c);
  NovoCancelamento(c, "35240511222333000181650010000001241123456793").detEvento.nProt = "135240000000001";
  c.Tratar = true;
  c.Fila({Registrado({"35240511222333000181650010000001241123456793"})});
  EXPECT_TRUE(c.NFe.EnviarEvento(1));
  EXPECT_EQ(c.EnviosPara("NFeRecepcaoEvento4"), 1);
  EXPECT_EQ(c.Linhas[0].rfind("ERRO: Não existe NFe com a chave [", 0), 0u);
}

// An event is completed from the document its key names: sequence, environment, author, key
// and the cancellation's protocol (the document's, else the authority's by a consultation).
TEST(OperacoesDoComponente, EventoCompletadoPeloDocumento) {
  struct Caso {
    const char* nome;
    bool comProtocolo;   // the loaded document carries its authorization
    bool semChave;       // the event names no key: the first document's
    std::string nProt;   // the protocol the cancellation goes with
    int consultas;
  };
  const Caso casos[] = {
      {"protocolo do documento", true, false, "135240000000001", 0},
      {"protocolo da consulta", false, false, "135240000000077", 1},
      {"sem chave: a do primeiro documento", true, true, "135240000000001", 0},
  };
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.nome);
    TComponenteCompleto c;
    NotaFiscal& nota = Assinada(c);
    if (k.comProtocolo) nota.NFe().procNFe.nProt = "135240000000001";
    TInfEvento& e = NovoCancelamento(c, k.semChave ? "" : nota.NumID());
    e.tpAmb = TpcnTipoAmbiente::taProducao;  // the configured environment replaces it
    std::vector<std::string> fila;
    if (k.consultas > 0) fila.push_back(Autorizada(nota, "135240000000077"));
    fila.push_back(Registrado({nota.NumID()}));
    c.Fila(fila);

    ASSERT_TRUE(c.NFe.EnviarEvento(5));

    EXPECT_EQ(c.EnviosPara("NFeConsultaProtocolo4"), k.consultas);
    ASSERT_EQ(c.EnviosPara("NFeRecepcaoEvento4"), 1);
    const std::string& enviado = c.Enviados.back();
    EXPECT_EQ(Entre(enviado, "<idLote>", "</idLote>"), "5");
    EXPECT_EQ(Entre(enviado, "<chNFe>", "</chNFe>"), nota.NumID());
    EXPECT_EQ(Entre(enviado, "<CNPJ>", "</CNPJ>"), nota.NFe().Emit.CNPJCPF);
    EXPECT_EQ(Entre(enviado, "<nSeqEvento>", "</nSeqEvento>"), "1");
    EXPECT_EQ(Entre(enviado, "<tpAmb>", "</tpAmb>"), "2");
    EXPECT_EQ(Entre(enviado, "<nProt>", "</nProt>"), k.nProt);
    const TRetInfEvento& r = c.NFe.EventoNFe().Evento[0].RetInfEvento;
    EXPECT_EQ(r.cStat, 135);
    EXPECT_TRUE(std::filesystem::exists(r.NomeArquivo));
  }
}

// Each document of the list is consulted and cancelled with a lote of its own; whatever the
// authority refuses (the consultation, the lote, or the event inside a processed lote) is a
// failure with the authority's words.
TEST(OperacoesDoComponente, CancelamentoDeCadaDocumento) {
  {
    TComponenteCompleto c;
    NotaFiscal& a = Assinada(c, 1);
    NotaFiscal& b = Assinada(c, 2);
    c.Fila({Autorizada(a), Registrado({a.NumID()}), Autorizada(b, "135240000000002"), Registrado({b.NumID()})});
    ASSERT_TRUE(c.NFe.Cancelamento(kJustificativaOperacoes, 9));
    std::vector<std::string> eventos;
    for (const std::string& e : c.Enviados)
      if (e.find("/wsdl/NFeRecepcaoEvento4\"") != std::string::npos) eventos.push_back(e);
    ASSERT_EQ(eventos.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
      NotaFiscal& nota = i == 0 ? a : b;
      SCOPED_TRACE(nota.NumID());
      EXPECT_EQ(Entre(eventos[i], "<chNFe>", "</chNFe>"), nota.NumID());
      EXPECT_EQ(Entre(eventos[i], "<cOrgao>", "</cOrgao>"), "35");
      EXPECT_EQ(Entre(eventos[i], "<CNPJ>", "</CNPJ>"), nota.NFe().Emit.CNPJCPF);
      EXPECT_EQ(Entre(eventos[i], "<nProt>", "</nProt>"), i == 0 ? "135240000000001" : "135240000000002");
      EXPECT_EQ(Entre(eventos[i], "<xJust>", "</xJust>"), kJustificativaOperacoes);
      EXPECT_EQ(Entre(eventos[i], "<idLote>", "</idLote>"), "9");
      // "now" from the component's clock (10:20:30 UTC), in the configured zone
      EXPECT_EQ(Entre(eventos[i], "<dhEvento>", "</dhEvento>"), "2024-05-06T07:20:30-03:00");
    }
    EXPECT_EQ(c.NFe.EventoNFe().Evento.Count(), 1);  // the last document's lote
  }

  struct Caso {
    const char* nome;
    std::vector<std::string> (*respostas)(NotaFiscal&);
    std::string erro;
    int eventos;
  };
  const Caso casos[] = {
      {"desconhecida na consulta",
       [](NotaFiscal& n) {
         return std::vector<std::string>{RetConsSit(n.NumID(), 217, "Rejeição: NF-e não consta na base de dados da SEFAZ")};
       },
       "Rejeição: NF-e não consta na base de dados da SEFAZ", 0},
      {"evento em duplicidade",
       [](NotaFiscal& n) {
         return std::vector<std::string>{Autorizada(n),
                                         RetEvento(128, "Lote de Evento Processado", {n.NumID()}, 573,
                                                   "Rejeição: Duplicidade de Evento")};
       },
       "Rejeição: Duplicidade de Evento", 1},
      {"já cancelada",
       [](NotaFiscal& n) {
         return std::vector<std::string>{
             Autorizada(n), RetEvento(128, "Lote de Evento Processado", {n.NumID()}, 218,
                                      "Rejeição: NF-e já está cancelada na base de dados da SEFAZ")};
       },
       "Rejeição: NF-e já está cancelada na base de dados da SEFAZ", 1},
      {"lote recusado",
       [](NotaFiscal& n) {
         return std::vector<std::string>{Autorizada(n), RetEvento(215, "Rejeição: Falha no schema XML")};
       },
       "Rejeição: Falha no schema XML", 1},
  };
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.nome);
    TComponenteCompleto c;
    NotaFiscal& nota = Assinada(c);
    c.Fila(k.respostas(nota));
    EXPECT_EQ(MensagemDe([&] { c.NFe.Cancelamento(kJustificativaOperacoes, 3); }), k.erro);
    EXPECT_EQ(c.EnviosPara("NFeRecepcaoEvento4"), k.eventos);
    if (k.eventos > 0) {
      EXPECT_EQ(c.NFe.EventoNFe().Evento[0].RetInfEvento.XML, "");
    }
  }
}

// With a key the list is emptied and the key consulted; without, each document by its key.
// The consultation's own verdict is read from the service, not from the result.
TEST(OperacoesDoComponente, Consultar) {
  TComponenteCompleto c;
  NotaFiscal& a = Assinada(c, 1);
  NotaFiscal& b = Assinada(c, 2);
  const std::string chaveA = a.NumID(), chaveB = b.NumID();
  c.Fila({Autorizada(a), RetConsSit(chaveB, 217, "Rejeição: NF-e não consta na base de dados da SEFAZ")});
  EXPECT_TRUE(c.NFe.Consultar());
  ASSERT_EQ(c.Enviados.size(), 2u);
  EXPECT_EQ(Entre(c.Enviados[0], "<chNFe>", "</chNFe>"), chaveA);
  EXPECT_EQ(Entre(c.Enviados[1], "<chNFe>", "</chNFe>"), chaveB);
  EXPECT_TRUE(a.Confirmada());  // brought up to date by its consultation
  EXPECT_EQ(c.NFe.WebServices().Consulta().cStat(), 217);

  c.Fila({RetConsSit(chaveB, 217, "Rejeição: NF-e não consta na base de dados da SEFAZ")});
  c.Enviados.clear();
  EXPECT_TRUE(c.NFe.Consultar("NFe" + chaveB, true));
  EXPECT_EQ(c.NFe.NotasFiscais().Count(), 0);
  ASSERT_EQ(c.Enviados.size(), 1u);
  EXPECT_EQ(Entre(c.Enviados[0], "<chNFe>", "</chNFe>"), chaveB);
  EXPECT_TRUE(c.NFe.WebServices().Consulta().ExtrairEventos);
}

// Correction letters are copied into the event lote as such and sent.
TEST(OperacoesDoComponente, CartaDeCorrecao) {
  TComponenteCompleto c;
  NotaFiscal& nota = Assinada(c);
  TInfEvento& carta = c.NFe.CartaCorrecao().CCe().Evento.New().InfEvento;
  carta.chNFe = nota.NumID();
  carta.tpEvento = TpcnTpEvento::teCancelamento;  // whatever it says, it goes as a letter
  carta.nSeqEvento = 2;
  carta.dhEvento = TDateTime::EncodeDateTime(2024, 5, 6, 11, 0, 0);
  carta.detEvento.xCorrecao = "Endereco do destinatario corrigido";
  c.Fila({Registrado({nota.NumID()})});
  ASSERT_TRUE(c.NFe.EnviarCartaCorrecao(4));
  const TInfEvento& e = c.NFe.EventoNFe().Evento[0].InfEvento;
  EXPECT_EQ(e.tpEvento, TpcnTpEvento::teCCe);
  EXPECT_EQ(e.nSeqEvento, 2);
  const std::string& enviado = c.Enviados.back();
  EXPECT_EQ(Entre(enviado, "<tpEvento>", "</tpEvento>"), "110110");
  EXPECT_EQ(Entre(enviado, "<xCorrecao>", "</xCorrecao>"), "Endereco do destinatario corrigido");
  EXPECT_EQ(Entre(enviado, "<xCondUso>", "</xCondUso>").size(), 525u);  // the default conditions
}

// A cancellation through the external transmitter names the document it cancels.
TEST(OperacoesDoComponente, TransmissorExternoNoCancelamento) {
  TComponenteCompleto c;
  c.NFe.OnTransmit = nullptr;
  teste::TIntegradorFalso integrador;
  c.NFe.SetIntegrador(&integrador);
  NotaFiscal& nota = Assinada(c);
  nota.NFe().procNFe.nProt = "135240000000001";
  NovoCancelamento(c, nota.NumID());
  integrador.Linhas = {"1", "2", "3", "4", "5", "6", Registrado({nota.NumID()})};
  ASSERT_TRUE(c.NFe.EnviarEvento(1));
  EXPECT_EQ(integrador.Metodo(), "RecepcaoEvento");
  EXPECT_TRUE(integrador.Homologacao());
  EXPECT_EQ(integrador.Parametro("versaoDados"), "4.00");
  EXPECT_EQ(integrador.Parametro("NumeroNFCe"), nota.NumID());
  EXPECT_EQ(integrador.Parametro("DataHoraNFCeGerado"), nota.NFe().Ide.dEmi.Format("yyyymmddhhnnss"));
  EXPECT_EQ(integrador.Parametro("ValorNFCe"), nota.NFe().Total.ICMSTot.vNF.Format(2));
  EXPECT_EQ(integrador.Parametro("ValorNFCe").find('.'), integrador.Parametro("ValorNFCe").size() - 3);
  c.NFe.SetIntegrador(nullptr);
}

// A DANFE that records what it was asked to print, and writes a named PDF.
class TDANFeDeEventos : public TZeltDFeDANFeReport {
 public:
  std::string NomeClasse() const override { return "TDANFeDeEventos"; }
  void ImprimirEVENTO(const TNFe* nfe) override { Chamadas.push_back(nfe == nullptr ? "EVENTO" : "?"); }
  void ImprimirEVENTOPDF(const TNFe* nfe) override {
    Chamadas.push_back(nfe == nullptr ? "EVENTOPDF" : "?");
    SetArquivoPDF("/pdf/evento.pdf");
  }
  void ImprimirINUTILIZACAO(const TNFe* nfe) override { Chamadas.push_back(nfe == nullptr ? "INUTILIZACAO" : "?"); }
  void ImprimirINUTILIZACAOPDF(const TNFe* nfe) override {
    Chamadas.push_back(nfe == nullptr ? "INUTILIZACAOPDF" : "?");
  }
  using TZeltDFeDANFeReport::ImprimirEVENTOPDF;
  using TZeltDFeDANFeReport::ImprimirINUTILIZACAOPDF;
  std::vector<std::string> Chamadas;
};

class TCorreio : public TZeltMail {
 public:
  void Enviar(const TMensagemMail& email) override { Enviadas.push_back(email); }
  std::vector<TMensagemMail> Enviadas;
};

// Events and inutilizações reach the linked DANFE; the event lote goes by e-mail with its XML
// and its PDF.
TEST(OperacoesDoComponente, ImpressaoEEmailDeEventos) {
  TComponenteCompleto c;
  TDANFeDeEventos danfe;
  TCorreio correio;
  c.NFe.SetDANFE(&danfe);
  c.NFe.SetMAIL(&correio);
  c.NFe.ImprimirEvento();
  c.NFe.ImprimirEventoPDF();
  c.NFe.ImprimirInutilizacao();
  c.NFe.ImprimirInutilizacaoPDF();
  EXPECT_EQ(danfe.Chamadas, (std::vector<std::string>{"EVENTO", "EVENTOPDF", "INUTILIZACAO", "INUTILIZACAOPDF"}));

  TInfEvento& e = NovoCancelamento(c, teste::kChaveNFCe);
  e.detEvento.nProt = "135240000000001";
  e.nSeqEvento = 1;
  c.NFe.EventoNFe().Versao = "1.00";
  std::string xml;
  EXPECT_TRUE(c.NFe.GravarStream(xml));  // generated on the way
  EXPECT_EQ(xml, c.NFe.EventoNFe().XmlEnvio);
  EXPECT_NE(xml.find("<envEvento"), std::string::npos);

  c.NFe.EnviarEmailEvento("cliente@example.com", "Cancelamento", {"<p>Segue o cancelamento</p>"}, {"copia@example.com"},
                          {"/tmp/anexo.txt"}, {"loja@example.com"});
  ASSERT_EQ(correio.Enviadas.size(), 1u);
  const TMensagemMail& m = correio.Enviadas[0];
  EXPECT_EQ(m.Para, std::vector<std::string>{"cliente@example.com"});
  ASSERT_EQ(m.Anexos.size(), 3u);
  EXPECT_EQ(m.Anexos[0].Nome, std::string("110111") + teste::kChaveNFCe + "01-procEventoNFe.xml");
  EXPECT_EQ(m.Anexos[0].Conteudo, xml);
  EXPECT_EQ(m.Anexos[1].Caminho, "/tmp/anexo.txt");
  EXPECT_EQ(m.Anexos[2].Caminho, "/pdf/evento.pdf");
  EXPECT_EQ(m.CC, std::vector<std::string>{"copia@example.com"});
  EXPECT_EQ(m.ReplyTo, std::vector<std::string>{"loja@example.com"});
  EXPECT_TRUE(m.BCC.empty());
  EXPECT_EQ(m.CorpoAlternativo, "Segue o cancelamento\r\n");
  EXPECT_EQ(c.NFe.Status(), TStatusZeltNFe::stIdle);
}

// Each remaining operation in one call against the authority simulator over HTTPS, and each
// refusal of the authority raised with its words.
TEST(OperacoesDoComponenteHttps, UmaChamadaCada) {
  teste::OpcoesSimulador opcoes;
  opcoes.Schemas = "PL_009_V4";
  teste::SimuladorAutoridade sim(opcoes);
  TComponenteCompleto c(sim);
  TWebServices& ws = c.NFe.WebServices();

  EXPECT_TRUE(ws.StatusServico().Executar());
  EXPECT_EQ(ws.StatusServico().cStat(), 107);

  // Inutilização: the processed request saved, valid and verifiable; the same range again is
  // the authority's refusal.
  const std::string justificativa = "Numeracao pulada por falha do sistema";
  EXPECT_TRUE(c.NFe.Inutilizar("12.345.678/0001-95", justificativa, 2024, 1, 10, 12));
  TNFeInutilizacao& inu = ws.Inutilizacao();
  EXPECT_EQ(inu.cStat(), 102);
  EXPECT_EQ(inu.Modelo, 65);  // the configured model
  ASSERT_TRUE(std::filesystem::exists(inu.NomeArquivo)) << inu.NomeArquivo;
  EXPECT_EQ(std::filesystem::path(inu.NomeArquivo).filename().string(),
            SomenteNumeros(inu.ID) + "-procInutNFe.xml");
  const std::string proc = teste::LerArquivo(inu.NomeArquivo);
  EXPECT_EQ(teste::ErrosDoXmllint(proc, teste::Schema("PL_009_V4", "procInutNFe_v4.00.xsd")), "");
  {
    teste::PastaDescartavel pasta("zelt-inut");
    teste::GravarArquivo(pasta / "inut.xml", proc);
    const teste::TSaidaComando r = teste::ExecutarComando(
        "xmlsec1 --verify --trusted-pem " + teste::Aspas(teste::PkiTeste() / "ca.pem") +
        " --id-attr:Id http://www.portalfiscal.inf.br/nfe:infInut " + teste::Aspas(pasta / "inut.xml") + " 2>&1");
    EXPECT_EQ(r.codigo, 0) << r.texto;
  }
  const std::string repetida = MensagemDe([&] { c.NFe.Inutilizar("12345678000195", justificativa, 2024, 1, 10, 12); });
  EXPECT_EQ(inu.cStat(), 563);
  EXPECT_EQ(repetida, inu.xMotivo());

  // Registry lookup.
  TNFeConsultaCadastro& cad = ws.ConsultaCadastro();
  cad.SetUF("SP");
  cad.SetCNPJ("12345678000195");
  EXPECT_TRUE(cad.Executar()) << cad.Msg;
  EXPECT_EQ(cad.cStat(), 111);
  EXPECT_EQ(cad.RetConsCad().InfCad.Count(), 1);

  // CSC: the active codes; a scripted refusal raised.
  EXPECT_TRUE(c.NFe.AdministrarCSC("12345678", TpcnIndOperacao::ioConsultaCSC));
  EXPECT_EQ(ws.AdministrarCSCNFCe().retAdmCSCNFCe().dadosCsc.Count(), 2);
  sim.Roteiro(R"({"CscNFCe": {"cStat": 149}})");
  EXPECT_EQ(MensagemDe([&] { c.NFe.AdministrarCSC("12345678", TpcnIndOperacao::ioConsultaCSC); }),
            "Rejeição: Não existe CSC ativo para o contribuinte");

  // DF-e distribution: after a last NSU, one NSU, one key; a scripted refusal raised.
  TDistribuicaoDFe& dist = ws.DistribuicaoDFe();
  EXPECT_TRUE(c.NFe.DistribuicaoDFePorUltNSU(35, "12345678000195", "0"));
  EXPECT_EQ(dist.retDistDFeInt().docZip.Count(), 4);
  std::string chaveProcNFe;
  for (const std::string& arq : dist.ListaArqs()) {
    EXPECT_TRUE(std::filesystem::exists(arq)) << arq;
    const std::string nome = std::filesystem::path(arq).filename().string();
    if (nome.ends_with("-nfe.xml")) chaveProcNFe = nome.substr(0, 44);
  }
  ASSERT_EQ(chaveProcNFe.size(), 44u);
  EXPECT_TRUE(c.NFe.DistribuicaoDFePorNSU(35, "12345678000195", "2"));
  EXPECT_EQ(dist.retDistDFeInt().docZip.Count(), 1);
  EXPECT_TRUE(c.NFe.DistribuicaoDFePorChaveNFe(35, "12345678000195", chaveProcNFe));
  ASSERT_EQ(dist.retDistDFeInt().docZip.Count(), 1);
  EXPECT_EQ(dist.retDistDFeInt().docZip[0].schema, TSchemaDFe::schprocNFe);
  sim.Roteiro(R"({"NFeDistribuicaoDFe": {"cStat": 656}})");
  EXPECT_EQ(MensagemDe([&] { c.NFe.DistribuicaoDFePorUltNSU(35, "12345678000195", "0"); }),
            "Rejeição: Consumo Indevido");

  // What went where, in order.
  std::vector<std::string> nsus;
  for (const auto& q : sim.Requisicoes())
    if (q.Caminho() == "/ws/NFeDistribuicaoDFe") nsus.push_back(Entre(q.Corpo, "<distDFeInt", "</distDFeInt>"));
  ASSERT_EQ(nsus.size(), 4u);
  EXPECT_NE(nsus[0].find("<distNSU><ultNSU>000000000000000</ultNSU></distNSU>"), std::string::npos);
  EXPECT_NE(nsus[1].find("<consNSU><NSU>000000000000002</NSU></consNSU>"), std::string::npos);
  EXPECT_NE(nsus[2].find("<consChNFe><chNFe>" + chaveProcNFe + "</chNFe></consChNFe>"), std::string::npos);
}

}  // namespace
}  // namespace zelt
