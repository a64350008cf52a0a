// fiscal/security/dfe_excecoes.hpp
// The two special cases of EZeltDFeException (platform/core/exceptions.hpp) that callers
// catch apart: a connection that timed out, and a certificate whose private key cannot leave
// its store. Both carry one message, unchanged.
#pragma once

#include "platform/core/exceptions.hpp"

namespace zelt {

class EZeltDFeExceptionTimeOut : public EZeltDFeException {
 public:
  using EZeltDFeException::EZeltDFeException;
};

class EZeltDFeExceptionNoPrivateKey : public EZeltDFeException {
 public:
  using EZeltDFeException::EZeltDFeException;
};

}  // namespace zelt
