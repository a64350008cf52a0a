// platform/xml/alocador_xml.cpp
// Runs of 64 KB carved out of one reserved range, opened a megabyte at a time. A thread takes
// its blocks one after another from its current run, each block after a 16-byte header with
// its size, so a tree's nodes, names and texts lie in the order they were made, as the tree
// is later walked. A table beside the range counts the live blocks of each run (and marks the
// run a thread is still filling); the run whose last block is freed goes back to a stack of
// free runs, taken first by the next thread that needs one. Freeing a document therefore
// frees its runs, and the next document is laid out exactly as on a fresh heap. Blocks that
// live long only keep their own runs. Under AddressSanitizer headers and free blocks are
// poisoned, so a use after free or a write past a block still stops the tests, freed blocks
// are cleared, and the leak checker is shown the range.
#include "platform/xml/alocador_xml.hpp"

#include <libxml/xmlmemory.h>
#include <malloc.h>
#include <pthread.h>
#include <sys/mman.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

// GCC says AddressSanitizer is on with __SANITIZE_ADDRESS__, clang only through __has_feature.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZELT_COM_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(ZELT_COM_ASAN)
#define ZELT_COM_ASAN 1
#endif

#if defined(ZELT_COM_ASAN)
#include <sanitizer/asan_interface.h>
#include <sanitizer/lsan_interface.h>
#define ZELT_ENVENENAR(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define ZELT_DESENVENENAR(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#define ZELT_MOSTRAR_AO_VERIFICADOR(p, n) __lsan_register_root_region((p), (n))
#define ZELT_LIMPAR_LIBERADO(p, n) std::memset((p), 0, (n))
#else
#define ZELT_ENVENENAR(p, n) ((void)(p), (void)(n))
#define ZELT_DESENVENENAR(p, n) ((void)(p), (void)(n))
#define ZELT_MOSTRAR_AO_VERIFICADOR(p, n) ((void)(p), (void)(n))
#define ZELT_LIMPAR_LIBERADO(p, n) ((void)(p), (void)(n))
#endif

namespace zelt {

namespace {

constexpr std::size_t kRegiao = std::size_t{16} << 30;  // address space only
constexpr std::size_t kTrecho = std::size_t{64} << 10;  // a run
constexpr std::size_t kAbertura = std::size_t{1} << 20;  // opened at a time
constexpr std::size_t kTrechos = kRegiao / kTrecho;
constexpr std::size_t kCabecalho = 16;                   // keeps blocks 16-byte aligned
constexpr std::size_t kMaior = 8192;                     // larger blocks go to the heap
constexpr std::uint32_t kEmUso = 1u << 31;               // a thread still takes blocks from it

struct TRegiao {
  char* Inicio = nullptr;
  std::mutex Guarda;        // opening the range, the stack of free runs
  std::size_t Aberto = 0;   // bytes opened for access
  std::size_t Usados = 0;   // runs ever handed out
  std::vector<std::uint32_t> Livres;  // runs whose blocks were all freed
  std::atomic<std::uint32_t>* Vivos = nullptr;  // per run: live blocks (+ kEmUso)
  pthread_key_t ChaveDeFim{};
};

char* gInicio = nullptr;                     // the range's start, once reserved
std::atomic<std::uint32_t>* gVivos = nullptr;

TRegiao& Regiao() {
  static TRegiao* r = [] {
    auto* nova = new TRegiao;  // never destroyed: blocks are freed until the process ends
    void* p = ::mmap(nullptr, kRegiao + kTrecho, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p != MAP_FAILED) {
      const auto base = (reinterpret_cast<std::uintptr_t>(p) + kTrecho - 1) & ~(kTrecho - 1);
      nova->Inicio = reinterpret_cast<char*>(base);
      // Zero pages of the kernel's: only the counters of runs in use are ever touched.
      void* v = ::mmap(nullptr, kTrechos * sizeof(std::atomic<std::uint32_t>), PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
      if (v != MAP_FAILED) {
        nova->Vivos = static_cast<std::atomic<std::uint32_t>*>(v);
        gVivos = nova->Vivos;
        gInicio = nova->Inicio;
      }
    }
    return nova;
  }();
  return *r;
}

std::size_t TrechoDe(const void* p) { return static_cast<std::size_t>(static_cast<const char*>(p) - gInicio) / kTrecho; }

void Reciclar(std::size_t trecho) {
  TRegiao& r = Regiao();
  const std::lock_guard<std::mutex> travada(r.Guarda);
  r.Livres.push_back(static_cast<std::uint32_t>(trecho));
}

// Per thread; trivially destructible, so blocks freed while the process ends (after the
// thread's other objects are gone) still find it.
struct TCache {
  char* Proximo;  // the rest of the current run
  char* Fim;
  bool Registrado;
  int Duradoura;  // TMemoriaDuradouraXml alive on this thread
};
thread_local TCache tCache{};

// The current run is given up: once its blocks are all freed it is free again.
void Largar(TCache& c) {
  if (c.Fim == nullptr) return;
  const std::size_t t = TrechoDe(c.Fim - 1);
  c.Proximo = c.Fim = nullptr;
  if (gVivos[t].fetch_sub(kEmUso, std::memory_order_acq_rel) == kEmUso) Reciclar(t);
}

void AoFimDaLinha(void* cache) { Largar(*static_cast<TCache*>(cache)); }

// A run for the thread: a free one, else a new one; false when the range is used up.
bool NovoTrecho(TCache& c) {
  TRegiao& r = Regiao();
  if (!c.Registrado) {
    c.Registrado = true;
    static const bool chave = pthread_key_create(&r.ChaveDeFim, AoFimDaLinha) == 0;
    if (chave) pthread_setspecific(r.ChaveDeFim, &c);
  }
  Largar(c);
  std::size_t t;
  {
    const std::lock_guard<std::mutex> travada(r.Guarda);
    if (!r.Livres.empty()) {
      t = r.Livres.back();
      r.Livres.pop_back();
    } else {
      if (r.Usados >= kTrechos) return false;
      t = r.Usados;
      if ((t + 1) * kTrecho > r.Aberto) {
        if (::mprotect(r.Inicio + r.Aberto, kAbertura, PROT_READ | PROT_WRITE) != 0) return false;
        ZELT_MOSTRAR_AO_VERIFICADOR(r.Inicio + r.Aberto, kAbertura);
        ZELT_ENVENENAR(r.Inicio + r.Aberto, kAbertura);
        r.Aberto += kAbertura;
      }
      ++r.Usados;
    }
  }
  gVivos[t].store(kEmUso, std::memory_order_release);
  c.Proximo = r.Inicio + t * kTrecho;
  c.Fim = c.Proximo + kTrecho;
  return true;
}

std::size_t TamanhoDoBloco(const void* bloco) {
  const char* cabecalho = static_cast<const char*>(bloco) - kCabecalho;
  std::uint32_t n;
  std::memcpy(&n, cabecalho, sizeof n);
  return n;
}

std::size_t TamanhoDoBlocoSemVeneno(void* bloco) {
  char* cabecalho = static_cast<char*>(bloco) - kCabecalho;
  ZELT_DESENVENENAR(cabecalho, kCabecalho);
  const std::size_t n = TamanhoDoBloco(bloco);
  ZELT_ENVENENAR(cabecalho, kCabecalho);
  return n;
}

char* DuplicarXml(const char* texto) {
  const std::size_t n = std::strlen(texto) + 1;
  auto* r = static_cast<char*>(AlocarXml(n));
  if (r != nullptr) std::memcpy(r, texto, n);
  return r;
}

}  // namespace

bool BlocoDoAlocadorXml(const void* bloco) {
  const auto p = reinterpret_cast<std::uintptr_t>(bloco), inicio = reinterpret_cast<std::uintptr_t>(gInicio);
  return gInicio != nullptr && p - inicio < kRegiao;
}

void* AlocarXml(std::size_t tamanho) {
  TCache& c = tCache;
  if (tamanho > kMaior || gInicio == nullptr || c.Duradoura > 0) return std::malloc(tamanho);
  const std::size_t n = (tamanho + 15) / 16 * 16 + (tamanho == 0 ? 16 : 0);
  if (static_cast<std::size_t>(c.Fim - c.Proximo) < kCabecalho + n && !NovoTrecho(c)) return std::malloc(tamanho);
  char* cabecalho = c.Proximo;
  c.Proximo += kCabecalho + n;
  gVivos[TrechoDe(cabecalho)].fetch_add(1, std::memory_order_relaxed);
  ZELT_DESENVENENAR(cabecalho, kCabecalho);
  const auto tamanhoDoBloco = static_cast<std::uint32_t>(n);
  std::memcpy(cabecalho, &tamanhoDoBloco, sizeof tamanhoDoBloco);
  ZELT_ENVENENAR(cabecalho, kCabecalho);
  ZELT_DESENVENENAR(cabecalho + kCabecalho, n);
  return cabecalho + kCabecalho;
}

void LiberarXml(void* bloco) {
  if (bloco == nullptr) return;
  if (!BlocoDoAlocadorXml(bloco)) {
    std::free(bloco);
    return;
  }
  char* cabecalho = static_cast<char*>(bloco) - kCabecalho;
  const std::size_t n = TamanhoDoBlocoSemVeneno(bloco);
  ZELT_DESENVENENAR(cabecalho, kCabecalho + n);
  ZELT_LIMPAR_LIBERADO(cabecalho, kCabecalho + n);
  ZELT_ENVENENAR(cabecalho, kCabecalho + n);
  // The block just made, freed at once (a temporary): its room is taken again by the next.
  // Only in the run the thread is filling: a block that ends where that run begins is the
  // last of the run before it, which may be recycled and handed to another thread meanwhile.
  TCache& c = tCache;
  if (cabecalho + kCabecalho + n == c.Proximo && cabecalho >= c.Fim - kTrecho) c.Proximo = cabecalho;
  const std::size_t t = TrechoDe(bloco);
  if (gVivos[t].fetch_sub(1, std::memory_order_acq_rel) == 1) Reciclar(t);
}

void* RealocarXml(void* bloco, std::size_t tamanho) {
  if (bloco == nullptr) return AlocarXml(tamanho);
  std::size_t atual;
  if (BlocoDoAlocadorXml(bloco)) {
    atual = TamanhoDoBlocoSemVeneno(bloco);
    if (tamanho <= atual) return bloco;
  } else {
    if (tamanho > kMaior) return std::realloc(bloco, tamanho);
    atual = ::malloc_usable_size(bloco);
  }
  void* novo = AlocarXml(tamanho);
  if (novo == nullptr) return nullptr;  // the old block stays valid, as realloc promises
  std::memcpy(novo, bloco, atual < tamanho ? atual : tamanho);
  LiberarXml(bloco);
  return novo;
}

TMemoriaDuradouraXml::TMemoriaDuradouraXml() { ++tCache.Duradoura; }
TMemoriaDuradouraXml::~TMemoriaDuradouraXml() { --tCache.Duradoura; }

void InstalarAlocadorXml() {
  static std::once_flag uma;
  std::call_once(uma, [] {
    if (Regiao().Inicio != nullptr) xmlMemSetup(LiberarXml, AlocarXml, RealocarXml, DuplicarXml);
  });
}

}  // namespace zelt
