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
//   the save folder  the till's home beside the documents, Caixa-<identity>/Identidade (synced;
//               vendas_do_caixa.hpp): the identity and where the till stood when it last wrote
//               it (the machine, its host name, the program folder's path, and the machine's
//               seal), and the identity's mark in the numbering file then (its line in [Caixas]
//               and a digest of its proof); written when the till stands at another place than
//               it says (set up, moved, upgraded), not as the till sells, so a mark moved since
//               says a till numbered under the identity after it was written. The previous
//               layout's Caixas/<identity>.ini is read
//               for an identity whose home has none (the upgrade), never written.
// They are read in that order; the first that holds one wins and the others are brought up to
// it. Found anywhere but in Caixa.ini, the store forgets its own count of the till's documents
// (NFCE_CAIXA): a Caixa.ini lost may have gone with a store put back, and the store is looked at
// against the save folder once, as a new one. Caixa.ini naming one till and the store another that has issued documents (one of
// them copied from another till) is refused, saying what to do: taking either silently would
// make two tills one. The save folder may be shared by several tills, so its files are taken
// back only by the machine that wrote them in the same program folder: each carries a seal made
// from the machine id itself (which no file holds), the identity and the folder, so a file
// rewritten by anything else (a hand edit, a broken program, another machine copying this
// one's) is not taken. A file written in the same program folder by another machine of the same
// host name (a shop that installs its tills alike names them alike) is taken only when nothing
// numbered under that identity since it was written: its mark in the numbering file (number and
// proof) is the one the file records, and the last reservation beside its records is that
// mark's. That till then numbered nothing since it came to stand there (it was replaced before
// its first sale since it was set up, moved or upgraded): the identity is taken on with the
// mark's proof (Caixa.ini Prova=), said in the log, and a till that still carries it is refused
// at its next sale as a copy (controlador.hpp), which is all a file of a shared folder can give. Otherwise (the mark moved, the file records none, the numbering file
// cannot be read) that machine may be a till that still sells: the till draws its own and says
// so in the log, naming the identity it left and how the shop gives it back (its Id written
// into Caixa.ini before the first sale: the shop's word). A file that names this machine
// without its seal is never taken. The shop's word is an Id in Caixa.ini without Prova= (which
// every reservation writes) over a store that holds no document (no ledger row, no note, no
// count): the identity's mark is taken on with its proof (Caixa.ini Prova=) as above, and said in
// the log (Origem) naming the file and the mark. A disk copied whole carries Prova= or a store
// that sold, and a Caixa.ini of the previous version beside its own store holds the ledger:
// neither is the shop's word, and a mark made at another place refuses their sale as a copy.
//
// Nothing of the machine binds the identity: a program folder copied whole to set up another till
// carries it along. Two live tills with one identity are found out by the numbering file and by
// the till's home (controlador.hpp, ConferirMarcas): each mark, and the last reservation beside
// the records, carries the place that made it (LugarDoCaixa: the machine, its host name, the
// program folder), and one of this till's identity made at another place with a proof this
// till's ledger never drew refuses the sale. The shop then
// says, in nfce.ini, that this till was set up from another's disk:
//   [Caixa]
//   CopiadoDeOutroCaixa=<the identity it carries now>
// and the till draws an identity of its own at its next run (the setting then names an identity
// the till no longer carries, and does nothing more).
//   TIdentidadeDoCaixa id = ObterIdentidadeDoCaixa({pastaPrograma, &conexao, pastaDosXml, "", numeracao});
//   id.Id        // "3f9a0c21d4e5b687"
//   id.Origem    // what the log says of where it came from ("" when Caixa.ini had it)
// Failures raise EZeltException: Caixa.ini that cannot be read (a FIFO, a folder or a device
// under its name is refused at once) or written. The store and the save folder are best
// effort: what cannot be read or written there is said in Avisos, never raised.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/exceptions.hpp"
#include "platform/sql/sql_conexao.hpp"

namespace zelt::nfce {

inline constexpr const char* kTabelaIdentidade = "NFCE_IDENTIDADE";
// The previous layout's folder of the tills' identity files below the save folder (read on
// upgrade only).
inline constexpr const char* kPastaDosCaixas = "Caixas";
inline constexpr const char* kChaveCopiadoDeOutroCaixa = "CopiadoDeOutroCaixa";

struct TFontesDaIdentidade {
  std::filesystem::path PastaPrograma;
  TSqlConexao* Loja = nullptr;           // the open store; none: not read nor written
  std::filesystem::path PastaDosXml;     // the save folder; empty: none
  std::string CopiadoDeOutroCaixa;       // the shop's setting (nfce.ini [Caixa])
  std::filesystem::path ArquivoDaNumeracao;  // the numbering file; empty: none (no mark known)
};

struct TIdentidadeDoCaixa {
  std::string Id;
  // Where it was found when not in Caixa.ini, that it was drawn now, or that Caixa.ini's was
  // taken on the shop's word (for the log); "" when Caixa.ini held it otherwise.
  std::string Origem;
  bool Nova = false;  // drawn now
  std::vector<std::string> Avisos;  // what could not be read or kept in the store or save folder
};

// The identity's files disagree, or one is no file (a folder named Caixa.ini): its text is the
// whole refusal, saying what the shop does; a sale that needs the identity gives it as it is.
class ERecusaDaIdentidade : public EZeltException {
 public:
  using EZeltException::EZeltException;
};

// Raises ERecusaDaIdentidade as above; anything else when a file cannot be read or written.
TIdentidadeDoCaixa ObterIdentidadeDoCaixa(const TFontesDaIdentidade& fontes);

// 16 hexadecimal digits from the system's secure source: an identity, or a reservation's proof.
std::string SortearHex16();

// Whether a text is an identity (16 hexadecimal digits).
bool IdentidadeValida(std::string_view id);

// The identity the store keeps (its own table, else the newest one its ledger names, else the
// only one its count of documents names); "" when none.
std::string IdentidadeDaLoja(TSqlConexao& conexao);
void GravarIdentidadeNaLoja(TSqlConexao& conexao, const std::string& id);

// Where the till stands, as its marks in the numbering file carry it:
// "<digest of the machine id>-<digest of the system's boot>;<host name>;<program folder's full
// path>". The boot tells two running systems apart even when a disk was cloned whole.
std::string LugarDoCaixa(const std::filesystem::path& pastaPrograma);
// Whether two places differ only by the system's boot (the same machine restarted, or a disk
// cloned whole running beside its original).
bool MesmoLugarOutroSistema(std::string_view a, std::string_view b);
// A place as a shop knows it: computador "<host name>", pasta <path>; "" when it says nothing.
std::string DescricaoDoLugar(std::string_view lugar);
// The till of that identity as a shop knows it, from its identity file in the save folder (the
// host name and program folder it last wrote there; the previous layout's file when its home has
// none); "" when none is there.
std::string DescricaoDoCaixaNaPasta(const std::filesystem::path& pastaDosXml,
                                    const std::string& id);

// The path of a till's identity file in the save folder: its home's Identidade
// (Caixa-<id>/Identidade), whether or not it is there.
std::filesystem::path ArquivoDaIdentidadeNaPasta(const std::filesystem::path& pastaSalvar,
                                                 const std::string& id);

// The setting CopiadoDeOutroCaixa of the program folder's nfce.ini; "" without it.
std::string CopiadoDeOutroCaixa(const std::filesystem::path& pastaPrograma);

}  // namespace zelt::nfce
