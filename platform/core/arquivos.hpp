// platform/core/arquivos.hpp
// File and folder rules shared by every layer: the program's own folder, a folder text ended
// with the platform separator, the reading of Windows-style paths from old settings files, and
// whole-file reads and writes.
//   PastaDoPrograma()                        // "/opt/nfce/" (always ends with "/")
//   CaminhoDaPlataforma("C:\\NFCe\\Base")   // PastaDoPrograma() + "NFCe/Base"
//   CaminhoDaPlataforma("docs\\xml")        // "docs/xml"
//   IncluirSeparador(" /tmp/x ")             // "/tmp/x/": trimmed, then ended with "/"
// PastaDoPrograma reads /proc/self/exe once and falls back to the working folder when that link
// cannot be read. LerArquivo and GravarArquivo raise EZeltException naming the file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zelt {

inline constexpr char kSeparadorPasta = '/';

// The folder of the running program file, ended with "/".
std::string PastaDoPrograma();

// Trims the text and ends it with "/" unless it is empty.
std::string IncluirSeparador(std::string_view pasta);

// A path on a Windows drive ("C:\x", "d:/x") becomes the same path below the program's folder;
// every backslash becomes "/". Any other text is returned with its backslashes turned to "/".
std::string CaminhoDaPlataforma(std::string_view caminho);

// Opens a file where a regular file is expected: a FIFO, a device, a socket or a folder under
// that name is refused at once, never waited on (the open itself does not block: O_NONBLOCK,
// dropped again once the file is known to be regular). flags are open(2)'s (O_CLOEXEC is
// added). Answers the descriptor, or -1 with errno set (EINVAL for a name that is no regular
// file; see DescricaoDoArquivoNaoRegular for the shop's words).
int AbrirArquivoRegular(const std::filesystem::path& arquivo, int flags, unsigned modo = 0600);
// The same, raising EZeltException "Não foi possível abrir o arquivo: <file> (<reason>)", the
// reason of a name that is no regular file saying what it is ("é uma FIFO", "é uma pasta"...).
int AbrirArquivoRegularOuFalhar(const std::filesystem::path& arquivo, int flags,
                                unsigned modo = 0600);
// What stands under that name when it is no regular file ("é uma FIFO (pipe nomeado), não um
// arquivo comum"); empty for a regular file or a name that does not exist.
std::string DescricaoDoArquivoNaoRegular(const std::filesystem::path& arquivo);

// The whole file as bytes. Both refuse a name that is no regular file (AbrirArquivoRegular).
std::string LerArquivo(const std::filesystem::path& arquivo);
// The whole file as bytes, never more than maximo + 1 of them: a file that grew past maximo
// after its size was checked comes back longer than maximo, for the caller's bound to refuse,
// without being read whole.
std::string LerArquivo(const std::filesystem::path& arquivo, std::size_t maximo);

// The folders the programs make for their records (proofs, PDFs, saved requests and answers)
// are created with a mode of their own whatever the process's umask: owner-only (0700), or
// 0750 once DefinirPastasDoGrupo(true) says the shop shares them with the program user's group
// (its members read, only the owner writes). Folders that exist keep the mode they have.
void DefinirPastasDoGrupo(bool grupo);
unsigned ModoDasPastasNovas();  // 0700 or 0750
// std::filesystem::create_directories with that mode for each folder it creates; a name that
// exists and is no folder (nor a link to one) fails. The first raises EZeltException
// ("Não foi possível criar a pasta: <pasta> (<reason>)"), the second only reports.
void CriarPastas(const std::filesystem::path& pasta);
bool CriarPastas(const std::filesystem::path& pasta, std::error_code& ec) noexcept;

// Replaces the file with the bytes, durably: they go to a temporary file in the same folder
// (a slot "<name>.tmp-0" … "<name>.tmp-7", created 0600 and locked by this write; when every
// slot is taken by something that is no writer's file, such as a folder or a link of that
// name, a name of its own "<name>.tmp-<pid>-<n>"), which is
// flushed to the disk (fsync) before it is renamed over the target, and the folder is flushed
// after the rename. A power cut or a failed write leaves the old file or the new one, never a
// mix or an empty file; the temporary file of a failed write is removed, and one that a write
// which died left behind is taken over by the next write of the same target, so the cost of a
// write does not depend on what else the folder holds. somenteDono true gives mode 0600 (files
// that may hold secrets or personal data), false 0644. The folder must exist.
// sincronizar false leaves out both fsyncs: the file still appears whole or not at all, but a
// power cut may lose it; for records that are no proof of anything (saved requests and answers),
// so that writing them does not wait for the disk.
void GravarArquivo(const std::filesystem::path& arquivo, std::string_view dados,
                   bool somenteDono = true, bool sincronizar = true);

// Removes the temporary files that writes of the target which died left ("<name>.tmp-0" …
// "<name>.tmp-7": plain files of this user that no write holds), which the next write of the
// same target would otherwise take over; answers them.
std::vector<std::filesystem::path> RemoverTemporariosAbandonados(
    const std::filesystem::path& arquivo);

// The reason of a failed file operation for the shop's messages: the system's text, said
// plainly first when the disk is full ("disco cheio (No space left on device)"), the case the
// till's user can put right.
std::string DescricaoDoErro(int erro);
// Whether the file system of that folder has less than minimo bytes free for this user (a
// folder that cannot be asked counts as not full).
bool DiscoCheio(const std::filesystem::path& pasta, std::uintmax_t minimo = 64 * 1024);

}  // namespace zelt
