// tests/support/acerto_nfce.hpp
// The settlement a sales system's run of the nfce program leaves to a process of its own
// (apps/nfce/acerto_separado.hpp), as the tests that run the program see it: where its output
// goes instead of /dev/null, whether one runs, and waiting for its end before the test looks
// at the folder.
//   ambiente.push_back(teste::SaidaDoAcerto(pasta));   // beside the run's own variables
//   ... the run ...
//   EXPECT_EQ(teste::EsperarAcerto(pasta), "");
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "apps/nfce/acerto_separado.hpp"
#include "support/processo_filho.hpp"

namespace zelt::teste {

// Where the settlement a sales system's run leaves to a process of its own
// (apps/nfce/acerto_separado.hpp) writes its output in these tests, instead of /dev/null: the
// file "saida-acerto.txt" of the program folder.
inline std::pair<std::string, std::string> SaidaDoAcerto(const std::filesystem::path& pasta) {
  return {nfce::kVariavelSaidaDoAcerto, (pasta / "saida-acerto.txt").string()};
}

// Waits, within a bound for one that hangs (not a measure of anything), until no settlement of
// the program folder runs: its lock free (held from the run's end for as long as it lives).
// "" when it ended well or none ran; else what went wrong: it did not end, or its output holds
// a sanitizer's report (a leak, an error), with its frames named.
inline std::string EsperarAcerto(const std::filesystem::path& pasta) {
  std::string falha;
  const int fd = ::open((pasta / nfce::kArquivoTravaDoAcerto).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(300);
    bool livre = false;
    while (!(livre = ::flock(fd, LOCK_EX | LOCK_NB) == 0) && std::chrono::steady_clock::now() < limite)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ::close(fd);
    if (!livre) falha = "o acerto depois da resposta não terminou";
  }
  std::error_code ec;
  const std::filesystem::path saida = pasta / "saida-acerto.txt";
  if (std::filesystem::exists(saida, ec)) {
    const std::string texto = ComSimbolos(LerTexto(saida));
    if (texto.find("Sanitizer") != std::string::npos || texto.find("runtime error:") != std::string::npos)
      falha += (falha.empty() ? "" : "\n") + std::string("o acerto depois da resposta:\n") + texto;
  }
  return falha;
}

// Whether a settlement of the program folder runs now (its lock held).
inline bool AcertoEmAndamento(const std::filesystem::path& pasta) {
  const int fd = ::open((pasta / nfce::kArquivoTravaDoAcerto).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool livre = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  ::close(fd);
  return !livre;
}

}  // namespace zelt::teste
