// platform/core/diario.hpp
// What every journal shares: the note by which a change of several files (a Copy over a table,
// a structure change, an import's writing step) is finished or undone after a kill. A journal
// is text of whole lines; its last line is the seal: a mark of its kind ("fim\t", "FIM ")
// followed by the SHA-256 (hex) of every byte before that line. It is read back only from a
// regular file under that very name: a symbolic link is never followed (it may lead anywhere,
// and a journal says what to rename and remove), a FIFO, folder or device is never opened; and
// never past its kind's bound: a journal is small, anything longer is no journal and is not read
// into memory. What the seal cannot tell (whether each name it holds is one of its own change's
// files) is each kind's check; this part knows nothing of names.
//   GravarDiario(rascunho, SelarDiario("ZELT-COPIA\t2\ndestino\tX.DBF\tX.tmp-copy.DBF\n", "fim\t"));
//   const TDiarioSelado d = LerDiarioSelado(pasta / "X.tmp-copy.JNL", 64 * 1024, "fim\t");
//   if (d.Estado == TEstadoDoDiario::Inteiro) Aplicar(d.Texto);  // the lines before the seal
// A journal of whole lines without a seal line comes back SemSelo with its text: the journal of
// an older layout (written before journals were sealed), which its kind reads only where every
// name it holds checks out, or a sealed one cut short at a line's end, which its kind refuses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace zelt {

enum class TEstadoDoDiario {
  Inteiro,     // sealed and whole: Texto holds the lines before the seal
  SemSelo,     // whole lines and no seal line: Texto holds them all
  Ausente,     // nothing under the name
  Ligacao,     // a symbolic link: never followed
  NaoComum,    // a FIFO, a folder, a device or a socket: never opened
  Grande,      // longer than the bound: Tamanho is what was found, no byte past the bound read
  Cortado,     // empty, or its last line unended: cut short
  SeloErrado,  // the seal does not match the bytes before it: damaged
  Ilegivel,    // the system refused the read (permission, I/O error): Detalhe says why
};

struct TDiarioSelado {
  TEstadoDoDiario Estado = TEstadoDoDiario::Ausente;
  // Inteiro: the lines before the seal; SemSelo: every line; Cortado, SeloErrado: the text as
  // read, for a message to name what it can (never to be obeyed).
  std::string Texto;
  std::uint64_t Tamanho = 0;  // the file's size as found
  std::string Detalhe;        // Ilegivel: the system's reason
};

// The lines with their seal line added: marca, the digest, "\n". linhas end with "\n".
std::string SelarDiario(std::string_view linhas, std::string_view marca);

// The journal under that name, judged as above; reads at most maximo + 1 bytes of it.
TDiarioSelado LerDiarioSelado(const std::filesystem::path& arquivo, std::size_t maximo,
                              std::string_view marca);

// The seal judged on a text in memory (the same rules, without the file's): Inteiro with the
// lines before the seal, SemSelo, Cortado or SeloErrado.
TDiarioSelado ConferirSelo(std::string texto, std::string_view marca);

}  // namespace zelt
