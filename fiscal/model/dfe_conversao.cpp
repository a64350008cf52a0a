// fiscal/model/dfe_conversao.cpp
// Code arrays of the tax-reform enumerations: entry i is the XML code of the member whose
// underlying value is i, so each array must have exactly one entry per member (checked at
// compile time). Unknown texts raise EZeltException through ArrayDoTexto.
#include "fiscal/model/dfe_conversao.hpp"

#include <array>
#include <cstddef>

#include "fiscal/model/conversao_tabela.hpp"

namespace zelt {

namespace {

constexpr std::array<std::string_view, 6> kTextosTpEnteGov{"", "1", "2", "3", "4", "9"};
static_assert(kTextosTpEnteGov.size() == static_cast<std::size_t>(TtpEnteGov::tcgOutro) + 1);

constexpr std::array<std::string_view, 3> kTextosTpOperGov{"", "1", "2"};
static_assert(kTextosTpOperGov.size() ==
              static_cast<std::size_t>(TtpOperGov::togRecebimentoPag) + 1);

constexpr std::array<std::string_view, 18> kTextosCSTIBSCBS{
    "",    "000", "010", "011", "200", "210", "220", "221", "222",
    "400", "410", "510", "550", "620", "800", "810", "820", "830"};
static_assert(kTextosCSTIBSCBS.size() == static_cast<std::size_t>(TCSTIBSCBS::cst830) + 1);

constexpr std::array<std::string_view, 14> kTextosCCredPres{
    "", "01", "02", "03", "04", "05", "06", "07", "08", "09", "10", "11", "12", "13"};
static_assert(kTextosCCredPres.size() == static_cast<std::size_t>(TcCredPres::cp13) + 1);

}  // namespace

std::string TextoTpEnteGov(TtpEnteGov t) { return TextoDoArray(t, kTextosTpEnteGov); }
TtpEnteGov TpEnteGovDoTexto(std::string_view s) {
  return ArrayDoTexto<TtpEnteGov>(s, kTextosTpEnteGov, "TtpEnteGov");
}

std::string TextoTpOperGov(TtpOperGov t) { return TextoDoArray(t, kTextosTpOperGov); }
TtpOperGov TpOperGovDoTexto(std::string_view s) {
  return ArrayDoTexto<TtpOperGov>(s, kTextosTpOperGov, "TtpOperGov");
}

std::string TextoCSTIBSCBS(TCSTIBSCBS t) { return TextoDoArray(t, kTextosCSTIBSCBS); }
TCSTIBSCBS CSTIBSCBSDoTexto(std::string_view s) {
  return ArrayDoTexto<TCSTIBSCBS>(s, kTextosCSTIBSCBS, "TCSTIBSCBS");
}

std::string TextoCCredPres(TcCredPres t) { return TextoDoArray(t, kTextosCCredPres); }
TcCredPres CCredPresDoTexto(std::string_view s) {
  return ArrayDoTexto<TcCredPres>(s, kTextosCCredPres, "TcCredPres");
}

}  // namespace zelt
