// apps/exporter/principal.hpp
// TfrmPrincipal: Quintor's one window. It exports a DBF table for a spreadsheet in name only:
// the user picks a .dbf file, then a target name ending in .xls or .xlsx (the save dialog opens
// on the desktop with the table's base name), and the file's bytes are copied unchanged under
// the new name, replacing an earlier copy; no conversion takes place. Then it offers to open
// the copy with the application the desktop associates with it.
//   TDialogosQt dialogos(nullptr, TfrmPrincipal::kTitulo);
//   TAbridorDoSistema abridor;
//   TfrmPrincipal frm(dialogos, abridor, PastaDoPrograma(),
//                     PastaEspecial(QStandardPaths::DesktopLocation));
// The window borrows the dialogs and the opener. Cancel in the save dialog ends the export
// without a copy or a word; a copy that fails is reported in an error box, naming the file and
// the reason in Portuguese, and the window stays. A name typed in the save dialog that is a
// device, or lies in a folder of the system, is refused the same way.
#pragma once

#include <QStandardPaths>
#include <QWidget>

#include <string>
#include <string_view>

#include "platform/ui/dialogos.hpp"

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace zelt::quintor {

// Opens a file with the application the desktop associates with it.
class IAbridorDeArquivo {
 public:
  virtual ~IAbridorDeArquivo() = default;
  virtual void Abrir(const std::string& arquivo) = 0;
};

// Through the desktop's own opener (QDesktopServices), never a shell; its answer is not looked
// at: a file the desktop cannot open is not reported.
class TAbridorDoSistema : public IAbridorDeArquivo {
 public:
  void Abrir(const std::string& arquivo) override;
};

// The folder of a standard location ended with "/", or "" when the platform knows none.
std::string PastaEspecial(QStandardPaths::StandardLocation local);

// Raises EZeltException, as CopiarArquivo does, when destino may not be written: something at
// its name that is not a regular file or a link (a device, a pipe, a folder), or a folder of
// the system (/dev, /proc, /sys, /run, /etc, /usr ..., the root folder, any kernel file system).
//   "Não foi possível gravar o arquivo /dev/null: é um dispositivo"
//   "Não foi possível gravar o arquivo /dev/planilha.xls: /dev é uma pasta do sistema, não de documentos"
void ConferirDestino(const std::string& destino);

// Copies the bytes of origem to destino through a new file in destino's folder renamed over
// it: a symbolic link at destino is replaced, never written through, and an earlier copy stays
// whole until the new one is complete. That file (".<name>.tmp-" and six characters) is held
// locked while the copy runs; one a killed copy to the same name left goes at the next copy. Only regular files are read, and destino must pass
// ConferirDestino. Raises EZeltException naming the file that failed and why, in Portuguese:
//   "Não foi possível ler o arquivo /x/VENDA8.DBF: arquivo não encontrado"
//   "Não foi possível gravar o arquivo /x/fila.xls: não é um arquivo comum"
void CopiarArquivo(const std::string& origem, const std::string& destino);

// Removes from pasta the temporary files of copies that were killed before their rename
// (".<name>.tmp-" and six letters or digits; regular files of this user that no running copy
// holds); the window does it at start for the desktop folder.
void RemoverSobrasDeCopias(const std::string& pasta);

// The spreadsheet's base name of a table's file name: lower case, every ".dbf" taken out.
//   NomeBase("VENDA8.DBF")   // "venda8"
std::string NomeBase(std::string_view nomeArquivo);

class TfrmPrincipal : public QWidget {
 public:
  static constexpr const char* kTitulo = "Quintor - Exportar tabela DBF para planilha";

  // pastaDoPrograma: where the open dialog starts; pastaDesktop: where the save dialog starts
  // (both ended with "/", or empty).
  TfrmPrincipal(IDialogos& dialogos, IAbridorDeArquivo& abridor, std::string pastaDoPrograma,
                std::string pastaDesktop, QWidget* pai = nullptr);

  // The event handlers; the buttons call them.
  void FormLoad();
  void btBuscarArquivoClick();
  void btExportarClick();

  // False, after the "caminho do arquivo em branco!" box, when no source path is chosen.
  bool ValidarCaminho();

 private:
  void Mostrar(const char* texto);  // lblLog, painted before the work goes on

  IDialogos& FDialogos;
  IAbridorDeArquivo& FAbridor;
  std::string FPastaDoPrograma;
  std::string FPastaDesktop;
  // One file name serves both dialogs, so the last name chosen or proposed carries over.
  std::string FArquivoDialogo;
  std::string FNomeArquivo;  // the source's name part
  std::string FNomeBase;

  QLabel* Label1;
  QPlainTextEdit* txtCaminhoArquivo;
  QPushButton* btBuscarArquivo;
  QPushButton* btExportar;
  QLabel* lblLog;
  QLabel* lblVersao;
};

}  // namespace zelt::quintor
