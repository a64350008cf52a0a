// tests/fiscal/xml/nfe_xml_writer_fechamento_test.cpp
// The closing groups: intermediary by version, additional information with the observation
// rules and limits, process references, export by version, purchase, sugar cane, the technical
// responsible with its CSRT hash, government purchase and the protocol of a processed document.
#include <gtest/gtest.h>

#include "escritor_grupos.hpp"
#include "fiscal/model/dfe_util.hpp"
#include "fiscal/model/nfe_classes.hpp"
#include "fixtures/documentos.hpp"

namespace zelt {
namespace {

using escritor_teste::EscritorDeGrupos;
using escritor_teste::NomesDosFilhos;
using escritor_teste::V;
using escritor_teste::Xml;

// Shared start of the limit alerts; each test appends its own maximum, such as "10".
const std::string kMaximo = "Número de ocorrências maior que o máximo permitido - Máximo ";
// A 44-digit access key. The literal hash expected in the CSRT test was computed from it, so
// changing one digit here means computing that hash again.
const std::string kChaveFechamento = "35240512345678000195650010000001231482135790";

// One writer serves all three calls while the note changes beneath it, so version and fields must
// be read on each call. At 3.10 the filled group is left out, and at 4.00 it is left out once both
// fields are blank or empty.
TEST(NFeXmlWriterFechamento, IntermediadorSoNa400) {
  TNFe nfe;
  nfe.infIntermed.CNPJ = "01425787000104";
  nfe.infIntermed.idCadIntTran = "LOJA-DO-ZE";
  nfe.infNFe.Versao = 3.10;
  EscritorDeGrupos w(nfe);
  EXPECT_EQ(Xml(w.GerarInfIntermed()), "");
  nfe.infNFe.Versao = 4.00;
  EXPECT_EQ(Xml(w.GerarInfIntermed()),
            "<infIntermed><CNPJ>01425787000104</CNPJ><idCadIntTran>LOJA-DO-ZE</idCadIntTran></infIntermed>");
  nfe.infIntermed.CNPJ = " ";
  nfe.infIntermed.idCadIntTran = "";
  EXPECT_EQ(Xml(w.GerarInfIntermed()), "");
}

// With nothing filled there is no infAdic at all. The observations are then added in the opposite
// order to the output, where obsCont comes before obsFisco, and the alerts follow the output
// order.
TEST(NFeXmlWriterFechamento, ObservacoesComXCampoComoDado) {
  TNFe nfe;
  nfe.infNFe.Versao = 4.00;
  EscritorDeGrupos w(nfe);
  EXPECT_EQ(Xml(w.GerarInfAdic()), "");

  TobsFiscoCollectionItem& fisco = nfe.InfAdic.obsFisco.New();
  fisco.xCampo = " Ação  fiscal nº 12345";  // 21 characters once trimmed, kept as written
  // The double space is deliberate: xTexto is expected with a single one, unlike xCampo, which
  // keeps its spaces.
  fisco.xTexto = "Lei  n. 1.234";
  TobsContCollectionItem& cont = nfe.InfAdic.obsCont.New();
  // xCampo is left empty, so the attribute must still be written, empty, along with an alert.
  cont.xTexto = "Sem campo";
  EXPECT_EQ(Xml(w.GerarInfAdic()),
            "<infAdic><obsCont xCampo=\"\"><xTexto>Sem campo</xTexto></obsCont>"
            "<obsFisco xCampo=\" Ação  fiscal nº 12345\"><xTexto>Lei n. 1.234</xTexto></obsFisco></infAdic>");
  EXPECT_EQ(w.ListaDeAlertas,
            (std::vector<std::string>{"ZO5|xCampo|Identificação do Campo|Nenhum valor informado",
                                      "ZO8|xCampo|Identificação do Campo|Tamanho maior que o máximo permitido"}));
}

// Some lists and texts go past their limit and others stop right at it. Nothing may be cut or
// dropped: going over a limit only adds an alert, and the alerts come in the order of the
// elements.
TEST(NFeXmlWriterFechamento, LimitesDasInformacoesAdicionais) {
  TNFe nfe;
  nfe.infNFe.Versao = 4.00;
  nfe.InfAdic.infAdFisco = std::string(2001, 'F');
  // This text raises no alert, so it must not appear in the expected list.
  nfe.InfAdic.infCpl = std::string(5000, 'C');
  for (int i = 0; i < 11; ++i) {
    TobsContCollectionItem& o = nfe.InfAdic.obsCont.New();
    o.xCampo = "Campo" + std::to_string(i);
    o.xTexto = "Texto";
  }
  // Ten is within the limit, so obsFisco gets no count alert. Only the last entry has a text of 61
  // characters, which accounts for the single Z09 alert.
  for (int i = 0; i < 10; ++i) {
    TobsFiscoCollectionItem& o = nfe.InfAdic.obsFisco.New();
    o.xCampo = "Fisco";
    o.xTexto = i == 9 ? std::string(61, 'x') : "Texto";
  }
  for (int i = 0; i < 101; ++i) nfe.InfAdic.procRef.New().nProc = "P" + std::to_string(i);
  EscritorDeGrupos w(nfe);
  TZeltXmlNodePtr e = w.GerarInfAdic();
  EXPECT_EQ(e->Find("infAdFisco").Content().size(), 2001u);  // too long, still written whole
  EXPECT_EQ(e->FindAll("obsCont").size(), 11u);
  EXPECT_EQ(e->FindAll("obsFisco").size(), 10u);
  EXPECT_EQ(e->FindAll("procRef").size(), 101u);
  EXPECT_EQ(w.ListaDeAlertas,
            (std::vector<std::string>{
                "Z02|infAdFisco|Informações adicionais de interesse do Fisco|Tamanho maior que o máximo "
                "permitido [" + std::string(2001, 'F') + "]",
                "Z04|obsCont|Observações de interesse do Contribuite|" + kMaximo + "10",
                "Z09|xTexto|Conteúdo do Campo|Tamanho maior que o máximo permitido [" + std::string(61, 'x') + "]",
                "Z10|procRef|Processo referenciado|" + kMaximo + "100"}));
}

// The first process leaves tpAto unset and the element is omitted. The second leaves indProc
// unset, yet that one is still written, as 0.
TEST(NFeXmlWriterFechamento, ProcessoReferenciado) {
  TNFe nfe;
  nfe.infNFe.Versao = 4.00;
  TprocRefCollectionItem& sem = nfe.InfAdic.procRef.New();
  sem.nProc = "123";
  sem.indProc = TpcnIndicadorProcesso::ipJusticaFederal;
  TprocRefCollectionItem& com = nfe.InfAdic.procRef.New();
  com.nProc = "456";
  com.tpAto = TtpAto::taRegimeEspecial;
  EscritorDeGrupos w(nfe);
  EXPECT_EQ(Xml(w.GerarProcRef()),
            "<procRef><nProc>123</nProc><indProc>1</indProc></procRef>"
            "<procRef><nProc>456</nProc><indProc>0</indProc><tpAto>10</tpAto></procRef>");
}

// From 3.10 the group is built from UFSaidaPais and the xLoc fields of export and dispatch; at
// 2.00 it uses UFembarq and xLocEmbarq. Each row also fills in fields of the other set where that
// could show a mix-up.
TEST(NFeXmlWriterFechamento, ExportacaoPorVersao) {
  const struct {
    const char* nome;
    double versao;
    void (*preparar)(TExporta&);
    const char* esperado;
    // Compared as a whole, so order counts. In the first row the empty state is reported twice, as
    // missing and then as invalid, and its element is still written empty.
    std::vector<std::string> alertas;
  } casos[] = {
      {"so local de exportacao", 4.00, [](TExporta& e) { e.xLocExporta = "PORTO DE SANTOS"; },
       "<exporta><UFSaidaPais></UFSaidaPais><xLocExporta>PORTO DE SANTOS</xLocExporta></exporta>",
       {"ZA02|UFSaidaPais|Sigla da UF onde ocorrerá o embarque dos produtos|Nenhum valor informado",
        "ZA02|UFSaidaPais|Sigla da UF onde ocorrerá o embarque dos produtos|Conteúdo inválido"}},
      {"completa", 3.10,
       [](TExporta& e) {
         e.UFSaidaPais = "SP";
         e.xLocExporta = "PORTO DE SANTOS";
         e.xLocDespacho = "RECINTO 1";
         e.UFembarq = "RJ";  // the older fields are ignored from 3.10
       },
       "<exporta><UFSaidaPais>SP</UFSaidaPais><xLocExporta>PORTO DE SANTOS</xLocExporta>"
       "<xLocDespacho>RECINTO 1</xLocDespacho></exporta>",
       {}},
      {"campos antigos", 2.00,
       [](TExporta& e) {
         // UFSaidaPais is filled as well to show that it is ignored at 2.00. The row after this
         // one has only a newer field, and then no group is written.
         e.UFembarq = "RJ";
         e.xLocEmbarq = "PORTO DO RIO";
         e.UFSaidaPais = "SP";
       },
       "<exporta><UFEmbarq>RJ</UFEmbarq><xLocEmbarq>PORTO DO RIO</xLocEmbarq></exporta>", {}},
      {"antiga so com os campos novos", 2.00, [](TExporta& e) { e.xLocExporta = "PORTO"; }, "", {}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    // A fresh note and writer for each row keep alerts and fields from carrying over into the next
    // one.
    TNFe nfe;
    nfe.infNFe.Versao = c.versao;
    c.preparar(nfe.exporta);
    EscritorDeGrupos w(nfe);
    EXPECT_EQ(Xml(w.GerarExporta()), c.esperado);
    EXPECT_EQ(w.ListaDeAlertas, c.alertas);
  }
}

// Blanks count as empty, so xNEmp alone opens no group. Once xCont is filled the group appears,
// still without the blank field.
TEST(NFeXmlWriterFechamento, Compra) {
  TNFe nfe;
  nfe.infNFe.Versao = 4.00;
  EscritorDeGrupos w(nfe);
  nfe.compra.xNEmp = "  ";
  EXPECT_EQ(Xml(w.GerarCompra()), "");
  nfe.compra.xCont = "CT-9";
  EXPECT_EQ(Xml(w.GerarCompra()), "<compra><xCont>CT-9</xCont></compra>");
}

// A single deduction is enough to write the group. The quantities are zero with ten decimals, and
// vTotDed stays 0.00 despite the deduction of 1.50: totals are written as the note gives them, not
// added up.
TEST(NFeXmlWriterFechamento, CanaComUmaDeducao) {
  TNFe nfe;
  nfe.infNFe.Versao = 4.00;
  TDeducCollectionItem& d = nfe.cana.deduc.New();
  d.xDed = "TAXA";
  d.vDed = V("1.5");
  EscritorDeGrupos w(nfe);
  EXPECT_EQ(Xml(w.GerarCana()),
            "<cana><qTotMes>0.0000000000</qTotMes><qTotAnt>0.0000000000</qTotAnt>"
            "<qTotGer>0.0000000000</qTotGer><deduc><xDed>TAXA</xDed><vDed>1.50</vDed></deduc>"
            "<vFor>0.00</vFor><vTotDed>0.00</vTotDed><vLiqFor>0.00</vLiqFor></cana>");
  EXPECT_TRUE(w.ListaDeAlertas.empty());
}

TEST(NFeXmlWriterFechamento, FornecimentoDiarioLimiteDe31Dias) {
  // The two sides of the limit: 31 days pass without an alert, and 32 are all written with one.
  for (int dias : {31, 32}) {
    SCOPED_TRACE(dias);
    TNFe nfe;
    nfe.infNFe.Versao = 4.00;
    nfe.cana.safra = "2023/2024";
    for (int i = 1; i <= dias; ++i) {
      TForDiaCollectionItem& f = nfe.cana.fordia.New();
      f.dia = i;
      f.qtde = V("1.25");
    }
    EscritorDeGrupos w(nfe);
    std::vector<TZeltXmlNodePtr> fordia = w.GerarForDia();
    ASSERT_EQ(fordia.size(), static_cast<std::size_t>(dias));
    // Days start at 1, so index 1 holds day 2. The day becomes an attribute, and the quantity has
    // ten decimals.
    EXPECT_EQ(Xml(fordia[1]), "<forDia dia=\"2\"><qtde>1.2500000000</qtde></forDia>");
    EXPECT_EQ(w.ListaDeAlertas,
              dias > 31 ? std::vector<std::string>{"ZC04|forDia|Grupo de Fornecimento diário de cana|" + kMaximo + "31"}
                        : std::vector<std::string>{});
  }
}

// Calls the deduction list directly, without the surrounding cana group. Eleven entries exceed the
// limit by one; all are returned, with one alert.
TEST(NFeXmlWriterFechamento, LimiteDeDezDeducoes) {
  TNFe nfe;
  nfe.infNFe.Versao = 4.00;
  for (int i = 0; i < 11; ++i) {
    TDeducCollectionItem& d = nfe.cana.deduc.New();
    d.xDed = "TAXA";
    d.vDed = V("1");
  }
  EscritorDeGrupos w(nfe);
  EXPECT_EQ(w.GerarDeduc().size(), 11u);
  EXPECT_EQ(w.ListaDeAlertas,
            std::vector<std::string>{"ZC10|deduc|Grupo de Deduções – Taxas e Contribuições|" + kMaximo + "10"});
}

// Both the identifier and the CSRT are needed. If either is missing, the group ends at fone, with
// no idCSRT, no hashCSRT and no alert.
TEST(NFeXmlWriterFechamento, ResponsavelTecnicoEHashDoCSRT) {
  const struct {
    const char* nome;
    int idCSRT;
    const char* csrt;
    // Only the tail of the XML varies between rows; the start is shared in the expectation below.
    const char* fim;
  } casos[] = {
      {"sem CSRT", 1, "", "<fone>1140028922</fone></infRespTec>"},
      {"sem identificador", 0, "G8063VRTNDMO886SFNK5LDUDEI24XJ22YIPO", "<fone>1140028922</fone></infRespTec>"},
      // The hash is Base64(SHA-1(CSRT + key)), as `openssl dgst -sha1 -binary | base64` gives it.
      {"com CSRT", 1, "G8063VRTNDMO886SFNK5LDUDEI24XJ22YIPO",
       "<fone>1140028922</fone><idCSRT>01</idCSRT><hashCSRT>t9bhXhMSkITe6Nmq326T8Jn+G3w=</hashCSRT></infRespTec>"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    TNFe nfe;
    nfe.infNFe.Versao = 4.00;
    fixtures::PreencherRespTec(nfe.infRespTec);
    nfe.infRespTec.idCSRT = 7;          // the model's own values are never written
    nfe.infRespTec.hashCSRT = "velho";
    EscritorDeGrupos w(nfe);
    // The key is set by hand because the group is generated on its own here. The test that runs
    // GerarXml covers the key coming from the generation itself.
    w.FpChaveNFe = kChaveFechamento;
    w.SetIdCSRT(c.idCSRT);
    w.SetCSRT(c.csrt);
    EXPECT_EQ(Xml(w.GerarInfRespTec()),
              std::string("<infRespTec><CNPJ>23456789000195</CNPJ><xContato>SUPORTE ZELT SISTEMAS</xContato>"
                          "<email>suporte@zelt.com.br</email>") + c.fim);
    EXPECT_TRUE(w.ListaDeAlertas.empty());
  }
}

// Without a CNPJ the whole group is omitted. A CNPJ with a wrong last digit only raises an alert
// and the group is still written, ending at fone because no CSRT was set.
TEST(NFeXmlWriterFechamento, ResponsavelTecnicoSemCNPJOuComCNPJErrado) {
  TNFe nfe;
  nfe.infNFe.Versao = 4.00;
  EscritorDeGrupos w(nfe);
  EXPECT_EQ(Xml(w.GerarInfRespTec()), "");
  fixtures::PreencherRespTec(nfe.infRespTec);
  nfe.infRespTec.CNPJ = "23.456.789/0001-96";
  EXPECT_EQ(NomesDosFilhos(w.GerarInfRespTec()), "CNPJ,xContato,email,fone");
  EXPECT_EQ(w.ListaDeAlertas, std::vector<std::string>{"#82|CNPJ|CNPJ(MF)|Conteúdo inválido"});
}

// The key is not given here, so the hash must use the one belonging to the generated document. The
// expected value comes from HashDoCSRT; the literal hash in the earlier test is what pins the
// algorithm itself.
TEST(NFeXmlWriterFechamento, HashDoCSRTUsaAChaveDaGeracao) {
  TNFe nfe = fixtures::NFCeExemplo();
  nfe.infNFe.Versao = 4.00;
  TNFeXmlWriter w(nfe);
  w.SetIdCSRT(2);
  w.SetCSRT("G8063VRTNDMO886SFNK5LDUDEI24XJ22YIPO");
  w.GerarXml();
  TZeltXmlNode resp = w.Document().Root().Find("infNFe").Find("infRespTec");
  ASSERT_FALSE(resp.IsNull());
  EXPECT_EQ(resp.Find("idCSRT").Content(), "02");
  // Read after GerarXml so that it matches the document just written. The first three characters
  // are the prefix before the 44 digits.
  const std::string chave = nfe.infNFe.ID.substr(3);
  ASSERT_EQ(chave.size(), 44u);
  EXPECT_EQ(resp.Find("hashCSRT").Content(), HashDoCSRT("G8063VRTNDMO886SFNK5LDUDEI24XJ22YIPO", chave));
  // A SHA-1 digest has 20 bytes, which Base64 turns into 28 characters, padding included.
  EXPECT_EQ(resp.Find("hashCSRT").Content().size(), 28u);

  // An older layout never carries the technical responsible.
  nfe.infNFe.Versao = 3.10;
  // The same writer generates again, so the tree is fetched anew from Document() and must hold
  // nothing from the 4.00 run.
  w.GerarXml();
  EXPECT_TRUE(w.Document().Root().Find("infNFe").Find("infRespTec").IsNull());
}

// The operation type and a nonzero reducer are both required: taking away either one removes the
// group, even with the entity filled.
TEST(NFeXmlWriterFechamento, CompraGovernamental) {
  TNFe nfe;
  nfe.infNFe.Versao = 4.00;
  TgCompraGov& g = nfe.Ide.gCompraGov;
  g.tpEnteGov = TtpEnteGov::tcgMunicipios;
  g.pRedutor = 12.5;
  EscritorDeGrupos w(nfe);
  EXPECT_EQ(Xml(w.GerarGCompraGov()), "");  // no operation type
  g.tpOperGov = TtpOperGov::togRecebimentoPag;
  EXPECT_EQ(Xml(w.GerarGCompraGov()),
            "<gCompraGov><tpEnteGov>4</tpEnteGov><pRedutor>12.5000</pRedutor><tpOperGov>2</tpOperGov></gCompraGov>");
  g.pRedutor = 0;
  EXPECT_EQ(Xml(w.GerarGCompraGov()), "");
}

// GoogleTest builds a new fixture for each test, so FFuso exists before the test body starts and
// is destroyed after it ends.
class NFeXmlWriterProtocolo : public testing::Test {
 protected:
  teste::FusoPorEstado FFuso;
};

// The same receipt time is written with the -05:00 offset at 4.00 and without one at 2.00; the
// clock time itself is not shifted. The remaining fields are the same in both layouts.
TEST_F(NFeXmlWriterProtocolo, ValoresComoEstaoEOffsetDaUFDoDocumento) {
  const struct {
    double versao;
    const char* esperado;
  } casos[] = {
      {4.00,
       "<protNFe versao=\"4.00\"><infProt><tpAmb>2</tpAmb><verAplic>SP_NFE_PL009_V4</verAplic>"
       "<chNFe>12240512345678000195650010000001231482135790</chNFe>"
       "<dhRecbto>2024-05-06T10:20:31-05:00</dhRecbto><nProt>135240000000001</nProt>"
       "<digVal>AbC+/=</digVal><cStat>100</cStat><xMotivo>Autorizado o uso da NF-e  &amp; ação</xMotivo>"
       "</infProt></protNFe>"},
      {2.00,
       "<protNFe versao=\"2.00\"><infProt><tpAmb>2</tpAmb><verAplic>SP_NFE_PL009_V4</verAplic>"
       "<chNFe>12240512345678000195650010000001231482135790</chNFe>"
       "<dhRecbto>2024-05-06T10:20:31</dhRecbto><nProt>135240000000001</nProt>"
       "<digVal>AbC+/=</digVal><cStat>100</cStat><xMotivo>Autorizado o uso da NF-e  &amp; ação</xMotivo>"
       "</infProt></protNFe>"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.versao);
    TNFe nfe;
    nfe.infNFe.Versao = c.versao;
    nfe.Ide.cUF = 12;  // AC: five hours behind UTC
    TProcNFe& p = nfe.procNFe;
    p.tpAmb = TpcnTipoAmbiente::taHomologacao;
    p.verAplic = "SP_NFE_PL009_V4";
    p.chNFe = "12240512345678000195650010000001231482135790";
    p.dhRecbto = TDateTime::EncodeDateTime(2024, 5, 6, 10, 20, 31);
    p.nProt = "135240000000001";
    p.digVal = "AbC+/=";
    p.cStat = 100;
    // The double space must survive, and the ampersand changes only through XML escaping, to
    // &amp;.
    p.xMotivo = "Autorizado o uso da NF-e  & ação";  // neither filtered nor checked
    EscritorDeGrupos w(nfe);
    EXPECT_EQ(Xml(w.GerarProtNFe()), c.esperado);
    EXPECT_TRUE(w.ListaDeAlertas.empty());
  }
}

// An unfilled protocol still gives all eight children, with empty text for nProt and 0 for cStat,
// instead of leaving elements out as the optional groups above do.
TEST_F(NFeXmlWriterProtocolo, ProtocoloVazioDaElementosVazios) {
  TNFe nfe;
  nfe.infNFe.Versao = 4.00;
  nfe.Ide.cUF = 35;
  EscritorDeGrupos w(nfe);
  TZeltXmlNodePtr e = w.GerarProtNFe();
  EXPECT_EQ(NomesDosFilhos(e->Find("infProt")), "tpAmb,verAplic,chNFe,dhRecbto,nProt,digVal,cStat,xMotivo");
  EXPECT_EQ(e->Find("infProt").Find("nProt").Content(), "");
  EXPECT_EQ(e->Find("infProt").Find("cStat").Content(), "0");
}

}  // namespace
}  // namespace zelt
