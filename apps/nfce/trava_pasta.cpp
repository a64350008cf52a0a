// apps/nfce/trava_pasta.cpp
#include "apps/nfce/trava_pasta.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>

#include "platform/core/arquivos.hpp"
#include "platform/core/exceptions.hpp"

namespace zelt::nfce {

bool TTravaDaPasta::Obter(const std::filesystem::path& pasta, std::chrono::milliseconds espera,
                          const char* nome, const std::function<bool()>& desistir) {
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
  // Seen waiting (a shared lock on the turn's file) from the first try that fails until this
  // call returns; a run that dies lets it go with its descriptors.
  int vez = -1;
  const auto deixarAVez = [&vez] {
    if (vez >= 0) ::close(vez);
    vez = -1;
  };
  for (int tentativa = 0;; ++tentativa) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      deixarAVez();
      FFd = fd;
      FPasta = pasta;
      return true;
    }
    if (errno != EWOULDBLOCK && errno != EINTR) {
      const int erro = errno;
      deixarAVez();
      ::close(fd);
      throw EZeltException("Não foi possível bloquear o arquivo de trava " + arquivo.string() +
                           " (" + std::strerror(erro) + ")");
    }
    if (std::chrono::steady_clock::now() >= limite || (desistir && tentativa % 8 == 7 && desistir())) {
      deixarAVez();
      ::close(fd);
      return false;
    }
    // Only a run waiting for the whole folder is one the holder must let go first.
    if (vez < 0 && std::string_view(nome) == kArquivoTravaDaPasta)
      vez = AbrirArquivoRegular(pasta / kArquivoVezDaPasta, O_RDONLY | O_CREAT | O_NOFOLLOW, 0644);
    // The holder's look takes the file for an instant: the next pass tries again.
    if (vez >= 0 && ::flock(vez, LOCK_SH | LOCK_NB) != 0) deixarAVez();
    std::this_thread::sleep_for(kPausaDaEsperaPelaPasta);
  }
}

bool TTravaDaPasta::Ocupada(const std::filesystem::path& pasta, const char* arquivo) {
  const int fd = AbrirArquivoRegular(pasta / arquivo, O_RDONLY | O_CREAT | O_NOFOLLOW, 0644);
  if (fd < 0) return false;
  const bool ocupada = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return ocupada;
}

bool TTravaDaPasta::OutraExecucaoEspera() const {
  if (FFd < 0) return false;
  const int vez = AbrirArquivoRegular(FPasta / kArquivoVezDaPasta, O_RDONLY | O_CREAT | O_NOFOLLOW, 0644);
  if (vez < 0) return false;  // a folder that cannot hold the file: nobody can be seen waiting
  const bool espera = ::flock(vez, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(vez);
  return espera;
}

void TTravaDaPasta::Liberar() {
  if (FFd < 0) return;
  ::close(FFd);  // the lock goes with the descriptor
  FFd = -1;
}

}  // namespace zelt::nfce
