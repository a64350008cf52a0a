// platform/dbf/dbf_indice.hpp
// TDbfIndice: what the table asks of an index open on it (compound CDX tags, NTX files). The
// table tells every open index of each record it appends or changes, before the change is
// final, so keys never lag behind the data; and when one index controls the order, the table
// navigates through it. Records are numbered from 1; 0 answers "none".
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace zelt {

class TDbfTabela;
struct TDbfValor;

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

  // SEEK: the first record in key order whose key equals valor (parcial: a C key that begins
  // with it) and that aceita takes; 0 when none. The base refuses: an index without seeks.
  virtual std::uint32_t Buscar(const TDbfValor& valor, bool parcial,
                               const std::function<bool(std::uint32_t)>& aceita);
  // Why the table must not be changed while this index is open ("" when it may).
  virtual std::string ImpedeAlteracao() const { return {}; }
  // The table's commit, unlock and close: changes the index held back go to its file.
  virtual void Gravar() {}
  // Around one change of one record (its bytes, count and keys, see TDbfTabela::TAlteracao):
  // the index file is marked before the first write and unmarked after the last, so that a
  // program that dies in between leaves it to be built again at the next open. Abandonar after
  // a failure: when the keys were touched the mark stays and the index refuses changes.
  virtual void IniciarAlteracao() {}
  virtual void ConcluirAlteracao() {}
  virtual void AbandonarAlteracao(bool /*chavesTocadas*/) noexcept {}
  // The table is about to be replaced by a rebuilt one (PACK): the file is marked unfinished,
  // so that a run killed before Reconstruir leaves it rebuilt at the next open, never stale.
  virtual void AntesDeSubstituirTabela() {}
  // The file the index lives in; empty for one kept elsewhere (a tag, whose bag the table knows).
  virtual std::filesystem::path ArquivoDoIndice() const { return {}; }
};

}  // namespace zelt
