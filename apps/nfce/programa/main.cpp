// apps/nfce/programa/main.cpp
// NFCe: the fiscal back office's issuing program. Started by a sales system as
//   nfce E <1|2> <item table>     issue the NFC-e of a sale
//   nfce C                        cancel the last NFC-e
// and by a person as
//   nfce U                        settings only
//   nfce                          the operations window
// Its answer is Retorno.ini in the program's folder (the executable's, or NFCE_HOME when set).
// A sales system's run ("E", "C") is made here, without a window, and opens the graphical
// module (ponte_grafica.hpp) only when it prints, makes a PDF or shows its status window; any
// other command line is the window program's, which the module runs whole (modulo_janela.cpp).
// A termination request (SIGTERM, SIGINT) during a sales system's run is taken when the run
// has answered, as the window program takes it. The exit status is 0, or 3 when the last
// Retorno.ini could not be written (the log says why); 1 when the program could not start.
// A program copied without its graphical module refuses a sale before its number is taken
// (janela_sem_tela.hpp): nothing of the sale is sent, numbered or printed.
// What a sales system's run leaves after its answer goes on in a process of its own, which the
// run starts as "nfce --acerto ..." (acerto_separado.hpp): the run's process ends at its answer.
#include <poll.h>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "apps/nfce/acerto_separado.hpp"
#include "apps/nfce/aplicacao_configuracao.hpp"
#include "apps/nfce/controlador.hpp"
#include "apps/nfce/danfe_nfce.hpp"
#include "apps/nfce/execucoes.hpp"
#include "apps/nfce/programa/componentes_programa.hpp"
#include "apps/nfce/programa/janela_sem_tela.hpp"
#include "apps/nfce/recuperacao_nfce.hpp"
#include "apps/nfce/programa/ponte_grafica.hpp"
#include "platform/ui/dialogos_roteiro.hpp"
#include "platform/ui/dialogos_sem_espera.hpp"

#if defined(__SANITIZE_ADDRESS__)
// Qt's application object is never destroyed (modulo_janela.cpp): fontconfig's process-wide
// caches stay with it until the process ends, which the leak checker of the sanitizer build
// would count.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif

namespace {

// The boxes of a sales system's run: nobody answers them (the controller logs each and
// answers its default); behind that, the script's record of them in the tests, else the real
// boxes, made by the graphical module if a box is ever asked of them directly.
class TDialogosDoModulo : public zelt::IDialogos {
 public:
  zelt::TBotaoDialogo Mensagem(std::string_view id, zelt::TTipoDialogo tipo, std::string_view texto,
                               zelt::TBotoesDialogo botoes, std::string_view titulo) override {
    return Qt().Mensagem(id, tipo, texto, botoes, titulo);
  }
  bool Entrada(std::string_view id, std::string_view titulo, std::string_view rotulo, std::string& valor,
               bool mascarado) override {
    return Qt().Entrada(id, titulo, rotulo, valor, mascarado);
  }
  bool AbrirArquivo(std::string_view id, std::string_view titulo, std::string_view filtro,
                    std::string& arquivo) override {
    return Qt().AbrirArquivo(id, titulo, filtro, arquivo);
  }
  bool AbrirArquivos(std::string_view id, std::string_view titulo, std::string_view filtro,
                     std::vector<std::string>& arquivos) override {
    return Qt().AbrirArquivos(id, titulo, filtro, arquivos);
  }
  bool SalvarArquivo(std::string_view id, std::string_view titulo, std::string_view filtro,
                     std::string& arquivo) override {
    return Qt().SalvarArquivo(id, titulo, filtro, arquivo);
  }
  bool EscolherPasta(std::string_view id, std::string_view titulo, std::string& pasta) override {
    return Qt().EscolherPasta(id, titulo, pasta);
  }

 private:
  static zelt::IDialogos& Qt() { return zelt::nfce::PonteGrafica().DialogosQt(); }
};

int ExecucaoDoSistemaDeVendas(int argc, char** argv, const std::vector<std::string>& parametros) {
  using namespace zelt::nfce;
  TComponentesDoPrograma c(PlataformaSemTela(argc, argv));
  TConfiguracaoIniNFCe& configuracao = c.Configuracao;
  TJanelaSemTela janela(configuracao);
  std::unique_ptr<zelt::IDialogos> dialogos = zelt::CriarDialogosDoRoteiroDoAmbiente();
  if (dialogos == nullptr) dialogos = std::make_unique<TDialogosDoModulo>();
  TControladorNFCe controlador({*dialogos, janela, configuracao, c.Certificado, c.Conectividade,
                                zelt::RelogioDoSistema(), c.Pasta});
  TExecucoesNFCe execucoes(controlador, configuracao);
  controlador.DefinirExecucoes(&execucoes);
  controlador.DefinirAcertoSeparado(true);
  janela.Ligar(controlador);

  const int termino = PedidosDeTermino();
  controlador.DefinirModo(parametros);  // no box waits, from the first
  controlador.Executar([&] { configuracao.pCarregaConfiguracaoIni(); });
  controlador.Executar([&] { controlador.FormCreate(); });
  controlador.Executar([&] { controlador.FormShow(parametros); });
  if (!janela.Encerrada()) {
    // A run that left its window open: closed as a person would, on a termination request.
    pollfd p = {termino, POLLIN, 0};
    while (termino >= 0 && ::poll(&p, 1, -1) < 0 && errno == EINTR) {
    }
    janela.Fechar();
  }
  return controlador.CodigoDeSaida();
}

// The settlement after a run's answer, in its own process: nobody waits for it, nobody answers
// its boxes, and it writes no answer. It prints nothing and never opens the receipt printer's
// port (a file port opened starts its file anew; a serial or network printer is the next
// sale's), nor a window, as the panel's round. A sale that comes meanwhile goes first: the
// folder's lock is let go at its next step, after the consultations already begun, each of
// which ends within the settings' TimeOut however the authority trickles its answer.
struct TComponentesDoAcerto {
  explicit TComponentesDoAcerto(const std::filesystem::path& pasta)
      : Configuracao(pasta, {NFe, SemPorta(Impressora), Danfes, Correio}), Certificado(NFe) {}
  static zelt::TZeltPosPrinter& SemPorta(zelt::TZeltPosPrinter& impressora) {
    zelt::nfce::PrepararImpressoraInicial(impressora);
    return impressora;
  }
  zelt::TZeltNFe NFe;
  zelt::TZeltPosPrinter Impressora;
  zelt::nfce::TSemDanfe Danfes;
  zelt::nfce::TCorreioNFCe Correio;
  zelt::nfce::TConfiguracaoIniNFCe Configuracao;
  zelt::nfce::TCertificadoDoComponente Certificado;
  zelt::nfce::TConectividadeSistema Conectividade;
  zelt::nfce::TJanelaMuda Janela;
};

int ExecucaoDoAcerto(const zelt::nfce::TTarefasDoAcerto& tarefas) {
  using namespace zelt::nfce;
  const std::filesystem::path pasta = PastaDeTrabalho();
  TTravaDoAcerto trava;
  if (!trava.Obter(pasta)) return 0;  // another settlement runs
  TComponentesDoAcerto c(pasta);
  zelt::TSemRegistroDeDialogos dialogos;  // its boxes go to the log alone
  TControladorNFCe controlador({dialogos, c.Janela, c.Configuracao, c.Certificado, c.Conectividade,
                                zelt::RelogioDoSistema(), pasta});
  TExecucoesNFCe execucoes(controlador, c.Configuracao);
  controlador.DefinirExecucoes(&execucoes);
  execucoes.DefinirChegouAVenda(tarefas.OlharPasta);
  execucoes.DefinirNotaDaVenda(tarefas.NotaDaVenda);
  // A sale that took the folder first, or that comes meanwhile, goes first; the settlement
  // waits for its turn and goes on after it.
  execucoes.DefinirEsperaDaPasta(kEsperaDoAcertoPelaPasta);
  controlador.DefinirModoAcerto();
  controlador.Executar([&] { c.Configuracao.pCarregaConfiguracaoIni(); });
  controlador.Executar([&] { LimitarTrocaAoTimeOut(c.NFe.Configuracoes().WebServices()); });
  controlador.Executar([&] { controlador.FormCreate(); });
  controlador.Executar([&] { controlador.AcertarDepoisDaResposta(tarefas); });
  // Its later turns come after other runs: the sale's own note is any other then.
  execucoes.DefinirNotaDaVenda(0);
  while (tarefas.Regularizar && execucoes.CedeuAPasta())
    controlador.Executar([&] { execucoes.pRegularizaPendencias(); });
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace zelt::nfce;
  const std::vector<std::string> parametros(argv + 1, argv + argc);
  if (const auto tarefas = TarefasDoAcerto(parametros)) {
    try {
      return ExecucaoDoAcerto(*tarefas);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "NFCe: %s\n", e.what());
      return 1;
    }
  }
  if (!TControladorNFCe::ExecucaoDoSistemaDeVendas(parametros)) return ExecutarProgramaComJanela(argc, argv);
  DefinirLinhaDeComando(argc, argv);
  try {
    return ExecucaoDoSistemaDeVendas(argc, argv, parametros);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "NFCe: %s\n", e.what());
    return 1;
  }
}
