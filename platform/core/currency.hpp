// platform/core/currency.hpp
// Currency: money, quantities and rates of the classic document groups, held as a signed
// 64-bit count of ten-thousandths. Pass by value. No locale, no global state.
//   Currency::FromString("1.005").RoundTo(2).Format(2)    // "1.01": halves away from zero
//   Currency::FromString("-1.005").RoundTo(2).Format(2)   // "-1.01"
//   Currency::FromString("0.285").Format(2)               // "0.29"
//   Currency::FromDouble(0.1 + 0.2).Format(4)             // "0.3000"
// Overflow and text that is no number raise EConvertError.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

namespace zelt {

class Currency {
 public:
  static constexpr std::int64_t kEscala = 10000;

  constexpr Currency() = default;
  static constexpr Currency FromUnits(std::int64_t tenThousandths) { return Currency(tenThousandths); }
  static Currency FromInt(std::int64_t whole);
  // Exact decimal text: optional sign, digits, one '.' or ',' separator. Decimals past the
  // fourth round to the nearest ten-thousandth, halves away from zero. Blank text raises.
  static Currency FromString(std::string_view text);
  // As FromString but decimals past the fourth round half to even (the readers' rule).
  static Currency FromStringHalfEven(std::string_view text);
  // Rounds the shortest decimal form of value to four places, halves away from zero.
  static Currency FromDouble(double value);

  // Rounds to 0..4 decimals, halves away from zero.
  Currency RoundTo(int decimals) const;
  // Rounds to decimals (0..4), halves away from zero, and writes with sep as the separator;
  // decimals 0 writes no separator.
  std::string Format(int decimals, char sep = '.') const;
  double ToDouble() const;
  constexpr std::int64_t Units() const { return FUnits; }
  constexpr bool IsZero() const { return FUnits == 0; }

  friend constexpr auto operator<=>(Currency, Currency) = default;
  friend constexpr bool operator==(Currency, Currency) = default;

  Currency operator-() const;
  Currency& operator+=(Currency o);
  Currency& operator-=(Currency o);
  friend Currency operator+(Currency a, Currency b) { return a += b; }
  friend Currency operator-(Currency a, Currency b) { return a -= b; }
  // Products and quotients round to four places, halves away from zero.
  friend Currency operator*(Currency a, Currency b);
  friend Currency operator*(Currency a, std::int64_t n);
  friend Currency operator/(Currency a, Currency b);  // division by zero raises EConvertError

 private:
  constexpr explicit Currency(std::int64_t units) : FUnits(units) {}
  std::int64_t FUnits = 0;
};

}  // namespace zelt
