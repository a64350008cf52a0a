// platform/core/mascara_numero.hpp
// Numbers written through a picture, the way printouts lay out money, quantities and rates,
// always in the Brazilian form ("," decimal separator, "." thousands), whatever the machine's
// locale:
//   FormatarComMascara(1234.5, ",0.00")      // "1.234,50"
//   FormatarComMascara(0.5, "#,##0.000")     // "0,500"
//   FormatarComMascara(1234.5, "0")          // "1235": halves away from zero
//   FormatarComMascara(1.5, "-,0.00")        // "-1,50": literal text around the number stays
//   FormatarComMascara(2, "+,0.00")          // "+2,00"
//   FormatarComMascara(3, "")                // "3,00": an empty picture counts as ",0.00"
// The picture: "0" a digit that always prints, "#" a digit that prints only when significant,
// "." the decimal point, "," (anywhere before the point) turns thousands grouping on. Text
// before the first and after the last of these characters is copied as it stands. A negative
// value that does not round to zero gets "-" in front of everything. One section only: ";"
// has no meaning here. Rounding is to the last decimal place the picture allows, halves away
// from zero on the shortest decimal form of the value (1.005 -> 1,01). Nothing raises but
// NaN and infinities (EConvertError).
#pragma once

#include <string>
#include <string_view>

namespace zelt {

std::string FormatarComMascara(double valor, std::string_view mascara);

// The picture of a count of decimal places: "0" for 0 or less, else "," + "0." + that many
// zeros (2 -> ",0.00", 3 -> ",0.000").
std::string MascaraDeCasasDecimais(int casas);

}  // namespace zelt
