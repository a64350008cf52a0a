// platform/dbf/dbf_expressao.hpp
// TDbfExpressao: the xBase expressions of keys, filters, FOR/WHILE conditions and the tools'
// dialogs, compiled once to a tree whose field references are already resolved to a table and
// a position, then evaluated on the current records as often as needed.
//
// Types: C (text in the table's code page; a memo reads as C), N (double with a decimals
// count), D (a day number, 0 for a blank date), L, and '?' for a value only the host knows at
// run time (a host function, a host variable of unknown type). Typing is static: an operator
// or function given the wrong types fails to compile. Compiling reads no record and calls
// nothing of the host (only literal arguments such as the width of PADR are worked out).
//
// Names: a field of the expression's table, ALIAS->FIELD (through TDbfAreas), FIELD->NAME,
// M->NAME and plain host variables (a field wins over a variable unless M-> is written), with
// subscripts NAME[i, j]. Operators, loosest last: .OR.; .AND.; = == != <> # < <= > >= $;
// + -; * / %; ** ^; unary + - .NOT. !. Under SET EXACT OFF "=" on texts tests whether the left
// side begins with the right one (an empty right side always matches); "==" is exact. Texts
// compare byte by byte.
//
// Limits, as xBase keeps them: an expression nests at most kMaximoAninhamento levels (brackets,
// operators and calls counted alike) and no text value grows past kMaiorTexto bytes; a number
// that must become a whole number, a text or a date (a width, a position, a character code, STR,
// a date's day) must be finite.
//
// Failures: a text that does not compile, nests too deep or is sure to build a text past the
// limit raises EZeltDbfExpressao with the 1-based position of the offending token; evaluation
// raises EZeltDbfException for a host value of the wrong type, a text that would pass the limit
// and an infinite or undefined number where a whole number, text or date is needed.
//   TDbfContextoExpressao ctx{.Tabela = &vendas};
//   auto e = TDbfExpressao::Compilar("QTDE > 10 .AND. .NOT. DELETED()", ctx);
//   for (vendas.IrPrimeiro(); !vendas.Eof(); vendas.Pular())
//     if (e->Verdadeira()) ...
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/core/datetime.hpp"
#include "platform/dbf/dbf_erros.hpp"

namespace zelt {

inline constexpr std::size_t kMaximoAninhamento = 256;
inline constexpr std::size_t kMaiorTexto = 65535;

class TDbfTabela;
class TDbfAreas;
struct TDbfAmbiente;

struct TDbfValor {
  char Tipo = 'U';      // 'C', 'N', 'D', 'L'; 'U' for none
  bool Logico = false;  // L
  int Decimais = 0;     // N
  double Numero = 0;    // N; D: the day number (DiaJuliano), 0 for a blank date
  std::string Texto;    // C

  static TDbfValor DeTexto(std::string_view s) { TDbfValor v; v.Tipo = 'C'; v.Texto = s; return v; }
  static TDbfValor DeNumero(double n, int decimais = 0) {
    TDbfValor v; v.Tipo = 'N'; v.Numero = n; v.Decimais = decimais; return v;
  }
  static TDbfValor DeData(TDateTime d);  // unset: the blank date
  static TDbfValor DeLogico(bool b) { TDbfValor v; v.Tipo = 'L'; v.Logico = b; return v; }
};

// Day numbers of dates, as the xBase date arithmetic and the FoxPro index keys count them
// (2000-01-01 is 2451545); 0 is the blank date both ways.
double DiaJuliano(TDateTime data);
TDateTime DataDoDiaJuliano(double dia);

// What the host program offers an expression besides the tables: its variables and its own
// functions. Both are looked up by upper-case name while compiling.
class TDbfHospedeiro {
 public:
  virtual ~TDbfHospedeiro() = default;
  // The type of a variable ('C', 'N', 'D', 'L', or '?' when only a read tells), or nothing when
  // the host has no such variable.
  virtual std::optional<char> TipoVariavel(std::string_view nome) = 0;
  virtual void LerVariavel(std::string_view nome, std::span<const double> indices, TDbfValor& valor) = 0;
  // Host functions have the type '?': their result is checked when they run.
  virtual bool TemFuncao(std::string_view /*nome*/) { return false; }
  virtual void ChamarFuncao(std::string_view /*nome*/, std::span<const TDbfValor> /*argumentos*/,
                            TDbfValor& resultado) {
    resultado = TDbfValor();
  }
};

// Where names resolve. Tabela: fields without alias, DELETED(), RECNO() and the like;
// Ambiente: SET EXACT and the date settings (nullptr: the table's, else the defaults).
struct TDbfContextoExpressao {
  TDbfTabela* Tabela = nullptr;
  TDbfAreas* Areas = nullptr;
  TDbfHospedeiro* Hospedeiro = nullptr;
  const TDbfAmbiente* Ambiente = nullptr;
  const TRelogio* Relogio = nullptr;  // DATE(); nullptr: the system clock
};

class EZeltDbfExpressao : public EZeltDbfException {
 public:
  EZeltDbfExpressao(const std::string& mensagem, const std::filesystem::path& arquivo, std::size_t posicao,
                    const std::string& detalhe)
      : EZeltDbfException(mensagem, arquivo, "posição " + std::to_string(posicao) + ": " + detalhe),
        FPosicao(posicao) {}
  std::size_t Posicao() const { return FPosicao; }  // 1-based, in characters of the text

 private:
  std::size_t FPosicao;
};

namespace expressao_detalhe {
struct TNo;
struct TEstado;
}  // namespace expressao_detalhe

class TDbfExpressao {
 public:
  // mensagem is the failure text ("Expressão inválida" when empty).
  static std::unique_ptr<TDbfExpressao> Compilar(std::string_view texto, const TDbfContextoExpressao& contexto,
                                                 const std::string& mensagem = {});
  ~TDbfExpressao();

  char Tipo() const;            // 'C', 'N', 'D', 'L' or '?'
  std::size_t Tamanho() const;  // C: the width the value has (fields, PADR, STR...); N: digits
  int Decimais() const;
  const std::string& Texto() const { return FTexto; }
  // true when the expression reads no field, variable or function of the host (a constant)
  bool Constante() const;

  // On the current records. The result stays valid until the next evaluation.
  const TDbfValor& Avaliar();
  // With the fields of the expression's own table read from these bytes (a record as in the
  // file, deletion byte first) instead of its current record.
  const TDbfValor& Avaliar(std::string_view registro);
  // A logical expression's value; any other type raises.
  bool Verdadeira();

 private:
  TDbfExpressao() = default;
  std::string FTexto;
  std::unique_ptr<expressao_detalhe::TEstado> FEstado;
  std::unique_ptr<expressao_detalhe::TNo> FRaiz;
  TDbfValor FResultado;
};

// The type an expression would have: 'U' when it does not compile (TYPE()).
char TipoDaExpressao(std::string_view texto, const TDbfContextoExpressao& contexto);

// Texts of dates under the date settings (SET DATE, SET CENTURY, SET EPOCH): DTOC and CTOD.
std::string DataParaTexto(double dia, const TDbfAmbiente* ambiente);
double TextoParaData(std::string_view texto, const TDbfAmbiente* ambiente);

}  // namespace zelt
