// platform/dbf/dbf_io.hpp
// Whole reads and writes at an offset, and a lock held for one block of work, shared by the
// table and memo files. A read that meets the end of the file early is a damaged file, never a
// short read; failures raise EZeltDbfException naming the file with the caller's texts.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>

namespace zelt {

// The words of one kind of file in its failures.
struct TTextosArquivo {
  const char* FalhaLeitura;  // "Falha ao ler a tabela"
  const char* FalhaGravacao;
  const char* Danificado;    // "Tabela truncada": the file ends before the data it announces
};

inline constexpr TTextosArquivo kTextosTabela{"Falha ao ler a tabela", "Falha ao gravar a tabela", "Tabela truncada"};
inline constexpr TTextosArquivo kTextosMemo{"Falha ao ler o arquivo de memo", "Falha ao gravar o arquivo de memo",
                                            "Arquivo de memo inválido"};

std::uint64_t TamanhoDoArquivo(int fd, const std::filesystem::path& arquivo, const TTextosArquivo& textos);
void LerExato(int fd, std::uint64_t pos, char* destino, std::size_t n, const std::filesystem::path& arquivo,
              const TTextosArquivo& textos);
void GravarExato(int fd, std::uint64_t pos, std::string_view dados, const std::filesystem::path& arquivo,
                 const TTextosArquivo& textos);

// A file as the file system tells it (fstat): inode, size and time of last write. Two equal
// states of a file say nobody wrote it in between, but for a write in the same step of the file
// system's clock that left the size as it was.
struct TEstadoDeArquivo {
  std::uint64_t Inode = 0;
  std::uint64_t Tamanho = 0;
  std::int64_t Segundos = 0;
  std::int64_t Nanos = 0;
  bool operator==(const TEstadoDeArquivo&) const = default;
};
TEstadoDeArquivo EstadoDoArquivo(int fd, const std::filesystem::path& arquivo, const TTextosArquivo& textos);

// A file's time of last write as this layer reads it. GTempoDeEscrita, when set, changes it
// first: tests show the layer the times a kernel that stamps writes with its last clock tick
// (Linux before multigrain times, Debian 12's among them) or a whole-second file system would
// give, on any disk.
using TTempoDeEscrita = void (*)(struct timespec& tempo);
inline TTempoDeEscrita GTempoDeEscrita = nullptr;
struct timespec TempoDeEscrita(const struct stat& st);
// The same for the time of the last change of the file's state (its ctime).
struct timespec TempoDeMudanca(const struct stat& st);

// Whether two times of last write of one file, the second given to a write made right after a
// look at the first, show a clock that tells writes apart: the second later by less than a
// millisecond (a clock tick of the coarsest kernels is a whole one, so a step of the tick between
// the two never passes for it). Only then does a write of another program after a look of ours
// carry a time of its own; a clock that has not shown it may give both one time, whatever digits
// its times carry.
bool TemposDistinguemEscritas(const struct timespec& antes, const struct timespec& depois);

// How finely the file system keeps a folder's times of last write. Whole seconds (ext4 made with
// 128-byte inodes, ext3, FAT's two seconds, many network shares): a write in the second of an
// earlier look leaves the time as it was, so there "the same time and size" never says "nobody
// wrote", and a state is vouched for only once the clock has passed its second.
enum class TRelogioDaPasta { Fino, Segundos };
// Told once per open from the times the file system gives the files (descriptors) and their
// folder: a file system of fine times gives a time of whole seconds by a chance of one in a
// billion each, so any time with nanoseconds says fine; all of them whole says seconds (a
// table copied from an archive that kept whole seconds is taken for coarse until a write of
// ours: the safe side). GRelogioDaPasta, when set, answers instead (tests of either clock on
// any disk).
TRelogioDaPasta RelogioDaPasta(std::initializer_list<int> fds, const std::filesystem::path& arquivo);
using TDetectorDeRelogio = TRelogioDaPasta (*)(const std::filesystem::path& arquivo);
inline TDetectorDeRelogio GRelogioDaPasta = nullptr;

// Cuts a file to a size (grows it with zeros when shorter).
void Truncar(int fd, std::uint64_t tamanho, const std::filesystem::path& arquivo, const std::string& falha);

// Every change this layer makes to a file or a folder (a write, a cut, a new name, a name
// removed) passes here first. Empty in the programs; a test sets it to stop a program dead
// at a chosen change and then checks what the next open makes of the files.
using TAntesDeAlterarArquivo = void (*)();
inline TAntesDeAlterarArquivo GAntesDeAlterarArquivo = nullptr;
inline void AntesDeAlterarArquivo() {
  if (GAntesDeAlterarArquivo != nullptr) GAntesDeAlterarArquivo();
}

// Every sync this layer makes of a file's data passes here once it succeeded, with the file's
// descriptor. Empty in the programs; a test of power cuts keeps each file's content as of its
// last sync, to put it back as the disk would hold it after the cut.
using TAposSincronizar = void (*)(int fd);
inline TAposSincronizar GAposSincronizar = nullptr;
inline void AposSincronizar(int fd) {
  if (GAposSincronizar != nullptr) GAposSincronizar(fd);
}

// A file made new under a name: with substituir the name's old directory entry goes first (a
// link among them: only the link, never the file it leads to, which may be another table's);
// then the file is created exclusively (O_CREAT | O_EXCL) with no link followed, mode 0644.
// Answers the descriptor; raises EZeltDbfException(falha, arquivo, reason), or "Tabela já
// existe" when something still has the name.
int CriarArquivoNovo(const std::filesystem::path& arquivo, const std::string& falha, bool substituir = true);
// Opens a file of a table folder (a table, its memo file or bag, a work file, a journal) where a
// regular file is expected: a FIFO, a device or a folder under the name is refused at once,
// never waited on (AbrirArquivoRegular). Raises EZeltDbfException: naoEncontrado for a missing
// name (without it: answers -1), kNaoEArquivoComum with what the name is for one that is no
// regular file, else falha with the system's reason.
inline constexpr const char* kNaoEArquivoComum = "Não foi possível abrir o arquivo";
int AbrirArquivoDaPasta(const std::filesystem::path& arquivo, int flags, const char* falha,
                        const char* naoEncontrado = nullptr);
// Removes the directory entry of a name (a link: only the link); a missing name is no failure.
void RemoverNome(const std::filesystem::path& arquivo, const std::string& falha);
// Renames de over para and makes the rename durable (the folder is flushed).
void RenomearDuravel(const std::filesystem::path& de, const std::filesystem::path& para, const std::string& falha);
// Flushes a file's data to the disk.
void Sincronizar(int fd, const std::filesystem::path& arquivo, const std::string& falha);

// A write lock on one byte, waited for, and released however the block ends.
class TTravaTemporaria {
 public:
  TTravaTemporaria(int fd, off_t byte, const std::filesystem::path& arquivo);
  ~TTravaTemporaria();
  TTravaTemporaria(const TTravaTemporaria&) = delete;
  TTravaTemporaria& operator=(const TTravaTemporaria&) = delete;

 private:
  int FFd;
  off_t FByte;
  const std::filesystem::path& FArquivo;
};

}  // namespace zelt
