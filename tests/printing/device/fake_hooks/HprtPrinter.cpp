// tests/printing/device/fake_hooks/HprtPrinter.cpp
// Stand-in for the Elgin printer library: the four entry points the hook loads. The handle is
// a fixed object; PrtDirectIO records what it is given to write and answers reads with the
// scripted text of "PrtDirectIO".
#include <algorithm>
#include <cstring>

#include "fake_biblioteca.hpp"

namespace {
int gImpressora = 0;
std::string Utf16ParaAscii(const char16_t* s) {
  std::string r;
  for (; s != nullptr && *s != 0; ++s) r += static_cast<char>(*s);
  return r;
}
}  // namespace

extern "C" {
__attribute__((visibility("default"))) int PrtPrinterCreatorW(void** handle, const char16_t* modelo) {
  Registrar("PrtPrinterCreatorW(" + Utf16ParaAscii(modelo) + ")");
  *handle = &gImpressora;
  return StatusDe("PrtPrinterCreatorW", 0);
}
__attribute__((visibility("default"))) int PrtPortOpenW(void* handle, const char16_t* porta) {
  Registrar(std::string("PrtPortOpenW(") + (handle == &gImpressora ? "h, " : "?, ") + Utf16ParaAscii(porta) + ")");
  return StatusDe("PrtPortOpenW", 0);
}
__attribute__((visibility("default"))) int PrtPortClose(void* handle) {
  Registrar(std::string("PrtPortClose(") + (handle == &gImpressora ? "h" : "?") + ")");
  return StatusDe("PrtPortClose", 0);
}
__attribute__((visibility("default"))) int PrtDirectIO(void*, const unsigned char* escrever, unsigned nEscrever,
                                                      unsigned char* ler, unsigned nLer, unsigned* lidos) {
  Registrar("PrtDirectIO(" + std::string(reinterpret_cast<const char*>(escrever), escrever ? nEscrever : 0) + ", " +
            std::to_string(nLer) + ")");
  const std::string r = TextoDe("PrtDirectIO");
  const unsigned n = ler != nullptr && nLer > 0 ? static_cast<unsigned>(std::min<std::size_t>(r.size(), nLer)) : 0;
  if (n > 0) std::memcpy(ler, r.data(), n);
  *lidos = n;
  return 0;
}
}
