// printing/device/device_class.cpp
#include "printing/device/device_class.hpp"

#include "printing/device/zelt_device.hpp"

namespace zelt {

void TZeltDeviceClass::GravaLog(std::string_view texto, bool traduz) const { fpOwner.GravaLog(texto, traduz); }

void TZeltDeviceClass::Conectar(const std::string& aPorta, int aTimeOutMilissegundos) {
  GravaLog("   " + NomeClasse() + ".Conectar(" + aPorta + ", " + std::to_string(aTimeOutMilissegundos) + ")");
  // Desconectar does not clear it: the hook port passes it to HookDesativar, and the file port
  // works out its path from it at each open.
  fpPorta = aPorta;
}

void TZeltDeviceClass::Desconectar(bool ignorarErros) {
  GravaLog("   " + NomeClasse() + ".Desconectar(" + TextoBool(ignorarErros) + ")");
}

// Goes through the virtual EnviaString, so a kind that overrides only that one also serves single
// bytes.
void TZeltDeviceClass::EnviaByte(std::uint8_t aByte) {
  const char c = static_cast<char>(aByte);
  EnviaString(std::string_view(&c, 1));
}

std::uint8_t TZeltDeviceClass::LeByte(int aTimeOutMilissegundos) {
  const std::string s = LeString(aTimeOutMilissegundos, 1, {});
  // A received zero byte and a time-out both give 0; only LeString tells them apart.
  return s.empty() ? 0 : static_cast<std::uint8_t>(s[0]);
}

void TZeltDeviceClass::Limpar() {
  while (!LeString(100, 0, {}).empty()) {
  }
}

}  // namespace zelt
