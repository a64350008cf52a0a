// apps/nfce/arquivos_nfce.hpp
// The small files through which NFCe talks to its callers and keeps its record:
//   Retorno.ini         the outcome of a command-line run, read by the calling sales system:
//                       UTF-8 with a byte-order mark, CR LF, one section, three keys in order
//                         [Retorno]
//                         Resultado=true|false
//                         Mensagem=<the message as one line of UTF-8, an answer body cut to its
//                                   reason, at most 2000 bytes>
//                         ChaveXML=<the 44-digit access key>
//   log_operacoes.txt   the operations log; each line "dd/mm/yyyy hh:nn:ss - [<run>] <text>",
//                       <run> the writing process's id, since runs of the sales system's tills
//                       overlap and their lines interleave; or the text alone when it holds a
//                       "*" (the run's opening separator); one line per text, whatever the text
//                       holds (its line breaks and control characters escaped); UTF-8, CR LF;
//                       only grows; owner-only (0600), as it holds whole documents with the
//                       customer's CPF and name; never written through a link
//   dbconfig.txt        its first line, unchanged, is the path of the SQLite database
// All three lie in the program's folder.
//   LinhaLog("Emissão NFCe", agora, "4711")   // "06/05/2024 07:08:09 - [4711] Emissão NFCe\r\n"
//   LinhaLog(std::string(56, '*'), agora, "4711")   // the 56 stars alone
// GravarLog never raises: a line that cannot be written is reported on the standard output
// ("Erro ao gravar log: " + the reason) and lost.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/core/datetime.hpp"

namespace zelt::nfce {

inline constexpr const char* kArquivoRetorno = "Retorno.ini";
inline constexpr const char* kArquivoLog = "log_operacoes.txt";
inline constexpr const char* kArquivoDbConfig = "dbconfig.txt";

// The one outcome of a command-line run.
struct TRetornoNFCe {
  bool Resultado = false;
  std::string Mesagem;
  std::string ChaveXml;
};

// The whole text of Retorno.ini for an outcome, byte-order mark included. Each value is one
// line (EmUmaLinha), so no value can end another or add a key or a section; the message
// goes through MensagemParaRetorno.
std::string TextoRetorno(const TRetornoNFCe& retorno);

// The till's own record in its program folder, owner-only, synced:
//   [Caixa]
//   Id=<16 hexadecimal digits, drawn once from the system's secure source>
//   Prova=<the proof of the till's last reservation (numeracao.hpp), written before its mark>
// Id names the till in every document it signs (the obsCont "Caixa", beside "Venda", the sales
// system's sale number) and in its ledger, so that a document found in a save folder, shared or
// not, tells which till and which sale it is of; it is kept in the store and the save folder too
// (identidade_caixa.hpp). A Caixa.ini of the previous layout also holds Documentos, the till's
// count of its documents: it is moved once into the till's home beside the documents, where the
// one count outside the store is kept (vendas_do_caixa.hpp), and taken out of Caixa.ini. A name
// that is no regular file (a FIFO, a folder, a device) raises at once.
inline constexpr const char* kArquivoCaixa = "Caixa.ini";
// The identity Caixa.ini holds, created (and synced) when the file or its Id is missing or not
// valid; the full search of its places is ObterIdentidadeDoCaixa (identidade_caixa.hpp).
std::string IdentidadeDoCaixa(const std::filesystem::path& pastaPrograma);
// More documents than a till can record in its life (every number of a few series): a count
// past it is no count the till wrote, read as none (and never added to). Every count stops
// there: 999,999,999,999.
inline constexpr long long kMaiorContagemDeDocumentos = 999999999999LL;
// Prova of the file ("" without one): the till's last reservation's proof (or the proof of the
// mark it took on with its identity, identidade_caixa.hpp), kept with the program
// folder, so that a store put back from a copy (which forgets it) still knows the till's own mark
// when the till stands at another place (controlador.hpp, ConferirMarcas).
std::string ProvaDoCaixa(const std::filesystem::path& pastaPrograma);
void GravarProvaDoCaixa(const std::filesystem::path& pastaPrograma, const std::string& prova);
// Documentos of the file (the previous layout's count); -1 without a file or a count.
long long DocumentosDoCaixa(const std::filesystem::path& pastaPrograma);
void GravarDocumentosDoCaixa(const std::filesystem::path& pastaPrograma, long long documentos);
// The longest Mensagem, in bytes: INI readers of the sales systems read values into buffers of
// about 2 KB. A longer message is cut and ends with kMarcaMensagemCortada; the log keeps it
// whole.
inline constexpr std::size_t kMensagemRetornoMaxima = 2000;
inline constexpr const char* kMarcaMensagemCortada = " [...] (mensagem completa em log_operacoes.txt)";

// The message for the sales system: one line of valid UTF-8 (EmUmaLinha) of at most
// kMensagemRetornoMaxima bytes, with each server answer a transport failure
// carries (from "<?xml", a document type, or an Envelope, Fault, html or "soap..." element, to
// its root's end tag, or for a body cut short to the end of the line its last tag is on) taken
// out, and a SOAP fault's reason (1.2 Reason/Text, 1.1 faultstring) put in its place. The
// blanks around a body become one separator, none before a closing bracket.
//   "Motivo:  [Erro HTTP: 500\r\n<?xml ...><soap:Envelope ...><soap:Fault>...
//    <soap:Text xml:lang=\"pt\">Falha (500)</soap:Text>...</soap:Envelope>]"
//                                      -> "Motivo:  [Erro HTTP: 500 | Falha (500)]"
//   "Erro HTTP: 502\r\n<html>...</html>\r\n"   -> "Erro HTTP: 502"
std::string MensagemParaRetorno(std::string_view mensagem);

// A text as it goes into one log line, whatever it holds, in backslash escapes: CR, LF and tab
// as \r, \n and \t, any other control character and each byte that is not UTF-8 as \xHH,
// the C1 controls and the line and paragraph separators (U+0085, U+2028, U+2029) as \uHHHH.
// No text (an authority's reason, a field of the sale, a file name) can end its line or start
// another. Backslashes of the text stay as they are.
//   TextoDeLog("a\r\nb")   // the six characters a\r\nb
std::string TextoDeLog(std::string_view texto);

// One log line, line end included; execucao names the run (this process's id by default).
// The texts go through TextoDeLog.
std::string LinhaLog(std::string_view texto, TDateTime agora, std::string_view execucao);
std::string LinhaLog(std::string_view texto, TDateTime agora);

// Appends one line to the log file (created 0600 when missing; narrowed to 0600 when this
// process owns it and others may read it) in a single write, so lines of programs writing side
// by side never mix.
void GravarLog(const std::filesystem::path& arquivo, std::string_view texto, TDateTime agora);

// The first line of the file, without its line end, in caminho: false (caminho unchanged) when
// the file does not exist, cannot be read, or has no line at all.
bool LerPrimeiraLinha(const std::filesystem::path& arquivo, std::string& caminho);

}  // namespace zelt::nfce
