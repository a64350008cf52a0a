// printing/device/zelt_device.hpp
// TZeltDevice: the byte stream under the receipt printer. A port string picks the kind of
// port; the device keeps one port object per kind and routes every operation (activate,
// send, read, clear, on-line test) to the object of the current kind. It also keeps the
// serial settings, the time-out, the send pacing shared by all ports, an optional trace log
// and a line/column cursor for positioned printing.
//   TZeltDevice d;
//   d.SetPorta("tcp:impressora.loja:9100");   // dtTCP; the host keeps its case
//   d.SetPorta("com3");                        // "COM3", dtSerial, /dev/ttyS2 unless mapped
//   d.MapearPorta("COM3", "/dev/ttyUSB0");
//   d.Ativar();  d.EnviaString("\x1B@texto\n");  d.Desativar();
// Port strings keep the old forms ("COM1", "LPT1", "TCP:host:port", "RAW:queue", "*", "USB",
// "BTH:name", "DLL", a file name, "NULL") and take Linux device paths: /dev/ttyS*, ttyUSB*,
// ttyACM*, rfcomm* are serial, /dev/lp* parallel, /dev/usb/lp* USB, other paths files.
// COMn and LPTn become /dev/ttyS(n-1) and /dev/lp(n-1) unless MapearPorta says otherwise.
// Failures are exceptions with the system's Portuguese messages, logged before they are
// raised; a port that cannot be reached fails, it never drops bytes silently.
#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/datetime.hpp"
#include "printing/device/device_class.hpp"
#include "printing/device/device_tipos.hpp"

namespace zelt {

class TZeltDeviceSerial;
class TZeltDeviceTCP;
class TZeltDeviceLPT;
class TZeltDeviceRaw;
class TZeltDeviceHook;
class TZeltDeviceWinUSB;
class TZeltUSBWinDeviceAPI;
class TZeltDeviceBlueTooth;

// Barcode settings of the printer component (read by the command sets).
struct TZeltECFConfigBarras {
  bool MostrarCodigo = false;  // the human-readable code under the bars
  int LarguraLinha = 0;        // bar width, 0 = the model's default
  int Altura = 0;              // bar height, 0 = the model's default
  int Margem = 0;              // kept for old settings; nothing reads it
};

// Current line (X) and column (Y) of positioned printing.
struct TZeltPosImp {
  int X = 0;
  int Y = 0;
};

class TZeltDevice {
 public:
  TZeltDevice();
  ~TZeltDevice();
  TZeltDevice(const TZeltDevice&) = delete;
  TZeltDevice& operator=(const TZeltDevice&) = delete;

  // The sources of time stamps and waits (borrowed; tests pass fixed ones).
  void SetRelogio(const TRelogio& relogio);
  void SetDormidor(TZeltDormidor& dormidor) { FDormidor = &dormidor; }
  TZeltDormidor& Dormidor() const { return *FDormidor; }

  // Puts the serial settings back to 9600 8 N 1 without handshake or flow, and PosImp to 0.
  void SetDefaultValues();

  // Port string and kind.
  const std::string& Porta() const { return FPorta; }
  // Trims; COM and LPT names become upper case; refused while active.
  void SetPorta(std::string_view valor);
  TZeltDeviceType DeviceType() const { return FDeviceType; }
  // Accepted when it fits the port string (file and serial go together; none and parallel
  // always); otherwise "Tipo de dispositivo informado não condiz com o valor da Porta".
  void SetDeviceType(TZeltDeviceType valor);
  TZeltDeviceType DeduzirTipoPorta(std::string_view aPorta);
  bool IsSerialPort() const { return FDeviceType == TZeltDeviceType::dtSerial; }
  bool IsParallelPort() const { return FDeviceType == TZeltDeviceType::dtParallel; }
  bool IsTCPPort() const { return FDeviceType == TZeltDeviceType::dtTCP; }
  bool IsRawPort() const { return FDeviceType == TZeltDeviceType::dtRawPrinter; }
  bool IsTXTFilePort() const { return FDeviceType == TZeltDeviceType::dtFile; }
  bool IsDLLPort() const { return FDeviceType == TZeltDeviceType::dtHook; }
  bool IsUSBPort() const { return FDeviceType == TZeltDeviceType::dtUSB; }

  // Where COMn / LPTn (and "\\.\COMn") lead: the mapped path, else /dev/ttyS(n-1) or
  // /dev/lp(n-1); any other port string comes back as it is.
  void MapearPorta(std::string_view nome, std::string_view caminho);
  std::string CaminhoDaPorta(std::string_view porta) const;

  // Life cycle.
  void Ativar();
  void Desativar();
  bool Ativo() const { return FAtivo; }
  void SetAtivo(bool valor) { valor ? Ativar() : Desativar(); }

  // Data.
  void EnviaString(std::string_view aString);
  void EnviaByte(std::uint8_t aByte);
  // A time-out of 0 or less means TimeOutMilissegundos.
  std::string LeString(int aTimeOutMilissegundos = 0, int numBytes = 0,
                       std::string_view terminador = {});
  std::uint8_t LeByte(int aTimeOutMilissegundos = 0);
  void Limpar();
  int BytesParaLer();
  bool EmLinha(int aTimeOutSegundos = 1);
  bool PedirPermissoes();
  bool PedirPermissoesBlueTooth();

  // Port lists (port strings appended to lista).
  void AcharPortasSeriais(std::vector<std::string>& lista, int ultimaPorta = 64);
  void AcharPortasRAW(std::vector<std::string>& lista);
  void AcharPortasUSB(std::vector<std::string>& lista);
  void AcharPortasBlueTooth(std::vector<std::string>& lista, bool todasPortas = false);
  void AcharPortas(std::vector<std::string>& lista);
  // ProtocoloZelt becomes 0; only serial and USB ports are asked about their USB device.
  void DetectarTipoEProtocoloDispositivoUSB(TZeltUSBHardwareType& tipoHardware, int& protocoloZelt);

  // The serial parameter string; with onlyException only what differs from the defaults.
  std::string DeviceToString(bool onlyException);
  std::string ParamsString();
  void SetParamsString(std::string_view valor);

  // Positioned printing: line feeds, carriage return and blanks up to (linha, coluna).
  void ImprimePos(int linha, int coluna, std::string_view aString);
  void Eject();
  const TZeltPosImp& PosImp() const { return FPosImp; }

  // Time-outs.
  int TimeOut() const;  // seconds, at least 1
  void SetTimeOut(int segundos);
  int TimeOutMilissegundos() const { return FTimeOutMilissegundos; }
  void SetTimeOutMilissegundos(int valor);

  // Serial settings (held by the serial port whatever kind is active).
  int Baud() const;
  void SetBaud(int valor);
  int Data() const;
  void SetData(int valor);
  TZeltSerialParity Parity() const;
  void SetParity(TZeltSerialParity valor);
  TZeltSerialStop Stop() const;
  void SetStop(TZeltSerialStop valor);
  TZeltHandShake HandShake() const;
  void SetHandShake(TZeltHandShake valor);
  bool SoftFlow() const;
  void SetSoftFlow(bool valor);
  bool HardFlow() const;
  void SetHardFlow(bool valor);
  using TOnStatus = std::function<void(int reason, const std::string& value)>;
  const TOnStatus& OnStatus() const;
  void SetOnStatus(TOnStatus valor);

  // Pacing: pieces of SendBytesCount bytes (0: all at once), SendBytesInterval ms after each.
  int MaxBandwidth() const;
  void SetMaxBandwidth(int valor);
  int SendBytesCount() const { return FSendBytesCount; }
  void SetSendBytesCount(int valor) { FSendBytesCount = valor; }
  int SendBytesInterval() const { return FSendBytesInterval; }
  void SetSendBytesInterval(int valor) { FSendBytesInterval = valor; }
  bool ProcessMessages() const { return FProcessMessages; }
  void SetProcessMessages(bool valor) { FProcessMessages = valor; }

  // The spooler's document name; empty reads as "TZeltDevice".
  std::string NomeDocumento();
  void SetNomeDocumento(std::string_view valor);

  // Trace log: nothing is written while empty; write failures are ignored.
  const std::string& ArqLOG() const { return FArqLOG; }
  // The USB layer logs to the same file.
  void SetArqLOG(std::string_view valor);
  bool TemArqLog() const { return !FArqLOG.empty(); }
  void GravaLog(std::string_view aString, bool traduz = false);

  // Logs "<class>: <message>", then raises e.
  template <class E>
  [[noreturn]] void DoException(const E& e) {
    LogarExcecao(e);
    throw e;
  }
  // The same for the exception being handled (inside a catch block).
  [[noreturn]] void DoExceptionAtual();

  // Copies the serial settings, pacing, bandwidth, the serial status event and the four hook
  // events (not the port, time-out, document name or log file).
  void Assign(TZeltDevice& source);

  // The port objects. Serial settings always live in the device's own serial port.
  TZeltDeviceClass& PortaAtiva() const { return *FPortaAtiva; }
  TZeltDeviceClass& PortaDoTipo(TZeltDeviceType t) const;
  TZeltDeviceSerial& Serial() const { return *FSerial; }
  TZeltDeviceTCP& Socket() const { return *FTCP; }
  TZeltDeviceLPT& LPT() const { return *FLPT; }
  TZeltDeviceRaw& Raw() const { return *FRaw; }
  // The vendor-library port, whose four events (HookAtivar, HookDesativar, HookEnviaString,
  // HookLeString) the printer component binds to its hook.
  TZeltDeviceHook& HookPort() const;
  TZeltDeviceWinUSB& USB() const;
  TZeltUSBWinDeviceAPI& WinUSB() const;
  TZeltDeviceBlueTooth& BlueTooth() const;
  // Puts another port object in place of the kind's (file and parallel share one); for the
  // ports of later kinds and for tests that record what a port is asked to do.
  void SubstituirPorta(TZeltDeviceType t, std::unique_ptr<TZeltDeviceClass> porta);

 private:
  void LogarExcecao(const std::exception& e);
  static int IndiceDoTipo(TZeltDeviceType t);

  const TRelogio* FRelogio;
  TZeltDormidor* FDormidor;
  // Slots: null, serial, TCP, LPT/file, hook, spooler, USB, Bluetooth.
  std::array<std::unique_ptr<TZeltDeviceClass>, 8> FPortas;
  std::array<TZeltDeviceClass*, 8> FSlots{};
  std::vector<std::unique_ptr<TZeltDeviceClass>> FSubstituidas;
  TZeltDeviceSerial* FSerial = nullptr;
  TZeltDeviceTCP* FTCP = nullptr;
  TZeltDeviceLPT* FLPT = nullptr;
  TZeltDeviceRaw* FRaw = nullptr;
  TZeltDeviceHook* FHook = nullptr;
  TZeltDeviceWinUSB* FUSB = nullptr;
  TZeltDeviceBlueTooth* FBlueTooth = nullptr;
  TZeltDeviceClass* FPortaAtiva = nullptr;

  TZeltPosImp FPosImp;
  std::string FPorta;
  std::string FNomeDocumento;
  TZeltDeviceType FDeviceType = TZeltDeviceType::dtNenhum;
  int FTimeOutMilissegundos = 3000;
  bool FAtivo = false;
  int FSendBytesCount = 0;
  int FSendBytesInterval = 0;
  bool FProcessMessages = true;
  std::string FArqLOG;
  std::map<std::string, std::string> FMapaPortas;
};

// The pieces a paced send writes: SendBytesCount bytes each (all when 0).
std::vector<std::string_view> PedacosDeEnvio(std::string_view dados, int sendBytesCount);

}  // namespace zelt
