// platform/core/numbers.hpp
// Locale-free number text. Never printf, iostreams or the C locale: a program that sets
// pt_BR would turn "." into ",". Rounding is to the nearest, halves away from zero, taken on
// the shortest decimal form of a double, so 1.005 rounds to 1.01 and 2.675 to 2.68.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zelt {

// Rounds value to decimals places (halves away from zero on its shortest decimal form).
// NaN and infinities come back unchanged.
double ArredondarDecimal(double value, int decimals);
// Writes value rounded to decimals places with sep as the decimal separator:
//   FormatarDecimal(1.125, 2)        // "1.13"
//   FormatarDecimal(-1.5, 2)         // "-1.50"
//   FormatarDecimal(1.125, 2, ',')   // "1,13"
// Plain digits at any magnitude (1e300 writes 301 digits); decimals count as 0 below 0 and
// as 350 above it (no double has a digit further out).
// NaN and infinities raise EConvertError: they have no text a document can carry.
std::string FormatarDecimal(double value, int decimals, char sep = '.');
// The shortest text that reads back as value ("0.1", "3", "1e+300" never: plain digits).
// NaN and infinities raise EConvertError.
std::string FormatarDoubleCurto(double value);
std::string FormatarInteiro(std::int64_t value);

// Reads a decimal number: optional sign, digits, at most one '.' or ',' as separator; no
// blanks, no exponent. false for anything else (value untouched).
bool LerDouble(std::string_view text, double& value);
bool LerInteiro(std::string_view text, std::int64_t& value);
bool LerInteiro(std::string_view text, int& value);
// A decimal text written with several separators ("." or ","), as people type thousands:
// every separator but the last is dropped and the last becomes ".":
//   SoUltimoSeparadorDecimal("1.234,56")   // "1234.56"
//   SoUltimoSeparadorDecimal("2,5")        // "2.5"
// Nothing else in the text changes.
std::string SoUltimoSeparadorDecimal(std::string_view text);
// As the platform's StrToIntDef / StrToFloatDef: the default for text that is no number.
std::int64_t LerInteiroDef(std::string_view text, std::int64_t def);
double LerDoubleDef(std::string_view text, double def);

}  // namespace zelt
