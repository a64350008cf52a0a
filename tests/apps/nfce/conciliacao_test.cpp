// tests/apps/nfce/conciliacao_test.cpp
// The pieces of settling an NFC-e that need no authority: the key a duplicity rejection names,
// and the pending record kept beside a contingency document. The roads themselves run against
// the authority simulator in emissao_test.cpp.
#include "apps/nfce/conciliacao.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/arquivos_temporarios.hpp"

namespace zelt::nfce {
namespace {

constexpr const char* kChave = "35261212345678000195650010000000019123456787";

TEST(ChaveCitada, DoTextoDaRejeicao) {
  const struct {
    const char* xMotivo;
    const char* chave;
  } casos[] = {
      {"Rejeição: Duplicidade de NF-e com diferença na Chave de Acesso [chNFe:35261212345678000195650010000000019123456787]",
       kChave},
      {"Rejeicao: Duplicidade de NF-e com diferenca na Chave de Acesso [chNFe: 35261212345678000195650010000000019123456787][nRec:351000000000001]",
       kChave},
      // a protocol number before the key is no key
      {"Rejeicao: Duplicidade [nProt:135260000000001] [chNFe:35261212345678000195650010000000019123456787]", kChave},
      {"Rejeicao: Duplicidade de NF-e com diferenca na Chave de Acesso", ""},
      {"[chNFe:3526121234567800019565001000000001912345678]", ""},     // 43 digits
      {"[chNFe:352612123456780001956500100000000191234567872]", ""},   // 45 digits
  };
  for (const auto& k : casos) EXPECT_EQ(ChaveCitada(k.xMotivo), k.chave) << k.xMotivo;
}

// Only a real key becomes a file name, whatever the row or the file holding it says.
TEST(EhChaveDeAcesso, SoChavesValidas) {
  EXPECT_TRUE(EhChaveDeAcesso(kChave));
  for (const std::string& t :
       {std::string(), std::string("35261212345678000195650010000000019123456781"),  // check digit
        std::string("3526121234567800019565001000000001912345678"),                    // 43
        std::string("../") + std::string(kChave).substr(3), std::string("3526 1212345678000195650010000000019123456781"),
        std::string("NFe") + kChave})
    EXPECT_FALSE(EhChaveDeAcesso(t)) << t;
}

TEST(Pendencia, ChaveOnlineGuardadaSoParaODono) {
  teste::PastaDescartavel pasta("zelt_pendencia");
  EXPECT_EQ(LerChaveOnline(*pasta, kChave), "");
  const std::string online = "35261212345678000195650010000000011123456781";
  GravarChaveOnline(*pasta, kChave, online);
  EXPECT_EQ(LerChaveOnline(*pasta, kChave), online);
  struct stat st {};
  ASSERT_EQ(::stat((pasta / (std::string(kChave) + "-pendente.ini")).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(ArquivoDaNFCe(*pasta, kChave), pasta / (std::string(kChave) + "-nfe.xml"));
  RemoverPendencia(*pasta, kChave);
  EXPECT_EQ(LerChaveOnline(*pasta, kChave), "");
  RemoverPendencia(*pasta, kChave);  // gone already: nothing to do
  GravarChaveOnline(*pasta, kChave, "../../etc/passwd");
  EXPECT_EQ(LerChaveOnline(*pasta, kChave), "");
}

}  // namespace
}  // namespace zelt::nfce
