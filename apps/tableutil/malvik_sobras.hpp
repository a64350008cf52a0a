// apps/tableutil/malvik_sobras.hpp
// The files a structure change keeps while it swaps a table, and what the next open does with
// those a killed change left.
//
// A structure change builds the new table beside the old one under the work name
// "MMLLVVKN.DBF" (with its memo file and structural index), and only when it is whole swaps
// them: the old table's files move to "MMLLVVKK.TMP" (its memo to "MMLLVVKK.FPT" or ".DBT",
// its structural index to "MMLLVVKK.cdx"), the new ones take the table's names, the data file
// last, and the old files go. A journal "MMLLVVKK.JNL" (the table's, memo's and index's names)
// is written, durably, before the first move and removed after the last file went, so that
// whatever a kill leaves is known by its facts:
//   - the journal with the table under its name and no work table: the change was complete;
//     only the old files were still to go (ConcluirEstrutura);
//   - the journal otherwise, or "MMLLVVKK.TMP" without a journal (an older run): the table as
//     it was sits in the temporary names, to be put back (RestaurarEstrutura).
//   auto s = SobraDeEstrutura("/dados");
//   if (s.Restauravel) RestaurarEstrutura("/dados", s.Tabela.empty() ? "/dados/BIG.DBF" : s.Tabela);
#pragma once

#include <filesystem>
#include <string>

namespace zelt::malvik {

// The old table's temporary name: its folder + "MMLLVVKK.TMP".
std::filesystem::path ArquivoTemporario(const std::filesystem::path& tabela);
// The new table's work name while it is built: its folder + "MMLLVVKN.DBF".
std::filesystem::path ArquivoDeObraDaEstrutura(const std::filesystem::path& tabela);
// The journal of a swap under way: the folder + "MMLLVVKK.JNL".
std::filesystem::path DiarioDaEstrutura(const std::filesystem::path& tabela);

// What a killed structure change left in a folder.
struct TSobraDeEstrutura {
  bool Restauravel = false;  // the old table waits under the temporary names
  bool Concluida = false;    // the change was complete; only old files remain
  std::filesystem::path Tabela;  // the table's name from the journal; empty without one
  std::filesystem::path Temporaria;  // "MMLLVVKK.TMP" as found
};
TSobraDeEstrutura SobraDeEstrutura(const std::filesystem::path& pasta);

// The names the swap uses, as the journal holds them.
struct TTrocaDeEstrutura {
  std::filesystem::path Tabela;  // the table's data file
  std::filesystem::path Memo;    // its memo file (empty: none)
  std::filesystem::path Indice;  // its structural index (empty: none)
};
void GravarDiarioDaEstrutura(const TTrocaDeEstrutura& troca);

// Puts the old table back under its names (tabela: the journal's, or the one the user named
// for a leftover without journal), removes the work table and the journal. Raises
// EZeltDbfException when a file cannot be moved; what was moved stays moved, and a second
// call goes on from there.
void RestaurarEstrutura(const std::filesystem::path& pasta, const std::filesystem::path& tabela);
// Removes the old files of a change that was complete, and its journal.
void ConcluirEstrutura(const std::filesystem::path& pasta);
// Removes the work table a change killed while building left (never the old table's files).
void RemoverObraDaEstrutura(const std::filesystem::path& pasta);
// The same only when no running change holds it (the work table opens exclusively, or is no
// whole table): false, leaving it, when one does.
bool RemoverObraAbandonada(const std::filesystem::path& pasta);

}  // namespace zelt::malvik
