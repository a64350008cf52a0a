// printing/device/device_bluetooth.hpp
// Bluetooth receipt printers: TZeltDeviceBlueTooth, the device's port of kind dtBlueTooth,
// for port strings "BTH:" + the name (or its first letters, any case) of a paired printer.
// It talks over the Serial Port Profile (RFCOMM) and gives the printer the time it needs at
// 9600 bytes a second after each send; a send broken by an I/O error reconnects and tries
// again, five times at most.
//   TZeltDevice d;  d.SetPorta("BTH:mpt-ii");  d.Ativar();   // the paired "MPT-II 1234"
//   std::vector<std::string> l;  d.AcharPortasBlueTooth(l);  // "BTH:MPT-II 1234" ...
// The Bluetooth facilities are a manager (adapter state, the paired devices, the sockets'
// time-out) and sockets; BlueZ over D-Bus and RFCOMM in the program, fakes in the tests.
// Failures raise through the device's DoException: "Dispositivo [%s] não encontrado ou não
// pareado", "Erro ao conectar com Dispositivo [%s]", the socket's errors; a send without a
// connection is a failure too, never bytes dropped in silence.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "printing/device/device_class.hpp"

namespace zelt {

// The Serial Port Profile's service id.
inline constexpr const char* kUUIDSerialPortProfile = "{00001101-0000-1000-8000-00805F9B34FB}";

struct TZeltBluetoothDevice {
  std::string Nome;
  std::string Endereco;                // "00:11:22:33:44:55"
  std::uint32_t ClasseDispositivo = 0; // the class-of-device value
};

// A client socket. Enviar raises an exception whose text holds "ioexception" when the link
// broke (broken pipe, reset, not connected, I/O error, host down); other errors otherwise.
class TZeltBluetoothSocket {
 public:
  virtual ~TZeltBluetoothSocket() = default;
  virtual void Conectar() = 0;
  virtual bool Conectado() const = 0;
  virtual void Enviar(std::string_view bytes) = 0;
  // What arrives within the time-out (empty when nothing came).
  virtual std::string Receber(int timeOutMs) = 0;
  virtual void Fechar() = 0;
};

// A socket over a connected stream descriptor (RFCOMM, or one end of a socketpair), which it
// owns and closes.
class TZeltBluetoothSocketFd : public TZeltBluetoothSocket {
 public:
  explicit TZeltBluetoothSocketFd(int fd = -1) : FFd(fd) {}
  ~TZeltBluetoothSocketFd() override { Fechar(); }
  void Conectar() override {}
  bool Conectado() const override { return FFd >= 0; }
  void Enviar(std::string_view bytes) override;
  std::string Receber(int timeOutMs) override;
  void Fechar() override;

 protected:
  int FFd;
};

class TZeltBluetoothManager {
 public:
  virtual ~TZeltBluetoothManager() = default;
  virtual bool Habilitado() = 0;
  virtual void Habilitar() = 0;
  virtual bool Conectado() = 0;  // an adapter is there and on
  virtual std::vector<TZeltBluetoothDevice> Pareados() = 0;
  // A socket on the device for the service (not yet connected); nullptr when none can be made.
  virtual std::unique_ptr<TZeltBluetoothSocket> CriarSocket(const TZeltBluetoothDevice& d, std::string_view uuid) = 0;
  // The sockets' time-out, shared by every socket of the process.
  int TimeOutSocket() const { return FTimeOutSocket; }
  void SetTimeOutSocket(int ms) { FTimeOutSocket = ms; }

 private:
  int FTimeOutSocket = 5000;
};
// The system's manager: BlueZ over D-Bus, RFCOMM sockets on the channel SDP gives for the
// service (channel 1 when SDP does not answer).
std::unique_ptr<TZeltBluetoothManager> CriarGerenteBlueZ();

class TZeltDeviceBlueTooth final : public TZeltDeviceClass {
 public:
  explicit TZeltDeviceBlueTooth(TZeltDevice& owner);
  ~TZeltDeviceBlueTooth() override;
  std::string NomeClasse() const override { return "TZeltDeviceBlueTooth"; }

  // The manager (the system's until another is given).
  void SetBlueTooth(std::unique_ptr<TZeltBluetoothManager> m);
  TZeltBluetoothManager& BlueTooth();
  TZeltBluetoothSocket* BlueToothSocket() const { return FSocket.get(); }
  const TZeltBluetoothDevice* BlueToothDevice() const { return FTemDevice ? &FDevice : nullptr; }

  bool PedirPermissoes() override;
  int TimeOutMilissegundos() const override;
  void SetTimeOutMilissegundos(int v) override;
  void Conectar(const std::string& aPorta, int aTimeOutMilissegundos) override;
  void Desconectar(bool ignorarErros = true) override;
  void EnviaString(std::string_view aString) override;
  std::string LeString(int aTimeOutMilissegundos, int numBytes, std::string_view terminador) override;

  void AcharPortasBlueTooth(std::vector<std::string>& lista, bool todasPortas);
  // Bits 9 and 10 of the class of device both set (the imaging major class).
  static bool IsPrinterDevice(const TZeltBluetoothDevice& d);
  // The first paired device whose name starts with aName, ignoring case.
  bool GetBluetoothDevice(std::string_view aName, TZeltBluetoothDevice& d);

 private:
  void Preparar();
  std::string NomeDaPorta() const;
  void AbrirSocket();
  void FecharSocket();
  bool LerPacote(int timeOutMs);

  std::unique_ptr<TZeltBluetoothManager> FBluetooth;
  std::unique_ptr<TZeltBluetoothSocket> FSocket;
  TZeltBluetoothDevice FDevice;
  bool FTemDevice = false;
  std::string FBuffer;
  bool FTemPermissao = false;
};

}  // namespace zelt
