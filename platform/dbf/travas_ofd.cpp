// platform/dbf/travas_ofd.cpp
#include "platform/dbf/travas_ofd.hpp"

#include <fcntl.h>

#include <cerrno>
#include <cstring>

#include "platform/dbf/dbf_erros.hpp"

namespace zelt {

// Thin layer over fcntl's open-file-description locks: one function sets or clears a byte-range
// lock, the other asks how wide a conflicting lock is. With esperar false only a conflict gives
// false; any other failure except an interrupted call throws.
bool TravarFaixa(int fd, TTipoTrava tipo, off_t inicio, off_t tamanho, bool esperar,
                 const std::filesystem::path& arquivo) {
  struct flock fl {};
  fl.l_type = tipo == TTipoTrava::Leitura ? F_RDLCK : tipo == TTipoTrava::Escrita ? F_WRLCK : F_UNLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = inicio;
  fl.l_len = tamanho;
  fl.l_pid = 0;  // required by OFD locks
  for (;;) {
    if (::fcntl(fd, esperar ? F_OFD_SETLKW : F_OFD_SETLK, &fl) == 0) return true;
    // A signal can interrupt a waiting call before the lock is granted, so the same request is
    // made again.
    if (errno == EINTR) continue;
    if (!esperar && (errno == EAGAIN || errno == EACCES)) return false;
    throw EZeltDbfException("Falha ao travar", arquivo, std::strerror(errno));
  }
}

bool TravaMaiorQueUmRegistro(int fd, off_t byte, const std::filesystem::path& arquivo) {
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = byte;
  fl.l_len = 1;
  fl.l_pid = 0;
  while (::fcntl(fd, F_OFD_GETLK, &fl) != 0)
    if (errno != EINTR) throw EZeltDbfException("Falha ao travar", arquivo, std::strerror(errno));
  // F_OFD_GETLK overwrites fl with the conflicting lock, or sets l_type to F_UNLCK when there is
  // none. Length 0 means "to the end of the file", so it counts as wide.
  return fl.l_type != F_UNLCK && (fl.l_len == 0 || fl.l_len > 1);
}

}  // namespace zelt
