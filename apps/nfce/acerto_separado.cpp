// apps/nfce/acerto_separado.cpp
#include "apps/nfce/acerto_separado.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/core/arquivos.hpp"

extern char** environ;

namespace zelt::nfce {

namespace fs = std::filesystem;

namespace {

// The tests' mark at which a run stops itself (controlador.hpp, MarcarFase).
constexpr std::string_view kVariavelParada = "ZELT_NFCE_PARAR_EM=";

// Far from the standard ones, so that putting each in its place never overwrites another.
int Afastado(int fd) {
  if (fd < 0 || fd >= 10) return fd;
  const int novo = ::fcntl(fd, F_DUPFD_CLOEXEC, 10);
  ::close(fd);
  return novo;
}

int AbrirTrava(const fs::path& pasta) {
  return AbrirArquivoRegular(pasta / kArquivoTravaDoAcerto,
                             O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
}

}  // namespace

std::optional<TTarefasDoAcerto> TarefasDoAcerto(const std::vector<std::string>& parametros) {
  if (parametros.empty() || parametros[0] != kOperacaoAcerto) return std::nullopt;
  TTarefasDoAcerto t;
  for (std::size_t i = 1; i < parametros.size(); ++i) {
    if (parametros[i] == kTarefaRegularizar) t.Regularizar = true;
    if (parametros[i] == kTarefaOlharPasta) t.OlharPasta = true;
    if (parametros[i].rfind(kTarefaNotaDaVenda, 0) == 0)
      t.NotaDaVenda = std::strtoll(parametros[i].c_str() + std::strlen(kTarefaNotaDaVenda), nullptr, 10);
  }
  t.OlharPasta = t.OlharPasta && t.Regularizar;
  return t;
}

bool IniciarAcertoSeparado(const fs::path& pasta, const TTarefasDoAcerto& tarefas,
                           std::string& motivo) {
  motivo.clear();
  std::error_code ec;
  const fs::path programa = fs::read_symlink("/proc/self/exe", ec);
  if (ec) {
    motivo = "o executável do programa não foi encontrado (" + ec.message() + ")";
    return false;
  }
  const int trava = Afastado(AbrirTrava(pasta));
  if (trava < 0) {
    const int erro = errno;
    const fs::path arquivo = pasta / kArquivoTravaDoAcerto;
    // Whatever stands under the lock's name holds every settlement back until it goes; the
    // lock file itself keeps nothing.
    const std::string oQue = DescricaoDoArquivoNaoRegular(arquivo);
    motivo = "não foi possível abrir " + arquivo.string() + " (" +
             (oQue.empty() ? DescricaoDoErro(erro) : oQue + "; apague o que estiver no lugar dele") + ")";
    return false;
  }
  if (::flock(trava, LOCK_EX | LOCK_NB) != 0) {
    const int erro = errno;
    ::close(trava);
    if (erro != EWOULDBLOCK) motivo = std::string("trava do acerto: ") + std::strerror(erro);
    return false;  // one runs already
  }
  // Everything the new process needs is made here: between fork and exec only calls that are
  // safe in a copy of a process with threads.
  std::vector<std::string> argumentos = {programa.string(), kOperacaoAcerto};
  if (tarefas.Regularizar) argumentos.push_back(kTarefaRegularizar);
  if (tarefas.OlharPasta) argumentos.push_back(kTarefaOlharPasta);
  if (tarefas.NotaDaVenda > 0)
    argumentos.push_back(kTarefaNotaDaVenda + std::to_string(tarefas.NotaDaVenda));
  std::vector<char*> argv;
  for (std::string& a : argumentos) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e)
    if (std::string_view(*e).substr(0, kVariavelParada.size()) != kVariavelParada) envp.push_back(*e);
  envp.push_back(nullptr);
  const char* saida = std::getenv(kVariavelSaidaDoAcerto);
  const int entrada = Afastado(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  int escrita = saida != nullptr && *saida != '\0'
                    ? ::open(saida, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600)
                    : -1;
  if (escrita < 0) escrita = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  escrita = Afastado(escrita);
  rlimit limite{};
  const int maiorDescritor =
      ::getrlimit(RLIMIT_NOFILE, &limite) == 0 && limite.rlim_cur != RLIM_INFINITY && limite.rlim_cur < 65536
          ? static_cast<int>(limite.rlim_cur)
          : 65536;
  const auto fechar = [&] {
    if (entrada >= 0) ::close(entrada);
    if (escrita >= 0) ::close(escrita);
    ::close(trava);  // the settlement, when started, holds the lock through its own copy
  };
  if (entrada < 0 || escrita < 0) {
    motivo = std::string("/dev/null: ") + std::strerror(errno);
    fechar();
    return false;
  }
  const pid_t filho = ::fork();
  if (filho < 0) {
    motivo = std::string("fork: ") + std::strerror(errno);
    fechar();
    return false;
  }
  if (filho == 0) {
    // The first copy: a session of its own, then the process that lives on, whose parent ends
    // at once (it is nobody's child to reap).
    if (::setsid() < 0) ::_exit(1);
    const pid_t neto = ::fork();
    if (neto != 0) ::_exit(neto < 0 ? 1 : 0);
    sigset_t nenhum;
    sigemptyset(&nenhum);
    ::sigprocmask(SIG_SETMASK, &nenhum, nullptr);
    if (::dup2(entrada, 0) < 0 || ::dup2(escrita, 1) < 0 || ::dup2(escrita, 2) < 0 ||
        ::dup2(trava, kDescritorDoAcerto) < 0)
      ::_exit(1);
    if (::close_range(kDescritorDoAcerto + 1, ~0U, 0) != 0)
      for (int fd = kDescritorDoAcerto + 1; fd < maiorDescritor; ++fd) ::close(fd);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  int status = 0;
  while (::waitpid(filho, &status, 0) < 0 && errno == EINTR) {
  }
  fechar();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    motivo = "o processo do acerto não pôde ser iniciado";
    return false;
  }
  return true;
}

TTravaDoAcerto::~TTravaDoAcerto() {
  if (FFd >= 0) ::close(FFd);
}

bool TTravaDoAcerto::Obter(const fs::path& pasta) {
  struct stat herdada {}, arquivo {};
  // The descriptor is the lock file's only when it is that very file of this folder.
  if (::fstat(kDescritorDoAcerto, &herdada) == 0 &&
      ::stat((pasta / kArquivoTravaDoAcerto).c_str(), &arquivo) == 0 && S_ISREG(herdada.st_mode) &&
      herdada.st_dev == arquivo.st_dev && herdada.st_ino == arquivo.st_ino) {
    FFd = kDescritorDoAcerto;
    ::fcntl(FFd, F_SETFD, FD_CLOEXEC);
  } else {
    FFd = AbrirTrava(pasta);
  }
  if (FFd >= 0 && ::flock(FFd, LOCK_EX | LOCK_NB) == 0) return true;
  if (FFd >= 0) ::close(FFd);
  FFd = -1;
  return false;
}

}  // namespace zelt::nfce
