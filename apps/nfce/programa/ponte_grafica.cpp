// apps/nfce/programa/ponte_grafica.cpp
// The program's side of the graphical module (ponte_grafica.hpp): the module opened once, on
// the first call, and the report engine's and receipt printer's Qt functions answered by the
// module's own. Linked into the program only: being defined here, those functions keep the
// linker from taking the Qt parts of the report and device libraries into the program.
#include "apps/nfce/programa/ponte_grafica.hpp"

#include <dlfcn.h>

#include <cstdio>
#include <string>

#include "platform/core/arquivos.hpp"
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

// The module, opened once for the process (never closed: Qt and its plugins stay with it).
void* Modulo() {
  static void* modulo = nullptr;
  if (modulo != nullptr) return modulo;
  const std::string caminho = CaminhoDoModulo();
  modulo = ::dlopen(caminho.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (modulo == nullptr) {
    const char* erro = ::dlerror();
    throw EZeltException("Não foi possível carregar o módulo gráfico do NFCe (" + caminho +
                         "): " + (erro != nullptr ? erro : "erro desconhecido") +
                         ". Reinstale o programa com o arquivo " + kModuloJanela + " ao lado dele.");
  }
  return modulo;
}

void* Entrada(const char* nome) {
  void* f = ::dlsym(Modulo(), nome);
  if (f == nullptr)
    throw EZeltException(std::string("O módulo gráfico do NFCe (") + CaminhoDoModulo() +
                         ") não tem a entrada " + nome + ": reinstale o programa.");
  return f;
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

int ExecutarProgramaComJanela(int argc, char** argv) {
  try {
    using TEntrada = int (*)(int, char**);
    return reinterpret_cast<TEntrada>(Entrada(kEntradaJanela))(argc, argv);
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
