// platform/dbf/dbf_cdx_arvore.hpp
// The pages of a compound index (.cdx) file and the B+-trees they form; used by dbf_cdx.cpp
// only. Everything here is in the layout the FoxPro family reads and writes, so their files read
// here and ours read there.
//
// File: 512-byte pages. The file starts with the tag directory's 1024-byte header; every tag
// has a 1024-byte header of its own; all other pages are tree nodes. A header: 0 root page, 4
// free-list page (-1: none), 8 change counter (the file's, in the directory header), 12 key
// length, 14 options (1 unique, 8 FOR, 32 compact, 64 compound, 128 directory), 15 signature,
// 16 (reserved by the format; ours in the directory header) kMarcaPendente while changes may
// lag the table, 20 (reserved too; ours in the directory header) kEscritores bytes, one per
// program writing behind another's mark (TArquivo::EntrarComoEscritor), 502 descending, 506 length of the FOR text, 510 length of
// the key text (both with their NUL), 512 the key text and then the FOR text.
// Node: 0 attributes (1 root, 2 leaf), 2 key count, 4 left sibling, 8 right sibling (-1: none).
//   Interior, from 12: per key, the key bytes, the record number and the page below (both
//   big-endian); the key is the greatest of the subtree below.
//   Leaf, 12 free bytes, 14 record mask, 18 duplicate mask, 19 trailing mask, 20-22 their bit
//   counts, 23 bytes per entry; from 24 one packed entry per key (record number in the low bits,
//   then the count of leading bytes shared with the previous key, then the count of trailing
//   fill bytes: blanks for C keys, NULs for N and D), the rest of each key packed from the end
//   of the page backwards.
// Entries are ordered by key bytes, then record number. A walk along the leaves checks that
// each leaf it steps into links back and carries the order on, so a damaged chain raises
// instead of looping or ending early.
// Damage raises EZeltDbfException("Índice CDX danificado", file, detail).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace zelt::cdx {

inline constexpr std::size_t kPagina = 512;
inline constexpr std::size_t kCabecalho = 1024;
inline constexpr std::uint32_t kNenhuma = 0xFFFFFFFF;
inline constexpr std::uint16_t kRaiz = 1;
inline constexpr std::uint16_t kFolha = 2;
inline constexpr std::size_t kMaiorChave = 240;
inline constexpr std::uint32_t kPosicaoMarca = 16;
inline constexpr std::string_view kMarcaPendente = "ZPND";
// The lock byte of commands in progress (the index lock is travas_ofd.hpp's kTravaBase).
inline constexpr long long kTravaLote = 1000000001;
// The writers behind a shared mark: slot k is the header byte kPosicaoEscritores + k (set while
// its writer writes) and the lock byte kTravaEscritor + k (held by that writer meanwhile).
inline constexpr std::uint32_t kPosicaoEscritores = 20;
inline constexpr std::size_t kEscritores = 64;
inline constexpr long long kTravaEscritor = kTravaLote + 1;

// Little-endian fields of headers and nodes.
inline std::uint32_t LerLE32(const char* p) {
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  return std::uint32_t{u[0]} | (std::uint32_t{u[1]} << 8) | (std::uint32_t{u[2]} << 16) | (std::uint32_t{u[3]} << 24);
}
inline std::uint16_t LerLE16(const char* p) {
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  return static_cast<std::uint16_t>(u[0] | (u[1] << 8));
}
inline void PorLE32(char* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<char>(v >> (8 * i));
}
inline void PorLE16(char* p, std::uint16_t v) {
  p[0] = static_cast<char>(v);
  p[1] = static_cast<char>(v >> 8);
}

struct TNo {
  std::uint32_t Pagina = 0;
  std::uint16_t Atributos = kFolha;
  std::uint32_t Esquerda = kNenhuma;
  std::uint32_t Direita = kNenhuma;
  std::size_t TamanhoChave = 0;
  char Preenchimento = ' ';
  std::string Chaves;                   // the keys, TamanhoChave bytes each, one after the other
  std::vector<std::uint32_t> Registros;
  std::vector<std::uint32_t> Filhos;    // interior nodes: the page below each key
  // Leaves read from disk: the free-byte count they state, and the bytes their entries take.
  std::size_t LivresLidos = 0;
  std::size_t UsadosLidos = 0;

  bool Folha() const { return (Atributos & kFolha) != 0; }
  std::size_t Quantidade() const { return Registros.size(); }
  std::string_view Chave(std::size_t i) const {
    return std::string_view(Chaves).substr(i * TamanhoChave, TamanhoChave);
  }
};

// Keys an interior node holds.
inline std::size_t MaximoInterno(std::size_t tamanhoChave) { return (kPagina - 12) / (tamanhoChave + 8); }

// Bytes a leaf of entries [de, ate) of no takes in the page's 488 bytes of entries.
std::size_t BytesDaFolha(const TNo& no, std::size_t de, std::size_t ate);
inline constexpr std::size_t kEspacoFolha = kPagina - 24;

// One page read into no (Pagina, TamanhoChave and Preenchimento set by the caller).
void DecodificarNo(const char* pagina, TNo& no, const std::filesystem::path& arquivo);
// no written into a 512-byte page; the caller has made sure it fits.
void CodificarNo(const TNo& no, char* pagina);

// The open file: pages read on demand and kept decoded; in shared use, locked while in use
// and read again when another program changed the file; in exclusive use written back when
// asked (Descarregar).
class TArquivo {
 public:
  // Takes fd: closed with the object (or at once when the constructor fails).
  TArquivo(const std::filesystem::path& arquivo, int fd, bool compartilhado, bool somenteLeitura);
  ~TArquivo();
  TArquivo(const TArquivo&) = delete;
  TArquivo& operator=(const TArquivo&) = delete;

  const std::filesystem::path& Arquivo() const { return FArquivo; }
  int Descritor() const { return FFd; }
  // Whether the name still leads to the file open here (device and inode).
  bool AindaNoNome() const;
  bool Compartilhado() const { return FCompartilhado; }
  bool SomenteLeitura() const { return FSomenteLeitura; }
  // Exclusive use with a table that syncs its commits: the mark reaches the disk before any
  // change it covers, and comes off only once the pages are on the disk, so that a power cut
  // never leaves an unmarked file behind its table.
  void DefinirSincronizar(bool sincronizar) { FSincronizar = sincronizar; }
  bool MarcadoAqui() const { return FMarcado; }
  void Sincronizar();

  void Ler(std::uint64_t pos, char* destino, std::size_t n);
  void Gravar(std::uint64_t pos, std::string_view dados);

  TNo& No(std::uint32_t pagina, std::size_t tamanhoChave, char preenchimento);
  TNo& NovoNo(std::uint16_t atributos, std::size_t tamanhoChave, char preenchimento);
  void Sujar(const TNo& no) { FSujos.insert(no.Pagina); }
  void Liberar(std::uint32_t pagina);
  // n contiguous fresh pages at the end of the file (tag headers, bulk builds); the first's offset.
  std::uint32_t PaginasNoFim(std::size_t n);
  std::uint32_t NovaPagina();
  // Pages the file holds (an upper bound of any walk along a level).
  std::uint64_t Paginas() const { return FFim / kPagina; }
  // Inside a change: the file emptied, to be written anew from offset 0 (a bag replaced).
  void Esvaziar();

  // A read (escrita false) or a change: shared, under the index lock, after making sure no
  // page read before another program's change is used. Nested calls join the outer one.
  void Iniciar(bool escrita);
  // Ends the operation begun last: a change is written (shared) and counted in the header.
  void Concluir();
  // Ends it after a failure: what it changed in memory is forgotten.
  void Abandonar();
  // Every page changed and not yet written goes to the file.
  void Descarregar();
  // Inside a change: the change counter bumped now rather than at Concluir (once per change).
  void ContarMudanca();
  // Exclusive use holds changes back: from the first change on the file carries kMarcaPendente,
  // so that a process that dies before writing them leaves a file known to lag its table.
  // GravarPendentes writes every change and takes the mark off; Marcado tells whether the file
  // on disk carries it (a run that died, or one still going).
  void GravarPendentes();
  bool Marcado();
  // Inside a change: every page written, then the mark off the file (the tags were built again
  // from the table).
  void Desmarcar();
  // Inside a change: the mark on the file (Iniciar puts it there for exclusive use; a change of
  // one record in shared use asks for it, and takes it off with Desmarcar before Concluir).
  void Marcar();
  // After a failure halfway through a change: the mark stays on the file for the next open,
  // whatever this open writes later.
  void DeixarMarcado() { FMarcado = false; }
  bool Sincroniza() const { return FSincronizar; }
  // Shared use, a command of many records (TDbfCdx::IniciarLote): while it runs its program
  // holds a read lock on kTravaLote of the file, so a mark with no holder of that lock is a dead
  // program's. Entrar takes it; Sair lets it go and answers whether no other program holds it
  // (the last command out takes the mark off). Both inside a change, under the index lock.
  void EntrarNoLote();
  bool SairDoLote();
  // Whether another open file holds kTravaLote: a command of another program in progress.
  bool LoteAlheioVivo();
  // Shared use, every program that writes behind a mark it may not take off alone (a command of
  // many records; a change of one record made while another program's command holds the mark)
  // holds a slot for the length of its writing: its byte set in the header and its lock held.
  // A slot set whose lock nobody holds is a writer that died in the middle of a write, so the
  // mark stays whoever ends last. Entrar takes a free slot (raises when all are taken); Sair
  // clears it and lets its lock go. Both inside a change, under the index lock.
  void EntrarComoEscritor();
  void SairComoEscritor();
  // Lets the slot's lock go and leaves its byte set, as a writer that died leaves it: the sign,
  // read by every open of this version marked or not, that the bag lags its table (a command
  // that found the table written under it by a program whose keys never came).
  void SairComoMorto();
  struct TOutrosEscritores {
    bool Vivo = false;   // another program writing now (a slot held, or an earlier version's command)
    bool Morto = false;  // a slot set that nobody holds: a writer that died mid-write
  };
  // Who besides this open is behind the mark (inside an operation).
  TOutrosEscritores OutrosEscritores();
  // Inside a change: every slot but this open's cleared (the tags were built again, or the file
  // carries no mark, so whatever slot it shows is stale).
  void LimparEscritores();
  // The change counter as read by the current operation (shared use).
  std::uint32_t Contador() const { return FContador; }
  // Counts changes of the pages known here: a position taken before a change is stale.
  std::uint64_t Geracao() const { return FGeracao; }
  // Called when another program changed the file: headers read before are stale.
  std::function<void()> AoMudarNoDisco;

 private:
  void EsquecerPaginas();
  std::uint32_t LerContador();

  std::filesystem::path FArquivo;
  int FFd;
  bool FCompartilhado;
  bool FSomenteLeitura;
  std::unordered_map<std::uint32_t, TNo> FNos;
  std::unordered_set<std::uint32_t> FSujos;
  std::vector<std::uint32_t> FLivres;  // pages freed while open: reused, never listed in the file
  std::uint64_t FFim = 0;
  std::uint32_t FContador = 0;
  bool FContadorLido = false;
  bool FAlterou = false;  // exclusive: the counter was bumped once for this open
  int FProfundidade = 0;
  bool FEscrita = false;
  bool FFalhou = false;
  bool FMarcado = false;  // this open put the mark on the file
  bool FContado = false;  // the current change already bumped the change counter
  int FEscritor = -1;     // the slot this open holds; -1 none
  bool FSincronizar = false;
  std::uint64_t FGeracao = 0;
};

// A position in a tree: a leaf page and an entry in it.
struct TPosicao {
  std::uint32_t Pagina = kNenhuma;
  std::size_t Indice = 0;
  bool Valida() const { return Pagina != kNenhuma; }
};

// One B+-tree of the file (a tag's, or the tag directory's).
class TArvore {
 public:
  TArvore(TArquivo& arquivo, std::uint32_t cabecalho, std::uint32_t raiz, std::size_t tamanhoChave,
          char preenchimento)
      : FArq(arquivo), FCabecalho(cabecalho), FRaiz(raiz), FTamanho(tamanhoChave), FPreenchimento(preenchimento) {}

  std::uint32_t Cabecalho() const { return FCabecalho; }
  std::uint32_t Raiz() const { return FRaiz; }
  void DefinirRaiz(std::uint32_t raiz) { FRaiz = raiz; }  // read again from the header
  std::size_t TamanhoChave() const { return FTamanho; }
  char Preenchimento() const { return FPreenchimento; }
  void DefinirPreenchimento(char c) { FPreenchimento = c; }  // before any page is read
  TArquivo& Arquivo() { return FArq; }

  // An entry already in the tree is left as it is.
  void Inserir(std::string_view chave, std::uint32_t registro);
  // false when the entry is not in the tree.
  bool Remover(std::string_view chave, std::uint32_t registro);

  TNo& No(std::uint32_t pagina) { return FArq.No(pagina, FTamanho, FPreenchimento); }
  // The first entry not before (chave's first n bytes, registro); invalid past the end.
  TPosicao NaoAntesDe(std::string_view chave, std::uint32_t registro);
  // The first entry whose first chave.size() bytes come after chave.
  TPosicao DepoisDoPrefixo(std::string_view chave);
  TPosicao Primeira();
  TPosicao Ultima();
  TPosicao Seguinte(TPosicao p);
  TPosicao Anterior(TPosicao p);
  std::string_view ChaveEm(TPosicao p) { return No(p.Pagina).Chave(p.Indice); }
  std::uint32_t RegistroEm(TPosicao p) { return No(p.Pagina).Registros[p.Indice]; }

  // Frees every page and leaves an empty root leaf.
  void Esvaziar();
  // Frees every page and builds the tree again from entries in order (chaves: n keys of the
  // tree's length one after the other).
  void Construir(std::string_view chaves, const std::vector<std::uint32_t>& registros);
  // Every page of the tree, top down, level by level (each level left to right).
  std::vector<std::vector<std::uint32_t>> Niveis();

 private:
  struct TPasso {
    std::uint32_t Pagina;
    std::size_t Indice;
  };
  template <class Menor>
  TPosicao Localizar(Menor menor, std::vector<TPasso>* caminho);
  // Where (the first chave.size() bytes of) chave and registro stand or would stand.
  TPosicao Descer(std::string_view chave, std::uint32_t registro, std::vector<TPasso>* caminho);
  void GravarRaiz(std::uint32_t raiz);
  void Dividir(TNo& no, std::vector<TPasso>& caminho);
  void AtualizarSeparadores(std::vector<TPasso>& caminho, std::uint32_t filho);
  void RemoverNo(std::uint32_t pagina, std::vector<TPasso>& caminho);
  TPosicao Normalizar(TPosicao p);
  std::uint32_t Vizinha(std::uint32_t pagina, bool adiante);
  void ConferirPassagem(TPosicao de, TPosicao para, std::size_t& vazias);

  TArquivo& FArq;
  std::uint32_t FCabecalho;
  std::uint32_t FRaiz;
  std::size_t FTamanho;
  char FPreenchimento;
};

}  // namespace zelt::cdx
