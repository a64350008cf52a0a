/* tests/support/queda_de_energia.c
 * A library preloaded (LD_PRELOAD) into a program under test so that a test can cut its power:
 * after a power cut a file holds what it held at its last successful fsync, and nothing written
 * after it. For every file of a list (ZELT_QUEDA_ARQUIVOS: absolute canonical paths joined by
 * ':', read once when the library loads), each fsync, fdatasync, syncfs or sync that succeeds
 * copies the file's whole content, as it is at that moment, into "<path>.sincronizado" (written
 * under a temporary name and renamed over it, so the copy is always whole); the test then puts
 * those copies back in place of the files (support/queda_de_energia.hpp). Without the variable,
 * or with it empty, the library does nothing.
 *
 * What the program sees never changes: each call goes to the real function (dlsym RTLD_NEXT)
 * and its result and errno come back untouched, whether the copy worked or not. A copy that
 * fails leaves the previous one in place and says so on standard error: the test then sees
 * less on disk than the program synced, never more.
 *
 * The content is read with pread on the descriptor the program synced, never through a
 * descriptor of our own: closing any descriptor of a file drops every POSIX lock the process
 * holds on it, and SQLite keeps its locks that way. The copy uses system calls only (no malloc,
 * no stdio), runs under one mutex with every signal blocked (a handler that syncs cannot wait
 * on its own thread), and the temporary name carries the process id, so two processes that sync
 * the same file never write into one temporary file; which of them renames last is decided by
 * the program's own locking, as SQLite syncs under its write lock.
 *
 * Not counted as syncs: sync_file_range (it writes no metadata and flushes no disk cache: it
 * keeps nothing across a power cut), msync, and writes to files opened O_SYNC or O_DSYNC.
 */
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <stddef.h>
#include <stdio.h> /* rename only: no stdio stream is used */
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#define MAX_ARQUIVOS 32
#define SUFIXO ".sincronizado"

/* The tracked paths, split in place in one buffer: filled once, read-only afterwards. */
static char g_lista[MAX_ARQUIVOS * 512];
static const char* g_arquivos[MAX_ARQUIVOS];
static int g_quantos;

static int (*g_fsync)(int);
static int (*g_fdatasync)(int);
static int (*g_syncfs)(int);
static void (*g_sync)(void);
static int (*g_rename)(const char*, const char*);
static int (*g_unlink)(const char*);
static int g_seguirNomes;

static pthread_mutex_t g_trava = PTHREAD_MUTEX_INITIALIZER;
static char g_bloco[1 << 16]; /* used only under g_trava */

static void Resolver(void* destino, const char* nome);
static const char* Acompanhado(int fd);

static void Avisar(const char* a, const char* b) {
  static const char kPrefixo[] = "queda_de_energia: ";
  ssize_t r = write(2, kPrefixo, sizeof kPrefixo - 1);
  r = write(2, a, strlen(a));
  r = write(2, b, strlen(b));
  r = write(2, "\n", 1);
  (void)r;
}

void zelt_queda_acompanhar(const char* v);
void zelt_queda_seguir_nomes(int seguir);

/* A test program that links this file in may stop its process here, before each sync of a
 * tracked file reaches the disk: a cut between two syncs with no write between them. */
void (*zelt_queda_antes_de_sincronizar)(void) = NULL;
/* And here, before every sync whatever it syncs, tracked or not: the descriptor, or -1 for
 * syncfs and sync (support/cortado_na_sincronia.hpp counts the syncs of a folder's files). */
void (*zelt_queda_antes_de_qualquer_sincronia)(int fd) = NULL;

static void AntesDeSincronizar(int fd) {
  if (zelt_queda_antes_de_qualquer_sincronia != NULL) zelt_queda_antes_de_qualquer_sincronia(fd);
  if (zelt_queda_antes_de_sincronizar != NULL && (fd < 0 || Acompanhado(fd) != NULL))
    zelt_queda_antes_de_sincronizar();
}

/* Once, at load time: the list and the real functions. A sync called before this (from another
 * library's constructor) resolves its real function itself and copies nothing. */
__attribute__((constructor)) static void Iniciar(void) {
  Resolver(&g_fsync, "fsync");
  Resolver(&g_fdatasync, "fdatasync");
  Resolver(&g_syncfs, "syncfs");
  Resolver(&g_sync, "sync");
  zelt_queda_acompanhar(getenv("ZELT_QUEDA_ARQUIVOS"));
}

/* The tracked files, as ZELT_QUEDA_ARQUIVOS gives them. Also for a test program that links this
 * file in instead of preloading it (the layer's syncs are then its own calls): it tells the
 * files once it has forked the process to be cut, before that process syncs anything. */
void zelt_queda_acompanhar(const char* v) {
  g_quantos = 0;
  if (v == NULL || *v == '\0') return;
  if (strlen(v) >= sizeof g_lista) {
    Avisar("ZELT_QUEDA_ARQUIVOS longa demais, nenhum arquivo acompanhado", "");
    return;
  }
  strcpy(g_lista, v);
  int quantos = 0;
  for (char* p = g_lista; p != NULL && *p != '\0';) {
    char* fim = strchr(p, ':');
    if (fim != NULL) *fim++ = '\0';
    if (*p != '\0') {
      if (quantos == MAX_ARQUIVOS) {
        Avisar("arquivos demais em ZELT_QUEDA_ARQUIVOS, ignorado: ", p);
      } else if (strlen(p) + sizeof SUFIXO + 32 > PATH_MAX) {
        Avisar("caminho longo demais, ignorado: ", p);
      } else {
        g_arquivos[quantos++] = p;
      }
    }
    p = fim;
  }
  g_quantos = quantos;
}

/* The tracked path the descriptor's file is, or NULL. */
static const char* Acompanhado(int fd) {
  if (g_quantos == 0 || fd < 0) return NULL;
  char link[64] = "/proc/self/fd/";
  char num[24];
  int n = 0;
  for (unsigned v = (unsigned)fd; n == 0 || v != 0; v /= 10) num[n++] = (char)('0' + v % 10);
  size_t k = strlen(link);
  while (n > 0) link[k++] = num[--n];
  link[k] = '\0';
  char alvo[PATH_MAX];
  const ssize_t t = readlink(link, alvo, sizeof alvo - 1);
  if (t <= 0) return NULL;
  alvo[t] = '\0';
  for (int i = 0; i < g_quantos; ++i)
    if (strcmp(alvo, g_arquivos[i]) == 0) return g_arquivos[i];
  return NULL;
}

static int GravarTudo(int fd, const char* p, size_t n) {
  while (n > 0) {
    const ssize_t w = write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return -1;
    p += w;
    n -= (size_t)w;
  }
  return 0;
}

/* "<caminho>.sincronizado" becomes the descriptor's whole content. Caller holds g_trava. */
static void CopiarSombra(int fd, const char* caminho) {
  char sombra[PATH_MAX], temp[PATH_MAX];
  strcpy(sombra, caminho);
  strcat(sombra, SUFIXO);
  strcpy(temp, sombra);
  strcat(temp, ".");
  char num[24];
  int n = 0;
  for (unsigned long v = (unsigned long)getpid(); n == 0 || v != 0; v /= 10)
    num[n++] = (char)('0' + v % 10);
  size_t k = strlen(temp);
  while (n > 0) temp[k++] = num[--n];
  strcpy(temp + k, ".tmp");

  struct stat st;
  if (fstat(fd, &st) != 0) {
    Avisar("fstat falhou, cópia não atualizada: ", caminho);
    return;
  }
  const int saida = open(temp, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, st.st_mode & 0777);
  if (saida < 0) {
    Avisar("não foi possível criar ", temp);
    return;
  }
  int ok = 1;
  for (off_t pos = 0;;) {
    const ssize_t r = pread(fd, g_bloco, sizeof g_bloco, pos);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) {
      /* A descriptor opened write-only: reading through another one would drop its locks. */
      Avisar("pread falhou, cópia não atualizada: ", caminho);
      ok = 0;
      break;
    }
    if (r == 0) break;
    if (GravarTudo(saida, g_bloco, (size_t)r) != 0) {
      Avisar("não foi possível gravar ", temp);
      ok = 0;
      break;
    }
    pos += r;
  }
  if (close(saida) != 0) ok = 0;
  if (ok && rename(temp, sombra) != 0) {
    Avisar("não foi possível renomear para ", sombra);
    ok = 0;
  }
  if (!ok) unlink(temp);
}

/* The descriptor number a name of /proc/self/fd spells, or -1. */
static int Numero(const char* nome) {
  if (*nome == '\0') return -1;
  int n = 0;
  for (; *nome != '\0'; ++nome) {
    if (*nome < '0' || *nome > '9' || n > (INT_MAX - 9) / 10) return -1;
    n = n * 10 + (*nome - '0');
  }
  return n;
}

/* Every tracked file the process has open on the device dispositivo, or on any device when
 * qualquerFs. Caller holds g_trava. The descriptors are
 * read with getdents64 (opendir would allocate); closing this descriptor of /proc drops no
 * lock, as it is none of the files. */
static void CopiarAbertos(dev_t dispositivo, int qualquerFs) {
  const int dir = open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  char buf[4096];
  for (long n; (n = syscall(SYS_getdents64, dir, buf, sizeof buf)) > 0;) {
    for (long pos = 0; pos < n;) {
      const struct dirent64* e = (const struct dirent64*)(buf + pos);
      pos += e->d_reclen;
      const int fd = Numero(e->d_name);
      if (fd < 0 || fd == dir) continue;
      const char* caminho = Acompanhado(fd);
      struct stat st;
      if (caminho == NULL || fstat(fd, &st) != 0) continue;
      if (qualquerFs || st.st_dev == dispositivo) CopiarSombra(fd, caminho);
    }
  }
  close(dir);
}

/* The copy with every signal blocked (a handler that syncs must not wait on the mutex its own
 * thread holds) and the mutex held. fd >= 0: that descriptor's file; else every tracked file
 * open, on the device dispositivo unless qualquerFs. errno is left as it was. */
static void Copiar(int fd, dev_t dispositivo, int qualquerFs) {
  const int errnoAntes = errno;
  sigset_t todos, antes;
  sigfillset(&todos);
  pthread_sigmask(SIG_BLOCK, &todos, &antes);
  pthread_mutex_lock(&g_trava);
  if (fd >= 0) {
    const char* caminho = Acompanhado(fd);
    if (caminho != NULL) CopiarSombra(fd, caminho);
  } else {
    CopiarAbertos(dispositivo, qualquerFs);
  }
  pthread_mutex_unlock(&g_trava);
  pthread_sigmask(SIG_SETMASK, &antes, NULL);
  errno = errnoAntes;
}

/* dlsym's answer as a function pointer: ISO C has no cast between the two kinds of pointer. */
static void Resolver(void* destino, const char* nome) {
  void* p = dlsym(RTLD_NEXT, nome);
  memcpy(destino, &p, sizeof p);
}

int fsync(int fd) {
  if (g_fsync == NULL) Resolver(&g_fsync, "fsync");
  if (g_fsync == NULL) {
    errno = ENOSYS;
    return -1;
  }
  AntesDeSincronizar(fd);
  const int r = g_fsync(fd);
  if (r == 0 && g_quantos > 0) Copiar(fd, 0, 0);
  return r;
}

int fdatasync(int fd) {
  if (g_fdatasync == NULL) Resolver(&g_fdatasync, "fdatasync");
  if (g_fdatasync == NULL) {
    errno = ENOSYS;
    return -1;
  }
  AntesDeSincronizar(fd);
  const int r = g_fdatasync(fd);
  if (r == 0 && g_quantos > 0) Copiar(fd, 0, 0);
  return r;
}

/* The whole file system of fd: every tracked file on it that the process has open. */
int syncfs(int fd) {
  if (g_syncfs == NULL) Resolver(&g_syncfs, "syncfs");
  if (g_syncfs == NULL) {
    errno = ENOSYS;
    return -1;
  }
  AntesDeSincronizar(-1);
  const int r = g_syncfs(fd);
  if (r == 0 && g_quantos > 0) {
    const int errnoAntes = errno;
    struct stat st;
    if (fstat(fd, &st) == 0) Copiar(-1, st.st_dev, 0);
    errno = errnoAntes;
  }
  return r;
}

/* Every file system: every tracked file the process has open. */
void sync(void) {
  if (g_sync == NULL) Resolver(&g_sync, "sync");
  AntesDeSincronizar(-1);
  if (g_sync != NULL) g_sync();
  if (g_quantos > 0) Copiar(-1, 0, 1);
}

/* Names, for a test program that links this file in and asks for it (zelt_queda_seguir_nomes):
 * a rename or a removal counts as on the disk at once, as a program that syncs its folder after
 * each makes it. The content a file held at its last sync goes with its name: a file synced
 * under a work name and renamed over a tracked name holds, after the cut, what it held when it
 * was synced; a name removed takes its content's copy with it. Preloaded, the library only
 * passes these calls on: the programs it cuts keep the model of the top of this file. */
void zelt_queda_seguir_nomes(int seguir) { g_seguirNomes = seguir; }

static void NomeDaSombra(char* destino, const char* caminho) {
  strcpy(destino, caminho);
  strcat(destino, SUFIXO);
}

int rename(const char* de, const char* para) {
  if (g_rename == NULL) Resolver(&g_rename, "rename");
  if (g_rename == NULL) {
    errno = ENOSYS;
    return -1;
  }
  const int r = g_rename(de, para);
  if (r != 0 || !g_seguirNomes || strlen(de) + sizeof SUFIXO > PATH_MAX || strlen(para) + sizeof SUFIXO > PATH_MAX)
    return r;
  const int errnoAntes = errno;
  char sombraDe[PATH_MAX], sombraPara[PATH_MAX];
  NomeDaSombra(sombraDe, de);
  NomeDaSombra(sombraPara, para);
  /* The name that now leads to the file leads to its synced content; none synced: none. */
  if (g_rename(sombraDe, sombraPara) != 0) {
    if (g_unlink == NULL) Resolver(&g_unlink, "unlink");
    if (g_unlink != NULL) g_unlink(sombraPara);
  }
  errno = errnoAntes;
  return r;
}

int unlink(const char* caminho) {
  if (g_unlink == NULL) Resolver(&g_unlink, "unlink");
  if (g_unlink == NULL) {
    errno = ENOSYS;
    return -1;
  }
  const int r = g_unlink(caminho);
  if (r == 0 && g_seguirNomes && strlen(caminho) + sizeof SUFIXO <= PATH_MAX) {
    const int errnoAntes = errno;
    char sombra[PATH_MAX];
    NomeDaSombra(sombra, caminho);
    g_unlink(sombra);
    errno = errnoAntes;
  }
  return r;
}
