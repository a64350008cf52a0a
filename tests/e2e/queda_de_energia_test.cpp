// tests/e2e/queda_de_energia_test.cpp
// The power cut of support/queda_de_energia.hpp, judged on programs that are not ours: Python
// with its sqlite3 module over the system's libsqlite3 (the library the nfce program uses), and
// Python writing a plain file and syncing it each way a program can. Each child is killed
// (SIGKILL) once it says it waits; after the cut the disk must hold what was synced and nothing
// written later, read back with the sqlite3 command. A cut that kept unsynced writes, lost
// synced ones, missed a database's checkpoint, or dropped the locks the program holds would let
// a test of the program pass or fail for the wrong reason: it fails here first.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "apps/nfce/apoio_nfce.hpp"
#include "support/arquivos_temporarios.hpp"
#include "support/processo_filho.hpp"
#include "support/queda_de_energia.hpp"

namespace zelt::teste {
namespace {

namespace fs = std::filesystem;

// Commits rows 1..linhas one by one (autocommit), each with some 3 KB so that each row has a
// leaf page of its own and a later commit does not carry the earlier rows' pages again; after
// row `checkpoint` (0: never; the automatic ones are off) a TRUNCATE checkpoint copies the WAL
// into the database and empties the WAL. Then it says so and waits to be killed.
constexpr char kGravadorSqliteQueda[] = R"PY(
import sqlite3, sys, time
base, sincronia, linhas, checkpoint = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
c = sqlite3.connect(base, isolation_level=None)
print("modo", c.execute("PRAGMA journal_mode").fetchone()[0], flush=True)
c.execute("PRAGMA synchronous=" + sincronia)
c.execute("PRAGMA wal_autocheckpoint=0")
for n in range(1, linhas + 1):
    c.execute("INSERT INTO t VALUES (?, zeroblob(3000))", (n,))
    print("gravada", n, flush=True)
    if n == checkpoint:
        print("checkpoint", *c.execute("PRAGMA wal_checkpoint(TRUNCATE)").fetchone(), flush=True)
print("esperando", flush=True)
time.sleep(300)
)PY";

// Writes "sincronizado" at the start of the file under a POSIX write lock, syncs it as told,
// then writes " e perdido" after it, and waits. Before that, a sync of a descriptor that is not
// open: the error the program sees must be the system's own.
constexpr char kGravadorArquivoQueda[] = R"PY(
import ctypes, fcntl, os, sys, time
arquivo, modo = sys.argv[1], sys.argv[2]
try:
    os.fsync(9999)
except OSError as e:
    print("descritor invalido", e.errno, flush=True)
fd = os.open(arquivo, os.O_RDWR | os.O_CREAT, 0o600)
fcntl.lockf(fd, fcntl.LOCK_EX)
os.pwrite(fd, b"sincronizado", 0)
if modo == "fsync":
    os.fsync(fd)
elif modo == "fdatasync":
    os.fdatasync(fd)
elif modo == "syncfs":
    libc = ctypes.CDLL(None, use_errno=True)
    print("syncfs", libc.syncfs(fd), flush=True)
elif modo == "sync":
    os.sync()
os.pwrite(fd, b" e perdido", 12)
print("esperando", flush=True)
time.sleep(300)
)PY";

// Starts the child with the cut's variables, waits (within a bound for a child that hangs) until
// it says it waits, looks at it (antesDaQueda, given its pid) and kills it. Its output.
std::string RodarAteAQueda(const QuedaDeEnergia& queda, const std::vector<std::string>& argumentos,
                           const fs::path& saida, const std::function<void(pid_t)>& antesDaQueda = {}) {
  std::unique_ptr<ProcessoFilho> p;
  {
    AmbienteAplicado a(queda.Ambiente());
    p = std::make_unique<ProcessoFilho>(argumentos, saida);
  }
  const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (p->Vivo() && p->Saida().find("esperando\n") == std::string::npos &&
         std::chrono::steady_clock::now() < limite)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(p->Vivo()) << "o processo terminou antes da queda:\n" << p->Saida();
  if (antesDaQueda && p->Vivo()) antesDaQueda(p->Pid());
  p->Matar();
  return p->Saida();
}

// The process holding a POSIX lock over the whole file that would keep a writer out, or 0.
pid_t DonoDaTravaQueda(const fs::path& arquivo) {
  const int fd = ::open(arquivo.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return 0;
  struct flock f {};
  f.l_type = F_WRLCK;
  f.l_whence = SEEK_SET;
  const bool ok = ::fcntl(fd, F_GETLK, &f) == 0;
  ::close(fd);
  return ok && f.l_type != F_UNLCK ? f.l_pid : 0;
}

// The store's check and its rows, or what the sqlite3 command said of a store it cannot read
// (a broken cut leaves one): the other cases still run.
std::string LinhasDepoisDaQueda(const fs::path& base) {
  try {
    return Sqlite(base, "PRAGMA integrity_check; SELECT group_concat(n, ' ') FROM (SELECT n FROM t ORDER BY n)");
  } catch (const std::exception& e) {
    return e.what();
  }
}

// A store in WAL mode, one row (0) in it before the run; the child commits rows 1 to 5.
TEST(QuedaDeEnergia, BaseSqliteEmWalGuardaSoOQueFoiSincronizado) {
  const struct {
    const char* nome;
    const char* sincronia;
    int checkpoint;
    bool comSincronia;
    const char* linhas;  // the rows after the cut
  } casos[] = {
      {"FULL: cada commit sincronizado no WAL", "FULL", 0, true, "0 1 2 3 4 5"},
      // Of the WAL only its header was synced, when SQLite made it: none of the commits.
      {"NORMAL: nada sincronizado sem checkpoint", "NORMAL", 0, true, "0"},
      // The checkpoint syncs WAL and database; the commits after it were not.
      {"NORMAL: só até o checkpoint", "NORMAL", 3, true, "0 1 2 3"},
      // Rows 1 to 3 are in the database file alone once the WAL is emptied: its sync counts.
      {"FULL: checkpoint e WAL esvaziado", "FULL", 3, true, "0 1 2 3 4 5"},
      // A program that synced nothing: the store as it was before the run.
      {"sem sincronia: a base de antes", "FULL", 3, false, "0"},
  };
  for (const auto& k : casos) {
    SCOPED_TRACE(k.nome);
    PastaTemp pasta("zelt_queda");
    const fs::path base = pasta.Caminho() / "Base" / "NFCe.sqlite";
    fs::create_directories(base.parent_path());
    ASSERT_EQ(Sqlite(base, "PRAGMA journal_mode=WAL; CREATE TABLE t (n INTEGER PRIMARY KEY, carga BLOB); "
                           "INSERT INTO t VALUES (0, zeroblob(3000))"),
              "wal");
    QuedaDeEnergia queda(QuedaDeEnergia::BaseSqlite(base), k.comSincronia);

    const std::string saida =
        RodarAteAQueda(queda, {Python(), "-c", kGravadorSqliteQueda, base.string(), k.sincronia, "5",
                               std::to_string(k.checkpoint)},
                       pasta.Caminho() / "saida.txt");
    ASSERT_NE(saida.find("modo wal\n"), std::string::npos) << saida;
    ASSERT_NE(saida.find("gravada 5\nesperando\n"), std::string::npos) << saida;
    if (k.checkpoint > 0) {
      ASSERT_NE(saida.find("checkpoint 0 0 0\n"), std::string::npos) << saida;
    }
    ASSERT_EQ(saida.find("queda_de_energia:"), std::string::npos) << saida;

    queda.Cortar();
    for (const fs::path& a : queda.Arquivos()) EXPECT_FALSE(fs::exists(QuedaDeEnergia::Sombra(a))) << a;
    EXPECT_FALSE(fs::exists(base.string() + "-shm"));
    EXPECT_EQ(LinhasDepoisDaQueda(base), std::string("ok\n") + k.linhas);
  }
}

// A plain file, synced each way, under a lock the program must keep through the sync.
TEST(QuedaDeEnergia, ArquivoComumTravadoEmCadaSincronia) {
  const struct {
    const char* modo;  // how the child syncs; "nenhum": it does not
    bool existiaAntes;  // with "antes" in it
    bool comSincronia;
    const char* depois;  // after the cut; nullptr: no file
  } casos[] = {
      {"fsync", true, true, "sincronizado"},
      {"fdatasync", true, true, "sincronizado"},
      {"syncfs", true, true, "sincronizado"},
      {"sync", true, true, "sincronizado"},
      {"nenhum", true, true, "antes"},
      {"fsync", true, false, "antes"},
      {"fsync", false, true, "sincronizado"},
      {"nenhum", false, true, nullptr},
  };
  for (const auto& k : casos) {
    SCOPED_TRACE(std::string(k.modo) + (k.existiaAntes ? ", existia" : ", novo") +
                 (k.comSincronia ? "" : ", sem sincronia"));
    PastaTemp pasta("zelt_queda");
    const fs::path arquivo = pasta.Caminho() / "dados.bin";
    if (k.existiaAntes) GravarArquivo(arquivo, "antes");
    QuedaDeEnergia queda({arquivo}, k.comSincronia);

    pid_t filho = 0;
    pid_t dono = 0;
    const std::string saida = RodarAteAQueda(queda, {Python(), "-c", kGravadorArquivoQueda, arquivo.string(), k.modo},
                                             pasta.Caminho() / "saida.txt", [&](pid_t pid) {
                                               filho = pid;
                                               dono = DonoDaTravaQueda(arquivo);
                                             });
    ASSERT_NE(saida.find("esperando\n"), std::string::npos) << saida;
    EXPECT_NE(saida.find("descritor invalido " + std::to_string(EBADF) + "\n"), std::string::npos) << saida;
    if (std::string(k.modo) == "syncfs") {
      EXPECT_NE(saida.find("syncfs 0\n"), std::string::npos) << saida;
    }
    EXPECT_EQ(saida.find("queda_de_energia:"), std::string::npos) << saida;
    EXPECT_EQ(dono, filho) << "a trava do programa não resistiu à sincronia";
    // Without the cut every write would still be there.
    ASSERT_EQ(LerArquivo(arquivo), "sincronizado e perdido");

    queda.Cortar();
    EXPECT_FALSE(fs::exists(QuedaDeEnergia::Sombra(arquivo)));
    if (k.depois == nullptr) {
      EXPECT_FALSE(fs::exists(arquivo));
    } else {
      ASSERT_TRUE(fs::exists(arquivo));
      EXPECT_EQ(LerArquivo(arquivo), k.depois);
    }
  }
}

}  // namespace
}  // namespace zelt::teste
