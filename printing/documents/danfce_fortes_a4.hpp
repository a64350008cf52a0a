// printing/documents/danfce_fortes_a4.hpp
// TZeltNFeDANFCeFortesA4: the NFC-e DANFE on A4 sheets through the band engine (platform/report):
// to the printer (CUPS), to the modal preview, to a PDF file or to a PDF in a caller's buffer.
// A receipt, not the NF-e DANFE: a detachable stub on page 1 when the consumer is named, the
// issuer and the title, one column of items under headings that repeat on every page (rows
// shaded in turn), totals, payments and change, the approximate taxes, the taxpayer's and the
// fiscal message areas, the consumer, the QR code and the protocol. The summary prints are the
// same sheet.
//
// PDF files go to the PDF folder (PathPDF, made when missing) under the job's name with ".pdf":
// NomeDocumento, or "<key digits>-nfe.pdf" ("-cancelado-nfe.pdf" while Cancelada); ArquivoPDF
// names what one call wrote. Writing every document of the linked list gives each a file of
// its own (a name an earlier document of the call took gets "-<position>") and ArquivoPDF
// lists them, CR LF between. The PDF carries the job's name as title, the creator
// "Projeto Zelt" and keywords naming the document.
//
//   TZeltNFeDANFCeFortesA4 danfe;
//   danfe.SetZeltNFe(&componente);
//   danfe.ImprimirDANFEPDF(&nfe);     // <PathPDF>/3524...-nfe.pdf
//   danfe.ImprimirDANFECancelado(&nfe);   // the sheet with "NF-e CANCELADA"
//
// Links: the NF-e component (SetZeltNFe) is borrowed; it gives the first document when none is
// passed, the QR text (GetURLQRCode) and the consultation address when the document has none.
// Documents are only read.
// Failures (the report is gone in every case): no document and no component, and a PDF file
// without a component: "Componente ZeltNFe não atribuído" (EZeltException; the message holds
// a soft hyphen, U+00AD, after "atribuí"); a Logo that is neither a picture file nor picture
// bytes: "Erro ao carregar imagem: ..."; the PDF's "Erro ao gerar PDF. ..." messages; the
// engine's printer errors; event, inutilização and green-receipt prints refuse with
// "<operation> não implementado em: TZeltNFeDANFCeFortesA4" (EZeltNFeException).
#pragma once

#include <set>
#include <string>

#include "printing/documents/danfe_classes.hpp"
#include "printing/documents/dfe_report_fortes.hpp"

namespace zelt {

// "Componente ZeltNFe não atribuído" as the A4 printout words it, a soft hyphen after "atribuí".
inline constexpr const char* kComponenteNaoAtribuidoA4 = "Componente ZeltNFe não atribuí\u00ADdo";

class TZeltNFeDANFCeFortesA4 : public TZeltNFeDANFCEClass {
 public:
  TZeltNFeDANFCeFortesA4() = default;
  std::string NomeClasse() const override { return "TZeltNFeDANFCeFortesA4"; }

  // The measurer the layout is made with and where printed and previewed pages go.
  TRecursosRelatorio& Recursos() { return FRecursos; }

  // The document (nullptr: the first of the linked list) to the printer, or to the preview with
  // MostraPreview. ImprimirDANFECancelado (the base's) prints this with Cancelada on.
  void ImprimirDANFE(const TNFe* ANFe) override;
  void ImprimirDANFEResumido(const TNFe* ANFe) override;
  // Needs the linked component even with a document; nullptr writes every document of its list
  // (FIndexImpressaoIndividual set to each position, back to 0 afterwards, also on failure).
  void ImprimirDANFEPDF(const TNFe* ANFe) override;
  void ImprimirDANFEPDF(std::string& pdf, const TNFe* ANFe) override;
  void ImprimirDANFEResumidoPDF(const TNFe* ANFe) override;
  void ImprimirDANFEResumidoPDF(std::string& pdf, const TNFe* ANFe) override;

 private:
  const TNFe& Documento(const TNFe* ANFe) const;
  // Lays the sheet out for the document and sends it to the printer or preview (paraPDF false) or
  // to a PDF (pdf: the bytes instead of a file); the PDF file written, or empty.
  // usados: the file names an all-documents call took so far.
  std::string ExecutarRelatorioA4(const TNFe& nfe, bool paraPDF, std::string* pdf,
                                  std::set<std::string>* usados = nullptr);

  TRecursosRelatorio FRecursos;
};

}  // namespace zelt
