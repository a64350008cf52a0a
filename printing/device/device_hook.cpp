// printing/device/device_hook.cpp
#include "printing/device/device_hook.hpp"

#include "printing/device/leitura_descritor.hpp"
#include "printing/device/zelt_device.hpp"

namespace zelt {

void TZeltDeviceHook::Conectar(const std::string& aPorta, int aTimeOutMilissegundos) {
  TZeltDeviceClass::Conectar(aPorta, aTimeOutMilissegundos);
  // Calling an empty std::function throws std::bad_function_call, so an unbound event is skipped.
  if (HookAtivar) HookAtivar(aPorta, fpOwner.DeviceToString(false));
}

void TZeltDeviceHook::Desconectar(bool ignorarErros) {
  TZeltDeviceClass::Desconectar(ignorarErros);
  if (HookDesativar) HookDesativar(fpPorta);
}

void TZeltDeviceHook::EnviaString(std::string_view aString) {
  GravaLog("  TZeltDeviceHook.EnviaString");
  // Relies on DoException not returning, since the line below calls the event unconditionally.
  if (!HookEnviaString) fpOwner.DoException(EZeltException("Porta " + fpPorta + " sem função de envio"));
  HookEnviaString(std::string(aString));
}

std::string TZeltDeviceHook::LeString(int aTimeOutMilissegundos, int numBytes, std::string_view terminador) {
  std::string r;
  if (!HookLeString) return r;
  // With numBytes 0 or less n is 1, so the first non-empty chunk ends the read.
  std::size_t n = static_cast<std::size_t>(std::max(numBytes, 1));
  const TPrazo prazo(aTimeOutMilissegundos);
  do {
    std::string pedaco;
    HookLeString(static_cast<int>(n), aTimeOutMilissegundos, pedaco);
    // Only the tail of the current chunk is compared: "OK;" with terminator ";" adds "OK" to the
    // result.
    if (!terminador.empty() && pedaco.size() >= terminador.size() &&
        pedaco.compare(pedaco.size() - terminador.size(), terminador.size(), terminador) == 0) {
      pedaco.resize(pedaco.size() - terminador.size());
      // Zero makes the loop condition false and also skips the pause below when the chunk held
      // nothing but the terminator.
      n = 0;
    }
    // A library that has nothing yet is asked again after a short pause, not in a tight loop.
    if (pedaco.empty() && n > 0 && !prazo.Vencido()) fpOwner.Dormidor().Dormir(10);
    r += pedaco;
  } while (r.size() < n && !prazo.Vencido());
  return r;
}

}  // namespace zelt
