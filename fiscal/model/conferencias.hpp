// fiscal/model/conferencias.hpp
// Checks of the numbers and codes an NF-e carries: import declaration (DI), export registration
// (RE), drawback act, RECOPI, NVE, SUFRAMA, state, city, country, service-list item, referenced
// model; and the Boolean twins of the document-number checks of zelt_validador.
//   ConferirCodigoMunicipio(3550308)   // true
//   ConferirCodigoPais(1058)           // 1: listed; 0: unlisted with a right check digit; -1
//   ConferirAnoMes("2413")             // false: month 13
// Checks never raise: malformed input is false. The year windows of DI, RE and drawback are
// around the year of the clock passed (the system clock by default).
#pragma once

#include <string_view>

#include "platform/core/datetime.hpp"

namespace zelt {

// Modulo-11 check digit of a text of digits: weights 2..9 from the right, cycling; 11 - r, or 0
// when r is 0 or 1. Each character counts as its code minus 48, so the capital letters that an
// access key holds where an alphanumeric CNPJ stands count 17 to 42, as in the CNPJ's own
// digits. The access key, DI, drawback and SUFRAMA digits.
int DigitoModulo11(std::string_view digitos);

// Digits kept; 11 or 12 digits, first 2 or 4, digits 2-3 a year within this year +-1, last digit
// the modulo-11 check digit of the others.
bool ConferirNumeroDIComDigito(std::string_view numero, const TRelogio& relogio = RelogioDoSistema());
// 12 digits exactly (nothing else), digits 1-2 a year within this year +-1.
bool ConferirNumeroDI(std::string_view numero, const TRelogio& relogio = RelogioDoSistema());
// Empty or twelve zeros; else 12 digits, digits 1-2 a year within +-1, digits 10-12 from 1 to 999.
bool ConferirNumeroRE(std::string_view numero, const TRelogio& relogio = RelogioDoSistema());
// Digits kept; 11 digits keep their last 9; 9 digits, digits 1-2 a year within +-2, digit 9 the
// modulo-11 check digit of digits 1-8.
bool ConferirNumeroDrawback(std::string_view numero, const TRelogio& relogio = RelogioDoSistema());
// Digits kept; 20 digits with two modulo-11 check digits (weights 1..18 and 1..19 from the right).
bool ConferirNumeroRECOPI(std::string_view numero);
// Two capital letters and four digits ("AA0001"), the form the layout's schema accepts.
bool ConferirNVE(std::string_view nve);
// Digits kept; more than 8, the 9th the modulo-11 digit of the first 8 (weights 9..2).
bool ConferirInscricaoSUFRAMA(std::string_view inscricao);
// "YYMM": four digits, month 01 to 12.
bool ConferirAnoMes(std::string_view anoMes);
// One of the 29 IBGE state codes (the 27 states, 90 and 91).
bool ConferirCodigoUF(int codigo);
// One of the 27 state abbreviations or "EX", in capitals.
bool ConferirUF(std::string_view uf);
// 9999999 (abroad), one of the listed exceptions, or a 7-digit code of a valid state, not
// "0000" in digits 3-6, with a right check digit.
bool ConferirCodigoMunicipio(int codigo);
// 1 when listed; otherwise 0 when its check digit is right and -1 when it is wrong.
int ConferirCodigoPais(int codigo);
// One of the 193 items of the service list, as integers (1401 for "14.01").
bool ConferirItemListaServicos(int item);
// Layout 4.00 or later: model 1 or 2; earlier: model 1.
bool ConferirModeloReferenciado(int modelo, double versao);

// True when the matching check of the validator returns no message.
bool CNPJConfere(std::string_view cnpj);
bool CPFConfere(std::string_view cpf);
bool CNPJouCPFConfere(std::string_view documento);
bool InscricaoEstadualConfere(std::string_view ie, std::string_view uf);
bool GTINConfere(std::string_view gtin);
bool PrefixoGTINConfere(std::string_view gtin);

}  // namespace zelt
