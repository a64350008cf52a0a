// printing/device/device_tcp.hpp
// TZeltDeviceTCP: a raw TCP connection to a network printer, "TCP:" + host + optional ":" +
// port (9100 when none). The first ":" splits host from port, so an IPv6 literal cannot be
// written; the port keeps at most five characters. The connect is non-blocking with the
// device's time-out; every send and read is bounded by it too, so a printer that vanishes
// or never reads gives an error within the time-out, never a hang.
// Failures raise ESocketError (connect, send) or ETempoEsgotado (reads, sends that stall).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "printing/device/device_class.hpp"
#include "printing/device/leitura_descritor.hpp"

namespace zelt {

class TZeltDeviceTCP : public TZeltDeviceClass {
 public:
  explicit TZeltDeviceTCP(TZeltDevice& owner) : TZeltDeviceClass(owner) {}
  ~TZeltDeviceTCP() override { Fechar(); }
  std::string NomeClasse() const override { return "TZeltDeviceTCP"; }

  int MaxSendBandwidth() const override { return FMaxBandwidth; }
  void SetMaxSendBandwidth(int valor) override { FMaxBandwidth = valor; }
  int TimeOutMilissegundos() const override { return FTimeOut; }
  void SetTimeOutMilissegundos(int valor) override { FTimeOut = valor; }

  void Conectar(const std::string& aPorta, int aTimeOutMilissegundos) override;
  void Desconectar(bool ignorarErros = true) override;
  int BytesParaLer() override;
  void EnviaString(std::string_view aString) override;
  void EnviaByte(std::uint8_t aByte) override;
  std::string LeString(int aTimeOutMilissegundos, int numBytes, std::string_view terminador) override;
  std::uint8_t LeByte(int aTimeOutMilissegundos) override;
  void Limpar() override;

  const std::string& IP() const { return FIP; }
  const std::string& Porta() const { return FPortaTCP; }
  bool Conectado() const { return FFd >= 0; }

  // Host and port of a "TCP:" port string, as Conectar reads them.
  static void SepararHostPorta(std::string_view aPorta, std::string& host, std::string& porta);

 private:
  void Fechar();
  void Enviar(std::string_view bytes);
  int FFd = -1;
  std::string FIP;
  std::string FPortaTCP;
  int FMaxBandwidth = 0;
  int FTimeOut = 3000;
  TLeitorDescritor FLeitor;
};

}  // namespace zelt
