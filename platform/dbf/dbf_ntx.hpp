// platform/dbf/dbf_ntx.hpp
// TDbfNtx: a single-key index file (.NTX) of a table, as the sale tools build for one run
// (Tressil's temporary index on the sale number) and as the table utility reads the key
// expression of.
//
// File: a 1,024-byte header (little-endian: 0 signature 6, 2 version, 4 root page offset,
// 8 free page list, 12 item size = key length + 8, 14 key length, 16 key decimals, 18 items
// per page, 20 half of that, 22 the key expression NUL-terminated (up to 255 bytes), 278 the
// unique flag), then 1,024-byte B-tree pages: an item count, one 2-byte offset per slot, and
// slots of (child page offset, record number, key); the slot after the last item holds only
// the right-most child. Keys are text: C blank-padded; D as YYYYMMDD; N as the number written
// in the key's width and decimals, zero-filled, and for a negative number its digits
// complemented behind a "," so that byte order is numeric order (asterisks when it does not
// fit, as STR writes; a seek for such a value finds nothing).
//
// Building sorts every record's key (deleted records included; equal keys in record order,
// or only the first of each with unico) and writes the tree bottom-up in one pass. The whole
// key order is held in memory while the file is open, so a seek is a binary search and a skip
// a step. This layer does not update an NTX when the table changes: while one is open the
// table refuses appends and writes with a clear error; PACK and ZAP rebuild it.
//
// Failures raise EZeltDbfException naming the .NTX file: a damaged header or tree, a key
// expression that does not compile against the table ("Key expression not valid"), a logical
// key.
//   auto& vendas = areas.Usar(1, pasta / "VENDA8", {.Modo = TDbfModo::Exclusivo});
//   CriarNtx(vendas, pasta / "tmpXML", "PEDIDO");   // builds, attaches, becomes the order
//   if (vendas.Buscar("000123")) ...
//   LerCabecalhoNtx(pasta / "CLIENTES.NTX").Expressao;   // "UPPER(NOME)"
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dbf/dbf_expressao.hpp"
#include "platform/dbf/dbf_indice.hpp"

namespace zelt {

struct TDbfCabecalhoNtx {
  std::string Expressao;
  std::uint16_t TamanhoItem = 0;
  std::uint16_t TamanhoChave = 0;
  std::uint16_t DecimaisChave = 0;
  std::uint16_t ItensPorPagina = 0;
  std::uint32_t Raiz = 0;
  bool Unico = false;
};

// The header alone (no table needed). The name may lack ".NTX" and differ in letter case.
TDbfCabecalhoNtx LerCabecalhoNtx(const std::filesystem::path& nome);

class TDbfNtx final : public TDbfIndice {
 public:
  // Builds the index of every record of tabela on chave, replacing a file of that name.
  static std::unique_ptr<TDbfNtx> Criar(TDbfTabela& tabela, const std::filesystem::path& nome,
                                        std::string_view chave, bool unico = false);
  // Opens an index file of tabela; its key expression must compile against the table.
  static std::unique_ptr<TDbfNtx> Abrir(TDbfTabela& tabela, const std::filesystem::path& nome);

  const std::filesystem::path& Arquivo() const { return FArquivo; }
  const TDbfCabecalhoNtx& Cabecalho() const { return FCabecalho; }
  char TipoChave() const { return FTipo; }
  std::size_t Quantidade() const { return FRegistros.size(); }
  // The key bytes of a value as this index stores them ("" when the types differ).
  std::string ChaveDoValor(const TDbfValor& valor) const;

  void Acrescentado(std::uint32_t registro, std::string_view bytes) override;
  void Alterado(std::uint32_t registro, std::string_view antes, std::string_view depois) override;
  void Reconstruir(TDbfTabela& tabela) override;
  std::uint32_t Primeiro() override;
  std::uint32_t Ultimo() override;
  std::uint32_t Seguinte(std::uint32_t registro, std::string_view bytes) override;
  std::uint32_t Anterior(std::uint32_t registro, std::string_view bytes) override;
  std::uint32_t Buscar(const TDbfValor& valor, bool parcial,
                       const std::function<bool(std::uint32_t)>& aceita) override;
  std::string ImpedeAlteracao() const override;

 private:
  TDbfNtx() = default;
  void Compilar(TDbfTabela& tabela, std::string_view chave);
  void Construir(TDbfTabela& tabela);
  void GravarArquivo() const;
  void LerArvore(const std::string& dados);
  void Indexar();
  std::string_view ChaveNa(std::size_t posicao) const {
    return std::string_view(FChaves).substr(posicao * FCabecalho.TamanhoChave, FCabecalho.TamanhoChave);
  }

  std::filesystem::path FArquivo;
  TDbfCabecalhoNtx FCabecalho;
  std::unique_ptr<TDbfExpressao> FExpressao;
  char FTipo = 'C';
  std::string FChaves;                   // every key in order, TamanhoChave bytes each
  std::vector<std::uint32_t> FRegistros;  // the record of each key
  std::vector<std::uint32_t> FPosicao;    // record -> its place in the order + 1 (0: absent)
};

// Builds (or opens) an NTX, attaches it to the table and makes it the controlling order;
// returns the order number.
std::size_t CriarNtx(TDbfTabela& tabela, const std::filesystem::path& nome, std::string_view chave,
                     bool unico = false);
std::size_t AbrirNtx(TDbfTabela& tabela, const std::filesystem::path& nome);

}  // namespace zelt
