// apps/tableutil/malvik_ajuda.cpp
#include "apps/tableutil/malvik_ajuda.hpp"

#include <stdexcept>
#include <system_error>

#include "platform/core/arquivos.hpp"

namespace zelt::malvik {

namespace {

// Position n - 1 holds the title of topic n, the number screens put in HELP_CODE, so inserting or
// moving a title here pulls the titles away from those codes and from the stored texts.
constexpr const char* kTitulos[kTopicosDeAjuda] = {
    "GENERAL INFORMATION", "FIELDS LISTS",     "BROWSE",           "CREATE / MODIFY STRUCTURE",
    "CREATE INDEX",        "OPEN DATABASE",    "FILTERS",          "OPEN INDEX",
    "SET RELATIONSHIP",    "LOCATE EXPRESSION", "SDF / DELIMITED", "COPY",
    "SEEK EXPRESSION",     "GO TO RECORD NUMBER", "APPEND",        "FOR / WHILE",
    "SCOPE",               "DOS WINDOW",       "MEMO EDITOR",      "SKIP <n> RECORDS",
    "SAVE / RESTORE VIEW", "REPLACE"};

constexpr const char* kNomeDoArquivo = "malvik.hlp";

bool Existe(const std::filesystem::path& p) {
  std::error_code ec;
  // The error_code form answers false instead of throwing when the path cannot be examined, and a
  // folder of that name does not count.
  return std::filesystem::is_regular_file(p, ec);
}

unsigned Le16(const std::string& b, std::size_t i) {
  // The bytes go through unsigned char because char may be signed: 0x34 0x12 must give 0x1234.
  return static_cast<unsigned char>(b[i]) | (static_cast<unsigned>(static_cast<unsigned char>(b[i + 1])) << 8);
}

void Grava16(std::string& b, std::size_t i, std::size_t v) {
  b[i] = static_cast<char>(v & 0xFF);
  b[i + 1] = static_cast<char>((v >> 8) & 0xFF);
}

}  // namespace

const char* TituloDaAjuda(int topico) {
  return topico >= 1 && topico <= kTopicosDeAjuda ? kTitulos[topico - 1] : "";
}

std::string MontarArquivoAjuda(const std::vector<std::string>& textos) {
  // The directory starts as zeros, so a topic without a text keeps offset 0 and length 0 and reads
  // back as "". Texts of 100 and 50 bytes get the entries 512, 100 and 612, 50, in a file of 662
  // bytes.
  std::string b(kDiretorioDeAjuda, '\0');
  for (std::size_t i = 0; i < textos.size() && i < kDiretorioDeAjuda / 4; ++i) {
    // Offsets and lengths are 16 bits wide: the whole file must stay below 64 KiB.
    if (b.size() + textos[i].size() > 0xFFFF) throw std::length_error("malvik.hlp above 64 KiB");
    Grava16(b, 4 * i, b.size());
    Grava16(b, 4 * i + 2, textos[i].size());
    b += textos[i];
  }
  return b;
}

std::string HELPTEXT(const std::filesystem::path& arquivo, int topico) {
  if (topico < 1 || topico > static_cast<int>(kDiretorioDeAjuda / 4)) return {};
  // The file is below 64 KiB; a FIFO or a device under its name is refused, never waited on.
  std::string b;
  try {
    b = LerArquivo(arquivo, 0xFFFF);
  } catch (const std::exception&) {
    return {};
  }
  // A file shorter than the directory is refused before Le16 indexes into it.
  if (b.size() < kDiretorioDeAjuda) return {};
  const std::size_t i = 4 * static_cast<std::size_t>(topico - 1);
  const std::size_t deslocamento = Le16(b, i);
  const std::size_t tamanho = Le16(b, i + 2);
  if (deslocamento + tamanho > b.size()) return {};
  return b.substr(deslocamento, tamanho);
}

std::string GETHELPFILE(std::string_view caminho) {
  std::size_t inicio = 0;
  for (;;) {
    const std::size_t fim = caminho.find(':', inicio);
    // The path "/a::/b" tries /a/malvik.hlp, ./malvik.hlp and /b/malvik.hlp in that order; an
    // empty path still tries the current folder once.
    std::string entrada(caminho.substr(inicio, fim == std::string_view::npos ? std::string_view::npos : fim - inicio));
    if (entrada.empty()) entrada = ".";
    const std::string candidato = entrada + (entrada.ends_with('/') ? "" : "/") + kNomeDoArquivo;
    if (Existe(candidato)) return candidato;
    if (fim == std::string_view::npos) return {};
    inicio = fim + 1;
  }
}

std::string AcharArquivoAjuda(std::string_view caminho) {
  if (Existe(kNomeDoArquivo)) return kNomeDoArquivo;
  return GETHELPFILE(caminho);
}

}  // namespace zelt::malvik
