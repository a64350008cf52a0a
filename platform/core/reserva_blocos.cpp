// platform/core/reserva_blocos.cpp
// The reserve is a plain thread-local table (no destructor of its own, so blocks freed while
// the process ends still find it); a thread-exit hook frees what a finished thread kept. The
// main thread's reserve stays until the process ends, reachable, as any other cache.
#include "platform/core/reserva_blocos.hpp"

#include <pthread.h>

#include <array>
#include <new>

namespace zelt {

namespace {

constexpr std::size_t kMenor = 4096;
constexpr std::size_t kLugares = 64;
constexpr std::size_t kPorTamanho = 8;
constexpr std::size_t kTotal = std::size_t{64} << 20;

struct TReserva {
  std::array<void*, kLugares> Blocos;
  std::array<std::size_t, kLugares> Tamanhos;
  std::size_t Guardados;  // bytes kept
  bool Registrada;
  bool Encerrada;  // the thread is ending: nothing more is kept
};
thread_local TReserva tReserva{};

void Encerrar(void* dados) {
  auto* r = static_cast<TReserva*>(dados);
  r->Encerrada = true;
  for (std::size_t i = 0; i < kLugares; ++i) {
    if (r->Blocos[i] != nullptr) ::operator delete(r->Blocos[i], r->Tamanhos[i]);
    r->Blocos[i] = nullptr;
  }
  r->Guardados = 0;
}

pthread_key_t ChaveDeFim() {
  static const pthread_key_t chave = [] {
    pthread_key_t k{};
    (void)pthread_key_create(&k, Encerrar);
    return k;
  }();
  return chave;
}

}  // namespace

void* TomarBloco(std::size_t bytes) {
  if (bytes >= kMenor) {
    TReserva& r = tReserva;
    for (std::size_t i = 0; i < kLugares; ++i) {
      if (r.Blocos[i] != nullptr && r.Tamanhos[i] == bytes) {
        void* b = r.Blocos[i];
        r.Blocos[i] = nullptr;
        r.Guardados -= bytes;
        return b;
      }
    }
  }
  return ::operator new(bytes);
}

void DevolverBloco(void* bloco, std::size_t bytes) noexcept {
  if (bloco == nullptr) return;
  TReserva& r = tReserva;
  if (bytes >= kMenor && !r.Encerrada && r.Guardados + bytes <= kTotal) {
    std::size_t mesmos = 0, livre = kLugares;
    for (std::size_t i = 0; i < kLugares; ++i) {
      if (r.Blocos[i] == nullptr) {
        if (livre == kLugares) livre = i;
      } else if (r.Tamanhos[i] == bytes) {
        ++mesmos;
      }
    }
    if (livre < kLugares && mesmos < kPorTamanho) {
      if (!r.Registrada) {
        r.Registrada = true;
        (void)pthread_setspecific(ChaveDeFim(), &r);
      }
      r.Blocos[livre] = bloco;
      r.Tamanhos[livre] = bytes;
      r.Guardados += bytes;
      return;
    }
  }
  ::operator delete(bloco, bytes);
}

}  // namespace zelt
