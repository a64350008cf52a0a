// apps/nfce/trava_pasta.cpp
#include "apps/nfce/trava_pasta.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>

#include "platform/core/exceptions.hpp"

namespace zelt::nfce {

bool TTravaDaPasta::Obter(const std::filesystem::path& pasta, std::chrono::milliseconds espera) {
  Liberar();
  const std::filesystem::path arquivo = pasta / kArquivoTravaDaPasta;
  // Read-only is enough for flock, so runs of other users of the folder can take it too.
  const int fd = ::open(arquivo.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0)
    throw EZeltException("Não foi possível abrir o arquivo de trava " + arquivo.string() + " (" +
                         std::strerror(errno) + ")");
  const auto limite = std::chrono::steady_clock::now() + espera;
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      FFd = fd;
      return true;
    }
    if (errno != EWOULDBLOCK && errno != EINTR) {
      const int erro = errno;
      ::close(fd);
      throw EZeltException("Não foi possível bloquear o arquivo de trava " + arquivo.string() +
                           " (" + std::strerror(erro) + ")");
    }
    if (std::chrono::steady_clock::now() >= limite) {
      ::close(fd);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
}

void TTravaDaPasta::Liberar() {
  if (FFd < 0) return;
  ::close(FFd);  // the lock goes with the descriptor
  FFd = -1;
}

}  // namespace zelt::nfce
