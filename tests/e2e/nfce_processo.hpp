// tests/e2e/nfce_processo.hpp
// The nfce program of this build run in a shop's folder as a sales system runs it: NFCE_HOME the
// folder, Qt's offscreen platform, its boxes answered from the script file "roteiro" (written
// empty: none foreseen) and recorded in "transcricao", an empty PFX store (xdg/), no printer
// spooler, its output in "saida.txt", plus the variables given; run to its end within a bound
// for a run that hangs (not a measure of anything), and then the settlement it left to a process
// of its own to its end (EsperarAcerto). The answer is "" when both ended well, else what went
// wrong, with its output.
//   EXPECT_EQ(RodarNfce(pasta, {"E", "1", "VENDA8.DBF"}, {{"SOFTHSM2_CONF", conf}}), "");
// semRoteiro: the program's own boxes, as at a till (a box that waited is never answered).
#pragma once

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <iterator>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "support/acerto_nfce.hpp"
#include "support/arquivos_temporarios.hpp"
#include "support/ferramentas_externas.hpp"
#include "support/processo_filho.hpp"
#include "support/simulador_autoridade.hpp"

namespace zelt::teste {

inline std::string RodarNfce(const std::filesystem::path& pasta, std::vector<std::string> argumentos,
                             const std::vector<std::pair<std::string, std::string>>& ambiente = {},
                             bool semRoteiro = false,
                             const std::filesystem::path& programa = ZELT_NFCE_EXE) {
  namespace fs = std::filesystem;
  GravarArquivo(pasta / "roteiro", "");
  std::error_code ec;
  fs::remove(pasta / "transcricao", ec);
  SemProxyNoAmbiente();
  std::vector<std::pair<std::string, std::string>> variaveis = {
      {"NFCE_HOME", pasta.string()},
      {"QT_QPA_PLATFORM", "offscreen"},
      {"XDG_DATA_HOME", (pasta / "xdg").string()},
      {"CUPS_SERVER", (pasta / "sem-cups.sock").string()},
      SaidaDoAcerto(pasta)};
  if (!semRoteiro) {
    variaveis.push_back({"ZELT_UI_ROTEIRO", (pasta / "roteiro").string()});
    variaveis.push_back({"ZELT_UI_TRANSCRICAO", (pasta / "transcricao").string()});
  }
  variaveis.insert(variaveis.end(), ambiente.begin(), ambiente.end());
  for (const auto& [nome, valor] : variaveis) ::setenv(nome.c_str(), valor.c_str(), 1);
  argumentos.insert(argumentos.begin(), programa.string());
  ProcessoFilho p(argumentos, pasta / "saida.txt");
  for (const auto& [nome, valor] : variaveis)
    if (nome != "QT_QPA_PLATFORM") ::unsetenv(nome.c_str());
  const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (p.Vivo() && std::chrono::steady_clock::now() < limite)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  if (p.Vivo()) {
    const std::string saida = p.Saida();
    return "nfce não terminou:\n" + saida + "\n" +
           (fs::exists(pasta / "transcricao", ec) ? LerArquivo(pasta / "transcricao") : "");
  }
  const int status = p.Parar();
  if (status != 0) return "nfce terminou com " + std::to_string(status) + ":\n" + p.Saida();
  // What the run left after its answer is done before the caller looks at the folder.
  return EsperarAcerto(pasta);
}

// Retorno.ini as the sales system's own INI reader takes it (Python's configparser, the file's
// byte-order mark skipped).
struct RetornoLido {
  std::string Chaves;  // the section's keys, as the reader found them
  std::string Resultado, Chave, Mensagem;
};

inline RetornoLido LerRetorno(const std::filesystem::path& arquivo) {
  const std::string programa =
      "import configparser, sys\n"
      "c = configparser.RawConfigParser()\n"
      "c.optionxform = str\n"
      "c.read(sys.argv[1], encoding='utf-8-sig')\n"
      "r = c['Retorno']\n"
      "print(','.join(sorted(r.keys())))\n"
      "print(r.get('Resultado', '')); print(r.get('ChaveXML', '')); print(r.get('Mensagem', ''))\n";
  const std::string saida =
      SaidaDoComando(Python() + " -c " + Aspas(programa) + " " + Aspas(arquivo) + " 2>&1");
  RetornoLido r;
  std::stringstream s(saida);
  std::getline(s, r.Chaves);
  std::getline(s, r.Resultado);
  std::getline(s, r.Chave);
  // The rest is the message: a value the reader took over several lines stays whole.
  r.Mensagem.assign(std::istreambuf_iterator<char>(s), std::istreambuf_iterator<char>());
  if (!r.Mensagem.empty() && r.Mensagem.back() == '\n') r.Mensagem.pop_back();
  return r;
}

}  // namespace zelt::teste
