// fiscal/model/dfe_conversao.hpp
// Array-coded enumerations of the tax-reform groups (IBS/CBS situation code, presumed credit,
// government purchase). Each starts with a not-informed member whose text is empty.
// Texto... gives a member's code; ...DoTexto compares exactly (letter case and blanks count)
// and raises EZeltException("Valor string inválido para <Tipo>: <texto>") for an unknown text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zelt {

// tpEnteGov of gCompraGov: "", "1".."4", "9".
enum class TtpEnteGov : std::uint8_t {
  tcgNenhum, tcgUniao, tcgEstados, tcgDistritoFederal, tcgMunicipios, tcgOutro
};

// tpOperGov of gCompraGov: "", "1", "2".
enum class TtpOperGov : std::uint8_t { togNenhum, togFornecimento, togRecebimentoPag };

// CST of IBS/CBS (and CSTReg): each member writes its three digits.
enum class TCSTIBSCBS : std::uint8_t {
  cstNenhum, cst000, cst010, cst011, cst200, cst210, cst220, cst221, cst222, cst400, cst410,
  cst510, cst550, cst620, cst800, cst810, cst820, cst830
};

// cCredPres: "", "01".."13".
enum class TcCredPres : std::uint8_t {
  cpNenhum, cp01, cp02, cp03, cp04, cp05, cp06, cp07, cp08, cp09, cp10, cp11, cp12, cp13
};

std::string TextoTpEnteGov(TtpEnteGov t);
TtpEnteGov TpEnteGovDoTexto(std::string_view s);
std::string TextoTpOperGov(TtpOperGov t);
TtpOperGov TpOperGovDoTexto(std::string_view s);
std::string TextoCSTIBSCBS(TCSTIBSCBS t);
TCSTIBSCBS CSTIBSCBSDoTexto(std::string_view s);
std::string TextoCCredPres(TcCredPres t);
TcCredPres CCredPresDoTexto(std::string_view s);

}  // namespace zelt
