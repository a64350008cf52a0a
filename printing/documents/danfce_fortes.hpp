// printing/documents/danfce_fortes.hpp
// TZeltNFeDANFCeFortes: the NFC-e DANFE as a banded report on roll paper (the band engine of
// platform/report): to the printer (CUPS), to the modal preview, to a PDF file or to a PDF in
// a caller's buffer. Two layouts, made afresh for every print and gone when it ends:
//   - the sale (rlVenda): issuer header with the logo above or beside it, homologation and
//     contingency messages, the column legend and the items (one-line, two-line or memo form,
//     each with its discount, freight and surcharge lines; a one-line form the roll cannot hold
//     prints on two lines, and a quantity and unit too wide to leave the unit price room
//     beside them put it, and its heading, on a row of its own), totals, payments and change, the
//     access key and its consultation address, consumer, number and protocol with the QR code
//     below them or beside them, observations, taxes, the system line and an end gap;
//   - the cancellation receipt (rlCancelamento), also what an event print gives.
// The page is LarguraBobina screen pixels wide (302 -> 80 mm) and as high as its content (plus
// the bottom margin), whatever FormularioContinuo says: a roll has no sheets.
//
// PDF files go to the PDF folder (PathPDF, made when missing) as NomeDocumento, or as
// "<key digits>-nfe.pdf"; ArquivoPDF names what one call wrote. When one call writes every
// document of the linked component's list, each gets a file of its own (a name an earlier
// document of the call took gets "-<position>"), and ArquivoPDF lists them, CR LF between.
// A buffer receives the PDF bytes in place of what it held. The PDF carries the title (the
// job's name), the creator "Projeto Zelt" and keywords naming the document.
//
//   TZeltNFeDANFCeFortes danfe;
//   danfe.LarguraBobina = 302;  danfe.FormularioContinuo = true;
//   danfe.SetPathPDF("/var/nfce/pdf");  danfe.SetZeltNFe(&componente);
//   danfe.ImprimirDANFEPDF(&nfe);       // /var/nfce/pdf/3524...-nfe.pdf, in ArquivoPDF()
//   danfe.SetMostraPreview(false);  danfe.Impressora = "TERMICA";
//   danfe.ImprimirDANFE(&nfe);          // to the printer
//
// Links: the NF-e component (SetZeltNFe) is borrowed; it gives the first document when none is
// passed, the QR text and the consultation address when the document has none, and the
// line-break mark. Documents are only read.
// Failures (the report is gone in every case): no document and no component: "Componente
// ZeltNFe não atribuído" (EZeltException); the PDF's "Erro ao gerar PDF. ..." messages; the
// engine's printer and picture errors; inutilização and green-receipt prints refuse with
// "<operation> não implementado em: TZeltNFeDANFCeFortes" (EZeltNFeException).
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "platform/report/tipos.hpp"
#include "printing/documents/danfe_classes.hpp"
#include "printing/documents/dfe_report_fortes.hpp"

namespace zelt {

// Where a print goes: the printer or preview, or a PDF. (No operation offers HTML output.)
enum class TZeltNFeDANFCeFiltro : std::uint8_t { fiNenhum, fiPDF };

class TZeltNFeDANFCeFortes : public TZeltNFeDANFCEClass {
 public:
  TZeltNFeDANFCeFortes() = default;
  std::string NomeClasse() const override { return "TZeltNFeDANFCeFortes"; }

  int TamanhoLogoHeight = 50;  // logo box, report pixels
  int TamanhoLogoWidth = 77;
  TRelFonte FonteLinhaItem{"Lucida Console", 7};  // item lines, discount and surcharge lines

  // The measurer the layout is made with and where printed and previewed pages go (tests put
  // a fixed-advance measurer and a recorder here).
  TRecursosRelatorio& Recursos() { return FRecursos; }

  // The document (nullptr: the first of the linked component's list) to the printer, or to the
  // preview with MostraPreview.
  void ImprimirDANFE(const TNFe* ANFe) override;
  // The cancellation receipt; Cancelada is left as it is (its "NFC-e CANCELADA" line follows it).
  void ImprimirDANFECancelado(const TNFe* ANFe) override;
  // Without the legend, the items and their adjustment lines.
  void ImprimirDANFEResumido(const TNFe* ANFe) override;
  // With a document, its PDF; with nullptr, one PDF per document of the linked list
  // (FIndexImpressaoIndividual set to each position, back to 0 afterwards, also on failure).
  void ImprimirDANFEPDF(const TNFe* ANFe) override;
  // The PDF of the document (nullptr: the list's first) into pdf.
  void ImprimirDANFEPDF(std::string& pdf, const TNFe* ANFe) override;
  void ImprimirDANFEResumidoPDF(const TNFe* ANFe) override;
  void ImprimirDANFEResumidoPDF(std::string& pdf, const TNFe* ANFe) override;
  // An event prints as the cancellation receipt of the document.
  void ImprimirEVENTO(const TNFe* ANFe) override;
  void ImprimirEVENTOPDF(const TNFe* ANFe) override;
  void ImprimirEVENTOPDF(std::string& pdf, const TNFe* ANFe) override;

 private:
  // Lays the sale or the cancellation report of the document out and sends it to the filter's
  // output (pdf: the bytes of a PDF print instead of a file); the PDF file written, or empty.
  // usados: the file names an all-documents call took so far.
  std::string ExecutarRelatorio(const TNFe& nfe, bool cancelamento, bool resumido,
                                TZeltNFeDANFCeFiltro filtro, std::string* pdf,
                                std::set<std::string>* usados = nullptr);

  TRecursosRelatorio FRecursos;
};

}  // namespace zelt
