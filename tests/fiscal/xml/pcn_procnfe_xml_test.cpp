// tests/fiscal/xml/pcn_procnfe_xml_test.cpp
// The processed document as text. Every nfeProc built here goes through the real xmllint; the
// nfeProc of the placeholder-signed NFC-e fixture is validated against the official procNFe
// schema.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "fiscal/xml/pcn_procnfe_xml.hpp"
#include "platform/core/datetime.hpp"
#include "platform/core/text.hpp"
#include "support/ferramentas_externas.hpp"
#include "support/fuso_por_estado.hpp"
#include "support/trechos.hpp"

namespace zelt {
namespace {

namespace fs = std::filesystem;

// Also the key inside the fixture document, so both have to change together. It has to stay above
// the protocol and the expected beginning: constants of one source file are initialised in order,
// and those two are built from it.
const std::string kChaveProcNFe = "35240511222333000181650010000001231123456788";
const fs::path kFixturesProcNFe = fs::path(ZELT_SOURCE_DIR) / "tests" / "fixtures" / "mensagens";
const fs::path kSchemaProc = teste::Schema("PL_009_V4", "procNFe_v4.00.xsd");

using teste::ErrosDoXmllint;
using teste::LerArquivo;
using teste::Ocorrencias;

// The process-wide time-zone setting, fixed to the per-state rule for these tests.
class TProcNFeGerarXML : public ::testing::Test {
 protected:
  // googletest makes a new fixture object for each test, so the setting is in force before the
  // body runs. The offsets expected in dhRecbto depend on it.
  teste::FusoPorEstado FFuso;
};

// The Id is "ID" followed by the protocol number, the same rule the generated protocols follow
// below.
const std::string kProtocolo =
    "<protNFe versao=\"4.00\"><infProt Id=\"ID135240000000002\"><tpAmb>2</tpAmb>"
    "<verAplic>SP_NFE_PL009_V4</verAplic><chNFe>" + kChaveProcNFe + "</chNFe>"
    "<dhRecbto>2024-05-06T07:08:20-03:00</dhRecbto><nProt>135240000000002</nProt>"
    "<digVal>ZGlnZXN0LXBsYWNlaG9sZGVyLTIw</digVal><cStat>100</cStat>"
    "<xMotivo>Autorizado o uso da NF-e</xMotivo></infProt></protNFe>";

// There is one declaration, nfeProc comes first, and NFe keeps its own xmlns although it repeats
// the outer one.
const std::string kInicioNfeProc =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><nfeProc versao=\"4.00\" "
    "xmlns=\"http://www.portalfiscal.inf.br/nfe\"><NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\">"
    "<infNFe versao=\"4.00\" Id=\"NFe" + kChaveProcNFe + "\">";

// Both parts are given as text, so no path is needed. The protocol is copied unchanged, directly
// after the closing tag of NFe.
TEST_F(TProcNFeGerarXML, NfeProcDeDoisTextos) {
  TProcNFe p;
  TGerador g;
  p.Versao = "4.00";
  p.XML_NFe = LerArquivo(kFixturesProcNFe / "nfce_assinada.xml");
  p.XML_prot = kProtocolo;
  ASSERT_TRUE(GerarXML(p, g)) << g.ListaDeAlertas.front();
  const std::string& proc = g.ArquivoFormatoXML;
  EXPECT_TRUE(proc.starts_with(kInicioNfeProc));
  EXPECT_TRUE(proc.ends_with("</Signature></NFe>" + kProtocolo + "</nfeProc>"));
  EXPECT_EQ(Ocorrencias(proc, "<?xml"), 1u) << "the document's own declaration is dropped";
  // An empty result means that xmllint had nothing to report. With a schema as second argument it
  // validates; without one the call checks only that the text is well formed.
  EXPECT_EQ(ErrosDoXmllint(proc, kSchemaProc), "");
}

// No protocol text is given here, so GerarXML writes one from the single values. The layout
// version and verAplic decide how dhRecbto is written: the offset comes from the state at the
// start of verAplic, or from the state in the key when verAplic names none.
TEST_F(TProcNFeGerarXML, NfeProcDosValoresDoProtocolo) {
  struct Caso {
    const char* nome;
    std::string verAplic, versao, nProt;
    TDateTime dhRecbto;
    std::string xMsg;
    std::string esperado;  // the protNFe text
    bool valido;           // what the procNFe schema says
  };
  const TDateTime maio = TDateTime::EncodeDateTime(2024, 5, 6, 7, 8, 20);
  // A January date under summer time: the state of the key is then at -02:00 instead of -03:00,
  // which shows that the offset follows the date as well as the state.
  const TDateTime verao = TDateTime::EncodeDateTime(2016, 1, 10, 7, 8, 20);
  // Builds the expected protocol. The digest, status and reason are fixed here and have to match
  // the values set in the loop; the reason appears escaped, as the generator writes it.
  const auto prot = [](std::string versao, std::string id, std::string verAplic, std::string dh,
                       std::string nProt, std::string msg) {
    return "<protNFe versao=\"" + versao + "\"><infProt Id=\"" + id + "\"><tpAmb>2</tpAmb>"
           "<verAplic>" + verAplic + "</verAplic><chNFe>" + kChaveProcNFe + "</chNFe><dhRecbto>" + dh +
           "</dhRecbto><nProt>" + nProt + "</nProt><digVal>ZGlnVmFs</digVal><cStat>100</cStat>"
           "<xMotivo>Autorizado &amp; &lt;conferido&gt;</xMotivo>" + msg + "</infProt></protNFe>";
  };
  // A message brings cMsg with 0 ahead of xMsg, and without one both are left out. Version 2.00
  // writes the time without an offset. A number that already starts with ID is not prefixed twice
  // in the Id attribute, but nProt keeps the letters, which the schema refuses.
  const Caso casos[] = {
      {"SP 4.00", "SP_NFE_PL009_V4", "4.00", "135240000000002", maio, "",
       prot("4.00", "ID135240000000002", "SP_NFE_PL009_V4", "2024-05-06T07:08:20-03:00",
            "135240000000002", ""),
       true},
      {"com mensagem", "SP_NFE_PL009_V4", "4.00", "135240000000002", maio, "Aviso \"A\"",
       prot("4.00", "ID135240000000002", "SP_NFE_PL009_V4", "2024-05-06T07:08:20-03:00",
            "135240000000002", "<cMsg>0</cMsg><xMsg>Aviso &quot;A&quot;</xMsg>"),
       true},
      {"fuso do estado de verAplic", "AC_1.0", "4.00", "135240000000002", maio, "",
       prot("4.00", "ID135240000000002", "AC_1.0", "2024-05-06T07:08:20-05:00", "135240000000002",
            ""),
       true},
      {"contingencia usa o estado da chave", "SVRS202401", "4.00", "135160000000002", verao, "",
       prot("4.00", "ID135160000000002", "SVRS202401", "2016-01-10T07:08:20-02:00",
            "135160000000002", ""),
       true},
      {"leiaute 2.00 sem fuso", "SP_NFE_PL_006q", "2.00", "135240000000002", maio, "",
       prot("2.00", "ID135240000000002", "SP_NFE_PL_006q", "2024-05-06T07:08:20",
            "135240000000002", ""),
       false},
      {"nProt ja com ID", "SP_NFE_PL009_V4", "4.00", "ID135240000000002", maio, "",
       prot("4.00", "ID135240000000002", "SP_NFE_PL009_V4", "2024-05-06T07:08:20-03:00",
            "ID135240000000002", ""),
       false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    TProcNFe p;
    TGerador g;
    // Only the path of the document is given and chNFe is left unset, so the key has to come out
    // of the file.
    p.PathNFe = (kFixturesProcNFe / "nfce_assinada.xml").string();
    p.tpAmb = TpcnTipoAmbiente::taHomologacao;
    p.verAplic = c.verAplic;
    p.Versao = c.versao;
    p.nProt = c.nProt;
    p.dhRecbto = c.dhRecbto;
    p.digVal = "ZGlnVmFs";
    p.cStat = 100;
    p.xMotivo = "Autorizado & <conferido>";
    p.xMsg = c.xMsg;
    ASSERT_TRUE(GerarXML(p, g)) << g.ListaDeAlertas.front();
    EXPECT_EQ(p.chNFe, kChaveProcNFe) << "the key is the document's";
    // GerarXML stores the protocol it built in the object, so the caller can read it apart from
    // the whole text.
    EXPECT_EQ(p.XML_prot, c.esperado);
    const std::string& proc = g.ArquivoFormatoXML;
    EXPECT_TRUE(proc.ends_with("</NFe>" + c.esperado + "</nfeProc>"));
    // Well-formed in each row, also where the schema refuses the content; the two checks are
    // separate on purpose.
    EXPECT_EQ(ErrosDoXmllint(proc), "");
    if (c.valido) {
      EXPECT_EQ(ErrosDoXmllint(proc, kSchemaProc), "");
    } else {
      EXPECT_NE(ErrosDoXmllint(proc, kSchemaProc), "") << "built as asked, though the schema refuses it";
    }
  }
}

// The receipt answer holds two protocols, and the one whose chNFe equals the key of the document
// is taken. Its position in the answer and the preset number do not decide.
TEST_F(TProcNFeGerarXML, NfeProcDoRetornoDoRecibo) {
  TProcNFe p;
  TGerador g;
  p.Versao = "4.00";
  p.nProt = "999";  // a preset number never makes a protocol of another key acceptable
  p.PathNFe = (kFixturesProcNFe / "nfce_assinada.xml").string();
  p.PathRetConsReciNFe = (kFixturesProcNFe / "ret_cons_reci_dois_protocolos.xml").string();
  ASSERT_TRUE(GerarXML(p, g)) << g.ListaDeAlertas.front();
  // The number found in the answer replaces the preset 999.
  EXPECT_EQ(p.nProt, "135240000000002");
  EXPECT_TRUE(p.XML_prot.starts_with("<protNFe versao=\"4.00\"><infProt Id=\"ID135240000000002\">"));
  EXPECT_NE(p.XML_prot.find("<chNFe>" + kChaveProcNFe + "</chNFe>"), std::string::npos);
  // The number of the other protocol must not appear, which would happen if the cut took in more
  // than one.
  EXPECT_EQ(p.XML_prot.find("135240000000001"), std::string::npos);
  EXPECT_EQ(ErrosDoXmllint(g.ArquivoFormatoXML, kSchemaProc), "");

  // Built texts are kept: a second run needs no file.
  p.PathNFe = "/nao/existe.xml";
  EXPECT_TRUE(GerarXML(p, g));
}

// The answer to a situation query can stand in for the receipt. Its status goes into the protocol
// as it is, here 101 for a cancelled document, and the result still satisfies the schema.
TEST_F(TProcNFeGerarXML, NfeProcDoRetornoDaSituacaoCancelada) {
  TProcNFe p;
  TGerador g;
  p.Versao = "4.00";
  p.PathNFe = (kFixturesProcNFe / "nfce_assinada.xml").string();
  p.PathRetConsSitNFe = (kFixturesProcNFe / "ret_cons_sit_cancelada.xml").string();
  ASSERT_TRUE(GerarXML(p, g)) << g.ListaDeAlertas.front();
  EXPECT_EQ(p.XML_prot,
            "<protNFe versao=\"4.00\"><infProt Id=\"ID135240000000099\"><tpAmb>2</tpAmb>"
            "<verAplic>SP_NFE_PL_006q</verAplic><chNFe>" + kChaveProcNFe + "</chNFe>"
            "<dhRecbto>2024-05-06T09:10:11-03:00</dhRecbto><nProt>135240000000099</nProt>"
            "<digVal>ZGlnZXN0LXBsYWNlaG9sZGVyLTIw</digVal><cStat>101</cStat>"
            "<xMotivo>Cancelamento de NF-e homologado</xMotivo></infProt></protNFe>");
  EXPECT_EQ(ErrosDoXmllint(g.ArquivoFormatoXML, kSchemaProc), "");
}

// A failure returns false, leaves the generator's text alone and collects the alerts instead of
// stopping at the first, so one run reports what is missing for both the document and the
// protocol.
TEST_F(TProcNFeGerarXML, FalhasNaoProduzemTexto) {
  const std::string nfe = (kFixturesProcNFe / "nfce_assinada.xml").string();
  const std::string recibo = (kFixturesProcNFe / "ret_cons_reci_dois_protocolos.xml").string();
  // The valid protocol with only its key replaced, so the key is the one thing that can cause the
  // refusal.
  const std::string outraChave =
      SubstituirTudo(kProtocolo, kChaveProcNFe, "35240511222333000181650010000001221123456781");
  struct Caso {
    const char* nome;
    std::string pathNFe, pathRecibo, xmlNFe, xmlProt, nProt;
    std::vector<std::string> alertas;
  };
  const std::string xr04 = "TAG: ID:XR04/NFE(NFE) - Arquivo não encontrado.";
  const std::string xr01 = "TAG: ID:XR01/ID/NFE(Numero da chave da NFe) - Nenhum valor informado.";
  const std::string semProtocolo =
      "TAG: ID:XR01/PROTOCOLO/NFe(Numero do protocolo) - Nenhum valor informado.";
  const std::string chaveDiferente =
      "TAG: ID:XR01/PROTOCOLO/NFe(Chave de acesso do protocolo) - Chave do protocolo difere da "
      "chave da NFe.";
  // For the document, a path that cannot be opened gives "Arquivo não encontrado", and neither
  // path nor text gives "Nenhum valor informado". A missing document also leaves no key, hence the
  // XR01 alert after XR04, and then even a readable receipt yields no protocol, since there is no
  // key to look for. In the first row the preset number prevents a protocol alert.
  const Caso casos[] = {
      {"documento ausente", "/nao/existe.xml", "", "", "", "135240000000002", {xr04, xr01}},
      {"documento e recibo ausentes", "/nao/existe.xml", "/nao/recibo.xml", "", "", "",
       {xr04, xr01, "TAG: ID:XR06/PROTOCOLO(PROTOCOLO) - Arquivo não encontrado."}},
      {"recibo sem a chave do documento", "/nao/existe.xml", recibo, "", "", "",
       {xr04, xr01, semProtocolo}},
      {"so o documento", "", "", "<NFe xmlns=\"x\"></NFe>", "", "",
       {"TAG: ID:XR06/PROTOCOLO(PROTOCOLO) - Nenhum valor informado."}},
      {"so o protocolo", "", "", "", kProtocolo, "",
       {"TAG: ID:XR04/NFE(NFE) - Nenhum valor informado."}},
      {"protocolo de outra chave", "", "", LerArquivo(nfe), outraChave, "", {chaveDiferente}},
      {"texto sem NFe", "", "", "<nota/>", kProtocolo, "",
       {"TAG: ID:XR04/NFE(NFE) - Conteúdo inválido."}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    TProcNFe p;
    TGerador g;
    p.Versao = "4.00";
    p.PathNFe = c.pathNFe;
    p.PathRetConsReciNFe = c.pathRecibo;
    p.XML_NFe = c.xmlNFe;
    p.XML_prot = c.xmlProt;
    p.nProt = c.nProt;
    // A marker text: if it is still there afterwards, the failed run neither cleared nor replaced
    // what the generator held.
    g.ArquivoFormatoXML = "anterior";
    EXPECT_FALSE(GerarXML(p, g));
    // The whole list is compared, so an extra alert or another order fails too.
    EXPECT_EQ(g.ListaDeAlertas, c.alertas);
    EXPECT_EQ(g.ArquivoFormatoXML, "anterior");
  }

  // Neither a receipt, a situation answer, a key nor a number: nothing to build a protocol of.
  TProcNFe vazio;
  TGerador g;
  vazio.PathNFe = "/nao/existe.xml";
  EXPECT_FALSE(GerarXML(vazio, g));
  // Only the last alert is checked, as the missing document raises its own before it.
  EXPECT_EQ(g.ListaDeAlertas.back(),
            "TAG: ID:XR06/RECIBO/SITUAÇÃO(RECIBO/SITUAÇÃO) - Arquivo não encontrado.");
}

}  // namespace
}  // namespace zelt
