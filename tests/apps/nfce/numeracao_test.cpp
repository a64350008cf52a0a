// tests/apps/nfce/numeracao_test.cpp
// The numbering file: created with "0"; an increment takes the next number; a given number is
// stored when its text differs; text that is no number is refused (never numbering from 1
// again); concurrent takers never get the same number; a held lock makes a taker wait, then
// give up with a message.
#include "apps/nfce/numeracao.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/exceptions.hpp"
#include "support/arquivos_temporarios.hpp"

namespace zelt::nfce {
namespace {

using teste::GravarArquivo;
using teste::LerArquivo;

std::string Arquivo(const char* numero) {
  return std::string("[NFCe]\r\nNumero=") + numero + "\r\n";
}

struct Passo {
  const char* numero;  // NumNFCe
  bool incrementar;
  int retorno;
  const char* gravado;  // the file's Numero after the step
};

struct CasoNumeracao {
  const char* nome;
  const char* inicial;  // nullptr: no file
  std::vector<Passo> passos;
};

const CasoNumeracao kCasos[] = {
    {"sem arquivo: criado com 0, a primeira emissão leva 1", nullptr,
     {{"", false, 0, "0"}, {"", true, 1, "1"}, {"", true, 2, "2"}}},
    {"sem arquivo, número informado", nullptr, {{"42", false, 42, "42"}}},
    {"saída do campo com 150: a próxima é 151", "120", {{"150", false, 150, "150"}, {"", true, 151, "151"}}},
    {"passo final: 121 informado", "121", {{"121", false, 121, "121"}}},
    {"007 guardado e 7 informado: os textos diferem", "007", {{"7", false, 7, "7"}}},
    {"007 guardado, só leitura", "007", {{"", false, 7, "007"}}},
    {"número em branco conta como 0", "", {{"", true, 1, "1"}}},
    {"texto guardado lido como 0 só para mostrar", "abc", {{"", false, 0, "abc"}}},
};

TEST(ControlarNumeroNFCe, Sequencias) {
  for (const CasoNumeracao& c : kCasos) {
    SCOPED_TRACE(c.nome);
    teste::PastaDescartavel pasta("zelt_numeracao");
    const auto arquivo = pasta / kArquivoNumeracao;
    if (c.inicial != nullptr) GravarArquivo(arquivo, Arquivo(c.inicial));
    for (const Passo& p : c.passos) {
      SCOPED_TRACE(p.numero);
      EXPECT_EQ(ControlarNumeroNFCe(arquivo, p.numero, p.incrementar), p.retorno);
      EXPECT_EQ(LerArquivo(arquivo), Arquivo(p.gravado));
    }
  }
}

TEST(ControlarNumeroNFCe, GravaSoQuandoOTextoMuda) {
  teste::PastaDescartavel pasta("zelt_numeracao");
  const auto arquivo = pasta / kArquivoNumeracao;
  // Written by hand on Windows: BOM, another key, LF ends. An unchanged number leaves it as is.
  const std::string original = "\xEF\xBB\xBF[NFCe]\nNumero=9\nSerie=1\n";
  GravarArquivo(arquivo, original);
  EXPECT_EQ(ControlarNumeroNFCe(arquivo, "9", false), 9);
  EXPECT_EQ(LerArquivo(arquivo), original);
  EXPECT_EQ(ControlarNumeroNFCe(arquivo, "", true), 10);
  EXPECT_EQ(LerArquivo(arquivo), "[NFCe]\r\nNumero=10\r\nSerie=1\r\n");  // the other key kept
}

TEST(ControlarNumeroNFCe, TextoQueNaoEhNumeroEhRecusado) {
  teste::PastaDescartavel pasta("zelt_numeracao");
  const auto arquivo = pasta / kArquivoNumeracao;
  GravarArquivo(arquivo, Arquivo("150"));
  for (const char* invalido : {"abc", "15a", "-5", "1.5", "99999999999"}) {
    SCOPED_TRACE(invalido);
    EXPECT_THROW(ControlarNumeroNFCe(arquivo, invalido, false), EConvertError);
    EXPECT_EQ(LerArquivo(arquivo), Arquivo("150"));  // nothing written
  }
  // a stored text that is no number: the next issue must not start again from 1
  GravarArquivo(arquivo, Arquivo("abc"));
  try {
    ControlarNumeroNFCe(arquivo, "", true);
    FAIL() << "sem exceção";
  } catch (const EZeltException& e) {
    EXPECT_NE(std::string(e.what()).find("guarda um número de NFC-e inválido: \"abc\""),
              std::string::npos);
  }
  EXPECT_EQ(LerArquivo(arquivo), Arquivo("abc"));
  // the user may correct it by typing the right number
  EXPECT_EQ(ControlarNumeroNFCe(arquivo, "151", false), 151);
  EXPECT_EQ(ControlarNumeroNFCe(arquivo, "", true), 152);
}

TEST(ControlarNumeroNFCe, TomadoresSimultaneosNuncaRepetemNumero) {
  teste::PastaDescartavel pasta("zelt_numeracao");
  const auto arquivo = pasta / kArquivoNumeracao;
  constexpr int kTomadores = 4, kVezes = 40;
  std::vector<std::vector<int>> tomados(kTomadores);
  std::vector<std::thread> threads;
  for (int t = 0; t < kTomadores; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kVezes; ++i) tomados[t].push_back(ControlarNumeroNFCe(arquivo, "", true));
    });
  for (std::thread& t : threads) t.join();
  std::set<int> todos;
  for (const auto& v : tomados) todos.insert(v.begin(), v.end());
  EXPECT_EQ(todos.size(), static_cast<std::size_t>(kTomadores * kVezes));
  EXPECT_EQ(*todos.begin(), 1);
  EXPECT_EQ(*todos.rbegin(), kTomadores * kVezes);
  EXPECT_EQ(LerArquivo(arquivo), Arquivo(std::to_string(kTomadores * kVezes).c_str()));
}

TEST(ControlarNumeroNFCe, TravaPresaFazDesistirComMensagem) {
  teste::PastaDescartavel pasta("zelt_numeracao");
  const auto arquivo = pasta / kArquivoNumeracao;
  GravarArquivo(arquivo, Arquivo("5"));
  const int fd = ::open(arquivo.c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  struct flock trava = {};
  trava.l_type = F_WRLCK;
  ASSERT_EQ(::fcntl(fd, F_OFD_SETLK, &trava), 0);
  try {
    ControlarNumeroNFCe(arquivo, "", true, std::chrono::milliseconds(100));
    FAIL() << "sem exceção";
  } catch (const EZeltException& e) {
    EXPECT_NE(std::string(e.what()).find("está bloqueado por outro programa"), std::string::npos);
  }
  ::close(fd);
  EXPECT_EQ(LerArquivo(arquivo), Arquivo("5"));
  EXPECT_EQ(ControlarNumeroNFCe(arquivo, "", true), 6);
}

}  // namespace
}  // namespace zelt::nfce
