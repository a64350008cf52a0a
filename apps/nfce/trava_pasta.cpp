// apps/nfce/trava_pasta.cpp
#include "apps/nfce/trava_pasta.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>

#include "platform/core/arquivos.hpp"
#include "platform/core/exceptions.hpp"

namespace zelt::nfce {

bool TTravaDaPasta::Obter(const std::filesystem::path& pasta, std::chrono::milliseconds espera,
                          const char* nome) {
  Liberar();
  const std::filesystem::path arquivo = pasta / nome;
  // Read-only is enough for flock, so runs of other users of the folder can take it too. Only a
  // regular file: a FIFO or a device under its name is refused at once, never waited on.
  const int fd = AbrirArquivoRegular(arquivo, O_RDONLY | O_CREAT | O_NOFOLLOW, 0644);
  if (fd < 0) {
    const int erro = errno;
    const std::string oQue = DescricaoDoArquivoNaoRegular(arquivo);
    throw EZeltException("Não foi possível abrir o arquivo de trava " + arquivo.string() + " (" +
                         (oQue.empty() ? std::string(std::strerror(erro)) : oQue) + ")");
  }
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
