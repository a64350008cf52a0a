// platform/dbf/dbf_ntx.hpp
// TDbfNtx: a single-key index file (.NTX) of a table, as the sale tools build for one run
// (Tressil's temporary index on the sale number), as the table utility builds on request and
// reads the key expression of.
//
// File: a 1,024-byte header (little-endian: 0 signature 6, 2 version, counting the file's
// changes, 4 root page offset, 8 free page list, 12 item size = key length + 8, 14 key length,
// 16 key decimals, 18 items per page, 20 half of that, 22 the key expression NUL-terminated (up
// to 255 bytes), 278 the unique flag, 1016 kMarcaPendenteNtx while changes are held back), then
// 1,024-byte B-tree pages: an item count, one 2-byte offset per slot, and slots of (child page
// offset, record number, key); the slot after the last item holds only the right-most child.
// Keys are text: C blank-padded; D as YYYYMMDD; N as the number written in the key's width and
// decimals, zero-filled, and for a negative number its digits complemented behind a "," so that
// byte order is numeric order (asterisks when it does not fit, as STR writes; a seek for such a
// value finds nothing).
//
// Building sorts every record's key (deleted records included; equal keys in record order,
// or only the first of each with unico) and writes the tree bottom-up in one pass. The whole
// key order is held in memory while the file is open, so a seek is a binary search and a skip
// a step; the first change turns it into an ordered set that takes each change in its place.
//
// Upkeep and sharing, as the table's compound indexes do it: the table tells the index of every
// record it appends or changes, and the file is written again from the order in memory. Shared,
// every read and change happens under the index lock (travas_ofd.hpp: a read lock to read, a
// write lock to change, in the .NTX file) and the order is read again when another program
// changed the file; each change is written at once, unless the table holds its file lock (a
// REPLACE over many records), which holds the writes back until the table's commit or unlock.
// Exclusive use holds them back until the commit or the close. While changes are held back the
// file carries a mark: an index found marked at open belonged to a run that died before writing
// them, and is built again from the table when the table is open alone (else the table refuses
// changes until that can be done).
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
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/dbf/dbf_expressao.hpp"
#include "platform/dbf/dbf_indice.hpp"

namespace zelt {

inline constexpr std::string_view kMarcaPendenteNtx = "ZPND";

struct TDbfCabecalhoNtx {
  std::string Expressao;
  std::uint16_t Versao = 0;
  std::uint16_t TamanhoItem = 0;
  std::uint16_t TamanhoChave = 0;
  std::uint16_t DecimaisChave = 0;
  std::uint16_t ItensPorPagina = 0;
  std::uint32_t Raiz = 0;
  bool Unico = false;
  bool Pendente = false;  // the mark of changes held back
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
  ~TDbfNtx() override;
  TDbfNtx(const TDbfNtx&) = delete;
  TDbfNtx& operator=(const TDbfNtx&) = delete;

  const std::filesystem::path& Arquivo() const { return FArquivo; }
  std::filesystem::path ArquivoDoIndice() const override { return FArquivo; }
  const TDbfCabecalhoNtx& Cabecalho() const { return FCabecalho; }
  char TipoChave() const { return FTipo; }
  std::size_t Quantidade() const;
  // The key bytes of a value as this index stores them ("" when the types differ).
  std::string ChaveDoValor(const TDbfValor& valor) const;
  // Every entry in key order (key bytes, record); for checks.
  std::vector<std::pair<std::string, std::uint32_t>> Entradas();

  void Acrescentado(std::uint32_t registro, std::string_view bytes) override;
  void Alterado(std::uint32_t registro, std::string_view antes, std::string_view depois) override;
  void Reconstruir(TDbfTabela& tabela) override;
  std::uint32_t Primeiro() override;
  std::uint32_t Ultimo() override;
  std::uint32_t Seguinte(std::uint32_t registro, std::string_view bytes) override;
  std::uint32_t Anterior(std::uint32_t registro, std::string_view bytes) override;
  std::uint32_t Buscar(const TDbfValor& valor, bool parcial,
                       const std::function<bool(std::uint32_t)>& aceita) override;
  std::string ImpedeAlteracao() const override { return FImpedimento; }
  // Writes the changes held back (commit, unlock, close).
  void Gravar() override;
  void IniciarAlteracao() override;
  void ConcluirAlteracao() override;
  void AbandonarAlteracao(bool chavesTocadas) noexcept override;
  void AntesDeSubstituirTabela() override;

 private:
  class TOperacao;
  using TEntrada = std::pair<std::string, std::uint32_t>;
  using TConjunto = std::set<TEntrada>;
  struct TAssinatura {
    std::uint16_t Versao = 0;
    std::uint64_t Tamanho = 0;
    std::int64_t Segundos = 0, Nanos = 0;
    bool operator==(const TAssinatura&) const = default;
  };

  TDbfNtx() = default;
  void AbrirDescritor(bool criar);
  void Compilar(TDbfTabela& tabela, std::string_view chave);
  std::string ChaveDe(std::string_view registro);
  void AtualizarSeMudou();
  TAssinatura AssinaturaDoArquivo();
  TConjunto::iterator Entrada(std::uint32_t registro, std::string_view bytes);
  void Construir(TDbfTabela& tabela);
  void GravarArquivo();
  void LerArvore(const std::string& dados);
  void Indexar();
  void Viver();
  void Inserir(const std::string& chave, std::uint32_t registro);
  void Remover(std::uint32_t registro);
  void Alterou();
  std::string_view ChaveNa(std::size_t posicao) const {
    return std::string_view(FChaves).substr(posicao * FCabecalho.TamanhoChave, FCabecalho.TamanhoChave);
  }

  std::filesystem::path FArquivo;
  TDbfTabela* FTabela = nullptr;  // the table that owns this index
  int FFd = -1;
  bool FCompartilhado = false;
  bool FSomenteLeitura = false;
  TDbfCabecalhoNtx FCabecalho;
  std::unique_ptr<TDbfExpressao> FExpressao;
  char FTipo = 'C';
  std::string FImpedimento;

  // The order as built or read: every key in order, TamanhoChave bytes each, their records,
  // and each record's place (+ 1; 0 absent)...
  std::string FChaves;
  std::vector<std::uint32_t> FRegistros;
  std::vector<std::uint32_t> FPosicao;
  // ... or, once changed, the ordered set and each record's entry in it.
  bool FVivo = false;
  TConjunto FConjunto;
  std::vector<TConjunto::iterator> FEntrada;

  // The file as last read or written here: another program changed it when this differs.
  TAssinatura FAssinatura;
  bool FPendente = false;  // changes held back, the mark on the file
  // Inside one change of a record (IniciarAlteracao): its keys are held back under the mark
  // until ConcluirAlteracao; FTravadoNaAlteracao: the index lock is held for it (shared).
  bool FEmAlteracao = false;
  bool FTravadoNaAlteracao = false;
  bool FMarcadoNaAlteracao = false;
};

// Builds (or opens) an NTX, attaches it to the table and makes it the controlling order;
// returns the order number.
std::size_t CriarNtx(TDbfTabela& tabela, const std::filesystem::path& nome, std::string_view chave,
                     bool unico = false);
std::size_t AbrirNtx(TDbfTabela& tabela, const std::filesystem::path& nome);

}  // namespace zelt
