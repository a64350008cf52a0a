// apps/nfce/programa/janela_sem_tela.cpp
#include "apps/nfce/programa/janela_sem_tela.hpp"

#include "apps/nfce/operacoes.hpp"
#include "apps/nfce/programa/ponte_grafica.hpp"
#include "fiscal/services/zelt_nfe.hpp"

namespace zelt::nfce {

TJanelaSemTela::~TJanelaSemTela() {
  if (FControlador != nullptr) FConfiguracao.Componentes().NFe.OnStatusChange = nullptr;
}

void TJanelaSemTela::Ligar(TControladorNFCe& controlador) {
  FControlador = &controlador;
  TZeltNFe& nfe = FConfiguracao.Componentes().NFe;
  nfe.SSL().OnPedirPIN = [this](const TDadosCertificado& certificado) {
    return FControlador->PedirPIN(certificado);
  };
  nfe.OnStatusChange = [this] { AoMudarStatus(); };
}

void TJanelaSemTela::Fechar() {
  if (FControlador != nullptr) FControlador->Executar([this] { FControlador->FormClose(); });
}

void TJanelaSemTela::AoMudarStatus() {
  if (!FConfiguracao.Valores().Geral.StatusEmissao) return;
  // Until the component is first busy with something the window names, there is nothing to
  // show or hide: the module stays closed.
  if (!FStatusAberto) {
    const TStatusZeltNFe status = FConfiguracao.Componentes().NFe.Status();
    if (status == TStatusZeltNFe::stIdle || !TextoDoStatus(status)) return;
    FStatusAberto = true;
  }
  PonteGrafica().AoMudarStatus(FConfiguracao);
}

}  // namespace zelt::nfce
