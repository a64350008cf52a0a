// apps/nfce/programa/ponte_grafica.hpp
// The nfce program in two files: the program (nfce), which a sales system starts for every
// sale and which links no Qt library but Qt Core, and beside it its graphical module
// (nfce_janela.so), opened on first need: the operations window and its dialogs, and what
// prints, makes PDFs, reads pictures or talks to Bluetooth through Qt. A sale run that stops
// before its sale (no items, a table that does not open) never opens it, and so never maps
// Qt's graphical libraries, fonts and platform: that was most of such a run's cost.
//
// Started without a sales system's operation (the window, "U", anything else), the program
// hands the whole run to the module (kEntradaJanela: the window program as it always was).
// In a sales system's run ("E", "C") the program runs by itself and reaches the module
// through TPonteGrafica, the functions below, which the module's kEntradaPonte gives once
// it has made the process's Qt application from the program's command line.
//
// In the program, the report engine's and the receipt printer's Qt functions
// (platform/report/qt.hpp, impressao.hpp, pdf.hpp, texto_composto.hpp;
// printing/device/zelt_image.hpp, device_bluetooth.hpp) are defined by ponte_grafica.cpp,
// which opens the module and calls its own (text below the first combining mark is
// composed already, and is answered without it); the module is linked with the real ones (and -Bsymbolic, so its calls
// stay inside it).
#pragma once

#include <filesystem>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>

#include "platform/report/impressao.hpp"
#include "platform/report/medidor.hpp"
#include "platform/report/pagina.hpp"
#include "platform/report/pdf.hpp"
#include "printing/device/device_bluetooth.hpp"

namespace zelt {
class IDialogos;
}

namespace zelt::nfce {

class TConfiguracaoIniNFCe;

// The module's file, beside the program.
inline constexpr const char* kModuloJanela = "nfce_janela.so";
// int (int argc, char** argv): the whole run of the window program; its exit status.
inline constexpr const char* kEntradaJanela = "zelt_nfce_janela";
// const TPonteGrafica* (int& argc, char** argv): the functions, the Qt application made.
inline constexpr const char* kEntradaPonte = "zelt_nfce_ponte";

struct TPonteGrafica {
  std::shared_ptr<const TRelFigura> (*CarregarFigura)(const std::filesystem::path& arquivo);
  std::shared_ptr<const TRelFigura> (*FiguraDosBytes)(std::string_view bytes);
  std::string (*GerarPDFTexto)(const TRelPaginas& paginas, const TRelInfoPDF& info);
  void (*GerarPDFArquivo)(const TRelPaginas& paginas, const std::filesystem::path& arquivo,
                          const TRelInfoPDF& info);
  void (*GerarPDFFluxo)(const TRelPaginas& paginas, std::ostream& destino, const TRelInfoPDF& info);
  bool (*Imprimir)(const TRelPaginas& paginas, const TRelOpcoesImpressao& opcoes);
  void (*MostrarPreview)(const TRelPaginas& paginas, const TRelOpcoesPreview& opcoes);
  std::unique_ptr<TRelMedidor> (*CriarMedidorQt)();
  bool (*ImpressoraExiste)(const std::string& nome);
  std::unique_ptr<TZeltBluetoothManager> (*CriarGerenteBlueZ)();
  bool (*ImagemParaRasterStr)(std::string_view imagem, bool invertImg, int& aWidth, int& aHeight,
                              std::string& aRasterStr, unsigned char limiarCinza);
  bool (*ArquivoDeImagemLegivel)(const std::string& arquivo);
  std::string (*ComporTexto)(std::string_view utf8);
  std::string (*ComporSemMarcasSoltas)(std::string_view utf8);
  bool (*MarcaCombinante)(char32_t c);
  // The status window of a run without the main window: shows the issuing component's state
  // as the window's own status window does (janela_status.hpp).
  void (*AoMudarStatus)(TConfiguracaoIniNFCe& configuracao);
  // The program's real message boxes and file dialogs (parentless).
  IDialogos& (*DialogosQt)();
};

// The program's command line, for the module's Qt application (main sets it first).
void DefinirLinhaDeComando(int argc, char** argv);
// The module's functions: opened on the first call. Raises EZeltException saying why, in
// Portuguese, when the module cannot be opened (tried once: every later call says the same).
const TPonteGrafica& PonteGrafica();
// Whether the module is open already.
bool PonteGraficaAberta();
// Why the module cannot serve this run, in the shop's words, as a sentence without its full
// stop ("" when it can). With abrir it is opened as its first use would open it (the Qt
// application made); without, only its file is looked for, which costs nothing. detalhe, when
// given, receives the loader's own words (English), for the log.
//   FalhaDoModuloGrafico(false)
//     // "O módulo gráfico do NFCe (nfce_janela.so) não está na pasta do programa (/opt/nfce/)"
//   ReinstalarOModulo()
//     // "Reinstale o programa com o arquivo nfce_janela.so ao lado dele."
std::string FalhaDoModuloGrafico(bool abrir, std::string* detalhe = nullptr);
std::string ReinstalarOModulo();
// The window program, run by the module: its exit status. When the module cannot be opened:
// 1, the reason said on the error output, in the log and, on a desktop, in a message window
// (notify-send or xmessage, when the system has one), since a program started from an icon
// has no error output anyone reads.
int ExecutarProgramaComJanela(int argc, char** argv);

}  // namespace zelt::nfce
