// fiscal/formats/nfe_ini_valores.hpp
// The values of the document INI text: numbers, dates and date-times as text and back, with
// the separators and date order of an explicit TFormatoIni (pt-BR unless told otherwise),
// never the process locale; and the loading of an INI from its text or from a file name.
//   TFormatoIni br;                              // ",", "/", ":", day-month-year
//   TextoGeral(10.5, br)                         // "10,5"
//   TextoGeral(1e-6, br)                         // "1E-6"
//   LerNumeroTolerante("1.234,56", x)            // true, x == 1234.56 (the last "." or "," counts)
//   LerDataHoraTolerante("15-03-2024 10:20:30", br)   // 2024-03-15 10:20:30
//   TextoDataHora(t, br)                         // "15/03/2024 10:20:30" ("15/03/2024" at midnight)
// Failures: a date-time text that does not convert raises EConvertError; the loader raises
// EZeltException "String INI informada não é válida." and "Arquivo: <nome> não encontrado.".
#pragma once

#include <string>
#include <string_view>

#include "platform/core/currency.hpp"
#include "platform/core/datetime.hpp"

namespace zelt {

class TZeltIniFile;

enum class TOrdemData { DMA, MDA, AMD };  // day-month-year, month-day-year, year-month-day

// The number and date settings the INI text is written and read with.
struct TFormatoIni {
  char SeparadorDecimal = ',';
  char SeparadorData = '/';
  char SeparadorHora = ':';
  TOrdemData Ordem = TOrdemData::DMA;
};

// The general float text: up to 15 significant digits, no trailing zeros, no group
// separator; the exponent form ("1,5E20", "1E-6") below 0.00001 and from 1E15 on.
std::string TextoGeral(double valor, const TFormatoIni& formato);
// The short date ("dd/mm/yyyy" in the order and with the separator of the settings).
std::string TextoData(TDateTime data, const TFormatoIni& formato);
// The short date, a blank and "hh:nn:ss"; the time is left out at midnight.
std::string TextoDataHora(TDateTime data, const TFormatoIni& formato);

// Trimmed text whose last "." or "," is the decimal point (the others are dropped); an
// exponent is allowed. False (valor untouched) for empty text or text that does not convert.
bool LerNumeroTolerante(std::string_view texto, double& valor);
// A number as a count of ten-thousandths, rounded to the nearest with halves to even.
Currency MoedaDeNumero(double valor);
// "0" and empty text give the unset date. A trailing "Z" or "±hh:mm" is dropped without being
// applied; the date's parts may be joined by ".", "-" or "/" and come in the settings' order
// (a first part of four digits is always the year); the time is hh:nn[:ss]. Anything else
// raises EConvertError naming the text.
TDateTime LerDataHoraTolerante(std::string_view texto, const TFormatoIni& formato);

// Fills ini from an INI text (one that holds "[", "]" and "=") or, otherwise, from the file
// that textoOuArquivo names: a name that is empty, longer than 254 characters or holds both
// "<" and ">" raises "String INI informada não é válida."; a missing file "Arquivo: <nome> não
// encontrado.".
void CarregarIniDeTextoOuArquivo(TZeltIniFile& ini, std::string_view textoOuArquivo);

}  // namespace zelt
