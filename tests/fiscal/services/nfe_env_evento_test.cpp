// tests/fiscal/services/nfe_env_evento_test.cpp
// The event service. Every event kind through the whole call on a canned answer: the address
// its kind picks, the message (its golden file once the signatures are taken out, the kind's
// official schema), the Ids handed back to the lote, the processed event saved, valid, and
// holding the evento as signed (xmlsec1 verifies it there). The answers and what each makes of the lote; the checks that stop a
// lote before anything is sent; the summary line. Then over HTTPS against the authority
// simulator, which verifies each evento's signature and the kinds' schemas itself and remembers
// the keys: a cancellation and its consequences, and every refusal an authority gives a
// cancellation, as a failure of the call.
#include "fiscal/services/nfe_env_evento.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <utility>
#include <string>
#include <vector>

#include "apoio_servicos.hpp"
#include "eventos_teste.hpp"
#include "fiscal/services/env_evento.hpp"
#include "fiscal/services/ret_env_evento.hpp"
#include "fiscal/services/web_services.hpp"
#include "platform/core/text.hpp"
#include "support/chave_de_referencia.hpp"
#include "support/ferramentas_externas.hpp"
#include "support/simulador_autoridade.hpp"

namespace zelt {
namespace {

using teste::EnvelopeDeResposta;
using teste::MensagemDe;
using teste::TComponenteDeTeste;
using E = TpcnTpEvento;

constexpr const char* kProtocoloAutorizacao = "135240000000001";  // the samples' nProt

// The address table of these tests: each section's event service at its own path, so that
// the address a call took names the section it came from.
std::string TabelaDeEventos(const std::string& base) {
  struct Secao { const char* nome; const char* caminho; };
  std::string t;
  for (const Secao& s : {Secao{"NFCe_SP_H", "nfce-sp"}, Secao{"NFe_SP_H", "nfe-sp"},
                         Secao{"NFe_AN_H", "an"}, Secao{"NFe_SVRS_H", "svrs"},
                         Secao{"NFe_SVC-AN_H", "svc-an"}, Secao{"NFe_BA_H", "nfe-ba"}}) {
    t += std::string("[") + s.nome + "]\r\n";
    t += "RecepcaoEvento_4.00=" + base + s.caminho + "/NFeRecepcaoEvento4\r\n";
  }
  t += "[NFCe_SP_H]\r\nEventoEPEC_4.00=" + base + "epec-sp/NFeRecepcaoEvento4\r\n";
  return t;
}

// One answer item (infEvento of retEvento); an empty nProt leaves out the Id and the protocol.
std::string RetEvento(const std::string& chave, int cStat, const std::string& xMotivo,
                      const std::string& nProt = "135240000000088",
                      const std::string& tpEvento = "110111", bool orgaoAutor = false) {
  std::string r = "<retEvento versao=\"1.00\"><infEvento";
  if (!nProt.empty()) r += " Id=\"ID" + nProt + "\"";
  r += "><tpAmb>2</tpAmb><verAplic>SP_EVENTOS_PL_100</verAplic><cOrgao>35</cOrgao><cStat>" +
       std::to_string(cStat) + "</cStat><xMotivo>" + xMotivo + "</xMotivo><chNFe>" + chave +
       "</chNFe><tpEvento>" + tpEvento + "</tpEvento><xEvento>Evento registrado</xEvento>"
       "<nSeqEvento>1</nSeqEvento>";
  if (orgaoAutor) r += "<cOrgaoAutor>35</cOrgaoAutor>";
  r += "<dhRegEvento>2024-05-06T10:20:31-03:00</dhRegEvento>";
  if (!nProt.empty()) r += "<nProt>" + nProt + "</nProt>";
  return r + "</infEvento></retEvento>";
}

std::string RetEnvEvento(int cStat, const std::string& xMotivo, const std::string& itens = {}) {
  return "<retEnvEvento xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.00\"><idLote>7"
         "</idLote><tpAmb>2</tpAmb><verAplic>SP_EVENTOS_PL_100</verAplic><cOrgao>35</cOrgao>"
         "<cStat>" + std::to_string(cStat) + "</cStat><xMotivo>" + xMotivo + "</xMotivo>" +
         itens + "</retEnvEvento>";
}

std::string Lote128(const std::string& itens) {
  return EnvelopeDeResposta("NFeRecepcaoEvento4", RetEnvEvento(128, "Lote de Evento Processado", itens));
}

// What the transmit event received.
struct Envio {
  std::string envelope, url, acao;
};

// A component that signs with the A1 certificate, saves processed events, and answers its
// sends with resposta (set before the call) while recording them.
struct ComponenteDeEventos : TComponenteDeTeste {
  teste::FusoMenos3 Fuso;
  std::vector<Envio> Envios;
  std::string Resposta;

  ComponenteDeEventos() {
    UsarCertificadoA1();
    TConfiguracoesNFe& conf = NFe.Configuracoes();
    conf.WebServices().SetParamsTexto(TabelaDeEventos("https://autoridade.test/"));
    conf.Arquivos().SetSalvarEvento(true);
    conf.Arquivos().SetPathEvento((Pasta / "eventos").string());
    NFe.OnTransmit = [this](const std::string& dados, const std::string& url, const std::string& acao,
                            const std::string&, std::string& resposta, int& http, int&) {
      Envios.push_back({dados, url, acao});
      resposta = Resposta;
      http = 200;
    };
  }
  TEventoNFe& Lote() { return NFe.EventoNFe(); }
  TNFeEnvEvento& Servico() { return NFe.WebServices().EnvEvento(); }
  // The lote filled with one sample kind (tests/fiscal/services/eventos_teste.cpp).
  void Preencher(const teste::TCasoEvento& caso) {
    Lote().Evento.Clear();
    caso.Preencher(Lote());
  }
  bool Enviar(std::int64_t idLote = 1) {
    Servico().idLote = idLote;
    return Servico().Executar();
  }
};

// The message with its Signature elements taken out.
std::string SemAssinaturas(const std::string& xml) {
  static const std::regex assinatura("<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\">.*?</Signature>");
  std::string r;
  std::regex_replace(std::back_inserter(r), xml.begin(), xml.end(), assinatura, "");
  return r;
}

// The eventos of a signed message, each as it was signed.
std::vector<std::string> EventosAssinados(const std::string& xml) {
  std::vector<std::string> r;
  for (std::size_t p = xml.find("<evento "); p != std::string::npos; p = xml.find("<evento ", p + 1)) {
    const std::size_t fim = xml.find("</evento>", p);
    r.push_back(xml.substr(p, fim + 9 - p));
  }
  return r;
}

std::size_t Ocorrencias(const std::string& texto, const std::string& trecho) {
  std::size_t n = 0;
  for (std::size_t p = texto.find(trecho); p != std::string::npos; p = texto.find(trecho, p + 1)) ++n;
  return n;
}

// ---- every kind, on a canned answer ----

// Where each kind goes (the address-table section, by its path in TabelaDeEventos), the
// processed event's own schema where the official package has one (whose answer then names
// the author's authority when asked to), and what of the sample its kind does not send.
struct Destino {
  const char* caso;
  const char* caminho;
  const char* schemaProc;
  bool orgaoAutor = false;
  const char* naoEnviado = "";
};
constexpr Destino kDestinos[] = {
    {"cce", "nfe-sp", "procCCeNFe_v1.00.xsd"},
    {"cancelamento", "nfce-sp", "procEventoCancNFe_v1.00.xsd"},
    {"manif_confirmacao", "an", "procConfRecebtoNFe_v1.00.xsd"},
    {"manif_ciencia", "an", "procConfRecebtoNFe_v1.00.xsd"},
    {"manif_desconhecimento", "an", "procConfRecebtoNFe_v1.00.xsd", false,
     "<xJust>Mercadoria nunca encomendada pela empresa</xJust>"},
    {"manif_nao_realizada", "an", "procConfRecebtoNFe_v1.00.xsd"},
    {"epec_nfe", "an", "procEPEC_v1.00.xsd", true},
    {"epec_nfce", "epec-sp", ""},  // an NFC-e EPEC of São Paulo: its own service
    {"ped_prorrog1", "nfe-sp", ""},
    {"ped_prorrog2", "nfe-sp", ""},
    {"canc_ped_prorrog1", "nfe-sp", ""},
    {"canc_subst", "nfce-sp", "procEventoCancSubst_v1.00.xsd"},
    {"compr_entrega", "an", "procEventoEntregaNFe_v1.00.xsd"},
    {"canc_compr_entrega", "an", "procEventoCancEntregaNFe_v1.00.xsd"},
    {"ator_interessado", "an", "procEventoAtorInteressado_v1.00.xsd"},
    {"ator_interessado_permite", "an", "procEventoAtorInteressado_v1.00.xsd"},
    {"insucesso", "svrs", "procEventoInsucessoNFe_v1.00.xsd"},
    {"canc_insucesso", "svrs", "procEventoCancInsucessoNFe_v1.00.xsd", true},
    {"econf", "svrs", "procEventoEConf_v1.00.xsd"},
    {"canc_econf", "svrs", "procEventoCancEConf_v1.00.xsd"},
};

TEST(ServicoEvento, CadaTipo) {
  ASSERT_EQ(std::size(kDestinos), teste::CasosDeEvento().size());
  // The official schemas judge every case's texts at the end, one xmllint run per schema.
  std::map<std::string, std::vector<std::pair<std::string, std::string>>> porSchema;
  for (std::size_t k = 0; k < std::size(kDestinos); ++k) {
    const teste::TCasoEvento& caso = teste::CasosDeEvento()[k];
    const Destino& destino = kDestinos[k];
    SCOPED_TRACE(caso.Nome);
    ASSERT_STREQ(caso.Nome, destino.caso);

    ComponenteDeEventos c;
    c.Preencher(caso);
    const TInfEvento& e = c.Lote().Evento[0].InfEvento;
    // The configured model is the key's, as a shop that issues both would set it per call.
    c.NFe.Configuracoes().Geral().SetModeloDF(e.chNFe.substr(20, 2) == "65" ? TpcnModeloDF::moNFCe
                                                                            : TpcnModeloDF::moNFe);
    c.Resposta = Lote128(RetEvento(e.chNFe, 135, "Evento registrado e vinculado a NF-e",
                                   "135240000000088", e.TipoEvento(), destino.orgaoAutor));
    ASSERT_TRUE(c.Enviar()) << c.Servico().Msg;

    // Sent once, to the section its kind picks, with the event service's action.
    ASSERT_EQ(c.Envios.size(), 1u);
    EXPECT_EQ(c.Envios[0].url, std::string("https://autoridade.test/") + destino.caminho + "/NFeRecepcaoEvento4");
    EXPECT_EQ(c.Envios[0].acao, "http://www.portalfiscal.inf.br/nfe/wsdl/NFeRecepcaoEvento4/nfeRecepcaoEvento");
    EXPECT_EQ(c.Servico().VersaoServico, "1.00");

    // The message: the writer's golden text once the signatures are out (less what the kind
    // does not send), one signature per evento, the kind's official schema.
    const std::string& msg = c.Servico().DadosMsg;
    EXPECT_NE(c.Envios[0].envelope.find(msg), std::string::npos);
    EXPECT_EQ(SemAssinaturas(msg), SubstituirTudo(teste::Fixture(std::string("eventos/") + caso.Nome + ".xml"),
                                                   destino.naoEnviado, ""));
    EXPECT_EQ(Ocorrencias(msg, "<Signature "), 1u);
    EXPECT_TRUE(TerminaCom(msg, "</envEvento>"));
    porSchema[caso.SchemaMensagem].emplace_back(std::string(caso.Nome) + "-mensagem", msg);

    // The lote learns the Id; the processed event is saved under its digits, holds the evento
    // as signed (xmlsec1 verifies it there) and is valid.
    EXPECT_EQ(e.id.size(), 54u);
    const TRetInfEvento& r = c.Lote().Evento[0].RetInfEvento;
    EXPECT_EQ(r.cStat, 135);
    EXPECT_EQ(r.nProt, "135240000000088");
    const std::filesystem::path arquivo = r.NomeArquivo;
    EXPECT_EQ(arquivo.filename().string(), SomenteNumeros(e.id) + "-procEventoNFe.xml");
    ASSERT_TRUE(std::filesystem::exists(arquivo));
    const std::string salvo = teste::LerArquivo(arquivo);
    EXPECT_EQ(salvo, r.XML);
    const std::string assinado = EventosAssinados(msg).at(0);
    EXPECT_NE(salvo.find(assinado.substr(assinado.find("<infEvento"))), std::string::npos);
    EXPECT_EQ(teste::ErrosDoXmlsec1(salvo, "infEvento"), "");
    porSchema["procEventoNFe_v1.00.xsd"].emplace_back(std::string(caso.Nome) + "-proc", salvo);
    if (*destino.schemaProc) porSchema[destino.schemaProc].emplace_back(std::string(caso.Nome) + "-proc", salvo);
  }
  for (const auto& [schema, documentos] : porSchema)
    for (const auto& [nome, erros] : teste::ErrosDoXmllintPorDocumento(documentos, teste::Schema("PL_009_V4", schema)))
      EXPECT_EQ(erros, "") << nome << " / " << schema;
}

// The lote's first event and the emission form pick the section, whatever the configured
// state: the contingency environment for a cancellation, the national one for the recipient's
// kinds, SVRS for delivery failures and, for NF-e, the financial reconciliation.
TEST(ServicoEvento, EnderecoPorFormaDeEmissao) {
  struct Caso {
    const char* nome;
    const char* caso;  // sample kind
    TpcnTipoEmissao forma;
    TpcnModeloDF modelo;
    const char* caminho;
  };
  const Caso casos[] = {
      {"CCe em SVC-AN", "cce", TpcnTipoEmissao::teSVCAN, TpcnModeloDF::moNFe, "svc-an"},
      {"manifestação em SVC-AN", "manif_ciencia", TpcnTipoEmissao::teSVCAN, TpcnModeloDF::moNFe, "an"},
      {"ECONF com NFC-e configurada", "econf", TpcnTipoEmissao::teNormal, TpcnModeloDF::moNFCe, "nfe-sp"},
  };
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.nome);
    ComponenteDeEventos c;
    for (const teste::TCasoEvento& caso : teste::CasosDeEvento())
      if (std::string(caso.Nome) == k.caso) c.Preencher(caso);
    c.NFe.Configuracoes().Geral().SetFormaEmissao(k.forma);
    c.NFe.Configuracoes().Geral().SetModeloDF(k.modelo);
    const TInfEvento& e = c.Lote().Evento[0].InfEvento;
    c.Resposta = Lote128(RetEvento(e.chNFe, 135, "Evento registrado e vinculado a NF-e", "135240000000088",
                                   e.TipoEvento()));
    try {
      c.Enviar();
    } catch (const EZeltNFeException&) {
      // A detail refused by the configured model's schema: the address was chosen before.
    }
    EXPECT_EQ(c.Servico().URL, std::string("https://autoridade.test/") + k.caminho + "/NFeRecepcaoEvento4");
  }
}

// ---- answers ----

TEST(ServicoEvento, Respostas) {
  const std::string chave = teste::kChaveNFCe;
  struct Caso {
    const char* nome;
    std::string resposta;
    bool resultado;
    int cStatLote;
    int cStatEvento;  // 0: the event's answer untouched
    std::string msg;
    bool processado;  // a procEventoNFe made and saved
  };
  const Caso casos[] = {
      {"135", Lote128(RetEvento(chave, 135, "Evento registrado e vinculado a NF-e")), true, 128, 135,
       "Lote de Evento Processado", true},
      {"155 fora de prazo", Lote128(RetEvento(chave, 155, "Cancelamento homologado fora de prazo")), true, 128,
       155, "Lote de Evento Processado", true},
      {"136 sem vínculo", Lote128(RetEvento(chave, 136, "Evento registrado, mas não vinculado a NF-e")), true,
       128, 136, "Lote de Evento Processado", true},
      {"resultado nfeRecepcaoEventoResult",
       EnvelopeDeResposta("RecepcaoEvento",
                          RetEnvEvento(128, "Lote de Evento Processado",
                                       RetEvento(chave, 135, "Evento registrado e vinculado a NF-e")),
                          "nfeRecepcaoEventoResult"),
       true, 128, 135, "Lote de Evento Processado", true},
      // Refused at event level inside a processed lote: the call fails with the refusal.
      {"573", Lote128(RetEvento(chave, 573, "Rejeição: Duplicidade de Evento", "")), false, 128, 573,
       "Rejeição: Duplicidade de Evento", false},
      {"218", Lote128(RetEvento(chave, 218, "Rejeição: NF-e já está cancelada na base de dados da SEFAZ", "")),
       false, 128, 218, "Rejeição: NF-e já está cancelada na base de dados da SEFAZ", false},
      {"222", Lote128(RetEvento(chave, 222, "Rejeição: Protocolo de Autorização de Uso difere do cadastrado", "")),
       false, 128, 222, "Rejeição: Protocolo de Autorização de Uso difere do cadastrado", false},
      // The lote itself refused: no event is touched.
      {"lote 215", EnvelopeDeResposta("NFeRecepcaoEvento4", RetEnvEvento(215, "Rejeição: Falha no schema XML")),
       false, 215, 0, "Rejeição: Falha no schema XML", false},
      // An answer for another key leaves the event as it was.
      {"outra chave", Lote128(RetEvento(teste::kChaveNFCe2, 135, "Evento registrado e vinculado a NF-e")), true,
       128, 0, "Lote de Evento Processado", false},
  };
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.nome);
    ComponenteDeEventos c;
    c.Preencher(teste::CasosDeEvento()[1]);  // the NFC-e cancellation
    c.Lote().Evento[0].RetInfEvento.xMotivo = "de antes";
    c.Resposta = k.resposta;
    EXPECT_EQ(c.Enviar(7), k.resultado);
    TNFeEnvEvento& s = c.Servico();
    EXPECT_EQ(s.cStat(), k.cStatLote);
    EXPECT_EQ(s.Msg, k.msg);
    EXPECT_EQ(s.TpAmb(), TpcnTipoAmbiente::taHomologacao);
    EXPECT_EQ(c.Lote().idLote, 7);
    const TRetInfEvento& r = c.Lote().Evento[0].RetInfEvento;
    if (k.cStatEvento == 0) {
      EXPECT_EQ(r.cStat, 0);
      EXPECT_EQ(r.xMotivo, "de antes");
    } else {
      EXPECT_EQ(r.cStat, k.cStatEvento);
      EXPECT_EQ(r.dhRegEvento, TDateTime::EncodeDateTime(2024, 5, 6, 10, 20, 31));
      EXPECT_EQ(r.tpAmb, TpcnTipoAmbiente::taHomologacao);
    }
    EXPECT_EQ(!r.XML.empty(), k.processado);
    EXPECT_EQ(!r.NomeArquivo.empty(), k.processado);
    const bool salvo = std::filesystem::exists(c.Pasta / "eventos") &&
                       !std::filesystem::is_empty(c.Pasta / "eventos");
    EXPECT_EQ(salvo, k.processado);
    if (k.processado) {
      EXPECT_TRUE(ComecaCom(r.XML, "<?xml version=\"1.0\" encoding=\"UTF-8\"?><procEventoNFe versao=\"1.00\" "
                                   "xmlns=\"http://www.portalfiscal.inf.br/nfe\"><evento versao=\"1.00\"><infEvento Id=\"ID110111"))
          << r.XML;
      EXPECT_EQ(s.EventoRetorno().retEvento[0].RetInfEvento.XML, r.XML);
      EXPECT_EQ(s.EventoRetorno().retEvento[0].RetInfEvento.NomeArquivo, r.NomeArquivo);
    }
    // The request and the answer under the lote's number.
    const auto salvos = c.ArquivosSalvos();
    EXPECT_NE(std::find(salvos.begin(), salvos.end(), "7-ped-eve.xml"), salvos.end());
    EXPECT_NE(std::find(salvos.begin(), salvos.end(), "7-eve.xml"), salvos.end());
  }
}

// A lote of two: the accepted event gets its processed text and file, the refused one its
// status only, and the call fails with the refusal.
TEST(ServicoEvento, RecusaDentroDoLoteProcessado) {
  ComponenteDeEventos c;
  c.Preencher(teste::CasosDeEvento()[1]);  // NFC-e cancellation of kChaveNFCe
  TInfEventoCollectionItem& segundo = c.Lote().Evento.New();
  segundo.InfEvento = c.Lote().Evento[0].InfEvento;
  segundo.InfEvento.chNFe = teste::kChaveNFCe2;
  c.Resposta = Lote128(RetEvento(teste::kChaveNFCe, 135, "Evento registrado e vinculado a NF-e") +
                       RetEvento(teste::kChaveNFCe2, 573, "Rejeição: Duplicidade de Evento", ""));
  EXPECT_FALSE(c.Enviar());
  EXPECT_EQ(c.Servico().Msg, "Rejeição: Duplicidade de Evento");
  EXPECT_EQ(c.Servico().cStat(), 128);
  const TRetInfEvento& aceito = c.Lote().Evento[0].RetInfEvento;
  const TRetInfEvento& recusado = c.Lote().Evento[1].RetInfEvento;
  EXPECT_EQ(aceito.cStat, 135);
  EXPECT_TRUE(std::filesystem::exists(aceito.NomeArquivo));
  EXPECT_EQ(recusado.cStat, 573);
  EXPECT_EQ(recusado.XML, "");
  EXPECT_EQ(recusado.NomeArquivo, "");
  // Two eventos, each signed alone; the Ids handed back in order.
  EXPECT_EQ(Ocorrencias(c.Servico().DadosMsg, "<Signature "), 2u);
  EXPECT_EQ(c.Lote().Evento[1].InfEvento.id, std::string("ID110111") + teste::kChaveNFCe2 + "01");
}

// What stops a lote before it leaves: a signature that cannot be made, a message or a detail
// the schemas refuse, a lote whose kinds have no detail schema. Nothing is sent.
TEST(ServicoEvento, NadaSaiSemAssinaturaEValidacao) {
  struct Caso {
    const char* nome;
    void (*Preparar)(ComponenteDeEventos&);
    const char* inicio;  // of the message raised
    const char* trecho;  // and what it names
  };
  const Caso casos[] = {
      {"justificativa curta: o detalhe",
       [](ComponenteDeEventos& c) { c.Lote().Evento[0].InfEvento.detEvento.xJust = "curta"; },
       "Falha na validação dos dados do Evento: ", "xJust': [facet 'minLength']"},
      {"chave de 43 dígitos: a mensagem",
       [](ComponenteDeEventos& c) { c.Lote().Evento[0].InfEvento.chNFe.pop_back(); },
       "Falha na validação da Mensagem do Evento: ", "chNFe': [facet 'pattern']"},
      {"tipo sem schema de detalhe",
       [](ComponenteDeEventos& c) {
         c.Lote().Evento[0].InfEvento.tpEvento = E::teEPEC;
         c.Lote().Evento[0].InfEvento.chNFe = teste::kChaveNFe;
       },
       "Falha na validação da Mensagem do Evento: ", "Expected is ( {http://www.portalfiscal.inf.br/nfe}detEvento )"},
      // Every detail is judged by the schema of the lote's last kind that has one.
      {"CCe antes de um cancelamento",
       [](ComponenteDeEventos& c) {
         TInfEvento cancelamento = c.Lote().Evento[0].InfEvento;
         c.Lote().Evento.Clear();
         teste::CasosDeEvento()[0].Preencher(c.Lote());  // the correction letter
         c.Lote().Evento.New().InfEvento = cancelamento;
       },
       "Falha na validação dos dados do Evento: ", "xCorrecao': This element is not expected"},
      {"sem certificado",
       [](ComponenteDeEventos& c) {
         c.NFe.Configuracoes().Certificados().SetArquivoPFX((c.Pasta / "nenhum.pfx").string());
       },
       "Falha ao assinar o Envio de Evento \r\n", "nenhum.pfx"},
  };
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.nome);
    ComponenteDeEventos c;
    c.Preencher(teste::CasosDeEvento()[1]);
    k.Preparar(c);
    const std::string erro = MensagemDe([&] { c.Enviar(); });
    EXPECT_EQ(erro.rfind(k.inicio, 0), 0u) << erro;
    EXPECT_NE(erro.find(k.trecho), std::string::npos) << erro;
    EXPECT_TRUE(c.Envios.empty());
    EXPECT_EQ(c.NFe.Status(), TStatusZeltNFe::stIdle);
  }

  ComponenteDeEventos c;
  c.Lote().Evento.Clear();
  EXPECT_EQ(MensagemDe([&] { c.Enviar(); }), "Nenhum Evento adicionado ao Lote");
}

// Each kind is judged by its own package as well as by the general schema: the correction
// letter's and the cancellation's sequence stop at 20 there (the general schema goes to 99),
// while the recipient's manifestations take two digits. A sequence the package refuses stops
// the lote before anything is sent, with the schema's words.
TEST(ServicoEvento, SequenciaPeloPacoteDoTipo) {
  struct Caso {
    const char* nome;
    int caso;  // sample kind (teste::CasosDeEvento)
    int nSeqEvento;
    bool enviado;
  };
  const Caso casos[] = {
      {"CC-e 20", 0, 20, true},
      {"CC-e 21", 0, 21, false},
      {"cancelamento 21", 1, 21, false},
      {"ciência da operação 21", 3, 21, true},
  };
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.nome);
    ComponenteDeEventos c;
    c.Preencher(teste::CasosDeEvento()[static_cast<std::size_t>(k.caso)]);
    TInfEvento& e = c.Lote().Evento[0].InfEvento;
    c.NFe.Configuracoes().Geral().SetModeloDF(e.chNFe.substr(20, 2) == "65" ? TpcnModeloDF::moNFCe
                                                                            : TpcnModeloDF::moNFe);
    e.nSeqEvento = k.nSeqEvento;
    c.Resposta = Lote128(RetEvento(e.chNFe, 135, "Evento registrado e vinculado a NF-e",
                                   "135240000000088", e.TipoEvento()));
    if (k.enviado) {
      EXPECT_TRUE(c.Enviar()) << c.Servico().Msg;
      EXPECT_EQ(c.Envios.size(), 1u);
      continue;
    }
    const std::string erro = MensagemDe([&] { c.Enviar(); });
    EXPECT_EQ(erro.rfind("Falha na validação da Mensagem do Evento: ", 0), 0u) << erro;
    EXPECT_NE(erro.find("nSeqEvento': [facet 'pattern'] The value '21'"), std::string::npos) << erro;
    EXPECT_TRUE(c.Envios.empty());
  }
}

// The correction letter whose conditions of use were never set goes with the default text.
TEST(ServicoEvento, CartaDeCorrecaoComCondicaoDeUsoPadrao) {
  ComponenteDeEventos c;
  c.NFe.Configuracoes().Geral().SetModeloDF(TpcnModeloDF::moNFe);
  c.Preencher(teste::CasosDeEvento()[0]);
  c.Lote().Evento[0].InfEvento.detEvento = TDetEvento{};
  c.Lote().Evento[0].InfEvento.detEvento.xCorrecao = "Endereco do destinatario: Rua das Flores, 100";
  ASSERT_EQ(c.Lote().Evento[0].InfEvento.detEvento.xCondUso(), "");
  c.Resposta = Lote128(RetEvento(teste::kChaveNFe, 135, "Evento registrado e vinculado a NF-e",
                                 "135240000000088", "110110"));
  ASSERT_TRUE(c.Enviar()) << c.Servico().Msg;
  EXPECT_NE(c.Servico().DadosMsg.find("<xCondUso>" + std::string(XCondUsoPadrao()) + "</xCondUso>"),
            std::string::npos);
}

TEST(ServicoEvento, Resumo) {
  ComponenteDeEventos c;
  c.Preencher(teste::CasosDeEvento()[1]);
  c.Resposta = Lote128(RetEvento(teste::kChaveNFCe, 135, "Evento registrado e vinculado a NF-e"));
  ASSERT_TRUE(c.Enviar());
  ASSERT_GE(c.Linhas.size(), 2u);
  EXPECT_EQ(c.Linhas.front(), "Inicio TNFeEnvEvento");
  EXPECT_EQ(c.Linhas.back(),
            "Versão Layout: 1.00 \r\nAmbiente: 2 \r\nVersão Aplicativo: SP_EVENTOS_PL_100 \r\n"
            "Status Código: 128 \r\nStatus Descrição: Lote de Evento Processado \r\n"
            "Recebimento: 06/05/2024 10:20:31 \r\n");
  c.Resposta = EnvelopeDeResposta("NFeRecepcaoEvento4", RetEnvEvento(215, "Rejeição: Falha no schema XML"));
  EXPECT_FALSE(c.Enviar());
  EXPECT_EQ(c.Linhas.back(),
            "Versão Layout: 1.00 \r\nAmbiente: 2 \r\nVersão Aplicativo: SP_EVENTOS_PL_100 \r\n"
            "Status Código: 215 \r\nStatus Descrição: Rejeição: Falha no schema XML \r\n");
}

// An NFC-e event may travel through the external transmitter, under its method name.
TEST(ServicoEvento, TransmissorExterno) {
  ComponenteDeEventos c;
  c.NFe.OnTransmit = nullptr;
  teste::TIntegradorFalso integrador;
  c.NFe.SetIntegrador(&integrador);
  c.Preencher(teste::CasosDeEvento()[1]);
  integrador.Linhas = {"1", "2", "3", "4", "5", "6",
                       Lote128(RetEvento(teste::kChaveNFCe, 135, "Evento registrado e vinculado a NF-e"))};
  ASSERT_TRUE(c.Enviar()) << c.Servico().Msg;
  EXPECT_EQ(integrador.Chamadas, 1);
  EXPECT_EQ(integrador.Metodo(), "RecepcaoEvento");
  EXPECT_TRUE(integrador.Homologacao());
  EXPECT_EQ(integrador.UltimoComponente, "NFCE");
  EXPECT_EQ(c.Lote().Evento[0].RetInfEvento.cStat, 135);
}

// ---- over HTTPS, against the authority simulator ----

// An NFC-e key of the sample issuer with the number n.
std::string ChaveNFCe(int n) {
  std::string numero = std::to_string(n);
  numero.insert(0, 9 - numero.size(), '0');
  return teste::ChaveComDigito(std::string("3524051122233300018165001") + numero + "112345678");
}

struct ComponenteHttps : ComponenteDeEventos {
  explicit ComponenteHttps(const teste::SimuladorAutoridade& sim) {
    NFe.OnTransmit = nullptr;
    NFe.Configuracoes().WebServices().SetTimeOut(5000);
    NFe.Configuracoes().WebServices().SetParamsTexto(TabelaDeEventos(sim.Url("/")));
    NFe.SetRelogio(RelogioDoSistema());  // the certificate's validity is checked against now
  }
  // A lote of one cancellation of that key with that authorization protocol.
  void Cancelar(const std::string& chave, const std::string& nProt = kProtocoloAutorizacao) {
    Preencher(teste::CasosDeEvento()[1]);
    Lote().Evento[0].InfEvento.chNFe = chave;
    Lote().Evento[0].InfEvento.detEvento.nProt = nProt;
  }
};

TEST(ServicoEventoHttps, Cancelamento) {
  teste::OpcoesSimulador opcoes;
  opcoes.Schemas = "PL_009_V4";
  teste::SimuladorAutoridade sim(opcoes);
  const std::string chave = ChaveNFCe(501);
  sim.Chaves("{\"" + chave + "\": {\"nProt\": \"" + kProtocoloAutorizacao + "\"}}");
  ComponenteHttps c(sim);

  // A lote the schemas refuse never reaches the authority.
  c.Cancelar(chave);
  c.Lote().Evento[0].InfEvento.detEvento.xJust = "curta";
  EXPECT_EQ(MensagemDe([&] { c.Enviar(); }).rfind("Falha na validação dos dados do Evento: ", 0), 0u);
  EXPECT_TRUE(sim.Requisicoes().empty());

  // Accepted: the protocol, the processed event saved, valid and verifiable.
  c.Cancelar(chave);
  ASSERT_TRUE(c.Enviar(3)) << c.Servico().Msg;
  const TRetInfEvento& r = c.Lote().Evento[0].RetInfEvento;
  EXPECT_EQ(r.cStat, 135);
  EXPECT_EQ(r.xMotivo, "Evento registrado e vinculado a NF-e");
  EXPECT_EQ(r.nProt.size(), 15u);
  const std::string salvo = teste::LerArquivo(r.NomeArquivo);
  EXPECT_EQ(std::filesystem::path(r.NomeArquivo).filename().string(),
            std::string("110111") + chave + "01-procEventoNFe.xml");
  EXPECT_EQ(teste::ErrosDoXmllint(salvo, teste::Schema("PL_009_V4", "procEventoNFe_v1.00.xsd")), "");
  EXPECT_EQ(teste::ErrosDoXmllint(salvo, teste::Schema("PL_009_V4", "procEventoCancNFe_v1.00.xsd")), "");
  EXPECT_EQ(teste::ErrosDoXmlsec1(salvo, "infEvento"), "");

  const auto reqs = sim.Requisicoes();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].Linha, "POST /nfce-sp/NFeRecepcaoEvento4 HTTP/1.1");
  EXPECT_EQ(reqs[0].Cabecalho("SOAPAction"),
            "\"http://www.portalfiscal.inf.br/nfe/wsdl/NFeRecepcaoEvento4/nfeRecepcaoEvento\"");
  EXPECT_EQ(reqs[0].CampoResumo("cliente_cn"), "EMPRESA TESTE LTDA:12345678000195");

  // The key is cancelled now: the same event again is a duplicate, and a failure.
  c.Cancelar(chave);
  EXPECT_FALSE(c.Enviar(4));
  EXPECT_EQ(c.Servico().cStat(), 128);
  EXPECT_EQ(c.Servico().Msg, "Rejeição: Duplicidade de Evento");
  EXPECT_EQ(c.Lote().Evento[0].RetInfEvento.cStat, 573);
  EXPECT_EQ(c.Lote().Evento[0].RetInfEvento.XML, "");
}

// What an authority answers a cancellation, row by row; only 135 and 155 register it.
TEST(ServicoEventoHttps, RespostasAoCancelamento) {
  teste::OpcoesSimulador opcoes;
  opcoes.Schemas = "PL_009_V4";
  teste::SimuladorAutoridade sim(opcoes);
  sim.Chaves("{\"" + ChaveNFCe(601) + "\": {\"nProt\": \"" + kProtocoloAutorizacao + "\", \"cStat\": 101},"
             " \"" + ChaveNFCe(602) + "\": {\"nProt\": \"135240000000999\"},"
             " \"" + ChaveNFCe(603) + "\": {\"nProt\": \"" + kProtocoloAutorizacao +
             "\", \"dhRecbto\": \"2024-05-06T10:00:00-03:00\"},"
             " \"" + ChaveNFCe(605) + "\": {\"nProt\": \"" + kProtocoloAutorizacao + "\"},"
             " \"" + ChaveNFCe(606) + "\": {\"nProt\": \"" + kProtocoloAutorizacao + "\"}}");
  ComponenteHttps c(sim);

  struct Caso {
    const char* nome;
    int numero;
    bool adulterar;  // the signed message changed on its way
    const char* roteiro;
    bool resultado;
    int cStat;
    const char* xMotivo;
  };
  const Caso casos[] = {
      {"já cancelada", 601, false, "{}", false, 218, "Rejeição: NF-e já está cancelada na base de dados da SEFAZ"},
      {"protocolo diferente", 602, false, "{}", false, 222,
       "Rejeição: Protocolo de Autorização de Uso difere do cadastrado"},
      {"fora de prazo", 603, false, "{}", true, 155, "Cancelamento homologado fora de prazo"},
      {"chave desconhecida", 604, false, "{}", false, 217, "Rejeição: NF-e não consta na base de dados da SEFAZ"},
      {"assinatura adulterada", 605, true, "{}", false, 297, "Rejeição: Assinatura difere do calculado"},
      {"lote recusado", 606, false, R"({"NFeRecepcaoEvento4": {"cStat": 656, "xMotivo": "Rejeição: Consumo Indevido"}})",
       false, 0, ""},
  };
  bool adulterar = false;
  c.NFe.OnTransmit = [&](const std::string& dados, const std::string& url, const std::string& acao,
                         const std::string& mime, std::string& resposta, int& http, int&) {
    std::string enviado = dados;
    if (adulterar) enviado = SubstituirTudo(enviado, "Erro na digitacao", "Erro da digitacao");
    resposta = c.NFe.SSL().Enviar(enviado, url, acao, mime, {}, true);
    http = c.NFe.SSL().HTTPResultCode();
  };
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.nome);
    sim.Roteiro(k.roteiro);
    adulterar = k.adulterar;
    c.Cancelar(ChaveNFCe(k.numero));
    EXPECT_EQ(c.Enviar(k.numero), k.resultado) << c.Servico().Msg;
    const TRetInfEvento& r = c.Lote().Evento[0].RetInfEvento;
    EXPECT_EQ(r.cStat, k.cStat);
    if (k.cStat != 0) {
      EXPECT_EQ(c.Servico().cStat(), 128);
      EXPECT_EQ(r.xMotivo, k.xMotivo);
      if (!k.resultado) {
        EXPECT_EQ(c.Servico().Msg, k.xMotivo);
      }
    } else {
      EXPECT_EQ(c.Servico().cStat(), 656);
      EXPECT_EQ(c.Servico().Msg, "Rejeição: Consumo Indevido");
    }
    EXPECT_EQ(!r.XML.empty(), k.resultado);
    EXPECT_EQ(!r.NomeArquivo.empty() && std::filesystem::exists(r.NomeArquivo), k.resultado);
  }
  // The late cancellation took: a second one meets the duplicate.
  sim.Roteiro("{}");
  adulterar = false;
  c.Cancelar(ChaveNFCe(603));
  EXPECT_FALSE(c.Enviar(99));
  EXPECT_EQ(c.Lote().Evento[0].RetInfEvento.cStat, 573);
}

// The other kinds, checked by the simulator against their own schemas and signatures: a known
// key is linked (135), an unknown one for the national kinds registered unlinked (136).
TEST(ServicoEventoHttps, OutrosTipos) {
  teste::OpcoesSimulador opcoes;
  opcoes.Schemas = "PL_009_V4";
  teste::SimuladorAutoridade sim(opcoes);
  sim.Chaves(std::string("{\"") + teste::kChaveNFe + "\": {\"nProt\": \"" + kProtocoloAutorizacao + "\"}}");
  ComponenteHttps c(sim);
  c.NFe.Configuracoes().Geral().SetModeloDF(TpcnModeloDF::moNFe);
  std::vector<std::pair<std::string, std::string>> salvos;
  for (const char* nome : {"cce", "manif_ciencia", "epec_nfe", "insucesso", "econf"}) {
    SCOPED_TRACE(nome);
    for (const teste::TCasoEvento& caso : teste::CasosDeEvento())
      if (std::string(caso.Nome) == nome) c.Preencher(caso);
    ASSERT_TRUE(c.Enviar()) << c.Servico().Msg;
    const TRetInfEvento& r = c.Lote().Evento[0].RetInfEvento;
    EXPECT_EQ(r.cStat, 135) << r.xMotivo;
    salvos.emplace_back(nome, teste::LerArquivo(r.NomeArquivo));
  }
  for (const auto& [nome, erros] :
       teste::ErrosDoXmllintPorDocumento(salvos, teste::Schema("PL_009_V4", "procEventoNFe_v1.00.xsd")))
    EXPECT_EQ(erros, "") << nome;

  // A manifestation about a document the authority does not know yet.
  c.Preencher(teste::CasosDeEvento()[2]);
  c.Lote().Evento[0].InfEvento.chNFe = teste::ChaveComDigito("3524051122233300018155001000000999123456781");
  ASSERT_TRUE(c.Enviar()) << c.Servico().Msg;
  EXPECT_EQ(c.Lote().Evento[0].RetInfEvento.cStat, 136);
}

}  // namespace
}  // namespace zelt
