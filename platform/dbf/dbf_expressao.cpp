// platform/dbf/dbf_expressao.cpp
// The expression compiler: tokens, the precedence climb, name resolution against the tables
// and the host, static types; and the nodes of literals, fields, variables and operators.
// Functions live in dbf_expressao_funcoes.cpp.
#include "platform/dbf/dbf_expressao.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/core/text.hpp"
#include "platform/dbf/dbf_areas.hpp"
#include "platform/dbf/dbf_expressao_no.hpp"
#include "platform/dbf/dbf_tabela.hpp"

namespace zelt {

using namespace expressao_detalhe;

// --- dates ---------------------------------------------------------------------------------

namespace {

// Day numbers of the proleptic Gregorian calendar (Fliegel and Van Flandern).
constexpr long DiaDe(int a, int m, int d) {
  // The year is counted from March, so that the leap day falls at its end: x is 1 for January and
  // February, which move to the year before as months 10 and 11. For 2000-01-01, x = 1, y = 6799
  // and mm = 10; the sum 1 + 306 + 2481635 + 1699 - 67 + 16 - 32045 gives 2451545.
  const long x = (14 - m) / 12;
  const long y = a + 4800 - x;
  const long mm = m + 12 * x - 3;
  return d + (153 * mm + 2) / 5 + 365 * y + y / 4 - y / 100 + y / 400 - 32045;
}

// The inverse of DiaDe. Day 2451545 gives n = 68, i = 99 and j = 11, which come back as
// 2000-01-01. Callers check the range with DiaComData first.
void DataDe(long dia, int& a, int& m, int& d) {
  long l = dia + 68569;
  const long n = 4 * l / 146097;
  l -= (146097 * n + 3) / 4;
  const long i = 4000 * (l + 1) / 1461001;
  l = l - 1461 * i / 4 + 31;
  const long j = 80 * l / 2447;
  d = static_cast<int>(l - 2447 * j / 80);
  // l is reused here as a carry: j counts months from March, so 11 and 12 are January and
  // February, and l = 1 brings the month back by 12 and the year forward by one.
  l = j / 11;
  m = static_cast<int>(j + 2 - 12 * l);
  a = static_cast<int>(100 * (n - 49) + i + l);
}

// The month range is tested before it indexes kDias. Century years are leap only when divisible by
// 400: 29 February is accepted in 2000 and refused in 1900.
bool DataValida(int a, int m, int d) {
  if (a < 1 || a > 9999 || m < 1 || m > 12 || d < 1) return false;
  static constexpr int kDias[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool bissexto = (a % 4 == 0 && a % 100 != 0) || a % 400 == 0;
  return d <= kDias[m - 1] + (m == 2 && bissexto ? 1 : 0);
}

// Added to the whole days of a TDateTime to get a day number, and taken off to go back: 36526 and
// 2451545 are both 2000-01-01.
constexpr long kDiaDeZeroTDateTime = 2415019;  // 1899-12-30
constexpr long kUltimoDia = DiaDe(9999, 12, 31);

// A day number that names a date of years 1 to 9999; anything else reads as the blank date.
bool DiaComData(double dia) { return dia >= 1 && dia <= kUltimoDia; }

}  // namespace

// An unset date becomes 0, the number of the blank date. The time of day is dropped, so two
// moments of the same day give equal D values.
double DiaJuliano(TDateTime data) {
  if (data.IsUnset()) return 0;
  return std::floor(data.Value()) + kDiaDeZeroTDateTime;
}

// Zero and negative numbers give the unset date, matching what DiaJuliano returns for it.
TDateTime DataDoDiaJuliano(double dia) {
  if (dia <= 0) return TDateTime();
  return TDateTime(dia - kDiaDeZeroTDateTime);
}

TDbfValor TDbfValor::DeData(TDateTime d) {
  TDbfValor v;
  v.Tipo = 'D';
  v.Numero = DiaJuliano(d);
  return v;
}

namespace {
// The settings used when neither the caller nor the table supplies any.
const TDbfAmbiente kAmbientePadrao;
}

// Walks the format in runs of the same letter: runs of d, m and y become numbers, the rest is
// copied. With "dd/mm/yy" and Century off, day 2451545 gives "01/01/00"; the blank date gives "  /
// /  ", keeping the separators.
std::string DataParaTexto(double dia, const TDbfAmbiente* ambiente) {
  const TDbfAmbiente& a = ambiente != nullptr ? *ambiente : kAmbientePadrao;
  std::string saida;
  int ano = 0, mes = 0, d = 0;
  // Folding numbers outside years 1 to 9999 into 0 keeps them away from DataDe; a NaN fails both
  // comparisons of DiaComData and ends here too.
  if (!DiaComData(dia)) dia = 0;
  if (dia > 0) DataDe(static_cast<long>(dia), ano, mes, d);
  const std::string& f = a.FormatoData;
  for (std::size_t i = 0; i < f.size();) {
    const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(f[i])));
    std::size_t n = 1;
    while (i + n < f.size() && std::tolower(static_cast<unsigned char>(f[i + n])) == c) ++n;
    if (c == 'd' || c == 'm' || c == 'y') {
      std::size_t largura = n;
      // Four or more y's ask for the full year whatever Century says; a shorter run gets four
      // digits only with Century on.
      if (c == 'y') largura = (a.Century || n >= 4) ? 4 : 2;
      if (dia <= 0) {
        saida.append(largura, ' ');
      } else {
        const int v = c == 'd' ? d : c == 'm' ? mes : (largura == 2 ? ano % 100 : ano);
        std::string t = std::to_string(v);
        // Zeros fill up to the width of the run, but a longer value is not cut: a single "d"
        // prints day 15 as "15".
        if (t.size() < largura) t.insert(0, largura - t.size(), '0');
        saida += t;
      }
    } else {
      saida.append(n, f[i]);
    }
    i += n;
  }
  return saida;
}

// Reads a date typed in the format's order and returns its day number, or 0 when it names no date.
// With "dd/mm/yy", "5/3/1999" gives the parts 5, 3 and 1999, whatever stands between them.
double TextoParaData(std::string_view texto, const TDbfAmbiente* ambiente) {
  const TDbfAmbiente& a = ambiente != nullptr ? *ambiente : kAmbientePadrao;
  // The numbers of the text in the order of the format's d, m and y; separators are free.
  int partes[3] = {0, 0, 0};
  // The digit counts are kept beside the values because the value alone cannot tell a year typed
  // "99" from one typed "0099"; only the first goes through the epoch.
  std::size_t digitos[3] = {0, 0, 0};
  std::size_t k = 0;
  // Scanning stops after the third number, so text after it, such as a time, is ignored.
  for (std::size_t i = 0; i < texto.size() && k < 3;) {
    if (texto[i] >= '0' && texto[i] <= '9') {
      while (i < texto.size() && texto[i] >= '0' && texto[i] <= '9') {
        // Nine digits are the most that surely fit an int; further ones are counted but not added,
        // which prevents overflow.
        if (digitos[k] < 9) partes[k] = partes[k] * 10 + (texto[i] - '0');
        ++digitos[k];
        ++i;
      }
      ++k;
    } else {
      ++i;
    }
  }
  // Digits without separators count as a single number, so "05031999" ends here as a blank date.
  if (k < 3) return 0;
  int d = 0, m = 0, ano = 0;
  std::size_t digitosAno = 0;
  std::size_t p = 0;
  for (std::size_t i = 0; i < a.FormatoData.size() && p < 3; ++i) {
    const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(a.FormatoData[i])));
    if (c != 'd' && c != 'm' && c != 'y') continue;
    // Only the first letter of a run takes a part; without this "dd" would use up two of the three
    // numbers.
    if (i > 0 && std::tolower(static_cast<unsigned char>(a.FormatoData[i - 1])) == c) continue;
    if (c == 'd') d = partes[p];
    if (c == 'm') m = partes[p];
    if (c == 'y') {
      ano = partes[p];
      digitosAno = digitos[p];
    }
    ++p;
  }
  if (digitosAno <= 2) {
    // SET EPOCH: the two digits name the year of the 100 starting at the epoch.
    const int seculo = a.Epoch / 100 * 100;
    ano += seculo;
    // With an Epoch of 1930 the century is 1900: "30" stays 1930, while "29" gives 1929, falls
    // before the epoch and becomes 2029.
    if (ano < a.Epoch) ano += 100;
  }
  // Checked after the century is settled, since 29 February depends on the full year.
  if (!DataValida(ano, m, d)) return 0;
  return static_cast<double>(DiaDe(ano, m, d));
}

namespace expressao_detalhe {

// The settings given at compile time win, then those of the table, then the defaults. They are
// looked up when asked for, during evaluation, not frozen into the nodes.
const TDbfAmbiente& TEstado::Settings() const {
  if (Ambiente != nullptr) return *Ambiente;
  if (Tabela != nullptr && Tabela->Ambiente() != nullptr) return *Tabela->Ambiente();
  return kAmbientePadrao;
}

// Turns r into an empty text for the caller to fill, whatever it held before.
void AcertarTexto(TDbfValor& r) {
  r.Tipo = 'C';
  r.Texto.clear();
}

std::string DtoS(double dia) {
  std::string s;
  DtoS(dia, s);
  return s;
}

// Writes exactly eight bytes in every case, blanks when the number names no date, so that a key or
// text built from it has a fixed width. The digits run year, month, day, which makes byte order
// equal date order.
void DtoS(double dia, std::string& saida) {
  if (!DiaComData(dia)) {
    saida.assign(8, ' ');
    return;
  }
  int a = 0, m = 0, d = 0;
  DataDe(static_cast<long>(dia), a, m, d);
  char b[9];
  b[0] = static_cast<char>('0' + a / 1000 % 10);
  b[1] = static_cast<char>('0' + a / 100 % 10);
  b[2] = static_cast<char>('0' + a / 10 % 10);
  b[3] = static_cast<char>('0' + a % 10);
  b[4] = static_cast<char>('0' + m / 10);
  b[5] = static_cast<char>('0' + m % 10);
  b[6] = static_cast<char>('0' + d / 10);
  b[7] = static_cast<char>('0' + d % 10);
  saida.assign(b, 8);
}

// The strict inverse of DtoS: eight digits that name a real date, else 0. Blank fields and
// impossible dates such as "20000230" therefore both read as the blank date.
double StoD(std::string_view s) {
  if (s.size() != 8) return 0;
  int v[8];
  for (int i = 0; i < 8; ++i) {
    if (s[i] < '0' || s[i] > '9') return 0;
    v[i] = s[i] - '0';
  }
  const int a = v[0] * 1000 + v[1] * 100 + v[2] * 10 + v[3];
  const int m = v[4] * 10 + v[5];
  const int d = v[6] * 10 + v[7];
  return DataValida(a, m, d) ? static_cast<double>(DiaDe(a, m, d)) : 0;
}

// The check at run time that backs up the static one: an operand compiled as '?' shows its type
// only when evaluated.
void ExigirTipo(const TEstado& e, const TDbfValor& v, char tipo) {
  if (v.Tipo != tipo)
    throw EZeltDbfException("Erro de tipo na expressão", e.Arquivo,
                            std::string("esperado ") + tipo + ", recebido " + v.Tipo);
}

// Takes the size a text is going to have, so callers can refuse it before allocating it, as Somar
// and Subtrair do.
void ExigirTamanhoDeTexto(const TEstado& e, std::size_t bytes) {
  if (bytes > kMaiorTexto)
    throw EZeltDbfException("Texto longo demais na expressão", e.Arquivo,
                            std::to_string(bytes) + " bytes; o limite é " + std::to_string(kMaiorTexto));
}

// Truncates towards zero and clamps to the given range: 2.9 gives 2, -2.9 gives -2. An infinity or
// NaN raises instead, since it has no integer to stand for it.
long long Inteiro(const TEstado& e, double valor, long long minimo, long long maximo) {
  if (!std::isfinite(valor))
    throw EZeltDbfException("Número infinito ou indefinido na expressão", e.Arquivo,
                            "não pode virar número inteiro, texto ou data");
  // The limits are compared as doubles before the cast, because casting a double that does not fit
  // a long long is undefined behaviour.
  if (valor <= static_cast<double>(minimo)) return minimo;
  if (valor >= static_cast<double>(maximo)) return maximo;
  return static_cast<long long>(valor);
}

// Refuses numbers past the last day, but lets zero and negative ones through; those read later as
// the blank date.
double Dia(const TEstado& e, double dia) {
  if (!std::isfinite(dia))
    throw EZeltDbfException("Número infinito ou indefinido na expressão", e.Arquivo, "não pode virar data");
  if (dia > kUltimoDia)
    throw EZeltDbfException("Data fora do intervalo na expressão", e.Arquivo, "depois de 31/12/9999");
  return dia;
}

}  // namespace expressao_detalhe

// --- nodes -----------------------------------------------------------------------------------

namespace {

struct TLiteral final : TNo {
  TDbfValor Valor;
  void Avaliar(TEstado&, TDbfValor& r) override { r = Valor; }
};

// A number as xBase reads a field: blanks around, an optional sign, digits and one point;
// anything else reads 0.
double LerNumero(std::string_view s) {
  // The digits are gathered into one integer and divided once at the end: "  12.50" becomes
  // mantissa 1250 with casas 2, giving 12.5. A field of blanks leaves the mantissa at 0 and reads
  // 0.
  std::size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool negativo = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) negativo = s[i++] == '-';
  std::uint64_t mantissa = 0;
  int casas = 0;
  int algarismos = 0;
  bool ponto = false;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if (c >= '0' && c <= '9') {
      // Eighteen digits always fit in 64 bits. Leading zeros count towards them, and decimals past
      // the eighteenth digit are dropped.
      if (algarismos < 18) {
        mantissa = mantissa * 10 + static_cast<std::uint64_t>(c - '0');
        ++algarismos;
        if (ponto) ++casas;
      } else if (!ponto) {
        return std::strtod(std::string(s).c_str(), nullptr);  // past 18 digits: the slow exact way
      }
    } else if (c == '.' && !ponto) {
      ponto = true;
    } else {
      break;
    }
  }
  while (i < s.size() && s[i] == ' ') ++i;
  // Whatever is left besides trailing blanks spoils the whole number: "12A" and "1 2" read 0, not
  // 12 or 1.
  if (i != s.size()) return 0;
  // casas grows only with a counted digit, so it never passes 18, the last index of this table.
  static constexpr double kPot[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9,
                                    1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18};
  const double v = static_cast<double>(mantissa) / kPot[casas];
  return negativo ? -v : v;
}

// A field read straight from the record's bytes: the compiler stores offset, width and type once,
// and each evaluation slices and converts without a lookup by name.
struct TCampo final : TNo {
  TDbfTabela* Tabela = nullptr;
  std::size_t Indice = 0;
  std::uint32_t Deslocamento = 0;
  char TipoCampo = 'C';
  void Avaliar(TEstado& e, TDbfValor& r) override {
    if (TipoCampo == 'M') {
      r.Tipo = 'C';
      // The text of a memo lives outside the record, so the table is asked for it instead of the
      // bytes.
      r.Texto = Tabela->Memo(Indice);
      return;
    }
    const std::string_view b = e.BytesDe(Tabela).substr(Deslocamento, Tamanho);
    switch (TipoCampo) {
      case 'N':
      case 'F':
        r.Tipo = 'N';
        r.Numero = LerNumero(b);
        r.Decimais = Decimais;
        return;
      case 'D':
        r.Tipo = 'D';
        r.Numero = StoD(b);
        return;
      case 'L':
        r.Tipo = 'L';
        // Everything but these four letters reads as false, including a blank and the "?" of a
        // logical field not filled in.
        r.Logico = !b.empty() && (b[0] == 'T' || b[0] == 't' || b[0] == 'Y' || b[0] == 'y');
        return;
      default:
        r.Tipo = 'C';
        // Trailing blanks stay, so the text has the full width of the field, the same width the
        // node declares in Tamanho.
        r.Texto.assign(b.data(), b.size());
    }
  }
};

// A binary number field (I, B, Y) or any other type the table reads itself.
struct TCampoDaTabela final : TNo {
  TDbfTabela* Tabela = nullptr;
  std::size_t Indice = 0;
  void Avaliar(TEstado&, TDbfValor& r) override {
    r.Tipo = 'N';
    r.Numero = Tabela->Numero(Indice);
    r.Decimais = Decimais;
  }
};

// A variable of the host program, with its subscripts. They are evaluated in order, each must be a
// number, and the host then fills r from the name and the list.
struct TVariavel final : TNo {
  std::string Nome;
  std::vector<PNo> Indices;
  // Sized once by the compiler to match Indices and overwritten at each evaluation, so it must
  // keep the same length as Indices.
  std::vector<double> ValoresIndices;
  TDbfValor Aux;
  void Avaliar(TEstado& e, TDbfValor& r) override {
    for (std::size_t i = 0; i < Indices.size(); ++i) {
      Indices[i]->Avaliar(e, Aux);
      ExigirTipo(e, Aux, 'N');
      ValoresIndices[i] = Aux.Numero;
    }
    // The host pointer is not tested here because TCompilador::Variavel builds this node only
    // after a host has given the variable's type.
    e.Hospedeiro->LerVariavel(Nome, ValoresIndices, r);
    // '?' means the host did not fix a type at compile time; otherwise a value of another type is
    // refused, as the nodes above were typed on that promise.
    if (Tipo != '?') ExigirTipo(e, r, Tipo);
  }
};

// A new operator needs its own case in TCompilador::Binario and in TBinario::Avaliar: the default
// branch of both treats it as a comparison, and Comparar's last default as ">=".
enum class TOp {
  Mais, Menos, Vezes, Divide, Resto, Potencia,
  Igual, IgualExato, Diferente, Menor, MenorIgual, Maior, MaiorIgual, Contido,
  E, Ou,
};

// Evaluates the operand into r and flips it in place. The unary plus has no node of its own.
struct TNegacao final : TNo {
  PNo A;
  bool Logica = false;  // .NOT.; else the minus sign
  void Avaliar(TEstado& e, TDbfValor& r) override {
    A->Avaliar(e, r);
    if (Logica) {
      ExigirTipo(e, r, 'L');
      r.Logico = !r.Logico;
    } else {
      ExigirTipo(e, r, 'N');
      r.Numero = -r.Numero;
    }
  }
};

// SET EXACT OFF compares a text only as far as the right side goes; ON, trailing blanks of
// both sides do not count.
int CompararTextos(std::string_view a, std::string_view b, bool exact) {
  // With exact off, "MARIA" against "MAR" is cut to "MAR" and compares equal, while "MA" against
  // "MAR" stays less: only the left side is ever shortened.
  if (exact) {
    a = TrimDireitaView(a);
    b = TrimDireitaView(b);
  } else if (a.size() > b.size()) {
    a = a.substr(0, b.size());
  }
  const int c = a.compare(b);
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// Evaluates the left side into r and the right side into VB, then leaves the result in r. VB
// belongs to the node and is overwritten at each run, so one compiled expression must not be
// evaluated by two threads at once.
struct TBinario final : TNo {
  TOp Op = TOp::Mais;
  PNo A, B;
  TDbfValor VB;
  // Points inside the node that B owns, so it stays valid for as long as B is not replaced. It
  // spares copying the literal at every record.
  const TDbfValor* BFixo = nullptr;  // B's value when B is a literal: read in place

  void Avaliar(TEstado& e, TDbfValor& r) override {
    // Handled before the common path, which would evaluate B even when A already decides the
    // answer.
    if (Op == TOp::E || Op == TOp::Ou) {
      A->Avaliar(e, r);
      ExigirTipo(e, r, 'L');
      // True settles an .OR. and false an .AND.; r already holds the result. An error that the
      // right side would raise does not arise then.
      if (r.Logico == (Op == TOp::Ou)) return;  // short circuit
      B->Avaliar(e, r);
      ExigirTipo(e, r, 'L');
      return;
    }
    A->Avaliar(e, r);
    if (BFixo == nullptr) B->Avaliar(e, VB);
    const TDbfValor& b = BFixo != nullptr ? *BFixo : VB;
    switch (Op) {
      case TOp::Mais: Somar(e, r, b); return;
      case TOp::Menos: Subtrair(e, r, b); return;
      case TOp::Vezes: case TOp::Divide: case TOp::Resto: case TOp::Potencia: Aritmetica(e, r, b); return;
      default: Comparar(e, r, b);
    }
  }

  void Somar(TEstado& e, TDbfValor& r, const TDbfValor& b) {
    if (r.Tipo == 'C' && b.Tipo == 'C') {
      ExigirTamanhoDeTexto(e, r.Texto.size() + b.Texto.size());
      r.Texto += b.Texto;
    } else if (r.Tipo == 'N' && b.Tipo == 'N') {
      r.Numero += b.Numero;
      r.Decimais = std::max(r.Decimais, b.Decimais);
    } else if (r.Tipo == 'D' && b.Tipo == 'N') {
      // The blank date is 0 and stays blank; adding days to it would otherwise produce an
      // unrelated early date.
      if (r.Numero > 0) r.Numero += b.Numero;
    } else if (r.Tipo == 'N' && b.Tipo == 'D') {
      r.Tipo = 'D';
      // r still holds the days and b the date, the reverse of the case above; a blank date again
      // gives 0.
      r.Numero = b.Numero > 0 ? b.Numero + r.Numero : 0;
    } else {
      Falhar(e, r, b);
    }
  }

  void Subtrair(TEstado& e, TDbfValor& r, const TDbfValor& b) {
    if (r.Tipo == 'C' && b.Tipo == 'C') {
      // The trailing blanks of the left side move to the end of the result.
      ExigirTamanhoDeTexto(e, r.Texto.size() + b.Texto.size());
      // Measured before r is cut. "AB  " - "C " keeps "AB", adds "C " and then the 2 blanks set
      // aside, giving "ABC   ": 6 bytes, the same length as a sum, which the static width relies
      // on.
      const std::size_t n = TrimDireitaView(r.Texto).size();
      const std::size_t brancos = r.Texto.size() - n;
      r.Texto.resize(n);
      r.Texto += b.Texto;
      r.Texto.append(brancos, ' ');
    } else if (r.Tipo == 'N' && b.Tipo == 'N') {
      r.Numero -= b.Numero;
      r.Decimais = std::max(r.Decimais, b.Decimais);
    } else if (r.Tipo == 'D' && b.Tipo == 'N') {
      // Going back past day 1 leaves zero or a negative number, which DiaComData treats as the
      // blank date.
      if (r.Numero > 0) r.Numero -= b.Numero;
    } else if (r.Tipo == 'D' && b.Tipo == 'D') {
      // Two dates give a plain number of days, so the type changes and no decimals remain.
      r.Tipo = 'N';
      r.Numero -= b.Numero;
      r.Decimais = 0;
    } else {
      Falhar(e, r, b);
    }
  }

  // Both operands must be numbers. Besides the result, each case sets how many decimals it
  // carries, by the same rules TCompilador::Binario applies to the static type; the two must be
  // changed together.
  void Aritmetica(TEstado& e, TDbfValor& r, const TDbfValor& b) {
    if (r.Tipo != 'N' || b.Tipo != 'N') Falhar(e, r, b);
    switch (Op) {
      case TOp::Vezes:
        r.Numero *= b.Numero;
        // Decimals add up in a product, 2 and 1 giving 3, with a ceiling of 15.
        r.Decimais = std::min(15, r.Decimais + b.Decimais);
        break;
      case TOp::Divide:
        // Division by zero gives 0 rather than an infinity or an error, and the remainder below
        // follows the same rule.
        r.Numero = b.Numero == 0 ? 0 : r.Numero / b.Numero;
        r.Decimais = std::max({2, r.Decimais, b.Decimais});
        break;
      case TOp::Resto:
        // The remainder takes the sign of the left side: -7 % 3 gives -1.
        r.Numero = b.Numero == 0 ? 0 : std::fmod(r.Numero, b.Numero);
        r.Decimais = std::max(r.Decimais, b.Decimais);
        break;
      default:
        // An infinity or NaN, as from 0 ** -1, is not stopped here; it is refused where the number
        // becomes an integer, a date or an index key.
        r.Numero = std::pow(r.Numero, b.Numero);
        r.Decimais = std::max({2, r.Decimais, b.Decimais});
    }
  }

  // Both sides must have the same type. Each type yields an equality and an order (c), which the
  // operator then combines into the logical result.
  void Comparar(TEstado& e, TDbfValor& r, const TDbfValor& b) {
    if (r.Tipo != b.Tipo || r.Tipo == 'U') Falhar(e, r, b);
    bool v = false;
    if (Op == TOp::Contido) {
      if (r.Tipo != 'C') Falhar(e, r, b);
      // The left text is sought inside the right one; an empty left text is found in every text.
      v = b.Texto.find(r.Texto) != std::string::npos;
    } else {
      int c = 0;
      bool igual = false;
      if (r.Tipo == 'C') {
        const bool exact = e.Settings().Exact;
        if (Op == TOp::IgualExato) {
          // "==" ignores SET EXACT and counts trailing blanks: "A " == "A" is false.
          igual = r.Texto == b.Texto;
        } else if ((Op == TOp::Igual || Op == TOp::Diferente) && !exact) {
          // With EXACT off, equality asks whether the left side begins with the right one: "MARIA"
          // = "MAR" is true, "MAR" = "MARIA" is false, and an empty right side equals everything.
          igual = r.Texto.size() >= b.Texto.size() && r.Texto.compare(0, b.Texto.size(), b.Texto) == 0;
        } else {
          // Reached by the order operators, and by = and <> when EXACT is on.
          c = CompararTextos(r.Texto, b.Texto, exact);
          igual = c == 0;
        }
      } else if (r.Tipo == 'L') {
        c = static_cast<int>(r.Logico) - static_cast<int>(b.Logico);
        igual = c == 0;
      } else {
        // Numbers and dates share this branch, as a date is held as its day number; the blank date
        // therefore sorts before the others.
        c = r.Numero < b.Numero ? -1 : r.Numero > b.Numero ? 1 : 0;
        igual = c == 0;
      }
      // c is left at 0 by the two text branches that only test equality, which the order operators
      // do not enter.
      switch (Op) {
        case TOp::Igual: case TOp::IgualExato: v = igual; break;
        case TOp::Diferente: v = !igual; break;
        case TOp::Menor: v = !igual && c < 0; break;
        case TOp::MenorIgual: v = igual || c < 0; break;
        case TOp::Maior: v = !igual && c > 0; break;
        default: v = igual || c > 0;
      }
    }
    // Written last, because the operands' type and text in r are needed up to this point.
    r.Tipo = 'L';
    r.Logico = v;
  }

  [[noreturn]] static void Falhar(const TEstado& e, const TDbfValor& r, const TDbfValor& b) {
    throw EZeltDbfException("Erro de tipo na expressão", e.Arquivo,
                            std::string("operandos ") + r.Tipo + " e " + b.Tipo);
  }
};

// --- tokens --------------------------------------------------------------------------------

enum class TTok { Fim, Numero, Texto, Nome, Seta, Operador, Logico, AbreP, FechaP, Virgula, AbreC, FechaC };

// For a logical literal the value travels in Numero as 1 or 0. Numbers keep their source text too,
// since its length becomes the literal's width.
struct TToken {
  TTok Tipo = TTok::Fim;
  std::string Texto;  // the name upper-cased, the operator, the text literal's contents
  double Numero = 0;
  int Decimais = 0;
  std::size_t Posicao = 0;  // 1-based
};

// A recursive descent with one token of lookahead, FAtual. Each parsing method starts with FAtual
// on the first token of its part and returns with it on the first token after, having built a node
// whose type, width, decimals and height are already settled.
class TCompilador {
 public:
  TCompilador(std::string_view texto, const TDbfContextoExpressao& ctx, const std::string& mensagem, TEstado& estado)
      : FTexto(texto), FCtx(ctx), FMensagem(mensagem.empty() ? "Expressão inválida" : mensagem), FEstado(estado) {}

  PNo Compilar() {
    Avancar();
    if (FAtual.Tipo == TTok::Fim) Erro("expressão vazia");
    PNo raiz = Ou();
    // Two operands in a row, such as "A B", parse as a complete "A" and are caught here.
    if (FAtual.Tipo != TTok::Fim) Erro("sobra \"" + FAtual.Texto + "\"");
    return raiz;
  }

 private:
  // Positions count from 1, so 0 is free to mean the current token. Not returning lets callers go
  // on without a branch for the failed case.
  [[noreturn]] void Erro(const std::string& porque, std::size_t posicao = 0) const {
    throw EZeltDbfExpressao(FMensagem, FEstado.Arquivo, posicao != 0 ? posicao : FAtual.Posicao, porque);
  }

  // One more level of the descent (a bracket, an operand, an argument): too deep a text is
  // refused before it can exhaust the stack, here or when the tree is evaluated or freed.
  class TNivel {
   public:
    // When the limit is passed the constructor throws and the count is not taken back; the whole
    // compilation ends there, so nothing reads it again.
    explicit TNivel(TCompilador& c) : FC(c) {
      if (++FC.FProfundidade > kMaximoAninhamento)
        FC.Erro("mais de " + std::to_string(kMaximoAninhamento) + " níveis de aninhamento");
    }
    ~TNivel() { --FC.FProfundidade; }
    TNivel(const TNivel&) = delete;
    TNivel& operator=(const TNivel&) = delete;

   private:
    TCompilador& FC;
  };

  // A node as built: its height within the limit, and a text whose width is known to pass
  // the longest text refused now rather than when it runs.
  PNo Conferir(PNo no, std::size_t posicao) {
    // Height is checked apart from TNivel because a long chain such as A+A+A is built by a loop,
    // without recursion, yet its tree grows one level per operator and is evaluated recursively.
    if (no->Altura > kMaximoAninhamento)
      Erro("mais de " + std::to_string(kMaximoAninhamento) + " níveis de aninhamento", posicao);
    if (no->Tipo == 'C' && no->Tamanho > kMaiorTexto)
      Erro("texto de " + std::to_string(no->Tamanho) + " bytes; o limite é " + std::to_string(kMaiorTexto), posicao);
    return no;
  }

  // --- scanning
  void Avancar() {
    // Saved before the token is cleared: the meaning of "[" depends on what came before it.
    const TTok anterior = FAtual.Tipo;
    // A cleared token has the type Fim, so running out of text needs no more than a return.
    FAtual = TToken();
    while (FPos < FTexto.size() && (FTexto[FPos] == ' ' || FTexto[FPos] == '\t')) ++FPos;
    FAtual.Posicao = FPos + 1;
    if (FPos >= FTexto.size()) return;
    const char c = FTexto[FPos];
    const auto letra = [](char x) { return std::isalpha(static_cast<unsigned char>(x)) || x == '_'; };
    const auto digito = [](char x) { return x >= '0' && x <= '9'; };
    if (digito(c) || (c == '.' && FPos + 1 < FTexto.size() && digito(FTexto[FPos + 1]))) {
      const std::size_t ini = FPos;
      while (FPos < FTexto.size() && digito(FTexto[FPos])) ++FPos;
      // The point belongs to the number only when a digit follows, which leaves "1.AND." to be
      // read as 1 and the operator .AND.
      if (FPos < FTexto.size() && FTexto[FPos] == '.' && FPos + 1 < FTexto.size() && digito(FTexto[FPos + 1])) {
        ++FPos;
        const std::size_t casas = FPos;
        while (FPos < FTexto.size() && digito(FTexto[FPos])) ++FPos;
        FAtual.Decimais = static_cast<int>(FPos - casas);
      }
      FAtual.Tipo = TTok::Numero;
      FAtual.Texto = std::string(FTexto.substr(ini, FPos - ini));
      FAtual.Numero = std::strtod(FAtual.Texto.c_str(), nullptr);
      return;
    }
    // A "[" right after a name or a closing bracket is a subscript, else it opens a text.
    const bool subscrito = anterior == TTok::Nome || anterior == TTok::FechaC || anterior == TTok::FechaP;
    if (c == '"' || c == '\'' || (c == '[' && !subscrito)) {
      const char fecha = c == '[' ? ']' : c;
      // There is no escape: a text ends at the first closing mark, so one that contains a quote
      // must be written with another of the three delimiters.
      const std::size_t fim = FTexto.find(fecha, FPos + 1);
      if (fim == std::string_view::npos) Erro("texto sem fim");
      FAtual.Tipo = TTok::Texto;
      FAtual.Texto = std::string(FTexto.substr(FPos + 1, fim - FPos - 1));
      FPos = fim + 1;
      return;
    }
    if (letra(c)) {
      const std::size_t ini = FPos;
      while (FPos < FTexto.size() && (letra(FTexto[FPos]) || digito(FTexto[FPos]))) ++FPos;
      FAtual.Tipo = TTok::Nome;
      // Upper-casing here makes functions, aliases, fields and variables independent of how they
      // were typed.
      FAtual.Texto = MaiusculasAscii(FTexto.substr(ini, FPos - ini));
      return;
    }
    if (c == '.') {
      const std::size_t fim = FTexto.find('.', FPos + 1);
      if (fim != std::string_view::npos) {
        // What stands between two points must be a logical literal or a word operator, in either
        // case of letters; blanks inside, as in ". T .", are not accepted.
        const std::string p = MaiusculasAscii(FTexto.substr(FPos + 1, fim - FPos - 1));
        if (p == "T" || p == "F" || p == "Y" || p == "N") {
          FAtual.Tipo = TTok::Logico;
          FAtual.Numero = (p == "T" || p == "Y") ? 1 : 0;
          FPos = fim + 1;
          return;
        }
        if (p == "AND" || p == "OR" || p == "NOT") {
          FAtual.Tipo = TTok::Operador;
          FAtual.Texto = p;
          FPos = fim + 1;
          return;
        }
      }
      Erro("\".\" fora de lugar");
    }
    // Tried before the single characters, otherwise "<=" would come out as "<" followed by "=".
    static constexpr std::string_view kDuplos[] = {"->", "**", "==", "!=", "<>", "<=", ">="};
    for (std::string_view d : kDuplos) {
      if (FTexto.substr(FPos, 2) == d) {
        FAtual.Tipo = d == "->" ? TTok::Seta : TTok::Operador;
        FAtual.Texto = std::string(d);
        FPos += 2;
        return;
      }
    }
    ++FPos;
    FAtual.Texto = std::string(1, c);
    switch (c) {
      case '(': FAtual.Tipo = TTok::AbreP; return;
      case ')': FAtual.Tipo = TTok::FechaP; return;
      case ',': FAtual.Tipo = TTok::Virgula; return;
      case '[': FAtual.Tipo = TTok::AbreC; return;
      case ']': FAtual.Tipo = TTok::FechaC; return;
      case '+': case '-': case '*': case '/': case '%': case '^': case '=': case '#': case '<': case '>':
      case '$': case '!':
        FAtual.Tipo = TTok::Operador;
        return;
      default:
        // FPos has already moved past the character, so it equals the character's 1-based
        // position.
        Erro(std::string("caractere \"") + c + "\" inesperado", FPos);
    }
  }

  // The type is compared as well as the text, so the literal "+" in quotes is not taken for the
  // operator.
  bool EhOperador(std::string_view op) const { return FAtual.Tipo == TTok::Operador && FAtual.Texto == op; }

  // --- precedence, loosest first
  PNo Ou() {
    // Brackets, subscripts and function arguments all come back through this method, so counting
    // here measures how deeply they are nested.
    const TNivel nivel(*this);
    PNo a = E();
    while (EhOperador("OR")) a = Binario(TOp::Ou, std::move(a), &TCompilador::E);
    return a;
  }
  PNo E() {
    PNo a = Relacao();
    while (EhOperador("AND")) a = Binario(TOp::E, std::move(a), &TCompilador::Relacao);
    return a;
  }
  // A loop, so comparisons chain to the left: A = B = C compares the logical result of A = B with
  // C.
  PNo Relacao() {
    PNo a = Soma();
    for (;;) {
      static const std::pair<std::string_view, TOp> kOps[] = {
          {"=", TOp::Igual},       {"==", TOp::IgualExato}, {"!=", TOp::Diferente}, {"<>", TOp::Diferente},
          {"#", TOp::Diferente},   {"<", TOp::Menor},       {"<=", TOp::MenorIgual}, {">", TOp::Maior},
          {">=", TOp::MaiorIgual}, {"$", TOp::Contido}};
      const auto it = std::find_if(std::begin(kOps), std::end(kOps), [&](const auto& p) { return EhOperador(p.first); });
      if (it == std::end(kOps)) return a;
      a = Binario(it->second, std::move(a), &TCompilador::Soma);
    }
  }
  // Taking the right operand from the tighter level and looping groups to the left: 10 - 3 - 2 is
  // 5.
  PNo Soma() {
    PNo a = Produto();
    while (EhOperador("+") || EhOperador("-"))
      a = Binario(EhOperador("+") ? TOp::Mais : TOp::Menos, std::move(a), &TCompilador::Produto);
    return a;
  }
  PNo Produto() {
    PNo a = Potencia();
    while (EhOperador("*") || EhOperador("/") || EhOperador("%"))
      a = Binario(EhOperador("*") ? TOp::Vezes : EhOperador("/") ? TOp::Divide : TOp::Resto, std::move(a),
                  &TCompilador::Potencia);
    return a;
  }
  // Powers also group to the left, so 2 ** 3 ** 2 is 64. Both operands come from Unario, so a sign
  // binds tighter and -2 ** 2 is 4.
  PNo Potencia() {
    PNo a = Unario();
    while (EhOperador("**") || EhOperador("^")) a = Binario(TOp::Potencia, std::move(a), &TCompilador::Unario);
    return a;
  }
  PNo Unario() {
    const std::size_t pos = FAtual.Posicao;
    // .NOT. takes just the operand next to it: .NOT. A = B means (.NOT. A) = B, and negating a
    // comparison needs brackets.
    if (EhOperador("-") || EhOperador("+") || EhOperador("NOT") || EhOperador("!")) {
      const bool menos = EhOperador("-");
      const bool logica = EhOperador("NOT") || EhOperador("!");
      Avancar();
      // A run of signs recurses here without passing through Ou, so it needs its own count.
      const TNivel nivel(*this);
      PNo a = Unario();
      const char esperado = logica ? 'L' : 'N';
      if (a->Tipo != esperado && a->Tipo != '?') Erro(std::string("operando do tipo ") + a->Tipo, pos);
      // A plus sign is checked for a numeric operand and then leaves no node.
      if (!menos && !logica) return a;
      auto n = std::make_unique<TNegacao>();
      n->Tipo = a->Tipo;
      n->Tamanho = a->Tamanho;
      n->Decimais = a->Decimais;
      n->Constante = a->Constante;
      n->Logica = logica;
      n->Altura = a->Altura + 1;
      n->A = std::move(a);
      return Conferir(std::move(n), pos);
    }
    return Primario();
  }

  // Called with FAtual on the operator and the left side already built; proximo parses the right
  // side at the next tighter level. It then settles the static type, refusing pairs that could not
  // work at run time.
  PNo Binario(TOp op, PNo a, PNo (TCompilador::*proximo)()) {
    // Taken before moving on, so that an error points at the operator rather than at what follows
    // the right operand.
    const std::size_t pos = FAtual.Posicao;
    Avancar();
    PNo b = (this->*proximo)();
    auto n = std::make_unique<TBinario>();
    n->Op = op;
    n->Constante = a->Constante && b->Constante;
    const char ta = a->Tipo, tb = b->Tipo;
    // An operand of type '?' passes here and is checked by the node at each evaluation.
    const bool incerto = ta == '?' || tb == '?';
    const auto recusar = [&]() { Erro(std::string("tipos ") + ta + " e " + tb + " não combinam", pos); };
    switch (op) {
      case TOp::E: case TOp::Ou:
        if ((ta != 'L' && ta != '?') || (tb != 'L' && tb != '?')) recusar();
        n->Tipo = 'L';
        n->Tamanho = 1;
        break;
      case TOp::Mais: case TOp::Menos:
        if (incerto) n->Tipo = '?';
        else if (ta == 'C' && tb == 'C') n->Tipo = 'C';
        else if (ta == 'N' && tb == 'N') n->Tipo = 'N';
        else if ((ta == 'D' && tb == 'N') || (ta == 'N' && tb == 'D' && op == TOp::Mais)) n->Tipo = 'D';
        else if (ta == 'D' && tb == 'D' && op == TOp::Menos) n->Tipo = 'N';
        else recusar();
        // For texts the widths add up for both + and -, as Subtrair keeps the blanks it moves. An
        // index key takes its length from this number, so it has to match what evaluation
        // produces.
        n->Tamanho = n->Tipo == 'C' ? a->Tamanho + b->Tamanho : n->Tipo == 'D' ? 8 : std::max(a->Tamanho, b->Tamanho);
        n->Decimais = std::max(a->Decimais, b->Decimais);
        break;
      case TOp::Vezes: case TOp::Divide: case TOp::Resto: case TOp::Potencia:
        if ((ta != 'N' && ta != '?') || (tb != 'N' && tb != '?')) recusar();
        n->Tipo = 'N';
        n->Tamanho = 10;
        n->Decimais = op == TOp::Vezes ? std::min(15, a->Decimais + b->Decimais)
                      : op == TOp::Resto ? std::max(a->Decimais, b->Decimais)
                                         : std::max({2, a->Decimais, b->Decimais});
        break;
      case TOp::Contido:
        if ((ta != 'C' && ta != '?') || (tb != 'C' && tb != '?')) recusar();
        n->Tipo = 'L';
        n->Tamanho = 1;
        break;
      default:
        if (!incerto && ta != tb) recusar();
        n->Tipo = 'L';
        n->Tamanho = 1;
    }
    // Set while b is still held here; moving the pointer into the node later does not move the
    // literal itself, so the address stays good.
    if (auto* literal = dynamic_cast<TLiteral*>(b.get())) n->BFixo = &literal->Valor;
    // Has to come before the two moves, which leave a and b empty.
    n->Altura = std::max(a->Altura, b->Altura) + 1;
    n->A = std::move(a);
    n->B = std::move(b);
    return Conferir(std::move(n), pos);
  }

  PNo Primario() {
    // A copy, because Avancar overwrites FAtual.
    const TToken t = FAtual;
    switch (t.Tipo) {
      case TTok::Numero: {
        Avancar();
        auto n = std::make_unique<TLiteral>();
        n->Valor = TDbfValor::DeNumero(t.Numero, t.Decimais);
        n->Tipo = 'N';
        n->Tamanho = t.Texto.size();
        n->Decimais = t.Decimais;
        return n;
      }
      case TTok::Texto: {
        Avancar();
        auto n = std::make_unique<TLiteral>();
        n->Valor = TDbfValor::DeTexto(t.Texto);
        n->Tipo = 'C';
        n->Tamanho = t.Texto.size();
        return Conferir(std::move(n), t.Posicao);
      }
      case TTok::Logico: {
        Avancar();
        auto n = std::make_unique<TLiteral>();
        n->Valor = TDbfValor::DeLogico(t.Numero != 0);
        n->Tipo = 'L';
        n->Tamanho = 1;
        return n;
      }
      case TTok::AbreP: {
        Avancar();
        // Brackets only steer the parsing; the inner node is returned as it is.
        PNo a = Ou();
        if (FAtual.Tipo != TTok::FechaP) Erro("falta \")\"");
        Avancar();
        return a;
      }
      case TTok::Nome:
        return Nome();
      case TTok::Fim:
        Erro("expressão incompleta");
      default:
        Erro("\"" + t.Texto + "\" fora de lugar");
    }
  }

  // Decides what a name is: a function if "(" follows, a qualified name if "->" follows, else a
  // field of the table, and a variable only when no field has that name. M-> or MEMVAR-> reaches a
  // variable hidden by a field.
  PNo Nome() {
    const TToken t = FAtual;
    Avancar();
    if (FAtual.Tipo == TTok::AbreP) return Funcao(t);
    if (FAtual.Tipo == TTok::Seta) {
      Avancar();
      if (FAtual.Tipo != TTok::Nome) Erro("falta o nome depois de \"->\"");
      const TToken nome = FAtual;
      Avancar();
      if (t.Texto == "M" || t.Texto == "MEMVAR") return Variavel(nome);
      if (t.Texto == "FIELD" || t.Texto == "_FIELD") {
        if (FCtx.Tabela == nullptr) Erro("nenhuma tabela", nome.Posicao);
        return Campo(FCtx.Tabela, nome);
      }
      // The alias is checked first so that an unknown one is reported with its position in the
      // text.
      if (FCtx.Areas == nullptr || FCtx.Areas->AreaDoAlias(t.Texto) == 0) Erro("alias " + t.Texto + " não existe", t.Posicao);
      return Campo(&FCtx.Areas->Tabela(t.Texto), nome);
    }
    if (FCtx.Tabela != nullptr && FCtx.Tabela->IndiceCampo(t.Texto) >= 0) return Campo(FCtx.Tabela, t);
    return Variavel(t);
  }

  PNo Campo(TDbfTabela* tabela, const TToken& nome) {
    const int i = tabela->IndiceCampo(nome.Texto);
    if (i < 0) Erro("campo " + nome.Texto + " não existe", nome.Posicao);
    const TDbfCampo& c = tabela->Campos()[static_cast<std::size_t>(i)];
    // The types listed here are decoded from the record's bytes by TCampo; I, B and Y are left to
    // the table through TCampoDaTabela, and the others are refused.
    if (std::string_view("CNFDLM").find(c.Tipo) == std::string_view::npos) {
      if (std::string_view("IBY").find(c.Tipo) == std::string_view::npos)
        Erro(std::string("campo do tipo ") + c.Tipo, nome.Posicao);
      auto n = std::make_unique<TCampoDaTabela>();
      n->Tabela = tabela;
      n->Indice = static_cast<std::size_t>(i);
      n->Tipo = 'N';
      n->Tamanho = 20;
      n->Decimais = c.Tipo == 'Y' ? 4 : c.Decimais;
      n->Constante = false;
      return n;
    }
    auto n = std::make_unique<TCampo>();
    n->Tabela = tabela;
    n->Indice = static_cast<std::size_t>(i);
    n->Deslocamento = c.Deslocamento;
    n->TipoCampo = c.Tipo;
    // Expressions know fewer types than tables do: a memo counts as text and F as a number, while
    // TipoCampo keeps the original for reading.
    n->Tipo = c.Tipo == 'M' ? 'C' : c.Tipo == 'F' ? 'N' : c.Tipo;
    n->Tamanho = c.Tamanho;
    n->Decimais = c.Decimais;
    n->Constante = false;
    return n;
  }

  PNo Variavel(const TToken& nome) {
    std::optional<char> tipo;
    if (FCtx.Hospedeiro != nullptr) tipo = FCtx.Hospedeiro->TipoVariavel(nome.Texto);
    // Without a host there are no variables, so a mistyped field name ends up with this message.
    if (!tipo) Erro("variável " + nome.Texto + " não existe", nome.Posicao);
    auto n = std::make_unique<TVariavel>();
    n->Nome = nome.Texto;
    n->Tipo = *tipo;
    n->Tamanho = 10;
    n->Constante = false;
    // Both A[1,2] and A[1][2] are accepted and fill the same flat list, so the host cannot tell
    // them apart.
    while (FAtual.Tipo == TTok::AbreC) {
      do {
        // Steps over the "[" on the first pass and over the comma on the later ones.
        Avancar();
        PNo i = Ou();
        if (i->Tipo != 'N' && i->Tipo != '?') Erro("índice não numérico");
        n->Altura = std::max(n->Altura, i->Altura + 1);
        n->Indices.push_back(std::move(i));
      } while (FAtual.Tipo == TTok::Virgula);
      if (FAtual.Tipo != TTok::FechaC) Erro("falta \"]\"");
      Avancar();
    }
    n->ValoresIndices.resize(n->Indices.size());
    return Conferir(std::move(n), nome.Posicao);
  }

  // Entered with FAtual on "(". Arguments are full expressions, and an empty list is allowed.
  PNo Funcao(const TToken& nome) {
    Avancar();  // "("
    std::vector<PNo> args;
    if (FAtual.Tipo != TTok::FechaP) {
      for (;;) {
        args.push_back(Ou());
        if (FAtual.Tipo != TTok::Virgula) break;
        Avancar();
      }
    }
    if (FAtual.Tipo != TTok::FechaP) Erro("falta \")\"");
    Avancar();
    std::size_t altura = 1;
    // Computed before the arguments are moved into CriarFuncao, and set on the node afterwards.
    for (const PNo& a : args) altura = std::max(altura, a->Altura + 1);
    std::string erro;
    PNo n = CriarFuncao(nome.Texto, std::move(args), erro, FEstado);
    // CriarFuncao signals a refusal with a null node and a reason in erro; the position is added
    // here.
    if (!n) Erro(erro, nome.Posicao);
    n->Altura = altura;
    return Conferir(std::move(n), nome.Posicao);
  }

  std::string_view FTexto;
  // A reference, like the view above it: the compiler object must not outlive the call that
  // supplied the text and the context.
  const TDbfContextoExpressao& FCtx;
  std::string FMensagem;
  TEstado& FEstado;
  std::size_t FPos = 0;
  TToken FAtual;
  std::size_t FProfundidade = 0;
};

}  // namespace

// --- the compiled expression ---------------------------------------------------------------

TDbfExpressao::~TDbfExpressao() = default;

// Copies the context's pointers into the state, then builds the tree. The tables, areas, settings,
// host and clock remain the caller's and must outlive the expression, since the nodes use them at
// each evaluation.
std::unique_ptr<TDbfExpressao> TDbfExpressao::Compilar(std::string_view texto, const TDbfContextoExpressao& contexto,
                                                        const std::string& mensagem) {
  std::unique_ptr<TDbfExpressao> e(new TDbfExpressao());
  e->FTexto = std::string(texto);
  e->FEstado = std::make_unique<TEstado>();
  TEstado& s = *e->FEstado;
  s.Tabela = contexto.Tabela;
  s.Ambiente = contexto.Ambiente;
  s.Areas = contexto.Areas;
  s.Hospedeiro = contexto.Hospedeiro;
  s.Relogio = contexto.Relogio;
  // Error messages need a file name; without a table the text of the expression takes its place.
  // It is set before compiling because the compiler's own errors use it.
  s.Arquivo = contexto.Tabela != nullptr ? contexto.Tabela->Arquivo() : std::filesystem::path(e->FTexto);
  e->FRaiz = TCompilador(texto, contexto, mensagem, s).Compilar();
  return e;
}

// These four come from the tree's static analysis and need no record. The type may be '?' when it
// depends on a host variable.
char TDbfExpressao::Tipo() const { return FRaiz->Tipo; }
std::size_t TDbfExpressao::Tamanho() const { return FRaiz->Tamanho; }
int TDbfExpressao::Decimais() const { return FRaiz->Decimais; }
bool TDbfExpressao::Constante() const { return FRaiz->Constante; }

// Returns a reference to the single result the expression holds, so the next evaluation overwrites
// it; copy what must last.
const TDbfValor& TDbfExpressao::Avaliar() {
  FEstado->UsarRegistro = false;
  FRaiz->Avaliar(*FEstado, FResultado);
  return FResultado;
}

// Evaluates on the record bytes handed in, as index keys and FOR conditions do. The flag is set at
// every call, so the two forms may alternate on the same expression.
const TDbfValor& TDbfExpressao::Avaliar(std::string_view registro) {
  FEstado->UsarRegistro = true;
  FEstado->Registro = registro;
  FRaiz->Avaliar(*FEstado, FResultado);
  return FResultado;
}

// Raises for a result that is not logical instead of counting it as false.
bool TDbfExpressao::Verdadeira() {
  const TDbfValor& v = Avaliar();
  ExigirTipo(*FEstado, v, 'L');
  return v.Logico;
}

// Compiles and throws the result away: 'U' stands for a text that does not compile, whatever the
// reason.
char TipoDaExpressao(std::string_view texto, const TDbfContextoExpressao& contexto) {
  try {
    return TDbfExpressao::Compilar(texto, contexto)->Tipo();
  } catch (const EZeltDbfException&) {
    return 'U';
  }
}

}  // namespace zelt
