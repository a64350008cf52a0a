// platform/dbf/dbf_arquivos.cpp
#include "platform/dbf/dbf_arquivos.hpp"

#include <system_error>

#include "platform/core/text.hpp"

namespace zelt {

namespace {

// The folder as typed when it exists; else each missing step matched in any letter case
// ("SUB/DADOS" for the folder sub/Dados), as far as one is found.
std::filesystem::path LocalizarPasta(const std::filesystem::path& pasta) {
  std::error_code ec;
  if (pasta.empty() || std::filesystem::is_directory(pasta, ec)) return pasta;
  std::filesystem::path r;
  for (const auto& parte : pasta) {
    std::filesystem::path seguinte = r / parte;
    if (!std::filesystem::exists(seguinte, ec) && parte != "." && parte != ".." && !parte.has_root_directory()) {
      const std::string procurado = MaiusculasAscii(parte.string());
      const std::filesystem::path onde = r.empty() ? std::filesystem::path(".") : r;
      for (std::filesystem::directory_iterator it(onde, ec), fim; !ec && it != fim; it.increment(ec)) {
        std::error_code ec2;
        if (it->is_directory(ec2) && MaiusculasAscii(it->path().filename().string()) == procurado) {
          seguinte = r / it->path().filename();
          break;
        }
      }
    }
    r = std::move(seguinte);
  }
  return r;
}

}  // namespace

std::filesystem::path LocalizarArquivo(const std::filesystem::path& nome, std::string_view extPadrao) {
  std::filesystem::path alvo = nome;
  if (!extPadrao.empty() && !alvo.has_extension()) alvo += std::string(extPadrao);
  std::error_code ec;
  if (std::filesystem::exists(alvo, ec)) return alvo;
  if (alvo.has_parent_path()) alvo = LocalizarPasta(alvo.parent_path()) / alvo.filename();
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
