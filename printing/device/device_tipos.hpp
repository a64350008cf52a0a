// printing/device/device_tipos.hpp
// What every port of the receipt-printer device shares: the kinds of port, the serial line
// settings, the device's exceptions, the sleeper that every wait goes through, and the
// translation of bytes for the trace log.
//   NomeDeviceType(TZeltDeviceType::dtRawPrinter)        // "dtRawPrinter"
//   TraduzirBytesLog(std::string("\x1B@ok\xC7", 5))       // "[ESC]@ok[199]"
//   NomeDaExcecao(EZeltException("x"))                     // "EZeltException"
// Waits go through a TZeltDormidor so tests count them instead of sleeping.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "platform/core/exceptions.hpp"

namespace zelt {

// Kinds of port, in their fixed order (settings store the ordinal).
enum class TZeltDeviceType : std::uint8_t {
  dtNenhum, dtFile, dtSerial, dtParallel, dtTCP, dtRawPrinter, dtHook, dtUSB, dtBlueTooth
};
std::string NomeDeviceType(TZeltDeviceType t);          // "dtSerial"
std::string NomeCurtoDeviceType(TZeltDeviceType t);     // "Serial": the name without "dt"

// What kind of USB equipment a port leads to (the USB id table names them by ordinal).
enum class TZeltUSBHardwareType : std::uint8_t { htUnknown, htPOSPrinter, htLabelPrinter, htFiscal };

enum class TZeltSerialParity : std::uint8_t { pNone, pOdd, pEven, pMark, pSpace };
enum class TZeltSerialStop : std::uint8_t { s1, s1eMeio, s2 };
enum class TZeltHandShake : std::uint8_t { hsNenhum, hsXON_XOFF, hsRTS_CTS, hsDTR_DSR };
std::string NomeSerialParity(TZeltSerialParity p);
std::string NomeSerialStop(TZeltSerialStop s);
std::string NomeHandShake(TZeltHandShake h);

// An input or output error of a file or device (the name its log line carries).
class EInOutError : public EZeltException {
 public:
  using EZeltException::EZeltException;
};
// A failure of the serial line (open, configure, send, receive).
class ESerialError : public EZeltException {
 public:
  using EZeltException::EZeltException;
};
// A failure of a TCP connection (connect, send, receive).
class ESocketError : public EZeltException {
 public:
  using EZeltException::EZeltException;
};
// A read or write that did not complete within its time-out.
class ETempoEsgotado : public EZeltException {
 public:
  using EZeltException::EZeltException;
};

// The class name of an exception without namespace ("EInOutError"), for log lines and for
// the "class: message" form some ports give their failures.
std::string NomeDaExcecao(const std::exception& e);

// Every wait of the device and the printer (pacing, cut, drawer, on-line polls).
class TZeltDormidor {
 public:
  virtual ~TZeltDormidor() = default;
  virtual void Dormir(int milissegundos) = 0;
};
// The real sleeper (a process-wide object without state).
TZeltDormidor& DormidorDoSistema();

// Bytes as the trace log shows them: control bytes by name ("[ESC]", "[LF]"), 32..126 as
// they are, every other byte as "[" + decimal + "]".
std::string TraduzirBytesLog(std::string_view bytes);

// Whether the name is that of an existing regular file (false for an empty name); the tables
// beside the program (USB ids, cheque positions) replace the built-in ones only then.
bool ArquivoExiste(const std::string& nome);

// "True" / "False", as log lines write Booleans.
inline const char* TextoBool(bool b) { return b ? "True" : "False"; }

}  // namespace zelt
