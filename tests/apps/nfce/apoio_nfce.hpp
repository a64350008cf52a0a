// tests/apps/nfce/apoio_nfce.hpp
// What the NFCe program's tests share. Stores made and read with the sqlite3 command (not with
// the code under test), and the operations log read back:
//   CriarBase(pasta / "NFCe.sqlite");                       // the installation script
//   CriarBase(arquivo, ScriptLegado());                      // an older store
//   Sqlite(arquivo, "SELECT NUMNF, OFF_LINE FROM nota")      // "123|1"
//   LinhasDoLog(pasta / "log_operacoes.txt")                 // {"****…", "Emissão NFCe"}
//   Inverter(venda.Det);                                     // the items in the opposite order
// And the window and the network as the controller's tests see them (JanelaFalsa records each
// call; ConectividadeFalsa answers what the test says).
#pragma once

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "apps/nfce/interfaces.hpp"
#include "apps/nfce/regras.hpp"
#include "support/ferramentas_externas.hpp"

namespace zelt::teste {

// A list of the sale model (items, payments) in the opposite order: the same sale, sent again
// by a sales system that lists it otherwise.
template <class Lista>
void Inverter(Lista& lista) {
  std::vector<std::remove_cvref_t<decltype(lista[0])>> copia;
  for (int i = lista.Count() - 1; i >= 0; --i) copia.push_back(lista[i]);
  lista.Clear();
  for (const auto& x : copia) lista.New() = x;
}

inline std::filesystem::path ScriptBase() {
  return std::filesystem::path(ZELT_SOURCE_DIR) / "apps/nfce/sql/nfce_base.sql";
}
inline std::filesystem::path ScriptLegado() {
  return std::filesystem::path(ZELT_SOURCE_DIR) / "tests/fixtures/nfce/base_legada.sql";
}

inline void CriarBase(const std::filesystem::path& arquivo,
                      const std::filesystem::path& script = ScriptBase()) {
  const TSaidaComando r =
      ExecutarComando("sqlite3 " + Aspas(arquivo) + " < " + Aspas(script) + " 2>&1");
  if (r.codigo != 0) throw std::runtime_error("sqlite3: " + r.texto);
}

// The rows as the sqlite3 command prints them: columns joined by "|", one row per line.
inline std::string Sqlite(const std::filesystem::path& arquivo, const std::string& sql) {
  const TSaidaComando r = ExecutarComando("sqlite3 " + Aspas(arquivo) + " " + Aspas(sql) + " 2>&1");
  if (r.codigo != 0) throw std::runtime_error("sqlite3: " + r.texto);
  std::string s = r.texto;
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

// The log's lines without their "dd/mm/yyyy hh:nn:ss - " prefix.
inline std::vector<std::string> LinhasDoLog(const std::filesystem::path& arquivo) {
  std::vector<std::string> linhas;
  const std::string texto = LerArquivo(arquivo);
  for (std::size_t pos = 0; pos < texto.size();) {
    const std::size_t fim = texto.find("\r\n", pos);
    std::string l = texto.substr(pos, fim - pos);
    // "dd/mm/yyyy hh:nn:ss - [run] ": the text alone.
    if (l.size() > 23 && l.compare(19, 4, " - [") == 0) {
      const std::size_t fimExecucao = l.find("] ", 23);
      if (fimExecucao != std::string::npos) l.erase(0, fimExecucao + 2);
    }
    linhas.push_back(l);
    pos = fim == std::string::npos ? texto.size() : fim + 2;
  }
  return linhas;
}

class JanelaFalsa : public nfce::IJanelaPrincipal {
 public:
  std::vector<std::string> Chamadas;
  std::function<void()> AoFechar;  // the window calls the controller's FormClose as it closes

  void DefinirTitulo(const std::string& t) override { Chamadas.push_back("Titulo " + t); }
  void Minimizar() override { Chamadas.push_back("Minimizar"); }
  void Fechar() override {
    Chamadas.push_back("Fechar");
    if (AoFechar) AoFechar();
  }
  void EncerrarAplicacao() override { Chamadas.push_back("Encerrar"); }
  void DesabilitarOperacoes() override { Chamadas.push_back("Desabilitar"); }
  void OcultarAbasAvancadas() override { Chamadas.push_back("OcultarAbas"); }
  void MostrarBotoesTeste(bool v) override { Chamadas.push_back(v ? "BotoesTeste" : "SemBotoesTeste"); }
  void MostrarControle(std::string_view c) override { Chamadas.push_back("Controle " + std::string(c)); }
  void MostrarXml(const std::filesystem::path& a) override { Chamadas.push_back("Xml " + a.filename().string()); }
  void AcrescentarResposta(const std::string& l) override { Chamadas.push_back("Resposta " + l); }
};

class ConectividadeFalsa : public nfce::IConectividade {
 public:
  bool Conectado = true;
  bool ConectadoIE() override { return Conectado; }
};

}  // namespace zelt::teste
