// printing/device/termios2_linux.cpp
// The line settings through termios2, which takes any baud rate (BOTHER) where the classic
// interface knows only the fixed B* values. Kept apart because <asm/termbits.h> cannot live
// beside <termios.h> in one file.
#include <asm/ioctls.h>
#include <asm/termbits.h>
#include <errno.h>

#include "printing/device/linha_serial.hpp"

extern "C" int ioctl(int fd, unsigned long request, ...) noexcept;

namespace zelt {

int AplicarConfigTermios(int fd, const TConfigLinhaSerial& c) {
  struct termios2 t {};
  if (::ioctl(fd, TCGETS2, &t) != 0) return errno;
  // Raw mode: no input or output processing, no echo, no signals; reads return what is there.
  t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                      IXON | IXOFF | IXANY | INPCK);
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS | CBAUD);
  t.c_cflag |= CREAD | CLOCAL;
  switch (c.Data) {
    case 5: t.c_cflag |= CS5; break;
    case 6: t.c_cflag |= CS6; break;
    case 7: t.c_cflag |= CS7; break;
    default: t.c_cflag |= CS8; break;
  }
  switch (c.Paridade) {
    case 'O': t.c_cflag |= PARENB | PARODD; break;
    case 'E': t.c_cflag |= PARENB; break;
    case 'M': t.c_cflag |= PARENB | CMSPAR | PARODD; break;  // stick parity, always 1
    case 'S': t.c_cflag |= PARENB | CMSPAR; break;           // stick parity, always 0
    default: break;
  }
  if (c.Paridade != 'N') t.c_iflag |= INPCK;
  if (c.Stop != 0) t.c_cflag |= CSTOPB;  // one and a half does not exist here: two
  if (c.HardFlow) t.c_cflag |= CRTSCTS;
  if (c.SoftFlow) t.c_iflag |= IXON | IXOFF;
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  // A standard rate goes by its B* code, which every driver and tool knows; any other rate
  // by BOTHER with the number itself.
  struct Padrao {
    unsigned baud;
    tcflag_t codigo;
  };
  static constexpr Padrao kPadroes[] = {
      {50, B50},         {75, B75},         {110, B110},       {134, B134},       {150, B150},
      {200, B200},       {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},
      {2400, B2400},     {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
      {57600, B57600},   {115200, B115200}, {230400, B230400}, {460800, B460800}, {500000, B500000},
      {576000, B576000}, {921600, B921600}, {1000000, B1000000}, {1152000, B1152000},
      {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
      {3500000, B3500000}, {4000000, B4000000}};
  tcflag_t codigo = BOTHER;
  for (const Padrao& p : kPadroes)
    if (p.baud == c.Baud) codigo = p.codigo;
  t.c_cflag &= ~static_cast<tcflag_t>(CIBAUD);
  t.c_cflag |= codigo | (codigo << IBSHIFT);
  t.c_ospeed = c.Baud;
  t.c_ispeed = c.Baud;
  if (::ioctl(fd, TCSETS2, &t) != 0) return errno;
  return 0;
}

}  // namespace zelt
