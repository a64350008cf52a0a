// tests/printing/device/fake_hooks/InterfaceEpsonNF.cpp
// Stand-in for the Epson interface library: the nine entry points the hook loads. Statuses
// default to success (1); the status functions return what the test scripted (0 when not);
// text buffers are filled with the scripted texts.
#include <algorithm>
#include <cstring>

#include "fake_biblioteca.hpp"

namespace {
// Copies the scripted text into the caller's buffer of n characters (not past it).
void Preencher(const char* funcao, char* buf, std::size_t n) {
  const std::string t = TextoDe(funcao);
  std::memcpy(buf, t.data(), std::min(t.size(), n));
}
}  // namespace

extern "C" {
__attribute__((visibility("default"))) int IniciaPorta(const char* porta) {
  Registrar(std::string("IniciaPorta(") + porta + ")");
  return StatusDe("IniciaPorta", 1);
}
__attribute__((visibility("default"))) int FechaPorta() {
  Registrar("FechaPorta()");
  return StatusDe("FechaPorta", 1);
}
__attribute__((visibility("default"))) int ComandoTX(const char* dados, int n) {
  Registrar("ComandoTX(" + std::string(dados, static_cast<std::size_t>(n)) + ")");
  return StatusDe("ComandoTX", 1);
}
__attribute__((visibility("default"))) int Le_Status() {
  Registrar("Le_Status()");
  return StatusDe("Le_Status", 0);
}
__attribute__((visibility("default"))) int Le_Status_Gaveta() {
  Registrar("Le_Status_Gaveta()");
  return StatusDe("Le_Status_Gaveta", 0);
}
__attribute__((visibility("default"))) int Le_Status_Slip(char* buf) {
  Registrar("Le_Status_Slip()");
  Preencher("Le_Status_Slip", buf, 4);
  return StatusDe("Le_Status_Slip", 0);
}
__attribute__((visibility("default"))) int LeModelo(char* buf) {
  Registrar("LeModelo()");
  Preencher("LeModelo", buf, 32);
  return StatusDe("LeModelo", 1);
}
__attribute__((visibility("default"))) int LeNumeroSerie(char* buf) {
  Registrar("LeNumeroSerie()");
  Preencher("LeNumeroSerie", buf, 32);
  return StatusDe("LeNumeroSerie", 1);
}
__attribute__((visibility("default"))) int LeMICR(char*) {
  Registrar("LeMICR()");
  return 1;
}
}
