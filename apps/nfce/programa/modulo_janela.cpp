// apps/nfce/programa/modulo_janela.cpp
// NFCe's graphical module (nfce_janela.so, beside the program; see ponte_grafica.hpp): the
// window program, which the program hands every run but a sales system's, and the Qt
// functions a sales system's run reaches through TPonteGrafica when it first prints, makes a
// PDF, shows its status window or reads a picture.
//
// The window program: started as
//   nfce E <1|2> <item table>     issue the NFC-e of a sale (run by the program itself)
//   nfce C                        cancel the last NFC-e (run by the program itself)
//   nfce U                        settings only
//   nfce                          the operations window
// Its answer is Retorno.ini in the program's folder, written when the window closes. The
// program's folder is the executable's, or NFCE_HOME when set. A termination request
// (SIGTERM, SIGINT: the session ending) closes the window as the user would, so the return
// file is written. The exit status is 0 once the window came up, or 3 when the last Retorno.ini
// could not be written (the log says why); 1 when the program could not start.
#include <QApplication>
#include <QGuiApplication>
#include <QWidget>
#include <QSocketNotifier>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "apps/nfce/controlador.hpp"
#include "apps/nfce/execucoes.hpp"
#include "apps/nfce/programa/componentes_programa.hpp"
#include "apps/nfce/programa/janela_principal.hpp"
#include "apps/nfce/programa/janela_status.hpp"
#include "apps/nfce/programa/ponte_grafica.hpp"
#include "platform/report/impressao.hpp"
#include "platform/report/pdf.hpp"
#include "platform/report/qt.hpp"
#include "platform/report/texto_composto.hpp"
#include "platform/ui/dialogos_qt.hpp"
#include "printing/device/zelt_image.hpp"

namespace {

// The process's Qt application, named as the program, its standard dialogs in Portuguese.
// Deliberately never destroyed: what a sales system waits for is written before the event
// loop ends, and tearing Qt down (fonts, platform, plugins) at the end of every sale only
// costs the till time; the process's end frees it all.
QApplication& AplicacaoDoPrograma(int& argc, char** argv) {
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) return *app;
  auto& app = *new QApplication(argc, argv);
  QApplication::setApplicationName(zelt::nfce::TControladorNFCe::kTitulo);
  zelt::CarregarTraducoesDoQt(app);  // without the files the standard dialogs speak English
  return app;
}

bool PlataformaDoQtSemTela() {
  return zelt::nfce::PlataformaSemTela(QGuiApplication::platformName().toStdString());
}

// The status window of a sales system's run, which has no main window: it belongs to a widget
// never shown. Both live as long as the process.
void AoMudarStatusSemJanela(zelt::nfce::TConfiguracaoIniNFCe& configuracao) {
  static auto* dono = new QWidget;
  static auto* status = new zelt::nfce::TJanelaStatus(*dono, configuracao);
  status->AoMudarStatus();
}

zelt::IDialogos& DialogosQtSemJanela() {
  static auto* dialogos = new zelt::TDialogosQt(nullptr, zelt::nfce::TControladorNFCe::kTitulo);
  return *dialogos;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) const zelt::nfce::TPonteGrafica* zelt_nfce_ponte(
    int& argc, char** argv) {
  // A sales system's run may come from a session without a display (a service): what it prints
  // or shows then goes through the offscreen platform rather than ending the run mid-sale.
  static std::vector<char*> semTela;
  static char opcao[] = "-platform";
  static char plataforma[] = "offscreen";
  if (std::getenv("QT_QPA_PLATFORM") == nullptr && std::getenv("DISPLAY") == nullptr &&
      std::getenv("WAYLAND_DISPLAY") == nullptr && QCoreApplication::instance() == nullptr) {
    semTela.assign(argv, argv + argc);
    semTela.insert(semTela.end(), {opcao, plataforma, nullptr});
    argc += 2;
    argv = semTela.data();
  }
  AplicacaoDoPrograma(argc, argv);
  using namespace zelt;
  static const nfce::TPonteGrafica ponte = {
      &CarregarFigura,
      &FiguraDosBytes,
      static_cast<std::string (*)(const TRelPaginas&, const TRelInfoPDF&)>(&GerarPDF),
      static_cast<void (*)(const TRelPaginas&, const std::filesystem::path&, const TRelInfoPDF&)>(&GerarPDF),
      static_cast<void (*)(const TRelPaginas&, std::ostream&, const TRelInfoPDF&)>(&GerarPDF),
      &Imprimir,
      &MostrarPreview,
      &CriarMedidorQt,
      &ImpressoraExiste,
      &CriarGerenteBlueZ,
      &ImagemParaRasterStr,
      &ArquivoDeImagemLegivel,
      static_cast<std::string (*)(std::string_view)>(&ComporTexto),
      &ComporSemMarcasSoltas,
      &MarcaCombinante,
      &AoMudarStatusSemJanela,
      &DialogosQtSemJanela,
  };
  return &ponte;
}

extern "C" __attribute__((visibility("default"))) int zelt_nfce_janela(int argc, char** argv) {
  using namespace zelt::nfce;
  // The command line as the caller gave it, before Qt takes the options it knows.
  const std::vector<std::string> parametros(argv + 1, argv + argc);
  static int argcQt = 0;  // Qt keeps it by reference for the application's whole life
  argcQt = argc;
  AplicacaoDoPrograma(argcQt, argv);

  try {
    TComponentesDoPrograma c(PlataformaDoQtSemTela());
    TConfiguracaoIniNFCe& configuracao = c.Configuracao;

    // A sales system's run never shows the window: its pages are not even made.
    TJanelaPrincipal janela(configuracao, !TControladorNFCe::ExecucaoDoSistemaDeVendas(parametros));
    std::unique_ptr<zelt::IDialogos> dialogos =
        zelt::CriarDialogosDoAmbiente(&janela, TControladorNFCe::kTitulo);
    TControladorNFCe controlador({*dialogos, janela, configuracao, c.Certificado, c.Conectividade,
                                  zelt::RelogioDoSistema(), c.Pasta});
    TExecucoesNFCe execucoes(controlador, configuracao);
    controlador.DefinirExecucoes(&execucoes);
    configuracao.AoMudar = [&janela] { janela.MostrarConfiguracao(); };
    janela.Ligar(controlador, parametros);

    std::unique_ptr<QSocketNotifier> aviso;
    if (const int termino = PedidosDeTermino(); termino >= 0) {
      aviso = std::make_unique<QSocketNotifier>(termino, QSocketNotifier::Read);
      QObject::connect(aviso.get(), &QSocketNotifier::activated, &janela, [&janela, termino] {
        char pedido;
        (void)!::read(termino, &pedido, 1);
        janela.close();
        QApplication::quit();
      });
    }

    controlador.DefinirModo(parametros);  // a sales system's run: no box waits, from the first
    controlador.Executar([&] { janela.FormCreate(c.Impressora); });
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
