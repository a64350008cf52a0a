// platform/core/arquivos.cpp
// Folder rules and whole-file reads and writes; the durable replace of a file.
#include "platform/core/arquivos.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <new>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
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

std::string DescricaoDoErro(int erro) {
  const std::string texto = std::strerror(erro);
  if (erro == ENOSPC || erro == EDQUOT) return "disco cheio (" + texto + ")";
  return texto;
}

bool DiscoCheio(const std::filesystem::path& pasta, std::uintmax_t minimo) {
  struct statvfs s {};
  if (::statvfs(pasta.c_str(), &s) != 0) return false;
  return static_cast<std::uintmax_t>(s.f_bavail) * s.f_frsize < minimo;
}

namespace {

std::string NaturezaDoModo(mode_t modo) {
  if (S_ISFIFO(modo)) return "é uma FIFO (pipe nomeado), não um arquivo comum";
  if (S_ISDIR(modo)) return "é uma pasta, não um arquivo";
  if (S_ISCHR(modo) || S_ISBLK(modo)) return "é um dispositivo, não um arquivo comum";
  if (S_ISSOCK(modo)) return "é um socket, não um arquivo comum";
  return "não é um arquivo comum";
}

// Closes on every road out of the readers below.
struct TFdLeitura {
  int Fd;
  ~TFdLeitura() {
    if (Fd >= 0) ::close(Fd);
  }
};

std::string LerDoDescritor(int fd, const std::filesystem::path& arquivo, std::size_t maximo) {
  std::string bytes;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && st.st_size > 0 &&
      static_cast<std::uintmax_t>(st.st_size) <= maximo)
    bytes.reserve(static_cast<std::size_t>(st.st_size));
  char bloco[65536];
  while (bytes.size() <= maximo) {
    const std::size_t falta = maximo + 1 - bytes.size();
    const ssize_t n = ::read(fd, bloco, std::min(falta, sizeof bloco));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw EZeltException("Não foi possível ler o arquivo: " + arquivo.string());
    if (n == 0) break;
    bytes.append(bloco, static_cast<std::size_t>(n));
  }
  return bytes;
}

}  // namespace

std::string DescricaoDoArquivoNaoRegular(const std::filesystem::path& arquivo) {
  struct stat st {};
  if (::stat(arquivo.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return {};
  return NaturezaDoModo(st.st_mode);
}

int AbrirArquivoRegular(const std::filesystem::path& arquivo, int flags, unsigned modo) {
  // O_NONBLOCK makes the open of a FIFO return at once (or fail with ENXIO for writing) and a
  // device's open not wait on its line; the descriptor is judged before anything is read.
  const int fd = ::open(arquivo.c_str(), flags | O_NONBLOCK | O_CLOEXEC, static_cast<mode_t>(modo));
  if (fd < 0) {
    if (errno == ENXIO) errno = EINVAL;  // a FIFO without reader, opened for writing
    return -1;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    errno = EINVAL;
    return -1;
  }
  if ((flags & O_NONBLOCK) == 0) {
    const int atuais = ::fcntl(fd, F_GETFL);
    if (atuais >= 0) ::fcntl(fd, F_SETFL, atuais & ~O_NONBLOCK);
  }
  return fd;
}

int AbrirArquivoRegularOuFalhar(const std::filesystem::path& arquivo, int flags, unsigned modo) {
  const int fd = AbrirArquivoRegular(arquivo, flags, modo);
  if (fd >= 0) return fd;
  const int erro = errno;
  std::string motivo = erro == EINVAL ? DescricaoDoArquivoNaoRegular(arquivo) : std::string();
  if (motivo.empty()) motivo = erro == EINVAL ? "não é um arquivo comum" : DescricaoDoErro(erro);
  throw EZeltException("Não foi possível abrir o arquivo: " + arquivo.string() + " (" + motivo +
                       ")");
}

std::string LerArquivo(const std::filesystem::path& arquivo) {
  TFdLeitura f{AbrirArquivoRegularOuFalhar(arquivo, O_RDONLY)};
  return LerDoDescritor(f.Fd, arquivo, static_cast<std::size_t>(-1) - 1);
}

std::string LerArquivo(const std::filesystem::path& arquivo, std::size_t maximo) {
  TFdLeitura f{AbrirArquivoRegularOuFalhar(arquivo, O_RDONLY)};
  return LerDoDescritor(f.Fd, arquivo, maximo);
}

namespace {

std::atomic<unsigned> gModoDasPastas{0700};

}  // namespace

void DefinirPastasDoGrupo(bool grupo) { gModoDasPastas = grupo ? 0750 : 0700; }

unsigned ModoDasPastasNovas() { return gModoDasPastas; }

bool CriarPastas(const std::filesystem::path& pasta, std::error_code& ec) noexcept {
  ec.clear();
  const mode_t modo = static_cast<mode_t>(ModoDasPastasNovas());
  try {
    std::filesystem::path atual;
    for (const std::filesystem::path& parte : pasta) {
      atual /= parte;
      if (parte.empty() || parte == "/" || parte == "." || parte == "..") continue;
      // Made owner-only first, whatever the umask lets through, and only then given its mode:
      // no moment in which others may enter it.
      if (::mkdir(atual.c_str(), 0700) == 0) {
        if (::chmod(atual.c_str(), modo) != 0) {
          ec.assign(errno, std::generic_category());
          return false;
        }
        continue;
      }
      const int erro = errno;
      struct stat st {};
      if (erro == EEXIST && ::stat(atual.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
      ec.assign(erro == EEXIST ? ENOTDIR : erro, std::generic_category());
      return false;
    }
  } catch (const std::bad_alloc&) {
    ec = std::make_error_code(std::errc::not_enough_memory);
    return false;
  }
  return true;
}

void CriarPastas(const std::filesystem::path& pasta) {
  std::error_code ec;
  if (!CriarPastas(pasta, ec))
    throw EZeltException("Não foi possível criar a pasta: " + pasta.string() + " (" +
                         DescricaoDoErro(ec.value()) + ")");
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
    // O_NONBLOCK: a FIFO or a device left under the slot's name is passed over, never waited on.
    TDescritor fd(::open(nome.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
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
    // before anything of this write goes in. When that fails the slot goes: under this lock it
    // holds nothing of anyone's, and left behind it would lie in the folder beside the records.
    if (::fchmod(fd.Fd(), modo) != 0 || ::ftruncate(fd.Fd(), 0) != 0) {
      const int erro = errno;
      (void)::unlink(nome.c_str());  // a slot that cannot go now is taken over by the next write
      return -erro;
    }
    return fd.Soltar();
  }
}

// Errors of a slot's open that any other name in the same folder would meet too: the folder is
// missing, read-only, full or out of descriptors. Any other error is the slot's own (a folder,
// link, FIFO, socket or another user's file left under its name) and the next slot is tried.
bool ErroDaPasta(int erro) {
  switch (erro) {
    case ENOENT:
    case ENOTDIR:
    case EROFS:
    case ENOSPC:
    case EDQUOT:
    case EMFILE:
    case ENFILE:
    case ENAMETOOLONG:
    case ENOMEM:
    case EIO:
      return true;
    default:
      return false;
  }
}

// A temporary file of a name no other write uses ("<name>.tmp-<pid>-<n>"), created anew: for the
// rare folder whose every slot is taken by something that is not a writer's file. -errno when it
// cannot be created.
int VagaAvulsa(const std::filesystem::path& pasta, const std::string& alvo, mode_t modo,
               std::string& nome) {
  static std::atomic<unsigned> sequencia{0};
  for (int tentativa = 0; tentativa < 16; ++tentativa) {
    nome = (pasta / (alvo + std::string(kMarcaTemporario) + std::to_string(::getpid()) + "-" +
                     std::to_string(sequencia++)))
               .string();
    TDescritor fd(
        ::open(nome.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd.Fd() < 0) {
      if (errno == EEXIST) continue;
      return -errno;
    }
    if (::fchmod(fd.Fd(), modo) != 0) {
      const int erro = errno;
      (void)::unlink(nome.c_str());
      return -erro;
    }
    return fd.Soltar();
  }
  return -EEXIST;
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

std::vector<std::filesystem::path> RemoverTemporariosAbandonados(
    const std::filesystem::path& arquivo) {
  std::vector<std::filesystem::path> removidos;
  for (int i = 0; i < kVagas; ++i) {
    std::filesystem::path vaga = arquivo;
    vaga += std::string(kMarcaTemporario) + std::to_string(i);
    // Only a plain file of this user's that no write holds (its lock) is a dead write's.
    TDescritor fd(::open(vaga.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (fd.Fd() < 0 || ::fstat(fd.Fd(), &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_uid != ::geteuid() || ::flock(fd.Fd(), LOCK_EX | LOCK_NB) != 0)
      continue;
    if (::unlink(vaga.c_str()) == 0) removidos.push_back(vaga);
  }
  return removidos;
}

void GravarArquivo(const std::filesystem::path& arquivo, std::string_view dados,
                   bool somenteDono, bool sincronizar) {
  const std::filesystem::path pasta =
      arquivo.parent_path().empty() ? std::filesystem::path(".") : arquivo.parent_path();
  const std::string alvo = arquivo.filename().string();
  const auto falha = [&](int erro) {
    return EZeltException("Não foi possível gravar o arquivo: " + arquivo.string() + " (" +
                          DescricaoDoErro(erro) + ")");
  };
  const mode_t modo = somenteDono ? 0600 : 0644;
  std::string nome;
  int vaga = -ENOENT;
  for (int i = 0; i < kVagas && vaga < 0; ++i) {
    nome = (pasta / (alvo + std::string(kMarcaTemporario) + std::to_string(i))).string();
    vaga = TomarVaga(nome, modo);
    // Only a slot of its own can be passed over; a folder that is missing, full or closed
    // to this user fails every slot alike.
    if (vaga < 0 && ErroDaPasta(-vaga)) break;
  }
  // Whatever was left under the slots' names (folders, links, other users' files) never stops
  // the write: a name of its own takes their place.
  if (vaga < 0 && !ErroDaPasta(-vaga)) vaga = VagaAvulsa(pasta, alvo, modo, nome);
  if (vaga < 0)
    throw EZeltException("Não foi possível criar o arquivo: " + arquivo.string() + " (" +
                         DescricaoDoErro(-vaga) + ")");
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
