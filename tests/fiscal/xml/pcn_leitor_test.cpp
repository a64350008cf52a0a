// tests/fiscal/xml/pcn_leitor_test.cpp
// The string reader: cutting groups and repeated items out of a distribution answer, typed
// fields (one table of group text, type and expected value), attributes in both quote kinds,
// the group stack, loading files; and a message written by the generator read back field by
// field.
#include "fiscal/xml/pcn_leitor.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>

#include "fiscal/xml/pcn_gerador.hpp"
#include "platform/core/exceptions.hpp"
#include "support/arquivos_temporarios.hpp"

namespace zelt {
namespace {

using T = TpcnTipoCampo;

// Builds both the answer and the expected cuts, so the comparisons are exact down to the kind of
// quote. The zeros are a fixed prefix: n has to be a single digit or the NSU grows wider than the
// others.
std::string DocZip(int n, bool apostrofos = false) {
  const std::string nsu = "00000000000000" + std::to_string(n);
  const char q = apostrofos ? '\'' : '"';
  return std::string("<docZip NSU=") + q + nsu + q + " schema=" + q + "resNFe_v1.01.xsd" + q +
         ">H4sIAAAA" + std::to_string(n) + "</docZip>";
}

// A distribution answer with four docZip, the second written with apostrophes.
std::string RespostaDistribuicao() {
  // The tag is written CStat although the reads ask for cStat, and blanks follow the last closing
  // tag, so a cut that ran past the tag would be noticed.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
         "<retDistDFeInt versao=\"1.01\" xmlns=\"http://www.portalfiscal.inf.br/nfe\">"
         "<tpAmb>2</tpAmb><verAplic>1.5.11</verAplic><CStat>138</CStat>"
         "<xMotivo>Documento(s) localizado(s)</xMotivo>"
         "<dhResp>2024-05-06T07:08:09-03:00</dhResp><ultNSU>000000000000004</ultNSU>"
         "<loteDistDFeInt>" +
         DocZip(1) + DocZip(2, true) + DocZip(3) + DocZip(4) +
         "</loteDistDFeInt></retDistDFeInt>  \r\n";
}

// rExtrai(n, tag) searches the text of level n-1, level 1 being cut from the whole text, and
// stores the result both as level n and as the current group. rCampo and rAtributo then read the
// current group only, so each read depends on the cut made last.
TEST(TLeitor, ExtraiGrupoEItensRepetidos) {
  TLeitor l;
  const std::string resposta = RespostaDistribuicao();
  l.SetArquivo(resposta);

  const auto grupo = l.rExtrai(1, "retDistDFeInt");
  ASSERT_EQ(grupo.rfind("<retDistDFeInt versao=\"1.01\"", 0), 0u);
  EXPECT_TRUE(grupo.ends_with("</loteDistDFeInt></retDistDFeInt>"));
  EXPECT_EQ(l.Grupo(), grupo);
  EXPECT_EQ(l.Nivel(1), grupo);
  EXPECT_EQ(l.rCampo(T::tcStr, "cStat").ComoTexto(), "138") << "field tags ignore letter case";
  // The value is text padded with zeros; read as an integer it loses them.
  EXPECT_EQ(l.rCampo(T::tcInt64, "ultNSU").ComoInteiro(), 4);
  // Without a tag name the attribute is looked up in the whole current group. The XML declaration
  // was left outside by the cut.
  EXPECT_EQ(l.rAtributo("versao"), "1.01");

  // Items in order, then an earlier one again, then one past the end.
  for (int item : {1, 2, 3, 4, 2}) {
    SCOPED_TRACE(item);
    // The second item is expected back with its apostrophes, as a cut returns the source text
    // unchanged. Asking for item 2 after item 4 also shows that the search can go backwards.
    EXPECT_EQ(l.rExtrai(2, "docZip", "", item), DocZip(item, item == 2));
    EXPECT_EQ(l.rAtributo("NSU", "docZip"), "00000000000000" + std::to_string(item));
    EXPECT_EQ(l.rAtributo("schema"), "resNFe_v1.01.xsd");
  }
  // Four items exist, so the fifth gives an empty text. The current group becomes empty with it,
  // and reads after a failed cut find nothing, while the level still holds item 2, the last good
  // cut.
  EXPECT_EQ(l.rExtrai(2, "docZip", "", 5), "");
  EXPECT_EQ(l.Grupo(), "");
  EXPECT_EQ(l.Nivel(2), DocZip(2, true)) << "a failed cut keeps the level's text";

  // Tags of rExtrai are case-sensitive; the level before must exist.
  EXPECT_EQ(l.rExtrai(1, "retdistdfeint"), "");
  EXPECT_THROW(l.rExtrai(11, "docZip"), EListError);
  // Levels count from 1, so 0 is refused with an exception, whereas a tag that is not found only
  // gives an empty text.
  EXPECT_THROW(l.rExtrai(0, "docZip"), EListError);

  // A new text restarts the item count.
  l.SetArquivo("<a><b>x</b><b>y</b></a>");
  // Level 2 is cut out of level 1, so "a" of the new text has to be cut before "b" can be asked
  // for.
  l.rExtrai(1, "a");
  EXPECT_EQ(l.rExtrai(2, "b", "", 2), "<b>y</b>");
}

// Values are compared through ComoTexto, which brings them to one form: decimals with a point,
// dates as ISO date and time. A tag that is absent gives a neutral value, 0 for an integer and
// empty for text, so the caller cannot tell it from a tag that holds this value.
TEST(TLeitor, CampoTipado) {
  struct Caso {
    const char* nome;
    std::string grupo;
    T tipo;
    std::string_view tag;
    std::string_view esperado;  // ComoTexto of the value
    // A tag name at which the search ends. cStat inside protNFe is then not found, while one
    // before it is, so the status of the answer cannot be mixed up with that of the protocol.
    std::string_view parada = "";
  };
  // The offset in 07:08:09-03:00 is dropped and not applied, so the local time stays as written.
  // Times alone rest on the zero date, 1899-12-30. Unreadable seconds count as 00. Text is trimmed
  // and its references decoded, &#233; to é and &#x41; to A, while unknown ones such as &foo; stay
  // as they are; tcEsp decodes nothing.
  const Caso casos[] = {
      {"texto", "<a><cStat>138</cStat></a>", T::tcStr, "CSTAT", "138"},
      {"referencias", "<x> A &amp; B &#233;&eacute;&#x41;&Ccedil; &foo; &#xZZ; </x>", T::tcStr,
       "x", "A & B ééAÇ &foo; &#xZZ;"},
      {"especial sem decodificar", "<x>A &amp; B</x>", T::tcEsp, "x", "A &amp; B"},
      {"com atributos", "<cStat versao=\"1\">138</cStat>", T::tcStr, "cStat", "138"},
      {"ausente", "<a></a>", T::tcStr, "cStat", ""},
      {"auto-fechado", "<a><x/></a>", T::tcStr, "x", ""},
      {"parada antes", "<a><protNFe><cStat>100</cStat></protNFe></a>", T::tcStr, "cStat", "",
       "protNFe"},
      {"parada depois", "<a><cStat>104</cStat><protNFe><cStat>100</cStat></protNFe></a>",
       T::tcStr, "cStat", "104", "protNFe"},
      {"inteiro ausente", "<a></a>", T::tcInt, "n", "0"},
      {"inteiro negativo", "<n>-5</n>", T::tcInt, "n", "-5"},
      {"inteiro com sinal", "<n>+7</n>", T::tcInt, "n", "7"},
      {"inteiro 64", "<n>5000000000</n>", T::tcInt64, "n", "5000000000"},
      {"decimal com vírgula", "<v>1234,56</v>", T::tcDe2, "v", "1234.56"},
      {"decimal negativo", "<v>-0,5</v>", T::tcDe2, "v", "-0.5"},
      {"data", "<d>2024-05-06</d>", T::tcDat, "d", "2024-05-06T00:00:00"},
      {"data vazia", "<d></d>", T::tcDat, "d", ""},
      {"data CFe", "<d>20240506</d>", T::tcDatCFe, "d", "2024-05-06T00:00:00"},
      {"vencimento", "<d>06/05/2024</d>", T::tcDatVcto, "d", "2024-05-06T00:00:00"},
      {"data boleto", "<d>06052024</d>", T::tcDatBol, "d", "2024-05-06T00:00:00"},
      {"data e hora com fuso", "<d>2024-05-06T07:08:09-03:00</d>", T::tcDatHor, "d",
       "2024-05-06T07:08:09"},
      {"data e hora com barras", "<d>06/05/2024 07:08:09</d>", T::tcDatHor, "d",
       "2024-05-06T07:08:09"},
      {"data e hora com barras juntas", "<d>06/05/202407:08:09</d>", T::tcDatHor, "d",
       "2024-05-06T07:08:09"},
      {"segundos ilegiveis", "<d>2024-05-06T07:08:xx</d>", T::tcDatHor, "d",
       "2024-05-06T07:08:00"},
      {"data e hora CFe", "<d>20240506070809</d>", T::tcDatHorCFe, "d", "2024-05-06T07:08:09"},
      {"hora", "<h>07:08:09</h>", T::tcHor, "h", "1899-12-30T07:08:09"},
      {"hora CFe", "<h>070809</h>", T::tcHorCFe, "h", "1899-12-30T07:08:09"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    TLeitor l;
    // Sets the search text directly, without a loaded document or a cut.
    l.SetGrupo(c.grupo);
    EXPECT_EQ(l.rCampo(c.tipo, c.tag, c.parada).ComoTexto(), c.esperado);
  }

  // A number that is not in the layout's form is an error naming the tag, never a guess.
  struct Invalido { const char* Grupo; T Tipo; const char* Mensagem; };
  // 5000000000 is refused here as tcInt but accepted above as tcInt64, since it passes 32 bits. A
  // whole value with decimals, 15.00, is no integer either. Decimals take one separator, point or
  // comma, and no thousands mark, so 1.234,56 fails where 1234,56 is read.
  const Invalido invalidos[] = {
      {"<n>1e3</n>", T::tcInt, "'1e3' não é um valor inteiro válido em n"},
      {"<n>12abc34</n>", T::tcInt64, "'12abc34' não é um valor inteiro válido em n"},
      {"<n>15.00</n>", T::tcInt, "'15.00' não é um valor inteiro válido em n"},
      {"<n>5000000000</n>", T::tcInt, "'5000000000' não é um valor inteiro válido em n"},
      {"<n>-</n>", T::tcInt, "'-' não é um valor inteiro válido em n"},
      {"<n>12.5.6</n>", T::tcDe2, "'12.5.6' não é um valor numérico válido em n"},
      {"<n>1.234,56</n>", T::tcDe2, "'1.234,56' não é um valor numérico válido em n"},
      {"<n>NaN</n>", T::tcDe4, "'NaN' não é um valor numérico válido em n"},
      {"<n>1 000</n>", T::tcDe2, "'1 000' não é um valor numérico válido em n"},
      {"<n>abc</n>", T::tcDe2, "'abc' não é um valor numérico válido em n"},
  };
  for (const Invalido& c : invalidos) {
    SCOPED_TRACE(c.Grupo);
    TLeitor l;
    l.SetGrupo(c.Grupo);
    try {
      // A try block instead of EXPECT_THROW, because the message is compared as well; reaching the
      // next line means that nothing was thrown.
      l.rCampo(c.Tipo, "n");
      ADD_FAILURE() << "lido";
    } catch (const EConvertError& e) {
      EXPECT_EQ(std::string(e.what()), c.Mensagem);
    }
  }

  TLeitor l;
  l.SetGrupo("<vNF>1234.5678</vNF><q>12345</q><e>x1</e><b>true</b><d>2024-13-06</d><t>ab</t>");
  EXPECT_EQ(l.rCampo(T::tcDe4, "vNF").ComoCurrency(), Currency::FromString("1234.5678"));
  // From here on decimals are read as bare digits, and the field type says how many of them are
  // decimals: 12345 gives 123.45 as tcDe2 and 0.012345 as tcDe6.
  l.FloatIsIntString = true;
  EXPECT_DOUBLE_EQ(l.rCampo(T::tcDe2, "q").ComoDouble(), 123.45);
  EXPECT_DOUBLE_EQ(l.rCampo(T::tcDe6, "q").ComoDouble(), 0.012345);
  EXPECT_THROW(l.rCampo(T::tcDe2, "e"), EConvertError);
  // Month 13 has the right shape but is no date, and it throws just as the text "ab" does; only an
  // empty date is accepted as unset.
  EXPECT_THROW(l.rCampo(T::tcDat, "d"), EConvertError);
  EXPECT_THROW(l.rCampo(T::tcDat, "t"), EConvertError);
  try {
    // The generator writes tcBoolStr, but the reader refuses the type even for "true". The message
    // shows the tag in capitals.
    l.rCampo(T::tcBoolStr, "b");
    ADD_FAILURE() << "tcBoolStr read";
  } catch (const EZeltException& e) {
    EXPECT_STREQ(e.what(), "Tag <B> com conteúdo inválido. true");
  }
}

TEST(TLeitor, AtributosEPilhaDeGrupos) {
  TLeitor l;
  // The text mixes the cases that matter: apostrophes, double quotes, an empty value, references
  // inside a value and a value without quotes.
  l.SetArquivo("<protNFe versao='4.00'><infProt Id=\"ID135\" x=\"a &amp; &#x41;&lt;\">"
               "<a b=\"\"/><c dd=sem/></infProt></protNFe>");
  l.GroupRestore();
  EXPECT_EQ(l.Grupo(), l.Arquivo()) << "an empty stack restores the whole text";
  struct Caso {
    std::string_view atributo, tag, esperado;
  };
  // Naming a tag limits the search to it: versao belongs to protNFe and is not found in infProt. A
  // trailing equals sign in the name is accepted. An attribute without quotes, an absent one and a
  // blank name give an empty text instead of an error.
  constexpr Caso casos[] = {
      {"versao", "", "4.00"},     {"versao=", "", "4.00"},   {"Id", "infProt", "ID135"},
      {"versao", "infProt", ""},  {"x", "", "a & A<"},       {"b", "", ""},
      {"dd", "", ""},              {"ausente", "", ""},       {" ", "", ""},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.atributo) + "/" + std::string(c.tag));
    EXPECT_EQ(l.rAtributo(c.atributo, c.tag), c.esperado);
  }

  l.rExtrai(1, "infProt");
  // Saves the current group so that a nested cut, even one that fails and empties it, can be
  // undone.
  l.GroupStore();
  l.rExtrai(2, "a");
  EXPECT_EQ(l.Grupo(), "");  // "<a b=...>" has no closing tag: nothing to cut
  // False restores the group but leaves it on the stack, which is why the later call with true
  // finds it again. That call removes it, and the next one falls back to the whole text.
  l.GroupRestore(false);
  EXPECT_TRUE(l.Grupo().starts_with("<infProt Id="));
  l.SetGrupo("outro");
  l.GroupRestore(true);
  EXPECT_TRUE(l.Grupo().starts_with("<infProt Id="));
  l.GroupRestore(true);
  EXPECT_EQ(l.Grupo(), l.Arquivo());

  // Positions count from 1, so 0 can mean "not found": in xabyab the last "ab" starts at the fifth
  // character.
  EXPECT_EQ(TLeitor::PosLast("ab", "xabyab"), 5u);
  EXPECT_EQ(TLeitor::PosLast("z", "xabyab"), 0u);
  l.SetGrupo("<dest><CPF>12345678909</CPF></dest>");
  // With no CNPJ in the group the CPF is returned.
  EXPECT_EQ(l.rCampoCNPJCPF(), "12345678909");
}

TEST(TLeitor, CarregaArquivoComLinhasEmCRLF) {
  teste::PastaDescartavel pasta("zelt_leitor");
  const auto caminho = pasta / "carregar.xml";
  // The file begins with a UTF-8 byte order mark, mixes a bare LF with CR LF and has no line end
  // after the last line.
  teste::GravarArquivo(caminho, "\xEF\xBB\xBF<a>\n<b>1</b>\r\n<c>2</c>");
  TLeitor l;
  EXPECT_TRUE(l.CarregarArquivo(caminho));
  // Loading from a path drops the mark, turns line ends into CR LF and adds one at the end, so the
  // text may differ from the bytes on disk.
  EXPECT_EQ(l.Arquivo(), "<a>\r\n<b>1</b>\r\n<c>2</c>\r\n");
  std::filesystem::remove(caminho);
  EXPECT_THROW(l.CarregarArquivo(caminho), EZeltException);

  std::istringstream fluxo("<a>\n</a>");
  EXPECT_TRUE(l.CarregarArquivo(fluxo));
  // A stream is taken unchanged: the LF stays alone and nothing is added at the end.
  EXPECT_EQ(l.Arquivo(), "<a>\n</a>");
}

// What the generator writes, the reader reads back, with and without indentation.
TEST(TLeitor, LeDeVoltaOQueOGeradorEscreve) {
  const TDateTime momento = TDateTime::EncodeDateTime(2024, 5, 6, 7, 8, 9);
  for (bool identar : {false, true}) {
    SCOPED_TRACE(identar);
    TGerador g;
    g.Opcoes.IdentarXML = identar;
    // Accents have to be kept, or the generator would write "Sao" for "São" and the comparison
    // would fail through no fault of the reader.
    g.Opcoes.RetirarAcentos = false;
    g.wGrupo("retConsReciNFe versao=\"4.00\"");
    // The markup characters and quotes force the generator to escape and the reader to decode; an
    // error on either side changes the text.
    g.wCampo(T::tcStr, "1", "xMotivo", 1, 255, 1, "Lote <processado> & \"conferido\" em São Paulo");
    g.wCampo(T::tcInt, "2", "cStat", 3, 3, 1, 104);
    g.wCampo(T::tcInt, "3", "cMsg", 1, 4, 1, -7);
    g.wCampo(T::tcInt64, "4", "nRec", 15, 15, 1, std::int64_t{351000000000001});
    g.wCampo(T::tcDe2, "5", "vNF", 1, 15, 1, Currency::FromString("1234.5"));
    g.wCampo(T::tcDe4, "6", "vDesc", 1, 15, 1, -0.1234);
    g.wCampo(T::tcDatHor, "7", "dhRecbto", 19, 19, 1, momento);
    g.wCampo(T::tcDat, "8", "dEmi", 10, 10, 1, momento.DateOf());
    g.wCampo(T::tcHor, "9", "hSai", 8, 8, 1, momento.TimeOf());
    g.wCampo(T::tcDatVcto, "10", "dVenc", 10, 10, 1, momento.DateOf());
    g.wCampo(T::tcDatHorCFe, "11", "dhCFe", 14, 14, 1, momento);
    g.wGrupo("/retConsReciNFe");
    // An alert would mean that a limit does not fit its value, so the test stops before blaming
    // the reader.
    ASSERT_TRUE(g.ListaDeAlertas.empty()) << g.ListaDeAlertas.front();

    TLeitor l;
    l.SetArquivo(g.ArquivoFormatoXML);
    // Fatal when empty, because the reads below depend on the current group that this cut sets.
    ASSERT_NE(l.rExtrai(1, "retConsReciNFe"), "");
    EXPECT_EQ(l.rAtributo("versao"), "4.00");
    EXPECT_EQ(l.rCampo(T::tcStr, "xMotivo").ComoTexto(),
              "Lote <processado> & \"conferido\" em São Paulo");
    EXPECT_EQ(l.rCampo(T::tcInt, "cStat").ComoInteiro(), 104);
    EXPECT_EQ(l.rCampo(T::tcInt, "cMsg").ComoInteiro(), -7);
    EXPECT_EQ(l.rCampo(T::tcInt64, "nRec").ComoInteiro(), 351000000000001);
    EXPECT_EQ(l.rCampo(T::tcDe2, "vNF").ComoCurrency(), Currency::FromString("1234.5"));
    // Written from a double and read as Currency: four decimals fit both, so the comparison can be
    // exact.
    EXPECT_EQ(l.rCampo(T::tcDe4, "vDesc").ComoCurrency(), Currency::FromString("-0.1234"));
    // Shows the whole date and time as text, so a stray time in a date field, or a date in a time
    // field, is noticed as well.
    const auto iso = [&](T tipo, std::string_view tag) {
      return l.rCampo(tipo, tag).ComoDataHora().ToIsoDateTime();
    };
    EXPECT_EQ(iso(T::tcDatHor, "dhRecbto"), "2024-05-06T07:08:09");
    EXPECT_EQ(iso(T::tcDat, "dEmi"), "2024-05-06T00:00:00");
    EXPECT_EQ(iso(T::tcHor, "hSai"), "1899-12-30T07:08:09");
    EXPECT_EQ(iso(T::tcDatVcto, "dVenc"), "2024-05-06T00:00:00");
    EXPECT_EQ(iso(T::tcDatHorCFe, "dhCFe"), "2024-05-06T07:08:09");
  }
}

}  // namespace
}  // namespace zelt
