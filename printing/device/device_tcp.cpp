// printing/device/device_tcp.cpp
// getaddrinfo, then a non-blocking connect to each address within what is left of the
// time-out; sends with MSG_NOSIGNAL so a closed peer is an error, not a signal.
#include "printing/device/device_tcp.hpp"

#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <memory>

#include "printing/device/zelt_device.hpp"

namespace zelt {

// Splits a port string into host and port, connects a non-blocking socket to it under one
// deadline, then sends and reads through that socket. Conectar fills FIP and FPortaTCP, closes an
// earlier connection and hands the new descriptor to FLeitor, which does the reading for LeString,
// LeByte, BytesParaLer and Limpar. EnviaString and EnviaByte both end in Enviar, which refuses to
// write while FFd is -1. FFd and the descriptor inside FLeitor must change together, as Fechar and
// Conectar do.
void TZeltDeviceTCP::SepararHostPorta(std::string_view aPorta, std::string& host, std::string& porta) {
  std::string_view resto = aPorta.size() > 4 ? aPorta.substr(4, 255) : std::string_view();
  const auto p = resto.find(':');
  if (p == std::string_view::npos) {
    host = std::string(resto);
    porta.clear();
  } else {
    host = std::string(resto.substr(0, p));
    porta = std::string(resto.substr(p + 1, 5));
  }
  if (porta.empty()) porta = "9100";
}

// Can be called repeatedly, since FFd goes back to -1. FLeitor has to drop the number as well: the
// system may give the same descriptor to another file later, and a stale reader would take its
// bytes.
void TZeltDeviceTCP::Fechar() {
  if (FFd >= 0) (void)::close(FFd);  // a close error leaves nothing to recover
  FFd = -1;
  FLeitor.SetDescritor(-1, fpPorta);
}

void TZeltDeviceTCP::Conectar(const std::string& aPorta, int aTimeOutMilissegundos) {
  TZeltDeviceClass::Conectar(aPorta, aTimeOutMilissegundos);
  SepararHostPorta(aPorta, FIP, FPortaTCP);
  Fechar();
  GravaLog("  IP:" + FIP + ", Porta:" + FPortaTCP + ")");
  FTimeOut = aTimeOutMilissegundos;
  // The deadline starts before the name lookup, so time spent resolving the host is taken from
  // what the connection attempts have left.
  const TPrazo prazo(aTimeOutMilissegundos);

  addrinfo dicas{};
  dicas.ai_family = AF_UNSPEC;
  dicas.ai_socktype = SOCK_STREAM;
  addrinfo* lista = nullptr;
  if (const int r = ::getaddrinfo(FIP.c_str(), FPortaTCP.c_str(), &dicas, &lista); r != 0)
    fpOwner.DoException(ESocketError("Endereço " + FIP + ":" + FPortaTCP + " inválido: " + ::gai_strerror(r)));
  std::unique_ptr<addrinfo, void (*)(addrinfo*)> guarda(lista, ::freeaddrinfo);

  // Holds the reason of the latest failed attempt for the final message.
  int erro = ETIMEDOUT;
  for (addrinfo* a = lista; a != nullptr && FFd < 0; a = a->ai_next) {
    const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) {
      erro = errno;
      continue;
    }
    int r = ::connect(fd, a->ai_addr, a->ai_addrlen);
    if (r != 0 && errno == EINPROGRESS) {
      pollfd p{fd, POLLOUT, 0};
      do {
        // A signal can interrupt poll; the retry asks for the remaining time again, so
        // interruptions do not extend the wait.
        r = ::poll(&p, 1, prazo.Restante());
      } while (r < 0 && errno == EINTR);
      if (r == 0) {
        erro = ETIMEDOUT;
        r = -1;
      } else if (r > 0) {
        // A writable socket means that the attempt ended, not that it succeeded. SO_ERROR carries
        // the result: 0 is connected, while ECONNREFUSED, for example, makes r -1 and the loop
        // tries the next address.
        socklen_t tam = sizeof erro;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &erro, &tam) != 0) erro = errno;
        r = erro == 0 ? 0 : -1;
      } else {
        erro = errno;
      }
    } else if (r != 0) {
      erro = errno;
    }
    if (r == 0) {
      // Turns off the joining of small segments, so short commands are not held back waiting for
      // more data.
      const int um = 1;
      (void)::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &um, sizeof um);  // a hint only
      FFd = fd;
    } else {
      ::close(fd);
    }
    if (prazo.Vencido()) break;
  }
  if (FFd < 0)
    fpOwner.DoException(ESocketError("Erro ao conectar em " + FIP + ":" + FPortaTCP + ": " +
                                     (erro == ETIMEDOUT ? std::string("tempo de conexão esgotado")
                                                        : std::string(std::strerror(erro)))));
  FLeitor.SetDescritor(FFd, FIP + ":" + FPortaTCP);
  Limpar();
}

void TZeltDeviceTCP::Desconectar(bool ignorarErros) {
  TZeltDeviceClass::Desconectar(ignorarErros);
  Fechar();
}

void TZeltDeviceTCP::Enviar(std::string_view bytes) {
  if (FFd < 0) fpOwner.DoException(ESocketError("Porta " + fpPorta + " não está conectada"));
  int erro = 0;
  EscreverComPrazo(FFd, bytes, FTimeOut, true, erro);
  if (erro == ETIMEDOUT)
    fpOwner.DoException(ETempoEsgotado("Tempo esgotado (" + std::to_string(FTimeOut) + " ms) enviando dados para " +
                                       FIP + ":" + FPortaTCP));
  if (erro != 0)
    fpOwner.DoException(
        ESocketError("Erro ao enviar dados para " + FIP + ":" + FPortaTCP + ": " + std::strerror(erro)));
}

void TZeltDeviceTCP::EnviaString(std::string_view aString) {
  GravaLog("  TZeltDeviceTCP.EnviaString");
  for (std::string_view pedaco : PedacosDeEnvio(aString, fpOwner.SendBytesCount())) {
    GravaLog("  BytesToSend:" + std::to_string(pedaco.size()));
    Enviar(pedaco);
    if (fpOwner.SendBytesInterval() > 0) {
      GravaLog("  Sleep(" + std::to_string(fpOwner.SendBytesInterval()) + ")");
      fpOwner.Dormidor().Dormir(fpOwner.SendBytesInterval());
    }
    // Pause that keeps the average rate near FMaxBandwidth bytes per second: 512 bytes at 2048
    // give 512 * 1000 / 2048 = 250 ms. The product is computed in long long so that a large piece
    // cannot overflow int.
    if (FMaxBandwidth > 0)
      fpOwner.Dormidor().Dormir(static_cast<int>(static_cast<long long>(pedaco.size()) * 1000 / FMaxBandwidth));
  }
}

void TZeltDeviceTCP::EnviaByte(std::uint8_t aByte) {
  const char c = static_cast<char>(aByte);
  Enviar(std::string_view(&c, 1));
}

std::string TZeltDeviceTCP::LeString(int aTimeOutMilissegundos, int numBytes, std::string_view terminador) {
  try {
    return FLeitor.Ler(aTimeOutMilissegundos, numBytes, terminador);
  } catch (const std::exception&) {
    fpOwner.DoExceptionAtual();
  }
}

std::uint8_t TZeltDeviceTCP::LeByte(int aTimeOutMilissegundos) {
  // If the read gave an empty string, index 0 would be its terminating null and the result 0.
  return static_cast<std::uint8_t>(LeString(aTimeOutMilissegundos, 1, {})[0]);
}

int TZeltDeviceTCP::BytesParaLer() { return FLeitor.Disponiveis(); }

void TZeltDeviceTCP::Limpar() { FLeitor.Descartar(); }

}  // namespace zelt
