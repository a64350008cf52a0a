// tests/apps/nfce/regras_test.cpp
// Accents of the status answer, GTIN acceptance, the first required setting left blank, and the
// network check over a list of interfaces.
#include "apps/nfce/regras.hpp"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <map>
#include <string>

#include <gtest/gtest.h>

namespace zelt::nfce {
namespace {

// The table covers only some accented letters: ü becomes u, while è, ñ, Ä and ë pass through as
// they came. Each replaced letter gives exactly one plain letter, so fourteen accented letters
// come out as fourteen.
TEST(fRemoveAcentos, SoAsLetrasDaTabela) {
  struct Caso {
    const char* de;
    const char* para;
  };
  const Caso casos[] = {
      {"Serviço em Operação", "Servico em Operacao"},
      {"àâêôûãõáéíóúçü", "aaeouaoaeioucu"},
      {"ÀÂÊÔÛÃÕÁÉÍÓÚÇÜ", "AAEOUAOAEIOUCU"},
      {"è ñ Ä ë", "è ñ Ä ë"},  // not in the table: unchanged
      {"sem acento 123", "sem acento 123"},
      {"", ""},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.de);
    EXPECT_EQ(fRemoveAcentos(c.de), c.para);
  }
}

// The result is inverted: true means the code must not be used. For 789100031550 the check digit
// comes from 22 + 3 × 17 = 73, which needs 7 to reach 80, so a final 8 is refused.
TEST(fValidaEAN, SoZeroMaisEAN13Valido) {
  struct Caso {
    const char* codigo;
    // The expected return value: true refuses the code, false accepts it.
    bool naoUsar;
  };
  const Caso casos[] = {
      {"07891000315507", false},    // "0" + a valid EAN-13
      {" 07891000315507 ", false},  // trimmed first
      {"7891000315507", true},      // a bare EAN-13
      {"07891000315508", true},     // wrong check digit
      {"17891000315507", true},     // does not start with "0"
      {"0789100031550", true},      // 13 characters
      {"0789100031550A", true},     // not digits
      {"", true},
      {"00000000000000", false},    // zeros are a valid EAN-13
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.codigo);
    EXPECT_EQ(fValidaEAN(c.codigo), c.naoUsar);
  }
}

TEST(CamposObrigatorios, OPrimeiroEmBrancoVence) {
  std::map<std::string, std::string, std::less<>> valores;
  // Every control in the table gets a value first, because the reader below dereferences what find
  // returns without checking for a missing key.
  for (const TCampoObrigatorio& c : kCamposObrigatorios) valores[std::string(c.Controle)] = "x";
  auto ler = [&](std::string_view controle) { return valores.find(controle)->second; };
  EXPECT_FALSE(PrimeiroCampoObrigatorioVazio(ler));

  // Three fields are blank at once. The table's order decides which is reported, not the order
  // they are blanked here, and a value of spaces alone counts as blank.
  valores["edtSenha"] = "";
  valores["cbTipoEmpresa"] = "";
  valores["edtEmitUF"] = "   ";
  auto vazio = PrimeiroCampoObrigatorioVazio(ler);
  ASSERT_TRUE(vazio);
  EXPECT_EQ(vazio->Controle, "edtEmitUF");
  EXPECT_EQ(MensagemCampoObrigatorio(*vazio), "O campo \"UF\" deve ser preenchido.");

  // With the UF filled, the next blank in table order is reported, ahead of the password. This one
  // is chosen from a list, so the message ends in "selecionado" rather than "preenchido".
  valores["edtEmitUF"] = "SP";
  vazio = PrimeiroCampoObrigatorioVazio(ler);
  ASSERT_TRUE(vazio);
  EXPECT_EQ(MensagemCampoObrigatorio(*vazio), "O campo \"Tipo de Empresa\" deve ser selecionado.");
}

TEST(ConectadoIE, InterfaceAtivaComEnderecoForaDoLoopback) {
  sockaddr_in ipv4 = {};
  ipv4.sin_family = AF_INET;
  // An interface can be listed with a link-layer address only; being up and running is then not
  // enough.
  sockaddr pacote = {};
  pacote.sa_family = AF_PACKET;
  struct Caso {
    const char* nome;
    unsigned flags;
    sockaddr* endereco;
    bool conectado;
  };
  const Caso casos[] = {
      {"eth0 ativa", IFF_UP | IFF_RUNNING, reinterpret_cast<sockaddr*>(&ipv4), true},
      {"só o loopback", IFF_UP | IFF_RUNNING | IFF_LOOPBACK, reinterpret_cast<sockaddr*>(&ipv4), false},
      {"cabo fora", IFF_UP, reinterpret_cast<sockaddr*>(&ipv4), false},
      {"desligada", IFF_RUNNING, reinterpret_cast<sockaddr*>(&ipv4), false},
      {"sem endereço IP", IFF_UP | IFF_RUNNING, &pacote, false},
      {"sem endereço algum", IFF_UP | IFF_RUNNING, nullptr, false},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    // Zeroing leaves ifa_next null, so the list ends after this one interface.
    ifaddrs i = {};
    i.ifa_flags = c.flags;
    i.ifa_addr = c.endereco;
    EXPECT_EQ(HaInterfaceConectada(&i), c.conectado);
  }
  // A null head is an empty list: not connected.
  EXPECT_FALSE(HaInterfaceConectada(nullptr));
  // the machine's own answer runs without failing
  TConectividadeSistema sistema;
  (void)sistema.ConectadoIE();
}

}  // namespace
}  // namespace zelt::nfce
