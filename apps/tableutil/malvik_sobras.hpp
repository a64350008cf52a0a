// apps/tableutil/malvik_sobras.hpp
// How a structure change puts a rebuilt table in place of the old one, and what the next open
// does with what a killed change left.
//
// The new table is built whole beside the old one under the work name "MMLLVVKN.DBF" (with its
// memo file and structural index) and synced. Then the swap (TrocarTabela), which never leaves
// the table's name without a table:
//   1. a journal "MMLLVVKK.JNL" names every file of both sets (the name it has under the table,
//      the name it waits under, its device, inode, size and time) and says "old": the old set
//      is the live one;
//   2. the old files get a second name, "MMLLVVKK.TMP" (".FPT"/".DBT", ".cdx"): a hard link, or
//      a synced copy where the file system has none; the table keeps its names meanwhile;
//   3. the journal says "new": from here the new set is the live one;
//   4. each new file is renamed over the table's name of its kind, the data file last (a rename
//      over a name is atomic: the name leads to the old file or to the new one, never to none);
//   5. old files the new set has no counterpart for go, then the second names, then the journal.
// The journal is written to "MMLLVVKK.JNW", synced and renamed over its name, so it is always
// whole. The old and the new table are held exclusively (their open locks) while the swap runs,
// so no other program opens the table between two renames.
//
// A kill leaves the journal, and the next open of a table of the folder settles it
// (ResolverTroca): "old" puts back whatever of the old set is not under its name and drops the
// work files; "new" renames the rest of the new set in place and drops the old set's copies.
// A file found under a table's name that is neither the old file as it was nor the new one (a
// table written by another program meanwhile) is never replaced without the user's word, and
// a copy of it is kept beside it ("BIG.DBF.kept-1").
//
// A journal of the older layout (three names: the old files had moved to the temporary names
// before the new ones came) is settled as before, by Restore on the user's word; a file found
// under the table's name then is kept the same way.
//
// The journal is the folder's and the folder is shared, so it is obeyed only where it is its
// own change's (malvik_sobras.cpp, "the journal's check"): every name in it the table's, one
// of its companions or a work name of the swap; sealed (its last line the digest of the lines
// before, platform/core/diario.hpp); a regular file (a link is never followed) of at most
// 64 KiB. The previous version's unsealed journals are read where their names check out and
// they name every work file of the folder; the oldest layout where it is exactly three such
// names. Any other journal is refused with every file left as it is, the work table included,
// and said (TextoDaRecusaDeEstrutura); no change starts beside it.
//   auto d = ResolverTroca("/dados", [](const TPerguntaDaTroca& p) { return Perguntar(p); });
//   if (d.Havia) Avisar(d);
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/dbf/dbf_operacoes.hpp"

namespace zelt::malvik {

// The old table's temporary name: its folder + "MMLLVVKK.TMP".
std::filesystem::path ArquivoTemporario(const std::filesystem::path& tabela);
// The new table's work name while it is built: its folder + "MMLLVVKN.DBF".
std::filesystem::path ArquivoDeObraDaEstrutura(const std::filesystem::path& tabela);
// The journal of a swap under way: the folder + "MMLLVVKK.JNL".
std::filesystem::path DiarioDaEstrutura(const std::filesystem::path& tabela);

// One file of a swap: the name it has (or takes) under the table, and the name it waits under
// (the old file's second name, or the new file's work name).
struct TArquivoDaTroca {
  std::filesystem::path Nome;
  std::filesystem::path Espera;
};

// A file as it stands: which file it is, its size and its modification time (a write by another
// program since changes them).
struct TIdentidade {
  std::uint64_t Dispositivo = 0, Inode = 0, Tamanho = 0;
  std::int64_t Tempo = 0;  // modification time, nanoseconds
  bool Valida = false;     // a regular file was there
};
TIdentidade Identidade(const std::filesystem::path& p);
// The same file, not written since.
bool Intocado(const TIdentidade& a, const TIdentidade& b);

// The swap of steps 1 to 5. velhos: the old table's files (data file first); novos: the new
// ones (data file first), Espera their work names, Nome the table's names they take; lidos:
// the old files as the change read them (beside velhos; none: not checked). Raises
// EZeltDbfException when a step fails: before step 3 the old table stays and the journal
// goes (the work files are the caller's); from step 3 on the journal stays for the next open.
// An old file written since it was read (another program opened the table meanwhile) fails
// before step 1: its write would be lost under the new table.
void TrocarTabela(const std::vector<TArquivoDaTroca>& velhos,
                  const std::vector<TArquivoDaTroca>& novos, const std::vector<TIdentidade>& lidos = {});

// What a killed swap left in a folder.
struct TSobraDeEstrutura {
  bool Restauravel = false;          // a swap is to be settled (any layout), or the old table waits
  bool Concluida = false;            // older layout: the change was complete; only old files remain
  bool Antiga = false;               // older layout
  bool Nova = false;                 // current layout: the new set is the live one
  std::filesystem::path Tabela;      // the table's name from the journal; empty without one
  std::filesystem::path Temporaria;  // "MMLLVVKK.TMP" as found
  std::filesystem::path Diario;      // the journal as found
  // A journal that is not applied, and why ("it is cut short"): nothing is settled or removed,
  // no change may start, until the shop looks at the files and removes the journal.
  std::string Recusa;
};
TSobraDeEstrutura SobraDeEstrutura(const std::filesystem::path& pasta);
// What the start and the editor say of a refused journal ("" for none): "MMLLVVKK.JNL, the
// journal of an interrupted structure change, not applied: it is cut short;Nothing was
// changed: check ..., then remove MMLLVVKK.JNL".
std::string TextoDaRecusaDeEstrutura(const TSobraDeEstrutura& sobra);

// A question before a file written after the journal is replaced (a copy of it is kept).
struct TPerguntaDaTroca {
  std::filesystem::path Tabela;
  bool Concluir = false;                         // the new table goes in; else the old comes back
  std::vector<std::filesystem::path> Estranhos;  // the files found under the table's names
};
// true: go on (keeping copies); false: leave everything as it is.
using TConfirmarTroca = std::function<bool(const TPerguntaDaTroca&)>;

struct TDesfechoDaTroca {
  bool Havia = false;      // there was a swap to settle
  bool Deixada = false;    // left as it was (the user said so, or no confirmation was given)
  bool Concluida = false;  // the new table is in place; else the old one is
  std::filesystem::path Tabela;
  std::vector<std::filesystem::path> Guardados;  // copies kept of files found under its names
};
// Settles a swap of the current layout left in pasta (nothing when there is none). confirmar
// is asked only when a file would be replaced that the journal does not know; without it such
// a swap is left. Raises EZeltDbfException when a file cannot be moved; a second call goes on
// from there.
TDesfechoDaTroca ResolverTroca(const std::filesystem::path& pasta,
                               const TConfirmarTroca& confirmar);

// Older layout: puts the old table back under its names (tabela: the journal's, or the one the
// user named for a leftover without journal), keeping a copy of a file found under the
// table's name; removes the work table and the journal. Answers the copies kept. Raises
// EZeltDbfException, touching nothing, when the journal there is refused.
std::vector<std::filesystem::path> RestaurarEstrutura(const std::filesystem::path& pasta,
                                                      const std::filesystem::path& tabela);
// Older layout: removes the old files of a change that was complete, and its journal.
void ConcluirEstrutura(const std::filesystem::path& pasta);
// Settles what killed Copies left in pasta (the table layer's ResolverCopiasInterrompidas): a
// copy that was whole is finished, the work files of one that was not ("OUT.tmp-copy.DBF" with
// "OUT.tmp-copy.FPT", "OUT.tmp-copy.TXT") go, unless a running copy holds them; answers what was
// done. (A killed Pack's "BIG.DBF.tmp-pack" goes at the next open of its table, in the table
// layer.)
std::vector<TDbfCopiaInterrompida> RemoverObrasAbandonadas(const std::filesystem::path& pasta);
// What was done, as the start tells it, one line (";") per copy: "OUT.DBF: an interrupted Copy
// was finished", "Removed what an interrupted Copy to OUT.DBF left: OUT.tmp-copy.DBF
// OUT.tmp-copy.FPT"; "" for nothing.
std::string TextoDasCopiasInterrompidas(const std::vector<TDbfCopiaInterrompida>& copias);
// Removes the work table a change killed while building left (never the old table's files).
void RemoverObraDaEstrutura(const std::filesystem::path& pasta);
// The same only when no running change holds it (the work table opens exclusively, or is no
// whole table): false, leaving it, when one does.
bool RemoverObraAbandonada(const std::filesystem::path& pasta);

}  // namespace zelt::malvik
