// tests/fiscal/formats/nfe_txt_reader_test.cpp
// The TXT reader: the header check, the field types and their bad inputs, the records of each
// version, the attach-to-latest-entry rule, code pages, and one whole 4.00 file (the shared
// sample NF-e) that must read back into the document it was written from and, through the XML
// writer, give a document that the official schema accepts.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "fiscal/formats/nfe_txt_reader.hpp"
#include "fiscal/xml/nfe_xml_writer.hpp"
#include "fiscal/xml/nfe_xml_writer_teste.hpp"
#include "fixtures/documentos.hpp"
#include "support/arquivos_temporarios.hpp"
#include "support/ferramentas_externas.hpp"

namespace zelt {
namespace {

namespace fs = std::filesystem;

Currency V(const char* s) { return Currency::FromString(s); }

std::vector<std::string> Arquivo(std::string_view versao, std::vector<std::string> registros) {
  std::vector<std::string> linhas = {"NOTA FISCAL|1", "A|" + std::string(versao) + "|NFe35190512345678000195550010000000011000000017"};
  linhas.insert(linhas.end(), registros.begin(), registros.end());
  return linhas;
}

// Reads the records of a file of the version into nfe.
void Ler(TNFe& nfe, std::string_view versao, std::vector<std::string> registros) {
  TNFeRTXT txt(nfe);
  txt.ConteudoArquivo() = Arquivo(versao, std::move(registros));
  ASSERT_TRUE(txt.LerTxt());
}

std::string MensagemDe(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

// ---- the header --------------------------------------------------------------------------------

TEST(TNFeRTXT, CabecalhoAbreOuRecusaSemMexerNoDocumento) {
  const struct {
    const char* nome;
    std::vector<std::string> linhas;
    bool lido;
  } casos[] = {
      {"com espaço", {"NOTA FISCAL|1", "A|4.00|NFe123"}, true},
      {"sem espaço", {"NOTAFISCAL|1", "A|4.00|NFe123"}, true},
      {"no meio da linha", {"LOTE NOTAFISCAL|1", "A|4.00|NFe123"}, true},
      {"a linha da versão é posicional", {"NOTA FISCAL|1", "XY2.00ZNFe123"}, true},
      {"minúsculas", {"nota fiscal|1", "A|4.00|NFe123"}, false},
      {"versão incompleta", {"NOTA FISCAL|1", "A|4.0|NFe123"}, false},
      {"versão desconhecida", {"NOTA FISCAL|1", "A|5.00|NFe123"}, false},
      {"uma linha só", {"NOTA FISCAL|1"}, false},  // no version line: not a TXT file
      {"vazio", {}, false},
      {"XML", {"<?xml version=\"1.0\"?>", "<NFe/>"}, false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    TNFe nfe;
    TNFeRTXT txt(nfe);
    txt.ConteudoArquivo() = c.linhas;
    EXPECT_EQ(txt.LerTxt(), c.lido);
    if (c.lido) {
      EXPECT_EQ(nfe.infNFe.ID, "NFe123");
    } else {
      EXPECT_TRUE(nfe == TNFe());
    }
  }
  TNFe nfe;
  Ler(nfe, "4.00", {});
  EXPECT_EQ(nfe.infNFe.ID, "NFe35190512345678000195550010000000011000000017");
  EXPECT_EQ(nfe.infNFe.Versao, 4.0);
  Ler(nfe, "3.10", {});
  EXPECT_EQ(nfe.infNFe.Versao, 3.1);
}

// ---- field types ---------------------------------------------------------------------------------

// Each case puts its text in the first field of a record (obsCont's xCampo, read as text by
// its record) and asks for it as the type.
class TNFeRTXTCampo : public ::testing::Test {
 protected:
  void SetUp() override {
    txt.ConteudoArquivo() = Arquivo("4.00", {});
    ASSERT_TRUE(txt.LerTxt());
  }
  TValorCampo Campo(TZeltTipoCampo tipo, const std::string& texto) {
    txt.LerRegistro("Z04|" + texto);
    return txt.LerCampo(tipo, "xCampo");
  }

  TNFe nfe;
  TNFeRTXT txt{nfe};
};

TEST_F(TNFeRTXTCampo, TiposDeCampo) {
  const TDateTime d = TDateTime::EncodeDate(2019, 5, 10);
  const struct {
    TZeltTipoCampo tipo;
    const char* texto;
    TValorCampo valor;
  } casos[] = {
      {TZeltTipoCampo::tcStr, "  A &amp; B &lt;&#x43;&gt;  ", std::string("A & B <C>")},
      {TZeltTipoCampo::tcStr, "<![CDATA[x &amp; y]]>", std::string("x &amp; y")},
      {TZeltTipoCampo::tcEsp, "  0123 ", std::string("0123 ")},
      {TZeltTipoCampo::tcInt, "", std::int32_t(0)},
      {TZeltTipoCampo::tcInt, " 42", std::int32_t(42)},
      {TZeltTipoCampo::tcInt, "12a3", std::int32_t(123)},
      {TZeltTipoCampo::tcInt, "-12", std::int32_t(-12)},  // the sign stays
      {TZeltTipoCampo::tcInt64, "-9000000000", std::int64_t(-9000000000)},
      {TZeltTipoCampo::tcDe4, "1.234,5678", 1234.5678},
      {TZeltTipoCampo::tcDe4, "1,234.5678", 1234.5678},
      {TZeltTipoCampo::tcDe2, "10,5", 10.5},
      {TZeltTipoCampo::tcDe2, "-3.25", -3.25},  // the sign stays
      {TZeltTipoCampo::tcDe2, "", 0.0},
      {TZeltTipoCampo::tcDe10, "7", 7.0},
      {TZeltTipoCampo::tcDat, "2019-05-10", d},
      {TZeltTipoCampo::tcDat, "", TDateTime()},
      {TZeltTipoCampo::tcDatHor, "2019-05-10T14:30:00-03:00", TDateTime::EncodeDateTime(2019, 5, 10, 14, 30, 0)},
      {TZeltTipoCampo::tcHor, "14:30:15", TDateTime::EncodeTime(14, 30, 15)},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.texto);
    EXPECT_EQ(Campo(c.tipo, c.texto), c.valor);
  }
  // A tag the record's layout line lacks reads empty, whatever its type.
  txt.LerRegistro("Z04|12|34");
  EXPECT_EQ(txt.LerCampo(TZeltTipoCampo::tcInt, "nNF"), TValorCampo(std::int32_t(0)));
  EXPECT_EQ(txt.RetornarConteudoTag("XTEXTO"), "34");
  EXPECT_EQ(txt.RetornarConteudoTag("xNome"), "");
}

// Values that do not convert: the message names the tag as asked for and the text read.
TEST_F(TNFeRTXTCampo, ConteudoInvalido) {
  const struct {
    TZeltTipoCampo tipo;
    const char* texto;
  } casos[] = {
      {TZeltTipoCampo::tcInt, "1.5"},          // a decimal is no integer
      {TZeltTipoCampo::tcInt, "99999999999"},  // beyond 32 bits
      {TZeltTipoCampo::tcDe2, "abc"},
      {TZeltTipoCampo::tcDe2, "1-2"},
      {TZeltTipoCampo::tcDat, "2019-02-30"},   // no such day
      {TZeltTipoCampo::tcDat, "2019"},
      {TZeltTipoCampo::tcDatHor, "2019-05-10"},  // the time is required
      {TZeltTipoCampo::tcDatHor, "2019-05-10T24:00:00"},
      {TZeltTipoCampo::tcHor, "14h30"},
      {TZeltTipoCampo::tcBool, "true"},  // no such field type in the layout
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.texto);
    EXPECT_EQ(MensagemDe([&] { Campo(c.tipo, c.texto); }),
              std::string("Erro ao ler o campo xCampo. Conteúdo inválido = ") + c.texto);
  }
}

// Reading stops at the bad value; what came before stays, the earlier fields of the same
// record too.
TEST(TNFeRTXT, ValorInvalidoParaALeitura) {
  TNFe nfe;
  TNFeRTXT txt(nfe);
  txt.ConteudoArquivo() = Arquivo("4.00", {"Z|fisco|", "B|35|12|VENDA|55|1|10|2019-02-30T10:00:00-03:00", "Z04|a|b"});
  EXPECT_EQ(MensagemDe([&] { txt.LerTxt(); }),
            "Erro ao ler o campo dhEmi. Conteúdo inválido = 2019-02-30T10:00:00-03:00");
  EXPECT_EQ(nfe.InfAdic.infAdFisco, "fisco");
  EXPECT_EQ(nfe.Ide.nNF, 10);
  EXPECT_EQ(nfe.InfAdic.obsCont.Count(), 0);
}

// ---- records -------------------------------------------------------------------------------------

// A record that fills the latest entry of an empty list stops the reading with the list's
// error; a producer's CNPJ or CPF without a reference does nothing.
TEST(TNFeRTXT, RegistroSemEntradaAnterior) {
  const struct {
    const char* registro;
    bool erro;
  } casos[] = {
      {"I|P1", true},      {"N02|0|00", true}, {"UA|10", true},  {"I25|1|1", true},
      {"I52|RE", true},    {"X33|L1", true},   {"YA04|123", true}, {"BA13|12345678000195", false},
      {"BA14|52998224725", false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.registro);
    TNFe nfe;
    TNFeRTXT txt(nfe);
    txt.ConteudoArquivo() = Arquivo("4.00", {c.registro});
    if (c.erro) {
      EXPECT_THROW(txt.LerTxt(), EListError);
    } else {
      EXPECT_TRUE(txt.LerTxt());
      EXPECT_EQ(nfe.Ide.NFref.Count(), 0);
    }
  }
  TNFe nfe;  // I25 needs a DI of the same item; the one of an earlier item does not count
  TNFeRTXT txt(nfe);
  txt.ConteudoArquivo() = Arquivo("4.00", {"H|1", "I18|123", "H|2", "I25|1|1"});
  EXPECT_THROW(txt.LerTxt(), EListError);
}

TEST(TNFeRTXT, RegistrosDa400) {
  TNFe nfe;
  nfe.Det.New().Prod.cProd = "JA";  // reading adds to what the document holds
  nfe.Det.New().Prod.cProd = "LA";
  Ler(nfe, "4.00",
      {"b|35|  12a3|VENDA &amp; CIA|65",  // lower-case id; leading blanks; missing values
       " B|41",                         // a blank before the id: no record
       "",                              // empty lines are skipped
       "C05|RUA A|1||CENTRO|3550308|SAO PAULO|SP|01001000||",
       "F|RUA B|2||CENTRO|3550308|SAO PAULO|SP|01001000|||||",
       "BA10|35|1905|123456789|04|1|7|35190512345678000195570010000000011000000017",
       "BA13|12345678000195",
       "H|9|primeiro", "I|P1|||||5102|UN|1,5|10,5|15.75", "O07|50|12.5", "O10|100|12.5|",
       "N10a|0|10", "H|9", "N10b|0|60", "H|9", "X25a|VAG-1", "X25b|BALSA-1",
       "YA|", "YA01|0|03|100.00", "YA04|12345678000195|01|AUT1", "YA09|2.50", "Z04|a|b", "I80|L1|5|2024-01-02"});
  EXPECT_EQ(nfe.Ide.cUF, 35);
  EXPECT_EQ(nfe.Ide.cNF, 123);
  EXPECT_EQ(nfe.Ide.natOp, "VENDA & CIA");
  EXPECT_EQ(nfe.Ide.modelo, 65);
  EXPECT_EQ(nfe.Ide.nNF, 0);  // left out at the end of the line
  EXPECT_EQ(nfe.Emit.EnderEmit.cPais, 1058);
  EXPECT_EQ(nfe.Emit.EnderEmit.xPais, "BRASIL");
  EXPECT_EQ(nfe.Emit.EnderEmit.CEP, 1001000);
  EXPECT_EQ(nfe.Retirada.cPais, 0);  // places get no default country
  ASSERT_EQ(nfe.Ide.NFref.Count(), 1);
  EXPECT_EQ(nfe.Ide.NFref[0].RefNFP.modelo, "04");
  EXPECT_EQ(nfe.Ide.NFref[0].RefNFP.CNPJCPF, "12345678000195");
  EXPECT_EQ(nfe.Ide.NFref[0].refCTe, "35190512345678000195570010000000011000000017");

  ASSERT_EQ(nfe.Det.Count(), 5);
  EXPECT_EQ(nfe.Det[0].Prod.cProd, "JA");
  for (int i = 2; i < 5; ++i) EXPECT_EQ(nfe.Det[static_cast<std::size_t>(i)].Prod.nItem, i + 1);
  const TDetCollectionItem& d3 = nfe.Det[2];
  EXPECT_EQ(d3.infAdProd, "primeiro");
  EXPECT_EQ(d3.Prod.qCom, V("1.5"));
  EXPECT_EQ(d3.Prod.vUnCom, 10.5);
  EXPECT_EQ(d3.Prod.vProd, V("15.75"));
  EXPECT_EQ(d3.Imposto.IPI.vIPI, V("12.5"));  // O10 without a value keeps O07's
  EXPECT_EQ(d3.Imposto.IPI.vBC, V("100"));
  EXPECT_EQ(d3.Imposto.ICMS.CST, TpcnCSTIcms::cstPart10);
  EXPECT_EQ(nfe.Det[3].Imposto.ICMS.CST, TpcnCSTIcms::cstRep60);
  ASSERT_EQ(nfe.Det[4].Prod.rastro.Count(), 1);
  EXPECT_EQ(nfe.Det[4].Prod.rastro[0].dFab, TDateTime::EncodeDate(2024, 1, 2));
  EXPECT_EQ(nfe.Transp.vagao, "VAG-1");
  EXPECT_EQ(nfe.Transp.balsa, "BALSA-1");
  ASSERT_EQ(nfe.pag.Count(), 1);  // YA only opens the group in 4.00
  EXPECT_EQ(nfe.pag[0].tPag, TpcnFormaPagamento::fpCartaoCredito);
  EXPECT_EQ(nfe.pag[0].tpIntegra, TtpIntegra::tiPagIntegrado);  // whatever the file holds
  EXPECT_EQ(nfe.pag[0].CNPJ, "12345678000195");
  EXPECT_EQ(nfe.pag.vTroco, V("2.50"));
}

// The records and fields that only some versions read, each read from a file of its version.
TEST(TNFeRTXT, RegistrosPorVersao) {
  const struct {
    const char* nome;
    const char* versao;
    std::vector<std::string> registros;
    std::function<void(const TNFe&)> conferir;
  } casos[] = {
      {"1.10: datas sem hora, sem dhCont", "1.10", {"B|35|1|VENDA|1|55|1|7|2009-03-04|2009-03-05|1|3550308|1|1|5|2|1|0|1.0"},
       [](const TNFe& n) {
         EXPECT_EQ(n.Ide.indPag, TpcnIndicadorPagamento::ipPrazo);
         EXPECT_EQ(n.Ide.dEmi, TDateTime::EncodeDate(2009, 3, 4));
         EXPECT_EQ(n.Ide.dSaiEnt, TDateTime::EncodeDate(2009, 3, 5));
         EXPECT_EQ(n.Ide.cDV, 5);
         EXPECT_TRUE(n.Ide.dhCont.IsUnset());
       }},
      {"2.00: hora de saída, referências", "2.00",
       {"B|35|1|VENDA|0|55|1|7|2012-03-04|2012-03-05|10:20:30", "B13|3512", "B14|35|1203|12345678000195|01|2|3",
        "B20a|35|1203|123|04|1|2", "B20e|52998224725", "B20i|3512CTE", "B20j|2D|001|000123"},
       [](const TNFe& n) {
         EXPECT_EQ(n.Ide.hSaiEnt, TDateTime::EncodeTime(10, 20, 30));
         ASSERT_EQ(n.Ide.NFref.Count(), 5);
         EXPECT_EQ(n.Ide.NFref[0].refNFe, "3512");
         EXPECT_EQ(n.Ide.NFref[1].RefNF.nNF, 3);
         EXPECT_EQ(n.Ide.NFref[2].RefNFP.CNPJCPF, "52998224725");
         EXPECT_EQ(n.Ide.NFref[3].refCTe, "3512CTE");
         EXPECT_EQ(n.Ide.NFref[4].RefECF.modelo, TpcnECFModRef::ECFModRef2D);
         EXPECT_EQ(n.Ide.NFref[4].RefECF.nCOO, "000123");
       }},
      {"2.00: medicamento e combustível antigos", "2.00",
       {"H|1", "K|L1|2.5|2012-01-01|2013-01-01|9.99", "L01|210203001|123|20.5|SP", "L105|1|0.5|0.50",
        "L109|1|2|3|4", "L|0|123|456|REVOLVER"},
       [](const TNFe& n) {
         const TProd& p = n.Det[0].Prod;
         ASSERT_EQ(p.med.Count(), 1);
         EXPECT_EQ(p.med[0].nLote, "L1");
         EXPECT_EQ(p.med[0].qLote, V("2.5"));
         EXPECT_EQ(p.med[0].vPMC, V("9.99"));
         EXPECT_EQ(p.comb.cProdANP, 210203001);
         EXPECT_EQ(p.comb.UFcons, "SP");
         EXPECT_EQ(p.comb.CIDE.vCIDE, V("0.5"));
         EXPECT_EQ(p.comb.ICMS.vICMSST, V("4"));
         ASSERT_EQ(p.arma.Count(), 1);
         EXPECT_EQ(p.arma[0].nSerie, "123");
         EXPECT_EQ(p.arma[0].descr, "REVOLVER");
       }},
      {"3.10: indPag, pagamento com cartão no YA", "3.10",
       {"B|35|1|VENDA|2|65", "YA|03|50.00|2|12345678000195|02|AUT"},
       [](const TNFe& n) {
         EXPECT_EQ(n.Ide.indPag, TpcnIndicadorPagamento::ipOutras);
         ASSERT_EQ(n.pag.Count(), 1);
         EXPECT_EQ(n.pag[0].vPag, V("50"));
         EXPECT_EQ(n.pag[0].tpIntegra, TtpIntegra::tiPagNaoIntegrado);
         EXPECT_EQ(n.pag[0].cAut, "AUT");
       }},
      {"4.00: medicamento e combustível novos", "4.00",
       {"H|1", "K|1234567890123|ISENTO|9.99", "LA|210203001|GLP|60|20|20|10.5|123|20.5|SP",
        "LA11|1|2|3|100.5|200.25"},
       [](const TNFe& n) {
         const TProd& p = n.Det[0].Prod;
         EXPECT_EQ(p.med[0].cProdANVISA, "1234567890123");
         EXPECT_EQ(p.med[0].nLote, "");
         EXPECT_EQ(p.comb.descANP, "GLP");
         EXPECT_EQ(p.comb.vPart, V("10.5"));
         EXPECT_EQ(p.comb.qTemp, V("20.5"));
         EXPECT_EQ(p.comb.encerrante.vEncFin, V("200.25"));
       }},
      {"PIS outros: o valor do Q07", "4.00", {"H|1", "Q05|99|1.00", "Q07|10|1.65|0.17"},
       [](const TNFe& n) { EXPECT_EQ(n.Det[0].Imposto.PIS.vPIS, V("0.17")); }},
      {"PIS outros 2.00: Q07 sem valor zera", "2.00", {"H|1", "Q05|99|1.00", "Q07|10|1.65"},
       [](const TNFe& n) { EXPECT_EQ(n.Det[0].Imposto.PIS.vPIS, Currency()); }},
      {"ISSQN 2.00 sem município do serviço", "2.00", {"H|1", "U|100|2|2|3550308|01.01|"},
       [](const TNFe& n) {
         EXPECT_EQ(n.Det[0].Imposto.ISSQN.cMunFG, 3550308);
         EXPECT_EQ(n.Det[0].Imposto.ISSQN.cMun, 0);
       }},
      {"IPI 4.00: enquadramento", "4.00", {"H|1", "O|12345678000195|SELO|2|999"},
       [](const TNFe& n) {
         EXPECT_EQ(n.Det[0].Imposto.IPI.cEnq, "999");
         EXPECT_EQ(n.Det[0].Imposto.IPI.qSelo, 2);
       }},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    TNFe nfe;
    Ler(nfe, c.versao, c.registros);
    c.conferir(nfe);
  }
}

// ---- files and code pages --------------------------------------------------------------------------

std::string Utf16(std::u16string_view s, bool bigEndian) {
  std::string r = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (const char16_t c : s) {
    const char alto = static_cast<char>(c >> 8), baixo = static_cast<char>(c & 0xFF);
    r += bigEndian ? alto : baixo;
    r += bigEndian ? baixo : alto;
  }
  return r;
}

TEST(TNFeRTXT, ArquivoEmCadaCodificacao) {
  teste::PastaDescartavel pasta("zelt_txt");
  const std::u16string texto = u"NOTA FISCAL|1\r\nA|4.00|NFe1\r\nZ||AÇÃO €\r\n";
  const struct {
    const char* nome;
    std::string bytes;
  } casos[] = {
      {"windows-1252", "NOTA FISCAL|1\r\nA|4.00|NFe1\r\nZ||A\xC7\xC3O \x80\r\n"},
      {"utf-8 com marca", "\xEF\xBB\xBFNOTA FISCAL|1\nA|4.00|NFe1\nZ||AÇÃO €"},
      {"utf-16le", Utf16(texto, false)},
      {"utf-16be", Utf16(texto, true)},
      {"quebras de linha CR", "NOTA FISCAL|1\rA|4.00|NFe1\rZ||A\xC7\xC3O \x80\r"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    const fs::path arquivo = pasta / "nota.txt";
    teste::GravarArquivo(arquivo, c.bytes);
    TNFe nfe;
    TNFeRTXT txt(nfe);
    ASSERT_TRUE(txt.CarregarArquivo(arquivo));
    EXPECT_EQ(txt.ConteudoArquivo().size(), 3u);
    ASSERT_TRUE(txt.LerTxt());
    EXPECT_EQ(nfe.infNFe.ID, "NFe1");
    EXPECT_EQ(nfe.InfAdic.infCpl, "AÇÃO €");
  }
  TNFe nfe;
  TNFeRTXT txt(nfe);
  EXPECT_FALSE(txt.CarregarArquivo(pasta / "nao-existe.txt"));
  EXPECT_FALSE(txt.LerTxt());
  teste::GravarArquivo(pasta / "partido.txt", std::string("\xFF\xFE\x00\xD8", 4));  // a lone surrogate
  EXPECT_THROW(txt.CarregarArquivo(pasta / "partido.txt"), EZeltException);
}

// The import offers every file to this reader first: a file that does not open as an NF-e TXT
// file is read no further than its first line (the first 64 KiB at most); one that does is
// read whole, however large.
TEST(TNFeRTXT, ArquivoQueNaoEhTXTParaNoCabecalho) {
  teste::PastaDescartavel pasta("zelt_txt");
  const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><NFe>" + std::string(300'000, 'x') + "</NFe>";
  std::string grande = "NOTA FISCAL|1\r\nA|4.00|NFe1\r\n";
  while (grande.size() < 300'000) grande += "Z||" + std::string(100, 'y') + "\r\n";
  std::u16string grande16(grande.begin(), grande.end());
  const struct {
    const char* nome;
    std::string bytes;
    std::size_t linhas;  // loaded
    bool lido;
  } casos[] = {
      {"XML de uma linha", xml, 1, false},
      {"XML de várias linhas", SubstituirTudo(xml, "x", "x\n"), 1, false},
      {"primeira linha que não termina nos primeiros 64 KiB", "NOTA FISCAL|" + xml + "\r\nA|4.00|NFe1\r\n", 1, false},
      {"TXT grande", grande, 2 + (grande.size() - 28) / 105, true},
      {"TXT grande em UTF-16", Utf16(grande16, false), 2 + (grande.size() - 28) / 105, true},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    const fs::path arquivo = pasta / "arquivo";
    teste::GravarArquivo(arquivo, c.bytes);
    TNFe nfe;
    TNFeRTXT txt(nfe);
    ASSERT_TRUE(txt.CarregarArquivo(arquivo));
    EXPECT_EQ(txt.ConteudoArquivo().size(), c.linhas);
    EXPECT_LE(txt.ConteudoArquivo()[0].size(), 64u * 1024u);
    EXPECT_EQ(txt.LerTxt(), c.lido);
  }
}

// An NF-e carries at most 990 items: a file of more is refused before the document changes,
// the hostile one of sixteen thousand five-byte item lines included.
TEST(TNFeRTXT, MaisDe990ItensRecusaOArquivo) {
  for (const std::size_t n : {990u, 991u, 16'000u}) {
    SCOPED_TRACE(n);
    std::vector<std::string> registros(n, "H|1|");
    registros[0] = "h|1|";  // record ids have no letter case
    TNFe nfe;
    TNFeRTXT txt(nfe);
    txt.ConteudoArquivo() = Arquivo("4.00", registros);
    if (n <= TNFeRTXT::kMaximoItens) {
      EXPECT_TRUE(txt.LerTxt());
      EXPECT_EQ(nfe.Det.Count(), static_cast<int>(n));
      continue;
    }
    EXPECT_EQ(MensagemDe([&] { txt.LerTxt(); }),
              "Arquivo TXT com " + std::to_string(n) + " itens: uma NF-e tem no máximo 990 itens");
    EXPECT_TRUE(nfe == TNFe());
  }
}

// ---- a whole document ------------------------------------------------------------------------------

class TNFeRTXTDocumento : public ::testing::Test {
 protected:
  static std::string Xml(TNFe nfe) {
    teste::AssinaturaProvisoria(nfe);
    TNFeXmlWriter w(nfe);
    w.Opcoes().GerarTagAssinatura = TpcnTagAssinatura::taSempre;
    w.GerarXml();
    return w.Document().SaveToXml();
  }

  teste::FusoPorEstado FFuso;
};

TEST_F(TNFeRTXTDocumento, ArquivoCompletoDa400DaONFeDeExemploQueOSchemaAceita) {
  TNFe lida;
  TNFeRTXT txt(lida);
  ASSERT_TRUE(txt.CarregarArquivo(fs::path(ZELT_SOURCE_DIR) / "tests/fixtures/nfe_txt/nfe_exemplo_4.00.txt"));
  ASSERT_TRUE(txt.LerTxt());

  TNFe esperada = fixtures::NFeExemplo();
  esperada.infNFe.ID = "NFe35240534567890000130550010000045211739201458";
  // Fields an ICMS record lacks are stored as their conversion makes the empty code.
  bool ok = false;
  for (TDetCollectionItem& det : esperada.Det) {
    det.Imposto.ICMS.motDesICMS = MotivoDesoneracaoICMSDoCodigo(ok, "");
    if (det.Imposto.ICMS.CST == TpcnCSTIcms::cst00)
      det.Imposto.ICMS.modBCST = DeterminacaoBaseIcmsSTDoCodigo(ok, "");
  }
  EXPECT_TRUE(lida.Ide == esperada.Ide);
  EXPECT_TRUE(lida.Emit == esperada.Emit);
  EXPECT_TRUE(lida.Dest == esperada.Dest);
  EXPECT_TRUE(lida.Det == esperada.Det);
  EXPECT_TRUE(lida.Total == esperada.Total);
  EXPECT_TRUE(lida.Transp == esperada.Transp);
  EXPECT_TRUE(lida.Cobr == esperada.Cobr);
  EXPECT_TRUE(lida.pag == esperada.pag);
  EXPECT_TRUE(lida == esperada);
  const std::string xml = Xml(lida);
  EXPECT_EQ(xml, Xml(esperada));
  EXPECT_EQ(teste::ErrosDoXmllint(xml, teste::Schema("PL_009_V4", "nfe_v4.00.xsd")), "");
}

}  // namespace
}  // namespace zelt
