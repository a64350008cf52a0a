// tests/printing/device/device_usb_test.cpp
// USB printers: the id table (built in, replaced by a file), the names of devices found, the
// enumeration through a fake enumerator, and the I/O with a pty standing in for the device
// node (the test holds the master side: what the printer receives and answers).
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "platform/core/arquivos.hpp"
#include "printing/device/device_usb.hpp"
#include "printing/device/fakes_device.hpp"
#include "printing/device/pos_printer.hpp"
#include "printing/device/zelt_device.hpp"

namespace zelt {
namespace {

class TEnumeradorFalso final : public TZeltUSBEnumerador {
 public:
  bool Listar(std::string_view classGUID, std::vector<TZeltUSBInterface>& saida) override {
    if (Falhar) return false;
    const auto it = Classes.find(std::string(classGUID));
    if (it != Classes.end()) saida.insert(saida.end(), it->second.begin(), it->second.end());
    return true;
  }
  std::map<std::string, std::vector<TZeltUSBInterface>> Classes;
  bool Falhar = false;
};

// A pty pair in raw mode: the slave's path is the device node, the master is the printer.
struct TPty {
  TPty() {
    Mestre = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (Mestre < 0 || ::grantpt(Mestre) != 0 || ::unlockpt(Mestre) != 0) throw std::runtime_error("pty");
    Caminho = ::ptsname(Mestre);
    termios t{};
    ::tcgetattr(Mestre, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(Mestre, TCSANOW, &t);
  }
  ~TPty() { ::close(Mestre); }
  void Escrever(std::string_view s) const { ASSERT_EQ(::write(Mestre, s.data(), s.size()), static_cast<ssize_t>(s.size())); }
  std::string Ler(std::size_t n) const { return teste::LerDescritor(Mestre, n); }
  int Mestre = -1;
  std::string Caminho;
};

TZeltUSBInterface Interface(std::string caminho, std::string vid, std::string pid, std::string id,
                            std::string amigavel = {}) {
  TZeltUSBInterface i;
  i.Caminho = std::move(caminho);
  i.VendorID = std::move(vid);
  i.ProductID = std::move(pid);
  i.Identificador = std::move(id);
  i.NomeAmigavel = std::move(amigavel);
  return i;
}

using teste::MensagemDeFalha;

TEST(TZeltUSBIDDataBase, TabelaEmbutida) {
  const struct {
    std::string_view vid, pid, fabricante, modelo;
    int protocolo, tipo;
    bool achou;
  } casos[] = {
      {"04b8", "0e03", "Epson", "TM-T20", 1, 1, true},
      {"04B8", "0E03", "Epson", "TM-T20", 1, 1, true},  // ids in any case
      {"0a5f", "00d3", "Zebra", "GC420t", 0, 2, true},   // a label printer
      {"0483", "5742", "STMicroelectronics", "Tec Toy,Q4", 10, 1, true},
      {"067b", "2303", "Prolific", "USB-to-Serial Comm Port", 0, 0, true},  // no protocol field
      {"1753", "0b00", "Gertec", "G250", 0, 0, true},                        // description only
      {"324f", "00d2", "Sunmi", "NT312", 12, 1, true},
      {"04b8", "ffff", "Epson", "", 0, 0, true},  // a known vendor is enough
      {"ffff", "0001", "", "", 0, 0, false},
  };
  TZeltUSBIDDataBase t;
  EXPECT_EQ(t.FileName(), PastaDoPrograma() + "ZeltUSBID.ini");
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.vid) + ":" + std::string(c.pid));
    std::string fabricante, modelo;
    int protocolo = -1, tipo = -1;
    EXPECT_EQ(t.FindDeviceByID(c.vid, c.pid, fabricante, modelo, protocolo, tipo), c.achou);
    EXPECT_EQ(fabricante, c.fabricante);
    EXPECT_EQ(modelo, c.modelo);
    EXPECT_EQ(protocolo, c.protocolo);
    EXPECT_EQ(tipo, c.tipo);
  }
  std::string f, m;
  int p = 0, k = 0;
  EXPECT_EQ(MensagemDeFalha([&] { t.FindDeviceByID("04x8", "0e03", f, m, p, k); }), "VendorID inválido [04x8]");
  EXPECT_EQ(MensagemDeFalha([&] { t.FindDeviceByID("04b8", "", f, m, p, k); }), "ProductID inválido []");
  EXPECT_EQ(MensagemDeFalha([&] { t.SetFileName("/nao/existe.ini"); }), "Arquivo: /nao/existe.ini não encontrado");
}

TEST(TZeltUSBIDDataBase, ArquivoSubstituiATabelaInteira) {
  const auto arquivo = std::filesystem::temp_directory_path() / ("usbid_" + std::to_string(::getpid()) + ".ini");
  std::ofstream(arquivo) << "; local\n[Vendors]\n1234=Acme\n[1234]\n5678=P1;1;2\n9abc=Acme, Rotuladora;x;y\n";
  TZeltUSBIDDataBase t(arquivo.string());
  std::string f, m;
  int p = 0, k = 0;
  EXPECT_FALSE(t.FindDeviceByID("04b8", "0e03", f, m, p, k));
  EXPECT_TRUE(t.FindDeviceByID("1234", "5678", f, m, p, k));
  EXPECT_EQ(f + "|" + m + "|" + std::to_string(p) + "|" + std::to_string(k), "Acme|P1|2|1");
  EXPECT_TRUE(t.FindDeviceByID("1234", "9abc", f, m, p, k));  // non-numeric kind and protocol read 0
  EXPECT_EQ(std::to_string(p) + "|" + std::to_string(k), "0|0");
  std::filesystem::remove(arquivo);
}

TEST(TZeltUSBWinDevice, NomesDeExibicao) {
  const struct {
    std::string_view vid, pid, amigavel, nome;
  } casos[] = {
      {"04b8", "0e03", "", "Epson, TM-T20"},
      {"0483", "5742", "", "Tec Toy,Q4"},  // a comma: the description is the whole name
      {"1753", "0b00", "", "Gertec, G250"},
      {"1234", "5678", "", "1234, 5678"},
      {"1234", "5678", "Acme Printer (/dev/usb/lp1)", "Acme Printer (/dev/usb/lp1)"},  // ids give way
      {"04b8", "0e03", "Epson TM-T20 Receipt", "Epson TM-T20 Receipt"},  // starts with the maker
      {"04b8", "0e03", "EPSON TM-T20", "Epson, TM-T20"},                 // compared with case
  };
  TZeltUSBWinDeviceList lista;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    TZeltUSBWinDevice& d = lista.New(c.vid, c.pid);
    d.FrendlyName = c.amigavel;
    EXPECT_EQ(d.DeviceName(), c.nome);
  }
  EXPECT_EQ(MensagemDeFalha([&] { lista.New("zz", "0001"); }), "VendorID inválido [zz]");
}

// The enumeration keeps printers and USB-serial ttys; of the devices found through the
// generic class only those of a known vendor and of the asked kind, once per physical device.
TEST(TZeltUSBWinDeviceAPI, EnumeracaoEListaDePortas) {
  auto e = std::make_unique<TEnumeradorFalso>();
  e->Classes[kGUIDImpressoraUSB] = {Interface("/dev/usb/lp0", "04b8", "0e03", "/sys/1-1"),
                                    Interface("/dev/usb/lp1", "", "", "/sys/1-9")};  // no ids: skipped
  e->Classes[kGUIDPortasSeriais] = {
      Interface("/dev/ttyUSB0", "067b", "2303", "/sys/1-2", "Prolific USB-Serial Controller (/dev/ttyUSB0)")};
  e->Classes[kGUIDDispositivoUSB] = {
      Interface("/dev/bus/usb/001/002", "04b8", "0e03", "/SYS/1-1"),  // the printer again
      Interface("/dev/bus/usb/001/004", "0a5f", "00d3", "/sys/1-3"),  // a label printer
      Interface("/dev/bus/usb/001/005", "ffff", "0001", "/sys/1-4"),  // vendor not in the table
      Interface("/dev/bus/usb/001/006", "0b1b", "0003", "/sys/1-5"),
      Interface("/dev/bus/usb/001/006", "0b1b", "0003", "/sys/1-5")};
  TZeltDevice d;
  d.WinUSB().SetEnumerador(std::move(e));
  d.WinUSB().HardwareType = TZeltUSBHardwareType::htPOSPrinter;
  std::vector<std::string> portas;
  d.AcharPortasUSB(portas);
  EXPECT_EQ(portas, (std::vector<std::string>{"USB:Epson, TM-T20", "USB:Prolific USB-Serial Controller (/dev/ttyUSB0)",
                                               "USB:Bematech, MP-4200 TH"}));
  EXPECT_EQ(d.WinUSB().DeviceList()[0].ClassGUID, kGUIDImpressoraUSB);

  d.WinUSB().HardwareType = TZeltUSBHardwareType::htUnknown;  // every kind
  portas.clear();
  d.AcharPortasUSB(portas);
  EXPECT_EQ(portas.size(), 4u);
  EXPECT_EQ(portas[2], "USB:Zebra, GC420t");

  TZeltUSBWinDeviceList& l = d.WinUSB().DeviceList();
  const struct {
    std::string_view nome;
    int indice;
  } busca[] = {{"epson", 0}, {"", 0}, {"BEMATECH, MP", 3}, {"Nada", -1},
               {"Prolific USB-Serial Controller (/dev/ttyUSB3)", 1}};  // another tty: same adapter
  for (const auto& b : busca) {
    SCOPED_TRACE(b.nome);
    EXPECT_EQ(l.FindDeviceByDescription(b.nome), b.indice);
  }
  EXPECT_EQ(l.FindDeviceByGUID("/SYS/1-2"), 1);
  EXPECT_EQ(TZeltUSBWinDeviceList().FindDeviceByDescription(""), -1);

  auto falho = std::make_unique<TEnumeradorFalso>();
  falho->Falhar = true;
  d.WinUSB().SetEnumerador(std::move(falho));
  EXPECT_EQ(d.WinUSB().FindUSBDevicesByGUID(kGUIDImpressoraUSB), -1);
}

struct TUsbNoPty {
  TUsbNoPty() {
    auto e = std::make_unique<TEnumeradorFalso>();
    e->Classes[kGUIDImpressoraUSB] = {Interface(pty.Caminho, "04b8", "0e03", "/sys/1-1")};
    Enumerador = e.get();
    d.WinUSB().SetEnumerador(std::move(e));
    d.SetDormidor(dormidor);
  }
  TPty pty;
  teste::TDormidorGravador dormidor;
  TZeltDevice d;
  TEnumeradorFalso* Enumerador = nullptr;
};

TEST(TZeltUSBWinDeviceAPI, ConnectPorNomePrefixoOuCaminho) {
  TUsbNoPty f;
  TZeltUSBWinDeviceAPI& api = f.d.WinUSB();
  for (std::string_view nome : {"USB", "USB:", "usb:EPSON, tm", "USB:Epson"}) {
    SCOPED_TRACE(nome);
    api.Connect(nome);
    EXPECT_TRUE(api.Active());
    EXPECT_EQ(api.DeviceIndex(), 0);
    EXPECT_EQ(api.InterfaceName(), nome);
  }
  api.Connect(f.pty.Caminho);  // the node itself
  EXPECT_TRUE(api.Active());
  EXPECT_EQ(api.DeviceIndex(), -1);
  api.Close();
  EXPECT_FALSE(api.Active());
  EXPECT_EQ(api.InterfaceName(), "");

  EXPECT_EQ(MensagemDeFalha([&] { api.Connect("USB:Nada"); }), "Erro, dispositivo [USB:Nada] não encontrado");
  EXPECT_EQ(MensagemDeFalha([&] { api.Connect("/nao/existe"); }), "Erro 00000002 ao abrir o Porta USB /nao/existe");
  EXPECT_EQ(MensagemDeFalha([&] { api.SendData("x"); }), "Dispositivo USB não está aberto");
  EXPECT_EQ(MensagemDeFalha([&] { api.ReceivePacket(10); }), "Dispositivo USB não está aberto");
  EXPECT_EQ(MensagemDeFalha([&] { api.SetDeviceIndex(1); }), "Dispositivo USB num: 1 não existe");
  f.Enumerador->Classes.clear();
  api.FindUSBPrinters();
  EXPECT_EQ(MensagemDeFalha([&] { api.Connect("USB"); }), "Nenhum dispositivo USB encontrado");
}

TEST(TZeltDeviceWinUSB, EnviaEmPedacosELeComTimeOut) {
  TUsbNoPty f;
  f.d.SetPorta("USB");
  f.d.SetSendBytesCount(4);
  f.d.SetSendBytesInterval(20);
  f.d.Ativar();
  f.d.EnviaString("0123456789");
  EXPECT_EQ(f.pty.Ler(10), "0123456789");
  EXPECT_EQ(f.dormidor.Esperas, (std::vector<int>{20, 20, 20}));  // pieces of 4, 4 and 2

  f.pty.Escrever("ab");
  EXPECT_EQ(f.d.LeString(50, 3), "ab");  // fewer than asked when the time runs out
  f.pty.Escrever("abc");
  EXPECT_EQ(f.d.LeString(50, 0, "\r"), "");  // no terminator yet: nothing, the bytes kept
  f.pty.Escrever("d\re");
  EXPECT_EQ(f.d.LeString(50, 0, "\r"), "abcd");
  EXPECT_EQ(f.d.LeString(50, 1), "e");
  f.pty.Escrever("xyz");
  EXPECT_EQ(f.d.LeString(50, 0, "\r"), "");
  f.d.Limpar();  // what was read and kept goes too
  f.pty.Escrever("1\r");
  EXPECT_EQ(f.d.LeString(50, 0, "\r"), "1");
  f.pty.Escrever("pacote");
  EXPECT_EQ(f.d.LeString(50, 0, {}), "pacote");
  f.d.Desativar();
  EXPECT_FALSE(f.d.WinUSB().Active());
}

// A printer that takes nothing more: the send fails after its time-out.
TEST(TZeltUSBWinDeviceAPI, EnvioSemLeitorEsgotaOTempo) {
  TUsbNoPty f;
  f.d.WinUSB().Connect("USB");
  const std::string muito(1 << 20, 'x');
  EXPECT_EQ(MensagemDeFalha([&] { f.d.WinUSB().SendData(muito, 100); }), "Erro TimeOut, ao enviar 1048576 bytes para USB");
}

// At activation the printer asks the id table about its USB device: a label printer is
// refused, a protocol picks the model, and a USB-serial printer is driven through its tty.
TEST(TZeltPosPrinter, AtivarConsultaODispositivoUSB) {
  {
    TUsbNoPty f;
    f.Enumerador->Classes[kGUIDImpressoraUSB][0].VendorID = "0a5f";
    f.Enumerador->Classes[kGUIDImpressoraUSB][0].ProductID = "00d3";
    TZeltPosPrinter p;
    p.Device().WinUSB().SetEnumerador(std::make_unique<TEnumeradorFalso>(*f.Enumerador));
    p.SetPorta("USB");
    EXPECT_EQ(MensagemDeFalha([&] { p.Ativar(); }), "Porta: USB não está conectada a uma Impressora");
    EXPECT_FALSE(p.Ativo());
  }
  {
    TUsbNoPty f;
    TZeltPosPrinter p;
    p.Device().WinUSB().SetEnumerador(std::make_unique<TEnumeradorFalso>(*f.Enumerador));
    p.SetPorta("USB:Epson");
    p.Ativar();
    EXPECT_EQ(p.Modelo(), TZeltPosPrinterModelo::ppEscPosEpson);
    p.Imprimir("Oi");
    EXPECT_EQ(f.pty.Ler(7), "\x1B\x32\x1B\x74\x02Oi");
  }
  {
    TZeltDevice d;
    auto e = std::make_unique<TEnumeradorFalso>();
    e->Classes[kGUIDPortasSeriais] = {
        Interface("/dev/ttyUSB7", "067b", "2303", "/sys/1-2", "Prolific USB-Serial Controller (/dev/ttyUSB7)")};
    d.WinUSB().SetEnumerador(std::move(e));
    d.SetPorta("USB:Prolific");
    TZeltUSBHardwareType tipo = TZeltUSBHardwareType::htPOSPrinter;
    int protocolo = 9;
    d.DetectarTipoEProtocoloDispositivoUSB(tipo, protocolo);
    EXPECT_EQ(tipo, TZeltUSBHardwareType::htUnknown);
    EXPECT_EQ(protocolo, 0);
    EXPECT_EQ(d.Porta(), "/dev/ttyUSB7");
    EXPECT_EQ(d.DeviceType(), TZeltDeviceType::dtSerial);
    // Asked again as a serial port, the adapter is found by its tty.
    tipo = TZeltUSBHardwareType::htPOSPrinter;
    d.DetectarTipoEProtocoloDispositivoUSB(tipo, protocolo);
    EXPECT_EQ(tipo, TZeltUSBHardwareType::htUnknown);
  }
}

}  // namespace
}  // namespace zelt
