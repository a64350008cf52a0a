// tests/printing/device/impressora_loopback.hpp
// A receipt printer on loopback TCP for the device and printer tests: it accepts one
// connection after another (ports that open and close per send), records every byte it
// receives, and answers the queries of its script (query bytes -> answer bytes) as soon as
// they arrive, as an ESC/POS printer answers DLE EOT n and GS I n. With naoLer it accepts and
// never reads, like a printer whose buffer is full.
//   TImpressoraLoopback imp({{"\x10\x04\x01", "\x16"}});
//   device.SetPorta("TCP:127.0.0.1:" + std::to_string(imp.Porta()));
//   imp.AguardarBytes(10);  imp.Recebido();
#pragma once

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace zelt::teste {

class TImpressoraLoopback {
 public:
  explicit TImpressoraLoopback(std::map<std::string, std::string> respostas = {}, bool naoLer = false)
      : FRespostas(std::move(respostas)), FNaoLer(naoLer) {
    FEscuta = ::socket(AF_INET, SOCK_STREAM, 0);
    if (FEscuta < 0) throw std::runtime_error("socket");
    const int um = 1;
    ::setsockopt(FEscuta, SOL_SOCKET, SO_REUSEADDR, &um, sizeof um);
    if (FNaoLer) {
      const int pequeno = 4096;  // inherited by the accepted socket: fills up fast
      ::setsockopt(FEscuta, SOL_SOCKET, SO_RCVBUF, &pequeno, sizeof pequeno);
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(FEscuta, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(FEscuta, 8) != 0)
      throw std::runtime_error("bind/listen");
    socklen_t t = sizeof a;
    ::getsockname(FEscuta, reinterpret_cast<sockaddr*>(&a), &t);
    FPorta = ntohs(a.sin_port);
    FThread = std::thread([this] { Servir(); });
  }
  ~TImpressoraLoopback() {
    FParar = true;
    FThread.join();
    ::close(FEscuta);
  }
  TImpressoraLoopback(const TImpressoraLoopback&) = delete;
  TImpressoraLoopback& operator=(const TImpressoraLoopback&) = delete;

  int Porta() const { return FPorta; }
  std::string Recebido() {
    std::lock_guard<std::mutex> g(FMutex);
    return FRecebido;
  }
  int Conexoes() const { return FConexoes; }
  // Waits up to 2 minutes (a spooler under load is slow) until n bytes came in all; true when
  // they did.
  bool AguardarBytes(std::size_t n) {
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < limite) {
      if (Recebido().size() >= n) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  // Waits until no client is connected any more, nor waits to be accepted (the last one closed
  // and all it sent was read); a bound only for a client that hangs. true when none is.
  bool AguardarDesconexao() {
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < limite) {
      {
        std::lock_guard<std::mutex> g(FMutex);
        pollfd escuta{FEscuta, POLLIN, 0};
        if (FCliente < 0 && ::poll(&escuta, 1, 0) == 0) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  // Sends bytes to the connected client unasked (an answer that comes late or in pieces).
  void Enviar(const std::string& bytes) {
    std::lock_guard<std::mutex> g(FMutex);
    if (FCliente >= 0) (void)::send(FCliente, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  }

 private:
  void Servir() {
    while (!FParar) {
      std::vector<pollfd> p{{FEscuta, POLLIN, 0}};
      if (FCliente >= 0 && !FNaoLer) p.push_back({FCliente, POLLIN, 0});
      if (::poll(p.data(), p.size(), 20) <= 0) continue;
      if ((p[0].revents & POLLIN) != 0) {
        const int c = ::accept(FEscuta, nullptr, nullptr);
        std::lock_guard<std::mutex> g(FMutex);
        if (FCliente >= 0) ::close(FCliente);
        FCliente = c;
        ++FConexoes;
        FProcessado = FRecebido.size();
      }
      if (p.size() > 1 && (p[1].revents & (POLLIN | POLLHUP)) != 0) {
        char buf[65536];
        const ssize_t n = ::recv(FCliente, buf, sizeof buf, 0);
        std::lock_guard<std::mutex> g(FMutex);
        if (n <= 0) {
          ::close(FCliente);
          FCliente = -1;
          continue;
        }
        FRecebido.append(buf, static_cast<std::size_t>(n));
        Responder();
      }
    }
    if (FCliente >= 0) ::close(FCliente);
  }
  void Responder() {
    std::size_t i = FProcessado;
    while (i < FRecebido.size()) {
      bool achou = false;
      for (const auto& [pergunta, resposta] : FRespostas) {
        if (FRecebido.compare(i, pergunta.size(), pergunta) == 0) {
          (void)::send(FCliente, resposta.data(), resposta.size(), MSG_NOSIGNAL);
          i += pergunta.size();
          achou = true;
          break;
        }
      }
      if (!achou) ++i;
    }
    FProcessado = i;
  }

  std::map<std::string, std::string> FRespostas;
  bool FNaoLer;
  int FEscuta = -1;
  int FCliente = -1;
  int FPorta = 0;
  std::atomic<bool> FParar{false};
  std::atomic<int> FConexoes{0};
  std::mutex FMutex;
  std::string FRecebido;
  std::size_t FProcessado = 0;
  std::thread FThread;
};

}  // namespace zelt::teste
