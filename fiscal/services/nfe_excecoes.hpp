// fiscal/services/nfe_excecoes.hpp
// EZeltNFeException: the failures of the NF-e component, its document list, its services and
// the printouts it drives. One Portuguese message, nothing else; callers that only care about
// the fiscal family catch EZeltDFeException.
#pragma once

#include "platform/core/exceptions.hpp"

namespace zelt {

class EZeltNFeException : public EZeltDFeException {
 public:
  using EZeltDFeException::EZeltDFeException;
};

}  // namespace zelt
