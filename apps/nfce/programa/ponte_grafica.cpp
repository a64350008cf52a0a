// apps/nfce/programa/ponte_grafica.cpp
// The program's side of the graphical module (ponte_grafica.hpp): the module opened once, on
// the first call, and the report engine's and receipt printer's Qt functions answered by the
// module's own. Linked into the program only: being defined here, those functions keep the
// linker from taking the Qt parts of the report and device libraries into the program.
#include "apps/nfce/programa/ponte_grafica.hpp"

#include <dlfcn.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

#include "apps/nfce/arquivos_nfce.hpp"
#include "apps/nfce/controlador.hpp"
#include "apps/nfce/programa/componentes_programa.hpp"
#include "platform/core/arquivos.hpp"
#include "platform/core/datetime.hpp"
#include "platform/core/exceptions.hpp"
#include "platform/report/qt.hpp"
#include "platform/report/texto_composto.hpp"
#include "printing/device/zelt_image.hpp"

namespace zelt::nfce {

namespace {

int gArgc = 0;
char** gArgv = nullptr;
const TPonteGrafica* gPonte = nullptr;

std::string CaminhoDoModulo() { return PastaDoPrograma() + kModuloJanela; }

constexpr const char* kReinstale =
    ". Reinstale o programa com o arquivo nfce_janela.so ao lado dele.";

// The module's file, where a program copied alone would lack it.
std::string FalhaDoArquivo() {
  struct stat st {};
  const std::string caminho = CaminhoDoModulo();
  if (::stat(caminho.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    return std::string("O módulo gráfico do NFCe (") + kModuloJanela +
           ") não está na pasta do programa (" + PastaDoPrograma() + ")";
  if (::access(caminho.c_str(), R_OK) != 0)
    return "O módulo gráfico do NFCe (" + caminho + ") não pode ser lido (permissão negada)";
  return {};
}

// Why the module could not be opened (tried once for the process), and the loader's words.
std::string gFalha, gDetalhe;

// The system library the loader could not find for the module, by its file name
// ("libQt6Widgets.so.6: cannot open shared object file: ..."); "" for any other reason.
std::string BibliotecaQueFalta(std::string_view carregador) {
  const std::size_t fim = carregador.find(": cannot open shared object file");
  if (fim == std::string_view::npos) return {};
  const std::string_view nome = carregador.substr(0, fim);
  return nome.empty() || nome.find('/') != std::string_view::npos ? std::string() : std::string(nome);
}

[[noreturn]] void Falhou(std::string falha, std::string detalhe) {
  gFalha = std::move(falha);
  gDetalhe = std::move(detalhe);
  throw EZeltException(gFalha + kReinstale);
}

// The module, opened once for the process (never closed: Qt and its plugins stay with it).
void* Modulo() {
  static void* modulo = nullptr;
  if (modulo != nullptr) return modulo;
  if (!gFalha.empty()) throw EZeltException(gFalha + kReinstale);
  const std::string caminho = CaminhoDoModulo();
  modulo = ::dlopen(caminho.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (modulo == nullptr) {
    const char* erro = ::dlerror();
    const std::string carregador = erro != nullptr ? erro : "";
    std::string falha = FalhaDoArquivo();
    if (const std::string biblioteca = BibliotecaQueFalta(carregador); falha.empty() && !biblioteca.empty())
      falha = "O módulo gráfico do NFCe (" + caminho + ") não pôde ser aberto: falta no sistema a "
              "biblioteca " + biblioteca;
    else if (falha.empty())
      falha = "O módulo gráfico do NFCe (" + caminho + ") não pôde ser aberto (falta-lhe uma "
              "biblioteca do sistema, ou o arquivo está danificado)";
    Falhou(std::move(falha), carregador);
  }
  return modulo;
}

void* Entrada(const char* nome) {
  void* f = ::dlsym(Modulo(), nome);
  if (f == nullptr)
    Falhou("O módulo gráfico do NFCe (" + CaminhoDoModulo() + ") não é desta versão do programa",
           std::string("sem a entrada ") + nome);
  return f;
}

// A program started from a desktop icon has no error output anyone reads: the reason goes to
// the log and, on a desktop, to a message window of the system's, when it has one. Nothing is
// waited for: the program ends as it would have. It is said in the shop's words only: what of
// the loader's English helps (a missing library's name) is in the reason already.
void AvisarQueNaoAbriu(const std::string& texto) {
  std::fprintf(stderr, "NFCe: %s\n", texto.c_str());
  GravarLog(PastaDeTrabalho() / kArquivoLog, "O NFCe não abriu: " + texto,
            RelogioDoSistema().Agora());
  const char* plataforma = std::getenv("QT_QPA_PLATFORM");
  const bool semTela = plataforma != nullptr && std::string_view(plataforma) == "offscreen";
  if (semTela || (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr))
    return;
  std::string titulo = TControladorNFCe::kTitulo, corpo = texto;
  std::string notify = "notify-send", urgencia = "--urgency=critical";
  std::string xmessage = "xmessage", centro = "-center";
  char* notificacao[] = {notify.data(), urgencia.data(), titulo.data(), corpo.data(), nullptr};
  char* janela[] = {xmessage.data(), centro.data(), corpo.data(), nullptr};
  pid_t pid = 0;
  if (::posix_spawnp(&pid, notify.c_str(), nullptr, nullptr, notificacao, environ) != 0)
    (void)::posix_spawnp(&pid, xmessage.c_str(), nullptr, nullptr, janela, environ);
}

}  // namespace

void DefinirLinhaDeComando(int argc, char** argv) {
  gArgc = argc;
  gArgv = argv;
}

const TPonteGrafica& PonteGrafica() {
  if (gPonte == nullptr) {
    using TEntrada = const TPonteGrafica* (*)(int&, char**);
    // Qt keeps argc and argv by reference for the application's whole life.
    static int argc = 0;
    static char nome[] = "nfce";
    static char* semArgumentos[] = {nome, nullptr};
    argc = gArgv != nullptr ? gArgc : 1;
    gPonte = reinterpret_cast<TEntrada>(Entrada(kEntradaPonte))(argc, gArgv != nullptr ? gArgv : semArgumentos);
  }
  return *gPonte;
}

bool PonteGraficaAberta() { return gPonte != nullptr; }

std::string FalhaDoModuloGrafico(bool abrir, std::string* detalhe) {
  if (gPonte != nullptr) return {};
  if (abrir) {
    try {
      PonteGrafica();
      return {};
    } catch (const std::exception& e) {
      if (detalhe != nullptr) *detalhe = gDetalhe;
      // A failure of the module's own start, as it says it.
      return gFalha.empty() ? std::string(e.what()) : gFalha;
    }
  }
  if (detalhe != nullptr) *detalhe = gDetalhe;
  return gFalha.empty() ? FalhaDoArquivo() : gFalha;
}

std::string ReinstalarOModulo() { return kReinstale + 2; }

int ExecutarProgramaComJanela(int argc, char** argv) {
  using TEntrada = int (*)(int, char**);
  TEntrada entrada = nullptr;
  try {
    entrada = reinterpret_cast<TEntrada>(Entrada(kEntradaJanela));
  } catch (const std::exception& e) {
    AvisarQueNaoAbriu(e.what());
    return 1;
  }
  try {
    return entrada(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "NFCe: %s\n", e.what());
    return 1;
  }
}

}  // namespace zelt::nfce

// ---- the report engine's and receipt printer's Qt functions, answered by the module ----

namespace zelt {

using nfce::PonteGrafica;

std::shared_ptr<const TRelFigura> CarregarFigura(const std::filesystem::path& arquivo) {
  return PonteGrafica().CarregarFigura(arquivo);
}
std::shared_ptr<const TRelFigura> FiguraDosBytes(std::string_view bytes) {
  return PonteGrafica().FiguraDosBytes(bytes);
}
std::string GerarPDF(const TRelPaginas& paginas, const TRelInfoPDF& info) {
  return PonteGrafica().GerarPDFTexto(paginas, info);
}
void GerarPDF(const TRelPaginas& paginas, const std::filesystem::path& arquivo, const TRelInfoPDF& info) {
  PonteGrafica().GerarPDFArquivo(paginas, arquivo, info);
}
void GerarPDF(const TRelPaginas& paginas, std::ostream& destino, const TRelInfoPDF& info) {
  PonteGrafica().GerarPDFFluxo(paginas, destino, info);
}
bool Imprimir(const TRelPaginas& paginas, const TRelOpcoesImpressao& opcoes) {
  return PonteGrafica().Imprimir(paginas, opcoes);
}
void MostrarPreview(const TRelPaginas& paginas, const TRelOpcoesPreview& opcoes) {
  PonteGrafica().MostrarPreview(paginas, opcoes);
}
std::unique_ptr<TRelMedidor> CriarMedidorQt() { return PonteGrafica().CriarMedidorQt(); }
bool ImpressoraExiste(const std::string& nome) { return PonteGrafica().ImpressoraExiste(nome); }
std::unique_ptr<TZeltBluetoothManager> CriarGerenteBlueZ() { return PonteGrafica().CriarGerenteBlueZ(); }
bool ImagemParaRasterStr(std::string_view imagem, bool invertImg, int& aWidth, int& aHeight,
                         std::string& aRasterStr, unsigned char limiarCinza) {
  return PonteGrafica().ImagemParaRasterStr(imagem, invertImg, aWidth, aHeight, aRasterStr, limiarCinza);
}
bool ArquivoDeImagemLegivel(const std::string& arquivo) {
  return PonteGrafica().ArquivoDeImagemLegivel(arquivo);
}

// Text below the first mark (most receipts' text) is answered here, as the module would.
std::string ComporTexto(std::string_view utf8) {
  return JaComposto(utf8) ? std::string(utf8) : PonteGrafica().ComporTexto(utf8);
}
std::string ComporSemMarcasSoltas(std::string_view utf8) {
  return JaComposto(utf8) ? std::string(utf8) : PonteGrafica().ComporSemMarcasSoltas(utf8);
}
bool MarcaCombinante(char32_t c) {
  return c >= 0x300 && PonteGrafica().MarcaCombinante(c);  // the first marks are U+0300's
}

}  // namespace zelt
