// apps/nfce/vendas_do_caixa.hpp
// The till's home beside the documents: one folder of the till in the save folder, named by its
// identity ("Caixa-<id>"), holding every fact of the till that must outlive its store and its
// program folder. The store is what a shop loses or puts back (a copy restored, a store made
// new, the whole program folder put back from a morning copy), while the save folder is kept
// with the documents themselves. What the home holds, each file small and written durably (the
// core's synced write, GravarArquivo: a temporary file synced and renamed, the folder synced):
//   Identidade        the till's identity and where it stood when it last wrote it (INI:
//                     [Caixa] Id, Maquina, Computador, Pasta, Selo: the machine's seal; Marca,
//                     ProvaDaMarca: the identity's mark in the numbering file when the file was
//                     written, its line in [Caixas] and a digest of its proof), so that a till
//                     that lost Caixa.ini and its store can tell the shop which identity stood
//                     there (it gives none back by itself: identidade_caixa.hpp);
//   Documentos        the one count of the till's documents outside the store, so that a store
//                     put back, and a program folder put back whole (store and Caixa.ini agreeing
//                     with each other), are still found behind the till (recuperacao_nfce.hpp);
//                     Caixa.ini keeps none: the save folder is the only place that neither of
//                     those brings back;
//   Reserva           the open reservation: the number taken, a digest of the proof its mark in
//                     the numbering file carries (ResumoDaProva: the proof itself is never
//                     written where other programs can read it before the till's mark is, so
//                     nothing can copy it into the file first), the key and environment its
//                     document will have, its state, and the place of the till that made it
//                     (LugarDoCaixa: the machine, its host name, the program folder);
//   Registros         the mark that the records below are whole: every document of the till
//                     has its key in its sale's record. A hint only: taken while the home's
//                     count is there and not behind the till's own counts, and never through a
//                     link or a second name. Written once, when that became true (a
//                     till whose identity was drawn new, the store's records pass over a store
//                     that is the till's, the rebuild from the save folder: registro_do_caixa.hpp);
//                     a home without it (of a version that kept no records, whose count came
//                     from Caixa.ini) is not taken as whole;
//   Refazendo         while the rebuild from the save folder is under way: the last key of this
//                     till whose record is on the disk (keys are taken newest first), the keys
//                     done after it and a seal, so that a rebuild cut short goes on from there;
//                     gone once the rebuild is done. A hint only: taken when the seal is the one
//                     the rebuild's own listing (in the program folder) gives that place, and the
//                     key's document is in the save folder and names this till;
//   Levadas           the documents issued under this identity that a till which then left it
//                     (set up from another's disk: CopiadoDeOutroCaixa, identidade_caixa.hpp)
//                     keeps as its own: "<key> <the identity it drew>", one a line, written by
//                     that till before it lets the identity go (GravarLevadasNaPastaDoCaixa).
//                     The till that keeps the identity never takes one of them into its store,
//                     sends or prints it, and holds a sale of theirs sent to it, never issuing it
//                     a second time (recuperacao_nfce.hpp);
//   <hex>.venda       one per sale: the keys of that sale's documents, one a line, oldest first;
//                     the name is the sale number's bytes (trimmed, as every road compares it)
//                     in hexadecimal, so any number (blanks, accents, symbols, a TAB) has one
//                     name and no two numbers share one.
// The order of writes:
//   at a run's start (the identity, ObterIdentidadeDoCaixa): Caixa.ini, then the store, then
//     Identidade when the till stands at another place than it says, or it is missing (the
//     mark it records is the one of that writing: it is not moved on as the till sells);
//     a till of the previous layout then moves its count too (Documentos from Caixa.ini's
//     Documentos, written here first, then the key taken out of Caixa.ini);
//   at a sale (numeracao.hpp's steps): Reserva "aberta" before the numbering file moves (step
//     2); Reserva "documento" before the document is saved (step 4); the sale's <hex>.venda
//     with the key, before the store records the sale (step 5); Documentos one more, after the
//     store recorded it and before the document leaves the machine.
// A cut between any two writes leaves:
//   before Identidade: the home without it (a new till), or with the older text; the next run
//     writes it again from Caixa.ini or the store, or takes the identity back as before;
//   after Identidade, before the count moved: Caixa.ini still holds its count and the next run
//     moves it (a count in the home is never lowered by it);
//   after the count moved, before Caixa.ini lost its key: the key is taken out at the next run;
//   Reserva "aberta" and no mark: the numbering file never moved for it (numeracao.hpp); its
//     number is never voided on it, and the next reservation writes over it;
//   Reserva "documento", no document: the next reservation writes over it; the ledger settles
//     the number (numeracao.hpp);
//   the document saved, no .venda: the store has not recorded the sale either, and nothing
//     left the machine; the ledger's open reservation settles the number (numeracao.hpp: to be
//     voided, the kept document removed) and the sale sent again is issued anew;
//   .venda written, Documentos not: the store holds the sale and is ahead of the count, which
//     asks for nothing.
// The upgrade (a store of a version that kept no .venda) writes the record of every sale its
// store knows in batches, synced once a batch (GravarChavesDasVendas), before the store's mark of
// what is recorded moves: a cut leaves the batch to the next run, which adds nothing twice.
//
// The layout of the previous version kept the identity apart, in Caixas/<id>.ini, and a count
// in Caixa.ini. The identity file there is read, like the home's, only to name an identity to the
// shop, and is never written nor removed: a till of the previous version sharing the save
// folder, or this till run by the previous version again, still reads it there.
//
// Reading never raises for a missing or unreadable file (no keys, count -1, no record); a file
// that is no regular file, or whose name in the home is a link, is not read (the home opened
// without following its name, the file inside it by name without following one: O_NOFOLLOW).
// Writes raise EZeltException naming the file. The home is a real folder inside the save
// folder: one whose name is a link (to a folder elsewhere, to anything) or no folder is not
// read, and a write refuses it with what to do (PastaPropriaNaPastaSalvar), so that nothing of
// the till lands outside. Every read and write
// of the home goes through the functions below. The count is written no higher than
// kMaiorContagemDeDocumentos (arquivos_nfce.hpp), and stays there; a count past it is no count
// the till wrote (read as none).
//   GravarChaveDaVenda(pastaSalvar, caixa, "7851", chave);   // before the document leaves
//   ChavesDaVenda(pastaSalvar, caixa, "7851");               // {chave}
//   GravarReservaDoCaixa(pastaSalvar, caixa, {151, prova, chave, 2, lugar});  // step 2
//   ReservaComDocumento(pastaSalvar, caixa, 151);            // before the XML is saved
//   ReservaAbertaDoCaixa(pastaSalvar, caixa);   // {151, ...} only while no document was saved
//
// A reservation record and a mark lie in shared folders: they prove nothing alone
// (controlador.hpp). The place in the record is the clone fact beside the records: a record of
// this identity written at another place, with a proof this till never drew, is another live
// till under the same identity: the sale that reads it is refused before any number is taken,
// even when the numbering file was put back or is shared differently (controlador.hpp,
// ConferirMarcas).
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zelt::nfce {

inline constexpr const char* kPrefixoPastaDoCaixa = "Caixa-";
inline constexpr const char* kExtensaoDaVenda = ".venda";
inline constexpr const char* kArquivoDocumentosDoCaixa = "Documentos";
inline constexpr const char* kArquivoReservaDoCaixa = "Reserva";
inline constexpr const char* kArquivoIdentidadeDoCaixa = "Identidade";
inline constexpr const char* kArquivoRegistrosDoCaixa = "Registros";
inline constexpr const char* kArquivoRefazendoDoCaixa = "Refazendo";
inline constexpr const char* kArquivoLevadasDoCaixa = "Levadas";
// The longest sale number the record names (the sales systems' numbers are 10 characters).
inline constexpr std::size_t kTamanhoMaximoDaVenda = 100;

// The folder nome (Caixa-<id>, Caixas) right below the save folder, made when missing, as a real
// folder: a link or anything but a folder under that name raises EZeltException naming it and
// saying what to do; nothing is made through it.
std::filesystem::path PastaPropriaNaPastaSalvar(const std::filesystem::path& pastaSalvar,
                                                const std::string& nome);
// Whether nome below the save folder is a real folder (not a link); false when missing.
bool PastaPropriaExiste(const std::filesystem::path& pastaSalvar, const std::string& nome);

// The till's home in the save folder (its name, whether or not it is there).
std::filesystem::path PastaDasVendas(const std::filesystem::path& pastaSalvar,
                                     std::string_view caixa);
// The file of one sale: "<hex of the trimmed number>.venda"; empty path for an empty number or
// one longer than kTamanhoMaximoDaVenda.
std::filesystem::path ArquivoDaVenda(const std::filesystem::path& pastaSalvar,
                                     std::string_view caixa, std::string_view venda);

// Adds the key to the sale's record (nothing when it is there already), durably. A sale number
// the record cannot name raises.
void GravarChaveDaVenda(const std::filesystem::path& pastaSalvar, std::string_view caixa,
                        std::string_view venda, const std::string& chave);
// The upgrade's record of every sale a store knows: (sale number, key) pairs, each sale's pairs
// together and in order; each sale's keys are added to its record as GravarChaveDaVenda adds
// them (a key there already adds nothing, so a run cut short is done again alike), the files
// written without a sync each and the file system synced once before it returns. Pairs whose
// number the record cannot name are skipped. Returns the records written.
int GravarChavesDasVendas(const std::filesystem::path& pastaSalvar, std::string_view caixa,
                          const std::vector<std::pair<std::string, std::string>>& vendasEChaves);
// The sale's keys, oldest first; lines that are no access key are skipped.
std::vector<std::string> ChavesDaVenda(const std::filesystem::path& pastaSalvar,
                                       std::string_view caixa, std::string_view venda);

// The count of documents the till recorded, as kept beside them; -1 when none is kept.
long long DocumentosNaPastaDoCaixa(const std::filesystem::path& pastaSalvar, std::string_view caixa);
void GravarDocumentosNaPastaDoCaixa(const std::filesystem::path& pastaSalvar,
                                    std::string_view caixa, long long documentos);

// Whether the home holds a sale's record (a till that sold), looking no further than the first.
bool VendasNaPastaDoCaixa(const std::filesystem::path& pastaSalvar, std::string_view caixa);

// Whether the home says its records are whole (Registros); the mark, durably.
bool RegistrosCompletosNaPastaDoCaixa(const std::filesystem::path& pastaSalvar,
                                      std::string_view caixa);
void GravarRegistrosCompletosNaPastaDoCaixa(const std::filesystem::path& pastaSalvar,
                                            std::string_view caixa);
// The rebuild's place (Refazendo): the last key of this till whose record is on the disk
// (kNadaRefeito before the first), how many keys of the listing after it are done too (other
// tills' documents), and the seal the rebuild's own listing vouches for both by
// (registro_do_caixa.hpp); none when no rebuild is under way or the file is not the till's
// writing (a link, a second name, no key); written durably; taken out once the rebuild is done.
inline constexpr const char* kNadaRefeito = "-";
struct TLugarDaRefacao {
  std::string Chave;
  long long Depois = 0;
  std::string Selo;
};
std::optional<TLugarDaRefacao> LugarDaRefacaoNaPastaDoCaixa(const std::filesystem::path& pastaSalvar,
                                                            std::string_view caixa);
void GravarLugarDaRefacaoNaPastaDoCaixa(const std::filesystem::path& pastaSalvar,
                                        std::string_view caixa, const TLugarDaRefacao& lugar);
// The place's key alone, "" without one.
std::string ChaveRefeitaNaPastaDoCaixa(const std::filesystem::path& pastaSalvar,
                                       std::string_view caixa);
void ApagarChaveRefeitaNaPastaDoCaixa(const std::filesystem::path& pastaSalvar,
                                      std::string_view caixa);

// The home's Identidade as written ("" when missing, unreadable, too long, or not through a real
// folder); the write is durable and raises as every write here.
std::string IdentidadeNaPastaDoCaixa(const std::filesystem::path& pastaSalvar,
                                     std::string_view caixa);
void GravarIdentidadeNaPastaDoCaixa(const std::filesystem::path& pastaSalvar,
                                    std::string_view caixa, const std::string& texto);
// The identities whose homes are real folders of the save folder, at most limite of them (the
// save folder may hold many files nobody asked for; the tills of a shop are few).
std::vector<std::string> CaixasComPastaNaPastaSalvar(const std::filesystem::path& pastaSalvar,
                                                     int limite);

// The documents a till that left that identity took along (Levadas): key -> the identity that
// till drew. Empty when none, or when the file is missing, unreadable or not reached through a
// real folder; lines that are no key and identity are skipped.
std::map<std::string, std::string> LevadasDaPastaDoCaixa(const std::filesystem::path& pastaSalvar,
                                                         std::string_view caixa);
// Adds the keys (those not there already) as taken along by the till now novo, durably, before
// that till lets the identity go; raises EZeltException naming the file.
void GravarLevadasNaPastaDoCaixa(const std::filesystem::path& pastaSalvar, std::string_view caixa,
                                 const std::string& novo, const std::vector<std::string>& chaves);

// The digest of a reservation's proof the record keeps (32 hexadecimal digits).
std::string ResumoDaProva(std::string_view prova);

struct TReservaDoCaixa {
  int Numero = 0;
  std::string Prova;  // written: the proof; read back: its digest (ResumoDaProva), also of a
                      // record of the previous version, which held the proof itself
  std::string Chave;
  int Ambiente = 0;
  // The place of the till that made it (LugarDoCaixa of identidade_caixa.hpp); written on one
  // line (a control character in it as '?', the same as LugarNumaLinha); "" from a record of
  // the previous version.
  std::string Lugar;
};
// A place as the record keeps it: one line, each control character as '?'.
std::string LugarNumaLinha(std::string_view lugar);
// Durable, as every record here; raises EZeltException naming the file.
void GravarReservaDoCaixa(const std::filesystem::path& pastaSalvar, std::string_view caixa,
                          const TReservaDoCaixa& reserva);
// Marks the reservation of that number as holding a document (nothing when the record names
// another number or none), durably, before the document's file is written.
void ReservaComDocumento(const std::filesystem::path& pastaSalvar, std::string_view caixa,
                         int numero);
// The open reservation of that number written again with its proof itself, as the previous
// version wrote it and reads it (its digest read back is the same): once the numbering file's
// mark carries that proof (so the record gives nobody anything the file does not), and the
// number is to be voided, a till taken back to the previous version with a store from before the
// upgrade still finds it. False (nothing written) when the record is of another number or state,
// or its digest is not that proof's.
bool ReservaComAProva(const std::filesystem::path& pastaSalvar, std::string_view caixa,
                      int numero, const std::string& prova);
// The reservation while no document of its number was saved; none otherwise, or when the
// record is missing, unreadable or not the till's writing.
std::optional<TReservaDoCaixa> ReservaAbertaDoCaixa(const std::filesystem::path& pastaSalvar,
                                                    std::string_view caixa);
// The last reservation recorded under that identity, whether or not a document was saved (the
// clone fact: who reserved last); none when the record is missing, unreadable or not whole.
std::optional<TReservaDoCaixa> UltimaReservaDoCaixa(const std::filesystem::path& pastaSalvar,
                                                    std::string_view caixa);
// Takes the place out of that identity's record when it is lugar (durably; as every write
// here): a till that left that identity (set up from another's disk) no longer stands behind
// its last reservation. False when the record names another place or none (nothing written).
bool SoltarLugarDaReserva(const std::filesystem::path& pastaSalvar, std::string_view caixa,
                          const std::string& lugar);

}  // namespace zelt::nfce
