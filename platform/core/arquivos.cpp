// platform/core/arquivos.cpp
#include "platform/core/arquivos.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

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

void GravarArquivo(const std::filesystem::path& arquivo, std::string_view dados,
                   bool somenteDono) {
  const std::filesystem::path pasta = arquivo.parent_path();
  const std::string modelo = ((pasta.empty() ? std::filesystem::path(".") : pasta) /
                              (arquivo.filename().string() + ".tmp-XXXXXX"))
                                 .string();
  std::vector<char> nome(modelo.begin(), modelo.end());
  nome.push_back('\0');
  int fd = ::mkstemp(nome.data());  // created 0600: never readable by others, even briefly
  if (fd < 0)
    throw EZeltException("Não foi possível criar o arquivo: " + arquivo.string() + " (" +
                         std::strerror(errno) + ")");
  bool ok = true;
  int erro = 0;
  std::size_t escrito = 0;
  while (ok && escrito < dados.size()) {
    ssize_t n = ::write(fd, dados.data() + escrito, dados.size() - escrito);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      erro = n < 0 ? errno : EIO;
    } else {
      escrito += static_cast<std::size_t>(n);
    }
  }
  if (ok && !somenteDono && ::fchmod(fd, 0644) != 0) {
    ok = false;
    erro = errno;
  }
  if (::close(fd) != 0 && ok) {
    ok = false;
    erro = errno;
  }
  if (ok && std::rename(nome.data(), arquivo.c_str()) != 0) {
    ok = false;
    erro = errno;
  }
  if (!ok) {
    ::unlink(nome.data());
    throw EZeltException("Não foi possível gravar o arquivo: " + arquivo.string() + " (" +
                         std::strerror(erro) + ")");
  }
}

}  // namespace zelt
