// tests/support/ferramentas_externas.hpp
// The outside tools that judge what the code produces: any shell command with its output
// (openssl, base64, xmllint --c14n), xmllint's verdict on XML texts, well-formedness only or
// against the repository's official schemas, and xmlsec1's verdict on a signature. The texts go
// through files of a scratch folder of the call's own (removed afterwards). A tool that is
// missing or cannot start is a failed verdict carrying what the shell said, never a pass.
//   ErrosDoXmllint("<a/>")                                          // ""
//   ErrosDoXmllint(xml, Schema("PL_009_V4", "nfe_v4.00.xsd"))      // "" or xmllint's report
//   ErrosDoXmlsec1(nfe, "infNFe", PkiTeste() / "ca.pem")           // "" or xmlsec1's report
//   SaidaDoComando("printf 'YQ==' | openssl dgst -sha1 -binary | base64")
#pragma once

#include <stdio.h>
#include <sys/wait.h>

#include <cstddef>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/arquivos_temporarios.hpp"

namespace zelt::teste {

struct TSaidaComando {
  int codigo = -1;  // exit code; -1 when the command did not start or did not exit normally
  std::string texto;  // standard output as written (add 2>&1 to the command for its errors)
};

inline TSaidaComando ExecutarComando(const std::string& comando) {
  TSaidaComando r;
  FILE* p = ::popen(comando.c_str(), "r");
  if (p == nullptr) return r;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) r.texto.append(buf, n);
  const int status = ::pclose(p);
  r.codigo = status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// Standard output of the command, trailing line breaks dropped.
inline std::string SaidaDoComando(const std::string& comando) {
  std::string s = ExecutarComando(comando).texto;
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

// The path as one single-quoted shell word, quotes inside it included.
inline std::string Aspas(const std::filesystem::path& p) {
  std::string r = "'";
  for (char c : p.string()) r += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return r + "'";
}

// The official XSD packages kept in the repository (PL_009_V4, PL_010_V1.21).
inline std::filesystem::path PastaDosSchemas() { return std::filesystem::path(ZELT_SOURCE_DIR) / "schemas"; }

inline std::filesystem::path Schema(std::string_view pacote, std::string_view arquivo) {
  return PastaDosSchemas() / pacote / arquivo;
}

// Several documents in one xmllint run (one process for a whole table of variants). Per name,
// the lines xmllint wrote about that document: "" when it validates (or, without schema, is
// well-formed).
inline std::map<std::string, std::string> ErrosDoXmllintPorDocumento(
    const std::vector<std::pair<std::string, std::string>>& documentos, const std::filesystem::path& schema = {}) {
  PastaDescartavel pasta("zelt_xmllint");
  std::string comando = "xmllint --noout";
  if (!schema.empty()) comando += " --schema " + Aspas(schema);
  std::vector<std::pair<std::string, std::string>> arquivos;  // name, file
  for (const auto& [nome, xml] : documentos) {
    const std::filesystem::path arq = pasta / (nome + ".xml");
    GravarArquivo(arq, xml);
    arquivos.emplace_back(nome, arq.string());
    comando += " " + Aspas(arq);
  }
  const TSaidaComando saida = ExecutarComando(comando + " 2>&1");

  // A line that names a file opens that file's lines; the excerpt and caret lines of a parser
  // error follow it without a name.
  std::map<std::string, std::string> linhas;
  std::map<std::string, bool> validou;
  const std::string* atual = nullptr;
  std::istringstream in(saida.texto);
  for (std::string linha; std::getline(in, linha);) {
    std::size_t maior = 0;
    for (const auto& [nome, arq] : arquivos)
      if (arq.size() > maior && linha.rfind(arq, 0) == 0) {
        atual = &nome;
        maior = arq.size();
      }
    if (atual == nullptr) continue;
    if (maior > 0 && linha.substr(maior) == " validates") validou[*atual] = true;
    else linhas[*atual] += linha + "\n";
  }
  bool algumaLinha = false;
  for (const auto& [nome, texto] : linhas) algumaLinha = algumaLinha || !texto.empty();
  std::map<std::string, std::string> erros;
  for (const auto& [nome, arq] : arquivos) {
    // With a schema xmllint says "validates" of each sound file; without one it is silent, and
    // a failed run that names no file is a tool that did not run.
    const bool julgado = schema.empty() ? saida.codigo == 0 || algumaLinha : validou[nome];
    if (linhas[nome].empty() && !julgado)
      linhas[nome] = "xmllint did not judge the file (exit " + std::to_string(saida.codigo) + "):\n" + saida.texto;
    erros[nome] = linhas[nome];
  }
  return erros;
}

// xmllint's verdict on one text: "" when it passes, else what xmllint printed about it.
inline std::string ErrosDoXmllint(std::string_view xml, const std::filesystem::path& schema = {}) {
  return ErrosDoXmllintPorDocumento({{"documento", std::string(xml)}}, schema).at("documento");
}

// `xmlsec1 --verify`'s verdict on a signed XML file: "" when the signature verifies, else
// what xmlsec1 printed. elementoId names the element of the NF-e namespace whose Id the
// reference points at ("infNFe", "infEvento"; empty for a signature of the whole document).
// With caConfiavel the signer's certificate must chain to that CA; without it (--insecure) the
// signature is checked with the certificate it carries, whoever issued it.
inline std::string ErrosDoXmlsec1NoArquivo(const std::filesystem::path& arquivo,
                                           std::string_view elementoId,
                                           const std::filesystem::path& caConfiavel = {}) {
  std::string comando = "xmlsec1 --verify";
  comando +=
      caConfiavel.empty() ? std::string(" --insecure") : " --trusted-pem " + Aspas(caConfiavel);
  if (!elementoId.empty())
    comando += " --id-attr:Id http://www.portalfiscal.inf.br/nfe:" + std::string(elementoId);
  const TSaidaComando r = ExecutarComando(comando + " " + Aspas(arquivo) + " 2>&1");
  if (r.codigo == 0) return {};
  return r.texto.empty() ? "xmlsec1 did not run (exit " + std::to_string(r.codigo) + ")" : r.texto;
}

// The same verdict on a text.
inline std::string ErrosDoXmlsec1(std::string_view xml, std::string_view elementoId,
                                  const std::filesystem::path& caConfiavel = {}) {
  PastaDescartavel pasta("zelt_xmlsec1");
  GravarArquivo(pasta / "documento.xml", xml);
  return ErrosDoXmlsec1NoArquivo(pasta / "documento.xml", elementoId, caConfiavel);
}

}  // namespace zelt::teste
