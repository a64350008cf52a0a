// platform/dbf/dbf_indice.hpp
// TDbfIndice: what the table asks of an index open on it (compound CDX tags, NTX files). The
// table tells every open index of each record it appends or changes, before the change is
// final, so keys never lag behind the data; and when one index controls the order, the table
// navigates through it. Records are numbered from 1; 0 answers "none".
#pragma once

#include <cstdint>
#include <string_view>

namespace zelt {

class TDbfTabela;

class TDbfIndice {
 public:
  virtual ~TDbfIndice() = default;

  // A new record with these bytes (the deletion byte first, as in the file).
  virtual void Acrescentado(std::uint32_t registro, std::string_view bytes) = 0;
  // A record that held antes now holds depois.
  virtual void Alterado(std::uint32_t registro, std::string_view antes, std::string_view depois) = 0;
  // Every record number changed or the table emptied (pack, zap): build again from the table.
  virtual void Reconstruir(TDbfTabela& tabela) = 0;

  // Key order. bytes are the current contents of registro, whose key the index may compute.
  virtual std::uint32_t Primeiro() = 0;
  virtual std::uint32_t Ultimo() = 0;
  virtual std::uint32_t Seguinte(std::uint32_t registro, std::string_view bytes) = 0;
  virtual std::uint32_t Anterior(std::uint32_t registro, std::string_view bytes) = 0;
};

}  // namespace zelt
