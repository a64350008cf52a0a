// fiscal/security/dfe_excecoes.hpp
// The special cases of EZeltDFeException (platform/core/exceptions.hpp) that callers catch
// apart: a connection that timed out, a certificate whose private key cannot leave its store,
// and a certificate download refused while the cached certificate stays loaded. Each carries
// one message, unchanged.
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

// A certificate download that failed or was refused while the certificate of its cache file
// stays loaded: the message is the download's.
class ECertificadoMantido : public EZeltDFeException {
 public:
  using EZeltDFeException::EZeltDFeException;
};

}  // namespace zelt
