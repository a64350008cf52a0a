// printing/device/device_serial.hpp
// TZeltDeviceSerial: the serial port. It keeps the line settings (baud, data bits, parity,
// stop bits, handshake) while the port is closed, re-applies them at once to an open line,
// and reads and writes them as the one-line parameter string the settings file stores:
//   "BAUD=19200 DATA=7 PARITY=E STOP=2 HANDSHAKE=RTS/CTS HARDFLOW SENDBYTESCOUNT=64"
// COMn names (and "\\.\COMn") reach the line through the device's port map.
// Failures: "Porta %s não encontrada" for a device that does not exist, the line's own
// message for the rest of an open, the two-line range messages of Baud and Data, and
// "Erro ao enviar dados para a porta: %s" after ten sends in a row that wrote nothing; all
// through the device's DoException.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "printing/device/device_class.hpp"
#include "printing/device/linha_serial.hpp"

namespace zelt {

class TZeltDeviceSerial : public TZeltDeviceClass {
 public:
  explicit TZeltDeviceSerial(TZeltDevice& owner);
  ~TZeltDeviceSerial() override;
  std::string NomeClasse() const override { return "TZeltDeviceSerial"; }

  int MaxSendBandwidth() const override { return FMaxBandwidth; }
  void SetMaxSendBandwidth(int valor) override { FMaxBandwidth = valor; }
  int TimeOutMilissegundos() const override { return FTimeOut; }
  void SetTimeOutMilissegundos(int valor) override { FTimeOut = valor; }

  void Conectar(const std::string& aPorta, int aTimeOutMilissegundos) override;
  void Desconectar(bool ignorarErros = true) override;
  bool EmLinha(int aTimeOutMilissegundos) override;
  int BytesParaLer() override;
  void EnviaString(std::string_view aString) override;
  void EnviaByte(std::uint8_t aByte) override;
  std::string LeString(int aTimeOutMilissegundos, int numBytes, std::string_view terminador) override;
  std::uint8_t LeByte(int aTimeOutMilissegundos) override;
  void Limpar() override;

  // Applies the settings to an open line (nothing while closed).
  void ConfigurarSerial();
  std::string ParametrosSerial(bool apenasExcecoes);
  std::string ParamsString() { return ParametrosSerial(true); }
  void SetParamsString(std::string_view valor);
  // "COM1".."COM<ultimaPorta>" that open, then the USB serial adapters (/dev/ttyUSB*,
  // /dev/ttyACM*) that are present; nothing when ultimaPorta < 1.
  void AcharPortasSeriais(std::vector<std::string>& lista, int ultimaPorta);
  void ValoresPadroes();

  int Baud() const { return static_cast<int>(FConfig.Baud); }
  void SetBaud(int valor);
  int Data() const { return static_cast<int>(FConfig.Data); }
  void SetData(int valor);
  TZeltSerialParity Parity() const;
  void SetParity(TZeltSerialParity valor);
  TZeltSerialStop Stop() const { return static_cast<TZeltSerialStop>(FConfig.Stop); }
  void SetStop(TZeltSerialStop valor);
  TZeltHandShake HandShake() const { return FHandShake; }
  void SetHandShake(TZeltHandShake valor);
  bool HardFlow() const { return FConfig.HardFlow; }
  void SetHardFlow(bool valor);
  bool SoftFlow() const { return FConfig.SoftFlow; }
  void SetSoftFlow(bool valor);

  // Serial status event: reason 1 open, 2 close, 3 bytes written (value: the count).
  using TOnStatus = std::function<void(int reason, const std::string& value)>;
  const TOnStatus& OnStatus() const { return FOnStatus; }
  void SetOnStatus(TOnStatus valor) { FOnStatus = std::move(valor); }

  // The line in use; tests put a fake in its place.
  TLinhaSerial& Linha() { return *FLinha; }
  void SubstituirLinha(std::unique_ptr<TLinhaSerial> linha) { FLinha = std::move(linha); }
  // The factory AcharPortasSeriais opens its trial lines with.
  void SetFabricaLinha(std::function<std::unique_ptr<TLinhaSerial>()> f) { FFabrica = std::move(f); }

 private:
  void Status(int reason, const std::string& value) {
    if (FOnStatus) FOnStatus(reason, value);
  }
  std::unique_ptr<TLinhaSerial> FLinha;
  std::function<std::unique_ptr<TLinhaSerial>()> FFabrica;
  TConfigLinhaSerial FConfig;
  TZeltHandShake FHandShake = TZeltHandShake::hsNenhum;
  int FMaxBandwidth = 0;
  int FTimeOut = 3000;
  TOnStatus FOnStatus;
};

}  // namespace zelt
