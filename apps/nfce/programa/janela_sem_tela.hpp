// apps/nfce/programa/janela_sem_tela.hpp
// TJanelaSemTela: the main window of a sales system's run ("E", "C"), which nobody sees: the
// window program's window is never shown in such a run, so this one has no widget at all and
// needs no Qt. What the controller tells it to show is dropped; closing it writes Retorno.ini
// (the controller's FormClose, every time, as the window's closing does); ending the
// application marks the run ended. The status window, when the settings ask for it
// ([Geral] StatusEmissao), opens the graphical module at the component's first busy state; a
// status window that cannot be shown is logged once and left off for the run, never an error
// of the operation the component is busy with. Before a sale takes its number the module its
// receipt and status window will need is opened (or, for a receipt printer that needs none of
// it, looked for), so that a program copied without it refuses the sale there.
//   TJanelaSemTela janela(configuracao);
//   janela.Ligar(controlador);
//   controlador.Executar([&] { controlador.FormShow(parametros); });
//   if (!janela.Encerrada()) ...   // the run left the window open: it waits to be closed
#pragma once

#include "apps/nfce/configuracao_arquivo.hpp"
#include "apps/nfce/controlador.hpp"
#include "apps/nfce/interfaces.hpp"

namespace zelt::nfce {

class TJanelaSemTela : public TJanelaMuda {
 public:
  explicit TJanelaSemTela(TConfiguracaoIniNFCe& configuracao) : FConfiguracao(configuracao) {}
  ~TJanelaSemTela() override;
  TJanelaSemTela(const TJanelaSemTela&) = delete;
  TJanelaSemTela& operator=(const TJanelaSemTela&) = delete;

  // The controller that handles the closing; the certificate's PIN asked through it, the
  // component's states shown in the status window.
  void Ligar(TControladorNFCe& controlador);
  bool Encerrada() const { return FEncerrada; }

  void Fechar() override;
  void EncerrarAplicacao() override { FEncerrada = true; }
  std::string ImpedimentoDaImpressao(std::string& detalhe) override;

 private:
  void AoMudarStatus();

  TConfiguracaoIniNFCe& FConfiguracao;
  TControladorNFCe* FControlador = nullptr;
  bool FEncerrada = false;
  bool FStatusAberto = false;  // the status window was made
  bool FStatusFalhou = false;  // it could not be: not tried again in this run
};

}  // namespace zelt::nfce
