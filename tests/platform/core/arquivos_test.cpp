// tests/platform/core/arquivos_test.cpp
// The durable replace of a file (GravarArquivo): the bytes reach the disk before the new name
// points at them and the folder is flushed after the rename; a failed step leaves the old file
// and no temporary one; temporary files that dead writes left behind are swept, live ones not,
// and no leftover of any kind under a slot's name stops a write. The folders made for records
// get their own mode whatever the umask (CriarPastas).
// fsync and rename are watched through the linker's --wrap (see CMakeLists.txt), so the test
// sees the calls the routine makes and can make one of them fail.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/arquivos.hpp"
#include "platform/core/exceptions.hpp"
#include "support/arquivos_temporarios.hpp"

namespace {

struct TChamada {
  std::string Funcao;   // "fsync" or "rename"
  std::string Caminho;  // the file or folder synced; the source of a rename
  std::string Destino;  // the target of a rename
};

std::vector<TChamada> gChamadas;
bool gVigiar = false;
int gFalharFsync = 0;   // errno for the next fsync of a file, 0: none
int gFalharRename = 0;  // errno for the next rename, 0: none
int gFalharFtruncate = 0;  // errno for the next ftruncate, 0: none

std::string CaminhoDoDescritor(int fd) {
  std::error_code ec;
  return std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), ec).string();
}

}  // namespace

extern "C" {
int __real_fsync(int fd);
int __real_rename(const char* de, const char* para);
int __real_ftruncate(int fd, off_t tamanho);

int __wrap_ftruncate(int fd, off_t tamanho) {
  if (gVigiar && gFalharFtruncate != 0) {
    errno = gFalharFtruncate;
    gFalharFtruncate = 0;
    return -1;
  }
  return __real_ftruncate(fd, tamanho);
}

int __wrap_fsync(int fd) {
  if (gVigiar) {
    const std::string caminho = CaminhoDoDescritor(fd);
    gChamadas.push_back({"fsync", caminho, {}});
    if (gFalharFsync != 0 && !std::filesystem::is_directory(caminho)) {
      errno = gFalharFsync;
      gFalharFsync = 0;
      return -1;
    }
  }
  return __real_fsync(fd);
}

int __wrap_rename(const char* de, const char* para) {
  if (gVigiar) {
    gChamadas.push_back({"rename", de, para});
    if (gFalharRename != 0) {
      errno = gFalharRename;
      gFalharRename = 0;
      return -1;
    }
  }
  return __real_rename(de, para);
}
}

namespace zelt {
namespace {

namespace fs = std::filesystem;

class GravarArquivoDuravel : public ::testing::Test {
 protected:
  void SetUp() override {
    gChamadas.clear();
    gFalharFsync = gFalharRename = gFalharFtruncate = 0;
    gVigiar = true;
  }
  void TearDown() override { gVigiar = false; }

  fs::path Pasta() const { return fs::canonical(*FPasta); }
  std::vector<std::string> Conteudo() const {
    std::vector<std::string> nomes;
    for (const auto& e : fs::directory_iterator(*FPasta)) nomes.push_back(e.path().filename().string());
    std::sort(nomes.begin(), nomes.end());
    return nomes;
  }

  teste::PastaDescartavel FPasta{"zelt_arquivos"};
};

TEST_F(GravarArquivoDuravel, DadosNoDiscoAntesDoNomeEPastaDepois) {
  const fs::path alvo = Pasta() / "config.ini";
  teste::GravarArquivo(alvo, "antigo");
  GravarArquivo(alvo, "novo", false);
  EXPECT_EQ(teste::LerArquivo(alvo), "novo");

  ASSERT_EQ(gChamadas.size(), 3u);
  const fs::path temporario = gChamadas[0].Caminho;
  EXPECT_EQ(gChamadas[0].Funcao, "fsync");  // the temporary file, before its rename
  EXPECT_EQ(temporario.parent_path(), Pasta());
  EXPECT_EQ(temporario.filename().string().rfind("config.ini.tmp-", 0), 0u) << temporario;
  EXPECT_EQ(gChamadas[1].Funcao, "rename");
  EXPECT_EQ(fs::path(gChamadas[1].Caminho), temporario);
  EXPECT_EQ(fs::path(gChamadas[1].Destino), alvo);
  EXPECT_EQ(gChamadas[2].Funcao, "fsync");  // the folder, after it
  EXPECT_EQ(fs::path(gChamadas[2].Caminho), Pasta());
  EXPECT_EQ(Conteudo(), std::vector<std::string>{"config.ini"});
}

// A record that is no proof goes whole, by the same rename, without waiting for the disk.
TEST_F(GravarArquivoDuravel, SemSincronizarSoORenomear) {
  const fs::path alvo = Pasta() / "pedido.xml";
  GravarArquivo(alvo, "<a/>", true, false);
  EXPECT_EQ(teste::LerArquivo(alvo), "<a/>");
  ASSERT_EQ(gChamadas.size(), 1u);
  EXPECT_EQ(gChamadas[0].Funcao, "rename");
  EXPECT_EQ(fs::path(gChamadas[0].Destino), alvo);
  EXPECT_EQ(Conteudo(), std::vector<std::string>{"pedido.xml"});
}

// A step that fails leaves the old file as it was, no temporary file, and says why; the
// emptying of the temporary file too (its slot freshly made or a dead write's).
TEST_F(GravarArquivoDuravel, FalhaDeixaOArquivoAntigoESemTemporario) {
  struct Caso {
    const char* nome;
    int fsync, rename, ftruncate;
    const char* motivo;
    const char* sobra;  // a dead write's slot already there, or nullptr
  };
  const Caso casos[] = {
      {"fsync do arquivo", EIO, 0, 0, "Input/output error", nullptr},
      {"rename", 0, EXDEV, 0, "Invalid cross-device link", nullptr},
      {"esvaziar a vaga nova", 0, 0, EIO, "Input/output error", nullptr},
      {"esvaziar a vaga de uma gravação morta", 0, 0, EIO, "Input/output error", "restos"},
  };
  const fs::path alvo = Pasta() / "a.ini";
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    teste::GravarArquivo(alvo, "antigo");
    if (c.sobra != nullptr) teste::GravarArquivo(Pasta() / "a.ini.tmp-0", c.sobra);
    gFalharFsync = c.fsync;
    gFalharRename = c.rename;
    gFalharFtruncate = c.ftruncate;
    try {
      GravarArquivo(alvo, "novo");
      ADD_FAILURE() << "gravou";
    } catch (const EZeltException& e) {
      const std::string acao = c.ftruncate != 0 ? "criar" : "gravar";
      EXPECT_EQ(std::string(e.what()),
                "Não foi possível " + acao + " o arquivo: " + alvo.string() + " (" + c.motivo + ")");
    }
    EXPECT_EQ(teste::LerArquivo(alvo), "antigo");
    EXPECT_EQ(Conteudo(), std::vector<std::string>{"a.ini"});
  }
}

// The temporary file a write that died left behind (no lock on it) is the next write's own
// slot: taken over, emptied and renamed, so nothing piles up. A slot a live writer holds, a
// link planted under a slot's name and another target's leftovers are left alone.
TEST_F(GravarArquivoDuravel, TemporariosAbandonadosSaoRetomados) {
  const fs::path alvo = Pasta() / "a.ini";
  const std::string segredo = "-----BEGIN PRIVATE KEY----- uma chave bem mais longa que o texto novo";
  teste::GravarArquivo(Pasta() / "a.ini.tmp-0", segredo);
  ::chmod((Pasta() / "a.ini.tmp-0").c_str(), 0644);
  teste::GravarArquivo(Pasta() / "b.ini.tmp-0", segredo);
  GravarArquivo(alvo, "x");
  EXPECT_EQ(teste::LerArquivo(alvo), "x");
  struct stat st {};
  ASSERT_EQ(::stat(alvo.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(Conteudo(), (std::vector<std::string>{"a.ini", "b.ini.tmp-0"}));

  // A live writer's slot and a planted link are passed over: the write takes the next slot.
  teste::GravarArquivo(Pasta() / "a.ini.tmp-0", "de outro escritor");
  const int vivo = ::open((Pasta() / "a.ini.tmp-0").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(vivo, 0);
  ASSERT_EQ(::flock(vivo, LOCK_EX), 0);
  teste::GravarArquivo(Pasta() / "alheio.txt", "não mexer");
  fs::create_symlink(Pasta() / "alheio.txt", Pasta() / "a.ini.tmp-1");
  GravarArquivo(alvo, "y");
  ::close(vivo);
  EXPECT_EQ(teste::LerArquivo(alvo), "y");
  EXPECT_EQ(teste::LerArquivo(Pasta() / "a.ini.tmp-0"), "de outro escritor");
  EXPECT_EQ(teste::LerArquivo(Pasta() / "alheio.txt"), "não mexer");
  EXPECT_EQ(Conteudo(), (std::vector<std::string>{"a.ini", "a.ini.tmp-0", "a.ini.tmp-1", "alheio.txt", "b.ini.tmp-0"}));

  // The other writer is gone: its slot is the next write's. A failed write removes its slot,
  // the old file stays.
  gFalharFsync = EIO;
  EXPECT_THROW(GravarArquivo(alvo, "z"), EZeltException);
  EXPECT_EQ(teste::LerArquivo(alvo), "y");
  EXPECT_EQ(Conteudo(), (std::vector<std::string>{"a.ini", "a.ini.tmp-1", "alheio.txt", "b.ini.tmp-0"}));

  // A folder that is not there fails with its reason, not as a slot shortage.
  try {
    GravarArquivo(Pasta() / "nao-existe" / "a.ini", "w");
    ADD_FAILURE() << "gravou";
  } catch (const EZeltException& e) {
    EXPECT_EQ(std::string(e.what()), "Não foi possível criar o arquivo: " + (Pasta() / "nao-existe" / "a.ini").string() +
                                         " (No such file or directory)");
  }
}

// Whatever a crash, a careless script or another user left under a slot's name (a folder, a
// link, a FIFO, a socket, a file with two names), the answer file is still written, and the
// leftover is left as it was. With all eight slots taken, a name of the write's own is used.
TEST_F(GravarArquivoDuravel, SobraDeQualquerTipoNaVagaNaoImpedeAGravacao) {
  struct Caso {
    const char* nome;
    void (*criar)(const fs::path& vaga, const fs::path& pasta);
  };
  const Caso casos[] = {
      {"pasta", [](const fs::path& v, const fs::path&) { fs::create_directory(v); }},
      {"pasta com conteúdo",
       [](const fs::path& v, const fs::path&) {
         fs::create_directory(v);
         teste::GravarArquivo(v / "dentro", "x");
       }},
      {"link pendente", [](const fs::path& v, const fs::path& p) { fs::create_symlink(p / "nada", v); }},
      {"link para pasta", [](const fs::path& v, const fs::path& p) { fs::create_directory_symlink(p, v); }},
      {"FIFO", [](const fs::path& v, const fs::path&) { ASSERT_EQ(::mkfifo(v.c_str(), 0600), 0); }},
      {"socket",
       [](const fs::path& v, const fs::path&) {
         const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un a{};
         a.sun_family = AF_UNIX;
         ASSERT_LT(v.string().size(), sizeof a.sun_path);
         std::strcpy(a.sun_path, v.c_str());
         ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
         ::close(s);
       }},
      {"arquivo com dois nomes",
       [](const fs::path& v, const fs::path& p) {
         teste::GravarArquivo(p / "original", "não mexer");
         fs::create_hard_link(p / "original", v);
       }},
  };
  const fs::path alvo = Pasta() / "Retorno.ini";
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    teste::PastaDescartavel pasta("zelt_vagas");
    const fs::path dir = fs::canonical(*pasta);
    c.criar(dir / "Retorno.ini.tmp-0", dir);
    std::vector<std::string> antes;
    for (const auto& e : fs::directory_iterator(dir)) antes.push_back(e.path().filename().string());
    GravarArquivo(dir / "Retorno.ini", "[Retorno]", false);
    EXPECT_EQ(teste::LerArquivo(dir / "Retorno.ini"), "[Retorno]");
    std::vector<std::string> depois;
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path().filename() != "Retorno.ini") depois.push_back(e.path().filename().string());
    std::sort(antes.begin(), antes.end());
    std::sort(depois.begin(), depois.end());
    EXPECT_EQ(depois, antes);  // the leftover stays, and no temporary file of this write
  }

  // Every slot taken: still written, and nothing of the write stays behind.
  for (int i = 0; i < 8; ++i) fs::create_directory(Pasta() / ("Retorno.ini.tmp-" + std::to_string(i)));
  GravarArquivo(alvo, "todas ocupadas", false);
  EXPECT_EQ(teste::LerArquivo(alvo), "todas ocupadas");
  EXPECT_EQ(Conteudo().size(), 9u);
}

// The folders made for the records are the owner's alone, or the group's to read when the shop
// says so, whatever the umask the program was started under; a folder that exists keeps its mode.
TEST(CriarPastas, ModoProprioQualquerQueSejaAUmask) {
  struct Caso {
    const char* nome;
    mode_t umask;
    bool grupo;
    unsigned modo;
  };
  const Caso casos[] = {
      {"umask 000", 0, false, 0700},
      {"umask 022", 022, false, 0700},
      {"umask 077", 077, false, 0700},
      {"grupo, umask 000", 0, true, 0750},
      {"grupo, umask 077", 077, true, 0750},
  };
  const mode_t anterior = ::umask(022);
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    teste::PastaDescartavel pasta("zelt_pastas");
    ::chmod((*pasta).c_str(), 0755);
    ::umask(c.umask);
    DefinirPastasDoGrupo(c.grupo);
    CriarPastas(*pasta / "nfe" / "2026" / "05");
    DefinirPastasDoGrupo(false);
    ::umask(022);
    for (const fs::path& p : {*pasta / "nfe", *pasta / "nfe" / "2026", *pasta / "nfe" / "2026" / "05"}) {
      struct stat st {};
      ASSERT_EQ(::stat(p.c_str(), &st), 0) << p;
      EXPECT_EQ(st.st_mode & 07777, c.modo) << p;
    }
    struct stat raiz {};
    ASSERT_EQ(::stat((*pasta).c_str(), &raiz), 0);
    EXPECT_EQ(raiz.st_mode & 07777, 0755u);  // there before: as it was
  }
  ::umask(anterior);

  // A file where a folder should be, and a link to a folder on the way.
  teste::PastaDescartavel pasta("zelt_pastas");
  teste::GravarArquivo(*pasta / "arquivo", "x");
  try {
    CriarPastas(*pasta / "arquivo" / "dentro");
    ADD_FAILURE() << "criou";
  } catch (const EZeltException& e) {
    EXPECT_EQ(std::string(e.what()),
              "Não foi possível criar a pasta: " + (*pasta / "arquivo" / "dentro").string() + " (Not a directory)");
  }
  fs::create_directory(*pasta / "real");
  fs::create_directory_symlink(*pasta / "real", *pasta / "atalho");
  std::error_code ec;
  EXPECT_TRUE(CriarPastas(*pasta / "atalho" / "pdf", ec)) << ec.message();
  EXPECT_TRUE(fs::is_directory(*pasta / "real" / "pdf"));
}

// Where a file is expected, a FIFO, a folder or a device is refused at once with what it is:
// a reader never waits on a FIFO a neighbour left under the name (no writer ever comes).
TEST(LerArquivo, SomenteArquivoComum) {
  namespace fs = std::filesystem;
  teste::PastaDescartavel pasta("zelt_regular");
  ASSERT_EQ(::mkfifo((*pasta / "fifo").c_str(), 0600), 0);
  fs::create_directory(*pasta / "pasta");
  teste::GravarArquivo(*pasta / "comum", "abc");
  fs::create_symlink(*pasta / "comum", *pasta / "atalho");
  const struct {
    fs::path Caminho;
    const char* Motivo;
  } casos[] = {
      {*pasta / "fifo", "é uma FIFO (pipe nomeado), não um arquivo comum"},
      {*pasta / "pasta", "é uma pasta, não um arquivo"},
      {"/dev/null", "é um dispositivo, não um arquivo comum"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Caminho.string());
    for (bool limitado : {false, true}) {
      try {
        limitado ? LerArquivo(c.Caminho, 10) : LerArquivo(c.Caminho);
        ADD_FAILURE() << "leu";
      } catch (const EZeltException& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Não foi possível abrir o arquivo: " + c.Caminho.string() + " (" + c.Motivo + ")");
      }
    }
    EXPECT_EQ(AbrirArquivoRegular(c.Caminho, O_RDONLY), -1);
    EXPECT_EQ(errno, EINVAL);
    // Opened for writing, a FIFO without a reader is refused too, not waited on.
    EXPECT_EQ(AbrirArquivoRegular(c.Caminho, O_WRONLY), -1);
  }
  EXPECT_EQ(LerArquivo(*pasta / "comum"), "abc");
  EXPECT_EQ(LerArquivo(*pasta / "atalho", 2), "abc");  // bounded: maximo + 1 bytes at most
  const int fd = AbrirArquivoRegular(*pasta / "comum", O_RDONLY);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);  // blocking again once judged
  ::close(fd);
  try {
    LerArquivo(*pasta / "nenhum");
    ADD_FAILURE() << "leu";
  } catch (const EZeltException& e) {
    EXPECT_EQ(std::string(e.what()), "Não foi possível abrir o arquivo: " + (*pasta / "nenhum").string() +
                                         " (No such file or directory)");
  }
}

}  // namespace
}  // namespace zelt
