// platform/core/arquivos.cpp
// Folder rules and whole-file reads and writes; the durable replace of a file.
#include "platform/core/arquivos.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include "platform/core/exceptions.hpp"
#include "platform/core/text.hpp"

namespace zelt {

std::string PastaDoPrograma() {
  static const std::string pasta = [] {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    std::filesystem::path p = ec ? std::filesystem::current_path(ec) : exe.parent_path();
    return IncluirSeparador(p.string());
  }();
  return pasta;
}

std::string IncluirSeparador(std::string_view pasta) {
  std::string s = Trim(pasta);
  if (!s.empty() && s.back() != kSeparadorPasta) s += kSeparadorPasta;
  return s;
}

std::string CaminhoDaPlataforma(std::string_view caminho) {
  std::string s(caminho);
  for (char& c : s)
    if (c == '\\') c = kSeparadorPasta;
  const bool unidade = s.size() >= 3 &&
                       ((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= 'a' && s[0] <= 'z')) &&
                       s[1] == ':' && s[2] == kSeparadorPasta;
  if (unidade) return PastaDoPrograma() + s.substr(3);
  return s;
}

std::string LerArquivo(const std::filesystem::path& arquivo) {
  std::ifstream in(arquivo, std::ios::binary);
  if (!in) throw EZeltException("Não foi possível abrir o arquivo: " + arquivo.string());
  std::ostringstream ss;
  ss << in.rdbuf();
  if (in.bad()) throw EZeltException("Não foi possível ler o arquivo: " + arquivo.string());
  return ss.str();
}

std::string LerArquivo(const std::filesystem::path& arquivo, std::size_t maximo) {
  std::ifstream in(arquivo, std::ios::binary);
  if (!in) throw EZeltException("Não foi possível abrir o arquivo: " + arquivo.string());
  std::string bytes;
  char bloco[65536];
  while (bytes.size() <= maximo && in) {
    const std::size_t falta = maximo + 1 - bytes.size();
    in.read(bloco, static_cast<std::streamsize>(std::min(falta, sizeof bloco)));
    bytes.append(bloco, static_cast<std::size_t>(in.gcount()));
  }
  if (in.bad()) throw EZeltException("Não foi possível ler o arquivo: " + arquivo.string());
  return bytes;
}

namespace {

constexpr std::string_view kMarcaTemporario = ".tmp-";
// Temporary files of a target are slots of fixed names, "<name>.tmp-0" to "<name>.tmp-7": the
// slot a write that died left behind is free (its lock died with it) and the next write of the
// same target takes it over, so leftovers never pile up and no write has to list the folder
// to find them (a cost that grew with the shop's history). Eight writers of one target at the
// same moment are more than any program here makes.
constexpr int kVagas = 8;

// Descriptors closed on every path, errors of close ignored: the data was made durable by
// fsync before, or the write already failed.
class TDescritor {
 public:
  explicit TDescritor(int fd) : FFd(fd) {}
  ~TDescritor() { Fechar(); }
  TDescritor(const TDescritor&) = delete;
  TDescritor& operator=(const TDescritor&) = delete;
  int Fd() const { return FFd; }
  int Soltar() {
    const int fd = FFd;
    FFd = -1;
    return fd;
  }
  void Fechar() {
    if (FFd >= 0) (void)::close(FFd);  // see the class comment
    FFd = -1;
  }

 private:
  int FFd;
};

// The slot opened, locked for this write and emptied; otherwise -errno: EWOULDBLOCK for
// another writer's (its lock held), EPERM for a file not this user's or not a plain one (a
// link planted there is never followed: ELOOP), the open's error for the rest. The lock is
// held until the rename, so no other writer touches the slot meanwhile.
int TomarVaga(const std::string& nome, mode_t modo) {
  for (;;) {
    TDescritor fd(::open(nome.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd.Fd() < 0) return -errno;
    if (::flock(fd.Fd(), LOCK_EX | LOCK_NB) != 0) return -EWOULDBLOCK;
    // Between the open and the lock the slot's last holder may have renamed this very file
    // over the target: only the file still under the slot's name is free to write.
    struct stat aberto {}, nomeado {};
    if (::fstat(fd.Fd(), &aberto) != 0) return -errno;
    if (::lstat(nome.c_str(), &nomeado) != 0 || aberto.st_dev != nomeado.st_dev ||
        aberto.st_ino != nomeado.st_ino)
      continue;
    if (!S_ISREG(aberto.st_mode) || aberto.st_uid != ::geteuid() || aberto.st_nlink != 1)
      return -EPERM;
    // A slot a dead write left may hold another mode and its bytes: narrowed and emptied
    // before anything of this write goes in.
    if (::fchmod(fd.Fd(), modo) != 0 || ::ftruncate(fd.Fd(), 0) != 0) return -errno;
    return fd.Soltar();
  }
}

// Makes the rename itself durable. A folder this process may write into but not open, or a
// file system that cannot sync a folder (EINVAL, ENOTSUP), keeps its renames as durable as it
// allows: that is no failure of this write. An I/O error is.
int SincronizarPasta(const std::filesystem::path& pasta) {
  TDescritor fd(::open(pasta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.Fd() < 0) return 0;
  if (::fsync(fd.Fd()) != 0 && errno != EINVAL && errno != ENOTSUP) return errno;
  return 0;
}

}  // namespace

void GravarArquivo(const std::filesystem::path& arquivo, std::string_view dados,
                   bool somenteDono, bool sincronizar) {
  const std::filesystem::path pasta =
      arquivo.parent_path().empty() ? std::filesystem::path(".") : arquivo.parent_path();
  const std::string alvo = arquivo.filename().string();
  const auto falha = [&](int erro) {
    return EZeltException("Não foi possível gravar o arquivo: " + arquivo.string() + " (" +
                          std::strerror(erro) + ")");
  };
  const mode_t modo = somenteDono ? 0600 : 0644;
  std::string nome;
  int vaga = -ENOENT;
  for (int i = 0; i < kVagas && vaga < 0; ++i) {
    nome = (pasta / (alvo + std::string(kMarcaTemporario) + std::to_string(i))).string();
    vaga = TomarVaga(nome, modo);
    // Only a slot of its own can be passed over; a folder that is missing, full or closed
    // to this user fails every slot alike.
    if (vaga < 0 && vaga != -EWOULDBLOCK && vaga != -EPERM && vaga != -ELOOP && vaga != -EACCES)
      break;
  }
  if (vaga < 0)
    throw EZeltException("Não foi possível criar o arquivo: " + arquivo.string() + " (" +
                         std::strerror(-vaga) + ")");
  TDescritor fd(vaga);

  int erro = 0;
  std::size_t escrito = 0;
  while (erro == 0 && escrito < dados.size()) {
    const ssize_t n = ::write(fd.Fd(), dados.data() + escrito, dados.size() - escrito);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      erro = n < 0 ? errno : EIO;
    else
      escrito += static_cast<std::size_t>(n);
  }
  // The data reaches the disk before the name points at it: after a power cut the target
  // holds the old bytes or the new ones, never a file of the new name and no content.
  if (erro == 0 && sincronizar && ::fsync(fd.Fd()) != 0) erro = errno;
  if (erro == 0 && std::rename(nome.c_str(), arquivo.c_str()) != 0) erro = errno;
  if (erro != 0) {
    (void)::unlink(nome.c_str());  // the old file, if any, is untouched
    throw falha(erro);
  }
  fd.Fechar();
  if (!sincronizar) return;
  if (const int e = SincronizarPasta(pasta); e != 0) throw falha(e);
}

}  // namespace zelt
