// platform/core/embaralhar.hpp
// Embaralhar: the light scrambling that keeps passwords out of plain sight in memory and in
// settings files. It hides a value from a casual look; it is no encryption.
//   Embaralhar("senha", "123")                       // bytes, unreadable
//   Embaralhar(Embaralhar("senha", "123"), "123")    // "senha" again
// Output byte i is input byte i exclusive-or key byte (i mod key length), except that an input
// byte equal to that key byte is copied unchanged (so no zero byte is ever produced). An empty
// key or input gives the input unchanged. Applying it twice gives back any text without zero
// bytes. Never fails.
#pragma once

#include <string>
#include <string_view>

namespace zelt {

std::string Embaralhar(std::string_view dados, std::string_view chave);

}  // namespace zelt
