// printing/device/device_usb.hpp
// USB receipt printers. TZeltUSBWinDeviceAPI finds the USB devices that can print (printers
// of the usblp driver, USB-serial adapters through their tty, and devices whose vendor is in
// the USB id table), opens one and sends and receives bytes in packets of up to 1024 bytes,
// each wait bounded by a time-out. TZeltDeviceWinUSB is the device's port of kind dtUSB over it.
// Port strings: "USB" (the first device found), "USB:" + the first letters of a listed name,
// or the device node itself ("/dev/usb/lp0"; "\\?\usb..." paths of old settings are tried as
// given).
//   TZeltUSBWinDeviceAPI api;
//   api.FindUSBPrinters();              // the list: "Epson, TM-T20" (/dev/usb/lp0) ...
//   api.Connect("USB:epson");           // the first device whose name starts so, any case
//   api.SendData("\x1B@", 0);           // 0: the default time-out (TimeOut, 1000 ms)
//   api.ReceiveTerminated("\r", 500);   // "" after 500 ms; what came stays for the next call
// Devices come from an enumerator: libudev in the program, a fake in the tests. Each device
// is named from the id table ("Epson, TM-T20"), or by its ids ("1234, 5678"), or by the
// system's friendly name ("maker product (/dev/ttyUSB0)").
// Failures raise EZeltException with the system's messages ("Nenhum dispositivo USB
// encontrado", "Dispositivo USB não está aberto", "Erro TimeOut, ao enviar 10 bytes para
// USB" ...). A read that times out is no failure: it gives what arrived.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/datetime.hpp"
#include "printing/device/device_class.hpp"
#include "printing/device/device_tipos.hpp"
#include "printing/device/usb_id_database.hpp"

namespace zelt {

// The device classes the printers are searched under, by their old interface-class ids.
inline constexpr const char* kGUIDImpressoraUSB = "{28d78fad-5a12-11d1-ae5b-0000f803a8c2}";  // usblp
inline constexpr const char* kGUIDPortasSeriais = "{4d36e978-e325-11ce-bfc1-08002be10318}";  // USB-serial ttys
inline constexpr const char* kGUIDImpressoras = "{4d36e979-e325-11ce-bfc1-08002be10318}";
inline constexpr const char* kGUIDEpsonTM = "{5dd901c0-bcf4-11d1-9738-008029e6a5b3}";
inline constexpr const char* kGUIDDispositivoUSB = "{a5dcbf10-6530-11d2-901f-00c04fb951ed}";  // any USB device

// One device interface as the system shows it.
struct TZeltUSBInterface {
  std::string Caminho;         // the node to open ("/dev/usb/lp0", "/dev/ttyUSB0")
  std::string VendorID;        // four hex digits; empty when the system gives none
  std::string ProductID;
  std::string Identificador;   // the USB device's own id (its sysfs path): one per physical device
  std::string Local;           // where it is plugged ("1-1.2")
  std::string HardwareID;      // "USB\VID_04B8&PID_0E03"
  std::string NomeAmigavel;    // "EPSON TM-T20 (/dev/usb/lp0)"
};

// Lists the interfaces of a device class (one of the ids above); false when the system
// could not be asked. Classes with no Linux counterpart list nothing.
class TZeltUSBEnumerador {
 public:
  virtual ~TZeltUSBEnumerador() = default;
  virtual bool Listar(std::string_view classGUID, std::vector<TZeltUSBInterface>& saida) = 0;
};
// The system's enumerator (libudev: usblp nodes, ttys of USB-serial adapters, USB devices).
std::unique_ptr<TZeltUSBEnumerador> CriarEnumeradorUdev();

// One device found; owned by its list, whose id table names it.
class TZeltUSBWinDevice {
 public:
  TZeltUSBWinDevice(TZeltUSBIDDataBase& dataBase, std::string_view vendorID, std::string_view productID);

  const std::string& VendorID() const { return FVendorID; }
  const std::string& ProductID() const { return FProductID; }
  // Stored in lower case; not hexadecimal: "VendorID inválido [%s]".
  void SetVendorID(std::string_view v);
  void SetProductID(std::string_view v);
  std::string ClassGUID, GUID, FrendlyName, HardwareID, DeviceInterface, USBPort;

  // From the id table, looked up once.
  const std::string& VendorName();
  const std::string& ProductModel();
  int DeviceKind();
  int ZeltProtocol();
  std::string DeviceZeltName();
  std::string DeviceName();

 private:
  void Consultar();
  TZeltUSBIDDataBase& FDataBase;
  std::string FVendorID, FProductID, FVendorName, FProductModel;
  int FDeviceKind = 0, FZeltProtocol = 0;
  bool FConsultado = false;
};

class TZeltUSBWinDeviceList {
 public:
  TZeltUSBWinDeviceList() = default;
  TZeltUSBWinDevice& New(std::string_view aVendorID, std::string_view aProductID);
  int Count() const { return static_cast<int>(FItens.size()); }
  TZeltUSBWinDevice& operator[](int i) { return *FItens.at(static_cast<std::size_t>(i)); }
  void Delete(int i) { FItens.erase(FItens.begin() + i); }
  void Clear() { FItens.clear(); }
  // -1 for an empty list or blank text; else the first device with that GUID (lower case).
  int FindDeviceByGUID(std::string_view aGUID);
  // -1 for an empty list; 0 for an empty name; else the first device whose name starts with
  // the given one, ignoring case, after both had their serial-port part normalised.
  int FindDeviceByDescription(std::string_view aDeviceName);
  TZeltUSBIDDataBase& Database() { return FDatabase; }

 private:
  TZeltUSBIDDataBase FDatabase;
  std::vector<std::unique_ptr<TZeltUSBWinDevice>> FItens;
};

// A name with its serial-port part "(COM3)" or "(/dev/ttyUSB0)" written "(VCOM)", so a
// USB-serial printer keeps its name when the system gives its port another number.
std::string NormalizarNomeCOM(std::string_view nome);

class TZeltUSBWinDeviceAPI {
 public:
  using TOnLog = std::function<void(const std::string& linha, bool& tratado)>;

  TZeltUSBWinDeviceAPI();
  ~TZeltUSBWinDeviceAPI();
  TZeltUSBWinDeviceAPI(const TZeltUSBWinDeviceAPI&) = delete;
  TZeltUSBWinDeviceAPI& operator=(const TZeltUSBWinDeviceAPI&) = delete;

  // The enumerator (the system's until another is given) and the clock of log stamps.
  void SetEnumerador(std::unique_ptr<TZeltUSBEnumerador> e);
  void SetRelogio(const TRelogio& relogio) { FRelogio = &relogio; }

  bool Loaded() const { return FEnumerador != nullptr; }
  void LoadAPI();
  void UnLoadAPI();

  TZeltUSBWinDeviceList& DeviceList() { return FDeviceList; }
  TZeltUSBIDDataBase& DataBase() { return FDeviceList.Database(); }
  int DeviceIndex() const { return FDeviceIndex; }
  // "Dispositivo USB num: %d não existe" past the list; closes the open device.
  void SetDeviceIndex(int valor);
  TZeltUSBHardwareType HardwareType = TZeltUSBHardwareType::htUnknown;
  const std::string& InterfaceName() const { return FInterfaceName; }
  bool Active() const { return FFd >= 0; }
  int TimeOut = 1000;
  TOnLog OnLog;
  std::string LogFile;

  // The counts appended (-1 for a class the system could not list); each enumeration
  // appends to the given list (nullptr: the API's own).
  int FindUSBPrinters(TZeltUSBWinDeviceList* aDeviceList = nullptr);
  int FindUSBKnownDevices(TZeltUSBWinDeviceList* aDeviceList = nullptr);
  int FindUSBDevicesByGUID(std::string_view aGUID, TZeltUSBWinDeviceList* aDeviceList = nullptr,
                           std::string_view deviceSufix = {});

  void Connect(std::string_view aInterfaceName);
  void Close();
  // Empties what was read and not handed out, and what the device has ready.
  void Purge();
  // A time-out of 0 means TimeOut.
  int SendData(std::string_view aData, int aTimeout = 0);
  std::string ReceiveNumBytes(int bytesToRead, int aTimeout = 0);
  std::string ReceiveTerminated(std::string_view aTerminator, int aTimeOut = 0);
  std::string ReceivePacket(int aTimeOut = 0);

  void DoLog(std::string_view aMessage, bool translate = false, bool addTimeStamp = true);

 private:
  int TempoOuPadrao(int t) const { return t > 0 ? t : TimeOut; }
  // Appends one packet to the receive buffer; false when nothing came.
  bool LerPacoteParaBuffer(int timeOut);

  std::unique_ptr<TZeltUSBEnumerador> FEnumerador;
  bool FEnumeradorProprio = false;
  const TRelogio* FRelogio;
  TZeltUSBWinDeviceList FDeviceList;
  int FDeviceIndex = -1;
  int FFd = -1;
  std::string FInterfaceName;
  std::string FBuffer;
};

// The port of kind dtUSB.
class TZeltDeviceWinUSB final : public TZeltDeviceClass {
 public:
  explicit TZeltDeviceWinUSB(TZeltDevice& owner);
  std::string NomeClasse() const override { return "TZeltDeviceWinUSB"; }

  int TimeOutMilissegundos() const override { return FWinUSB.TimeOut; }
  void SetTimeOutMilissegundos(int v) override { FWinUSB.TimeOut = v; }
  void Conectar(const std::string& aPorta, int aTimeOutMilissegundos) override;
  void Desconectar(bool ignorarErros = true) override;
  void EnviaString(std::string_view aString) override;
  std::string LeString(int aTimeOutMilissegundos, int numBytes, std::string_view terminador) override;
  void Limpar() override { FWinUSB.Purge(); }

  // "USB:" + name of every device found, in list order.
  void AcharPortasUSB(std::vector<std::string>& lista);
  // The kind and protocol of the USB device behind a port string (unchanged when none
  // matches); a USB-serial printer's port string becomes its tty.
  void DetectarTipoEProtocoloDispositivoUSB(std::string_view aPorta, TZeltUSBHardwareType& tipoHardware,
                                           int& protocoloZelt);

  TZeltUSBWinDeviceAPI& WinUSB() { return FWinUSB; }

 private:
  TZeltUSBWinDeviceAPI FWinUSB;
};

}  // namespace zelt
