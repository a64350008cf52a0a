// platform/dbf/dbf_memo.hpp
// TDbfMemo: the memo file of a table. A memo field holds a block number; the text lives in the
// memo file from that block on.
//   FPT (FoxPro, tables 0xF5 and 0x30): a 512-byte header (next free block, uint32 big-endian at
//   0; block size, uint16 big-endian at 6), then per memo a block header (type, uint32 BE,
//   1 = text; length, uint32 BE) and the bytes. Read and written: a new text goes to the next
//   free block under the memo header lock (or over blocks the caller says no record points to).
//   DBT (dBASE III, tables 0x83: text up to a 0x1A byte in 512-byte blocks; dBASE IV, 0x8B:
//   FF FF 08 00 + length, uint32 little-endian, counting those 8 bytes): read only, but emptied
//   by a zap.
// Owns its descriptor. Raises EZeltDbfException naming the memo file: a block that starts or
// ends past the end of the file, a header that makes no sense, a write to a read-only format.
#pragma once

#include <time.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dbf/dbf_io.hpp"

namespace zelt {

enum class TFormatoMemo { Fpt, Dbt3, Dbt4 };

class TDbfMemo {
 public:
  static constexpr std::uint16_t kTamanhoBlocoPadrao = 64;

  TDbfMemo(const std::filesystem::path& arquivo, TFormatoMemo formato, bool somenteLeitura, bool compartilhado);
  ~TDbfMemo();
  TDbfMemo(const TDbfMemo&) = delete;
  TDbfMemo& operator=(const TDbfMemo&) = delete;

  // Writes an empty FPT file (header only) as a new file under the name: a file of that name
  // (or a link) only loses its name.
  static void CriarFpt(const std::filesystem::path& arquivo, std::uint16_t tamanhoBloco = kTamanhoBlocoPadrao);

  // The bytes of the memo at bloco; "" for block 0, and for a block past the end of the file
  // or (FPT) at or past the next free block: a text lost, or never written.
  std::string Ler(std::uint32_t bloco);
  // Whether bloco starts past the end of the file (nothing of a memo there).
  bool AlemDoFim(std::uint32_t bloco);
  // Stores dados and returns the block the field must hold now; 0 for empty dados (nothing is
  // written). blocoAtual: blocks the caller may write over when the text fits (0: none); only
  // blocks no record on disk points to, or a death in between leaves a record with another text.
  // longeDoLivre: a new text goes past every block a writer unseen may have taken (the next
  // free block, which its record may point to, and the blocks from there to the end of the
  // file); the blocks skipped read empty.
  std::uint32_t Gravar(std::uint32_t blocoAtual, std::string_view dados, bool longeDoLivre = false);
  // The header's next free block as the file holds it (FPT).
  std::uint32_t ProximoBlocoLivre();
  // Blocks records point to at or past the next free block (their records reached the disk
  // before the blocks did): each is made a memo of its own again, its text kept when the block
  // holds a whole one and an empty memo written there otherwise, and the next free block moves
  // past them all, so that no new memo is written where a record points. Only blocks inside
  // the file: one past its end is left as it is (it reads empty), and the file never grows
  // here. Under the memo header lock, against the next free block read again; synced.
  // Answers the blocks mended; vazios, when given, the texts among them that were not whole
  // (an empty memo written there: lost).
  std::size_t AcolherBlocosSoltos(std::vector<std::uint32_t> blocos, std::size_t* vazios = nullptr);
  // Blocks past the end of the file that records point to and that could not be cleared
  // (another program holds the table): a new text is never written over one of them, so that
  // no record takes another's text when the file grows that far. Added to those given before.
  void ProibirBlocos(std::vector<std::uint32_t> blocos);
  // FPT: a seal in the header's unused bytes (from byte 256; readers that do not know them
  // ignore them), which the table fills with the facts of a state it checked whole (dbf_tabela.cpp,
  // TDbfTabela::AcolherMemosSoltos): LerSelo answers what GravarSelo wrote ("" for none, or a
  // seal of another layout, which an earlier version wrote and this one does not trust).
  // GravarSelo writes under the memo header lock, and only while the header's next free block
  // and the file's size are still livre and tamanho; false when either moved. Other formats:
  // never sealed.
  std::string LerSelo();
  // Whether the header carries a seal of ours, of any layout: its bytes are ours to renew. A
  // memo file that carries none (written by another program) is left byte for byte as found by
  // an open that writes no memo.
  bool TemSelo();
  // Whether the memo file has no name but its own: a file linked under another name too (a
  // structure change keeps the old table's files under its work names, and its journal knows
  // them by their bytes and time of last write) is not the table's alone to seal at an open.
  bool SoComEsteNome();
  bool GravarSelo(std::string_view conteudo, std::uint32_t livre, std::uint64_t tamanho);
  // The file system's clock, as the time the file system gives a change of the memo file made
  // now: its mode set again as it is (nothing of its bytes or time of last write moves), or,
  // where that cannot be done or the share keeps the old time, the seal's mark written again
  // as it is (no byte changes; the time of last write moves). Times of the table and of this
  // file come from the same clock, even on a network share whose server keeps the time.
  struct timespec LerRelogio();
  // Whether this file's clock has shown that a change after a look at the file gets a time of
  // its own (TemposDistinguemEscritas): two readings of the clock (LerRelogio), a look between
  // them, a few times at each call until it has (a clock that has shown it once keeps it). Until then another program's
  // write may share the time of one of ours and leave the file's time and size as ours left
  // them. false for a file opened read-only (it is never changed to ask).
  bool TemposDistintos();
  // What TemposDistintos found so far, without asking the clock again.
  bool TemposDistintosVistos() const { return FTemposDistintos; }
  // The memo file as the file system tells it.
  TEstadoDeArquivo Estado();
  // Leaves the file with its header only (zap).
  void Zerar();
  void Sincronizar();

  const std::filesystem::path& Arquivo() const { return FArquivo; }
  int Descritor() const { return FFd; }
  TFormatoMemo Formato() const { return FFormato; }
  std::uint32_t TamanhoBloco() const { return FTamanhoBloco; }

 private:
  std::uint64_t Tamanho();
  void LerExato(std::uint64_t pos, char* destino, std::size_t n);
  void GravarExato(std::uint64_t pos, std::string_view dados);
  std::uint32_t ProximoLivre();
  std::uint32_t LivreSeCoerente();
  std::string LerDbt(std::uint64_t pos);
  [[noreturn]] void Corrompido(const std::string& detalhe) const;

  std::filesystem::path FArquivo;
  TFormatoMemo FFormato;
  bool FSomenteLeitura;  // no texts written: opened so, or a format read only
  bool FGravavel;        // opened for writing (a zap empties any format)
  bool FCompartilhado;
  int FFd = -1;
  std::uint32_t FTamanhoBloco = 512;
  std::vector<std::uint32_t> FProibidos;  // sorted
  bool FTemposDistintos = false;
  std::uint32_t FLivreVisto = 0;  // the next free block as last read (it only grows, but by a zap)
};

}  // namespace zelt
