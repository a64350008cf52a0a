// apps/nfce/programa/janela_principal.hpp
// TJanelaPrincipal: NFCe's main window ("Emissor NFC-e") as Qt draws it: the settings pages on
// the left above "Salvar Configurações", the operation pages and the answer pages on the right.
// It owns no rule: its first showing, its closing and its controls' events go to the
// TControladorNFCe it is bound to, and the controller drives it back through IJanelaPrincipal;
// its settings controls edit the settings' working copy (paginas_configuracao.hpp). Texts
// become QString only here.
#pragma once

#include <QMainWindow>

#include <memory>
#include <string>
#include <vector>

#include "apps/nfce/configuracao_arquivo.hpp"
#include "apps/nfce/controlador.hpp"
#include "apps/nfce/interfaces.hpp"

class QLineEdit;
class QPlainTextEdit;
class QTabWidget;
class QTextBrowser;

namespace zelt {
class TZeltPosPrinter;
}

namespace zelt::nfce {

class TJanelaStatus;
class TPaginasConfiguracao;
class TPaginasOperacoes;

class TJanelaPrincipal : public QMainWindow, public IJanelaPrincipal {
 public:
  // The settings controls edit the settings' working copy. Without paginas the window is only
  // its frame until it is shown: a sales system's run never shows it, and its pages, some
  // hundred controls, are then never made (what the run tells the window is dropped).
  explicit TJanelaPrincipal(TConfiguracaoIniNFCe& configuracao, bool paginas = true);
  ~TJanelaPrincipal() override;

  // The controller that handles this window's events, and the command line it runs when the
  // window is first shown.
  void Ligar(TControladorNFCe& controlador, std::vector<std::string> parametros);
  // The window's creation before the controller's: the receipt printer's ports listed, the
  // settings file read into the controls and applied, the first pages brought to the front.
  void FormCreate(TZeltPosPrinter& impressora);
  // Every settings control shows its value again.
  void MostrarConfiguracao();
  // The operation pages and their handlers (nullptr before Ligar).
  TPaginasOperacoes* Operacoes() const { return FOperacoes; }
  // The panel of stored NFC-e, modal; it works on the controller's connection.
  void AbrirPainelNFCe();
  // A sales system's run ("E", "C"): the command line runs as at the first showing, but the
  // window is never shown (the run ends by closing it; no person looks at it), so nothing is
  // laid out, styled or painted for it.
  void ExecutarSemMostrar();

  void DefinirTitulo(const std::string& titulo) override;
  void Minimizar() override;
  void Fechar() override;
  void EncerrarAplicacao() override;
  void DesabilitarOperacoes() override;
  void OcultarAbasAvancadas() override;
  void MostrarBotoesTeste(bool visiveis) override;
  void MostrarControle(std::string_view controle) override;
  void MostrarXml(const std::filesystem::path& arquivo) override;
  void AcrescentarResposta(const std::string& linha) override;
  void MostrarProgresso(const std::string& linha) override;

 protected:
  void showEvent(QShowEvent* evento) override;
  void closeEvent(QCloseEvent* evento) override;
  // The last-number field's exit: the focus going to another control of this window (not the
  // window losing the focus, as when it is minimised during a run).
  bool eventFilter(QObject* objeto, QEvent* evento) override;

 private:
  void SalvarConfiguracoes();
  // The command line's run, once, after the event loop has started.
  void PrimeiraExecucao();
  // The pages and their controls; then, if FormCreate came before, what it does to them.
  void Montar();
  void PrepararPaginas();
  void LigarPaginas();

  TConfiguracaoIniNFCe& FConfiguracao;
  TControladorNFCe* FControlador = nullptr;
  std::vector<std::string> FParametros;
  bool FMostrada = false;
  bool FMontada = false;              // the pages exist
  TZeltPosPrinter* FImpressora = nullptr;  // set by FormCreate
  std::unique_ptr<TJanelaStatus> FStatus;  // the status window while the pages are not made
  TPaginasConfiguracao* FPaginas = nullptr;
  TPaginasOperacoes* FOperacoes = nullptr;  // the operation side, made when the controller is bound
  QTabWidget* pgcBotoes = nullptr;
  QTabWidget* pgRespostas = nullptr;
  QLineEdit* edtUltimaNFCeEmitita = nullptr;
  QPlainTextEdit* MemoResp = nullptr;
  QTextBrowser* WBResposta = nullptr;
};

}  // namespace zelt::nfce
