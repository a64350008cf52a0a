// fiscal/model/campo_tipado.hpp
// The typed-field rule without the XML tree: the field types, the value a field takes, how a
// value is formatted, measured and judged by its type (FormatarCampo), how a written field is
// read back from its text (the ...DoTexto readers), and the text filter applied to element
// content (LimparTextoDoNo). The XML base writer and reader (xml_base.hpp) build on these.
//   FormatarCampo(TZeltTipoCampo::tcDe2, 1, 15, 1, 0.0, '.', false).Texto     // "0.00"
//   FormatarCampo(TZeltTipoCampo::tcInt, 3, 3, 1, 7, '.', false).Texto        // "007"
//   LimparTextoDoNo(true, "Ação  \r\n  fim", true, true, ";")                   // "Acao ; fim"
// Formatting never raises: values that do not convert become 0 or "0". Reading raises
// EConvertError for numbers that are not in the layout's form, hours or minutes that are no
// numbers and date texts it cannot read, naming the field.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "platform/core/currency.hpp"
#include "platform/core/datetime.hpp"
#include "platform/core/exceptions.hpp"
#include "platform/core/text.hpp"

namespace zelt {

// The field types of the tree writer (member order matters: it is the types' ordinal).
enum class TZeltTipoCampo {
  tcStr, tcInt, tcInt64, tcDat, tcDatHor, tcEsp, tcDe2, tcDe3, tcDe4, tcDe5, tcDe6, tcDe7, tcDe8,
  tcDe10, tcHor, tcDatCFe, tcHorCFe, tcDatVcto, tcDatHorCFe, tcBool, tcStrOrig, tcNumStr, tcDatUSA
};

enum class TZeltTipoAmbiente { taProducao, taHomologacao };

// The value of a field. Pass text as std::string or a literal (NovoCampo has a const char*
// overload, so a literal never turns into bool).
using TValorCampo =
    std::variant<std::monostate, std::string, std::int32_t, std::int64_t, Currency, double, TDateTime, bool>;

// Decimal places of tcDe2 .. tcDe10; 0 for the other types.
int CasasDecimais(TZeltTipoCampo tipo);
bool TipoDecimal(TZeltTipoCampo tipo);

// The value as plain text, as an alert shows it: numbers in shortest decimal form with "."
// (Currency 1.5 -> "1.5"), dates as "yyyy-mm-ddThh:nn:ss", Booleans "true"/"false",
// nothing as "".
std::string TextoDoValor(const TValorCampo& valor);

struct TCampoFormatado {
  std::string Texto;              // the field text (before the text filter)
  bool Vazio = false;             // the value counts as empty for its type and occurrence
  bool ConteudoInvalido = false;  // tcEsp whose text is not made of digits only
  std::string Mensagem;           // "Nenhum valor informado", "Tamanho ..." [+ " [valor]"], or ""
};

// Steps 2 to 4 of the typed-field rule for one value: the field text, whether it is empty and
// the alert message. min and max count characters; decimal types count their separator too
// unless suprimirDecimais. Ocorrencia below 0 is the caller's business (nothing is written).
TCampoFormatado FormatarCampo(TZeltTipoCampo tipo, int min, int max, int ocorrencia,
                              const TValorCampo& valor, char decimalChar, bool suprimirDecimais);

// The text filter of element content, in this order: accents removed (Windows-1252 behaviour:
// accented letters to base letters, other non-printable characters to blanks, characters
// outside the code page to "?"); runs of blanks collapsed to one; when the text is not blank,
// CR LF and lone CR become LF and, unless quebraDeLinha is LF itself, LF becomes quebraDeLinha;
// blanks and control characters trimmed at both ends.
std::string LimparTextoDoNo(bool retirarEspacos, std::string_view texto, bool retirarAcentos,
                            bool substituirQuebrasLinha = true, std::string_view quebraDeLinha = ";");

// Names the field a reader is reading, for its error message only: the name is asked for when
// a text does not read, so a reader that walks thousands of fields pays nothing for it. Pass a
// name, or a callable giving one; the callable must outlive the call (a lambda argument does).
//   InteiroDoTexto("12abc", "nNF")                       // raises "... válido em nNF"
//   InteiroDoTexto(texto, [&] { return no.Path(); })     // "... válido em /NFe/infNFe/ide/nNF"
class TNomeDoCampo {
 public:
  TNomeDoCampo() = default;
  TNomeDoCampo(std::string_view nome) : FNome(nome) {}
  TNomeDoCampo(const char* nome) : FNome(nome) {}
  template <class F, class = std::enable_if_t<std::is_invocable_r_v<std::string, const F&>>>
  TNomeDoCampo(const F& nome)
      : FObjeto(&nome), FChamar([](const void* f) { return std::string((*static_cast<const F*>(f))()); }) {}
  std::string operator()() const { return FChamar != nullptr ? FChamar(FObjeto) : std::string(FNome); }

 private:
  std::string_view FNome;
  const void* FObjeto = nullptr;
  std::string (*FChamar)(const void*) = nullptr;
};

// Readers of an element's text, trimmed first; empty text reads 0 (or a date that is not set).
// Numbers are read in the layout's form: an optional sign, digits and, in decimals, one
// separator, "." or ","; integers keep their minus sign (-15 stays -15). Any other text
// ("1e3", "12abc34", "12.5.6", "1.234,56", "NaN", a blank inside) raises EConvertError naming
// the field when one is given: "'1e3' não é um valor numérico válido em vProd" (integers say
// "valor inteiro"); so does a number beyond the type's range.
std::int32_t InteiroDoTexto(std::string_view texto, TNomeDoCampo campo = {});
std::int64_t Inteiro64DoTexto(std::string_view texto, TNomeDoCampo campo = {});
double DecimalDoTexto(std::string_view texto, TNomeDoCampo campo = {});
// The same, exact: more than four decimals round to the nearest ten-thousandth, ties to even.
Currency CurrencyDoTexto(std::string_view texto, TNomeDoCampo campo = {});
// "hh:mm:ss" (tcHor) or "hhmmss" (tcHorCFe); empty text reads 0; seconds that are no number
// read 0; hours or minutes that are no number raise EConvertError ("'x' não é uma hora válida",
// followed by " em " and the field's name when one is given).
TDateTime HoraDoTexto(std::string_view texto, bool formatoCFe, TNomeDoCampo campo = {});
// Dates: year-month-day ("2024-05-06", "2024/05/06", "20240506", "202405" = day 1) for tcDat,
// tcDatHor, tcDatCFe and tcDatHorCFe; day-month-year for tcDatVcto; month-day-year for
// tcDatUSA; optionally followed by "T" or a blank and hh:mm[:ss]; a fraction of a second, a
// final "Z" or "±hh:mm" is dropped without shifting the clock. Empty text and the year 0000
// read 0; any other text that does not read, or names no day of the calendar, raises
// EConvertError ("'x' não é uma data válida", followed by " em " and the field's name when one
// is given).
TDateTime DataHoraDoTexto(std::string_view texto, TZeltTipoCampo tipo, TNomeDoCampo campo = {});
// "true" in any letter case; anything else false.
bool BooleanoDoTexto(std::string_view texto);

// The typed value of an element's text: text types give std::string, tcInt int32, tcInt64
// int64, decimals double, dates and times TDateTime, tcBool bool. nomeDoNo names the element in
// the errors: a number, date or hour that does not read, a type outside the enumeration.
TValorCampo ValorTipadoDoTexto(std::string_view texto, TZeltTipoCampo tipo, std::string_view nomeDoNo = {});

// The environment code of the tree writer's messages: "1" production, "2" homologation.
std::string CodigoAmbienteXml(TZeltTipoAmbiente ambiente);
// "1" and "2"; any other text gives taProducao with ok false.
TZeltTipoAmbiente AmbienteXmlDoCodigo(bool& ok, std::string_view codigo);

// The generic pair behind the two above. The texts compare ignoring letter case; the last
// matching entry wins; no match gives ok false and the first value.
template <class E>
E EnumeradoDaListaXml(bool& ok, std::string_view texto, std::span<const std::string_view> textos,
                      std::span<const E> valores);
// The text of the last entry holding the value, or empty text.
template <class E>
std::string TextoDaListaXml(E valor, std::span<const E> valores, std::span<const std::string_view> textos);

template <class E>
E EnumeradoDaListaXml(bool& ok, std::string_view texto, std::span<const std::string_view> textos,
                      std::span<const E> valores) {
  ok = false;
  E resultado = valores.empty() ? E{} : valores.front();
  for (std::size_t i = 0; i < textos.size() && i < valores.size(); ++i) {
    if (textos[i].size() == texto.size() && IgualSemCaixa(textos[i], texto)) {
      resultado = valores[i];
      ok = true;
    }
  }
  return resultado;
}

template <class E>
std::string TextoDaListaXml(E valor, std::span<const E> valores, std::span<const std::string_view> textos) {
  std::string_view r;
  for (std::size_t i = 0; i < valores.size() && i < textos.size(); ++i)
    if (valores[i] == valor) r = textos[i];
  return std::string(r);
}

}  // namespace zelt
