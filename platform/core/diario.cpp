// platform/core/diario.cpp
#include "platform/core/diario.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/core/hash.hpp"

namespace zelt {

std::string SelarDiario(std::string_view linhas, std::string_view marca) {
  std::string t(linhas);
  t += marca;
  t += ParaHex(SHA256(linhas));
  t += '\n';
  return t;
}

TDiarioSelado ConferirSelo(std::string texto, std::string_view marca) {
  using E = TEstadoDoDiario;
  TDiarioSelado d;
  d.Tamanho = texto.size();
  if (texto.empty() || texto.back() != '\n') {
    d.Estado = E::Cortado;
    d.Texto = std::move(texto);
    return d;
  }
  const std::size_t fimAnterior = texto.rfind('\n', texto.size() - 2);
  const std::size_t ultima = fimAnterior == std::string::npos ? 0 : fimAnterior + 1;
  if (std::string_view(texto).substr(ultima).starts_with(marca)) {
    const std::string_view antes = std::string_view(texto).substr(0, ultima);
    if (texto.compare(ultima, std::string::npos,
                      std::string(marca) + ParaHex(SHA256(antes)) + "\n") != 0) {
      d.Estado = E::SeloErrado;
      d.Texto = std::move(texto);
      return d;
    }
    texto.resize(ultima);
    d.Estado = E::Inteiro;
  } else {
    d.Estado = E::SemSelo;
  }
  d.Texto = std::move(texto);
  return d;
}

TDiarioSelado LerDiarioSelado(const std::filesystem::path& arquivo, std::size_t maximo,
                              std::string_view marca) {
  using E = TEstadoDoDiario;
  TDiarioSelado d;
  // Judged by the name itself before any open: a link is not followed and a FIFO or a device is
  // never opened (a FIFO's open or read would wait, a device's may act).
  struct stat st {};
  if (::lstat(arquivo.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return d;
    d.Estado = E::Ilegivel;
    d.Detalhe = std::strerror(errno);
    return d;
  }
  if (S_ISLNK(st.st_mode)) {
    d.Estado = E::Ligacao;
    return d;
  }
  if (!S_ISREG(st.st_mode)) {
    d.Estado = E::NaoComum;
    return d;
  }
  const int fd = ::open(arquivo.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int erro = errno;
    if (erro == ENOENT) return d;  // gone meanwhile: its change finished
    d.Estado = erro == ELOOP ? E::Ligacao : E::Ilegivel;
    d.Detalhe = std::strerror(erro);
    return d;
  }
  struct TFechar {
    int Fd;
    ~TFechar() { ::close(Fd); }
  } fechar{fd};
  // What was opened is what was judged: another name put there meanwhile is judged again.
  struct stat aberto {};
  if (::fstat(fd, &aberto) != 0 || !S_ISREG(aberto.st_mode)) {
    d.Estado = E::NaoComum;
    return d;
  }
  d.Tamanho = static_cast<std::uint64_t>(aberto.st_size);
  if (d.Tamanho > maximo) {
    d.Estado = E::Grande;
    return d;
  }
  // Read to its end, but never past the bound: a file that grows meanwhile is too long all the
  // same.
  std::string texto(static_cast<std::size_t>(d.Tamanho) + 1, '\0');
  std::size_t lidos = 0;
  for (;;) {
    if (lidos == texto.size()) {
      if (texto.size() > maximo) {
        d.Estado = E::Grande;
        d.Tamanho = std::max<std::uint64_t>(d.Tamanho, texto.size());
        return d;
      }
      texto.resize(std::min(maximo + 1, texto.size() * 2));
    }
    const ssize_t n = ::pread(fd, texto.data() + lidos, texto.size() - lidos, static_cast<off_t>(lidos));
    if (n < 0) {
      if (errno == EINTR) continue;
      d.Estado = E::Ilegivel;
      d.Detalhe = std::strerror(errno);
      return d;
    }
    if (n == 0) break;
    lidos += static_cast<std::size_t>(n);
  }
  texto.resize(lidos);
  const std::uint64_t tamanho = d.Tamanho;
  d = ConferirSelo(std::move(texto), marca);
  d.Tamanho = std::max<std::uint64_t>(tamanho, d.Tamanho);
  return d;
}

}  // namespace zelt
