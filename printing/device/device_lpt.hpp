// printing/device/device_lpt.hpp
// TZeltDeviceLPT: the parallel port ("LPT1", /dev/lp0) and the file port ("FILE:" + path, a
// path ending in ".TXT", any other path). The file or device is opened and closed around
// every send, so nothing stays open between receipts. Activating a file port empties the
// file; each send then appends to it until the next activation. A parallel port is never
// created as a file: a missing /dev/lpN is an error, not a new file in /dev.
// Two modes write the same bytes and differ in how a failure at activation reads:
// text mode (the default) "EInOutError: <message>"; stream mode (UsarStream) "Porta %s não
// acessível" for a device, the open error's own message for a file. Writes wait at most the
// device's time-out for a device that does not take its bytes.
#pragma once

#include <string>
#include <string_view>

#include "printing/device/device_class.hpp"

namespace zelt {

class TZeltDeviceLPT : public TZeltDeviceClass {
 public:
  explicit TZeltDeviceLPT(TZeltDevice& owner) : TZeltDeviceClass(owner) {}
  ~TZeltDeviceLPT() override { Fechar(); }
  std::string NomeClasse() const override { return "TZeltDeviceLPT"; }

  void Conectar(const std::string& aPorta, int aTimeOutMilissegundos) override;
  void Desconectar(bool ignorarErros = true) override;
  void EnviaString(std::string_view aString) override;
  // The send without thread: open, paced writes, close (also after an error).
  void EnviarStringNormal(std::string_view aString);

  bool UsarStream() const { return FUsarStream; }
  void SetUsarStream(bool valor) { FUsarStream = valor; }
  // The path the port writes to: without a leading "FILE:", LPTn through the device's map.
  std::string NomeArquivo() const;

 private:
  void Abrir();
  void Fechar();
  void Escrever(std::string_view bytes);
  bool FUsarStream = false;
  int FFd = -1;
};

}  // namespace zelt
