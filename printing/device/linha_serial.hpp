// printing/device/linha_serial.hpp
// TLinhaSerial: one serial line as the serial port uses it (open, configure, modem lines,
// send, receive, purge). TLinhaSerialTermios serves real ttys (ttyS, ttyUSB, ttyACM, ptys)
// through termios: the line is opened O_RDWR | O_NOCTTY | O_NONBLOCK and put in raw mode;
// any baud rate from 50 to 4,000,000 is set with termios2 (BOTHER); mark and space parity
// use CMSPAR. Linux has no 1.5 stop bits: that setting sends 2.
// Errors raise ESerialError carrying the operating system's code (Codigo()), so the port can
// tell a missing device (ENOENT) from the rest; receives that do not complete within their
// time-out raise ETempoEsgotado. Tests replace the line by a fake of their own (ptys have no
// CTS or DSR).
#pragma once

#include <string>
#include <string_view>

#include "printing/device/device_tipos.hpp"
#include "printing/device/leitura_descritor.hpp"

namespace zelt {

struct TConfigLinhaSerial {
  unsigned Baud = 9600;
  unsigned Data = 8;
  char Paridade = 'N';  // N, O, E, M, S
  int Stop = 0;         // 0 one bit, 1 one and a half (sent as 2), 2 two bits
  bool SoftFlow = false;
  bool HardFlow = false;
};

class ELinhaSerial : public ESerialError {
 public:
  ELinhaSerial(const std::string& msg, int codigo) : ESerialError(msg), FCodigo(codigo) {}
  int Codigo() const { return FCodigo; }  // errno of the failed call
 private:
  int FCodigo;
};

class TLinhaSerial {
 public:
  virtual ~TLinhaSerial() = default;
  virtual void Abrir(const std::string& caminho) = 0;
  virtual void Fechar() = 0;  // never raises
  virtual bool Aberta() const = 0;
  virtual void Configurar(const TConfigLinhaSerial& c) = 0;
  virtual void LigarRTS() = 0;
  virtual void LigarDTR() = 0;
  virtual bool CTS() = 0;
  virtual bool DSR() = 0;
  // Writes what the line takes within the time-out; the count written (0 when nothing).
  virtual int Enviar(std::string_view bytes, int timeOutMs) = 0;
  virtual std::string Receber(int timeOutMs, int numBytes, std::string_view terminador) = 0;
  virtual int BytesEsperando() = 0;
  virtual void Purgar() = 0;
};

class TLinhaSerialTermios final : public TLinhaSerial {
 public:
  TLinhaSerialTermios() = default;
  ~TLinhaSerialTermios() override { Fechar(); }
  void Abrir(const std::string& caminho) override;
  void Fechar() override;
  bool Aberta() const override { return FFd >= 0; }
  void Configurar(const TConfigLinhaSerial& c) override;
  void LigarRTS() override;
  void LigarDTR() override;
  bool CTS() override;
  bool DSR() override;
  int Enviar(std::string_view bytes, int timeOutMs) override;
  std::string Receber(int timeOutMs, int numBytes, std::string_view terminador) override;
  int BytesEsperando() override;
  void Purgar() override;

 private:
  void ExigirAberta() const;
  [[noreturn]] void Falhar(const std::string& operacao, int codigo) const;
  bool Modem(int bit);
  int FFd = -1;
  std::string FCaminho;
  TLeitorDescritor FLeitor;
};

// Applies the settings to an open tty: raw mode, data bits, parity, stop bits, flow control
// and the baud rate (any value, through termios2). Returns 0 or the errno of the failed call.
int AplicarConfigTermios(int fd, const TConfigLinhaSerial& c);

}  // namespace zelt
