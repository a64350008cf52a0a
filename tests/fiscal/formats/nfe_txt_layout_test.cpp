// tests/fiscal/formats/nfe_txt_layout_test.cpp
// The layout texts of the four versions: their record ids in file order (as the format's
// published order lists them), the header lines, the line ends, and the lines in which an
// older version differs from the one it derives from.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "fiscal/formats/nfe_txt_layout.hpp"
#include "platform/core/text.hpp"

namespace zelt {
namespace {

// The layout's lines, each checked to end in LF then CR.
std::vector<std::string> Linhas(const std::string& layout) {
  std::vector<std::string> linhas;
  std::size_t inicio = 0;
  while (inicio < layout.size()) {
    const std::size_t fim = layout.find("\n\r", inicio);
    EXPECT_NE(fim, std::string::npos) << "a line without LF CR: " << layout.substr(inicio);
    if (fim == std::string::npos) break;
    linhas.push_back(layout.substr(inicio, fim - inicio));
    inicio = fim + 2;
  }
  return linhas;
}

// "<B01>     B|CUF¨|CNF¨" -> "B|CUF¨|CNF¨": the reference and the blanks carry no meaning.
std::string SemReferencia(std::string_view linha) { return Trim(linha.substr(linha.find('>') + 1)); }

std::string Registro(std::string_view linha) {
  const std::string s = SemReferencia(linha);
  return s.substr(0, s.find('|'));
}

struct Versao {
  const char* versao;
  std::size_t linhas;
  const char* cabecalho;  // the first line
  const char* ordem;      // the record ids after the two header lines, as published
};

const Versao kVersoes[] = {
    {"4.00", 130, "<B>       NOTA FISCAL|1",
     "B, BA02, BA03, BA10, BA13, BA14, BA20, C, C02, C02a, C05, D, E, E02, E03, E03a, E05, F, F02, F02a, "
     "F02b, G, G02, G02a, G02b, GA02, GA03, H, I, I05a, I05c, I18, I25, I50, I52, I80, JA, K, L, LA, LA07, "
     "LA11, LB, M, N, N02, N03, N04, N05, N06, N07, N08, N09, N10, N10a, N10b, N10c, N10d, N10e, N10f, N10g, "
     "N10h, NA, O, O07, O10, O11, O08, P, Q, Q02, Q03, Q04, Q05, Q07, Q10, R, R02, R04, S, S02, S03, S04, "
     "S05, S07, S09, T, T02, T04, U, UA, UA3, W, W02, W04c, W04e, W04g, W17, W23, X, X03, X04, X05, X11, X18, "
     "X22, X25a, X25b, X26, X33, Y, Y02, Y07, YA, YA01, YA04, YA09, Z, Z04, Z07, Z10, ZA, ZB, ZC, ZC04, "
     "ZC10, ZD01, ZD07"},
    {"3.10", 118, "<B01>       NOTA FISCAL|1",
     "B, BA02, BA03, BA10, BA13, BA14, BA20, C, C02, C02a, C05, D, E, E02, E03, E03a, E05, F, F02, F02a, G, "
     "G02, G02a, GA02, GA03, H, I, I05a, I05c, I18, I25, I50, I52, JA, K, L, LA, LA07, LB, M, N, N02, N03, "
     "N04, N05, N06, N07, N08, N09, N10, N10a, N10b, N10c, N10d, N10e, N10f, N10g, N10h, NA, O, O07, O10, "
     "O11, O08, P, Q, Q02, Q03, Q04, Q05, Q07, Q10, R, R02, R04, S, S02, S03, S04, S05, S07, S09, T, T02, "
     "T04, U, UA, W, W02, W04c, W04e, W04g, W17, W23, X, X03, X04, X05, X11, X18, X22, X26, X33, Y, Y02, "
     "Y07, YA, Z, Z04, Z07, Z10, ZA, ZB, ZC, ZC04, ZC10"},
    {"2.00", 105, "<B01>       NOTA FISCAL|1",
     "B, B13, B14, B20a, B20d, B20e, B20i, B20j, C, C02, C02a, C05, D, E, E02, E03, E05, F, F02, F02a, G, "
     "G02, G02a, H, I, I18, I25, J, K, L, L01, L105, L109, L114, L117, M, N, N02, N03, N04, N05, N06, N07, "
     "N08, N09, N10, N10a, N10b, N10c, N10d, N10e, N10f, N10g, N10h, O, O07, O10, O11, O08, P, Q, Q02, Q03, "
     "Q04, Q05, Q07, Q10, R, R02, R04, S, S02, S03, S04, S05, S07, S09, T, T02, T04, U, W, W02, W17, W23, X, "
     "X03, X04, X05, X11, X18, X22, X26, X33, Y, Y02, Y07, Z, Z04, Z07, Z10, ZA, ZB"},
    {"1.10", 87, "<B01>       NOTA FISCAL|1",
     "B, B13, B14, C, C02, C02a, C05, D, E, E02, E03, E05, F, G, H, I, I18, I25, J, K, L, L01, L105, L109, "
     "L114, L117, M, N, N02, N03, N04, N05, N06, N07, N08, N09, N10, O, O07, O10, O11, O08, P, Q, Q02, Q03, "
     "Q04, Q05, Q07, Q10, R, R02, R04, S, S02, S03, S04, S05, S07, S09, T, T02, T04, U, W, W02, W17, W23, X, "
     "X03, X04, X05, X11, X18, X22, X26, X33, Y, Y02, Y07, Z, Z04, Z10, ZA, ZB"},
};

TEST(MontarLayoutTXT, RegistrosDeCadaVersaoNaOrdemPublicada) {
  for (const Versao& v : kVersoes) {
    SCOPED_TRACE(v.versao);
    const std::vector<std::string> linhas = Linhas(MontarLayoutTXT(v.versao));
    ASSERT_EQ(linhas.size(), v.linhas);
    EXPECT_EQ(linhas[0], v.cabecalho);
    EXPECT_EQ(linhas[1], "<B01>     A|" + std::string(v.versao) + "|^ID^");
    std::vector<std::string> ids;
    for (std::size_t i = 2; i < linhas.size(); ++i) ids.push_back(Registro(linhas[i]));
    std::vector<std::string> esperados;
    for (const std::string& id : Dividir(v.ordem, ',')) esperados.push_back(MaiusculasAscii(Trim(id)));
    EXPECT_EQ(ids, esperados);
  }
}

TEST(MontarLayoutTXT, SoOsQuatroTextosDeVersaoTemLayout) {
  for (const char* v : {"4.0", " 4.00", "4.00 ", "", "5.00", "4,00"}) {
    SCOPED_TRACE(v);
    EXPECT_EQ(MontarLayoutTXT(v), "");
  }
}

// The line of a record in a version, as the reader sees it: "ID|TAG¨|TAG¨...". Rows cover each
// way a line is found: the version's own line, the one it inherits from 2.00 (1.10 only), and
// the one of 4.00.
TEST(MontarLayoutTXT, LinhasQueAsVersoesMaisAntigasMudam) {
  const struct {
    const char* versao;
    const char* linha;
  } casos[] = {
      {"4.00", "B|CUF¨|CNF¨|NATOP¨|MOD¨|SERIE¨|NNF¨|DHEMI¨|DHSAIENT¨|TPNF¨|IDDEST¨|CMUNFG¨|TPIMP¨|TPEMIS¨|CDV¨|"
               "TPAMB¨|FINNFE¨|INDFINAL¨|INDPRES¨|PROCEMI¨|VERPROC¨|DHCONT¨|XJUST¨"},
      {"4.00", "N|"},  // opens the group with a bare bar
      {"4.00", "X25A|VAGAO¨"},
      {"4.00", "ZB|XNEMP¨|XPED¨|XCONT¨"},
      {"4.00", "YA"},
      {"3.10", "N"},
      {"3.10", "YA|TPAG¨|VPAG¨|CARD¨|CNPJ¨|TBAND¨|CAUT¨"},
      {"3.10", "R02|VBC¨|PPIS¨"},
      {"3.10", "N06|ORIG¨|CST¨|VICMSDESON¨|MOTDESICMS¨"},  // as in 4.00
      {"3.10", "ZA|UFSAIDAPAIS¨|XLOCEXPORTA¨|XLOCDESPACHO¨"},  // as in 4.00
      {"2.00", "B13|REFNFE¨"},
      {"2.00", "N06|ORIG¨|CST¨"},
      {"2.00", "N10G|ORIG¨|CSOSN¨|MODBCST¨|VBCSTRET¨|VICMSSTRET¨"},
      {"2.00", "N10C|ORIG¨|CSOSN¨|PCREDSN¨|VCREDICMSSN¨"},  // as in 4.00
      {"2.00", "L01|CPRODANP¨|CODIF¨|QTEMP¨|UFCONS¨"},
      {"2.00", "ZA|UFEMBARQ¨|XLOCEMBARQ¨"},
      {"1.10", "L01|CPRODANP¨|CODIF¨|QTEMP¨"},
      {"1.10", "F|CNPJ¨|XLGR¨|NRO¨|XCPL¨|XBAIRRO¨|CMUN¨|XMUN¨|UF¨"},
      {"1.10", "N06|ORIG¨|CST¨"},          // as in 2.00
      {"1.10", "ZA|UFEMBARQ¨|XLOCEMBARQ¨"},  // as in 2.00
      {"1.10", "Q02|CST¨|VBC¨|PPIS¨|VPIS¨"},  // as in 4.00
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.versao) + " " + c.linha);
    const std::string id = Registro(c.linha);
    std::string achada;
    for (const std::string& l : Linhas(MontarLayoutTXT(c.versao)))
      if (Registro(l) == id) achada = SemReferencia(l);
    EXPECT_EQ(achada, c.linha);
  }
}

}  // namespace
}  // namespace zelt
