// fiscal/model/mascaras.hpp
// Display masks of identification numbers: CPF, CNPJ, CAEPF, CEP, PIS, cheque, vehicle plate,
// telephone, and the generic filler that lays a text into a mask of "*" places.
// Pure functions: they never validate and never raise; any text yields a result. Padding adds
// "0" on the left; a text longer than its target keeps its first characters. Trimming removes
// the characters of code 32 or below at both ends.
//   MascararCPF("12345678909")          // "123.456.789-09"
//   MascararCEP("1234")                 // "01234-000"
//   MascararTelefone("987654321", "11") // "(11)98765-4321"
// The state-registration masks live in inscricao_estadual.hpp.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zelt {

// Fills the "*" places of mascara from the right with the trimmed texto; missing characters
// become "0", surplus leading characters are dropped, every other mask character is copied.
//   PreencherMascaraNumerica("12", "****")    // "0012"
//   PreencherMascaraNumerica("12345", "***")  // "345"
std::string PreencherMascaraNumerica(std::string_view texto, std::string_view mascara);

// Digits only, padded or cut to 11: 999.999.999-99.
std::string MascararCPF(std::string_view texto);
// ASCII letters and digits, padded or cut to 14: XX.XXX.XXX/XXXX-XX.
std::string MascararCNPJ(std::string_view texto);
// Digits only, padded or cut to 14: 999.999.999/999-99.
std::string MascararCAEPF(std::string_view texto);
// By the count of ASCII letters and digits: 11 -> CPF, 14 -> CNPJ, otherwise unchanged.
std::string MascararCNPJouCPF(std::string_view texto);
// Digits only; fewer than 5 are padded to 5, exactly 5 get "000" appended, others are padded
// or cut to 8: 99999-999.
std::string MascararCEP(std::string_view texto);
std::string MascararCEPNumerico(std::int64_t cep);
// Trimmed, padded or cut to 11: 99.99999.999.9.
std::string MascararPIS(std::string_view texto);
// Trimmed, padded or cut to 7: 999999-9.
std::string MascararNumeroCheque(std::string_view texto);
// Trimmed, ASCII small letters upper-cased: characters 1-3, "-", characters 4-7.
std::string MascararPlaca(std::string_view texto);
// Telephone by its count of digits, with the area code put in front of numbers of at most
// nine digits; a toll-free 0800 number keeps its leading "0"; an all-zero text gives "".
std::string MascararTelefone(std::string_view telefone, std::string_view ddd);

}  // namespace zelt
