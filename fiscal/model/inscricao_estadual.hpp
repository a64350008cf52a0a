// fiscal/model/inscricao_estadual.hpp
// State registration (inscrição estadual, IE) per federative unit: the check that
// TZeltValidador runs for docInscEst, and the display masks.
// Each UF is one row of data (length, pattern of allowed characters per position, weight row,
// modulus and flags of one or two check digits); one engine checks every row. A few UFs add
// a preparation step (BA and MT pad, AP and GO read fixed ranges, GO checks its prefix).
// "ISENTO", in any letter case, is valid for any UF or none. Pure functions over constant
// tables; nothing raises.
#pragma once

#include <string>
#include <string_view>

namespace zelt {

// Result of one state-registration check.
struct TResultadoIE {
  std::string MsgErro;          // empty when valid
  std::string DigitoCalculado;  // the last check digit computed ("" when none was)
};

// Checks docto (normalised: separators removed, ASCII letters upper-cased, trimmed) for uf.
// docto may come back padded (BA to 9, MT from 9 to 11, or to the UF's length with
// ajustarTamanho). Messages:
//   "Informe a UF no campo Complemento"; "UF inválido: " + uf;
//   "Caracteres inválidos na Inscrição Estadual";
//   "Insc.Estadual inválida para " + uf + " " + one of
//     "Tamanho inválido: Esperado %d caracteres, mas foram digitados somente %d caracteres.",
//     "Dígito %d deveria ser %s ", "Dígito verificador inválido." (+ ".. Calculado: " + digit
//     with exibeDigitoCorreto), "Prefixo IE Inválido 10 ou 11 / 20 a 29" (GO).
TResultadoIE RegraInscricaoEstadual(std::string& docto, std::string_view uf,
                                    bool ajustarTamanho, bool exibeDigitoCorreto);

// The mask of uf ("*" places and separators) for the IE text as given; UFs without a mask
// of their own ("EX" too) get one "*" per character of ie.
//   MascaraDaInscricaoEstadual("110042490114", "sp")  // "***.***.***.***"
std::string MascaraDaInscricaoEstadual(std::string_view ie, std::string_view uf);
// The ASCII letters and digits of ie laid into its mask, from the right ("0" for missing
// places); "ISENTO" in any case is returned as given.
//   MascararInscricaoEstadual("0100482300112", "AC")  // "01.004.823/001-12"
std::string MascararInscricaoEstadual(std::string_view ie, std::string_view uf);

}  // namespace zelt
