// platform/dbf/dbf_arquivos.cpp
#include "platform/dbf/dbf_arquivos.hpp"

#include <system_error>

#include "platform/core/text.hpp"

namespace zelt {

std::filesystem::path LocalizarArquivo(const std::filesystem::path& nome, std::string_view extPadrao) {
  std::filesystem::path alvo = nome;
  if (!extPadrao.empty() && !alvo.has_extension()) alvo += std::string(extPadrao);
  std::error_code ec;
  if (std::filesystem::exists(alvo, ec)) return alvo;
  const std::filesystem::path pasta = alvo.has_parent_path() ? alvo.parent_path() : std::filesystem::path(".");
  const std::string procurado = MaiusculasAscii(alvo.filename().string());
  for (std::filesystem::directory_iterator it(pasta, ec), fim; !ec && it != fim; it.increment(ec)) {
    const std::filesystem::path achado = it->path().filename();
    if (MaiusculasAscii(achado.string()) == procurado)
      return alvo.has_parent_path() ? alvo.parent_path() / achado : achado;
  }
  return alvo;
}

std::filesystem::path ArquivoIrmao(const std::filesystem::path& tabela, std::string_view ext) {
  std::filesystem::path irmao = tabela;
  irmao.replace_extension(std::string(ext));
  return LocalizarArquivo(irmao);
}

}  // namespace zelt
