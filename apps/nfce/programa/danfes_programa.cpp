// apps/nfce/programa/danfes_programa.cpp
#include "apps/nfce/programa/danfes_programa.hpp"

#include <cstdlib>
#include <string_view>

#include "platform/core/exceptions.hpp"
#include "platform/report/impressao.hpp"

namespace zelt::nfce {

bool PlataformaSemTela(std::string_view plataforma) {
  // "offscreen:fontengine=freetype": the name before the options.
  plataforma = plataforma.substr(0, plataforma.find(':'));
  return plataforma == "offscreen" || plataforma == "minimal";
}

bool PlataformaSemTela(int argc, char** argv) {
  // As Qt chooses it: "-platform <name>" on the command line wins over QT_QPA_PLATFORM.
  for (int i = 1; i + 1 < argc; ++i)
    if (std::string_view(argv[i]) == "-platform" || std::string_view(argv[i]) == "--platform")
      return PlataformaSemTela(argv[i + 1]);
  if (const char* ambiente = std::getenv("QT_QPA_PLATFORM")) return PlataformaSemTela(ambiente);
  // Qt's own choice then needs a display; without one the program prints offscreen.
  return std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr;
}

TDanfesDoPrograma::TDanfesDoPrograma(TZeltPosPrinter& impressora, bool semTela) {
  FEscPos.SetPosPrinter(&impressora);
  // The receipt the program prints is the one handed to the customer: a contingency receipt
  // (which names its copy) is the consumer's; the settings ask for no copy for the shop.
  FEscPos.ViaConsumidor = true;
  FFortes.ViaConsumidor = true;
  FA4.ViaConsumidor = true;
  if (semTela) {
    FFortes.SetMostraPreview(false);
    FA4.SetMostraPreview(false);
    FNFe.SetMostraPreview(false);
  }
}

TZeltDFeDANFeReport* TDanfesDoPrograma::Componente(TLayoutDanfe layout) {
  switch (layout) {
    case TLayoutDanfe::Fortes: return &FFortes;
    case TLayoutDanfe::EscPos: return &FEscPos;
    case TLayoutDanfe::A4: return &FA4;
    case TLayoutDanfe::NFe: return &FNFe;
  }
  return nullptr;
}

void TDanfesDoPrograma::AjustarRelatorioRolo(const TAjustesRelatorioRolo& a) {
  FFortes.SetLogo(a.Logo);
  if (a.LarguraBobina > 0) FFortes.LarguraBobina = a.LarguraBobina;
  if (a.MargemSuperior > 0) FFortes.MargemSuperior = a.MargemSuperior;
  if (a.MargemInferior > 0) FFortes.MargemInferior = a.MargemInferior;
  if (a.MargemEsquerda > 0) FFortes.MargemEsquerda = a.MargemEsquerda;
  if (a.MargemDireita > 0) FFortes.MargemDireita = a.MargemDireita;
}

void TDanfesDoPrograma::DefinirImpressoraRelatorio(const std::string& nome) {
  if (!ImpressoraExiste(nome))
    throw EZeltException("Impressora não encontrada: " + nome);
  FFortes.Impressora = nome;
}

}  // namespace zelt::nfce
