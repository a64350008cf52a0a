// tests/fiscal/services/env_evento_leitura_test.cpp
// A lote filled from outside. From XML: a stored processed event and a bare evento, appended
// one per call, even when the text does not read; each kind written, signed, read back and
// written again gives the signed text. From INI text: the sections and their defaults, the
// lists, and the values read with fixed formats; the INI tables run once more under pt_BR,
// where the C library writes "1,5", to show that nothing depends on the machine's locale.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "eventos_teste.hpp"
#include "fiscal/services/env_evento.hpp"
#include "platform/core/locale_brasil.hpp"
#include "support/arquivos_temporarios.hpp"

namespace zelt {
namespace {

using teste::Fixture;
using teste::kChaveNFCe;
using teste::kChaveNFe;
using E = TpcnTpEvento;

// Gives a path, not the contents: LerXML opens a file by name, while Fixture returns the text
// itself, so a test can read through one and compare with the other.
std::string CaminhoFixture(const std::string& nome) {
  return (std::filesystem::path(ZELT_SOURCE_DIR) / "tests/fixtures" / nome).string();
}

// ---- XML -------------------------------------------------------------------------------------

// A processed event: its data and answer, the file text in XML, no signature (the evento's own
// is not a child of the root).
TEST(EventoDeXml, EventoProcessadoDeArquivo) {
  TEventoNFe lote;
  EXPECT_TRUE(lote.LerXML(CaminhoFixture("mensagens/proc_evento_cancelamento.xml")));
  // ASSERT rather than EXPECT, because the next line indexes the first event and must not run on
  // an empty lote.
  ASSERT_EQ(lote.Evento.Count(), 1);
  const TInfEventoCollectionItem& item = lote.Evento[0];
  EXPECT_EQ(item.XML, Fixture("mensagens/proc_evento_cancelamento.xml"));
  // The id is "ID", the event type 110111, the 44-digit key and a two-digit sequence number, here
  // 01.
  EXPECT_EQ(item.InfEvento.id, "ID1101113524051122233300018165001000000123112345678801");
  EXPECT_EQ(item.InfEvento.chNFe, kChaveNFCe);
  EXPECT_EQ(item.InfEvento.cOrgao(), 35);
  EXPECT_EQ(item.InfEvento.detEvento.xJust, "Erro na digitacao dos dados da venda");
  // Compared with a default TSignature, so a stray value in whichever field equality covers would
  // show.
  EXPECT_EQ(item.signature, TSignature{});
  const TRetInfEvento& r = item.RetInfEvento;
  EXPECT_EQ(r.nProt, "135240000000088");
  EXPECT_EQ(r.cStat, 135);
  // The answer carries its own Id, "ID" followed by the protocol number, distinct from the id of
  // the event it answers.
  EXPECT_EQ(r.Id, "ID135240000000088");
  EXPECT_EQ(r.dhRegEvento, TDateTime::EncodeDateTime(2024, 5, 6, 10, 0, 5));
  // The answer keeps only its own element as text, whereas the item above keeps the whole file.
  EXPECT_TRUE(r.XML.starts_with("<infEvento ")) << r.XML;
}

// Each call appends: a bare evento keeps its signature; a text that does not read still
// appends an event, and says false.
TEST(EventoDeXml, CadaLeituraAcrescentaUmEvento) {
  // The same text read twice gives two events: reading neither replaces the earlier one nor looks
  // for duplicates.
  TEventoNFe lote;
  EXPECT_TRUE(lote.LerXMLFromString(Fixture("mensagens/evento_cce_assinado.xml")));
  EXPECT_TRUE(lote.LerXMLFromString(Fixture("mensagens/evento_cce_assinado.xml")));
  EXPECT_FALSE(lote.LerXMLFromString("Erro 500"));
  ASSERT_EQ(lote.Evento.Count(), 3);
  // The reference is "#" plus the event's id: type 110110, the key, then sequence 02. Checking
  // index 1 shows that the second read filled its own item and not the first.
  EXPECT_EQ(lote.Evento[1].signature.URI, "#ID1101103524051122233300018155001000000456123456781702");
  EXPECT_EQ(lote.Evento[1].InfEvento.detEvento.xCondUso(), XCondUsoPadrao());
  // The unreadable text is kept as it came while the parsed fields stay empty, so a caller that
  // ignores the false result still finds an item without a key.
  EXPECT_EQ(lote.Evento[2].XML, "Erro 500");
  EXPECT_EQ(lote.Evento[2].InfEvento.chNFe, "");
  // A missing file raises, unlike text that does not read, which returns false.
  EXPECT_THROW(lote.LerXML(CaminhoFixture("mensagens/nao_existe.xml")), EZeltException);
}

// Every kind whose fields the reader reads: written, signed, read back from the signed evento
// and written again, the text is the signed one, signature included.
TEST(EventoDeXml, IdaEVoltaDeCadaTipo) {
  // Kept alive for the whole loop, so the first writing and the rewriting happen under the same
  // setting and their texts can be compared.
  teste::FusoMenos3 fuso;
  for (const teste::TCasoEvento& caso : teste::CasosDeEvento()) {
    if (!caso.IdaEVolta) continue;
    SCOPED_TRACE(caso.Nome);
    TEventoNFe original;
    teste::PrepararLote(original, caso);
    original.GerarXml();
    const teste::TMensagemAssinada assinada = teste::AssinarEventos(original.XmlEnvio);

    TEventoNFe lido;
    // Only the evento is read back, not the message around it, so the lote number and version have
    // to be set by hand for the rewritten message to match the signed one.
    lido.idLote = 1;
    lido.Versao = "1.00";
    // A failure here ends the whole test, not just this kind, since there would be no sound event
    // to write again.
    ASSERT_TRUE(lido.LerXMLFromString(assinada.Eventos[0]));
    lido.GerarXml();
    EXPECT_EQ(lido.XmlEnvio, assinada.Mensagem);
  }
}

// ---- INI -------------------------------------------------------------------------------------

TEventoNFe* LerIni(TEventoNFe& lote, const std::string& ini, bool cce = false) {
  // True means that the INI was read, not that it held events: the cases below that end with no
  // event expect true as well.
  EXPECT_TRUE(lote.LerFromIni(ini, cce));
  return &lote;
}

// The sections, their keys and defaults, and the lists of each kind.
void ConferirSecoesIni() {
  {
    SCOPED_TRACE("cancelamento com os padrões");
    TEventoNFe lote;
    // Leaves out cOrgao, tpAmb, nSeqEvento, versaoEvento and verAplic, so the checks that follow
    // pin what each becomes when its key is absent.
    LerIni(lote, std::string("[EVENTO]\nidLote=15\n[EVENTO001]\nchNFe=") + kChaveNFCe +
                     "\nCNPJ=11222333000181\ndhEvento=06/05/2024 10:00:00\ntpEvento=110111\n"
                     "nProt=135240000000001\nxJust=Erro na digitacao dos dados\n");
    EXPECT_EQ(lote.idLote, 15);
    ASSERT_EQ(lote.Evento.Count(), 1);
    const TInfEvento& e = lote.Evento[0].InfEvento;
    EXPECT_EQ(e.tpEvento, E::teCancelamento);
    EXPECT_EQ(e.cOrgao(), 35);  // none given: the key's state
    // With no tpAmb key the event is a production one; a caller that wants the test environment
    // has to set it after reading.
    EXPECT_EQ(e.tpAmb, TpcnTipoAmbiente::taProducao);
    EXPECT_EQ(e.dhEvento, TDateTime::EncodeDateTime(2024, 5, 6, 10, 0, 0));
    EXPECT_EQ(e.nSeqEvento, 1);
    EXPECT_EQ(e.versaoEvento, "1.00");
    EXPECT_EQ(e.detEvento.verAplic, "1.0");
    EXPECT_EQ(e.detEvento.cOrgaoAutor, 0);
    EXPECT_EQ(e.detEvento.nProt, "135240000000001");
    EXPECT_EQ(e.detEvento.xCondUso(), XCondUsoPadrao());
  }
  struct Caso {
    const char* nome;
    std::string ini;
    bool cce;
    int eventos;
  };
  const std::string chave = std::string("chNFe=") + kChaveNFe + "\n";
  // Sections are read in sequence from 001 and the reading stops at the first that is missing, has
  // no chNFe or has chNFe=FIM. With 001 and 003 present, 003 is never reached and the count is 1.
  const Caso contagens[] = {
      {"EVENTO002 ausente", "[EVENTO001]\n" + chave + "[EVENTO003]\n" + chave, false, 1},
      {"sem chNFe", "[EVENTO001]\ntpEvento=110111\n", false, 0},
      {"chNFe FIM", "[EVENTO001]\nchNFe=FIM\n[EVENTO002]\n" + chave, false, 0},
      {"três eventos", "[EVENTO001]\n" + chave + "[EVENTO002]\n" + chave + "[EVENTO003]\n" + chave, false, 3},
  };
  for (const Caso& c : contagens) {
    SCOPED_TRACE(c.nome);
    TEventoNFe lote;
    lote.Evento.New();  // replaced, not added to
    LerIni(lote, c.ini, c.cce);
    EXPECT_EQ(lote.Evento.Count(), c.eventos);
  }
  {
    SCOPED_TRACE("CCe manda no tipo; idLote da seção CCE");
    TEventoNFe lote;
    // The doubled backslashes leave the escapes in the INI text for the reader to decode: \x72 is
    // "r", \xE7 is "ç" and \xE3 is "ã", giving "Correção". The last argument, true, outranks
    // tpEvento=110111.
    LerIni(lote, "[CCE]\nidLote=9\n[EVENTO001]\n" + chave + "tpEvento=110111\nxCorrecao=Cor\\x72e\\xE7\\xE3o\n", true);
    EXPECT_EQ(lote.idLote, 9);
    EXPECT_EQ(lote.Evento[0].InfEvento.tpEvento, E::teCCe);
    EXPECT_EQ(lote.Evento[0].InfEvento.detEvento.xCorrecao, "Correção");
  }
  {
    SCOPED_TRACE("idLote que não é número");
    TEventoNFe lote;
    LerIni(lote, "[EVENTO]\nidLote=abc\n[CCE]\nidLote=9\n[EVENTO001]\n" + chave);
    // The fallback to [CCE] depends on the key being absent, not on its value being usable:
    // idLote=abc in [EVENTO] gives 0 and the 9 is not consulted.
    EXPECT_EQ(lote.idLote, 0);
  }
  {
    SCOPED_TRACE("dois EPEC com o mesmo destinatário");
    TEventoNFe lote;
    // [DEST] has no number and serves each EPEC in the lote. The first event omits tpAutor and
    // tpNF to show their defaults, and the second gives both.
    LerIni(lote, "[DEST]\nDestUF=SP\nDestCNPJCPF=12.345.678/0001-95\nDestIE=110042490114\n"
                 "[EVENTO001]\n" + chave + "tpEvento=110140\ndhEmi=06/05/2024 09:55\nIE=111222333444\n"
                 "vNF=1.234,56\nvICMS=27\nvST=abc\n"
                 "[EVENTO002]\n" + chave + "tpEvento=110140\ntpNF=0\ntpAutor=2\n");
    ASSERT_EQ(lote.Evento.Count(), 2);
    for (int i = 0; i < 2; ++i) {
      const TDestinatario& d = lote.Evento[i].InfEvento.detEvento.dest;
      EXPECT_EQ(d.UF, "SP");
      // The mask stays on this document number, unlike those of the autXML list, which are reduced
      // to digits.
      EXPECT_EQ(d.CNPJCPF, "12.345.678/0001-95");
      EXPECT_EQ(d.IE, "110042490114");
    }
    const TDetEvento& a = lote.Evento[0].InfEvento.detEvento;
    EXPECT_EQ(a.tpAutor, TpcnTipoAutor::taEmpresaEmitente);
    EXPECT_EQ(a.tpNF, TpcnTipoNFe::tnSaida);
    EXPECT_EQ(a.dhEmi, TDateTime::EncodeDateTime(2024, 5, 6, 9, 55, 0));
    // In "1.234,56" the dot groups thousands and the comma marks decimals, so the value is
    // 1234.56.
    EXPECT_EQ(a.vNF, Currency::FromString("1234.56"));
    EXPECT_EQ(a.vICMS, Currency::FromString("27"));
    // An amount that is not a number becomes zero and raises nothing.
    EXPECT_EQ(a.vST, Currency{});
    const TDetEvento& b = lote.Evento[1].InfEvento.detEvento;
    EXPECT_EQ(b.tpNF, TpcnTipoNFe::tnEntrada);
    EXPECT_EQ(b.tpAutor, TpcnTipoAutor::taEmpresaDestinataria);
  }
  {
    SCOPED_TRACE("itens do pedido de prorrogação");
    TEventoNFe lote;
    // The list ends at qtdeItem=FIM in section 003, so 004 is not read although it holds a valid
    // quantity. Section 002 has no numItem, which gives 0 and does not drop the item.
    LerIni(lote, "[EVENTO001]\n" + chave + "tpEvento=111500\n[itemPedido001]\nnumItem=3\nqtdeItem=2,5\n"
                 "[itemPedido002]\nqtdeItem=0,00005\n[itemPedido003]\nqtdeItem=FIM\n[itemPedido004]\nqtdeItem=1\n");
    const TitemPedidoCollection& itens = lote.Evento[0].InfEvento.detEvento.itemPedido;
    ASSERT_EQ(itens.Count(), 2);
    EXPECT_EQ(itens[0].numItem, 3);
    EXPECT_EQ(itens[0].qtdeItem, Currency::FromString("2.5"));
    EXPECT_EQ(itens[1].numItem, 0);
    EXPECT_EQ(itens[1].qtdeItem, Currency::FromString("0.0001"));  // four decimals, half away from zero
  }
  {
    SCOPED_TRACE("autorizados com máscara");
    TEventoNFe lote;
    LerIni(lote, "[EVENTO001]\n" + chave + "tpEvento=110150\ntpAutorizacao=1\n"
                 "[autXML01]\nCNPJCPF=12.345.678/0001-95\n[autXML02]\nCNPJCPF=123.456.789-09\n[autXML03]\nCNPJCPF=---\n");
    const TDetEvento& d = lote.Evento[0].InfEvento.detEvento;
    // The third entry, "---", has nothing left once the mask is removed, so it is not added.
    ASSERT_EQ(d.autXML.Count(), 2);
    EXPECT_EQ(d.autXML[0].CNPJCPF, "12345678000195");
    EXPECT_EQ(d.autXML[1].CNPJCPF, "12345678909");
    EXPECT_EQ(d.tpAutorizacao, TAutorizacao::taPermite);
    EXPECT_EQ(d.tpAutor, TpcnTipoAutor::taEmpresaEmitente);
  }
  {
    SCOPED_TRACE("órgão do autor por tipo");
    TEventoNFe lote;
    // The same key is left out for three types and given once: 110192 and 110193 fall back to 92,
    // 110111 stays at 0, and an explicit 35 wins over the 92 of its type.
    LerIni(lote, "[EVENTO001]\n" + chave + "tpEvento=110192\n[EVENTO002]\n" + chave + "tpEvento=110193\n"
                 "[EVENTO003]\n" + chave + "tpEvento=110111\n[EVENTO004]\n" + chave + "tpEvento=110192\n"
                 "cOrgaoAutor=35\n");
    ASSERT_EQ(lote.Evento.Count(), 4);
    EXPECT_EQ(lote.Evento[0].InfEvento.detEvento.cOrgaoAutor, 92);
    EXPECT_EQ(lote.Evento[0].InfEvento.detEvento.nTentativa, 1);
    EXPECT_EQ(lote.Evento[0].InfEvento.detEvento.tpMotivo, TtpMotivo::tmNaoEncontrado);
    EXPECT_EQ(lote.Evento[1].InfEvento.detEvento.cOrgaoAutor, 92);
    EXPECT_EQ(lote.Evento[2].InfEvento.detEvento.cOrgaoAutor, 0);
    EXPECT_EQ(lote.Evento[3].InfEvento.detEvento.cOrgaoAutor, 35);
  }
  {
    SCOPED_TRACE("pagamentos da conciliação");
    TEventoNFe lote;
    // A vPag that is not a number ends the list, so detPag004 is left out even though its value is
    // good. The second payment gives only vPag, to show the defaults of the other fields.
    LerIni(lote, "[EVENTO001]\n" + chave + "tpEvento=110750\n[detPag001]\nvPag=10\ntBand=02\nindPag=1\ntPag=17\n"
                 "[detPag002]\nvPag=5,5\n[detPag003]\nvPag=sem valor\n[detPag004]\nvPag=1\n");
    const TdetPagCollection& p = lote.Evento[0].InfEvento.detEvento.detPag;
    ASSERT_EQ(p.Count(), 2);
    EXPECT_EQ(p[0].tBand, TpcnBandeiraCartao::bcMasterCard);
    EXPECT_EQ(p[0].indPag, TpcnIndicadorPagamento::ipPrazo);
    EXPECT_EQ(p[0].tPag, TpcnFormaPagamento::fpPagamentoInstantaneo);
    EXPECT_EQ(p[1].vPag, Currency::FromString("5.5"));
    EXPECT_EQ(p[1].tPag, TpcnFormaPagamento::fpDinheiro);  // "01"
    EXPECT_EQ(p[1].tBand, bcNaoInformado);                 // no card, no brand
    EXPECT_EQ(p[1].indPag, TpcnIndicadorPagamento::ipNenhum);
  }
}

// Dates are day, month and year; anything else is a date that is not set.
void ConferirDatasIni() {
  struct Caso {
    const char* texto;
    // A default TDateTime stands for a date that is not set.
    TDateTime data;
  };
  // Day, month and year may be split by "/", "-" or ".", seconds are optional and the year 24 is
  // taken as 2024. A bad part discards the whole value: "31/05/2024 25:00" does not keep its date,
  // and "05/31/2024" fails because 31 is no month.
  const Caso casos[] = {
      {"31/05/2024 14:05:09", TDateTime::EncodeDateTime(2024, 5, 31, 14, 5, 9)},
      {"31-05-2024", TDateTime::EncodeDate(2024, 5, 31)},
      {"1.5.2024 8:07", TDateTime::EncodeDateTime(2024, 5, 1, 8, 7, 0)},
      {"31/05/24", TDateTime::EncodeDate(2024, 5, 31)},
      {"31/05/2024 14:05:09.250", TDateTime::EncodeDateTime(2024, 5, 31, 14, 5, 9, 250)},
      {"0", {}},
      {"", {}},
      {"2024-05-31", {}},  // year first is not this text's order
      {"31/02/2024", {}},
      {"31/05/2024 25:00", {}},
      {"31/05/2024 agora", {}},
      {"05/31/2024", {}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.texto);
    TEventoNFe lote;
    // The key is needed even though only the date is tested: without chNFe no event is created and
    // there would be nothing to index.
    LerIni(lote, std::string("[EVENTO001]\nchNFe=") + kChaveNFe + "\ndhEvento=" + c.texto + "\n");
    EXPECT_EQ(lote.Evento[0].InfEvento.dhEvento, c.data);
  }
}

// The INI form of three sample kinds gives, once the environment is set as the component
// sets it, the golden message of the writer.
void ConferirIniComoReferencia() {
  teste::FusoMenos3 fuso;
  const std::string emitente = std::string("CNPJ=") + teste::kCNPJEmitente + "\n";
  // The texts mix accepted forms on purpose, such as dates with "/" or ".", and a latitude with a
  // comma beside a longitude with a dot; the golden message must come out the same.
  const struct {
    const char* referencia;
    std::string ini;
  } casos[] = {
      {"cancelamento", std::string("[EVENTO]\nidLote=1\n[EVENTO001]\nchNFe=") + kChaveNFCe + "\n" + emitente +
                           "dhEvento=06/05/2024 10:00:00\ntpEvento=110111\nnProt=135240000000001\n"
                           "xJust=Erro na digitacao dos dados da venda\n"},
      {"econf", std::string("[EVENTO]\nidLote=1\n[EVENTO001]\nchNFe=") + kChaveNFe + "\ncOrgao=91\n" + emitente +
                    "dhEvento=06.05.2024 10:00\ntpEvento=110750\nverAplic=NFCe 1.0\n"
                    "[detPag001]\nindPag=0\ntPag=03\nvPag=100,00\ndPag=07/05/2024\nCNPJPag=12345678000195\n"
                    "UFPag=SP\nCNPJIF=11222333000181\ntBand=02\ncAut=A1B2C3\nCNPJReceb=11222333000181\n"
                    "UFReceb=SP\n[detPag002]\ntPag=99\nxPag=Permuta\nvPag=50,5\ndPag=08/05/2024\n"},
      {"insucesso", std::string("[EVENTO]\nidLote=1\n[EVENTO001]\nchNFe=") + kChaveNFe + "\ncOrgao=92\n" + emitente +
                        "dhEvento=06/05/2024 10:00:00\ntpEvento=110192\ncOrgaoAutor=35\nverAplic=NFCe 1.0\n"
                        "dhTentativaEntrega=06/05/2024 16:00:00\nnTentativa=2\ntpMotivo=4\n"
                        "xJustMotivo=Estabelecimento fechado no horario comercial\nlatGPS=-23,55052\n"
                        "longGPS=-46.633308\nhashTentativaEntrega=OoFtKC2ial1RKvu0iBsS+tX8euw=\n"
                        "dhHashTentativaEntrega=06/05/2024 16:01\nUF=SP\n"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.referencia);
    TEventoNFe lote;
    LerIni(lote, c.ini);
    lote.Versao = "1.00";
    // These texts give no tpAmb, so reading leaves production. The change has to come after LerIni
    // and before GerarXml, or the message would not match the reference.
    for (TInfEventoCollectionItem& item : lote.Evento) item.InfEvento.tpAmb = TpcnTipoAmbiente::taHomologacao;
    lote.GerarXml();
    EXPECT_EQ(lote.XmlEnvio, Fixture("eventos/" + std::string(c.referencia) + ".xml"));
  }
}

TEST(EventoDeIni, SecoesEPadroes) { ConferirSecoesIni(); }
TEST(EventoDeIni, Datas) { ConferirDatasIni(); }
TEST(EventoDeIni, MesmaMensagemQueOsExemplos) { ConferirIniComoReferencia(); }

// The table checks are plain functions so that this fixture can run the very same ones; a case
// added to a table is then covered under both locales.
class EventoDeIniEmPtBR : public testes::LocaleBrasil {};
TEST_F(EventoDeIniEmPtBR, SecoesEPadroes) { ConferirSecoesIni(); }
TEST_F(EventoDeIniEmPtBR, Datas) { ConferirDatasIni(); }
TEST_F(EventoDeIniEmPtBR, MesmaMensagemQueOsExemplos) { ConferirIniComoReferencia(); }

// The argument is INI text, or else the name of an INI file.
TEST(EventoDeIni, TextoOuArquivo) {
  teste::PastaDescartavel pasta("zelt_evento_ini");
  const std::filesystem::path arquivo = pasta / "lote.ini";
  teste::GravarArquivo(arquivo, std::string("[EVENTO]\nidLote=3\n[EVENTO001]\nchNFe=") + kChaveNFe + "\n");
  // Reused by the failing cases below, so the first of them starts with one event already loaded.
  TEventoNFe lote;
  EXPECT_TRUE(lote.LerFromIni(arquivo.string()));
  EXPECT_EQ(lote.idLote, 3);
  EXPECT_EQ(lote.Evento.Count(), 1);

  const std::string ausente = (pasta / "outro.ini").string();
  struct Caso {
    const char* nome;
    std::string argumento;
    std::string mensagem;
  };
  // Two kinds of refusal: an argument that could be a file name but leads to no file, a folder
  // included, gives "não encontrado" with the path. Empty text, a "?", a line break without any
  // section, or 255 characters is refused as INI text.
  const Caso casos[] = {
      {"arquivo ausente", ausente, "Arquivo: " + ausente + " não encontrado."},
      {"pasta", (*pasta).string(), "Arquivo: " + (*pasta).string() + " não encontrado."},
      {"vazio", "", "String INI informada não é válida."},
      {"caractere proibido", "lote?.ini", "String INI informada não é válida."},
      {"quebra de linha", "chNFe=1\nidLote=2", "String INI informada não é válida."},
      {"nome longo", std::string(255, 'a'), "String INI informada não é válida."},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    try {
      lote.LerFromIni(c.argumento);
      // Reached only when the call returns normally, so a missing exception is reported and the
      // loop goes on to the next case.
      ADD_FAILURE() << "nenhuma exceção";
    } catch (const EZeltException& x) {
      EXPECT_EQ(std::string(x.what()), c.mensagem);
    }
    // Outside the try, so it is checked after each refusal: a failed read does not leave the
    // earlier events in place.
    EXPECT_EQ(lote.Evento.Count(), 0);  // emptied first
  }
}

}  // namespace
}  // namespace zelt
