// printing/documents/relatorio_nfe_base.hpp
// What the NF-e DANFE component hands the A4 reports it prints beside the DANFE (the event
// report, evento_relatorio.hpp, and the inutilização report, inutilizacao_relatorio.hpp):
// its print and layout settings, its watermark and font choice, where the pages go and the
// clock of the printing time; and the pieces both reports share (the font rule over a band's
// controls, the PDF's creator, the printout's number text).
//
//   TDANFeRelatorioNFe d{danfe, recursos};      // danfe: a TZeltNFeDANFEClass
//   d.Fonte.Nome = TNomeFonte::nfCourierNew;    // every band text in Courier, one point smaller
//   TfrlDANFeEventoRLRetrato::SalvarPDF(d, evento, "/srv/pdf/evento.pdf", &nfe);
//
// Everything is borrowed for one call; nothing here raises.
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/datetime.hpp"
#include "platform/report/relatorio.hpp"
#include "printing/documents/danfe_classes.hpp"
#include "printing/documents/dfe_report_fortes.hpp"

namespace zelt {

// Font family of the NF-e report texts.
enum class TNomeFonte : std::uint8_t { nfTimesNewRoman, nfCourierNew, nfArial };

struct TFonteRelatorioNFe {
  TNomeFonte Nome = TNomeFonte::nfTimesNewRoman;
  bool Negrito = false;  // data fields in bold
};

// The calling NF-e DANFE component as its reports see it.
struct TDANFeRelatorioNFe {
  TDANFeRelatorioNFe(const TZeltNFeDANFEClass& danfe, TRecursosRelatorio& recursos)
      : DANFe(danfe), Recursos(recursos) {}

  const TZeltNFeDANFEClass& DANFe;  // copies, printer, preview, margins, logo, footer texts
  TRecursosRelatorio& Recursos;     // text measurer and where printed pages go
  std::string MarcadAgua;           // picture file behind the bands; ignored when missing
  TFonteRelatorioNFe Fonte;
  const TRelogio* Relogio = nullptr;  // the printing time; nullptr: the system's clock

  TDateTime Agora() const { return (Relogio != nullptr ? *Relogio : RelogioDoSistema()).Agora(); }
};

namespace relatorio_nfe {

inline constexpr const char* kCriadorPDF = "Projeto Zelt (Componente NF-e)";
inline constexpr double kPixelsPorPolegada = 96;

// Every control placed directly in a band of the report gets the family of fonte.Nome (Courier
// New one point smaller); with negritoTag, those whose Tag is that number get fonte.Negrito as
// their only style.
void AplicarFonte(TRelatorio& rel, const TFonteRelatorioNFe& fonte, int negritoTag = -1);

// nNF in nine digits grouped by three with "." ("000.000.456").
std::string NumeroAgrupado(int nNF);

// The report scaled by NovaEscala against 96 pixels per inch when AlterarEscalaPadrao is on.
void AjustarEscala(TRelatorio& rel, const TZeltDFeReport& danfe);

// The pages to the preview (titled titulo, its "Salvar PDF" writing with info) when
// MostraPreview is on, else to the printer.
void ImprimirOuVisualizar(const TDANFeRelatorioNFe& d, TRelatorio& rel, const std::string& titulo,
                          const TRelInfoPDF& info);

// Prepared pages to the file arquivo (AjustarFiltroPDF first: its messages before anything is
// laid out) or, with destino, into the caller's buffer.
void GravarPDF(const TDANFeRelatorioNFe& d, TRelatorio& rel, const TRelInfoPDF& info,
               const std::string* arquivo, std::string* destino);

}  // namespace relatorio_nfe
}  // namespace zelt
