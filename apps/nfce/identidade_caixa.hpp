// apps/nfce/identidade_caixa.hpp
// The till's identity: 16 hexadecimal digits drawn once, for a till that has none anywhere, from
// the system's secure source. It names the till in every document it signs (obsCont "Caixa"),
// in its ledger and in the shop's numbering file (its mark in [Caixas]), so it must outlive
// whatever a shop does to a till in a year: a backup put back, a machine replaced, a program
// folder moved to another path. It is kept where the till's facts are, each place enough to
// find it again:
//   Caixa.ini   in the program folder: [Caixa] Id=<identity> (owner-only, synced);
//   the store   its table NFCE_IDENTIDADE (one row); a store of the previous version names it in
//               its ledger (NFCE_LIVRO.CAIXA) and in its count of documents (NFCE_CAIXA);
//   the save folder  Caixas/<identity>.ini beside the documents (synced): the identity and
//               where the till stood when it last wrote it (the machine, its host name, the
//               program folder's path).
// They are read in that order; the first that holds one wins and the others are brought up to
// it. Found anywhere but in Caixa.ini, Caixa.ini's count of the till's documents is lost with it,
// so the store forgets its own count too (NFCE_CAIXA): nothing tells any more whether it is the
// store that wrote the till's documents, and it is looked at against the save folder once, as a
// new one. The save folder may be shared by several tills, so its files are only taken when one of
// them (and only one identity) was written at this place: the same program folder path on the
// same machine or on one of the same host name (a machine replaced); else the till cannot tell
// its own, and draws a new one.
//
// Nothing of the machine binds the identity: a program folder copied whole to set up another till
// carries it along. Two tills with one identity are found out by the numbering file (controlador.hpp,
// AcertarReservas: a mark that names a number this till can prove it never reserved), which
// refuses the sale; the shop then says, in nfce.ini, that this till was set up from another's
// disk:
//   [Caixa]
//   CopiadoDeOutroCaixa=<the identity it carries now>
// and the till draws an identity of its own at its next run (the setting then names an identity
// the till no longer carries, and does nothing more).
//   TIdentidadeDoCaixa id = ObterIdentidadeDoCaixa({pastaPrograma, &conexao, pastaDosXml, ""});
//   id.Id        // "3f9a0c21d4e5b687"
//   id.Origem    // what the log says of where it came from ("" when Caixa.ini had it)
// Failures raise EZeltException: Caixa.ini that cannot be read (a FIFO, a folder or a device
// under its name is refused at once) or written. The store and the save folder are best
// effort: what cannot be read or written there is said in Avisos, never raised.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/sql/sql_conexao.hpp"

namespace zelt::nfce {

inline constexpr const char* kTabelaIdentidade = "NFCE_IDENTIDADE";
// The folder of the tills' identity files below the save folder.
inline constexpr const char* kPastaDosCaixas = "Caixas";
inline constexpr const char* kChaveCopiadoDeOutroCaixa = "CopiadoDeOutroCaixa";

struct TFontesDaIdentidade {
  std::filesystem::path PastaPrograma;
  TSqlConexao* Loja = nullptr;           // the open store; none: not read nor written
  std::filesystem::path PastaDosXml;     // the save folder; empty: none
  std::string CopiadoDeOutroCaixa;       // the shop's setting (nfce.ini [Caixa])
};

struct TIdentidadeDoCaixa {
  std::string Id;
  // Where it was found when not in Caixa.ini, or that it was drawn now (for the log); "" when
  // Caixa.ini held it.
  std::string Origem;
  bool Nova = false;  // drawn now
  std::vector<std::string> Avisos;  // what could not be read or kept in the store or save folder
};

TIdentidadeDoCaixa ObterIdentidadeDoCaixa(const TFontesDaIdentidade& fontes);

// 16 hexadecimal digits from the system's secure source: an identity, or a reservation's proof.
std::string SortearHex16();

// Whether a text is an identity (16 hexadecimal digits).
bool IdentidadeValida(std::string_view id);

// The identity the store keeps (its own table, else the newest one its ledger names, else the
// only one its count of documents names); "" when none.
std::string IdentidadeDaLoja(TSqlConexao& conexao);
void GravarIdentidadeNaLoja(TSqlConexao& conexao, const std::string& id);

// The setting CopiadoDeOutroCaixa of the program folder's nfce.ini; "" without it.
std::string CopiadoDeOutroCaixa(const std::filesystem::path& pastaPrograma);

}  // namespace zelt::nfce
