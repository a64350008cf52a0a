// tests/fiscal/formats/nfe_ini_test.cpp
// The document INI reader and writer: round trips of the shared samples and of a rich
// document under "," and "." (write, read, write gives the same text; the document read back
// equals the original), the writer's refusals and text shape, the reader's aliases, defaults,
// families and stop rules as tables of small texts, its raising conversions with their
// messages, and an INI-read document written as XML against the official schema.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "fiscal/formats/nfe_ini_reader.hpp"
#include "fiscal/formats/nfe_ini_writer.hpp"
#include "fiscal/services/zelt_nfe.hpp"
#include "fiscal/xml/nfe_xml_writer.hpp"
#include "fiscal/xml/nfe_xml_writer_teste.hpp"
#include "nfe_ini_teste.hpp"
#include "platform/core/exceptions.hpp"
#include "support/ferramentas_externas.hpp"

namespace zelt {
namespace {

// With the default format the tests expect a comma as decimal separator, as in
// vUnCom=12,3456789012; kPonto spells out the point and day-month-year dates, so the two differ in
// how numbers look while dates are expected to read the same.
const TFormatoIni kVirgula{};
const TFormatoIni kPonto{'.', '/', ':', TOrdemData::DMA};

// The writer works on a copy, so callers can pass a const document and compare against it
// afterwards. An Id without a valid key makes GravarIni raise, and that exception passes straight
// through to the test.
std::string Gravar(const TNFe& nfe, const TFormatoIni& formato = kVirgula) {
  TNFe copia = nfe;
  TNFeIniWriter w(copia);
  w.Formato = formato;
  return w.GravarIni();
}

// Each call fills a fresh document, because the reader appends to lists that already hold items.
// Ambiente and tpEmis are set before LerIni since they are what a text without those keys ends up
// with: homologation and normal issue. The result is checked with EXPECT and not ASSERT, as ASSERT
// can't be used in a function that returns a value.
TNFe Ler(const std::string& ini, const TFormatoIni& formato = kVirgula) {
  TNFe nfe;
  TNFeIniReader r(nfe);
  r.Ambiente = 2;
  r.tpEmis = 1;
  r.Formato = formato;
  EXPECT_TRUE(r.LerIni(ini));
  return nfe;
}

// What a document read back cannot hold: the writer writes neither the signature nor the
// protocol's files, and the protocol is written but not read.
TNFe SemOQueOIniNaoLeva(TNFe nfe) {
  // The parameter is a copy, so the caller's document keeps its signature. Resetting both members
  // to their initial state gives what a freshly read document has there, and the whole-document
  // comparison can then be exact.
  nfe.signature = TSignature();
  nfe.procNFe = TProcNFe();
  return nfe;
}

bool Contem(const std::string& s, const std::string& trecho) { return s.find(trecho) != std::string::npos; }

// Two checks complement each other here. Equal texts alone would miss a field that neither writer
// nor reader handles, and equal documents alone would miss a change in the text that the reader
// tolerates.
TEST(NFeIni, IdaEVoltaDasAmostrasEDoDocumentoRico) {
  const struct {
    const char* nome;
    TNFe nfe;
  } documentos[] = {
      {"NFCe", ini_teste::ComId(fixtures::NFCeExemplo())},
      {"NFe", ini_teste::ComId(fixtures::NFeExemplo())},
      {"rica", ini_teste::NFeRica()},
  };
  for (const auto& d : documentos) {
    for (const TFormatoIni* f : {&kVirgula, &kPonto}) {
      // The separator is a char appended to the name, so a failure is traced as, for example,
      // "rica ," or "rica .".
      SCOPED_TRACE(std::string(d.nome) + " " + f->SeparadorDecimal);
      const std::string texto = Gravar(d.nfe, *f);
      TNFe lido = Ler(texto, *f);
      // The Id must be restored before the next line, because Gravar refuses a document without a
      // valid key.
      lido.infNFe.ID = d.nfe.infNFe.ID;  // not read: the XML generation computes it
      EXPECT_EQ(Gravar(lido, *f), texto);
      // Only the original is stripped. If the reader ever began to fill the signature or the
      // protocol, this comparison would fail and the helper would have to change with it.
      EXPECT_TRUE(lido == SemOQueOIniNaoLeva(d.nfe));
      // Field by field where the whole differs, so a failure names its group.
      EXPECT_TRUE(lido.Ide == d.nfe.Ide);
      EXPECT_TRUE(lido.Emit == d.nfe.Emit);
      EXPECT_TRUE(lido.Dest == d.nfe.Dest);
      EXPECT_TRUE(lido.Retirada == d.nfe.Retirada);
      EXPECT_TRUE(lido.Entrega == d.nfe.Entrega);
      EXPECT_TRUE(lido.Avulsa == d.nfe.Avulsa);
      EXPECT_TRUE(lido.infNFe == d.nfe.infNFe);
      EXPECT_TRUE(lido.autXML == d.nfe.autXML);
      EXPECT_TRUE(lido.Cobr == d.nfe.Cobr);
      EXPECT_TRUE(lido.infIntermed == d.nfe.infIntermed);
      EXPECT_TRUE(lido.exporta == d.nfe.exporta);
      EXPECT_TRUE(lido.compra == d.nfe.compra);
      EXPECT_TRUE(lido.infNFeSupl == d.nfe.infNFeSupl);
      EXPECT_TRUE(lido.infRespTec == d.nfe.infRespTec);
      EXPECT_TRUE(lido.Det == d.nfe.Det);
      // The smaller count keeps both indexes in range when the lists differ in length; the
      // comparison of Det just above has already reported that difference.
      for (int i = 0; i < std::min(lido.Det.Count(), d.nfe.Det.Count()); ++i) {
        SCOPED_TRACE(i);
        const auto& a = lido.Det[static_cast<std::size_t>(i)];
        const auto& b = d.nfe.Det[static_cast<std::size_t>(i)];
        EXPECT_TRUE(a.Prod == b.Prod);
        EXPECT_TRUE(a.Imposto.ICMS == b.Imposto.ICMS);
        EXPECT_TRUE(a.Imposto.IPI == b.Imposto.IPI);
        EXPECT_TRUE(a.Imposto.PIS == b.Imposto.PIS);
        EXPECT_TRUE(a.Imposto.COFINS == b.Imposto.COFINS);
        EXPECT_TRUE(a.Imposto.ISSQN == b.Imposto.ISSQN);
        EXPECT_TRUE(a.Imposto.IBSCBS == b.Imposto.IBSCBS);
        EXPECT_TRUE(a.Imposto.ISel == b.Imposto.ISel);
      }
      EXPECT_TRUE(lido.Total == d.nfe.Total);
      EXPECT_TRUE(lido.Transp == d.nfe.Transp);
      EXPECT_TRUE(lido.pag == d.nfe.pag);
      EXPECT_TRUE(lido.InfAdic == d.nfe.InfAdic);
      EXPECT_TRUE(lido.cana == d.nfe.cana);
      EXPECT_TRUE(lido.agropecuario == d.nfe.agropecuario);
    }
  }
}

TEST(NFeIni, TextoSemLinhaEmBrancoNaOrdemDoFormato) {
  const TNFe rica = ini_teste::NFeRica();
  const std::string texto = Gravar(rica);
  // Searching backwards from position 0 can match only at the very start, so a result of 0 means
  // "the text begins with this". Anything else gives npos and fails.
  EXPECT_EQ(texto.rfind("[infNFe]\r\nID=" + rica.infNFe.ID + "\r\nVersao=4\r\n[Identificacao]\r\n", 0), 0u);
  // Two patterns are needed: a blank line made of CRLF pairs doesn't contain two adjacent LFs, and
  // a blank line made of bare LFs doesn't contain the CRLF pair.
  EXPECT_FALSE(Contem(texto, "\r\n\r\n"));
  EXPECT_FALSE(Contem(texto, "\n\n"));
  EXPECT_EQ(texto.substr(texto.size() - 2), "\r\n");
  EXPECT_EQ(Gravar(rica), texto);  // the same document, the same text
  // Every section of item 1 before item 2; the totals after the last item.
  EXPECT_LT(texto.find("[DFeReferenciado001]"), texto.find("[Produto002]"));
  // If the section on the left were absent, find would return npos, the largest value there is,
  // and the comparison would fail instead of passing by accident.
  EXPECT_LT(texto.find("[DFeReferenciado002]"), texto.find("[Total]"));
  // Suffixes carry the indexes: [LADI001001002] is item 1, import declaration 1, addition 2. The
  // monophase groups appear under 002 because the rich document gives item 1 the ordinary IBS/CBS
  // groups and item 2 the monophase ones. The opening bracket is part of each name on purpose;
  // without it IBSCBS001 would also be found inside gIBSCBS001.
  const char* ordem[] = {"[Identificacao]", "[gPagAntecipado01]", "[NFRef001]", "[Emitente]", "[Avulsa]",
                         "[Destinatario]", "[Retirada]", "[Entrega]", "[Produto001]", "[NVE001001]",
                         "[Rastro001001]", "[DI001001]", "[LADI001001001]", "[LADI001001002]",
                         "[detExport001001]", "[impostoDevol001]", "[Veiculo001]", "[Medicamento001001]",
                         "[Arma001001]", "[Combustivel001]", "[origComb00101]", "[CIDE001]", "[encerrante001]",
                         "[ICMSComb001]", "[ICMSInter001]", "[ICMSCons001]", "[gCred0011]", "[ICMS001]",
                         "[ICMSUFDEST001]", "[IPI001]", "[II001]", "[PIS001]", "[PISST001]", "[COFINS001]",
                         "[COFINSST001]", "[ISSQN001]", "[IS001]", "[IBSCBS001]", "[gIBSCBS001]",
                         "[gIBSUF001]", "[gIBSMun001]", "[gCBS001]", "[gTribRegular001]",
                         "[gIBSCredPres001]", "[gCBSCredPres001]", "[gTribCompraGov001]",
                         "[obsContItem001]", "[obsFiscoItem001]", "[DFeReferenciado001]",
                         "[gIBSCBSMono002]", "[gMonoPadrao002]", "[gMonoDif002]", "[Total]", "[ISTot]",
                         "[IBSCBSTot]", "[gIBS]", "[gIBSUFTot]", "[gIBSMunTot]", "[gCBSTot]", "[gMono]",
                         "[ISSQNtot]", "[retTrib]", "[autXML01]", "[autXML02]", "[Transportador]",
                         "[Reboque001]", "[Volume001]", "[Lacre001001]", "[Volume002]", "[Fatura]",
                         "[Duplicata001]", "[pag001]", "[pag002]", "[infIntermed]", "[DadosAdicionais]",
                         "[InfAdic001]", "[ObsFisco001]", "[procRef001]", "[Exporta]", "[Compra]",
                         "[cana]", "[forDia001]", "[deduc001]", "[infNFeSupl]", "[infRespTec]",
                         "[defensivo01]", "[guiaTransito]"};
  // Starting from 0 with a strict comparison works because [infNFe] opens the text, so even the
  // first name listed sits at a position above 0.
  std::size_t antes = 0;
  for (const char* s : ordem) {
    SCOPED_TRACE(s);
    const std::size_t pos = texto.find(s);
    // This has to stop the test. A missing section gives npos, which would pass the "greater than"
    // check below and then make every later section look out of order.
    ASSERT_NE(pos, std::string::npos);
    EXPECT_GT(pos, antes);
    antes = pos;
  }
  // References numbered one after the other (five kinds), the change once in the last payment,
  // money under the machine's separator.
  EXPECT_TRUE(Contem(texto, "[NFRef005]\r\nTipo=ECF\r\nmodelo=2D\r\nnECF=001\r\nnCOO=000123\r\n"));
  // The change belongs to the payment list and not to one payment, so it is expected after the
  // last key of the last payment, directly before the next section.
  EXPECT_TRUE(Contem(texto, "idTermPag=\r\nvTroco=5\r\n[infIntermed]"));
  // First and last occurrence at the same position means the key is written exactly once, however
  // many payments there are.
  EXPECT_EQ(texto.find("vTroco="), texto.rfind("vTroco="));
  EXPECT_TRUE(Contem(texto, "dhCont=06/05/2024 09:00:00\r\n"));
  EXPECT_TRUE(Contem(Gravar(rica, kPonto), "dhCont=06/05/2024 09:00:00\r\n"));
  // Ten decimals must survive, more than the four a Currency keeps, which is why this price is
  // compared as text under both separators.
  EXPECT_TRUE(Contem(texto, "vUnCom=12,3456789012\r\n"));
  EXPECT_TRUE(Contem(Gravar(rica, kPonto), "vUnCom=12.3456789012\r\n"));
}

// The sample must have at least two items, since the first gets a value with decimals and the
// second a whole one. Trailing zeros are not written: 10.5 gives 10,5 and 10 gives 10, with no
// separator at all.
TEST(NFeIni, ValoresSobOsDoisSeparadores) {
  TNFe nfe = ini_teste::ComId(fixtures::NFCeExemplo());
  nfe.Det[0].Prod.vProd = Currency::FromString("10.5");
  nfe.Det[1].Prod.vProd = Currency::FromString("10");
  nfe.Total.ICMSTot.vNF = Currency::FromString("123.45");
  const std::string virgula = Gravar(nfe), ponto = Gravar(nfe, kPonto);
  EXPECT_TRUE(Contem(virgula, "vProd=10,5\r\n"));
  EXPECT_TRUE(Contem(virgula, "vProd=10\r\n"));
  EXPECT_TRUE(Contem(ponto, "vProd=10.5\r\n"));
  // Four combinations: each text is read under its own format and under the other one. A file
  // written with a comma must give 123.45 even to a reader set to the point, and the reverse.
  for (const auto* t : {&virgula, &ponto})
    for (const TFormatoIni* f : {&kVirgula, &kPonto})
      EXPECT_EQ(Ler(*t, *f).Total.ICMSTot.vNF, Currency::FromString("123.45"));
}

// Three ways for the Id to be wrong: empty, one digit short, and right length with a wrong check
// digit. A full Id is "NFe" plus 44 digits, 47 characters, so cutting it at 46 drops just the last
// one.
TEST(NFeIni, ChaveInvalidaNaoGeraINI) {
  const TNFe base = ini_teste::ComId(fixtures::NFCeExemplo());
  std::string errada = base.infNFe.ID;
  // The last digit of an access key is its check digit, computed from the others. Replacing it
  // with a different one, 0 by 1 and anything else by 0, is therefore bound to make the key
  // invalid.
  errada.back() = errada.back() == '0' ? '1' : '0';
  for (const std::string& id : {std::string(), base.infNFe.ID.substr(0, 46), errada}) {
    SCOPED_TRACE(id);
    TNFe nfe = base;
    nfe.infNFe.ID = id;
    try {
      Gravar(nfe);
      // Reached only when nothing was raised. An exception of an unrelated type isn't caught below
      // and fails the test by itself.
      ADD_FAILURE() << "gerou";
    } catch (const EZeltNFeException& e) {
      EXPECT_STREQ(e.what(), "NFe Inconsistente para gerar INI. Chave Inválida.");
    }
  }
}

// ---- the reader on small texts -----------------------------------------------------------

struct Caso {
  const char* nome;
  const char* ini;
  // The checks are lambdas returning void, so a failing ASSERT inside one leaves only that lambda
  // and the table goes on with the next case.
  std::function<void(const TNFe&)> conferir;
};

// Each row is a minimal text holding just the keys its rule needs, read with the comma format. The
// rules fall into three kinds: which of two spellings wins, what an absent or empty key turns
// into, and which section ends a numbered family or is skipped whole.
TEST(NFeIniReader, AliasesPadroesEFamilias) {
  const Caso casos[] = {
      {"sem identificacao", "[Emitente]\nUF=SP\n",
       [](const TNFe& n) {
         EXPECT_EQ(n.Ide.modelo, 65);
         EXPECT_EQ(n.Ide.serie, 1);
         EXPECT_EQ(n.Ide.tpNF, TpcnTipoNFe::tnSaida);
         EXPECT_EQ(n.Ide.idDest, TpcnDestinoOperacao::doInterna);
         EXPECT_EQ(n.Ide.tpImp, TpcnTipoImpressao::tiRetrato);
         EXPECT_EQ(n.Ide.tpAmb, TpcnTipoAmbiente::taHomologacao);
         EXPECT_EQ(n.Ide.tpEmis, TpcnTipoEmissao::teNormal);
         EXPECT_EQ(n.Ide.verProc, "ZeltNFe");
         // There is no identification section, so 35 can only come from the issuer's UF=SP.
         EXPECT_EQ(n.Ide.cUF, 35);
         EXPECT_DOUBLE_EQ(n.infNFe.Versao, 4);
       }},
      {"mod vence Modelo; Serie vazia; natOp vazio vence o alias",
       "[ide]\nModelo=55\nmod=65\nSerie=\nnatOp=\nNaturezaOperacao=VENDA\nNumero=12\n",
       [](const TNFe& n) {
         EXPECT_EQ(n.Ide.modelo, 65);
         // An empty series falls back to 1, while the empty natOp below counts as given: it stays
         // empty and the filled alias NaturezaOperacao isn't consulted.
         EXPECT_EQ(n.Ide.serie, 1);
         EXPECT_EQ(n.Ide.natOp, "");
         EXPECT_EQ(n.Ide.nNF, 12);
       }},
      {"UF desconhecida e cMunFG do emitente",
       "[Identificacao]\ncMunFG=0\n[emit]\nUF=sp\nCidadeCod=3550308\nRazao=LOJA\\x20\\xC7\n",
       [](const TNFe& n) {
         // The lower-case "sp" isn't recognised, so the state code becomes 0 without raising.
         EXPECT_EQ(n.Ide.cUF, 0);
         // A municipality of 0 counts as not given and is replaced by the issuer's; the next case
         // shows that a non-zero one is kept even when the issuer's differs.
         EXPECT_EQ(n.Ide.cMunFG, 3550308);
         EXPECT_EQ(n.Emit.EnderEmit.cMun, 3550308);
         // The doubled backslashes put the escapes in the INI as plain text. The reader must
         // decode them: hex 20 is a space and hex C7 is Ç in Latin-1.
         EXPECT_EQ(n.Emit.xNome, "LOJA Ç");
         EXPECT_EQ(n.Emit.EnderEmit.cPais, 1058);
         EXPECT_EQ(n.Emit.EnderEmit.xPais, "BRASIL");
       }},
      {"cMunFG da identificacao fica", "[Identificacao]\ncMunFG=3509502\n[Emitente]\ncMun=3550308\n",
       [](const TNFe& n) { EXPECT_EQ(n.Ide.cMunFG, 3509502); }},
      {"referencias: Tipo FIM com chave, tipo desconhecido, lacuna",
       "[NFref001]\nTipo=FIM\nrefNFe=111\n[NFREF002]\nTipo=XYZ\n[NFref004]\nrefCTe=4\n",
       [](const TNFe& n) {
         // Three sections give two items. FIM doesn't end the list when the section has a key, an
         // unknown type still adds an empty item, and the missing 003 ends the search before 004.
         ASSERT_EQ(n.Ide.NFref.Count(), 2);
         EXPECT_EQ(n.Ide.NFref[0].refNFe, "111");
         EXPECT_TRUE(n.Ide.NFref[1] == TNFrefCollectionItem());
       }},
      {"autXML em dois e tres digitos, so os digitos",
       "[autXML001]\nCNPJ=11.222.333/0001-81\n[autXML02]\nCPF=529.982.247-25\n",
       [](const TNFe& n) {
         ASSERT_EQ(n.autXML.Count(), 2);
         EXPECT_EQ(n.autXML[0].CNPJCPF, "11222333000181");
         EXPECT_EQ(n.autXML[1].CNPJCPF, "52998224725");
       }},
      {"Retirada sem xLgr e Avulsa sem CNPJ nao sao lidas",
       "[Retirada]\nCNPJ=1\n[Avulsa]\nxOrgao=X\n[Entrega]\nxLgr=RUA\n",
       [](const TNFe& n) {
         EXPECT_EQ(n.Retirada.CNPJCPF, "");
         EXPECT_EQ(n.Avulsa.xOrgao, "");
         EXPECT_EQ(n.Entrega.xLgr, "RUA");
         EXPECT_EQ(n.Entrega.cPais, 1058);
       }},
      {"itens: codigo vazio e item, FIM termina, nItem do indice",
       "[Produto001]\ncProd=\nnItem=7\nQuantidade=2\nValorUnitario=1,5\nUnidade=KG\nqTrib=\n"
       "[det002]\nCodigo=B\nvProd=1.234,56\nvUnCom=0,1234567891\nqCom=0,1234567891\n[Produto003]\ncProd=FIM\n",
       [](const TNFe& n) {
         ASSERT_EQ(n.Det.Count(), 2);
         EXPECT_EQ(n.Det[0].Prod.cProd, "");
         // The number comes from the section's index, so nItem=7 in the text has no effect.
         EXPECT_EQ(n.Det[0].Prod.nItem, 1);
         // An empty qTrib takes the commercial quantity, 2. The taxable unit and unit price,
         // absent from the text, follow the commercial ones in the same way.
         EXPECT_EQ(n.Det[0].Prod.qTrib, Currency::FromString("2"));
         EXPECT_EQ(n.Det[0].Prod.uTrib, "KG");
         EXPECT_DOUBLE_EQ(n.Det[0].Prod.vUnTrib, 1.5);
         EXPECT_EQ(n.Det[1].Prod.cProd, "B");
         // The point in 1.234,56 is a thousands separator and must be dropped, not taken as the
         // decimal one.
         EXPECT_EQ(n.Det[1].Prod.vProd, Currency::FromString("1234.56"));
         EXPECT_DOUBLE_EQ(n.Det[1].Prod.vUnCom, 0.1234567891);
         // Same digits, different types: the quantity is money-like with four decimals, so
         // 0.1234567891 rounds to 0.1235, held as 1235 units, while the price above is a double
         // and keeps all ten.
         EXPECT_EQ(n.Det[1].Prod.qCom.Units(), 1235);
       }},
      {"itens param na lacuna", "[Produto001]\ncProd=A\n[Produto003]\ncProd=C\n",
       [](const TNFe& n) { EXPECT_EQ(n.Det.Count(), 1); }},
      {"ICMS so com CSOSN; sem CST nem CSOSN fica o inicial",
       "[Produto001]\ncProd=A\n[ICMS001]\nCSOSN=102\n[Produto002]\ncProd=B\n[ICMS002]\nvBC=10\n",
       [](const TNFe& n) {
         EXPECT_EQ(n.Det[0].Imposto.ICMS.CSOSN, TpcnCSOSNIcms::csosn102);
         EXPECT_EQ(n.Det[0].Imposto.ICMS.CST, TpcnCSTIcms::cst00);
         // Without CST or CSOSN the section is skipped whole, so the vBC=10 in the text never
         // reaches the document.
         EXPECT_TRUE(n.Det[1].Imposto.ICMS == TICMS());
       }},
      {"PIS fora da tabela; PISST por Quantidade; COFINSST vazio nao",
       "[Produto001]\ncProd=A\n[PIS001]\nCST=AB\nvPIS=5\n[PISST001]\nQuantidade=10\n"
       "[COFINSST001]\nValorBase=\nQuantidade=\nvCOFINS=3\n",
       [](const TNFe& n) {
         EXPECT_EQ(n.Det[0].Imposto.PIS.CST, TpcnCstPis::pis01);
         // A code outside the table discards the group and not just the code: the text says vPIS=5
         // and the value stays zero.
         EXPECT_EQ(n.Det[0].Imposto.PIS.vPIS, Currency());
         EXPECT_EQ(n.Det[0].Imposto.PISST.qBCProd, Currency::FromString("10"));
         EXPECT_EQ(n.Det[0].Imposto.COFINSST.vCOFINS, Currency());
       }},
      {"ISSQN com base 0 nao e lido; ValorBase vence vBC; II por vBC",
       "[Produto001]\ncProd=A\n[ISSQN001]\nValorBase=0\nvBC=5\nvAliq=2\n[II001]\nvBC=7\n",
       [](const TNFe& n) {
         // ValorBase=0 wins over vBC=5, and a zero base means no service group, so the rate of 2
         // isn't read.
         EXPECT_EQ(n.Det[0].Imposto.ISSQN.vAliq, Currency());
         EXPECT_EQ(n.Det[0].Imposto.II.vBc, Currency::FromString("7"));
       }},
      {"adicoes: nAdicao vazio termina; NumeroDI vence nDi",
       "[Produto001]\ncProd=A\n[DI001001]\nnDi=1\nNumeroDI=2\n[LADI001001001]\nnAdicao=3\n"
       "[adi001001002]\nnAdicao=\n[LADI001001003]\nnAdicao=9\n",
       [](const TNFe& n) {
         ASSERT_EQ(n.Det[0].Prod.DI.Count(), 1);
         EXPECT_EQ(n.Det[0].Prod.DI[0].nDi, "2");
         // The second addition has an empty nAdicao and ends the list, so the third is never
         // reached although it is complete.
         ASSERT_EQ(n.Det[0].Prod.DI[0].adi.Count(), 1);
         EXPECT_EQ(n.Det[0].Prod.DI[0].adi[0].nSeqAdi, 1);
       }},
      {"Veiculo com Chassi FIM; combustivel so com Combustivel",
       "[Produto001]\ncProd=A\n[Veiculo001]\nChassi=FIM\nxCor=AZUL\n[CIDE001]\nvCIDE=3\n",
       [](const TNFe& n) {
         // Here FIM does mean "no vehicle", so the colour isn't read. Likewise CIDE is ignored
         // because there is no [Combustivel001] section to open the fuel group.
         EXPECT_EQ(n.Det[0].Prod.veicProd.xCor, "");
         EXPECT_EQ(n.Det[0].Prod.comb.CIDE.vCIDE, Currency());
       }},
      {"IBSCBS sem CST", "[Produto001]\ncProd=A\n[IBSCBS001]\n[gIBSUF001]\npIBSUF=1\n",
       [](const TNFe& n) {
         EXPECT_EQ(n.Det[0].Imposto.IBSCBS.CST, TCSTIBSCBS::cst000);
         EXPECT_EQ(n.Det[0].Imposto.IBSCBS.cClassTrib, "000001");
         EXPECT_EQ(n.Det[0].Imposto.IBSCBS.gIBSCBS.gIBSUF.pIBSUF, 0);  // no gIBSCBS section
       }},
      {"volumes: so Marca; seis vazios terminam; lacres antes de Lacre; qVol 2,5",
       "[Volume001]\nMarca=X\nqVol=2,5\n[lacres001001]\nnLacre=A\n[Lacre001001]\nnLacre=B\n"
       "[vol002]\nqVol=\nesp=\n[Volume003]\nesp=C\n",
       [](const TNFe& n) {
         // Marca alone is enough to keep the first volume. The second has nothing filled in and
         // ends the list, so the third isn't read.
         ASSERT_EQ(n.Transp.Vol.Count(), 1);
         EXPECT_EQ(n.Transp.Vol[0].marca, "X");
         // The quantity of volumes is an integer; 2,5 isn't one and becomes 0 instead of being cut
         // to 2.
         EXPECT_EQ(n.Transp.Vol[0].qVol, 0);
         ASSERT_EQ(n.Transp.Vol[0].Lacres.Count(), 1);
         EXPECT_EQ(n.Transp.Vol[0].Lacres[0].nLacre, "A");
       }},
      {"troco: o ultimo acima de 0 fica; Duplicata por Numero",
       "[pag001]\ntPag=01\nvPag=10\nvTroco=5\n[pag002]\ntpag=03\nvTroco=0\n[dup001]\nNumero=001\n",
       [](const TNFe& n) {
         EXPECT_EQ(n.pag.Count(), 2);
         // The second payment says vTroco=0, and a zero must not erase the 5 found in the first.
         EXPECT_EQ(n.pag.vTroco, Currency::FromString("5"));
         EXPECT_EQ(n.pag[1].tPag, TpcnFormaPagamento::fpCartaoCredito);
         EXPECT_EQ(n.pag[1].tBand, bcNaoInformado);
         ASSERT_EQ(n.Cobr.Dup.Count(), 1);
         EXPECT_EQ(n.Cobr.Dup[0].nDup, "001");
       }},
      {"obsCont antes de InfAdic; Exporta e Compra por qualquer chave; nGuia 0",
       "[obsCont001]\nxCampo=A\n[InfAdic001]\nxCampo=B\n[Exporta]\nUFSaidaPais=SP\n[Compra]\nxCont=C\n"
       "[guiaTransito]\ntpGuia=1\n",
       [](const TNFe& n) {
         EXPECT_EQ(n.InfAdic.obsCont[0].xCampo, "A");
         EXPECT_EQ(n.exporta.UFSaidaPais, "SP");
         EXPECT_EQ(n.compra.xCont, "C");
         EXPECT_EQ(n.agropecuario.guiaTransito.nGuia, "0");
       }},
      {"datas com e sem hora, fuso descartado",
       "[Identificacao]\ndhEmi=15/03/2024 10:20:30\ndhSaiEnt=2024-03-15 10:20:30-03:00\ndEmi=1\n",
       [](const TNFe& n) {
         EXPECT_EQ(n.Ide.dEmi, TDateTime::EncodeDateTime(2024, 3, 15, 10, 20, 30));
         // The second date is in ISO form with an offset of -03:00. The offset is dropped and not
         // applied, so the time stays 10:20:30 and both dates are equal.
         EXPECT_EQ(n.Ide.dSaiEnt, n.Ide.dEmi);
       }},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    try {
      c.conferir(Ler(c.ini));
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what();
    }
  }
}

// LerIni appends and doesn't clear, so reading twice doubles every list counted here. Code that
// reuses a document for another file has to start from a new one.
TEST(NFeIniReader, LerDuasVezesDobraAsListas) {
  TNFe nfe;
  TNFeIniReader r(nfe);
  const std::string texto = Gravar(ini_teste::NFeRica());
  r.LerIni(texto);
  r.LerIni(texto);
  EXPECT_EQ(nfe.Det.Count(), 2 * ini_teste::NFeRica().Det.Count());
  EXPECT_EQ(nfe.pag.Count(), 2 * ini_teste::NFeRica().pag.Count());
}

// Two message shapes are fixed: a bad date or integer names the key and its section, while a bad
// enumerated code names only the type and the value. The ISSQN row gives no cMunFG at all; its
// non-zero base opens the group, and the absent municipality is then converted as an empty integer
// and raises.
TEST(NFeIniReader, ConversoesQueLevantamNomeiamAChave) {
  const struct {
    const char* ini;
    const char* mensagem;
  } casos[] = {
      {"[Identificacao]\ndhEmi=31/02/2024\n",
       "'31/02/2024' não é uma data e hora válida (chave dhEmi da seção [Identificacao])"},
      {"[Produto001]\ncProd=A\n[DI001001]\nnDi=1\n[LADI001001001]\nnAdicao=1a\n",
       "'1a' não é um valor inteiro válido (chave nAdicao da seção [LADI001001001])"},
      {"[Produto001]\ncProd=A\n[ISSQN001]\nvBC=100\n",
       "'' não é um valor inteiro válido (chave cMunFG da seção [ISSQN001])"},
      {"[forDia001]\ndia=1a\n", "'1a' não é um valor inteiro válido (chave dia da seção [forDia001])"},
      {"[Identificacao]\nindPag=X\n", "Valor string inválido para TpcnIndicadorPagamento: X"},
      {"[pag001]\ntPag=01\nindPag=9\n", "Valor string inválido para TpcnIndicadorPagamento: 9"},
      {"[guiaTransito]\ntpGuia=9\n", "Valor string inválido para TtpGuia: 9"},
      {"[Identificacao]\ntpNFDebito=X\n", "Valor string inválido para TtpNFDebito: X"},
      {"[Produto001]\ncProd=A\n[IBSCBS001]\nCST=999\n", "Valor string inválido para TCSTIBSCBS: 999"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.ini);
    TNFe nfe;
    TNFeIniReader r(nfe);
    try {
      r.LerIni(c.ini);
      // Landing here means the text was accepted, which is the failure this table looks for.
      ADD_FAILURE() << "leu";
    } catch (const EZeltException& e) {
      EXPECT_STREQ(e.what(), c.mensagem);
    }
  }
  // What does not raise takes its default: a broken number, integer or code.
  const TNFe n = Ler("[Produto001]\ncProd=A\nvProd=abc\nqCom=1a\n[ICMS001]\nCST=ZZ\norig=Q\n[Identificacao]\nnNF=x\n");
  // The contrast with the table above matters: abc in a product value silently gives zero, whereas
  // 1a in nAdicao raises.
  EXPECT_EQ(n.Det[0].Prod.vProd, Currency());
  bool ok = true;
  // The expected value is asked of the conversion table itself, so reordering the table doesn't
  // break this check.
  EXPECT_EQ(n.Det[0].Imposto.ICMS.CST, CSTIcmsDoCodigo(ok, "ZZ"));  // the table's first row
  EXPECT_EQ(n.Ide.nNF, 0);
}

// A document read from INI, written by the XML writer, passes the official schema.
TEST(NFeIniReader, DocumentoLidoGeraXmlValido) {
  // The plain sample goes through the text first, so what the schema judges is the document as the
  // reader built it.
  TNFe nfe = Ler(Gravar(ini_teste::ComId(fixtures::NFeExemplo())));
  // The schema requires a Signature element and the INI carries none. A provisional one is filled
  // in and the writer is told to emit it always; both must happen before GerarXml.
  teste::AssinaturaProvisoria(nfe);
  TNFeXmlWriter w(nfe);
  w.Opcoes().GerarTagAssinatura = TpcnTagAssinatura::taSempre;
  w.GerarXml();
  // The helper returns the validator's errors as text, so empty means valid and a failure prints
  // the errors themselves.
  EXPECT_EQ(teste::ErrosDoXmllint(w.Document().SaveToXml(), teste::Schema("PL_009_V4", "nfe_v4.00.xsd")), "");
}

}  // namespace
}  // namespace zelt
