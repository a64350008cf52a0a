// apps/nfce/programa/danfes_programa.hpp
// TDanfesDoPrograma: the DANFE printouts of the program, behind the IDanfe seam the settings
// link from: the receipt on the ESC/POS printer (on the program's receipt printer), the roll
// report and the A4 report (to the printer through CUPS and to PDF files), and the NF-e DANFE
// (portrait, landscape, simplified or label, as the settings' DANFE type chooses). Without a
// display (Qt's offscreen or minimal platform) the reports start with no preview. Making them
// needs no Qt: only printing and PDFs reach the report engine's Qt side.
//   TDanfesDoPrograma danfes(impressora, PlataformaSemTela(argc, argv));   // impressora borrowed
#pragma once

#include <string>
#include <string_view>

#include "apps/nfce/danfe_nfce.hpp"
#include "printing/documents/danfce_fortes.hpp"
#include "printing/documents/danfce_fortes_a4.hpp"
#include "printing/documents/danfe_escpos.hpp"
#include "printing/documents/danfe_nfe_rl.hpp"

namespace zelt::nfce {

// Whether Qt's platform of that name (or the one this command line and QT_QPA_PLATFORM
// choose) has no screen: offscreen or minimal; with neither, whether there is no display.
bool PlataformaSemTela(std::string_view plataforma);
bool PlataformaSemTela(int argc, char** argv);

class TDanfesDoPrograma : public IDanfe {
 public:
  TDanfesDoPrograma(TZeltPosPrinter& impressora, bool semTela);

  TZeltDFeDANFeReport* Componente(TLayoutDanfe layout) override;
  // A width or margin of 0 (never set) keeps the report's own: a roll of width 0 prints
  // nothing.
  void AjustarRelatorioRolo(const TAjustesRelatorioRolo& ajustes) override;
  // Raises EZeltException when the name is no printer of the system.
  void DefinirImpressoraRelatorio(const std::string& nome) override;

 private:
  TZeltNFeDANFeESCPOS FEscPos;
  TZeltNFeDANFCeFortes FFortes;
  TZeltNFeDANFCeFortesA4 FA4;
  TZeltNFeDANFeRL FNFe;
};

}  // namespace zelt::nfce
