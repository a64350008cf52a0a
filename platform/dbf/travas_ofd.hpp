// platform/dbf/travas_ofd.hpp
// Byte-range locks on open file descriptions (fcntl F_OFD_SETLK). Unlike classic POSIX record
// locks they belong to the open file, not to the process: closing another descriptor of the
// same file in the same process does not drop them, and two opens of one table inside one
// process exclude each other just as two programs do.
//
// Where the table layer locks (offsets in the table file, far beyond any real data so that a
// lock never blocks a read by a program that honours locks as mandatory):
//   kTravaAbertura       one byte: read lock for a shared open, write lock for an exclusive one
//   kTravaReparo         one byte: write lock while a shared open holds the table alone for a
//                        moment to mend what a dead program left (TDbfTabela::SozinhaNaTabela);
//                        an open that finds the table held exclusively then waits for it (a
//                        while at most) and tries again, as for any short lock
//   kTravaBase           one byte: the header (earlier versions took it around appends)
//   kTravaBase + n       record n (1 <= n < kTravaBase); the lock of record count + 1 is an
//                        append in progress: its holder writes the record, then the count
//   kTravaBase + 1 ...   the whole range of records: the file lock
// The memo file uses kTravaBase for its header (block allocation); an index bag (.cdx) uses
// kTravaBase as its index lock, kTravaBase + 1 for the commands in progress (read locks of
// the programs whose command holds the bag's mark), kTravaBase + 2 ... + 65 for the writers
// behind a shared mark (one write lock each: dbf_cdx_arvore.hpp), and kTravaAbertura as a
// table does (a read lock while a program has the bag open).
// Every program of the system uses these offsets, so they exclude one another.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>

namespace zelt {

inline constexpr off_t kTravaBase = 1000000000;
inline constexpr off_t kTravaAbertura = 2000000000;
inline constexpr off_t kTravaReparo = kTravaAbertura + 1;
inline constexpr off_t kTravaRegistros = kTravaBase - 1;  // length of the file lock's range

enum class TTipoTrava { Leitura, Escrita, Liberar };

// Takes (or releases) a lock on [inicio, inicio + tamanho). esperar false: false at once when
// another open file holds a conflicting lock; true: waits for it. Any other failure (a file
// system without lock support, a descriptor not open for writing under a write lock) raises
// EZeltDbfException naming arquivo.
bool TravarFaixa(int fd, TTipoTrava tipo, off_t inicio, off_t tamanho, bool esperar,
                 const std::filesystem::path& arquivo);

// Whether the lock that another open file holds on the byte `byte` covers more than that byte
// (a file lock rather than one record's); false when none holds it any more.
bool TravaMaiorQueUmRegistro(int fd, off_t byte, const std::filesystem::path& arquivo);

}  // namespace zelt
