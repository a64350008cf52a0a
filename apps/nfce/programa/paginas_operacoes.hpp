// apps/nfce/programa/paginas_operacoes.hpp
// TPaginasOperacoes: the operation side of NFCe's main window as Qt draws it. It fills the
// window's operation pages ("Principal", "Envios", "Consultas", "Eventos", "Inutilização",
// "Distribuição DF-e", "Outros") with their buttons, the answer pages with "Log", "Documento",
// "Retorno Completo WS" and "Dados" beside the window's "Respostas" and "XML Resposta", and the
// "Certificado" settings page with its certificate, hash and HTTPS tools; it shows the status
// window while the issuing component works and appends the component's log lines to "Log".
// Each button runs one handler of TOperacoesNFCe through the controller (which shows any error
// in a box). While a handler runs, the operation controls are disabled, so the message
// processing of the status window cannot start a second operation inside the first.
//   TPaginasOperacoes ops(janela, controlador, configuracao);   // after the window is built
// Buttons the window carries hidden (the advanced ones) are made and wired like the others.
#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "apps/nfce/operacoes.hpp"
#include "apps/nfce/programa/janela_status.hpp"

class QMainWindow;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QWidget;

namespace zelt::nfce {

class TControladorNFCe;
class TConfiguracaoIniNFCe;
class TPaginasConfiguracao;

class TPaginasOperacoes : public QObject, public IPaginasRespostas {
 public:
  TPaginasOperacoes(QMainWindow& janela, TPaginasConfiguracao& paginasConfiguracao,
                    TControladorNFCe& controlador, TConfiguracaoIniNFCe& configuracao);
  ~TPaginasOperacoes() override;

  TOperacoesNFCe& Operacoes() { return *FOperacoes; }
  // "Painel NFCe" opens what this gives (nothing while it is empty).
  std::function<void()> AbrirPainel;
  // The two test buttons of the homologation environment.
  void MostrarBotoesTeste(bool visiveis);
  // Runs one operation with the operation controls disabled, after logging "Ação na janela: "
  // and its name (the button's text); a click that arrives while one runs is ignored.
  void Rodar(const QString& nome, const std::function<void()>& acao);
  bool Ocupado() const { return FOcupado; }

  // ---- IPaginasRespostas ----
  void DefinirRespostas(const std::string& texto) override;
  void AcrescentarRespostas(const std::string& linha) override;
  void DefinirRetornoWS(const std::string& texto) override;
  void AcrescentarDados(const std::string& linha) override;
  std::string TextoDados() const override;
  void AcrescentarLog(const std::string& linha) override;
  void Ativar(TPaginaResposta pagina) override;
  // The work on a thread of its own while a local event loop keeps the window alive; a busy
  // cursor and the notice on "Respostas" say it is working.
  void RodarAoLado(const std::string& aviso, const std::function<void()>& trabalho) override;

 private:
  QPushButton* Botao(QWidget* pagina, const char* nome, const char* texto,
                     void (TOperacoesNFCe::*acao)(), bool visivel = true);
  QWidget* Pagina(const char* titulo, int posicao);
  void MontarPaginasOperacao();
  void MontarPaginasResposta();
  void MontarFerramentasCertificado(TPaginasConfiguracao& paginas);
  void AoMudarStatus();

  QMainWindow& FJanela;
  TControladorNFCe& FControlador;
  TConfiguracaoIniNFCe& FConfiguracao;
  std::unique_ptr<TOperacoesNFCe> FOperacoes;
  QTabWidget* FBotoes = nullptr;
  QTabWidget* FRespostas = nullptr;
  QPlainTextEdit* MemoResp = nullptr;
  QPlainTextEdit* memoLog = nullptr;
  QPlainTextEdit* memoRespWS = nullptr;
  QPlainTextEdit* MemoDados = nullptr;
  QWidget* FFerramentas = nullptr;
  std::unique_ptr<TJanelaStatus> FStatus;
  std::vector<QWidget*> FControlesDeOperacao;
  bool FOcupado = false;
};

}  // namespace zelt::nfce
