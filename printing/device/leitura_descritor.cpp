// printing/device/leitura_descritor.cpp
// poll() and read() on a non-blocking descriptor; EINTR is retried, every wait is bounded.
#include "printing/device/leitura_descritor.hpp"

#include <errno.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include "printing/device/device_tipos.hpp"

namespace zelt {
namespace {

// The steady clock keeps deadlines unaffected by changes to the system time. The value has meaning
// only when compared with another reading.
long long AgoraMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

// A negative ms counts as 0, a deadline already reached.
TPrazo::TPrazo(int ms) : FFimMs(AgoraMs() + (ms > 0 ? ms : 0)) {}

int TPrazo::Restante() const {
  const long long r = FFimMs - AgoraMs();
  // Clamped at 0 because poll() takes a negative time-out as "wait forever". The cast fits, since
  // the rest cannot exceed the int the deadline was built from.
  return r > 0 ? static_cast<int>(r) : 0;
}

// True does not promise new bytes, so callers test FPendente again after each call. One call
// appends at most 4096 bytes.
bool TLeitorDescritor::LerMais(int ms) {
  if (FFd < 0) throw EZeltException("Porta " + FNome + " não está aberta");
  pollfd p{FFd, POLLIN, 0};
  int r;
  do {
    r = ::poll(&p, 1, ms);
  } while (r < 0 && errno == EINTR);
  if (r < 0) throw EInOutError("Erro lendo de " + FNome + ": " + std::strerror(errno));
  if (r == 0) return false;
  char buf[4096];
  ssize_t n;
  do {
    n = ::read(FFd, buf, sizeof buf);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    if (errno == EAGAIN || errno == EWOULDBLOCK) return true;  // woke without data: wait again
    throw EInOutError("Erro lendo de " + FNome + ": " + std::strerror(errno));
  }
  if (n == 0) throw EInOutError("Conexão encerrada por " + FNome);
  FPendente.append(buf, static_cast<std::size_t>(n));
  return true;
}

// A numBytes of 1 or more wins over the terminator. All rounds share one deadline: if two of three
// bytes arrive after 200 of 500 ms, about 300 ms remain for the third. On time-out the partial
// input stays in FPendente for the next call.
std::string TLeitorDescritor::Ler(int timeOutMs, int numBytes, std::string_view terminador) {
  const TPrazo prazo(timeOutMs);
  const auto esgotado = [&] {
    return ETempoEsgotado("Tempo esgotado (" + std::to_string(timeOutMs) + " ms) aguardando dados de " +
                          FNome);
  };
  if (numBytes >= 1) {
    const auto n = static_cast<std::size_t>(numBytes);
    while (FPendente.size() < n)
      if (!LerMais(prazo.Restante()) && prazo.Vencido()) throw esgotado();
    std::string r = FPendente.substr(0, n);
    FPendente.erase(0, n);
    return r;
  }
  if (!terminador.empty()) {
    std::size_t p;
    // The whole buffer is searched each round because a terminator may be split between reads,
    // "\r" in one and "\n" in the next.
    while ((p = FPendente.find(terminador)) == std::string::npos)
      if (!LerMais(prazo.Restante()) && prazo.Vencido()) throw esgotado();
    std::string r = FPendente.substr(0, p);
    // With "\r\n", a buffer of "OK\r\nAB" returns "OK" and keeps "AB".
    FPendente.erase(0, p + terminador.size());
    return r;
  }
  while (FPendente.empty())
    if (!LerMais(prazo.Restante()) && prazo.Vencido()) throw esgotado();
  // What else is already there comes along.
  try {
    while (LerMais(0)) {
    }
  } catch (const EInOutError&) {
    // The peer closed after sending: what came is the answer; the next read reports it.
  }
  std::string r;
  r.swap(FPendente);
  return r;
}

std::size_t EscreverComPrazo(int fd, std::string_view bytes, int timeOutMs, bool socket, int& erro) {
  erro = 0;
  const TPrazo prazo(timeOutMs);
  std::size_t feitos = 0;
  while (feitos < bytes.size()) {
    const char* p = bytes.data() + feitos;
    const std::size_t n = bytes.size() - feitos;
    const ssize_t k = socket ? ::send(fd, p, n, MSG_NOSIGNAL) : ::write(fd, p, n);
    if (k > 0) {
      feitos += static_cast<std::size_t>(k);
      continue;
    }
    // Interrupted before anything was written, so the same bytes are offered again.
    if (k < 0 && errno == EINTR) continue;
    if (k < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
      erro = errno;  // a vanished device answers EIO, a closed peer EPIPE
      break;
    }
    // Reached when the descriptor is full or took nothing: wait for room within what is left of
    // the deadline.
    pollfd pf{fd, POLLOUT, 0};
    int r;
    do {
      r = ::poll(&pf, 1, prazo.Restante());
    } while (r < 0 && errno == EINTR);
    if (r <= 0) {
      erro = r == 0 ? ETIMEDOUT : errno;
      break;
    }
    // If POLLOUT is also set, the loop goes on and the next write reports the precise errno.
    if ((pf.revents & (POLLERR | POLLNVAL)) != 0 && (pf.revents & POLLOUT) == 0) {
      erro = EIO;
      break;
    }
  }
  return feitos;
}

int TLeitorDescritor::Disponiveis() {
  int n = 0;
  if (FFd >= 0 && ::ioctl(FFd, FIONREAD, &n) != 0) n = 0;
  return n + static_cast<int>(FPendente.size());
}

void TLeitorDescritor::Descartar() {
  FPendente.clear();
  if (FFd < 0) return;
  char buf[4096];
  // Ends when read() gives 0 or an error, EAGAIN once the input is drained. This relies on the
  // descriptor being non-blocking; otherwise the last read would wait.
  while (::read(FFd, buf, sizeof buf) > 0) {
  }
}

}  // namespace zelt
