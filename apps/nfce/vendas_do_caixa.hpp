// apps/nfce/vendas_do_caixa.hpp
// The till's own record of which document each of its sales got, kept beside the documents:
// a folder of the till in the save folder, named by its identity ("Caixa-<id>"), with one small
// file per sale ("<sale number in hexadecimal>.venda") holding the keys of that sale's
// documents, one a line, oldest first.
//   GravarChaveDaVenda(pastaSalvar, caixa, "7851", chave);   // before the document leaves
//   ChavesDaVenda(pastaSalvar, caixa, "7851");               // {chave}
//
// Why outside the store: the store is what a shop loses or puts back (a copy restored, a store
// made new, the whole program folder put back from a morning copy), while the save folder is
// kept with the documents themselves. A sale the sales system sends again then finds its own
// documents by one file read, whatever the store says, whatever the folder's size, without
// looking through the folder.
//
// The sale number is taken as the sales system wrote it (trimmed, as every road compares it),
// byte for byte: the file name is its bytes in hexadecimal, so any number (blanks, accents,
// symbols, a TAB) has one name and no two numbers share one. Each write is durable (the core's
// synced write, GravarArquivo): the key is on the disk before the document's first byte leaves
// the machine. The upgrade writes the record of every sale its store knows (sales of a version
// that kept none) in one batch, synced once when it returns (GravarChavesDasVendas). The till's count of documents is kept there too ("Documentos"), so that a
// program folder put back whole (store and Caixa.ini agreeing with each other) is still found
// behind the till.
//
// Reads never raise for a missing or unreadable file (no keys, count -1); a file that is no
// regular file is not read. Writes raise EZeltException naming the file.
// The till's folders there are real folders inside the save folder: one whose name is a link
// (to a folder elsewhere, to anything) or no folder is not read, and a write refuses it with
// what to do (PastaPropriaNaPastaSalvar), so that nothing of the till lands outside. A count
// past kMaiorContagemDeDocumentos (arquivos_nfce.hpp) is no count the till wrote (read as none, never overflowed).
//
// The till's open reservation is kept there too ("Reserva"): the number it took, a digest of the
// proof its mark in the numbering file carries (ResumoDaProva: the proof itself is never written
// where other programs can read it before the till's mark is, so nothing can copy it into the
// file first), the key and environment its document will have, from the moment the number goes
// to the numbering file until the number's first document is saved. A store put back from a copy
// taken before the reservation, or made new, no longer holds it; with this record and the file's
// mark the till tells that the number reached the file, and shows it "A inutilizar" for the shop
// to confirm (both lie in shared folders: they prove nothing alone, controlador.hpp).
//   GravarReservaDoCaixa(pastaSalvar, caixa, {151, prova, chave, 2});   // before the file moves
//   ReservaComDocumento(pastaSalvar, caixa, 151);                       // before the XML is saved
//   ReservaAbertaDoCaixa(pastaSalvar, caixa);   // {151, ...} only while no document was saved
#pragma once

#include <filesystem>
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
// The longest sale number the record names (the sales systems' numbers are 10 characters).
inline constexpr std::size_t kTamanhoMaximoDaVenda = 100;

// The folder nome (Caixa-<id>, Caixas) right below the save folder, made when missing, as a real
// folder: a link or anything but a folder under that name raises EZeltException naming it and
// saying what to do; nothing is made through it.
std::filesystem::path PastaPropriaNaPastaSalvar(const std::filesystem::path& pastaSalvar,
                                                const std::string& nome);
// Whether nome below the save folder is a real folder (not a link); false when missing.
bool PastaPropriaExiste(const std::filesystem::path& pastaSalvar, const std::string& nome);

// The till's folder of sales in the save folder.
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

// The digest of a reservation's proof the record keeps (32 hexadecimal digits).
std::string ResumoDaProva(std::string_view prova);

struct TReservaDoCaixa {
  int Numero = 0;
  std::string Prova;  // written: the proof; read back: its digest (ResumoDaProva)
  std::string Chave;
  int Ambiente = 0;
};
// Durable, as every record here; raises EZeltException naming the file.
void GravarReservaDoCaixa(const std::filesystem::path& pastaSalvar, std::string_view caixa,
                          const TReservaDoCaixa& reserva);
// Marks the reservation of that number as holding a document (nothing when the record names
// another number or none), durably, before the document's file is written.
void ReservaComDocumento(const std::filesystem::path& pastaSalvar, std::string_view caixa,
                         int numero);
// The reservation while no document of its number was saved; none otherwise, or when the
// record is missing, unreadable or not the till's writing.
std::optional<TReservaDoCaixa> ReservaAbertaDoCaixa(const std::filesystem::path& pastaSalvar,
                                                    std::string_view caixa);

}  // namespace zelt::nfce
