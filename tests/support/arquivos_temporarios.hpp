// tests/support/arquivos_temporarios.hpp
// Files for tests that touch the disk: a scratch folder of the test's own, removed with all it
// holds when the object goes, and whole-file reading and writing as bytes. Each folder gets a
// name no other test program running side by side (ctest -j) can take; creating one that
// fails raises std::runtime_error, so a test never writes into a shared place by mistake.
//   PastaDescartavel pasta("zelt_ibge");
//   GravarArquivo(pasta / "entrada.xml", "<a/>");
//   LerArquivo(pasta / "entrada.xml");   // "<a/>"
// Scratch folders hold copies of the test PKI's keys, so none may outlive its process on any
// path. A normal end (return, exit, a failed assertion, an exception) removes the folder with
// its object. A process that dies without unwinding (abort, a sanitizer report, a signal, the
// ctest time-out) cannot: beside each folder lies a lock file ("<folder>.zelt-em-uso") that its
// process keeps locked (flock) while it lives, and the first scratch folder a later process
// makes sweeps away every folder of the same root whose lock nobody holds any more.
#pragma once

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

namespace zelt::teste {

namespace pasta_detalhe {

// The lock file beside a scratch folder: its presence marks the folder as one of ours.
inline constexpr std::string_view kTrava = ".zelt-em-uso";

inline std::filesystem::path TravaDe(const std::filesystem::path& pasta) {
  return pasta.string() + std::string(kTrava);
}

// Removes the scratch folders under raiz whose process is gone: those whose lock file can be
// locked now. Folders without one (someone else's, or one being made) are left alone.
inline void RemoverPastasAbandonadas(const std::filesystem::path& raiz) {
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(raiz, ec)) {
    const std::string nome = e.path().filename().string();
    if (!nome.starts_with("zelt") || !nome.ends_with(kTrava) || nome.size() == kTrava.size()) continue;
    const int fd = ::open(e.path().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      std::filesystem::remove_all(raiz / nome.substr(0, nome.size() - kTrava.size()), ec);
      ::unlink(e.path().c_str());
    }
    ::close(fd);
  }
}

}  // namespace pasta_detalhe

class PastaDescartavel {
 public:
  explicit PastaDescartavel(std::string_view prefixo = "zelt_teste",
                            const std::filesystem::path& raiz = std::filesystem::temp_directory_path()) {
    namespace fs = std::filesystem;
    // Once per process and root: folders of processes that died without removing theirs.
    static std::once_flag varrida;
    if (raiz == fs::temp_directory_path())
      std::call_once(varrida, [&] { pasta_detalhe::RemoverPastasAbandonadas(raiz); });
    std::string modelo = (raiz / (std::string(prefixo) + "_XXXXXX")).string();
    if (::mkdtemp(modelo.data()) == nullptr) throw std::runtime_error("mkdtemp: " + modelo);
    FCaminho = modelo;
    // Locked under another name, then renamed: a sweep never finds the lock file unlocked.
    const fs::path nova = FCaminho.string() + ".zelt-nova";
    FTrava = ::open(nova.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
    if (FTrava < 0 || ::flock(FTrava, LOCK_EX) != 0 ||
        ::rename(nova.c_str(), pasta_detalhe::TravaDe(FCaminho).c_str()) != 0) {
      ::unlink(nova.c_str());
      Remover();
      throw std::runtime_error("não foi possível travar " + modelo);
    }
  }
  ~PastaDescartavel() { Remover(); }
  PastaDescartavel(const PastaDescartavel&) = delete;
  PastaDescartavel& operator=(const PastaDescartavel&) = delete;

  const std::filesystem::path& operator*() const { return FCaminho; }
  std::filesystem::path operator/(std::string_view nome) const { return FCaminho / nome; }

 private:
  // Removed while still locked, so no sweep of another process races with it.
  void Remover() {
    std::error_code ec;
    std::filesystem::remove_all(FCaminho, ec);
    if (FTrava >= 0) {
      ::unlink(pasta_detalhe::TravaDe(FCaminho).c_str());
      ::close(FTrava);
    }
    FTrava = -1;
  }

  std::filesystem::path FCaminho;
  int FTrava = -1;
};

// The whole file as bytes; "" when it cannot be opened. Read in blocks: the tests read logs and
// documents many times over, and a character at a time was a good part of what they cost.
inline std::string LerArquivo(const std::filesystem::path& p) {
  std::string texto;
  const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return texto;
  char bloco[65536];
  for (;;) {
    const ssize_t n = ::read(fd, bloco, sizeof bloco);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    texto.append(bloco, static_cast<size_t>(n));
  }
  ::close(fd);
  return texto;
}

// Replaces the file with exactly these bytes.
inline void GravarArquivo(const std::filesystem::path& p, std::string_view bytes) {
  std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace zelt::teste
