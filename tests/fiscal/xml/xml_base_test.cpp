// tests/fiscal/xml/xml_base_test.cpp
// The typed-field rule through the base writer, the typed reading through the base reader, and
// a small concrete writer/reader pair showing a whole document written and read back.
#include "fiscal/xml/xml_base.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/arquivos_temporarios.hpp"

namespace zelt {
namespace {

using TCampoBase = TZeltTipoCampo;

// The smallest concrete writer: its own options class and a GerarXml that writes a few fields.
class TOpcoesPedido : public TZeltXmlWriterOptions {
 public:
  // Read by GerarXml on each run, so a change takes effect at the next call and leaves an already
  // built document as it was.
  bool GerarObs = true;
};

// The writer takes it as const and the reader fills it, so one value can make the full trip.
// Documento holds either a CPF or a CNPJ, with or without punctuation; which element it becomes is
// settled only when writing.
struct TPedido {
  std::string Nome;
  std::int32_t Numero = 0;
  Currency Valor;
  double Preco = 0.0;
  TDateTime Emissao;
  bool Pago = false;
  std::string Obs;
  std::string Documento;
};

// A run goes GerarXml, which builds the tree in Document(), then SalvarXml, which turns that tree
// into text. NovoCampo makes each element and records breaches in ListaDeAlertas; it does not
// attach the element, so every result has to pass through AppendChild.
class TPedidoWriter : public TZeltXmlWriter {
 public:
  explicit TPedidoWriter(const TPedido& p) : FPedido(p) {}
  // The downcast is valid only because NovasOpcoes below creates a TOpcoesPedido. Returning
  // another options type there would make this undefined behaviour, with no compile error.
  TOpcoesPedido& OpcoesPedido() { return static_cast<TOpcoesPedido&>(Opcoes()); }

  bool GerarXml() override {
    // The same writer may generate more than once, as the test below does; without the clear,
    // alerts from an earlier run would be mixed with the new ones.
    ListaDeAlertas.clear();
    TZeltXmlNode raiz = Document().CreateRoot("pedido", "http://exemplo.test/pedido");
    // The arguments run: field type, layout ID, tag, minimum and maximum width, occurrence, value,
    // description. The ID, tag and description matter only for the alert text, apart from the tag
    // also naming the element.
    raiz.AppendChild(NovoCampo(TCampoBase::tcStr, "P01", "nome", 2, 60, 1, FPedido.Nome, "Nome do cliente"));
    // A minimum of 3 zero-fills the number: 7 is written as 007.
    raiz.AppendChild(NovoCampo(TCampoBase::tcInt, "P02", "numero", 3, 9, 1, FPedido.Numero, "Número"));
    raiz.AppendChild(NovoCampo(TCampoBase::tcDe2, "P03", "valor", 1, 15, 1, FPedido.Valor, "Valor"));
    raiz.AppendChild(NovoCampo(TCampoBase::tcDe10, "P04", "preco", 1, 21, 1, FPedido.Preco, "Preço"));
    raiz.AppendChild(NovoCampo(TCampoBase::tcDatHor, "P05", "emissao", 19, 19, 1, FPedido.Emissao, "Emissão"));
    raiz.AppendChild(NovoCampo(TCampoBase::tcBool, "P06", "pago", 4, 5, 1, FPedido.Pago, "Pago"));
    // With minimum 0 and occurrence 1 an empty Obs still gives an empty element and no alert. Only
    // the option leaves the element out.
    if (OpcoesPedido().GerarObs) raiz.AppendChild(NovoCampo(TCampoBase::tcStr, "P07", "obs", 0, 60, 1, FPedido.Obs));
    // The two IDs belong to CNPJ and CPF in that order. The number of digits picks the element, so
    // the tag is not given here.
    raiz.AppendChild(NoCNPJouCPF("P08", "P09", FPedido.Documento, 1));
    return true;
  }

 protected:
  // The base asks for its options through this hook, which is how a subclass gets its own extra
  // switches into Opcoes().
  std::unique_ptr<TZeltXmlWriterOptions> NovasOpcoes() override { return std::make_unique<TOpcoesPedido>(); }

 private:
  // A reference, not a copy: the TPedido must outlive the writer, and edits made to it between two
  // runs show up in the second.
  const TPedido& FPedido;
};

// CarregarArquivo has to come first, since it fills Arquivo, the text LerXml parses. Values are
// then looked up by tag under the root and stored straight into the caller's TPedido.
class TPedidoReader : public TZeltXmlReader {
 public:
  explicit TPedidoReader(TPedido& p) : FPedido(p) {}
  bool LerXml() override {
    Document().LoadFromXml(Arquivo);
    const TZeltXmlNode raiz = Document().Root();
    // The type inside std::get must be the one the reader yields for that field type: int32 for
    // tcInt, double for the decimal types, TDateTime for dates. A mismatch compiles but throws
    // std::bad_variant_access at run time.
    FPedido.Nome = std::get<std::string>(ObterConteudo(raiz.Find("nome"), TCampoBase::tcStr));
    FPedido.Numero = std::get<std::int32_t>(ObterConteudo(raiz.Find("numero"), TCampoBase::tcInt));
    // Going through CurrencyDoNo avoids the double that the decimal field types yield, so the
    // amount keeps its exact decimal value.
    FPedido.Valor = CurrencyDoNo(raiz.Find("valor"));
    FPedido.Preco = std::get<double>(ObterConteudo(raiz.Find("preco"), TCampoBase::tcDe10));
    FPedido.Emissao = std::get<TDateTime>(ObterConteudo(raiz.Find("emissao"), TCampoBase::tcDatHor));
    FPedido.Pago = std::get<bool>(ObterConteudo(raiz.Find("pago"), TCampoBase::tcBool));
    FPedido.Obs = TextoDoNo(raiz.Find("obs"));
    // Takes the parent instead of a found child, because the document number may sit under either
    // CNPJ or CPF.
    FPedido.Documento = ObterCNPJCPF(raiz);
    return true;
  }
 private:
  // Filled in place, so the TPedido must outlive the reader; if a conversion throws halfway, the
  // fields read before it keep their new values.
  TPedido& FPedido;
};

TEST(TZeltXmlWriter, DocumentoSemDeclaracaoComElementosVaziosAbertosELidoDeVolta) {
  TPedido p;
  // Holds an accent, a double blank and an ampersand at once: the first two are changed by the
  // text filter, the last only by XML escaping, so reading back restores the ampersand alone.
  p.Nome = "João  da Silva & Cia";
  p.Numero = 7;
  p.Valor = Currency::FromString("1234.5");
  // Ten decimals, exactly what tcDe10 writes, so rounding takes nothing away and the value can be
  // compared after the round trip.
  p.Preco = 0.1234567891;
  p.Emissao = TDateTime::EncodeDateTime(2024, 5, 6, 7, 8, 9);
  p.Pago = true;
  p.Documento = "123.456.789-09";
  TPedidoWriter w(p);
  ASSERT_TRUE(w.GerarXml());
  const std::string xml = w.SalvarXml();
  // The whole string is compared, so element order, the absence of an XML declaration and the
  // open-and-close form of the empty obs element are all fixed by this expectation.
  EXPECT_EQ(xml,
            "<pedido xmlns=\"http://exemplo.test/pedido\"><nome>Joao da Silva &amp; Cia</nome>"
            "<numero>007</numero><valor>1234.50</valor><preco>0.1234567891</preco>"
            "<emissao>2024-05-06T07:08:09</emissao><pago>true</pago><obs></obs>"
            "<CPF>12345678909</CPF></pedido>");
  EXPECT_TRUE(w.ListaDeAlertas.empty());

  TPedido lido;
  TPedidoReader r(lido);
  std::istringstream entrada(xml);
  ASSERT_TRUE(r.CarregarArquivo(entrada));
  ASSERT_TRUE(r.LerXml());
  // Not equal to p.Nome: the filter removed the accent and one blank when writing, and reading
  // cannot bring them back. Documento likewise returns as digits only.
  EXPECT_EQ(lido.Nome, "Joao da Silva & Cia");
  EXPECT_EQ(lido.Numero, 7);
  EXPECT_EQ(lido.Valor, p.Valor);
  EXPECT_DOUBLE_EQ(lido.Preco, p.Preco);
  EXPECT_EQ(lido.Emissao, p.Emissao);
  EXPECT_TRUE(lido.Pago);
  EXPECT_EQ(lido.Obs, "");
  EXPECT_EQ(lido.Documento, "12345678909");

  // The subclass's own options class is the one the writer holds.
  w.OpcoesPedido().GerarObs = false;
  // Set through the base accessor while GerarObs was set through the subclass one; both must reach
  // the same options object for the two checks below to hold.
  w.Opcoes().IdentarXML = true;
  ASSERT_TRUE(w.GerarXml());
  const std::string indentado = w.SalvarXml();
  // Also shows that the second GerarXml starts a new tree: had the first one survived, its obs
  // element would still be found.
  EXPECT_EQ(indentado.find("<obs>"), std::string::npos);
  EXPECT_NE(indentado.find("\n  <nome>"), std::string::npos);
}

// One NovoCampo call on a fresh writer: the element as text ("" for none) and the alert lines.
struct ResultadoBase {
  std::string xml;
  std::vector<std::string> alertas;
};

// Lets a test call the field builders directly. GerarXml builds nothing, and the elements returned
// are inspected without being attached to a document.
class TWriterSimples : public TZeltXmlWriter {
 public:
  bool GerarXml() override { return true; }
 protected:
  std::unique_ptr<TZeltXmlWriterOptions> NovasOpcoes() override {
    return std::make_unique<TZeltXmlWriterOptions>();
  }
};

// Keeps two outcomes apart: a null pointer, meaning no element was produced, gives an empty
// string, while an element without content gives its open and close tags.
std::string Texto(const TZeltXmlNodePtr& e) { return e ? e->OuterXml() : std::string(); }

// Expected alert in the default pattern for the ID, tag and description used by the table below.
// The final full stop is added here, so the messages passed in leave it out.
std::string Alerta(const std::string& msg) { return "TAG: ID:X01/v(Campo) - " + msg + "."; }

// Each row goes through formatting, measuring and alerting. An alert does not hold the value back:
// 12345.0 with a maximum of 5 is written as 12345.00 and also reported, quoting the raw value
// 12345 and not the formatted one.
TEST(NovoCampo, FormataMedeEAlertaPorTipo) {
  // One character over the maximum of 60, the smallest length that must raise the alert.
  const std::string s61(61, 'x');
  struct Caso {
    const char* nome;
    TCampoBase tipo;
    // Occurrence 1 makes the field mandatory, so an empty value still gives an element. With 0 an
    // empty string, a zero number or an unset date gives none. With -1 an empty value gives
    // neither element nor alert.
    int min, max, ocorrencia;
    TValorCampo valor;
    // An empty string here expects no element at all, which is different from expecting an element
    // with nothing in it.
    std::string xml;
    std::vector<std::string> alertas;
  };
  // Every part has a different value, so a format that swaps day and month or minutes and seconds
  // cannot pass by chance.
  const TDateTime dh = TDateTime::EncodeDateTime(2024, 5, 6, 7, 8, 9);
  // Some rows are easy to misjudge. Zero filling skips the sign, so -1.5 with minimum 5 gives
  // -01.50. An integer too big for 32 bits becomes 0 under tcInt without an alert. A single letter
  // is accepted below a minimum of 2, but two letters below 3 are reported. A false tcBool is
  // written even when optional, while midnight in an optional tcHor counts as empty. An empty
  // tcEsp alerts even when optional.
  const Caso casos[] = {
      {"tcDe2 zero obrigatório", TCampoBase::tcDe2, 1, 15, 1, Currency(), "<v>0.00</v>", {}},
      {"tcDe2 zero opcional", TCampoBase::tcDe2, 1, 15, 0, Currency(), "", {}},
      {"tcDe2 double zero opcional", TCampoBase::tcDe2, 1, 15, 0, 0.0, "", {}},
      {"tcDe2 meio para longe do zero", TCampoBase::tcDe2, 1, 15, 1, 1.125, "<v>1.13</v>", {}},
      {"tcDe2 negativo", TCampoBase::tcDe2, 1, 15, 1, -1.5, "<v>-1.50</v>", {}},
      {"tcDe2 negativo que arredonda a zero", TCampoBase::tcDe2, 1, 15, 1, -0.001, "<v>0.00</v>", {}},
      {"tcDe2 preenche depois do sinal", TCampoBase::tcDe2, 5, 15, 1, -1.5, "<v>-01.50</v>", {}},
      {"tcDe2 Currency exato", TCampoBase::tcDe2, 1, 15, 1, Currency::FromString("0.285"), "<v>0.29</v>", {}},
      {"tcDe2 texto com vírgula", TCampoBase::tcDe2, 1, 15, 1, std::string("2,5"), "<v>2.50</v>", {}},
      {"tcDe2 texto que não é número", TCampoBase::tcDe2, 1, 15, 1, std::string("abc"), "<v>0.00</v>", {}},
      {"tcDe10 inteiro", TCampoBase::tcDe10, 1, 21, 1, 3, "<v>3.0000000000</v>", {}},
      {"tcDe2 a mais que o máximo", TCampoBase::tcDe2, 1, 5, 1, 12345.0, "<v>12345.00</v>",
       {Alerta("Tamanho maior que o máximo permitido [12345]")}},
      {"tcInt completa com zeros", TCampoBase::tcInt, 3, 3, 1, 7, "<v>007</v>", {}},
      {"tcInt letras obrigatório", TCampoBase::tcInt, 1, 3, 1, std::string("abc"), "<v>0</v>", {}},
      {"tcInt letras opcional", TCampoBase::tcInt, 1, 3, 0, std::string("abc"), "", {}},
      {"tcInt zero opcional antes de completar", TCampoBase::tcInt, 2, 2, 0, 0, "", {}},
      {"tcInt 64 bits não cabe", TCampoBase::tcInt, 1, 10, 1, std::int64_t{5000000000}, "<v>0</v>", {}},
      {"tcInt64", TCampoBase::tcInt64, 1, 15, 1, std::int64_t{5000000000}, "<v>5000000000</v>", {}},
      {"tcStr uma letra com mínimo 2", TCampoBase::tcStr, 2, 60, 1, std::string("A"), "<v>A</v>", {}},
      {"tcStr vazio obrigatório", TCampoBase::tcStr, 1, 60, 1, std::string("  "), "<v></v>",
       {Alerta("Nenhum valor informado")}},
      {"tcStr vazio obrigatório sem mínimo", TCampoBase::tcStr, 0, 60, 1, std::monostate{}, "<v></v>", {}},
      {"tcStr vazio opcional", TCampoBase::tcStr, 1, 60, 0, std::string(), "", {}},
      {"tcStr 61 para 60", TCampoBase::tcStr, 1, 60, 1, s61, "<v>" + s61 + "</v>",
       {Alerta("Tamanho maior que o máximo permitido [" + s61 + "]")}},
      {"tcStr curto mostra o valor bruto", TCampoBase::tcStr, 3, 60, 1, std::string("ab "), "<v>ab</v>",
       {Alerta("Tamanho menor que o mínimo permitido [ab ]")}},
      {"tcStr conta caracteres", TCampoBase::tcStr, 1, 9, 1, std::string("Conceição"), "<v>Conceicao</v>", {}},
      {"tcStr número", TCampoBase::tcStr, 1, 9, 1, Currency::FromString("1.5"), "<v>1.5</v>", {}},
      {"tcStrOrig filtrado", TCampoBase::tcStrOrig, 1, 9, 1, std::string(" a  b "), "<v>a b</v>", {}},
      {"tcNumStr", TCampoBase::tcNumStr, 5, 5, 1, std::string("42"), "<v>00042</v>", {}},
      {"tcEsp com letra", TCampoBase::tcEsp, 1, 5, 1, std::string("12A"), "<v>12A</v>", {Alerta("Conteúdo inválido")}},
      {"tcEsp vazio opcional", TCampoBase::tcEsp, 0, 5, 0, std::string(), "", {Alerta("Conteúdo inválido")}},
      {"tcEsp dígitos", TCampoBase::tcEsp, 4, 4, 1, std::string("5102"), "<v>5102</v>", {}},
      {"tcDat vazio opcional", TCampoBase::tcDat, 10, 10, 0, TDateTime(), "", {}},
      {"tcDat vazio obrigatório", TCampoBase::tcDat, 10, 10, 1, TDateTime(), "<v></v>", {Alerta("Nenhum valor informado")}},
      {"tcDat", TCampoBase::tcDat, 10, 10, 1, dh, "<v>2024-05-06</v>", {}},
      {"tcDatHor", TCampoBase::tcDatHor, 19, 19, 1, dh, "<v>2024-05-06T07:08:09</v>", {}},
      {"tcDatHor só hora", TCampoBase::tcDatHor, 19, 19, 0, TDateTime::EncodeTime(10, 0, 0), "", {}},
      {"tcHor meia-noite", TCampoBase::tcHor, 8, 8, 0, dh.DateOf(), "", {}},
      {"tcHor", TCampoBase::tcHor, 8, 8, 1, dh, "<v>07:08:09</v>", {}},
      {"tcHorCFe", TCampoBase::tcHorCFe, 6, 6, 1, dh, "<v>070809</v>", {}},
      {"tcDatCFe", TCampoBase::tcDatCFe, 8, 8, 1, dh, "<v>20240506</v>", {}},
      {"tcDatVcto", TCampoBase::tcDatVcto, 10, 10, 1, dh, "<v>06/05/2024</v>", {}},
      {"tcBool verdadeiro", TCampoBase::tcBool, 4, 5, 1, true, "<v>true</v>", {}},
      {"tcBool falso opcional", TCampoBase::tcBool, 4, 5, 0, false, "<v>false</v>", {}},
      {"nunca escrito", TCampoBase::tcStr, 1, 60, -1, std::string(), "", {}},
      {"escapado ao salvar", TCampoBase::tcStr, 1, 60, 1, std::string("a<b&c"), "<v>a&lt;b&amp;c</v>", {}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    // Alerts pile up in the writer, so each row needs its own for the exact list comparison.
    TWriterSimples w;
    // The order of the braces matters: initialisers in a braced list are evaluated left to right,
    // so NovoCampo has filled ListaDeAlertas before it is copied. The ID and tag carry stray
    // blanks on purpose; the expected results show them trimmed.
    const ResultadoBase r{Texto(w.NovoCampo(c.tipo, " X01 ", "v ", c.min, c.max, c.ocorrencia, c.valor, "Campo")),
                      w.ListaDeAlertas};
    EXPECT_EQ(r.xml, c.xml);
    EXPECT_EQ(r.alertas, c.alertas);
  }
}

TEST(NovoCampo, OpcoesDoEscritor) {
  // One writer serves the whole test, so options and alerts carry over from step to step. Each
  // block restores what would disturb the next, and moving a block changes its result.
  TWriterSimples w;
  w.Opcoes().DecimalChar = ',';
  EXPECT_EQ(Texto(w.NovoCampo(TCampoBase::tcDe2, "X01", "v", 1, 15, 1, 1.125)), "<v>1,13</v>");
  w.Opcoes().DecimalChar = '.';
  // Decimals go only when they are all zero: 3.0 becomes 3, but 3.25 under tcDe4 keeps its full
  // four places, 3.2500.
  w.Opcoes().SuprimirDecimais = true;
  EXPECT_EQ(Texto(w.NovoCampo(TCampoBase::tcDe4, "X01", "v", 1, 15, 1, 3.0)), "<v>3</v>");
  EXPECT_EQ(Texto(w.NovoCampo(TCampoBase::tcDe4, "X01", "v", 1, 15, 1, Currency::FromInt(3))), "<v>3</v>");
  EXPECT_EQ(Texto(w.NovoCampo(TCampoBase::tcDe4, "X01", "v", 1, 15, 1, 3.25)), "<v>3.2500</v>");
  // Without the separator's extra character a 3-wide field refuses "1.00".
  EXPECT_EQ(Texto(w.NovoCampo(TCampoBase::tcDe2, "X01", "v", 1, 3, 1, 1.5)), "<v>1.50</v>");
  ASSERT_EQ(w.ListaDeAlertas.size(), 1u);
  // The brackets quote the value as given, 1.5, although 1.50 is what was measured and written.
  // The parentheses are empty because no description was passed.
  EXPECT_EQ(w.ListaDeAlertas[0], "TAG: ID:X01/v() - Tamanho maior que o máximo permitido [1.5].");
  // The validation-only check further down compares the full list, so this alert must not remain
  // in it.
  w.ListaDeAlertas.clear();
  w.Opcoes().SuprimirDecimais = false;

  // The text filter: accents, blank runs and line breaks, only when asked.
  const std::string texto = "Ação  \r\n  fim";
  // Blank runs shrink to one blank and the CR LF pair counts as a single break, replaced by a
  // semicolon with one blank left on each side.
  EXPECT_EQ(Texto(w.NovoCampo(TCampoBase::tcStr, "X01", "v", 1, 60, 1, texto)), "<v>Acao ; fim</v>");
  // The last argument turns the filter off for this call alone. The CR has to leave as a character
  // reference, because an XML parser turns a raw CR LF into a plain LF.
  EXPECT_EQ(Texto(w.NovoCampo(TCampoBase::tcStr, "X01", "v", 1, 60, 1, texto, "", false)), "<v>Ação  &#13;\n  fim</v>");  // CR kept
  w.Opcoes().RetirarAcentos = false;
  w.Opcoes().QuebraLinha = "|";
  EXPECT_EQ(Texto(w.NovoCampo(TCampoBase::tcStr, "X01", "v", 1, 60, 1, texto)), "<v>Ação | fim</v>");

  // An attribute, trimmed on both sides of "=".
  EXPECT_EQ(Texto(w.NovoCampo(TCampoBase::tcStr, "X01", "v", 1, 60, 1, "x", "", true, " nItem = 3 ")),
            "<v nItem=\"3\">x</v>");

  // Only validating: nothing written, every breach still reported.
  w.Opcoes().SomenteValidar = true;
  // This valid value adds no alert and the empty one after it adds one, so a list of exactly one
  // entry proves both.
  EXPECT_EQ(Texto(w.NovoCampo(TCampoBase::tcStr, "X01", "v", 1, 60, 1, "válido")), "");
  EXPECT_EQ(Texto(w.NovoCampo(TCampoBase::tcStr, "X02", "w", 1, 60, 1, "")), "");
  EXPECT_EQ(w.ListaDeAlertas, std::vector<std::string>{"TAG: ID:X02/w() - Nenhum valor informado."});

  // The alert pattern is the caller's; an empty message adds nothing.
  w.Opcoes().FormatoAlerta = "%ID%|%TAG%|%DESCRICAO%|%MSG%";
  w.RegistrarAlerta("B02", "cUF", " Código ", "Conteúdo inválido");
  // A message of blanks counts as empty, which is why the size below is 2: the earlier X02 entry
  // and the one B02 entry.
  w.RegistrarAlerta("B02", "cUF", "Código", "  ");
  EXPECT_EQ(w.ListaDeAlertas.back(), "B02|cUF|Código|Conteúdo inválido");
  EXPECT_EQ(w.ListaDeAlertas.size(), 2u);
}

// A stray control character or a byte that is not UTF-8 in a value from outside (a BS, which
// the accent filter keeps; 0x1A from a DBF file; ESC) must never stop a document being written:
// it is written as a blank, with or without the text filter, in the text and in the attribute.
TEST(NovoCampo, CaracteresQueOXmlNaoLevaViramBrancos) {
  // filtro is the per-call filter argument of NovoCampo, whereas acentos goes into the writer's
  // RetirarAcentos option; the two are independent.
  struct Caso {
    const char* nome;
    TCampoBase tipo;
    std::string valor;
    bool filtro, acentos;
    std::string xml;
  };
  // Literals such as the one with 0x1A are split in two because a hex escape takes every hex digit
  // that follows, so the 5 of 5KG would join it. Bad bytes turn into blanks before blank runs are
  // joined: two Latin-1 bytes and a real blank end up as one. Without the filter tcStr is still
  // trimmed at the ends, while tcStrOrig keeps its outer blanks.
  const Caso casos[] = {
      {"BS, que o filtro de acentos mantém", TCampoBase::tcStr, "CAFE\bTORRADO", true, true, "<v>CAFE TORRADO</v>"},
      {"BS sem filtro", TCampoBase::tcStr, "CAFE\bTORRADO", false, true, "<v>CAFE TORRADO</v>"},
      {"0x1A de DBF", TCampoBase::tcStr, "ARROZ\x1A" "5KG", true, true, "<v>ARROZ 5KG</v>"},
      {"ESC entre brancos, juntados pelo filtro", TCampoBase::tcStr, "FEIJAO \x1B PRETO", true, false, "<v>FEIJAO PRETO</v>"},
      {"bytes Latin-1", TCampoBase::tcStr, "MA\xC7\xC3 VERDE", true, true, "<v>MA VERDE</v>"},
      {"bytes Latin-1 sem tirar acentos", TCampoBase::tcStr, "Maçã \xE7", true, false, "<v>Maçã</v>"},
      {"0xC3 sozinho no fim", TCampoBase::tcStr, "PAO\xC3", true, true, "<v>PAO</v>"},
      {"0xC3 sozinho no fim, sem filtro: o texto segue aparado", TCampoBase::tcStr, "PAO\xC3", false, true, "<v>PAO</v>"},
      {"tcStrOrig sem filtro guarda os brancos", TCampoBase::tcStrOrig, " a\x1B" "b\xC3", false, true, "<v> a b </v>"},
      {"tcNumStr", TCampoBase::tcNumStr, "12\x01" "3", false, true, "<v>12 3</v>"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    TWriterSimples w;
    w.Opcoes().RetirarAcentos = c.acentos;
    TZeltXmlNodePtr e;
    // The pointer is declared outside the macro so that the element can still be examined after
    // the no-throw check.
    ASSERT_NO_THROW(e = w.NovoCampo(c.tipo, "X01", "v", 1, 60, 1, c.valor, "Campo", c.filtro));
    EXPECT_EQ(Texto(e), c.xml);
    EXPECT_TRUE(w.ListaDeAlertas.empty());
  }
  TWriterSimples w;
  // The attribute keeps the blank that replaced its last byte, although ordinary blanks around an
  // attribute value are trimmed.
  EXPECT_EQ(Texto(w.NovoCampo(TCampoBase::tcStr, "X01", "v", 1, 60, 1, "x", "", true, "xCampo=a\bb\xC3")),
            "<v xCampo=\"a b \">x</v>");
  // A line-break replacement the options make unfit is mended too.
  w.Opcoes().QuebraLinha = "\x01";
  // The line break first becomes the unfit replacement character, and that in turn becomes a
  // blank, so the mending must also cover text the filter itself puts in.
  EXPECT_EQ(Texto(w.NovoCampo(TCampoBase::tcStr, "X01", "v", 1, 60, 1, "a\nb")), "<v>a b</v>");
}

TEST(NoCNPJouCPF, EscolheOElementoPeloTamanho) {
  struct Caso {
    const char* documento;
    int ocorrencia;
    bool zeros;
    std::string xml;
    std::vector<std::string> alertas;
  };
  // The ID and tag in an alert tell which check failed: CNPJ and CPF each have their own, and a
  // wrong length is reported under the joined ID and tag.
  const std::string invalidoCNPJ = "TAG: ID:C02/CNPJ(CNPJ) - Conteúdo inválido.";
  const std::string invalidoCPF = "TAG: ID:C02a/CPF(CPF) - Conteúdo inválido.";
  const std::string tamanho = "TAG: ID:C02-C02a/CNPJ-CPF(CNPJ/CPF) - Conteúdo inválido.";
  // Eleven digits or fewer go to CPF and longer ones to CNPJ, except that an empty mandatory
  // number becomes an empty CNPJ. With zeros on, 10 digits are filled to 11 and 12 to 14, which
  // settles the length but not the check digits. With zeros off, 12 digits stay as they are and
  // raise both the CNPJ alert and the length alert.
  const Caso casos[] = {
      {"123.456.789-09", 1, true, "<CPF>12345678909</CPF>", {}},
      {"12.345.678/0001-95", 1, true, "<CNPJ>12345678000195</CNPJ>", {}},
      {"123456789012", 1, false, "<CNPJ>123456789012</CNPJ>", {invalidoCNPJ, tamanho}},
      {"1234567891", 1, true, "<CPF>01234567891</CPF>", {invalidoCPF}},   // zero-filled, then checked
      {"123456789012", 1, true, "<CNPJ>00123456789012</CNPJ>", {invalidoCNPJ}},
      {"123456789012345", 1, true, "<CNPJ>12345678901234</CNPJ>", {invalidoCNPJ}},  // cut to 14
      {"", 0, true, "", {}},
      {"", 1, false, "<CNPJ></CNPJ>", {}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.documento);
    TWriterSimples w;
    EXPECT_EQ(Texto(w.NoCNPJouCPF("C02", "C02a", c.documento, c.ocorrencia, c.zeros)), c.xml);
    EXPECT_EQ(w.ListaDeAlertas, c.alertas);
  }
}

TEST(NoCNPJ, ExteriorDaElementoVazio) {
  TWriterSimples w;
  // The third argument decides: with 1600 the number is dropped and an empty element is written
  // without an alert, even for a valid CNPJ, while 1058 below writes the digits.
  EXPECT_EQ(Texto(w.NoCNPJ("E02", "12.345.678/0001-95", 1600, true)), "<CNPJ></CNPJ>");
  EXPECT_TRUE(w.ListaDeAlertas.empty());
  EXPECT_EQ(Texto(w.NoCNPJ("E02", "12.345.678/0001-95", 1058, true)), "<CNPJ>12345678000195</CNPJ>");
  EXPECT_TRUE(w.ListaDeAlertas.empty());
  // Only the last digit differs from the valid number above, so the check digit fails. The number
  // is written all the same and the alert is the only sign.
  EXPECT_EQ(Texto(w.NoCNPJ("E02", "12.345.678/0001-96", 1058, false)), "<CNPJ>12345678000196</CNPJ>");
  EXPECT_EQ(w.ListaDeAlertas, std::vector<std::string>{"TAG: ID:E02/CNPJ(CNPJ(MF)) - Conteúdo inválido."});
}

TEST(NoAssinatura, ArvoreLidaDeVoltaPorLerAssinaturaDoNo) {
  // The arguments follow the order URI, digest, signature value, certificate. All four are plain
  // strings, so swapping two of them would still compile.
  const auto assinatura = [](const char* uri, const char* digest, const char* valor, const char* cert) {
    TSignature a;
    a.URI = uri;
    a.DigestValue = digest;
    a.SignatureValue = valor;
    a.X509Certificate = cert;
    return a;
  };
  const TSignature s = assinatura("#NFe35240512345678000195650010000001231123456789", "ZGlnZXN0",
                                  "c2lnbmF0dXJl", "Y2VydA==");
  TWriterSimples w;
  const std::string xml = Texto(w.NoAssinatura(s));
  // Algorithm names and element order are part of the expected text: a signature covers the exact
  // canonical form, so a moved or renamed element would change what is verified.
  EXPECT_EQ(xml,
            "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo>"
            "<CanonicalizationMethod Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"></CanonicalizationMethod>"
            "<SignatureMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#rsa-sha1\"></SignatureMethod>"
            "<Reference URI=\"#NFe35240512345678000195650010000001231123456789\"><Transforms>"
            "<Transform Algorithm=\"http://www.w3.org/2000/09/xmldsig#enveloped-signature\"></Transform>"
            "<Transform Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"></Transform></Transforms>"
            "<DigestMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#sha1\"></DigestMethod>"
            "<DigestValue>ZGlnZXN0</DigestValue></Reference></SignedInfo>"
            "<SignatureValue>c2lnbmF0dXJl</SignatureValue>"
            "<KeyInfo><X509Data><X509Certificate>Y2VydA==</X509Certificate></X509Data></KeyInfo></Signature>");

  // Read back, also when the signature carries a prefix.
  for (const std::string& texto : {xml, std::string("<ds:Signature xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\">"
                                                    "<ds:SignedInfo><ds:Reference URI=\" #X \"><ds:DigestValue>d"
                                                    "</ds:DigestValue></ds:Reference></ds:SignedInfo>"
                                                    "<ds:SignatureValue>s</ds:SignatureValue></ds:Signature>")}) {
    TZeltXmlDocument doc;
    doc.LoadFromXml(texto);
    TSignature lida;
    // A leftover value set on purpose: the prefixed sample has no certificate, and reading it must
    // overwrite this with an empty string.
    lida.X509Certificate = "antigo";
    LerAssinaturaDoNo(doc.Root(), lida);
    if (texto == xml) {
      EXPECT_EQ(lida, s);
    } else {
      EXPECT_EQ(lida, assinatura("#X", "d", "s", ""));  // a missing element reads empty
    }
  }
  TSignature intacta;
  intacta.Assign(s);
  // An absent signature node leaves the target untouched, unlike a missing element inside a
  // present signature, which clears its field.
  LerAssinaturaDoNo(TZeltXmlNode(), intacta);
  EXPECT_EQ(intacta, s);
}

TEST(ValorTipadoDoNo, LeCadaTipoDeVolta) {
  TZeltXmlDocument doc;
  // Each call reloads the shared document, replacing the previous tree, and returns a value
  // instead of a node. The text is pasted into the XML unescaped, so it must not contain markup
  // characters.
  const auto valor = [&](const std::string& texto, TCampoBase tipo) {
    doc.LoadFromXml("<v>" + texto + "</v>");
    return ValorTipadoDoNo(doc.Root(), tipo);
  };
  const auto data = [&](const std::string& texto, TCampoBase tipo) { return std::get<TDateTime>(valor(texto, tipo)); };
  const TDateTime dh = TDateTime::EncodeDateTime(2024, 5, 6, 7, 8, 9);

  EXPECT_EQ(std::get<std::string>(valor("  abc  ", TCampoBase::tcStr)), "abc");
  EXPECT_EQ(std::get<std::int32_t>(valor("-15", TCampoBase::tcInt)), -15);  // the sign is kept
  EXPECT_EQ(std::get<std::int32_t>(valor(" 1234 ", TCampoBase::tcInt)), 1234);
  EXPECT_EQ(std::get<std::int32_t>(valor("+7", TCampoBase::tcInt)), 7);
  EXPECT_EQ(std::get<std::int32_t>(valor("", TCampoBase::tcInt)), 0);
  EXPECT_EQ(std::get<std::int64_t>(valor("5000000000", TCampoBase::tcInt64)), 5000000000);
  EXPECT_DOUBLE_EQ(std::get<double>(valor("1234.56", TCampoBase::tcDe2)), 1234.56);
  EXPECT_DOUBLE_EQ(std::get<double>(valor("1234,56", TCampoBase::tcDe2)), 1234.56);  // the comma separates too
  EXPECT_DOUBLE_EQ(std::get<double>(valor("-0.5", TCampoBase::tcDe2)), -0.5);
  EXPECT_DOUBLE_EQ(std::get<double>(valor(" ", TCampoBase::tcDe2)), 0.0);
  // Only the word true, in any letter case, reads as true; a 1 is false and raises no error.
  EXPECT_FALSE(std::get<bool>(valor("1", TCampoBase::tcBool)));
  EXPECT_TRUE(std::get<bool>(valor("TRUE", TCampoBase::tcBool)));
  EXPECT_FALSE(std::get<bool>(valor("", TCampoBase::tcBool)));

  EXPECT_EQ(data("2024-05-06T07:08:09-03:00", TCampoBase::tcDatHor), dh);  // offset dropped, clock kept
  EXPECT_EQ(data("2024-05-06T07:08:09.123Z", TCampoBase::tcDatHor), dh);
  // Slashes and a blank are accepted as separators as long as the year comes first; the day-first
  // text further down throws under tcDat.
  EXPECT_EQ(data("2024/05/06 07:08:09", TCampoBase::tcDatHor), dh);
  EXPECT_EQ(data("20240506070809", TCampoBase::tcDatHorCFe), dh);
  EXPECT_EQ(data("2024-05-06", TCampoBase::tcDat), dh.DateOf());
  EXPECT_EQ(data("20240506", TCampoBase::tcDatCFe), dh.DateOf());
  // Year and month alone are enough: the missing day is taken as 1.
  EXPECT_EQ(data("202405", TCampoBase::tcDat), TDateTime::EncodeDate(2024, 5, 1));
  EXPECT_EQ(data("06/05/2024", TCampoBase::tcDatVcto), dh.DateOf());
  EXPECT_EQ(data("05/06/2024", TCampoBase::tcDatUSA), dh.DateOf());
  // An all-zero date means unset and is not an error, unlike month 13 below.
  EXPECT_EQ(data("0000-00-00", TCampoBase::tcDat), TDateTime());
  EXPECT_EQ(data("", TCampoBase::tcDatHor), TDateTime());
  EXPECT_EQ(data("07:08:09", TCampoBase::tcHor), dh.TimeOf());
  EXPECT_EQ(data("070809", TCampoBase::tcHorCFe), dh.TimeOf());
  // Unreadable seconds count as 0, but an unreadable hour throws, as the next line shows.
  EXPECT_EQ(data("07:08:xx", TCampoBase::tcHor), TDateTime::EncodeTime(7, 8, 0));
  EXPECT_THROW(valor("ab:08:09", TCampoBase::tcHor), EConvertError);
  EXPECT_THROW(valor("06-05-2024", TCampoBase::tcDat), EConvertError);
  EXPECT_THROW(valor("2024-13-06", TCampoBase::tcDat), EConvertError);
  // The offset is discarded when reading but must still be well formed: -03:00 passes and +3 does
  // not.
  EXPECT_THROW(valor("2024-05-06T07:08:09+3", TCampoBase::tcDatHor), EConvertError);
  // A field type outside the enumeration raises the general exception instead of falling back to
  // text.
  EXPECT_THROW(ValorTipadoDoTexto("x", static_cast<TCampoBase>(99), "v"), EZeltException);
  try {
    ValorTipadoDoTexto(" x ", static_cast<TCampoBase>(99), "v");
  } catch (const EZeltException& e) {
    EXPECT_STREQ(e.what(), "Node <v> com conteúdo inválido. x");
  }

  // Without a node: empty text, 0, unset.
  EXPECT_EQ(std::get<std::string>(ValorTipadoDoNo(TZeltXmlNode(), TCampoBase::tcStr)), "");
  EXPECT_EQ(std::get<TDateTime>(ValorTipadoDoNo(TZeltXmlNode(), TCampoBase::tcDat)), TDateTime());

  // Decimal-4 values read exactly, ties to the even neighbour.
  doc.LoadFromXml("<r><a>0.00005</a><b>0.00015</b><c>1234,5678</c></r>");
  // 0.00005 lies halfway between 0.0000 and 0.0001 and goes to the even 0.0000, while 0.00015 goes
  // up to 0.0002. Reading through a double would lose these ties, as neither value is exact in
  // binary.
  EXPECT_EQ(CurrencyDoNo(doc.Root().Find("a")), Currency());
  EXPECT_EQ(CurrencyDoNo(doc.Root().Find("b")), Currency::FromString("0.0002"));
  EXPECT_EQ(CurrencyDoNo(doc.Root().Find("c")), Currency::FromString("1234.5678"));
}

// A number that is not in the layout's form is an error naming the element, never a number
// made of the characters that happen to be digits.
TEST(ValorTipadoDoNo, NumeroForaDaFormaDoLeiauteEhErro) {
  // The expected message quotes the offending text and names the kind of value and the element, so
  // changing any wording breaks this table. 2147483648 is one above the largest 32-bit integer and
  // must fail instead of wrapping; 1.234,56 fails because it uses both separators.
  const struct {
    const char* texto;
    TCampoBase tipo;
    const char* mensagem;
  } casos[] = {
      {"1e3", TCampoBase::tcInt, "'1e3' não é um valor inteiro válido em v"},
      {"12abc34", TCampoBase::tcInt, "'12abc34' não é um valor inteiro válido em v"},
      {"1.5", TCampoBase::tcInt, "'1.5' não é um valor inteiro válido em v"},
      {"1 234", TCampoBase::tcInt, "'1 234' não é um valor inteiro válido em v"},
      {"2147483648", TCampoBase::tcInt, "'2147483648' não é um valor inteiro válido em v"},
      {"-", TCampoBase::tcInt64, "'-' não é um valor inteiro válido em v"},
      {"1e3", TCampoBase::tcDe2, "'1e3' não é um valor numérico válido em v"},
      {"12.5.6", TCampoBase::tcDe3, "'12.5.6' não é um valor numérico válido em v"},
      {"1.234,56", TCampoBase::tcDe2, "'1.234,56' não é um valor numérico válido em v"},
      {"NaN", TCampoBase::tcDe4, "'NaN' não é um valor numérico válido em v"},
      {"inf", TCampoBase::tcDe10, "'inf' não é um valor numérico válido em v"},
      {"0x10", TCampoBase::tcDe2, "'0x10' não é um valor numérico válido em v"},
      {"ontem", TCampoBase::tcDat, "'ontem' não é uma data válida em v"},
      {"2024-02-30", TCampoBase::tcDat, "'2024-02-30' não é uma data válida em v"},
      {"ab:08:09", TCampoBase::tcHor, "'ab:08:09' não é uma hora válida em v"},
  };
  TZeltXmlDocument doc;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.texto);
    doc.LoadFromXml(std::string("<v>") + c.texto + "</v>");
    try {
      ValorTipadoDoNo(doc.Root(), c.tipo);
      // Reached only if the bad text was accepted; without it a silent success would pass the
      // test.
      ADD_FAILURE() << "leu";
    } catch (const EConvertError& e) {
      EXPECT_STREQ(e.what(), c.mensagem);
    }
  }
  // The shortcuts name the element by its place in the tree.
  doc.LoadFromXml("<r><p><v>1</v></p><p><v>2</v><v>12abc</v></p></r>");
  // FindAll counts from 0 but the path in the message counts from 1, so [1] and [1] here appear as
  // p[2] and v[2].
  const TZeltXmlNode v = doc.Root().FindAll("p")[1].FindAll("v")[1];
  try {
    CurrencyDoNo(v);
    ADD_FAILURE() << "leu";
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "'12abc' não é um valor numérico válido em /r/p[2]/v[2]");
  }
  EXPECT_THROW(InteiroDoNo(v), EConvertError);
  EXPECT_THROW(Inteiro64DoNo(v), EConvertError);
  EXPECT_THROW(DecimalDoNo(v), EConvertError);
  EXPECT_THROW(DataHoraDoNo(v), EConvertError);
}

TEST(AuxiliaresDoNo, AtributoCNPJCPFEAmbiente) {
  TZeltXmlDocument doc;
  doc.LoadFromXml("<emit versao=\" 4.00 \"><CNPJ> </CNPJ><CPF>12345678909</CPF></emit>");
  EXPECT_EQ(ValorDoAtributo(doc.Root(), "versao"), "4.00");
  EXPECT_EQ(ValorDoAtributo(doc.Root(), "falta"), "");
  // The CNPJ element is present but blank, so the CPF is used; once both are filled, as in the
  // next document, CNPJ wins.
  EXPECT_EQ(CNPJouCPFDoNo(doc.Root()), "12345678909");
  doc.LoadFromXml("<emit><CNPJ>11222333000181</CNPJ><CPF>12345678909</CPF></emit>");
  EXPECT_EQ(CNPJouCPFDoNo(doc.Root()), "11222333000181");

  EXPECT_EQ(CodigoAmbienteXml(TZeltTipoAmbiente::taProducao), "1");
  EXPECT_EQ(CodigoAmbienteXml(TZeltTipoAmbiente::taHomologacao), "2");
  bool ok = false;
  EXPECT_EQ(AmbienteXmlDoCodigo(ok, "2"), TZeltTipoAmbiente::taHomologacao);
  EXPECT_TRUE(ok);
  // An unknown code still returns a usable value, taProducao, so a caller has to look at ok before
  // relying on the result.
  EXPECT_EQ(AmbienteXmlDoCodigo(ok, "3"), TZeltTipoAmbiente::taProducao);
  EXPECT_FALSE(ok);

  // The generic pair: letter case ignored, last match wins, first value as fallback.
  constexpr std::string_view textos[] = {"a", "B", "b"};
  constexpr int valores[] = {10, 20, 30};
  EXPECT_EQ(EnumeradoDaListaXml<int>(ok, "b", textos, valores), 30);
  EXPECT_TRUE(ok);
  EXPECT_EQ(EnumeradoDaListaXml<int>(ok, "z", textos, valores), 10);
  EXPECT_FALSE(ok);
  EXPECT_EQ(TextoDaListaXml<int>(20, valores, textos), "B");
  // This direction has no ok flag; an empty string is the only sign that the value is not in the
  // list.
  EXPECT_EQ(TextoDaListaXml<int>(99, valores, textos), "");
}

TEST(LimparTextoDoNo, FiltroDeTexto) {
  // In call order: join blank runs, the text, strip accents, replace line breaks, the replacement,
  // then the expected result.
  struct Caso { bool espacos; const char* texto; bool acentos; bool quebras; const char* quebra; const char* saida; };
  // Turning off blank joining still trims the ends. A lone CR, a lone LF and a CR LF pair each
  // count as one break. In the last row the break becomes a blank only after joining, so its two
  // neighbours and itself leave three blanks.
  const Caso casos[] = {
      {true, "Ação  \r\n  fim", true, true, ";", "Acao ; fim"},
      {true, "a\rb\nc\r\nd", false, true, "|", "a|b|c|d"},
      {true, "a\r\nb", false, true, "\n", "a\nb"},
      {true, "a\r\nb", false, false, ";", "a\r\nb"},
      {false, " a   b ", false, true, ";", "a   b"},
      {true, "a     b", false, true, ";", "a b"},
      {true, "\tTab\tÉ\t", true, true, ";", "Tab E"},   // a tab is a blank once accents go
      {true, " \r\n ", false, true, ";", ""},            // blank text: no replacement, trimmed
      {true, "a \n b", false, true, " ", "a   b"},         // blanks collapse before breaks become blanks
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.texto);
    EXPECT_EQ(LimparTextoDoNo(c.espacos, c.texto, c.acentos, c.quebras, c.quebra), c.saida);
  }
}

TEST(TZeltXmlReader, CarregaArquivoComoBytes) {
  teste::PastaDescartavel pasta("zelt_reader");
  const auto arquivo = pasta / "pedido.xml";
  // Starts with a UTF-8 byte order mark and ends in CR LF, two things a text-mode or converting
  // read could alter.
  teste::GravarArquivo(arquivo, "\xEF\xBB\xBF<pedido><nome>Jo\xC3\xA3o</nome></pedido>\r\n");
  TPedido p;
  TPedidoReader r(p);
  ASSERT_TRUE(r.CarregarArquivo(arquivo));
  // Equal sizes show that neither the mark nor the CR was dropped on loading; the parser then has
  // to accept the mark.
  EXPECT_EQ(r.Arquivo.size(), std::filesystem::file_size(arquivo));
  // Loading only fills Arquivo, so the document is parsed here by hand.
  r.Document().LoadFromXml(r.Arquivo);
  EXPECT_EQ(TextoDoNo(r.Document().Root().Find("nome")), "João");
  std::filesystem::remove(arquivo);
  // A missing file is reported by exception and not by a false return, so checking the result
  // alone does not cover it.
  EXPECT_THROW(r.CarregarArquivo(arquivo), EZeltException);
}

}  // namespace
}  // namespace zelt
