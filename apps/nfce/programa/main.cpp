// apps/nfce/programa/main.cpp
// NFCe: the fiscal back office's issuing program. Started by a sales system as
//   nfce E <1|2> <item table>     issue the NFC-e of a sale
//   nfce C                        cancel the last NFC-e
//   nfce U                        settings only
//   nfce                          the operations window
// Its answer is Retorno.ini in the program's folder, written when the window closes. The
// program's folder is the executable's, or NFCE_HOME when set. A termination request
// (SIGTERM, SIGINT: the session ending) closes the window as the user would, so the return
// file is written. The exit status is 0 once the window came up, or 3 when the last Retorno.ini
// could not be written (the log says why); 1 when the program could not start.
#include <QApplication>
#include <QSocketNotifier>

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "apps/nfce/configuracao_arquivo.hpp"
#include "apps/nfce/controlador.hpp"
#include "apps/nfce/correio_nfce.hpp"
#include "apps/nfce/execucoes.hpp"
#include "apps/nfce/programa/danfes_programa.hpp"
#include "apps/nfce/programa/janela_principal.hpp"
#include "apps/nfce/regras.hpp"
#include "fiscal/formats/nfe_ini_formatos.hpp"
#include "fiscal/formats/nfe_txt_reader.hpp"
#include "fiscal/services/notas_fiscais.hpp"
#include "fiscal/services/zelt_nfe.hpp"
#include "printing/device/pos_printer.hpp"
#include "platform/core/arquivos.hpp"
#include "platform/ui/dialogos_qt.hpp"

#if defined(__SANITIZE_ADDRESS__)
// The application object is never destroyed (see main): fontconfig's process-wide caches stay
// with it until the process ends, which the leak checker of the sanitizer build would count.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif

namespace {

int gSinal[2] = {-1, -1};  // written by the signal handler, read by the event loop

void AoSinal(int) {
  const char c = 1;
  (void)!::write(gSinal[1], &c, 1);  // async-signal-safe; a full pipe already holds a request
}

std::filesystem::path PastaDeTrabalho() {
  const char* home = std::getenv("NFCE_HOME");
  return home != nullptr && *home != '\0' ? std::filesystem::path(home)
                                          : std::filesystem::path(zelt::PastaDoPrograma());
}

}  // namespace

int main(int argc, char** argv) {
  using namespace zelt::nfce;
  // The command line as the caller gave it, before Qt takes the options it knows.
  const std::vector<std::string> parametros(argv + 1, argv + argc);
  // Deliberately never destroyed: what a sales system waits for is written before the event
  // loop ends, and tearing Qt down (fonts, platform, plugins) at the end of every sale only
  // costs the till time; the process's end frees it all.
  auto& app = *new QApplication(argc, argv);
  QApplication::setApplicationName(TControladorNFCe::kTitulo);
  zelt::CarregarTraducoesDoQt(app);  // without the files the standard dialogs speak English

  try {
    const std::filesystem::path pasta = PastaDeTrabalho();
    zelt::TZeltNFe nfe;
    nfe.NotasFiscais().Formatos().RTXT = [](zelt::TNFe& doc) { return std::make_unique<zelt::TNFeRTXT>(doc); };
    zelt::OferecerFormatosIni(nfe.NotasFiscais().Formatos());
    zelt::TZeltPosPrinter impressora;
    PrepararImpressoraInicial(impressora);
    TDanfesDoPrograma danfes(impressora);
    TCorreioNFCe correio;
    TZeltMailNFCe mail(correio);
    nfe.SetMAIL(&mail);
    TConfiguracaoIniNFCe configuracao(pasta, {nfe, impressora, danfes, correio});
    TCertificadoDoComponente certificado(nfe);
    TConectividadeSistema conectividade;

    // A sales system's run never shows the window: its pages are not even made.
    TJanelaPrincipal janela(configuracao, !TControladorNFCe::ExecucaoDoSistemaDeVendas(parametros));
    std::unique_ptr<zelt::IDialogos> dialogos =
        zelt::CriarDialogosDoAmbiente(&janela, TControladorNFCe::kTitulo);
    TControladorNFCe controlador({*dialogos, janela, configuracao, certificado, conectividade,
                                  zelt::RelogioDoSistema(), pasta});
    TExecucoesNFCe execucoes(controlador, configuracao);
    controlador.DefinirExecucoes(&execucoes);
    configuracao.AoMudar = [&janela] { janela.MostrarConfiguracao(); };
    janela.Ligar(controlador, parametros);

    std::unique_ptr<QSocketNotifier> aviso;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, gSinal) == 0) {
      aviso = std::make_unique<QSocketNotifier>(gSinal[0], QSocketNotifier::Read);
      QObject::connect(aviso.get(), &QSocketNotifier::activated, &janela, [&janela] {
        char c;
        (void)!::read(gSinal[0], &c, 1);
        janela.close();
        QApplication::quit();
      });
      struct sigaction sa = {};
      sa.sa_handler = AoSinal;
      sigemptyset(&sa.sa_mask);
      sa.sa_flags = SA_RESTART;
      sigaction(SIGTERM, &sa, nullptr);
      sigaction(SIGINT, &sa, nullptr);
    }

    controlador.DefinirModo(parametros);  // a sales system's run: no box waits, from the first
    controlador.Executar([&] { janela.FormCreate(impressora); });
    controlador.Executar([&] { controlador.FormCreate(); });
    if (controlador.ModoApi()) janela.ExecutarSemMostrar();
    else janela.show();
    QApplication::exec();
    return controlador.CodigoDeSaida();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "NFCe: %s\n", e.what());
    return 1;
  }
}
