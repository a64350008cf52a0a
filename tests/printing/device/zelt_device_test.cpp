// tests/printing/device/zelt_device_test.cpp
// The device: port-string rules in their order (old Windows forms and Linux paths), the
// kinds a port string accepts, activation and its refusals, time-outs, positioned printing,
// the trace log and Assign.
#include "printing/device/zelt_device.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "printing/device/device_raw.hpp"
#include "printing/device/device_serial.hpp"
#include "printing/device/fakes_device.hpp"
#include "support/arquivos_temporarios.hpp"

namespace zelt {
namespace {

using T = TZeltDeviceType;

// A device whose printer list is {"Termica", "\\srv\Caixa"} and whose waits are recorded.
struct DeviceComImpressoras {
  // The device takes the service by unique_ptr, so the raw pointer must be kept before the move;
  // afterwards s is null. The pointer is only borrowed, and deleting through it would free the
  // fake twice.
  DeviceComImpressoras() {
    auto s = std::make_unique<teste::TServicoImpressaoFalso>();
    s->Lista = {true, {"Termica", "\\\\srv\\Caixa"}, 0};
    servico = s.get();
    d.Raw().SetServicoImpressao(std::move(s));
    d.SetDormidor(dormidor);
  }
  TZeltDevice d;
  teste::TServicoImpressaoFalso* servico;
  teste::TDormidorGravador dormidor;
};

// Several strings fit more than one rule, so a change of order shows up here: "LPT1.TXT" starts
// like a parallel port but is a file, "/dev/ttyUSB0" is serial in spite of its USB, and
// "/dev/usb/lp0" is USB while "/dev/lp0" is parallel.
TEST(DeduzirTipoPorta, RegrasNaOrdem) {
  DeviceComImpressoras f;
  const struct {
    std::string_view porta;
    T tipo;
  } casos[] = {
      {"*", T::dtRawPrinter},
      {"null", T::dtNenhum},
      {"NULL:qualquer", T::dtNenhum},
      {"tcp:192.168.0.5:9100", T::dtTCP},
      {"RAW:Termica", T::dtRawPrinter},
      {"raw:*", T::dtRawPrinter},
      {"bth:MPT-II", T::dtBlueTooth},
      {"LPT1.TXT", T::dtFile},  // rule 6 before rule 8
      {"c:\\saida\\cupom.txt", T::dtFile},
      {"FILE:/tmp/x.prn", T::dtFile},
      {"LPT2", T::dtParallel},
      {"com1", T::dtSerial},
      {"\\\\.\\COM10", T::dtSerial},
      {"DLL:EPSON", T::dtHook},
      {"USB", T::dtUSB},
      {"\\\\?\\USB#VID_04B8", T::dtUSB},
      {"/dev/ttyS0", T::dtSerial},
      {"/dev/ttyUSB0", T::dtSerial},
      {"/dev/ttyACM1", T::dtSerial},
      {"/dev/rfcomm0", T::dtSerial},
      {"/dev/lp0", T::dtParallel},
      {"/dev/usb/lp0", T::dtUSB},
      {"Termica", T::dtRawPrinter},          // a printer of the list
      {"termica", T::dtRawPrinter},          // the list's search ignores case
      {"\\\\srv\\Caixa", T::dtRawPrinter},   // a share that is in the list
      {"\\\\srv\\Outra", T::dtFile},         // a share that is not: a path
      {"/var/spool/cupom.prn", T::dtFile},
      {"Desconhecida", T::dtNenhum},
      {"", T::dtNenhum},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.porta);
    // The kind is asked for without SetPorta, so no row depends on the port left by the one
    // before.
    EXPECT_EQ(f.d.DeduzirTipoPorta(c.porta), c.tipo);
  }
}

// Blanks around the port are dropped, and only COM and LPT names are raised: " com3 " is kept as
// "COM3", while a host name or a Linux path, where case matters, stays as typed.
TEST(TZeltDevice, PortaAparaEMaiusculasSoEmCOMeLPT) {
  DeviceComImpressoras f;
  const struct {
    std::string_view escrita, guardada;
    T tipo;
  } casos[] = {
      {"  *  ", "*", T::dtRawPrinter},
      {" com3 ", "COM3", T::dtSerial},
      {"lpt1", "LPT1", T::dtParallel},
      {"tcp:Impressora.Loja:9100", "tcp:Impressora.Loja:9100", T::dtTCP},
      {"/tmp/Cupom.prn", "/tmp/Cupom.prn", T::dtFile},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.escrita);
    f.d.SetPorta(c.escrita);
    EXPECT_EQ(f.d.Porta(), c.guardada);
    EXPECT_EQ(f.d.DeviceType(), c.tipo);
  }
  // NULL goes active with no hardware behind it, which is enough to test that an active device
  // refuses another port.
  f.d.SetPorta("NULL");
  f.d.Ativar();
  try {
    f.d.SetPorta("COM1");
    FAIL();
  } catch (const EZeltException& e) {
    EXPECT_STREQ(e.what(), "Não é possível mudar a Porta com o Dispositivo Ativo");
  }
  // Reached only when SetPorta threw, since FAIL returns from the test. The refused port must not
  // replace the old one.
  EXPECT_EQ(f.d.Porta(), "NULL");
}

TEST(TZeltDevice, DeviceTypeAceitoConformeAPorta) {
  DeviceComImpressoras f;
  const struct {
    std::string_view porta;
    T pedido;
    bool aceito;
  } casos[] = {
      {"c:\\cupom.txt", T::dtSerial, true},  // file and serial go together
      {"COM1", T::dtFile, true},
      {"c:\\cupom.txt", T::dtTCP, false},
      {"TCP:h", T::dtTCP, true},
      {"COM1", T::dtRawPrinter, false},
      {"COM1", T::dtNenhum, true},
      {"COM1", T::dtParallel, true},
      {"USB", T::dtUSB, true},
      {"USB", T::dtBlueTooth, false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.porta) + " " + NomeDeviceType(c.pedido));
    // Going through NULL gives each row a real change of port. Otherwise, in the successive COM1
    // rows, a kind chosen by one row could still be there when the next begins.
    f.d.SetPorta("NULL");
    f.d.SetPorta(c.porta);
    // The kind deduced from the port, which a refused request must leave in place.
    const T antes = f.d.DeviceType();
    if (c.aceito) {
      f.d.SetDeviceType(c.pedido);
      EXPECT_EQ(f.d.DeviceType(), c.pedido);
      // Addresses are compared: the active port has to be the very object held for that kind, not
      // one like it.
      EXPECT_EQ(&f.d.PortaAtiva(), &f.d.PortaDoTipo(c.pedido));
    } else {
      try {
        f.d.SetDeviceType(c.pedido);
        FAIL();
      } catch (const EZeltException& e) {
        EXPECT_STREQ(e.what(), "Tipo de dispositivo informado não condiz com o valor da Porta");
      }
      EXPECT_EQ(f.d.DeviceType(), antes);
    }
  }
}

// Both strings deduce to dtNenhum, but so does "NULL", which activates. The refusal therefore
// can't rest on the kind alone; the port string counts too.
TEST(TZeltDevice, AtivarRecusaPortaIndefinida) {
  DeviceComImpressoras f;
  for (std::string_view porta : {"", "Desconhecida"}) {
    SCOPED_TRACE(porta);
    f.d.SetPorta(porta);
    try {
      f.d.Ativar();
      FAIL();
    } catch (const EZeltException& e) {
      EXPECT_STREQ(e.what(), "Porta não definida");
    }
    EXPECT_FALSE(f.d.Ativo());
  }
}

// Writes vanish and reads come back empty or 0, with the port reported as on line, so callers run
// unchanged without a printer.
TEST(TZeltDevice, PortaNULLEngoleTudo) {
  TZeltDevice d;
  d.SetPorta("null");
  d.Ativar();
  EXPECT_TRUE(d.Ativo());
  d.EnviaString("qualquer coisa");
  EXPECT_EQ(d.LeString(10, 5, {}), "");
  EXPECT_EQ(d.LeByte(10), 0);
  EXPECT_TRUE(d.EmLinha(1));
  d.Desativar();
  EXPECT_FALSE(d.Ativo());
}

TEST(TZeltDevice, ConectarQueFalhaDeixaInativo) {
  DeviceComImpressoras f;
  auto porta = std::make_unique<teste::TPortaGravadora>(f.d);
  // Set before the move, because porta is null once the device has taken it. The fake stands in
  // for the TCP port, so the test opens no connection.
  porta->FalharConectar = true;
  f.d.SubstituirPorta(T::dtTCP, std::move(porta));
  f.d.SetPorta("TCP:127.0.0.1");
  EXPECT_THROW(f.d.Ativar(), EZeltException);
  EXPECT_FALSE(f.d.Ativo());
}

// The seconds view has a floor of 1 and drops the fraction: 0 s becomes 1000 ms, and 2500 ms reads
// as 2 s. Milliseconds have no such floor: 0 is kept as 0, although TimeOut still answers 1.
TEST(TZeltDevice, TimeOuts) {
  TZeltDevice d;
  EXPECT_EQ(d.TimeOutMilissegundos(), 3000);
  d.SetTimeOut(0);
  EXPECT_EQ(d.TimeOutMilissegundos(), 1000);
  d.SetTimeOutMilissegundos(2500);
  EXPECT_EQ(d.TimeOut(), 2);
  d.SetTimeOutMilissegundos(0);
  EXPECT_EQ(d.TimeOutMilissegundos(), 0);
  EXPECT_EQ(d.TimeOut(), 1);
}

TEST(TZeltDevice, ImprimePosEEject) {
  TZeltDevice d;
  auto p = std::make_unique<teste::TPortaGravadora>(d);
  auto* porta = p.get();
  d.SubstituirPorta(T::dtNenhum, std::move(p));
  d.SetPorta("NULL");
  d.Ativar();
  // X counts rows and Y columns. From the start of the page, row 2 takes two line feeds and column
  // 5 five blanks; the two letters then leave Y at 5 + 2 = 7.
  d.ImprimePos(2, 5, "AB");
  EXPECT_EQ(porta->Tudo(), "\n\n     AB");
  EXPECT_EQ(d.PosImp().X, 2);
  EXPECT_EQ(d.PosImp().Y, 7);
  porta->Envios.clear();
  // Paper can't go back from row 2 to row 1, so the page is ejected in a send of its own and the
  // row is counted again from the top: one line feed, a return to column 0, then the text.
  d.ImprimePos(1, 0, "C");
  ASSERT_EQ(porta->Envios.size(), 2u);
  EXPECT_EQ(porta->Envios[0], "\f");  // eject first: the line is behind
  EXPECT_EQ(porta->Envios[1], "\n\rC");
  EXPECT_EQ(d.PosImp().X, 1);
  EXPECT_EQ(d.PosImp().Y, 1);
  porta->Envios.clear();
  // A negative row or an empty text sends nothing, not even the moves.
  d.ImprimePos(-1, 0, "x");
  d.ImprimePos(0, 0, "");
  EXPECT_TRUE(porta->Envios.empty());
}

TEST(TZeltDevice, MapaDePortasCOMeLPT) {
  TZeltDevice d;
  // Without a mapping the number drops by one, as Linux counts from 0: COM1 is ttyS0 and LPT2 is
  // lp1. A mapping wins over that, whatever its case, and holds for the "\\.\" form too. "COMX"
  // has no number and passes unchanged.
  d.MapearPorta("com3", "/dev/ttyUSB0");
  const struct {
    std::string_view porta, caminho;
  } casos[] = {
      {"COM1", "/dev/ttyS0"},  {"COM3", "/dev/ttyUSB0"},   {"\\\\.\\COM3", "/dev/ttyUSB0"},
      {"LPT2", "/dev/lp1"},    {"LPT1:", "/dev/lp0"},      {"/dev/ttyACM0", "/dev/ttyACM0"},
      {"COMX", "COMX"},        {"TCP:h", "TCP:h"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.porta);
    EXPECT_EQ(d.CaminhoDaPorta(c.porta), c.caminho);
  }
}

TEST(TZeltDevice, LogDeRastreio) {
  teste::PastaDescartavel pasta("zelt_device_log");
  // A fixed clock makes the stamps exact: 6 May, 07:08:09 and 12 ms is written "06/05
  // 07:08:09:012".
  TRelogioFixo relogio(TDateTime::EncodeDateTime(2024, 5, 6, 7, 8, 9, 12));
  TZeltDevice d;
  d.SetRelogio(relogio);
  // The log is named before the port is set, so that SetPorta itself is recorded.
  d.SetArqLOG((pasta / "device.log").string());
  d.SetPorta("NULL");
  d.Ativar();
  // In the log ESC and LF appear by name and the other unprintable bytes as decimal numbers: 0xC7
  // is [199] and 0x04 is [4].
  d.EnviaString(std::string("\x1B@ok\xC7\n\x04", 7));
  const std::string log = teste::LerArquivo(pasta / "device.log");
  EXPECT_NE(log.find("-- 06/05 07:08:09:012 SetPorta(NULL)\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("-- 06/05 07:08:09:012 Ativar - Porta Nenhum: NULL\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("EnviaString([ESC]@ok[199][LF][4])\r\n"), std::string::npos) << log;

  // A failure is logged with its class before it is raised.
  d.Desativar();
  d.SetPorta("");
  EXPECT_THROW(d.Ativar(), EZeltException);
  EXPECT_NE(teste::LerArquivo(pasta / "device.log").find("EZeltException: Porta não definida\r\n"),
            std::string::npos);

  // A log that cannot be written is ignored.
  d.SetArqLOG((pasta / "nao-existe" / "device.log").string());
  d.SetPorta("NULL");
  EXPECT_NO_THROW(d.Ativar());
  // The missing folder is not created for the log either.
  EXPECT_FALSE(std::filesystem::exists(pasta / "nao-existe"));
}

TEST(TZeltDevice, AssignCopiaSoAsPropriedadesDaLista) {
  TZeltDevice origem;
  origem.SetPorta("COM2");
  origem.SetBaud(19200);
  origem.SetData(7);
  origem.SetParity(TZeltSerialParity::pEven);
  origem.SetStop(TZeltSerialStop::s2);
  origem.SetHandShake(TZeltHandShake::hsDTR_DSR);
  origem.SetSendBytesCount(64);
  origem.SetSendBytesInterval(20);
  origem.SetProcessMessages(false);
  origem.SetTimeOutMilissegundos(1234);
  origem.SetNomeDocumento("Cupom");
  origem.SetArqLOG("/tmp/x.log");
  TZeltDevice d;
  // Serial settings, send pacing and ProcessMessages are copied. Port, time-out, document name and
  // log path stay those of a new device, which is why origem was given other values for them.
  d.Assign(origem);
  EXPECT_EQ(d.Baud(), 19200);
  EXPECT_EQ(d.Data(), 7);
  EXPECT_EQ(d.Parity(), TZeltSerialParity::pEven);
  EXPECT_EQ(d.Stop(), TZeltSerialStop::s2);
  EXPECT_EQ(d.HandShake(), TZeltHandShake::hsDTR_DSR);
  EXPECT_EQ(d.SendBytesCount(), 64);
  EXPECT_EQ(d.SendBytesInterval(), 20);
  EXPECT_FALSE(d.ProcessMessages());
  EXPECT_EQ(d.Porta(), "");
  EXPECT_EQ(d.TimeOutMilissegundos(), 3000);
  EXPECT_EQ(d.NomeDocumento(), "TZeltDevice");
  EXPECT_EQ(d.ArqLOG(), "");
}

}  // namespace
}  // namespace zelt
