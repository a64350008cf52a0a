// tests/fiscal/xml/pcn_gerador_test.cpp
// The text generator: groups with and without indentation, the typed-field rule (one table
// of type, limits, occurrence, value and options against the text written and the alert
// raised), the alert line pattern, the CNPJ/CPF fields, the TXT side and saving.
#include "fiscal/xml/pcn_gerador.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/currency.hpp"
#include "platform/core/datetime.hpp"
#include "platform/core/exceptions.hpp"
#include "support/arquivos_temporarios.hpp"

namespace zelt {
namespace {

using T = TpcnTipoCampo;

// wGrupo takes the tag text as given, attributes included, and a leading slash makes the call
// write a closing tag. Opening and closing are separate calls, so the caller has to pair them.
// Without indentation nothing at all stands between the tags.
TEST(TGerador, GrupoComAtributoComESemIdentacao) {
  TGerador g;
  g.wGrupo("consReciNFe versao=\"4.00\"");
  g.wGrupo("/consReciNFe");
  EXPECT_EQ(g.ArquivoFormatoXML, "<consReciNFe versao=\"4.00\"></consReciNFe>");

  TGerador i;
  // Indentation has to be on before the first group is written. Each open group then adds three
  // spaces, so tpAmb, inside two groups, starts after six. A field keeps its tags and value on one
  // line, so the added blanks never become part of a value.
  i.Opcoes.IdentarXML = true;
  i.wGrupo("consReciNFe versao=\"4.00\"");
  i.wGrupo("nRec");
  i.wCampo(T::tcStr, "BP03", "tpAmb", 1, 1, 1, "2");
  // Occurrence 1 makes an empty value come out as a self-closed tag on its own line instead of
  // being left out.
  i.wCampo(T::tcStr, "BP04", "vazio", 1, 1, 1, "");
  i.wGrupo("/nRec");
  i.wGrupo("/consReciNFe");
  EXPECT_EQ(i.ArquivoFormatoXML,
            "<consReciNFe versao=\"4.00\">\r\n"
            "   <nRec>\r\n"
            "      <tpAmb>2</tpAmb>\r\n"
            "      <vazio/>\r\n"
            "   </nRec>\r\n"
            "</consReciNFe>\r\n");
  // A closing tag removes its plain opening from the level path, not one with attributes.
  EXPECT_EQ(i.TagNivel(), "<consReciNFe versao=\"4.00\">");
}

// The rows fill this struct by position, so the order of the members is part of the table: a new
// member belongs at the end, with a default, or the existing rows shift. The defaults match the
// plain call, which lets most rows stop after the alert.
struct CasoCampo {
  const char* nome;
  T tipo;
  std::int16_t min, max, ocorrencias;
  // The C++ type of the literal matters as much as the field type: the same column takes text,
  // integers, doubles, Currency, booleans and dates, and the generator converts each one to the
  // form the field type asks for.
  TValorCampo valor;
  std::string_view xml;     // text appended
  std::string_view alerta;  // message at the end of the alert line, "" for none
  char decimal = '.';
  bool suprimir = false;
  // False switches off the text treatment: "A & B" then stays as it is instead of becoming "A
  // &amp; B".
  bool parse = true;
  // False makes an empty field come out as an opening and a closing tag instead of the short
  // self-closed form.
  bool resumido = true;
  // Blanks around the attribute text do not matter: with or without them the tag comes out as <x
  // a="1">, with a single blank.
  std::string_view atributo = "";
};

// Limits count characters of the finished text. "Conceição" has nine characters but eleven UTF-8
// bytes and passes a maximum of 9; 123.45 counts six with its separator and fails a maximum of 4.
// A text outside the limits is still written, and the alert is the only sign of it. Numbers are
// padded with zeros up to the minimum instead, so 7 with minimum 3 gives 007. Halves round away
// from zero: 1.125 gives 1,13 and 2.25 gives 2.3.
TEST(TGerador, RegraDoCampoPorTipo) {
  // This date has no time part, so it also serves as midnight: in an optional tcHor field it
  // counts as empty and nothing is written.
  const TDateTime dia = TDateTime::EncodeDate(2024, 5, 6);
  const TDateTime momento = TDateTime::EncodeDateTime(2024, 5, 6, 7, 8, 9);
  // The occurrence decides what happens to an empty value: 1 writes the empty tag and raises an
  // alert, 0 and -1 write nothing and stay silent. A numeric zero counts as empty only when
  // optional; with occurrence 1 it is written as 0 or 0.00 without an alert. Integers that cannot
  // be read, or that pass 32 bits in a tcInt field, become 0, also without an alert. An unset
  // TDateTime behaves like an empty text.
  const CasoCampo casos[] = {
      {"texto", T::tcStr, 1, 1, 1, "2", "<x>2</x>", ""},
      {"vazio obrigatorio", T::tcStr, 1, 10, 1, "", "<x/>", "Nenhum valor informado."},
      {"vazio opcional", T::tcStr, 1, 10, 0, "", "", ""},
      {"nunca", T::tcStr, 1, 10, -1, "", "", ""},
      {"um caractere abaixo do minimo", T::tcStr, 2, 10, 1, "A", "<x>A</x>",
       "Tamanho menor que o mínimo permitido [A]."},
      {"acima do maximo", T::tcStr, 1, 3, 1, "ABCD", "<x>ABCD</x>",
       "Tamanho maior que o máximo permitido [ABCD]."},
      {"tamanho em caracteres", T::tcStr, 1, 9, 1, "Conceição", "<x>Conceicao</x>", ""},
      {"escapado", T::tcStr, 1, 10, 1, "A & B", "<x>A &amp; B</x>", ""},
      {"sem filtro", T::tcStr, 1, 10, 1, "A & B", "<x>A & B</x>", "", '.', false, false},
      {"brancos", T::tcStr, 1, 20, 1, "  a   b \r\n c ", "<x>a b  c</x>", ""},
      {"especial", T::tcEsp, 1, 10, 1, "12A", "<x>12A</x>", "Conteúdo inválido."},
      {"original", T::tcStrOrig, 1, 10, 1, " a ", "<x> a </x>", "", '.', false, false},
      {"numero texto", T::tcNumStr, 4, 4, 1, "12", "<x>0012</x>", ""},
      {"inteiro com zeros", T::tcInt, 3, 3, 1, 7, "<x>007</x>", ""},
      {"inteiro zero opcional", T::tcInt, 2, 4, 0, 0, "", ""},
      {"inteiro zero obrigatorio", T::tcInt, 1, 4, 1, 0, "<x>0</x>", ""},
      {"inteiro de letras", T::tcInt, 1, 4, 1, "abc", "<x>0</x>", ""},
      {"inteiro negativo", T::tcInt, 1, 4, 1, -15, "<x>-15</x>", ""},
      {"inteiro fora de 32 bits", T::tcInt, 1, 12, 1, std::int64_t{5000000000}, "<x>0</x>", ""},
      {"inteiro 64", T::tcInt64, 1, 15, 1, std::int64_t{351000000000001}, "<x>351000000000001</x>",
       ""},
      {"decimal zero obrigatorio", T::tcDe2, 1, 15, 1, 0.0, "<x>0.00</x>", ""},
      {"decimal zero opcional", T::tcDe2, 1, 15, 0, 0.0, "", ""},
      {"decimal virgula", T::tcDe2, 1, 15, 1, 1.125, "<x>1,13</x>", "", ','},
      {"uma casa", T::tcDe1, 1, 15, 1, 2.25, "<x>2.3</x>", ""},
      {"suprimir decimais", T::tcDe4, 1, 15, 1, 3.0, "<x>3</x>", "", '.', true},
      {"suprimir nao inteiro", T::tcDe4, 1, 15, 1, 3.25, "<x>3.2500</x>", "", '.', true},
      {"moeda", T::tcDe2, 1, 15, 1, Currency::FromString("0.285"), "<x>0.29</x>", ""},
      {"moeda dez casas", T::tcDe10, 1, 15, 1, Currency::FromString("1.5"), "<x>1.5000000000</x>",
       ""},
      {"negativo", T::tcDe2, 1, 15, 1, -1.5, "<x>-1.50</x>", ""},
      {"separador conta no maximo", T::tcDe2, 1, 4, 1, 123.45, "<x>123.45</x>",
       "Tamanho maior que o máximo permitido [123.45]."},
      {"decimal de texto invalido", T::tcDe2, 1, 15, 1, "abc", "<x>0.00</x>", ""},
      {"data", T::tcDat, 10, 10, 1, dia, "<x>2024-05-06</x>", ""},
      {"data nao informada", T::tcDat, 10, 10, 1, TDateTime(), "<x/>", "Nenhum valor informado."},
      {"data e hora", T::tcDatHor, 19, 19, 1, momento, "<x>2024-05-06T07:08:09</x>", ""},
      {"data CFe", T::tcDatCFe, 8, 8, 1, dia, "<x>20240506</x>", ""},
      {"data e hora CFe", T::tcDatHorCFe, 14, 14, 1, momento, "<x>20240506070809</x>", ""},
      {"vencimento", T::tcDatVcto, 10, 10, 1, dia, "<x>06/05/2024</x>", ""},
      {"hora", T::tcHor, 8, 8, 1, momento, "<x>07:08:09</x>", ""},
      {"hora CFe", T::tcHorCFe, 6, 6, 1, momento, "<x>070809</x>", ""},
      {"meia-noite opcional", T::tcHor, 8, 8, 0, dia, "", ""},
      {"booleano", T::tcBoolStr, 1, 5, 1, true, "<x>true</x>", ""},
      {"vazio por extenso com atributo", T::tcStr, 1, 5, 1, "", "<x a=\"1\"></x>",
       "Nenhum valor informado.", '.', false, true, false, "a=\"1\""},
      {"atributo", T::tcStr, 1, 5, 1, "v", "<x a=\"1\">v</x>", "", '.', false, true, true,
       " a=\"1\" "},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    // A new generator for each row, because text and alerts accumulate in the object and one row
    // would show up in the next.
    TGerador g;
    g.Opcoes.DecimalChar = c.decimal;
    g.Opcoes.SuprimirDecimais = c.suprimir;
    g.Opcoes.TagVaziaNoFormatoResumido = c.resumido;
    g.wCampo(c.tipo, "Z01", "x", c.min, c.max, c.ocorrencias, c.valor, "Campo", c.parse,
             c.atributo);
    EXPECT_EQ(g.ArquivoFormatoXML, c.xml);
    if (c.alerta.empty()) {
      // The streamed front() is evaluated only when the check fails, which means the list has an
      // element to show.
      EXPECT_TRUE(g.ListaDeAlertas.empty()) << g.ListaDeAlertas.front();
    } else {
      // ASSERT leaves the test when the count is wrong, so the element read below exists.
      ASSERT_EQ(g.ListaDeAlertas.size(), 1u);
      // No group is open here, so the path between "TAG:" and " ID:" is empty. "Campo" is the
      // description passed to wCampo.
      EXPECT_EQ(g.ListaDeAlertas[0], "TAG: ID:Z01/x(Campo) - " + std::string(c.alerta));
    }
  }
}

// Unlike numbers, which fall back to 0, a text that is not a date or a boolean throws. The minimum
// is 0 so that length plays no part.
TEST(TGerador, ValorQueNaoViraDataOuBooleanoLevanta) {
  TGerador g;
  EXPECT_THROW(g.wCampo(T::tcDat, "Z", "x", 0, 10, 1, "ontem"), EConvertError);
  EXPECT_THROW(g.wCampo(T::tcBoolStr, "Z", "x", 0, 5, 1, "talvez"), EConvertError);
  g.wCampo(T::tcDat, "Z", "x", 0, 10, 1, "2024-05-06");
  // The exact text also shows that the two calls that threw had appended nothing.
  EXPECT_EQ(g.ArquivoFormatoXML, "<x>2024-05-06</x>");
}

// The alert names the open groups in order, outermost first, so that a field can be located in a
// long document. The path is kept apart from the written text and changes with each wGrupo call.
TEST(TGerador, LinhaDeAlertaComCaminhoDosGruposEPrefixo) {
  TGerador g;
  g.wGrupo("distDFeInt");
  g.wGrupo("consNSU");
  g.wCampo(T::tcStr, "A10", "NSU", 1, 15, 1, "", "NSU específico");
  ASSERT_EQ(g.ListaDeAlertas.size(), 1u);
  EXPECT_EQ(g.ListaDeAlertas[0],
            "TAG:<distDFeInt><consNSU> ID:A10/NSU(NSU específico) - Nenhum valor informado.");

  // A closing "det..." group cuts the path at its "<det"; the prefix goes before every name.
  TGerador p;
  // The pattern replaces the whole alert line. The default one ends in a period that this one
  // lacks, so the message below comes without it.
  p.Opcoes.FormatoAlerta = "%TAGNIVEL%|%TAG%|%MSG%";
  p.wGrupo("NFe");
  p.wGrupo("det nItem=\"1\"");
  p.wGrupo("prod");
  // prod is still open when det closes. The path drops everything from "<det" on, which leaves
  // <NFe>, but the written text is not repaired: prod stays without a closing tag.
  p.wGrupo("/det");
  p.wCampo(T::tcStr, "X", "a", 1, 1, 1, "");
  EXPECT_EQ(p.ArquivoFormatoXML, "<NFe><det nItem=\"1\"><prod></det><a/>");
  ASSERT_EQ(p.ListaDeAlertas.size(), 1u);
  EXPECT_EQ(p.ListaDeAlertas[0], "<NFe>|a|Nenhum valor informado");

  TGerador q;
  // The prefix has to be set before the first group, as tags already written are not revisited.
  // Names are passed without it, in closing calls too.
  q.Prefixo = "ds:";
  q.wGrupo("Signature");
  q.wCampo(T::tcStr, "X", "a", 0, 5, 1, "v");
  q.wGrupo("/Signature");
  EXPECT_EQ(q.ArquivoFormatoXML, "<ds:Signature><ds:a>v</ds:a></ds:Signature>");

  // Only validating: the alert without the text.
  TGerador v;
  // One character against a minimum of 2 still raises the alert, so a document can be checked
  // without building its text.
  v.Opcoes.SomenteValidar = true;
  v.wCampo(T::tcStr, "X", "a", 2, 5, 1, "A");
  EXPECT_EQ(v.ArquivoFormatoXML, "");
  EXPECT_EQ(v.ListaDeAlertas.size(), 1u);
}

// Punctuation is dropped first, and the number of digits then picks the tag: up to 11 digits these
// rows give CPF, from 12 on CNPJ. Padding turns 123 into 00000000123, which has the right length
// but wrong check digits: the base 000000001 asks for 9 as the first one, not 2. Without padding
// the length is wrong too, which adds the second alert under the joined ID.
TEST(TGerador, CamposCNPJeCPF) {
  struct Caso {
    const char* nome;
    std::string_view numero;
    bool obrigatorio, zeros;
    std::string_view xml;
    std::vector<std::string> alertas;
  };
  const Caso casos[] = {
      {"cpf curto com zeros", "123", true, true, "<CPF>00000000123</CPF>",
       {"TAG: ID:C02a/CPF(CPF) - Conteúdo inválido."}},
      {"cpf curto sem zeros", "123", true, false, "<CPF>123</CPF>",
       {"TAG: ID:C02a/CPF(CPF) - Conteúdo inválido.",
        "TAG: ID:C02-C02a/CNPJ-CPF(CNPJ/CPF) - Conteúdo inválido."}},
      {"cpf valido pontuado", "123.456.789-09", true, true, "<CPF>12345678909</CPF>", {}},
      {"cnpj valido", "11.222.333/0001-81", true, true, "<CNPJ>11222333000181</CNPJ>", {}},
      {"cnpj errado", "11222333000182", true, true, "<CNPJ>11222333000182</CNPJ>",
       {"TAG: ID:C02/CNPJ(CNPJ) - Conteúdo inválido."}},
      {"doze digitos", "112223330001", false, false, "<CNPJ>112223330001</CNPJ>",
       {"TAG: ID:C02/CNPJ(CNPJ) - Conteúdo inválido.",
        "TAG: ID:C02-C02a/CNPJ-CPF(CNPJ/CPF) - Conteúdo inválido."}},
      {"vazio opcional", "", false, true, "", {}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    TGerador g;
    g.wCampoCNPJCPF("C02", "C02a", c.numero, c.obrigatorio, c.zeros);
    EXPECT_EQ(g.ArquivoFormatoXML, c.xml);
    EXPECT_EQ(g.ListaDeAlertas, c.alertas);
  }

  TGerador brasil;
  // With code 1058 an empty CNPJ that may be absent writes no tag, yet still raises the same alert
  // twice.
  brasil.wCampoCNPJ("E02", "", 1058, false);
  EXPECT_EQ(brasil.ArquivoFormatoXML, "");
  EXPECT_EQ(brasil.ListaDeAlertas,
            (std::vector<std::string>{"TAG: ID:E02/CNPJ(CNPJ(MF)) - Conteúdo inválido.",
                                      "TAG: ID:E02/CNPJ(CNPJ(MF)) - Conteúdo inválido."}));
  // The alerts are cleared because the object is reused; its text is still empty and needs no
  // reset.
  brasil.ListaDeAlertas.clear();
  brasil.wCampoCPF("E03", "123.456.789-09", 1058, true);
  EXPECT_EQ(brasil.ArquivoFormatoXML, "<CPF>12345678909</CPF>");
  EXPECT_TRUE(brasil.ListaDeAlertas.empty());

  TGerador exterior;
  // With code 2496 the number is left out although it is valid: only the empty tag is written,
  // without an alert.
  exterior.wCampoCNPJ("E02", "11222333000181", 2496, true);
  EXPECT_EQ(exterior.ArquivoFormatoXML, "<CNPJ/>");
  EXPECT_TRUE(exterior.ListaDeAlertas.empty());
}

TEST(TGerador, LadoTXTPreencheSoOsRegistrosDosGruposAbertos) {
  TGerador g;
  // Each layout line starts with the group ID in angle brackets, which wGrupo's second argument
  // selects. The bytes C2 A8 are the UTF-8 form of ¨ and mark a name to be replaced by a value;
  // ^ID^ waits for the final call.
  g.LayoutArquivoTXT = {"<A01>A|VERSAO\xC2\xA8|^ID^|", "<C02A>C02A|CPF\xC2\xA8|XNOME\xC2\xA8",
                        "<Z01>Z|OBS\xC2\xA8"};
  // The attribute feeds the TXT side as well: versao fills VERSAO in the A01 record.
  g.wGrupo("infNFe versao=\"4.00\"", "A01");
  g.wGrupo("dest", "C02A");
  g.wCampo(T::tcStr, "C02a", "CPF", 0, 11, 1, "12345678909");
  g.wGrupo("/dest");
  g.wGrupo("obs", "Z01");  // opened, nothing filled: its record is dropped
  g.wGrupo("/obs");
  g.wGrupo("/infNFe");
  // This has to come last: it puts the identifier in place of ^ID^ and removes records without
  // values. The unfilled XNOME disappears from its record, and CR LF stands between records but
  // not after the last.
  g.gtAjustarRegistros("NFe123");
  EXPECT_EQ(g.ArquivoFormatoTXT, "A|4.00|NFe123|\r\nC02a|12345678909|");

  TGerador semLayout;
  // Without a layout the TXT side stays empty and raises no error, so callers that want only XML
  // need not set one.
  semLayout.wGrupo("infNFe", "A01");
  semLayout.wCampo(T::tcStr, "C02a", "CPF", 0, 11, 1, "12345678909");
  semLayout.gtAjustarRegistros("NFe123");
  EXPECT_EQ(semLayout.ArquivoFormatoTXT, "");
}

// The saved text ends with CR LF; the file is the owner's alone and replaces an older one whole
// (also one that others could read).
TEST(TGerador, SalvarArquivoAcrescentaCRLF) {
  teste::PastaDescartavel pasta("zelt_gerador");
  const auto caminho = pasta / "salvo.xml";
  // The older text is longer than the new one, so a write that did not cut the file would leave a
  // visible tail.
  teste::GravarArquivo(caminho, "um texto anterior, mais longo que o novo e legível por todos");
  // Set explicitly so that the starting permissions do not depend on the umask of the process.
  std::filesystem::permissions(caminho, std::filesystem::perms::owner_read |
                                            std::filesystem::perms::owner_write |
                                            std::filesystem::perms::group_read |
                                            std::filesystem::perms::others_read);
  TGerador g;
  g.wGrupo("a");
  // The final false turns the text treatment off, so the accents reach the file; the default would
  // write "Conceicao".
  g.wCampo(T::tcStr, "", "b", 1, 20, 1, "Conceição", "", false);
  g.wGrupo("/a");
  EXPECT_TRUE(g.SalvarArquivo(caminho));
  EXPECT_EQ(teste::LerArquivo(caminho), "<a><b>Conceição</b></a>\r\n");
  // The mask keeps only the read, write and execute bits, so special mode bits cannot upset the
  // comparison.
  EXPECT_EQ(std::filesystem::status(caminho).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

  // A folder that does not exist is reported by an exception, not by a false result.
  EXPECT_THROW(g.SalvarArquivo(pasta / "nao-existe" / "x.xml"), EZeltException);
}

}  // namespace
}  // namespace zelt
