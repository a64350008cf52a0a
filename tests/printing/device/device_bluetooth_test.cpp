// tests/printing/device/device_bluetooth_test.cpp
// The Bluetooth port over a fake manager: a paired list, and sockets that are one end of a
// socketpair (the test keeps the other end as the printer). A broken link is a socket whose
// peer was closed: sending then fails with a real broken pipe.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "printing/device/device_bluetooth.hpp"
#include "printing/device/fakes_device.hpp"
#include "printing/device/zelt_device.hpp"

namespace zelt {
namespace {

// Remembers the first time-out it is asked to wait.
class TSocketGravador final : public TZeltBluetoothSocketFd {
 public:
  TSocketGravador(int fd, int* primeiroTimeOut) : TZeltBluetoothSocketFd(fd), FPrimeiro(primeiroTimeOut) {}
  std::string Receber(int t) override {
    if (*FPrimeiro < 0) *FPrimeiro = t;
    return TZeltBluetoothSocketFd::Receber(t);
  }

 private:
  int* FPrimeiro;
};

class TSocketComErro final : public TZeltBluetoothSocketFd {
 public:
  using TZeltBluetoothSocketFd::TZeltBluetoothSocketFd;
  void Enviar(std::string_view) override { throw EZeltException("acesso negado pelo adaptador"); }
};

class TGerenteFalso final : public TZeltBluetoothManager {
 public:
  ~TGerenteFalso() override {
    if (Impressora >= 0) ::close(Impressora);
  }
  bool Habilitado() override { return Ligado; }
  void Habilitar() override { Ligado = true; }
  bool Conectado() override { return Adaptador; }
  std::vector<TZeltBluetoothDevice> Pareados() override { return Lista; }
  std::unique_ptr<TZeltBluetoothSocket> CriarSocket(const TZeltBluetoothDevice&, std::string_view uuid) override {
    ++Criados;
    Uuid = std::string(uuid);
    if (Recusar) return nullptr;
    int par[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, par) != 0) return nullptr;
    if (OutroErro) {
      ::close(par[1]);
      return std::make_unique<TSocketComErro>(par[0]);
    }
    if (LigacoesQuebradas > 0) {
      --LigacoesQuebradas;
      ::close(par[1]);
    } else {
      if (Impressora >= 0) ::close(Impressora);
      Impressora = par[1];
    }
    return std::make_unique<TSocketGravador>(par[0], &PrimeiroTimeOut);
  }
  std::string Recebido(std::size_t n) const { return teste::LerDescritor(Impressora, n); }

  bool Ligado = false, Adaptador = true, Recusar = false, OutroErro = false;
  int LigacoesQuebradas = 0, Criados = 0, PrimeiroTimeOut = -1;
  int Impressora = -1;
  std::string Uuid;
  std::vector<TZeltBluetoothDevice> Lista{{"Celular", "00:00:00:00:00:01", 0x5A020C},
                                          {"MPT-II 1234", "00:00:00:00:00:02", 0x040680},
                                          {"Notebook", "00:00:00:00:00:03", 0x10010C},
                                          {"Leitor", "00:00:00:00:00:04", 0x000600}};
};

struct TBth {
  TBth() {
    auto g = std::make_unique<TGerenteFalso>();
    Gerente = g.get();
    d.BlueTooth().SetBlueTooth(std::move(g));
    d.SetDormidor(dormidor);
  }
  teste::TDormidorGravador dormidor;
  TZeltDevice d;
  TGerenteFalso* Gerente = nullptr;
};

using teste::MensagemDeFalha;

TEST(TZeltDeviceBlueTooth, ListaImpressorasPareadas) {
  TBth f;
  std::vector<std::string> l;
  f.d.AcharPortasBlueTooth(l, false);
  EXPECT_EQ(l, (std::vector<std::string>{"BTH:MPT-II 1234", "BTH:Leitor"}));  // class bits 9 and 10
  EXPECT_TRUE(f.Gerente->Ligado);  // readiness switches the adapter on
  l.clear();
  f.d.AcharPortasBlueTooth(l, true);
  EXPECT_EQ(l.size(), 4u);
  l.clear();
  f.Gerente->Adaptador = false;
  f.d.AcharPortasBlueTooth(l, true);
  EXPECT_TRUE(l.empty());
}

TEST(TZeltDeviceBlueTooth, ConectaPeloComecoDoNome) {
  TBth f;
  f.d.SetPorta("bth:mpt-ii");
  f.d.Ativar();
  ASSERT_NE(f.d.BlueTooth().BlueToothDevice(), nullptr);
  EXPECT_EQ(f.d.BlueTooth().BlueToothDevice()->Nome, "MPT-II 1234");
  EXPECT_EQ(f.Gerente->Uuid, kUUIDSerialPortProfile);
  EXPECT_EQ(f.d.BlueTooth().TimeOutMilissegundos(), 3000);  // the device's time-out
  f.d.Desativar();
  EXPECT_EQ(f.d.BlueTooth().BlueToothSocket(), nullptr);

  TBth g;
  g.d.SetPorta("BTH:Impressora");
  EXPECT_EQ(MensagemDeFalha([&] { g.d.Ativar(); }), "Dispositivo [BTH:Impressora] não encontrado ou não pareado");
  g.d.SetPorta("BTH:Leitor");
  g.Gerente->Recusar = true;
  EXPECT_EQ(MensagemDeFalha([&] { g.d.Ativar(); }), "Erro ao conectar com Dispositivo [Leitor]");
  EXPECT_FALSE(g.d.Ativo());
}

// After each send the printer gets max(100 ms, the bytes at 9600 a second).
TEST(TZeltDeviceBlueTooth, EnvioDaTempoAImpressora) {
  const struct {
    std::size_t bytes;
    int espera;
  } casos[] = {{10, 100}, {959, 100}, {9600, 1000}, {19250, 2005}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.bytes);
    TBth f;
    f.d.SetPorta("BTH:MPT");
    f.d.Ativar();
    const std::string dados(c.bytes, 'x');
    f.d.EnviaString(dados);
    EXPECT_EQ(f.Gerente->Recebido(c.bytes), dados);
    EXPECT_EQ(f.dormidor.Esperas, std::vector<int>{c.espera});
  }
}

// A send broken by an I/O error reconnects (100 ms pause) and tries again, five times at most.
TEST(TZeltDeviceBlueTooth, ReconectaAteCincoVezes) {
  {
    TBth f;
    f.d.SetPorta("BTH:MPT");
    f.Gerente->LigacoesQuebradas = 3;  // the first socket and two new ones are broken
    f.d.Ativar();
    f.d.EnviaString("recibo");
    EXPECT_EQ(f.Gerente->Recebido(6), "recibo");
    EXPECT_EQ(f.Gerente->Criados, 4);
    EXPECT_EQ(f.dormidor.Esperas, (std::vector<int>{100, 100, 100, 100}));  // 3 pauses, then the print time
  }
  {
    TBth f;
    f.d.SetPorta("BTH:MPT");
    f.Gerente->LigacoesQuebradas = 100;
    f.d.Ativar();
    EXPECT_NE(MensagemDeFalha([&] { f.d.EnviaString("recibo"); }).find("ioexception"), std::string::npos);
    EXPECT_EQ(f.Gerente->Criados, 6);  // six attempts: the first and five reconnections
  }
  {
    TBth f;
    f.d.SetPorta("BTH:MPT");
    f.Gerente->OutroErro = true;
    f.d.Ativar();
    EXPECT_EQ(MensagemDeFalha([&] { f.d.EnviaString("recibo"); }), "acesso negado pelo adaptador");
    EXPECT_EQ(f.Gerente->Criados, 1);  // no reconnection for other errors
  }
  {
    TBth f;  // no connection: a failure, never bytes dropped
    f.d.SetPorta("BTH:MPT");
    EXPECT_EQ(MensagemDeFalha([&] { f.d.EnviaString("recibo"); }), "Porta BTH:MPT não está conectada");
  }
}

TEST(TZeltDeviceBlueTooth, LeituraPorQuantidadeTerminadorOuPacote) {
  TBth f;
  f.d.SetPorta("BTH:MPT");
  f.d.Ativar();
  const auto escrever = [&](std::string_view s) {
    ASSERT_EQ(::write(f.Gerente->Impressora, s.data(), s.size()), static_cast<ssize_t>(s.size()));
  };
  escrever("abc");
  EXPECT_EQ(f.d.LeString(50, 0, "\r"), "");  // kept for the next read
  escrever("d\rxy");
  EXPECT_EQ(f.d.LeString(50, 0, "\r"), "abcd");
  EXPECT_EQ(f.d.LeString(50, 5), "xy");
  escrever("pacote");
  EXPECT_EQ(f.d.LeString(50, 0, {}), "pacote");
  // A time-out of 0 means five seconds: the first wait asked of the socket says so.
  f.Gerente->PrimeiroTimeOut = -1;
  escrever("z");
  EXPECT_EQ(f.d.BlueTooth().LeString(0, 1, {}), "z");
  EXPECT_GT(f.Gerente->PrimeiroTimeOut, 4000);
}

}  // namespace
}  // namespace zelt
