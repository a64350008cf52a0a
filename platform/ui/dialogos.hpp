// platform/ui/dialogos.hpp
// IDialogos: every modal box, input box and file dialog a program shows, behind one interface.
// Each call names its call site with a stable id ("app.db-open-failed", "cert.expired"), so a
// script can answer it and a test can tell which box came up; the text and the buttons are
// the program's own.
//   dialogos.Erro("app.unhandled", e.what());
//   if (dialogos.Pergunta("issue.preview", "Deseja apenas pré visualizar ...?")) ...
//   std::string lote;
//   if (dialogos.Entrada("ops.lote", "Enviar NF-e", "Número do Lote", lote)) ...
// Implementations: TDialogosQt (real Qt boxes that wait for a person, platform/ui/dialogos_qt.hpp)
// and TDialogosRoteiro (answers from a script, with a transcript, dialogos_roteiro.hpp).
// A box never raises on its own; an implementation may (the script's misuse, see there).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zelt {

// The kind of a message box: its icon and its default caption.
enum class TTipoDialogo : std::uint8_t { Informacao, Aviso, Erro, Confirmacao };

// One button of a message box; the box answers the one pressed.
enum class TBotaoDialogo : std::uint8_t { Nenhum = 0, OK = 1, Cancelar = 2, Sim = 4, Nao = 8 };

// A set of buttons, and the one Enter presses when the box is shown to a person (none named:
// the one that can be undone, see TDialogosQt::BotaoSeguro):
//   TBotoesDialogo b = TBotaoDialogo::Sim | TBotaoDialogo::Nao;
//   b.Contem(TBotaoDialogo::Nao)   // true
//   b.ComPadrao(TBotaoDialogo::Sim).Padrao()   // Sim: a box where both answers can be undone
class TBotoesDialogo {
 public:
  constexpr TBotoesDialogo() = default;
  constexpr TBotoesDialogo(TBotaoDialogo b) : FBits(static_cast<std::uint8_t>(b)) {}  // NOLINT
  constexpr bool Contem(TBotaoDialogo b) const {
    return b != TBotaoDialogo::Nenhum && (FBits & static_cast<std::uint8_t>(b)) != 0;
  }
  constexpr bool Vazio() const { return FBits == 0; }
  constexpr TBotoesDialogo operator|(TBotaoDialogo b) const {
    TBotoesDialogo r = *this;
    r.FBits |= static_cast<std::uint8_t>(b);
    return r;
  }
  constexpr TBotoesDialogo ComPadrao(TBotaoDialogo b) const {
    TBotoesDialogo r = *this;
    r.FPadrao = b;
    return r;
  }
  // The button named for Enter when the set holds it; Nenhum otherwise.
  constexpr TBotaoDialogo Padrao() const { return Contem(FPadrao) ? FPadrao : TBotaoDialogo::Nenhum; }

 private:
  std::uint8_t FBits = 0;
  TBotaoDialogo FPadrao = TBotaoDialogo::Nenhum;
};

constexpr TBotoesDialogo operator|(TBotaoDialogo a, TBotaoDialogo b) {
  return TBotoesDialogo(a) | b;
}

// "OK", "Cancelar", "Sim", "Nao" ("" for Nenhum); the names scripts answer with.
std::string_view NomeBotao(TBotaoDialogo b);
// The button of a name (letter case ignored); Nenhum for any other text.
TBotaoDialogo BotaoDoNome(std::string_view nome);
// "Informacao", "Aviso", "Erro", "Confirmacao".
std::string_view NomeTipoDialogo(TTipoDialogo t);

class IDialogos {
 public:
  virtual ~IDialogos() = default;

  // A modal message box with the given buttons (none given: OK alone); answers the button
  // pressed. An empty caption takes the program's name.
  virtual TBotaoDialogo Mensagem(std::string_view id, TTipoDialogo tipo, std::string_view texto,
                                 TBotoesDialogo botoes, std::string_view titulo = {}) = 0;
  // An input box holding valor: true and the text typed on OK, false and valor unchanged on
  // Cancel. mascarado hides what is typed (passwords).
  virtual bool Entrada(std::string_view id, std::string_view titulo, std::string_view rotulo,
                       std::string& valor, bool mascarado = false) = 0;
  // File dialogs. filtro as Qt writes it ("Arquivos XML (*.xml);;Todos (*)"). true and the
  // chosen path, or false and arquivo unchanged when cancelled. arquivo also brings the
  // starting file or folder.
  virtual bool AbrirArquivo(std::string_view id, std::string_view titulo, std::string_view filtro,
                            std::string& arquivo) = 0;
  // One or more files chosen at once: true and every path chosen, in the dialog's order, or
  // false and arquivos unchanged when cancelled. The base offers one file (AbrirArquivo, under
  // the same id), starting at the first of arquivos.
  virtual bool AbrirArquivos(std::string_view id, std::string_view titulo, std::string_view filtro,
                             std::vector<std::string>& arquivos) {
    std::string arquivo = arquivos.empty() ? std::string() : arquivos.front();
    if (!AbrirArquivo(id, titulo, filtro, arquivo)) return false;
    arquivos = {arquivo};
    return true;
  }
  virtual bool SalvarArquivo(std::string_view id, std::string_view titulo, std::string_view filtro,
                             std::string& arquivo) = 0;
  virtual bool EscolherPasta(std::string_view id, std::string_view titulo, std::string& pasta) = 0;

  // A box answered without being shown (a run nobody watches, dialogos_sem_espera.hpp), with
  // the answer given for it: implementations that keep a record of the boxes add it there;
  // the others ignore it.
  virtual void Anotar(std::string_view id, std::string_view tipo, std::string_view texto,
                      std::string_view resposta) {
    (void)id, (void)tipo, (void)texto, (void)resposta;
  }

  // Shorthands: one OK button.
  void Informacao(std::string_view id, std::string_view texto) {
    Mensagem(id, TTipoDialogo::Informacao, texto, TBotaoDialogo::OK);
  }
  void Aviso(std::string_view id, std::string_view texto) {
    Mensagem(id, TTipoDialogo::Aviso, texto, TBotaoDialogo::OK);
  }
  void Erro(std::string_view id, std::string_view texto) {
    Mensagem(id, TTipoDialogo::Erro, texto, TBotaoDialogo::OK);
  }
  // A Yes/No question; true for Yes. Enter answers No, the answer that can be undone, unless
  // padrao names Yes (a question whose two answers can both be undone).
  bool Pergunta(std::string_view id, std::string_view texto,
                TBotaoDialogo padrao = TBotaoDialogo::Nao) {
    return Mensagem(id, TTipoDialogo::Confirmacao, texto,
                    (TBotaoDialogo::Sim | TBotaoDialogo::Nao).ComPadrao(padrao)) == TBotaoDialogo::Sim;
  }
};

}  // namespace zelt
