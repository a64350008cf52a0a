// fiscal/security/pins_recusados.hpp
// The PINs a card refused, remembered so that none of them is offered to that card again: a card
// locks after a few wrong PINs, and a till whose settings hold a wrong one would lock the shop's
// card within a few sales, one run each. Kept per certificate (its serial number, as a number)
// in a file the application names (beside its settings), owner-only, as fingerprints, never the
// PIN itself: PBKDF2-HMAC-SHA256 of the PIN with a random 16-byte salt of the certificate's
// entry, kRodadas rounds, 32 bytes, in hexadecimal:
//   [PINsRecusados]
//   8A1B2C3D4E5F6071=<salt>:20000:<fingerprint>,<fingerprint>
// Nobody who can read the file learns more than the settings file beside it already holds.
//   if (PINRecusado(arquivo, serie, pin)) ...           // refused before: not offered again
//   RegistrarPINRecusado(arquivo, serie, pin);           // the card answered "PIN incorrect"
// A refusal is kept for good: a PIN the card accepts later does not make the refused one worth
// a try (a card whose PIN is changed to a refused value needs the entry removed from the file).
// An empty file name remembers for the process only; so does a file that cannot be written
// (the refusal is still remembered while the process lives). Nothing here raises: a file that
// cannot be read counts as empty.
#pragma once

#include <filesystem>
#include <string_view>

#include "platform/core/segredo.hpp"

namespace zelt {

inline constexpr int kRodadasPINRecusado = 20000;

bool PINRecusado(const std::filesystem::path& arquivo, std::string_view serie, const TSegredo& pin);
void RegistrarPINRecusado(const std::filesystem::path& arquivo, std::string_view serie,
                          const TSegredo& pin);

}  // namespace zelt
