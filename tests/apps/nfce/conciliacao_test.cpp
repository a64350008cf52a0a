// tests/apps/nfce/conciliacao_test.cpp
// The pieces of settling an NFC-e that need no authority: the key a duplicity rejection names,
// and the pending record kept beside a contingency document. The roads themselves run against
// the authority simulator in emissao_test.cpp.
#include "apps/nfce/conciliacao.hpp"

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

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

// The pending record is a few lines the till writes: one that cannot be read (a NUL byte, a
// sparse gigabyte, a folder or a link in its place) is taken as absent, said once in the log
// naming the file, and flagged so that the caller takes the fact from the store; never read
// whole, never an exception, never a request to re-save it as UTF-8.
TEST(Pendencia, RegistroIlegivelTomadoComoAusente) {
  teste::PastaDescartavel pasta("zelt_pendencia");
  const std::string online = "35261212345678000195650010000000011123456781";
  const std::filesystem::path arquivo = pasta / (std::string(kChave) + "-pendente.ini");
  const struct {
    const char* nome;
    std::function<void()> fazer;
    const char* porque;  // "" for a record that reads
  } casos[] = {
      {"o que o caixa grava", [&] { GravarChaveOnline(*pasta, kChave, online); }, ""},
      {"um byte nulo", [&] { teste::GravarArquivo(arquivo, std::string(1, '\0')); }, "tem bytes nulos"},
      {"nulo depois da chave",
       [&] { teste::GravarArquivo(arquivo, "[Pendente]\nChaveOnline=" + online + "\n" + std::string(1, '\0')); },
       "tem bytes nulos"},
      {"um gigabyte",
       [&] {
         GravarChaveOnline(*pasta, kChave, online);
         std::filesystem::resize_file(arquivo, std::uintmax_t{1} << 30);
       },
       "tem mais de 64 KB"},
      {"uma pasta", [&] { std::filesystem::create_directories(arquivo / "x"); }, "há uma pasta no lugar dele"},
      {"um link", [&] {
         GravarChaveOnline(*pasta, "35261212345678000195650010000000029123456782", online);
         std::filesystem::create_symlink(pasta / "35261212345678000195650010000000029123456782-pendente.ini", arquivo);
       },
       "não é um arquivo comum"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    std::filesystem::remove_all(arquivo);
    c.fazer();
    std::vector<std::string> log;
    bool ilegivel = std::string(c.porque).empty();
    const std::string lida =
        LerChaveOnline(*pasta, kChave, [&](const std::string& l) { log.push_back(l); }, &ilegivel);
    EXPECT_EQ(lida, std::string(c.porque).empty() ? online : "");
    EXPECT_EQ(ilegivel, !std::string(c.porque).empty());
    ASSERT_EQ(log.size(), std::string(c.porque).empty() ? 0u : 1u);
    if (!log.empty()) {
      EXPECT_EQ(log[0].rfind("O registro de pendência " + arquivo.string() + " não pôde ser lido (" + c.porque, 0), 0u)
          << log[0];
      EXPECT_EQ(log[0].find("UTF-8"), std::string::npos) << log[0];
    }
  }
}

// The never-valid mark beside a document: what the till writes reads back, and written again
// it holds the new keys alone. Up to kTamanhoMaximoDaMarca it is read; a larger file under its
// name (a neighbour's write on a shared folder; here a sparse gigabyte) is not loaded: it says
// nothing, the log says why, the document stays never valid, and the till's next mark
// replaces it without reading it.
TEST(SemValor, MarcaLidaAteOLimite) {
  teste::PastaDescartavel pasta("zelt_semvalor");
  const std::string nova = "35261212345678000195650010000000011123456781";
  const std::filesystem::path arquivo = pasta / (std::string(kChave) + "-semvalor.ini");
  std::vector<std::string> log;
  const TGravarLog registrar = [&](const std::string& t) { log.push_back(t); };
  EXPECT_FALSE(SemValor(*pasta, kChave));
  EXPECT_EQ(MotivoSemValor(*pasta, kChave, registrar), "");

  MarcarSemValor(*pasta, kChave, "recusada pelo número", nova, 539);
  EXPECT_TRUE(SemValor(*pasta, kChave));
  EXPECT_EQ(MotivoSemValor(*pasta, kChave, registrar), "recusada pelo número");
  EXPECT_EQ(SubstitutaSemValor(*pasta, kChave, registrar), nova);
  EXPECT_EQ(CodigoSemValor(*pasta, kChave, registrar), 539);
  MarcarSemValor(*pasta, kChave, "sem a nova ainda");
  EXPECT_EQ(MotivoSemValor(*pasta, kChave, registrar), "sem a nova ainda");
  EXPECT_EQ(SubstitutaSemValor(*pasta, kChave, registrar), "");
  EXPECT_EQ(CodigoSemValor(*pasta, kChave, registrar), 0);
  EXPECT_TRUE(log.empty());

  const std::string marca = "[SemValor]\nMotivo=m\nSubstituta=" + nova + "\nCodigo=206\n";
  for (const std::uintmax_t tamanho :
       {std::uintmax_t{kTamanhoMaximoDaMarca}, std::uintmax_t{kTamanhoMaximoDaMarca} + 1, std::uintmax_t{1} << 30}) {
    SCOPED_TRACE(tamanho);
    log.clear();
    teste::GravarArquivo(arquivo, marca + std::string(kTamanhoMaximoDaMarca - marca.size(), '\n'));
    std::filesystem::resize_file(arquivo, tamanho);  // past the bound: a hole, no disk used
    const bool lida = tamanho <= kTamanhoMaximoDaMarca;
    EXPECT_TRUE(SemValor(*pasta, kChave));
    EXPECT_EQ(MotivoSemValor(*pasta, kChave, registrar), lida ? "m" : "");
    EXPECT_EQ(SubstitutaSemValor(*pasta, kChave, registrar), lida ? nova : "");
    EXPECT_EQ(CodigoSemValor(*pasta, kChave, registrar), lida ? 206 : 0);
    EXPECT_EQ(log.size(), lida ? 0u : 3u);
    for (const std::string& l : log)
      EXPECT_EQ(l, "A marca de NFC-e sem valor " + arquivo.string() + " não pôde ser lida (tem mais de 64 "
                   "KB, e o que o caixa grava tem poucas linhas): o motivo e a nova NFC-e que ela diria da "
                   "NFC-e " + kChave + " ficam de fora.");
  }
  MarcarSemValor(*pasta, kChave, "de novo", nova, 539);
  EXPECT_LT(std::filesystem::file_size(arquivo), 1024u);
  EXPECT_EQ(SubstitutaSemValor(*pasta, kChave, registrar), nova);
}

}  // namespace
}  // namespace zelt::nfce
