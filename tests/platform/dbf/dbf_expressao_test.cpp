// tests/platform/dbf/dbf_expressao_test.cpp
// The expression evaluator on one record: values and types of operators and functions, SET
// EXACT rules, date settings, names (fields, ALIAS->FIELD, FIELD->, M->, host variables with
// subscripts, host functions of unknown type), compile errors with their positions, and the
// index keys built on it.
#include "platform/dbf/dbf_expressao.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "platform/core/numbers.hpp"
#include "platform/dbf/dbf_areas.hpp"
#include "platform/dbf/dbf_chave.hpp"
#include "support/arquivos_temporarios.hpp"

namespace zelt {
namespace {

using teste::PastaDescartavel;

// A value as one comparable text: "C:abc", "N:1.50", "D:20240301", "L:T".
std::string Mostrar(const TDbfValor& v) {
  // Numbers print with the decimals the value carries, so a case checks the scale as well as the
  // amount: 10 / 4 must give "N:2.50", not "N:2.5". A type outside the four gives its letter
  // alone, which matches no expected text here.
  switch (v.Tipo) {
    case 'C': return "C:" + v.Texto;
    case 'N': return "N:" + FormatarDecimal(v.Numero, v.Decimais);
    // A date value keeps its Julian day number in Numero, which is why adding 30 to 2024-03-01 is
    // plain day arithmetic and gives 20240331.
    case 'D': return "D:" + DataDoDiaJuliano(v.Numero).Format("yyyymmdd");
    case 'L': return std::string("L:") + (v.Logico ? "T" : "F");
    default: return std::string(1, v.Tipo);
  }
}

// A host with three variables and one function, enough to reach each way a name can resolve. The
// type is asked apart from the value, and nullopt means the host does not know the name: that is
// how NADA ends up refused.
class THost : public TDbfHospedeiro {
 public:
  std::optional<char> TipoVariavel(std::string_view nome) override {
    if (nome == "NOME") return 'C';  // loses to the field of that name unless M->
    if (nome == "LIMITE") return 'N';
    // The host knows the name but not its type, so the type has to come from the value read.
    if (nome == "TABELA") return '?';
    return std::nullopt;
  }
  // Two subscripts are packed into one number so that their order shows: TABELA[3, 4] gives 3 * 10
  // + 4 = 34. TABELA[1][2] gives 12, so both spellings must arrive as one span of two; any other
  // count gives -1.
  void LerVariavel(std::string_view nome, std::span<const double> indices, TDbfValor& v) override {
    if (nome == "NOME") v = TDbfValor::DeTexto("variavel");
    else if (nome == "LIMITE") v = TDbfValor::DeNumero(10);
    else v = TDbfValor::DeNumero(indices.size() == 2 ? indices[0] * 10 + indices[1] : -1);
  }
  bool TemFuncao(std::string_view nome) override { return nome == "DOBRO"; }
  // The name is ignored because TemFuncao accepts only DOBRO. a[0] is read without looking at the
  // size, so the expressions here must pass an argument.
  void ChamarFuncao(std::string_view, std::span<const TDbfValor> a, TDbfValor& r) override {
    r = TDbfValor::DeNumero(a[0].Numero * 2);
  }
};

class Expressao : public ::testing::Test {
 protected:
  // Both tables have a NOME, of width 10 and 5 and with different contents, so the result of a
  // qualified name shows which table it was read from.
  void SetUp() override {
    TDbfTabela::Criar(pasta / "VENDA.DBF", {{"NOME", 'C', 10}, {"QTDE", 'N', 8, 3}, {"CODIGO", 'N', 6},
                                            {"DATA", 'D'}, {"PAGO", 'L'}, {"OBS", 'M'}});
    TDbfTabela::Criar(pasta / "CLI.DBF", {{"NOME", 'C', 5}});
    auto& t = areas.Usar(1, pasta / "VENDA.DBF");
    t.Acrescentar();
    t.GravarTexto("NOME", "Ab cd");
    t.GravarNumero("QTDE", 12.5);
    t.GravarNumero("CODIGO", 42);
    t.GravarData("DATA", TDateTime::EncodeDate(2024, 3, 1));
    t.GravarLogico("PAGO", true);
    t.GravarMemo("OBS", "memo");
    t.Commit();
    // The alias is given as C, not left to the file name, and the C-> cases depend on it.
    auto& c = areas.Usar(2, pasta / "CLI.DBF", {}, "C");
    c.Acrescentar();
    c.GravarTexto("NOME", "Zeca");
    c.Commit();
    areas.Selecionar(1);
  }

  // Holds pointers to the fixture's own members, so a setting changed through areas is seen by the
  // next expression, and no expression may outlive the fixture.
  TDbfContextoExpressao Ctx() { return {.Tabela = areas.Tabela(1), .Areas = &areas, .Hospedeiro = &host, .Relogio = &relogio}; }
  // Compiles anew on each call, so a setting changed between two calls is in force for both the
  // compiling and the evaluating.
  std::string Avaliar(std::string_view texto) { return Mostrar(TDbfExpressao::Compilar(texto, Ctx())->Avaliar()); }
  // A text the compiler refuses, naming the position of the offending token.
  void EsperarRecusa(std::string_view texto, std::size_t posicao) {
    // Only EZeltDbfExpressao is caught: an exception of another type leaves the helper and fails
    // the test.
    try {
      TDbfExpressao::Compilar(texto, Ctx());
      ADD_FAILURE() << "compilou";
    } catch (const EZeltDbfExpressao& e) {
      // Positions count from 1, and a text that ends too early is refused one past its end: "NOME
      // +" has six characters and gives 7.
      EXPECT_EQ(e.Posicao(), posicao) << e.what();
    }
    // Asking only for the type of the same text must answer 'U' instead of throwing.
    EXPECT_EQ(TipoDaExpressao(texto, Ctx()), 'U');
  }

  // Declared before areas so that it is built first and destroyed last, since the tables areas
  // holds open lie in this folder.
  PastaDescartavel pasta{"zelt_expr"};
  TDbfAreas areas;
  THost host;
  // A fixed clock makes DATE() give 20261214 on whatever day the test runs.
  TRelogioFixo relogio{TDateTime::EncodeDateTime(2026, 12, 14, 10, 0, 0)};
};

TEST_F(Expressao, ValoresETipos) {
  // Some results worked out: LEN + AT + AT is 10 + 4 + 0 = 14, as an empty text is found nowhere.
  // ROUND(2.345, 2) + INT(-2.7) + ABS(-1) is 2.35 - 2 + 1 = 1.35, so the half rounds up and INT
  // cuts toward zero. CTOD('02/01/2024') is February 1 under the default month-first format, 29
  // days before March 1 in a leap year.
  const struct {
    const char* expressao;
    const char* resultado;
  } kCasos[] = {
      {"NOME", "C:Ab cd     "},
      {"UPPER(NOME) = 'AB'", "L:T"},
      {"LOWER(\"ÁB\")", "C:Áb"},  // ASCII letters only
      {"QTDE > 10 .AND. .NOT. DELETED()", "L:T"},
      {"DTOS(DATA) + STR(CODIGO,6)", "C:20240301    42"},
      {"STR(QTDE)", "C:  12.500"},
      {"STR(-1.5, 6, 1)", "C:  -1.5"},
      {"STR(123456, 3)", "C:***"},
      {"STRZERO(CODIGO, 5)", "C:00042"},
      {"TRIM(NOME) + '|'", "C:Ab cd|"},
      {"NOME - '|'", "C:Ab cd|     "},  // trailing blanks move to the end
      {"LTRIM('  x ') + ALLTRIM('  y  ')", "C:x y"},
      {"SUBSTR(NOME, 4)", "C:cd     "},
      {"SUBSTR(NOME, 2, 3) + LEFT(NOME, 1) + RIGHT('abc', 2)", "C:b cAbc"},
      {"PADL('7', 3, '0') + PADR('a', 2) + PADC('b', 3) + SPACE(1) + REPLICATE('-', 2)", "C:007a  b  --"},
      {"LEN(NOME) + AT('cd', NOME) + AT('', NOME)", "N:14"},
      {"VAL('12.50') * 2", "N:25.00"},
      {"10 / 4", "N:2.50"},
      {"7 % 3 + 2 ** 3 + 2 ^ 2", "N:13.00"},
      {"-QTDE + +1", "N:-11.500"},
      {"1 + 2 * 3 = 7 .AND. (1 + 2) * 3 = 9", "L:T"},
      {"ROUND(2.345, 2) + INT(-2.7) + ABS(-1)", "N:1.35"},
      {"MIN(3, CODIGO) + MAX(3, CODIGO)", "N:45"},
      {"MAX(DATA, CTOD('01/02/24'))", "D:20240301"},
      {"DATA + 30", "D:20240331"},
      {"DATA - 1", "D:20240229"},
      {"DATA - CTOD('02/01/2024')", "N:29"},
      {"YEAR(DATA) * 10000 + MONTH(DATA) * 100 + DAY(DATA)", "N:20240301"},
      {"DTOC(DATA)", "C:03/01/24"},
      {"DATE()", "D:20261214"},
      {"EMPTY(CTOD('')) .AND. EMPTY('  ') .AND. !EMPTY(NOME) .AND. EMPTY(0)", "L:T"},
      {"IIF(PAGO, 'sim', 'nao') + IF(.F., 'x', 'y')", "C:simy"},
      {".T. .AND. .Y. .AND. !.F. .AND. !.N.", "L:T"},
      {"'b' $ 'abc' .AND. !('d' $ 'abc')", "L:T"},
      {"[x] + 'y' + \"z\"", "C:xyz"},
      {"RECNO() + RECCOUNT()", "N:2"},
      {"EOF() .OR. BOF() .OR. FOUND()", "L:F"},
      {"OBS", "C:memo"},
      {"C->NOME + FIELD->NOME", "C:Zeca Ab cd     "},
      {"M->NOME", "C:variavel"},
      {"QTDE > LIMITE", "L:T"},
      {"TABELA[3, 4]", "N:34"},
      {"TABELA[1][2]", "N:12"},
      {"DOBRO(CODIGO)", "N:84"},
      {"CHR(65) + STR(ASC('a'), 3)", "C:A 97"},
  };
  for (const auto& c : kCasos) {
    // All cases share one EXPECT line, so the trace is what names the failing expression.
    SCOPED_TRACE(c.expressao);
    EXPECT_EQ(Avaliar(c.expressao), c.resultado);
  }
}

TEST_F(Expressao, SetExact) {
  TDbfAmbiente& a = areas.Ambiente();
  // With EXACT OFF the comparison stops at the length of the right operand: 'abc' = 'ab' holds,
  // 'ab' = 'abc' does not, and an empty right side equals any text. The ordering operators follow
  // the same rule, so 'abc' > 'ab' is false under OFF, where the two count as equal.
  const struct {
    const char* expressao;
    bool off, on;
  } kCasos[] = {
      {"'abc' = 'ab'", true, false},
      {"'ab' = 'abc'", false, false},
      {"'abc' = ''", true, false},
      {"'ab  ' = 'ab'", true, true},   // trailing blanks do not count under EXACT ON
      {"'ab  ' == 'ab'", false, false},  // == is always exact
      {"'abc' != 'ab'", false, true},
      {"'abc' <> 'ab'", false, true},
      {"'abc' # 'ab'", false, true},
      {"'abc' > 'ab'", false, true},
      {"'abc' >= 'ab'", true, true},
      {"'ab' < 'abc'", true, true},
      {"'B' < 'a'", true, true},  // bytes
  };
  for (const auto& c : kCasos) {
    SCOPED_TRACE(c.expressao);
    a.Exact = false;
    EXPECT_EQ(Avaliar(c.expressao), c.off ? "L:T" : "L:F");
    a.Exact = true;
    EXPECT_EQ(Avaliar(c.expressao), c.on ? "L:T" : "L:F");
  }
}

TEST_F(Expressao, DatasSegundoOsAjustes) {
  TDbfAmbiente& a = areas.Ambiente();
  a.FormatoData = "dd/mm/yy";
  a.Century = true;
  EXPECT_EQ(Avaliar("DTOC(DATA)"), "C:01/03/2024");
  EXPECT_EQ(Avaliar("CTOD('31/12/2023')"), "D:20231231");
  // An empty date keeps its separators and its full width, ten characters with a four-digit year.
  EXPECT_EQ(Avaliar("DTOC(CTOD(''))"), "C:  /  /    ");
  EXPECT_EQ(Avaliar("EMPTY(CTOD('31/02/2023'))"), "L:T");  // no such day
  a.Century = false;
  // A two-digit year falls in the hundred years that start at Epoch. From 1900, 09 is 1909; from
  // 1910, 1909 would come too early, so it becomes 2009.
  const struct {
    int epoch;
    const char* resultado;
  } kEpocas[] = {{1900, "D:19090101"}, {1910, "D:20090101"}, {1935, "D:20090101"}, {1980, "D:20090101"}};
  for (const auto& e : kEpocas) {
    SCOPED_TRACE(e.epoch);
    a.Epoch = e.epoch;
    EXPECT_EQ(Avaliar("CTOD('01/01/09')"), e.resultado);
  }
  // The first year of the window belongs to it: 10 with Epoch 1910 is 1910, not 2010.
  a.Epoch = 1910;
  EXPECT_EQ(Avaliar("CTOD('01/01/10')"), "D:19100101");
}

TEST_F(Expressao, ErrosDeCompilacaoComPosicao) {
  // The position depends on the kind of error: a type clash points at the operator (QTDE + 'a'
  // gives 6), a wrong argument at the function's name, an unknown alias at the alias, but an
  // unknown field of a known alias at the field (C->NADA gives 4).
  const struct {
    const char* expressao;
    std::size_t posicao;
  } kCasos[] = {
      {"", 1},
      {"NOME +", 7},
      {"QTDE + 'a'", 6},
      {"UPPER(QTDE)", 1},
      {"SUBSTR(NOME)", 1},
      {"NADA > 1", 1},
      {"X->NOME", 1},
      {"C->NADA", 4},
      {"NOME = 'a", 8},
      {"(NOME", 6},
      {"NOME @ 1", 6},
      {"FOO(1)", 1},
      {"IIF(PAGO, 1, 'a')", 1},
      {".NOT. QTDE", 1},
      {"QTDE .AND. PAGO", 6},
      {"NOME NOME", 6},
  };
  for (const auto& c : kCasos) {
    SCOPED_TRACE(c.expressao);
    EsperarRecusa(c.expressao, c.posicao);
  }
  EXPECT_EQ(TipoDaExpressao("DOBRO(1) + 1", Ctx()), '?');  // known only when it runs
  EXPECT_EQ(TipoDaExpressao("DTOS(DATA)", Ctx()), 'C');
  // The width is known without evaluating: 8 for DTOS, 6 for STR and 3 for LEFT make 17.
  EXPECT_EQ(TDbfExpressao::Compilar("DTOS(DATA) + STR(CODIGO,6) + LEFT(NOME, 3)", Ctx())->Tamanho(), 17u);
}

// Texts an attacker or a damaged view file may hand the compiler: too deep a nesting is refused
// with the position of the first token past the limit (never a stack overflow), and texts past
// 64 KB and numbers that cannot become a width, a character or a date fail as expressions do.
TEST_F(Expressao, LimitesDeAninhamentoTextoENumeros) {
  const auto repetir = [](std::string_view s, int n) {
    std::string r;
    for (int i = 0; i < n; ++i) r += s;
    return r;
  };
  // 10 ^ 400 is past the largest double, about 1.8e308, so it becomes infinity; subtracting this
  // text from itself gives a NaN, the other value that cannot be a width.
  const std::string infinito = "QTDE * 10 ^ 400";  // a field times an infinite constant: known only when run
  // The nesting positions follow from 256 levels being accepted: the 257th parenthesis is at 257,
  // the 257th "UPPER(" at 256 * 6 + 1 = 1537, the 257th "TABELA[" at 256 * 7 + 1 = 1793. In the
  // chain of sums the k-th plus is at 4k - 1, so 1023 is the 256th.
  const struct {
    std::string expressao;
    std::size_t posicao;  // 0: compiles, fails when evaluated
  } kRecusadas[] = {
      {repetir("(", 10000) + "1" + repetir(")", 10000), 257},
      {repetir("UPPER(", 10000) + "NOME" + repetir(")", 10000), 1537},
      {"1" + repetir(" + 1", 10000), 1023},
      {repetir("-", 10000) + "1", 257},
      {repetir(".NOT. ", 1000) + ".T.", 1537},
      {repetir("TABELA[", 300) + "1" + repetir("]", 300), 1793},
      {"REPLICATE(REPLICATE('xx', 65535), 65535)", 11},
      {"REPLICATE('xx', 40000)", 1},
      {"SPACE(65535) + 'x'", 14},
      {"'" + repetir("x", 70000) + "'", 1},
      {"SUBSTR(NOME, VAL(REPLICATE('9', 400)))", 1},
      {"LEFT(NOME, 10 ^ 400 - 10 ^ 400)", 1},
      {"REPLICATE(NOME, CODIGO * 1000)", 0},
      {"NOME + REPLICATE(NOME, VAL(STR(CODIGO * 200)))", 0},
      {"SUBSTR(NOME, " + infinito + ")", 0},
      {"LEFT(NOME, " + infinito + " - " + infinito + ")", 0},
      {"CHR(" + infinito + ")", 0},
      {"STR(" + infinito + ")", 0},
      {"STR(QTDE, 10, " + infinito + ")", 0},
      {"ROUND(QTDE, " + infinito + ")", 0},
      {"DTOS(DATA + " + infinito + ")", 0},
      {"YEAR(DATA + 10 ^ 10)", 0},
      {"SPACE(-" + infinito + ")", 0},
  };
  for (const auto& c : kRecusadas) {
    // Cut to 60 characters because some of these texts run to tens of thousands.
    SCOPED_TRACE(c.expressao.substr(0, 60));
    if (c.posicao != 0) {
      EsperarRecusa(c.expressao, c.posicao);
      continue;
    }
    // Compiling stays outside EXPECT_THROW, so a refusal here fails the test: these sizes depend
    // on a field. REPLICATE(NOME, CODIGO * 1000) would take 10 * 42000 = 420000 bytes, which only
    // the evaluation can find out.
    auto e = TDbfExpressao::Compilar(c.expressao, Ctx());
    EXPECT_THROW(e->Avaliar(), EZeltDbfException);
  }
  // Just inside the limits everything works.
  EXPECT_EQ(Avaliar(repetir("(", 250) + "CODIGO" + repetir(")", 250)), "N:42");
  EXPECT_EQ(Avaliar(repetir("UPPER(", 200) + "'a'" + repetir(")", 200)), "C:A");
  // 32767 * 2 + 1 = 65535 is the longest text accepted; SPACE(65535) + 'x' above, one byte more,
  // is refused.
  EXPECT_EQ(Avaliar("LEN(REPLICATE('xx', 32767) + 'y')"), "N:65535");
  // The count comes from a field, so the length is checked at run time: 10 * 42 * 100 = 42000
  // still fits.
  EXPECT_EQ(Avaliar("LEN(REPLICATE(NOME, CODIGO * 100))"), "N:42000");
}

TEST_F(Expressao, ChavesDeIndice) {
  TDbfTabela& t = *areas.Tabela(1);
  // The third argument is the condition that decides which records belong to the index; it must be
  // logical, as the refusal of QTDE below shows.
  auto k = CompilarChaveIndice(t, "UPPER(NOME) + DTOS(DATA)", "PAGO");
  EXPECT_EQ(k->Tipo(), 'C');
  EXPECT_EQ(k->Tamanho(), 18u);
  EXPECT_EQ(k->Chave(t.BytesDoRegistro()), "AB CD     20240301");
  EXPECT_TRUE(k->Pertence(t.BytesDoRegistro()));
  // A changed copy of the record's bytes, so the condition is shown to judge the bytes it is given
  // and not the table's current record.
  std::string outro(t.BytesDoRegistro());
  outro[t.Campo("PAGO").Deslocamento] = 'F';
  EXPECT_FALSE(k->Pertence(outro));
  auto n = CompilarChaveIndice(t, "QTDE");
  EXPECT_EQ(n->Tamanho(), 8u);
  EXPECT_EQ(NumeroDaChave(n->Chave(t.BytesDoRegistro())), 12.5);
  auto d = CompilarChaveIndice(t, "DATA");
  EXPECT_EQ(NumeroDaChave(d->Chave(t.BytesDoRegistro())), 2460371);  // the day number of 2024-03-01
  EXPECT_THROW(CompilarChaveIndice(t, "PAGO"), EZeltDbfExpressao);  // a logical key
  EXPECT_THROW(CompilarChaveIndice(t, "NOME", "QTDE"), EZeltDbfExpressao);
  // Byte order of numeric keys is numeric order, and the key reads back.
  const double kValores[] = {-1e300, -2.5, -1, -0.0, 0, 1e-300, 1, 2.5, 1e300};
  for (std::size_t i = 0; i < std::size(kValores); ++i) {
    EXPECT_EQ(NumeroDaChave(ChaveNumerica(kValores[i])), kValores[i]);
    // -0.0 and 0 compare equal, so no strict order is asked of their keys; i > 0 keeps the look
    // back inside the array.
    if (i > 0 && kValores[i] != kValores[i - 1]) {
      EXPECT_LT(ChaveNumerica(kValores[i - 1]), ChaveNumerica(kValores[i]));
    }
  }
}

}  // namespace
}  // namespace zelt
