// printing/device/device_hook.hpp
// TZeltDeviceHook: the port of kind dtHook ("DLL", "DLL:" + brand). It holds no line of its
// own: activation, deactivation, sending and reading go to four events, which the printer
// component binds to a vendor library's hook (pos_printer_hook.hpp).
// A send with no send event bound is a failure ("Porta %s sem função de envio"), never bytes
// dropped in silence; a read with no read event bound gives nothing.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "printing/device/device_class.hpp"

namespace zelt {

using TZeltDeviceHookAtivar = std::function<void(const std::string& aPort, const std::string& params)>;
using TZeltDeviceHookDesativar = std::function<void(const std::string& aPort)>;
using TZeltDeviceHookEnviaString = std::function<void(const std::string& cmd)>;
using TZeltDeviceHookLeString = std::function<void(int numBytes, int aTimeOut, std::string& retorno)>;

class TZeltDeviceHook final : public TZeltDeviceClass {
 public:
  using TZeltDeviceClass::TZeltDeviceClass;
  std::string NomeClasse() const override { return "TZeltDeviceHook"; }

  // Conectar calls HookAtivar with the port string and the device's full serial parameters.
  void Conectar(const std::string& aPorta, int aTimeOutMilissegundos) override;
  void Desconectar(bool ignorarErros = true) override;
  void EnviaString(std::string_view aString) override;
  // Chunks of HookLeString until numBytes (at least 1) came or the time-out passed; a chunk
  // ending in the terminator ends the read, the terminator cut off.
  std::string LeString(int aTimeOutMilissegundos, int numBytes, std::string_view terminador) override;

  TZeltDeviceHookAtivar HookAtivar;
  TZeltDeviceHookDesativar HookDesativar;
  TZeltDeviceHookEnviaString HookEnviaString;
  TZeltDeviceHookLeString HookLeString;
};

}  // namespace zelt
