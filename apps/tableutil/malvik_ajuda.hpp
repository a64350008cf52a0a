// apps/tableutil/malvik_ajuda.hpp
// Malvik's help file, malvik.hlp: a directory of 128 entries of 4 bytes (the text's offset
// from the start of the file, then its length, both 16-bit little-endian; entry n - 1 is
// topic n), then the texts, plain text with line breaks, shown as stored.
// The file is written by GerarArquivoAjuda from the program's own texts (TextosDeAjuda), so
// the build ships it beside the program.
//   HELPTEXT("malvik.hlp", 22)     // the REPLACE text; "" when the file cannot be read
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zelt::malvik {

inline constexpr int kTopicosDeAjuda = 22;
inline constexpr std::size_t kDiretorioDeAjuda = 512;

// The title of topic n (1 to 22), as the help window shows it; "" out of range.
const char* TituloDaAjuda(int topico);

// The 22 texts, topic 1 first.
const std::vector<std::string>& TextosDeAjuda();

// The file's bytes for the texts (topic 1 first); raises std::length_error past 64 KiB.
std::string MontarArquivoAjuda(const std::vector<std::string>& textos);

// The topic's text; "" when the file cannot be opened or the entry lies outside it.
std::string HELPTEXT(const std::filesystem::path& arquivo, int topico);

// The help file the program uses: malvik.hlp in the current folder, else the first entry of
// the search path (entries split at ":"; an empty entry is the current folder) that holds it;
// "" when none does.
std::string GETHELPFILE(std::string_view caminho);
std::string AcharArquivoAjuda(std::string_view caminho);

}  // namespace zelt::malvik
