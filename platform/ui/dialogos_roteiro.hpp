// platform/ui/dialogos_roteiro.hpp
// Boxes answered from a script, for tests: TDialogosRoteiro in the test's own process,
// TDialogosRoteiroArquivo for a whole program run under test (script and transcript are files).
//
// The script is an ordered list of (id, answer). Each box takes the next entry, whose id must
// be the box's id. Answers:
//   message box     the button's name: "OK", "Cancelar", "Sim", "Nao"
//   input box,      "OK:<text>" (true, that text), "OK" (true, the value as offered),
//   file dialogs    "Cancelar" (false)
// Script text: one "id=answer" line per box; blank lines and lines starting with "#" are
// skipped; the first "=" ends the id; blanks around id and answer do not count.
//   TDialogosRoteiro d{{"cert.expiring", "OK"}, {"issue.preview", "Nao"}};
//   d.Pergunta("issue.preview", "...");   // false
//   d.Falhas();                          // empty: every box was foreseen
// A box the script did not foresee (another id, no entry left, a button the box lacks, an
// answer that does not parse) is a failure: it is recorded in Falhas() and in the transcript,
// and the box answers as a person closing it would (Cancel, else No, else OK; false for the
// other dialogs). Nothing raises, so the program under test runs on and the test sees every
// failure at the end.
#pragma once

#include <cstddef>
#include <deque>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/dialogos.hpp"

namespace zelt {

struct TRespostaRoteiro {
  std::string Id;
  std::string Resposta;
};

// One box as it came up and how it was answered.
struct TRegistroDialogo {
  std::string Id;
  std::string Tipo;      // "Informacao", "Aviso", "Erro", "Confirmacao", "Entrada", "AbrirArquivo"...
  std::string Texto;     // the message, or the title and label of a dialog
  std::string Resposta;  // the button's name, or "OK:<text>" ("OK" for a masked box) / "Cancelar"
  bool Previsto = true;  // false: the script did not foresee this box
};

class TDialogosRoteiro : public IDialogos {
 public:
  TDialogosRoteiro() = default;
  explicit TDialogosRoteiro(std::vector<TRespostaRoteiro> roteiro);
  TDialogosRoteiro(std::initializer_list<TRespostaRoteiro> roteiro)
      : TDialogosRoteiro(std::vector<TRespostaRoteiro>(roteiro)) {}

  // Reads script text (see the top of this file).
  static std::vector<TRespostaRoteiro> LerRoteiro(std::string_view texto);

  void Acrescentar(std::string id, std::string resposta);

  TBotaoDialogo Mensagem(std::string_view id, TTipoDialogo tipo, std::string_view texto,
                         TBotoesDialogo botoes, std::string_view titulo = {}) override;
  bool Entrada(std::string_view id, std::string_view titulo, std::string_view rotulo,
               std::string& valor, bool mascarado = false) override;
  bool AbrirArquivo(std::string_view id, std::string_view titulo, std::string_view filtro,
                    std::string& arquivo) override;
  // Answered "OK:<path>|<path>...": the paths between the bars.
  bool AbrirArquivos(std::string_view id, std::string_view titulo, std::string_view filtro,
                     std::vector<std::string>& arquivos) override;
  bool SalvarArquivo(std::string_view id, std::string_view titulo, std::string_view filtro,
                     std::string& arquivo) override;
  bool EscolherPasta(std::string_view id, std::string_view titulo, std::string& pasta) override;
  // Recorded as the box it stands for, answered as given; it takes no script entry.
  void Anotar(std::string_view id, std::string_view tipo, std::string_view texto,
              std::string_view resposta) override;

  const std::vector<TRegistroDialogo>& Transcricao() const { return FTranscricao; }
  // One line per failure, naming the box and what the script held.
  const std::vector<std::string>& Falhas() const { return FFalhas; }
  // The script's entries no box has taken yet.
  const std::deque<TRespostaRoteiro>& Restantes() const { return FRoteiro; }
  // The ids of the boxes shown, in order.
  std::vector<std::string> Ids() const;

 protected:
  // Called once per box, after it was answered (the file variant writes it down).
  virtual void Registrado(const TRegistroDialogo& registro, const std::string* falha);

 private:
  // The next entry when its id is the box's; nullptr (and a failure noted) otherwise.
  const TRespostaRoteiro* Proxima(std::string_view id, std::string& falha);
  bool Dialogo(std::string_view id, std::string_view tipo, std::string texto, std::string& valor,
               bool mascarado = false);
  void Registrar(TRegistroDialogo registro, std::string falha);

  std::deque<TRespostaRoteiro> FRoteiro;
  std::vector<TRegistroDialogo> FTranscricao;
  std::vector<std::string> FFalhas;
};

// The same, with the script read from a file and the transcript appended to another file as
// each box comes up (so it survives a crash). One line per box:
//   <id> TAB <tipo> TAB <resposta> TAB <texto>
// with CR, LF, TAB and backslash in the text written as \r, \n, \t, \\; a box the script did
// not foresee is preceded by a line "FALHA" TAB <reason>; when the object goes, each unused
// answer becomes a line "SOBRA" TAB <id> TAB <resposta>.
// A script file that cannot be read raises EZeltException naming it.
class TDialogosRoteiroArquivo : public TDialogosRoteiro {
 public:
  TDialogosRoteiroArquivo(const std::filesystem::path& roteiro,
                          std::filesystem::path transcricao);
  ~TDialogosRoteiroArquivo() override;

  // The transcript line of a text: CR, LF, TAB and backslash escaped.
  static std::string Escapar(std::string_view texto);

 protected:
  void Registrado(const TRegistroDialogo& registro, const std::string* falha) override;

 private:
  void Anexar(const std::string& linha) const;
  std::filesystem::path FTranscricao;
};

// The scripted boxes the environment asks for: ZELT_UI_ROTEIRO names the script, and
// ZELT_UI_TRANSCRICAO the transcript (the script's name + ".transcricao" when not set); nullptr
// when no script is named (the program's boxes are real ones).
std::unique_ptr<IDialogos> CriarDialogosDoRoteiroDoAmbiente();

}  // namespace zelt
