// platform/tui/tui_memo.hpp
// The memo editor and the text viewer.
//
// TTextoMemo is the text being edited, without the screen: lines, the cursor, typing in insert
// or overwrite mode, Enter splitting a line, Backspace and Del joining lines, Ctrl-Y deleting
// the line. Lines are kept as typed (no word wrap); the window scrolls sideways. The text comes
// back with the line breaks it came with (CR LF when its first break was CR LF, else LF).
//
// EditarMemo edits a text in a rectangle of the screen: Ctrl-W ends it saved, Esc ends it
// unsaved. Each key is first offered to AoTeclar (with the text, so it can see whether anything
// changed); Ignorar drops the key (a program asks "Ok To Lose Changes?" there before letting Esc
// through). Ins toggles the screen's insert mode. VerTexto shows a text read-only with the same
// movement keys; Esc leaves. VerArquivo shows a file that way ("" when it cannot be read).
//   auto r = EditarMemo(tela, 11, 11, 21, 68, memo);   // r.Salvo, r.Texto
//   VerTexto(tela, 9, 11, 21, 68, ajuda);
// Nothing here raises.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/tui/tui_tela.hpp"

namespace zelt {

class TTextoMemo {
 public:
  explicit TTextoMemo(std::string_view texto);

  void Digitar(char32_t c, bool insercao);
  void NovaLinha();
  void Retroceder();
  void Apagar();
  void ApagarLinha();
  void Cima();
  void Baixo();
  void Esquerda();
  void Direita();
  void Inicio();
  void Fim();
  void PaginaCima(std::size_t linhas);
  void PaginaBaixo(std::size_t linhas);
  void InicioDoTexto();
  void FimDoTexto();

  std::string Texto() const;
  const std::vector<std::u32string>& Linhas() const { return FLinhas; }
  std::size_t Linha() const { return FLinha; }
  std::size_t Coluna() const { return FColuna; }
  bool Alterado() const { return FAlterado; }

 private:
  void Ajustar();  // keeps the column within the line
  std::vector<std::u32string> FLinhas;
  std::string FQuebra = "\n";
  std::size_t FLinha = 0, FColuna = 0;
  bool FAlterado = false;
};

enum class TAcaoMemo { Padrao, Ignorar };

struct TOpcoesMemo {
  std::function<TAcaoMemo(int tecla, const TTextoMemo& texto)> AoTeclar;
};

struct TResultadoMemo {
  std::string Texto;   // the edited text when saved, else the text given
  bool Salvo = false;  // ended with Ctrl-W
};

TResultadoMemo EditarMemo(TTuiTela& tela, int topo, int esquerda, int base, int direita, std::string_view texto,
                          const TOpcoesMemo& opcoes = {});
void VerTexto(TTuiTela& tela, int topo, int esquerda, int base, int direita, std::string_view texto);
void VerArquivo(TTuiTela& tela, int topo, int esquerda, int base, int direita, const std::filesystem::path& arquivo);

}  // namespace zelt
