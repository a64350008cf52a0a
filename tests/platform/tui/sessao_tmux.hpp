// tests/platform/tui/sessao_tmux.hpp
// TSessaoTmux: the screen demo (or another program of the screen layer) running in a tmux pane of 80 x 25 on a tmux server of the test's
// own (its own socket, killed when the session goes), with TERM=tmux-256color and
// LANG=C.UTF-8. Keys go in with send-keys (tmux key names: "Up", "Enter", "C-w", "NPage"...),
// the screen comes out with capture-pane. Esperar polls the screen until a text shows, up to a
// generous cap, and reports the last screen when it never does: a slow machine only waits
// longer, nothing is timed. Concluir waits for the demo's outcome, ends it with a key and checks
// that it left cleanly (status 0: no sanitizer report either).
//   TSessaoTmux s({"escolha"});
//   ASSERT_TRUE(s.Esperar("Escolha um nome"));
//   s.Teclas({"Down", "Enter"});
//   ASSERT_TRUE(s.Concluir("RESULT escolha=2"));
#pragma once

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/ferramentas_externas.hpp"

namespace zelt::teste {

class TSessaoTmux {
 public:
#ifdef ZELT_TUI_DEMO
  explicit TSessaoTmux(const std::vector<std::string>& argumentos, int colunas = 80, int linhas = 25)
      : TSessaoTmux(ZELT_TUI_DEMO, argumentos, {}, colunas, linhas) {}
#endif
  // Any program of the screen layer, started in `pasta` (the test's current folder when empty)
  // with the further environment settings given ("NOME=valor").
  TSessaoTmux(const std::string& executavel, const std::vector<std::string>& argumentos,
              const std::vector<std::string>& ambiente, int colunas = 80, int linhas = 25,
              const std::string& pasta = {}) {
    static std::atomic<int> contador{0};
    FSocket = "zelt-tui-" + std::to_string(::getpid()) + "-" + std::to_string(contador++);
    std::string programa = pasta.empty() ? "" : "cd " + Aspas(pasta) + " && ";
    programa += "env TERM=tmux-256color LANG=C.UTF-8";
    for (const std::string& a : ambiente) programa += " " + Aspas(a);
    programa += " " + Aspas(executavel);
    for (const std::string& a : argumentos) programa += " " + Aspas(a);
    // A shell stays in the pane after the program and shows how it ended (a sanitizer's
    // report would stand above it).
    programa += "; echo \"SAIDA $?\"; exec sleep 3600";
    Tmux("new-session -d -s t -x " + std::to_string(colunas) + " -y " + std::to_string(linhas) + " " +
         Aspas(programa));
  }
  ~TSessaoTmux() { Tmux("kill-server"); }
  TSessaoTmux(const TSessaoTmux&) = delete;
  TSessaoTmux& operator=(const TSessaoTmux&) = delete;

  void Teclas(const std::vector<std::string>& teclas) {
    std::string c = "send-keys -t t";
    for (const std::string& t : teclas) c += " " + Aspas(t);
    Tmux(c);
  }
  // Characters typed as they are (no key names).
  void Digitar(std::string_view texto) { Tmux("send-keys -t t -l " + Aspas(std::string(texto))); }

  // Every line ends with "\n" (the last one too), trailing blanks of a line dropped.
  std::string Tela(bool comCores = false) {
    return Tmux(std::string("capture-pane -p -t t") + (comCores ? " -e" : "")) + "\n";
  }
  std::string Linha(int n) {
    const std::string t = Tela();
    std::size_t inicio = 0;
    for (int i = 0; i < n && inicio != std::string::npos; ++i) {
      inicio = t.find('\n', inicio);
      if (inicio != std::string::npos) ++inicio;
    }
    if (inicio == std::string::npos) return "";
    return t.substr(inicio, t.find('\n', inicio) - inicio);
  }
  // The text inside an alert box's double frame on the screen given, its rows joined by
  // blanks, so that a message reads whole however the box wrapped it.
  static std::string TextoDaCaixa(const std::string& tela) {
    std::string r;
    std::size_t inicio = 0;
    for (std::size_t fim; (fim = tela.find('\n', inicio)) != std::string::npos; inicio = fim + 1) {
      const std::string linha = tela.substr(inicio, fim - inicio);
      const auto a = linha.find("║");
      const auto b = linha.rfind("║");
      if (a == std::string::npos || a == b) continue;
      std::string dentro = linha.substr(a + 3, b - a - 3);
      dentro.erase(0, dentro.find_first_not_of(' '));
      dentro.erase(dentro.find_last_not_of(' ') + 1);
      if (!dentro.empty()) r += (r.empty() ? "" : " ") + dentro;
    }
    return r;
  }
  std::string TextoDaCaixa() { return TextoDaCaixa(Tela()); }
  // True once an alert box shows the text (wrapped or not).
  bool EsperarNaCaixa(std::string_view texto) {
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    std::string caixa;
    auto pausa = std::chrono::milliseconds(10);
    while (std::chrono::steady_clock::now() < limite) {
      if ((caixa = TextoDaCaixa()).find(texto) != std::string::npos) return true;
      std::this_thread::sleep_for(pausa);
      pausa = std::min(pausa * 2, std::chrono::milliseconds(160));
    }
    ADD_FAILURE() << "never shown in a box: " << texto << "\n--- box:\n" << caixa << "\n--- screen:\n" << Tela();
    return false;
  }

  void Redimensionar(int colunas, int linhas) {
    Tmux("resize-window -t t -x " + std::to_string(colunas) + " -y " + std::to_string(linhas));
  }
  std::string Titulo() { return Tmux("display-message -p -t t '#{pane_title}'"); }
  // The pane's terminal device: what is written there shows on the screen behind the program's
  // back (as a message of the system would).
  std::string Terminal() { return Tmux("display-message -p -t t '#{pane_tty}'"); }

  // True once the screen shows the text (or, with ausente, no longer shows it).
  bool Esperar(std::string_view texto, bool ausente = false) {
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    std::string tela;
    // Each look starts a tmux client, which costs more than most of a program's answers take:
    // the looks come quickly at first and further apart the longer the screen keeps us waiting.
    auto pausa = std::chrono::milliseconds(10);
    while (std::chrono::steady_clock::now() < limite) {
      tela = Tela();
      if ((tela.find(texto) != std::string::npos) != ausente) return true;
      std::this_thread::sleep_for(pausa);
      pausa = std::min(pausa * 2, std::chrono::milliseconds(160));
    }
    ADD_FAILURE() << (ausente ? "still shown: " : "never shown: ") << texto << "\n--- screen:\n" << tela;
    return false;
  }

  bool Concluir(std::string_view resultado) {
    if (!Esperar(resultado)) return false;
    Teclas({"Enter"});
    return Esperar("SAIDA 0\n");
  }

 private:
  std::string Tmux(const std::string& comando) {
    return SaidaDoComando("unset TMUX; LANG=C.UTF-8 exec tmux -u -L " + FSocket + " -f /dev/null " + comando + " 2>&1");
  }
  std::string FSocket;
};

}  // namespace zelt::teste
