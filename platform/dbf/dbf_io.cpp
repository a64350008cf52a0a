// platform/dbf/dbf_io.cpp
#include "platform/dbf/dbf_io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/core/arquivos.hpp"
#include "platform/dbf/dbf_erros.hpp"
#include "platform/dbf/travas_ofd.hpp"

namespace zelt {

// Wraps the system's file calls for the database files: exact reads and writes at a position,
// creation, opening, renaming, truncation, syncing, file times and a one-byte lock held by an
// object. A failing call generally becomes an EZeltDbfException with the caller's message, the
// path and the system's reason. Functions that write, create, remove, rename or truncate call
// AntesDeAlterarArquivo before they act. File times pass through GTempoDeEscrita when it is set,
// so code that compares them sees the adjusted values everywhere.
struct timespec TempoDeEscrita(const struct stat& st) {
  struct timespec t = st.st_mtim;
  if (GTempoDeEscrita != nullptr) GTempoDeEscrita(t);
  return t;
}

// Uses the same hook as TempoDeEscrita, so both times are adjusted alike.
struct timespec TempoDeMudanca(const struct stat& st) {
  struct timespec t = st.st_ctim;
  if (GTempoDeEscrita != nullptr) GTempoDeEscrita(t);
  return t;
}

// True only when the second time is later by less than a millisecond. From 10.999999900 to
// 11.000000100 the step is 1000000000 - 999999800 = 200 ns, which passes; equal times, a step
// backwards or a longer gap do not.
bool TemposDistinguemEscritas(const struct timespec& antes, const struct timespec& depois) {
  const std::int64_t passo = (static_cast<std::int64_t>(depois.tv_sec) - antes.tv_sec) * 1000000000 +
                             (depois.tv_nsec - antes.tv_nsec);
  return passo > 0 && passo < 1000000;
}

// Inode, size and time come from one fstat, so they describe the same moment; the inode tells a
// replaced file from one changed in place.
TEstadoDeArquivo EstadoDoArquivo(int fd, const std::filesystem::path& arquivo, const TTextosArquivo& textos) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) throw EZeltDbfException(textos.FalhaLeitura, arquivo, std::strerror(errno));
  const struct timespec t = TempoDeEscrita(st);
  return {static_cast<std::uint64_t>(st.st_ino), static_cast<std::uint64_t>(st.st_size), t.tv_sec, t.tv_nsec};
}

TRelogioDaPasta RelogioDaPasta(std::initializer_list<int> fds, const std::filesystem::path& arquivo) {
  if (GRelogioDaPasta != nullptr) return GRelogioDaPasta(arquivo);
  struct stat st {};
  // A nonzero nanosecond part shows that fractions of a second are kept. A zero may be chance, so
  // the next descriptor and then the folder are asked; negative descriptors are skipped.
  for (const int fd : fds)
    if (fd >= 0 && ::fstat(fd, &st) == 0 && TempoDeEscrita(st).tv_nsec != 0) return TRelogioDaPasta::Fino;
  // A bare file name has no parent path, and an empty path cannot be queried, hence ".".
  const std::filesystem::path pasta = arquivo.has_parent_path() ? arquivo.parent_path() : std::filesystem::path(".");
  if (::stat(pasta.c_str(), &st) == 0 && TempoDeEscrita(st).tv_nsec != 0) return TRelogioDaPasta::Fino;
  return TRelogioDaPasta::Segundos;
}

std::uint64_t TamanhoDoArquivo(int fd, const std::filesystem::path& arquivo, const TTextosArquivo& textos) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) throw EZeltDbfException(textos.FalhaLeitura, arquivo, std::strerror(errno));
  return static_cast<std::uint64_t>(st.st_size);
}

// Reads at pos without moving the descriptor's offset. It either fills all n bytes or raises, and
// after a failure destino may be partly filled.
void LerExato(int fd, std::uint64_t pos, char* destino, std::size_t n, const std::filesystem::path& arquivo,
              const TTextosArquivo& textos) {
  while (n > 0) {
    const ssize_t r = ::pread(fd, destino, n, static_cast<off_t>(pos));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) throw EZeltDbfException(textos.FalhaLeitura, arquivo, std::strerror(errno));
    // The file ended before n bytes came, which is reported as damage, with the byte where it
    // stopped, rather than as a read failure.
    if (r == 0) throw EZeltDbfException(textos.Danificado, arquivo, "fim do arquivo no byte " + std::to_string(pos));
    destino += r;
    pos += static_cast<std::uint64_t>(r);
    n -= static_cast<std::size_t>(r);
  }
}

// A write may take only part of the data, so the loop goes on with the rest. If a later round
// fails, the bytes already written stay in the file.
void GravarExato(int fd, std::uint64_t pos, std::string_view dados, const std::filesystem::path& arquivo,
                 const TTextosArquivo& textos) {
  AntesDeAlterarArquivo();
  while (!dados.empty()) {
    const ssize_t r = ::pwrite(fd, dados.data(), dados.size(), static_cast<off_t>(pos));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) throw EZeltDbfException(textos.FalhaGravacao, arquivo, std::strerror(errno));
    dados.remove_prefix(static_cast<std::size_t>(r));
    pos += static_cast<std::uint64_t>(r);
  }
}

int CriarArquivoNovo(const std::filesystem::path& arquivo, const std::string& falha, bool substituir) {
  // Removes only the name: a program that has the old file open keeps its contents.
  if (substituir) RemoverNome(arquivo, falha);
  AntesDeAlterarArquivo();
  // O_EXCL makes creation fail if the name exists, even if another program made it just after the
  // removal above. The caller owns the descriptor.
  const int fd = ::open(arquivo.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) throw EZeltDbfException(errno == EEXIST ? "Tabela já existe" : falha, arquivo, std::strerror(errno));
  return fd;
}

int AbrirArquivoDaPasta(const std::filesystem::path& arquivo, int flags, const char* falha,
                        const char* naoEncontrado) {
  const int fd = AbrirArquivoRegular(arquivo, flags, 0644);
  if (fd >= 0) return fd;
  // Kept at once, since later calls may change errno.
  const int erro = errno;
  if (erro == ENOENT) {
    // A null naoEncontrado makes a missing file an ordinary answer, -1; other failures still
    // raise.
    if (naoEncontrado == nullptr) return -1;
    throw EZeltDbfException(naoEncontrado, arquivo);
  }
  if (erro == EINVAL || erro == EISDIR) {  // a folder opened for writing fails before it is judged
    const std::string natureza = DescricaoDoArquivoNaoRegular(arquivo);
    throw EZeltDbfException(kNaoEArquivoComum, arquivo,
                            natureza.empty() ? "não é um arquivo comum" : natureza);
  }
  throw EZeltDbfException(falha, arquivo, std::strerror(erro));
}

void RemoverNome(const std::filesystem::path& arquivo, const std::string& falha) {
  AntesDeAlterarArquivo();
  // A name that is already gone counts as removed.
  if (::unlink(arquivo.c_str()) != 0 && errno != ENOENT)
    throw EZeltDbfException(falha, arquivo, std::strerror(errno));
}

// The rename replaces an existing target in one step, and syncing the folder then makes the new
// name last. The file's contents are not synced here; a caller that needs them durable syncs them
// first.
void RenomearDuravel(const std::filesystem::path& de, const std::filesystem::path& para, const std::string& falha) {
  AntesDeAlterarArquivo();
  if (std::rename(de.c_str(), para.c_str()) != 0) throw EZeltDbfException(falha, de, std::strerror(errno));
  const std::filesystem::path pasta = para.has_parent_path() ? para.parent_path() : std::filesystem::path(".");
  const int fd = ::open(pasta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;  // a folder this user cannot open keeps its renames as durable as it can
  const int r = ::fsync(fd);
  // Saved before close, which may overwrite it.
  const int erro = errno;
  ::close(fd);
  // Some file systems cannot sync a folder and answer with these two codes, which are accepted. On
  // any other error the exception comes after the rename has already happened.
  if (r != 0 && erro != EINVAL && erro != ENOTSUP) throw EZeltDbfException(falha, para, std::strerror(erro));
}

// A size beyond the current end lengthens the file with zero bytes.
void Truncar(int fd, std::uint64_t tamanho, const std::filesystem::path& arquivo, const std::string& falha) {
  AntesDeAlterarArquivo();
  if (::ftruncate(fd, static_cast<off_t>(tamanho)) != 0) throw EZeltDbfException(falha, arquivo, std::strerror(errno));
}

void Sincronizar(int fd, const std::filesystem::path& arquivo, const std::string& falha) {
  if (::fsync(fd) != 0) throw EZeltDbfException(falha, arquivo, std::strerror(errno));
  // Reached only when the sync succeeded.
  AposSincronizar(fd);
}

// Holds one byte locked for the object's lifetime. The descriptor is borrowed, so it must stay
// open until the destructor runs; if locking raises, no object exists and nothing is released.
TTravaTemporaria::TTravaTemporaria(int fd, off_t byte, const std::filesystem::path& arquivo)
    : FFd(fd), FByte(byte), FArquivo(arquivo) {
  TravarFaixa(FFd, TTipoTrava::Escrita, FByte, 1, true, FArquivo);
}

TTravaTemporaria::~TTravaTemporaria() {
  // An exception leaving a destructor would end the program, so it stops here.
  try {
    TravarFaixa(FFd, TTipoTrava::Liberar, FByte, 1, false, FArquivo);
  } catch (...) {
    // Releasing a lock this file holds does not fail; closing the file drops it anyway.
  }
}

}  // namespace zelt
