// apps/nfce/regularizacao.cpp
#include "apps/nfce/regularizacao.hpp"

#include <algorithm>
#include <exception>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "apps/nfce/aplicacao_configuracao.hpp"
#include "apps/nfce/armazem.hpp"
#include "apps/nfce/cancelamento.hpp"
#include "apps/nfce/configuracao_arquivo.hpp"
#include "apps/nfce/controlador.hpp"
#include "apps/nfce/danfe_nfce.hpp"
#include "apps/nfce/emissao.hpp"
#include "apps/nfce/recuperacao_nfce.hpp"
#include "apps/nfce/reemissao.hpp"
#include "apps/nfce/regras.hpp"
#include "apps/nfce/trava_pasta.hpp"
#include "fiscal/services/zelt_nfe.hpp"
#include "platform/core/exceptions.hpp"
#include "platform/ui/dialogos_sem_espera.hpp"
#include "printing/device/pos_printer.hpp"

namespace zelt::nfce {

bool ExecutarNaPasta(const std::filesystem::path& pasta, std::chrono::milliseconds espera,
                     const std::function<void()>& acao) {
  TTravaDaPasta trava;
  if (!trava.Obter(pasta, espera)) return false;
  acao();
  return true;
}

std::string TextoDaRegularizacaoCompleta(TSqlConexao& conexao) {
  const int restam = fContaAcertosAbertos(conexao);
  // A note held for the shop's answer is settled by nobody else: said in the round's last words.
  const std::string aguardam = AvisoDasNotasAguardandoALoja(conexao);
  // As is a cancellation whose outcome the authority has not told yet: the NFC-e may be
  // cancelled, and the sale is held until it is known.
  std::string cancelamentos;
  for (const TCancelamentoIniciado& i : fCancelamentosIniciados(conexao))
    cancelamentos += (cancelamentos.empty() ? "" : ", ") + i.Chave;
  if (!cancelamentos.empty())
    cancelamentos = "Cancelamento sem resposta da SEFAZ, a conferir de novo: NFC-e " + cancelamentos + ".";
  std::string texto;
  if (restam != 0)
    texto = std::to_string(restam) + " NFC-e continuam a regularizar (veja o Retorno de cada uma).";
  for (const std::string& parte : {aguardam, cancelamentos})
    if (!parte.empty()) texto += (texto.empty() ? "" : " ") + parte;
  if (texto.empty()) return "Regularização concluída: nenhuma NFC-e a regularizar.";
  return "Regularização concluída: " + texto;
}

namespace {

constexpr std::chrono::milliseconds kPassoDaEspera{200};

}  // namespace

// The program as the round needs it, apart from the window's: nothing of it is shared with the
// thread that shows the panel.
struct TRegularizacaoDoPainel::TPilha {
  TZeltNFe NFe;
  TZeltPosPrinter Impressora;
  TSemDanfe Danfes;  // the round prints nothing
  TCorreioNFCe Correio;
  TSemRegistroDeDialogos Registro;  // the round's boxes go nowhere: the log has each
  std::unique_ptr<TDialogosSemEspera> Dialogos;
  TJanelaMuda Janela;  // no window: the round shows its steps through the panel
  TConectividadeSistema Rede;
  std::unique_ptr<TConfiguracaoIniNFCe> Conf;
  std::unique_ptr<TCertificadoDoComponente> Certificado;
  std::unique_ptr<TControladorNFCe> Controlador;

  TPilha(const std::filesystem::path& pasta, const std::string& banco, const TRelogio& relogio) {
    PrepararImpressoraInicial(Impressora);
    Conf = std::make_unique<TConfiguracaoIniNFCe>(pasta,
                                                  TComponentesNFCe{NFe, Impressora, Danfes, Correio});
    Certificado = std::make_unique<TCertificadoDoComponente>(NFe);
    Dialogos = std::make_unique<TDialogosSemEspera>(
        Registro, [this](const std::string& linha) { Controlador->GravarLog(linha); });
    Controlador = std::make_unique<TControladorNFCe>(
        TDependenciasNFCe{*Dialogos, Janela, *Conf, *Certificado, Rede, relogio, pasta});
    Conf->pCarregaConfiguracaoIni();
    Controlador->vVersao = TControladorNFCe::kVersao;
    Controlador->vPathBD = banco;
    Controlador->AbrirConexao();
  }
};

TRegularizacaoDoPainel::TRegularizacaoDoPainel(std::filesystem::path pasta, std::string banco,
                                               const TRelogio& relogio)
    : FPasta(std::move(pasta)), FBanco(std::move(banco)), FRelogio(relogio) {}

TRegularizacaoDoPainel::~TRegularizacaoDoPainel() = default;

std::string TRegularizacaoDoPainel::Executar(
    const std::function<void(const TProgressoRegularizacao&)>& progresso,
    const std::atomic<bool>& parar, std::chrono::milliseconds espera) {
  TProgressoRegularizacao p;
  const auto contar = [&](std::string texto) {
    p.Texto = std::move(texto);
    if (progresso) progresso(p);
  };
  // The closing text goes to the log too, once there is a program to write it.
  const auto concluir = [&](std::string texto) {
    if (FPilha) FPilha->Controlador->GravarLog(texto);
    return texto;
  };
  try {
    // The folder's lock for one step at a time: a sale that comes while the round runs goes in
    // between two steps, and waits for one settlement at most, never for the whole round.
    TTravaDaPasta trava;
    bool primeiro = true;
    const auto obter = [&]() -> std::optional<std::string> {
      if (!primeiro) {
        trava.Liberar();
        std::this_thread::sleep_for(kVezDeOutraExecucao);
      }
      if (primeiro) contar("Regularização: aguardando a pasta do programa...");
      primeiro = false;
      // Waited for in short steps: a panel closed meanwhile does not wait for the whole bound.
      const auto limite = std::chrono::steady_clock::now() + espera;
      while (!trava.Obter(FPasta, std::min<std::chrono::milliseconds>(espera, kPassoDaEspera))) {
        if (parar) return std::string("Regularização interrompida.");
        if (std::chrono::steady_clock::now() >= limite)
          return "Regularização não feita agora: " + std::string(kPastaEmUso);
      }
      if (parar) return std::string("Regularização interrompida.");
      return std::nullopt;
    };
    if (auto fim = obter()) return concluir(*fim);
    if (!FPilha) FPilha = std::make_unique<TPilha>(FPasta, FBanco, FRelogio);
    TControladorNFCe& c = *FPilha->Controlador;
    TConfiguracaoIniNFCe& conf = *FPilha->Conf;

    contar("Regularização: conferindo as NFC-e pendentes...");
    // The save folder's documents the store lacks first: the numbers they hold are settled
    // with the rest.
    pRecuperaDoDisco(c, conf);
    // A step of the save folder's settlement and of the pending notes, which a sale sent
    // meanwhile goes before.
    const auto ceder = [&] { return parar.load() || trava.OutraExecucaoEspera(); };
    pConfereDisco(c, conf, kTempoDaConferencia, ceder);
    pRegularizaPendencias(c, conf, 0, ceder);
    const std::vector<TAcertoAberto> abertos = fAcertosAbertos(*c.FDConnection1());
    const std::vector<TNotaRecusada> adiantadas = fNotasRecusadasPeloRelogio(c);
    const std::vector<std::string> deOutros = fNumerosDeOutrosCaixas(c);
    p.Total = static_cast<int>(abertos.size() + adiantadas.size() + deOutros.size());
    for (const TAcertoAberto& a : abertos) {
      if (auto fim = obter()) return concluir(*fim);
      contar("Regularizando a NFC-e " + a.NUMNF + " (" + std::to_string(p.Feitos + 1) + " de " +
             std::to_string(p.Total) + ")...");
      try {
        pAcertaNotasEmAcerto(c, conf, a.ID);
      } catch (const std::exception& e) {
        c.GravarLog("Falha ao regularizar a NFC-e " + a.NUMNF + ": " + e.what());
      }
      ++p.Feitos;
    }
    // Contingency documents refused for a clock that was ahead go once their time has passed.
    for (const TNotaRecusada& n : adiantadas) {
      if (auto fim = obter()) return concluir(*fim);
      contar("Transmitindo a NFC-e " + n.NUMNF + " (" + std::to_string(p.Feitos + 1) + " de " +
             std::to_string(p.Total) + ")...");
      pTransmiteRecusadaPeloRelogio(c, conf, n);
      ++p.Feitos;
    }
    // Other tills' numbers an earlier version recorded here: closed once the authority holds a
    // document of them.
    for (const std::string& chave : deOutros) {
      if (auto fim = obter()) return concluir(*fim);
      contar("Conferindo na SEFAZ o número " + std::to_string(std::stoi(chave.substr(25, 9))) +
             ", de outro caixa (" + std::to_string(p.Feitos + 1) + " de " +
             std::to_string(p.Total) + ")...");
      try {
        pAcertaNumeroDeOutroCaixa(c, conf, chave);
      } catch (const std::exception& e) {
        c.GravarLog("Falha ao conferir na SEFAZ o número da NFC-e " + chave + ", de outro caixa: " +
                    e.what());
      }
      ++p.Feitos;
    }
    // Told as a step too, marked complete: whoever shows it may read it again from the store.
    p.Completa = true;
    contar(TextoDaRegularizacaoCompleta(*c.FDConnection1()));
    return concluir(p.Texto);
  } catch (const std::exception& e) {
    return concluir("Regularização não feita: " + std::string(e.what()));
  }
}

}  // namespace zelt::nfce
