// printing/documents/danfe_nfe_rl.hpp
// TZeltNFeDANFeRL: the DANFE of NF-e documents (model 55) through the band engine
// (platform/report), to the printer (CUPS), the modal preview, a PDF file or a PDF in a caller's
// buffer. Four layouts, chosen per print by TipoDANFE and Etiqueta:
//   tiPaisagem      -> landscape A4 (rotated stub down the side, 17-column item grid);
//   tiSimplificado  -> the 90 mm strip (its label variant with Etiqueta: no items);
//   anything else   -> the 110 x 160 mm label with Etiqueta, else the portrait A4.
// One layout form is made per document and freed when the print ends (also on failure).
//
//   TZeltNFeDANFeRL danfe;
//   danfe.SetZeltNFe(&componente);
//   danfe.ImprimirDANFEPDF(nullptr);   // one PDF per document of the list; ArquivoPDF lists them
//   danfe.ImprimirDANFE(nullptr);      // one job, pages numbered from 1 for each document
//
// PDF files: "<key digits>-nfe.pdf" (or NomeDocumento) in PathPDF. The documents of one call
// never overwrite each other: a name an earlier document of the call took gets "-<position>".
// The PDF carries the title "DANFE - Nota fiscal nº <number>", the creator
// "Projeto Zelt (Componente NF-e)" and keywords naming the document.
//
// Links: the NF-e component is borrowed (SetZeltNFe); it gives the documents when none is
// passed and the contingency key. Documents are only read.
// Failures: no document and no
// component: "Componente ZeltNFe não atribuído" (EZeltException); the PDF's and the printer's
// own errors. Event and inutilização prints, the summary DANFE and the green receipt refuse
// with "<operation> não implementado em: TZeltNFeDANFeRL" (EZeltNFeException).
#pragma once

#include <cstdint>
#include <string>

#include "printing/documents/danfe_classes.hpp"
#include "printing/documents/dfe_report_fortes.hpp"
#include "printing/documents/relatorio_nfe_base.hpp"

namespace zelt {

// The font settings of the A4 layouts (the strip and the label keep their own fonts).
struct TFonte {
  TNomeFonte Nome = TNomeFonte::nfTimesNewRoman;
  bool Negrito = false;  // data fields in bold
  int TamanhoFonteRazaoSocial = 8;
  int TamanhoFonteEndereco = 0;  // 0 or less prints at 7
  int TamanhoFonteInformacoesComplementares = 8;
  int TamanhoFonteDemaisCampos = 8;
};


class TZeltNFeDANFeRL : public TZeltNFeDANFEClass {
 public:
  TZeltNFeDANFeRL() = default;
  std::string NomeClasse() const override { return "TZeltNFeDANFeRL"; }

  std::string MarcadAgua;  // a picture file drawn behind the items when it exists
  int LarguraCodProd = 54;
  int AltLinhaComun = 30;       // height of a field row of the boxed blocks
  int EspacoEntreProdutos = 7;  // requested height of an item row
  bool AlternaCoresProdutos = false;
  TRelCor CorDestaqueProdutos{0xFFFFFF};  // kept; the layouts shade with their own grey
  int TamanhoLogoHeight = 0;
  int TamanhoLogoWidth = 0;
  int RecuoEndereco = 0;
  int RecuoEmpresa = 0;
  int RecuoLogo = 0;
  bool LogoemCima = false;
  bool ImprimeContinuacaoDadosAdicionaisPrimeiraPagina = false;

  TFonte& Fonte() { return FFonte; }
  const TFonte& Fonte() const { return FFonte; }
  // The EAN column of the landscape grid: stays off while TipoDANFE is tiRetrato.
  bool ExibeEAN() const { return FExibeEAN; }
  virtual void SetExibeEAN(bool valor);
  // The base's setter; switching to tiRetrato clears ExibeEAN.
  void SetTipoDANFE(TpcnTipoImpressao valor) override;

  // The measurer the layouts are made with and where printed and previewed pages go.
  TRecursosRelatorio& Recursos() { return FRecursos; }
  const TRecursosRelatorio& Recursos() const { return FRecursos; }

  void ImprimirDANFE(const TNFe* ANFe) override;
  void ImprimirDANFEPDF(const TNFe* ANFe) override;
  // The PDF of the document (or of the last one of the list) in place of what pdf held.
  void ImprimirDANFEPDF(std::string& pdf, const TNFe* ANFe) override;

  // The linked component's event lote and inutilização, on the event and inutilização reports.
  void ImprimirEVENTO(const TNFe* ANFe) override;
  void ImprimirEVENTOPDF(const TNFe* ANFe) override;
  // One event only (the one of ANFe, else the lote's first) in place of what pdf held: two
  // PDF documents glued in one stream would read as the first alone.
  void ImprimirEVENTOPDF(std::string& pdf, const TNFe* ANFe) override;
  void ImprimirINUTILIZACAO(const TNFe* ANFe) override;
  void ImprimirINUTILIZACAOPDF(const TNFe* ANFe) override;
  void ImprimirINUTILIZACAOPDF(std::string& pdf, const TNFe* ANFe) override;

 private:
  TDANFeRelatorioNFe DadosDosRelatorios();
  TDANFeRelatorioNFe DadosDaInutilizacao(const TNFe* ANFe);
  TFonte FFonte;
  bool FExibeEAN = false;
  TRecursosRelatorio FRecursos;
};

}  // namespace zelt
