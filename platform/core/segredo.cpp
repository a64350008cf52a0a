// platform/core/segredo.cpp
#include "platform/core/segredo.hpp"

#include <openssl/crypto.h>

namespace zelt {

void ApagarTexto(std::string& texto) noexcept {
  // The whole buffer: a text that shrank keeps old bytes past its end.
  if (texto.capacity() > 0) OPENSSL_cleanse(texto.data(), texto.capacity());
  texto.clear();
}

// The bytes are copied, never moved: a short text lives inside the string object itself, and
// a moved-from one would keep it.
TSegredo::TSegredo(std::string&& texto) {
  FTexto.reserve(texto.size());
  FTexto.assign(texto);
  ApagarTexto(texto);
}

TSegredo::TSegredo(std::string_view texto) : FTexto(texto) {}

TSegredo::TSegredo(TSegredo&& outro) noexcept : TSegredo(std::move(outro.FTexto)) {}

TSegredo& TSegredo::operator=(TSegredo&& outro) noexcept {
  if (this != &outro) {
    ApagarTexto(FTexto);
    FTexto.reserve(outro.FTexto.size());
    FTexto.assign(outro.FTexto);
    ApagarTexto(outro.FTexto);
  }
  return *this;
}

}  // namespace zelt
