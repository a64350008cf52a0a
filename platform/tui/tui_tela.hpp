// platform/tui/tui_tela.hpp
// TTuiTela: the text screen of the table tools on ncursesw. One object is the whole terminal
// session: it starts curses when made and gives the terminal back when it goes; only one may
// exist at a time.
//
// Coordinates are rows and columns from 0, as the tools give them; output outside the screen is
// cut off. Texts are UTF-8 (the callers convert table text first). Colours come from colour
// strings (tui_cores.hpp): DefinirCores sets the scheme in force, and each output names the
// setting it uses (standard by default). Bright foregrounds are drawn bold; a bright background
// uses the terminal's bright colours when it has 16 or more.
//
// Keys (tui_teclas.hpp codes): Inkey and EsperarTecla take first what Teclar queued, then what
// was typed. A terminal resize is no key: it calls the handler set by AoRedimensionar and the
// wait goes on. EncerrarLeitura asks the entry form in progress (tui_dialogos.hpp) to end.
//
// Windows: AbrirJanela saves what lies under a framed window and FecharJanela puts the topmost
// one back, with the colours and cursor of the moment it was opened.
//
// The constructor raises EZeltException when a screen is already open or the terminal cannot
// be used; nothing else raises.
//   TTuiTela tela;
//   tela.DefinirCores("W+/B,N/W");
//   tela.Caixa(5, 10, 12, 60, MolduraCp437("\xD5\xCD\xB8\xB3\xBE\xCD\xD4\xB3"));
//   tela.Escrever(6, 12, "Arquivo:");
//   if (tela.EsperarTecla() == teclas::Esc) ...
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/tui/tui_cores.hpp"
#include "platform/tui/tui_texto.hpp"

namespace zelt {

// A saved rectangle of the screen: characters with their colours.
class TTuiRegiao {
 public:
  int Topo() const { return FTopo; }
  int Esquerda() const { return FEsquerda; }
  int Base() const { return FBase; }
  int Direita() const { return FDireita; }

 private:
  friend class TTuiTela;
  int FTopo = 0, FEsquerda = 0, FBase = -1, FDireita = -1;
  std::vector<unsigned char> FCelulas;  // the cells as curses keeps them
};

class TTuiTela {
 public:
  TTuiTela();
  ~TTuiTela();
  TTuiTela(const TTuiTela&) = delete;
  TTuiTela& operator=(const TTuiTela&) = delete;

  int Linhas() const;
  int Colunas() const;
  bool TemCores() const;  // the terminal shows colours (else colour strings fall back to bold and inverse)

  // --- colours: returns the scheme in force before, as text
  std::string DefinirCores(std::string_view cores);
  std::string Cores() const { return TextoDasCores(FEsquema); }

  // --- output
  void Escrever(int linha, int coluna, std::string_view texto, TCorSlot slot = TCorSlot::Padrao);
  // In the first setting of the colour string `cores`, whatever the scheme in force.
  void EscreverCom(int linha, int coluna, std::string_view texto, std::string_view cores);
  void EscreverCom(int linha, int coluna, std::string_view texto, const TCorTui& cor);
  void Limpar(int topo, int esquerda, int base, int direita, TCorSlot slot = TCorSlot::Padrao);
  void LimparTudo();
  // A frame of eight characters (tui_texto.hpp); the inside is cleared unless told otherwise.
  void Caixa(int topo, int esquerda, int base, int direita, std::string_view moldura = kMolduraSimples,
             bool limparDentro = true, TCorSlot slot = TCorSlot::Padrao);

  // --- saved regions
  TTuiRegiao Salvar(int topo, int esquerda, int base, int direita) const;
  void Restaurar(const TTuiRegiao& regiao);

  // --- cursor
  void MostrarCursor(bool visivel);
  bool CursorVisivel() const { return FCursor; }
  void Posicionar(int linha, int coluna);
  int LinhaCursor() const;
  int ColunaCursor() const;

  // The terminal window's title (the terminal's own escape; tmux shows it as the pane title).
  void Titulo(std::string_view titulo);

  // --- keyboard
  // The next key, waiting at most `milissegundos` (0: not at all); 0 when none came.
  int Inkey(int milissegundos = 0);
  int EsperarTecla();
  void Teclar(int tecla);  // queued behind the keys already queued
  void LimparTeclado();    // drops the queue and what was typed ahead
  bool TeclaEsperando();
  int UltimaTecla() const { return FUltima; }
  bool Insercao() const { return FInsercao; }
  void DefinirInsercao(bool ligada) { FInsercao = ligada; }
  void AoRedimensionar(std::function<void()> tratador) { FAoRedimensionar = std::move(tratador); }
  // The handler in force, for a dialog that repaints itself on a resize and hands on to it.
  const std::function<void()>& TratadorDeRedimensionamento() const { return FAoRedimensionar; }
  void EncerrarLeitura() { FEncerrarLeitura = true; }
  // True once after EncerrarLeitura (the entry form asks and the request is used up).
  bool LeituraEncerrada();

  // --- windows
  void AbrirJanela(std::string_view titulo, int topo, int esquerda, int base, int direita,
                   std::string_view moldura = kMolduraSimples);
  void FecharJanela();  // the topmost; none open: nothing
  std::size_t Janelas() const { return FJanelas.size(); }

  // Shows what was drawn (waiting for a key does it too).
  void Atualizar();
  // Gives the terminal back while `acao` runs (a command of the operating system, say) and
  // then repaints the screen as it was.
  void ForaDaTela(const std::function<void()>& acao);

 private:
  struct TJanela {
    TTuiRegiao Fundo;
    TEsquemaCores Cores;
    int Linha = 0, Coluna = 0;
    bool Cursor = false;
  };
  void Pintar(const TCorTui& cor);
  void EscreverEm(int linha, int coluna, std::u32string_view texto);
  const TCorTui& Cor(TCorSlot slot) const;
  int LerDoTerminal(int milissegundos);

  TEsquemaCores FEsquema;
  std::map<int, short> FPares;       // colour pair per (foreground, background)
  std::map<int, int> FTeclasExtras;  // curses codes of the terminal's Ctrl+arrow keys
  std::vector<int> FFila;
  std::vector<TJanela> FJanelas;
  std::function<void()> FAoRedimensionar;
  int FUltima = 0;
  bool FInsercao = false;
  bool FCursor = false;
  bool FEncerrarLeitura = false;
};

}  // namespace zelt
