// tests/printing/device/device_serial_test.cpp
// The serial port: the parameter string both ways, the range checks, paced sends and the
// ten-failure rule (on a fake line), the on-line test by handshake, and a real pty pair made
// by socat, whose settings stty reads back and whose other end receives the bytes.
#include "printing/device/device_serial.hpp"

#include <errno.h>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <memory>
#include <thread>

#include "printing/device/fakes_device.hpp"
#include "printing/device/zelt_device.hpp"
#include "support/ferramentas_externas.hpp"
#include "support/processo_filho.hpp"

namespace zelt {
namespace {

// A line that records configurations and the pieces handed to it, and writes at most
// Aceita bytes per call.
class TLinhaFalsa final : public TLinhaSerial {
 public:
  void Abrir(const std::string& caminho) override {
    if (ErroAbrir != 0) throw ELinhaSerial("Erro ao abrir " + caminho + ": falha", ErroAbrir);
    Caminho = caminho;
    FAberta = true;
  }
  void Fechar() override { FAberta = false; }
  bool Aberta() const override { return FAberta; }
  void Configurar(const TConfigLinhaSerial& c) override { Configs.push_back(c); }
  void LigarRTS() override { ++RTS; }
  void LigarDTR() override { ++DTR; }
  bool CTS() override { return ValorCTS; }
  bool DSR() override { return ValorDSR; }
  int Enviar(std::string_view bytes, int) override {
    const int n = std::min<int>(static_cast<int>(bytes.size()), Aceita);
    Pedacos.emplace_back(bytes.substr(0, static_cast<std::size_t>(n)));
    ++Chamadas;
    return n;
  }
  std::string Receber(int, int, std::string_view) override { return {}; }
  int BytesEsperando() override { return 0; }
  void Purgar() override {}

  int ErroAbrir = 0;
  int Aceita = 1 << 30;
  int Chamadas = 0;
  int RTS = 0, DTR = 0;
  bool ValorCTS = true, ValorDSR = true;
  std::string Caminho;
  std::vector<TConfigLinhaSerial> Configs;
  std::vector<std::string> Pedacos;

 private:
  bool FAberta = false;
};

struct SerialFalsa {
  SerialFalsa() {
    auto l = std::make_unique<TLinhaFalsa>();
    linha = l.get();
    d.Serial().SubstituirLinha(std::move(l));
    d.SetDormidor(dormidor);
    d.SetPorta("COM1");
  }
  TZeltDevice d;
  TLinhaFalsa* linha;
  teste::TDormidorGravador dormidor;
};

TEST(ParamsString, Escrita) {
  TZeltDevice d;
  EXPECT_EQ(d.ParamsString(), "");
  d.SetData(7);
  d.SetParity(TZeltSerialParity::pEven);
  EXPECT_EQ(d.ParamsString(), "DATA=7 PARITY=E");
  d.SetHandShake(TZeltHandShake::hsRTS_CTS);
  d.SetStop(TZeltSerialStop::s1eMeio);
  d.SetSendBytesCount(64);
  EXPECT_EQ(d.DeviceToString(true), "DATA=7 PARITY=E STOP=1,5 HANDSHAKE=RTS/CTS HARDFLOW SENDBYTESCOUNT=64");
  EXPECT_EQ(d.DeviceToString(false),
            "BAUD=9600 DATA=7 PARITY=E STOP=1,5 HANDSHAKE=RTS/CTS HARDFLOW MAXBANDWIDTH=0 "
            "SENDBYTESCOUNT=64 SENDBYTESINTERVAL=0");
}

TEST(ParamsString, Leitura) {
  struct Esperado {
    int baud, data;
    TZeltSerialParity paridade;
    TZeltSerialStop stop;
    TZeltHandShake hs;
    bool hard, soft;
  };
  const struct {
    std::string_view texto;
    Esperado e;
  } casos[] = {
      {"", {9600, 8, TZeltSerialParity::pNone, TZeltSerialStop::s1, TZeltHandShake::hsNenhum, false, false}},
      {"baud=19200 data=7 parity=even stop=2",
       {19200, 7, TZeltSerialParity::pEven, TZeltSerialStop::s2, TZeltHandShake::hsNenhum, false, false}},
      {"BAUD = 4800", {4800, 8, TZeltSerialParity::pNone, TZeltSerialStop::s1, TZeltHandShake::hsNenhum, false, false}},
      {"BAUD=rapido", {9600, 8, TZeltSerialParity::pNone, TZeltSerialStop::s1, TZeltHandShake::hsNenhum, false, false}},
      {"PARITY=X STOP=1.5", {9600, 8, TZeltSerialParity::pNone, TZeltSerialStop::s1, TZeltHandShake::hsNenhum, false, false}},
      {"STOP=1,5 PARITY=M", {9600, 8, TZeltSerialParity::pMark, TZeltSerialStop::s1eMeio, TZeltHandShake::hsNenhum, false, false}},
      // The flag alone names the handshake and leaves the line's flow flag off.
      {"HARDFLOW", {9600, 8, TZeltSerialParity::pNone, TZeltSerialStop::s1, TZeltHandShake::hsRTS_CTS, false, false}},
      {"HANDSHAKE=RTS/CTS", {9600, 8, TZeltSerialParity::pNone, TZeltSerialStop::s1, TZeltHandShake::hsRTS_CTS, true, false}},
      {"HANDSHAKE=XON/XOFF", {9600, 8, TZeltSerialParity::pNone, TZeltSerialStop::s1, TZeltHandShake::hsXON_XOFF, false, true}},
      {"HANDSHAKE=DTR/DSR", {9600, 8, TZeltSerialParity::pNone, TZeltSerialStop::s1, TZeltHandShake::hsDTR_DSR, false, false}},
      {"SOFTFLOW HANDSHAKE=nada", {9600, 8, TZeltSerialParity::pNone, TZeltSerialStop::s1, TZeltHandShake::hsXON_XOFF, false, false}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.texto);
    TZeltDevice d;
    d.SetParamsString("BAUD=115200 DATA=5 PARITY=O STOP=2 HANDSHAKE=DTR/DSR");  // reset first
    d.SetParamsString(c.texto);
    EXPECT_EQ(d.Baud(), c.e.baud);
    EXPECT_EQ(d.Data(), c.e.data);
    EXPECT_EQ(d.Parity(), c.e.paridade);
    EXPECT_EQ(d.Stop(), c.e.stop);
    EXPECT_EQ(d.HandShake(), c.e.hs);
    EXPECT_EQ(d.HardFlow(), c.e.hard);
    EXPECT_EQ(d.SoftFlow(), c.e.soft);
  }
}

TEST(ParamsString, PacingMantidoEIdaEVolta) {
  TZeltDevice d;
  d.SetParamsString("SENDBYTESCOUNT=256 SENDBYTESINTERVAL=50");
  EXPECT_EQ(d.SendBytesCount(), 256);
  EXPECT_EQ(d.SendBytesInterval(), 50);
  d.SetParamsString("");  // an empty string leaves pacing as it was
  EXPECT_EQ(d.SendBytesCount(), 256);
  d.SetSendBytesCount(0);
  d.SetSendBytesInterval(0);
  const std::string texto = "BAUD=115200 DATA=7 PARITY=S STOP=2 HANDSHAKE=XON/XOFF SOFTFLOW";
  d.SetParamsString(texto);
  EXPECT_EQ(d.ParamsString(), texto);
}

TEST(ParamsString, ForaDaFaixaParaNoMeio) {
  const struct {
    std::string_view texto, mensagem;
  } casos[] = {
      {"PARITY=E BAUD=10", "Valor deve estar na faixa de 50 a 4000000.\nNormalmente os equipamentos Seriais utilizam: 9600"},
      {"PARITY=E DATA=9", "Valor deve estar na faixa de 5 a 8.\nNormalmente os equipamentos Seriais utilizam: 7 ou 8"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.texto);
    TZeltDevice d;
    try {
      d.SetParamsString(c.texto);
      FAIL();
    } catch (const EZeltException& e) {
      EXPECT_EQ(std::string(e.what()), c.mensagem);
    }
  }
  TZeltDevice d;  // baud fails before parity is read: parity stays at its default
  EXPECT_THROW(d.SetParamsString("PARITY=E BAUD=10"), EZeltException);
  EXPECT_EQ(d.Parity(), TZeltSerialParity::pNone);
  EXPECT_THROW(d.SetBaud(4000001), EZeltException);
  EXPECT_NO_THROW(d.SetBaud(4000000));
}

TEST(TZeltDeviceSerial, EnvioEmPedacosComPausas) {
  SerialFalsa f;
  f.d.SetSendBytesCount(4);
  f.d.SetSendBytesInterval(30);
  f.d.Ativar();
  f.d.EnviaString("0123456789");
  EXPECT_EQ(f.linha->Pedacos, (std::vector<std::string>{"0123", "4567", "89"}));
  EXPECT_EQ(f.dormidor.Esperas, (std::vector<int>{30, 30, 30}));
  // Without pacing: one call.
  f.linha->Pedacos.clear();
  f.d.SetSendBytesCount(0);
  f.d.EnviaString("0123456789");
  EXPECT_EQ(f.linha->Pedacos, (std::vector<std::string>{"0123456789"}));
}

TEST(TZeltDeviceSerial, LinhaQueNaoAceitaFalhaApos10Tentativas) {
  SerialFalsa f;
  f.d.Ativar();
  f.linha->Aceita = 0;
  try {
    f.d.EnviaString("abc");
    FAIL();
  } catch (const EZeltException& e) {
    EXPECT_STREQ(e.what(), "Erro ao enviar dados para a porta: COM1");
  }
  EXPECT_EQ(f.linha->Chamadas, 10);
}

TEST(TZeltDeviceSerial, PortaNaoEncontradaEOutrosErros) {
  SerialFalsa f;
  f.linha->ErroAbrir = ENOENT;
  try {
    f.d.Ativar();
    FAIL();
  } catch (const EZeltException& e) {
    EXPECT_STREQ(e.what(), "Porta COM1 não encontrada");
  }
  EXPECT_FALSE(f.d.Ativo());
  f.linha->ErroAbrir = EBUSY;
  try {
    f.d.Ativar();
    FAIL();
  } catch (const EZeltException& e) {
    EXPECT_STREQ(e.what(), "Erro ao abrir /dev/ttyS0: falha");
  }
  // The real line: a device path that does not exist.
  TZeltDevice d;
  d.SetPorta("/dev/ttyUSB97");
  try {
    d.Ativar();
    FAIL();
  } catch (const EZeltException& e) {
    EXPECT_STREQ(e.what(), "Porta /dev/ttyUSB97 não encontrada");
  }
}

TEST(TZeltDeviceSerial, ConfiguracaoReaplicadaComAPortaAberta) {
  SerialFalsa f;
  f.d.MapearPorta("COM1", "/dev/ttyUSB0");
  f.d.SetBaud(19200);  // closed: stored only
  EXPECT_TRUE(f.linha->Configs.empty());
  f.d.SetHandShake(TZeltHandShake::hsRTS_CTS);
  f.d.Ativar();
  EXPECT_EQ(f.linha->Caminho, "/dev/ttyUSB0");
  ASSERT_EQ(f.linha->Configs.size(), 1u);
  EXPECT_EQ(f.linha->Configs[0].Baud, 19200u);
  EXPECT_TRUE(f.linha->Configs[0].HardFlow);
  EXPECT_EQ(f.linha->RTS, 1);
  f.d.SetParity(TZeltSerialParity::pOdd);
  ASSERT_EQ(f.linha->Configs.size(), 2u);
  EXPECT_EQ(f.linha->Configs[1].Paridade, 'O');
  f.d.SetHandShake(TZeltHandShake::hsDTR_DSR);
  EXPECT_EQ(f.linha->DTR, 1);
}

TEST(TZeltDeviceSerial, EmLinhaPeloHandshake) {
  SerialFalsa f;
  EXPECT_FALSE(f.d.EmLinha(1));  // closed
  f.d.Ativar();
  f.linha->ValorCTS = false;
  f.linha->ValorDSR = false;
  EXPECT_TRUE(f.d.EmLinha(1));  // no handshake: true at once
  f.d.SetHandShake(TZeltHandShake::hsRTS_CTS);
  f.dormidor.Esperas.clear();
  EXPECT_FALSE(f.d.EmLinha(1));
  EXPECT_EQ(f.dormidor.Esperas.size(), 100u);  // 10 ms steps through one second
  f.linha->ValorCTS = true;
  EXPECT_TRUE(f.d.EmLinha(1));
  f.d.SetHandShake(TZeltHandShake::hsDTR_DSR);
  EXPECT_FALSE(f.d.EmLinha(1));
  f.linha->ValorDSR = true;
  EXPECT_TRUE(f.d.EmLinha(1));
}

TEST(TZeltDeviceSerial, AcharPortasSeriaisComZeroNaoListaNada) {
  TZeltDevice d;
  std::vector<std::string> lista;
  d.AcharPortasSeriais(lista, 0);
  EXPECT_TRUE(lista.empty());
}

// A pty pair made by socat: our end is configured through the parameter string, stty reads
// the settings back, and the bytes come out at the other end.
class ParPty : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::access("/usr/bin/socat", X_OK) != 0) GTEST_SKIP() << "socat não instalado (scripts/setup)";
    a = pasta / "ttyA";
    b = pasta / "ttyB";
    socat = std::make_unique<teste::ProcessoFilho>(
        std::vector<std::string>{"socat", "pty,raw,echo=0,link=" + a, "pty,raw,echo=0,link=" + b},
        pasta / "socat.log");
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!(std::filesystem::exists(a) && std::filesystem::exists(b)) && std::chrono::steady_clock::now() < limite)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(std::filesystem::exists(b)) << socat->Saida();
    fdB = ::open(b.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fdB, 0);
  }
  void TearDown() override {
    if (fdB >= 0) ::close(fdB);
  }
  // What arrives at the other end, up to n bytes (a bound only for bytes that never come).
  std::string LerDoOutroLado(std::size_t n) {
    std::string r;
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (r.size() < n && std::chrono::steady_clock::now() < limite) {
      char buf[256];
      const ssize_t k = ::read(fdB, buf, sizeof buf);
      if (k > 0) r.append(buf, static_cast<std::size_t>(k));
      else std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return r;
  }
  teste::PastaTemp pasta{"zelt-pty"};
  std::string a, b;
  std::unique_ptr<teste::ProcessoFilho> socat;
  int fdB = -1;
};

// The pty driver keeps 8 data bits without parity and stores no rate of its own, so stty
// shows what a pty keeps: stop bits, parity checking, flow control and raw mode; the fake
// line above checks the rest of the settings handed to the line.
TEST_F(ParPty, ParametrosAplicadosEBytesAtravessam) {
  TZeltDevice d;
  d.MapearPorta("COM7", a);
  d.SetPorta("COM7");
  d.SetParamsString("BAUD=19200 DATA=7 PARITY=E STOP=2 HANDSHAKE=XON/XOFF");
  d.Ativar();
  const auto stty = [&] { return teste::SaidaDoComando("stty -F " + teste::Aspas(a) + " -a"); };
  std::string s = stty();
  for (std::string_view esperado : {"speed 19200 baud", " cstopb", " inpck", " ixon", " ixoff", " -crtscts", " -icanon",
                                    " -echo ", "-opost", " -icrnl"})
    EXPECT_NE(s.find(esperado), std::string::npos) << esperado << "\n" << s;
  d.SetParamsString("BAUD=115200 HANDSHAKE=RTS/CTS");  // re-applied at once on the open line
  s = stty();
  for (std::string_view esperado : {"speed 115200 baud", " -cstopb", " -inpck", " -ixon", " crtscts"})
    EXPECT_NE(s.find(esperado), std::string::npos) << esperado << "\n" << s;
  d.SetParamsString("");

  const std::string bytes("\x1B@Recibo\n\xC7\x00\xFF", 11);
  d.SetSendBytesCount(4);
  d.EnviaString(bytes);
  EXPECT_EQ(LerDoOutroLado(bytes.size()), bytes);

  // Reads: by count, up to a terminator, whatever arrives; and the time-out.
  ASSERT_EQ(::write(fdB, "\x12\x34OK\r\nresto", 11), 11);
  EXPECT_EQ(d.LeString(1000, 2, {}), "\x12\x34");
  EXPECT_EQ(d.LeString(1000, 0, "\r\n"), "OK");
  EXPECT_EQ(d.LeString(1000, 0, {}), "resto");
  EXPECT_THROW(d.LeString(100, 1, {}), ETempoEsgotado);
  d.Desativar();
}

}  // namespace
}  // namespace zelt
