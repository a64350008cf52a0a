// apps/nfce/programa/danfes_programa.cpp
#include "apps/nfce/programa/danfes_programa.hpp"

#include <QGuiApplication>
#include <QPrinterInfo>

#include "platform/core/exceptions.hpp"

namespace zelt::nfce {

namespace {

bool SemTela() {
  const QString plataforma = QGuiApplication::platformName();
  return plataforma == "offscreen" || plataforma == "minimal";
}

}  // namespace

TDanfesDoPrograma::TDanfesDoPrograma(TZeltPosPrinter& impressora) {
  FEscPos.SetPosPrinter(&impressora);
  // The receipt the program prints is the one handed to the customer: a contingency receipt
  // (which names its copy) is the consumer's; the settings ask for no copy for the shop.
  FEscPos.ViaConsumidor = true;
  FFortes.ViaConsumidor = true;
  FA4.ViaConsumidor = true;
  if (SemTela()) {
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
  if (QPrinterInfo::printerInfo(QString::fromStdString(nome)).isNull())
    throw EZeltException("Impressora não encontrada: " + nome);
  FFortes.Impressora = nome;
}

}  // namespace zelt::nfce
