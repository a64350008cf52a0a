// tests/fiscal/services/distribuicao_dfe_test.cpp
// DF-e distribution: the request by last NSU, by NSU and by key; the answer read entry by
// entry (a fixture made by the simulator's own builder: a retDistDFeInt with a resNFe, a
// resEvento, a cancelled procNFe and a procEventoNFe, each gzip and Base64); the call with its
// names, folders and the saving switches; and, against the simulator, the whole road plus
// hostile content: a key "../x", a key with a wrong check digit, an event Id that is no Id, a
// schema that is no kind, data that is not compressed. Every document saved is judged by
// xmllint against its official schema.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "apoio_servicos.hpp"
#include "apoio_tabela.hpp"
#include "eventos_teste.hpp"
#include "fiscal/services/dist_dfe_int.hpp"
#include "fiscal/services/distribuicao_dfe.hpp"
#include "fiscal/services/web_services.hpp"
#include "platform/core/compactar.hpp"
#include "platform/core/gzip.hpp"
#include "platform/core/hash.hpp"
#include "platform/core/text.hpp"
#include "support/ferramentas_externas.hpp"
#include "support/simulador_autoridade.hpp"

namespace zelt {
namespace {

using teste::EnvelopeDeResposta;
using teste::MensagemDe;
using teste::TComponenteDeTeste;

constexpr const char* kChaveA = "35240511222333000181550010000005011314159267";  // summary, event
constexpr const char* kChaveB = "35240511222333000181550010000005021271828186";  // processed NF-e
constexpr const char* kNameSpace = "xmlns=\"http://www.portalfiscal.inf.br/nfe\"";

// Each call gives a fresh string, which the tests then cut and edit by searching for literal text.
// A change to the schema names or tags in the fixture would leave those edits without effect.
std::string Resposta138() { return teste::Fixture("mensagens/ret_dist_dfe_138.xml"); }

// ---- the request ----

TEST(DistDFeInt, Pedido) {
  // One row per way of filling the request. The consulta text is looked for inside the generated
  // XML, and alertaDeChave marks the row where GerarXML must return false and leave one alert.
  struct Caso {
    const char* nome;
    int cUFAutor;
    const char* cnpjcpf;
    const char* ultNSU;
    const char* nsu;
    const char* chave;
    const char* consulta;  // the query group as written
    bool alertaDeChave;
  };
  // Declared outside the table because the row keeps the pointer from c_str(), which is valid only
  // while this string lives unchanged. The last digit goes from 6 to 7, which spoils the check
  // digit and nothing else.
  std::string chaveErrada = kChaveB;
  chaveErrada.back() = '7';
  // The rows fix the priority of the three queries: a filled NSU wins over the key, and the key
  // wins over the last NSU. Numbers are padded with zeros to 15 digits, so "123" becomes
  // 000000000000123, and both an empty text and "abc" become all zeros.
  const Caso casos[] = {
      {"NSU antes de tudo", 35, "12345678000195", "99", "123", kChaveB,
       "<consNSU><NSU>000000000000123</NSU></consNSU>", false},
      {"chave", 35, "12345678000195", "99", "", kChaveB,
       "<consChNFe><chNFe>35240511222333000181550010000005021271828186</chNFe></consChNFe>", false},
      {"chave com dígito errado ainda vai", 35, "12345678000195", "", "", chaveErrada.c_str(),
       "<consChNFe><chNFe>35240511222333000181550010000005021271828187</chNFe></consChNFe>", true},
      {"tudo vazio", 0, "12345678000195", "", "", "",
       "<distNSU><ultNSU>000000000000000</ultNSU></distNSU>", false},
      {"último NSU", 0, "123.456.789-09", "99", "", "",
       "<distNSU><ultNSU>000000000000099</ultNSU></distNSU>", false},
      // NSUs are 64-bit: a number past 2^31 is not lost.
      {"NSU de 64 bits", 35, "12345678000195", "3000000000", "", "",
       "<distNSU><ultNSU>000003000000000</ultNSU></distNSU>", false},
      {"NSU que não é número", 35, "12345678000195", "abc", "", "",
       "<distNSU><ultNSU>000000000000000</ultNSU></distNSU>", false},
  };
  // Each message is stored under its own index as text, so an error reported by name can be traced
  // back to its XML with stoul.
  std::vector<std::pair<std::string, std::string>> validos;
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    // The third argument is the wrapping group. Left empty, the message stands alone, which is the
    // form the schema check further down needs.
    TDistDFeInt pedido("1.01", kNameSpace, "", "consChNFe", "chNFe", true);
    pedido.tpAmb = TpcnTipoAmbiente::taHomologacao;
    pedido.cUFAutor = c.cUFAutor;
    pedido.CNPJCPF = c.cnpjcpf;
    pedido.ultNSU = c.ultNSU;
    pedido.NSU = c.nsu;
    pedido.Chave = c.chave;
    // A wrong check digit makes the result false, yet the XML is still written in full, as the
    // checks that follow read the key from it.
    EXPECT_EQ(pedido.GerarXML(), !c.alertaDeChave);
    const std::string xml = pedido.Gerador().ArquivoFormatoXML;
    EXPECT_NE(xml.find(c.consulta), std::string::npos) << xml;
    // A zero cUFAutor means that the tag is left out altogether, not written as 0.
    EXPECT_EQ(xml.find("<cUFAutor>"),
              c.cUFAutor == 0 ? std::string::npos : xml.find("<cUFAutor>35</cUFAutor>"));
    // The punctuation is dropped before the digits are counted: "123.456.789-09" gives 11 digits
    // and goes out as CPF, while 14 digits go out as CNPJ.
    EXPECT_NE(xml.find(SomenteNumeros(c.cnpjcpf).size() == 11 ? "<CPF>12345678909</CPF>"
                                                              : "<CNPJ>12345678000195</CNPJ>"),
              std::string::npos);
    const auto& alertas = pedido.Gerador().ListaDeAlertas;
    EXPECT_EQ(alertas.size(), c.alertaDeChave ? 1u : 0u);
    // Only messages without alerts join the schema check; the one with the wrong key is judged by
    // its alert text alone.
    if (c.alertaDeChave)
      EXPECT_NE(alertas[0].find("Chave do DFe inválida"), std::string::npos) << alertas[0];
    else
      validos.emplace_back(std::to_string(validos.size()), xml);
  }
  for (const auto& [nome, erros] : teste::ErrosDoXmllintPorDocumento(
           validos, teste::Schema("PL_009_V4", "distDFeInt_v1.01.xsd")))
    EXPECT_EQ(erros, "") << validos[std::stoul(nome)].second;

  // The whole message once, inside the group the operation wraps it in.
  TDistDFeInt pedido("1.01", kNameSpace, "nfeDadosMsg", "consChNFe", "chNFe", true);
  pedido.tpAmb = TpcnTipoAmbiente::taHomologacao;
  pedido.cUFAutor = 35;
  pedido.CNPJCPF = "12345678000195";
  pedido.ultNSU = "4";
  EXPECT_TRUE(pedido.GerarXML());
  EXPECT_EQ(
      pedido.Gerador().ArquivoFormatoXML,
      "<nfeDadosMsg><distDFeInt xmlns=\"http://www.portalfiscal.inf.br/nfe\" "
      "versao=\"1.01\"><tpAmb>2</tpAmb>"
      "<cUFAutor>35</cUFAutor><CNPJ>12345678000195</CNPJ><distNSU><ultNSU>000000000000004</ultNSU>"
      "</distNSU></distDFeInt></nfeDadosMsg>");
  // The name starts with the clock's time down to the second, so a clock fixed at 2024-05-06
  // 07:08:09 gives 20240506070809. Two requests within the same second would get the same name.
  EXPECT_EQ(
      TDistDFeInt::ObterNomeArquivo(TRelogioFixo(TDateTime::EncodeDateTime(2024, 5, 6, 7, 8, 9))),
      "20240506070809-con-dist-dfe.xml");
}

// ---- the answer ----

TEST(RetDistDFeInt, LeCadaTipoDeDocumento) {
  InicializarConversaoNFe();
  TRetDistDFeInt ret("NFe");
  ret.Leitor().SetArquivo(Resposta138());
  ASSERT_TRUE(ret.LerXml());
  EXPECT_EQ(ret.versao, "1.01");
  EXPECT_EQ(ret.tpAmb, TpcnTipoAmbiente::taHomologacao);
  EXPECT_EQ(ret.verAplic, "AN_1.7.2");
  EXPECT_EQ(ret.cStat, 138);
  EXPECT_EQ(ret.xMotivo, "Documento localizado");
  EXPECT_EQ(ret.dhResp.Format("dd/mm/yyyy hh:nn:ss"), "08/05/2024 10:20:30");
  EXPECT_EQ(ret.ultNSU, "000000000000004");
  EXPECT_EQ(ret.maxNSU, "000000000000004");
  // A fatal check, because the entries are read by index from here on and a shorter list would be
  // read out of bounds.
  ASSERT_EQ(ret.docZip.Count(), 4);
  for (const TdocZipCollectionItem& item : ret.docZip)
    EXPECT_EQ(item.XML.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?><", 0), 0u) << item.XML;

  // A summary fills resDFe directly from its few tags. The item keeps the unpacked text in XML
  // next to the parsed fields, and that text is what the schema and naming tests rely on.
  const TdocZipCollectionItem& res = ret.docZip[0];
  EXPECT_EQ(res.NSU, "000000000000001");
  EXPECT_EQ(res.schema, TSchemaDFe::schresNFe);
  EXPECT_NE(res.XML.find("<resNFe "), std::string::npos);
  EXPECT_EQ(res.resDFe.chDFe, kChaveA);
  EXPECT_EQ(res.resDFe.CNPJCPF, "11222333000181");
  EXPECT_EQ(res.resDFe.xNome, "FORNECEDOR DE TESTE LTDA");
  EXPECT_EQ(res.resDFe.IE, "111111111119");
  EXPECT_EQ(res.resDFe.dhEmi.Format("dd/mm/yyyy hh:nn:ss"), "06/05/2024 10:20:30");
  EXPECT_EQ(res.resDFe.tpNF, TpcnTipoNFe::tnSaida);
  EXPECT_EQ(res.resDFe.vNF, Currency::FromString("350"));
  EXPECT_EQ(res.resDFe.digVal, "ZGlnZXN0LXBsYWNlaG9sZGVyLTIw");
  EXPECT_EQ(res.resDFe.nProt, "135240000000501");
  EXPECT_EQ(res.resDFe.cSitDFe, TSituacaoDFe::snAutorizado);

  // An event summary is parsed into resEvento, a different member from the resDFe used for notes,
  // so code that walks the entries must look at schema before choosing which one to read.
  const TdocZipCollectionItem& evento = ret.docZip[1];
  EXPECT_EQ(evento.schema, TSchemaDFe::schresEvento);
  EXPECT_EQ(evento.resEvento.cOrgao, 35);
  EXPECT_EQ(evento.resEvento.CNPJCPF, "11222333000181");
  EXPECT_EQ(evento.resEvento.chDFe, kChaveA);
  EXPECT_EQ(evento.resEvento.dhEvento.Format("dd/mm/yyyy"), "07/05/2024");
  EXPECT_EQ(evento.resEvento.tpEvento, TpcnTpEvento::teCancelamento);
  EXPECT_EQ(evento.resEvento.nSeqEvento, 1);
  EXPECT_EQ(evento.resEvento.xEvento, "Cancelamento");
  EXPECT_EQ(evento.resEvento.nProt, "135240000000601");

  // A processed NF-e whose protocol says cancelled.
  const TdocZipCollectionItem& proc = ret.docZip[2];
  // The full document fills the same resDFe as a summary does, so a caller can treat both kinds
  // alike. Its situation comes out as cancelled here, while the summary above came out as
  // authorised.
  EXPECT_EQ(proc.schema, TSchemaDFe::schprocNFe);
  EXPECT_NE(proc.XML.find("<nfeProc "), std::string::npos);
  EXPECT_EQ(proc.resDFe.chDFe, kChaveB);
  EXPECT_EQ(proc.resDFe.CNPJCPF, "11222333000181");
  EXPECT_EQ(proc.resDFe.xNome, "FORNECEDOR DE TESTE LTDA");
  EXPECT_EQ(proc.resDFe.IE, "111111111119");
  EXPECT_EQ(proc.resDFe.tpNF, TpcnTipoNFe::tnSaida);
  EXPECT_EQ(proc.resDFe.vNF, Currency::FromString("121.50"));
  EXPECT_EQ(proc.resDFe.nProt, "135240000000502");
  EXPECT_EQ(proc.resDFe.dhRecbto.Format("hh:nn:ss"), "10:21:30");
  EXPECT_EQ(proc.resDFe.cSitDFe, TSituacaoDFe::snCancelado);

  const TdocZipCollectionItem& pe = ret.docZip[3];
  EXPECT_EQ(pe.schema, TSchemaDFe::schprocEventoNFe);
  // The Id is the text "ID", the event type, the 44-digit key and the sequence in two digits: 2 +
  // 6 + 44 + 2 gives 54 characters. The file names of events reuse it without the leading "ID".
  EXPECT_EQ(pe.procEvento.Id, std::string("ID110111") + kChaveA + "01");
  EXPECT_EQ(pe.procEvento.cOrgao, 35);
  EXPECT_EQ(pe.procEvento.tpAmb, TpcnTipoAmbiente::taHomologacao);
  EXPECT_EQ(pe.procEvento.CNPJ, "11222333000181");
  EXPECT_EQ(pe.procEvento.chDFe, kChaveA);
  EXPECT_EQ(pe.procEvento.tpEvento, TpcnTpEvento::teCancelamento);
  EXPECT_EQ(pe.procEvento.nSeqEvento, 1);
  EXPECT_EQ(pe.procEvento.verEvento, "1.00");
  EXPECT_EQ(pe.procEvento.detEvento.versao, "1.00");
  EXPECT_EQ(pe.procEvento.detEvento.descEvento, "Cancelamento");
  // Two protocol numbers must not be mixed up: this one, ending in 501, belongs to the note being
  // cancelled, and the one in RetinfEvento, ending in 601, belongs to the registration of the
  // event itself.
  EXPECT_EQ(pe.procEvento.detEvento.nProt, "135240000000501");
  EXPECT_EQ(pe.procEvento.detEvento.xJust, "Mercadoria devolvida antes da entrega");
  EXPECT_EQ(pe.procEvento.RetinfEvento.Id, "ID135240000000601");
  EXPECT_EQ(pe.procEvento.RetinfEvento.cStat, 135);
  EXPECT_EQ(pe.procEvento.RetinfEvento.xMotivo, "Evento registrado e vinculado a NF-e");
  EXPECT_EQ(pe.procEvento.RetinfEvento.CNPJDest, "12345678000195");
  EXPECT_EQ(pe.procEvento.RetinfEvento.nProt, "135240000000601");
  EXPECT_EQ(pe.procEvento.RetinfEvento.dhRegEvento.Format("dd/mm/yyyy hh:nn:ss"),
            "07/05/2024 10:20:35");
}

TEST(RetDistDFeInt, EntradaIlegivelFalhaAleitura) {
  // Each row damages one entry of the good answer. The entries ahead of it must remain in the list
  // after the exception, and the damaged one must not be added.
  struct Caso {
    const char* nome;
    std::string resposta;
    const char* mensagem;  // the start of the text raised
    int lidas;             // entries read before the failure
  };
  const std::string base = Resposta138();
  std::string corrompida = base;
  // The 29 is the length of the searched text, so p lands on the first character of the second
  // entry's content. The end tag is then searched from p, which keeps the other entries untouched.
  const std::size_t p = corrompida.find("schema=\"resEvento_v1.01.xsd\">") + 29;
  corrompida.replace(p, corrompida.find("</docZip>", p) - p, "bmFvIGUgZ3ppcA==");
  // The first two rows spoil the second entry, so one entry is already read when the failure
  // comes. The last row puts an asterisk at the start of the first entry's content, so none is.
  const Caso casos[] = {
      {"schema que não é um tipo", SubstituirTudo(base, "resEvento_v1.01.xsd", "xyz_v1.00.xsd"),
       "\"schxyz\" não é um valor TSchemaDFe válido.", 1},
      {"conteúdo que não é gzip", corrompida, "Falha ao descompactar", 1},
      {"Base64 inválido",
       SubstituirTudo(base, "schema=\"resNFe_v1.01.xsd\">", "schema=\"resNFe_v1.01.xsd\">*"), "",
       0},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    TRetDistDFeInt ret("NFe");
    ret.Leitor().SetArquivo(c.resposta);
    const std::string msg = MensagemDe([&] { ret.LerXml(); });
    EXPECT_EQ(msg.rfind(c.mensagem, 0), 0u) << msg;
    EXPECT_EQ(ret.docZip.Count(), c.lidas);
  }
  // Many large entries: each within the per-entry cap, together past the answer's. The entries
  // before the one that crosses it stay; that one is refused before it is read.
  {
    const std::size_t lote = base.find("<docZip");
    const std::size_t fimDoLote = base.find("</loteDistDFeInt>");
    // Takes the content of the first entry, between the end of its opening tag and its closing
    // tag, and undoes Base64 and compression to get the plain summary.
    const std::string resumo = Descompactar(DecodificarBase64(
        base.substr(base.find('>', lote) + 1, base.find("</docZip>", lote) - base.find('>', lote) - 1)));
    // The spaces go before the closing tag, so the XML stays well formed. They compress to very
    // little, which is why the limit has to count unpacked bytes and not the size of the answer.
    const std::string grande = SubstituirTudo(resumo, "</resNFe>", std::string(300'000, ' ') + "</resNFe>");
    std::string entradas;
    // Fourteen zeros and one digit make the 15-digit NSU. The digits repeat after the tenth entry,
    // which does not matter since the failure comes long before that.
    for (int i = 1; i <= 16; ++i)
      entradas += "<docZip NSU=\"00000000000000" + std::to_string(i % 10) + "\" schema=\"resNFe_v1.01.xsd\">" +
                  CodificarBase64(CompactarGzip(grande)) + "</docZip>";
    TRetDistDFeInt ret("NFe");
    ret.LimiteDescompactado = 1'000'000;
    ret.Leitor().SetArquivo(base.substr(0, lote) + entradas + base.substr(fimDoLote));
    EXPECT_EQ(MensagemDe([&] { ret.LerXml(); }),
              "Falha ao descompactar: os documentos da resposta passam do limite de 1000000 bytes");
    // Three entries of a little over 300,000 bytes add up to just above 900,000 and fit within the
    // limit of 1,000,000. The fourth would bring the total above 1,200,000.
    EXPECT_EQ(ret.docZip.Count(), 3);
  }

  TRetDistDFeInt semResposta("NFe");
  // An answer without the expected group is reported by a false result and not by an exception,
  // unlike the damaged entries above.
  semResposta.Leitor().SetArquivo("<outra>coisa</outra>");
  EXPECT_FALSE(semResposta.LerXml());
}

// ---- the call on scripted answers ----

TDistribuicaoDFe& Distribuicao(TComponenteDeTeste& c) {
  // The component hands out the same service object each time. The tests count on this when they
  // set a field through one call and execute through another, and the reference must not outlive
  // the component.
  return c.NFe.WebServices().DistribuicaoDFe();
}

// Sets the model, the table of addresses and a download folder inside the test's own folder. The
// folder itself is not created here, so a test can tell from its existence whether the code got as
// far as preparing it.
void PrepararDistribuicao(TComponenteDeTeste& c) {
  TConfiguracoesNFe& conf = c.NFe.Configuracoes();
  conf.Geral().SetModeloDF(TpcnModeloDF::moNFe);
  conf.WebServices().SetParamsTexto(teste::TabelaDeServicos("https://autoridade.test/ws/"));
  conf.Arquivos().DownloadDFe().PathDownload = (c.Pasta / "down").string();
}

std::string Envelope(const std::string& ret) {
  return EnvelopeDeResposta("NFeDistribuicaoDFe", ret, "nfeDistDFeInteresseResult");
}

TEST(DistribuicaoDFe, ChamadaEnvelopeEPedidoGuardado) {
  TComponenteDeTeste c;
  PrepararDistribuicao(c);
  c.Responder(Envelope(Resposta138()));
  TDistribuicaoDFe& d = Distribuicao(c);
  d.cUFAutor = 35;
  d.CNPJCPF = "12345678000195";
  // The spaces around the number are deliberate: the saved request is checked against the schema
  // below, so they must not reach the XML.
  d.ultNSU = " 0 ";
  EXPECT_TRUE(d.Executar()) << d.Msg;
  EXPECT_EQ(d.Msg, "Documento localizado");
  EXPECT_EQ(d.URL, "https://autoridade.test/ws/NFeDistribuicaoDFe");
  EXPECT_EQ(d.VersaoServico, "1.01");
  EXPECT_EQ(d.SoapAction,
            "http://www.portalfiscal.inf.br/nfe/wsdl/NFeDistribuicaoDFe/nfeDistDFeInteresse");
  // Fatal, because the next check reads the first envelope, and it also shows that one Executar
  // makes exactly one transmission.
  ASSERT_EQ(c.Enviados.size(), 1u);
  EXPECT_NE(
      c.Enviados[0].find(
          "<soap12:Body><nfeDistDFeInteresse xmlns=\"http://www.portalfiscal.inf.br/nfe/"
          "wsdl/NFeDistribuicaoDFe\"><nfeDadosMsg><distDFeInt xmlns=\"http://www.portalfiscal."
          "inf.br/nfe\" versao=\"1.01\"><tpAmb>2</tpAmb><cUFAutor>35</cUFAutor>"),
      std::string::npos)
      << c.Enviados[0];
  EXPECT_EQ(c.Enviados[0].find("soap12:Header"), std::string::npos);

  // The saved request is the message itself, valid on its own.
  const auto salvos = c.ArquivosSalvos();
  // Found by its ending, since the name begins with the time. The fatal check after it protects
  // the dereference of the iterator.
  const auto pedido = std::find_if(salvos.begin(), salvos.end(), [](const std::string& n) {
    return TerminaCom(n, "-con-dist-dfe.xml");
  });
  ASSERT_NE(pedido, salvos.end());
  const std::string texto = teste::LerArquivo(c.Salvos() / *pedido);
  // The wrapping group belongs to the envelope only. If it stayed in the saved file, the file
  // would not be valid against the schema.
  EXPECT_EQ(texto.find("nfeDadosMsg"), std::string::npos) << texto;
  EXPECT_EQ(teste::ErrosDoXmllint(texto, teste::Schema("PL_009_V4", "distDFeInt_v1.01.xsd")), "");
  EXPECT_TRUE(std::find(salvos.begin(), salvos.end(), "20240506102030-dist-dfe.xml") !=
              salvos.end());

  // Without a key the configured model picks the national section; NFC-e has none.
  TComponenteDeTeste nfce;
  PrepararDistribuicao(nfce);
  // This overrides the model set by PrepararDistribuicao. The lookup of the address then fails on
  // a section name built from the model, before anything is transmitted, so the scripted answer
  // stays unused for the second call.
  nfce.NFe.Configuracoes().Geral().SetModeloDF(TpcnModeloDF::moNFCe);
  nfce.Responder(Envelope(Resposta138()));
  EXPECT_NE(MensagemDe([&] { Distribuicao(nfce).Executar(); }).find("\"NFCe_AN_H\""),
            std::string::npos);
  EXPECT_TRUE(nfce.Enviados.empty());
  // ... but an NF-e key takes the NF-e one.
  Distribuicao(nfce).CNPJCPF = "12345678000195";
  // The model is taken from the key itself, whose digits 21 and 22 are 55, and it prevails over
  // the configured NFC-e.
  Distribuicao(nfce).chNFe = kChaveB;
  EXPECT_TRUE(Distribuicao(nfce).Executar());
}

TEST(DistribuicaoDFe, Situacoes) {
  // The %d and %s are plain markers replaced by SubstituirTudo, not a printf format, so a text
  // with percent signs would bring no risk of wrong arguments.
  const std::string vazia =
      "<retDistDFeInt xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.01\"><tpAmb>2</tpAmb>"
      "<verAplic>AN_1.7.2</verAplic><cStat>%d</cStat><xMotivo>%s</"
      "xMotivo><dhResp>2024-05-08T10:20:30-03:00"
      "</dhResp><ultNSU>000000000000004</ultNSU><maxNSU>000000000000004</maxNSU></retDistDFeInt>";
  struct Caso {
    int cStat;
    const char* xMotivo;
    bool resultado;
  };
  // Finding no document is a normal outcome and gives true. Code 656 gives false without raising,
  // so a caller has to check the result and Msg as well as catch exceptions.
  const Caso casos[] = {{137, "Nenhum documento localizado", true},
                        {656, "Rejeição: Consumo Indevido", false}};
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.cStat);
    TComponenteDeTeste c;
    PrepararDistribuicao(c);
    std::string ret = SubstituirTudo(vazia, "%d", std::to_string(k.cStat));
    c.Responder(Envelope(SubstituirTudo(ret, "%s", k.xMotivo)));
    TDistribuicaoDFe& d = Distribuicao(c);
    d.CNPJCPF = "12345678000195";
    EXPECT_EQ(d.Executar(), k.resultado);
    EXPECT_EQ(d.Msg, k.xMotivo);
    EXPECT_EQ(d.retDistDFeInt().docZip.Count(), 0);
    EXPECT_TRUE(d.ListaArqs().empty());
    // The log entry is compared as a whole, including the space before each line break, so any
    // change to the wording or the layout of the summary shows up here.
    const std::string resumo =
        "Versão Layout: 1.01 \r\nAmbiente: 2 \r\nVersão Aplicativo: AN_1.7.2 \r\nStatus Código: " +
        std::to_string(k.cStat) + " \r\nStatus Descrição: " + k.xMotivo +
        " \r\nResposta: 08/05/2024 10:20:30 \r\nÚltimo NSU: 000000000000004 \r\n"
        "Máximo NSU: 000000000000004 \r\n";
    EXPECT_NE(std::find(c.Linhas.begin(), c.Linhas.end(), resumo), c.Linhas.end());
  }
}

// An answer holds at most 50 entries: 50 are read and named; one more and the call fails with
// the distribution's message before any entry is unpacked, saved or named.
TEST(DistribuicaoDFe, MaisDeCinquentaDocumentosRecusaAResposta) {
  const std::string base = Resposta138();
  const std::size_t lote = base.find("<docZip");
  // The 9 is the length of "</docZip>", so the copied piece is one complete entry, from its
  // opening tag to the end of its closing tag.
  const std::string entrada = base.substr(lote, base.find("</docZip>", lote) + 9 - lote);
  // The exact limit, the first count beyond it, and a count far beyond it, which must be refused
  // in the same way and with its true number in the message.
  for (const int n : {50, 51, 40'000}) {
    SCOPED_TRACE(n);
    std::string entradas;
    // The entries are identical and so lead to the same file name. The list of paths still has 50
    // items, which shows that repeated names are not merged.
    for (int i = 0; i < n; ++i) entradas += entrada;
    TComponenteDeTeste c;
    PrepararDistribuicao(c);
    c.NFe.Configuracoes().Arquivos().SetSalvar(true);
    c.Responder(Envelope(base.substr(0, lote) + entradas + base.substr(base.find("</loteDistDFeInt>"))));
    TDistribuicaoDFe& d = Distribuicao(c);
    d.CNPJCPF = "12345678000195";
    if (n <= 50) {
      EXPECT_TRUE(d.Executar()) << d.Msg;
      EXPECT_EQ(d.retDistDFeInt().docZip.Count(), n);
      EXPECT_EQ(d.ListaArqs().size(), static_cast<std::size_t>(n));
      continue;
    }
    EXPECT_EQ(MensagemDe([&] { d.Executar(); }),
              "WebService Distribuição de DFe:\r\n- Inativo ou Inoperante tente novamente.\r\n"
              "A resposta traz " + std::to_string(n) + " documentos; o limite por resposta é 50");
    EXPECT_EQ(d.retDistDFeInt().docZip.Count(), 0);
    EXPECT_TRUE(d.ListaArqs().empty());
    // Saving is on in this test, so the absent folder proves that the refusal comes before any
    // path is prepared.
    EXPECT_FALSE(std::filesystem::exists(c.Pasta / "down"));
  }
}

// Names, folders and the two saving switches: documents are saved with Salvar, events only
// with SalvarEvento as well; the list of paths is filled either way.
TEST(DistribuicaoDFe, NomesPastasESalvamento) {
  // The event summary and the processed event describe the same event and share this prefix; only
  // the endings -resEventoNFe and -procEventoNFe keep one from overwriting the other.
  const std::string evento = std::string("110111") + kChaveA + "01";
  const std::vector<std::string> nomes = {
      std::string(kChaveA) + "-resNFe.xml", evento + "-resEventoNFe.xml",
      std::string(kChaveB) + "-nfe.xml", evento + "-procEventoNFe.xml"};
  const char* schemas[] = {"resNFe_v1.01.xsd", "resEvento_v1.01.xsd", "procNFe_v4.00.xsd",
                           "procEventoNFe_v1.00.xsd"};
  // The three switches act separately. The vector salvos follows the order of the entries: note
  // summary, event summary, processed note, processed event.
  struct Caso {
    const char* nome;
    bool salvar, salvarEvento, emissao;
    std::vector<bool> salvos;  // per entry
    const char* mes;           // folder level of the month
  };
  // SalvarEvento alone saves nothing, as the third row shows, because it only adds events to what
  // Salvar already allows. The last row takes the month from the documents, all of May 2024,
  // instead of the clock.
  const Caso casos[] = {
      {"tudo", true, true, false, {true, true, true, true}, "202501"},
      {"sem eventos", true, false, false, {true, false, true, false}, "202501"},
      {"nada salvo", false, true, false, {false, false, false, false}, "202501"},
      {"pasta pela emissão", true, true, true, {true, true, true, true}, "202405"},
  };
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.nome);
    TComponenteDeTeste c;
    PrepararDistribuicao(c);
    // The clock is set months after the documents on purpose: the current month gives 202501 and
    // the month of issue gives 202405, so the two folder rules cannot be confused.
    c.Relogio.Definir(TDateTime::EncodeDateTime(2025, 1, 15, 9, 0, 0));
    TArquivosConfNFe& arq = c.NFe.Configuracoes().Arquivos();
    arq.SetSalvar(k.salvar);
    arq.SetSalvarEvento(k.salvarEvento);
    arq.SetEmissaoPathNFe(k.emissao);
    arq.SetSepararPorMes(true);
    c.Responder(Envelope(Resposta138()));
    TDistribuicaoDFe& d = Distribuicao(c);
    d.CNPJCPF = "12345678000195";
    ASSERT_TRUE(d.Executar()) << d.Msg;

    const std::filesystem::path pasta = c.Pasta / "down" / k.mes;
    ASSERT_EQ(d.ListaArqs().size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
      SCOPED_TRACE(nomes[i]);
      const std::filesystem::path esperado = pasta / nomes[i];
      EXPECT_EQ(d.ListaArqs()[i], esperado.string());
      // The entry carries its path even when the switches kept it from being saved, so a filled
      // NomeArq does not mean that the file exists.
      EXPECT_EQ(d.retDistDFeInt().docZip[i].NomeArq, esperado.string());
      EXPECT_EQ(std::filesystem::exists(esperado), k.salvos[i]);
      if (k.salvos[i]) {
        EXPECT_EQ(teste::ErrosDoXmllint(teste::LerArquivo(esperado),
                                        teste::Schema("PL_009_V4", schemas[i])),
                  "");
        // Mode 0600 lets only the owner read and write the file, which matters because these
        // documents hold tax data of third parties.
        EXPECT_EQ(TComponenteDeTeste::Modo(esperado), 0600u);
      }
    }
    // After a run the service's own NomeArq is the path of the last entry named.
    EXPECT_EQ(d.NomeArq(), d.ListaArqs().back());
  }
}

// ---- against the simulator ----

// Every regular file under the folder, relative to it.
std::vector<std::string> ArquivosSob(const std::filesystem::path& pasta) {
  // Paths are made relative and sorted because the directory iterator gives no fixed order; two
  // listings can then be compared directly with ==.
  std::vector<std::string> r;
  for (const auto& e : std::filesystem::recursive_directory_iterator(pasta))
    if (e.is_regular_file()) r.push_back(std::filesystem::relative(e.path(), pasta).string());
  std::sort(r.begin(), r.end());
  return r;
}

TEST(DistribuicaoDFeHttps, CaminhoCompletoEConteudoHostil) {
  teste::OpcoesSimulador opcoes;
  opcoes.Schemas = "PL_009_V4";  // requests, answers and the documents inside held to the schemas
  teste::SimuladorAutoridade sim(opcoes);
  TComponenteDeTeste c;
  PrepararDistribuicao(c);
  teste::PrepararHttps(c, sim.Url("/ws/"));
  c.NFe.Configuracoes().Arquivos().SetSalvarEvento(true);
  TDistribuicaoDFe& d = Distribuicao(c);
  d.cUFAutor = 35;
  d.CNPJCPF = "12345678000195";
  const std::filesystem::path down = c.Pasta / "down";

  // Everything after NSU 0: one entry of each kind, saved and valid.
  d.ultNSU = "0";
  ASSERT_TRUE(d.Executar()) << d.Msg;
  EXPECT_EQ(d.retDistDFeInt().cStat, 138);
  ASSERT_EQ(d.retDistDFeInt().docZip.Count(), 4);
  EXPECT_EQ(d.retDistDFeInt().ultNSU, "000000000000004");
  // Copied by value, since the next Executar fills the answer again and this key is still needed
  // by the steps below.
  const std::string chaveNFe = d.retDistDFeInt().docZip[2].resDFe.chDFe;
  EXPECT_EQ(d.retDistDFeInt().docZip[2].resDFe.cSitDFe, TSituacaoDFe::snAutorizado);
  const char* schemas[] = {"resNFe_v1.01.xsd", "resEvento_v1.01.xsd", "procNFe_v4.00.xsd",
                           "procEventoNFe_v1.00.xsd"};
  ASSERT_EQ(d.ListaArqs().size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(d.ListaArqs()[i]);
    EXPECT_EQ(teste::ErrosDoXmllint(teste::LerArquivo(d.ListaArqs()[i]),
                                    teste::Schema("PL_009_V4", schemas[i])),
              "");
  }
  // The reference listing. All the later steps, hostile ones included, must leave exactly these
  // four files in the folder.
  const std::vector<std::string> baixados = ArquivosSob(down);
  EXPECT_EQ(baixados.size(), 4u);

  struct Passo {
    const char* nome;
    std::string roteiro;
    const char* ultNSU;
    const char* nsu;
    std::string chave;
    int cStat;
    std::vector<std::string> nomeados;  // the kinds that got a name, in order
  };
  std::string digitoErrado = chaveNFe;
  // Any digit other than 0 becomes 0, and 0 becomes 1, so the result always differs from the right
  // check digit whatever key the simulator produced.
  digitoErrado.back() = digitoErrado.back() == '0' ? '1' : '0';
  // A bad key costs both note entries their names, but the events keep theirs. A forged Id costs
  // only the processed event its name, since the event summary is still named. Asking for NSU 3
  // brings just the third entry, the processed note.
  const Passo passos[] = {
      {"nada depois do último", "{}", "4", "", "", 137, {}},
      {"um NSU", "{}", "", "3", "", 138, {"-nfe.xml"}},
      {"uma chave", "{}", "", "", chaveNFe, 138, {"-nfe.xml"}},
      {"zlib em vez de gzip",
       R"({"NFeDistribuicaoDFe": {"zlib": true}})",
       "0",
       "",
       "",
       138,
       {"-resNFe.xml", "-resEventoNFe.xml", "-nfe.xml", "-procEventoNFe.xml"}},
      {"consumo indevido", R"({"NFeDistribuicaoDFe": {"cStat": 656}})", "0", "", "", 656, {}},
      // Hostile content: a key that climbs out of the folder, a key with a wrong check digit, an
      // event Id that is no Id. Those entries get no name; the others are saved as usual.
      {"chave ../x",
       R"({"NFeDistribuicaoDFe": {"chave": "../x"}})",
       "0",
       "",
       "",
       138,
       {"-resEventoNFe.xml", "-procEventoNFe.xml"}},
      {"chave com dígito errado",
       R"({"NFeDistribuicaoDFe": {"chave": ")" + digitoErrado + R"("}})",
       "0",
       "",
       "",
       138,
       {"-resEventoNFe.xml", "-procEventoNFe.xml"}},
      {"Id de evento forjado",
       R"({"NFeDistribuicaoDFe": {"id_evento": "ID110111/../../../../tmp/x"}})",
       "0",
       "",
       "",
       138,
       {"-resNFe.xml", "-resEventoNFe.xml", "-nfe.xml"}},
  };
  for (const Passo& p : passos) {
    SCOPED_TRACE(p.nome);
    sim.Roteiro(p.roteiro);
    // The service object is reused, so all three query fields are set in every step. An NSU left
    // over from an earlier step would win over the key and the last NSU.
    d.ultNSU = p.ultNSU;
    d.NSU = p.nsu;
    d.chNFe = p.chave;
    EXPECT_EQ(d.Executar(), p.cStat == 137 || p.cStat == 138) << d.Msg;
    EXPECT_EQ(d.retDistDFeInt().cStat, p.cStat);
    // The list holds the names of the current run only, so its size is compared with this step
    // alone. The check is fatal because the loop reads it by index.
    ASSERT_EQ(d.ListaArqs().size(), p.nomeados.size());
    for (std::size_t i = 0; i < p.nomeados.size(); ++i) {
      EXPECT_TRUE(TerminaCom(d.ListaArqs()[i], p.nomeados[i])) << d.ListaArqs()[i];
      // The ending alone would not show a path that climbed out, so the beginning is checked too.
      // The added separator keeps a sibling folder whose name merely starts with "down" from
      // passing.
      EXPECT_EQ(d.ListaArqs()[i].rfind(down.string() + "/", 0), 0u) << d.ListaArqs()[i];
    }
  }
  // Nothing new was written anywhere: the hostile entries made no file, in the download folder
  // or outside it, and the others only wrote the same four files again.
  EXPECT_EQ(ArquivosSob(down), baixados);
  // Looks at the whole test folder, where only downloads and the saved requests and answers may
  // appear.
  for (const std::string& f : ArquivosSob(*c.Pasta))
    EXPECT_TRUE(f.rfind("down/", 0) == 0 || f.rfind("salvos/", 0) == 0) << f;
  EXPECT_FALSE(std::filesystem::exists("/tmp/x-procEventoNFe.xml"));
  const auto avisos = std::count_if(c.Linhas.begin(), c.Linhas.end(), [](const std::string& l) {
    return l.find("sem chave ou Id válido: nenhum arquivo gerado") != std::string::npos;
  });
  // One warning for each entry left without a name: two for the key "../x", two for the wrong
  // check digit and one for the forged Id.
  EXPECT_EQ(avisos, 5);

  // Entries that cannot be read fail the call with the service's text and the reason.
  struct Falha {
    const char* roteiro;
    const char* motivo;
  };
  // These answers arrive well at the transport level but hold an entry that cannot be parsed or
  // unpacked. Unlike an entry with a bad key, which is skipped with a warning, such an entry stops
  // the whole call.
  const Falha falhas[] = {
      {R"({"NFeDistribuicaoDFe": {"schema": "xyz_v1.00.xsd"}})",
       "\"schxyz\" não é um valor TSchemaDFe válido."},
      {R"({"NFeDistribuicaoDFe": {"corrompido": true}})", "Falha ao descompactar: "},
  };
  d.ultNSU = "0";
  d.NSU.clear();
  d.chNFe.clear();
  for (const Falha& f : falhas) {
    SCOPED_TRACE(f.roteiro);
    sim.Roteiro(f.roteiro);
    const std::string msg = MensagemDe([&] { d.Executar(); });
    // The message begins with the service's general text, and the concrete reason is looked for
    // separately because it comes after it.
    EXPECT_EQ(
        msg.rfind("WebService Distribuição de DFe:\r\n- Inativo ou Inoperante tente novamente.\r\n",
                  0),
        0u)
        << msg;
    EXPECT_NE(msg.find(f.motivo), std::string::npos) << msg;
  }
  // Covers the requests of all the steps, the failing ones too. Each was answered with HTTP status
  // 200, so those failures came from the content and not from the connection.
  for (const auto& r : sim.Requisicoes()) {
    EXPECT_EQ(r.Linha, "POST /ws/NFeDistribuicaoDFe HTTP/1.1");
    EXPECT_EQ(r.Cabecalho("SOAPAction"),
              "\"http://www.portalfiscal.inf.br/nfe/wsdl/NFeDistribuicaoDFe/nfeDistDFeInteresse\"");
    EXPECT_EQ(r.CampoResumo("status"), "200");
  }
}

}  // namespace
}  // namespace zelt
