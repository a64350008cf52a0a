// platform/core/segredo.hpp
// TSegredo: a secret (a password, a PIN) in plain text for as long as one operation needs it.
// Its bytes are overwritten (OPENSSL_cleanse) when it goes, and a move leaves no copy behind,
// so a plain password never lingers in freed memory.
//   TSegredo senha = conf.Senha();          // plain, for this call only
//   LerPFX(pfx, senha.Texto(), ...);
//   }                                        // wiped here
// ApagarTexto wipes a std::string that held a secret the same way. Never fails.
#pragma once

#include <string>
#include <string_view>

namespace zelt {

// Overwrites the text's bytes, then empties it.
void ApagarTexto(std::string& texto) noexcept;

class TSegredo {
 public:
  TSegredo() = default;
  // Takes the text; the text given is wiped.
  explicit TSegredo(std::string&& texto);
  explicit TSegredo(std::string_view texto);
  TSegredo(TSegredo&& outro) noexcept;
  TSegredo& operator=(TSegredo&& outro) noexcept;
  TSegredo(const TSegredo&) = delete;
  TSegredo& operator=(const TSegredo&) = delete;
  ~TSegredo() { ApagarTexto(FTexto); }

  const std::string& Texto() const { return FTexto; }
  bool Vazio() const { return FTexto.empty(); }
  friend bool operator==(const TSegredo& a, std::string_view b) { return a.FTexto == b; }

 private:
  std::string FTexto;
};

}  // namespace zelt
