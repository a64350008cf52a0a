// platform/core/currency.cpp
// Currency arithmetic and text, all in 64-bit integers (128 bits for products and
// quotients), so no binary fraction ever decides a rounding. Results outside the signed
// 64-bit range of ten-thousandths and text that is no number raise EConvertError.
#include "platform/core/currency.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

#include "platform/core/exceptions.hpp"

namespace zelt {

namespace {

__extension__ typedef __int128 i128;  // products of two int64 values fit

constexpr std::int64_t kPotencias[] = {1, 10, 100, 1000, 10000};

[[noreturn]] void Estouro() {
  throw EConvertError("Valor fora dos limites do tipo monetário");
}

std::int64_t Conferir(i128 v) {
  if (v > std::numeric_limits<std::int64_t>::max() || v < std::numeric_limits<std::int64_t>::min())
    Estouro();
  return static_cast<std::int64_t>(v);
}

// n / d rounded to the nearest integer, halves away from zero (d != 0).
i128 DividirArredondando(i128 n, i128 d) {
  i128 q = n / d;
  const i128 r = n % d;
  const i128 absR = r < 0 ? -r : r;
  const i128 absD = d < 0 ? -d : d;
  if (absR * 2 >= absD) q += ((n < 0) != (d < 0)) ? -1 : 1;
  return q;
}

enum class TModoArredondamento { AfastarDoZero, MetadePar };

// Reads the exact decimal text into ten-thousandths, in an integer of type T. The digits are
// accumulated with a saturating cap in 128 bits, so a text of any length is read without
// overflow; a text of at most kCurto bytes holds at most 14 digits, less than 10^18
// ten-thousandths, and is read the same way in 64 bits, which is what amounts nearly always are.
constexpr std::size_t kCurto = 14;

template <class T>
std::int64_t LerTextoEm(std::string_view text, TModoArredondamento modo) {
  const auto invalido = [&]() -> std::int64_t {
    throw EConvertError("'" + std::string(text) + "' não é um valor numérico válido");
  };
  const auto limitar = [](T& v) {
    if constexpr (sizeof(T) > sizeof(std::int64_t)) {
      constexpr T kTeto = static_cast<T>(1) << 100;  // far past any int64 result
      if (v > kTeto) v = kTeto;
    }
  };
  std::size_t i = 0;
  bool negativo = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negativo = text[i++] == '-';

  T unidades = 0;
  int casas = 0;            // decimals taken into unidades (at most 4)
  int primeiroResto = -1;   // the fifth decimal, -1 while there is none
  bool restoAlemDoPrimeiro = false;  // any non-zero decimal after the fifth
  bool separador = false;
  bool algumDigito = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '.' || c == ',') {
      if (separador) return invalido();
      separador = true;
      continue;
    }
    if (c < '0' || c > '9') return invalido();
    algumDigito = true;
    const int d = c - '0';
    if (!separador) {
      unidades = unidades * 10 + d;
      limitar(unidades);
    } else if (casas < 4) {
      unidades = unidades * 10 + d;
      limitar(unidades);
      ++casas;
    } else if (primeiroResto < 0) {
      primeiroResto = d;
    } else if (d != 0) {
      restoAlemDoPrimeiro = true;
    }
  }
  if (!algumDigito) return invalido();
  for (; casas < 4; ++casas) unidades *= 10;

  bool subir = false;
  if (primeiroResto > 5) {
    subir = true;
  } else if (primeiroResto == 5) {
    subir = modo == TModoArredondamento::AfastarDoZero || restoAlemDoPrimeiro || (unidades % 2) != 0;
  }
  if (subir) ++unidades;
  return Conferir(static_cast<i128>(negativo ? -unidades : unidades));
}

std::int64_t LerTexto(std::string_view text, TModoArredondamento modo) {
  return text.size() <= kCurto ? LerTextoEm<std::int64_t>(text, modo) : LerTextoEm<i128>(text, modo);
}

int CasasValidas(int decimals) { return decimals < 0 ? 0 : (decimals > 4 ? 4 : decimals); }

}  // namespace

Currency Currency::FromInt(std::int64_t whole) {
  return Currency(Conferir(static_cast<i128>(whole) * kEscala));
}

Currency Currency::FromString(std::string_view text) {
  return Currency(LerTexto(text, TModoArredondamento::AfastarDoZero));
}

Currency Currency::FromStringHalfEven(std::string_view text) {
  return Currency(LerTexto(text, TModoArredondamento::MetadePar));
}

Currency Currency::FromDouble(double value) {
  if (!std::isfinite(value)) throw EConvertError("Valor não finito não converte para o tipo monetário");
  // The shortest text that reads back as value is the decimal a person typed: 0.285, not
  // 0.28499999999999998. Fixed notation of a finite double needs at most ~330 characters.
  char buf[400];
  const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  if (res.ec != std::errc()) Estouro();
  return Currency(LerTexto(std::string_view(buf, static_cast<std::size_t>(res.ptr - buf)),
                           TModoArredondamento::AfastarDoZero));
}

Currency Currency::RoundTo(int decimals) const {
  const std::int64_t passo = kPotencias[4 - CasasValidas(decimals)];
  if (passo == 1) return *this;
  return Currency(Conferir(DividirArredondando(FUnits, passo) * passo));
}

std::string Currency::Format(int decimals, char sep) const {
  const int casas = CasasValidas(decimals);
  const std::int64_t u = RoundTo(casas).FUnits;
  // Magnitude in unsigned, so the most negative value has one too.
  const std::uint64_t mag = u < 0 ? 0 - static_cast<std::uint64_t>(u) : static_cast<std::uint64_t>(u);
  char buf[32];
  std::string out;
  if (u < 0) out += '-';
  auto r = std::to_chars(buf, buf + sizeof buf, mag / kEscala);
  out.append(buf, r.ptr);
  if (decimals > 0) {
    out += sep;
    const std::uint64_t frac = mag % kEscala;
    r = std::to_chars(buf, buf + sizeof buf, frac + kEscala);  // "1xxxx" keeps the leading zeros
    out.append(buf + 1, static_cast<std::size_t>(casas));
    if (decimals > casas) out.append(static_cast<std::size_t>(decimals - casas), '0');
  }
  return out;
}

double Currency::ToDouble() const {
  // Both operands are exact doubles up to 2^53, so the quotient is the double nearest to
  // the decimal value; beyond that the units lose their last bits, as any double would.
  return static_cast<double>(FUnits) / static_cast<double>(kEscala);
}

Currency Currency::operator-() const { return Currency(Conferir(-static_cast<i128>(FUnits))); }

Currency& Currency::operator+=(Currency o) {
  FUnits = Conferir(static_cast<i128>(FUnits) + o.FUnits);
  return *this;
}

Currency& Currency::operator-=(Currency o) {
  FUnits = Conferir(static_cast<i128>(FUnits) - o.FUnits);
  return *this;
}

Currency operator*(Currency a, Currency b) {
  return Currency(Conferir(DividirArredondando(static_cast<i128>(a.FUnits) * b.FUnits, Currency::kEscala)));
}

Currency operator*(Currency a, std::int64_t n) {
  return Currency(Conferir(static_cast<i128>(a.FUnits) * n));
}

Currency operator/(Currency a, Currency b) {
  if (b.FUnits == 0) throw EConvertError("Divisão por zero");
  return Currency(Conferir(DividirArredondando(static_cast<i128>(a.FUnits) * Currency::kEscala, b.FUnits)));
}

}  // namespace zelt
