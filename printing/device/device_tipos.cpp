// printing/device/device_tipos.cpp
// Names of the device enumerations, the log translation of bytes, the class name of an
// exception (demangled once per throw site) and the real sleeper.
#include "printing/device/device_tipos.hpp"

#include <cxxabi.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>
#include <typeinfo>

namespace zelt {
namespace {

// Turns enumeration values, exceptions and raw bytes into text, tests for files and supplies the
// sleeper that really waits. The name tables are indexed by ordinal without a range check, so
// their order and length must follow the enumerations, and a value cast from outside the range
// must not reach them. The functions keep no state between calls.
constexpr const char* kNomesDeviceType[] = {"dtNenhum", "dtFile",       "dtSerial",
                                            "dtParallel", "dtTCP",      "dtRawPrinter",
                                            "dtHook",   "dtUSB",        "dtBlueTooth"};

class TDormidorSistema final : public TZeltDormidor {
 public:
  void Dormir(int ms) override {
    // Zero or a negative time returns at once, so callers may pass a computed pause that rounds
    // down to 0.
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }
};

}  // namespace

std::string NomeDeviceType(TZeltDeviceType t) { return kNomesDeviceType[static_cast<int>(t)]; }
// Relies on the two-letter prefix that the names in the table share.
std::string NomeCurtoDeviceType(TZeltDeviceType t) { return NomeDeviceType(t).substr(2); }

std::string NomeSerialParity(TZeltSerialParity p) {
  constexpr const char* n[] = {"pNone", "pOdd", "pEven", "pMark", "pSpace"};
  return n[static_cast<int>(p)];
}
std::string NomeSerialStop(TZeltSerialStop s) {
  constexpr const char* n[] = {"s1", "s1eMeio", "s2"};
  return n[static_cast<int>(s)];
}
std::string NomeHandShake(TZeltHandShake h) {
  constexpr const char* n[] = {"hsNenhum", "hsXON_XOFF", "hsRTS_CTS", "hsDTR_DSR"};
  return n[static_cast<int>(h)];
}

std::string NomeDaExcecao(const std::exception& e) {
  const char* bruto = typeid(e).name();
  int status = 0;
  // With a null buffer __cxa_demangle allocates the result with malloc, hence std::free as the
  // deleter. If it fails, the raw type name is used instead.
  std::unique_ptr<char, void (*)(void*)> nome(abi::__cxa_demangle(bruto, nullptr, nullptr, &status),
                                               std::free);
  std::string r = status == 0 && nome ? nome.get() : bruto;
  // Cuts after the last scope mark: "zelt::ESocketError" becomes "ESocketError", and a name
  // without one is returned whole.
  const auto p = r.rfind("::");
  return p == std::string::npos ? r : r.substr(p + 2);
}

bool ArquivoExiste(const std::string& nome) {
  std::error_code ec;
  // The error_code overload makes a failed query, such as a directory that may not be searched,
  // count as false instead of throwing.
  return !nome.empty() && std::filesystem::is_regular_file(nome, ec);
}

TZeltDormidor& DormidorDoSistema() {
  static TDormidorSistema dormidor;
  return dormidor;
}

std::string TraduzirBytesLog(std::string_view bytes) {
  std::string r;
  r.reserve(bytes.size() + 16);
  // The bytes must be unsigned: as a signed char, 0xC7 would be -57 and print as "[-57]" instead
  // of "[199]".
  for (unsigned char c : bytes) {
    const char* nome = nullptr;
    switch (c) {
      case 0: nome = "[NUL]"; break;
      case 1: nome = "[SOH]"; break;
      case 2: nome = "[STX]"; break;
      case 3: nome = "[ETX]"; break;
      case 5: nome = "[ENQ]"; break;
      case 6: nome = "[ACK]"; break;
      case 8: nome = "[BS]"; break;
      case 9: nome = "[TAB]"; break;
      case 10: nome = "[LF]"; break;
      case 12: nome = "[FF]"; break;
      case 13: nome = "[CR]"; break;
      case 17: nome = "[WAK]"; break;
      case 21: nome = "[NAK]"; break;
      case 27: nome = "[ESC]"; break;
      case 28: nome = "[FS]"; break;
      case 29: nome = "[GS]"; break;
      default: break;
    }
    // A control byte without a name falls through to decimal, so byte 4 gives "[4]". A literal "["
    // is not escaped, so the text "[LF]" and byte 10 look the same in the log.
    if (nome != nullptr) r += nome;
    else if (c >= 32 && c <= 126) r += static_cast<char>(c);
    else {
      r += '[';
      r += std::to_string(c);
      r += ']';
    }
  }
  return r;
}

}  // namespace zelt
