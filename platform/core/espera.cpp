// platform/core/espera.cpp
#include "platform/core/espera.hpp"

#include <chrono>
#include <thread>

namespace zelt {

namespace {

class TEsperaDoSistema final : public TEspera {
 public:
  void Aguardar(std::uint32_t milissegundos) const override {
    if (milissegundos > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milissegundos));
  }
};

}  // namespace

const TEspera& EsperaDoSistema() {
  // Built on the first call, once even if several threads arrive together; callers share the
  // reference and must not delete it.
  static const TEsperaDoSistema espera;
  return espera;
}

}  // namespace zelt
