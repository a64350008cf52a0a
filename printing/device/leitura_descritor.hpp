// printing/device/leitura_descritor.hpp
// TLeitorDescritor: time-limited reads from a non-blocking descriptor (a tty or a socket),
// by count, up to a terminator, or whatever arrives, with the bytes past a terminator kept
// for the next read. Also the time-limited write of all bytes that a socket takes.
//   TLeitorDescritor l;  l.SetDescritor(fd, "COM1");
//   l.Ler(500, 3, {});        // exactly three bytes, or ETempoEsgotado after 500 ms
//   l.Ler(500, 0, "\r\n");   // up to CR LF (not returned)
//   l.Ler(500, 0, {});        // what is there, waiting up to 500 ms for the first byte
// A closed peer (read of 0 bytes) raises EZeltException "Conexão encerrada por <nome>";
// other read errors raise it with the system's text. Nothing here blocks past its time-out.
#pragma once

#include <string>
#include <string_view>

namespace zelt {

class TLeitorDescritor {
 public:
  void SetDescritor(int fd, std::string nome) {
    FFd = fd;
    FNome = std::move(nome);
    FPendente.clear();
  }
  std::string Ler(int timeOutMs, int numBytes, std::string_view terminador);
  // Bytes ready now (kept ones included).
  int Disponiveis();
  // Drops what is kept and what the descriptor has ready.
  void Descartar();

 private:
  // Waits up to ms for input and appends what came; false on time-out.
  bool LerMais(int ms);
  int FFd = -1;
  std::string FNome;
  std::string FPendente;
};

// Writes what the descriptor takes within the time-out (send() with MSG_NOSIGNAL on a
// socket, so a closed peer is an error and not a signal). The count written; erro is 0, the
// errno of a failed write, or ETIMEDOUT when the descriptor stopped taking bytes.
std::size_t EscreverComPrazo(int fd, std::string_view bytes, int timeOutMs, bool socket, int& erro);

// Milliseconds left until a deadline taken from the monotonic clock (never negative).
class TPrazo {
 public:
  explicit TPrazo(int ms);
  int Restante() const;
  bool Vencido() const { return Restante() <= 0; }
 private:
  long long FFimMs;
};

}  // namespace zelt
