// platform/dbf/dbf_chave.hpp
// TDbfChaveIndice: how an index (CDX tag, NTX file) computes the key of a record and tells
// whether the record belongs to it (its FOR condition). Indexes never read fields themselves:
// they hand the record's bytes (the deletion byte first, as in the file) to this object, which
// a compiled key expression implements.
//   auto chave = CompilarChaveIndice(tabela, "UPPER(NOME)+DTOS(DATA)", "!DELETED()");
//   chave->Tipo();                              // 'C'
//   chave->Tamanho();                           // 38 for a C30 NOME and a D DATA
//   chave->Chave(tabela.BytesDoRegistro());     // "MARIA ...   20261214"
// Key bytes: C keys blank-padded to Tamanho(); N and D keys the 8-byte order-preserving form of
// a double (byte comparison gives numeric order). A logical key is refused.
// Raises EZeltDbfException ("Key expression not valid" and a position) for an expression that
// does not compile against the table or gives an unusable type.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace zelt {

class TDbfTabela;

class TDbfChaveIndice {
 public:
  virtual ~TDbfChaveIndice() = default;

  virtual char Tipo() const = 0;             // 'C', 'N' or 'D'
  virtual std::size_t Tamanho() const = 0;   // key length in bytes (8 for N and D)
  virtual const std::string& Expressao() const = 0;      // the key expression as given
  virtual const std::string& ExpressaoPara() const = 0;  // the FOR condition; "" for none

  // The key of a record (its bytes as in the file, deletion byte first).
  virtual std::string Chave(std::string_view registro) = 0;
  // The FOR condition on a record; true when there is none.
  virtual bool Pertence(std::string_view registro) = 0;
};

// Compiles a key expression and an optional FOR condition ("" for none) against the fields of
// a table.
std::unique_ptr<TDbfChaveIndice> CompilarChaveIndice(const TDbfTabela& tabela, std::string_view chave,
                                                      std::string_view para = {});

// The 8-byte key of a number or a date's day count: byte order equals numeric order.
std::string ChaveNumerica(double valor);
double NumeroDaChave(std::string_view chave);

}  // namespace zelt
