// platform/xml/alocador_xml.cpp
// Size classes over runs of one reserved range. The range is reserved without access and
// opened a megabyte at a time as runs are needed; a table beside it gives each run's class,
// so a block's size is known from its address alone. Free blocks are kept in one list per
// class and thread (the link in the block's first bytes); a thread that ends hands its lists
// to the next thread that runs short. Under AddressSanitizer a free block is poisoned, so a
// use after free still stops the tests, and the leak checker is shown the range.
#include "platform/xml/alocador_xml.hpp"

#include <libxml/xmlmemory.h>
#include <malloc.h>
#include <pthread.h>
#include <sys/mman.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#include <sanitizer/lsan_interface.h>
#define ZELT_ENVENENAR(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define ZELT_DESENVENENAR(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
// The leak checker looks for pointers in the heap, not in this range: opened parts are shown
// to it, and a freed block is cleared so that what it pointed to counts as lost again.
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
constexpr std::size_t kTrecho = std::size_t{64} << 10;  // a run: blocks of one class
constexpr std::size_t kAbertura = std::size_t{1} << 20;  // opened at a time
constexpr std::size_t kTrechos = kRegiao / kTrecho;

// 16-byte steps up to 256, then four steps per doubling up to 8 KB.
constexpr std::array<std::uint32_t, 36> kClasses = {
    16,   32,   48,   64,   80,   96,   112,  128,  144,  160,  176,  192,  208,  224,  240,  256,  320,  384,
    448,  512,  640,  768,  896,  1024, 1280, 1536, 1792, 2048, 2560, 3072, 3584, 4096, 5120, 6144, 7168, 8192};
constexpr std::size_t kMaior = kClasses.back();

// Class of a size, by a table over 16-byte steps.
const std::array<std::uint8_t, kMaior / 16 + 1>& TabelaDeClasses() {
  static const auto tabela = [] {
    std::array<std::uint8_t, kMaior / 16 + 1> t{};
    std::size_t c = 0;
    for (std::size_t i = 0; i < t.size(); ++i) {
      while (kClasses[c] < i * 16) ++c;
      t[i] = static_cast<std::uint8_t>(c);
    }
    return t;
  }();
  return tabela;
}
std::size_t ClasseDe(std::size_t tamanho) { return TabelaDeClasses()[(tamanho + 15) / 16]; }

struct TLivre {
  TLivre* Proximo;
};

struct TRegiao {
  char* Inicio = nullptr;
  std::mutex Guarda;                   // opening runs, the lists of ended threads
  std::size_t Aberto = 0;              // bytes opened for access
  std::atomic<std::size_t> Usados{0};  // runs handed out
  std::array<std::uint8_t, kTrechos> ClasseDoTrecho{};
  std::array<TLivre*, kClasses.size()> Orfaos{};  // free blocks of threads that ended
  pthread_key_t ChaveDeFim{};
};

char* gInicio = nullptr;       // the range's start, once reserved (read on every call)
std::uint8_t* gClasses = nullptr;  // the class of each run

TRegiao& Regiao() {
  static TRegiao* r = [] {
    auto* nova = new TRegiao;  // never destroyed: blocks are freed until the process ends
    void* p = ::mmap(nullptr, kRegiao + kTrecho, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p != MAP_FAILED) {
      const auto base = (reinterpret_cast<std::uintptr_t>(p) + kTrecho - 1) & ~(kTrecho - 1);
      nova->Inicio = reinterpret_cast<char*>(base);
      gInicio = nova->Inicio;
      gClasses = nova->ClasseDoTrecho.data();
    }
    return nova;
  }();
  return *r;
}

// Per thread; trivially destructible, so blocks freed while the process ends (after the
// thread's other objects are gone) still find it.
struct TCache {
  std::array<TLivre*, kClasses.size()> Livres;
  std::array<char*, kClasses.size()> Proximo;  // the rest of the class's current run
  std::array<char*, kClasses.size()> Fim;
  bool Registrado;
};
thread_local TCache tCache{};

void DevolverAoFim(void* cache) {
  auto* c = static_cast<TCache*>(cache);
  TRegiao& r = Regiao();
  const std::lock_guard<std::mutex> travada(r.Guarda);
  for (std::size_t k = 0; k < kClasses.size(); ++k) {
    while (TLivre* b = c->Livres[k]) {
      c->Livres[k] = b->Proximo;
      b->Proximo = r.Orfaos[k];
      r.Orfaos[k] = b;
    }
    // The rest of the current run is given up (a thread rarely ends in the middle of one).
    c->Proximo[k] = c->Fim[k] = nullptr;
  }
}

// The thread's cache, made known to the thread-exit hook the first time it keeps anything.
void Registrar(TCache& c) {
  c.Registrado = true;
  static const bool chave = pthread_key_create(&Regiao().ChaveDeFim, DevolverAoFim) == 0;
  if (chave) pthread_setspecific(Regiao().ChaveDeFim, &c);
}

// A new run for class k in the thread's cache; false when the range is used up.
bool NovoTrecho(TCache& c, std::size_t k) {
  if (!c.Registrado) Registrar(c);
  TRegiao& r = Regiao();
  const std::lock_guard<std::mutex> travada(r.Guarda);
  if (r.Orfaos[k] != nullptr) {
    c.Livres[k] = r.Orfaos[k];
    r.Orfaos[k] = nullptr;
    return true;
  }
  const std::size_t n = r.Usados.load(std::memory_order_relaxed);
  if (n >= kTrechos) return false;
  const std::size_t fim = (n + 1) * kTrecho;
  if (fim > r.Aberto) {
    if (::mprotect(r.Inicio + r.Aberto, kAbertura, PROT_READ | PROT_WRITE) != 0) return false;
    ZELT_MOSTRAR_AO_VERIFICADOR(r.Inicio + r.Aberto, kAbertura);
    ZELT_ENVENENAR(r.Inicio + r.Aberto, kAbertura);
    r.Aberto += kAbertura;
  }
  r.ClasseDoTrecho[n] = static_cast<std::uint8_t>(k);
  r.Usados.store(n + 1, std::memory_order_release);
  c.Proximo[k] = r.Inicio + n * kTrecho;
  c.Fim[k] = c.Proximo[k] + kTrecho / kClasses[k] * kClasses[k];
  return true;
}


std::size_t ClasseDoBloco(const void* bloco) {
  return gClasses[static_cast<std::size_t>(static_cast<const char*>(bloco) - gInicio) / kTrecho];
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
  if (tamanho > kMaior || gInicio == nullptr) return std::malloc(tamanho);
  const std::size_t k = ClasseDe(tamanho == 0 ? 1 : tamanho);
  TCache& c = tCache;
  if (TLivre* b = c.Livres[k]) {
    ZELT_DESENVENENAR(b, kClasses[k]);
    c.Livres[k] = b->Proximo;
    return b;
  }
  if (c.Proximo[k] == c.Fim[k]) {
    if (!NovoTrecho(c, k)) return std::malloc(tamanho);
    if (c.Livres[k] != nullptr) return AlocarXml(tamanho);  // blocks of an ended thread
  }
  char* b = c.Proximo[k];
  c.Proximo[k] += kClasses[k];
  ZELT_DESENVENENAR(b, kClasses[k]);
  return b;
}

void LiberarXml(void* bloco) {
  if (bloco == nullptr) return;
  if (!BlocoDoAlocadorXml(bloco)) {
    std::free(bloco);
    return;
  }
  const std::size_t k = ClasseDoBloco(bloco);
  TCache& c = tCache;
  if (!c.Registrado) Registrar(c);
  auto* b = static_cast<TLivre*>(bloco);
  ZELT_DESENVENENAR(b, kClasses[k]);
  ZELT_LIMPAR_LIBERADO(b, kClasses[k]);
  b->Proximo = c.Livres[k];
  c.Livres[k] = b;
  ZELT_ENVENENAR(reinterpret_cast<char*>(b) + sizeof(TLivre), kClasses[k] - sizeof(TLivre));
}

void* RealocarXml(void* bloco, std::size_t tamanho) {
  if (bloco == nullptr) return AlocarXml(tamanho);
  std::size_t atual;
  if (BlocoDoAlocadorXml(bloco)) {
    atual = kClasses[ClasseDoBloco(bloco)];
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

void InstalarAlocadorXml() {
  static std::once_flag uma;
  std::call_once(uma, [] {
    if (Regiao().Inicio != nullptr) xmlMemSetup(LiberarXml, AlocarXml, RealocarXml, DuplicarXml);
  });
}

}  // namespace zelt
