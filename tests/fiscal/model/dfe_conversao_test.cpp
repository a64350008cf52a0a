// tests/fiscal/model/dfe_conversao_test.cpp
// Tax-reform enumerations: every member round trips through its array entry; an unknown
// text raises with the type name and the text exactly as received.
#include "fiscal/model/dfe_conversao.hpp"

#include <gtest/gtest.h>

#include "conversao_teste.hpp"

namespace zelt {
namespace {

using teste::ConfereArray;

TEST(DFeConversao, ArraysDaReformaTributaria) {
  ConfereArray(&TextoTpEnteGov, &TpEnteGovDoTexto, {"", "1", "2", "3", "4", "9"}, "5",
               "Valor string inválido para TtpEnteGov: 5");
  ConfereArray(&TextoTpOperGov, &TpOperGovDoTexto, {"", "1", "2"}, "3",
               "Valor string inválido para TtpOperGov: 3");
  ConfereArray(&TextoCSTIBSCBS, &CSTIBSCBSDoTexto,
               {"", "000", "010", "011", "200", "210", "220", "221", "222", "400", "410", "510",
                "550", "620", "800", "810", "820", "830"},
               "11", "Valor string inválido para TCSTIBSCBS: 11");
  ConfereArray(&TextoCCredPres, &CCredPresDoTexto,
               {"", "01", "02", "03", "04", "05", "06", "07", "08", "09", "10", "11", "12", "13"},
               "14", "Valor string inválido para TcCredPres: 14");
}

// Named members sit where their code says (a shifted array would still round trip).
TEST(DFeConversao, MembrosComNomeDoCodigo) {
  EXPECT_EQ(TextoCSTIBSCBS(TCSTIBSCBS::cst011), "011");
  EXPECT_EQ(TextoCSTIBSCBS(TCSTIBSCBS::cst830), "830");
  EXPECT_EQ(TextoCSTIBSCBS(TCSTIBSCBS::cstNenhum), "");
  EXPECT_EQ(CSTIBSCBSDoTexto("410"), TCSTIBSCBS::cst410);
  EXPECT_EQ(CCredPresDoTexto("13"), TcCredPres::cp13);
  EXPECT_EQ(TpEnteGovDoTexto("9"), TtpEnteGov::tcgOutro);
  EXPECT_EQ(TpOperGovDoTexto("2"), TtpOperGov::togRecebimentoPag);

  // Exact comparison: no trimming, no leading-zero tolerance.
  for (const char* texto : {"999", "0", " 000", "000 ", "1"})
    EXPECT_THROW(CSTIBSCBSDoTexto(texto), EZeltException) << texto;
}

}  // namespace
}  // namespace zelt
