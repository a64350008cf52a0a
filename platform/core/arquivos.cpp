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
constexpr std::size_t kSufixoMkstemp = 6;  // the XXXXXX that mkstemp fills
// A temporary file this old whose writer holds no lock on it was left by a write that died
// (power cut, killed process). The age keeps a sweep off a file another process has only just
// created and not yet locked.
constexpr auto kIdadeAbandonado = std::chrono::seconds(60);

// Descriptors closed on every path, errors of close ignored: the data was made durable by
// fsync before, or the write already failed.
class TDescritor {
 public:
  explicit TDescritor(int fd) : FFd(fd) {}
  ~TDescritor() { Fechar(); }
  TDescritor(const TDescritor&) = delete;
  TDescritor& operator=(const TDescritor&) = delete;
  int Fd() const { return FFd; }
  void Fechar() {
    if (FFd >= 0) (void)::close(FFd);  // see the class comment
    FFd = -1;
  }

 private:
  int FFd;
};

bool TemporarioDe(std::string_view nome, std::string_view alvo) {
  return nome.size() == alvo.size() + kMarcaTemporario.size() + kSufixoMkstemp &&
         nome.substr(0, alvo.size()) == alvo &&
         nome.substr(alvo.size(), kMarcaTemporario.size()) == kMarcaTemporario;
}

// Temporary files of earlier writes of the same target that died before their rename: no
// process holds their lock and they are older than kIdadeAbandonado. Best effort: a file that
// cannot be examined is left where it is.
void RemoverTemporariosAbandonados(const std::filesystem::path& pasta, const std::string& alvo) {
  std::error_code ec;
  const auto limite = std::filesystem::file_time_type::clock::now() - kIdadeAbandonado;
  for (const auto& e : std::filesystem::directory_iterator(pasta, ec)) {
    const std::string nome = e.path().filename().string();
    if (!TemporarioDe(nome, alvo) || !e.is_regular_file(ec)) continue;
    if (e.last_write_time(ec) > limite || ec) continue;
    TDescritor fd(::open(e.path().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.Fd() < 0 || ::flock(fd.Fd(), LOCK_EX | LOCK_NB) != 0) continue;  // a live writer
    (void)::unlink(e.path().c_str());  // another sweep may have been first: nothing to do then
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
                   bool somenteDono) {
  const std::filesystem::path pasta =
      arquivo.parent_path().empty() ? std::filesystem::path(".") : arquivo.parent_path();
  const std::string alvo = arquivo.filename().string();
  const auto falha = [&](int erro) {
    return EZeltException("Não foi possível gravar o arquivo: " + arquivo.string() + " (" +
                          std::strerror(erro) + ")");
  };
  RemoverTemporariosAbandonados(pasta, alvo);

  std::string nome = (pasta / (alvo + std::string(kMarcaTemporario) + "XXXXXX")).string();
  // Created 0600: never readable by others, even briefly.
  TDescritor fd(::mkostemp(nome.data(), O_CLOEXEC));
  if (fd.Fd() < 0)
    throw EZeltException("Não foi possível criar o arquivo: " + arquivo.string() + " (" +
                         std::strerror(errno) + ")");
  // Held until the rename: a sweep of another writer leaves this file alone.
  (void)::flock(fd.Fd(), LOCK_EX | LOCK_NB);  // a fresh file no one else has opened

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
  if (erro == 0 && !somenteDono && ::fchmod(fd.Fd(), 0644) != 0) erro = errno;
  // The data reaches the disk before the name points at it: after a power cut the target
  // holds the old bytes or the new ones, never a file of the new name and no content.
  if (erro == 0 && ::fsync(fd.Fd()) != 0) erro = errno;
  if (erro == 0 && std::rename(nome.c_str(), arquivo.c_str()) != 0) erro = errno;
  if (erro != 0) {
    (void)::unlink(nome.c_str());  // the old file, if any, is untouched
    throw falha(erro);
  }
  fd.Fechar();
  if (const int e = SincronizarPasta(pasta); e != 0) throw falha(e);
}

}  // namespace zelt
