// platform/core/espera.hpp
// TEspera: the source of pauses. Code that has to wait (polling an authority for a result,
// say) waits through one, so the program sleeps for real and a test records the pauses and
// goes on at once.
//   EsperaDoSistema().Aguardar(1000);   // the calling thread sleeps one second
// A pause of 0 returns at once. Nothing here raises.
#pragma once

#include <cstdint>

namespace zelt {

class TEspera {
 public:
  virtual ~TEspera() = default;
  virtual void Aguardar(std::uint32_t milissegundos) const = 0;
};

// Sleeps the calling thread (a process-wide object without state).
const TEspera& EsperaDoSistema();

}  // namespace zelt
