// platform/dbf/dbf_cdx.hpp
// TDbfCdx: a compound index file (.cdx, an index "bag") of a table, holding named tags; each
// TDbfCdxTag keeps the table's records in the order of its key expression, for those records its
// FOR condition admits. The files are those of the FoxPro family and of the shop's programs: a
// tag directory, a 1024-byte header per tag and B+-trees of 512-byte pages with compressed
// leaves (dbf_cdx_arvore.hpp).
//
// Keys: C keys blank-padded to the tag's key length; N and D keys 8 bytes whose byte order is
// numeric order (ChaveNumerica); byte order only. Equal keys stand in record-number order. A
// descending tag reads the same tree from the other end.
//
// A tag whose key or FOR expression we cannot evaluate, or whose header names a collation other
// than byte order, is still listed and can be read in its order, but Impedimento() says why we
// cannot keep it up to date; a table with such a tag open must not be changed (TDbfTabela
// refuses).
//
// Shared use: every read and change happens under the index lock (a read lock to read, a write
// lock to change; travas_ofd.hpp offsets in the .cdx file), and the change counter in the file
// header tells when another program changed the file, so pages read before are dropped.
// Exclusive use keeps changed pages in memory until Gravar (the table's commit and close), and
// marks the file meanwhile: a bag found marked at open belonged to a run that died before
// writing its changes (Interrompida), and the table builds its tags again when it has itself
// alone (dbf_cdx_tabela.cpp).
//
// Normally used through TDbfTabela (AbrirIndice, CriarTag, DefinirOrdemPorNome, Buscar); directly:
//   auto bag = TDbfCdx::Abrir(tabela, "/dados/CADPRO");       // CADPRO.cdx beside it
//   bag->Tag(0).Nome();                                       // "CODFOR2"
//   bag->Tag(0).Expressao();                                  // "CODFOR"
//   bag->CriarTag(tabela, {.Nome = "NOME", .Chave = "UPPER(NOME)"});
// Failures raise EZeltDbfException naming the .cdx file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/dbf/dbf_cdx_arvore.hpp"
#include "platform/dbf/dbf_chave.hpp"
#include "platform/dbf/dbf_io.hpp"

namespace zelt {

class TDbfTabela;
class TDbfCdx;

// A bag's change counter and the file it was read from: counters of two files say nothing of
// each other. A name that leads to no bag: file 0.
struct TDbfContadorNoNome {
  std::uint64_t Dispositivo = 0;
  std::uint64_t Inode = 0;
  std::uint32_t Valor = 0;
  bool operator==(const TDbfContadorNoNome&) const = default;
  bool MesmoArquivo(const TDbfContadorNoNome& o) const { return Dispositivo == o.Dispositivo && Inode == o.Inode; }
};

struct TDbfDefinicaoTag {
  std::string Nome = {};  // 1 to 10 letters, digits or "_", starting with a letter; kept upper-cased
  std::string Chave = {};  // the key expression
  std::string Para = {};   // the FOR condition; "" for none
  bool Unico = false;        // only the first record of each key
  bool Descendente = false;
};

class TDbfCdxTag {
 public:
  const std::string& Nome() const { return FNome; }
  const std::string& Expressao() const { return FExpressao; }
  const std::string& ExpressaoPara() const { return FPara; }
  bool Unico() const { return FUnico; }
  bool Descendente() const { return FDescendente; }
  std::size_t TamanhoChave() const { return FArvore.TamanhoChave(); }
  char Tipo() const { return FChave ? FChave->Tipo() : '?'; }  // 'C', 'N', 'D'; '?' unknown
  // Why we cannot keep this tag up to date; "" when we can.
  const std::string& Impedimento() const { return FImpedimento; }
  TDbfCdx& Bag() { return FBag; }

  // --- order (records numbered from 1; 0 answers "none")
  std::uint32_t Primeiro();
  std::uint32_t Ultimo();
  // The record after (before) registro in the tag's order; bytes are its current contents.
  std::uint32_t Seguinte(std::uint32_t registro, std::string_view bytes);
  std::uint32_t Anterior(std::uint32_t registro, std::string_view bytes);
  // SEEK: the first record in the tag's order whose key equals chave (parcial: begins with it)
  // and that aceitar admits; 0 when none. chave is in key bytes; an exact C key shorter than
  // the key length is blank-padded.
  std::uint32_t Buscar(std::string_view chave, bool parcial, const std::function<bool(std::uint32_t)>& aceitar);
  // Every entry in the tag's order (key bytes, record).
  std::vector<std::pair<std::string, std::uint32_t>> Entradas();
  // The key sought by Buscar: cut at the key length; an exact C key blank-padded.
  std::string ChaveProcurada(std::string_view chave, bool parcial) const;
  // Whether the record's bytes carry the key sought (its first bytes): what a seek that
  // landed on it checks. True for a tag we cannot evaluate.
  bool Confere(std::string_view bytes, std::string_view procurada);

  // --- the tag read from the table instead of the file, when its bag may lag (Desconfiada):
  // the keys of every record, in the tag's order. After appends (the record count grew), by any
  // program, keeping the bag or not, only the records appended are read, once: a miss after
  // them reads nothing more. The whole table is read again only for what appends cannot
  // explain, once per such change: the table file moved (its size or time of last write) and
  // its count did not grow, or the change counter of the bag at the bag's name (the open file,
  // or the one another program put under the name) moved more than the count grew (a program
  // that keeps the bag changed a record in place). A program that keeps no bag and rewrites a
  // record in place beside its append is not seen so (RetratoIncerto): the table's seeks check
  // that the record they land on holds the key, and take the picture whole again when it does
  // not, or, for a program that asked (TDbfTabela::ConferirAusencias), when such a picture misses.
  std::uint32_t BuscarNaTabela(TDbfTabela& tabela, std::string_view chave, bool parcial,
                               const std::function<bool(std::uint32_t)>& aceitar);
  std::uint32_t ExtremoNaTabela(TDbfTabela& tabela, bool inicio);
  std::uint32_t PassoNaTabela(TDbfTabela& tabela, std::uint32_t registro, std::string_view bytes, bool adiante);
  void EsquecerRetrato() {
    FRetrato.clear();
    FRetratoNovos.clear();
    FRetratoValido = false;
  }
  bool RetratoIncerto() const { return FRetratoValido && FRetratoIncerto; }

  // --- upkeep, as TDbfIndice asks it
  void Acrescentado(std::uint32_t registro, std::string_view bytes);
  void Alterado(std::uint32_t registro, std::string_view antes, std::string_view depois);
  void Reconstruir(TDbfTabela& tabela);

  // The key of a record, and whether the tag takes it (FOR); for the verifier.
  std::string ChaveDe(std::string_view bytes);
  bool Pertence(std::string_view bytes);
  cdx::TArvore& Arvore() { return FArvore; }

 private:
  friend class TDbfCdx;
  TDbfCdxTag(TDbfCdx& bag, std::uint32_t cabecalho, std::uint32_t raiz, std::size_t tamanhoChave, char preenchimento)
      : FBag(bag), FArvore(Arquivo(bag), cabecalho, raiz, tamanhoChave, preenchimento) {}
  static cdx::TArquivo& Arquivo(TDbfCdx& bag);
  void Exigir() const;
  void Inserir(std::string_view chave, std::uint32_t registro);
  void Remover(std::string_view chave, std::uint32_t registro);
  bool TemChave(std::string_view chave);
  std::uint32_t Passo(std::uint32_t registro, std::string_view bytes, bool adiante);
  std::uint32_t Extremo(bool inicio);
  void Lembrar(cdx::TPosicao p);

  TDbfCdx& FBag;
  cdx::TArvore FArvore;
  std::string FNome, FExpressao, FPara;
  bool FUnico = false;
  bool FDescendente = false;
  std::unique_ptr<TDbfChaveIndice> FChave;
  std::string FImpedimento;
  // Where the last step or seek ended, valid while nothing changed.
  cdx::TPosicao FCursor;
  std::uint32_t FCursorRegistro = 0;
  std::uint64_t FCursorGeracao = ~std::uint64_t{0};
  // The picture of the table in the tag's order (ascending key, then record), and what it was
  // taken under.
  using TEntradaRetrato = std::pair<std::string, std::uint32_t>;
  void Retratar(TDbfTabela& tabela);
  void AcrescentarAoRetrato(TDbfTabela& tabela, std::uint32_t quantidade);
  std::vector<TEntradaRetrato> FRetrato;
  std::vector<TEntradaRetrato> FRetratoNovos;  // appended since FRetrato was taken, in the same order
  bool FRetratoValido = false;
  bool FRetratoIncerto = false;  // a program that keeps no bag appended since it was taken whole
  TEstadoDeArquivo FRetratoEstado;
  TDbfContadorNoNome FRetratoContador;
  std::uint32_t FRetratoQuantidade = 0;
};

class TDbfCdx {
 public:
  // Opens the bag of tabela (".cdx" added to a name without extension; letter case as found),
  // shared or exclusive as the table is open, read-only with it. While open it holds a read
  // lock on the file's open byte (kTravaAbertura), as a shared table does, so that a program
  // about to put another file under the name can tell whether any program still writes
  // through this one (ArquivoEmUsoPorOutro); an open waits while such a swap holds the byte.
  static std::unique_ptr<TDbfCdx> Abrir(const TDbfTabela& tabela, const std::filesystem::path& nome);
  // Creates an empty bag (replacing a file of that name) and leaves it open.
  static std::unique_ptr<TDbfCdx> Criar(const TDbfTabela& tabela, const std::filesystem::path& nome);
  ~TDbfCdx();
  TDbfCdx(const TDbfCdx&) = delete;
  TDbfCdx& operator=(const TDbfCdx&) = delete;

  const std::filesystem::path& Arquivo() const { return FArq.Arquivo(); }
  std::size_t QuantidadeTags() const { return FTags.size(); }
  // Tags in the order they were created (their headers' order in the file).
  TDbfCdxTag& Tag(std::size_t i) { return *FTags.at(i); }
  TDbfCdxTag* TagPorNome(std::string_view nome);  // ASCII case ignored; nullptr when absent

  // INDEX ON: a new tag built from every record of tabela (a tag of that name is replaced).
  // Raises for an invalid name, a key expression that does not compile ("Key expression not
  // valid"), a key longer than 240 bytes.
  TDbfCdxTag& CriarTag(TDbfTabela& tabela, const TDbfDefinicaoTag& definicao);
  // DELETE TAG: false when the bag has no such tag.
  bool ExcluirTag(std::string_view nome);

  // The first reason why a tag of this bag cannot be kept up to date; "" when all can.
  std::string Impedimento() const;
  // A bag left behind by a run that died before writing its changes (its mark is on disk and
  // no living program's command holds it, or a program that wrote behind another's command
  // died halfway): its tags may lack entries of records the table holds, or keep keys of
  // records that changed.
  // Read at every open and seek, marked or not: a slot set that nobody holds is a writer that
  // died, whatever version's program took the mark off since.
  bool Interrompida();
  // Whether the file at the bag's name is no longer the one open here (another program renamed
  // a new bag over it). RecusarSeSubstituida: then the bag is not read nor written any more
  // (Desconfiar, Recusar) and EZeltDbfException says so; checked before every write of keys.
  bool Substituida() const;
  void RecusarSeSubstituida();
  // Shared use, a command of many records (REPLACE ALL, APPEND FROM, an import): the mark goes
  // on the file and reaches the disk before the command's first write, and stays through
  // every record's change; ConcluirLote, called once the table's records and memos are on the
  // disk, writes and syncs the pages and takes the mark off unless another program
  // still writes behind it or one died doing so (the writers' slots, dbf_cdx_arvore.hpp). A power cut in between leaves the mark, so the next open knows
  // the bag may lag. Nested calls join the outer one; exclusive or read-only use: nothing.
  // A bag whose change failed halfway keeps its mark.
  // A writer that takes no slot (an earlier version's edit) and dies between its record and its
  // keys leaves only the record: so the command looks at the table file under the index lock
  // at each of its changes, and when the file moved past what its own last change left (any
  // other program's write), ConcluirLote checks the tags' keys against the records before the
  // mark comes off: every record when the file was written in place, only the records past
  // the command's first count when it only grew (appends) or when the file system's clock is
  // too coarse to show another's write in the second of one of ours; none when the command
  // held the table's file lock throughout (no program may write beside it). A bag that lags
  // keeps this command's slot set, as a dead writer's (TArquivo::SairComoMorto), for every open
  // to deal with.
  void IniciarLote();
  void ConcluirLote(TDbfTabela& tabela);
  // A bag that may lag its table and cannot be built again now (another program holds the
  // table): its tags are not read any more; seeks and walks in their order read the table
  // (TDbfCdxTag's picture of the table). The table refuses changes until it is built again.
  void Desconfiar(std::string porque);
  bool Desconfiada() const { return !FDesconfianca.empty(); }
  const std::string& Desconfianca() const { return FDesconfianca; }
  // The change counter of the file now (read under the index lock).
  std::uint32_t ContadorDeMudancas();
  // The change counter of the bag at the bag's name: this open's file, or the one another
  // program renamed over it (read without its lock: a hint, never a key).
  TDbfContadorNoNome ContadorNoNome();
  // Builds every tag again from the table and takes the mark off. Needs the table alone (no
  // other program may change it meanwhile).
  void Reconstruir(TDbfTabela& tabela);
  // Exclusive use: marks the file before the table changes in a way its tags will only follow
  // later (a pack, a zap), as every change of the tags themselves does.
  void AntesDeAlterar();
  // An interrupted bag that cannot be built again now: every change of the table is refused
  // until it is (Impedimento says why).
  void Recusar(std::string porque) { FImpedimento = std::move(porque); }
  // One change of one record (its bytes, count and keys): the file is marked before the first
  // write and, shared, unmarked after the last, with the index lock held throughout so that
  // no other program reads a key before its record is there. Exclusive use keeps the mark
  // until Gravar, as it keeps the pages. AbandonarAlteracao after a failure: when the keys were
  // touched the mark stays for the next open and this open takes no more changes.
  void IniciarAlteracao();
  void ConcluirAlteracao();
  void AbandonarAlteracao(bool chavesTocadas) noexcept;
  // Writes what exclusive use held back.
  void Gravar();
  // Changes held back under the mark (exclusive use), not yet written.
  bool Pendente() const { return FArq.MarcadoAqui(); }
  // Flushes the file's data to the disk.
  void Sincronizar() { FArq.Sincronizar(); }
  // Writes what is pending and closes; the destructor does the same but cannot report.
  void Fechar();

 private:
  friend class TDbfCdxTag;
  TDbfCdx(const std::filesystem::path& arquivo, int fd, const TDbfTabela& tabela);
  void LerDiretorio();
  void LerCabecalhoDaTag(TDbfCdxTag& tag);
  // Inside an operation, the file marked: the mark was left by a program that died (no living
  // writer behind it, or a writer's slot that nobody holds).
  bool MarcaMorta();
  // Whether every tag we keep holds exactly the keys the table's records give (inside an
  // operation on the file; the pages as this open has them).
  bool ChavesConferem(TDbfTabela& tabela);
  bool ChavesConferem(TDbfTabela& tabela, std::uint32_t desde);
  void CompilarTag(TDbfCdxTag& tag);
  void CriarDiretorio();

  cdx::TArquivo FArq;
  const TDbfTabela& FTabela;
  std::unique_ptr<cdx::TArvore> FDiretorio;
  std::vector<std::unique_ptr<TDbfCdxTag>> FTags;
  std::string FImpedimento;
  std::string FDesconfianca;
  bool FAberto = true;
  bool FEmAlteracao = false;
  bool FMarcaAlheia = false;  // this change found another program's command holding the mark
  int FLotes = 0;
  // A command of this open: the table file as its last change left it, looked at under the
  // index lock, and whether the keys must be checked at its end: a look found the file moved
  // since (another program wrote the table), or a change of its own left the file's time as
  // it was (a clock too coarse to show another program's write in the same step).
  std::optional<TEstadoDeArquivo> FTabelaNoLote;
  bool FConferirNoLote = false;
  // Bounded by what changed: when the table only grew past what this command's changes left,
  // or the clock is too coarse to show another program's write in the second of one of ours,
  // only the records past the count the command began with are checked (FAcrescidosDesde); a
  // command that held the table's file lock throughout (FTravaNoLote, the lock's turn) had no
  // writer beside it to check for.
  bool FConferirAcrescidos = false;
  std::uint32_t FAcrescidosDesde = 0;
  std::uint64_t FTravaNoLote = 0;
  void NotarMudancaNoLote(const TEstadoDeArquivo& agora);
};

// The key expression of a bag's first tag (in creation order), read from the file alone, as a
// program names "the key" of an index file; "" for a bag without tags. Raises as Abrir.
std::string ExpressaoDaPrimeiraTag(const std::filesystem::path& nome);

// The structure of every tag of bag checked against the table: page links and attributes, key
// order, counts and free-byte figures, parents' keys against their children, equal depth, and
// every record present once per tag as its FOR condition says (unique tags: once per key).
// Answers the problems found, none for a sound bag.
std::vector<std::string> VerificarCdx(TDbfCdx& bag, TDbfTabela& tabela);

}  // namespace zelt
