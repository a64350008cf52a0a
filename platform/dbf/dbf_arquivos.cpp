// platform/dbf/dbf_arquivos.cpp
#include "platform/dbf/dbf_arquivos.hpp"

#include <algorithm>
#include <system_error>
#include <vector>

#include "platform/core/text.hpp"
#include "platform/dbf/dbf_erros.hpp"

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
  // Of the names that differ only in letter case (PRODUTOS.DBF and produtos.dbf, tables copied
  // between Windows and Linux), the one whose stem is as given goes first ("produtos" with the
  // default ".DBF" is produtos.dbf); else the first in name order, the same on every run.
  const std::string procurado = MaiusculasAscii(alvo.filename().string());
  const std::string haste = alvo.stem().string();
  std::filesystem::path escolhido;
  bool hasteExata = false;
  for (std::filesystem::directory_iterator it(pasta, ec), fim; !ec && it != fim; it.increment(ec)) {
    const std::filesystem::path achado = it->path().filename();
    if (MaiusculasAscii(achado.string()) != procurado) continue;
    const bool exata = achado.stem().string() == haste;
    if (escolhido.empty() || (exata && !hasteExata) || (exata == hasteExata && achado < escolhido)) {
      escolhido = achado;
      hasteExata = exata;
    }
  }
  if (escolhido.empty()) return alvo;
  return alvo.has_parent_path() ? alvo.parent_path() / escolhido : escolhido;
}

namespace {

// What a folder holds beside a table under the table's stem and an extension.
struct TIrmaos {
  std::filesystem::path Propria;               // the table's stem exactly ("" none)
  std::vector<std::filesystem::path> Outras;   // the stem in another letter case
  std::vector<std::filesystem::path> Tabelas;  // other tables whose name differs only in case
};

TIrmaos ProcurarIrmaos(const std::filesystem::path& tabela, std::string_view ext) {
  TIrmaos r;
  std::filesystem::path irmao = tabela;
  irmao.replace_extension(std::string(ext));
  const std::filesystem::path pasta = tabela.has_parent_path() ? tabela.parent_path() : std::filesystem::path(".");
  const std::string haste = tabela.stem().string();
  const std::string extTabela = tabela.extension().string();
  const std::string procurado = MaiusculasAscii(irmao.filename().string());
  const std::string hasteMaiuscula = MaiusculasAscii(haste);
  const std::string extMaiuscula = MaiusculasAscii(extTabela);
  const bool extMinuscula = extTabela != extMaiuscula;
  bool propriaNoCasoDaTabela = false;
  const auto caminho = [&](const std::filesystem::path& nome) { return tabela.has_parent_path() ? pasta / nome : nome; };
  std::error_code ec;
  for (std::filesystem::directory_iterator it(pasta, ec), fim; !ec && it != fim; it.increment(ec)) {
    const std::filesystem::path nome = it->path().filename();
    if (MaiusculasAscii(nome.string()) == procurado) {
      if (nome.stem().string() != haste) {
        r.Outras.push_back(caminho(nome));
        continue;
      }
      const std::string e = nome.extension().string();
      const bool noCaso = extMinuscula ? e != MaiusculasAscii(e) : e == MaiusculasAscii(e);
      if (r.Propria.empty() || (noCaso && !propriaNoCasoDaTabela)) {
        r.Propria = caminho(nome);
        propriaNoCasoDaTabela = noCaso;
      }
    } else if (!extMaiuscula.empty() && nome != tabela.filename() &&
               MaiusculasAscii(nome.stem().string()) == hasteMaiuscula &&
               MaiusculasAscii(nome.extension().string()) == extMaiuscula) {
      r.Tabelas.push_back(nome);
    }
  }
  return r;
}

}  // namespace

std::filesystem::path ArquivoDeObra(const std::filesystem::path& arquivo, std::string_view operacao) {
  std::filesystem::path r = arquivo;
  r += ".tmp-" + std::string(operacao);
  return r;
}

std::filesystem::path ArquivoIrmaoProprio(const std::filesystem::path& tabela, std::string_view ext) {
  std::filesystem::path irmao = tabela;
  irmao.replace_extension(std::string(ext));
  std::error_code ec;
  if (std::filesystem::exists(irmao, ec)) return irmao;
  const TIrmaos achados = ProcurarIrmaos(tabela, ext);
  return achados.Propria.empty() ? irmao : achados.Propria;
}

std::filesystem::path ArquivoIrmao(const std::filesystem::path& tabela, std::string_view ext) {
  std::filesystem::path irmao = tabela;
  irmao.replace_extension(std::string(ext));
  std::error_code ec;
  if (std::filesystem::exists(irmao, ec)) return irmao;
  const TIrmaos achados = ProcurarIrmaos(tabela, ext);
  if (!achados.Propria.empty()) return achados.Propria;
  if (achados.Outras.empty()) return irmao;
  // A table whose name differs from this one's only in letter case may own the file as well:
  // paired with the wrong table, one table's keys or memos would be written into the other's.
  if (achados.Outras.size() > 1 || !achados.Tabelas.empty()) {
    std::string detalhe = tabela.filename().string();
    for (const auto& t : achados.Tabelas) detalhe += ", " + t.string();
    for (const auto& o : achados.Outras) detalhe += ", " + o.filename().string();
    throw EZeltDbfException("Arquivo ambíguo", irmao, detalhe);
  }
  return achados.Outras.front();
}

}  // namespace zelt
