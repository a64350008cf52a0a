// tests/support/processo_filho.hpp
// What tests that run outside programs share: a temporary folder removed at the end, a child
// process stopped (SIGTERM, then SIGKILL) when its owner goes, waiting for a port file, and
// the test PKI of support/pki_de_teste.hpp (made once per build, shared by every test process).
// Failures to start or to wait raise std::runtime_error carrying the child's output.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/arquivos_temporarios.hpp"
#include "support/pki_de_teste.hpp"
#include "support/relatorio_sanitizador.hpp"

extern char** environ;

namespace zelt::teste {

inline std::string LerTexto(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// Written under another name, then renamed: a reader never sees half of it.
inline void GravarTexto(const std::filesystem::path& p, std::string_view texto) {
  const std::filesystem::path tmp = p.string() + ".tmp";
  {
    std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
    f << texto;
  }
  std::filesystem::rename(tmp, p);
}

// A scratch folder (support/arquivos_temporarios.hpp: removed at the end, swept by a later
// process when this one dies first) with the interface these tests use.
class PastaTemp {
 public:
  explicit PastaTemp(std::string_view prefixo = "zelt-teste") : FPasta(prefixo) {}
  const std::filesystem::path& Caminho() const { return *FPasta; }
  std::string operator/(std::string_view nome) const { return (FPasta / nome).string(); }

 private:
  PastaDescartavel FPasta;
};

// A program run in the background with its standard output and error in one file.
class ProcessoFilho {
 public:
  ProcessoFilho(const std::vector<std::string>& argumentos, const std::filesystem::path& saida)
      : FSaida(saida) {
    posix_spawn_file_actions_t acoes;
    posix_spawn_file_actions_init(&acoes);
    posix_spawn_file_actions_addopen(&acoes, 1, saida.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&acoes, 1, 2);
    posix_spawn_file_actions_addopen(&acoes, 0, "/dev/null", O_RDONLY, 0);
    std::vector<char*> argv;
    for (const std::string& a : argumentos) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const int r = posix_spawnp(&FPid, argv[0], &acoes, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&acoes);
    if (r != 0) throw std::runtime_error("não foi possível iniciar " + argumentos[0]);
  }
  ~ProcessoFilho() { Parar(); }
  ProcessoFilho(const ProcessoFilho&) = delete;
  ProcessoFilho& operator=(const ProcessoFilho&) = delete;

  // True while the program runs.
  bool Vivo() {
    if (FPid <= 0) return false;
    int status = 0;
    if (::waitpid(FPid, &status, WNOHANG) == FPid) {
      FPid = -1;
      FStatus = status;
      return false;
    }
    return true;
  }

  // SIGTERM and up to 5 s for a clean end, then SIGKILL. The exit status, or -1 when killed.
  int Parar() {
    if (!Vivo()) return WIFEXITED(FStatus) ? WEXITSTATUS(FStatus) : -1;
    ::kill(FPid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
      if (!Vivo()) return WIFEXITED(FStatus) ? WEXITSTATUS(FStatus) : -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::kill(FPid, SIGKILL);
    ::waitpid(FPid, &FStatus, 0);
    FPid = -1;
    return -1;
  }

  // True while the program is stopped (SIGSTOP, a stop it asked for itself).
  bool Parado() const {
    if (FPid <= 0) return false;
    const std::string stat = LerTexto("/proc/" + std::to_string(FPid) + "/stat");
    const std::size_t p = stat.rfind(')');
    return p != std::string::npos && p + 2 < stat.size() && stat[p + 2] == 'T';
  }

  // SIGKILL, as a power cut or the kernel would end it: nothing of it runs any more.
  void Matar() {
    if (!Vivo()) return;
    ::kill(FPid, SIGKILL);
    ::waitpid(FPid, &FStatus, 0);
    FPid = -1;
  }

  // Its output; a sanitizer report in it with its frames named (support/relatorio_sanitizador.hpp).
  std::string Saida() const { return ComSimbolos(LerTexto(FSaida)); }
  // The process started (a wrapper's, when the program runs behind one); -1 once it has ended.
  pid_t Pid() const { return FPid; }

 private:
  pid_t FPid = -1;
  int FStatus = 0;
  std::filesystem::path FSaida;
};

// The number a program writes to its port file once it accepts connections.
inline int EsperarPorta(const std::filesystem::path& arquivo, ProcessoFilho& processo) {
  // A bound for a program that hangs: a Python peer starts slowly on a loaded machine.
  const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (std::chrono::steady_clock::now() < limite) {
    std::error_code ec;
    if (std::filesystem::exists(arquivo, ec)) {
      const int porta = std::atoi(LerTexto(arquivo).c_str());
      if (porta > 0) return porta;
    }
    if (!processo.Vivo()) throw std::runtime_error("o processo terminou:\n" + processo.Saida());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  throw std::runtime_error("porta não informada a tempo:\n" + processo.Saida());
}

// The system's Python 3 when there is one (a version manager's shim starts far slower).
inline std::string Python() {
  return ::access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
}

inline std::filesystem::path PastaDoPrograma() {
  return std::filesystem::read_symlink("/proc/self/exe").parent_path();
}

}  // namespace zelt::teste
