// apps/nfce/identidade_caixa.hpp
// The till's identity: 16 hexadecimal digits drawn once, for a till that has none anywhere, from
// the system's secure source. It names the till in every document it signs (obsCont "Caixa"),
// in its ledger and in the shop's numbering file (its mark in [Caixas]), so it must outlive
// whatever a shop does to a till in a year: a backup put back, a machine replaced, a program
// folder moved to another path. It is kept where the till's facts are:
//   Caixa.ini   in the program folder: [Caixa] Id=<identity> (owner-only, synced);
//   the store   its table NFCE_IDENTIDADE (one row); a store of the previous version names it in
//               its ledger (NFCE_LIVRO.CAIXA) and in its count of documents (NFCE_CAIXA);
//   the save folder  the till's home beside the documents, Caixa-<identity>/Identidade (synced;
//               vendas_do_caixa.hpp): where the till stood when it last wrote it (the machine,
//               its host name, the program folder's path, the machine's seal) and the identity's
//               mark in the numbering file then; written when the till stands at another place
//               than it says (set up, moved, upgraded). It tells the shop who stood where under
//               an identity; it gives no identity back. The previous layout's
//               Caixas/<identity>.ini is read so too, never written.
// Caixa.ini and the store are the till's own; the save folder is shared. An identity is found
// again in Caixa.ini, else in the store (the others then brought up to it), and taken back from
// nothing else by itself: a file the program itself leaves behind in a shared folder proves
// nothing of whose it is (a disk cloned whole carries this machine's id and seal, a till
// installed alike writes the same lines, a Caixa.ini a reservation never touched looks like one
// written by hand). Found in the store alone, the store forgets its own count of the till's
// documents (NFCE_CAIXA): a Caixa.ini lost may have gone with a store put back, and the store is
// looked at against the save folder once, as a new one. Caixa.ini naming one till and the store
// another that has issued documents (one of them copied from another till) is refused, saying
// what to do: taking either silently would make two tills one.
//
// A till with neither draws its own, and says in the log which identities the save folder says
// stood at this program folder (written there by this machine, or by another of the same host
// name: another till's, named as such) and, for this program folder's own past only
// (IdentidadeDestaPasta), how the shop takes one back: its word, a setting only a person writes,
// in nfce.ini:
//   [Caixa]
//   RetomarIdentidade=<the identity>
// which means: this program folder is the till of that identity, and its marks as they stand now
// (the numbering file's mark and the last reservation beside the records) are this till's, made
// by the machine it replaced or by this till before its Caixa.ini and store were lost or put
// back. It is acted on once, where it was written (Caixa.ini records Retomada= and the proofs
// taken on, ProvasRetomadas=, which the clone check takes as this till's own), and then marked
// spent in nfce.ini (RetomarIdentidadeUsada=, with the day and the computer: a copy of the
// folder carries no live word). A word naming an identity whose last reservation another
// computer, or a system running beside this one, made after nfce.ini was last written is
// refused (ERecusaDaIdentidade), naming that till and when. The identities left behind, this
// program folder's own past only, are kept in Caixa.ini (Deixadas=), so that their open
// reservations are shown to the shop to confirm (controlador.hpp), and a sale of theirs sent
// again is held, not issued a second time (VendaNumaIdentidadeDeixada, recuperacao_nfce.hpp).
//
// Nothing of the machine binds the identity: a program folder copied whole to set up another till
// carries it along. Two live tills with one identity are found out by the numbering file and by
// the till's home (controlador.hpp, ConferirIdentidade and ConferirMarcas), before the run reads
// anything into the store: each mark, and the last reservation beside the records, carries the
// place that made it (LugarDoCaixa: the machine, its host name, the program folder), and one of
// this till's identity made at another place with a proof this till's ledger never drew (nor
// Caixa.ini keeps) refuses the run. The shop then says, in nfce.ini, that this till was set up
// from another's disk:
//   [Caixa]
//   CopiadoDeOutroCaixa=<the identity it carries now>
// and the till draws an identity of its own at its next run (the setting is then marked spent,
// CopiadoDeOutroCaixaUsada=; the identity it gave up is left behind when it is this folder's own
// past, so that its sales sent again are never issued twice). The documents its store holds
// under the identity it gives up stay its own: their keys are written first beside that
// identity's records (Levadas, vendas_do_caixa.hpp), or the identity is not given up, so that the
// till keeping it never takes them (recuperacao_nfce.hpp); or, when this till is the same
// till (the machine it replaced no longer sells), RetomarIdentidade= as above.
//   TIdentidadeDoCaixa id = ObterIdentidadeDoCaixa({pastaPrograma, &conexao, pastaDosXml, "", numeracao});
//   id.Id        // "3f9a0c21d4e5b687"
//   id.Origem    // what the log says of where it came from ("" when Caixa.ini had it)
// The home's Identidade (who stood where under the identity) is written there too, unless
// AdiarPastaDosXml: then the caller writes it (GuardarIdentidadeNaPasta) once its run was not
// refused, as a refused run writes nothing; so are Caixa.ini and the store with AdiarCaixa
// (GuardarIdentidadeNoCaixa).
// Failures raise EZeltException: Caixa.ini that cannot be read (a FIFO, a folder or a device
// under its name is refused at once) or written. The store and the save folder are best
// effort: what cannot be read or written there is said in Avisos, never raised.
#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/exceptions.hpp"
#include "platform/core/ini_file.hpp"
#include "platform/sql/sql_conexao.hpp"

namespace zelt::nfce {

inline constexpr const char* kTabelaIdentidade = "NFCE_IDENTIDADE";
// The previous layout's folder of the tills' identity files below the save folder (read on
// upgrade only).
inline constexpr const char* kPastaDosCaixas = "Caixas";
inline constexpr const char* kChaveCopiadoDeOutroCaixa = "CopiadoDeOutroCaixa";
// The shop's word in nfce.ini [Caixa]; and what Caixa.ini records of it and of identities left.
inline constexpr const char* kChaveRetomarIdentidade = "RetomarIdentidade";
inline constexpr const char* kChaveRetomada = "Retomada";
inline constexpr const char* kChaveProvasRetomadas = "ProvasRetomadas";
inline constexpr const char* kChaveDeixadas = "Deixadas";
// The identities this till left with the copy's line, whose documents it took along (Levadas
// beside their records): a sale of theirs sent again is answered from there.
inline constexpr const char* kChaveLevadasDe = "LevadasDe";
// The shop's word in nfce.ini [Caixa] that the NFC-e of this till it lost, up to that number,
// are no sale's that the sales system may send again (numeros_perdidos.hpp); spent once followed.
inline constexpr const char* kChaveNumerosConferidos = "NumerosConferidos";

struct TFontesDaIdentidade {
  std::filesystem::path PastaPrograma;
  TSqlConexao* Loja = nullptr;           // the open store; none: not read nor written
  std::filesystem::path PastaDosXml;     // the save folder; empty: none
  std::string CopiadoDeOutroCaixa;       // the shop's setting (nfce.ini [Caixa])
  std::filesystem::path ArquivoDaNumeracao;  // the numbering file; empty: none (no mark known)
  std::string RetomarIdentidade;         // the shop's word (nfce.ini [Caixa])
  // When nfce.ini was last written (the shop's word is no older): a word that names an identity
  // another running system used since is refused. None: not known, nothing refused for it.
  std::optional<std::int64_t> PalavraEscritaEm;  // nanoseconds since the epoch
  bool AdiarPastaDosXml = false;         // the home's Identidade left to GuardarIdentidadeNaPasta
  // Caixa.ini and the store left to GuardarIdentidadeNoCaixa: the run checks the identity first,
  // and a refused run writes nothing.
  bool AdiarCaixa = false;
};

struct TIdentidadeDoCaixa {
  std::string Id;
  // Where it was found when not in Caixa.ini, that it was drawn now, or that Caixa.ini's was
  // taken on the shop's word (for the log); "" when Caixa.ini held it otherwise.
  std::string Origem;
  bool Nova = false;  // drawn now
  // Identities the save folder says stood at this program folder, left behind by a till that
  // drew its own (named in Avisos with how to take one back).
  std::vector<std::string> Deixadas;
  std::vector<std::string> Avisos;  // what could not be read or kept in the store or save folder
  // The shop's word acted on now (or found acted on by an earlier version), to be marked spent
  // in nfce.ini (GastarPalavraDaLoja): its key and the identity it named; "" none.
  std::string PalavraGasta, PalavraGastaValor;

  // What GuardarIdentidadeNoCaixa writes.
  std::string DoCaixaIni, DaLoja;
  bool Palavra = false;
  std::vector<std::string> ProvasRetomadas;
  bool Gravado = false;
};

// The identity's files disagree, or one is no file (a folder named Caixa.ini): its text is the
// whole refusal, saying what the shop does; a sale that needs the identity gives it as it is.
class ERecusaDaIdentidade : public EZeltException {
 public:
  using EZeltException::EZeltException;
};
// A sale refused for want of the till's identity, said once: an ERecusaDaIdentidade as it is
// (it says what to do), any other failure as falha and why; then desfecho, what became of the
// sale, unless the text already ends so.
std::string RecusaDaIdentidade(const std::exception& e, std::string_view falha,
                               std::string_view desfecho);

// Raises ERecusaDaIdentidade as above; anything else when a file cannot be read or written.
TIdentidadeDoCaixa ObterIdentidadeDoCaixa(const TFontesDaIdentidade& fontes);
// Caixa.ini (its failure raises), then the store, brought up to the identity found; once.
void GuardarIdentidadeNoCaixa(const TFontesDaIdentidade& fontes, TIdentidadeDoCaixa& r);
// The home's Identidade of that identity, and the previous layout's count moved there; what
// cannot be written is said in r.Avisos.
void GuardarIdentidadeNaPasta(const TFontesDaIdentidade& fontes, const std::string& id,
                              TIdentidadeDoCaixa& r);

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

// Who wrote a place (a mark's, a reservation's) at a moment, as this running system sees it.
enum class TQuemUsou {
  Ninguem,              // no place (a record of the previous version)
  EsteSistema,          // this machine, this boot, this program folder
  EsteComputadorAntes,  // this machine and program folder, before this boot began (a restart)
  // This machine id, host name and program folder in another boot, since this boot began: two
  // systems running at once (a disk cloned whole beside its original).
  OutroSistemaAoLado,
  EsteComputadorOutroSistema,  // the same, without a moment to tell which
  OutroComputador,      // another machine, or another program folder
};
TQuemUsou QuemUsou(std::string_view lugar, std::optional<std::int64_t> momento,
                   const std::filesystem::path& pastaPrograma);
// When this running system began (nanoseconds since the epoch); none when unknown.
std::optional<std::int64_t> InicioDoSistema();
// When a file was last written (nanoseconds since the epoch); none when it is not there.
std::optional<std::int64_t> MomentoDoArquivo(const std::filesystem::path& arquivo);
// A moment as the shop reads it: "17/12/2026 13:05".
std::string DataHoraDoMomento(std::int64_t momento);

// The last reservation of an identity beside the documents: its place, and when it was written.
struct TUsoDaIdentidade {
  TQuemUsou Quem = TQuemUsou::Ninguem;
  std::string Lugar;
  std::optional<std::int64_t> Momento;
};
TUsoDaIdentidade UltimoUsoDaIdentidade(const std::filesystem::path& pastaDosXml,
                                       const std::string& id,
                                       const std::filesystem::path& pastaPrograma);

// Whether an identity is this program folder's own past: its home's Identidade was written by
// this machine at this program folder (its seal, which only this machine makes), and neither its
// mark (lugarDaMarca, the numbering file's place of it; "" none) nor its last reservation was
// made since by another computer or by another system running beside this one. An identity
// another computer wrote, a live neighbour's, is never the till's own.
bool IdentidadeDestaPasta(const std::filesystem::path& pastaDosXml,
                          const std::filesystem::path& pastaPrograma, const std::string& id,
                          std::string_view lugarDaMarca);
// The till of that identity as a shop knows it, from its identity file in the save folder (the
// host name and program folder it last wrote there; the previous layout's file when its home has
// none); "" when none is there.
std::string DescricaoDoCaixaNaPasta(const std::filesystem::path& pastaDosXml,
                                    const std::string& id);

// The path of a till's identity file in the save folder: its home's Identidade
// (Caixa-<id>/Identidade), whether or not it is there.
std::filesystem::path ArquivoDaIdentidadeNaPasta(const std::filesystem::path& pastaSalvar,
                                                 const std::string& id);

// The settings CopiadoDeOutroCaixa and RetomarIdentidade of the program folder's nfce.ini; ""
// without them.
std::string CopiadoDeOutroCaixa(const std::filesystem::path& pastaPrograma);
std::string RetomarIdentidade(const std::filesystem::path& pastaPrograma);
// Caixa.ini's LevadasDe: valid identities, each once, never the till's own (id).
std::vector<std::string> IdentidadesLevadas(const std::filesystem::path& pastaPrograma,
                                            const std::string& id);
// The setting NumerosConferidos of the program folder's nfce.ini; "" without it.
std::string NumerosConferidos(const std::filesystem::path& pastaPrograma);
// The digests (ResumoDaProva) of the proofs the shop's word took on, as Caixa.ini keeps them.
std::vector<std::string> ProvasRetomadas(const std::filesystem::path& pastaPrograma);
// The key a word followed takes in nfce.ini: <key>Usada.
inline constexpr const char* kSufixoPalavraGasta = "Usada";
// The shop's word marked spent in the settings' text: [Caixa] chave goes, and
// <chave>Usada=registro stays for the shop to read (nothing reads it).
void GastarPalavraNoIni(TZeltIniFile& ini, const std::string& chave, const std::string& registro);

// What the shop writes to take that identity back (a sentence's end: "escreva no nfce.ini ...").
std::string ComoRetomarIdentidade(const std::string& id);

}  // namespace zelt::nfce
