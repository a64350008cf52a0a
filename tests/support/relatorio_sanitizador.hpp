// tests/support/relatorio_sanitizador.hpp
// The programs the tests start run without symbolizing (support/main_de_teste.cpp says why): a
// sanitizer report of theirs names each frame by its module and offset, "#3 0x4f1a2b
// (/…/nfce+0x4f1a2b)". ComSimbolos gives such an output back with each of those frames followed
// by its function, file and line, read with addr2line from the module itself, as a report
// written by a symbolizing program would show them. An output with no report is returned as
// it is.
#pragma once

#include <stdio.h>

#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace zelt::teste {

inline std::string ComSimbolos(const std::string& saida) {
  if (saida.find("Sanitizer") == std::string::npos && saida.find("runtime error:") == std::string::npos)
    return saida;
  static const std::regex kQuadro(R"(^\s*#\d+ 0x[0-9a-f]+\s+\(([^()+\s]+)\+(0x[0-9a-f]+)\)\s*$)");
  std::vector<std::string> linhas;
  std::istringstream entrada(saida);
  for (std::string l; std::getline(entrada, l);) linhas.push_back(l);
  // module -> the offsets asked of it, in order; one addr2line per module.
  std::map<std::string, std::vector<std::string>> pedidos;
  for (const std::string& l : linhas) {
    std::smatch m;
    if (std::regex_match(l, m, kQuadro)) pedidos[m[1].str()].push_back(m[2].str());
  }
  std::map<std::pair<std::string, std::string>, std::string> nomes;
  for (const auto& [modulo, enderecos] : pedidos) {
    std::string comando = "addr2line -C -f -e '" + modulo + "'";
    for (const std::string& e : enderecos) comando += " " + e;
    FILE* f = ::popen((comando + " 2>/dev/null").c_str(), "r");
    if (f == nullptr) continue;
    std::string resposta;
    char bloco[4096];
    for (std::size_t n; (n = ::fread(bloco, 1, sizeof bloco, f)) > 0;) resposta.append(bloco, n);
    ::pclose(f);
    // Two lines per address: the function, then file:line.
    std::istringstream r(resposta);
    for (const std::string& e : enderecos) {
      std::string funcao, lugar;
      if (!std::getline(r, funcao) || !std::getline(r, lugar)) break;
      nomes[{modulo, e}] = " in " + funcao + " " + lugar;
    }
  }
  std::string resultado;
  for (const std::string& l : linhas) {
    resultado += l;
    std::smatch m;
    if (std::regex_match(l, m, kQuadro)) {
      const auto achado = nomes.find({m[1].str(), m[2].str()});
      if (achado != nomes.end()) resultado += achado->second;
    }
    resultado += '\n';
  }
  return resultado;
}

}  // namespace zelt::teste
