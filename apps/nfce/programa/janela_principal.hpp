// apps/nfce/programa/janela_principal.hpp
// TJanelaPrincipal: NFCe's main window ("Emissor NFC-e") as Qt draws it. It owns no rule: its
// first showing, its closing and its controls' events go to the TControladorNFCe it is bound
// to, and the controller drives it back through IJanelaPrincipal. Texts become QString only
// here.
#pragma once

#include <QMainWindow>

#include <string>
#include <vector>

#include "apps/nfce/controlador.hpp"
#include "apps/nfce/interfaces.hpp"

class QLineEdit;
class QPlainTextEdit;
class QTabWidget;
class QTextBrowser;

namespace zelt::nfce {

class TJanelaPrincipal : public QMainWindow, public IJanelaPrincipal {
 public:
  TJanelaPrincipal();

  // The controller that handles this window's events, and the command line it runs when the
  // window is first shown.
  void Ligar(TControladorNFCe& controlador, std::vector<std::string> parametros);
  void MostrarUltimaNFCe(const std::string& numero);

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

 protected:
  void showEvent(QShowEvent* evento) override;
  void closeEvent(QCloseEvent* evento) override;
  // The last-number field's exit: the focus going to another control of this window (not the
  // window losing the focus, as when it is minimised during a run).
  bool eventFilter(QObject* objeto, QEvent* evento) override;

 private:
  TControladorNFCe* FControlador = nullptr;
  std::vector<std::string> FParametros;
  bool FMostrada = false;
  QTabWidget* pgcBotoes;
  QTabWidget* pgRespostas;
  QLineEdit* edtUltimaNFCeEmitita;
  QPlainTextEdit* MemoResp;
  QTextBrowser* WBResposta;
};

}  // namespace zelt::nfce
