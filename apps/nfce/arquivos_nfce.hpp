// apps/nfce/arquivos_nfce.hpp
// The small files through which NFCe talks to its callers and keeps its record:
//   Retorno.ini         the outcome of a command-line run, read by the calling sales system:
//                       UTF-8 with a byte-order mark, CR LF, one section, three keys in order
//                         [Retorno]
//                         Resultado=true|false
//                         Mensagem=<the message, unchanged>
//                         ChaveXML=<the 44-digit access key>
//   log_operacoes.txt   the operations log; each line "dd/mm/yyyy hh:nn:ss - <text>", or the
//                       text alone when it holds a "*"; UTF-8, CR LF; only grows
//   dbconfig.txt        its first line, unchanged, is the path of the SQLite database
// All three lie in the program's folder.
//   LinhaLog("Emissão NFCe", agora)   // "06/05/2024 07:08:09 - Emissão NFCe\r\n"
//   LinhaLog(std::string(56, '*'), agora)   // the 56 stars alone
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
// line (ValorDeUmaLinha), so no value can end another or add a key or a section.
std::string TextoRetorno(const TRetornoNFCe& retorno);
// The text as one line: each line break (CR LF, CR or LF) becomes " | ", other control
// characters go.
std::string ValorDeUmaLinha(std::string_view texto);

// One log line, line end included.
std::string LinhaLog(std::string_view texto, TDateTime agora);

// Appends one line to the log file (created when missing) in a single write, so lines of
// programs writing side by side never mix.
void GravarLog(const std::filesystem::path& arquivo, std::string_view texto, TDateTime agora);

// The first line of the file, without its line end, in caminho: false (caminho unchanged) when
// the file does not exist, cannot be read, or has no line at all.
bool LerPrimeiraLinha(const std::filesystem::path& arquivo, std::string& caminho);

}  // namespace zelt::nfce
