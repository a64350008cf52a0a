// tests/fiscal/services/env_evento_test.cpp
// The envEvento writer. Each event kind: the message is byte for byte its golden file (zone
// -03:00), with no alert; signed evento by evento with the test PKI, the message passes the
// kind's official schema and its detail the detail schema of both packages (xmllint), and each
// evento passes xmlsec1, alone and inside the lote. Then the rules of the Id, the author, the EPEC recipient, the counts and the alerts,
// and the lote's file names.
#include "fiscal/services/env_evento.hpp"

#include <gtest/gtest.h>

#include <string>

#include "eventos_teste.hpp"
#include "support/ferramentas_externas.hpp"

namespace zelt {
namespace {

using teste::CasosDeEvento;
using teste::kChaveNFCe;
using teste::kChaveNFe;
using teste::kChaveSerie920;
using E = TpcnTpEvento;

class EnvEvento : public ::testing::Test {
 protected:
  teste::FusoMenos3 FFuso;
};

// The one event of a new lote of version 1.00, with what every kind shares.
TInfEvento& NovoEvento(TEventoNFe& lote, E tipo, const std::string& chave = kChaveNFCe) {
  lote.Versao = "1.00";
  TInfEvento& e = lote.Evento.New().InfEvento;
  e.tpEvento = tipo;
  e.chNFe = chave;
  e.CNPJ = teste::kCNPJEmitente;
  e.nSeqEvento = 1;
  e.dhEvento = TDateTime::EncodeDateTime(2024, 5, 6, 10, 0, 0);
  return e;
}

std::string Alertas(const TEventoNFe& lote) {
  std::string r;
  for (const std::string& a : lote.ListaDeAlertas) r += a + "\n";
  return r;
}

TEST_F(EnvEvento, CadaTipoEscreveSeuArquivoDeReferencia) {
  for (const teste::TCasoEvento& caso : CasosDeEvento()) {
    SCOPED_TRACE(caso.Nome);
    TEventoNFe lote;
    teste::PrepararLote(lote, caso);
    EXPECT_TRUE(lote.GerarXml());
    EXPECT_EQ(Alertas(lote), "");
    EXPECT_EQ(lote.XmlEnvio, teste::Fixture("eventos/" + std::string(caso.Nome) + ".xml"));
    // The Id the writer built is the event's own afterwards.
    EXPECT_NE(lote.XmlEnvio.find("Id=\"" + lote.Evento[0].InfEvento.id + "\""), std::string::npos);
  }
}

TEST_F(EnvEvento, MensagemAssinadaPassaNosSchemasOficiaisENoXmlsec1) {
  for (const teste::TCasoEvento& caso : CasosDeEvento()) {
    SCOPED_TRACE(caso.Nome);
    TEventoNFe lote;
    teste::PrepararLote(lote, caso);
    lote.GerarXml();
    const teste::TMensagemAssinada assinada = teste::AssinarEventos(lote.XmlEnvio);
    ASSERT_EQ(assinada.Eventos.size(), 1u);
    for (const char* pacote : {"PL_009_V4", "PL_010_V1.21"}) {
      SCOPED_TRACE(pacote);
      EXPECT_EQ(teste::ErrosDoXmllint(assinada.Mensagem, teste::Schema(pacote, caso.SchemaMensagem)), "");
      for (const std::string& detalhe : teste::DetalhesDaMensagem(lote.XmlEnvio))
        EXPECT_EQ(teste::ErrosDoXmllint(detalhe, teste::Schema(pacote, caso.SchemaDetalhe)), "");
    }
    EXPECT_EQ(teste::ErrosDoXmlsec1(assinada.Eventos[0], "infEvento"), "");
    // The authority checks it inside the lote: each evento declares its namespace, so its
    // digest does not depend on where it stands.
    EXPECT_EQ(teste::ErrosDoXmlsec1(assinada.Mensagem, "infEvento"), "");
  }
}

TEST_F(EnvEvento, LoteVazioTemSoONumero) {
  TEventoNFe lote;
  lote.idLote = 42;
  lote.Versao = "1.00";
  EXPECT_TRUE(lote.GerarXml());
  EXPECT_EQ(lote.XmlEnvio,
            "<envEvento xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.00\"><idLote>42</idLote></envEvento>");
  EXPECT_EQ(Alertas(lote), "");
}

// Id: "ID" + kind code + the key's digits + the sequence with at least two digits; an Id
// shorter than 54 characters is flagged, a longer one is not.
TEST_F(EnvEvento, IdDoEvento) {
  struct Caso {
    const char* nome;
    const char* chave;
    int nSeq;
    std::string id;
    std::string alertas;
  };
  const Caso casos[] = {
      {"sequência 1", kChaveNFCe, 1, std::string("ID110111") + kChaveNFCe + "01", ""},
      // Only the sequence field itself is too long.
      {"sequência 100", kChaveNFCe, 100, std::string("ID110111") + kChaveNFCe + "100",
       "TAG: ID:HP15/nSeqEvento() - Tamanho maior que o máximo permitido [100].\n"},
      // A letter in the key is dropped: 43 digits, a 53-character Id.
      {"chave com letra", "35240511222333000181650010000001231123456X88", 1,
       "ID110111352405112223330001816500100000012311234568801",
       "TAG: ID:HP07/ID() - ID de Evento inválido.\n"
       "TAG: ID:HP12/chNFe() - Chave de NF-e inválida.\n"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    TEventoNFe lote;
    TInfEvento& e = NovoEvento(lote, E::teCancelamento, c.chave);
    e.nSeqEvento = c.nSeq;
    e.detEvento.nProt = "135240000000001";
    e.detEvento.xJust = "Erro na digitacao dos dados";
    lote.GerarXml();
    EXPECT_EQ(e.id, c.id);
    EXPECT_EQ(Alertas(lote), c.alertas);
  }
}

// The author is the CNPJ given, or the key's issuer; a person issuing under the series 910 to
// 969 signs as CPF unless manifesting; wrong check digits are flagged.
TEST_F(EnvEvento, AutorDoEvento) {
  struct Caso {
    const char* nome;
    E tipo;
    const char* chave;
    const char* cnpj;
    std::string elemento;
    std::string alertas;
  };
  const Caso casos[] = {
      {"CNPJ dado", E::teCancelamento, kChaveNFCe, "11.222.333/0001-81", "<CNPJ>11222333000181</CNPJ>", ""},
      {"CNPJ da chave", E::teCancelamento, kChaveNFCe, "", "<CNPJ>11222333000181</CNPJ>", ""},
      {"série 920, cancelamento", E::teCancelamento, kChaveSerie920, "00012345678909", "<CPF>12345678909</CPF>", ""},
      {"série 920, CPF da chave", E::teCancelamento, kChaveSerie920, "", "<CPF>12345678909</CPF>", ""},
      {"série 920, manifestação", E::teManifDestCiencia, kChaveSerie920, "12345678000195",
       "<CNPJ>12345678000195</CNPJ>", ""},
      {"CNPJ com dígito errado", E::teManifDestCiencia, kChaveNFe, "11222333000180", "<CNPJ>11222333000180</CNPJ>",
       "TAG: ID:HP10/CNPJ(CNPJ(MF)) - Conteúdo inválido.\n"},
      {"CPF com dígito errado", E::teManifDestCiencia, kChaveNFe, "12345678900", "<CPF>12345678900</CPF>",
       "TAG: ID:HP11/CPF(CPF) - Conteúdo inválido.\n"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    TEventoNFe lote;
    TInfEvento& e = NovoEvento(lote, c.tipo, c.chave);
    e.CNPJ = c.cnpj;
    e.detEvento.nProt = "135240000000001";
    e.detEvento.xJust = "Erro na digitacao dos dados";
    lote.GerarXml();
    EXPECT_NE(lote.XmlEnvio.find("<tpAmb>1</tpAmb>" + c.elemento + "<chNFe>"), std::string::npos) << lote.XmlEnvio;
    EXPECT_EQ(Alertas(lote), c.alertas);
  }
}

// A breach is written all the same and flagged; the schema decides.
TEST_F(EnvEvento, JustificativaCurtaEscritaComAlerta) {
  TEventoNFe lote;
  TInfEvento& e = NovoEvento(lote, E::teCancelamento);
  e.detEvento.nProt = "135240000000001";
  e.detEvento.xJust = "Erro na venda.";  // 14 characters
  lote.GerarXml();
  EXPECT_NE(lote.XmlEnvio.find("<xJust>Erro na venda.</xJust>"), std::string::npos);
  EXPECT_EQ(Alertas(lote), "TAG: ID:HP21/xJust() - Tamanho menor que o mínimo permitido [Erro na venda.].\n");
}

// An NF-e EPEC always names its recipient, with the amounts inside it; an NFC-e EPEC without
// one names none and keeps its two amounts in detEvento.
TEST_F(EnvEvento, DestinatarioDoEPEC) {
  struct Caso {
    const char* nome;
    const char* chave;
    TDestinatario dest;
    std::string trecho;
    std::string alertas;
  };
  const Caso casos[] = {
      {"NF-e sem destinatário", kChaveNFe, {},
       "<IE>111222333444</IE><dest><UF></UF><CPF></CPF><vNF>10.00</vNF><vICMS>1.80</vICMS><vST>0.00</vST></dest>"
       "</detEvento>",
       "TAG: ID:HP27/UF() - Nenhum valor informado.\n"
       "TAG: ID:HP29/CPF(CPF) - Nenhum valor informado.\n"
       "TAG: ID:HP29/CPF(CPF) - Conteúdo inválido.\n"},
      {"NF-e a estrangeiro", kChaveNFe, {"EX", "", "AR12345", ""},
       "<dest><UF>EX</UF><idEstrangeiro>AR12345</idEstrangeiro><vNF>10.00</vNF>", ""},
      {"NF-e com IE", kChaveNFe, {"SP", "12345678000195", "", "110042490114"},
       "<dest><UF>SP</UF><CNPJ>12345678000195</CNPJ><IE>110042490114</IE><vNF>10.00</vNF>", ""},
      {"NFC-e sem destinatário", kChaveNFCe, {},
       "<IE>111222333444</IE><vNF>10.00</vNF><vICMS>1.80</vICMS></detEvento>", ""},
      {"NFC-e só com UF", kChaveNFCe, {"SP", "", "", ""},
       "<IE>111222333444</IE><vNF>10.00</vNF><vICMS>1.80</vICMS></detEvento>", ""},
      // The IE of an NFC-e's recipient is never written.
      {"NFC-e com CPF e IE", kChaveNFCe, {"SP", "12345678909", "", "110042490114"},
       "<dest><UF>SP</UF><CPF>12345678909</CPF></dest><vNF>10.00</vNF><vICMS>1.80</vICMS></detEvento>", ""},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    TEventoNFe lote;
    TInfEvento& e = NovoEvento(lote, E::teEPECNFe, c.chave);
    TDetEvento& d = e.detEvento;
    d.cOrgaoAutor = 35;
    d.verAplic = "NFCe 1.0";
    d.dhEmi = e.dhEvento;
    d.IE = "111222333444";
    d.dest = c.dest;
    d.vNF = Currency::FromString("10");
    d.vICMS = Currency::FromString("1.8");
    lote.GerarXml();
    EXPECT_NE(lote.XmlEnvio.find(c.trecho), std::string::npos) << lote.XmlEnvio;
    EXPECT_EQ(Alertas(lote), c.alertas);
  }
}

// A kind without a detail of its own (a CT-e EPEC, an unmapped kind) is written without
// detEvento.
TEST_F(EnvEvento, TipoSemDetalheNaoTemDetEvento) {
  for (const E tipo : {E::teEPEC, E::teNaoMapeado}) {
    TEventoNFe lote;
    NovoEvento(lote, tipo);
    lote.GerarXml();
    EXPECT_EQ(lote.XmlEnvio.find("detEvento"), std::string::npos) << lote.XmlEnvio;
    EXPECT_NE(lote.XmlEnvio.find("<verEvento>1.00</verEvento></infEvento></evento>"), std::string::npos);
  }
  TEventoNFe lote;
  NovoEvento(lote, E::teNaoMapeado);
  lote.GerarXml();
  EXPECT_NE(lote.XmlEnvio.find("<tpEvento>-99999</tpEvento>"), std::string::npos);
}

// More occurrences than the layout allows are written, with one alert naming the maximum.
TEST_F(EnvEvento, OcorrenciasAlemDoMaximo) {
  struct Caso {
    const char* nome;
    void (*preencher)(TEventoNFe&);
    std::string alerta;
  };
  const Caso casos[] = {
      {"21 eventos",
       [](TEventoNFe& l) {
         for (int i = 0; i < 21; ++i) NovoEvento(l, E::teManifDestCiencia, kChaveNFe).nSeqEvento = i + 1;
       },
       "TAG: ID:#1/evento() - Número de ocorrências maior que o máximo permitido - Máximo 20.\n"},
      {"991 itens do pedido",
       [](TEventoNFe& l) {
         TDetEvento& d = NovoEvento(l, E::tePedProrrog1, kChaveNFe).detEvento;
         d.nProt = "135240000000001";
         for (int i = 0; i < 991; ++i) d.itemPedido.New() = {i + 1, Currency::FromInt(1)};
       },
       "TAG: ID:#1/itemPedido() - Número de ocorrências maior que o máximo permitido - Máximo 990.\n"},
      {"2 autorizados",
       [](TEventoNFe& l) {
         TDetEvento& d = NovoEvento(l, E::teAtorInteressadoNFe, kChaveNFe).detEvento;
         d.cOrgaoAutor = 35;
         d.verAplic = "1.0";
         d.autXML.New().CNPJCPF = teste::kCNPJDestinatario;
         d.autXML.New().CNPJCPF = "12345678909";
       },
       "TAG: ID:#1/autXML() - Número de ocorrências maior que o máximo permitido - Máximo 1.\n"},
      {"101 pagamentos",
       [](TEventoNFe& l) {
         TDetEvento& d = NovoEvento(l, E::teConcFinanceira, kChaveNFe).detEvento;
         d.verAplic = "1.0";
         for (int i = 0; i < 101; ++i) {
           TdetPagCollectionItem& p = d.detPag.New();
           p.vPag = Currency::FromInt(1);
           p.dPag = TDateTime::EncodeDate(2024, 5, 7);
         }
       },
       "TAG: ID:#1/detPag() - Número de ocorrências maior que o máximo permitido - Máximo 100.\n"},
  };
  const std::pair<const char*, int> contagens[] = {{"<evento ", 21}, {"<itemPedido ", 991}, {"<autXML>", 2}, {"<detPag>", 101}};
  for (std::size_t i = 0; i < std::size(casos); ++i) {
    SCOPED_TRACE(casos[i].nome);
    TEventoNFe lote;
    casos[i].preencher(lote);
    lote.GerarXml();
    EXPECT_EQ(Alertas(lote), casos[i].alerta);
    std::size_t n = 0;
    for (std::size_t p = lote.XmlEnvio.find(contagens[i].first); p != std::string::npos;
         p = lote.XmlEnvio.find(contagens[i].first, p + 1))
      ++n;
    EXPECT_EQ(n, static_cast<std::size_t>(contagens[i].second));
  }
}

// The message is one line whatever the options: line breaks in values become the options'
// QuebraLinha, indentation loses its line ends.
TEST_F(EnvEvento, MensagemSemQuebrasDeLinha) {
  TEventoNFe lote;
  lote.Opcoes().IdentarXML = true;
  TInfEvento& e = NovoEvento(lote, E::teCancelamento);
  e.detEvento.nProt = "135240000000001";
  e.detEvento.xJust = "Erro na venda\r\nvalor digitado errado";
  lote.GerarXml();
  EXPECT_EQ(lote.XmlEnvio.find_first_of("\r\n"), std::string::npos);
  EXPECT_NE(lote.XmlEnvio.find("<xJust>Erro na venda;valor digitado errado</xJust>"), std::string::npos);
}

// A signed event read back writes its Signature after infEvento.
TEST_F(EnvEvento, AssinaturaDoItemSegueInfEvento) {
  TEventoNFe lote;
  TInfEventoCollectionItem& item = lote.Evento.New();
  lote.Versao = "1.00";
  item.InfEvento.tpEvento = E::teManifDestCiencia;
  item.InfEvento.chNFe = kChaveNFe;
  item.signature = {"#ID210210", "ZGln", "c2ln", "Y2VydA=="};
  lote.GerarXml();
  EXPECT_NE(lote.XmlEnvio.find("</infEvento><Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\">"),
            std::string::npos);
  EXPECT_NE(lote.XmlEnvio.find("<Reference URI=\"#ID210210\">"), std::string::npos);
  EXPECT_NE(lote.XmlEnvio.find("<X509Certificate>Y2VydA==</X509Certificate></X509Data></KeyInfo></Signature></evento>"),
            std::string::npos);
}

// The interested-party event needs its accents; once it was written the writer keeps them.
TEST_F(EnvEvento, AcentosMantidosDepoisDoAtorInteressado) {
  TEventoNFe lote;
  TInfEvento& cce = NovoEvento(lote, E::teCCe);
  cce.detEvento.xCorrecao = "Correção do endereço";
  cce.detEvento.SetxCondUso("");
  lote.GerarXml();
  EXPECT_NE(lote.XmlEnvio.find("<xCorrecao>Correcao do endereco</xCorrecao>"), std::string::npos);

  NovoEvento(lote, E::teAtorInteressadoNFe).detEvento.tpAutorizacao = TAutorizacao::taPermite;
  lote.GerarXml();  // the correction letter, first, still loses its accents
  EXPECT_NE(lote.XmlEnvio.find("<xCorrecao>Correcao do endereco</xCorrecao>"), std::string::npos);
  lote.GerarXml();
  EXPECT_NE(lote.XmlEnvio.find("<xCorrecao>Correção do endereço</xCorrecao>"), std::string::npos);
  EXPECT_NE(lote.XmlEnvio.find("emitente ou destinatário da NF-e"), std::string::npos);
  EXPECT_FALSE(lote.Opcoes().RetirarAcentos);
}

TEST_F(EnvEvento, NomeDoArquivoDoLote) {
  const std::pair<E, std::string> casos[] = {
      {E::teCCe, "7-cce.xml"},
      {E::teCancelamento, "7-can-eve.xml"},
      {E::teCancSubst, "7-can-eve.xml"},
      {E::teManifDestConfirmacao, "7-man-des.xml"},
      {E::teManifDestOperNaoRealizada, "7-man-des.xml"},
      {E::teEPECNFe, std::string(kChaveNFe) + "-ped-epec.xml"},
      {E::tePedProrrog2, std::string(kChaveNFe) + "-ped-prorr.xml"},
      {E::teCanPedProrrog1, std::string(kChaveNFe) + "-can-prorr.xml"},
      {E::teComprEntregaNFe, std::string(kChaveNFe) + "-comp-entr.xml"},
      {E::teCancComprEntregaNFe, std::string(kChaveNFe) + "-can-entr.xml"},
      {E::teAtorInteressadoNFe, std::string(kChaveNFe) + "-ator-inter.xml"},
  };
  TEventoNFe lote;
  lote.idLote = 7;
  NovoEvento(lote, E::teCCe, kChaveNFe);
  for (const auto& [tipo, nome] : casos) EXPECT_EQ(lote.ObterNomeArquivo(tipo), nome) << CodigoTpEvento(tipo);
  for (const E tipo : {E::teInsucessoEntregaNFe, E::teConcFinanceira, E::teNaoMapeado}) {
    try {
      lote.ObterNomeArquivo(tipo);
      ADD_FAILURE() << "nenhuma exceção para " << CodigoTpEvento(tipo);
    } catch (const EventoException& x) {
      EXPECT_STREQ(x.what(), "Obter nome do arquivo de Evento não Implementado!");
    }
  }
}

}  // namespace
}  // namespace zelt
