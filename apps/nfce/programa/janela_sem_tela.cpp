// apps/nfce/programa/janela_sem_tela.cpp
#include "apps/nfce/programa/janela_sem_tela.hpp"

#include <exception>
#include <string>

#include "apps/nfce/danfe_nfce.hpp"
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
  if (!FConfiguracao.Valores().Geral.StatusEmissao || FStatusFalhou) return;
  // Until the component is first busy with something the window names, there is nothing to
  // show or hide: the module stays closed.
  if (!FStatusAberto) {
    const TStatusZeltNFe status = FConfiguracao.Componentes().NFe.Status();
    if (status == TStatusZeltNFe::stIdle || !TextoDoStatus(status)) return;
    FStatusAberto = true;
  }
  // Called from inside the component's exchanges with the authority: a failure raised here
  // would end a send half-way and pass for the authority's silence.
  try {
    PonteGrafica().AoMudarStatus(FConfiguracao);
  } catch (const std::exception& e) {
    FStatusFalhou = true;
    if (FControlador != nullptr)
      FControlador->GravarLog("Janela de status não exibida: " + std::string(e.what()));
  }
}

std::string TJanelaSemTela::ImpedimentoDaImpressao(std::string& detalhe) {
  // A receipt printer prints text by itself; its logo, the status window and every other
  // printout and PDF go through the module, which the sale then opens anyway: opened now.
  TComponentesNFCe& k = FConfiguracao.Componentes();
  const TConfiguracaoNFCe& c = FConfiguracao.Valores();
  const bool rolo =
      k.NFe.DANFE() != nullptr && k.NFe.DANFE() == k.Danfes.Componente(TLayoutDanfe::EscPos);
  const bool abrir =
      c.Geral.StatusEmissao || (k.NFe.DANFE() != nullptr && (!rolo || !c.DANFE.LogoMarca.empty()));
  if (!abrir && k.NFe.DANFE() == nullptr) return {};
  const std::string falha = FalhaDoModuloGrafico(abrir, &detalhe);
  return falha.empty()
             ? falha
             : falha + ", e sem ele o cupom não pode ser impresso. " + ReinstalarOModulo();
}

}  // namespace zelt::nfce
