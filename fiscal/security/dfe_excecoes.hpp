// fiscal/security/dfe_excecoes.hpp
// The special cases of EZeltDFeException (platform/core/exceptions.hpp) that callers catch
// apart: a connection that timed out, a certificate whose private key cannot leave its store,
// a card's PIN not given or refused, and a certificate download refused while the cached
// certificate stays loaded. Each carries one message, unchanged.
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

// A card that refused the PIN or was given none. PINErrado: the PIN is wrong (refused now, or
// refused before and so not offered again); otherwise the card is locked or one wrong PIN away
// from locking. DasConfiguracoes: the PIN was the one of the settings (the facade's Senha),
// which the user must correct, not one typed at a prompt.
class EZeltDFeExceptionPIN : public EZeltDFeException {
 public:
  EZeltDFeExceptionPIN(const std::string& msg, bool pinErrado, bool dasConfiguracoes)
      : EZeltDFeException(msg), PINErrado(pinErrado), DasConfiguracoes(dasConfiguracoes) {}
  bool PINErrado;
  bool DasConfiguracoes;
};

// A certificate download that failed or was refused while the certificate of its cache file
// stays loaded: the message is the download's.
class ECertificadoMantido : public EZeltDFeException {
 public:
  using EZeltDFeException::EZeltDFeException;
};

}  // namespace zelt
