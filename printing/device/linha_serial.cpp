// printing/device/linha_serial.cpp
// The termios serial line. Every call's result is checked; a failure becomes ELinhaSerial with
// the system's text and code.
#include "printing/device/linha_serial.hpp"

#include <errno.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>

namespace zelt {

void TLinhaSerialTermios::Falhar(const std::string& operacao, int codigo) const {
  throw ELinhaSerial(operacao + " " + FCaminho + ": " + std::strerror(codigo), codigo);
}

void TLinhaSerialTermios::ExigirAberta() const {
  if (FFd < 0) throw ELinhaSerial("Porta " + FCaminho + " não está aberta", EBADF);
}

void TLinhaSerialTermios::Abrir(const std::string& caminho) {
  Fechar();
  FCaminho = caminho;
  const int fd = ::open(caminho.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) Falhar("Erro ao abrir", errno);
  termios t{};
  if (::tcgetattr(fd, &t) != 0) {  // not a tty (or a serial node with no hardware behind it)
    const int e = errno;
    ::close(fd);
    Falhar("Erro ao abrir", e);
  }
  FFd = fd;
  FLeitor.SetDescritor(fd, caminho);
}

void TLinhaSerialTermios::Fechar() {
  if (FFd < 0) return;
  (void)::close(FFd);  // nothing can be done about a failed close of a line being let go
  FFd = -1;
  FLeitor.SetDescritor(-1, FCaminho);
}

void TLinhaSerialTermios::Configurar(const TConfigLinhaSerial& c) {
  ExigirAberta();
  if (const int e = AplicarConfigTermios(FFd, c); e != 0) Falhar("Erro ao configurar", e);
}

void TLinhaSerialTermios::LigarRTS() {
  ExigirAberta();
  int bit = TIOCM_RTS;
  if (::ioctl(FFd, TIOCMBIS, &bit) != 0 && errno != ENOTTY && errno != EINVAL)
    Falhar("Erro ao ligar RTS em", errno);
}

void TLinhaSerialTermios::LigarDTR() {
  ExigirAberta();
  int bit = TIOCM_DTR;
  if (::ioctl(FFd, TIOCMBIS, &bit) != 0 && errno != ENOTTY && errno != EINVAL)
    Falhar("Erro ao ligar DTR em", errno);
}

bool TLinhaSerialTermios::Modem(int bit) {
  ExigirAberta();
  int estado = 0;
  if (::ioctl(FFd, TIOCMGET, &estado) != 0) return false;  // a line without modem lines
  return (estado & bit) != 0;
}
bool TLinhaSerialTermios::CTS() { return Modem(TIOCM_CTS); }
bool TLinhaSerialTermios::DSR() { return Modem(TIOCM_DSR); }

int TLinhaSerialTermios::Enviar(std::string_view bytes, int timeOutMs) {
  ExigirAberta();
  int erro = 0;  // the port counts a send that wrote nothing as a failure: the count says it all
  return static_cast<int>(EscreverComPrazo(FFd, bytes, timeOutMs, false, erro));
}

std::string TLinhaSerialTermios::Receber(int timeOutMs, int numBytes, std::string_view terminador) {
  ExigirAberta();
  return FLeitor.Ler(timeOutMs, numBytes, terminador);
}

int TLinhaSerialTermios::BytesEsperando() {
  ExigirAberta();
  return FLeitor.Disponiveis();
}

void TLinhaSerialTermios::Purgar() {
  ExigirAberta();
  if (::tcflush(FFd, TCIOFLUSH) != 0) Falhar("Erro ao limpar", errno);
  FLeitor.Descartar();
}

}  // namespace zelt
