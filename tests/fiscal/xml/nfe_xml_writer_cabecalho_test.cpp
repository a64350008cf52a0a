// tests/fiscal/xml/nfe_xml_writer_cabecalho_test.cpp
// The header groups of the NF-e writer: ide in each layout generation (plain dates before
// 3.00, date-times with the state's offset from 3.00, no indPag from 4.00), the referenced
// documents, and the parties and places (emit, dest, retirada, entrega, autXML,
// agropecuario) with the city normalisation and the checks that become alerts.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "fiscal/model/chave_acesso.hpp"
#include "fiscal/xml/nfe_xml_writer.hpp"
#include "fiscal/xml/nfe_xml_writer_teste.hpp"
#include "fixtures/documentos.hpp"
#include "platform/core/exceptions.hpp"
#include "platform/core/text.hpp"
#include "support/ferramentas_externas.hpp"

namespace zelt {
namespace {

namespace fs = std::filesystem;
using teste::ElementoInfNFe;
using teste::Grupo;

// gtest constructs a new fixture object for each test, so FFuso exists before the test body runs
// and is destroyed after it. The offsets expected below, such as -03:00 for state 35, rely on the
// time zone setting being by state. That setting belongs to the process, not to the writer.
class NFeXmlWriterCabecalho : public ::testing::Test {
 protected:
  teste::FusoPorEstado FFuso;
};

// A valid key of another document, to be referenced.
std::string ChaveReferenciada() {
  // The arguments are fixed, so two calls give the same key. The tests use this by calling it once
  // to fill the model and again to build the expected XML. The last argument is the document
  // model: 65 here, and 57 where the schema test builds the key of a CT-e.
  return MontarChaveDeAcesso(35, "12345678000195", 1, TDateTime::EncodeDate(2024, 5, 6), 123, 1,
                             48213579, 65);
}

// ---- ide -------------------------------------------------------------------------------

TEST_F(NFeXmlWriterCabecalho, IdeDeUmaNFCe400) {
  // The two fields set next are traps. Both hold real values, and the expected text has neither
  // dhSaiEnt nor indPag, so the writer must drop them because of the model and the layout version,
  // not because they are empty.
  TNFe nfe = fixtures::NFCeExemplo();
  nfe.Ide.dSaiEnt = TDateTime::EncodeDateTime(2024, 5, 6, 11, 0, 0);  // never for model 65
  nfe.Ide.indPag = TpcnIndicadorPagamento::ipPrazo;                    // gone from 4.00
  TNFeXmlWriter w(nfe);
  w.GerarXml();
  // The whole group is compared as one string, so the order of the tags is checked along with
  // their contents. The cDV is read from the model after GerarXml has run, so the expectation
  // follows whatever check digit the model holds at that point.
  EXPECT_EQ(Grupo(w, "ide"),
            "<ide><cUF>35</cUF><cNF>48213579</cNF><natOp>VENDA</natOp><mod>65</mod><serie>1</serie>"
            "<nNF>123</nNF><dhEmi>2024-05-06T10:20:30-03:00</dhEmi><tpNF>1</tpNF><idDest>1</idDest>"
            "<cMunFG>3550308</cMunFG><tpImp>4</tpImp><tpEmis>1</tpEmis><cDV>" +
                std::to_string(nfe.Ide.cDV) +
                "</cDV><tpAmb>2</tpAmb><finNFe>1</finNFe><indFinal>1</indFinal><indPres>1</indPres>"
                "<procEmi>0</procEmi><verProc>NFCe 1.0</verProc></ide>");
  EXPECT_TRUE(w.ListaDeAlertas.empty());
}

// One NF-e in contingency with one referenced key, written in the two older generations.
TNFe NFeEmContingencia(double versao) {
  // The exit time is set apart from the exit date, because the generations differ in how they join
  // the two: 3.10 writes one dhSaiEnt ending in 15:00:00-03:00, while 2.00 writes dSaiEnt and
  // hSaiEnt. The fixture's tpEmis stays 1, yet dhCont and xJust are still written, so the pair
  // depends on its own fields and not on the emission type.
  TNFe nfe = fixtures::NFeExemplo();
  nfe.infNFe.Versao = versao;
  nfe.Ide.hSaiEnt = TDateTime::EncodeTime(15, 0, 0);
  nfe.Ide.dhCont = TDateTime::EncodeDateTime(2024, 5, 6, 9, 0, 0);
  nfe.Ide.xJust = "FALHA NA COMUNICACAO COM A SEFAZ";
  nfe.Ide.NFref.New().refNFe = ChaveReferenciada();
  return nfe;
}

// In 3.10 the referenced documents close the group, after dhCont and xJust, and indPag still
// stands between natOp and mod. The contingency time carries the state's offset, like the other
// date-times.
TEST_F(NFeXmlWriterCabecalho, IdeDeUmaNFe310) {
  TNFe nfe = NFeEmContingencia(3.10);
  TNFeXmlWriter w(nfe);
  w.GerarXml();
  EXPECT_EQ(Grupo(w, "ide"),
            "<ide><cUF>35</cUF><cNF>73920145</cNF><natOp>VENDA DE PRODUCAO DO ESTABELECIMENTO</natOp>"
            "<indPag>0</indPag><mod>55</mod><serie>1</serie><nNF>4521</nNF>"
            "<dhEmi>2024-05-06T14:30:00-03:00</dhEmi><dhSaiEnt>2024-05-06T15:00:00-03:00</dhSaiEnt>"
            "<tpNF>1</tpNF><idDest>1</idDest><cMunFG>3509502</cMunFG><tpImp>1</tpImp><tpEmis>1</tpEmis>"
            "<cDV>" + std::to_string(nfe.Ide.cDV) +
                "</cDV><tpAmb>2</tpAmb><finNFe>1</finNFe><indFinal>0</indFinal><indPres>3</indPres>"
                "<procEmi>0</procEmi><verProc>NFCe 1.0</verProc>"
                "<dhCont>2024-05-06T09:00:00-03:00</dhCont><xJust>FALHA NA COMUNICACAO COM A SEFAZ</xJust>"
                "<NFref><refNFe>" + ChaveReferenciada() + "</refNFe></NFref></ide>");
  EXPECT_TRUE(w.ListaDeAlertas.empty());
}

// Besides the plain dates, 2.00 has no idDest, indFinal or indPres, and NFref sits between cMunFG
// and tpImp instead of at the end. dhCont is a date-time here too, but without an offset:
// 2024-05-06T09:00:00. Moving a tag for one generation must not move it for the other.
TEST_F(NFeXmlWriterCabecalho, IdeDeUmaNFe200) {
  TNFe nfe = NFeEmContingencia(2.00);
  TNFeXmlWriter w(nfe);
  w.GerarXml();
  EXPECT_EQ(Grupo(w, "ide"),
            "<ide><cUF>35</cUF><cNF>73920145</cNF><natOp>VENDA DE PRODUCAO DO ESTABELECIMENTO</natOp>"
            "<indPag>0</indPag><mod>55</mod><serie>1</serie><nNF>4521</nNF>"
            "<dEmi>2024-05-06</dEmi><dSaiEnt>2024-05-06</dSaiEnt><hSaiEnt>15:00:00</hSaiEnt>"
            "<tpNF>1</tpNF><cMunFG>3509502</cMunFG><NFref><refNFe>" + ChaveReferenciada() +
                "</refNFe></NFref><tpImp>1</tpImp><tpEmis>1</tpEmis><cDV>" + std::to_string(nfe.Ide.cDV) +
                "</cDV><tpAmb>2</tpAmb><finNFe>1</finNFe><procEmi>0</procEmi><verProc>NFCe 1.0</verProc>"
                "<dhCont>2024-05-06T09:00:00</dhCont><xJust>FALHA NA COMUNICACAO COM A SEFAZ</xJust></ide>");
}

TEST_F(NFeXmlWriterCabecalho, NotasDeDebitoECreditoEIntermediador) {
  struct Caso {
    const char* nome;
    TpcnFinalidadeNFe fin;
    TindIntermed intermed;
    std::vector<std::string> depoisDeFinNFe;  // the tags between finNFe and procEmi
  };
  // Each case varies the purpose and the intermediary indicator together. With iiSemOperacao the
  // indIntermed tag is left out, while iiOperacaoSemIntermediador writes it with the content 0, so
  // "no such operation" and "no intermediary" stay distinct in the XML.
  const Caso casos[] = {
      {"débito", TpcnFinalidadeNFe::fnDebito, TindIntermed::iiSemOperacao,
       {"tpNFDebito", "indFinal", "indPres"}},
      {"crédito", TpcnFinalidadeNFe::fnCredito, TindIntermed::iiOperacaoSemIntermediador,
       {"tpNFCredito", "indFinal", "indPres", "indIntermed"}},
      {"normal", TpcnFinalidadeNFe::fnNormal, TindIntermed::iiOperacaoComIntermediador,
       {"indFinal", "indPres", "indIntermed"}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    TNFe nfe = fixtures::NFeExemplo();
    nfe.Ide.finNFe = c.fin;
    // Both subtypes are filled in all three cases, so a tag in the output can come only from
    // finNFe. The normal case must show neither of them even though the model holds both.
    nfe.Ide.tpNFDebito = TtpNFDebito::tdAnulacao;
    nfe.Ide.tpNFCredito = TtpNFCredito::tcMultaJuros;
    nfe.Ide.indIntermed = c.intermed;
    TNFeXmlWriter w(nfe);
    w.GerarXml();
    TZeltXmlNode ide = ElementoInfNFe(w).Find("ide");
    const std::vector<std::string> nomes = teste::NomesDosFilhos(ide);
    const auto fin = std::find(nomes.begin(), nomes.end(), "finNFe");
    const auto proc = std::find(nomes.begin(), nomes.end(), "procEmi");
    // A fatal assertion is needed, because the next line steps one past fin and builds a range up
    // to proc. If either tag were missing, that range would be undefined behaviour instead of a
    // readable failure.
    ASSERT_TRUE(fin != nomes.end() && proc != nomes.end());
    EXPECT_EQ(std::vector<std::string>(fin + 1, proc), c.depoisDeFinNFe);
    if (c.fin == TpcnFinalidadeNFe::fnDebito) {
      EXPECT_EQ(ide.Find("tpNFDebito").Content(), "02");
    }
    if (c.fin == TpcnFinalidadeNFe::fnCredito) {
      EXPECT_EQ(ide.Find("tpNFCredito").Content(), "01");
      EXPECT_EQ(ide.Find("indIntermed").Content(), "0");
    }
  }
}

// Either field alone brings out both tags. With only the date, xJust is written empty and raises
// B29. With only the justification, dhCont is written from the unset date and raises nothing. With
// neither, both tags are absent.
TEST_F(NFeXmlWriterCabecalho, ParDeContingenciaSaiJunto) {
  struct Caso {
    const char* nome;
    TDateTime dhCont;
    std::string xJust;
    std::string dhContEsperado;  // "" when the pair is left out
    std::string xJustEsperado;
    std::vector<std::string> alertas;
  };
  const TDateTime entrada = TDateTime::EncodeDateTime(2024, 5, 6, 9, 0, 0);
  const Caso casos[] = {
      {"nenhum", TDateTime(), "", "", "", {}},
      {"os dois", entrada, "SEM INTERNET", "2024-05-06T09:00:00-03:00", "SEM INTERNET", {}},
      {"só a data", entrada, "", "2024-05-06T09:00:00-03:00", "",
       {"B29|xJust|Justificativa da entrada em contingência|Nenhum valor informado"}},
      // The unset date is written in the 25-character form; its offset is whatever the
      // setting gives for 1899, which no authority accepts anyway.
      {"só a justificativa", TDateTime(), "SEM INTERNET", "1899-12-30T00:00:00", "SEM INTERNET", {}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    TNFe nfe = fixtures::NFCeExemplo();
    nfe.Ide.dhCont = c.dhCont;
    nfe.Ide.xJust = c.xJust;
    TNFeXmlWriter w(nfe);
    // The compact format has to be chosen before GerarXml, since the alert lines are put together
    // while the XML is generated. The expected lists below use its form: id, tag, description and
    // message separated by bars.
    teste::AlertasCompactos(w);
    w.GerarXml();
    TZeltXmlNode ide = ElementoInfNFe(w).Find("ide");
    EXPECT_EQ(static_cast<bool>(ide.Find("dhCont")), !c.dhContEsperado.empty());
    // The presence of xJust is tested against the expected date on purpose, because the two tags
    // come and go together. In the date-only case xJustEsperado is empty although the element
    // exists, so it could not tell absent from empty.
    EXPECT_EQ(static_cast<bool>(ide.Find("xJust")), !c.dhContEsperado.empty());
    if (!c.dhContEsperado.empty()) {
      const std::string dhCont = ide.Find("dhCont").Content();
      EXPECT_EQ(dhCont.size(), 25u);
      // Only as many characters as the case gives are compared. A full expectation has 25
      // characters and pins the offset as well, while the 1899 case gives 19 and leaves the last
      // six, the offset, to the length check above.
      EXPECT_EQ(dhCont.substr(0, c.dhContEsperado.size()), c.dhContEsperado);
      EXPECT_EQ(ide.Find("xJust").Content(), c.xJustEsperado);
    }
    EXPECT_EQ(w.ListaDeAlertas, c.alertas);
  }
}

TEST_F(NFeXmlWriterCabecalho, DataDeEmissaoComOffsetDoEstadoEmissor) {
  struct Caso {
    int cUF;
    TDateTime dEmi;
    const char* fusoManual;  // nullptr: the by-state setting
    std::string esperado;
  };
  // The clock time is written as it stands in the model and only the offset changes: 10:20:30
  // stays 10:20:30 for states 35, 12 and 13, with -03:00, -05:00 and -04:00. The January 2016 case
  // falls in summer time, which moves state 35 to -02:00.
  const Caso casos[] = {
      {35, TDateTime::EncodeDateTime(2024, 5, 6, 10, 20, 30), nullptr, "2024-05-06T10:20:30-03:00"},
      {12, TDateTime::EncodeDateTime(2024, 5, 6, 10, 20, 30), nullptr, "2024-05-06T10:20:30-05:00"},
      {13, TDateTime::EncodeDateTime(2024, 5, 6, 10, 20, 30), nullptr, "2024-05-06T10:20:30-04:00"},
      {35, TDateTime::EncodeDateTime(2016, 1, 10, 8, 0, 0), nullptr, "2016-01-10T08:00:00-02:00"},
      {35, TDateTime::EncodeDateTime(2024, 5, 6, 10, 20, 30), "-04:00", "2024-05-06T10:20:30-04:00"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.esperado);
    // The manual setting replaces the one of the whole process, and nothing in the loop goes back
    // to the by-state mode. The manual case therefore has to stay last: a by-state case placed
    // after it would be written with -04:00.
    if (c.fusoManual) {
      TTimeZoneConf manual;
      manual.SetModoDeteccao(TTimeZoneModoDeteccao::tzManual);
      manual.SetTimeZoneStr(c.fusoManual);
      TimeZoneConfDoProcesso() = manual;
    }
    TNFe nfe = fixtures::NFCeExemplo();
    nfe.Ide.cUF = c.cUF;
    nfe.Ide.dEmi = c.dEmi;
    TNFeXmlWriter w(nfe);
    w.GerarXml();
    EXPECT_EQ(ElementoInfNFe(w).Find("ide").Find("dhEmi").Content(), c.esperado);
  }
}

TEST_F(NFeXmlWriterCabecalho, MunicipioDoFatoGeradorDoIBS) {
  struct Caso {
    int codigo;
    std::string elemento;  // "" when absent
    std::vector<std::string> alertas;
  };
  // Zero means not informed and leaves the tag out without an alert. 3550309 is the valid 3550308
  // with its last digit changed: it is still written as given, and the alert is the only sign of
  // the problem.
  const Caso casos[] = {
      {0, "", {}},
      {3550308, "3550308", {}},
      {3550309, "3550309",
       {"B12|cMunFGIBS|Código do Município de consumo, fato gerador do IBS / CBS|Conteúdo inválido"}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.codigo);
    TNFe nfe = fixtures::NFCeExemplo();
    nfe.Ide.cMunFGIBS = c.codigo;
    TNFeXmlWriter w(nfe);
    teste::AlertasCompactos(w);
    w.GerarXml();
    TZeltXmlNode ide = ElementoInfNFe(w).Find("ide");
    // For the zero case this relies on Find returning an empty node whose Content is an empty
    // string, so the same comparison covers the absent tag and the written ones.
    EXPECT_EQ(ide.Find("cMunFGIBS").Content(), c.elemento);
    if (!c.elemento.empty()) {  // right after cMunFG
      EXPECT_EQ(ide.Find("cMunFG").NextSibling().LocalName(), "cMunFGIBS");
    }
    EXPECT_EQ(w.ListaDeAlertas, c.alertas);
  }
}

// ---- referenced documents ------------------------------------------------------------------

TEST_F(NFeXmlWriterCabecalho, CadaTipoDeDocumentoReferenciado) {
  const std::string chave = ChaveReferenciada();
  std::string chaveErrada = chave;
  // Moves the check digit to the next one, with 9 wrapping to 0, so that the result is still a
  // digit and differs from the right one. The length stays correct, and the alert can come only
  // from the content.
  chaveErrada.back() = static_cast<char>('0' + (chaveErrada.back() - '0' + 1) % 10);

  TNFe nfe = fixtures::NFeExemplo();
  nfe.infNFe.Versao = 3.10;
  TNFrefCollection& refs = nfe.Ide.NFref;
  {  // a key typed in groups, plus a paper invoice in the same item
    TNFrefCollectionItem& r = refs.New();
    r.refNFe = ChaveDeAcessoEmGrupos(chave);
    // Month 13 in 2413 raises the B16 alert, and the value is written all the same. The model
    // number 2 is written with two digits, as 02. Since refNFe is filled in the same item, both
    // elements come out inside one NFref.
    r.RefNF = {35, "2413", "12345678000195", 2, 1, 77};
  }
  refs.New().refNFeSig = chave;
  refs.New().refNFe = chaveErrada;
  // The punctuation is removed before writing, and the eleven digits left, 52998224725, select the
  // CPF tag instead of CNPJ. Series 0 is a real value here and is written.
  refs.New().RefNFP = {35, "2405", "529.982.247-25", "123456785119", "04", 0, 55};
  // Four characters fail two separate checks, the minimum length and the key itself, so this one
  // field gives two alerts under B20i.
  refs.New().refCTe = "1234";
  // The numbers of the printer and of the coupon are filled with zeros on the left, to three and
  // six digits: 5 becomes 005 and 123 becomes 000123.
  refs.New().RefECF = {TpcnECFModRef::ECFModRef2D, "5", "123"};
  // An item without content still produces an empty NFref and no alert, so the number of elements
  // matches the number of items in the collection.
  refs.New();  // nothing in it

  TNFeXmlWriter w(nfe);
  teste::AlertasCompactos(w);
  w.GerarXml();

  std::string nfref;
  for (TZeltXmlNode n : ElementoInfNFe(w).Find("ide").FindAll("NFref"))
    nfref += teste::SemNamespaceNFe(n.OuterXml());
  EXPECT_EQ(nfref,
            "<NFref><refNFe>" + chave + "</refNFe><refNF><cUF>35</cUF><AAMM>2413</AAMM>"
            "<CNPJ>12345678000195</CNPJ><mod>02</mod><serie>1</serie><nNF>77</nNF></refNF></NFref>"
            "<NFref><refNFeSig>" + chave + "</refNFeSig></NFref>"
            "<NFref><refNFe>" + chaveErrada + "</refNFe></NFref>"
            "<NFref><refNFP><cUF>35</cUF><AAMM>2405</AAMM><CPF>52998224725</CPF><IE>123456785119</IE>"
            "<mod>04</mod><serie>0</serie><nNF>55</nNF></refNFP></NFref>"
            "<NFref><refCTe>1234</refCTe></NFref>"
            "<NFref><refECF><mod>2D</mod><nECF>005</nECF><nCOO>000123</nCOO></refECF></NFref>"
            "<NFref></NFref>");
  // The alerts follow the order of the items, and within an item the order of the tags. The
  // comparison is exact, so it also shows that refNFeSig, refNFP and refECF raised nothing.
  EXPECT_EQ(w.ListaDeAlertas,
            (std::vector<std::string>{
                "B16|AAMM|Ano e Mês|Periodo inválido",
                "B18|mod|Modelo do Documento Fiscal|Modelo de documento inválido",  // model 2 before 4.00
                "B13|refNFe|Chave de acesso das NF-e referenciadas|Conteúdo inválido",
                "B20i|refCTe|Chave de acesso do CT-e referenciado|Tamanho menor que o mínimo permitido [1234]",
                "B20i|refCTe|Chave de acesso do CT-e referenciado|Conteúdo inválido",
            }));

  // From 4.00 the paper invoice may be of model 2.
  nfe.infNFe.Versao = 4.00;
  // The same writer sees the new version because it works on the caller's nfe and not on a copy,
  // so that object has to outlive it. The count of zero below also needs GerarXml to start from an
  // empty alert list, or the B18 line of the first run would still be there.
  w.GerarXml();
  EXPECT_EQ(std::count(w.ListaDeAlertas.begin(), w.ListaDeAlertas.end(),
                       "B18|mod|Modelo do Documento Fiscal|Modelo de documento inválido"),
            0);
}

TEST_F(NFeXmlWriterCabecalho, MaisDe999ReferenciasSaoTodasEscritasComUmAlerta) {
  const std::string limite =
      "B12a|NFref|Quantidade de Documento Fiscal|Número de ocorrências maior que o máximo permitido - Máximo 999";
  // The two sides of the limit: 999 items give no alert, and 1000 give one alert and not one for
  // each extra item. Nothing is cut off, so the XML holds as many NFref as the model.
  for (int quantas : {999, 1000}) {
    SCOPED_TRACE(quantas);
    TNFe nfe = fixtures::NFCeExemplo();
    for (int i = 0; i < quantas; ++i) nfe.Ide.NFref.New().refNFe = ChaveReferenciada();
    TNFeXmlWriter w(nfe);
    teste::AlertasCompactos(w);
    w.GerarXml();
    EXPECT_EQ(ElementoInfNFe(w).Find("ide").FindAll("NFref").size(), static_cast<std::size_t>(quantas));
    EXPECT_EQ(w.ListaDeAlertas, quantas > 999 ? std::vector<std::string>{limite} : std::vector<std::string>{});
  }
}

// ---- emitter -------------------------------------------------------------------------------

TEST_F(NFeXmlWriterCabecalho, EmitenteDeUmaNFe) {
  TNFe nfe = fixtures::NFeExemplo();
  nfe.Emit.EnderEmit.cPais = 0;  // the emitter is always in Brazil
  nfe.Emit.CNAE = "2599399";     // left out without IM
  TNFeXmlWriter w(nfe);
  w.GerarXml();
  EXPECT_EQ(Grupo(w, "emit"),
            "<emit><CNPJ>34567890000130</CNPJ><xNome>FIXAFORTE INDUSTRIA DE FIXADORES E TINTAS LTDA</xNome>"
            "<xFant>FIXAFORTE</xFant><enderEmit><xLgr>AVENIDA JOHN BOYD DUNLOP</xLgr><nro>3900</nro>"
            "<xCpl>GALPAO 4</xCpl><xBairro>JARDIM IPAUSSURAMA</xBairro><cMun>3509502</cMun>"
            "<xMun>CAMPINAS</xMun><UF>SP</UF><CEP>13060803</CEP><cPais>1058</cPais><xPais>BRASIL</xPais>"
            "<fone>1932761100</fone></enderEmit><IE>987654326104</IE><CRT>3</CRT></emit>");

  // IM brings CNAE with it, right after it. Comparing the last three tags also proves that no CRT
  // follows them in this version, where the 4.00 text above ends with it.
  nfe.Emit.IM = "12345";
  nfe.infNFe.Versao = 1.10;  // before 2.00 there is no CRT
  w.GerarXml();
  const std::vector<std::string> nomes = teste::NomesDosFilhos(ElementoInfNFe(w).Find("emit"));
  EXPECT_EQ(std::vector<std::string>(nomes.end() - 3, nomes.end()),
            (std::vector<std::string>{"IE", "IM", "CNAE"}));
}

// The content written does not depend on the validation: a wrong number goes out as typed, less
// its punctuation, and only the alert changes. The IE element exists for the emitter even when
// empty, which is why its presence is asserted before its content.
TEST_F(NFeXmlWriterCabecalho, InscricaoEstadualDoEmitente) {
  struct Caso {
    std::string ie;
    TpcnProcessoEmissao procEmi;
    std::string escrita;
    std::vector<std::string> alertas;  // with ValidarInscricoes on
  };
  const std::string invalida = "C17|IE|Inscrição Estadual|Conteúdo inválido";
  const Caso casos[] = {
      // The state rules accept the exemption word in any case; only the exact word is kept.
      {"ISENTO", TpcnProcessoEmissao::peAplicativoContribuinte, "ISENTO", {}},
      {"isento", TpcnProcessoEmissao::peAplicativoContribuinte, "", {}},
      {"987.654.326.104", TpcnProcessoEmissao::peAplicativoContribuinte, "987654326104", {}},
      {"987654326105", TpcnProcessoEmissao::peAplicativoContribuinte, "987654326105", {invalida}},
      {"", TpcnProcessoEmissao::peAplicativoContribuinte, "",
       {"C17|IE|Inscrição Estadual|Nenhum valor informado"}},
      {"", TpcnProcessoEmissao::peAvulsaFisco, "", {}},  // the tax office issues: no check
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.ie);
    TNFe nfe = fixtures::NFeExemplo();
    nfe.Emit.IE = c.ie;
    nfe.Ide.procEmi = c.procEmi;
    TNFeXmlWriter w(nfe);
    teste::AlertasCompactos(w);
    w.GerarXml();
    TZeltXmlNode ie = ElementoInfNFe(w).Find("emit").Find("IE");
    ASSERT_TRUE(ie);
    EXPECT_EQ(ie.Content(), c.escrita);
    EXPECT_TRUE(w.ListaDeAlertas.empty());  // no check unless asked

    // The options can be changed between two runs of the same writer. Even the empty IE of a
    // taxpayer's own application raised nothing in the first run, so the "no value" alert belongs
    // to this option as well.
    w.Opcoes().ValidarInscricoes = true;
    w.ListaDeAlertas.clear();
    w.GerarXml();
    std::vector<std::string> doEmitente;
    // The option makes the writer check the recipient's registrations too. Keeping the lines that
    // start with C17 leaves the emitter's IE alone under test.
    for (const std::string& a : w.ListaDeAlertas)
      if (a.rfind("C17|", 0) == 0) doEmitente.push_back(a);
    EXPECT_EQ(doEmitente, c.alertas);
  }
}

TEST_F(NFeXmlWriterCabecalho, NumeroDoEnderecoAjustado) {
  struct Caso {
    std::string nro;
    bool ajustar;
    std::string escrito;
  };
  // A purely numeric house number is filled to three digits after its blanks are cut, so " 45 "
  // becomes 045. Text such as S/N passes unchanged, and with the option off 7 stays 7.
  const Caso casos[] = {
      {"7", true, "007"},   {"12", true, "012"}, {"123", true, "123"},
      {"S/N", true, "S/N"}, {"7", false, "7"},   {" 45 ", true, "045"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nro);
    TNFe nfe = fixtures::NFeExemplo();
    nfe.Emit.EnderEmit.nro = c.nro;
    nfe.Dest.EnderDest.nro = c.nro;
    // The street is what makes the retirada group exist: while it is blank the group is left out,
    // and there would be no nro to compare.
    nfe.Retirada.xLgr = "RUA A";
    nfe.Retirada.nro = c.nro;
    TNFeXmlWriter w(nfe);
    w.Opcoes().AjustarTagNro = c.ajustar;
    w.GerarXml();
    TZeltXmlNode inf = ElementoInfNFe(w);
    EXPECT_EQ(inf.Find("emit").Find("enderEmit").Find("nro").Content(), c.escrito);
    EXPECT_EQ(inf.Find("dest").Find("enderDest").Find("nro").Content(), c.escrito);
    EXPECT_EQ(inf.Find("retirada").Find("nro").Content(), c.escrito);
  }
}

TEST_F(NFeXmlWriterCabecalho, AvulsaSoComCNPJ) {
  TNFe nfe = fixtures::NFeExemplo();
  // Blanks count as no CNPJ, so the whole group is left out and Grupo returns an empty string. The
  // fields filled further down are written once a real CNPJ is there.
  nfe.Avulsa.CNPJ = "   ";
  TNFeXmlWriter w(nfe);
  w.GerarXml();
  EXPECT_EQ(Grupo(w, "avulsa"), "");

  nfe.Avulsa = {};
  nfe.Avulsa.CNPJ = "23456789000195";
  nfe.Avulsa.xOrgao = "POSTO FISCAL CAMPINAS";
  nfe.Avulsa.matr = "12345";
  nfe.Avulsa.xAgente = "JOSE DA SILVA";
  nfe.Avulsa.fone = "(19) 3276-1100";
  // An unknown state is written as it is and reported under D07. The phone loses its punctuation,
  // and 12.5 comes out with two decimals as 12.50.
  nfe.Avulsa.UF = "XX";
  nfe.Avulsa.dEmi = TDateTime::EncodeDate(2024, 5, 6);
  nfe.Avulsa.vDAR = Currency::FromString("12.5");
  nfe.Avulsa.repEmi = "DRT-5";
  teste::AlertasCompactos(w);
  w.GerarXml();
  EXPECT_EQ(Grupo(w, "avulsa"),
            "<avulsa><CNPJ>23456789000195</CNPJ><xOrgao>POSTO FISCAL CAMPINAS</xOrgao><matr>12345</matr>"
            "<xAgente>JOSE DA SILVA</xAgente><fone>1932761100</fone><UF>XX</UF><dEmi>2024-05-06</dEmi>"
            "<vDAR>12.50</vDAR><repEmi>DRT-5</repEmi></avulsa>");
  EXPECT_EQ(w.ListaDeAlertas, std::vector<std::string>{"D07|UF|Sigla da UF|Conteúdo inválido"});
}

// ---- recipient -----------------------------------------------------------------------------

TEST_F(NFeXmlWriterCabecalho, DestinatarioNoExterior) {
  TNFe nfe = fixtures::NFeExemplo();
  nfe.Dest.CNPJCPF = "";
  nfe.Dest.IE = "";
  nfe.Dest.indIEDest = TpcnindIEDest::inNaoContribuinte;
  nfe.Dest.EnderDest.cPais = 639;
  nfe.Dest.EnderDest.xPais = "ARGENTINA";
  // In production the name in the model is the one written. In homologation the writer puts a
  // fixed text in its place, as the consumer test after this one shows.
  nfe.Ide.tpAmb = TpcnTipoAmbiente::taProducao;
  TNFeXmlWriter w(nfe);
  teste::AlertasCompactos(w);
  w.GerarXml();
  EXPECT_EQ(Grupo(w, "dest"),
            "<dest><idEstrangeiro></idEstrangeiro><xNome>COMERCIO DE MATERIAIS DE CONSTRUCAO BOA OBRA LTDA</xNome>"
            "<enderDest><xLgr>RUA VERGUEIRO</xLgr><nro>2045</nro><xBairro>VILA MARIANA</xBairro>"
            "<cMun>9999999</cMun><xMun>EXTERIOR</xMun><UF>EX</UF><CEP>04101300</CEP><cPais>639</cPais>"
            "<xPais>ARGENTINA</xPais><fone>1155723300</fone></enderDest><indIEDest>9</indIEDest>"
            "<email>compras@boaobra.com.br</email></dest>");
  EXPECT_TRUE(w.ListaDeAlertas.empty());
  EXPECT_EQ(nfe.Dest.EnderDest.cMun, 3550308);  // the model keeps its own values

  // Before 3.00 there is no foreign id: the CNPJ/CPF form, empty and mandatory for an NF-e.
  nfe.infNFe.Versao = 2.00;
  w.GerarXml();
  EXPECT_EQ(teste::NomesDosFilhos(ElementoInfNFe(w).Find("dest")).front(), "CNPJ");
}

// An NFC-e may name its consumer without an address: with no street there is no enderDest and no
// alert. Filling in the street alone is enough to bring the group back.
TEST_F(NFeXmlWriterCabecalho, ConsumidorDaNFCeEmHomologacao) {
  TNFe nfe = fixtures::NFCeExemplo();
  nfe.Dest.CNPJCPF = "529.982.247-25";
  nfe.Dest.xNome = "MARIA DA SILVA";
  nfe.Dest.indIEDest = TpcnindIEDest::inNaoContribuinte;
  TNFeXmlWriter w(nfe);
  teste::AlertasCompactos(w);
  w.GerarXml();
  EXPECT_EQ(Grupo(w, "dest"),
            "<dest><CPF>52998224725</CPF><xNome>NF-E EMITIDA EM AMBIENTE DE HOMOLOGACAO - SEM VALOR FISCAL"
            "</xNome><indIEDest>9</indIEDest></dest>");
  EXPECT_TRUE(w.ListaDeAlertas.empty());

  // With a street the consumer's address is written.
  nfe.Dest.EnderDest.xLgr = "RUA DOS PINHEIROS";
  w.GerarXml();
  EXPECT_TRUE(ElementoInfNFe(w).Find("dest").Find("enderDest"));
}

TEST_F(NFeXmlWriterCabecalho, InscricaoEstadualDoDestinatario) {
  struct Caso {
    const char* nome;
    double versao;
    int modelo;
    TpcnindIEDest indIEDest;
    std::string ie;
    const char* escrita;  // nullptr: no IE element
  };
  using I = TpcnindIEDest;
  // A null escrita means no IE element, and an empty one means an element without content. An
  // empty IE is left out in 4.00 but written empty in 2.00. Blanks are not the same as empty: in
  // 4.00 they give an empty element for model 55 and none for model 65.
  const Caso casos[] = {
      {"vazia", 4.00, 55, I::inContribuinte, "", nullptr},
      {"vazia antes de 3.00", 2.00, 55, I::inContribuinte, "", ""},
      {"isento por extenso", 4.00, 55, I::inContribuinte, "ISENTO", "ISENTO"},
      {"pontuada", 4.00, 55, I::inContribuinte, "246.813.576.115", "246813576115"},
      {"brancos na NF-e", 4.00, 55, I::inContribuinte, "   ", ""},
      {"brancos na NFC-e", 4.00, 65, I::inNaoContribuinte, "   ", nullptr},
      {"indicador isento", 4.00, 55, I::inIsento, "246813576115", nullptr},
      // below 3.10 the indicator becomes "contribuinte" first, so the IE is written
      {"indicador isento em 3.00", 3.00, 55, I::inIsento, "246813576115", "246813576115"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    TNFe nfe = fixtures::NFeExemplo();
    nfe.infNFe.Versao = c.versao;
    nfe.Ide.modelo = c.modelo;
    nfe.Dest.indIEDest = c.indIEDest;
    nfe.Dest.IE = c.ie;
    TNFeXmlWriter w(nfe);
    w.GerarXml();
    TZeltXmlNode dest = ElementoInfNFe(w).Find("dest");
    TZeltXmlNode ie = dest.Find("IE");
    EXPECT_EQ(static_cast<bool>(ie), c.escrita != nullptr);
    if (c.escrita) {
      EXPECT_EQ(ie.Content(), c.escrita);
    }
    EXPECT_EQ(static_cast<bool>(dest.Find("indIEDest")), c.versao >= 3.10);
    if (c.versao < 3.10) {
      // Below 3.10 the writer changes the caller's own document: in the 3.00 case the model went
      // in with inIsento and holds inContribuinte after GerarXml. A model that is reused for a
      // later version keeps that new value.
      EXPECT_EQ(nfe.Dest.indIEDest, I::inContribuinte);
    }
  }
}

TEST_F(NFeXmlWriterCabecalho, ValidacaoDasInscricoesDoDestinatario) {
  TNFe nfe = fixtures::NFeExemplo();
  nfe.Dest.IE = "246813576116";  // wrong digit for SP
  nfe.Dest.ISUF = "123456780";   // wrong digit (9 would be right)
  TNFeXmlWriter w(nfe);
  teste::AlertasCompactos(w);
  w.GerarXml();
  EXPECT_TRUE(w.ListaDeAlertas.empty());

  w.Opcoes().ValidarInscricoes = true;
  w.GerarXml();
  EXPECT_EQ(w.ListaDeAlertas, (std::vector<std::string>{
                                  "E17|IE|Inscrição Estadual|Conteúdo inválido",
                                  "E18|ISUF|Inscrição na SUFRAMA|Conteúdo inválido",
                              }));

  // The IE is judged by the state of the written address.
  nfe.Dest.IE = "246813576115";
  nfe.Dest.ISUF = "";
  nfe.Dest.EnderDest.UF = "RJ";
  nfe.Dest.EnderDest.cMun = 3304557;
  w.GerarXml();
  EXPECT_EQ(w.ListaDeAlertas, std::vector<std::string>{"E17|IE|Inscrição Estadual|Conteúdo inválido"});
}

TEST_F(NFeXmlWriterCabecalho, CodigoDoPaisDoDestinatario) {
  struct Caso {
    int cPais;
    bool alerta;
  };
  // The home country 1058 and the unset 0 pass, as does 19, whose last digit fits, while 10 fails.
  // The E14 lines are counted instead of comparing the whole list, so other alerts cannot disturb
  // the result.
  const Caso casos[] = {{1058, false}, {0, false}, {19, false}, {10, true}};
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.cPais);
    TNFe nfe = fixtures::NFeExemplo();
    nfe.Dest.EnderDest.cPais = c.cPais;
    TNFeXmlWriter w(nfe);
    teste::AlertasCompactos(w);
    w.GerarXml();
    EXPECT_EQ(std::count(w.ListaDeAlertas.begin(), w.ListaDeAlertas.end(),
                         "E14|cPais|Código do País|Conteúdo inválido"),
              c.alerta ? 1 : 0);
  }
}

// ---- city normalisation --------------------------------------------------------------------

TEST_F(NFeXmlWriterCabecalho, MunicipiosCompletadosPelaTabela) {
  teste::PastaDescartavel pasta("zelt_municipios");  // the city-table cache of its own
  TNFe nfe = fixtures::NFeExemplo();
  // Each address has a different gap: the emitter lacks the code, the recipient lacks name and
  // state, and the delivery place lacks the code while its street is filled so that the group is
  // written.
  nfe.Emit.EnderEmit.cMun = 0;  // code from name and UF
  nfe.Dest.EnderDest.xMun = "";  // name and UF from the code
  nfe.Dest.EnderDest.UF = "";
  nfe.Entrega.xLgr = "RUA DAS PALMEIRAS";
  nfe.Entrega.nro = "10";
  nfe.Entrega.xBairro = "CENTRO";
  nfe.Entrega.xMun = "CAMPINAS";  // code 0 in the model
  nfe.Entrega.UF = "SP";
  TNFeXmlWriter w(nfe);
  teste::AlertasCompactos(w);

  // Off: nothing is looked up, and the checks see the gaps.
  w.GerarXml();
  TZeltXmlNode inf = ElementoInfNFe(w);
  EXPECT_EQ(inf.Find("emit").Find("enderEmit").Find("cMun").Content(), "0");
  EXPECT_EQ(inf.Find("dest").Find("enderDest").Find("xMun").Content(), "");

  w.Opcoes().NormatizarMunicipios = true;
  w.Opcoes().PathArquivoMunicipios = (*pasta).string();
  w.GerarXml();
  // The nodes have to be fetched again, because the earlier inf was taken from the tree of the
  // first run and the second GerarXml produced a new one.
  inf = ElementoInfNFe(w);
  EXPECT_EQ(inf.Find("emit").Find("enderEmit").Find("cMun").Content(), "3509502");
  TZeltXmlNode end = inf.Find("dest").Find("enderDest");
  EXPECT_EQ(end.Find("xMun").Content(), "Sao Paulo");  // the table's name, through the accent filter
  EXPECT_EQ(end.Find("UF").Content(), "SP");
  EXPECT_EQ(inf.Find("entrega").Find("cMun").Content(), "3509502");
  EXPECT_TRUE(fs::exists(*pasta / "ZeltIBGE.txt"));
  // entrega judges the model's own code (0), not the one it writes.
  EXPECT_EQ(w.ListaDeAlertas, std::vector<std::string>{"G07|cMun|Código IBGE do município|Conteúdo inválido"});
  EXPECT_EQ(nfe.Emit.EnderEmit.cMun, 0);  // the model is not completed

  // A city that the table does not hold is no failure.
  nfe.Emit.EnderEmit.xMun = "CIDADE QUE NAO EXISTE";
  w.GerarXml();
  EXPECT_EQ(ElementoInfNFe(w).Find("emit").Find("enderEmit").Find("cMun").Content(), "0");
}

// A table file that cannot be read as a table ends the generation with an exception, unlike a city
// that is merely not found, which is written with code 0. The blank recipient name is what makes
// the writer need the table.
TEST_F(NFeXmlWriterCabecalho, TabelaDeMunicipiosComFalhaInterrompeAGeracao) {
  teste::PastaDescartavel pasta("zelt_municipios");  // the city-table cache of its own
  // The file takes the name that the writer uses for its cached table, and it is in place before
  // GerarXml runs, so the writer finds it there and reads its content.
  teste::GravarArquivo(*pasta / "ZeltIBGE.txt", "lixo\n");
  TNFe nfe = fixtures::NFeExemplo();
  nfe.Dest.EnderDest.xMun = "";
  TNFeXmlWriter w(nfe);
  w.Opcoes().NormatizarMunicipios = true;
  w.Opcoes().PathArquivoMunicipios = (*pasta).string();
  EXPECT_THROW(w.GerarXml(), EZeltDFeException);
}

TEST_F(NFeXmlWriterCabecalho, NormatizarMunicipioRegras) {
  // The method works on its arguments and returns the result, so an empty document is enough and
  // GerarXml is not called. The normalisation option stays off, its default, which is why the last
  // case gets its blank name and zero code back unchanged.
  TNFe nfe;
  TNFeXmlWriter w(nfe);
  struct Caso {
    const char* nome;
    int cPais;
    std::string uf, xMun;
    int cMun;
    std::string ufEsperada, xMunEsperado;
    int cMunEsperado;
  };
  const Caso casos[] = {
      {"exterior", 639, "SP", "SAO PAULO", 3550308, "EX", "EXTERIOR", 9999999},
      // An unset country is no foreign country: the address keeps its city.
      {"país não informado", 0, "SP", "SAO PAULO", 3550308, "SP", "SAO PAULO", 3550308},
      {"Brasil sem opção", 1058, "SP", "", 0, "SP", "", 0},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    const TMunicipioNormatizado r = w.NormatizarMunicipio(c.cPais, c.uf, c.xMun, c.cMun);
    EXPECT_EQ(r.UF, c.ufEsperada);
    EXPECT_EQ(r.xMun, c.xMunEsperado);
    EXPECT_EQ(r.cMun, c.cMunEsperado);
  }
}

// ---- places, authorised parties, agriculture ----------------------------------------------

TEST_F(NFeXmlWriterCabecalho, RetiradaSegueOPaisDoEmitente) {
  TNFe nfe = fixtures::NFeExemplo();
  TRetirada& r = nfe.Retirada;
  r.CNPJCPF = "12345678000195";
  r.xNome = "DEPOSITO CENTRAL";
  r.xLgr = "RUA DO PORTO";
  r.nro = "5";
  r.xBairro = "CENTRO";
  r.cMun = 3509502;
  r.xMun = "CAMPINAS";
  r.UF = "SP";
  r.cPais = 639;  // its own country is not the one that counts
  r.xPais = "ARGENTINA";
  r.IE = "987.654.326.104";
  TNFeXmlWriter w(nfe);
  teste::AlertasCompactos(w);
  w.GerarXml();
  // The city stays CAMPINAS although the place itself gives country 639, because the emitter's
  // country decides. The house number 5 comes out as 005 with no option set here, so the padding
  // is on by default.
  EXPECT_EQ(Grupo(w, "retirada"),
            "<retirada><CNPJ>12345678000195</CNPJ><xNome>DEPOSITO CENTRAL</xNome><xLgr>RUA DO PORTO</xLgr>"
            "<nro>005</nro><xBairro>CENTRO</xBairro><cMun>3509502</cMun><xMun>CAMPINAS</xMun><UF>SP</UF>"
            "<cPais>639</cPais><xPais>ARGENTINA</xPais><IE>987654326104</IE></retirada>");
  EXPECT_TRUE(w.ListaDeAlertas.empty());

  // An emitter abroad (a tax-office issue) moves the places abroad too.
  nfe.Emit.EnderEmit.cPais = 639;
  w.GerarXml();
  TZeltXmlNode ret = ElementoInfNFe(w).Find("retirada");
  EXPECT_EQ(ret.Find("cMun").Content(), "9999999");
  EXPECT_EQ(ret.Find("UF").Content(), "EX");

  nfe.Retirada.xLgr = "  ";
  w.GerarXml();
  EXPECT_EQ(Grupo(w, "retirada"), "");
}

TEST_F(NFeXmlWriterCabecalho, AlertasDeUmDocumentoComFalhas) {
  TNFe nfe = fixtures::NFeExemplo();
  nfe.Ide.natOp = "";
  nfe.Ide.cMunFG = 1234567;
  nfe.Emit.CNPJCPF = "12345678000100";
  nfe.Emit.xNome = "A";  // one character under the minimum raises nothing
  nfe.Emit.EnderEmit.UF = "XX";
  nfe.Dest.EnderDest.cPais = 10;  // abroad, with a wrong check digit
  nfe.Entrega.xLgr = "RUA B";     // and nothing else
  // With the one authorised party already in the fixture this makes 12, two over the limit of 10.
  // The G50 alert still appears once.
  for (int i = 0; i < 11; ++i) nfe.autXML.New().CNPJCPF = "52998224725";

  TNFeXmlWriter w(nfe);
  teste::AlertasCompactos(w);
  w.GerarXml();
  EXPECT_EQ(ElementoInfNFe(w).FindAll("autXML").size(), 12u);  // every item written

  // The header groups alone, so that the items and totals do not mix in.
  w.ListaDeAlertas.clear();
  w.GerarIde();
  w.GerarEmit();
  w.GerarAvulsa();
  w.GerarDest();
  w.GerarRetirada();
  w.GerarEntrega();
  w.GerarAutXML();
  w.GerarAgropecuario();
  // An empty state in the delivery address gives two G09 lines, one for the missing value and one
  // for the invalid content. The recipient's country 10 gives E14 but no city alerts, since a
  // foreign address gets the fixed city. The autXML line has an empty description between its
  // bars.
  EXPECT_EQ(w.ListaDeAlertas,
            (std::vector<std::string>{
                "B04|natOp|Descrição da Natureza da Operação|Nenhum valor informado",
                "B12|cMunFG|Código do Município FG|Conteúdo inválido",
                "C02|CNPJ|CNPJ|Conteúdo inválido",
                "C12|UF|Sigla da UF|Conteúdo inválido",
                "E14|cPais|Código do País|Conteúdo inválido",
                "G04|nro|Número do Logradouro|Nenhum valor informado",
                "G06|xBairro|Bairro|Nenhum valor informado",
                "G07|cMun|Código IBGE do município|Conteúdo inválido",
                "G08|xMun|Nome do município|Nenhum valor informado",
                "G09|UF|Sigla da UF|Nenhum valor informado",
                "G09|UF|Sigla da UF|Conteúdo inválido",
                "G50|autXML||Número de ocorrências maior que o máximo permitido - Máximo 10",
            }));

  // The default line format, %TAGNIVEL% left empty.
  TNFeXmlWriter padrao(nfe);
  padrao.GerarXml();
  ASSERT_FALSE(padrao.ListaDeAlertas.empty());
  EXPECT_EQ(padrao.ListaDeAlertas.front(),
            "TAG: ID:B04/natOp(Descrição da Natureza da Operação) - Nenhum valor informado.");
}

TEST_F(NFeXmlWriterCabecalho, AgropecuarioDefensivoOuGuia) {
  TNFe nfe = fixtures::NFeExemplo();
  TNFeXmlWriter w(nfe);
  teste::AlertasCompactos(w);
  w.GerarXml();
  EXPECT_EQ(Grupo(w, "agropecuario"), "");

  TguiaTransito& g = nfe.agropecuario.guiaTransito;
  g.tpGuia = TtpGuia::tpgGTA;
  g.UFGuia = "MT";
  g.serieGuia = "A";
  // The guide number is written as a number, so 000123 loses its leading zeros and becomes 123.
  // Until tpGuia and the other fields were filled, the whole agropecuario group was absent.
  g.nGuia = "000123";
  w.GerarXml();
  EXPECT_EQ(Grupo(w, "agropecuario"),
            "<agropecuario><guiaTransito><tpGuia>1</tpGuia><UFGuia>MT</UFGuia><serieGuia>A</serieGuia>"
            "<nGuia>123</nGuia></guiaTransito></agropecuario>");

  // Prescriptions win over the guide; more than 20 are all written, with one alert.
  for (int i = 1; i <= 21; ++i) {
    TdefensivoCollectionItem& d = nfe.agropecuario.defensivo.New();
    d.nReceituario = "R" + std::to_string(i);
    d.CPFRespTec = "52998224725";
  }
  w.GerarXml();
  TZeltXmlNode agro = ElementoInfNFe(w).Find("agropecuario");
  EXPECT_EQ(agro.FindAll("defensivo").size(), 21u);
  EXPECT_FALSE(agro.Find("guiaTransito"));
  EXPECT_EQ(teste::SemNamespaceNFe(agro.FirstChild().OuterXml()),
            "<defensivo><nReceituario>R1</nReceituario><CPFRespTec>52998224725</CPFRespTec></defensivo>");
  EXPECT_EQ(w.ListaDeAlertas, std::vector<std::string>{
                                  "ZF02|defensivo||Número de ocorrências maior que o máximo permitido - Máximo 20"});
}

// ---- the official schema -------------------------------------------------------------------

TEST_F(NFeXmlWriterCabecalho, GruposDoCabecalhoValidamNoSchema) {
  const auto xsdClassico = teste::Schema("PL_009_V4", "nfe_v4.00.xsd");
  const auto xsdReforma = teste::Schema("PL_010_V1.21", "nfe_v4.00.xsd");
  TNFe nfe = fixtures::NFeExemplo();
  nfe.Ide.tpEmis = TpcnTipoEmissao::teSVCAN;
  nfe.Ide.dhCont = TDateTime::EncodeDateTime(2024, 5, 6, 9, 0, 0);
  nfe.Ide.xJust = "FALHA NA COMUNICACAO COM A SEFAZ";
  const TDateTime maio = TDateTime::EncodeDate(2024, 5, 6);
  TNFrefCollection& refs = nfe.Ide.NFref;
  refs.New().refNFe = ChaveReferenciada();
  refs.New().RefNF = {35, "2404", "12345678000195", 1, 1, 77};
  refs.New().RefNFP = {35, "2405", "52998224725", "123456785119", "04", 0, 55};
  refs.New().refCTe = MontarChaveDeAcesso(35, "12345678000195", 1, maio, 9, 1, 48213579, 57);
  refs.New().RefECF = {TpcnECFModRef::ECFModRef2D, "5", "123"};
  TRetirada& r = nfe.Retirada;
  r.CNPJCPF = "12345678000195";
  r.xNome = "DEPOSITO CENTRAL";
  r.xLgr = "RUA DO PORTO";
  r.nro = "5";
  r.xBairro = "CENTRO";
  r.cMun = 3509502;
  r.xMun = "CAMPINAS";
  r.UF = "SP";
  r.CEP = 13015000;
  r.cPais = 1058;
  r.xPais = "BRASIL";
  r.fone = "1932761100";
  r.Email = "deposito@fixaforte.com.br";
  r.IE = "987654326104";
  // The cast assigns only the TLocal part that the two places share, so the fields need not be
  // repeated. The next line then swaps the CNPJ for a CPF, which makes the two groups cover both
  // forms of the document number.
  static_cast<TLocal&>(nfe.Entrega) = r;
  nfe.Entrega.CNPJCPF = "52998224725";
  nfe.autXML.New().CNPJCPF = "23456789000195";
  nfe.Dest.EnderDest.cPais = 639;  // a buyer abroad
  nfe.Dest.EnderDest.xPais = "ARGENTINA";
  nfe.Dest.indIEDest = TpcnindIEDest::inNaoContribuinte;
  nfe.Dest.IE = "";
  // The schema requires a Signature in the document, so a provisional one has to be there before
  // the XML can validate.
  teste::AssinaturaProvisoria(nfe);

  TNFeXmlWriter w(nfe);
  w.GerarXml();
  EXPECT_TRUE(w.ListaDeAlertas.empty());
  // An empty string means that the validator reported no error. Comparing with it, instead of
  // testing a flag, puts the messages themselves in the output of a failed test.
  EXPECT_EQ(teste::ErrosDoXmllint(w.Document().SaveToXml(), xsdClassico), "");

  // agropecuario exists only in the reform package; each of its two forms.
  TguiaTransito& g = nfe.agropecuario.guiaTransito;
  g.tpGuia = TtpGuia::tpgGTA;
  g.UFGuia = "MT";
  g.serieGuia = "A";
  g.nGuia = "12";
  w.GerarXml();
  EXPECT_EQ(teste::ErrosDoXmllint(w.Document().SaveToXml(), xsdReforma), "");
  // The guide stays filled in. It vanishes from the XML because a prescription takes precedence,
  // so this second run validates the other form without any reset of the model.
  TdefensivoCollectionItem& d = nfe.agropecuario.defensivo.New();
  d.nReceituario = "REC-2024-001";
  d.CPFRespTec = "52998224725";
  w.GerarXml();
  EXPECT_EQ(teste::ErrosDoXmllint(w.Document().SaveToXml(), xsdReforma), "");
}

}  // namespace
}  // namespace zelt
