// apps/email/ufuncoes.cpp
#include "apps/email/ufuncoes.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

namespace zelt::email {

bool TextoEmBranco(std::string_view texto) {
  // An empty range satisfies all_of, so an empty text needs no test of its own.
  return std::all_of(texto.begin(), texto.end(), [](char c) { return c == ' '; });
}

std::string MotivoParaNaoAnexar(const std::string& arquivo, const std::vector<std::string>& lista) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // Links are followed, so a link to a regular file passes and a dangling one counts as missing;
  // with ec given, a failed lookup does not throw.
  const fs::file_status status = fs::status(arquivo, ec);
  if (!fs::exists(status)) return "o arquivo não existe";
  if (fs::is_directory(status)) return "é uma pasta, não um arquivo";
  if (!fs::is_regular_file(status)) return "não é um arquivo comum";
  // Opened as the send will open it: a file this process may not read would fail the send.
  const int fd = ::open(arquivo.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return errno == EACCES ? "sem permissão de leitura" : "o arquivo não pôde ser aberto";
  ::close(fd);
  for (const std::string& outro : lista) {
    // Equal text settles it without touching the disk; equivalent then catches another path or
    // link to the same file, and yields false for a listed file deleted since.
    if (outro == arquivo || fs::equivalent(outro, arquivo, ec)) return "já está na lista de anexos";
  }
  return {};
}

}  // namespace zelt::email
