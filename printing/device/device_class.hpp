// printing/device/device_class.hpp
// TZeltDeviceClass: the port under the device. Every kind of port (serial, TCP, file or
// parallel, spooler, and the later USB, Bluetooth and vendor-library ones) derives from it and
// overrides the slots its kind serves; the plain class is the null port of "NULL", which
// swallows what it is sent and reads nothing.
// A port belongs to one TZeltDevice, which it borrows for the log, the send pacing and the
// sleeper. Failures are raised through the device's DoException (logged first).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zelt {

class TZeltDevice;

class TZeltDeviceClass {
 public:
  explicit TZeltDeviceClass(TZeltDevice& owner) : fpOwner(owner) {}
  virtual ~TZeltDeviceClass() = default;
  TZeltDeviceClass(const TZeltDeviceClass&) = delete;
  TZeltDeviceClass& operator=(const TZeltDeviceClass&) = delete;

  // The class name its log lines carry.
  virtual std::string NomeClasse() const { return "TZeltDeviceClass"; }

  virtual int MaxSendBandwidth() const { return 0; }
  virtual int TimeOutMilissegundos() const { return 100; }
  virtual void SetMaxSendBandwidth(int) {}
  virtual void SetTimeOutMilissegundos(int) {}
  virtual bool PedirPermissoes() { return true; }
  // Logs "   <class>.Conectar(<port>, <ms>)" and remembers the port string; every kind calls
  // this first.
  virtual void Conectar(const std::string& aPorta, int aTimeOutMilissegundos);
  // Logs "   <class>.Desconectar(True|False)"; every kind calls this first.
  virtual void Desconectar(bool ignorarErros = true);
  virtual bool EmLinha(int /*aTimeOutMilissegundos*/) { return true; }
  virtual int BytesParaLer() { return 0; }
  virtual void EnviaString(std::string_view /*aString*/) {}
  virtual void EnviaByte(std::uint8_t aByte);
  // numBytes >= 1 reads that many bytes; else a non-empty terminador reads up to it (the
  // terminator is not returned); else whatever arrives within the time-out.
  virtual std::string LeString(int /*aTimeOutMilissegundos*/, int /*numBytes*/,
                               std::string_view /*terminador*/) {
    return {};
  }
  // The first byte of a one-byte read, 0 when nothing came.
  virtual std::uint8_t LeByte(int aTimeOutMilissegundos);
  // Reads with 100 ms until nothing more comes.
  virtual void Limpar();

  const std::string& Porta() const { return fpPorta; }

 protected:
  void GravaLog(std::string_view texto, bool traduz = false) const;
  TZeltDevice& fpOwner;
  std::string fpPorta;
};

}  // namespace zelt
